// The stop-loss and take-profit form driven as a user drives it: clicks on the cells open the
// editors, typed text and clicks elsewhere close them, the buttons and the wheel, the posted
// warnings, and the modal run from the position list with the engine working meanwhile.
#include "client/trade/stop_order_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/trade/order_engine_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/profile.h"

namespace {

using engine_testing::EngineTest;
using engine_testing::kAg;
using engine_testing::kCu;
using Column = StopOrderDialogState::Column;

// Lets a test set which row counts as selected before it calls `XPButton31Click`; -1 means that no
// row is selected.
class SelectingList : public engine_testing::RecordingList {
 public:
  int SelectedRow() override { return selected; }
  int selected = -1;
};

// Counts the focus requests, so a test can tell a refused opening, which gives the focus to the
// trade panel, from a finished dialog, which gives it to the order entry.
class CountingPanel : public TradePanelFocus {
 public:
  void RefocusOrderEntry() override { ++orderEntry; }
  void RefocusTradePanel() override { ++tradePanel; }
  int orderEntry = 0, tradePanel = 0;
};

// Finds the dialog that `XPButton31Click` creates by itself, which the fixture holds no pointer
// to. It returns null until that form exists, so the timer scripts call it on each tick until it
// succeeds.
TSetStopOrderDlg* OpenForm() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* f = dynamic_cast<TSetStopOrderDlg*>(Screen->Forms(i))) return f;
  return nullptr;
}

// cu2602: tick 0.5, one decimal, last 100.
class StopFormTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Application->Initialize();
    GetTradingParams().StopExpiredDefault = 0;
    GetTradingParams().StopTrigger = 1;
    GetTradingParams().StopTriggerP = 1;
    // The price checks in the tests below are measured against this last price of 100; tests that
    // move the quote put it back themselves where the next case needs it.
    SetQuote(kCu, 100, 100, 100.5, false);
    SetPositionListView(&rows);
    SetTradePanelFocus(&panel);
  }
  void TearDown() override {
    // The form and its state go before the base class takes down the engine they work with, and
    // the panel pointer is withdrawn because `panel` dies with the fixture.
    Close();
    SetTradePanelFocus(nullptr);
    EngineTest::TearDown();
  }

  // Replaces any form opened before, so a reference returned by an earlier call must not be used
  // after the next one. The state is made first because the form keeps a reference to it. The form
  // is shown non-modally, which lets the test body go on driving it.
  TSetStopOrderDlg& Open(InvestorPosition_Lite* p) {
    Close();
    state = std::make_unique<StopOrderDialogState>(p);
    form = std::make_unique<TSetStopOrderDlg>(nullptr, *state);
    form->Show();
    ktest::Pump(20);
    active = form.get();
    return *form;
  }
  // The form is destroyed before the state it refers to, and `active` is cleared first so that no
  // helper keeps a pointer to a form that is gone.
  void Close() {
    active = nullptr;
    form.reset();
    state.reset();
  }

  // A click on a row's cell; the editor opens once the posted message is served.
  void ClickCell(int row, int column) {
    RECT r{};
    // A fatal assertion returns from this helper only; the calling test carries on and may report
    // follow-up failures.
    ASSERT_TRUE(ListView_GetSubItemRect(active->XPListView1->Handle(), row, column, LVIR_BOUNDS, &r));
    ktest::Click(active->XPListView1->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ktest::Pump(20);
  }
  // A click on the list below its rows: the editors close.
  void ClickBelowRows() {
    // Four pixels above the bottom edge is an empty spot only while the rows do not fill the list,
    // so this helper suits tests with few rows.
    ktest::Click(active->XPListView1->Handle(), 200, active->XPListView1->ClientHeight() - 4);
    ktest::Pump(20);
  }
  void Type(TWinControl* editor, const char* text) {
    ASSERT_TRUE(editor->Visible());
    // Opening an editor must also move the focus into it; typing that went straight to the handle
    // would otherwise hide a missing focus change.
    ASSERT_EQ(GetFocus(), editor->Handle());
    ktest::TypeText(editor->Handle(), text);
  }
  // Column 0 is the item's caption and column n is sub-item n - 1. The text for a missing row
  // differs from an empty cell, so a comparison with "" fails when the row itself is gone.
  std::string Cell(int row, int column) {
    TListItem* item = active->XPListView1->Items()->Item(row);
    if (!item) return "(no row)";
    return column == 0 ? item->Caption().c_str() : item->SubItems()->Strings(column - 1).c_str();
  }
  // Joins the volume cells from top to bottom, so "2 3" checks the number of rows, their order and
  // their volumes in one comparison.
  std::string Volumes() {
    std::string s;
    for (int r = 0; r < active->XPListView1->Items()->Count(); ++r)
      s += (s.empty() ? "" : " ") + Cell(r, Column::kVolume);
    return s;
  }
  // Empties the recorder as it reads, so each call returns just the boxes shown since the previous
  // one. Calling it twice for the same event gives an empty list the second time.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.caption + "|" + b.text);
    boxes.Clear();
    return texts;
  }
  // Clicks a control of the form in its middle.
  static void Press(TWinControl* c) {
    ktest::Click(c->Handle(), c->Width() / 2, c->Height() / 2);
    ktest::Pump(20);
  }

  SelectingList rows;
  CountingPanel panel;
  // Declared before `form`, since members are destroyed in reverse order and the form must not
  // outlive the state it refers to.
  std::unique_ptr<StopOrderDialogState> state;
  std::unique_ptr<TSetStopOrderDlg> form;
  TSetStopOrderDlg* active = nullptr;  // the form the helpers act on
};

