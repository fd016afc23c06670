/*
 * Checks the settings class on files in a temporary folder, with Chinese text in values and in a
 * file name. The first test writes a file by hand, with repeated keys, quotes, an empty section
 * and a line without "=", and reads it through the typed getters and the listings. The second
 * writes through the class, compares the whole file text, then reads back, deletes and erases.
 */
#include "platform/vcl/inifiles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_tree.h"

namespace {

// Copies by length, so a NUL inside the text would not hide what follows it from a comparison.
std::string S(const AnsiString& s) { return std::string(s.c_str(), s.Length()); }

TEST(IniFileTest, ReadsTypedValuesWithDefaults) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.WriteFile("cfg/SERVER.INI",
                             "[RIGHT]\r\n"
                             "svraddr0 = \"10.0.0.1\" \r\n"
                             "company0=电信 上海\r\n"
                             "svrport0=13792\r\n"
                             "hex=0x1F\r\n"
                             "dollar=$10\r\n"
                             "partial=12abc\r\n"
                             "neg=-5\r\n"
                             "flag=0\r\n"
                             "ratio=1.25\r\n"
                             "empty=\r\n"
                             "svraddr0=second\r\n"
                             "bare line\r\n"
                             "[Option]\r\n"
                             "LoginTimeout=5000\r\n"
                             "[Empty]\r\n"));
  // The file was created as cfg/SERVER.INI: the path is found without regard to case too.
  TIniFile ini(tree.WindowsPath("CFG\\server.ini").c_str());
  // The first of the two svraddr0 lines wins, without its quotes and the blank after them.
  EXPECT_EQ(S(ini.ReadString("right", "SVRADDR0", "")), "10.0.0.1");
  EXPECT_EQ(S(ini.ReadString("RIGHT", "company0", "")), "电信 上海");
  EXPECT_EQ(S(ini.ReadString("RIGHT", "missing", "def")), "def");
  // A key that is present but empty gives its empty text, not the default; as an integer, below,
  // the same key does give the default.
  EXPECT_EQ(S(ini.ReadString("RIGHT", "empty", "def")), "");
  // Where the default is expected it is not 0, so a parse that yielded 0, or 12 for "12abc", would
  // be noticed.
  struct Int {
    const char* key;
    int def;
    int value;
  } ints[] = {{"svrport0", 0, 13792}, {"hex", 0, 31},     {"dollar", 0, 16}, {"partial", 7, 7},
              {"neg", 0, -5},        {"missing", 9, 9},  {"empty", 3, 3},   {"company0", 4, 4}};
  for (const Int& c : ints) EXPECT_EQ(ini.ReadInteger("RIGHT", c.key, c.def), c.value) << c.key;
  EXPECT_FALSE(ini.ReadBool("RIGHT", "flag", true));
  EXPECT_TRUE(ini.ReadBool("RIGHT", "neg", false));
  EXPECT_TRUE(ini.ReadBool("RIGHT", "missing", true));
  EXPECT_EQ(ini.ReadFloat("RIGHT", "ratio", 0), 1.25);
  EXPECT_EQ(ini.ReadFloat("RIGHT", "company0", 2.5), 2.5);

  TStringList list;
  // Must be gone after ReadSections, which shows that the list is cleared first.
  list.Add("stale");
  ini.ReadSections(&list);
  // A section without keys is listed here, although SectionExists denies it below.
  EXPECT_EQ(S(list.CommaText()), "RIGHT,Option,Empty");
  // The key list names every occurrence of a repeated key, as the profile functions do.
  ini.ReadSection("right", &list);
  EXPECT_EQ(S(list.CommaText()),
            "svraddr0,company0,svrport0,hex,dollar,partial,neg,flag,ratio,empty,svraddr0");
  ini.ReadSectionValues("Option", &list);
  EXPECT_EQ(S(list.Text()), "LoginTimeout=5000\r\n");
  ini.ReadSectionValues("RIGHT", &list);
  EXPECT_EQ(S(list.Strings(0)), "svraddr0=10.0.0.1");
  EXPECT_EQ(S(list.Values("company0")), "电信 上海");
  EXPECT_TRUE(ini.SectionExists("option"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys
  EXPECT_FALSE(ini.SectionExists("none"));
  EXPECT_TRUE(ini.ValueExists("RIGHT", "FLAG"));
  // A line without "=" is not a key.
  EXPECT_FALSE(ini.ValueExists("RIGHT", "bare line"));

  // A missing file reads as empty.
  TIniFile none(tree.WindowsPath("none.ini").c_str());
  EXPECT_EQ(S(none.ReadString("a", "b", "d")), "d");
  none.ReadSections(&list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(none.SectionExists("a"));
}

TEST(IniFileTest, WritesEraseAndDelete) {
  kwin::testing::TempTree tree;
  TIniFile ini(tree.WindowsPath("用户.ini").c_str());
  // Longer than the reader's first two buffers of 1024 and 4096 bytes, so reading it back has to
  // grow the buffer twice.
  std::string longValue(5000, 'v');
  EXPECT_TRUE(ini.WriteString("Server", "UserName", "张三"));
  EXPECT_TRUE(ini.WriteInteger("Server", "Port", -13792));
  EXPECT_TRUE(ini.WriteBool("Server", "SavePass", true));
  EXPECT_TRUE(ini.WriteFloat("Server", "Ratio", 0.5));
  EXPECT_TRUE(ini.WriteString("Other", "Long", longValue.c_str()));
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(tree.ReadFile("用户.ini"),
            "[Server]\r\nUserName=张三\r\nPort=-13792\r\nSavePass=1\r\nRatio=0.5\r\n[Other]\r\n"
            "Long=" + longValue + "\r\n");
  EXPECT_EQ(S(ini.ReadString("Other", "Long", "")), longValue);  // no length limit
  EXPECT_EQ(ini.ReadInteger("Server", "Port", 0), -13792);
  EXPECT_TRUE(ini.ReadBool("Server", "SavePass", false));
  EXPECT_EQ(ini.ReadFloat("Server", "Ratio", 0), 0.5);
  EXPECT_FALSE(ini.WriteString("Server", "bad=key", "x"));  // would make another key
  // The break would split the value over two lines of the file.
  EXPECT_FALSE(ini.WriteString("Server", "k", "line\r\nbreak"));
  EXPECT_TRUE(ini.DeleteKey("server", "port"));
  EXPECT_FALSE(ini.ValueExists("Server", "Port"));
  EXPECT_TRUE(ini.EraseSection("OTHER"));
  EXPECT_FALSE(ini.SectionExists("Other"));
  // The refused writes left no trace, and the remaining keys keep their order.
  EXPECT_EQ(tree.ReadFile("用户.ini"), "[Server]\r\nUserName=张三\r\nSavePass=1\r\nRatio=0.5\r\n");
  // Writing does not create the missing folders.
  TIniFile nowhere(tree.WindowsPath("no\\such\\folder.ini").c_str());
  EXPECT_FALSE(nowhere.WriteString("a", "b", "c"));
}

}  // namespace
