#include "client/net/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/quote_sim/lzw_encoder.h"

namespace {

// Packs codes MSB first behind the magic, following the widths the codes themselves set
// (257 widens, 258 returns to 9 bits).
std::vector<uint8_t> Pack(const std::vector<uint32_t>& codes, const char* magic = "WMC15") {
  std::vector<uint8_t> out(magic, magic + std::strlen(magic));
  int width = 9;
  uint8_t cur = 0;
  int used = 0;
  for (uint32_t code : codes) {
    for (int b = width - 1; b >= 0; --b) {
      cur = static_cast<uint8_t>(cur | (((code >> b) & 1u) << (7 - used)));
      if (++used == 8) {
        out.push_back(cur);
        cur = 0;
        used = 0;
      }
    }
    if (code == 257) ++width;
    if (code == 258) width = 9;
  }
  if (used) out.push_back(cur);
  return out;
}

struct Case {
  const char* name;
  std::vector<uint32_t> codes;
  int capacity;
  int rc;
  std::string out;  // expected output when rc is 0
};

constexpr uint32_t a = 'a', b = 'b', c = 'c';

TEST(LCompressLite, DecodingTable) {
  const std::vector<Case> cases = {
      {"end at once", {256}, 64, 0, ""},
      {"literals and defined codes", {a, b, 259, 260, 256}, 64, 0, "ababba"},
      {"code being defined", {a, 259, 256}, 64, 0, "aaa"},
      {"chain of growing strings", {a, 259, 260, 261, 256}, 64, 0, "aaaaaaaaaa"},
      {"input ends without end code", {a, b, 259}, 64, 0, "abab"},
      {"widened codes", {a, 257, b, 259, 257, 260, 256}, 64, 0, "ababba"},
      {"reset clears dictionary and width", {a, b, 257, 258, c, 259, 256}, 64, 0, "abccc"},
      {"reset then end", {a, 258, 256}, 64, 0, "a"},
      {"code above next free code", {a, b, 261}, 64, 206, ""},
      {"first code after start not a literal", {259}, 64, 206, ""},
      {"first code after reset not a literal", {a, 258, 259}, 64, 206, ""},
      {"widen at first code of a run", {257}, 64, 206, ""},
      {"width beyond 16 bits", {a, 257, 257, 257, 257, 257, 257, 257, 257}, 64, 206, ""},
      {"width of 16 bits allowed", {a, 257, 257, 257, 257, 257, 257, 257, b, 256}, 64, 0, "ab"},
      {"no room for first literal", {a, 256}, 0, 201, ""},
      {"within five bytes of the end", {a, b, 256}, 5, 201, ""},
      // Two 9-bit codes leave 6 bits: a cut-off code, read only when the room test passes.
      {"cut-off code within five bytes of the end", {a, b}, 6, 201, ""},
      {"cut-off code with the room left", {a, b}, 7, 0, "ab"},
      // 15 bytes written, then a 6-byte string with 5 bytes of room: refused before writing.
      {"string longer than the room left", {a, 259, 260, 261, 262, 263, 256}, 20, 201, ""},
      // Reading the end code still needs five bytes of room behind the output.
      {"string that fits with the margin", {a, 259, 260, 261, 262, 263, 256}, 26, 0,
       std::string(21, 'a')},
  };
  auto dec = std::make_unique<LCompressLite>();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> in = Pack(k.codes);
    // Guard bytes behind the capacity catch any write past it.
    std::vector<uint8_t> out(k.capacity + 16, 0xEE);
    int n = -1;
    int rc = dec->Decompress(in.data(), static_cast<int>(in.size()), out.data(), k.capacity, &n);
    EXPECT_EQ(rc, k.rc);
    for (size_t i = k.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    if (k.rc == 0) {
      ASSERT_TRUE(n >= 0 && n <= k.capacity);
      EXPECT_EQ(std::string(out.begin(), out.begin() + n), k.out);
    } else {
      EXPECT_EQ(n, -1);
    }
  }
}

TEST(LCompressLite, MissingMagicWritesNothing) {
  auto dec = std::make_unique<LCompressLite>();
  for (const char* magic : {"", "WMC1", "WMC16", "wmc15"}) {
    SCOPED_TRACE(magic);
    std::vector<uint8_t> in = Pack({a, 256}, magic);
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof(out));
    int n = -1;
    EXPECT_EQ(dec->Decompress(in.data(), static_cast<int>(in.size()), out, sizeof(out), &n), 203);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(out[0], 0xEE);
  }
}

