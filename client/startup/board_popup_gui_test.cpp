// The board's popup menu in a real page: its state per block kind and tab count, the user-block
// submenu, closing tabs, removing a member, hiding codes, the block picker and the settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/block_editor.h"
#include "client/board/board_page_testing.h"
#include "client/board/board_popup.h"
#include "client/board/board_test_market.h"
#include "client/board/column_editor.h"
#include "client/board/column_tables.h"
#include "client/board/display_settings.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/pages/multi_view_main.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

using board_testing::BoardMarket;
using board_testing::kAllBlock;
using board_testing::kEmptyBlock;
using board_testing::kHalfBlock;
using board_testing::kUserBlock;
using kwin::testing::Val;

namespace {

// Clicks and calls the board's menu commands on a real page, then compares the block table, the
// tabs, the hide file, the notices and the message boxes with what is expected. SetUp swaps
// process-wide state (paths, fonts, hooks, box handler) for recording or fixed versions, and
// TearDown puts the saved copies back. A test builds its BoardMarket first and then calls Open for
// a board over it. Tests that reach a dialog replace BoardRunDialog with a function that inspects
// or fills the form and returns a modal result, so the command continues as if a user had
// answered.
class BoardPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    // Three entries change, but the whole table was saved above, so TearDown restores it with a
    // single copy.
    for (int i : {11, 12, 13}) FontTable[i] = FontEntry{0, "Arial", 15};
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    // The copy must be taken before the two assignments below, because h refers to the live table.
    // The lambdas capture this fixture, so leaving them installed after the test would let later
    // calls reach a destroyed object.
    savedHooks = Hooks();
    MFrameHooks& h = Hooks();
    h.updateQuoteSubscription = [this](bool) { ++resubscribed; };
    // Keeps code, instrument and parameter; the fourth argument is dropped, so no test can check
    // it.
    h.notifyPanesOfUpdate = [this](int code, STKPTR stk, int param, intptr_t) {
      notified.push_back({code, Val(stk.code), param});
    };
    frame = new TMFrame(nullptr);
    // Creates the frame's window now rather than at its first use.
    frame->HandleNeeded();
    MFrame = frame;
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    // Records the box as "caption: text" and answers IDOK at once, so a command that warns does
    // not stop the test to wait for a user.
    savedBoxes = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
    savedRunner = BoardRunDialog;
    ktest::Pump(30);
  }
  // The page goes before the frame, and MFrame is cleared first so that the global does not point
  // at a frame being destroyed. The hooks are put back after both deletions, so a notification
  // sent while the windows close still finds a live fixture.
  void TearDown() override {
    BoardRunDialog = savedRunner;
    kwin::SetMessageBoxHandler(savedBoxes);
    delete page;
    MFrame = nullptr;
    delete frame;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    Hooks() = savedHooks;
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }
  // Row counts instruments from 0, while the grid has its heading at row 0, so row 5 is grid row
  // 6. The counter is cleared after a successful open, so the tests count the subscriptions caused
  // by their own commands and not those of loading the tab.
  TReport* Open(std::vector<int16_t> tabs, uint16_t current, int row) {
    TReport* board = board_testing::OpenBoard(page, tabs, current, row);
    if (board) resubscribed = 0;
    return board;
  }
  // Takes the first TabCount entries; what lies behind them in the array is not part of the open
  // tabs.
  static std::vector<int> TabIds(TReport* board) {
    return std::vector<int>(board->TabBlockIds, board->TabBlockIds + board->TabCount);
  }
  static std::vector<std::string> Captions(TMenuItem* item) {
    std::vector<std::string> captions;
    for (int i = 0; i < item->Count(); ++i) captions.emplace_back(item->Items(i)->Caption().c_str());
    return captions;
  }
  // Reads the list straight from the file, not from the board. A missing key and an empty value
  // both give "", so this cannot tell a removed entry from a cleared one.
  std::string HiddenList(const char* block) {
    char value[kHideListBytes] = {};
    GetPrivateProfileStringA("Hide", block, "", value, sizeof value, HideCodeFile().c_str());
    return value;
  }
  void Settle() {
    ktest::Pump(20);
  }

  // The defaulted comparison lets a test compare the whole recorded sequence, which checks the
  // number and order of notices as well as their contents.
  struct Notice {
    int code, instrument, param;
    bool operator==(const Notice&) const = default;
  };
  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  MFrameHooks savedHooks;
  kwin::MessageBoxHandler savedBoxes;
  std::function<int(TForm&)> savedRunner;
  TMFrame* frame = nullptr;
  TMultiViewMain* page = nullptr;
  int resubscribed = 0;
  std::vector<Notice> notified;
  std::vector<std::string> boxes;
};

