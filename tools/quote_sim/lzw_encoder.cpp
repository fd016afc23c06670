#include "tools/quote_sim/lzw_encoder.h"

#include <unordered_map>

namespace quote_sim {
namespace {

constexpr uint32_t kEndCode = 256;
constexpr uint32_t kWidenCode = 257;
constexpr uint32_t kResetCode = 258;
constexpr uint32_t kFirstCode = 259;
constexpr uint32_t kLastCode = 32767;  // the decoder refuses longer prefix chains beyond this

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t code, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
      if (mask_ == 0x80) out_.push_back(0);
      if ((code >> bit) & 1) out_.back() |= mask_;
      mask_ >>= 1;
      if (mask_ == 0) mask_ = 0x80;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t mask_ = 0x80;
};

}  // namespace

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t length) {
  std::vector<uint8_t> out = {'W', 'M', 'C', '1', '5'};
  BitWriter bits(out);
  int width = 9;
  // Emits a code, widening first when it does not fit the width the decoder reads with.
  auto emit = [&](uint32_t code) {
    while (code >= (1u << width)) {
      bits.Put(kWidenCode, width);
      ++width;
    }
    bits.Put(code, width);
  };
  if (length == 0) {
    emit(kEndCode);
    return out;
  }
  std::unordered_map<uint64_t, uint32_t> dict;  // (prefix code << 8 | byte) -> code
  uint32_t next = kFirstCode;
  uint32_t current = data[0];
  for (size_t i = 1; i < length; ++i) {
    const uint64_t key = (uint64_t{current} << 8) | data[i];
    auto it = dict.find(key);
    if (it != dict.end()) {
      current = it->second;
      continue;
    }
    emit(current);
    if (next <= kLastCode) {
      dict.emplace(key, next++);
    } else {
      // Full: start over; the decoder expects a literal right after the reset.
      emit(kResetCode);
      width = 9;
      dict.clear();
      next = kFirstCode;
    }
    current = data[i];
  }
  emit(current);
  emit(kEndCode);
  return out;
}

}  // namespace quote_sim
