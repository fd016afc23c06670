// The news types of NEWSTYPE.INI: branch cuts, the limits of 16, the chosen-type masks.
#include "client/info/news_types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"

namespace {

// Each test gets a fresh temporary installation, so a NEWSTYPE.INI written by one test is not
// there for the next.
class NewsTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.LayOutInstallation(); }
  void Write(const std::string& text) { ASSERT_TRUE(tree_.WriteFile("korlan/cfg/NEWSTYPE.INI", text)); }
  // Reads the raw text back instead of going through ReadNewsFilter, so the tests see the signs
  // and commas as they were written.
  std::string Filter() {
    char value[64];
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "", value, sizeof value, kNewsTypeFile);
    return value;
  }
  kwin::testing::TempTree tree_;
};

// The count covers the whole field even when the copy is cut: "abcdefgh,x" with n = 4 copies "abc"
// but consumes 8 + 1 = 9, so the next field starts at "x".
TEST(CopyCsvFieldTest, CutsAndCountsTheWholeField) {
  struct Case {
    const char* text;
    int n;
    const char* field;
    int consumed;
  } cases[] = {
      {"abc,de", 16, "abc", 4}, {"abc", 16, "abc", 3}, {",x", 16, "", 1},
      {"abcdefgh,x", 4, "abc", 9}, {"", 4, "", 0},
  };
  for (const Case& c : cases) {
    // The old content shows that an empty field still writes its terminator.
    char dest[16] = "junk";
    EXPECT_EQ(CopyCsvField(dest, c.n, c.text), c.consumed) << c.text;
    EXPECT_STREQ(dest, c.field) << c.text;
  }
}

TEST_F(NewsTypesTest, BranchesAreCutAndEndAtTheFirstWithoutKeywords) {
  std::string ini = "[NEWSTYPE]\r\nID3=期货要闻\r\n";
  ini += "ID3_BRANCH1=铜,沪铜,伦铜\r\n";
  // Both cuts in one line: the 12 letters are cut to 9 before the spaces go round them, and the 20
  // digits to 15.
  ini += "ID3_BRANCH2=ABCDEFGHIJKL,12345678901234567890\r\n";
  ini += "ID3_BRANCH3=空,,沪铝\r\n";
  ini += "ID3_BRANCH4=不读,铝\r\n";
  Write(ini);
  NewsTypeInfo t;
  ASSERT_TRUE(ReadNewsType(3, &t));
  EXPECT_STREQ(t.name, "期货要闻");
  EXPECT_STREQ(t.branches[0].name, " 铜 ");
  EXPECT_STREQ(t.branches[0].keywords[0], "沪铜");
  EXPECT_STREQ(t.branches[0].keywords[1], "伦铜");
  EXPECT_STREQ(t.branches[0].keywords[2], "");
  EXPECT_STREQ(t.branches[1].name, " ABCDEFGHI ");
  EXPECT_STREQ(t.branches[1].keywords[0], "123456789012345");
  // Two commas after the name: no keyword, so the list ends before the fourth.
  EXPECT_STREQ(t.branches[2].name, "");
  // ID4 has no name in the file, which is what makes the read fail.
  EXPECT_FALSE(ReadNewsType(4, &t));
}

TEST_F(NewsTypesTest, TheSeventeenthBranchAndKeywordAreNotRead) {
  std::string ini = "[NEWSTYPE]\r\nID1=A\r\n";
  std::string keywords;
  // Gives ",k1,k2" and so on up to ",k17", one keyword more than a branch holds.
  for (int k = 1; k <= 17; ++k) keywords += ",k" + std::to_string(k);
  for (int b = 1; b <= 17; ++b) ini += "ID1_BRANCH" + std::to_string(b) + "=b" + std::to_string(b) + keywords + "\r\n";
  Write(ini);
  NewsTypeInfo t;
  ASSERT_TRUE(ReadNewsType(1, &t));
  EXPECT_STREQ(t.branches[15].name, " b16 ");
  EXPECT_STREQ(t.branches[0].keywords[15], "k16");
  NewsBranchInfo seventeenth;
  ASSERT_TRUE(ReadNewsBranch(1, 17, &seventeenth));  // it exists, but the type stops at 16
}

TEST_F(NewsTypesTest, OnlyChosenNamedTypesAreListed) {
  // Filter "1,128,0,0" sets bit 0 of mask 0, which is type 1, and bit 7 of mask 1, which is type
  // 32 + 7 + 1 = 40. Type 2 is named but not chosen.
  Write("[NEWSTYPE]\r\nID1=A\r\nID2=B\r\nID40=C\r\nFilter=1,128,0,0\r\n[OEMNEWS]\r\nID5=O\r\n");
  LoadNewsTypes();
  ASSERT_EQ(NewsTypeList.size(), 2u);
  EXPECT_EQ(NewsTypeList[0].id, 1);
  EXPECT_EQ(NewsTypeList[1].id, 40);
  EXPECT_EQ(FindNewsType(2), nullptr);
  EXPECT_EQ(FindNewsType(5), nullptr);  // an installation's own type has no record

  // No file: nothing chosen, nothing listed.
  ASSERT_EQ(std::remove(tree_.Path("korlan/cfg/NEWSTYPE.INI").c_str()), 0);
  LoadNewsTypes();
  EXPECT_TRUE(NewsTypeList.empty());
}

TEST_F(NewsTypesTest, FilterMasksAreWrittenSigned) {
  // -2147483648 is bit 31 alone, so type 32 is the last of mask 0 and type 33 is bit 0 of mask 1.
  Write("[NEWSTYPE]\r\nFilter=-2147483648,1,0,0\r\n");
  uint32_t masks[4];
  ReadNewsFilter(masks);
  EXPECT_TRUE(NewsTypeChosen(masks, 32));
  EXPECT_TRUE(NewsTypeChosen(masks, 33));
  EXPECT_FALSE(NewsTypeChosen(masks, 1));
  struct Case {
    std::vector<int> chosen;
    const char* written;
  } cases[] = {{{32}, "-2147483648,0,0,0"}, {{33}, "0,1,0,0"}, {{}, "0,0,0,0"}, {{1, 128}, "1,0,0,-2147483648"}};
  for (const Case& c : cases) {
    WriteNewsFilter(c.chosen);
    EXPECT_EQ(Filter(), c.written);
  }
}

}  // namespace
