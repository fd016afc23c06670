// Sounds: wave files played through Qt Multimedia, and the message beep.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// A null sound or SND_PURGE stops what is playing. SND_FILENAME plays a wave file of the path
// mapper's rules, replacing the sound playing (SND_NOSTOP: refused while one plays); SND_ASYNC
// returns at once, else the call waits for the end (SND_LOOP needs SND_ASYNC). A missing file is
// FALSE (ERROR_FILE_NOT_FOUND): no default sound is played instead. Aliases, memory images and
// resources are not supported (FALSE, ERROR_NOT_SUPPORTED).
KWIN_API BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);

// The desktop's beep for any type (MB_ICON* or 0xFFFFFFFF).
KWIN_API BOOL MessageBeep(UINT type);

namespace kwin {

// A waiting play of a wave file by PlaySoundA's file rules, for a sound thread of its own: it
// returns as soon as stop is set, stopping the sound. Safe while the GUI thread is busy.
KWIN_API BOOL PlaySoundUntil(LPCSTR file, const std::atomic<bool>& stop);
// A generated tone (frequency Hz, ms long) through the same output, waiting likewise.
KWIN_API BOOL PlayToneUntil(DWORD frequency, DWORD ms, const std::atomic<bool>& stop);
// Whether the desktop has an audio output at all.
KWIN_API bool HasAudioOutput();

}  // namespace kwin

namespace kwin::testing {

// While it exists, sounds are recorded instead of played (CI has no sound device); the file
// checks still run, so a missing file fails as it would for real. Not nested.
class KWIN_API SoundRecorder {
 public:
  struct Play {
    std::string sound;  // as passed (GBK), empty for a null sound
    std::string path;   // the mapped POSIX path, empty unless a file was played
    DWORD flags;
  };

  SoundRecorder();
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  std::vector<Play> Plays() const;
  std::vector<UINT> Beeps() const;
  void Clear();

  // Called by the layer.
  void RecordPlay(Play play);
  void RecordBeep(UINT type);

 private:
  mutable std::mutex lock_;
  std::vector<Play> plays_;
  std::vector<UINT> beeps_;
};

}  // namespace kwin::testing
