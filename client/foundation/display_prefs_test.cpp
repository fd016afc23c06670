/*
 * Checks the display preferences against real INI files laid out in a temporary installation,
 * where a user layer lies over a default layer. Tests on the fixture write one or both layers,
 * call a load or save function and then look at the process-wide tables or read the user file
 * back. The parsers and the price comparison need no files and are driven by tables of cases. The
 * tables, UserPath and the scratch buffer outlive a single test, so tests that depend on former
 * contents overwrite them first.
 */
#include "client/foundation/display_prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/util_data.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/input.h"
#include "platform/win32/profile.h"

namespace {

using kwin::testing::Gbk;
using kwin::testing::TempTree;

// The repository's shipped default settings, by an absolute path (__FILE__ may be relative to
// the build folder, which is not the folder the tests run in).
std::string ShippedCfgFile(const char* name) {
  // The cut is at the last "client/foundation", so a checkout whose own path contains that text
  // still resolves: /a/client/foundation/testdata becomes /a/install/cfg/<name>.
  std::string testdata = KORLAN_TESTDATA_DIR;  // <repository>/client/foundation/testdata
  return testdata.substr(0, testdata.rfind("client/foundation")) + "install/cfg/" + name;
}

// Returns the bytes unchanged, line ends included; a file that cannot be opened gives an empty
// string, which SetUp turns into a failure.
std::string ReadPosixFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// A temporary installation with the shipped clrfont.ini and defui.ini as the default layer and
// its KorlanUser folder as the user folder.
class DisplayPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before any assertion can fail: TearDown runs even after a fatal failure in SetUp and
    // would otherwise copy uninitialised bytes back into UserPath.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree_.LayOutInstallation();
    for (const char* name : {"clrfont.ini", "defui.ini"}) {
      std::string bytes = ReadPosixFile(ShippedCfgFile(name));
      // A fatal failure here keeps the test body from running, so a missing shipped file is
      // reported by name and not as a series of wrong colours.
      ASSERT_FALSE(bytes.empty()) << name;
      ASSERT_TRUE(tree_.WriteFile(std::string("korlan/cfg/") + name, bytes));
    }
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override {
    // The buffer is shared by the whole process; freeing it lets the next test get one sized from
    // its own MaxDataRecords.
    FreeKLineBuffer();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  // ASSERT_TRUE leaves only this helper: when the write fails the test is marked failed, but its
  // body goes on.
  void WriteUser(const char* name, const std::string& text) {
    ASSERT_TRUE(tree_.WriteFile(std::string("KorlanUser/") + name, text));
  }
  void WriteDefault(const char* name, const std::string& text) {
    ASSERT_TRUE(tree_.WriteFile(std::string("korlan/cfg/") + name, text));
  }

  TempTree tree_;
  char savedUserPath_[260];
};

// key=value pairs of one section of an INI text, read independently of the profile functions.
std::map<std::string, std::string> SectionOf(const std::string& ini, const std::string& name) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ini);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // getline splits at '\n' only, so a CRLF file leaves a '\r' that would spoil both the header
    // comparison and the values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // The whole line must match, so "Color1" does not also take in a section named "Color10";
      // any other header ends the section.
      inside = line == "[" + name + "]";
      continue;
    }
    size_t eq = line.find('=');
    // Splits at the first '=' and keeps the first of duplicate keys; nothing is trimmed.
    if (inside && eq != std::string::npos) keys.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return keys;
}

// A full list of 128 items has no terminating zero, so the length bounds the loop as well.
std::vector<int> Items(const BYTE* list) {
  std::vector<int> items;
  for (int i = 0; i < kDetailItemListSize && list[i]; ++i) items.push_back(list[i]);
  return items;
}

