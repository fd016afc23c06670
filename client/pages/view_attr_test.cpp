/*
 * Checks the view attributes, their stored image, the paging list and new panes against a
 * temporary installation with its own settings files. The user path, the block store and the
 * indicator store are shared state, so the fixture saves or empties them around each test. A test
 * writes its settings first and creates a VIEW_ATTR_15 or a pane afterwards, because both take
 * values from the settings while they are constructed.
 */
#include "client/pages/view_attr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/formula_types.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/pane_data.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

using kwin::testing::Val;

namespace {

using index_testing::MakeGroup;
using index_testing::MakeIndicator;

// An installation with its own Setting.ini and defui.ini, a few blocks and indicators.
class ViewAttrTest : public ::testing::Test {
 protected:
  // The last number given to MakeIndicator decides where the tests below expect a name to be
  // accepted: those with 0 are sub-charts, MA with 1 is an overlay, and BOLL with 2 can be the
  // main chart but is no overlay.
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    TBlockGroup::Clear(true);
    QxIndexManager.Clear();
    CQxIndexGroup* g = MakeGroup(&QxIndexManager, "G");
    for (const char* sub : {"VOL", "MACD", "KDJ", "RSI", "WR", "BIAS", "CCI"}) g->Add(MakeIndicator(sub, "A:CLOSE;", 0));
    g->Add(MakeIndicator("MA", "A:CLOSE;", 1));
    g->Add(MakeIndicator("BOLL", "A:CLOSE;", 2));
  }
  void TearDown() override {
    TBlockGroup::Clear(true);
    QxIndexManager.Clear();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  // ASSERT_TRUE leaves only this helper, so after a failed write the calling test still goes on.
  // Keys left out of the text fall back to their defaults.
  void Settings(const std::string& setting, const std::string& defui) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\n" + setting));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", "[UI]\r\n" + defui));
  }
  // A block with members (market, type, code) = (1, 2, code + i).
  static int Block(const char* name, int members, uint16_t code = 100) {
    // Codes run up from the given one, so Block(name, 3, 500) holds 500, 501 and 502, and a test
    // can tell which member was picked.
    BLOCKINFO* b = TBlockGroup::NewBlock();
    std::strcpy(b->name, name);
    for (int i = 0; i < members; ++i) {
      b->members[i] = BLOCKITEM{1, 2, static_cast<uint16_t>(code + i), 0, {}};
    }
    b->memberCount = static_cast<uint16_t>(members);
    return b->blockId;
  }
  static std::vector<std::string> Scan(const char* text) {
    std::vector<std::string> names;
    ScanBlockNames(text, [&](BLOCKINFO* b) {
      names.push_back(b->name);
      return true;
    });
    return names;
  }

  kwin::testing::TempTree tree;
  char savedUserPath_[260];
};

TEST_F(ViewAttrTest, BlockNameScan) {
  Settings("", "");
  // The scan counts bytes, not characters. These seven characters take 14 bytes in GBK, within the
  // limit of 15, but would take 21 in UTF-8 and be dropped, so the test depends on the character
  // set the literals are compiled to.
  Block("上海期货交易所", 1);
  Block("ABC", 1);
  Block("ABCD EFG", 1);
  Block("XYZ", 1);
  struct Case {
    const char* text;
    std::vector<std::string> found;
  } cases[] = {
      {"上海期货交易所 ABC", {"上海期货交易所", "ABC"}},
      {"ABCD EFG XYZ", {"ABCD EFG", "XYZ"}},         // words joined until a name matches
      {"NONE ABC", {}},                               // "NONE ABC" names nothing, grows past 15
      {"NOPE12345678 ABC", {}},                       // the grown run passes 15 and goes
      {"AB XYZ", {"XYZ"}},                            // a run under 3 bytes is dropped
      {"  ABC  ", {"ABC"}},
      {"ABCDEFGHIJKLMNOP ABC", {"ABC"}},              // 16 bytes: dropped at once
      {"", {}},
  };
  // An unmatched word is lost only when its run gets too long. NOPE12345678 has 12 bytes and stays
  // as the start of the run, which reaches 16 with " ABC" and takes ABC down with it. The 16-byte
  // word is already too long at its own blank, so ABC after it starts a new run and is found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scan(c.text), c.found);
  }
}

