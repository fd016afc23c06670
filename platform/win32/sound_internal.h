// The Qt side of the sounds (sound_qt.cpp).
#pragma once

#include <string>

namespace kwin::sound {

bool PlayFile(const std::string& posixPath, bool async, bool loop);
void Stop();
bool Playing();
void Beep();

}  // namespace kwin::sound
