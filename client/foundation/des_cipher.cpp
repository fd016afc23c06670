/*
 * Enciphers and deciphers memory and whole files with DES, or with two-key triple DES when the key
 * text is longer than eight characters. SetKey must succeed first: it expands the text into
 * six-bit round groups, which the block routine uses with lookup tables built and partly checked
 * at compile time. The file methods stream chunks through Encrypt or Decrypt into a temporary file
 * beside the target and move it into place only when each step succeeded. A header with version,
 * length and the enciphered key text lets DecryptFile refuse a foreign file or another key.
 */
#include "client/foundation/des_cipher.h"

#include <array>
#include <atomic>
#include <ctime>
#include <cstring>
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/files.h"

#ifndef KORLAN_DES_SOURCE_SHARE
// Lets EncryptFile open a source that another handle still has open for writing. A build may
// define its own value; DecryptFile does not use it and shares for reading only.
#define KORLAN_DES_SOURCE_SHARE (FILE_SHARE_READ | FILE_SHARE_WRITE)
#endif

namespace {

// ---- The standard tables. Bit numbers count from 1 in the cipher's own order.

constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// Undoes kIP: kIP[0] is 58, so entry 57 here is 1.
constexpr uint8_t kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Read only by EIsRotations. F takes its six-bit groups by shifts, and this table is what those
// shifts are measured against.
constexpr uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                            12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                            22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// Folded into kSP by BuildSpTable, so F has no separate permutation step.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// No entry is a multiple of 8. As KeySchedule counts bits from the low end of a byte, the top bit
// of each key byte has no influence on the round keys.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 rotated key bits; entries up to 28 come from the first half, the others from
// the second.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, the length of a half, so the halves are back at their start after round
// sixteen.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column. The outer two bits of a six-bit group choose the row and the
// inner four the column.
constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// ---- Tables of the block routine, derived at compile time.
//
// A block is loaded little-endian into a 64-bit word, so cipher bit n sits at bit n - 1 of the
// word. The permutations are then byte-indexed lookups, and f is eight lookups in tables that
// fold the S-boxes and P together.

constexpr bool IsPermutation(const uint8_t* table, int n) {
  // Counts how often each value from 1 to n occurs; anything but once means a doubled or lost bit.
  for (int v = 1; v <= n; ++v) {
    int seen = 0;
    for (int i = 0; i < n; ++i) seen += table[i] == v;
    if (seen != 1) return false;
  }
  return true;
}

// Follows each entry of a into b and expects to land back at its own position. With a already
// known to be a permutation, this proves b to be one as well.
constexpr bool IsInverse(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 64; ++i)
    if (b[a[i] - 1] != i + 1) return false;
  return true;
}

// Sets one bit for each value of a row; 0xFFFF means that 0 to 15 all occur. Two swapped values in
// a row would still pass.
constexpr bool SRowsArePermutations() {
  for (const auto& box : kS)
    for (const auto& row : box) {
      unsigned seen = 0;
      for (uint8_t v : row) seen |= 1u << v;
      if (seen != 0xFFFF) return false;
    }
  return true;
}

// Expansion group g reads six consecutive bits of R (with wrap-around): the routine then takes
// it as one rotation instead of six bit moves.
constexpr int kEShift[8] = {31, 3, 7, 11, 15, 19, 23, 27};
// For group 0 the first entry is 32, bit 31, which is the shift itself; the next is 1, bit 0,
// which is (31 + 1) % 32.
constexpr bool EIsRotations() {
  for (int g = 0; g < 8; ++g)
    for (int i = 0; i < 6; ++i)
      if (kE[6 * g + i] - 1 != (kEShift[g] + i) % 32) return false;
  return true;
}

// A slip in these tables stops the build. kPC1, kPC2 and kShifts are not covered, so a change to
// them needs a test with known output.
static_assert(IsPermutation(kIP, 64) && IsPermutation(kP, 32) && IsInverse(kIP, kIPInverse));
static_assert(SRowsArePermutations() && EIsRotations());

using ByteTable = std::array<std::array<uint64_t, 256>, 8>;