TEST_F(ViewAttrTest, DefaultsPerViewType) {
  Settings("SysBlocks=ABC 上海期货交易所 XYZ\r\n", "Property=4660\r\n");
  const int abc = Block("ABC", 0);
  const int shfe = Block("上海期货交易所", 3, 500);
  const int xyz = Block("XYZ", 2);
  struct Case {
    uint16_t type;
    int result;
    bool keepsUrl;
  } cases[] = {
      {kViewIntraday, 1, false}, {kViewKLine, 1, false},       {kViewRanking, 1, false},
      {kViewQuoteBoard, 1, false}, {kViewNews, 1, true},       {kViewText, 1, false},
      {kViewExchangeInfo, 1, true}, {kViewOptionBoard, 0, false}, {0x7777, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VIEW_ATTR_15 a;
    // Leftovers of an earlier view, to show what the reset replaces: the 99 columns must become 16
    // on a quote board and 0 on the types of the last branch below, and the address may survive
    // only on news and exchange info.
    std::strcpy(a.webUrl, "http://example.test/");
    a.columnCount = 99;
    EXPECT_EQ(InitDefaultViewAttr(static_cast<int16_t>(c.type), &a), c.result);
    EXPECT_EQ(a.viewType, c.type);
    // The first block with members gives the instrument and the current block.
    EXPECT_EQ(a.stk.market, 1);
    EXPECT_EQ(a.stk.kind, 2);
    EXPECT_EQ(Val(a.stk.code), 500);
    EXPECT_EQ(a.blockId, static_cast<uint32_t>(shfe));
    EXPECT_EQ(a.property, 4660u);
    EXPECT_STREQ(a.webUrl, c.keepsUrl ? "http://example.test/" : "");
    if (c.type == kViewQuoteBoard) {
      ASSERT_EQ(a.tabCount, 3);  // empty blocks are tabs too, in the setting's order
      EXPECT_EQ(a.tabs[0], abc);
      EXPECT_EQ(a.tabs[1], shfe);
      EXPECT_EQ(a.tabs[2], xyz);
      EXPECT_EQ(a.fontStep, 1);
      EXPECT_EQ(a.cycleCountOrFirstRow, -1);
      const uint8_t columns[] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 59, 30, 3, 4, 5, 11};
      ASSERT_EQ(a.columnCount, 16u);
      EXPECT_EQ(std::memcmp(a.columns, columns, 16), 0);
    } else if (c.type == kViewRanking) {
      EXPECT_EQ(a.tabCount, 1);
      EXPECT_EQ(a.tabs[0], 11);
    } else if (c.type != kViewKLine) {
      EXPECT_EQ(a.columnCount, 0u);
      EXPECT_EQ(a.tabCount, 0);
    }
  }
}

TEST_F(ViewAttrTest, EmptyOrMissingBlocksGiveNoInstrument) {
  Settings("SysBlocks=ABC XYZ\r\n", "");
  Block("ABC", 0);
  Block("XYZ", 0);
  VIEW_ATTR_15 board;
  // Both blocks are found by name and become tabs, but with no member in either there is nothing
  // to take an instrument or a current block from, so those stay 0.
  InitDefaultViewAttr(kViewQuoteBoard, &board);
  EXPECT_EQ(board.tabCount, 2);
  EXPECT_EQ(Val(board.stk.code), 0);
  EXPECT_EQ(board.stk.kind, 0);
  EXPECT_EQ(board.blockId, 0u);

  // The setting still names ABC and XYZ, but now neither name finds a block. The board then gets a
  // single tab with block 0 instead of no tab at all.
  TBlockGroup::Clear(true);
  VIEW_ATTR_15 none;
  InitDefaultViewAttr(kViewQuoteBoard, &none);
  EXPECT_EQ(none.tabCount, 1);
  EXPECT_EQ(none.tabs[0], 0);
}