TEST_F(DisplayPrefsTest, ShippedDefaultsLoadWhole) {
  // Filled with a pattern so that an entry the loader skipped does not pass as a black 0.
  std::memset(ColorTable, 0x55, sizeof ColorTable);
  LoadDisplayPreferences();

  EXPECT_EQ(LastTheme, 0);
  EXPECT_EQ(MaxDataRecords, 15000);
  // Every shipped scheme has a name and all 68 colours, which the loader takes over.
  std::string clrfont = ReadPosixFile(ShippedCfgFile("clrfont.ini"));
  for (int scheme : {0, 1}) {
    auto colors = SectionOf(clrfont, "Color" + std::to_string(scheme));
    EXPECT_FALSE(colors["Name"].empty()) << scheme;
    LoadColorScheme(scheme);
    for (int i = 0; i < kColorTableSize; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "COLOR%02d", i + 1);
      // Must come before colors[key] below: indexing a missing key would insert an empty string,
      // and stoul would throw on it.
      ASSERT_EQ(colors.count(key), 1u) << scheme << " " << key;
      EXPECT_EQ(ColorTable[i], std::stoul(colors[key])) << scheme << " " << key;
    }
    auto fonts = SectionOf(clrfont, "Font" + std::to_string(scheme));
    EXPECT_EQ(fonts.size(), static_cast<size_t>(kFontTableSize)) << scheme;
  }
  LoadColorScheme(0);
  EXPECT_EQ(ColorTable[0], 0u);  // the dark scheme's background
  // Entries 18 and 20 are the fall and rise colours; if they were equal, the chart could not tell
  // the two apart.
  EXPECT_NE(ColorTable[18], ColorTable[20]);

  LoadFontScheme(0);
  EXPECT_EQ(FontTable[0].flags, 0);
  EXPECT_EQ(FontTable[0].height, 12);
  EXPECT_EQ(Gbk(FontTable[0].faceName), Gbk("宋体"));

  // Each item is an enable digit followed by the token: "115" is cycle 15 switched on, "11" is
  // cycle 1 switched on, and 0T, 0Y and 0X keep their place but are skipped.
  EXPECT_EQ(FormatCycleOrder(CycleOrderCodes, CycleOrderEnabled),
            "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X");
  // The hotkey table came with it.
  EXPECT_EQ(HotKeyTable[58].command, 59);
  EXPECT_EQ(HotKeyTable[58].flags, static_cast<uint32_t>(HKF_CTRL));

  BYTE list[kDetailItemListSize];
  LoadDetailItems(0, list, false);
  EXPECT_EQ(Items(list), (std::vector<int>{31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3,
                                           4,  5,  6,  7,  8,  9,  10, 37, 38, 11, 12, 13, 14}));
  for (int group = 0; group <= 8; ++group) {
    LoadDetailItems(group, list, true);
    EXPECT_GE(Items(list).size(), 20u) << group;
  }
}

TEST_F(DisplayPrefsTest, UserFileOverridesDefaults) {
  // LastTheme=1 makes the loader read [Color1] and [Font1], the sections overridden below; with
  // scheme 0 those lines would have no effect.
  WriteUser("Setting.ini",
            "[Parameter]\r\nLastTheme=1\r\nMaxDataRecords=20000\r\nCycleOrder=1D,1W\r\n");
  WriteUser("clrfont.ini",
            "[Color1]\r\nCOLOR05=123\r\n[Font1]\r\nFONT03=1,14,Courier New\r\n");
  WriteUser("HotKey.ini", "[HotKey]\r\nh42=F9\r\nh44=F9\r\n");
  LoadDisplayPreferences();

  EXPECT_EQ(LastTheme, 1);
  EXPECT_EQ(MaxDataRecords, 20000);
  std::string clrfont = ReadPosixFile(ShippedCfgFile("clrfont.ini"));
  // The layers are merged key by key: the user's [Color1] holds only COLOR05, so COLOR01 still
  // comes from the shipped section.
  EXPECT_EQ(ColorTable[0], std::stoul(SectionOf(clrfont, "Color1")["COLOR01"]));  // shipped
  EXPECT_EQ(ColorTable[4], 123u);                                                 // user's
  EXPECT_EQ(FontTable[2].flags, 1);
  EXPECT_EQ(FontTable[2].height, 14);
  EXPECT_STREQ(FontTable[2].faceName, "Courier");
  // The two listed cycles lead, then the other thirteen follow in code order with enable digit 0,
  // so "015" is cycle 15 switched off.
  EXPECT_EQ(FormatCycleOrder(CycleOrderCodes, CycleOrderEnabled),
            "1D,1W,0T,01,03,0Y,05,015,030,060,0M,0S,0X,0120,0240");
  EXPECT_EQ(FindHotKeyCommand(VK_F9), 42);  // tried before 44
}

TEST_F(DisplayPrefsTest, MissingSchemeClearsEveryColour) {
  // An entry the loader left alone would keep 0x55555555 and fail the check for 0.
  std::memset(ColorTable, 0x55, sizeof ColorTable);
  LoadColorScheme(7);
  for (int i = 0; i < kColorTableSize; ++i) EXPECT_EQ(ColorTable[i], 0u) << i;

  // A missing font scheme gives the default font everywhere.
  std::memset(FontTable, 0x55, sizeof FontTable);
  LoadFontScheme(7);
  for (const FontEntry& f : FontTable) {
    EXPECT_EQ(f.flags, 0);
    EXPECT_EQ(f.height, 12);
    EXPECT_EQ(Gbk(f.faceName), Gbk("宋体"));
  }
}

