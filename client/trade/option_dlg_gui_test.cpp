/*
 * Drives the dialog as a user would, through window messages, and checks what ends up in the ini
 * files, the contract table, the message boxes and the trade log. The fixture writes empty
 * settings and a five-contract table, loads the parameters and short-cut keys, and then a test
 * opens the dialog modelessly, acts on its controls and reads the results back. Parameters, table
 * and short-cut keys are program-wide state that the dialog reads and changes, so a test has to
 * set them up before opening it. The modal path is covered by a recording host, which operates the
 * dialog from inside the callback that announces the run.
 */
#include "client/trade/option_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/modal_flags.h"
#include "client/trade/trade_log.h"
#include "client/trade/trade_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/input.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/sound.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_lists.h"

using kwin::testing::Val;

namespace {

using trade_testing::TradeStateTest;

// The user's hand, as window messages.
void SetText(TWinControl* c, const char* text) {
  // WM_SETTEXT replaces the whole text and bypasses the keystroke filter of a digits-only edit, so
  // tests can also enter values that typing would not produce.
  SendMessageA(c->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
// The message is sent, not posted, so the handler has finished on return. An answer to a message
// box must therefore be queued before the call. On a check box this is a toggle, and the outcome
// depends on the state it started in.
void Press(TWinControl* c) { SendMessageA(c->Handle(), BM_CLICK, 0, 0); }
// A choice by one arrow key from the neighbouring item, which notifies the owner as a pick from
// the list does.
void Choose(TXPComboBox* c, int index) {
  // CB_SETCURSEL alone sends no notification, hence the detour by the neighbour: for index 3 it
  // selects 2 and presses Down, for index 0 it selects 1 and presses Up. The list needs at least
  // two items for index 0 to work.
  SendMessageA(c->Handle(), CB_SETCURSEL, index > 0 ? index - 1 : 1, 0);
  SendMessageA(c->Handle(), WM_KEYDOWN, index > 0 ? VK_DOWN : VK_UP, 0);
}
void ClickAt(TWinControl* c, int x, int y) {
  SendMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
// The list widget takes its clicks as mouse input.
void SelectRow(TXPListBox* list, int row) {
  // Taking the rectangle from the list keeps this right for rows of unequal height, such as the
  // low blank rows of the automatic stops.
  TRect r = list->ItemRect(row);
  ktest::Click(list->Handle(), r.left + 5, (r.top + r.bottom) / 2);
}
void SelectTab(TXPTabControl* tabs, int tab) {
  // The argument is a tab position, which differs from the page number once the hedge tab is
  // dropped.
  TRect r = tabs->TabRect(tab);
  ClickAt(tabs, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Tests that rewrite usersetting.ini put this in front of their own section, because writing the
// file replaces its whole content.
const char kVarietyByLetters[] = "[Parameter]\r\nSelectContractTwice=1\r\n";

class OptionDlgTest : public TradeStateTest {
 protected:
  void SetUp() override {
    TradeStateTest::SetUp();
    WriteAccountIni("");
    // Variety keys are the letters of the codes ("cu" for cu2601).
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", kVarietyByLetters));
    // The order fixes the row numbers used below: varieties cu, m and IF are rows 0, 1 and 2 of
    // the shared list. cu has three contracts, so a change by variety can be seen to reach several
    // table rows, while m and IF have one.
    std::vector<CContractInfo> rows = {Row("cu2601"), Row("cu2602"), Row("cu2603"), Row("m2605"),
                                       Row("IF2601")};
    for (CContractInfo& r : rows) r.defVol = 1;
    GetContractTable().Assign(rows);
    LoadTradingParams();
    LoadOptionShortcuts();
  }
  void TearDown() override {
    // The dialog goes first, while the state it works on is still in place.
    dlg.reset();
    GetTradeLogBook().CloseTradeLog();
    TradeStateTest::TearDown();
  }
  TOptionDlg* Open() {
    // The new dialog is built before the assignment destroys the previous one, so for a moment
    // both exist. A pointer from an earlier call is dangling afterwards.
    dlg = std::make_unique<TOptionDlg>(nullptr);
    dlg->Show();
    return dlg.get();
  }
  std::string Account(const char* section, const char* key) {
    char value[300] = {};
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value,
                             tree.WindowsPath(InvestorRel("Consign.ini")).c_str());
    return value;
  }
  std::string Shared(const char* key) {
    char value[32] = {};
    // The path is relative to the working directory korlan/bin, so this is the
    // korlan/cfg/Consign.ini that the tests write.
    GetPrivateProfileStringA("Script", key, "<none>", value, sizeof value, "..\\cfg\\Consign.ini");
    return value;
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    // Boxes accumulate until Clear, so the result lists the texts since then in the order shown.
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
  std::string LogText() {
    // Closing comes before reading so that the file is complete. A test that wants further events
    // logged has to open the log again, and with the same date, since the file name is fixed here.
    GetTradeLogBook().CloseTradeLog();
    return tree.ReadFile(InvestorRel("tradelog/20261215.phl"));
  }

  std::unique_ptr<TOptionDlg> dlg;
};

struct Key {
  const char* section;  // "shared" for SimpleUI of the seat's file
  const char* key;
  const char* value;
};

// OK writes parameters of several pages whatever tab is selected, which is why the first case, on
// tab 0, can also check the time-out and stop keys. A new case needs just a tab, an action and the
// keys it expects.
TEST_F(OptionDlgTest, EachTabWritesItsKeysOnOk) {
  struct Case {
    const char* what;
    int tab;
    std::function<void(TOptionDlg*)> act;
    std::vector<Key> keys;
  };
  // The first case fixes the starting state the others build on. SimpleUI and SyncContract are 1
  // there, so one press on their boxes leads to 0, while AutoAdjustPrice is 0 and its box has to
  // be ticked before a number counts.
  const std::vector<Case> cases = {
      {"interface: defaults as loaded", 0, [](TOptionDlg*) {},
       {{"shared", "SimpleUI", "1"}, {"Script", "DefaultPrice", "0"}, {"Script", "AutoAdjustPrice", "0"},
        {"Script", "SyncContract", "1"}, {"Script", "TimeOut", "5"}, {"Script", "ReInputOrder", "1"},
        {"Script", "StopTrigger", "2"}, {"Script", "FocusInputOrder", "<none>"},
        {"Script", "PriceOffsetReInOrder", "0"}, {"Config", "ExpressOrder", "0"},
        {"Script", "DealSound", ".\\成交.wav"}}},
      {"interface: changed", 0,
       [](TOptionDlg* d) {
         Press(d->KeyboardEntry);
         Choose(d->DefaultPrice, 1);
         Press(d->AutoAdjustCheck);
         SetText(d->AutoAdjustEdit, "7");
         Press(d->SyncContract);
         Press(d->DirectCancel);
         Press(d->ResetToOpen);
         Press(d->ExpressOrder);
         Press(d->PlayDealSound);
         SetText(d->DealSound, ".\\fill.wav");
         Press(d->AutoLockCheck);
         SetText(d->AutoLockEdit, "15");
       },
       {{"shared", "SimpleUI", "0"}, {"Script", "DefaultPrice", "1"}, {"Script", "AutoAdjustPrice", "7"},
        {"Script", "SyncContract", "0"}, {"Script", "DirectCancelOrder", "0"},
        {"Script", "ResetToOpen", "0"}, {"Config", "ExpressOrder", "1"},
        {"Script", "PlayDealSound", "1"}, {"Script", "DealSound", ".\\fill.wav"},
        {"Script", "AutoLockSystem", "15"}}},
      {"interface: typed values beyond the spin range are clamped", 0,
       [](TOptionDlg* d) {
         // 99 is beyond the spin's upper end and is stored as 20.
         Press(d->AutoAdjustCheck);
         SetText(d->AutoAdjustEdit, "99");
       },
       {{"Script", "AutoAdjustPrice", "20"}}},
      {"quick operations", 1,
       [](TOptionDlg* d) {
         Press(d->PriceOffsetCheck);
         SetText(d->PriceOffsetEdit, "3");
         // Both lines share the key TimeOut for the seconds, and ReInputOrder says which line is
         // meant. Ticking the first line with 9 seconds gives 9 and 0; the default, the second
         // line with 5 seconds, gives 5 and 1.
         Press(d->TimeOutCheck[0]);  // unchecks the second line, checked by default
         SetText(d->TimeOutEdit[0], "9");
       },
       {{"Script", "PriceOffset", "3"}, {"Script", "TimeOut", "9"}, {"Script", "ReInputOrder", "0"},
        {"Script", "PriceOffsetS", "0"}}},
      {"quick operations: no time-out", 1, [](TOptionDlg* d) { Press(d->TimeOutCheck[1]); },
       {{"Script", "TimeOut", "0"}, {"Script", "ReInputOrder", "0"}}},
      {"stops", 2,
       [](TOptionDlg* d) {
         // Index 0 is the stop-loss or buy side and index 1 the take-profit or sell side. The
         // untouched halves are checked as well: StopPPrice and PriceOffsetSSell stay 0, so a
         // mix-up of the indexes would show.
         SetText(d->TriggerEdit[0], "4");
         Choose(d->TriggerMethod[1], 0);
         Choose(d->StopPrice[0], 3);
         Press(d->StopOffsetCheck[0]);
         SetText(d->StopOffsetEdit[0], "2");
         Press(d->StopTimeOutCheck[0]);
         SetText(d->StopTimeOutEdit[0], "6");
         Choose(d->StopExpired, 0);
       },
       {{"Script", "StopTrigger", "4"}, {"Script", "StopTriggerMethodP", "0"},
        {"Script", "StopLPrice", "3"}, {"Script", "StopPPrice", "0"}, {"Script", "PriceOffsetS", "2"},
        {"Script", "PriceOffsetSSell", "0"}, {"Script", "TimeOutS", "6"},
        {"Script", "ReInputOrderS", "0"}, {"Script", "StopExpiredDefault", "0"}}},
      {"stops: no opposite price leaves no adjustment", 2,
       [](TOptionDlg* d) {
         // The adjustment of 4 is entered while both stop prices are still at choice 0. Moving
         // them to 1 and 2 must then drop it, so 0 is stored. In the case before, the take-profit
         // price stayed at 0 and the adjustment of 2 was kept.
         Press(d->StopOffsetCheck[1]);
         SetText(d->StopOffsetEdit[1], "4");
         Choose(d->StopPrice[0], 1);
         Choose(d->StopPrice[1], 2);
       },
       {{"Script", "StopLPrice", "1"}, {"Script", "StopPPrice", "2"}, {"Script", "PriceOffsetSSell", "0"}}},
      {"automatic stops: OK saves the selected row", 3,
       [](TOptionDlg* d) {
         // The modify button is not pressed here, so it is OK that has to save the edits, and for
         // the selected side alone: the buy key of cu stays absent.
         SelectRow(d->AutoStopList, 1);  // cu, sell
         SetText(d->AutoStopEdit[0], "10");
         SetText(d->AutoStopEdit[1], "20");
         SetText(d->AutoStopEdit[2], "5");
       },
       {{"AutoSellStop", "cu", "10,20,5"}, {"AutoBuyStop", "cu", "<none>"}}},
      {"default open volume", 4,
       [](TOptionDlg* d) {
         SelectRow(d->SharedList, 1);  // m
         SetText(d->DefaultEdit, "3");
         Press(d->DefaultModify);
       },
       {{"DefVol", "m", "3"}, {"DefVol", "cu", "<none>"}}},
      {"default close volume", 5,
       [](TOptionDlg* d) {
         SelectRow(d->SharedList, 0);
         SetText(d->DefaultEdit, "2");
         Press(d->DefaultModify);
       },
       {{"DefCloseVol", "cu", "2"}}},
      {"default hedge", 6,
       [](TOptionDlg* d) {
         // The stored number is the index of the choice, so the third item is written as 2.
         SelectRow(d->SharedList, 2);  // IF offers arbitrage too
         ASSERT_EQ(d->HedgeChoice->Items()->Count(), 3);
         Choose(d->HedgeChoice, 2);
         Press(d->DefaultModify);
       },
       {{"DefaultHeage", "IF", "2"}}},
      {"short codes", 7,
       [](TOptionDlg* d) {
         // Typed letters keep their case in the file, and the first code goes to the key sc1.
         SetText(d->ShortKeyEdit, "ab");
         SetText(d->ShortCodeEdit, "cu2601");
         Press(d->ShortAdd);
         EXPECT_EQ(d->SharedList->Count(), 1);
       },
       {{"ShortCut", "sc1", "ab,cu2601"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), ""));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Consign.ini", ""));
    // The parameters outlive the dialog, so they go back to their defaults before it loads them.
    // The loop does not reset the contract table, so volumes and stops set by one case are still
    // there in the next.
    GetTradingParams() = TradingParams();
    TOptionDlg* d = Open();
    SelectTab(d->XPTabControl1, c.tab);
    // Tab and page numbers agree here because the hedge tab is shown.
    ASSERT_EQ(d->Page(), c.tab);
    c.act(d);
    Press(d->OkButton);
    EXPECT_EQ(d->ModalResult(), mrOk);
    for (const Key& k : c.keys) {
      SCOPED_TRACE(k.key);
      EXPECT_EQ(std::string(k.section) == "shared" ? Shared(k.key) : Account(k.section, k.key), k.value);
    }
  }
  // The hidden key page keeps the slots; OK stores the fixed values beside them.
  char key = 0;
  // Starting at -1 proves that the call below fills the value in.
  int value = -1;
  GetOptionShortcut(kShortcutCancelAll, &key, &value);
  EXPECT_EQ(value, 1);
  GetOptionShortcut(kShortcutSellAtAsk, &key, &value);
  EXPECT_EQ(key, '4');
}

// The opener's side: the modal run under the main window's flags, the layout and price handed
// over after OK, event 3004 either way, and nothing written on cancel.
class RecordingHost : public TOptionDlgHost {
 public:
  explicit RecordingHost(bool ok) : ok_(ok) {}
  // The run does not hand out its dialog, so the start callback finds it among the screen's forms
  // and operates it there, before the modal loop takes messages.
  void SetModalFlags(bool shown) override {
    flags.push_back(shown);
    // False means that at least one of the two flags is off; the test checks separately that both
    // are off after the run.
    programFlags.push_back(ModalDialogOpen && ModalDialogShowing);
    if (!shown) return;
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* d = dynamic_cast<TOptionDlg*>(Screen->Forms(i))) {
        SetText(d->PriceOffsetEdit, "8");
        Press(d->PriceOffsetCheck);
        Press(d->LayoutSideBySide);  // written at once
        // Posted, unlike the other input, so that the click waits in the queue until the modal
        // loop fetches it. A sent click would be handled before the loop had begun.
        PostMessageA((ok_ ? d->OkButton : d->CancelButton)->Handle(), BM_CLICK, 0, 0);
      }
  }
  // The vector stays empty unless this is called, which is how the cancel run proves that no
  // layout was handed over.
  void ApplyLayout(int left, int layout1, int layout2) override { layout = {left, layout1, layout2}; }
  void ApplyDefaultPrice(int price) override { defaultPrice = price; }

  std::vector<bool> flags;
  std::vector<bool> programFlags;  // the program-wide pair as each call saw it
  std::vector<int> layout;
  // Differs from the 0 that is expected after OK, so a missing call is noticed.
  int defaultPrice = -1;

 private:
  bool ok_;
};

TEST_F(OptionDlgTest, ModalRunUnderTheMainWindowsFlags) {
  // Both runs log into this one file, so two events are expected at the end.
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  {
    RecordingHost cancel(false);
    EXPECT_EQ(RunTradeOptionDialog(nullptr, cancel), mrCancel);
    EXPECT_EQ(cancel.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(cancel.programFlags, (std::vector<bool>{true, false}));
    EXPECT_TRUE(cancel.layout.empty());
    EXPECT_EQ(Account("Script", "PriceOffset"), "<none>");  // cancel writes no parameter
    // The layout choice is written when it is made, so it survives the cancel although PriceOffset
    // is not written.
    EXPECT_EQ(Account("UI", "Left"), "1");
  }
  {
    RecordingHost ok(true);
    EXPECT_EQ(RunTradeOptionDialog(nullptr, ok), mrOk);
    EXPECT_EQ(ok.programFlags, (std::vector<bool>{true, false}));
    EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
    // Left is 1 for side by side, followed by the panes' unchanged choices 0 and 1.
    EXPECT_EQ(ok.layout, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(ok.defaultPrice, 0);
    EXPECT_EQ(Account("Script", "PriceOffset"), "8");
  }
  const std::string log = LogText();
  size_t first = log.find("3004|");
  ASSERT_NE(first, std::string::npos) << log;
  // Searching on from just behind the first hit finds the second run's event.
  EXPECT_NE(log.find("3004|", first + 1), std::string::npos) << log;
}

TEST_F(OptionDlgTest, PlayButtonPlaysTheFillSound) {
  // The file goes to the working directory, which is where ".\\fill.wav" points.
  ASSERT_TRUE(tree.WriteFile("korlan/bin/fill.wav", "RIFF"));
  kwin::testing::SoundRecorder sounds;
  TOptionDlg* d = Open();
  SetText(d->DealSound, ".\\fill.wav");
  Press(d->PlayButton);
  auto plays = sounds.Plays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].sound, ".\\fill.wav");
  // SND_ASYNC lets the call return at once, so the dialog is not blocked while the sound plays.
  EXPECT_EQ(plays[0].flags, static_cast<DWORD>(SND_FILENAME | SND_ASYNC));
  EXPECT_TRUE(boxes.Boxes().empty());

  SetText(d->DealSound, ".\\none.wav");
  Press(d->PlayButton);
  EXPECT_EQ(sounds.Plays().size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的声音文件不存在。  "});
  SetText(d->DealSound, "");
  // An empty name is passed over silently: the counts stay at the one play and the one box from
  // the steps above.
  Press(d->PlayButton);
  EXPECT_EQ(sounds.Plays().size(), 1u);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(OptionDlgTest, HelpOpensOnlyWebAddresses) {
  struct Case {
    const char* setting;
    int tab;
    const char* opened;  // nullptr: refused with the box
  };
  // The anchor added to the address depends on the page: #option1 on page 0, #option2 on page 2,
  // none on page 3 and #autostop on page 7. A file address, a relative path and an empty setting
  // open nothing.
  const Case cases[] = {
      {"http://help.example.com/trade.htm", 0, "http://help.example.com/trade.htm#option1"},
      {"https://help.example.com/trade.htm", 2, "https://help.example.com/trade.htm#option2"},
      {"https://help.example.com/trade.htm", 3, "https://help.example.com/trade.htm"},
      {"https://help.example.com/trade.htm", 7, "https://help.example.com/trade.htm#autostop"},
      {"file:///etc/passwd", 0, nullptr},
      {"..\\cfg\\help.htm", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    boxes.Clear();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", std::string(kVarietyByLetters) + "[Trade]\r\nOptionHelpUrl=" + c.setting + "\r\n"));
    kwin::testing::ShellRecorder shell;
    TOptionDlg* d = Open();
    SelectTab(d->XPTabControl1, c.tab);
    // A label has no window of its own, so the click goes to the form at the label's position.
    ktest::Click(d->Handle(), d->HelpLink->Left() + 4, d->HelpLink->Top() + 4);
    if (c.opened) {
      EXPECT_EQ(shell.Opened(), std::vector<std::string>{c.opened});
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      EXPECT_TRUE(shell.Opened().empty());
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法启动浏览器。  "});
    }
  }
}

TEST_F(OptionDlgTest, AutomaticStopsByVarietyAndSide) {
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  TOptionDlg* d = Open();
  SelectTab(d->XPTabControl1, 3);
  // Four rows per variety: buy, sell and two blank ones, kept low.
  ASSERT_EQ(d->AutoStopList->Count(), 12);
  EXPECT_EQ(d->AutoStopList->ItemRect(1).Height(), 16);
  EXPECT_LT(d->AutoStopList->ItemRect(2).Height() + d->AutoStopList->ItemRect(3).Height(), 16);
  // Leaves the row selected and returns after the modify handler has run, so files, table and
  // boxes can be checked straight away.
  auto modify = [&](int row, const char* loss, const char* take, const char* trail) {
    SelectRow(d->AutoStopList, row);
    SetText(d->AutoStopEdit[0], loss);
    SetText(d->AutoStopEdit[1], take);
    SetText(d->AutoStopEdit[2], trail);
    Press(d->AutoStopModify);
  };
  // A trailing stop of 5 with a stop-loss of 0 is refused, and nothing may be written.
  modify(0, "0", "0", "5");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"浮动止损必须与止损配合使用，请填写止损数值。  "});
  EXPECT_EQ(Account("AutoBuyStop", "cu"), "<none>");
  boxes.Clear();
  modify(2, "1", "1", "1");  // a blank row
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择商品。  "});

  modify(0, "8", "12", "3");
  EXPECT_EQ(Account("AutoBuyStop", "cu"), "8,12,3");
  // The first three table rows are the cu contracts, and the change must reach them all. Index 0
  // is buy and index 1 sell, which has to stay 0.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Val(GetContractTable()[i].autoStopLoss[0]), 8u);
    EXPECT_EQ(Val(GetContractTable()[i].autoTrailing[0]), 3u);
    EXPECT_EQ(Val(GetContractTable()[i].autoStopLoss[1]), 0u);
  }
  // Row 5 is 4 * 1 + 1: the second variety, second line.
  modify(5, "4", "0", "0");  // m, sell: a single contract
  EXPECT_EQ(Account("AutoSellStop", "m"), "4,0,0");
  EXPECT_EQ(Val(GetContractTable()[3].autoStopLoss[1]), 4u);
  std::string log = LogText();
  EXPECT_NE(log.find("3018|cu|2|8|12|3"), std::string::npos) << log;
  // The change of m is expected to leave no such event, unlike the change of cu.
  EXPECT_EQ(log.find("3018|m|"), std::string::npos) << log;

  // Reading the log closed it, so it is opened again for the steps that follow.
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  boxes.QueueAnswer(IDYES);
  Press(d->ResetButton);
  // The reset writes zeros for both sides, even for IF, which had no stops set.
  EXPECT_EQ(Account("AutoBuyStop", "cu"), "0,0,0");
  EXPECT_EQ(Account("AutoSellStop", "IF"), "0,0,0");
  EXPECT_EQ(Val(GetContractTable()[0].autoStopLoss[0]), 0u);
  // After the rebuild the second variety's rows still tell buy from sell.
  ASSERT_EQ(d->AutoStopList->Count(), 12);
  modify(5, "6", "0", "0");
  EXPECT_EQ(Account("AutoSellStop", "m"), "6,0,0");
  EXPECT_EQ(Account("AutoBuyStop", "m"), "0,0,0");
}

TEST_F(OptionDlgTest, TimeOutLinesShowTheSecondsAndTickTheChosenLine) {
  // Zero seconds means that neither line is ticked, whatever the second member says, and the edits
  // then show 5.
  struct Case {
    int seconds;
    bool again;
    bool ticked[2];
    const char* shown;
  };
  const Case cases[] = {
      {9, false, {true, false}, "9"},
      {9, true, {false, true}, "9"},
      {0, true, {false, false}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " " << c.again);
    TradingParams& v = GetTradingParams();
    // Order and stop time-outs get the same values so that one loop can check both pairs of lines.
    // This has to happen before Open, since the dialog takes its values from these parameters.
    v.TimeOut = v.TimeOutS = c.seconds;
    v.ReInputOrder = v.ReInputOrderS = c.again;
    TOptionDlg* d = Open();
    for (int i = 0; i < 2; ++i) {
      for (auto [check, edit] : {std::pair{d->TimeOutCheck[i], d->TimeOutEdit[i]},
                                 std::pair{d->StopTimeOutCheck[i], d->StopTimeOutEdit[i]}}) {
        EXPECT_EQ(check->Checked(), c.ticked[i]) << i;
        EXPECT_EQ(edit->Enabled(), c.ticked[i]) << i;
        // Both edits show the stored seconds, also the one whose line is unticked and disabled.
        EXPECT_EQ(edit->Text(), c.shown) << i;
      }
    }
  }
  // Ticking the first line keeps its seconds and unticks the second, whose edit goes back to 5.
  GetTradingParams().TimeOut = 9;
  GetTradingParams().ReInputOrder = true;
  TOptionDlg* d = Open();
  Press(d->TimeOutCheck[0]);
  EXPECT_FALSE(d->TimeOutCheck[1]->Checked());
  EXPECT_TRUE(d->TimeOutEdit[0]->Enabled());
  EXPECT_EQ(d->TimeOutEdit[0]->Text(), "9");
  EXPECT_EQ(d->TimeOutEdit[1]->Text(), "5");
  Press(d->OkButton);
  EXPECT_EQ(Account("Script", "TimeOut"), "9");
  EXPECT_EQ(Account("Script", "ReInputOrder"), "0");
}

TEST_F(OptionDlgTest, ResetOfTheDefaultsAsksFirst) {
  // Starts at 4 so that a reset to 1 can be told from no change.
  for (CContractInfo* r = GetContractTable().GetData(); r != GetContractTable().GetData() + 5; ++r) r->defVol = 4;
  TOptionDlg* d = Open();
  SelectTab(d->XPTabControl1, 4);
  EXPECT_TRUE(d->ResetButton->Visible());
  Press(d->ResetButton);  // answered no
  EXPECT_EQ(Val(GetContractTable()[0].defVol), 4);
  EXPECT_EQ(Account("DefVol", "cu"), "<none>");
  boxes.QueueAnswer(IDYES);
  Press(d->ResetButton);
  EXPECT_EQ(Val(GetContractTable()[4].defVol), 1);
  EXPECT_EQ(Account("DefVol", "IF"), "1");
  // One key per variety, written in the table's order.
  const std::string file = tree.ReadFile(InvestorRel("Consign.ini"));
  // npos is the largest value, so the two order checks together with the npos check on the last
  // key also prove that the first two keys were found.
  const size_t cu = file.find("cu=1"), m = file.find("m=1"), ifKey = file.find("IF=1");
  ASSERT_NE(ifKey, std::string::npos) << file;
  EXPECT_LT(cu, m) << file;
  EXPECT_LT(m, ifKey) << file;
  // The refused press showed a box too, so the confirmed one is the second.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "将所有品种的默认开仓手数恢复为 1，是否确认？  ");
  EXPECT_EQ(boxes.Boxes()[1].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  SelectTab(d->XPTabControl1, 7);
  EXPECT_FALSE(d->ResetButton->Visible());
}

TEST_F(OptionDlgTest, LayoutPanesMustDiffer) {
  TOptionDlg* d = Open();
  Choose(d->Layout1, 2);
  EXPECT_EQ(Account("UI", "LayOut1"), "2");
  // The first pane already shows choice 2, so this pick is refused, and both the control and the
  // file must end at 1.
  Choose(d->Layout2, 2);  // pane 1's list
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请选择不同的版面!"});
  EXPECT_EQ(d->Layout2->ItemIndex(), 1);
  EXPECT_EQ(Account("UI", "LayOut2"), "1");
  Press(d->LayoutSideBySide);
  EXPECT_EQ(Account("UI", "Left"), "1");
}

TEST_F(OptionDlgTest, SpeculationOnlyDropsTheHedgeTab) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", std::string(kVarietyByLetters) + "[Trade]\r\nOnlySpeculation=1\r\n"));
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[ShortCut]\r\nsc1=AB,cu2601\r\n"));
  // The codes were written after the fixture's set-up, so they have to be loaded before the dialog
  // fills its list.
  LoadShortContractNames();
  TOptionDlg* d = Open();
  ASSERT_EQ(d->XPTabControl1->TabCount(), 7);
  EXPECT_EQ(d->XPTabControl1->Tabs()->Strings(6), "快捷键");
  // Without the hedge tab the last tab is at position 6 but still stands for page 7, so code that
  // needs the page has to ask Page().
  SelectTab(d->XPTabControl1, 6);
  EXPECT_EQ(d->Page(), TOptionDlg::kPageShortCodes);
  ASSERT_EQ(d->SharedList->Count(), 1);
  EXPECT_EQ(d->SharedList->Items()->Strings(0), "AB = cu2601");
  // A code that exists in other letter case is changed, not added.
  SetText(d->ShortKeyEdit, "ab");
  EXPECT_EQ(d->ShortAdd->Caption(), "修改");
  SetText(d->ShortKeyEdit, "abc");
  EXPECT_EQ(d->ShortAdd->Caption(), "添加");
}

TEST_F(OptionDlgTest, NumericEditsTakeDigitsOnly) {
  TOptionDlg* d = Open();
  for (TXPEdit* e : {d->AutoLockEdit, d->PriceOffsetEdit, d->TriggerEdit[0], d->AutoStopEdit[2], d->DefaultEdit}) {
    EXPECT_TRUE(GetWindowLongPtrA(e->Handle(), GWL_STYLE) & ES_NUMBER);
  }
  EXPECT_FALSE(GetWindowLongPtrA(d->DealSound->Handle(), GWL_STYLE) & ES_NUMBER);
  Press(d->AutoLockCheck);
  SetText(d->AutoLockEdit, "");
  // Sent as keystrokes, so the digits-only style applies: "a1b2" leaves "12".
  ktest::TypeText(d->AutoLockEdit->Handle(), "a1b2");
  EXPECT_EQ(d->AutoLockEdit->Text(), "12");
}

TEST_F(OptionDlgTest, QuickOrderKeysAreOneLetterOrDigitWithoutClashes) {
  TOptionDlg* d = Open();
  // Clears the boxes first, so a check after the call sees the messages of that call alone.
  // Characters go in one by one as WM_CHAR, which reaches the edits although their page is hidden.
  auto type = [&](int slot, const char* text) {
    boxes.Clear();
    for (const char* c = text; *c; ++c)
      SendMessageA(d->KeyEdits[static_cast<size_t>(slot)]->Handle(), WM_CHAR, static_cast<unsigned char>(*c), 0);
    return d->KeyEdits[static_cast<size_t>(slot)]->Text();
  };
  // The default slots: buy 1, sell 3, open 1, close 3, close today 2, the four price keys 1 to 4.
  EXPECT_EQ(type(kShortcutCancelAll, "x"), "X");
  EXPECT_EQ(type(kShortcutCancelAll, "y"), "Y");  // the new key replaces the old one
  // A character that is neither letter nor digit leaves the old key standing, whereas a clash, as
  // in the next calls, empties the edit.
  EXPECT_EQ(type(kShortcutCancelAll, "#"), "Y");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"快捷键只能为字母或数字。  "});
  EXPECT_EQ(type(kShortcutCloseAll, "2"), "");  // the key of "买价买进"
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与其它快捷键冲突，请重新指定。  "});
  // Sell clashes with buy on 1, although open also has 1 by default without a complaint: keys are
  // compared within groups of slots, not across the whole set.
  EXPECT_EQ(type(kShortcutSell, "1"), "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"买入、卖出快捷键冲突。  "});
  EXPECT_EQ(type(kShortcutCloseToday, "1"), "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与开仓快捷键有冲突。  "});
  EXPECT_EQ(type(kShortcutOpen, "3"), "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"指定的快捷键与转让快捷键有冲突。  "});
  Press(d->OkButton);
  char key = 0;
  int value = 0;
  GetOptionShortcut(kShortcutCancelAll, &key, &value);
  EXPECT_EQ(key, 'Y');
  GetOptionShortcut(kShortcutOpen, &key, &value);
  // The slot emptied by the refused 3 is stored as no key; its former 1 does not come back.
  EXPECT_EQ(key, 0);
}

}  // namespace
