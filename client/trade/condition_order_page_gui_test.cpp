// The condition-order page in a real window: the waiting rows, pause and enable, delete, change
// through the editor with the engine running, send now with its right check, and the trigger
// history tab with its cut.
#include <gtest/gtest.h>

#include "client/trade/auto_order_pages_test_support.h"
#include "client/trade/condition_order_form.h"
#include "client/trade/condition_order_page.h"
#include "platform/vcl/extctrls.h"

namespace {

using auto_order_testing::AutoOrderPagesTest;
using engine_testing::kAg;
using engine_testing::kCu;

// Common ground for the page tests. Orders are added first and Open comes after, since the page
// reads the array when it is filled.
class ConditionPageTest : public AutoOrderPagesTest {
 protected:
  void SetUp() override {
    AutoOrderPagesTest::SetUp();
    // With cu at 100, the orders that wait for at least 3000 are far from their trigger, so they
    // stay in the list until a test acts on them.
    SetQuote(kCu, 100, 99.5, 100.5, false);
    SetQuote(kAg, 4000, 3999, 4001, false);
  }
  TConditionOrderPage* page = nullptr;
  void Open() {
    page = Show<TConditionOrderPage>();
    // The constructor leaves the list empty, so the first fill is asked for here.
    page->XPTabControl4Change(nullptr);
  }
  TListView* List() { return page->XPListViewConditionOrder; }
  // The state images from the top row down: 0 active, 1 paused, -1 for a history row.
  std::vector<int> Images() {
    std::vector<int> v;
    for (int r = 0; r < List()->Items()->Count(); ++r) v.push_back(List()->Items()->Item(r)->ImageIndex());
    return v;
  }
  // Dealed.dat with n records; record i has volume i + 1 and was fired at 10:00:i by hand when i
  // is odd.
  void WriteHistory(int n) {
    // The same layout that FillHistory reads: the header of six characters, then the raw records,
    // oldest first.
    std::string bytes("QXDD13");
    for (int i = 0; i < n; ++i) {
      ConditionOrder_Save_14 r = Order("cu2602", kCu, kTriggerPriceAtLeast, 3000, '0', '0', i + 1);
      r.stateFlags = i % 2 ? kConditionByHand : 0;
      r.createTime.wYear = 2026, r.createTime.wMonth = 12, r.createTime.wDay = 15;
      // Carries the seconds over into minutes, so that long histories keep valid times: record 399
      // is fired at 10:06:39.
      r.createTime.wHour = 10, r.createTime.wMinute = i / 60, r.createTime.wSecond = i % 60;
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Dealed.dat"), bytes));
  }
  std::string History() { return tree.ReadFile(InvestorRel("Dealed.dat")); }
};

TEST_F(ConditionPageTest, WaitingRowsStandNewestFirstWithTheirTexts) {
  // Added first, so it is expected in the last row. It fills every cell; the orders after it each
  // vary the trigger, the price or the offset.
  ConditionOrder a = Order("cu2602", kCu, kTriggerPriceAtLeast, 3000, '0', '0', 2);
  a.repeatCount = 3;
  a.priceTicks = 2;
  a.stopLossPrice = 95, a.trailingStop = 1, a.takeProfitPrice = 110;
  a.cancelAfter = 5, a.reinsertAfterCancel = 1;
  a.expireDate = 20261215;
  Add(a);
  ConditionOrder b = Order("ag2606", kAg, kTriggerPriceAtMost, 4000, '1', '1', 1, 2);
  b.priceSource = 1;
  b.limitPrice = 3999;
  Add(b);
  ConditionOrder c = Order("ag2606", kAg, kTriggerAtOpen, 0, '1', '0', 3, 5);
  c.stateFlags = kConditionPaused;
  c.priceTicks = 1;
  c.cancelAfter = 0;
  Add(c);
  ConditionOrder d = Order("cu2602", kCu, kTriggerAtTime, 0, '1', '6', 1, 6);
  d.triggerTime = At(9, 5, 0);
  Add(d);
  ConditionOrder e = Order("cu2602", kCu, kTriggerParked, 0, '1', '4', 4, 1);
  e.priceTicks = 3;
  // Only the take profit is set, yet its cell is expected to show all three numbers.
  e.takeProfitPrice = 90;
  Add(e);
  ConditionOrder f = Order("cu2602", kCu, kTriggerParked, 0, '0', '3', 1, 3);
  Add(f);
  Open();
  EXPECT_EQ(Rows(List()), (std::vector<std::string>{
      "正常|cu2602 预埋|挂单价|买转今 1手||||永久",
      "正常|cu2602 预埋|对手价 向下调整3个价位|卖转昨 4手|0.0 / 0.0 / 90.0|||永久",
      "正常|cu2602 时间到达 09:05:00|跌停价|卖转今优先 1手||||永久",
      "暂停|ag2606 开盘时|涨停价|卖订立 3手||||永久",
      "正常|ag2606 买一价<= 4000|3999|卖转让 1手||||永久",
      "正常|cu2602 最新价 连续3笔 >= 3000.0|对手价 向上调整2个价位|买订立 2手|95.0 / 1.0 / 110.0|5秒|√|当日",
  }));
  // The paused order has index 2 of six, which is row 3 counted from the top.
  EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(std::string(List()->Columns()->Items(0)->Caption().c_str()), "状态");
  EXPECT_TRUE(page->XPButtonCOPause->Visible() && page->Button6->Visible() && page->XPButton29->Visible());
}

TEST_F(ConditionPageTest, PauseAndEnableTheSelectedOrders) {
  for (int v = 1; v <= 3; ++v) Add(Order("cu2602", kCu, kTriggerPriceAtLeast, 3000, '0', '0', v));
  Open();
  // Nothing is selected yet, so this press only shows the hint. It logs nothing, which is why the
  // count of pause entries below is 1.
  Press(page->XPButtonCOPause);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"提示|请先选中要暂停的条件单，按住 Ctrl 键可进行多选。  "});
  // Rows 0 and 2 stand for the orders with volume 3 and volume 1; the one between them has to keep
  // its state.
  Select(List(), {0, 2});
  Press(page->XPButtonCOPause);
  EXPECT_EQ(Images(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(Row(List(), 0).substr(0, 4), "暂停");
  EXPECT_EQ(std::string(page->XPButtonCOPause->Caption().c_str()), "启用");
  EXPECT_EQ(page->XPButtonCOPause->Tag, 1);
  // A paused and an active order selected: the button pauses.
  Select(List(), {0, 1});
  EXPECT_EQ(std::string(page->XPButtonCOPause->Caption().c_str()), "暂停");
  // Both selected orders are paused, so the button has turned to "启用" and the next press enables
  // them.
  Select(List(), {0, 2});
  Press(page->XPButtonCOPause);
  EXPECT_EQ(Images(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(std::string(page->XPButtonCOPause->Caption().c_str()), "暂停");
  // One entry for each press, although two orders were changed by it.
  EXPECT_EQ(CountLogged("3010|5|"), 1);
  EXPECT_EQ(CountLogged("3010|6|"), 1);
  // Saved: the file gives the orders back active.
  LoadConditionOrders(20261215);
  EXPECT_EQ(Codes(), "cu2602:1 cu2602:2 cu2602:3");
}

TEST_F(ConditionPageTest, DeleteRemovesExactlyTheSelectedOrders) {
  for (int v = 1; v <= 5; ++v) Add(Order("cu2602", kCu, kTriggerPriceAtLeast, 3000, '0', '0', v));
  Open();
  // Rows 0, 2 and 4 are the volumes 5, 3 and 1, so 2 and 4 must remain.
  Select(List(), {0, 2, 4});
  // Refusing the question has to leave all five orders in place.
  boxes.QueueAnswer(IDNO);
  Press(page->Button5);
  EXPECT_EQ(Codes(), "cu2602:1 cu2602:2 cu2602:3 cu2602:4 cu2602:5");
  Select(List(), {0, 2, 4});
  boxes.QueueAnswer(IDYES);
  Press(page->Button5);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"提示|删除选中的条件单？  ", "提示|删除选中的条件单？  "}));
  EXPECT_EQ(Codes(), "cu2602:2 cu2602:4");
  EXPECT_EQ(List()->Items()->Count(), 2);
  // Reads the orders back from the disk, which shows that the deletion was saved and not just made
  // in memory.
  LoadConditionOrders(20261215);
  EXPECT_EQ(Codes(), "cu2602:2 cu2602:4");
  EXPECT_EQ(CountLogged("3010|2|手动"), 1);
}

// From the top the rows are the paused order, the one to be refused and the parked one. One
// selection of all three shows that a refusal in the middle does not stop the orders after it.
TEST_F(ConditionPageTest, SendingNowChecksTheRightOnceAndFiresWhatItsChecksAllow) {
  Add(Order("cu2602", kCu, kTriggerParked, 0, '0', '0', 1));
  ConditionOrder refused = Order("cu2602", kCu, kTriggerPriceAtLeast, 3000, '0', '0', 2);
  refused.stopLossPrice = 120;  // above the last price: the position would close as it opens
  Add(refused);
  ConditionOrder paused = Order("cu2602", kCu, kTriggerAtOpen, 0, '0', '0', 3);
  paused.stateFlags = kConditionPaused;
  Add(paused);
  Open();

  // 4 lacks the bit that the page tests, so a single warning is expected for three selected
  // orders, with no question after it.
  CurrentUserRights.features[0] = 4;
  Select(List(), {0, 1, 2});
  Press(page->XPButton29);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"警告|您没有使用条件单的权限。  "});
  EXPECT_EQ(Codes(), "cu2602:1 cu2602:2 cu2602:3");
  EXPECT_TRUE(GetOrderTaskRunner().Empty());

  CurrentUserRights.features[0] = 4 | 8;
  autoOrdersArmed = 0;  // by hand the arming does not count
  Select(List(), {0, 1, 2});
  // Answers the question; the second box expected below comes from the refused order.
  boxes.QueueAnswer(IDYES);
  Press(page->XPButton29);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
      "提示|立即触发选中的条件单，根据其设定的参数（买卖、订转、投保、数量、价格）下单？  ",
      "提示|最新价已达到或超过止损价，请先修改止损价。  "}));
  EXPECT_EQ(Codes(), "cu2602:2");
  EXPECT_EQ(Rows(List()).size(), 1u);
  int inserts = 0;
  // rfind with position 0 tests whether the call starts with the text, and the result counts as 0
  // or 1.
  for (const std::string& call : Calls()) inserts += call.rfind("OrderInsert|cu2602|", 0) == 0;
  EXPECT_EQ(inserts, 2);

  // Both firings are in the history, by hand.
  ClickTab(page->XPTabControl4, 1);
  // Two rows for three selected orders: the refused one leaves no record.
  ASSERT_EQ(List()->Items()->Count(), 2);
  for (const std::string& row : Rows(List())) EXPECT_EQ(row.substr(row.rfind('|') + 1), "手动") << row;
}

