// The board's side of the view protocol in a real page window: the quote subscription, the first
// show's position, fonts, hotkey captions, activation, deleted blocks, the close and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/board/board_page_testing.h"
#include "client/board/board_test_market.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "client/board/column_tables.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/foundation/hotkey_table.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/vcl/printers.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

using kwin::testing::Val;
using board_testing::BoardMarket;

namespace {

// Runs quote boards in a real page window over a market of 300 instruments and drives them as the
// page would. Each test opens a board through Open, changes a table, a setting or the pane layout,
// calls the board directly or through a hook, and then reads back its grid, tabs, fonts or
// collected set. The paths, fonts, rights and hooks are process-wide, so SetUp copies them before
// it overwrites them and TearDown puts the copies back.
class BoardProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    for (int i : {11, 12, 13}) FontTable[i] = FontEntry{0, "Arial", 15};
    savedRights = CurrentUserRights;
    // Type 0 of the test market granted, nothing else.
    std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
    // The mask counts types from its top bit, so 0x80000000 grants type 0 alone. A test can
    // therefore make a row ungranted just by setting its type to 1.
    CurrentUserRights.marketRights[0] = MarketRight{2100, 0x80000000u};
    // Zoom and row scale are globals that ApplySkin works with. The font test leaves a zoom of 4
    // and a scale above 1 behind, so every test starts by resetting both.
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    savedHooks = Hooks();
    // The hook captures the fixture, so it must be taken out again before the fixture is
    // destroyed; TearDown does that by restoring the saved hooks.
    Hooks().setOrderContract = [this](STKPTR stk, bool announce) {
      published.push_back(stk);
      announced.push_back(announce);
    };
    // The view factory and the column tables must be in place before a test opens its first board.
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    ktest::Pump(30);
  }
  void TearDown() override {
    // The page goes first, so that its boards are destroyed while the column tables, the view
    // factory and the hooks still exist.
    delete page;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    Hooks() = savedHooks;
    CurrentUserRights = savedRights;
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  // A board of the first pane with these tabs, shown for the first time.
  TReport* Open(std::vector<int16_t> tabs, uint16_t current, int row, int topRow = -1) {
    // A topRow of -1 means that no scroll position was saved, which leaves the choice to the first
    // show.
    return board_testing::OpenBoard(page, tabs, current, row, topRow);
  }
  static std::vector<int> TabIds(const TReport* board) {
    return std::vector<int>(board->TabBlockIds, board->TabBlockIds + board->TabCount);
  }
  // The board holds its tab list twice, in TabBlockIds and in the pane attributes. Tests compare
  // this list with TabIds, because a change to the tabs has to reach both.
  static std::vector<int> AttrTabs(const TReport* board) {
    return std::vector<int>(board->Attr.tabs, board->Attr.tabs + board->Attr.tabCount);
  }
  static std::vector<std::string> Captions(TReport* board) {
    std::vector<std::string> captions;
    for (int i = 0; i < board->Tabs->Tabs()->Count(); ++i)
      captions.push_back(board->Tabs->Tabs()->Strings(i).c_str());
    return captions;
  }
  // Only the codes are kept and the market is dropped, so this suits sets whose entries come from
  // one market.
  static std::vector<int> Codes(const EArray<STKMS>& set) {
    std::vector<int> codes;
    for (int i = 0; i < set.GetCount(); ++i) codes.push_back(set.GetAt(i).code);
    return codes;
  }
  // Consecutive numbers: Range(100, 3) is 100, 101, 102.
  static std::vector<int> Range(int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
  }

  kwin::testing::TempTree tree;
  // With 300 rows the full block is longer than one screen and also longer than the subscription's
  // bound of 256.
  BoardMarket market{300};
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  UserRights savedRights;
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
  // Both lists grow by one entry per hook call, so the same index in each describes the same call.
  std::vector<STKPTR> published;
  std::vector<bool> announced;
};