// The caption and separator as `BoxTexts` joins them, ready to be followed by a warning's text.
const std::string kWarn = "警告|";

TEST_F(StopFormTest, OpensWithTheHoldingsRowsAndTheQuantityModes) {
  TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, '2', 5));
  EXPECT_EQ(f.ClientWidth(), 434);
  EXPECT_EQ(f.ClientHeight(), 373);
  EXPECT_STREQ(f.Caption().c_str(), "止损止盈设置");
  EXPECT_STREQ(f.Label1->Caption().c_str(), "为 cu2602 （买入,投机）设置止损止盈。");
  EXPECT_TRUE(f.XPRadioButton1->Checked());
  EXPECT_EQ(Volumes(), "5");
  EXPECT_EQ(Cell(0, Column::kValidity), "永久");
  // The header's own procedure is replaced; its messages still reach the header, and it paints
  // in the pack's flat style (white, one frame-coloured line at the bottom).
  HWND header = ListView_GetHeader(f.XPListView1->Handle());
  EXPECT_NE(GetWindowLongPtrA(header, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TXPListView::NewHeadCtrlProc));
  EXPECT_EQ(Header_GetItemCount(header), 6);
  RECT hr{};
  GetClientRect(header, &hr);
  ktest::Image look = ktest::Grab(header);
  // Both samples lie three pixels in from the right edge: the bottom pixel row must show the frame
  // line and a pixel near the top the white background.
  EXPECT_EQ(look.At(hr.right - 3, hr.bottom - 1), xpc::kFlatFrame);
  EXPECT_EQ(look.At(hr.right - 3, 2), RGB(255, 255, 255));
  for (TControl* editor : std::initializer_list<TControl*>{f.XPEdit1, f.XPPriceEdit1, f.XPPriceEdit2,
                                                           f.XPPriceEdit3, f.XPComboBox1, f.XPUpDown1})
    EXPECT_FALSE(editor->Visible());
  // The second button goes first because the first is already checked on opening, and clicking
  // that one would prove nothing. A holding of 5 splits into five rows of 1, then returns to a
  // single row of 5.
  struct {
    TXPRadioButton* button;
    const char* volumes;
  } modes[] = {{f.XPRadioButton2, "1 1 1 1 1"}, {f.XPRadioButton1, "5"}, {f.XPRadioButton3, "5"}};
  for (const auto& m : modes) {
    Press(m.button);
    EXPECT_TRUE(m.button->Checked());
    EXPECT_EQ(Volumes(), m.volumes) << m.button->Caption().c_str();
  }
}

