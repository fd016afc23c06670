// The program's entry: the Qt application the windows live in, then the main routine.
#include <QApplication>

#include <cstdlib>

#include "client/mainframe/startup_checks.h"

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  QApplication app(argc, argv);
  char empty[] = "";
  return WinMain(nullptr, nullptr, empty, 1);
}
