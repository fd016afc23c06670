// The condition-order editor driven as a user drives it: presets of a new order, typed boxes and
// a click on OK against every check, the price steps, and the modal edit of one order while the
// engine fires another.
#include "client/trade/condition_order_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/modal_flags.h"
#include "client/trade/order_engine_test_support.h"
#include "client/trade/trade_account.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/profile.h"

using kwin::testing::Val;

namespace {

using engine_testing::EngineTest;
using engine_testing::kAg;
using engine_testing::kCu;
using engine_testing::Printf;

// Returns the first condition-order dialog among the screen's forms, or null when there is none.
// The modal tests need it because EditConditionOrder and NewConditionOrder build the dialog
// themselves and hand out no pointer. A null result after such a call also shows that the dialog
// was destroyed.
TSetConditionOrderDlg* OpenForm() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* f = dynamic_cast<TSetConditionOrderDlg*>(Screen->Forms(i))) return f;
  return nullptr;
}

// The fields OK decides, in one line.
std::string Describe(const ConditionOrder& o) {
  // The three characters after the code are direction, offset and hedge flag run together: "101"
  // is a sell that opens with hedge flag 1, "011" a buy that closes.
  std::string s = Printf("%s %c%c%c trig%u", o.code, o.direction, o.offsetFlag, o.hedgeFlag, o.triggerKind);
  // Price source, repeat count and trigger price are left out for the other triggers. The
  // comparison relies on the two price triggers having the lowest kind numbers; at open prints as
  // trig2 and at time as trig3.
  if (o.triggerKind <= kTriggerPriceAtMost) s += Printf(" src%u x%u @%g", o.priceSource, o.repeatCount, o.triggerPrice);
  s += Printf(" kind%u", o.orderPriceKind);
  if (o.orderPriceKind == 2) s += Printf(" lim%g", o.limitPrice);
  // Cancel-after prints as seconds/re-send, with -1 seconds for an order without it. An expiry of
  // 0 is an order without end, otherwise it is the day as yyyymmdd.
  s += Printf(" v%d stops%g/%g/%g cancel%d/%u exp%d", o.volume, o.stopLossPrice, o.trailingStop, o.takeProfitPrice,
              o.cancelAfter, o.reinsertAfterCancel, o.expireDate);
  return s;
}

// cu2602: tick 0.5, one decimal; bid 100, ask 100.5.
class ConditionFormTest : public EngineTest {
 protected:
  // The order list is global, so it is emptied before each test as well as after it. The quote
  // comes last because it needs the contract rows that the base fixture sets up.
  void SetUp() override {
    EngineTest::SetUp();
    Application->Initialize();
    GetConditionOrders().Clear();
    SetQuote(kCu, 100, 100, 100.5, false);
  }
  // The form goes first, while the orders and the base fixture's environment it works on still
  // exist.
  void TearDown() override {
    form.reset();
    GetConditionOrders().Clear();
    EngineTest::TearDown();
  }

  // Builds and shows a fresh dialog, not modally, so the test keeps control and can read
  // ModalResult after OK. The previous form is destroyed first, which makes a reference returned
  // by an earlier call invalid. A null code stands for a new order without a contract.
  TSetConditionOrderDlg& New(int side, int offset, const char* price, int volume, const char* code = "cu2602") {
    form.reset();
    form = std::make_unique<TSetConditionOrderDlg>(nullptr);
    form->InitNew(code ? FindContractInfo(code) : nullptr, side, offset, price, volume);
    form->Show();
    ktest::Pump(20);
    return *form;
  }
  // A box's text replaced as typed: focus, all selected, the keys.
  static void Enter(TCustomEdit* box, const char* text) {
    box->SetFocus();
    box->SelectAll();
    // Typing over the selection replaces it, but an empty text has no key to send, so Delete
    // removes the old content instead. Both ways the box gets its change through the keyboard, as
    // from a user.
    if (*text) ktest::TypeText(box->Handle(), text);
    else ktest::PressKey(box->Handle(), VK_DELETE);
    ktest::Pump(5);
  }
  static void Press(TWinControl* c) {
    ktest::Click(c->Handle(), c->Width() / 2, c->Height() / 2);
    ktest::Pump(20);
  }
  // Gives the message boxes shown since the last call as "caption|text" and forgets them, so a
  // second call in a row returns nothing.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.caption + "|" + b.text);
    boxes.Clear();
    return texts;
  }
  // All stored orders through Describe, joined by "; ". An empty string means that nothing is
  // stored, which the case table uses as its mark for a refused OK.
  std::string Stored() {
    std::string s;
    for (int i = 0; i < GetConditionOrders().GetCount(); ++i)
      s += (s.empty() ? "" : "; ") + Describe(GetConditionOrders().GetData()[i]);
    return s;
  }
  // A waiting order as the file would give it.
  int AddOrder(const char* code, uint16_t row, uint8_t trigger, double price, int volume, uint8_t flags = 0) {
    // Starts from a zeroed record, so what isn't set here, such as the stops and the expiry, is 0.
    // The result is a buy that opens at the price word 对手价 and fires on the first matching quote.
    ConditionOrder o = {};
    std::snprintf(o.code, sizeof o.code, "%s", code);
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.triggerKind = trigger;
    o.repeatCount = 1;
    o.triggerPrice = price;
    o.orderPriceKind = 1;
    o.volume = volume;
    // Has to be set explicitly: -1 is the value for no cancel-after, and the zeroed record would
    // hold 0 seconds.
    o.cancelAfter = -1;
    o.stateFlags = flags;
    o.stk = Stk(row);
    return GetConditionOrders().Add(o);
  }

  // Owned here so that TearDown can destroy it before the rest. It stays empty in the tests that
  // go through EditConditionOrder or NewConditionOrder.
  std::unique_ptr<TSetConditionOrderDlg> form;
};