TEST_F(ViewAttrTest, KLineIndicatorsFromTheSettings) {
  struct Case {
    const char* defui;
    std::vector<std::string> names;
    uint8_t cycle;
  } cases[] = {
      {"", {"K", "VOL", "MACD"}, 8},
      {"MainGraph=BOLL,MA\r\nDefCycle=5\r\n", {"BOLL", "VOL", "MACD"}, 5},
      {"MainGraph=VOL\r\n", {"K", "VOL", "MACD"}, 8},        // a sub-chart name is no main chart
      {"MainGraph=NOSUCH\r\n", {"K", "VOL", "MACD"}, 8},
      {"SubGraph=VOL,MACD,KDJ,RSI,WR,BIAS,CCI\r\n", {"K", "VOL", "MACD", "KDJ", "RSI", "WR"}, 8},
      {"SubGraph= KDJ ,MA,BOLL,,NOSUCH,RSI\r\n", {"K", "KDJ", "RSI"}, 8},  // overlays skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defui);
    Settings("", c.defui);
    VIEW_ATTR_15 a;
    ASSERT_EQ(InitDefaultViewAttr(kViewKLine, &a), 1);
    // The main chart takes the first slot and the sub-charts share the other five of
    // kViewMaxIndicators. With seven names in SubGraph, VOL to WR fill slots 1 to 5, and BIAS and
    // CCI are left out.
    ASSERT_EQ(a.indicatorCount, c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(a.indicators[i], c.names[i]);
    EXPECT_EQ(a.cycle, c.cycle);
    EXPECT_EQ(a.cycleCountOrFirstRow, 1);
  }
}

TEST_F(ViewAttrTest, StoredImageKeepsTheOffsetsAndNoPointer) {
  Settings("", "");
  PagingList* list = NewPagingList(3);
  ASSERT_NE(list, nullptr);
  // One type from each side of the shared region. The tabs lie at 156 to 283, two bytes each, so
  // the last 8 bytes from 276 are tabs 60 to 63 on a board, but the paging position and a zero on
  // a chart.
  for (uint16_t type : {kViewKLine, kViewQuoteBoard}) {
    SCOPED_TRACE(type);
    VIEW_ATTR_15 a;
    a.Clear();
    a.viewType = type;
    a.stk.market = 7;
    a.stk.kind = 3;
    a.stk.code = 0x1234;
    a.columnCount = 16;
    a.tabCount = 2;
    a.blockId = 0xBEEF;
    for (int i = 0; i < kViewMaxTabs; ++i) a.tabs[i] = static_cast<int16_t>(i + 1);
    a.pagingPos = 42;
    a.pagingList = list;
    a.indicatorCount = 3;
    // The last slot is filled although the count is only 3, which shows that all six names are
    // stored whatever the count says.
    std::strcpy(a.indicators[5], "MACD");
    a.cycle = 12;
    a.modeBits = kViewModeTick;
    a.cycleCountOrFirstRow = -1;
    a.property = 0x8000;
    std::strcpy(a.webUrl, "http://x/");
    uint8_t image[kViewAttrImageSize];
    StoreViewAttr(a, image);
    auto u16 = [&](int at) { return image[at] | image[at + 1] << 8; };
    // The upper half is made unsigned before the shift, since a value of 0x8000 or more shifted by
    // 16 would not fit a signed int.
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(0), type);
    EXPECT_EQ(image[2], 7);
    EXPECT_EQ(image[3], 3);
    EXPECT_EQ(u16(4), 0x1234);
    EXPECT_EQ(u32(8), 16u);
    EXPECT_EQ(u32(148), 2u);
    EXPECT_EQ(u32(152), 0xBEEFu);
    EXPECT_EQ(u16(156), 1);
    if (type == kViewKLine) {
      EXPECT_EQ(u32(276), 42u);  // the position, then no pointer
      EXPECT_EQ(u32(280), 0u);
    } else {
      EXPECT_EQ(u16(276), 61);
      EXPECT_EQ(u16(282), 64);
    }
    EXPECT_EQ(u32(284), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 288 + 5 * 16), "MACD");
    EXPECT_EQ(image[384], 12);
    EXPECT_EQ(u32(388), kViewModeTick);
    EXPECT_EQ(u32(396), 0xFFFFFFFFu);
    // The 128 detail bytes lie between 400 and 527, and the address runs from 532 to 659, the end
    // of the 660-byte image.
    EXPECT_EQ(u32(528), 0x8000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 532), "http://x/");

    VIEW_ATTR_15 back;
    LoadViewAttr(image, back);
    EXPECT_EQ(back.pagingList, nullptr);
    // A board's image has tabs where the position would be, so its 42 was not stored and comes
    // back as 0.
    EXPECT_EQ(back.pagingPos, type == kViewKLine ? 42 : 0);
    EXPECT_EQ(Val(back.stk.code), 0x1234);
    EXPECT_EQ(back.blockId, 0xBEEFu);
    EXPECT_EQ(back.tabs[63], type == kViewKLine ? 0 : 64);  // under the pointer word
    EXPECT_STREQ(back.webUrl, "http://x/");
  }
  // The records above only pointed at the list and never counted as holders, so it is still at 0
  // here. This takes it to 1 and the release back to 0.
  HoldPagingList(list);
  ReleasePagingList(list);  // the only holder frees it
}

TEST_F(ViewAttrTest, PagingListLivesAsLongAsThePanesThatHoldIt) {
  Settings("", "");
  PagingList* list = NewPagingList(2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->holders, 0);
  EXPECT_EQ(list->entries, reinterpret_cast<STKPTR*>(list + 1));
  HoldPagingList(list);  // the test's own hold keeps it readable
  {
    TMultiViewMain page;
    TMultiViewChild a(&page), b(&page), board(&page);
    for (TMultiViewChild* p : {&a, &b}) {
      p->Attr.viewType = kViewKLine;
      p->Attr.pagingList = list;
      // Setting Attr directly does not count as taking the list over, so the test adds the holder
      // that the pane's destructor will release. Without it the two panes would release more than
      // was held.
      HoldPagingList(list);
    }
    board.Attr.viewType = kViewQuoteBoard;  // a board never holds a list
    board.Attr.pagingList = list;
    EXPECT_EQ(list->holders, 3);
  }
  // Both chart panes released it; the board pane left it alone.
  EXPECT_EQ(list->holders, 1);
  ReleasePagingList(list);
}

