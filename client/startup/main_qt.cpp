// The program's entry: the Qt application the windows live in, then the main routine.
#include <QApplication>

#include <malloc.h>

#include <cstdlib>

#include "client/mainframe/startup_checks.h"
#include "client/startup/production_hooks.h"
#include "client/startup/walk_probe.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
  // Window images and bitmaps are big and come and go with sizes and pages. glibc's moving
  // threshold would serve them from the heap after the first one is freed, and the holes they
  // leave there stay with the process (some 15 MB after a login): a fixed one maps each apart
  // and gives it back when it goes.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  // The terminal draws with the window layer only, and its web pages are drawn in software: on
  // an X display no window needs the graphics driver (its threads and some 60 MB), which a page
  // view would otherwise bring in to compose its window.
  setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  QApplication app(argc, argv);
  InstallProductionHooks();
  if (!StartWalkProbe()) return 1;
  // A display shows a frame every 16 ms or so: at 1,000 pushed quotes a second, showing each
  // quote's row on its own costs a paint, a flush to the display server and its answer apiece.
  kwin::SetShowPeriod(16);
  char empty[] = "";
  return WinMain(nullptr, nullptr, empty, 1);
}
