// Compressed picture files from 32-bit pixels, through Qt's image writers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace kwin {

// Encodes width x height pixels (rows top-down, each stride bytes of B, G, R, x) as format
// ("png", "jpg" or "gif") into out; false when the format has no writer or the encoding fails.
KWIN_API bool EncodePicture(const char* format, const uint8_t* pixels, int width, int height, int stride,
                            std::string* out);
// Whether a writer for the format exists.
KWIN_API bool CanEncodePicture(const char* format);

}  // namespace kwin
