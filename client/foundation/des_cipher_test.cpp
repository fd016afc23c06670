/*
 * Checks CDesEnc against a second, bit-by-bit DES and then checks how its file routines behave on
 * success and failure. The reference runs first in the standard mode on published vectors, so its
 * tables are proven before its variant mode serves as the yardstick for CDesEnc. Key schedules,
 * single blocks, key acceptance, buffer remainders and use from two threads are compared in
 * memory. The file tests work in a temporary tree: they look at the bytes of the enciphered file,
 * then offer refused sources and injected faults, and compare the folder listing and the old
 * target's contents afterwards.
 */
#include "client/foundation/des_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"

namespace {

// A deliberately plain DES, one bit per array element, written from the rules of the cipher:
// it can run the standard bit order (to check its tables on published vectors) and the
// cipher's own order, against which the table-driven routine is compared.
struct RefMode {
  bool msbFirst;       // bit 1 is the most significant bit of byte 0 (standard)
  bool sOutMsbFirst;   // an S-box entry's most significant bit is its first output bit (standard)
  bool swapHalves;     // R16 L16 go into the final permutation (standard)
};
// The tables below serve both modes; these three flags are the whole difference between them.
constexpr RefMode kStandard{true, true, true};
constexpr RefMode kVariant{false, false, false};

// Entries in the permutation tables are bit numbers counted from 1, hence the "- 1" wherever they
// index a Bits. kRefIP[0] = 58 means that output bit 1 is input bit 58, index 57: in byte 7 that
// is bit 1 under kVariant and bit 6 under kStandard.
const int kRefIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                        62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                        57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                        61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Widens a 32-bit half to 48 bits in eight groups of six. Neighbouring groups share two bits: the
// first takes 32, 1..5, the second 4..9, and the last wraps round to bit 1.
const int kRefE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                       12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                       22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const int kRefP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The first 28 entries fill C, the rest D. Multiples of 8 do not occur, so one bit of each key
// byte has no effect on the schedule: the lowest bit in the standard order, but the highest bit in
// the variant order.
const int kRefPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                         35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                         46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Indexes C and D joined as 56 bits. The first 24 entries are at most 28 and so come from C, the
// last 24 come from D; eight positions are dropped in each round.
const int kRefPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                         26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                         51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the length of a half, so after round 16 C and D are back where they
// started.
const int kRefShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 entries laid end to end, addressed as 16 * row + column.
const int kRefS[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11,
     9, 5, 3, 8, 4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5,
     11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10,
     6, 9, 11, 5, 0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11,
     6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12,
     11, 15, 1, 13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15,
     14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1,
     10, 14, 9, 10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4,
     5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10,
     3, 9, 8, 6, 4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6,
     15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0,
     11, 3, 8, 9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14,
     1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2,
     15, 8, 6, 1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5,
     0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0,
     14, 9, 2, 7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12,
     9, 0, 3, 5, 6, 11}};

using Bits = std::vector<int>;  // index 0 holds bit 1

// Byte 0 equal to 0x01 sets b[0] under kVariant and b[7] under kStandard. FromBits must use the
// same mode to undo this.
Bits ToBits(const uint8_t* bytes, const RefMode& mode) {
  Bits b(64);
  for (int n = 0; n < 64; ++n) b[n] = (bytes[n / 8] >> (mode.msbFirst ? 7 - n % 8 : n % 8)) & 1;
  return b;
}

void FromBits(const Bits& b, uint8_t* bytes, const RefMode& mode) {
  // The loop below only ORs in set bits, so stale contents of the output have to be cleared first.
  for (int i = 0; i < 8; ++i) bytes[i] = 0;
  for (int n = 0; n < 64; ++n)
    if (b[n]) bytes[n / 8] |= 1 << (mode.msbFirst ? 7 - n % 8 : n % 8);
}

