#include "platform/win32/gif_encode.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace kwin {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;  // 216
constexpr int kGreys = 256 - kCubeColours;                            // 40

int CubeLevel(int v) { return (v * (kCubeLevels - 1) + 127) / 255; }
int GreyLevel(int v) { return (v * (kGreys - 1) + 127) / 255; }

// The palette index of a pixel: a grey of the grey ramp when the channels nearly agree (the ramp
// is finer than the cube's diagonal), else the nearest cube colour.
uint8_t PaletteIndex(int r, int g, int b) {
  const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
  if (hi - lo < 8) return static_cast<uint8_t>(kCubeColours + GreyLevel((r + g + b) / 3));
  return static_cast<uint8_t>((CubeLevel(r) * kCubeLevels + CubeLevel(g)) * kCubeLevels + CubeLevel(b));
}

void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}
  void Put(int code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << used_;
    used_ += bits;
    while (used_ >= 8) {
      Byte(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void Finish() {
    if (used_ > 0) Byte(static_cast<uint8_t>(acc_ & 0xFF));
    acc_ = 0;
    used_ = 0;
    Flush();
    out_.push_back('\0');  // the block terminator
  }

 private:
  void Byte(uint8_t b) {
    block_.push_back(static_cast<char>(b));
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    if (block_.empty()) return;
    out_.push_back(static_cast<char>(block_.size()));
    out_ += block_;
    block_.clear();
  }
  std::string& out_;
  std::string block_;
  uint32_t acc_ = 0;
  int used_ = 0;
};

}  // namespace

std::string EncodeGif(const uint8_t* pixels, int width, int height, int stride) {
  std::string out = "GIF89a";
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<char>(0xF7));  // a global table of 256 colours, 8 bits a channel
  out.push_back('\0');                     // background colour index
  out.push_back('\0');                     // no aspect ratio
  for (int i = 0; i < kCubeColours; ++i) {
    const int r = i / (kCubeLevels * kCubeLevels), g = (i / kCubeLevels) % kCubeLevels, b = i % kCubeLevels;
    for (int level : {r, g, b}) out.push_back(static_cast<char>(level * 255 / (kCubeLevels - 1)));
  }
  for (int i = 0; i < kGreys; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<char>(i * 255 / (kGreys - 1)));
  out.push_back(',');  // image descriptor: the whole screen, not interlaced, no local table
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back('\0');

  // LZW over the palette indexes, 8-bit roots; the table starts again when it is full.
  constexpr int kRootBits = 8, kClear = 1 << kRootBits, kEnd = kClear + 1, kMaxCode = 4095;
  out.push_back(static_cast<char>(kRootBits));
  CodeWriter codes(out);
  std::unordered_map<uint32_t, int> table;
  int next = kEnd + 1, bits = kRootBits + 1;
  codes.Put(kClear, bits);
  int prefix = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int k = PaletteIndex(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
      if (prefix < 0) {
        prefix = k;
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(k);
      const auto found = table.find(key);
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      codes.Put(prefix, bits);
      if (next <= kMaxCode) {
        table.emplace(key, next);
        // The decoder widens its codes one code later than the table grows.
        if (next == (1 << bits) && bits < 12) ++bits;
        ++next;
      }
      if (next > kMaxCode) {
        codes.Put(kClear, bits);
        table.clear();
        next = kEnd + 1;
        bits = kRootBits + 1;
      }
      prefix = k;
    }
  }
  if (prefix >= 0) codes.Put(prefix, bits);
  // Reading that last code the decoder makes the entry this side made before it, and widens
  // when that filled the width.
  if (next == (1 << bits) && bits < 12) ++bits;
  codes.Put(kEnd, bits);
  codes.Finish();
  out.push_back(';');  // trailer
  return out;
}

}  // namespace kwin
