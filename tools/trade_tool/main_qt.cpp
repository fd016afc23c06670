// The command's entry: the Qt application object (offscreen: the command shows no window) makes
// this thread the GUI thread, whose message queue carries the trade library's results.
#include <QApplication>

#include <cstdlib>

int RunTradeTool(int argc, char** argv);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RunTradeTool(argc, argv);
}
