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
constexpr uint32_t kMaxStringLen = 35022;  // the stack may never reach 35023 characters
constexpr char kMagic[] = "WMC15";
constexpr int kMagicLen = 5;
constexpr int kStartWidth = 9;

// Marks carried in an entry's length; any of them fails the plain copy's length test.
constexpr uint32_t kBadChain = 0x80000000u;
constexpr uint32_t kUnusable = 0x40000000u;  // a code above kMaxCode
constexpr uint32_t kSpecial = 0x20000000u;   // 256, 257, 258

// A string's copy goes in 16-byte steps; the bytes copied past its end lie inside the output
// and are overwritten later.
constexpr uint32_t kStep = 16;

// The literals as strings, with room for a whole step read from the last one.
struct Literals {
  uint8_t bytes[256 + kStep];
  constexpr Literals() : bytes() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  }
};
constexpr Literals kLiterals;

inline void CopyStep(uint8_t* d, const uint8_t* s) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  std::memcpy(d, &a, 8);
  std::memcpy(d + 8, &b, 8);
}

// Most strings take one step; len is at least 1.
inline void CopySteps(uint8_t* d, const uint8_t* s, uint32_t len) {
  CopyStep(d, s);
  for (uint32_t k = kStep; k < len; k += kStep) CopyStep(d + k, s + k);
}

// Copies a string to the output's end: in steps when the room allows, else exactly. The
// string ends where the copy begins, so the two never overlap.
inline void CopyString(uint8_t* d, const uint8_t* s, uint32_t len, uint32_t room) {
  if (room >= len + kStep) CopySteps(d, s, len);
  else std::memcpy(d, s, len);
}

}  // namespace

LCompressLite::LCompressLite() {
  std::memset(dict_, 0, sizeof(dict_));
  for (uint32_t c = 0; c < kLiteralEnd; ++c) dict_[c] = Entry{kLiterals.bytes + c, 1};
  for (uint32_t c = kCodeEnd; c < kFirstFree; ++c) dict_[c] = Entry{kLiterals.bytes, kSpecial};
}

// Every string is a copy: a code's string starts with its prefix's, which was written just
// before the code that defined it. The chain checks of the byte-by-byte walk become marks
// carried from prefix to entry. Bits are fetched whole bytes ahead, up to seven at a time;
// what remains unread is the same as when fetching byte by byte, so the stream ends (all bits
// read, or fewer left than a code) at the same place.
int LCompressLite::Decompress(const uint8_t* input, int inputLen, uint8_t* output, int capacity,
                              int* outLen) {
  if (!input || inputLen < kMagicLen || std::memcmp(input, kMagic, kMagicLen) != 0) {
    return kNoMagic;
  }
  if (capacity < 0) capacity = 0;
  const uint8_t* in = input + kMagicLen;
  const uint8_t* const end = input + inputLen;
  uint64_t acc = 0;  // fetched bits; the low `avail` of them are unread
  int avail = 0;
  // After a refill fewer than 16 bits are left unread only when no byte remains.
  auto refill = [&] {
    if (end - in >= 8) {
      uint64_t v;
      std::memcpy(&v, in, 8);
      v = __builtin_bswap64(v);
      const int take = (63 - avail) / 8;  // whole bytes that fit beside the unread bits
      acc = (acc << (8 * take)) | (v >> (64 - 8 * take));
      in += take;
      avail += 8 * take;
    } else {
      while (avail <= 56 && in < end) {
        acc = (acc << 8) | *in++;
        avail += 8;
      }
    }
  };
  const uint32_t cap = static_cast<uint32_t>(capacity);
  Entry* const dict = dict_;
  uint32_t written = 0;

  for (;;) {
    // A run of codes up to a reset; its first code must be a literal, nothing else is defined.
    if (avail < kStartWidth) refill();
    if (avail < kStartWidth) break;  // no bit left, or a cut-off code
    int width = kStartWidth;
    uint32_t mask = (1u << kStartWidth) - 1;
    uint32_t next = kFirstFree;
    avail -= width;
    uint32_t code = static_cast<uint32_t>(acc >> avail) & mask;
    if (code == kCodeEnd) break;
    if (code >= kLiteralEnd) return kCorrupt;
    if (written >= cap) return kOutputFull;
    output[written] = static_cast<uint8_t>(code);
    // The previous code, its string and its marks.
    uint32_t prev = code, prevLength = 1;
    const uint8_t* prevFrom = output + written;
    ++written;

    bool reset = false;
    for (;;) {
      if (avail < width) {
        refill();
        if (avail < width) {
          // All read ends the stream; a cut-off code too, once the room test has passed.
          if (avail > 0 && written + 5 > cap) return kOutputFull;
          break;
        }
      }
      if (written + 5 > cap) return kOutputFull;
      avail -= width;
      code = static_cast<uint32_t>(acc >> avail) & mask;
      uint32_t length, bad = 0;  // the code's string and its chain mark
      const uint32_t room = cap - written;
      if (code < next) {
        const Entry e = dict[code];
        if (e.length <= kMaxStringLen + 1 && e.length + kStep <= room) {
          CopySteps(output + written, e.from, e.length);
          length = e.length;
        } else if (code < kLiteralEnd) {
          output[written] = static_cast<uint8_t>(code);
          length = 1;
        } else if (code == kCodeEnd) {
          break;
        } else if (code == kCodeReset) {
          reset = true;
          break;
        } else if (code == kCodeWiden) {
          if (width >= kMaxWidth) return kCorrupt;
          ++width;
          mask = (mask << 1) | 1;
          continue;
        } else {
          if (code > kMaxCode || (e.length & kBadChain)) return kCorrupt;
          if (e.length > kMaxStringLen + 1) return kCorrupt;
          if (e.length > room) return kOutputFull;
          CopyString(output + written, e.from, e.length, room);
          length = e.length;
        }
      } else if (code == next) {
        // The string being defined: the previous string plus its own first character.
        if (prev > kMaxCode || (prevLength & kBadChain)) return kCorrupt;
        if (prevLength + 1 > static_cast<uint32_t>(kStackSize)) return kCorrupt;
        if (prevLength + 1 > room) return kOutputFull;
        length = prevLength + 1;
        bad = prev > kMaxPrefix ? kBadChain : 0;
        CopyString(output + written, prevFrom, prevLength, room);
        output[written + prevLength] = *prevFrom;
      } else {
        return kCorrupt;
      }
      if (next >= static_cast<uint32_t>(kDictSize)) return kCorrupt;
      // The new entry is the previous string and the first character just written, which
      // follow each other in the output; its chain runs through prev, whose mark prevLength
      // carries.
      dict[next].from = prevFrom;
      dict[next].length = (prevLength + 1) | (prev > kMaxPrefix ? kBadChain : 0) |
                          (next > kMaxCode ? kUnusable : 0);
      ++next;
      prev = code;
      prevFrom = output + written;
      prevLength = length | bad;
      written += length;
    }
    if (!reset) break;
  }
  *outLen = static_cast<int>(written);
  return kOk;
}
