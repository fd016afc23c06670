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

constexpr uint32_t kBadChain = 0x80000000u;

// MSB-first bit reader that keeps its place across dictionary resets. It fetches whole bytes
// ahead, up to seven at a time; the bits not yet read are the same as fetching byte by byte.
class BitReader {
 public:
  BitReader(const uint8_t* p, int n) : p_(p), n_(n) {}

  // No bit of a fetched byte is left and no byte remains.
  bool Exhausted() const { return avail_ == 0 && pos_ >= n_; }

  // False when fewer than width bits remain: a cut-off code ends the stream.
  bool Read(int width, uint32_t& code) {
    if (avail_ < width) {
      if (n_ - pos_ >= 8) {
        uint64_t v;
        std::memcpy(&v, p_ + pos_, 8);
        v = __builtin_bswap64(v);
        const int take = (63 - avail_) / 8;  // whole bytes that fit beside the unread bits
        acc_ = (acc_ << (8 * take)) | (v >> (64 - 8 * take));
        pos_ += take;
        avail_ += 8 * take;
      } else {
        while (avail_ < width && pos_ < n_) {
          acc_ = (acc_ << 8) | p_[pos_++];
          avail_ += 8;
        }
        if (avail_ < width) return false;
      }
    }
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

// Copies a string of the output to its end. Short strings go in 16-byte steps when the room
// allows; the bytes copied past the string lie inside the output and are overwritten later.
inline void CopyString(uint8_t* out, uint32_t from, uint32_t to, uint32_t len, uint32_t room) {
  const uint8_t* s = out + from;
  uint8_t* d = out + to;
  if (room >= len + 16) {
    for (uint32_t k = 0; k < len; k += 16) {
      uint64_t a, b;
      std::memcpy(&a, s + k, 8);
      std::memcpy(&b, s + k + 8, 8);
      std::memcpy(d + k, &a, 8);
      std::memcpy(d + k + 8, &b, 8);
    }
  } else {
    std::memcpy(d, s, len);  // the string ends where the copy begins
  }
}

}  // namespace

LCompressLite::LCompressLite() { std::memset(dict_, 0, sizeof(dict_)); }

// Every string is a copy of output already written: a code's string starts with its prefix's,
// which was written just before the code that defined it. The chain checks of the byte-by-byte
// walk become a flag carried from prefix to entry.
int LCompressLite::Decompress(const uint8_t* input, int inputLen, uint8_t* output, int capacity,
                              int* outLen) {
  if (!input || inputLen < kMagicLen || std::memcmp(input, kMagic, kMagicLen) != 0) {
    return kNoMagic;
  }
  if (capacity < 0) capacity = 0;
  BitReader bits(input + kMagicLen, inputLen - kMagicLen);
  uint32_t written = 0;
  const uint32_t cap = static_cast<uint32_t>(capacity);

  while (!bits.Exhausted()) {
    int width = kStartWidth;
    uint32_t next = kFirstFree;
    uint32_t code;
    if (!bits.Read(width, code)) break;
    if (code == kCodeEnd) {
      *outLen = static_cast<int>(written);
      return kOk;
    }
    // The first code of a run must be a literal: nothing else is defined yet.
    if (code >= kLiteralEnd) return kCorrupt;
    if (written >= cap) return kOutputFull;
    output[written++] = static_cast<uint8_t>(code);
    uint32_t prev = code;
    uint32_t prevOffset = written - 1, prevLength = 1;  // prevLength carries kBadChain

    bool reset = false;
    while (!bits.Exhausted()) {
      if (static_cast<int64_t>(written) > static_cast<int64_t>(capacity) - 5) return kOutputFull;
      if (!bits.Read(width, code)) break;
      uint32_t length, bad = 0;  // the code's string and its chain flag
      if (code < kLiteralEnd) {
        if (cap - written < 1) return kOutputFull;
        length = 1;
        output[written] = static_cast<uint8_t>(code);
      } else if (code < next && code >= kFirstFree) {
        if (code > kMaxCode) return kCorrupt;
        const Entry e = dict_[code];
        if (e.length & kBadChain) return kCorrupt;
        if (e.length > static_cast<uint32_t>(kMaxStringLen) + 1) return kCorrupt;
        if (e.length > cap - written) return kOutputFull;
        length = e.length;
        CopyString(output, e.offset, written, length, cap - written);
      } else if (code == kCodeEnd) {
        *outLen = static_cast<int>(written);
        return kOk;
      } else if (code == kCodeReset) {
        reset = true;
        break;
      } else if (code == kCodeWiden) {
        if (width >= kMaxWidth) return kCorrupt;
        ++width;
        continue;
      } else if (code == next) {
        // The string being defined: the previous string plus its own first character.
        if (prev > kMaxCode || (prevLength & kBadChain)) return kCorrupt;
        if (prevLength + 1 > static_cast<uint32_t>(kStackSize)) return kCorrupt;
        if (prevLength + 1 > cap - written) return kOutputFull;
        length = prevLength + 1;
        bad = prev > kMaxPrefix ? kBadChain : 0;
        CopyString(output, prevOffset, written, prevLength, cap - written);
        output[written + prevLength] = output[prevOffset];
      } else {
        return kCorrupt;
      }
      if (next >= static_cast<uint32_t>(kDictSize)) return kCorrupt;
      // The new entry is the previous string and the first character just written, which
      // follow each other in the output.
      // The entry's chain runs through prev: its flag carries over in prevLength.
      dict_[next].offset = prevOffset;
      dict_[next].length = (prevLength + 1) | (prev > kMaxPrefix ? kBadChain : 0);
      ++next;
      prev = code;
      prevOffset = written;
      prevLength = length | bad;
      written += length;
    }
    if (!reset) break;
  }
  *outLen = static_cast<int>(written);
  return kOk;
}
