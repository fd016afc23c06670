/*
 * Drives the alarm windows on top of an engine built over a small test market: the item editor,
 * the settings window and the list of fired items. The tests put items into the global Alarm, open
 * a window, call its handlers or click its controls, and read the result from the grid cells, the
 * items and the recorded message boxes. Two tests also build a main form and install the
 * production hooks, so that a click travels from the list through the hooks to the main form.
 * Those globals outlive a test, so windows, form and hooks are taken down and put back in a fixed
 * order.
 */
#include "client/info/alarm_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/info/alarm_test_market.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"

namespace {

using namespace alarm_testing;

class AlarmDialogsTest : public AlarmTest {
 protected:
  // The false leaves the sound thread unstarted, so a sound queued by a test stays in its slot
  // until something empties it.
  AlarmDialogsTest() {
    GetStkInfo(Stk(kSH, 0))->reserved1 = 2;
    Alarm = new TAlarm(&player, false);
  }
  // The windows go first because they work on the items of Alarm. The pointer is nulled so that
  // the next test cannot meet a deleted engine.
  ~AlarmDialogsTest() override {
    FreeAlarmWindows();
    delete Alarm;
    Alarm = nullptr;
  }
  // Flags of 0 give an item that is still waiting, whatever the name says; only a set bit makes it
  // a fired one. The upper limit is 10 throughout, which the grid shows as "10.00".
  AlarmData Fired(STKPTR stk, uint32_t flags, int minute) {
    AlarmData x = MakeAlarmItem(stk);
    x.up = 10;
    x.flags = flags;
    // Read in order: year 2026, month 12, weekday 4 (Thursday), day 3, hour 9, then the minute.
    // With minute 5 the list shows "2026-12-03 09:05".
    x.alarmTime = {2026, 12, 4, 3, 9, static_cast<WORD>(minute), 0, 0};  // wDayOfWeek before wDay
    return x;
  }
  // Answers have to be queued before the click that asks, since the box is answered while the
  // click runs. The recorded boxes add up over the whole test, so the checks look at the last one.
  kwin::testing::MessageBoxRecorder boxes;
};

TEST_F(AlarmDialogsTest, TheEditorTakesTheLimitsTypedAndRefusesAnItemWithout) {
  struct Case {
    const char* name;
    const char* up;         // the upper-limit edit; the others empty
    const char* sound;      // the sound file edit
    // 0 means that no question is expected, so none is queued.
    int answer;             // to the question about a missing sound file
    bool closes;
    bool upSet;
    float upValue;
    const char* wavFile;
  };
  // Blanks count as nothing typed, and " 12.5 " is read as 12.5. A lone "-" or "." does count as
  // typed: the limit is set, with the value 0, and the editor accepts the item. For a sound file
  // that is not there, Yes keeps the editor open, while No closes it with the file name emptied.
  const Case cases[] = {
      {"nothing typed", "", "", 0, false, false, 0, ""},
      {"blanks only", "   ", "", 0, false, false, 0, ""},
      {"a price", " 12.5 ", "", 0, true, true, 12.5f, ""},
      {"a lone minus", "-", "", 0, true, true, 0, ""},
      {"a lone point", ".", "", 0, true, true, 0, ""},
      {"an existing sound", "1", kDing, 0, true, true, 1, kDing},
      {"a missing sound, choose again", "1", "..\\nope.wav", IDYES, false, true, 1, ""},
      {"a missing sound, go without", "1", "..\\nope.wav", IDNO, true, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TModifyAlert editor(nullptr, MakeAlarmItem(Stk(kSH, 0)));
    // The edit can be typed in only while its box is checked, so the box comes first.
    editor.Check[0]->SetChecked(true);
    EXPECT_TRUE(editor.Edit[0]->Enabled());
    editor.Edit[0]->SetText(c.up);
    editor.XPEdit1->SetText(c.sound);
    if (c.answer) boxes.QueueAnswer(c.answer);
    EXPECT_EQ(editor.Button1Click(), c.closes);
    // The row that answers Yes also stays open, but its last box is the question about the sound
    // file, not this refusal.
    if (!c.closes && !c.answer) {
      EXPECT_EQ(boxes.Boxes().back().text, "必须设定至少一项报警条件。  ");
    }
    if (!c.closes) continue;
    // An unset limit is a NaN, which equals nothing, so whether it is set is asked separately and
    // the value is compared only afterwards.
    EXPECT_EQ(AlarmIsSet(editor.data.up), c.upSet);
    if (c.upSet) {
      EXPECT_EQ(editor.data.up, c.upValue);
    }
    EXPECT_FALSE(AlarmIsSet(editor.data.low));
    EXPECT_STREQ(editor.data.wavFile, c.wavFile);
  }
  // Unchecking empties and disables the edit.
  AlarmData x = MakeAlarmItem(Stk(kSH, 0));
  // Index 3 of Check and Edit belongs to the volume limit. A limit already set in the item arrives
  // with its box checked and its text filled in.
  x.vol = 300;
  TModifyAlert editor(nullptr, x);
  EXPECT_EQ(std::string(editor.Edit[3]->Text().c_str()), "300");
  EXPECT_TRUE(editor.Check[3]->Checked());
  editor.Check[3]->SetChecked(false);
  EXPECT_EQ(std::string(editor.Edit[3]->Text().c_str()), "");
  EXPECT_FALSE(editor.Edit[3]->Enabled());
}

// The items start as A, B, C with A fired. Opening row 1 leaves B, C, A whether the editor is
// confirmed or cancelled; only a confirmed edit stores the new limit and clears the flags.
TEST_F(AlarmDialogsTest, AnOpenedItemMovesToTheEndAndWaitsAgainOnlyWhenConfirmed) {
  Alarm->items = {Fired(Stk(kSH, 0), ALARM_UP, 1), Fired(Stk(kSH, 1), 0, 0), Fired(Stk(kZJ, 0), 0, 0)};
  ShowAlarmSettings();
  TAlartfm& w = *AlarmSettingsWin;
  int result = mrCancel;
  // Takes the place of the editor's modal run. It captures result by reference, so the later
  // change to mrOk holds for the second run. It types 11 even when cancelling, which shows that a
  // cancelled edit does not reach the item.
  w.runEditor = [&](TModifyAlert& editor) {
    editor.Edit[0]->SetText("11");
    if (result == mrOk) editor.Button1Click();
    return result;
  };
  // Row 0 is the heading, so row n shows items[n - 1].
  w.BaseGrid->SetRow(1);
  w.BModifyClick();
  ASSERT_EQ(Alarm->items.size(), 3u);
  EXPECT_EQ(Alarm->items[2].stock.AsInt(), Stk(kSH, 0).AsInt());
  EXPECT_EQ(Alarm->items[2].flags, ALARM_UP) << "cancelled: fired as it was";
  EXPECT_EQ(Alarm->items[2].up, 10);
  // The selection follows the moved item: index 2 is row 3.
  EXPECT_EQ(w.BaseGrid->Row(), 3);
  EXPECT_EQ(std::string(w.BaseGrid->Cells(7, 3).c_str()), "  ");
  EXPECT_EQ(std::string(w.BaseGrid->Cells(2, 3).c_str()), "10.00");
  EXPECT_EQ(std::string(w.BaseGrid->Cells(3, 3).c_str()), "");

  result = mrOk;
  // The selection still stands on row 3, so the same item is opened again and, being last already,
  // stays at index 2.
  w.BModifyClick();
  EXPECT_EQ(Alarm->items[2].flags, 0u);
  EXPECT_EQ(Alarm->items[2].up, 11);
  // The test put its items straight into the vector, so what this second engine reads from disk
  // was written by the window's own commands.
  TAlarm reloaded(&player, false);
  EXPECT_EQ(reloaded.items.size(), 3u) << "the change is saved";
}

TEST_F(AlarmDialogsTest, DeletingNeedsADataRowAndAYes) {
  ShowAlarmSettings();
  TAlartfm& w = *AlarmSettingsWin;
  w.BaseGrid->SetRow(1);
  // Without items the grid still has a row 1 to select, and neither command may ask about it.
  w.BEraiseClick();  // only the empty row
  w.BRemoveAllClick();
  EXPECT_TRUE(boxes.Boxes().empty());
  Alarm->items = {Fired(Stk(kSH, 0), 0, 0), Fired(Stk(kSH, 1), 0, 0)};
  // The items were replaced behind the window's back, so the grid has to be filled again before a
  // row stands for an item.
  w.RefreshGrid();
  w.BEraiseClick();  // the default answer is No
  EXPECT_EQ(Alarm->items.size(), 2u);
  boxes.QueueAnswer(IDYES);
  w.BEraiseClick();
  ASSERT_EQ(Alarm->items.size(), 1u);
  EXPECT_EQ(boxes.Boxes().back().text, "删除 A ？  ");
  boxes.QueueAnswer(IDYES);
  w.BRemoveAllClick();
  EXPECT_TRUE(Alarm->items.empty());

  // The engine is filled to its limit directly. The add command has to test the limit before it
  // asks for an instrument, so the picker below must stay uncalled.
  for (int i = 0; i < kMaxAlarmItems; ++i) Alarm->items.push_back(MakeAlarmItem(Stk(kSH, 0)));
  bool picked = false;
  // The assignment is also the return value: the picker notes the call and reports a choice.
  w.pickInstrument = [&](STKPTR&) { return picked = true; };
  w.BAddClick();
  EXPECT_FALSE(picked);
  EXPECT_EQ(boxes.Boxes().back().text, "报警项目个数已达到上限，无法添加。  ");
}

// Of three items the middle one has no flags and gets no row. The other two appear in reverse:
// index 2 in row 1, index 0 in row 2. An item with two bits shows one reason: volume before
// amount, upper price before lower.
TEST_F(AlarmDialogsTest, TheFiredListShowsTheNewestAddedFirstWithTheFirstReason) {
  Alarm->items = {Fired(Stk(kSH, 0), ALARM_UP | ALARM_LOW, 5), Fired(Stk(kSH, 1), 0, 0),
                  Fired(Stk(kZJ, 0), ALARM_AMOUNT | ALARM_VOL, 7)};
  // Quotes hold prices as whole numbers; 1234 with the divisor 100 of this market shows as 12.34.
  MarketTable[kSH]->RealData[0].last = 1234;
  ShowAlarmList();
  TAlarmWin& w = *AlarmListWin;
  ASSERT_EQ(w.rows.size(), 2u);
  EXPECT_EQ(w.rows[0].AsInt(), Stk(kZJ, 0).AsInt());
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(3, 1).c_str()), "成交量上限");
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(0, 2).c_str()), "A");
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(1, 2).c_str()), "2026-12-03 09:05");
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(2, 2).c_str()), "12.34");
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(3, 2).c_str()), "超过价格上限");
  // The price is the one at the refill.
  MarketTable[kSH]->RealData[0].last = 1300;
  w.RefreshGrid();
  EXPECT_EQ(std::string(w.AlarmGrid->Cells(2, 2).c_str()), "13.00");
  // Pressed once with nothing queued and once with a sound waiting; both must leave the slots
  // empty.
  w.XPButton4->Click();
  Alarm->QueueSound("x");
  w.XPButton4->Click();
  EXPECT_EQ(Alarm->BusySoundSlots(), 0);
  // The window is hidden, not destroyed, so w can still be read on the next line.
  w.XPButton3->Click();
  EXPECT_FALSE(w.Visible());
}