TEST(FontEntryTest, ParsesFlagsHeightAndFirstWord) {
  // 258 is 0x102, whose low byte is 2. The mixed name is one byte plus seven two-byte characters,
  // 15 bytes in GBK; cutting at 14 would halve the last character, so 13 bytes remain. An
  // incomplete value gives the whole default font, not the fields that could be read.
  struct Case {
    const char* text;
    bool complete;
    int flags;
    int height;
    const char* face;
  } cases[] = {
      {"1,14,Courier New", true, 1, 14, "Courier"},
      {"0,12,宋体", true, 0, 12, "宋体"},
      {"15,-9,Arial", true, 15, -9, "Arial"},
      {"258,12,Tahoma", true, 2, 12, "Tahoma"},          // low 8 bits
      {" 1, 16, Arial", true, 1, 16, "Arial"},
      {"0,12,ABCDEFGHIJKLMNOPQ", true, 0, 12, "ABCDEFGHIJKLMN"},  // 14 bytes
      {"0,12,A微软雅黑宋体黑", true, 0, 12, "A微软雅黑宋体"},  // no half character
      {"0,12", false, 0, 12, "宋体"},
      {"bold,12,Arial", false, 0, 12, "宋体"},
      {"", false, 0, 12, "宋体"},
      {nullptr, false, 0, 12, "宋体"},
  };
  for (const Case& c : cases) {
    FontEntry e;
    // The pattern shows whether a failed parse still writes every field of the entry.
    std::memset(&e, 0x55, sizeof e);
    EXPECT_EQ(ParseFontEntry(c.text, &e), c.complete) << Gbk(c.text);
    EXPECT_EQ(e.flags, c.flags) << Gbk(c.text);
    EXPECT_EQ(e.height, c.height) << Gbk(c.text);
    EXPECT_EQ(Gbk(e.faceName), Gbk(c.face)) << Gbk(c.text);
    // The last byte of the 15-byte array must be the terminator even when the name uses all 14
    // bytes before it.
    EXPECT_EQ(e.faceName[14], 0) << Gbk(c.text);
  }
}

// Value first, reference second: a value above its reference takes the rise colour COLOR21.
TEST(ComparePriceColorTest, ValueAgainstReference) {
  // As a plain int the marker is the smallest value there is, so an unconverted comparison with 10
  // would give fall; taken as 0 it gives level.
  const int kNoValue = static_cast<int>(0x80000000u);
  const int kFall = 18, kLevel = 19, kRise = 20;  // COLOR19, COLOR20, COLOR21
  // Zero is not treated alike on both sides: a value of 0 is level whatever the reference, while a
  // reference of 0 is compared normally, so 5 is a rise and -5 a fall.
  struct Case {
    int value, reference, index;
  } cases[] = {
      {15, 10, kRise},       {5, 10, kFall},      {10, 10, kLevel},
      {0, 10, kLevel},       {5, 0, kRise},       {-5, 0, kFall},  // no reference: against 0
      {kNoValue, 10, kLevel}, {10, kNoValue, kRise},               // no value counts as 0
      {-5, -10, kRise},      {-10, -5, kFall},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePriceColor(c.value, c.reference), c.index) << c.value << " " << c.reference;
  }
}

