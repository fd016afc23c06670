/*
 * Exercises the INI reader and writer against real files in a temporary folder that is made the
 * current folder, so that bare names such as "t.ini" land there. Most checks run from tables: a
 * row holds the input and the expected bytes, return value or error code, and a loop plays the
 * rows one after another. Buffers are filled with 'X' beforehand where a missing terminator or a
 * write past the end has to show. Later tests turn to the file itself: injected faults, permission
 * bits, name lookup, changes made outside the profile functions, and two threads writing at once.
 */
#include "platform/win32/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace {

using kwin::testing::FileFaults;
using kwin::testing::FileFaultScope;
using kwin::testing::Gbk;

// Every test runs in its own temporary folder, which is the current folder.
class ProfileTest : public ::testing::Test {
 protected:
  // The old folder is stored before the change, because TearDown needs it to go back. The current
  // folder belongs to the whole process, so tests of this fixture cannot share a process in
  // parallel.
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    ASSERT_EQ(chdir(tree_.path().c_str()), 0);
  }
  // Runs before tree_ is destroyed, so the process no longer stands in the temporary folder by
  // then, and the next test starts from the original folder.
  void TearDown() override { ASSERT_EQ(chdir(savedCwd_.c_str()), 0); }

  // Reads through a buffer far larger than the short values compared here, so truncation plays no
  // part. The result is built from the returned length, not by searching for a NUL, so a wrong
  // count shows up in the comparison.
  static std::string Value(const char* section, const char* key, const char* def,
                           const char* file = "t.ini") {
    // With 'X' everywhere, the check of buffer[n] passes only if the call itself wrote the
    // terminator.
    std::vector<char> buffer(8192, 'X');
    DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), 8192, file);
    EXPECT_EQ(buffer[n], '\0');
    return std::string(buffer.data(), n);
  }

  // A NUL-separated list as returned, split; checks the closing extra NUL.
  static std::vector<std::string> Split(const std::vector<char>& buffer, DWORD n) {
    std::vector<std::string> names;
    // The step runs after the body, so names.back() is the name just added, and an empty list (n
    // is 0) never reaches it. For "A\0BB\0CCC\0" n is 9 and i goes 0, 2, 5, 9, where the loop
    // stops.
    for (DWORD i = 0; i < n; i += static_cast<DWORD>(names.back().size()) + 1)
      names.emplace_back(&buffer[i]);
    // n counts the NUL after each name but not the closing one, so in a list that was not cut the
    // closing NUL sits exactly at n.
    EXPECT_EQ(buffer[n], '\0');
    return names;
  }

  // Names in the folder (not "." and ".."), for checking that no temporary file stayed.
  std::vector<std::string> Entries(const std::string& rel = ".") const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not a failure.
    DIR* d = opendir(tree_.Path(rel).c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    if (d) closedir(d);
    // readdir returns names in no fixed order; sorting makes the result comparable with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before savedCwd_ and built with the fixture, so the folder exists by the time SetUp
  // changes into it.
  kwin::testing::TempTree tree_;
  std::string savedCwd_;
};

// "癩" ends in the trail byte 0x5D (']'); "癆" and "癮" differ only in a trail byte that looks
// like 'A' / 'a'.
const std::string kRules = std::string() +
                           "; a comment before any section\r\n"
                           "[Main]\r\n"
                           "  Name  =  Value with blanks  \r\n"
                           "Quoted=\"  in quotes  \"\r\n"
                           "Single='x'\r\n"
                           "Mismatch=\"abc'\r\n"
                           "Lone=\"\r\n"
                           "Empty=\r\n"
                           "name=second of the key\r\n"
                           "Number=  -42abc\r\n"
                           "Plus=+17\r\n"
                           "NoDigits=abc\r\n"
                           "Big=99999999999\r\n"
                           "Small=-99999999999\r\n"
                           "QuotedNumber=\" 12\"\r\n"
                           "Equals=a=b\r\n"
                           "member without equals\r\n"
                           "  ;Commented=1\r\n"
                           "\r\n"
                           "[main]\r\n"
                           "Other=from the second section\r\n"
                           "[ Spaced ]\r\n"
                           "k=v\r\n"
                           "[数据]\r\n"
                           "值=数值\r\n"
                           "[癩]\r\n"
                           "key=trail\r\n"
                           "[癆]\r\n"
                           "k=upper trail\r\n"
                           "[Open\n"
                           "k=no closing bracket\n";

