#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/board/keyboard_wizard.h"
#include "client/board/wizard_test_market.h"
#include "client/foundation/hotkey_table.h"
#include "client/pages/page_index.h"

namespace {

using board_testing::SearchMarkets;

// A futures market first in index order but searched first for its kind, then the two stock
// exchanges; codes chosen so that shortened codes, exact hits and prefix hits meet.
std::unique_ptr<SearchMarkets> MakeMarkets() {
  return std::make_unique<SearchMarkets>(std::vector<board_testing::SearchMarketSpec>{
      {1000, 0, "SH",
       {{"600000", "浦发银行", nullptr},
        {"600600", "青岛啤酒", nullptr},
        {"601988", "中国银行", nullptr},
        {"601881", "中国银河", nullptr},
        {"600300", "ＳＴ国华", nullptr}}},
      {1001, 0, "SZ", {{"000600", "建投能源", nullptr}, {"200002", "万科B", nullptr}, {"600", "测试二", nullptr}}},
      {2100, 1, "QH",
       {{"CU05", "沪铜05", "cu2105"}, {"600", "测试", nullptr}, {"IF2106", "沪深300", "IF2106"}, {"K901", "座位", nullptr}},
       true},
  });
}

std::vector<std::string> Codes(const WizardSearch& s) {
  std::vector<std::string> codes;
  for (int i = 0; i < s.entryCount; ++i)
    if (s.entries[i].kind == kWizardInstrument) codes.emplace_back(s.stkResults[s.entries[i].index].code);
  return codes;
}

class WizardSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markets = MakeMarkets();
    search = std::make_unique<WizardSearch>();
    search->yearTensDigit = 2;
  }
  std::unique_ptr<SearchMarkets> markets;
  std::unique_ptr<WizardSearch> search;
};

struct Case {
  const char* typed;
  std::vector<std::string> codes;
};

