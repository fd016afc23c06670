// The command's entry: the Qt application object (offscreen: the command shows no window) makes
// this thread the GUI thread, which the sockets and windows of the client need.
#include <QApplication>

#include <cstdlib>

#include "tools/quote_watch/quote_watch.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RunQuoteWatch(argc, argv);
}