// Grid row 0 is the header, so grid row n shows Rows[n - 1], and in the full block the code equals
// the index in Rows. With grid row 101 on top the first code expected is 100.
TEST_F(BoardProtocolTest, TheSubscriptionCoversTheVisibleRowsOnceEachUpTo256) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->RowCount, 300);
  const int v = board->DrawGrid1->VisibleRowCount();
  ASSERT_GT(v, 5);
  // The upper limit keeps the v + 1 rows that start at index 100 well inside the 300, so the exact
  // count can be checked. The lower one guarantees more rows than the three free places used
  // further down.
  ASSERT_LT(v, 100);
  board->DrawGrid1->SetTopRow(101);
  const int top = board->DrawGrid1->TopRow();
  ASSERT_EQ(top, 101);

  // The visible rows and the partly visible one below them.
  EArray<STKMS> set(0);
  board->CollectSubscription(&set);
  EXPECT_EQ(Codes(set), Range(100, v + 1));
  // Collected again (another pane showing the same rows): nothing twice.
  board->CollectSubscription(&set);
  // The count is unchanged because entries already in the set are recognised, which matters as one
  // set is passed through several panes.
  EXPECT_EQ(set.GetCount(), v + 1);

  // A row whose type the login does not grant is left out; the others still come.
  board->Rows[top].type = 1;
  EArray<STKMS> granted(0);
  board->CollectSubscription(&granted);
  std::vector<int> expected = Range(100, v + 1);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(Codes(granted), expected);
  // The type is put back so that the remaining checks see every row granted again.
  board->Rows[top].type = 0;

  // The set stops growing at 256 entries, whatever other panes put in first.
  EArray<STKMS> nearlyFull(0);
  // These 253 entries leave three free places, so codes 100, 101 and 102 get in and the count
  // stops at 256. The foreign entries include code 100 too, but under market 7, so the check at
  // index 253 also shows that market and code together decide what is a duplicate.
  for (int i = 0; i < 253; ++i) nearlyFull.Add(STKMS(7, static_cast<uint16_t>(i)));
  board->CollectSubscription(&nearlyFull);
  EXPECT_EQ(nearlyFull.GetCount(), 256);
  EXPECT_EQ(Val(nearlyFull.GetAt(253).code), 100);

  // The last rows: only those there are.
  board->DrawGrid1->SetTopRow(board->DrawGrid1->RowCount() - v);
  EArray<STKMS> end(0);
  board->CollectSubscription(&end);
  ASSERT_GT(end.GetCount(), 0);
  EXPECT_EQ(Val(end.GetAt(end.GetCount() - 1).code), 299);
  EXPECT_LE(end.GetCount(), v + 1);
}

// Zooming one pane hides the others. A hidden board must add nothing, while a board that is itself
// zoomed, or shares the page with no pane zoomed, collects as usual.
TEST_F(BoardProtocolTest, ABoardHiddenBehindAnotherZoomedPaneSubscribesNothing) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  VIEW_ATTR_15 empty;
  empty.viewType = 0;
  TMultiViewChild* other = page->SplitPane(board->Node, &empty, 0, 0.5f);
  ASSERT_NE(other, nullptr);
  ktest::Pump(20);
  const struct {
    TMultiViewChild* zoomed;
    bool collects;
  } cases[] = {{nullptr, true}, {other, false}, {board, true}};
  for (const auto& c : cases) {
    // Any zoom left by the previous case is undone first, so each case starts from the plain
    // split.
    if (page->ZoomedPane()) page->ZoomPane(page->ZoomedPane(), false);
    if (c.zoomed) page->ZoomPane(c.zoomed, true);
    ktest::Pump(10);
    EArray<STKMS> set(0);
    board->CollectSubscription(&set);
    EXPECT_EQ(set.GetCount() > 0, c.collects) << (c.zoomed == board ? "board" : c.zoomed ? "other" : "none");
  }
}