// table[i][v]: the output bits contributed by byte i of the input word holding v.
constexpr ByteTable BuildPermutationTable(const uint8_t* perm) {
  // Output bit k takes input bit perm[k] - 1. For kIP, k = 0 gives 57, which is bit 1 of byte 7,
  // so t[7][v] has bit 0 set exactly when v has bit 1 set.
  ByteTable t{};
  for (int i = 0; i < 8; ++i)
    for (int v = 0; v < 256; ++v) {
      uint64_t out = 0;
      for (int k = 0; k < 64; ++k) {
        int src = perm[k] - 1;
        if (src / 8 == i && ((v >> (src % 8)) & 1)) out |= uint64_t{1} << k;
      }
      t[i][v] = out;
    }
  return t;
}

using SpTable = std::array<std::array<uint32_t, 64>, 8>;

// sp[g][w]: P applied to the output of S-box g for the 6-bit input w (b1 in bit 0 ... b6 in
// bit 5). The entry's bit 0 becomes output bit 4g + 1.
constexpr SpTable BuildSpTable() {
  SpTable t{};
  for (int g = 0; g < 8; ++g)
    for (int w = 0; w < 64; ++w) {
      int b1 = w & 1, b2 = (w >> 1) & 1, b3 = (w >> 2) & 1, b4 = (w >> 3) & 1, b5 = (w >> 4) & 1,
          b6 = (w >> 5) & 1;
      // For box 0, w = 1 sets b1 alone and gives row 2, column 0, the entry 4; w = 2 sets b2 alone
      // and gives row 0, column 8, the entry 3.
      int entry = kS[g][2 * b1 + b6][8 * b2 + 4 * b3 + 2 * b4 + b5];
      uint32_t out = 0;
      for (int k = 0; k < 32; ++k) {
        // For k = 0, kP holds 16, so s is 15: output bit 0 comes from bit 3 of the box with index
        // 3.
        int s = kP[k] - 1;  // bit of the S layer feeding output bit k + 1
        if (s / 4 == g && ((entry >> (s % 4)) & 1)) out |= uint32_t{1} << k;
      }
      t[g][w] = out;
    }
  return t;
}

constexpr ByteTable kIPTable = BuildPermutationTable(kIP);
constexpr ByteTable kFPTable = BuildPermutationTable(kIPInverse);
constexpr SpTable kSP = BuildSpTable();

// Sixteen rounds of eight values, each below 64. The first bit of a group sits in bit 0, the order
// in which kSP is indexed.
typedef uint8_t RoundGroups[16][8];

// Each output bit has one source bit, so the eight contributions never overlap and OR joins them.
inline uint64_t Permute(const ByteTable& t, uint64_t x) {
  return t[0][x & 0xFF] | t[1][(x >> 8) & 0xFF] | t[2][(x >> 16) & 0xFF] | t[3][(x >> 24) & 0xFF] |
         t[4][(x >> 32) & 0xFF] | t[5][(x >> 40) & 0xFF] | t[6][(x >> 48) & 0xFF] | t[7][x >> 56];
}

// The mask keeps the left shift below 32, since shifting a 32-bit value by 32 is undefined; s = 0
// then gives x back.
inline uint32_t Rotr(uint32_t x, int s) { return (x >> s) | (x << ((32 - s) & 31)); }

// Only the first and last groups wrap round the word and need a rotation; the others lie wholly
// inside it. The shifts repeat kEShift as literals, so the compile-time check does not follow a
// change made here. The XOR stays below 64 because both sides have six bits.
inline uint32_t F(uint32_t r, const uint8_t* k) {
  return kSP[0][(Rotr(r, 31) & 63) ^ k[0]] | kSP[1][((r >> 3) & 63) ^ k[1]] | kSP[2][((r >> 7) & 63) ^ k[2]] |
         kSP[3][((r >> 11) & 63) ^ k[3]] | kSP[4][((r >> 15) & 63) ^ k[4]] | kSP[5][((r >> 19) & 63) ^ k[5]] |
         kSP[6][((r >> 23) & 63) ^ k[6]] | kSP[7][(Rotr(r, 27) & 63) ^ k[7]];
}

// The halves are not exchanged after the last round. DecipherRounds and the joining of the halves
// in Blocks count on that, and data already enciphered depends on it.
inline void EncipherRounds(uint32_t& l, uint32_t& r, const RoundGroups& k) {
  for (int i = 0; i < 16; ++i) {
    uint32_t t = l ^ F(r, k[i]);
    l = r;
    r = t;
  }
}