// The menus and the tool bar of the settings window, in their order, and what they do.
TEST_F(AlarmDialogsTest, TheSettingsMenusAndToolBarReachTheirCommands) {
  ShowAlarmSettings();
  TAlartfm& w = *AlarmSettingsWin;
  auto captions = [](TMenuItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; i < parent->Count(); ++i) out.push_back(parent->Items(i)->Caption().c_str());
    return out;
  };
  EXPECT_EQ(captions(w.MainMenu1->Items()), (std::vector<std::string>{"控制(&C)", "显示(&V)"}));
  EXPECT_EQ(captions(w.N1), (std::vector<std::string>{"报警记录(&W)", "-", "添加行(&A)", "删除行(&D)",
                                                       "清空列表(&E)", "-", "关闭(&C)"}));
  EXPECT_EQ(captions(w.N7), std::vector<std::string>{"工具栏(&T)"});
  std::vector<std::string> buttons;
  for (int i = 0; i < w.ToolBar1->ButtonCount(); ++i) {
    TToolButton* b = w.ToolBar1->Buttons(i);
    // A separator is written as "|", so the comparison covers its place as well as the order of
    // the buttons.
    buttons.push_back(b->Style() == tbsSeparator ? "|" : b->Caption().c_str());
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"添加", "修改", "删除", "|", "清空列表", "报警记录"}));

  EXPECT_TRUE(w.N8->Checked());
  EXPECT_TRUE(w.ToolBar1->Visible());
  w.N8->Click();
  EXPECT_FALSE(w.N8->Checked());
  EXPECT_FALSE(w.ToolBar1->Visible());
  w.N8->Click();
  EXPECT_TRUE(w.ToolBar1->Visible());

  Alarm->items = {Fired(Stk(kSH, 0), 0, 0), Fired(Stk(kSH, 1), 0, 0)};
  w.RefreshGrid();
  // Both the delete and the clear command ask first, so each click needs its own Yes.
  boxes.QueueAnswer(IDYES);
  w.N4->Click();
  EXPECT_EQ(Alarm->items.size(), 1u);
  boxes.QueueAnswer(IDYES);
  w.N5->Click();
  EXPECT_TRUE(Alarm->items.empty());
  w.tbToolBar1->Click();
  ASSERT_NE(AlarmListWin, nullptr);
  EXPECT_TRUE(AlarmListWin->Visible());
  // Hidden in between, so that the menu item has to show the list by itself and not profit from
  // the tool button's click.
  AlarmListWin->Hide();
  w.N9->Click();
  EXPECT_TRUE(AlarmListWin->Visible());
  w.N2->Click();
  EXPECT_FALSE(w.Visible());
}

