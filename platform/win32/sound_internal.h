// The Qt side of the sounds (sound_qt.cpp).
#pragma once

#include <atomic>
#include <string>

namespace kwin::sound {

// stop, when given, ends a waiting play early (off the GUI thread).
bool PlayFile(const std::string& posixPath, bool async, bool loop,
              const std::atomic<bool>* stop = nullptr);
// A wave file of a sine tone, made once per frequency and length; empty when it cannot be made.
std::string ToneFile(unsigned frequency, unsigned ms);
bool HasOutput();
void Stop();
bool Playing();
void Beep();

}  // namespace kwin::sound

// The entry points of the sound module (sound_module_qt.cpp, libkwin_sound.so), which
// sound_qt.cpp loads on the first sound played.
#define KWIN_SOUND_MODULE "libkwin_sound.so"
extern "C" {
__attribute__((visibility("default"))) bool KwinSoundPlayFile(const char* posixPath, bool async,
                                                              bool loop,
                                                              const std::atomic<bool>* stop);
__attribute__((visibility("default"))) void KwinSoundStop();
__attribute__((visibility("default"))) bool KwinSoundPlaying();
__attribute__((visibility("default"))) bool KwinSoundHasOutput();
}