// "修改" through the editor: the change is saved and its row selected again; while the dialog
// runs the engine fires another order and moves the one being changed, which it leaves alone.
TEST_F(ConditionPageTest, ChangingAnOrderSavesItAndSelectsItsRowAgain) {
  Add(Order("ag2606", kAg, kTriggerPriceAtLeast, 4000, '0', '0', 7));
  // The quote of 100 sent later would trigger this order too. It stays unfired only because the
  // editor holds it paused.
  Add(Order("cu2602", kCu, kTriggerPriceAtLeast, 100, '0', '0', 1));
  ConditionOrder paused = Order("cu2602", kCu, kTriggerPriceAtLeast, 100, '0', '0', 2);
  paused.stateFlags = kConditionPaused;
  Add(paused);
  Open();
  // The first case edits index 1 while ag, at index 0, fires, so the edited order moves to index
  // 0. The second edits the paused order, which has to stay paused. The third cancels, so the
  // typed 8 must not replace the 5.
  struct Case {
    int row;
    bool quotes;
    const char* volume;
    bool ok;
    std::string codesAfter;
    uint8_t flagsOfChanged;
  } cases[] = {
      {1, true, "5", true, "cu2602:5 cu2602:2", 0},
      {0, false, "6", true, "cu2602:5 cu2602:6", kConditionPaused},
      {1, false, "8", false, "cu2602:5 cu2602:6", 0},
  };
  // Pressing "修改" does not return until the dialog closes, so the dialog is worked from a timer
  // that runs in its message loop.
  TTimer script(nullptr);
  script.SetInterval(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    int fired = -1;
    script.OnTimer = [&](TObject*) {
      TSetConditionOrderDlg* f = nullptr;
      for (int i = 0; i < Screen->FormCount() && !f; ++i) f = dynamic_cast<TSetConditionOrderDlg*>(Screen->Forms(i));
      // The dialog is not open yet; the next tick looks again.
      if (!f) return;
      // Stopped before the typing below, which pumps messages and could otherwise run this handler
      // a second time.
      script.SetEnabled(false);
      if (c.quotes) {
        Quote(kAg, 4000, 3999, 4001);
        Quote(kCu, 100, 99.5, 100.5);
        fired = static_cast<int>(Calls().size());
      }
      f->XPEdit3->SetFocus();
      f->XPEdit3->SelectAll();
      ktest::TypeText(f->XPEdit3->Handle(), c.volume);
      ktest::Pump(5);
      Press(c.ok ? f->XPButton1 : f->XPButton2);
    };
    script.SetEnabled(true);
    Select(List(), {c.row});
    Press(page->Button6);
    if (c.quotes) { EXPECT_EQ(fired, 1) << "only ag was sent"; }
    EXPECT_EQ(Codes(), c.codesAfter);
    // Two orders are left by now, shown newest first: row 0 is index 1 and row 1 is index 0.
    const int changed = c.row == 0 ? 1 : 0;
    EXPECT_EQ(GetConditionOrders().GetData()[changed].stateFlags, c.flagsOfChanged);
    EXPECT_TRUE(List()->Items()->Item(c.row)->Selected());
    EXPECT_FALSE(ModalDialogOpen);
  }
  LoadConditionOrders(20261215);
  // The volumes of the two accepted edits are in the file, and the cancelled 8 is not.
  EXPECT_EQ(Codes(), "cu2602:5 cu2602:6");
  // Without the right the editor does not open.
  CurrentUserRights.features[0] = 4;
  Select(List(), {0});
  boxes.Clear();
  Press(page->Button6);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"警告|您没有使用条件单的权限。  "});
}