TEST(CycleOrderTest, ParseDropsBadAndDuplicateItemsAndCompletes) {
  // 4 characters, 19 times 3 and a last 3 make 64. The cut leaves a bare "1" as the final item,
  // which has no token and is dropped, so W is appended as "0W"; the repeated 0D items count once.
  std::string tooLong = "1240";
  for (int i = 0; i < 19; ++i) tooLong += ",0D";
  tooLong += ",1W";  // 64 characters: the W lies past the 63 kept
  // The empty text shows the code order: T, 1, 3, Y, 5, 15, 30, 60, D, W, M, S, X, 120, 240 are
  // codes 0 to 14. For a duplicate the first item wins, so "1D,0D" leaves D enabled. After the
  // unknown "1Q" the item "1W" is lost too, and W comes back disabled among the appended codes.
  struct Case {
    std::string text;
    const char* order;  // FormatCycleOrder of the result
  } cases[] = {
      {"0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X",
       "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X"},
      {"1D,1W", "1D,1W,0T,01,03,0Y,05,015,030,060,0M,0S,0X,0120,0240"},
      {"1D,0D", "1D,0T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120,0240"},
      {"", "0T,01,03,0Y,05,015,030,060,0D,0W,0M,0S,0X,0120,0240"},
      // "1" is no prefix of "15" or "120"; any enable character but '0' enables.
      {"115,11,x120", "115,11,1120,0T,03,0Y,05,030,060,0D,0W,0M,0S,0X,0240"},
      // An unknown token swallows the item after it.
      {"1D,1Q,1W", "1D,0T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120,0240"},
      {tooLong, "1240,0D,0T,01,03,0Y,05,015,030,060,0W,0M,0S,0X,0120"},
      {"1240,1120,1X,1S,1M,1W,1D,160,130,115,15,1Y,13,11,1T,11",
       "1240,1120,1X,1S,1M,1W,1D,160,130,115,15,1Y,13,11,1T"},
  };
  for (const Case& c : cases) {
    BYTE codes[kCycleCount];
    BYTE enabled[kCycleCount];
    // A position the parser never wrote would hold code 238 and fail the range check below.
    std::memset(codes, 0xEE, sizeof codes);
    std::memset(enabled, 0xEE, sizeof enabled);
    ParseCycleOrder(c.text.c_str(), codes, enabled);
    EXPECT_EQ(FormatCycleOrder(codes, enabled), c.order) << c.text;
    // Every code exactly once, every flag 0 or 1.
    int seen[kCycleCount] = {};
    for (int i = 0; i < kCycleCount; ++i) {
      // Fatal on purpose: the code indexes seen on the next line, and one above 14 would write
      // past its end.
      ASSERT_LT(codes[i], kCycleCount) << c.text;
      ++seen[codes[i]];
      EXPECT_LE(enabled[i], 1) << c.text;
    }
    for (int code = 0; code < kCycleCount; ++code) EXPECT_EQ(seen[code], 1) << c.text;
  }

  // A position with a code above 14 is left out of the text.
  BYTE codes[kCycleCount] = {8, 99, 9, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13};
  // The flags after the third are 0, so code 0 at position 3 prints as "0T"; code 99 at position 1
  // disappears together with its flag and its comma.
  BYTE enabled[kCycleCount] = {1, 1, 1};
  EXPECT_EQ(FormatCycleOrder(codes, enabled).substr(0, 9), "1D,1W,0T,");
}

TEST_F(DisplayPrefsTest, SaveCycleOrderKeepsDefaultOutOfUserLayer) {
  const std::string kDefault = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";
  struct Case {
    bool defaultLayerHolds;
    const char* user;  // CycleOrder in the user file afterwards
  } cases[] = {{true, ""}, {false, kDefault.c_str()}};
  // Saving an order equal to the default layer's must leave no value in the user file; without a
  // default to fall back on, the same order is written out in full.
  for (const Case& c : cases) {
    WriteDefault("Setting.ini", c.defaultLayerHolds ? "[Parameter]\r\nCycleOrder=" + kDefault +
                                                          "\r\n"
                                                    : "");
    // An older user value is there first, so the test also shows that saving replaces or clears
    // it.
    WriteUser("Setting.ini", "[Parameter]\r\nCycleOrder=1D\r\n");
    ParseCycleOrder(kDefault.c_str(), CycleOrderCodes, CycleOrderEnabled);
    SaveCycleOrder();
    char value[128];
    // With "" as the fallback, a removed key and an empty value read the same; either one passes.
    GetPrivateProfileStringA("Parameter", "CycleOrder", "", value, sizeof value,
                             "..\\..\\KorlanUser\\Setting.ini");
    EXPECT_STREQ(value, c.user) << c.defaultLayerHolds;
  }
}

TEST_F(DisplayPrefsTest, MaxDataRecordsIsBounded) {
  struct Case {
    const char* user;  // [Parameter] MaxDataRecords, null for none
    int records;
  } cases[] = {
      {nullptr, 15000}, {"100", 4000},        {"0", 4000},         {"-5", 4000},
      {"4000", 4000},   {"50000", 50000},     {"1000000", 1000000}, {"2000000000", 1000000},
  };
  for (const Case& c : cases) {
    // The file is rewritten for each case, so no value carries over to the next.
    WriteUser("Setting.ini",
              c.user ? std::string("[Parameter]\r\nMaxDataRecords=") + c.user + "\r\n" : "");
    LoadMaxDataRecords();
    EXPECT_EQ(MaxDataRecords, c.records) << (c.user ? c.user : "none");
  }
}