TEST_F(BoardPopupTest, TheMenuFollowsTheBlockKindAndTheTabCount) {
  BoardMarket market{12};
  BlockTable[kEmptyBlock].inUse = 0;  // a user block no longer in use is not offered
  // The current tab decides, not the set of open ones: the second case has a user block open too,
  // but shows the other kind and expects no removal. Closing depends on the count alone, so one
  // tab gives false and two or three give true.
  const struct {
    std::vector<int16_t> tabs;
    uint16_t current;
    bool remove, hide, close;
  } cases[] = {
      {{kUserBlock}, kUserBlock, true, false, false},
      {{kAllBlock, kUserBlock}, kAllBlock, false, true, true},
      {{kAllBlock, kHalfBlock, kUserBlock}, kUserBlock, true, false, true},
  };
  for (const auto& c : cases) {
    TReport* board = Open(c.tabs, c.current, 2);
    ASSERT_NE(board, nullptr);
    // Called directly, so the item states are set without a menu on screen that would wait for a
    // choice.
    board->PopupMenu1Popup(board->PopupMenu1);
    EXPECT_EQ(board->N9->Visible(), c.remove) << c.current;
    EXPECT_EQ(board->H1->Visible(), c.hide);
    EXPECT_EQ(board->W1->Visible(), c.hide);
    EXPECT_EQ(board->N3->Enabled(), c.close);
    EXPECT_FALSE(board->NSync->Visible());
    EXPECT_EQ(Captions(board->A1), std::vector<std::string>{"自选一"});
  }
}

TEST_F(BoardPopupTest, AUserBlockOfTheSubmenuTakesTheRowOnceAndIsAnnouncedEachTime) {
  BoardMarket market{12};
  TReport* board = Open({kAllBlock}, kAllBlock, 4);
  ASSERT_NE(board, nullptr);
  for (int run = 0; run < 2; ++run) {
    board->PopupMenu1Popup(board->PopupMenu1);
    // Checked in both passes: a second popup that appended to the submenu instead of filling it
    // anew would show four entries.
    ASSERT_EQ(board->A1->Count(), 2);  // 自选一 and 空块
    board->A1->Items(0)->Click();
  }
  // Row 4 goes behind 2, 5 and 7 and gets order 3, its position in the list. The second click
  // finds it there and adds nothing.
  EXPECT_EQ(BoardMarket::Codes(kUserBlock), (std::vector<int>{2, 5, 7, 4}));
  EXPECT_EQ(Val(BlockTable[kUserBlock].members[3].order), 3);
  // The parameter is the id of the changed block. Two equal notices are expected although the
  // second click left the members as they were.
  const Notice added{kNotifyBlockChanged, 4, kUserBlock};
  EXPECT_EQ(notified, (std::vector<Notice>{added, added}));
}