TEST_F(BoardProtocolTest, TheFirstShowPutsTheInstrumentAboutAThirdDownUnlessTheSavedTopRowFits) {
  // Row 100 of 300: with v visible rows the saved top row may lie in 101 - v + 1 .. hi.
  TReport* probe = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 100);
  ASSERT_NE(probe, nullptr);
  // This first board only serves to measure v, on which the expected positions depend.
  const int v = probe->DrawGrid1->VisibleRowCount();
  // With v = 30, lo is 71 and hi is 91. Top row 91 puts grid row 101 ten rows down, a third of the
  // screen. A saved 72 or 81 is kept, while 70 would push the instrument off the bottom and 92
  // would place it too high, so both become 91. The lower limit is held at 1 because row 0 is the
  // header.
  const int lo = 100 - v + 1 > 1 ? 100 - v + 1 : 1, hi = 100 - v / 3 + 1;
  const struct {
    int saved, top;
  } cases[] = {{-1, hi}, {0, hi}, {lo + 1, lo + 1}, {hi, hi}, {hi + 1, hi}, {lo - 1, hi}, {(lo + hi) / 2, (lo + hi) / 2}};
  for (const auto& c : cases) {
    TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 100, c.saved);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->DrawGrid1->TopRow(), c.top) << c.saved;
    // The selected row is the instrument's own, whichever top row was chosen.
    EXPECT_EQ(board->DrawGrid1->Row(), 101);
  }
}

TEST_F(BoardProtocolTest, TheFirstShowDropsTabsOfDeletedBlocksAndRegistersTheDropTarget) {
  // The block is marked deleted before the board opens, as when a saved layout still names a block
  // that has since gone. The two remaining tabs must keep their order.
  BlockTable[board_testing::kHalfBlock].inUse = 0;
  TReport* board = Open({board_testing::kUserBlock, board_testing::kHalfBlock, board_testing::kAllBlock},
                        board_testing::kUserBlock, 2);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(TabIds(board), (std::vector<int>{board_testing::kUserBlock, board_testing::kAllBlock}));
  EXPECT_EQ(AttrTabs(board), TabIds(board));
  EXPECT_EQ(board->Tabs->Tabs()->Count(), 2);
  EXPECT_NE(board->DropTarget, nullptr);
}

// Each font takes its face, style and height from its table entry, and the board's own fontStep is
// added to the height. The zoom font starts from the number entry but replaces fixedsys, a bitmap
// face that does not scale, with Arial.
TEST_F(BoardProtocolTest, SkinFontsFollowTheFontTableAndASystemFaceZoomsInArial) {
  FontTable[11] = FontEntry{1 | 2, "Arial", 12};
  FontTable[12] = FontEntry{4 | 8, "fixedsys", 14};
  FontTable[13] = FontEntry{0, "Tahoma", 16};
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Attr.fontStep = 2;
  // Colours are numbered from 1, so colour 26 sits at index 25. It is set after the board opened,
  // which means the pen can only have it from the ApplySkin calls below.
  ColorTable[26 - 1] = RGB(1, 2, 3);
  const struct {
    int zoom;
    float scale;  // 0: above 1
  } runs[] = {{0, 1.0f}, {4, 0.0f}};
  for (const auto& run : runs) {
    BoardZoomSetting = run.zoom;
    board->ApplySkin();
    auto font = [](HFONT f) {
      LOGFONTA lf{};
      EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
      return lf;
    };
    const LOGFONTA name = font(board->NameFont), number = font(board->NumberFont);
    const LOGFONTA zoom = font(board->ZoomFont), title = font(board->TitleFont);
    // A negative lfHeight asks GDI for a character height. Here 12 + 2 gives 14 and so -13; the
    // number font gets -15 and the title font -17.
    EXPECT_EQ(name.lfHeight, 1 - (12 + 2));
    EXPECT_EQ(name.lfWeight, 700);
    EXPECT_TRUE(name.lfItalic);
    // Flags 1 and 2 together give bold and italic, 4 and 8 together underline and strikeout.
    // Neither pair may leak into the other font.
    EXPECT_FALSE(name.lfUnderline);
    EXPECT_STREQ(number.lfFaceName, "fixedsys");
    EXPECT_EQ(number.lfHeight, 1 - (14 + 2));
    EXPECT_EQ(number.lfWeight, 400);
    EXPECT_TRUE(number.lfUnderline && number.lfStrikeOut);
    EXPECT_STREQ(zoom.lfFaceName, "Arial");
    // The zoom font is the number font's height plus the zoom setting plus 3: 19 without zoom,
    // giving -18, and 23 at zoom 4, giving -22.
    EXPECT_EQ(zoom.lfHeight, 1 - (14 + 2 + run.zoom + 3));
    EXPECT_STREQ(title.lfFaceName, "Tahoma");
    EXPECT_EQ(title.lfHeight, 1 - (16 + 2));
    if (run.scale > 0) {
      EXPECT_EQ(BoardRowScale, run.scale);
    } else {
      EXPECT_GT(BoardRowScale, 1.0f);
    }
    EXPECT_EQ(board->DrawGrid1->Canvas()->Pen()->Color(), static_cast<TColor>(RGB(1, 2, 3)));
  }
}