const std::string kTip = "提示|";

// Each case gets a new dialog, fills it through its setup steps, queues the answers and clicks OK.
// Then the message boxes, the modal result, the stored record and, where given, the focus are
// compared.
TEST_F(ConditionFormTest, OkChecksEveryRuleAndStoresTheRecord) {
  using Setup = std::function<void(TSetConditionOrderDlg&)>;
  auto trigger = [](const char* price, bool atMost = false) {
    // Captures by value, because the step is kept in the case table and runs long after the
    // arguments of this call are gone.
    return [=](TSetConditionOrderDlg& f) {
      Enter(f.XPPriceEdit2, price);
      f.XPComboBox2->SetItemIndex(atMost ? 1 : 0);
    };
  };
  auto stops = [](const char* loss, const char* trail, const char* take) {
    return [=](TSetConditionOrderDlg& f) {
      Enter(f.XPPriceEdit3, loss);
      Enter(f.XPPriceEdit4, trail);
      Enter(f.XPPriceEdit5, take);
    };
  };
  struct Case {
    const char* what;
    int side;
    const char* price;
    std::vector<Setup> setup;
    std::vector<int> answers;  // of the tick questions
    std::vector<std::string> boxes;
    // Null when the case doesn't look at the focus, as for those that store an order. A refusal
    // names the box that must have the focus afterwards.
    std::function<TWinControl*(TSetConditionOrderDlg&)> focus;
    std::string stored;
  };
  // The question for a stop that is no multiple of the tick: with a tick of 0.5, the 99.2 used
  // below lies between 99.0 and 99.5. IDOK keeps the price and stores the order, IDCANCEL goes
  // back to the stop box.
  const std::string sure = "止损价不是 0.5 的倍数。如启用了“止损时以止损价下单”功能，下单可能失败。  \r\n如需修改止损价，请点击“取消”。  ";
  using F = TSetConditionOrderDlg;
  // Turns a member pointer into a function that fetches the control from a given form. The table
  // is built before its forms exist, so it can't hold the controls themselves.
  auto at = [](auto member) { return [member](F& f) -> TWinControl* { return f.*member; }; };
  // With a price word the stops are measured against the trigger price, with a number against the
  // order's own price. A sell triggered at 60 and priced at 50 refuses a take of 50 although it
  // lies below the trigger; a buy triggered at 99 and priced at 98 refuses a stop of 98.5 for the
  // same reason. A parked order with a price word has neither, so stop and take are compared with
  // each other. Equal prices are refused too.
  const Case cases[] = {
      {"no trigger price", 0, "对手价", {}, {}, {kTip + "请指定条件价格。  "},
       at(&F::XPPriceEdit2), ""},
      {"buy: stop at the trigger", 0, "对手价", {trigger("100"), stops("100", "", "")}, {}, {kTip + "止损价应小于触发价格。  "},
       at(&F::XPPriceEdit3), ""},
      {"buy: stop below the trigger passes", 0, "对手价", {trigger("100"), stops("99", "", "")}, {}, {}, nullptr,
       "cu2602 001 trig0 src0 x2 @100 kind1 v3 stops99/0/0 cancel5/1 exp0"},
      {"sell: stop at the trigger", 1, "对手价", {trigger("100"), stops("100", "", "")}, {}, {kTip + "止损价应大于触发价格。  "},
       at(&F::XPPriceEdit3), ""},
      {"buy: take at the trigger", 0, "对手价", {trigger("100"), stops("", "", "100")}, {}, {kTip + "止盈价应大于触发价格。  "},
       at(&F::XPPriceEdit5), ""},
      {"sell: take at the limit price", 1, "50", {trigger("60"), stops("", "", "50")}, {}, {kTip + "止盈价应小于下单价格。  "},
       at(&F::XPPriceEdit5), ""},
      {"buy: stop above the limit price", 0, "98", {trigger("99", true), stops("98.5", "", "")}, {},
       {kTip + "止损价应小于下单价格。  "}, at(&F::XPPriceEdit3), ""},
      {"buy, parked: stop above the take", 0, "对手价",
       {[](F& f) { f.XPRadioButton9->SetChecked(true); }, stops("101", "", "100")}, {}, {kTip + "止损价应小于止盈价。  "},
       at(&F::XPPriceEdit3), ""},
      {"floating stop alone", 0, "对手价", {trigger("100"), stops("", "2", "")}, {},
       {kTip + "浮动止损必须与止损同时指定，单独使用时浮动止损无效。  "}, at(&F::XPPriceEdit4), ""},
      {"stop off the tick, kept on OK", 0, "对手价", {trigger("100"), stops("99.2", "", "")}, {IDOK}, {kTip + sure}, nullptr,
       "cu2602 001 trig0 src0 x2 @100 kind1 v3 stops99.2/0/0 cancel5/1 exp0"},
      {"stop off the tick, Cancel to change it", 0, "对手价", {trigger("100"), stops("99.2", "", "")}, {IDCANCEL},
       {kTip + sure}, at(&F::XPPriceEdit3), ""},
      {"a close stores no stops", 0, "对手价",
       {trigger("100"), stops("99", "1", "102"), [](F& f) { f.XPRadioButton5->SetChecked(true); }}, {}, {}, nullptr,
       "cu2602 011 trig0 src0 x2 @100 kind1 v3 stops0/0/0 cancel5/1 exp0"},
      {"volume 0 stored as 1, at time; a limit price makes a day order", 1, "101.5",
       {[](F& f) { Enter(f.XPEdit3, "0"); f.XPRadioButton8->SetChecked(true); }}, {}, {}, nullptr,
       "cu2602 101 trig3 kind2 lim101.5 v1 stops0/0/0 cancel-1/0 exp20261215"},
      {"volume 20000 stored as 9999, at open, day order", 0, "挂单价",
       {[](F& f) { Enter(f.XPEdit3, "20000"); f.XPRadioButton7->SetChecked(true); f.XPComboBox3->SetItemIndex(1); }}, {},
       {}, nullptr, "cu2602 001 trig2 kind3 v9999 stops0/0/0 cancel5/1 exp20261215"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every OK past the contract check writes the validity it had.
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=1\r\n[Script]\r\nCOExpiredDefault=0\r\n"));
    GetConditionOrders().Clear();
    TSetConditionOrderDlg& f = New(c.side, 0, c.price, 3);
    // The setups fill boxes that belong to the advanced view. An assertion stops the test here if
    // SetCO=1 didn't take effect, since the later failures would only mislead.
    ASSERT_EQ(f.XPButton3->Tag, 1) << "advanced view";
    for (const Setup& s : c.setup) s(f);
    // Queued before the click, because the question is asked and answered while Press is still
    // running.
    for (int a : c.answers) boxes.QueueAnswer(a);
    Press(f.XPButton1);
    EXPECT_EQ(BoxTexts(), c.boxes);
    // A refusal has to leave the dialog open, so the result stays mrNone. The dialog isn't modal
    // here, which keeps the form alive for these checks after a successful OK as well.
    EXPECT_EQ(f.ModalResult(), c.stored.empty() ? mrNone : mrOk);
    EXPECT_EQ(Stored(), c.stored);
    if (c.focus) {
      EXPECT_EQ(GetFocus(), c.focus(f)->Handle());
    }
  }
  // OK by Enter in the price box: a text that is no price becomes the default word first.
  GetConditionOrders().Clear();
  // Needed again: the last case chose a day order, and OK wrote that as the new default. Without
  // this line the order below would get an expiry instead of exp0.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=1\r\n[Script]\r\nCOExpiredDefault=0\r\n"));
  {
    TSetConditionOrderDlg& f = New(0, 0, "对手价", 1);
    Enter(f.XPPriceEdit2, "99");
    Enter(f.XPPriceEdit1, "0");
    ktest::PressKey(f.XPPriceEdit1->Handle(), VK_RETURN);
    ktest::Pump(20);
    EXPECT_EQ(f.ModalResult(), mrOk);
    // kind1 shows that the "0" in the price box had become 对手价 before OK read it; a number would
    // have given kind2 with a limit price.
    EXPECT_EQ(Stored(), "cu2602 001 trig0 src0 x2 @99 kind1 v1 stops0/0/0 cancel5/1 exp0");
  }
  // No contract: refused before anything is built or written.
  GetConditionOrders().Clear();
  TSetConditionOrderDlg& f = New(0, 0, "对手价", 1, nullptr);
  Press(f.XPButton1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kTip + "指定的商品不可交易。  "});
  EXPECT_EQ(GetFocus(), f.XPComboBox4->Handle());
  EXPECT_EQ(GetConditionOrders().GetCount(), 0);
}