// The table does nothing but read, so one copy of kRules serves all rows and their order does not
// matter. To add a rule, add a line to kRules and a row here, but ListFormats spells out the
// sections and the lines of [Main] and has to follow.
TEST_F(ProfileTest, ReadRules) {
  ASSERT_TRUE(tree_.WriteFile("t.ini", kRules));
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"Main", "Name", "", "Value with blanks"},      // blanks around key and value
      {"MAIN", "nAME", "", "Value with blanks"},      // case, and the first key wins
      {" Main ", " Name ", "", "Value with blanks"},  // the caller's names are trimmed too
      {"Main", "Quoted", "", "  in quotes  "},        // matching quotes removed
      {"Main", "Single", "", "x"},
      {"Main", "Mismatch", "", "\"abc'"},
      {"Main", "Lone", "", "\""},
      {"Main", "Empty", "def", ""},           // present and empty: no default
      {"Main", "Equals", "", "a=b"},          // split at the first '='
      {"Main", "Missing", "def  \t", "def"},  // default without trailing blanks
      {"Main", "Missing", "  def", "  def"},
      {"Main", "Missing", nullptr, ""},
      {"Main", "member without equals", "def", "def"},  // a line without '=' is no key
      {"Main", ";Commented", "def", "1"},               // a ';' line is a key, as on Windows
      {"Main", "Other", "def", "def"},                  // only the first section is read
      {"Spaced", "k", "", "v"},
      {"数据", "值", "", "数值"},  // GBK bytes as they are
      {"癩", "key", "", "trail"},  // ']' as a trail byte
      {"癮", "k", "def", "def"},   // trail bytes are never folded
      {"癆", "k", "", "upper trail"},
      {"Open", "k", "", "no closing bracket"},
      {"Nowhere", "k", "def", "def"},
  };
  // section and key go into a std::string for the trace, so they must not be null in this table;
  // def may be, and one row relies on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(Gbk(std::string(c.section) + " / " + c.key));
    EXPECT_EQ(Gbk(Value(c.section, c.key, c.def)), Gbk(c.expected));
  }
  // A missing file, or a path that cannot be mapped, reads as empty.
  EXPECT_EQ(Value("Main", "Name", "def", "absent.ini"), "def");
  EXPECT_EQ(Value("Main", "Name", "def", "no\\folder\\t.ini"), "def");
  EXPECT_EQ(Value("Main", "Name", "def", "C:\\t.ini"), "def");
}

// Separates the three ways to get no number: a missing or empty value gives the default 99, while
// a value without digits, such as "abc" or a bare "0x", gives 0.
TEST_F(ProfileTest, IntegerReads) {
  ASSERT_TRUE(tree_.WriteFile("t.ini", kRules));
  ASSERT_TRUE(tree_.WriteFile("n.ini",
                              "[N]\r\nHex=0x1F\r\nUpper=0XfFz\r\nNegativeHex=-0x10\r\nBare=0x\r\n"
                              "Unsigned=3000000000\r\nAllOnes=4294967295\r\nWraps=4294967297\r\n"
                              "MinusOne=-1\r\n"));
  // expected is unsigned, so negative results are written as a subtraction from 0u: 0u - 42u is
  // 4294967254, the two's complement of -42. For Big, 99999999999 less 23 times 4294967296 leaves
  // 1215752191; Small is the negation of that same remainder.
  struct Case {
    const char* file;
    const char* key;
    UINT expected;  // as Windows returns it: 32 bits, larger numbers wrap
  } cases[] = {
      {"t.ini", "Number", 0u - 42u},
      {"t.ini", "Plus", 17},
      {"t.ini", "NoDigits", 0},
      {"t.ini", "Big", 1215752191u},  // 99999999999 mod 2^32
      {"t.ini", "Small", 0u - 1215752191u},
      {"t.ini", "QuotedNumber", 12},
      {"t.ini", "Empty", 99},
      {"t.ini", "Missing", 99},
      {"t.ini", "Name", 0},
      {"n.ini", "Hex", 31},
      {"n.ini", "Upper", 255},
      {"n.ini", "NegativeHex", 0u - 16u},
      {"n.ini", "Bare", 0},
      {"n.ini", "Unsigned", 3000000000u},
      {"n.ini", "AllOnes", 4294967295u},
      {"n.ini", "Wraps", 1},
      {"n.ini", "MinusOne", 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The file name is compared as a std::string because == on two char pointers would compare
    // addresses.
    const char* section = std::string(c.file) == "n.ini" ? "N" : "Main";
    EXPECT_EQ(GetPrivateProfileIntA(section, c.key, 99, c.file), c.expected);
  }
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("Main", "Number", 5, "absent.ini")), 5);
}