TEST_F(BoardPopupTest, ClosingATabShowsTheFollowingOneForTheFirstAndThePreviousOtherwise) {
  BoardMarket market{12};
  // The index is the position among the remaining tabs. Closing position 2 shows position 1 and
  // closing 1 shows 0; closing 0 has nothing before it, so the tab that was at 1 is shown and now
  // stands at 0.
  const struct {
    uint16_t current;
    std::vector<int> tabsAfter;
    uint32_t shown;
    int index;
  } cases[] = {
      {kAllBlock, {kHalfBlock, kUserBlock}, kHalfBlock, 0},
      {kHalfBlock, {kAllBlock, kUserBlock}, kAllBlock, 0},
      {kUserBlock, {kAllBlock, kHalfBlock}, kHalfBlock, 1},
  };
  for (const auto& c : cases) {
    TReport* board = Open({kAllBlock, kHalfBlock, kUserBlock}, c.current, 2);
    ASSERT_NE(board, nullptr);
    board->N3->Click();
    EXPECT_EQ(TabIds(board), c.tabsAfter) << c.current;
    EXPECT_EQ(board->Attr.blockId, c.shown);
    EXPECT_EQ(board->Tabs->TabIndex(), c.index);
    EXPECT_EQ(board->Tabs->Tabs()->Count(), 2);
  }
  // With one tab the item is disabled and the hotkey's call changes nothing.
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  board->PopupMenu1Popup(board->PopupMenu1);
  EXPECT_FALSE(board->N3->Enabled());
  // A direct call bypasses the disabled state of the item, so the handler itself has to refuse to
  // close the last tab.
  board->N3Click(nullptr);
  EXPECT_EQ(TabIds(board), std::vector<int>{kAllBlock});
}

TEST_F(BoardPopupTest, RemovingAMemberSelectsTheRowBeforeIt) {
  BoardMarket market{12};
  BLOCKINFO& user = BlockTable[kUserBlock];
  // Emptied and refilled with rows 0 to 9, so that a member's position equals its instrument code
  // and the expected lists below can be read directly.
  user.memberCount = 0;
  for (int row = 0; row < 10; ++row) BoardMarket::Add(kUserBlock, row);
  TReport* board = Open({kUserBlock}, kUserBlock, 5);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->DrawGrid1->Row(), 6);
  board->N9Click(nullptr);
  Settle();
  // Data row 5 was at grid row 6. Without it nine rows remain and the selection moves to grid row
  // 5, which is data row 4 and therefore code 4.
  EXPECT_EQ(board->RowCount, 9);
  EXPECT_EQ(board->DrawGrid1->Row(), 5);
  EXPECT_EQ(Val(board->Attr.stk.code), 4);
  EXPECT_EQ(BoardMarket::Codes(kUserBlock), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
  // Orders are renumbered after the removal; a gap at 5 would leave them out of step with the
  // positions.
  for (int m = 0; m < user.memberCount; ++m) EXPECT_EQ(Val(user.members[m].order), m);
  EXPECT_EQ(resubscribed, 1);

  // The only member: an empty board of two grid rows, nothing to subscribe again.
  BoardMarket::Add(kEmptyBlock, 3);
  board = Open({kEmptyBlock}, kEmptyBlock, 3);
  board->N9Click(nullptr);
  Settle();
  // The board's RowCount counts instruments and reaches 0, while the grid's count includes the
  // heading and keeps one blank row below it.
  EXPECT_EQ(board->RowCount, 0);
  EXPECT_EQ(board->DrawGrid1->RowCount(), 2);
  EXPECT_EQ(BlockTable[kEmptyBlock].memberCount, 0);
  EXPECT_EQ(resubscribed, 0);
}