TEST_F(ConditionFormTest, OkWritesTheValidityEvenWhenACheckFailsAndTheViewOnlyWhenStored) {
  // COExpiredDefault is left out on purpose. Together with the -1 default in the reads below, a
  // value of 1 can only come from the OK click.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=1\r\n"));
  TSetConditionOrderDlg& f = New(0, 0, "对手价", 1);
  f.XPComboBox3->SetItemIndex(1);
  Press(f.XPButton3);  // to the simple view
  Press(f.XPButton1);  // no trigger price
  const std::string ini = InvestorFile("Consign.ini");
  EXPECT_EQ(GetPrivateProfileIntA("Script", "COExpiredDefault", -1, ini.c_str()), 1);
  // Switching the view doesn't write it, and neither does a refused OK: the file still says
  // advanced although the dialog already shows the simple view. The second OK, which stores the
  // order, turns it to 0.
  EXPECT_EQ(GetPrivateProfileIntA("UI", "SetCO", -1, ini.c_str()), 1);
  Enter(f.XPPriceEdit2, "99");
  Press(f.XPButton1);
  EXPECT_EQ(GetPrivateProfileIntA("UI", "SetCO", -1, ini.c_str()), 0);
  EXPECT_TRUE(Logged("3010|0|")) << "created";
}