// Runs the rounds backwards: after an enciphering round, l is the old r, so F(l) XORed into r
// gives the old l back.
inline void DecipherRounds(uint32_t& l, uint32_t& r, const RoundGroups& k) {
  for (int i = 15; i >= 0; --i) {
    uint32_t t = r ^ F(l, k[i]);
    r = l;
    l = t;
  }
}

enum class Direction { kEncipher, kDecipher };

// Between the stages of triple DES the final permutation and the next initial one cancel, so
// the halves pass straight from one stage to the next.
void Blocks(void* out, const void* in, unsigned length, Direction dir, bool triple, const RoundGroups& k1,
            const RoundGroups& k2) {
  auto* dst = static_cast<unsigned char*>(out);
  auto* src = static_cast<const unsigned char*>(in);
  // Whole blocks only: for a length of 20, two blocks are done and the last four bytes of out are
  // not written.
  for (unsigned n = length / 8; n > 0; --n, dst += 8, src += 8) {
    uint64_t x;
    // The block is loaded completely before anything is stored, so out may be the same buffer as
    // in; memcpy also allows any alignment.
    std::memcpy(&x, src, 8);
    uint64_t y = Permute(kIPTable, x);
    // Cipher bits 1 to 32 sit in the low word, so that is the left half.
    uint32_t l = static_cast<uint32_t>(y);
    uint32_t r = static_cast<uint32_t>(y >> 32);
    if (dir == Direction::kEncipher) {
      EncipherRounds(l, r, k1);
      if (triple) {
        // The middle stage runs the other way with the second key; if both keys are equal, it
        // cancels the first stage and the result is that of single DES.
        DecipherRounds(l, r, k2);
        EncipherRounds(l, r, k1);
      }
    } else {
      // Undoes the enciphering stages in reverse order, last one first.
      DecipherRounds(l, r, k1);
      if (triple) {
        EncipherRounds(l, r, k2);
        DecipherRounds(l, r, k1);
      }
    }
    x = Permute(kFPTable, uint64_t{l} | uint64_t{r} << 32);
    std::memcpy(dst, &x, 8);
  }
}

// Reads exactly eight bytes of key8, zeros included. Each round key is stored twice: as one bit
// per byte in roundKeys, and packed into eight groups for the block routine.
void KeySchedule(const char* key8, uint8_t roundKeys[16][48], uint8_t groups[16][8]) {
  uint8_t cd[56];
  for (int i = 0; i < 56; ++i) {
    // The first entry, 57, gives n = 56: bit 0 of key8[7].
    int n = kPC1[i] - 1;
    cd[i] = (static_cast<unsigned char>(key8[n / 8]) >> (n % 8)) & 1;
  }
  // cd carries over from round to round, so the shifts add up and the rounds must be computed in
  // order.
  for (int round = 0; round < 16; ++round) {
    for (int half = 0; half < 56; half += 28) {
      // A separate buffer, because rotating in place would read positions already overwritten.
      uint8_t rotated[28];
      for (int i = 0; i < 28; ++i) rotated[i] = cd[half + (i + kShifts[round]) % 28];
      std::memcpy(cd + half, rotated, 28);
    }
    for (int j = 0; j < 48; ++j) roundKeys[round][j] = cd[kPC2[j] - 1];
    for (int g = 0; g < 8; ++g) {
      uint8_t w = 0;
      for (int i = 0; i < 6; ++i) w |= roundKeys[round][6 * g + i] << i;
      groups[round][g] = w;
    }
  }
}

// ---- Files