TEST_F(BoardProtocolTest, PopupCaptionsCarryTheHotkeysOfTheirCommands) {
  std::memset(HotKeyTable, 0, sizeof HotKeyTable);
  auto bind = [](int command, uint32_t flags, const char* key) {
    // The table is indexed by command number less one.
    HotKeyEntry& e = HotKeyTable[command - 1];
    e.command = static_cast<uint16_t>(command);
    e.flags = flags;
    std::snprintf(e.key, sizeof e.key, "%s", key);
  };
  // Function keys have one flag bit each, in order from F1, so shifting F1 by eight places gives
  // F9.
  bind(44, HKF_F1 << 8, "");
  bind(63, 0, "");
  bind(64, HKF_CTRL, "C");
  // Enter has a flag of its own that the caption leaves out, so only CTRL is expected for this
  // command.
  bind(65, HKF_CTRL | HKF_ENTER, "");
  bind(81, 0, "");
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  // The test supplies its own menu items for the captions to be written to. The board is their
  // owner and frees them.
  for (TMenuItem** item : {&board->N6, &board->N1, &board->N3, &board->A1, &board->N8})
    *item = new TMenuItem(board);
  board->UpdateHotkeyText();
  EXPECT_STREQ(board->N6->Caption().c_str(), "新闻资讯      F9");
  EXPECT_STREQ(board->N1->Caption().c_str(), "添加板块      ");
  EXPECT_STREQ(board->N3->Caption().c_str(), "关闭板块      CTRL+C");
  EXPECT_STREQ(board->A1->Caption().c_str(), "加入自选      CTRL");
  // Without a hotkey this item keeps its menu mnemonic (&A). Once a key is bound, the key text
  // replaces the mnemonic.
  EXPECT_STREQ(board->N8->Caption().c_str(), "加入预警(&A)");
  bind(81, HKF_ALT, "W");
  board->UpdateHotkeyText();
  EXPECT_STREQ(board->N8->Caption().c_str(), "加入预警      ALT+W");
  // The fixture does not save this global table, so the bindings are cleared here to keep them out
  // of later tests.
  std::memset(HotKeyTable, 0, sizeof HotKeyTable);
}

TEST_F(BoardProtocolTest, AnActivatedBoardAnnouncesItsInstrumentAndPressesTheBoardCycle) {
  int boardCycles = 0, otherResets = 0;
  Hooks().showBoardCycle = [&] { ++boardCycles; };
  Hooks().resetCycleButtons = [&] { ++otherResets; };
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 7);
  ASSERT_NE(board, nullptr);
  // Opening the board may already have activated it and called the hooks. Marking it inactive and
  // clearing the counters leaves only the effect of the Activate call below.
  board->Active = false;
  boardCycles = otherResets = 0;
  published.clear();
  announced.clear();
  board->Activate();
  EXPECT_EQ(boardCycles, 1);
  EXPECT_EQ(otherResets, 0);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].market, 0);
  EXPECT_EQ(Val(published[0].code), 7);
  EXPECT_TRUE(announced[0]);
}