// Checks what InitNew puts into the boxes for each combination of stored view, side, offset and
// price, before anything is typed. The second half then stores an order from the simple view.
TEST_F(ConditionFormTest, InitNewPresetsSideOffsetViewAndCancelAfter) {
  struct Case {
    const char* what;
    int setCO;
    int side, offset;
    const char* price;
    const char* checked;  // side, offset
    bool advanced;
    int validity;
    // Two separate facts: the simple view's new order has the tick off but the box's own visible
    // flag on, whereas a limit price takes the box away altogether.
    bool cancelTicked, cancelShown;
  };
  const Case cases[] = {
      {"simple view: a day order without cancel-after", 0, 0, 0, "对手价", "买入 订立", false, 1, false, true},
      {"advanced, queued price: the stored validity and cancel-after", 1, 1, 2, "挂单价", "卖出 转让", true, 0, true, true},
      {"advanced, limit price: no cancel-after, a day order", 1, -1, 1, "100.5", "买入 转今", true, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"),
                               Printf("[UI]\r\nSetCO=%d\r\n[Script]\r\nCOExpiredDefault=0\r\n", c.setCO)));
    TSetConditionOrderDlg& f = New(c.side, c.offset, c.price, 4);
    std::string checked;
    // The captions of all checked buttons are collected, not just the expected one, so two checked
    // buttons in the same group would show up as an extra word.
    for (TXPRadioButton* b : {f.XPRadioButton1, f.XPRadioButton2})
      if (b->Checked()) checked += b->Caption().c_str();
    for (TXPRadioButton* b : {f.XPRadioButton3, f.XPRadioButton4, f.XPRadioButton5, f.XPRadioButton10})
      if (b->Checked()) checked += std::string(" ") + b->Caption().c_str();
    EXPECT_EQ(checked, c.checked);
    EXPECT_TRUE(f.XPRadioButton6->Checked());
    EXPECT_STREQ(f.XPEdit2->Text().c_str(), "2");
    // The repeat box keeps room for its digit beside its spin, which stops short of "笔".
    EXPECT_GE(f.XPEdit2->Width(), 24);
    EXPECT_EQ(f.XPUpDown2->Left(), f.XPEdit2->Left() + f.XPEdit2->Width());
    EXPECT_LE(f.XPUpDown2->Left() + f.XPUpDown2->Width(), f.LabelRepeatUnit->Left());
    EXPECT_EQ(f.XPComboBox1->ItemIndex(), 0);
    EXPECT_EQ(f.XPComboBox2->ItemIndex(), 0);
    EXPECT_STREQ(f.XPPriceEdit2->Text().c_str(), "");
    EXPECT_EQ(f.Panel3->Visible(), c.advanced);
    EXPECT_EQ(f.Label2->Visible(), !c.advanced);
    EXPECT_STREQ(f.XPButton3->Caption().c_str(), c.advanced ? "简化" : "高级");
    EXPECT_STREQ(f.XPEdit3->Text().c_str(), "4");
    EXPECT_STREQ(f.XPPriceEdit1->Text().c_str(), c.price);
    EXPECT_EQ(f.XPComboBox3->ItemIndex(), c.validity);
    EXPECT_EQ(f.XPCheckBox8->Checked(), c.cancelTicked);
    EXPECT_EQ(f.XPCheckBox8->Visible(), c.cancelShown);
    EXPECT_TRUE(f.XPCheckBox3->Checked());
    EXPECT_STREQ(f.XPEdit14->Text().c_str(), "5");
    // Visible() gives the control's own flag here, not whether it can be seen on screen: the
    // simple case expects true for an opening order even though Panel3 is hidden.
    EXPECT_EQ(f.XPPriceEdit3->Visible(), c.offset <= 0) << "stops only for an opening";
    EXPECT_STREQ(f.Label2->Caption().c_str(), Printf("cu2602，价格 %s，数量 4", c.price).c_str());
  }
  // The simple view's new order: a day order without cancel-after, whatever the stored default.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=0\r\n[Script]\r\nCOExpiredDefault=0\r\n"));
  TSetConditionOrderDlg& f = New(0, 0, "对手价", 2);
  Enter(f.XPPriceEdit2, "101");
  Press(f.XPButton1);
  // The re-send box is ticked by default, yet 0 is stored for it, because it has no effect without
  // cancel-after. The expiry is the day's date although the file's default of 0 would mean no end.
  EXPECT_EQ(Stored(), "cu2602 001 trig0 src0 x2 @101 kind1 v2 stops0/0/0 cancel-1/0 exp20261215");
}