class FileHandle {
 public:
  // Owns one handle and closes it on destruction, so the early returns of the file methods leak
  // nothing.
  FileHandle() = default;
  explicit FileHandle(HANDLE h) : h_(h) {}
  // Deleting the copy also rules out moves, so two objects can never close one handle. A function
  // can return a FileHandle only as a fresh temporary, as CreateTempBeside does.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // Safe to repeat: the handle is forgotten after the first close, and closing nothing counts as
  // success. Finish needs the result; the destructor drops it.
  bool Close() {
    if (!ok()) return true;
    BOOL closed = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A short write counts as failure, so a full disk cannot pass for success.
bool WriteAll(HANDLE h, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(h, data, size, &written, nullptr) && written == size;
}

// Reads up to size bytes; false only on a failed read. A regular file reads short only at its end.
bool ReadChunk(HANDLE h, void* data, DWORD size, DWORD& got) {
  got = 0;
  return ReadFile(h, data, size, &got, nullptr) != FALSE;
}

// The size of an open file; false when it cannot be told or does not fit 32 bits.
bool FileSize32(HANDLE h, uint32_t& size) {
  LONG high = 0;
  // 0xFFFFFFFF can be a real low half of a size as well as the error mark. Clearing the last error
  // first lets GetLastError tell the two apart.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(h, 0, &high, FILE_END);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  // Finding the size moved the file pointer to the end; without this rewind the first read of
  // EncryptFile would get nothing.
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) return false;
  // The header has 32 bits for the length, so files of 4 GiB and more are refused.
  if (high != 0) return false;
  size = low;
  return true;
}

// A new file beside the target, created exclusively; its name is returned in path.
FileHandle CreateTempBeside(const char* target, std::string& path) {
  static std::atomic<uint32_t> counter{0};
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(std::clock()) ^
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&path));
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The multiplier is odd, so for one seed different counter values always give different names.
    uint32_t n = seed ^ (counter.fetch_add(1) * 2654435761u);
    char suffix[16];
    static const char kHex[] = "0123456789abcdef";
    suffix[0] = '.';
    // Highest digit first: 0x1a2b3c4d gives ".1a2b3c4d.tmp", which with its terminator takes 14 of
    // the 16 bytes.
    for (int i = 0; i < 8; ++i) suffix[1 + i] = kHex[(n >> (28 - 4 * i)) & 0xF];
    std::memcpy(suffix + 9, ".tmp", 5);
    // The same folder as the target means the same volume, so Finish can rename the file instead
    // of copying it.
    path = std::string(target) + suffix;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FileHandle(h);
    DWORD err = GetLastError();
    // Only a name already taken is worth another try; a missing folder or denied access would fail
    // with the next name too.
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  path.clear();
  return FileHandle();
}

// Writes the temporary file through to the disk, closes it and moves it onto the target, or
// deletes it when anything failed: after a crash the target is the old file or the whole new one.
bool Finish(FileHandle& temp, const std::string& tempPath, const char* target, bool ok) {
  // The order matters: flushing needs the open handle, and moving or deleting needs it closed.
  // Close stands before ok in the next line so that it runs after a failure as well.
  if (ok) ok = FlushFileBuffers(temp.get()) != FALSE;
  ok = temp.Close() && ok;
  if (ok) ok = MoveFileExA(tempPath.c_str(), target, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) DeleteFileA(tempPath.c_str());
  return ok;
}

}  // namespace

// The result of SetKey is dropped: after a refused text the object exists without a key, and its
// file methods return false.
CDesEnc::CDesEnc(const char* text) { SetKey(text); }

bool CDesEnc::SetKey(const char* text) {
  // Everything is cleared before the text is judged, so a refused text also removes the previous
  // key.
  tripleDes = 0;
  std::memset(keyText, 0, sizeof(keyText));
  std::memset(roundKeys1, 0, sizeof(roundKeys1));
  std::memset(roundKeys2, 0, sizeof(roundKeys2));
  std::memset(groups1_, 0, sizeof(groups1_));
  std::memset(groups2_, 0, sizeof(groups2_));
  keyed_ = false;
  if (text == nullptr) return false;
  // Looking one character past the capacity is enough to recognise a text that is too long,
  // without scanning the rest of it.
  size_t length = strnlen(text, sizeof(keyText) + 1);
  if (length == 0 || length > sizeof(keyText)) return false;
  std::memcpy(keyText, text, length);
  KeySchedule(keyText, roundKeys1, groups1_);
  // Eight characters still mean single DES. With nine, the second key is the ninth character
  // followed by seven zeros from the clearing above.
  if (length > 8) {
    tripleDes = 1;
    KeySchedule(keyText + 8, roundKeys2, groups2_);
  }
  keyed_ = true;
  return true;
}

void CDesEnc::Encrypt(void* out, const void* in, unsigned length) const {
  // Without a key the whole blocks of out are set to zero, so a caller that ignored the result of
  // SetKey does not take the input or old buffer contents for a result.
  if (!keyed_) {
    std::memset(out, 0, length / 8 * 8);
    return;
  }
  Blocks(out, in, length, Direction::kEncipher, tripleDes != 0, groups1_, groups2_);
}

void CDesEnc::Decrypt(void* out, const void* in, unsigned length) const {
  if (!keyed_) {
    std::memset(out, 0, length / 8 * 8);
    return;
  }
  Blocks(out, in, length, Direction::kDecipher, tripleDes != 0, groups1_, groups2_);
}

