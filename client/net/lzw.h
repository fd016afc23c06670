// The quote links' own LZW format ("WMC15"): the magic text, then codes read most significant
// bit first. Codes 0-255 are literals, 256 ends the stream, 257 widens the code width by one bit,
// 258 resets the dictionary, 259 upward name dictionary strings. The width starts at 9 bits and
// returns to 9 at every reset.
#pragma once

#include <cstdint>

class LCompressLite {
 public:
  static constexpr int kStackSize = 35024;
  static constexpr int kDictSize = 35072;
  static constexpr int kMaxWidth = 16;

  // Result codes of Decompress.
  static constexpr int kOk = 0;
  static constexpr int kOutputFull = 201;
  static constexpr int kNoMagic = 203;
  static constexpr int kCorrupt = 206;

  LCompressLite();

  // Decodes input into output (capacity bytes). 0 with *outLen set on success (also when the
  // input ends without the end code); 203 without the magic, 201 when the output would overflow,
  // 206 for a corrupt stream. Never writes past output; *outLen is set only on success.
  int Decompress(const uint8_t* input, int inputLen, uint8_t* output, int capacity, int* outLen);

 private:
  // Every code is a string to copy: a literal's lies in a table of the 256 bytes, a defined
  // code's in the output already written. Marks in the top bits of the length send a code off
  // the plain copy: the special codes, codes past the last usable one, and chains that run
  // through a prefix above 32767, which cannot be decoded.
  struct Entry {
    const uint8_t* from;
    uint32_t length;
  };

  Entry dict_[kDictSize];
};