// Long runs of literals fill the dictionary: every code after the first defines one entry.
std::vector<uint32_t> Literals(int count) {
  std::vector<uint32_t> codes = {a};
  for (int i = 0; i < 7; ++i) codes.push_back(257);  // 16-bit codes
  for (int i = 1; i < count; ++i) codes.push_back(b);
  return codes;
}

TEST(LCompressLite, DictionaryLimits) {
  const int fill = LCompressLite::kDictSize - 259 + 1;  // literals that define every entry
  struct Limit {
    const char* name;
    std::vector<uint32_t> codes;
    int rc;
  };
  std::vector<Limit> cases;
  cases.push_back({"every entry defined", Literals(fill), 0});
  cases.push_back({"one entry beyond the dictionary", Literals(fill + 1), 206});
  // Entries above 35022 are out of range for decoding even though they are defined.
  auto high = Literals(35024 - 259 + 1);
  high.push_back(35022);
  cases.push_back({"highest decodable code", high, 0});
  high.back() = 35023;
  cases.push_back({"code above 35022", high, 206});
  // An entry whose prefix is above 32767 cannot be decoded.
  auto prefix = Literals(32769 - 259 + 1);  // defines up to 32768
  prefix.push_back(32768);                  // defines 32769 as (32767, ...)
  prefix.push_back(b);                      // defines 32770 as (32768, 'b')
  auto okPrefix = prefix;
  okPrefix.push_back(32769);
  cases.push_back({"prefix of 32767", okPrefix, 0});
  prefix.push_back(32770);
  cases.push_back({"prefix above 32767", prefix, 206});

  auto dec = std::make_unique<LCompressLite>();
  std::vector<uint8_t> out(1 << 17);
  for (Limit& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.rc == 0) k.codes.push_back(256);
    std::vector<uint8_t> in = Pack(k.codes);
    int n = -1;
    EXPECT_EQ(dec->Decompress(in.data(), static_cast<int>(in.size()), out.data(),
                              static_cast<int>(out.size()), &n),
              k.rc);
  }
}

// The decoder's tables carry nothing from one call into the next.
TEST(LCompressLite, ReusedDecoderStartsClean) {
  auto dec = std::make_unique<LCompressLite>();
  std::vector<uint8_t> first = Pack({a, b, 259, 260, 261, 256});
  std::vector<uint8_t> second = Pack({c, 260});
  uint8_t out[64];
  int n = 0;
  ASSERT_EQ(dec->Decompress(first.data(), static_cast<int>(first.size()), out, 64, &n), 0);
  EXPECT_EQ(dec->Decompress(second.data(), static_cast<int>(second.size()), out, 64, &n), 206);
}

// The decoder as first written: each string walked back along its prefix chain onto a stack,
// one character at a time, with the checks of that walk. The decoder must agree with it on
// every input.
class ChainWalkDecoder {
 public:
  int Decompress(const uint8_t* in, int inLen, uint8_t* out, int capacity, int* outLen) {
    if (!in || inLen < 5 || std::memcmp(in, "WMC15", 5) != 0) return 203;
    if (capacity < 0) capacity = 0;
    in_ = in + 5;
    n_ = inLen - 5;
    pos_ = 0;
    mask_ = 0x80;
    byte_ = 0;
    bitsLeft_ = static_cast<int64_t>(n_) * 8;
    int written = 0;
    while (bitsLeft_ > 0) {
      std::memset(dict_, 0, sizeof dict_);
      int width = 9;
      uint32_t next = 259, code;
      if (!Read(width, code)) break;
      if (code == 256) return *outLen = written, 0;
      if (code >= 256) return 206;
      if (written >= capacity) return 201;
      out[written++] = static_cast<uint8_t>(code);
      uint32_t prev = code;
      bool reset = false;
      while (!reset && bitsLeft_ > 0) {
        if (written > capacity - 5) return 201;
        if (!Read(width, code)) break;
        if (code == 256) return *outLen = written, 0;
        if (code == 258) {
          reset = true;
          break;
        }
        if (code == 257) {
          if (width >= 16) return 206;
          ++width;
          continue;
        }
        int len;
        if (code < next) {
          len = Walk(code);
          if (len < 0) return 206;
        } else if (code == next) {
          len = Walk(prev);
          if (len < 0 || len + 1 > 35024) return 206;
          std::memmove(stack_ + 1, stack_, len);
          stack_[0] = stack_[len];
          ++len;
        } else {
          return 206;
        }
        if (len > capacity - written) return 201;
        const uint8_t first = stack_[len - 1];
        for (int i = len - 1; i >= 0; --i) out[written++] = stack_[i];
        if (next >= 35072) return 206;
        dict_[next] = {prev, first};
        ++next;
        prev = code;
      }
      if (!reset) break;
    }
    *outLen = written;
    return 0;
  }