// K1..K16, one bit per element.
std::vector<Bits> RefSchedule(const uint8_t key[8], const RefMode& mode) {
  Bits k = ToBits(key, mode);
  Bits c(28), d(28);
  for (int i = 0; i < 28; ++i) {
    c[i] = k[kRefPC1[i] - 1];
    d[i] = k[kRefPC1[28 + i] - 1];
  }
  std::vector<Bits> keys;
  for (int r = 0; r < 16; ++r) {
    // The rotation is to the left and accumulates: c and d carry over from round to round, so the
    // third round key is taken from halves turned by 1 + 1 + 2 = 4 places.
    std::rotate(c.begin(), c.begin() + kRefShifts[r], c.end());
    std::rotate(d.begin(), d.begin() + kRefShifts[r], d.end());
    Bits cd = c;
    cd.insert(cd.end(), d.begin(), d.end());
    Bits kr(48);
    for (int j = 0; j < 48; ++j) kr[j] = cd[kRefPC2[j] - 1];
    keys.push_back(kr);
  }
  return keys;
}

// The round function: expand r, mix in the round key, pass eight 6-bit groups through the S-boxes
// and permute the 32 bits that come out.
Bits RefF(const Bits& r, const Bits& k, const RefMode& mode) {
  Bits x(48);
  for (int i = 0; i < 48; ++i) x[i] = r[kRefE[i] - 1] ^ k[i];
  Bits s(32);
  for (int g = 0; g < 8; ++g) {
    const int* b = &x[6 * g];  // b[0] is b1
    // The outer bits choose the row, the inner four the column. In the first group, bits 0 1 1 0 1
    // 1 give row 1, column 13 and index 29, where the first box holds 5.
    int row = 2 * b[0] + b[5];
    int col = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4];
    int entry = kRefS[g][16 * row + col];
    // The entry 5 is emitted as 0 1 0 1 in the standard order and as 1 0 1 0 in the variant, so
    // the same box feeds different bits into kRefP.
    for (int t = 0; t < 4; ++t) s[4 * g + t] = (entry >> (mode.sOutMsbFirst ? 3 - t : t)) & 1;
  }
  Bits out(32);
  for (int i = 0; i < 32; ++i) out[i] = s[kRefP[i] - 1];
  return out;
}

// The input is unpacked before the output is written, so in and out may be the same block. The
// schedule is rebuilt on each call, which is slow but leaves no state between calls.
void RefBlock(const uint8_t in[8], uint8_t out[8], const uint8_t key[8], bool decipher, const RefMode& mode) {
  std::vector<Bits> keys = RefSchedule(key, mode);
  Bits b = ToBits(in, mode);
  Bits l(32), r(32);
  for (int i = 0; i < 32; ++i) {
    l[i] = b[kRefIP[i] - 1];
    r[i] = b[kRefIP[32 + i] - 1];
  }
  for (int step = 0; step < 16; ++step) {
    if (!decipher) {
      Bits f = RefF(r, keys[step], mode);
      Bits newR(32);
      for (int i = 0; i < 32; ++i) newR[i] = l[i] ^ f[i];
      // l must take the old r before r is overwritten; newR already holds l ^ f, computed from the
      // old halves.
      l = r;
      r = newR;
    } else {
      // Undoes one round: after enciphering, l holds the previous r, so f(l) with the same round
      // key cancels out of r. The keys run from K16 down to K1. This expects l and r to start as
      // L16 and R16, which is how enciphering without the final exchange leaves them; the standard
      // mode is used here for enciphering alone.
      Bits f = RefF(l, keys[15 - step], mode);
      Bits newL(32);
      for (int i = 0; i < 32; ++i) newL[i] = r[i] ^ f[i];
      r = l;
      l = newL;
    }
  }
  // A copy, because the other half is appended to it; second may stay a reference since l and r no
  // longer change.
  Bits joined = mode.swapHalves ? r : l;
  const Bits& second = mode.swapHalves ? l : r;
  joined.insert(joined.end(), second.begin(), second.end());
  // IP^-1: the bit that IP moved to position i goes back to position IP[i].
  Bits o(64);
  // For i = 0 this writes o[57], the place from which the initial permutation read its first bit.
  for (int i = 0; i < 64; ++i) o[kRefIP[i] - 1] = joined[i];
  FromBits(o, out, mode);
}

