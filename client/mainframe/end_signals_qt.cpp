// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) reach the GUI thread through
// a pipe: the handler only writes a byte, the thread reads it in its event loop and closes.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "client/mainframe/end_signals.h"

namespace {

int g_pipe[2] = {-1, -1};

void OnEndSignal(int) {
  const char byte = 1;
  const ssize_t written = write(g_pipe[1], &byte, 1);
  (void)written;  // a full pipe already holds a pending end
}

}  // namespace

void WatchEndSignals(void (*onEnd)()) {
  if (g_pipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // A child of the application, so it ends with it.
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [onEnd] {
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    onEnd();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}