// Reads the same file as section names, as keys and as whole lines, to show what each list leaves
// out: "member without equals" is missing from the keys but present among the lines, and
// ";Commented" is in neither.
TEST_F(ProfileTest, ListFormats) {
  ASSERT_TRUE(tree_.WriteFile("t.ini", kRules));
  std::vector<char> buffer(4096, 'X');
  DWORD n = GetPrivateProfileSectionNamesA(buffer.data(), 4096, "t.ini");
  // Every section, in file order, as the header names it.
  EXPECT_EQ(Split(buffer, n),
            (std::vector<std::string>{"Main", "main", "Spaced", "数据", "癩", "癆", "Open"}));
  // A null section takes precedence over the key: the key given here has no effect and the count
  // equals that of the section name call above.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, "ignored", "def", buffer.data(), 4096, "t.ini"), n);

  // kRules also has a section spelled exactly "[main]", yet the lower-case name gets the keys of
  // the earlier "[Main]". File order decides, not the closer spelling.
  n = GetPrivateProfileStringA("main", nullptr, "def", buffer.data(), 4096, "t.ini");
  // Every key of the first section, duplicates too; ';' lines are left out.
  EXPECT_EQ(Split(buffer, n),
            (std::vector<std::string>{"Name", "Quoted", "Single", "Mismatch", "Lone", "Empty",
                                      "name", "Number", "Plus", "NoDigits", "Big", "Small",
                                      "QuotedNumber", "Equals"}));

  // Blanks around the value go, so "Number=  -42abc" is listed as "Number=-42abc", but quotes
  // stay, unlike in a single value read.
  n = GetPrivateProfileSectionA("MAIN", buffer.data(), 4096, "t.ini");
  EXPECT_EQ(Split(buffer, n),
            (std::vector<std::string>{
                "Name=Value with blanks", "Quoted=\"  in quotes  \"", "Single='x'",
                "Mismatch=\"abc'", "Lone=\"", "Empty=", "name=second of the key", "Number=-42abc",
                "Plus=+17", "NoDigits=abc", "Big=99999999999", "Small=-99999999999",
                "QuotedNumber=\" 12\"", "Equals=a=b", "member without equals"}));

  // The key list of a missing section, or of one without keys, is the default, as for a
  // missing key; with an empty default it is an empty list.
  ASSERT_TRUE(tree_.WriteFile("e.ini", "[Keyless]\r\n;a=1\r\nno key\r\n"));
  // "Nowhere" does not exist; "keyless" does, but holds just a ';' line and a line without '=',
  // neither of which counts as a key in a list.
  for (const char* section : {"Nowhere", "keyless"}) {
    SCOPED_TRACE(section);
    buffer.assign(4096, 'X');
    // The default loses its two trailing blanks, hence 3. Five bytes are compared next because a
    // default standing in for a list must end in two NULs.
    EXPECT_EQ(GetPrivateProfileStringA(section, nullptr, "def  ", buffer.data(), 8, "e.ini"), 3u);
    EXPECT_EQ(std::string(buffer.data(), 5), std::string("def\0\0", 5));
    // Filled again so that the NULs left by the call before cannot satisfy the next check.
    buffer.assign(4096, 'X');
    EXPECT_EQ(GetPrivateProfileStringA(section, nullptr, "", buffer.data(), 8, "e.ini"), 0u);
    EXPECT_EQ(std::string(buffer.data(), 2), std::string("\0\0", 2));
  }

  // Empty lists: two NULs, 0 returned.
  for (auto read : std::vector<std::function<DWORD()>>{
           [&] { return GetPrivateProfileSectionA("Nowhere", buffer.data(), 8, "t.ini"); },
           [&] { return GetPrivateProfileSectionNamesA(buffer.data(), 8, "absent.ini"); }}) {
    // The lambdas hold buffer by reference and ask for data() when they run, so refilling it here
    // before the call is enough.
    buffer.assign(4096, 'X');
    EXPECT_EQ(read(), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
  }
}

// A value needs room for one NUL and a list for two. The section list has 2 + 3 + 4 = 9
// characters: size 10 holds it whole and returns 9, size 9 keeps 7 characters ("A\0BB\0CC") and
// adds two NULs, and size 2 has room for the NULs alone and returns 0.
TEST_F(ProfileTest, TruncationReturns) {
  ASSERT_TRUE(tree_.WriteFile("t.ini", "[A]\r\nk=abcdef\r\n[BB]\r\n[CCC]\r\n"));
  struct Case {
    const char* section;  // null: the section list "A\0BB\0CCC\0" (9 characters)
    const char* key;
    // Must stay below 32, the length of the buffer in the loop, because the byte at index size is
    // inspected.
    DWORD size;
    DWORD returned;
    // Built with an explicit length, since the literals contain NULs and a plain conversion would
    // stop at the first one.
    std::string bytes;  // what the buffer starts with
  } cases[] = {
      {"A", "k", 10, 6, std::string("abcdef\0", 7)},
      {"A", "k", 7, 6, std::string("abcdef\0", 7)},
      {"A", "k", 6, 5, std::string("abcde\0", 6)},  // cut: size - 1
      {"A", "k", 1, 0, std::string("\0", 1)},
      {"A", "none", 4, 3, std::string("abc\0", 4)},  // the default "abcdef", cut
      {nullptr, nullptr, 20, 9, std::string("A\0BB\0CCC\0\0", 10)},
      {nullptr, nullptr, 10, 9, std::string("A\0BB\0CCC\0\0", 10)},  // fits exactly
      {nullptr, nullptr, 9, 7, std::string("A\0BB\0CC\0\0", 9)},     // cut: size - 2
      {nullptr, nullptr, 4, 2, std::string("A\0\0\0", 4)},
      {nullptr, nullptr, 2, 0, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.section ? c.section : "(sections)") << " size " << c.size);
    std::vector<char> buffer(32, 'X');
    // The default is the same text as the value of k, so the row with the missing key shows that a
    // default is cut by the same rule: size 4 leaves "abc" and returns 3.
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, "abcdef", buffer.data(), c.size, "t.ini"),
              c.returned);
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
    EXPECT_EQ(buffer[c.size], 'X');  // nothing written past the buffer
  }
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", nullptr, 10, "t.ini"), 0u);
}