TEST_F(StopFormTest, InPlaceEditorsTypedAndLeft) {
  struct Case {
    const char* what;
    char direction;
    int column;
    const char* typed;
    const char* cell;
    std::vector<std::string> boxes;
  };
  // The limits are strict: with the last price at 100, a long stop of 100 is refused and its cell
  // stays empty, while 99.5, one tick lower, is kept. A short holding mirrors this. Accepted
  // prices are shown with one decimal, so 101 becomes "101.0".
  const Case cases[] = {
      {"long stop at last", '2', Column::kStop, "100", "", {kWarn + "止损价必须低于该商品的最新价，请重新设置。  "}},
      {"long stop below", '2', Column::kStop, "99.5", "99.5", {}},
      {"long take at last", '2', Column::kTake, "100", "", {kWarn + "止盈价必须高于该商品的最新价，请重新设置。  "}},
      {"long take above", '2', Column::kTake, "101", "101.0", {}},
      {"short stop at last", '3', Column::kStop, "100", "", {kWarn + "止损价必须高于该商品的最新价，请重新设置。  "}},
      {"short stop above", '3', Column::kStop, "100.5", "100.5", {}},
      {"short take at last", '3', Column::kTake, "100", "", {kWarn + "止盈价必须低于该商品的最新价，请重新设置。  "}},
      {"trailing distance without a stop stays hidden", '2', Column::kTrail, "1", "", {}},
      {"volume split", '2', Column::kVolume, "2", "2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetTradeLists().positions.Clear();
    TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, c.direction, 5));
    ClickCell(0, c.column);
    // The cast on the first branch gives the whole conditional the type `TWinControl*`, as the
    // volume editor and the price editors are different classes.
    TWinControl* editor = c.column == Column::kVolume ? static_cast<TWinControl*>(f.XPEdit1)
                          : c.column == Column::kStop ? f.XPPriceEdit1
                          : c.column == Column::kTrail ? f.XPPriceEdit2
                                                       : f.XPPriceEdit3;
    Type(editor, c.typed);
    ClickBelowRows();
    EXPECT_FALSE(editor->Visible());
    EXPECT_EQ(Cell(0, c.column), c.cell);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
  // The split volume: the rest becomes a blank row; the up-down stops at what the rows with
  // prices leave of the holding.
  EXPECT_EQ(Volumes(), "2 3");
  // Works on the form left open by the last case, whose holding of 5 is now split into 2 and 3.
  // The stop typed here gives row 0 a price, and the click on row 1 leaves the editor so that the
  // price is taken over.
  ClickCell(0, Column::kStop);
  Type(form->XPPriceEdit1, "99");
  ClickCell(1, Column::kVolume);
  // Row 0 has a price and so keeps its 2 lots, which leaves row 1 at most 5 - 2 = 3.
  EXPECT_EQ(form->XPUpDown4->Max(), 5 - 2);
  ClickCell(0, Column::kVolume);
  // Row 1 has no price and reserves nothing, so row 0 may grow to the full 5.
  EXPECT_EQ(form->XPUpDown4->Max(), 5);
  // The validity box: "当日" from the keyboard.
  ClickCell(0, Column::kValidity);
  ASSERT_TRUE(form->XPComboBox1->Visible());
  EXPECT_EQ(form->XPComboBox1->ItemIndex(), 0);
  ktest::PressKey(form->XPComboBox1->Handle(), VK_DOWN);
  ClickBelowRows();
  EXPECT_EQ(Cell(0, Column::kValidity), "当日");
  // The row stores the current trade date as a number, not the text shown in the cell.
  EXPECT_EQ(state->editList()->First->ValidDate, static_cast<uint32_t>(GetTradeDateNumber()));
}