TEST_F(ConditionFormTest, OffsetWordsFromTheSharedListShowTheirButtons) {
  // The words come from the shared settings file, not the investor's own. They are given in the
  // order of the buttons: opens, closes today, closes.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini", "[UI]\r\nOffsetFlagList=开仓,平今,平昨\r\n"));
  TSetConditionOrderDlg& f = New(0, 0, "对手价", 1);
  EXPECT_STREQ(f.LabelOffset->Caption().c_str(), "开平");
  struct {
    TXPRadioButton* button;
    const char* caption;
    char stored;
  } const buttons[] = {{f.XPRadioButton3, "开仓", '0'}, {f.XPRadioButton4, "平今", '3'}, {f.XPRadioButton5, "平昨", '1'}};
  // Starts below any position inside the panel, so the first button passes and each further one
  // has to lie strictly to the right of the one before.
  int left = -1;
  for (const auto& b : buttons) {
    EXPECT_TRUE(b.button->Visible());
    EXPECT_STREQ(b.button->Caption().c_str(), b.caption);
    EXPECT_GT(b.button->Left(), left) << "closed up from the left in order";
    left = b.button->Left();
    // The same form stores an order in every round, as a successful OK doesn't close a dialog that
    // isn't modal. Without the clearing, the count would be 2 in the second round and index 0
    // would still be the first button's order.
    GetConditionOrders().Clear();
    Press(b.button);
    EXPECT_TRUE(b.button->Checked());
    Enter(f.XPPriceEdit2, "101");
    Press(f.XPButton1);
    ASSERT_EQ(GetConditionOrders().GetCount(), 1) << b.caption;
    EXPECT_EQ(GetConditionOrders().GetData()[0].offsetFlag, b.stored);
  }
  // The list has three words, so the fourth button has none and is hidden.
  EXPECT_FALSE(f.XPRadioButton10->Visible());
}

