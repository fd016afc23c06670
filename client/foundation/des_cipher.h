// The DES file cipher of the indicator store, the indicator export files and the trade library's
// trade log. It is DES with the standard tables but its own bit order (bit 8i + j + 1 of a block
// is bit j, least significant first, of byte i; S-box entries are emitted least significant bit
// first) and without the final exchange of the halves, so it does not interoperate with a
// standard DES: every file written with it must be read back by this code.
//
// A key text of 1-8 characters gives single DES, 9-16 characters two-key triple DES (first key
// the first 8 bytes, second key the rest padded with zeros). Blocks are enciphered independently.
//
// Enciphered file, little-endian: version (int32, 1), plain length (uint32), the 16-byte key text
// enciphered under itself, then the plain bytes enciphered in 10240-byte chunks, the last chunk
// padded up to a multiple of 8.
//
// Compiled into the terminal and the trade library: depends only on the C++ library and the
// platform's file calls. The share mode with which EncryptFile opens its source is a build-time
// default: KORLAN_DES_SOURCE_SHARE, reading and writing unless the build defines it (the trade
// library builds this file with -DKORLAN_DES_SOURCE_SHARE=FILE_SHARE_READ).
#pragma once

#include <cstdint>

class CDesEnc {
 public:
  static constexpr int kVersion = 1;
  static constexpr unsigned kHeaderSize = 24;
  static constexpr unsigned kChunkSize = 10240;

  // SetKey(keyText); a refused key leaves the object without a usable key.
  explicit CDesEnc(const char* keyText);
  virtual ~CDesEnc() {}

  // False for a null or empty text or one of more than 16 characters; the object then has no
  // usable key (the buffer routines write zeros and the file routines fail).
  bool SetKey(const char* keyText);

  // Enciphers / deciphers length / 8 whole blocks (a remainder is left alone); out may equal in.
  // Work areas are per call, so objects may be used on several threads at once.
  void Encrypt(void* out, const void* in, unsigned length) const;
  void Decrypt(void* out, const void* in, unsigned length) const;

  // Writes target as the enciphered form of source. The result goes to a new temporary file in
  // the target's folder that replaces target only when everything was written, so a failure
  // keeps the old target and leaves no temporary file. Sources of 4 GiB or more are refused
  // (the length field has 32 bits).
  bool EncryptFile(const char* source, const char* target) const;
  // Writes target as the plain form of source, through a temporary file as above: a wrong key, a
  // foreign or cut file or any failed step leaves an existing target as it was.
  bool DecryptFile(const char* source, const char* target) const;

  // The key state, set by SetKey and only read elsewhere.
  // 1 when the key text has more than 8 characters.
  int tripleDes = 0;
  // The key text padded with zero bytes.
  char keyText[16] = {};
  // Round keys K1..K16 of the first and the second DES key, one bit (0 or 1) per byte.
  uint8_t roundKeys1[16][48] = {};
  uint8_t roundKeys2[16][48] = {};

 private:
  // The round keys regrouped for the block routine: per round, the eight 6-bit S-box inputs.
  uint8_t groups1_[16][8] = {};
  uint8_t groups2_[16][8] = {};
  bool keyed_ = false;
};
