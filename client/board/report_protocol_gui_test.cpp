// The board's side of the view protocol in a real page window: the quote subscription.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/board_test_market.h"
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
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

using board_testing::BoardMarket;

namespace {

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
    CurrentUserRights.marketRights[0] = MarketRight{2100, 0x80000000u};
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    savedHooks = Hooks();
    Hooks().setOrderContract = [this](STKPTR stk, bool announce) {
      published.push_back(stk);
      announced.push_back(announce);
    };
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    ktest::Pump(30);
  }
  void TearDown() override {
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
    TMultiViewChild* pane = page->panes.GetAt(0);
    MVCDATA_16* data = pane->PaneData();
    data->tabCount = static_cast<uint32_t>(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) data->tabs[i] = tabs[i];
    data->blockId = current;
    VIEW_ATTR_15 a;
    a.viewType = kViewQuoteBoard;
    a.stk = BoardMarket::Stk(row);
    a.cycleCountOrFirstRow = topRow;
    TReport* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!board) return nullptr;
    SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return board;
  }
  static std::vector<int> TabIds(const TReport* board) {
    return std::vector<int>(board->TabBlockIds, board->TabBlockIds + board->TabCount);
  }
  static std::vector<int> AttrTabs(const TReport* board) {
    return std::vector<int>(board->Attr.tabs, board->Attr.tabs + board->Attr.tabCount);
  }
  static std::vector<std::string> Captions(TReport* board) {
    std::vector<std::string> captions;
    for (int i = 0; i < board->Tabs->Tabs()->Count(); ++i)
      captions.push_back(board->Tabs->Tabs()->Strings(i).c_str());
    return captions;
  }
  static std::vector<int> Codes(const EArray<STKMS>& set) {
    std::vector<int> codes;
    for (int i = 0; i < set.GetCount(); ++i) codes.push_back(set.GetAt(i).code);
    return codes;
  }
  static std::vector<int> Range(int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
  }

  kwin::testing::TempTree tree;
  BoardMarket market{300};
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  UserRights savedRights;
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
  std::vector<STKPTR> published;
  std::vector<bool> announced;
};

TEST_F(BoardProtocolTest, TheSubscriptionCoversTheVisibleRowsOnceEachUpTo256) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->RowCount, 300);
  const int v = board->DrawGrid1->VisibleRowCount();
  ASSERT_GT(v, 5);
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
  EXPECT_EQ(set.GetCount(), v + 1);

  // A row whose type the login does not grant is left out; the others still come.
  board->Rows[top].type = 1;
  EArray<STKMS> granted(0);
  board->CollectSubscription(&granted);
  std::vector<int> expected = Range(100, v + 1);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(Codes(granted), expected);
  board->Rows[top].type = 0;

  // The set stops growing at 256 entries, whatever other panes put in first.
  EArray<STKMS> nearlyFull(0);
  for (int i = 0; i < 253; ++i) nearlyFull.Add(STKMS(7, static_cast<uint16_t>(i)));
  board->CollectSubscription(&nearlyFull);
  EXPECT_EQ(nearlyFull.GetCount(), 256);
  EXPECT_EQ(nearlyFull.GetAt(253).code, 100);

  // The last rows: only those there are.
  board->DrawGrid1->SetTopRow(board->DrawGrid1->RowCount() - v);
  EArray<STKMS> end(0);
  board->CollectSubscription(&end);
  ASSERT_GT(end.GetCount(), 0);
  EXPECT_EQ(end.GetAt(end.GetCount() - 1).code, 299);
  EXPECT_LE(end.GetCount(), v + 1);
}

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
    if (page->ZoomedPane()) page->ZoomPane(page->ZoomedPane(), false);
    if (c.zoomed) page->ZoomPane(c.zoomed, true);
    ktest::Pump(10);
    EArray<STKMS> set(0);
    board->CollectSubscription(&set);
    EXPECT_EQ(set.GetCount() > 0, c.collects) << (c.zoomed == board ? "board" : c.zoomed ? "other" : "none");
  }
}

}  // namespace
