// What the automatic-order files share when one of them is found damaged: it is renamed out of
// the way, never deleted or emptied, and the user is told where it went. GUI thread only.
#pragma once

#include <string>

// Sets the file at path aside (why goes to the program log) and tells the user; the new name, or
// "" when it could not be moved.
std::string SetStateFileAside(const std::string& path, const char* why);

// Whether something exists at path.
bool StateFileExists(const std::string& path);
