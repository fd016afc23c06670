#include "platform/win32/text.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/testing/gbk_print.h"
#include "platform/win32/module.h"

namespace {

using kwin::testing::Gbk;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Literals without a prefix are GBK bytes here; u8 literals stay UTF-8.
TEST(Text, GbkAndUtf8RoundTrip) {
  struct Case {
    std::string gbk, utf8;
  } cases[] = {
      {"", ""},
      {"abc 123\\/", "abc 123\\/"},
      {"\xD6\xD0\xCE\xC4", U8(u8"中文")},
      {"\xD5\x5C", U8(u8"誠")},  // trail byte 0x5C
      {"\xD5\x61\xD5\x41", U8(u8"誥誂")},  // trail bytes 'a' and 'A'
      {"\x80", U8(u8"€")},
      {"上证180指数.txt", U8(u8"上证180指数.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(kwin::GbkToUtf8(c.gbk), c.utf8);
    std::string strict = "junk";
    EXPECT_TRUE(kwin::GbkToUtf8Strict(c.gbk, strict));
    EXPECT_EQ(strict, c.utf8);
    EXPECT_EQ(Gbk(kwin::Utf8ToGbk(c.utf8)), Gbk(c.gbk));
    EXPECT_TRUE(kwin::Utf8ToGbkStrict(c.utf8, strict));
    EXPECT_EQ(Gbk(strict), Gbk(c.gbk));
  }
}

TEST(Text, BytesThatDoNotConvertBecomeQuestionMarks) {
  struct Case {
    std::string gbk, utf8;
  } fromGbk[] = {
      {"\xFF", "?"},
      {"a\xFF" "b", "a?b"},
      {"\xD6\xD0\x81", U8(u8"中?")},  // lead byte cut at the end
      {"\x81 x", "? x"},               // a bad trail keeps the ASCII character after the lead
  };
  for (const Case& c : fromGbk) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(kwin::GbkToUtf8(c.gbk), c.utf8);
    std::string out;
    EXPECT_FALSE(kwin::GbkToUtf8Strict(c.gbk, out));
  }
  Case fromUtf8[] = {
      {"a?b", U8(u8"a😀b")},   // a character GBK lacks: one '?'
      {"?", "\xC3"},           // cut sequence
      {"??x", "\xE4\xB8x"},    // malformed: one '?' per byte
      {"a?", "a\xFF"},
  };
  for (const Case& c : fromUtf8) {
    SCOPED_TRACE(c.gbk);
    EXPECT_EQ(kwin::Utf8ToGbk(c.utf8), c.gbk);
    std::string out;
    EXPECT_FALSE(kwin::Utf8ToGbkStrict(c.utf8, out));
  }
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(Text, CaseInsensitiveCompareLeavesTrailBytesAlone) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"Mkinfo.CFG", "mkinfo.cfg", 0},
      {"\xD5\x61", "\xD5\x41", 1},           // two characters whose trail bytes are 'a' and 'A'
      {"\xD5\x61X", "\xD5\x61x", 0},         // folding resumes after the character
      {"\xD6\xD0\xCE\xC4" "A", "\xD6\xD0\xCE\xC4" "a", 0},
      {"_", "A", -1},                         // folded to lower case: '_' < 'a'
      {"abc", "abcd", -1},
      {"\xB0\xA1", "a", 1},                   // unsigned byte order
      {"ab\xD5", "AB\xD5", 0},                // a lead byte at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Gbk(c.a) << " vs " << Gbk(c.b));
    EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(_stricmp(c.b, c.a)), -c.sign);
    EXPECT_EQ(Sign(lstrcmpiA(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(_strnicmp(c.a, c.b, strlen(c.a) + 1)), c.sign);
  }
  EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
  EXPECT_NE(_strnicmp("abcX", "ABCy", 4), 0);
  EXPECT_EQ(_strnicmp("\xD5\x61", "\xD5\x41", 1), 0);
  EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
  EXPECT_LT(lstrcmpiA(nullptr, ""), 0);
  EXPECT_GT(lstrcmpiA("", nullptr), 0);
}

TEST(Text, UpperAndLowerCaseSkipTrailBytes) {
  struct Case {
    const char* in;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"abc\xD5\x61" "def", "ABC\xD5\x61" "DEF", "abc\xD5\x61" "def"},
      {"\xD5\x41" "Ab", "\xD5\x41" "AB", "\xD5\x41" "ab"},
      {"x\xD5", "X\xD5", "x\xD5"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Gbk(c.in));
    std::string s = c.in;
    EXPECT_EQ(_strupr(s.data()), s.data());
    EXPECT_EQ(Gbk(s), Gbk(c.upper));
    s = c.in;
    EXPECT_EQ(_strlwr(s.data()), s.data());
    EXPECT_EQ(Gbk(s), Gbk(c.lower));
    s = c.in;
    EXPECT_EQ(CharUpperA(s.data()), s.data());
    EXPECT_EQ(Gbk(s), Gbk(c.upper));
  }
  // The single-character form of CharUpperA.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{'q'}))),
            uintptr_t{'Q'});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{'7'}))),
            uintptr_t{'7'});
}

