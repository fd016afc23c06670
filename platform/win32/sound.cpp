#include "platform/win32/sound.h"

#include <atomic>

#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/sound_internal.h"

namespace {

std::atomic<kwin::testing::SoundRecorder*> g_recorder{nullptr};

}  // namespace

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
  kwin::testing::SoundRecorder* recorder = g_recorder.load();
  if (!sound || (flags & SND_PURGE)) {
    if (recorder)
      recorder->RecordPlay({sound ? sound : "", "", flags});
    else
      kwin::sound::Stop();
    return TRUE;
  }
  if ((flags & (SND_MEMORY | SND_ALIAS | SND_RESOURCE)) || !(flags & SND_FILENAME)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string path;
  if (!*sound || !kwin::MapPath(sound, path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (recorder) {
    recorder->RecordPlay({sound, path, flags});
    return TRUE;
  }
  bool async = (flags & SND_ASYNC) != 0;
  if ((flags & SND_LOOP) && !async) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((flags & SND_NOSTOP) && kwin::sound::Playing()) return FALSE;
  return kwin::sound::PlayFile(path, async, (flags & SND_LOOP) != 0) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT type) {
  if (kwin::testing::SoundRecorder* recorder = g_recorder.load()) {
    recorder->RecordBeep(type);
    return TRUE;
  }
  kwin::sound::Beep();
  return TRUE;
}

namespace kwin {

BOOL PlaySoundUntil(LPCSTR file, const std::atomic<bool>& stop) {
  std::string path;
  if (!file || !*file || !kwin::MapPath(file, path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (kwin::testing::SoundRecorder* recorder = g_recorder.load()) {
    recorder->RecordPlay({file, path, SND_FILENAME});
    return TRUE;
  }
  if (stop.load()) return TRUE;
  return kwin::sound::PlayFile(path, false, false, &stop) ? TRUE : FALSE;
}

BOOL PlayToneUntil(DWORD frequency, DWORD ms, const std::atomic<bool>& stop) {
  if (kwin::testing::SoundRecorder* recorder = g_recorder.load()) {
    recorder->RecordBeep(frequency);
    return TRUE;
  }
  std::string path = kwin::sound::ToneFile(frequency, ms);
  if (path.empty() || stop.load()) return FALSE;
  return kwin::sound::PlayFile(path, false, false, &stop) ? TRUE : FALSE;
}

bool HasAudioOutput() { return kwin::sound::HasOutput(); }

}  // namespace kwin

namespace kwin::testing {

SoundRecorder::SoundRecorder() { g_recorder.store(this); }
SoundRecorder::~SoundRecorder() { g_recorder.store(nullptr); }

std::vector<SoundRecorder::Play> SoundRecorder::Plays() const {
  std::lock_guard<std::mutex> guard(lock_);
  return plays_;
}

std::vector<UINT> SoundRecorder::Beeps() const {
  std::lock_guard<std::mutex> guard(lock_);
  return beeps_;
}

void SoundRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  plays_.clear();
  beeps_.clear();
}

void SoundRecorder::RecordPlay(Play play) {
  std::lock_guard<std::mutex> guard(lock_);
  plays_.push_back(std::move(play));
}

void SoundRecorder::RecordBeep(UINT type) {
  std::lock_guard<std::mutex> guard(lock_);
  beeps_.push_back(type);
}

}  // namespace kwin::testing
