// GIF files from 32-bit pixels: Qt reads GIF but has no writer for it.
#pragma once

#include <cstdint>
#include <string>

namespace kwin {

// A GIF89a picture of width x height pixels (rows top-down, each stride bytes of B, G, R, x) in
// 256 fixed colours: a 6 x 6 x 6 colour cube and 40 greys, each pixel taking the nearest.
std::string EncodeGif(const uint8_t* pixels, int width, int height, int stride);

}  // namespace kwin