// The settings store reads whole values by doubling a 1024-byte buffer while the value comes
// back cut, and whole lists by growing it by 1024 while the list comes back cut.
TEST_F(ProfileTest, GrowingReadsGetLongValuesAndListsWhole) {
  std::string longValue;
  // Stops at the first length of 6000 or more, only a few bytes above it, so buffers of 1024, 2048
  // and 4096 are too small and 8192 is enough. The running number makes the pieces differ, so a
  // lost or repeated stretch would show.
  for (int i = 0; longValue.size() < 6000; ++i) longValue += "值" + std::to_string(i) + ",";
  ASSERT_TRUE(WritePrivateProfileStringA("Big", "Value", longValue.c_str(), "t.ini"));
  std::vector<std::string> keys;
  // Together with "Value" the key list comes to 6 + 50 + 540 + 1400 = 1996 characters, which a
  // 1024-byte buffer cuts and a 2048-byte one holds.
  for (int i = 0; i < 300; ++i) {
    keys.push_back("Key" + std::to_string(i));
    ASSERT_TRUE(WritePrivateProfileStringA("Big", keys.back().c_str(), "1", "t.ini"));
  }
  // "Value" was written before the numbered keys, and new keys go after the last line of the
  // section, so it heads the list.
  keys.insert(keys.begin(), "Value");

  std::vector<char> buffer;
  DWORD n = 0;
  for (DWORD size = 1024;; size *= 2) {
    buffer.assign(size, '\0');
    n = GetPrivateProfileStringA("Big", "Value", "", buffer.data(), size, "t.ini");
    // A result of size - 1 is ambiguous: a value that exactly fills the buffer returns it too
    // (TruncationReturns has 6 for size 7). Growing once more then costs an extra read but loses
    // nothing.
    if (n != size - 1) break;
  }
  EXPECT_EQ(Gbk(std::string(buffer.data(), n)), Gbk(longValue));

  for (DWORD size = 1024;; size += 1024) {
    buffer.assign(size, '\0');
    n = GetPrivateProfileStringA("Big", nullptr, "", buffer.data(), size, "t.ini");
    // Lists signal a cut with size - 2, not size - 1; with the value test in its place this loop
    // would stop at 1024 with a cut list.
    if (n != size - 2) break;
  }
  EXPECT_EQ(Split(buffer, n), keys);
}