// The factory is a plain function with a fixed parameter list, so the mode a new trend opens with
// reaches it through this variable.
bool g_newTrendsTick = false;
TChildView* MakeTrend(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                      PaneNode* node, int) {
  auto* v = new TUnbuiltView(c, node, h, d, a, kViewIntraday);
  if (g_newTrendsTick) v->Attr.modeBits |= kViewModeTick;
  return v;
}

// "查看走势" shows the fired instrument's trend, tick or minute as "闪电图优先" says, through the
// program's wiring.
TEST_F(AlarmDialogsTest, TheTrendOfAFiredItemFollowsTheTickFirstSwitch) {
  // Hooks() is shared by the whole program, so the table is copied here and written back at the
  // end.
  const MFrameHooks saved = Hooks();
  Hooks() = ProductionHooks();
  RegisterViewFactory(kViewIntraday, &MakeTrend);
  TMFrame* form = new TMFrame(nullptr);
  MFrame = form;
  struct Case {
    const char* name;
    bool tickFirst;
    bool trendOnPage;  // else a board pane is active and a new trend opens in it
    bool trendTick;    // the trend's mode before (a new trend's as it opens)
    bool tickAfter;
  };
  // The switch decides and the trend's earlier mode does not: a tick trend loses its bit when
  // minute comes first, a minute trend gains it when tick comes first. The last three rows have no
  // trend on the page, so the factory makes one and the switch then corrects its mode.
  const Case cases[] = {
      {"tick trend, minute first", false, true, true, false},
      {"minute trend, tick first", true, true, false, true},
      {"tick trend, tick first", true, true, true, true},
      {"new tick trend, minute first", false, false, true, false},
      {"new tick trend, tick first", true, false, true, true},
      {"new minute trend, tick first", true, false, false, false},
  };
  Alarm->items = {Fired(Stk(kSH, 1), ALARM_UP, 5)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->T1->SetChecked(c.tickFirst);
    // Set before the page is split, because the trend of the first three cases comes from the same
    // factory.
    g_newTrendsTick = c.trendTick;
    auto* page = new TMultiViewMain();
    SetMainViewContainer(page);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(c.trendOnPage ? kViewIntraday : kViewQuoteBoard, &a);
    TMultiViewChild* first = page->SplitPane(page->tree.Root(), &a, 2, 1.0f);
    ASSERT_NE(first, nullptr);
    // The command works from the active pane: a trend there is reused, a board there makes way for
    // a new trend.
    page->SetActiveChild(first);
    ShowAlarmList();
    AlarmListWin->AlarmGrid->SetRow(1);
    AlarmListWin->XPButton1Click();
    TMultiViewChild* trend = page->FindChildByType(kViewIntraday, true);
    ASSERT_NE(trend, nullptr);
    if (!c.trendOnPage) {
      EXPECT_EQ(trend->Attr.stk.AsInt(), Stk(kSH, 1).AsInt());
    }
    EXPECT_EQ((trend->Attr.modeBits & kViewModeTick) != 0, c.tickAfter);
    EXPECT_FALSE(AlarmListWin->Visible());
    // The container is detached before the page is deleted, or the global would keep pointing at
    // it.
    SetMainViewContainer(nullptr);
    delete page;
  }
  // The windows go before the form that their buttons reach, and MFrame is cleared before the form
  // is deleted.
  FreeAlarmWindows();
  MFrame = nullptr;
  delete form;
  RegisterViewFactory(kViewIntraday, nullptr);
  g_newTrendsTick = false;
  Hooks() = saved;
}