TEST_F(ConditionPageTest, HistoryRowsCarryNoOrderAndSelectingOneLoadsNothing) {
  // A paused order in the array while history is shown: if a history row were taken for index 0,
  // its contract would be loaded a second time.
  ConditionOrder paused = Order("ag2606", kAg, kTriggerAtOpen, 0);
  paused.stateFlags = kConditionPaused;
  Add(paused);
  WriteHistory(3);
  Open();
  ClickCell(List(), 0, 1);
  EXPECT_EQ(panel.contracts, std::vector<std::string>{"ag2606"});
  ClickTab(page->XPTabControl4, 1);
  EXPECT_EQ(Rows(List()), (std::vector<std::string>{
      "2026-12-15 10:00:02|cu2602 最新价>= 3000.00|对手价|买订立 3手||||自动",
      "2026-12-15 10:00:01|cu2602 最新价>= 3000.00|对手价|买订立 2手||||手动",
      "2026-12-15 10:00:00|cu2602 最新价>= 3000.00|对手价|买订立 1手||||自动",
  }));
  EXPECT_EQ(Images(), (std::vector<int>{-1, -1, -1}));
  EXPECT_FALSE(page->XPButtonCOPause->Visible() || page->Button6->Visible() || page->XPButton29->Visible());
  EXPECT_EQ(std::string(page->Button5->Caption().c_str()), "全部删除");
  EXPECT_EQ(std::string(List()->Columns()->Items(7)->Caption().c_str()), "触发方式");
  ClickCell(List(), 2, 1);
  // Still just the one contract from the click on the waiting row.
  EXPECT_EQ(panel.contracts.size(), 1u);
  // "全部删除" deletes the history without asking.
  Press(page->Button5);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(tree.Exists(InvestorRel("Dealed.dat")));
  EXPECT_EQ(List()->Items()->Count(), 0);
}

