// The login demo's entry: the Qt application, the options and the picture of the window.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/win32/window_internal_qt.h"
#include "tools/common/cli.h"
#include "tools/login_demo/login_demo.h"

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  LoginDemoOptions o;
  o.skin = LOGIN_DEMO_ROOT;
  std::string screenshot, idleScreenshot;
  korlan::cli::Parser parser("login_demo", "--install DIR [--screenshot FILE]",
                             "Shows the login window against three simulated servers (refusing,\n"
                             "slow, answering) and logs in, changing servers on the way.");
  parser.Text("install", &o.install, "DIR", "where the installation is laid out");
  parser.Text("root", &o.skin, "DIR", "the folder that holds images/login (default: install/)");
  parser.Text("screenshot", &screenshot, "FILE", "save the window as a PNG during the login");
  parser.Text("idle-screenshot", &idleScreenshot, "FILE", "save the idle window as a PNG before the connect");
  parser.Integer("shot-after", &o.shotAfterMs, 0, 60000, "MS", "when the picture is taken after the connect");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  if (o.install.empty()) {
    std::fprintf(stderr, "login_demo: --install DIR is needed\n");
    return 2;
  }
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  // The demo works inside the installation it lays out: the pictures' paths are fixed first.
  auto saver = [](const std::string& given) {
    const std::string file = std::filesystem::absolute(given).string();
    return [file](HWND hwnd) {
      const bool ok = kwin::GrabWindow(hwnd).save(QString::fromLocal8Bit(file.c_str()), "PNG");
      if (!ok) std::fprintf(stderr, "login_demo: cannot save %s\n", file.c_str());
      return ok;
    };
  };
  if (!screenshot.empty()) o.shot = saver(screenshot);
  if (!idleScreenshot.empty()) o.idleShot = saver(idleScreenshot);
  return RunLoginDemo(o);
}
