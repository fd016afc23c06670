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
