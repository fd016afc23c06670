#include "client/net/lzw.h"

#include <cstring>

namespace {

constexpr uint32_t kLiteralEnd = 256;  // codes below are literal bytes
constexpr uint32_t kCodeEnd = 256;
constexpr uint32_t kCodeWiden = 257;
constexpr uint32_t kCodeReset = 258;
constexpr uint32_t kFirstFree = 259;
constexpr uint32_t kMaxCode = 35022;
constexpr uint32_t kMaxPrefix = 32767;
constexpr int kMaxStringLen = 35022;  // the stack may never reach 35023 characters
constexpr char kMagic[] = "WMC15";
constexpr int kMagicLen = 5;
constexpr int kStartWidth = 9;

// MSB-first bit reader that keeps its place across dictionary resets.
class BitReader {
 public:
  BitReader(const uint8_t* p, int n) : p_(p), n_(n) {}

  // No bit of a fetched byte is left and no byte remains.
  bool Exhausted() const { return avail_ == 0 && pos_ >= n_; }

  // False when fewer than width bits remain: a cut-off code ends the stream.
  bool Read(int width, uint32_t& code) {
    while (avail_ < width && pos_ < n_) {
      acc_ = (acc_ << 8) | p_[pos_++];
      avail_ += 8;
    }
    if (avail_ < width) return false;
    avail_ -= width;
    code = static_cast<uint32_t>(acc_ >> avail_) & ((1u << width) - 1);
    return true;
  }

 private:
  const uint8_t* p_;
  int n_;
  int pos_ = 0;
  uint64_t acc_ = 0;  // fetched bits; the low avail_ of them are unread
  int avail_ = 0;
};

}  // namespace

LCompressLite::LCompressLite() : dirtyEnd_(kFirstFree) {
  std::memset(stack_, 0, sizeof(stack_));
  std::memset(dict_, 0, sizeof(dict_));
}

int LCompressLite::DecodeString(uint32_t c) {
  if (c > kMaxCode) return -1;
  int len = 0;
  while (c >= kLiteralEnd) {
    if (len >= kMaxStringLen) return -1;
    stack_[len++] = static_cast<uint8_t>(dict_[c].ch);
    c = dict_[c].prefix;
    if (c > kMaxPrefix) return -1;
  }
  stack_[len++] = static_cast<uint8_t>(c);
  return len;
}

int LCompressLite::Decompress(const uint8_t* input, int inputLen, uint8_t* output, int capacity,
                              int* outLen) {
  if (!input || inputLen < kMagicLen || std::memcmp(input, kMagic, kMagicLen) != 0) {
    return kNoMagic;
  }
  if (capacity < 0) capacity = 0;
  BitReader bits(input + kMagicLen, inputLen - kMagicLen);
  int written = 0;

  while (!bits.Exhausted()) {
    // Every (re)start clears the tables; only the entries defined since the last clear differ.
    std::memset(dict_ + kFirstFree, 0, (dirtyEnd_ - kFirstFree) * sizeof(Entry));
    dirtyEnd_ = kFirstFree;
    int width = kStartWidth;
    uint32_t next = kFirstFree;
    uint32_t code;
    if (!bits.Read(width, code)) break;
    if (code == kCodeEnd) {
      *outLen = written;
      return kOk;
    }
    // The first code of a run must be a literal: nothing else is defined yet.
    if (code >= kLiteralEnd) return kCorrupt;
    if (written >= capacity) return kOutputFull;
    output[written++] = static_cast<uint8_t>(code);
    uint32_t prev = code;

    bool reset = false;
    while (!reset && !bits.Exhausted()) {
      if (written > capacity - 5) return kOutputFull;
      if (!bits.Read(width, code)) break;
      if (code == kCodeEnd) {
        *outLen = written;
        return kOk;
      }
      if (code == kCodeReset) {
        reset = true;
        break;
      }
      if (code == kCodeWiden) {
        if (width >= kMaxWidth) return kCorrupt;
        ++width;
        continue;
      }
      int len;
      uint8_t first;
      if (code < next) {
        len = DecodeString(code);
        if (len < 0) return kCorrupt;
        first = stack_[len - 1];
      } else if (code == next) {
        // The string being defined: the previous string plus its own first character.
        len = DecodeString(prev);
        if (len < 0 || len + 1 > kStackSize) return kCorrupt;
        first = stack_[len - 1];
        std::memmove(stack_ + 1, stack_, len);
        stack_[0] = first;
        ++len;
      } else {
        return kCorrupt;
      }
      if (len > capacity - written) return kOutputFull;
      for (int i = len - 1; i >= 0; --i) output[written++] = stack_[i];
      if (next >= static_cast<uint32_t>(kDictSize)) return kCorrupt;
      dict_[next].prefix = prev;
      dict_[next].ch = first;
      ++next;
      if (next > dirtyEnd_) dirtyEnd_ = next;
      prev = code;
    }
    if (!reset) break;
  }
  *outLen = written;
  return kOk;
}
