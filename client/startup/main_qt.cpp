// The program's entry: the Qt application the windows live in, then the main routine.
#include <QApplication>

#include <cstdlib>

#include "client/mainframe/startup_checks.h"
#include "client/startup/production_hooks.h"

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  // The terminal draws with the window layer only, and its web pages are drawn in software: on
  // an X display no window needs the graphics driver (its threads and some 60 MB), which a page
  // view would otherwise bring in to compose its window.
  setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  QApplication app(argc, argv);
  InstallProductionHooks();
  char empty[] = "";
  return WinMain(nullptr, nullptr, empty, 1);
}
