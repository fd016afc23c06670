/*
 * Checks the hotkey table from key text to key press. The parse tests work on single entries and
 * need no files. The fixture tests point UserPath at a temporary tree, write a HotKey.ini there,
 * and then load, save or look up through the shared HotKeyTable. That table is not restored
 * between tests, so each fixture test calls LoadHotKeys before relying on its content. Key presses
 * are simulated through the key-state table, which the fixture resets on both sides of a test.
 */
#include "client/foundation/hotkey_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/input.h"
#include "platform/win32/profile.h"

namespace {

using kwin::testing::Gbk;
using kwin::testing::TempTree;

// Both entries carry the same key.
void ExpectSameKey(const HotKeyEntry& a, const HotKeyEntry& b, const std::string& what) {
  EXPECT_EQ(a.flags, b.flags) << what;
  EXPECT_EQ(std::string(a.key, strnlen(a.key, sizeof a.key)),
            std::string(b.key, strnlen(b.key, sizeof b.key)))
      << what;
}

std::string Format(const HotKeyEntry& e) {
  char out[32];
  // The filler makes a missing terminator or stray bytes show up in the returned string.
  std::memset(out, 'x', sizeof out);
  FormatHotKey(&e, out);
  return out;
}

// Each case is parsed, compared, formatted and parsed again. The formatted text may differ from
// the input, since modifiers are put in a fixed order and unusable parts are dropped, but parsing
// it must give the same entry back.
TEST(HotKeyParseTest, ParseFormatAndRoundTrip) {
  const uint32_t F1 = HKF_F1, F5 = HKF_F1 << 4, F12 = HKF_F12;
  struct Case {
    const char* text;
    uint32_t flags;
    const char* key;
    const char* formatted;
  } cases[] = {
      {"ctrl + p", HKF_CTRL, "P", "CTRL+P"},
      {"F1+ENTER", F1, "", "F1"},
      {"61", 0, "6", "6"},
      {"61+ENTER", HKF_ENTER, "61", "61+ENTER"},
      {"+ENTER", 0, "", ""},
      {"CTRL+", 0, "", ""},
      {"", 0, "", ""},
      {"SHIFT+CTRL+S", HKF_CTRL | HKF_SHIFT, "S", "CTRL+SHIFT+S"},
      {"CTRL+ENTER", HKF_CTRL | HKF_ENTER, "", "CTRL+ENTER"},
      {"shift+alt+enter", HKF_SHIFT | HKF_ALT | HKF_ENTER, "", "ALT+SHIFT+ENTER"},
      {"CTRL+SHIFT+ENTER", HKF_CTRL | HKF_SHIFT | HKF_ENTER, "", "CTRL+SHIFT+ENTER"},
      {"CTRL+ALT+ENTER", HKF_CTRL | HKF_ALT | HKF_ENTER, "", "CTRL+ALT+ENTER"},
      {"ALT+CTRL+SHIFT+ENTER", HKF_CTRL | HKF_SHIFT | HKF_ALT | HKF_ENTER, "",
       "CTRL+ALT+SHIFT+ENTER"},
      {"CTRL+A+ENTER", HKF_CTRL, "A", "CTRL+A"},  // a modifier makes it a combination
      {"ALT+F12", HKF_ALT | F12, "", "ALT+F12"},
      {"CTRL+ALT+SHIFT+PAGEDOWN", HKF_CTRL | HKF_SHIFT | HKF_ALT | HKF_PAGEDOWN, "",
       "CTRL+ALT+SHIFT+PAGEDOWN"},
      {"home", HKF_HOME, "", "HOME"},
      {"End", HKF_END, "", "END"},
      {"SPACE", HKF_SPACE, "", "SPACE"},
      {"BACKSPACE", HKF_BACKSPACE, "", "BACKSPACE"},
      {"-", 0, "-", "-"},
      {"CTRL++", HKF_CTRL, "+", "CTRL++"},
      {"\\", 0, "\\", "\\"},
      {"m+enter", HKF_ENTER, "M", "M+ENTER"},
      {"ABCDEFGHIJKLMNOPQRS+ENTER", HKF_ENTER, "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO+ENTER"},
      {"键F5", F5, "", "F5"},  // GBK bytes are dropped
      {"ESC", 0, "E", "E"},    // ESC cannot be bound
  };
  for (const Case& c : cases) {
    HotKeyEntry e;
    // Starts from garbage, so a flag or key byte that ParseHotKey fails to set is noticed.
    std::memset(&e, 0x55, sizeof e);
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    ParseHotKey(&e, text);
    EXPECT_EQ(e.flags, c.flags) << Gbk(c.text);
    EXPECT_STREQ(e.key, c.key) << Gbk(c.text);
    // The whole rest of key must be zero, not just the byte after the text.
    for (size_t i = std::strlen(e.key); i < sizeof e.key; ++i) ASSERT_EQ(e.key[i], 0);
    std::string out = Format(e);
    EXPECT_EQ(out, c.formatted) << Gbk(c.text);

    HotKeyEntry again;
    // The text is copied back into a writable buffer because ParseHotKey normalises it in place.
    std::snprintf(text, sizeof text, "%s", out.c_str());
    ParseHotKey(&again, text);
    ExpectSameKey(again, e, std::string("round trip of ") + c.text);
  }
}

// No text parses to ESC, so the flag is set by hand to reach the formatting-only row of the
// special keys.
TEST(HotKeyParseTest, FormatKnowsEscape) {
  HotKeyEntry e = {};
  e.flags = HKF_CTRL | HKF_ESC;
  EXPECT_EQ(Format(e), "CTRL+ESC");
}

// A temporary installation whose user folder holds (or lacks) HotKey.ini.
class HotKeyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // UserPath is a process-wide buffer, so it is saved whole here and put back in TearDown for
    // other tests.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree_.LayOutInstallation();
    // The trailing backslash is needed because the file name is appended directly.
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    kwin::testing::ResetKeyStates();
  }
  void TearDown() override {
    kwin::testing::ResetKeyStates();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  void WriteHotKeys(const std::string& lines) {
    // ASSERT_TRUE returns only from this helper; after a failed write the test fails but its body
    // still runs on.
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/HotKey.ini", "[HotKey]\r\n" + lines));
  }

  TempTree tree_;
  // Must be at least as large as UserPath, whose full size is copied in and out.
  char savedUserPath_[260];
};