// Returns false for a missing key or null path before touching any file. The source size is taken
// before the temporary file is created, so an unsuitable source leaves nothing behind.
bool CDesEnc::EncryptFile(const char* source, const char* target) const {
  if (!keyed_ || source == nullptr || target == nullptr) return false;
  FileHandle in(CreateFileA(source, GENERIC_READ, KORLAN_DES_SOURCE_SHARE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.ok()) return false;
  uint32_t size = 0;
  if (!FileSize32(in.get(), size)) return false;

  std::string tempPath;
  FileHandle out = CreateTempBeside(target, tempPath);
  if (!out.ok()) return false;

  unsigned char header[kHeaderSize];
  int32_t version = kVersion;
  std::memcpy(header, &version, 4);
  std::memcpy(header + 4, &size, 4);
  // The key text is enciphered under itself; DecryptFile deciphers this field and compares it with
  // its own key text.
  Encrypt(header + 8, keyText, sizeof(keyText));
  bool ok = WriteAll(out.get(), header, kHeaderSize);

  unsigned char chunk[kChunkSize];
  while (ok) {
    DWORD got = 0;
    if (!ReadChunk(in.get(), chunk, kChunkSize, got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    // Rounds up to whole blocks: 13 bytes become 16, the last three zero. kChunkSize must be a
    // multiple of 8, or the padding could run past the chunk. The stored size lets DecryptFile cut
    // the padding off again.
    DWORD padded = (got + 7) / 8 * 8;
    std::memset(chunk + got, 0, padded - got);
    Encrypt(chunk, chunk, padded);
    ok = WriteAll(out.get(), chunk, padded);
    // A chunk not filled even after padding was the last one. A source that ends exactly at a
    // chunk boundary leaves through the empty read above instead.
    if (padded < kChunkSize) break;
  }
  // Closed before Finish, because the move cannot replace the source itself while this handle is
  // open.
  in.Close();
  return Finish(out, tempPath, target, ok);
}

bool CDesEnc::DecryptFile(const char* source, const char* target) const {
  if (!keyed_ || source == nullptr || target == nullptr) return false;
  FileHandle in(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.ok()) return false;

  // The header is judged before anything is created, so a refused file touches nothing.
  unsigned char header[kHeaderSize];
  DWORD got = 0;
  if (!ReadChunk(in.get(), header, kHeaderSize, got) || got != kHeaderSize) return false;
  int32_t version;
  uint32_t length;
  std::memcpy(&version, header, 4);
  std::memcpy(&length, header + 4, 4);
  unsigned char keyCopy[sizeof(keyText)];
  Decrypt(keyCopy, header + 8, sizeof(keyCopy));
  // Another version or a key text that differs in any byte, including the padding zeros, is
  // refused here.
  if (version != kVersion || std::memcmp(keyCopy, keyText, sizeof(keyText)) != 0) return false;

  std::string tempPath;
  FileHandle out = CreateTempBeside(target, tempPath);
  if (!out.ok()) return false;

  unsigned char chunk[kChunkSize];
  // 64 bits wide, because a length near the 32-bit limit is padded past it: 0xFFFFFFFF bytes take
  // 0x100000000 with padding, which would wrap to 0.
  uint64_t written = 0;
  bool ok = true;
  while (true) {
    if (!ReadChunk(in.get(), chunk, kChunkSize, got)) {
      ok = false;
      break;
    }
    DWORD padded = (got + 7) / 8 * 8;
    if (got > 0) {
      std::memset(chunk + got, 0, padded - got);
      Decrypt(chunk, chunk, padded);
      if (!WriteAll(out.get(), chunk, padded)) {
        ok = false;
        break;
      }
      written += padded;
    }
    if (padded < kChunkSize) break;
  }
  in.Close();
  if (ok && written < length) ok = false;  // a cut file
  if (ok) {
    // Cut to the stored length; the high part makes the whole unsigned length a forward move.
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD pos = SetFilePointer(out.get(), static_cast<LONG>(length), &high, FILE_BEGIN);
    // The same check as in FileSize32: the position alone cannot show an error. SetEndOfFile then
    // cuts the file at the pointer, which removes the padding.
    ok = !(pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) && SetEndOfFile(out.get()) != FALSE;
  }
  return Finish(out, tempPath, target, ok);
}