TEST_F(ViewAttrTest, PanesAndTheirData) {
  Settings("SysBlocks=ABC\r\n", "InfoVisible=0\r\nProperty=9\r\n");
  const int abc = Block("ABC", 1);
  PaneSerialCounter = 1;
  TMultiViewMain page;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  // The page is declared before the panes and so outlives them. Each pane has its own heap block,
  // so its address stays the same while the vector grows.
  for (int i = 0; i < 100; ++i) panes.push_back(std::make_unique<TMultiViewChild>(&page));
  // 1585 is 1 + 99 * 16: from the counter set above, each pane moves the serial on by 16.
  EXPECT_EQ(panes[99]->PaneSerial, 1585);
  EXPECT_EQ(page.panes.GetCount(), 100);
  EXPECT_EQ(FindPaneByIdentity(&page, panes[42]->PaneIdentity()), panes[42].get());
  // Taken before the erase, which destroys the pane and also takes it off the page's list.
  const LPARAM gone = panes[42]->PaneIdentity();
  panes.erase(panes.begin() + 42);
  EXPECT_EQ(FindPaneByIdentity(&page, gone), nullptr);  // a closed pane is never found again
  EXPECT_EQ(page.panes.GetCount(), 99);

  const TMultiViewChild& p = *panes[0];
  EXPECT_EQ(p.ViewType, 0);
  EXPECT_EQ(p.Attr.property, 9u);
  const MVCDATA_16& d = *p.PaneData();
  EXPECT_EQ(Val(d.tabCount), 1u);
  EXPECT_EQ(Val(d.tabs[0]), abc);
  // The block from SysBlocks becomes a tab of a new pane, but not yet its current block, even
  // though it has a member.
  EXPECT_EQ(Val(d.blockId), 0u);
  EXPECT_EQ(Val(d.columnCount), 16u);
  EXPECT_EQ(Val(d.trendPaneCount), 2u);
  EXPECT_EQ(Val(d.indicatorCount), 3u);
  EXPECT_STREQ(d.indicators[0], "K");
  EXPECT_EQ(d.infoVisible, 0);
  EXPECT_EQ(Val(d.property), 9u);
  EXPECT_STREQ(d.overlayIndicators[0], "MA");  // MainGraph's default "K,MA", MA an overlay
  EXPECT_EQ(d.overlayIndicators[1][0], 0);
  EXPECT_EQ(d.overlayStks[0][0], 0xFF);
  EXPECT_EQ(d.overlayStks[0][3], 0xFF);
  uint64_t bits;
  // Compared as raw bits, because all ones read as a double is a NaN, and a NaN does not equal
  // even itself.
  std::memcpy(&bits, &d.refLines[5][0].value, 8);
  EXPECT_EQ(bits, ~uint64_t{0});
  std::memcpy(&bits, &d.params[13][0], 8);
  EXPECT_EQ(bits, ~uint64_t{0});
  std::memcpy(&bits, &d.params[13][1], 8);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(p.History()->GetCount(), 0);
}

TEST_F(ViewAttrTest, OverlaysOfANewPaneFollowTheStore) {
  struct Case {
    const char* defui;
    bool maOverlay;
    std::vector<std::string> overlays;
  } cases[] = {
      {"", true, {"MA"}},
      {"", false, {}},
      {"MainGraph=K, MA ,BOLL,VOL,,MA\r\n", true, {"MA", "MA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defui);
    Settings("", c.defui);
    // The flag decides whether MA counts as an overlay, and the pane reads it while it is
    // constructed, so it has to be set first. It is set in each round because the store is shared
    // by all the cases.
    QxIndexManager.Find("MA")->flags = c.maOverlay ? 1 : 0;
    TMultiViewChild pane;
    const MVCDATA_16& d = *pane.PaneData();
    size_t n = 0;
    while (n < 8 && d.overlayIndicators[n][0]) ++n;
    // In the last case K, BOLL, VOL and the empty item are skipped, the blanks around MA are cut
    // off, and the second MA is kept as a duplicate.
    ASSERT_EQ(n, c.overlays.size());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(d.overlayIndicators[i], c.overlays[i]);
  }
}

}  // namespace