// Removing another tab leaves the current block alone. Removing the current one selects the tab
// that moves into its place, or the one before it when it was last. With no tab left the board
// takes the first name listed in SysBlocks; if that name is unknown it takes block 0, without
// trying the second name, although 全部 exists.
TEST_F(BoardProtocolTest, ADeletedBlockTakesItsTabOrTheBoardFallsBackToTheFirstSystemBlock) {
  using namespace board_testing;
  struct Case {
    const char* what;
    std::vector<int16_t> tabs;
    uint16_t current;
    const char* sysBlocks;
    int deleted;
    std::vector<int> tabsAfter;
    uint32_t currentAfter;
    std::vector<std::string> captions;
  } cases[] = {
      {"a tab that is not current", {kAllBlock, kHalfBlock, kUserBlock}, kHalfBlock, "", kUserBlock,
       {kAllBlock, kHalfBlock}, kHalfBlock, {"全部", "半数"}},
      {"a block no tab shows", {kAllBlock, kHalfBlock}, kAllBlock, "", kEmptyBlock,
       {kAllBlock, kHalfBlock}, kAllBlock, {"全部", "半数"}},
      {"the current first of three", {kUserBlock, kHalfBlock, kAllBlock}, kUserBlock, "", kUserBlock,
       {kHalfBlock, kAllBlock}, kHalfBlock, {"半数", "全部"}},
      {"the current last of three", {kAllBlock, kHalfBlock, kUserBlock}, kUserBlock, "", kUserBlock,
       {kAllBlock, kHalfBlock}, kHalfBlock, {"全部", "半数"}},
      {"the only tab", {kUserBlock}, kUserBlock, "SysBlocks=半数 全部\r\n", kUserBlock,
       {kHalfBlock}, kHalfBlock, {"半数"}},
      {"the only tab, no block of that name", {kUserBlock}, kUserBlock, "SysBlocks=无此板块 全部\r\n",
       kUserBlock, {0}, 0, {"首块"}},
  };
  for (const Case& c : cases) {
    // The settings file is rewritten for each case before the board opens, so no case sees the
    // SysBlocks line of the one before.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", std::string("[Parameter]\r\n") + c.sysBlocks));
    TReport* board = Open(c.tabs, c.current, 2);
    ASSERT_NE(board, nullptr) << c.what;
    board->OnBlockDeleted(c.deleted);
    EXPECT_EQ(TabIds(board), c.tabsAfter) << c.what;
    EXPECT_EQ(AttrTabs(board), c.tabsAfter) << c.what;
    EXPECT_EQ(Captions(board), c.captions) << c.what;
    EXPECT_EQ(board->Attr.blockId, c.currentAfter) << c.what;
    EXPECT_EQ(board->CurBlock, TBlockGroup::GetBlock(static_cast<int>(c.currentAfter))) << c.what;
    // The tab control and the board each keep the current index, and removing a tab shifts
    // positions, so the two must still agree.
    EXPECT_EQ(board->Tabs->TabIndex(), board->CurTabIndex) << c.what;
  }
}

TEST_F(BoardProtocolTest, TheMainFormsBlockDeletedMessageReachesTheBoards) {
  TReport* board = Open({board_testing::kAllBlock, board_testing::kUserBlock}, board_testing::kAllBlock, 2);
  ASSERT_NE(board, nullptr);
  // The hook the main form calls for every board of the page, the low word of wParam.
  CallHook(Hooks().blockDeleted, static_cast<TMultiViewChild*>(board), board_testing::kUserBlock);
  EXPECT_EQ(TabIds(board), (std::vector<int>{board_testing::kAllBlock}));
}

TEST_F(BoardProtocolTest, ViewPropertiesReloadFromTheSettings) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 2);
  ASSERT_NE(board, nullptr);
  // Two different values are written in turn: the second one arrives only if the file is read
  // again on each call.
  for (uint32_t property : {0x1234u, 0x8u}) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", "[UI]\r\nProperty=" + std::to_string(property) + "\r\n"));
    CallHook(Hooks().applyViewAttr, static_cast<TMultiViewChild*>(board));
    EXPECT_EQ(board->Attr.property, property);
  }
}

TEST_F(BoardProtocolTest, TheCloseReleasesWhatTheBoardOwns) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 2);
  ASSERT_NE(board, nullptr);
  HWND bar = board->ScrollBar2->Handle();
  WNDPROC replaced = nullptr;
  // The scroll bar is subclassed and the map holds the procedure it had before. The close must
  // both drop the map entry and take the hooked procedure off the window, or messages would still
  // reach the board's code.
  ASSERT_TRUE(BoardSubclassMap->Lookup(bar, replaced));
  const LONG_PTR hooked = GetWindowLongPtrA(bar, GWLP_WNDPROC);
  TCloseAction action = caNone;
  // The handler is called directly, so caFree is only returned here and the board object lives on
  // for the checks that follow.
  board->FormClose(board, action);
  EXPECT_EQ(action, caFree);
  EXPECT_FALSE(BoardSubclassMap->Lookup(bar, replaced));
  EXPECT_NE(GetWindowLongPtrA(bar, GWLP_WNDPROC), hooked);
  EXPECT_EQ(board->DropTarget, nullptr);
  EXPECT_EQ(board->Rows, nullptr);
  EXPECT_EQ(board->SortValues, nullptr);
  EXPECT_EQ(board->RowCount, 0);
  // The handles must be cleared as well as deleted, so that a later call cannot pick up a dead
  // font.
  for (HFONT f : {board->NameFont, board->NumberFont, board->TitleFont, board->ZoomFont}) EXPECT_EQ(f, nullptr);
  // What still reaches the closed board finds nothing to touch.
  board->Timer1Timer(nullptr);
  EArray<STKMS> set(0);
  board->CollectSubscription(&set);
  EXPECT_EQ(set.GetCount(), 0);
}