// The cipher on one block under a key text, single or two-key triple as the text's length says.
void RefCipher(const uint8_t in[8], uint8_t out[8], const char* keyText, bool decipher) {
  uint8_t k1[8] = {}, k2[8] = {};
  size_t n = strlen(keyText);
  memcpy(k1, keyText, std::min<size_t>(n, 8));
  // The text may have at most 16 characters, since the rest beyond the first eight must fit into
  // the 8 bytes of k2. Shorter rests keep the zero padding.
  if (n > 8) memcpy(k2, keyText + 8, n - 8);
  if (n <= 8) {
    RefBlock(in, out, k1, decipher, kVariant);
    return;
  }
  uint8_t a[8], b[8];
  RefBlock(in, a, k1, decipher, kVariant);
  // The middle step runs in the opposite direction: encipher, decipher, encipher, or the reverse
  // of it. Because k1 is used at both ends, the same order of keys serves both directions.
  RefBlock(a, b, k2, !decipher, kVariant);
  RefBlock(b, out, k1, decipher, kVariant);
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Comparing hex texts instead of raw bytes makes a failed expectation print readable blocks.
std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  return s;
}

TEST(DesCipherTest, ReferenceReproducesPublishedVectors) {
  // With the standard bit order and final exchange, the reference is plain DES.
  struct Case {
    uint8_t key[8], plain[8];
    const char* cipher;
  };
  const Case cases[] = {
      {{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1}, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "85E813540F0AB405"},
      {{0x0E, 0x32, 0x92, 0x32, 0xEA, 0x6D, 0x0D, 0x73}, {0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87, 0x87}, "0000000000000000"},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    // CDesEnc takes no part here: this test vouches for the tables and the round structure on
    // which the later comparisons rest.
    RefBlock(c.plain, out, c.key, false, kStandard);
    EXPECT_EQ(Hex(out, 8), c.cipher);
  }
}

TEST(DesCipherTest, KnownAnswers) {
  // Worked out with the reference under the cipher's own rules; pins the bit order.
  struct Case {
    const char* key;
    const char* cipher;
  };
  // One key of 8 characters and one of 16, so that both the single and the triple path are pinned
  // by fixed values that do not depend on the reference at run time.
  const Case cases[] = {{"12345678", "A3BA92B8B43CA1CE"}, {"0123456789abcdef", "3D3FAE2608DA111D"}};
  for (const Case& c : cases) {
    CDesEnc des(c.key);
    uint8_t out[8];
    des.Encrypt(out, "ABCDEFGH", 8);
    EXPECT_EQ(Hex(out, 8), c.cipher) << c.key;
    des.Decrypt(out, out, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "ABCDEFGH") << c.key;
  }
}