TEST_F(DisplayPrefsTest, KLineBufferIsSizedOnceFromMaxDataRecords) {
  // A buffer that already exists would be returned as it is, whatever MaxDataRecords says.
  FreeKLineBuffer();
  MaxDataRecords = 20000;
  void* buffer = GetKLineBuffer();
  ASSERT_NE(buffer, nullptr);
  // 20000 * 48 + 100 = 960100 bytes.
  EXPECT_EQ(HeapSizeGuarded(buffer), 20000u * 48 + 100);
  // Raising the limit does not resize an existing buffer: code that changes MaxDataRecords must
  // free the buffer before relying on the new size.
  MaxDataRecords = 30000;
  EXPECT_EQ(GetKLineBuffer(), buffer);  // kept until freed
  FreeKLineBuffer();
  EXPECT_EQ(HeapSizeGuarded(GetKLineBuffer()), 30000u * 48 + 100);
  FreeKLineBuffer();
  FreeKLineBuffer();  // nothing left to free
  // TearDown does not restore this global, so the default is put back here.
  MaxDataRecords = 15000;
}

TEST_F(DisplayPrefsTest, DetailItemsLoadAndSave) {
  std::string many;
  // 130 numbers, two more than the list can hold.
  for (int i = 1; i <= 130; ++i) many += std::to_string(i) + ",";
  // Group 4 reads the key DetailItem34. 300 does not fit a byte and wraps to 300 - 256 = 44.
  struct Case {
    const char* value;  // [UI] DetailItem34 in the user's defui.ini
    std::vector<int> items;
  } cases[] = {
      {"5,,7", {5, 7}},
      {",5,", {5}},
      {"1,2,300", {1, 2, 44}},  // stored as a byte
      {" 9, 8", {9, 8}},
  };
  BYTE list[kDetailItemListSize];
  for (const Case& c : cases) {
    WriteUser("defui.ini", std::string("[UI]\r\nDetailItem34=") + c.value + "\r\n");
    // Makes the check of the tail meaningful: the loader has to zero each byte after the last item
    // itself.
    std::memset(list, 0x55, sizeof list);
    LoadDetailItems(4, list, false);
    EXPECT_EQ(Items(list), c.items) << c.value;
    for (size_t i = c.items.size(); i < sizeof list; ++i) ASSERT_EQ(list[i], 0) << c.value;
  }
  WriteUser("defui.ini", "[UI]\r\nDetailItem34=" + many + "\r\n");
  LoadDetailItems(4, list, false);
  EXPECT_EQ(Items(list).size(), 128u);
  // The first 128 numbers are kept, 129 and 130 are dropped, and no terminating zero is left in
  // the list.
  EXPECT_EQ(list[127], 128);

  // Defaults only ignores the user's list.
  BYTE shipped[kDetailItemListSize];
  WriteUser("defui.ini", "[UI]\r\nDetailItem30=5,7\r\n");
  // Here list receives the defaults and shipped the user's two items, the reverse of what the
  // second name suggests.
  LoadDetailItems(0, list, true);
  LoadDetailItems(0, shipped, false);
  EXPECT_EQ(Items(shipped), (std::vector<int>{5, 7}));
  EXPECT_GT(Items(list).size(), 2u);

  // Saving writes the numbers up to the first zero; an empty list falls back to the default.
  BYTE mine[kDetailItemListSize] = {9, 8, 200, 0, 5};
  // The 5 behind the zero is not part of the list and must not reach the file.
  SaveDetailItems(6, mine);
  char value[64];
  // The fallback "?" tells a key that was never written from one with an empty value.
  GetPrivateProfileStringA("UI", "DetailItem36", "?", value, sizeof value,
                           "..\\..\\KorlanUser\\defui.ini");
  EXPECT_STREQ(value, "9,8,200");
  LoadDetailItems(6, list, false);
  EXPECT_EQ(Items(list), (std::vector<int>{9, 8, 200}));
  BYTE none[kDetailItemListSize] = {};
  // An empty list cannot be stored as "show nothing": it is saved as an empty value, and the next
  // load takes the default list.
  SaveDetailItems(6, none);
  LoadDetailItems(6, list, false);
  LoadDetailItems(6, shipped, true);
  EXPECT_EQ(Items(list), Items(shipped));
}

}  // namespace