TEST_F(ConditionFormTest, PriceStepsShortCodesAndThePriceWords) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=1\r\n"));
  ShortContractName s = {};
  // The key is stored in capitals and typed below as "tt", so the lookup has to ignore case.
  std::snprintf(s.key, sizeof s.key, "%s", "TT");
  std::snprintf(s.code, sizeof s.code, "%s", "ag2606");
  GetTradeLists().shortNames.Add(s);
  TSetConditionOrderDlg& f = New(0, 0, "", 1);
  // An empty price box starts from the quote: up gives the best ask, down the best bid.
  struct {
    TXPPriceEdit* box;
    TXPUpDown* spin;
    bool up;
    const char* text;
  } const steps[] = {
      {f.XPPriceEdit1, f.XPUpDownP1, true, "100.5"}, {f.XPPriceEdit1, f.XPUpDownP1, true, "101.0"},
      {f.XPPriceEdit2, f.XPUpDownP2, false, "100.0"}, {f.XPPriceEdit4, f.XPUpDownP4, true, "0.5"},
  };
  // The rows build on each other. The first click takes the ask of 100.5, the second adds one tick
  // to make 101.0. The trailing stop is a distance, not a price, so its empty box starts from 0
  // and gives 0.5. That row has to stay last, since it leaves the focus where the wheel step below
  // expects it.
  for (const auto& st : steps) {
    // Two pixels from the top hits the upper arrow, three from the bottom the lower one; the
    // middle would be the border between them.
    ktest::Click(st.spin->Handle(), st.spin->Width() / 2, st.up ? 2 : st.spin->Height() - 3);
    ktest::Pump(20);
    EXPECT_STREQ(st.box->Text().c_str(), st.text);
    EXPECT_EQ(GetFocus(), st.box->Handle());
  }
  // The message goes to the form, which has to pass the step on to the focused box. The negative
  // delta travels in the high word, hence the cast.
  SendMessageA(f.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_STREQ(f.XPPriceEdit4->Text().c_str(), "0.0") << "the focused box steps down";

  // A price word chosen from the list under the box; a leftover number-free text becomes the
  // default word when the box is left.
  Press(f.XPPriceEdit1);
  ASSERT_TRUE(f.XPListBox1->Visible());
  RECT item{};
  // Asks the list for the rectangle of its third entry, in the list's own client coordinates, so
  // the click hits it whatever the row height is.
  SendMessageA(f.XPListBox1->Handle(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
  ktest::Click(f.XPListBox1->Handle(), 10, (item.top + item.bottom) / 2);
  ktest::Pump(20);
  EXPECT_FALSE(f.XPListBox1->Visible());
  EXPECT_STREQ(f.XPPriceEdit1->Text().c_str(), "涨停价");
  EXPECT_FALSE(f.XPCheckBox8->Visible()) << "no cancel-after at the limit price";
  Enter(f.XPPriceEdit1, "0");
  // The text is corrected when the box loses the focus, so the "0" stays until another box takes
  // it.
  f.XPEdit3->SetFocus();
  ktest::Pump(5);
  EXPECT_STREQ(f.XPPriceEdit1->Text().c_str(), "对手价");
  EXPECT_TRUE(f.XPCheckBox8->Visible());

  // A short code typed into the contract box becomes its contract.
  f.XPComboBox4->SetFocus();
  // An end position of 0xFFFF reads as -1 and selects up to the end of the text, so the short code
  // replaces the old contract instead of being added to it.
  SendMessageA(f.XPComboBox4->Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
  ktest::TypeText(f.XPComboBox4->Handle(), "tt");
  ktest::Pump(5);
  EXPECT_STREQ(f.XPComboBox4->Text().c_str(), "ag2606");
  ASSERT_TRUE(f.contract.has_value());
  EXPECT_STREQ(f.contract->code, "ag2606");
  // Lands behind the code that was just filled in. The former contract has to be dropped at once,
  // or an order could be stored for ag2606 while the box shows something else.
  ktest::TypeText(f.XPComboBox4->Handle(), "x");
  ktest::Pump(5);
  EXPECT_FALSE(f.contract.has_value()) << "ag2606x is no contract";
}

// The boxes an existing order loads into, as one line.
std::string Boxes(TSetConditionOrderDlg& f) {
  std::string s;
  // The price trigger's button has an empty caption and so leaves just a space. That is why an
  // expected line with a price condition has two spaces in front of the comparison.
  for (TXPRadioButton* b : {f.XPRadioButton1, f.XPRadioButton2, f.XPRadioButton3, f.XPRadioButton4, f.XPRadioButton5,
                            f.XPRadioButton10, f.XPRadioButton6, f.XPRadioButton7, f.XPRadioButton8, f.XPRadioButton9})
    if (b->Checked()) s += std::string(b->Caption().c_str()) + " ";
  if (f.XPRadioButton6->Checked())
    s += Printf("%s%s ", f.XPComboBox2->Text().c_str(), f.XPPriceEdit2->Text().c_str());
  if (f.XPRadioButton8->Checked()) s += Printf("%s ", f.DateTimePicker1->DisplayText().c_str());
  s += Printf("| %s %s v%s %s", f.XPButton3->Tag ? "advanced" : "simple", f.XPPriceEdit1->Text().c_str(),
              f.XPEdit3->Text().c_str(), f.XPComboBox3->Text().c_str());
  // Reads the box's own flag, which works for these forms although they are never shown. The
  // cancel part is missing for a limit price, the stops part for a closing order.
  if (f.XPCheckBox8->Visible())
    s += Printf(" | %s %ss %s", f.XPCheckBox8->Checked() ? "cancel" : "no cancel", f.XPEdit14->Text().c_str(),
                f.XPCheckBox3->Checked() ? "resend" : "once");
  if (f.XPPriceEdit3->Visible())
    s += Printf(" | %s/%s/%s", f.XPPriceEdit3->Text().c_str(), f.XPPriceEdit4->Text().c_str(), f.XPPriceEdit5->Text().c_str());
  return s;
}

TEST_F(ConditionFormTest, LoadOrderShowsTheRecordInEveryBox) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini", "[UI]\r\nOffsetFlagList=订立,转今,转让,转今优先\r\n"));
  struct Case {
    const char* what;
    std::function<void(ConditionOrder&)> record;
    std::string boxes;
  };
  // The view follows from the record: stops, cancel-after or a day validity, as in the second
  // case, or a take price alone, as in the last, lead to the advanced one. A re-send flag without
  // cancel-after doesn't, and the seconds box then shows its default of 5 instead of the stored
  // -1.
  const Case cases[] = {
      {"a close-today-first sell below a price keeps its offset",
       [](ConditionOrder& o) {
         o.direction = '1', o.offsetFlag = '6', o.triggerKind = kTriggerPriceAtMost, o.triggerPrice = 99.5;
         o.orderPriceKind = 2, o.limitPrice = 101;
       },
       "卖出 转今优先  <=99.5 | simple 101.0 v4 永久"},
      {"a timed day order with stops and cancel-after: the advanced view",
       [](ConditionOrder& o) {
         SYSTEMTIME at = {};
         at.wYear = 2026, at.wMonth = 1, at.wDay = 2, at.wHour = 14, at.wMinute = 30, at.wSecond = 5;
         o.triggerKind = kTriggerAtTime, o.triggerTime = CTime32(at).value;
         o.stopLossPrice = 98, o.trailingStop = 1, o.cancelAfter = 10, o.expireDate = 20261215;
       },
       "买入 订立 时间到达 14:30:05 | advanced 对手价 v4 当日 | cancel 10s once | 98.0/1.0/"},
      {"a parked close at the queue price", [](ConditionOrder& o) {
         o.offsetFlag = '1', o.triggerKind = kTriggerParked, o.orderPriceKind = 3, o.reinsertAfterCancel = 1;
       },
       "买入 转让 预埋，手动发出 | simple 挂单价 v4 永久 | no cancel 5s resend"},
      {"a trailing stop without a stop-loss is not shown",
       [](ConditionOrder& o) { o.triggerKind = kTriggerAtOpen, o.trailingStop = 2, o.takeProfitPrice = 103; },
       "买入 订立 交易所开盘时 | advanced 对手价 v4 永久 | no cancel 5s once | //103.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetConditionOrders().Clear();
    const int at = AddOrder("cu2602", kCu, kTriggerPriceAtLeast, 0, 4);
    // Changes the stored record in place, before the dialog reads it. The id is asked for by index
    // afterwards.
    c.record(GetConditionOrders().GetData()[at]);
    form = std::make_unique<TSetConditionOrderDlg>(nullptr);
    ASSERT_TRUE(form->LoadOrder(*FindContractInfo("cu2602"), ConditionOrderId(at)));
    EXPECT_EQ(Boxes(*form), c.boxes);
  }
}

TEST_F(ConditionFormTest, ContractsPickedByVarietyThenCodeAndVolumesFromThePicker) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[UI]\r\nSetCO=1\r\n"));
  GetTradeLists().contractNames.Add(ContractNameList{"白银", 1, 1});
  GetTradeLists().contractNames.Add(ContractNameList{"铜", 0, 0});
  TSetConditionOrderDlg& f = New(0, 0, "对手价", 1, nullptr);
  // The list's entries and its Tag in one line. The tag tells the stage: 1 while varieties are
  // listed, 2 while the contracts of one variety are, 0 once a contract is chosen.
  auto items = [&] {
    std::string s;
    for (int i = 0; i < f.XPComboBox4->Items()->Count(); ++i) s += std::string(s.empty() ? "" : " ") + f.XPComboBox4->Items()->Strings(i).c_str();
    return s + Printf(" tag%d", static_cast<int>(f.XPComboBox4->Tag));
  };
  f.XPComboBox4->SetFocus();
  f.XPComboBox4->SetDroppedDown(true);
  ktest::Pump(10);
  EXPECT_EQ(items(), "白银 铜 tag1");
  ktest::PressKey(f.XPComboBox4->Handle(), VK_DOWN);
  ktest::Pump(20);
  EXPECT_EQ(items(), "ag2606 tag2") << "the variety's contracts";
  EXPECT_TRUE(f.XPComboBox4->DroppedDown()) << "open again";
  ktest::PressKey(f.XPComboBox4->Handle(), VK_DOWN);
  ktest::PressKey(f.XPComboBox4->Handle(), VK_RETURN);
  ktest::Pump(20);
  EXPECT_EQ(items(), "ag2606 tag0");
  ASSERT_TRUE(f.contract.has_value());
  EXPECT_STREQ(f.contract->code, "ag2606");

  // The picker under the volume box writes its number and goes; typing also closes it.
  Press(f.XPEdit3);
  ASSERT_TRUE(f.PanelVolumePicker1->Visible());
  Press(f.VolumeButtons[6]);
  EXPECT_FALSE(f.PanelVolumePicker1->Visible());
  EXPECT_STREQ(f.XPEdit3->Text().c_str(), "15");
  Press(f.XPEdit3);
  ASSERT_TRUE(f.PanelVolumePicker1->Visible());
  // The digit is added to the 15 from the picker, which makes 150 in the box and in the summary.
  ktest::TypeText(f.XPEdit3->Handle(), "0");
  ktest::Pump(5);
  EXPECT_FALSE(f.PanelVolumePicker1->Visible());
  EXPECT_STREQ(f.Label2->Caption().c_str(), "ag2606，价格 对手价，数量 150");
  // Moving over the dialog closes an open drop-down.
  Press(f.XPEdit3);
  ASSERT_TRUE(f.PanelVolumePicker1->Visible());
  ktest::MoveMouse(f.Handle(), 5, 5);
  ktest::Pump(5);
  EXPECT_FALSE(f.PanelVolumePicker1->Visible());
}

// The page's modify on the second of three orders while the engine fires the first under the
// dialog: the change lands on its own order, found again by id at its new index, which was held
// paused meanwhile (its own condition holds too) and gets its former flags back.
TEST_F(ConditionFormTest, AnEditLandsOnItsOwnOrderWhileTheEngineFiresAnother) {
  AddOrder("cu2602", kCu, kTriggerPriceAtLeast, 101, 1);
  AddOrder("cu2602", kCu, kTriggerPriceAtLeast, 101, 2);
  AddOrder("ag2606", kAg, kTriggerParked, 0, 3, kConditionPaused);
  // Ids are taken before anything fires, because the indexes move when the engine removes an
  // order.
  const uint32_t edited = ConditionOrderId(1);
  const uint32_t paused = ConditionOrderId(2);
  std::vector<std::string> seen;
  TTimer script(nullptr);
  script.SetInterval(20);
  // EditConditionOrder doesn't return until its dialog closes, so the test acts from a timer that
  // runs inside the modal loop. A tick that finds no dialog yet does nothing and the next one
  // tries again.
  script.OnTimer = [&](TObject*) {
    TSetConditionOrderDlg* f = OpenForm();
    if (!f) return;
    // Switched off before anything else, since Enter and Press process messages and a further tick
    // would start the script a second time in the middle of the first.
    script.SetEnabled(false);
    seen.push_back(f->Modal() && ModalDialogOpen && ModalDialogShowing ? "modal" : "not modal");
    seen.push_back(Printf("v%s @%s", f->XPEdit3->Text().c_str(), f->XPPriceEdit2->Text().c_str()));
    // A last price of 101.5 meets the condition of both cu2602 orders, and a repeat count of 1
    // lets a single quote do it. The first one is sent at the ask of 102 with volume 1, while the
    // held one stays. Two of three orders are left.
    Quote(kCu, 101.5, 101.5, 102);
    for (const std::string& call : Calls()) seen.push_back(call);
    seen.push_back(Printf("%d left", GetConditionOrders().GetCount()));
    Enter(f->XPEdit3, "7");
    Press(f->XPButton1);
  };
  EXPECT_TRUE(EditConditionOrder(nullptr, edited));
  EXPECT_EQ(seen, (std::vector<std::string>{"modal", "v2 @101.0", "OrderInsert|cu2602|SHFE|102.000|1|001|2", "2 left"}));
  EXPECT_FALSE(ModalDialogOpen);
  ASSERT_EQ(GetConditionOrders().GetCount(), 2);
  // The edited order moved from index 1 to 0 when the first one fired. Writing by the old index
  // would have hit the parked ag2606 order.
  EXPECT_EQ(FindConditionOrder(edited), 0);
  const ConditionOrder& o = GetConditionOrders().GetData()[0];
  // Val passes the field on as a value, because EXPECT_EQ takes its arguments by reference and a
  // wider member of a packed record can't be bound to one.
  EXPECT_EQ(Val(o.volume), 7);
  EXPECT_EQ(o.stateFlags, 0) << "active again";
  EXPECT_EQ(Val(o.triggerPrice), 101);
  EXPECT_TRUE(Logged("3010|1|")) << "changed";

  // A paused order stays paused after a change; Cancel changes nothing.
  for (bool ok : {true, false}) {
    script.OnTimer = [&](TObject*) {
      TSetConditionOrderDlg* f = OpenForm();
      if (!f) return;
      script.SetEnabled(false);
      Enter(f->XPEdit3, "9");
      Press(ok ? f->XPButton1 : f->XPButton2);
    };
    // The script switched its own timer off in the run before, so it has to be started again for
    // each modal call; otherwise nobody would close the dialog.
    script.SetEnabled(true);
    EXPECT_EQ(EditConditionOrder(nullptr, paused), ok);
    const ConditionOrder& p = GetConditionOrders().GetData()[FindConditionOrder(paused)];
    EXPECT_EQ(p.stateFlags, kConditionPaused);
    EXPECT_EQ(Val(p.volume), 9) << "the first run stored 9, the cancelled one kept it";
  }

  // The order went while the dialog ran (a reload after a new login): nothing else is written.
  script.OnTimer = [&](TObject*) {
    TSetConditionOrderDlg* f = OpenForm();
    if (!f) return;
    script.SetEnabled(false);
    // Takes the order away under the open dialog, so that OK finds nothing under the id it keeps.
    GetConditionOrders().RemoveAt(FindConditionOrder(paused), 1);
    Enter(f->XPEdit3, "5");
    Press(f->XPButton1);
  };
  script.SetEnabled(true);
  boxes.Clear();
  EXPECT_FALSE(EditConditionOrder(nullptr, paused));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kTip + "要修改的条件单已不存在。  "});
  ASSERT_EQ(GetConditionOrders().GetCount(), 1);
  // The 5 typed for the missing order must not land on the one that is left, which keeps the 7
  // from the first edit.
  EXPECT_EQ(Val(GetConditionOrders().GetData()[0].volume), 7);
  EXPECT_EQ(OpenForm(), nullptr);
}