TEST(Text, LeadBytes) {
  struct Case {
    unsigned char c;
    bool lead;
  } cases[] = {{0x00, false}, {0x41, false}, {0x5C, false}, {0x80, false},
               {0x81, true},  {0xD5, true},  {0xFE, true},  {0xFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(kwin::IsGbkLeadByte(c.c), c.lead) << int(c.c);
    EXPECT_EQ(IsDBCSLeadByte(c.c) != FALSE, c.lead) << int(c.c);
  }
}

TEST(Text, ScansSkipTrailBytes) {
  constexpr int kNone = -1;
  struct Case {
    const char* s;
    int firstSep, lastSep;   // offsets of '\\' or '/'
    char c;
    int firstC, lastC;       // offsets of c
  } cases[] = {
      {"a\\b/c", 1, 3, 'b', 2, 2},
      {"\xD5\x5C", kNone, kNone, '\\', kNone, kNone},
      {"dir\\\xD5\x5C\\x", 3, 6, '\\', 3, 6},
      {"\xD5\x5C/", 2, 2, '/', 2, 2},
      {"a\xD5\x61" "a", kNone, kNone, 'a', 0, 3},
      {"\xD5\x61", kNone, kNone, 'a', kNone, kNone},
      {"", kNone, kNone, 'a', kNone, kNone},
  };
  auto offset = [](const char* base, const char* p) {
    return p ? static_cast<int>(p - base) : kNone;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Gbk(c.s));
    EXPECT_EQ(offset(c.s, kwin::FindFirstSeparator(c.s)), c.firstSep);
    EXPECT_EQ(offset(c.s, kwin::FindLastSeparator(c.s)), c.lastSep);
    EXPECT_EQ(offset(c.s, kwin::StrChrGbk(c.s, c.c)), c.firstC);
    EXPECT_EQ(offset(c.s, kwin::StrRChrGbk(c.s, c.c)), c.lastC);
  }
  const char* s = "ab";
  EXPECT_EQ(kwin::StrChrGbk(s, '\0'), s + 2);
  EXPECT_EQ(kwin::StrRChrGbk(s, '\0'), s + 2);
}

}  // namespace

namespace {
// A static object destroyed at exit converts after the main thread's converters are gone.
struct ConvertsAtExit {
  ~ConvertsAtExit() {
    if (kwin::GbkToUtf8("\xD6\xD0") != "\xE4\xB8\xAD") std::abort();
  }
} g_convertsAtExit;

TEST(GbkText, ConvertsOnFreshThreadsToo) {
  std::string seen;
  std::thread([&] { seen = kwin::GbkToUtf8("\xD6\xD0"); }).join();
  EXPECT_EQ(seen, "\xE4\xB8\xAD");
}

// A library's initialiser runs under the program loader's lock, and the trade library's reads
// its settings there, under the settings files' lock: a thread's first conversion, which the
// clock check makes holding that lock, must not wait for the loader (the terminal hung at start).
TEST(GbkText, AThreadsFirstConversionWaitsForNoLibraryLoading) {
  // The system's converter modules are loaded by the first conversion of the process, as the
  // terminal's start makes one long before it loads a library.
  EXPECT_EQ(kwin::GbkToUtf8("a"), "a");
  const std::string path = kwin::ProgramFolder() + "testlibs/kwin/libkwinloaderlock.so";
  void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto converted = reinterpret_cast<int (*)()>(dlsym(probe, "LoaderLockProbeConverted"));
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted(), 1);
}
}  // namespace