// Each row compares the complete file afterwards, so a change to a line that should have been left
// alone fails just as a wrong new line does.
TEST_F(ProfileTest, WriteRules) {
  using Op = std::function<BOOL()>;
  const char* f = "t.ini";
  struct Case {
    const char* what;
    const char* before;  // null: no file
    // Held as a callable so that the write happens after the loop has put before in place. In the
    // section writes the literal's own final NUL supplies the empty string that ends the list:
    // "y=2\0" is the line "y=2" and then the end. In the row with several keys the entries apply
    // in order, so "A" overwrites the 2 just set for "a" and the file's spelling stays: "a=4".
    Op op;
    const char* after;  // null: still no file
  } cases[] = {
      {"first write creates file and section", nullptr,
       [&] { return WritePrivateProfileStringA("S", "k", "v", f); }, "[S]\r\nk=v\r\n"},
      {"one key changes, the rest stays byte for byte",
       "; 注释\r\n[S]\r\n  Key = old \r\n其他=值\r\n\r\n[T]\r\nx=1\r\n",
       [&] { return WritePrivateProfileStringA("s", "KEY", "new", f); },
       "; 注释\r\n[S]\r\nKey=new\r\n其他=值\r\n\r\n[T]\r\nx=1\r\n"},
      {"lines end in CR LF", "[S]\nk=1\nj=2",
       [&] { return WritePrivateProfileStringA("S", "k", "3", f); }, "[S]\r\nk=3\r\nj=2\r\n"},
      {"a new key goes after the section's last line", "[S]\r\na=1\r\n\r\n;next\r\n[T]\r\n",
       [&] { return WritePrivateProfileStringA("S", "b", "2", f); },
       "[S]\r\na=1\r\nb=2\r\n\r\n;next\r\n[T]\r\n"},
      {"a ';' entry does not move where a new key goes", "[S]\r\na=1\r\n;c=1\r\n",
       [&] { return WritePrivateProfileStringA("S", "b", "2", f); },
       "[S]\r\na=1\r\nb=2\r\n;c=1\r\n"},
      {"a value is stored without its leading blanks", "[S]\r\na=1\r\n",
       [&] { return WritePrivateProfileStringA("S", "a", " \t two words ", f); },
       "[S]\r\na=two words \r\n"},
      {"several keys in one write", "[S]\r\na=1\r\n",
       [&] { return kwin::WriteProfileKeys("s", {{"a", "2"}, {"b", "  3"}, {"A", "4"}}, f); },
       "[S]\r\na=4\r\nb=3\r\n"},
      {"a new section is appended", "top=1\r\n[S]\r\na=1",
       [&] { return WritePrivateProfileStringA(" T ", " x ", "y z", f); },
       "top=1\r\n[S]\r\na=1\r\n[T]\r\nx=y z\r\n"},
      {"the first of duplicate sections is written", "[S]\r\na=1\r\n[s]\r\na=2\r\n",
       [&] { return WritePrivateProfileStringA("s", "a", "3", f); },
       "[S]\r\na=3\r\n[s]\r\na=2\r\n"},
      {"a null value deletes the key", "[S]\r\na=1\r\nb=2\r\nA=3\r\n[T]\r\na=4\r\n",
       [&] { return WritePrivateProfileStringA("S", "a", nullptr, f); },
       "[S]\r\nb=2\r\n[T]\r\na=4\r\n"},
      {"a null key deletes the section", "[S]\r\na=1\r\n;c\r\n[T]\r\nb=2\r\n",
       [&] { return WritePrivateProfileStringA("s", nullptr, nullptr, f); }, "[T]\r\nb=2\r\n"},
      {"deleting in a missing file creates none", nullptr,
       [&] { return WritePrivateProfileStringA("S", "a", nullptr, f); }, nullptr},
      {"a GBK header with a ']' trail byte", nullptr,
       [&] { return WritePrivateProfileStringA("癩", "键", "值", f); }, "[癩]\r\n键=值\r\n"},
      {"a section write replaces its lines", "[S]\r\na=1\r\n;c\r\n[T]\r\nb=2\r\n",
       [&] { return WritePrivateProfileSectionA("S", "x=1\0member\0", f); },
       "[S]\r\nx=1\r\nmember\r\n[T]\r\nb=2\r\n"},
      {"a section write appends a new section", "[S]\r\n",
       [&] { return WritePrivateProfileSectionA("T", "y=2\0", f); }, "[S]\r\n[T]\r\ny=2\r\n"},
      {"a null section write deletes it", "[S]\r\na=1\r\n[T]\r\n",
       [&] { return WritePrivateProfileSectionA("S", nullptr, f); }, "[T]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fails harmlessly when there is no file. It matters for rows whose before is null, which
    // would otherwise start from the result of the row above.
    unlink(tree_.Path(f).c_str());
    if (c.before) {
      ASSERT_TRUE(tree_.WriteFile(f, c.before));
    }
    // Success is expected in the whole table, also for the delete in a missing file, which has
    // nothing to do.
    EXPECT_TRUE(c.op());
    EXPECT_EQ(tree_.Exists(f), c.after != nullptr);
    if (c.after) {
      EXPECT_EQ(Gbk(tree_.ReadFile(f)), Gbk(c.after));
    }
    // An exact match of the folder's contents, so a leftover temporary file fails the row even
    // when t.ini itself is right.
    EXPECT_EQ(Entries(), c.after ? std::vector<std::string>{f} : std::vector<std::string>{});
  }
  // What was written reads back.
  ASSERT_TRUE(WritePrivateProfileStringA("癩", "键", "值", f));
  // The last row left just "[T]" in the file, so the section read here comes from the write above
  // and not from the table.
  EXPECT_EQ(Gbk(Value("癩", "键", "")), Gbk("值"));
}

// Each refused argument would put something else into the file than was asked for. "k=j" with
// value "v" would read back as key "k" with value "j=v", a key "[T]" would begin a line like a
// section header, and ";k" would make a line that the lists skip.
TEST_F(ProfileTest, WritesThatWouldMakeAnotherFileAreRefused) {
  const std::string before = "[S]\r\na=1\r\n";
  ASSERT_TRUE(tree_.WriteFile("t.ini", before));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {nullptr, "k", "v"}, {"S]x", "k", "v"}, {"S\r\n[T", "k", "v"},  {"S", "k=j", "v"},
      {"S", "[T]", "v"},   {"S", ";k", "v"},  {"S", "k", "v\r\n[T]"}, {"S", "k\n", "v"},
  };
  for (const Case& c : cases) {
    // Only section is guarded against null here; key is streamed as it is, so a row with a null
    // key would need the same guard.
    SCOPED_TRACE(::testing::Message() << (c.section ? c.section : "(null)") << " " << c.key);
    // Clears the code left by the previous row, which is the same one expected here and would hide
    // a refusal that sets none.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, "t.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The first string is acceptable and the second is not. The comparison that follows shows that
  // the good line was not written on its own.
  EXPECT_FALSE(WritePrivateProfileSectionA("S", "a=1\0b\r\n[T]\0", "t.ini"));
  EXPECT_EQ(tree_.ReadFile("t.ini"), before);
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "t.ini"));
  // No folder is created for a file.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "sub\\t.ini"));
  // Differs from a missing file in an existing folder, which the first write simply creates.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Each row sets one fault and runs both a key write and a section write under it. Old contents,