// Prices are typed while the last price is 100 and saved after it may have moved, so a refusal
// here comes from the check made on saving and not from the one made on leaving an editor.
TEST_F(StopFormTest, SaveValidatesAgainstTheLastPriceOfThatMoment) {
  struct Case {
    const char* what;
    const char* stop;
    const char* take;
    double lastAtSave;
    bool saved;
    std::string stored;
  };
  // `stored` reads volume:stop/take, with 0 for a price that is not set. An empty `take` still
  // opens that editor and leaves it blank; a null one skips it and saves with Enter from the stop
  // editor.
  const Case cases[] = {
      {"both still on their sides", "99", "102", 100, true, "2:99/102"},
      {"price fell to the stop", "99", "", 99, false, ""},
      {"price rose to the take", "", "101", 101, false, ""},
      {"blank rows are not stored", "", "", 100, true, ""},
      {"typed and saved with Enter", "98.5", nullptr, 100, true, "2:98.5/0"},
  };
  const std::string wrong = kWarn + "止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    // Undoes the price the previous case saved at; otherwise the typed prices would be checked
    // against 99 or 101.
    SetQuote(kCu, 100, 100, 100.5, false);
    TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, '2', 2));
    f.SetModalResult(mrNone);
    ClickCell(0, Column::kStop);
    Type(f.XPPriceEdit1, c.stop);
    if (c.take) {
      ClickCell(0, Column::kTake);
      Type(f.XPPriceEdit3, c.take);
      // Leaves the take editor before the quote moves, so its own check still runs against 100.
      ClickBelowRows();
    }
    // A last price of 99 makes the stop of 99 invalid because it is no longer below the market;
    // 101 does the same to a take of 101.
    SetQuote(kCu, c.lastAtSave, c.lastAtSave, c.lastAtSave, false);
    if (c.take) {
      Press(f.XPButton4);
    } else {
      // The stop editor is still open here, so one key press has to take over the typed text and
      // save the dialog.
      ktest::PressKey(f.XPPriceEdit1->Handle(), VK_RETURN);
      ktest::Pump(20);
    }
    // The form does not run modally, so the result of the save stays readable here instead of
    // ending a modal loop.
    EXPECT_EQ(f.ModalResult(), c.saved ? mrOk : mrNone);
    EXPECT_EQ(BoxTexts(), c.saved ? std::vector<std::string>{} : std::vector<std::string>{wrong});
    // Looks at the holding's shared list: a refused save must leave it empty, just as a save of
    // blank rows does.
    EXPECT_EQ(Entries(Position(0)->stops), c.stored);
  }
}

TEST_F(StopFormTest, SpinButtonsAndTheWheelStepOnTheTickGrid) {
  TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, '2', 1));
  ClickCell(0, Column::kStop);
  // The upper half of the spin steps up and the lower half down, hence a click near the top or the
  // bottom edge.
  auto spin = [&](TXPUpDown* u, bool up) {
    ktest::Click(u->Handle(), u->Width() / 2, up ? 2 : u->Height() - 3);
    ktest::Pump(10);
  };
  // The wheel distance travels as a signed value in the high word of wParam. The message is sent,
  // not posted, so its effect is there on return without pumping.
  auto wheel = [&](TWinControl* target, bool forward) {
    SendMessageA(target->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(forward ? WHEEL_DELTA : -WHEEL_DELTA)), 0);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* text;
  };
  // The steps build on each other's text, so their order matters. From 99.7 a step down gives
  // 99.0, a full tick below 99.5, the nearest grid price under the typed one.
  const Step steps[] = {
      {"empty, up: the last price", [&] { spin(f.XPUpDown1, true); }, "100.0"},
      {"up one tick", [&] { spin(f.XPUpDown1, true); }, "100.5"},
      {"wheel back on the edit", [&] { wheel(f.XPPriceEdit1, false); }, "100.0"},
      {"wheel back on the spin", [&] { wheel(f.XPUpDown1, false); }, "99.5"},
      {"off the grid, down", [&] { f.XPPriceEdit1->SetText("99.7"); spin(f.XPUpDown1, false); }, "99.0"},
      {"emptied, down: the last price too", [&] { f.XPPriceEdit1->SetText(""); spin(f.XPUpDown1, false); }, "100.0"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_STREQ(f.XPPriceEdit1->Text().c_str(), s.text) << s.what;
    // Stepping must leave the focus in the edit, since losing it would run the exit handler and
    // close the editor in the middle of the sequence.
    EXPECT_EQ(GetFocus(), f.XPPriceEdit1->Handle()) << s.what;
  }
  EXPECT_EQ(f.XPUpDown1->Position(), 0) << "the spin itself never moves";
  // The trailing distance starts from nothing, not from the last price.
  ClickCell(0, Column::kTrail);
  // One step up from an empty distance is exactly one tick, 0.5; a start from the last price would
  // have given 100.0.
  spin(f.XPUpDown2, true);
  EXPECT_STREQ(f.XPPriceEdit2->Text().c_str(), "0.5");
  // A wheel turn elsewhere steps nothing.
  wheel(f.XPListView1, true);
  EXPECT_STREQ(f.XPPriceEdit2->Text().c_str(), "0.5");
}