// Where the print puts the board's picture on the page, by the sizing rule.
struct PrintedImage {
  int mx, my, width, height;
};
// The margin is a twentieth of the page on each side and the picture is scaled to fit what
// remains, keeping its shape. On a 1000 x 1400 page a turned 640 x 400 board has 900 x 1260 to
// fill: the scale is the smaller of 1260 / 640 and 900 / 400, that is 1.96875, which gives a width
// of 786 and a height of 1259. The result is in page directions, so a turned board's height
// becomes the width.
PrintedImage ExpectedImage(int pw, int ph, int w, int h, bool rotated) {
  const int mx = pw / 20, my = ph / 20, W = pw - 2 * mx, H = ph - 2 * my;
  if (!rotated) {
    const float s = std::min(static_cast<float>(W) / w, static_cast<float>(H) / h);
    return {mx, my, static_cast<int>(w * s) - 1, static_cast<int>(h * s) - 1};
  }
  const float s = std::min(static_cast<float>(H) / w, static_cast<float>(W) / h);
  return {mx, my, static_cast<int>(h * s) - 1, static_cast<int>(w * s) - 1};
}

// The share of black pixels in [x0, x1) x [y0, y1) of the page.
double Ink(const kvcl::testing::PrintToFile::Page& page, int x0, int y0, int x1, int y1) {
  int black = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all) black += page.At(x, y) == RGB(0, 0, 0);
  // An empty rectangle counts as no ink, which also avoids dividing by zero.
  return all ? static_cast<double>(black) / all : 0.0;
}