// cached value and folder listing must then be unchanged, and a later write without faults must
// succeed, so a failure leaves nothing behind that blocks the next write.
TEST_F(ProfileTest, AFailedWriteKeepsTheOldFile) {
  const std::string before = "[S]\r\nk=old\r\n";
  struct Case {
    const char* what;
    FileFaults faults;
  } cases[] = {
      {"write fails",
       [] {
         FileFaults f;
         f.failWrite = 1;
         return f;
       }()},
      {"disk full",
       [] {
         FileFaults f;
         f.diskFullAfter = 3;
         return f;
       }()},
      {"rename fails",
       [] {
         FileFaults f;
         f.failRename = 1;
         return f;
       }()},
      {"the old file cannot be read",  // never replaced by one made from less than all of it
       [] {
         FileFaults f;
         f.failRead = 1;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree_.WriteFile("t.ini", before));
    // A mode chosen to be recognisable later: the replacement is a newly created file, so the bits
    // survive only if the write carries them over.
    ASSERT_EQ(chmod(tree_.Path("t.ini").c_str(), 0640), 0);
    // The file is already parsed and cached when the faults start. The row with the failing read
    // still expects FALSE, so a write has to read the file itself and may not build the new
    // contents from the cache.
    EXPECT_EQ(Value("S", "k", ""), "old");  // now in the parse cache
    {
      // The inner block confines the faults to the two writes; the checks below need working file
      // calls.
      FileFaultScope scope(c.faults);
      EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "a new value", "t.ini"));
      // Sets the same faults anew, so that the second write meets them whatever the first one used
      // up.
      scope.Reset(c.faults);
      EXPECT_FALSE(WritePrivateProfileSectionA("S", "k=other\0", "t.ini"));
    }
    EXPECT_EQ(tree_.ReadFile("t.ini"), before);
    // Would give "a new value" or "other" if a failed write had updated the cache before the
    // replacement was in place.
    EXPECT_EQ(Value("S", "k", ""), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.ini"});  // no temporary file left
    // Without faults the write goes through, keeping the file's permission bits.
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "new", "t.ini"));
    EXPECT_EQ(Value("S", "k", ""), "new");
    struct stat st;
    ASSERT_EQ(stat(tree_.Path("t.ini").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

// As on Windows, a read-only file is not written, also by root, and stays as it was.
TEST_F(ProfileTest, ReadOnlyFilesAreRefused) {
  const std::string before = "[S]\r\nk=old\r\n";
  ASSERT_TRUE(tree_.WriteFile("t.ini", before));
  ASSERT_EQ(chmod(tree_.Path("t.ini").c_str(), 0444), 0);
  // One entry for each kind of change: setting a key, deleting one, replacing a section and
  // setting several keys.
  std::function<BOOL()> writes[] = {
      [] { return WritePrivateProfileStringA("S", "k", "new", "t.ini"); },
      [] { return WritePrivateProfileStringA("S", "k", nullptr, "t.ini"); },
      [] { return WritePrivateProfileSectionA("S", "k=new\0", "t.ini"); },
      [] { return kwin::WriteProfileKeys("S", {{"k", "new"}}, "t.ini"); },
  };
  for (auto& write : writes) {
    SetLastError(0);
    EXPECT_FALSE(write());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(tree_.ReadFile("t.ini"), before);
  EXPECT_EQ(Entries(), std::vector<std::string>{"t.ini"});
}

TEST_F(ProfileTest, FileNamesResolveWithoutRegardToCase) {
  ASSERT_TRUE(tree_.WriteFile("cfg/UserPath.INI", "[Path]\r\nUserPath=first\r\n"));
  // There is no folder "x": the ".." has to cancel it in the path text, as on Windows, since the
  // file system would fail to enter it. The rest matches "cfg/UserPath.INI" despite its different
  // case.
  ASSERT_TRUE(WritePrivateProfileStringA("Path", "UserPath", "second", "x\\..\\CFG\\UserPath.ini"));
  // A second entry here would mean that the write had used the caller's spelling for the new file
  // instead of the one on disk.
  EXPECT_EQ(Entries("cfg"), std::vector<std::string>{"UserPath.INI"});
  EXPECT_EQ(tree_.ReadFile("cfg/UserPath.INI"), "[Path]\r\nUserPath=second\r\n");
  EXPECT_EQ(Value("path", "userpath", "", "CFG\\USERPATH.ini"), "second");
  // The same file reached through an absolute Windows path. The temporary string lives until the
  // end of the full expression, so its c_str() is valid during the call.
  ASSERT_TRUE(WritePrivateProfileSectionA("Other", "a=1\0",
                                          tree_.WindowsPath("Cfg\\userpath.ini").c_str()));
  EXPECT_EQ(Entries("cfg"), std::vector<std::string>{"UserPath.INI"});
  EXPECT_EQ(Value("Other", "a", "", "cfg\\UserPath.INI"), "1");
}

// Another process's change shows at the next read, even when the size stays the same.
TEST_F(ProfileTest, ReadsSeeChangesMadeBehindTheirBack) {
  struct Case {
    const char* what;
    bool newInode;   // replaced by a rename, else rewritten in place
    bool sameMtime;  // the change keeps the old modification time
  } cases[] = {{"rewritten in place", false, false}, {"renamed over", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree_.WriteFile("t.ini", "[S]\r\nk=one\r\n"));
    // Puts the old contents into the cache; without this read the final one would prove nothing.
    EXPECT_EQ(Value("S", "k", ""), "one");
    struct stat st;
    // Taken before the change, because the second row puts this modification time onto the new
    // file.
    ASSERT_EQ(stat(tree_.Path("t.ini").c_str(), &st), 0);
    std::string target = tree_.Path("t.ini");
    if (c.newInode) {
      ASSERT_TRUE(tree_.WriteFile("other", "[S]\r\nk=two\r\n"));
      target = tree_.Path("other");
    } else {
      ASSERT_TRUE(tree_.WriteFile("t.ini", "[S]\r\nk=two\r\n"));
    }
    // utimensat expects the access time first and the modification time second.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Two whole seconds make the times differ even on a file system with coarse timestamps, or
    // when both writes fall within one clock tick.
    if (!c.sameMtime) times[1].tv_sec += 2;
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    if (c.newInode) {
      // Comes after the time is set: rename keeps the inode and modification time of the moved
      // file, so t.ini ends up with a new inode and the old time.
      ASSERT_EQ(rename(target.c_str(), tree_.Path("t.ini").c_str()), 0);
    }
    EXPECT_EQ(Value("S", "k", ""), "two");
  }
}

// A write reads the whole file and replaces it. If two of them overlapped, the later replacement
// would drop the key the other had just added, and a section would end with fewer than 60 lines.
TEST_F(ProfileTest, ConcurrentWritersEndWithEveryKey) {
  constexpr int kKeys = 60;
  // The section name doubles as the value, so a line that ended up in the wrong section would be
  // recognised by its text.
  auto writer = [](const char* section) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "k" + std::to_string(i);
      EXPECT_TRUE(WritePrivateProfileStringA(section, key.c_str(), section, "t.ini"));
      char buffer[16];
      GetPrivateProfileStringA(section, key.c_str(), "", buffer, sizeof buffer, "t.ini");
      // No other thread writes to this section, so the value must be there at once, whatever the
      // other writer does in between.
      EXPECT_STREQ(buffer, section);
    }
  };
  std::thread gui(writer, "Gui");
  std::thread login(writer, "Login");
  gui.join();
  login.join();
  for (const char* section : {"Gui", "Login"}) {
    std::vector<char> buffer(4096);
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), 4096, "t.ini");
    std::vector<std::string> lines = Split(buffer, n);
    // An assertion that ends the test, because the loop below indexes lines up to kKeys - 1.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kKeys)) << section;
    // One thread fills a section in ascending order and new keys go to its end, so the order is k0
    // to k59 however the two threads interleave.
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(lines[i], "k" + std::to_string(i) + "=" + section);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"t.ini"});
}

}  // namespace