 private:
  // Bit by bit, most significant first; a code cut off by the end of the input is not read.
  bool Read(int width, uint32_t& code) {
    if (bitsLeft_ < width) return false;
    code = 0;
    for (int i = 0; i < width; ++i) {
      if (mask_ == 0x80) byte_ = in_[pos_++];
      code = (code << 1) | ((byte_ & mask_) ? 1 : 0);
      mask_ >>= 1;
      if (mask_ == 0) mask_ = 0x80;
    }
    bitsLeft_ -= width;
    return true;
  }
  int Walk(uint32_t c) {
    if (c > 35022) return -1;
    int len = 0;
    while (c >= 256) {
      if (len >= 35022) return -1;
      stack_[len++] = static_cast<uint8_t>(dict_[c].ch);
      c = dict_[c].prefix;
      if (c > 32767) return -1;
    }
    stack_[len++] = static_cast<uint8_t>(c);
    return len;
  }
  struct Entry {
    uint32_t prefix, ch;
  };
  const uint8_t* in_ = nullptr;
  int n_ = 0, pos_ = 0;
  uint8_t mask_ = 0x80, byte_ = 0;
  int64_t bitsLeft_ = 0;
  uint8_t stack_[35024];
  Entry dict_[35072];
};

// Random code lists: mostly codes that decode (literals, defined codes, the code being
// defined), with widenings, resets, ends and codes out of range mixed in; sometimes a long run
// of literals first so that codes reach the dictionary's limits.
std::vector<uint32_t> RandomCodes(uint32_t& seed) {
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % n);
  };
  std::vector<uint32_t> codes;
  uint32_t next = 259;
  int width = 9;
  codes.push_back(rnd(20) ? rnd(256) : 259 + rnd(3));
  if (rnd(4) == 0) {
    for (; width < 16; ++width) codes.push_back(257);
    const int run = 30000 + static_cast<int>(rnd(5000));
    for (int i = 0; i < run; ++i, ++next) codes.push_back(rnd(256));
  }
  const int count = 1 + static_cast<int>(rnd(400));
  for (int i = 0; i < count; ++i) {
    const uint32_t kind = rnd(1000);
    uint32_t code;
    if (kind < 450) code = rnd(256);
    else if (kind < 870) code = next > 259 ? 259 + rnd(next - 259) : rnd(256);
    else if (kind < 970) code = next;
    else if (kind < 980) code = width < 16 || rnd(8) == 0 ? 257 : rnd(256);
    else if (kind < 992) code = 258;
    else if (kind < 995) code = 256;
    else code = next + 1 + rnd(40000);
    if (code >= (1u << width) && code != 257) code &= (1u << width) - 1;
    codes.push_back(code);
    if (code == 257) ++width;
    if (code == 258) {
      width = 9;
      next = 259;
      codes.push_back(rnd(256));
    } else if (code != 256) {
      ++next;
    }
    if (width > 16) width = 16;
  }
  return codes;
}

