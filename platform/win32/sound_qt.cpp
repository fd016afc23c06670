#include <QApplication>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/log.h"
#include "platform/win32/sound_internal.h"

namespace {

// The sound module's entry points, loaded once from this library's folder; all null when it
// cannot be loaded (then no sound plays and there is no output).
struct SoundModule {
  decltype(&KwinSoundPlayFile) play = nullptr;
  decltype(&KwinSoundStop) stop = nullptr;
  decltype(&KwinSoundPlaying) playing = nullptr;
  decltype(&KwinSoundHasOutput) hasOutput = nullptr;
};

const SoundModule& Module() {
  static const SoundModule module = [] {
    SoundModule m;
    std::string path = KWIN_SOUND_MODULE;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&kwin::sound::Beep), &self) && self.dli_fname) {
      const std::string own = self.dli_fname;
      const size_t slash = own.rfind('/');
      if (slash != std::string::npos) path = own.substr(0, slash + 1) + KWIN_SOUND_MODULE;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      kwin::Log("sound: the sound module cannot be loaded: %s", dlerror());
      return m;
    }
    m.play = reinterpret_cast<decltype(m.play)>(dlsym(handle, "KwinSoundPlayFile"));
    m.stop = reinterpret_cast<decltype(m.stop)>(dlsym(handle, "KwinSoundStop"));
    m.playing = reinterpret_cast<decltype(m.playing)>(dlsym(handle, "KwinSoundPlaying"));
    m.hasOutput = reinterpret_cast<decltype(m.hasOutput)>(dlsym(handle, "KwinSoundHasOutput"));
    if (!m.play || !m.stop || !m.playing || !m.hasOutput) {
      kwin::Log("sound: %s lacks an entry point", path.c_str());
      return SoundModule{};
    }
    return m;
  }();
  return module;
}

// Without an application nothing plays: the module is not loaded for nothing.
bool HasApp() { return QCoreApplication::instance() != nullptr; }

}  // namespace

namespace kwin::sound {

bool PlayFile(const std::string& posixPath, bool async, bool loop, const std::atomic<bool>* stop) {
  if (!HasApp() || !Module().play) return false;
  return Module().play(posixPath.c_str(), async, loop, stop);
}

void Stop() {
  if (HasApp() && Module().stop) Module().stop();
}

bool Playing() { return HasApp() && Module().playing && Module().playing(); }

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

bool HasOutput() { return HasApp() && Module().hasOutput && Module().hasOutput(); }

}  // namespace kwin::sound