// "设置" runs the main window's command, which first offers to switch the alerts on.
TEST_F(AlarmDialogsTest, TheSettingsButtonAsksToSwitchTheAlertsOnFirst) {
  const MFrameHooks saved = Hooks();
  Hooks() = ProductionHooks();
  TMFrame* form = new TMFrame(nullptr);
  MFrame = form;
  // The menu check and the global switch both start off, and the Yes has to turn on both.
  form->O1->SetChecked(false);
  AlertsSwitchOn = false;
  ShowAlarmList();
  boxes.QueueAnswer(IDYES);
  AlarmListWin->XPButton2->Click();
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back().text, "预警功能已禁用。要启用吗?  ");
  EXPECT_TRUE(form->O1->Checked());
  EXPECT_TRUE(AlertsSwitchOn);
  EXPECT_FALSE(AlarmListWin->Visible());
  ASSERT_NE(AlarmSettingsWin, nullptr);
  EXPECT_TRUE(AlarmSettingsWin->Visible());
  FreeAlarmWindows();
  AlertsSwitchOn = false;
  MFrame = nullptr;
  delete form;
  Hooks() = saved;
}

TEST_F(AlarmDialogsTest, ApprovedLooks) {
  Alarm->items = {Fired(Stk(kSH, 0), ALARM_UP, 5), Fired(Stk(kZJ, 0), 0, 0)};
  MarketTable[kSH]->RealData[0].last = 1234;
  ShowAlarmSettings();
  ShowAlarmList();
  // A copy, so the extra current-volume limit shows in the editor picture but not in the two
  // grids.
  AlarmData x = Alarm->items[0];
  x.curVol = 20;
  TModifyAlert editor(nullptr, x);
  // The caption is set by hand because the editor is built here directly.
  editor.Label5->SetCaption(AlarmInstrumentCaption(x.stock).c_str());
  editor.Show();
  // Lets the windows paint before they are grabbed.
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(AlarmSettingsWin->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/alarm_settings.png"));
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(AlarmListWin->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/alarm_list.png"));
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(editor.Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/alarm_editor.png"));
}

}  // namespace