TEST_F(WizardSearchTest, FindsInstrumentsByCodeNameExchangeCodeShortenedCodeAndInitials) {
  const Case cases[] = {
      // Exact hits of the futures market first, then the stock markets' exact hits, then the
      // shortened codes 600600 and 000600, then prefix hits (600600 again).
      {"600", {"600", "600", "600600", "000600", "600000", "600600", "600300"}},
      // Four digits: 00 + text, then 60 + text; no shortened code exists for 1988 under 00.
      {"1988", {"601988"}},
      {"2", {"200002"}},
      // Two letters and digits: the year's tens digit put in before the exchange code.
      {"cu105", {"CU05"}},
      {"CU105", {"CU05"}},
      {"if2106", {"IF2106"}},
      // Pinyin initials anywhere in the name, '.' for any character; 行 is an X.
      {"zgyh", {"601881"}},
      {"z.yh", {"601881"}},
      {"gyx", {"601988"}},
      // Full-width capitals count as their letters.
      {"st", {"600300"}},
      // 座 lies past the last level-1 character: no letter without the extra table.
      {"zw", {}},
      // A Chinese character matches names that begin with it, never initials.
      {"中", {"601988", "601881"}},
      {"沪", {"CU05", "IF2106"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    search->Search(c.typed);
    EXPECT_EQ(Codes(*search), c.codes);
    EXPECT_EQ(search->entryCount, static_cast<int>(c.codes.size()));
  }
}

TEST_F(WizardSearchTest, TheFuturesCandidateTakesTheYearsTensDigit) {
  search->yearTensDigit = 3;
  search->Search("cu105");
  EXPECT_TRUE(Codes(*search).empty());
}

TEST_F(WizardSearchTest, TheExtraTableAddsCharactersToALetter) {
  search->pinyin.SetLetter('Z' - 'A', "座");
  ASSERT_TRUE(search->pinyin.loaded);
  search->Search("zw");
  EXPECT_EQ(Codes(*search), std::vector<std::string>{"K901"});
}

TEST(PinyinExtraTableTest, TakesWholeTwoByteCharactersOnlyAndAtMostSixteen) {
  PinyinExtraTable t;
  // An ASCII pair is skipped whole; the 17th character is dropped.
  t.SetLetter(0, "ab座座座座座座座座座座座座座座座座座");
  EXPECT_EQ(t.chars[0][0], 0xD7F9);
  EXPECT_EQ(t.chars[0][15], 0xD7F9);
  PinyinExtraTable empty;
  empty.SetLetter(1, "abc");
  EXPECT_FALSE(empty.loaded);
}

TEST(PinyinInitialTest, RangeEdges) {
  EXPECT_EQ(PinyinInitialOf(0xB0, 0xA1), 0);          // 啊
  EXPECT_EQ(PinyinInitialOf(0xB0, 0xC4), 0);          // last A
  EXPECT_EQ(PinyinInitialOf(0xB0, 0xC5), 1);          // 芭
  EXPECT_EQ(PinyinInitialOf(0xBB, 0xF7), 'J' - 'A');  // 击: I is empty
  EXPECT_EQ(PinyinInitialOf(0xCD, 0xDA), 'W' - 'A');  // 挖: U and V are empty
  EXPECT_EQ(PinyinInitialOf(0xD7, 0xF8), 'Z' - 'A');
  EXPECT_EQ(PinyinInitialOf(0xD7, 0xF9), -1);  // 座
  EXPECT_EQ(PinyinInitialOf(0xB0, 0xA0), -1);
}

TEST(PinyinMatchTest, TextWithoutLettersOrWithGbkNeverMatches) {
  PinyinExtraTable none;
  EXPECT_FALSE(MatchPinyinInitials("..", "中国", 21, none));
  EXPECT_FALSE(MatchPinyinInitials("中", "中国", 21, none));
  EXPECT_TRUE(MatchPinyinInitials("z.", "中国", 21, none));
  // Digits and ASCII letters of the name are cells of their own; other bytes are dropped.
  EXPECT_TRUE(MatchPinyinInitials("a5", "-A-5", 21, none));
  // A name cut inside a character loses that character only.
  const char cut[] = {'\xD6', '\xD0', '\xB9', 0};
  EXPECT_TRUE(MatchPinyinInitials("z", cut, 21, none));
  EXPECT_FALSE(MatchPinyinInitials("zg", cut, 21, none));
}

// Hotkeys typed with Enter, then indicators (none here), then pages, then instruments.
TEST_F(WizardSearchTest, HotkeysAndPagesComeBeforeInstruments) {
  HotKeyEntry saved[3];
  std::memcpy(saved, HotKeyTable, sizeof saved);
  HotKeyTable[0] = HotKeyEntry{0, 1, HKF_ENTER, "60", "分时图"};
  HotKeyTable[1] = HotKeyEntry{1, 2, HKF_ENTER | HKF_CTRL, "600", "不列出"};
  HotKeyTable[2] = HotKeyEntry{2, 3, HKF_ENTER, "", "无键"};
  std::vector<CPageData> pages(kMaxPages);
  std::snprintf(pages[6].path, sizeof pages[6].path, "%s", "p6.ppg");
  std::snprintf(pages[6].name, sizeof pages[6].name, "%s", "期货");
  CPageData* savedList = PageList;
  const int savedCount = PageCount;
  PageList = pages.data();
  PageCount = 7;

  search->Search("6");
  ASSERT_GE(search->entryCount, 2);
  EXPECT_EQ(search->entries[0].kind, kWizardHotkey);
  EXPECT_EQ(search->entries[0].index, 0);
  EXPECT_EQ(search->entries[1].kind, kWizardInstrument);
  search->Search(".");
  ASSERT_EQ(search->entryCount, 1);  // pages without a path are not listed
  EXPECT_EQ(search->entries[0].kind, kWizardPage);
  EXPECT_EQ(search->entries[0].index, 6);

  PageList = savedList;
  PageCount = savedCount;
  std::memcpy(HotKeyTable, saved, sizeof saved);
}

}  // namespace
