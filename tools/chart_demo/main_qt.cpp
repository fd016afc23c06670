// The chart demo's entry: the Qt application, then the window; --screenshot FILE saves the
// painted window as a PNG and exits.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"
#include "tools/chart_demo/chart_demo.h"
#include "tools/common/cli.h"

namespace {

std::string g_screenshot;
int g_status = 0;

void SaveScreenshot(HWND hwnd) {
  if (!kwin::GrabWindow(hwnd).save(QString::fromLocal8Bit(g_screenshot.c_str()), "PNG")) {
    std::fprintf(stderr, "chart_demo: cannot save %s\n", g_screenshot.c_str());
    g_status = 1;
  }
  DestroyWindow(hwnd);
}

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  korlan::cli::Parser parser("chart_demo", "[--screenshot FILE]",
                             "Opens a chart window: candles with moving averages, drawing calls\n"
                             "and trade marks over a MACD pane, from generated bars, with one\n"
                             "drawn line of every type.");
  parser.Text("screenshot", &g_screenshot, "FILE", "save the painted window as a PNG and exit");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one device pixel is one GDI pixel
  QApplication app(argc, argv);
  HWND hwnd = CreateChartDemoWindow(g_screenshot.empty() ? nullptr : SaveScreenshot);
  if (!hwnd) {
    std::fprintf(stderr, "chart_demo: cannot create the window\n");
    return 1;
  }
  int code = RunChartDemoLoop();
  return g_status ? g_status : code;
}