TEST_F(HotKeyTableTest, BuiltInDefaults) {
  // Garbage in every entry proves that LoadHotKeys clears the table itself, including the part
  // behind the last command.
  std::memset(HotKeyTable, 0x55, sizeof HotKeyTable);
  LoadHotKeys();

  // Counts how often each listing position is used. Exactly one use of every position shows that
  // HotKeyListingOrder is a permutation of the commands.
  int seenPos[kHotKeyCommandCount] = {};
  for (int i = 0; i < kHotKeyCommandCount; ++i) {
    const HotKeyEntry& e = HotKeyTable[i];
    ASSERT_EQ(e.command, i + 1);
    ASSERT_GE(e.listPos, 0);
    ASSERT_LT(e.listPos, kHotKeyCommandCount);
    EXPECT_EQ(HotKeyListingOrder[e.listPos], e.command);
    ++seenPos[e.listPos];
    // Every default survives formatting and parsing.
    HotKeyEntry again;
    char text[32];
    FormatHotKey(&e, text);
    ParseHotKey(&again, text);
    ExpectSameKey(again, e, "command " + std::to_string(e.command));
  }
  for (int pos : seenPos) EXPECT_EQ(pos, 1);
  // SaveHotKeys stops at the first entry with command 0, so the unused tail has to be zero.
  for (int i = kHotKeyCommandCount; i < kHotKeyTableSize; ++i) {
    const char* bytes = reinterpret_cast<const char*>(&HotKeyTable[i]);
    for (size_t b = 0; b < sizeof(HotKeyEntry); ++b) ASSERT_EQ(bytes[b], 0) << i;
  }

  // Hand-picked commands that sit out of number order or carry unusual data: 49 has neither name
  // nor key, and the default of 75 is written SHIFT+CTRL+S but formats as CTRL+SHIFT+S.
  struct Spot {
    int command, listPos;
    const char* name;
    const char* key;
  } spots[] = {
      {1, 0, "闪电图", "0+ENTER"},  {82, 1, "分时图", ""},   {3, 3, "3分钟线", ""},
      {22, 22, "上证Ａ股涨幅", "61+ENTER"}, {49, 51, "", ""}, {75, 64, "反向页面循环", "CTRL+SHIFT+S"},
      {76, 82, "退出", "ALT+F4"},   {83, 49, "第三方交易", "F11"}, {58, 60, "循环报价", "-"},
  };
  for (const Spot& s : spots) {
    const HotKeyEntry& e = HotKeyTable[s.command - 1];
    EXPECT_EQ(e.listPos, s.listPos) << s.command;
    EXPECT_EQ(Gbk(e.name), Gbk(s.name)) << s.command;
    EXPECT_EQ(Format(e), s.key) << s.command;
  }
}

