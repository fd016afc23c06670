#include <QApplication>
#include <QEventLoop>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/sound_internal.h"

namespace {

// One effect, owned by the GUI thread: a new sound replaces the one playing, as on the desktop.
QSoundEffect* g_effect = nullptr;
std::atomic<bool> g_playing{false};
std::atomic<unsigned> g_finished{0};  // bumped whenever a play ends or fails

QSoundEffect* Effect() {
  if (!g_effect) {
    g_effect = new QSoundEffect(qApp);
    QObject::connect(g_effect, &QSoundEffect::playingChanged, [] {
      bool now = g_effect->isPlaying();
      if (g_playing.exchange(now) && !now) ++g_finished;
    });
    QObject::connect(g_effect, &QSoundEffect::statusChanged, [] {
      if (g_effect->status() == QSoundEffect::Error) {
        g_playing = false;
        ++g_finished;
      }
    });
  }
  return g_effect;
}

void Start(const QString& file, bool loop) {
  QSoundEffect* e = Effect();
  e->stop();
  e->setSource(QUrl::fromLocalFile(file));
  e->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  g_playing = true;  // pending until loaded; the status tells when it fails
  e->play();
}

bool OnGuiThread(QCoreApplication* app) { return QThread::currentThread() == app->thread(); }

// A waiting play gives up after this long (a stuck device must not hang the caller).
constexpr int kSyncLimitMs = 120000;

}  // namespace

namespace kwin::sound {

bool PlayFile(const std::string& posixPath, bool async, bool loop) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  QString file = QString::fromStdString(posixPath);
  unsigned before = g_finished.load();
  if (OnGuiThread(app)) {
    Start(file, loop);
    if (async) return true;
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
      if (g_finished.load() != before) wait.quit();
    });
    poll.start(10);
    limit.start(kSyncLimitMs);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    return g_effect->status() != QSoundEffect::Error;
  }
  QMetaObject::invokeMethod(app, [file, loop] { Start(file, loop); }, Qt::QueuedConnection);
  if (async) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSyncLimitMs);
  while (g_finished.load() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

void Stop() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto stop = [] {
    if (g_effect) g_effect->stop();
    g_playing = false;
  };
  if (OnGuiThread(app))
    stop();
  else
    QMetaObject::invokeMethod(app, stop, Qt::QueuedConnection);
}

bool Playing() { return g_playing.load(); }

void Beep() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

}  // namespace kwin::sound
