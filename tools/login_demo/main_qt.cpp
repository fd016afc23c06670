// The login demo's entry: the Qt application, the options and the picture of the window.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/win32/window_internal_qt.h"
#include "tools/common/cli.h"
#include "tools/login_demo/login_demo.h"

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  LoginDemoOptions o;
  o.skin = LOGIN_DEMO_ROOT;
  std::string screenshot;
  korlan::cli::Parser parser("login_demo", "--install DIR [--screenshot FILE]",
                             "Shows the login window against three simulated servers (refusing,\n"
                             "slow, answering) and logs in, changing servers on the way.");
  parser.Text("install", &o.install, "DIR", "where the installation is laid out");
  parser.Text("root", &o.skin, "DIR", "the folder that holds images/login (default: install/)");
  parser.Text("screenshot", &screenshot, "FILE", "save the window as a PNG during the login");
  parser.Integer("shot-after", &o.shotAfterMs, 0, 60000, "MS", "when the picture is taken after the connect");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  if (o.install.empty()) {
    std::fprintf(stderr, "login_demo: --install DIR is needed\n");
    return 2;
  }
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  if (!screenshot.empty()) {
    o.shot = [screenshot](HWND hwnd) {
      const bool ok = kwin::GrabWindow(hwnd).save(QString::fromLocal8Bit(screenshot.c_str()), "PNG");
      if (!ok) std::fprintf(stderr, "login_demo: cannot save %s\n", screenshot.c_str());
      return ok;
    };
  }
  return RunLoginDemo(o);
}