TEST_F(StopFormTest, PostedWarningsShowTheirTexts) {
  TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, '2', 1));
  struct {
    int code;
    const char* text;
  } warnings[] = {
      {1, "止损价必须低于该商品的最新价，请重新设置。  "},
      {2, "止损价必须高于该商品的最新价，请重新设置。  "},
      {3, "止盈价必须高于该商品的最新价，请重新设置。  "},
      {4, "止盈价必须低于该商品的最新价，请重新设置。  "},
      {5, "最新价为 0 时，浮动止损无效。  "},
      {6, "转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  "},
      {8, "订立成交，已自动添加止损止盈设置。  "},
  };
  for (const auto& w : warnings) {
    // Posted with the code in lParam, so the box appears only once the queue is pumped.
    PostMessageA(f.Handle(), UM_STOP_DIALOG_WARNING, 0, w.code);
    ktest::Pump(10);
    auto shown = boxes.Boxes();
    // Fatal, because the checks below read the first box.
    ASSERT_EQ(shown.size(), 1u) << w.code;
    EXPECT_EQ(shown[0].caption, "警告");
    EXPECT_EQ(shown[0].text, w.text);
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_ICONWARNING | MB_TOPMOST));
    // Without this the next code's count would include this box.
    boxes.Clear();
  }
}

TEST_F(StopFormTest, DeleteAllAsksFirst) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 3);
  ASSERT_TRUE(AddPositionStop(p, 3, 99, 0, 0, 0, 0));
  TSetStopOrderDlg& f = Open(p);
  EXPECT_EQ(Cell(0, Column::kStop), "99.0");
  // The answer is queued before the click because the question is asked and answered while the
  // click is being handled.
  boxes.QueueAnswer(IDNO);
  Press(f.XPButton1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"确认|删除所有的止损止盈设置？  "});
  EXPECT_EQ(Cell(0, Column::kStop), "99.0");
  boxes.QueueAnswer(IDYES);
  Press(f.XPButton1);
  // Deleting leaves one blank row carrying the whole holding of 3, not an empty list.
  EXPECT_EQ(Cell(0, Column::kStop), "");
  EXPECT_EQ(Volumes(), "3");
  EXPECT_EQ(Entries(p->stops), "3:99/0") << "the shared list changes only when saved";
}

TEST_F(StopFormTest, AClosingFillCutsTheRowsAndClosesTheOpenEditor) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 4);
  ASSERT_TRUE(AddPositionStop(p, 4, 99, 0, 0, 0, 0));
  TSetStopOrderDlg& f = Open(p);
  ClickCell(0, Column::kTake);
  // The typed 103 stays in the open editor; no click elsewhere takes it over before the fill
  // arrives.
  Type(f.XPPriceEdit3, "103");
  // Closes one of the four lots, so the row with the stop is cut from 4 to 3.
  Fill("cu2602", '1', '1', 1, 100);
  ktest::Pump(20);
  EXPECT_FALSE(f.XPPriceEdit3->Visible());
  EXPECT_EQ(Cell(0, Column::kTake), "") << "no exit handler ran";
  EXPECT_EQ(Volumes(), "3");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kWarn + "转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  "});
}