// The table-driven routine against the reference on random keys of every length and random blocks.
TEST(DesCipherTest, BlockRoutineMatchesReference) {
  // A fixed seed makes a failure repeatable, as std::mt19937 gives the same sequence everywhere.
  std::mt19937 rng(20240315);
  for (int length = 1; length <= 16; ++length) {
    for (int trial = 0; trial < 3; ++trial) {
      std::string key;
      // Values run from 1 to 255: a zero byte would end the text early at c_str() and give CDesEnc
      // a shorter key than the length under test.
      for (int i = 0; i < length; ++i) key += static_cast<char>(1 + rng() % 255);
      CDesEnc des(key.c_str());
      EXPECT_EQ(des.tripleDes, length > 8 ? 1 : 0);

      // The round keys kept in the object are the schedule of the first and second DES keys.
      uint8_t k1[8] = {}, k2[8] = {};
      memcpy(k1, key.data(), std::min(length, 8));
      if (length > 8) memcpy(k2, key.data() + 8, length - 8);
      // For lengths up to 8, s2 is the schedule of an all-zero key and is not compared, since the
      // second key has no part in single DES.
      std::vector<Bits> s1 = RefSchedule(k1, kVariant), s2 = RefSchedule(k2, kVariant);
      for (int r = 0; r < 16; ++r)
        for (int j = 0; j < 48; ++j) {
          ASSERT_EQ(des.roundKeys1[r][j], s1[r][j]) << "K" << r + 1 << " bit " << j + 1;
          if (length > 8) {
            ASSERT_EQ(des.roundKeys2[r][j], s2[r][j]) << "K" << r + 1 << " bit " << j + 1;
          }
        }

      std::vector<uint8_t> plain = RandomBytes(rng, 64);
      std::vector<uint8_t> cipher(64), back(64);
      des.Encrypt(cipher.data(), plain.data(), 64);
      des.Decrypt(back.data(), cipher.data(), 64);
      // The round trip alone would also pass with a wrong but self-consistent cipher; the
      // comparison with RefCipher below rules that out.
      EXPECT_EQ(back, plain);
      // Blocks are independent, so the reference can take them one at a time although CDesEnc got
      // the 64 bytes in one call.
      for (int b = 0; b < 64; b += 8) {
        uint8_t want[8];
        RefCipher(&plain[b], want, key.c_str(), false);
        ASSERT_EQ(Hex(&cipher[b], 8), Hex(want, 8)) << "key length " << length;
        RefCipher(&cipher[b], want, key.c_str(), true);
        ASSERT_EQ(Hex(want, 8), Hex(&plain[b], 8)) << "key length " << length;
      }
    }
  }
}

TEST(DesCipherTest, KeyTexts) {
  struct Case {
    const char* text;
    bool accepted;
    int triple;
  };
  const Case cases[] = {
      {nullptr, false, 0},         {"", false, 0},
      {"a", true, 0},              {"12345678", true, 0},
      {"123456789", true, 1},      {"0123456789abcdef", true, 1},
      {"0123456789abcdefg", false, 0},
  };
  for (const Case& c : cases) {
    // The starting key has 11 characters and so sets tripleDes to 1. The cases that expect 0
    // therefore show that SetKey clears it, for short keys and for refused ones.
    CDesEnc des("placeholder");
    EXPECT_EQ(des.SetKey(c.text), c.accepted) << (c.text ? c.text : "(null)");
    EXPECT_EQ(des.tripleDes, c.triple) << (c.text ? c.text : "(null)");
    if (c.accepted) {
      char padded[16] = {};
      memcpy(padded, c.text, strlen(c.text));
      // The whole 16 bytes are compared, so characters left over from the longer starting key
      // would show up: after "a", bytes 1 to 15 must be zero.
      EXPECT_EQ(memcmp(des.keyText, padded, 16), 0);
    }
  }

  // Nine characters: the second key is the ninth character followed by seven zero bytes.
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, got[8], a[8], b[8], want[8];
  const uint8_t k1[8] = {'1', '2', '3', '4', '5', '6', '7', '8'}, k2[8] = {'9'};
  CDesEnc(("123456789")).Encrypt(got, block, 8);
  RefBlock(block, a, k1, false, kVariant);
  RefBlock(a, b, k2, true, kVariant);
  RefBlock(b, want, k1, false, kVariant);
  EXPECT_EQ(Hex(got, 8), Hex(want, 8));

  // A refused key never passes the plain text through.
  CDesEnc refused("0123456789abcdefg");
  uint8_t out[8];
  // The fill is neither zero nor plain text, so the zeros expected below must have been written by
  // Encrypt.
  memset(out, 0xAA, 8);
  refused.Encrypt(out, block, 8);
  EXPECT_EQ(Hex(out, 8), "0000000000000000");
}