// 150 records are the most that are left alone, and 151 the fewest that are cut. In the last case
// the rename fails, and the old file must survive byte for byte.
TEST_F(ConditionPageTest, ALongHistoryIsCutToItsNewestHundredByARename) {
  struct Case {
    int records;
    bool failRename;
    int kept;  // records left in the file; 0: the file as it was
  } cases[] = {{150, false, 0}, {151, false, 100}, {400, false, 100}, {151, true, 0}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    WriteHistory(c.records);
    const std::string before = History();
    {
      kwin::testing::FileFaults faults;
      faults.failRename = c.failRename ? 1 : 0;
      // The fault lasts only for this block, so it meets the page's rename and not the writing of
      // the next history.
      kwin::testing::FileFaultScope scope(faults);
      ClickTab(page->XPTabControl4, 1);
    }
    EXPECT_EQ(List()->Items()->Count(), 100);
    // Record i has volume i + 1, so the top row must show the number of records as its volume.
    EXPECT_NE(Row(List(), 0).find(std::to_string(c.records) + "手"), std::string::npos);
    // Holds in every case: a rename that works takes the file away, and after a failed one the
    // page deletes it.
    EXPECT_FALSE(tree.Exists(InvestorRel("Dealed2.dat")));
    if (c.kept == 0) {
      EXPECT_EQ(History(), before);
    } else {
      // Skips the header and the oldest records: for 151 records 51 are dropped, so the kept part
      // starts at 6 + 51 * 128 = 6534.
      EXPECT_EQ(History(), "QXDD13" + before.substr(6 + (c.records - c.kept) * 128));
    }
    // Back to the waiting tab, so that the next click on the history tab is a change again and
    // reads the new file.
    ClickTab(page->XPTabControl4, 0);
  }
}

}  // namespace