TEST(LCompressLite, AgreesWithTheChainWalkOnRandomStreams) {
  auto dec = std::make_unique<LCompressLite>();
  auto ref = std::make_unique<ChainWalkDecoder>();
  uint32_t seed = 99;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> in = Pack(RandomCodes(seed));
    seed = seed * 1103515245u + 12345u;
    // Now and then a flipped bit, a cut-off stream or a small output.
    if (seed % 5 == 0 && in.size() > 6) in[5 + (seed >> 8) % (in.size() - 5)] ^= 1 << (seed % 8);
    if (seed % 7 == 0) in.resize(5 + (seed >> 4) % (in.size() - 4));
    const int capacity = seed % 3 == 0 ? static_cast<int>((seed >> 10) % 300) : 1 << 17;
    std::vector<uint8_t> a(capacity + 16, 0xEE), b(capacity + 16, 0xEE);
    int na = -1, nb = -1;
    const int ra = dec->Decompress(in.data(), static_cast<int>(in.size()), a.data(), capacity, &na);
    const int rb = ref->Decompress(in.data(), static_cast<int>(in.size()), b.data(), capacity, &nb);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_EQ(ra, rb);
    ASSERT_EQ(na, nb);
    if (ra == 0) {
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
    }
    for (size_t i = capacity; i < a.size(); ++i) ASSERT_EQ(a[i], 0xEE) << i;
  }
}

// Compressed push frames as the simulator sends them: the recorded push stream, repeated with
// a few bytes moved in each copy as quotes move, cut into bodies of up to 8 KB and encoded;
// each decoded whole, cut off, with a flipped bit and into a short output. Every result, the
// output bytes and what lies past the capacity agree with the walk.
TEST(LCompressLite, AgreesWithTheChainWalkOnCompressedPushFrames) {
  std::ifstream file(KORLAN_TESTDATA_DIR "/push_stream.bin", std::ios::binary);
  const std::string recorded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(recorded.size(), 100u);
  std::string stream;
  for (size_t copy = 0; stream.size() < 120000; ++copy) {
    std::string moved = recorded;
    for (size_t j = 0; j < 12; ++j) ++moved[(copy * 37 + j * 101) % moved.size()];
    stream += moved;
  }
  auto dec = std::make_unique<LCompressLite>();
  auto ref = std::make_unique<ChainWalkDecoder>();
  uint32_t seed = 7;
  int frames = 0;
  for (size_t at = 0; at < stream.size(); ++frames) {
    seed = seed * 1103515245u + 12345u;
    const size_t size = std::min<size_t>(stream.size() - at, 1 + (seed >> 8) % 8192);
    const std::vector<uint8_t> packed =
        quote_sim::LzwEncode(reinterpret_cast<const uint8_t*>(stream.data()) + at, size);
    for (int variant = 0; variant < 4; ++variant) {
      std::vector<uint8_t> in = packed;
      int capacity = 16384;
      seed = seed * 1103515245u + 12345u;
      if (variant == 1) in.resize(5 + (seed >> 8) % (in.size() - 5));
      if (variant == 2) in[5 + (seed >> 8) % (in.size() - 5)] ^= static_cast<uint8_t>(1 << (seed % 8));
      if (variant == 3) capacity = static_cast<int>((seed >> 8) % (size + 8));
      std::vector<uint8_t> a(capacity + 16, 0xEE), b(capacity + 16, 0xEE);
      int na = -1, nb = -1;
      const int ra = dec->Decompress(in.data(), static_cast<int>(in.size()), a.data(), capacity, &na);
      const int rb = ref->Decompress(in.data(), static_cast<int>(in.size()), b.data(), capacity, &nb);
      SCOPED_TRACE(::testing::Message() << "frame at " << at << ", variant " << variant);
      ASSERT_EQ(ra, rb);
      ASSERT_EQ(na, nb);
      if (variant == 0) {
        ASSERT_EQ(ra, 0);
        ASSERT_EQ(static_cast<size_t>(na), size);
        ASSERT_EQ(0, std::memcmp(a.data(), stream.data() + at, size));
      }
      if (ra == 0) {
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
      }
      for (size_t i = capacity; i < a.size(); ++i) ASSERT_EQ(a[i], 0xEE) << i;
    }
    at += size;
  }
  EXPECT_GT(frames, 4);
}

}  // namespace