TEST_F(StopFormTest, HelpOpensOnlyWebAddresses) {
  struct Case {
    const char* address;
    std::vector<bool> answers;
    std::vector<std::string> calls;
    bool box;
  };
  // `answers` are the opener's replies in order and `calls` what it must have been asked. A failed
  // browser start leads to a second try with the bare address, and the error box appears when both
  // fail. The file address makes no call although the opener would have accepted it, and
  // upper-case HTTP counts as a web address.
  const Case cases[] = {
      {"https://help.example/stops.html", {true}, {"IEXPLORE.EXE|https://help.example/stops.html"}, false},
      {"HTTP://help.example/s", {false, true}, {"IEXPLORE.EXE|HTTP://help.example/s", "HTTP://help.example/s|"}, false},
      {"http://help.example/s", {false, false}, {"IEXPLORE.EXE|http://help.example/s", "http://help.example/s|"}, true},
      {"file:///etc/passwd", {true}, {}, true},
      {"", {true}, {}, true},
  };
  TSetStopOrderDlg& f = Open(AddPosition("cu2602", kCu, '2', 1));
  // Kept so that the last part of the test can run through the real opener again.
  const auto shellOpen = StopDialogShellOpen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The form is already open when the address changes, so each case relies on the setting being
    // read at the click.
    WritePrivateProfileStringA("Trade", "HelpURL", c.address, "..\\cfg\\usersetting.ini");
    std::vector<std::string> calls;
    size_t answer = 0;
    StopDialogShellOpen = [&](const char* file, const char* parameters) {
      calls.push_back(std::string(file) + "|" + (parameters ? parameters : ""));
      // A call beyond the scripted replies is still recorded and answered with false, so it shows
      // up in the comparison without reading past the vector.
      return answer < c.answers.size() && c.answers[answer++];
    };
    // A label has no window of its own, so the click goes to the form at the label's position.
    ktest::Click(f.Handle(), f.Label9->Left() + 5, f.Label9->Top() + 5);
    ktest::Pump(10);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{"错误|无法启动浏览器。  "} : std::vector<std::string>{});
  }
  StopDialogShellOpen = shellOpen;

  // Through the real opener the address reaches the desktop's browser.
  kwin::testing::ShellRecorder shell;
  WritePrivateProfileStringA("Trade", "HelpURL", "https://help.example/stops.html", "..\\cfg\\usersetting.ini");
  ktest::Click(f.Handle(), f.Label9->Left() + 5, f.Label9->Top() + 5);
  ktest::Pump(10);
  EXPECT_EQ(shell.Opened(), std::vector<std::string>{"https://help.example/stops.html"});
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(StopFormTest, TheButtonChecksTheRightAndTheSelection) {
  AddPosition("cu2602", kCu, '2', 2);
  struct Case {
    const char* what;
    uint8_t features;
    int selected;
    int listRows;
    std::vector<std::string> boxes;
    bool shown;
    int tradePanel, orderEntry;
  };
  // Feature value 4 passes the right check and 8 fails it. A refusal with a message returns the
  // focus to the trade panel, a dialog that ran returns it to the order entry, and the two silent
  // cases touch neither.
  const Case cases[] = {
      {"no stop right", 8, 0, 1, {"警告|您没有使用止损止盈的权限。  "}, false, 1, 0},
      {"nothing selected", 4, -1, 1, {"提示|请先选中需要修改止损止盈价的商品。  "}, false, 1, 0},
      {"nothing selected in an empty list", 4, -1, 0, {}, false, 0, 0},
      {"a row past the positions", 4, 3, 4, {}, false, 0, 0},
      {"a position selected", 4, 0, 1, {}, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentUserRights.features[0] = c.features;
    rows.selected = c.selected;
    rows.rows = c.listRows;
    panel = CountingPanel();
    bool shown = false;
    // `XPButton31Click` does not return while the modal dialog is open, so the checks and the
    // closing click have to run from a timer inside its message loop.
    TTimer cancel(nullptr);
    cancel.SetInterval(20);
    cancel.OnTimer = [&](TObject*) {
      TSetStopOrderDlg* f = OpenForm();
      if (!f) return;
      // Stopped before `Press`, which pumps messages and would otherwise let this handler run
      // again inside itself.
      cancel.SetEnabled(false);
      shown = true;
      EXPECT_TRUE(f->Modal());
      EXPECT_TRUE(ModalDialogOpen);
      EXPECT_TRUE(ModalDialogShowing);
      EXPECT_NE(OpenStopDialog, nullptr);
      Press(f->XPButton2);
    };
    XPButton31Click();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(panel.tradePanel, c.tradePanel);
    EXPECT_EQ(panel.orderEntry, c.orderEntry);
    // The flags seen set inside the dialog must be cleared again, also in the cases where it never
    // opened.
    EXPECT_FALSE(ModalDialogOpen);
    EXPECT_EQ(OpenStopDialog, nullptr);
  }
}

// The dialog runs modally on the cu long while the engine fires the ag long's stop and the fill
// closes it: the lists change under the dialog, which saves onto its own holding, and a closing
// fill of the whole holding then ends a second run by itself.
TEST_F(StopFormTest, TheEngineWorksWhileTheDialogIsOpenOnAnotherPosition) {
  InvestorPosition_Lite* ag = AddPosition("ag2606", kAg, '2', 3);
  ASSERT_TRUE(AddPositionStop(ag, 3, 50, 0, 0, 0, 0));
  // The last price of 55 lies above the long's stop at 50, so nothing fires until the script
  // quotes 49.
  SetQuote(kAg, 55, 55, 56, false);
  AddPosition("cu2602", kCu, '2', 2);
  std::vector<std::string> steps;
  TTimer script(nullptr);
  script.SetInterval(20);
  script.OnTimer = [&](TObject*) {
    TSetStopOrderDlg* f = OpenForm();
    if (!f) return;
    script.SetEnabled(false);
    // Points the cell helpers at the modal form, which the fixture did not open itself.
    active = f;
    ClickCell(0, Column::kStop);
    Type(f->XPPriceEdit1, "99");
    // 49 is through the stop at 50, so the engine sends its closing order while the dialog is
    // showing the other holding.
    Quote(kAg, 49, 49, 50);
    for (const std::string& call : Calls()) steps.push_back(call);
    // The order is reported first and its fill second, both under the reference "100"; the fill of
    // 3 then removes the whole ag holding from the list.
    OrderUpdate("100", '0', 3);
    Fill("ag2606", '1', '1', 3, 49, "100");
    ktest::Pump(20);
    steps.push_back(Volumes());
    // The stop of 99 is still in its editor, so pressing save must also take it over.
    Press(f->XPButton4);
  };
  // The cu holding was added second and is therefore row 1 at this moment.
  rows.selected = 1;
  XPButton31Click();
  // The closing order for all 3 lots went out at 49, and the dialog's own row still showed 2 after
  // the ag fill.
  EXPECT_EQ(steps, (std::vector<std::string>{"OrderInsert|ag2606|SHFE|49.000|3|111|2", "2"}));
  EXPECT_TRUE(boxes.Boxes().empty());
  // The closed ag holding left the list: the cu long moved from row 1 to row 0 under the dialog.
  ASSERT_EQ(GetTradeLists().positions.GetCount(), 1);
  const int cu = 0;
  EXPECT_STREQ(Position(cu)->code, "cu2602");
  // The stop landed on the cu holding although its row changed, so the save is not tied to the row
  // number selected on opening.
  EXPECT_EQ(Entries(Position(cu)->stops), "2:99/0");
  EXPECT_EQ(panel.orderEntry, 1);

  // The holding closed by a fill while the dialog shows it: the dialog closes itself.
  bool filled = false;
  script.OnTimer = [&](TObject*) {
    if (!OpenForm()) return;
    script.SetEnabled(false);
    filled = true;
    // Closes both lots. The script presses no button, so the call below can return only if the
    // dialog ends by itself.
    Fill("cu2602", '1', '1', 2, 100);
  };
  // The first script switched the timer off, so it has to be started again for the second run.
  script.SetEnabled(true);
  rows.selected = cu;
  XPButton31Click();
  // Proves that the dialog did open; without it, a call that returned at once would pass as well.
  EXPECT_TRUE(filled);
  EXPECT_EQ(OpenStopDialog, nullptr);
}

}  // namespace
