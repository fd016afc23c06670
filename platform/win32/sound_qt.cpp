#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QEventLoop>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>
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

bool PlayFile(const std::string& posixPath, bool async, bool loop, const std::atomic<bool>* stop) {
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
  while (g_finished.load() == before && std::chrono::steady_clock::now() < deadline) {
    if (stop && stop->load()) {
      Stop();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

namespace kwin::sound {

std::string ToneFile(unsigned frequency, unsigned ms) {
  static std::mutex lock;
  static std::map<std::pair<unsigned, unsigned>, std::string> made;
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(frequency, ms);
  if (auto it = made.find(key); it != made.end()) return it->second;
  constexpr unsigned kRate = 22050;
  const unsigned samples = kRate * ms / 1000;
  std::string bytes(44 + samples * 2, '\0');
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i)); };
  auto put16 = [&](size_t at, uint16_t v) { bytes[at] = char(v); bytes[at + 1] = char(v >> 8); };
  bytes.replace(0, 4, "RIFF");
  put32(4, uint32_t(36 + samples * 2));
  bytes.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, kRate);
  put32(28, kRate * 2);
  put16(32, 2);
  put16(34, 16);
  bytes.replace(36, 4, "data");
  put32(40, samples * 2);
  for (unsigned i = 0; i < samples; ++i) {
    double v = std::sin(2 * M_PI * frequency * i / kRate) * 0.4 * 32767;
    put16(44 + i * 2, uint16_t(int16_t(v)));
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string path = (dir / ("korlan-tone-" + std::to_string(getpid()) + "-" +
                             std::to_string(frequency) + "-" + std::to_string(ms) + ".wav"))
                         .string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return {};
  made[key] = path;
  return path;
}

bool HasOutput() {
  if (!QCoreApplication::instance()) return false;
  return !QMediaDevices::audioOutputs().isEmpty();
}

}  // namespace kwin::sound