TEST_F(BoardProtocolTest, APrintTurnsThePictureOnlyWhenItsShapeDisagreesWithThePage) {
  // The board's backgrounds print as paper; a red block at the board's top left as ink.
  const int background[] = {17, 34, 63, 64};
  // Four different dark colours: a plain brightness cut would turn them to ink as well, and the
  // corner without the block would then exceed its limit.
  for (int i = 0; i < 4; ++i) ColorTable[background[i] - 1] = RGB(10 + 20 * i, 10, 40);
  const COLORREF paper = ColorTable[16];
  // The tab strip gets the same paper colour throughout, so it adds no ink of its own near the
  // corners that are measured.
  BoardTabColors = TabSetColors{paper, paper, paper, paper, paper, paper, paper};
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  auto* marker = new TPanel(board);
  marker->SetParent(board);
  // Without a bevel the block is one flat colour right up to its edge. Its 80 x 50 shape lies in
  // the board's top left corner, so its place on the page shows which way the picture was turned.
  marker->SetBevelOuter(bvNone);
  marker->SetColor(static_cast<TColor>(RGB(200, 0, 0)));
  marker->SetBounds(0, 0, 80, 50);
  const std::string path = tree.path() + "/board.pdf";
  const struct {
    int w, h;
    TPrinterOrientation orientation;
    bool rotated;
  } cases[] = {
      {640, 400, poPortrait, true},  {400, 640, poPortrait, false}, {500, 500, poPortrait, false},
      {640, 400, poLandscape, false}, {400, 640, poLandscape, true}, {500, 500, poLandscape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                 (c.orientation == poPortrait ? " portrait" : " landscape"));
    board->SetBounds(0, 0, c.w, c.h);
    ktest::Pump(20);
    ASSERT_EQ(board->Width(), c.w);
    Printer()->SetOrientation(c.orientation);
    kvcl::testing::PrintToFile seam(path);
    kwin::testing::MessageBoxRecorder boxes;
    board->Print();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(seam.DialogsShown(), 1);
    ASSERT_EQ(seam.Pages().size(), 1u);
    const auto& page = seam.Pages()[0];
    const PrintedImage e = ExpectedImage(page.width, page.height, c.w, c.h, c.rotated);
    // The frame one pixel around the picture, with a white pixel between.
    EXPECT_EQ(page.At(e.mx - 1, e.my - 1), RGB(0, 0, 0));
    EXPECT_EQ(page.At(e.mx + e.width + 1, e.my + e.height + 1), RGB(0, 0, 0));
    EXPECT_EQ(page.At(e.mx + e.width, e.my + e.height), RGB(255, 255, 255));
    EXPECT_EQ(page.At(e.mx + e.width + 2, e.my + e.height + 2), RGB(255, 255, 255));
    // The block, inset a little, where a clockwise quarter turn (or none) puts it; the other
    // candidate corner holds little ink.
    const double fx = static_cast<double>(e.width) / (c.rotated ? c.h : c.w);
    // These are page pixels per board pixel in each page direction. After a turn the page's height
    // carries the board's width, so the divisors swap.
    const double fy = static_cast<double>(e.height) / (c.rotated ? c.w : c.h);
    // In the 1000 x 1400 example the turned block measures 98 x 157 on the page: 50 x 786 / 400
    // and 80 x 1259 / 640, both cut to whole pixels.
    const int bw = static_cast<int>((c.rotated ? 50 : 80) * fx), bh = static_cast<int>((c.rotated ? 80 : 50) * fy);
    // Starting 5 pixels in and taking 10 off the size leaves a 5 pixel border on every side, so
    // blurred edges from the scaling do not count.
    const int left = e.mx + 5, right = e.mx + e.width - 5, top = e.my + 5;
    const double topLeft = Ink(page, left, top, left + bw - 10, top + bh - 10);
    // A clockwise quarter turn moves the top left corner to the top right, so that is where a
    // turned board must show the block.
    const double topRight = Ink(page, right - bw + 10, top, right, top + bh - 10);
    EXPECT_GT(c.rotated ? topRight : topLeft, 0.99);
    EXPECT_LT(c.rotated ? topLeft : topRight, 0.5);
  }
  // The printer object is shared by the whole process, so the orientation is set back for later
  // tests.
  Printer()->SetOrientation(poPortrait);
}

TEST_F(BoardProtocolTest, ACancelledPrintPrintsNothingAndAFailedOneSaysSo) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  {
    // The second argument makes the print dialog answer with a cancel. The enclosing block ends
    // this redirection before the next one starts.
    kvcl::testing::PrintToFile seam(tree.path() + "/cancelled.pdf", false);
    kwin::testing::MessageBoxRecorder boxes;
    board->Print();
    EXPECT_EQ(seam.DialogsShown(), 1);
    EXPECT_TRUE(seam.Pages().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  // The folder does not exist, so the output cannot be created. The board must then report it once
  // and leave no print job open.
  kvcl::testing::PrintToFile seam(tree.path() + "/no/such/folder.pdf");
  kwin::testing::MessageBoxRecorder boxes;
  board->Print();
  EXPECT_FALSE(Printer()->Printing());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "资源不足，无法打印。  ");
  EXPECT_EQ(boxes.Boxes()[0].caption, "提示");
  // Only these two flags are compared, so other bits in the box type do not matter.
  EXPECT_EQ(boxes.Boxes()[0].type & (MB_TOPMOST | MB_ICONERROR), MB_TOPMOST | MB_ICONERROR);
}

// A board of the generated set's options: each distinct underlying joins the subscription once,
// in instrument order, past the bound of 256.
class OptionBoardSubscriptionTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    // An override replaces the base method, so the base SetUp has to be called by name, and before
    // the generated set can be loaded.
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    center = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
    center->Load(nullptr);
    savedRights = CurrentUserRights;
    std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
    // Every type of every loaded market is granted, so rights filter nothing out and the exact
    // counts below hold.
    for (int m = 0; m < MarketCount; ++m)
      CurrentUserRights.marketRights[m] = MarketRight{static_cast<uint16_t>(GetMarketId(m)), 0xFFFFFFFFu};
    savedHooks = Hooks();
    Hooks().setOrderContract = [](STKPTR, bool) {};
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 500);
    ktest::Pump(30);
  }
  void TearDown() override {
    // The page with its board is destroyed before the data centers are released, and the base
    // class cleans up last, in the reverse of the set-up order.
    delete page;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    Hooks() = savedHooks;
    CurrentUserRights = savedRights;
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  OptionsDataCenter* center = nullptr;
  UserRights savedRights;
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
};