TEST(DesCipherTest, BufferForms) {
  std::mt19937 rng(7);
  // 13 bytes are one whole block and a remainder of five.
  std::vector<uint8_t> plain = RandomBytes(rng, 13);
  CDesEnc des("0123456789");
  std::vector<uint8_t> out(13, 0x5A), inPlace = plain;
  des.Encrypt(out.data(), plain.data(), 13);
  des.Encrypt(inPlace.data(), inPlace.data(), 13);
  EXPECT_EQ(Hex(out.data(), 8), Hex(inPlace.data(), 8));
  // The remainder past the last whole block is left alone.
  EXPECT_EQ(Hex(out.data() + 8, 5), "5A5A5A5A5A");
  // In place, the untouched remainder is still the plain text, so a caller that needs it
  // enciphered has to pad to a multiple of 8 first.
  EXPECT_EQ(Hex(inPlace.data() + 8, 5), Hex(plain.data() + 8, 5));
  // Electronic code book: equal blocks encipher alike wherever they stand.
  uint8_t two[16] = {9, 8, 7, 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  des.Encrypt(two, two, 16);
  EXPECT_EQ(Hex(two, 8), Hex(two + 8, 8));
}

// Objects on two threads at once give what each gives alone.
TEST(DesCipherTest, ObjectsOnTwoThreads) {
  std::mt19937 rng(11);
  std::vector<uint8_t> plain = RandomBytes(rng, 1 << 16);
  // Five characters and sixteen: one thread runs single DES while the other runs triple DES, so
  // shared work areas or round keys would mix unlike data.
  const char* keys[2] = {"alpha", "bravo-charlie-de"};
  std::vector<uint8_t> alone[2], together[2];
  for (int i = 0; i < 2; ++i) {
    alone[i].resize(plain.size());
    CDesEnc(keys[i]).Encrypt(alone[i].data(), plain.data(), static_cast<unsigned>(plain.size()));
    together[i].resize(plain.size());
  }
  std::thread threads[2];
  // i is captured by value because the loop variable changes while the threads run. Each thread
  // writes its own output vector and shares only the plain bytes, which are read.
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      // Built inside the thread, so key setup overlaps as well as enciphering. The repeated rounds
      // lengthen the time in which the two threads can collide.
      CDesEnc des(keys[i]);
      for (int round = 0; round < 4; ++round)
        des.Encrypt(together[i].data(), plain.data(), static_cast<unsigned>(plain.size()));
    });
  // Both threads must have ended before their outputs are compared.
  for (auto& t : threads) t.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

// ---- Files

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Sorted because directory iteration has no fixed order. Comparing the complete list of names
// reveals a leftover temporary file whatever it is called.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the bytes in host order, so it yields the little-endian value on a little-endian machine;
// memcpy also permits an offset that is not aligned.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}

// googletest builds a new fixture object for each test, so files in tree_ are not shared between
// tests and exact listings can be expected.
class DesFileTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return tree_.Path(name); }
  kwin::testing::TempTree tree_;
};