TEST_F(ConditionFormTest, EditingAndCreatingNeedTheConditionRight) {
  AddOrder("cu2602", kCu, kTriggerParked, 0, 1);
  CurrentUserRights.features[0] = 4;
  // No timer script is running yet. A dialog opened in spite of the missing right would block the
  // test, so the refusal has to come before the dialog is built.
  EXPECT_FALSE(EditConditionOrder(nullptr, ConditionOrderId(0)));
  EXPECT_FALSE(NewConditionOrder(nullptr, *FindContractInfo("cu2602"), 0, 0, "对手价", 1));
  const std::string refused = "警告|您没有使用条件单的权限。  ";
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(OpenForm(), nullptr);
  // A gone order opens nothing.
  CurrentUserRights.features[0] = 8;
  // An id that is unknown from the start returns false without a message, unlike an order that
  // disappears during the edit.
  EXPECT_FALSE(EditConditionOrder(nullptr, 12345));
  EXPECT_TRUE(BoxTexts().empty());
  // With the right a new order runs modally and is appended on OK.
  TTimer script(nullptr);
  script.SetInterval(20);
  bool modal = false;
  script.OnTimer = [&](TObject*) {
    TSetConditionOrderDlg* f = OpenForm();
    if (!f) return;
    script.SetEnabled(false);
    modal = f->Modal() && ModalDialogOpen && ModalDialogShowing;
    // A price trigger needs its price: without it OK would be refused, the dialog would stay open
    // and the modal call wouldn't return.
    Enter(f->XPPriceEdit2, "99");
    Press(f->XPButton1);
  };
  EXPECT_TRUE(NewConditionOrder(nullptr, *FindContractInfo("ag2606"), 1, 2, "对手价", 3));
  EXPECT_TRUE(modal);
  EXPECT_FALSE(ModalDialogOpen);
  // The cu2602 order from the start of the test is still at index 0, so the new one is appended at
  // index 1.
  ASSERT_EQ(GetConditionOrders().GetCount(), 2);
  EXPECT_STREQ(GetConditionOrders().GetData()[1].code, "ag2606");
}

}  // namespace