TEST_F(BoardPopupTest, HidingKeepsTheListUpToItsLimitAndUnhidingBringsEveryRowBack) {
  BoardMarket market{12};
  TReport* board = Open({kAllBlock}, kAllBlock, 11);
  ASSERT_NE(board, nullptr);
  // Twelve instruments put c011 at grid row 12. Hiding it leaves eleven rows, so that row no
  // longer exists and the selection must fall back.
  board->H1Click(nullptr);
  EXPECT_EQ(HiddenList("全部"), "c011");
  EXPECT_EQ(board->RowCount, 11);
  EXPECT_EQ(board->DrawGrid1->Row(), 11);  // the new last row

  // A list that cannot take the code says so and keeps the row on the board.
  const std::string full = std::string(kHideListBytes - 4, 'x');
  WritePrivateProfileStringA("Hide", "全部", full.c_str(), HideCodeFile().c_str());
  // The full list was written behind the board's back, so the refusal also shows that the command
  // reads the file again instead of relying on an earlier copy.
  board->H1Click(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示: ") + HideListFullText});
  EXPECT_EQ(board->RowCount, 11);
  EXPECT_EQ(HiddenList("全部"), full);

  board->W1Click(nullptr);
  EXPECT_EQ(HiddenList("全部"), "");
  // The row hidden first returns too, although the overwritten list no longer named it: the board
  // is filled from the block again, not from the codes being cleared.
  EXPECT_EQ(board->RowCount, 12);
}

TEST_F(BoardPopupTest, AddingATabPicksABlockUnlessSixtyFourAreOpen) {
  BoardMarket market{12};
  int runs = 0;
  // Stands in for the block list by setting the two fields a pick would leave. Any other form is
  // cancelled, but it still raises the count.
  BoardRunDialog = [&runs](TForm& dialog) {
    ++runs;
    auto* list = dynamic_cast<TEdtBlk*>(&dialog);
    if (!list) return static_cast<int>(mrCancel);
    list->picked = true;
    list->pickedId = kHalfBlock;
    return static_cast<int>(mrOk);
  };
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->N1Click(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(TabIds(board), (std::vector<int>{kAllBlock, kHalfBlock}));
  EXPECT_EQ(board->Attr.blockId, static_cast<uint32_t>(kHalfBlock));

  // Raises only the count; the ids behind the two real tabs are not filled in. The command must
  // therefore stop at the limit, before it opens a dialog, which is why runs stays at 1.
  board->TabCount = kBoardMaxTabs;
  board->N1Click(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示: ") + BoardTabsFullText});
  // Back to the real number before the page is destroyed, so that nothing walks over the unfilled
  // entries.
  board->TabCount = 2;
}

TEST_F(BoardPopupTest, PropertiesOpenTheBoardPageAloneWithOneButton) {
  BoardMarket market{12};
  // The expectations inside the lambda run only if the right dialog arrives; without this flag a
  // command that opened nothing would pass.
  bool seen = false;
  BoardRunDialog = [&seen](TForm& dialog) {
    auto* settings = dynamic_cast<TQuoteOptionDlg*>(&dialog);
    if (!settings) return static_cast<int>(mrCancel);
    seen = true;
    EXPECT_FALSE(settings->IsPageListVisible());
    EXPECT_TRUE(settings->Panel2->Visible());
    EXPECT_FALSE(settings->Panel1->Visible());
    EXPECT_FALSE(settings->XPButton2->Visible());
    // The remaining button takes the place of the hidden one, so both have the same left edge.
    EXPECT_EQ(settings->XPButton1->Left(), settings->XPButton2->Left());
    return static_cast<int>(mrCancel);
  };
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->O1->Click();
  EXPECT_TRUE(seen);
}

// Removes the first chosen column in the open column editor and presses OK.
void CALLBACK DropFirstColumn(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TAdjTitle*>(Screen->Forms(i));
    // Skips other forms and an editor that is not yet modal. In that case the timer keeps running
    // and the next tick tries again.
    if (!d || !d->Modal()) continue;
    // Stopped before anything is pressed, so a further tick cannot drop a second column.
    KillTimer(hwnd, id);
    d->ListBox1->SetSelected(0, true);
    d->Button4Click(nullptr);
    d->Button5->Click();
    return;
  }
}

// 编辑栏目: a cancelled editor leaves the board alone; OK lays out the new columns and loads the
// tab again, so its rows are subscribed for them.
TEST_F(BoardPopupTest, EditingTheColumnsReloadsTheTabOnOk) {
  BoardMarket market{12};
  bool ok = false;
  BoardRunDialog = [&ok](TForm& dialog) {
    auto* editor = dynamic_cast<TAdjTitle*>(&dialog);
    if (!editor || !ok) return static_cast<int>(mrCancel);
    // Must be set before ShowModal, which returns only once the editor is closed; the tick arrives
    // inside its message loop. The KillTimer afterwards covers an editor that closed before the
    // callback found it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, DropFirstColumn);
    const int result = editor->ShowModal();
    KillTimer(nullptr, timer);
    return result;
  };
  TReport* board = Open({kAllBlock}, kAllBlock, 4);
  ASSERT_NE(board, nullptr);
  const int before = static_cast<int>(board->Attr.columnCount);
  board->N10->Click();
  Settle();
  EXPECT_EQ(static_cast<int>(board->Attr.columnCount), before);
  EXPECT_EQ(resubscribed, 0);

  ok = true;
  // Taken just before the second run, so that a changed value proves a new request and not one
  // left from opening the tab.
  const auto seq = board->RequestSeq;
  board->N10->Click();
  Settle();
  EXPECT_EQ(static_cast<int>(board->Attr.columnCount), before - 1);
  EXPECT_EQ(board->DrawGrid1->ColCount(), before - 1);
  EXPECT_EQ(Val(board->Attr.stk.code), 4);
  EXPECT_NE(board->RequestSeq, seq);
  EXPECT_GT(resubscribed, 0);
}

// The program's wiring reaches the board's commands: the hotkey "添加板块" opens the block list,
// "报价栏目" the column editor, and a wheel scroll holds off the key-ups' resubscription until the main form clears it.
TEST_F(BoardPopupTest, TheProgramsWiringReachesTheBlockListAndTheWheelHold) {
  BoardMarket market{12};
  // A copy whose entries are called directly. It is not installed in Hooks(), so the fixture's
  // counting subscription hook stays in effect.
  const MFrameHooks wiring = ProductionHooks();
  int runs = 0, editors = 0;
  BoardRunDialog = [&runs, &editors](TForm& dialog) {
    // Adds 1 for a matching form and 0 otherwise, so each counter sees its own kind of dialog.
    runs += dynamic_cast<TEdtBlk*>(&dialog) != nullptr;
    editors += dynamic_cast<TAdjTitle*>(&dialog) != nullptr;
    return static_cast<int>(mrCancel);
  };
  TReport* board = Open({kAllBlock}, kAllBlock, 3);
  ASSERT_NE(board, nullptr);
  wiring.boardBlockEditor(board);
  EXPECT_EQ(runs, 1);
  // The tools menu's "报价栏目" runs the board's own column command.
  wiring.boardColumnEditor(board);
  EXPECT_EQ(editors, 1);
  wiring.setWheelScroll(board);
  ktest::PressKey(board->DrawGrid1->Handle(), VK_DOWN);
  Settle();
  EXPECT_EQ(resubscribed, 0);
  wiring.clearWheelScroll(board);
  ktest::PressKey(board->DrawGrid1->Handle(), VK_DOWN);
  Settle();
  // Exactly one: the key pressed during the hold is not made up for later, and the first key after
  // the release subscribes as usual.
  EXPECT_EQ(resubscribed, 1);
}

// An alert for the board's instrument: the editor opens on it with every limit unset, and OK
// adds the edited item to the engine.
TEST_F(BoardPopupTest, AnAlertIsEditedForTheCurrentInstrumentAndAdded) {
  BoardMarket market{12};
  TAlarm engine(nullptr, false);
  TAlarm* savedEngine = Alarm;
  // The command reaches the engine through this global, so it points at the local engine while the
  // item is clicked.
  Alarm = &engine;
  std::string caption;
  BoardRunDialog = [&caption](TForm& dialog) {
    auto* editor = dynamic_cast<TModifyAlert*>(&dialog);
    if (!editor) return static_cast<int>(mrCancel);
    caption = editor->Label5->Caption().c_str();
    EXPECT_FALSE(AlarmIsSet(editor->data.up));
    // Edits the dialog's own data, as a user would before OK; finding 120 in the engine afterwards
    // shows that the edited values were added, not the initial ones.
    editor->data.up = 120.0f;
    return static_cast<int>(mrOk);
  };
  TReport* board = Open({kAllBlock}, kAllBlock, 6);
  ASSERT_NE(board, nullptr);
  board->N8->Click();
  // Put back before the checks below, since a failing ASSERT leaves the test and the local engine
  // ends with it.
  Alarm = savedEngine;
  EXPECT_EQ(caption, "品种6(c006)");
  ASSERT_EQ(engine.items.size(), 1u);
  EXPECT_EQ(Val(engine.items[0].stock.code), 6);
  EXPECT_EQ(engine.items[0].up, 120.0f);
}

}  // namespace