TEST_F(DesFileTest, RoundTripsReplacingTargets) {
  const char* keys[] = {"12345678", "0123456789abcdef"};
  // Chosen around the chunk size: nothing, less than a chunk, exactly one, one byte more, a short
  // third chunk and three full ones. 10 and 10241 are not multiples of 8 and so need padding.
  const size_t sizes[] = {0, 10, 10240, 10241, 25000, 3 * 10240};
  std::mt19937 rng(42);
  for (const char* key : keys) {
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(key) + " size " + std::to_string(size));
      std::string plain = Bytes(RandomBytes(rng, size));
      ASSERT_TRUE(tree_.WriteFile("plain.bin", plain));
      // Existing, longer targets are replaced whole.
      ASSERT_TRUE(tree_.WriteFile("enc.bin", std::string(40000, 'x')));
      ASSERT_TRUE(tree_.WriteFile("dec.bin", std::string(40000, 'y')));

      CDesEnc des(key);
      ASSERT_TRUE(des.EncryptFile(P("plain.bin").c_str(), P("enc.bin").c_str()));
      std::string enc = tree_.ReadFile("enc.bin");
      // The header plus the size rounded up to whole blocks: 0 gives 24, 10 gives 24 + 16 = 40,
      // and 10241 gives 24 + 10248 = 10272.
      ASSERT_EQ(enc.size(), 24 + (size + 7) / 8 * 8);
      EXPECT_EQ(Le32(enc, 0), 1u);
      // The field holds the unpadded length; DecryptFile cannot tell padding from data without it.
      EXPECT_EQ(Le32(enc, 4), size);
      uint8_t keyCopy[16];
      des.Encrypt(keyCopy, des.keyText, 16);
      EXPECT_EQ(enc.substr(8, 16), std::string(reinterpret_cast<char*>(keyCopy), 16));
      // The body is the plain file, block by block.
      std::string body = enc.substr(24);
      // One call over the whole body must undo what was enciphered in chunks, so chunk borders may
      // leave no trace in the format.
      des.Decrypt(body.data(), body.data(), static_cast<unsigned>(body.size()));
      // Bytes beyond size are padding, and their values are left open here.
      EXPECT_EQ(body.substr(0, size), plain);

      ASSERT_TRUE(des.DecryptFile(P("enc.bin").c_str(), P("dec.bin").c_str()));
      EXPECT_EQ(tree_.ReadFile("dec.bin"), plain);
      EXPECT_EQ(Listing(tree_.path()), (std::vector<std::string>{"dec.bin", "enc.bin", "plain.bin"}));
    }
  }
}