TEST_F(OptionBoardSubscriptionTest, EachDistinctUnderlyingJoinsOnceInInstrumentOrder) {
  // Every option of every underlying, the underlyings' series interleaved by taking them in
  // turn, so that the rows do not come in underlying order.
  std::vector<std::vector<STKPTR>> chains;
  for (const STKPTR& u : center->GetUnderlyingList()) chains.push_back(center->GetOptionsOfUnderlying(u));
  ASSERT_GT(chains.size(), 2u);
  BLOCKINFO* block = TBlockGroup::NewBlock();
  ASSERT_NE(block, nullptr);
  // The set is sorted by instrument and drops repeats, so it yields the expected underlyings in
  // the expected order.
  std::set<STKPTR, StkptrLess> underlyings;
  // Pass i takes the option at position i of every chain that is long enough, and the loop ends
  // after a pass that adds nothing. added starts at 1 only to let the first pass run.
  for (size_t i = 0, added = 1; added; ++i) {
    added = 0;
    // The chains are walked backwards, so the rows meet the underlyings in descending order. A
    // board that added them as the rows come would fail the order check.
    for (auto it = chains.rbegin(); it != chains.rend(); ++it) {
      if (i >= it->size()) continue;
      ASSERT_TRUE(AppendBlockMember(block, GetStkInfo((*it)[i])));
      STKPTR u;
      u.FromRecord(center->GetUnderlying((*it)[i]));
      underlyings.insert(u);
      ++added;
    }
  }
  ASSERT_GT(block->memberCount, 60);

  TMultiViewChild* pane = page->panes.GetAt(0);
  // The pane's own data names the new block as its only tab before the view is shown, because the
  // board takes its tabs from there.
  pane->PaneData()->tabCount = 1;
  pane->PaneData()->tabs[0] = static_cast<int16_t>(block->blockId);
  pane->PaneData()->blockId = block->blockId;
  VIEW_ATTR_15 a;
  a.viewType = kViewQuoteBoard;
  a.stk = RowInstrument(*reinterpret_cast<const BoardRow*>(&block->members[0]));
  auto* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  ASSERT_NE(board, nullptr);
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  ASSERT_EQ(board->RowCount, block->memberCount);
  const int v = board->DrawGrid1->VisibleRowCount();
  // More rows than fit on the screen guarantee a partly visible row below the full ones, which
  // makes v + 1 the exact number of rows taken.
  ASSERT_LT(v + 1, board->RowCount);

  std::vector<STKPTR> expected;
  for (const STKPTR& u : underlyings) expected.push_back(u);
  const struct {
    int prefilled;
    int rows;  // visible rows taken
  } cases[] = {{0, v + 1}, {256, 0}};
  // From an empty set the visible rows come first and the underlyings after them. With 256 entries
  // already present no row gets in, yet all underlyings are still added, so the bound applies to
  // rows alone.
  for (const auto& c : cases) {
    EArray<STKMS> set(0);
    // The filler entries use a market number of their own, so they are not mistaken for rows or
    // underlyings already collected.
    for (int i = 0; i < c.prefilled; ++i) set.Add(STKMS(250, static_cast<uint16_t>(i)));
    board->CollectSubscription(&set);
    ASSERT_EQ(set.GetCount(), c.prefilled + c.rows + static_cast<int>(expected.size())) << c.prefilled;
    for (int i = 0; i < c.rows; ++i)
      EXPECT_EQ(set.GetAt(c.prefilled + i), STKMS(board->Rows[i].market, board->Rows[i].code));
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(set.GetAt(c.prefilled + c.rows + static_cast<int>(i)), STKMS::FromStkptr(expected[i])) << i;
  }
}

}  // namespace
