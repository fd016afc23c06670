// The demo's entry: the Qt application, then the window; --screenshot FILE saves the window's
// backing image as a PNG once it has painted, and exits.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"
#include "tools/common/cli.h"
#include "tools/platform_demo/demo.h"

namespace {

std::string g_screenshot;
int g_status = 0;

void SaveScreenshot(HWND hwnd) {
  QImage* image = kwin::BackingImage(hwnd);
  if (!image || !image->save(QString::fromLocal8Bit(g_screenshot.c_str()), "PNG")) {
    std::fprintf(stderr, "platform_demo: cannot save %s\n", g_screenshot.c_str());
    g_status = 1;
  }
  DestroyWindow(hwnd);
}

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  korlan::cli::Parser parser("platform_demo", "[--screenshot FILE]",
                             "Opens a window that paints a test pattern and GBK text through the\n"
                             "platform layer's window and drawing calls.");
  parser.Text("screenshot", &g_screenshot, "FILE",
              "save the painted window as a PNG and exit; needs no display");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  // The picture comes from the backing image, which any platform paints: without a display the
  // offscreen one serves (a platform the caller chose stays).
  if (!g_screenshot.empty()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  HWND hwnd = CreateDemoWindow(g_screenshot.empty() ? nullptr : SaveScreenshot);
  if (!hwnd) {
    std::fprintf(stderr, "platform_demo: cannot create the window\n");
    return 1;
  }
  int code = RunDemoLoop();
  return g_status ? g_status : code;
}