// Refused sources leave an existing target as it was, create none where there was none, and
// leave no temporary file behind.
TEST_F(DesFileTest, RefusedSourcesLeaveTargetAlone) {
  std::mt19937 rng(5);
  // 20000 bytes take two chunks, so a source cut after the first one still has a complete header.
  std::string plain = Bytes(RandomBytes(rng, 20000));
  ASSERT_TRUE(tree_.WriteFile("plain.bin", plain));
  ASSERT_TRUE(CDesEnc("right key").EncryptFile(P("plain.bin").c_str(), P("good.enc").c_str()));
  const std::string good = tree_.ReadFile("good.enc");

  struct Case {
    const char* what;
    const char* key;
    std::string source;  // bytes of the source; null source file when empty
  };
  std::string version2 = good;
  // Byte 0 is the low byte of the little-endian version field, so the version becomes 2 and the
  // rest of the file stays valid.
  version2[0] = 2;
  // "right kez" differs in the ninth character, which touches the second DES key alone. The cut
  // body keeps a good header and a full first chunk, so the missing data shows only against the
  // recorded length of 20000. The cut header ends inside the enciphered key copy, which spans
  // bytes 8 to 23.
  const Case cases[] = {
      {"another key", "wrong key", good},
      {"a key differing after the first 8 bytes", "right kez", good},
      {"version 2", "right key", version2},
      {"a cut body", "right key", good.substr(0, 24 + 10240)},
      {"a cut header", "right key", good.substr(0, 20)},
      {"no source", "right key", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the "no source" case would find the file of the case before it.
    std::filesystem::remove(P("source.enc"));
    if (!c.source.empty()) {
      ASSERT_TRUE(tree_.WriteFile("source.enc", c.source));
    }
    ASSERT_TRUE(tree_.WriteFile("old.bin", "old target"));
    std::filesystem::remove(P("new.bin"));

    CDesEnc des(c.key);
    EXPECT_FALSE(des.DecryptFile(P("source.enc").c_str(), P("old.bin").c_str()));
    EXPECT_EQ(tree_.ReadFile("old.bin"), "old target");
    EXPECT_FALSE(des.DecryptFile(P("source.enc").c_str(), P("new.bin").c_str()));
    EXPECT_FALSE(tree_.Exists("new.bin"));
    std::vector<std::string> want = {"good.enc", "old.bin", "plain.bin"};
    // The name sorts after "plain.bin", so appending it keeps the list in the order Listing
    // returns.
    if (!c.source.empty()) want.push_back("source.enc");
    EXPECT_EQ(Listing(tree_.path()), want);
  }

  EXPECT_FALSE(CDesEnc("right key").EncryptFile(P("missing.bin").c_str(), P("old.bin").c_str()));
  EXPECT_EQ(tree_.ReadFile("old.bin"), "old target");
  // 17 characters are refused. The source exists and can be read, so the failure comes from the
  // key.
  CDesEnc noKey("0123456789abcdefg");
  EXPECT_FALSE(noKey.EncryptFile(P("plain.bin").c_str(), P("old.bin").c_str()));
  EXPECT_EQ(tree_.ReadFile("old.bin"), "old target");
}

// A write or rename that fails part-way keeps the old target and leaves no temporary file.
TEST_F(DesFileTest, FailedWritesKeepOldTarget) {
  std::mt19937 rng(9);
  // The chunks hold 10240, 10240 and 4520 bytes. The third-write case needs at least three writes
  // from DecryptFile too, whose output has no header to add one.
  std::string plain = Bytes(RandomBytes(rng, 25000));  // header and three chunks
  ASSERT_TRUE(tree_.WriteFile("plain.bin", plain));
  CDesEnc des("0123456789");
  // Made before any fault is set, so that DecryptFile has a valid source and can fail only on its
  // own output.
  ASSERT_TRUE(des.EncryptFile(P("plain.bin").c_str(), P("good.enc").c_str()));

  struct Case {
    const char* what;
    kwin::testing::FileFaults faults;
  };
  auto failWrite = [](int n) {
    kwin::testing::FileFaults f;
    f.failWrite = n;
    return f;
  };
  auto diskFull = [](int64_t bytes) {
    kwin::testing::FileFaults f;
    f.diskFullAfter = bytes;
    return f;
  };
  kwin::testing::FileFaults rename;
  rename.failRename = 1;
  kwin::testing::FileFaults flush;  // the data must be on the disk before the rename
  flush.failFlush = 1;
  // The second disk limit is 10364 bytes. Enciphering gets 100 bytes into its second chunk;
  // deciphering, which writes no header, gets 124 bytes into its own.
  const Case cases[] = {
      {"first write", failWrite(1)},
      {"second write", failWrite(2)},
      {"third write", failWrite(3)},
      {"disk full at once", diskFull(10)},
      {"disk full in the second chunk", diskFull(24 + 10240 + 100)},
      {"rename", rename},
      {"flush", flush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree_.WriteFile("enc.bin", "old enciphered"));
    ASSERT_TRUE(tree_.WriteFile("dec.bin", "old plain"));
    {
      // The scope ends before the checks, so that reading the targets and rewriting them for the
      // next case run without faults.
      kwin::testing::FileFaultScope scope(c.faults);
      EXPECT_FALSE(des.EncryptFile(P("plain.bin").c_str(), P("enc.bin").c_str()));
      // Sets the faults afresh for the second call, so that its writes are counted from the first
      // again and not from where EncryptFile stopped.
      scope.Reset(c.faults);
      EXPECT_FALSE(des.DecryptFile(P("good.enc").c_str(), P("dec.bin").c_str()));
    }
    EXPECT_EQ(tree_.ReadFile("enc.bin"), "old enciphered");
    EXPECT_EQ(tree_.ReadFile("dec.bin"), "old plain");
    EXPECT_EQ(Listing(tree_.path()), (std::vector<std::string>{"dec.bin", "enc.bin", "good.enc", "plain.bin"}));
  }
  // Without faults the same calls go through.
  EXPECT_TRUE(des.EncryptFile(P("plain.bin").c_str(), P("enc.bin").c_str()));
  EXPECT_TRUE(des.DecryptFile(P("enc.bin").c_str(), P("dec.bin").c_str()));
  // The same des object is used throughout, so this also shows that the failed calls did not
  // disturb its key.
  EXPECT_EQ(tree_.ReadFile("dec.bin"), plain);
}

}  // namespace