TEST_F(HotKeyTableTest, UserFileAndSaveRoundTrip) {
  // Covers a key shared by two commands (42 and 44), an empty value over a default (59), lower
  // case (3) and a typed code replaced by a combination (22).
  WriteHotKeys("h42=F9\r\nh44=F9\r\nh59=\r\nh3=ctrl+3\r\nh22=CTRL+ENTER\r\n");
  LoadHotKeys();
  EXPECT_EQ(Format(HotKeyTable[41]), "F9");
  EXPECT_EQ(Format(HotKeyTable[58]), "");        // an empty value: no key
  EXPECT_EQ(Format(HotKeyTable[2]), "CTRL+3");
  EXPECT_EQ(Format(HotKeyTable[9]), "6+ENTER");  // missing: the built-in default
  EXPECT_EQ(FindHotKeyCommand(VK_F9), 42);       // tried before 44

  // Expected state after the reload. Entry 2 is copied again below, once its key has been removed.
  HotKeyEntry saved[kHotKeyTableSize];
  std::memcpy(saved, HotKeyTable, sizeof saved);
  HotKeyTable[2].flags = 0;  // command 3 loses its key
  std::memset(HotKeyTable[2].key, 0, sizeof HotKeyTable[2].key);
  saved[2] = HotKeyTable[2];
  SaveHotKeys();

  char value[32];
  const char* file = "..\\..\\KorlanUser\\HotKey.ini";
  // Length 0 shows that h3 is present and empty; a missing key would return the default "?" with
  // length 1.
  EXPECT_EQ(GetPrivateProfileStringA("HotKey", "h3", "?", value, sizeof value, file), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("HotKey", "h75", "?", value, sizeof value, file), 12u);
  EXPECT_STREQ(value, "CTRL+SHIFT+S");
  GetPrivateProfileStringA("HotKey", "h84", "none", value, sizeof value, file);
  EXPECT_STREQ(value, "none");  // only the commands

  // With the table cleared, the bindings compared below can come only from the reload. The save
  // wrote all 83 keys, so no built-in default can hide a lost one.
  std::memset(HotKeyTable, 0, sizeof HotKeyTable);
  LoadHotKeys();
  for (int i = 0; i < kHotKeyCommandCount; ++i) {
    ExpectSameKey(HotKeyTable[i], saved[i], "command " + std::to_string(i + 1));
  }
}

// The bindings are saved in one replacement of the file: a failing write or rename leaves
// every old binding, never some old and some new.
TEST_F(HotKeyTableTest, AFailedSaveKeepsEveryOldBinding) {
  WriteHotKeys("h1=F2\r\nh42=F9\r\n");
  LoadHotKeys();
  const std::string before = tree_.ReadFile("KorlanUser/HotKey.ini");
  // Gives every command a new key, CTRL+F8 for odd numbers and ALT+F7 for even ones, so that a
  // partial save would change the file.
  for (HotKeyEntry& e : HotKeyTable) {
    if (e.command == 0) break;
    char text[16];
    std::snprintf(text, sizeof text, "%s", e.command % 2 ? "CTRL+F8" : "ALT+F7");
    ParseHotKey(&e, text);
  }
  kwin::testing::FileFaults rename, write;
  rename.failRename = 1;
  write.failWrite = 1;
  // Runs one save with a failing rename and one with a failing write, each under its own fault
  // scope.
  for (const auto& faults : {rename, write}) {
    kwin::testing::FileFaultScope scope(faults);
    SaveHotKeys();
    // Saving key by key, with one file replacement each, would exceed this limit.
    EXPECT_LE(scope.renameCalls(), 1);
  }
  // Compares the whole file, so even a changed order or an added key counts as a failure.
  EXPECT_EQ(tree_.ReadFile("KorlanUser/HotKey.ini"), before);

  // The faults ended with their scope, so the same table now saves: h1 is odd and gets CTRL+F8,
  // h42 is even and gets ALT+F7.
  SaveHotKeys();
  char value[32];
  const char* file = "..\\..\\KorlanUser\\HotKey.ini";
  GetPrivateProfileStringA("HotKey", "h1", "?", value, sizeof value, file);
  EXPECT_STREQ(value, "CTRL+F8");
  GetPrivateProfileStringA("HotKey", "h42", "?", value, sizeof value, file);
  EXPECT_STREQ(value, "ALT+F7");
}

TEST_F(HotKeyTableTest, FindHotKeyCommandReadsModifiersAndNumLock) {
  // Built-in defaults plus a digit, an arrow and CTRL+ENTER.
  WriteHotKeys("h62=5\r\nh81=UP\r\nh9=CTRL+ENTER\r\nh8=;\r\n");
  LoadHotKeys();
  // Bits combined in a case's state, so C | S means CTRL and SHIFT are held together.
  enum : unsigned { C = 1, S = 2, A = 4, N = 8 };  // CTRL, SHIFT, ALT down; NUM LOCK on
  struct Case {
    int vk;
    unsigned state;
    int command;
  } cases[] = {
      {VK_F5, 0, 36},          {VK_F5, C, 0},          {'P', C, 59},
      {'P', 0, 0},             {'S', C, 61},           {'S', C | S, 75},
      {'S', C | A, 0},         {VK_F4, A, 76},         {VK_F4, C, 60},
      {VK_F8, 0, 42},          {VK_F8, S, 74},         {VK_F12, 0, 48},
      {VK_F12, A, 69},         {VK_F11, 0, 83},        {VK_HOME, 0, 78},
      {VK_END, 0, 80},         {VK_DIVIDE, 0, 77},     {0xBF, 0, 77},  // main-keyboard '/'
      {VK_MULTIPLY, 0, 79},    {VK_SUBTRACT, 0, 58},   {VK_OEM_MINUS, 0, 58},
      {0xBA, 0, 8},            {'6', 0, 0},            {'M', 0, 0},  // typed codes never match
      {VK_RETURN, 0, 0},       {VK_RETURN, C, 9},      {VK_RETURN, C | S, 0},
      {VK_UP, 0, 81},          {'5', 0, 62},
      // The keypad: digits with NUM LOCK on, navigation keys with it off, keypad 5 nothing.
      {VK_NUMPAD5, N, 62},     {VK_NUMPAD5, 0, 0},     {VK_NUMPAD8, 0, 81},
      {VK_NUMPAD8, N, 0},      {VK_NUMPAD7, 0, 78},    {VK_NUMPAD1, 0, 80},
      {VK_NUMPAD1, N, 0},      {VK_ESCAPE, 0, 0},      {VK_CAPITAL, 0, 0},
  };
  for (const Case& c : cases) {
    // Clears the keys of the previous case, so each case depends only on its own state bits.
    kwin::testing::ResetKeyStates();
    kwin::testing::SetKeyState(VK_CONTROL, c.state & C);
    kwin::testing::SetKeyState(VK_SHIFT, c.state & S);
    kwin::testing::SetKeyState(VK_MENU, c.state & A);
    // NUM LOCK counts by its toggle state and not by being held, so the key is left up and only
    // the toggle is set.
    kwin::testing::SetKeyState(VK_NUMLOCK, false, c.state & N);
    EXPECT_EQ(FindHotKeyCommand(c.vk), c.command) << "vk " << c.vk << " state " << c.state;
  }
}

}  // namespace
