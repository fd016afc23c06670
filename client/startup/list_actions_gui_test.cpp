// Cancel, cancel-all and modify from the order list, the lists' double-clicks and presses, the
// hedge choices of a contract, and the main form's wiring of them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/net/user_rights.h"
#include "client/trade/order_calls.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/trade_wording.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/messagebox.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

// The library's cancel and order entries as the panel calls them.
struct CancelLibrary {
  std::vector<std::string> cancels;  // order numbers, in call order
  std::vector<int> answers;          // the answer of each call in turn; 0 once they run out
  struct Insert {
    std::string code;
    char direction, offset;
    int volume;
  };
  std::vector<Insert> inserts;
};
CancelLibrary* g_lib = nullptr;

int32_t Cancel(const orvo::TradeApiOrder* order, const char* reason) {
  EXPECT_STREQ(reason, "手工撤单");
  const auto* o = reinterpret_cast<const CKorlanOrderField*>(order);
  const size_t n = g_lib->cancels.size();
  g_lib->cancels.push_back(o->orderNo);
  return n < g_lib->answers.size() ? g_lib->answers[n] : 0;
}
int32_t Insert(const char* code, const char*, double, int32_t volume, char direction, char offset, char, char,
               char* orderNo, char*) {
  g_lib->inserts.push_back({code, direction, offset, volume});
  std::strcpy(orderNo, "7001");
  return 0;
}

CKorlanOrderField Order(const char* no, char direction, char offset, char status, int volume, int traded) {
  CKorlanOrderField o = tradepanel_testing::Order(no, direction, offset, status, volume, traded);
  if (status == 'p') o.submitStatus = '0';
  return o;
}

std::string Text(TWinControl* c) { return c->Text().c_str(); }

class ListActionsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lib = &lib;
    g_TradeApi.OrderAction = Cancel;
    g_TradeApi.OrderInsert = Insert;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 1000, 420);
    InstallOrderEntry(host.get());
    for (TXPListView*& v : views) {
      v = new TXPListView(host.get());
      v->SetViewStyle(vsReport);
      v->SetParent(host.get());
    }
    views[2]->SetBounds(240, 4, 700, 130);
    views[0]->SetBounds(240, 140, 700, 130);
    views[1]->SetBounds(240, 276, 700, 130);
    SetUpTradeListColumns(views[0], views[1], views[2]);
    SetTradeListViews(views[0], views[1], views[2]);
    InstallListInteraction(views[0], views[1], views[2]);
    GetTradeListModes() = TradeListModes();
    CContractInfo row = Row("cu2602", STKPTR(0, 0, 0));
    row.priceTick = 1;
    row.volumeMultiple = 5;
    row.defVol = 2;
    GetContractTable().Assign({row});
    REALDATA& quote = MarketTable[0]->RealData[0];
    quote = REALDATA{};
    quote.last = 3501;
    quote.bid[0].price = 3500;
    quote.ask[0].price = 3502;
    GetTradePanelState().page = kPageTrading;
    GetTradePanelState().ordersFilter = 0;  // the filled orders listed too
    ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));  // where open-trigger orders are saved
    host->Show();
  }
  void TearDown() override {
    GetOrderTaskRunner().Clear();
    SetTradeListViews(nullptr, nullptr, nullptr);
    RemoveOrderEntry();
    host.reset();
    OrderInstrument = NoInstrument();
    SetOrderEntryMode(0);
    g_lib = nullptr;
    PanelTest::TearDown();
  }
  void AddOrders(const std::vector<CKorlanOrderField>& orders) {
    for (const CKorlanOrderField& o : orders) GetTradeLists().orders.Add(o);
    OnOrderRadioClick();
  }
  // The row of the order list carrying an array index.
  TListItem* OrderRow(int index) {
    for (int i = 0; i < views[0]->Items()->Count(); ++i)
      if (reinterpret_cast<intptr_t>(views[0]->Items()->Item(i)->Data) == index) return views[0]->Items()->Item(i);
    return nullptr;
  }
  void SelectOrders(const std::vector<int>& indexes) {
    views[0]->ClearSelection();
    for (int i : indexes) {
      TListItem* row = OrderRow(i);
      ASSERT_NE(row, nullptr) << i;
      row->SetSelected(true);
    }
  }
  static TPoint Centre(TListItem* item) {
    const TRect r = item->DisplayRect(drBounds);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
  int OrderCount() const { return GetTradeLists().orders.GetCount(); }

  CancelLibrary lib;
  std::unique_ptr<TForm> host;
  TXPListView* views[3] = {};
};

// A filled order and an open-trigger order selected: the local order goes (and leaves the state
// file), the filled one is reported, the library is not asked.
TEST_F(ListActionsTest, CancellingAFilledAndAnOpenTriggerOrderDropsTheLocalOneAndReportsTheRest) {
  AddOrders({Order("1", '0', '0', '0', 2, 2), Order("10000001", '0', '0', 'p', 1, 0), Order("3", '1', '1', '3', 1, 0)});
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Pending.dat"), "stale"));
  SelectOrders({0, 1});
  OnOrderCancelClick();
  EXPECT_TRUE(lib.cancels.empty());
  EXPECT_EQ(OrderCount(), 2);
  EXPECT_EQ(views[0]->Items()->Count(), 2);
  EXPECT_NE(tree.ReadFile(InvestorRel("Pending.dat")), "stale");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"部分委托撤单失败，委托号为空或处于不可撤状态。  "});

  boxes.Clear();
  SelectOrders({0});
  OnOrderCancelClick();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"撤单失败，委托号为空或处于不可撤状态。  "});
  boxes.Clear();
  views[0]->ClearSelection();
  OnOrderCancelClick();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择需要撤单的委托。  "});
}

// The walk stops at the first request the library refuses; the refusal is shown only where
// the order list can be seen, and the open-trigger orders marked before it are dropped.
TEST_F(ListActionsTest, CancelAllStopsAtTheFirstRefusal) {
  struct Case {
    std::vector<int> answers;
    int page;
    std::vector<std::string> cancels;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {{}, kPageTrading, {"2", "4"}, {}},
      {{7}, kPageTrading, {"2"}, {"撤单出错 (7) "}},
      {{7}, 13, {"2"}, {"撤单出错 (7) "}},
      {{7}, kPageQuery, {"2"}, {}},
      {{0, 9}, kPageTrading, {"2", "4"}, {"撤单出错 (9) "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answers) + " page " + std::to_string(c.page));
    GetTradeLists().orders.Clear();
    lib = CancelLibrary();
    lib.answers = c.answers;
    boxes.Clear();
    GetTradePanelState().page = c.page;
    AddOrders({Order("10000001", '0', '0', 'p', 1, 0), Order("1", '0', '0', '0', 2, 2), Order("2", '0', '0', '3', 1, 0),
               Order("3", '1', '1', '5', 1, 0), Order("4", '1', '1', '1', 3, 1)});
    OnOrderCancelAllClick();
    EXPECT_EQ(lib.cancels, c.cancels);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(OrderCount(), 4);  // the open-trigger order is gone whatever happened
  }
}

// A frozen server: the library's order call waits until the test lets it answer; what reaches
// the library is listed as it arrives, and a call made on the GUI thread is told.
struct HeldServer {
  std::mutex m;
  std::condition_variable cv;
  bool answer = false;
  std::vector<std::string> calls;
  std::thread::id gui = std::this_thread::get_id();
  void Record(const std::string& call) {
    calls.push_back(std::this_thread::get_id() == gui ? "on the GUI thread: " + call : call);
    cv.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return calls.size();
  }
};
HeldServer* g_held = nullptr;
int32_t HeldInsert(const char* code, const char*, double, int32_t, char, char, char, char, char* orderNo, char*) {
  std::unique_lock<std::mutex> lock(g_held->m);
  g_held->Record(std::string("insert ") + code);
  if (std::this_thread::get_id() != g_held->gui) g_held->cv.wait(lock, [] { return g_held->answer; });
  std::strcpy(orderNo, "7001");
  return 0;
}
int32_t HeldCancel(const orvo::TradeApiOrder* order, const char*) {
  std::lock_guard<std::mutex> lock(g_held->m);
  g_held->Record(std::string("cancel ") + reinterpret_cast<const CKorlanOrderField*>(order)->orderNo);
  return 0;
}

// 撤单 and 全部撤单 pressed while the server holds a fired stop's order: the window answers
// meanwhile (a timer ticks), the cancels wait behind the order, and each order's cancel reaches
// the library once, after it, also when pressed twice.
TEST_F(ListActionsTest, CancelsPressedWhileTheServerHoldsAnOrderGoOutAfterItEachOnce) {
  order_calls_testing::RunInline(false);
  HeldServer server;
  g_held = &server;
  g_TradeApi.OrderInsert = HeldInsert;
  g_TradeApi.OrderAction = HeldCancel;
  AddOrders({Order("2", '0', '0', '3', 1, 0), Order("4", '1', '1', '1', 3, 1)});
  InstallOrderActionButtons(host.get(), 0, 300);
  OrderActionButtons* buttons = GetOrderActionButtons();
  auto click = [](TXPButton* b) { ktest::Click(b->Handle(), b->Width() / 2, b->Height() / 2); };

  OrderScript stop{};
  std::strcpy(stop.code, "cu2602");
  std::strcpy(stop.description, "stop cu2602");
  stop.direction = '1';
  stop.offsetFlag = '1';
  stop.hedgeFlag = '1';
  stop.volume = 1;
  stop.orderPriceKind = kPriceGiven;
  stop.price = 3500;
  stop.cancelAfter = -1;
  stop.taskKind = 1;
  GetOrderTaskRunner().Add(stop);
  GetOrderTaskRunner().StartOrderTasks();
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() == 1; }, nullptr, 5000));

  TTimer quotes(nullptr);  // stands for the quote timer: it must keep ticking
  int ticks = 0;
  quotes.SetInterval(10);
  quotes.OnTimer = [&](TObject*) { ++ticks; };
  SelectOrders({0});
  click(buttons->XPButton1);
  click(buttons->XPButton1);
  click(buttons->XPButton3);
  ASSERT_TRUE(ktest::PumpUntil([](void* t) { return *static_cast<int*>(t) >= 3; }, &ticks, 5000));
  EXPECT_EQ(server.Count(), 1u) << "the cancels wait behind the order";
  EXPECT_TRUE(BoxTexts().empty());

  {
    std::lock_guard<std::mutex> lock(server.m);
    server.answer = true;
    server.cv.notify_all();
  }
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return !OrderCallsPending(); }, nullptr, 5000));
  quotes.SetEnabled(false);
  EXPECT_EQ(server.calls, (std::vector<std::string>{"insert cu2602", "cancel 2", "cancel 4"}));
  EXPECT_TRUE(BoxTexts().empty());
  g_held = nullptr;
}

// "改单": a filled order is copied without asking and without a cancel; a working one is
// cancelled first; the keyboard layout takes the untraded lots, or the default volume.
TEST_F(ListActionsTest, ModifyCopiesTheOrderIntoTheEntry) {
  TStdOrderPanel* p = GetStdOrderPanel();
  CKorlanOrderField filled = Order("1", '1', '0', '0', 4, 4);
  filled.price = 3512.5;
  AddOrders({filled, Order("2", '0', '3', '3', 5, 2)});
  SelectOrders({0});
  XPButton30Click();
  EXPECT_TRUE(lib.cancels.empty());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(p->ContractText(), "cu2602");
  EXPECT_EQ(Text(p->XPEdit1001), "4");
  EXPECT_EQ(Text(p->XPEdit1002), "3512.5");
  EXPECT_EQ(p->OffsetText(), MapOffsetWord("订立"));

  SelectOrders({1});
  XPButton30Click();
  EXPECT_EQ(lib.cancels, std::vector<std::string>{"2"});
  EXPECT_EQ(Text(p->XPEdit1001), "5");
  EXPECT_EQ(p->OffsetText(), MapOffsetWord("转今"));

  // A price of more than six digits comes whole, not rounded to another price.
  GetTradeLists().orders.GetData()[0].price = 1234567.5;
  SelectOrders({0});
  XPButton30Click();
  EXPECT_EQ(Text(p->XPEdit1002), "1234567.5");
  SelectOrders({1});

  // A refused cancel asks; "no" leaves the entry as it was.
  lib = CancelLibrary();
  lib.answers = {5};
  p->SetQuantity(9);
  boxes.QueueAnswer(IDNO);
  XPButton30Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"需要修改的委托撤单失败。是否继续修改？  "});
  EXPECT_EQ(Text(p->XPEdit1001), "9");

  SetOrderEntryMode(kEntryKeyboard);
  ShowOrderEntryLayout();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  SelectOrders({0});
  XPButton30Click();
  EXPECT_EQ(k->ContractText(), "cu2602");
  EXPECT_EQ(Text(k->XPEdit1), "2");  // all traded: the contract's default volume
  EXPECT_EQ(Text(k->XPEdit2), PriceWordText(kWordCounter));  // emptied: the price word shows
  SelectOrders({1});
  XPButton30Click();
  EXPECT_EQ(Text(k->XPEdit1), "3");  // 5 - 2
}

// A double-click on an order: cancel (asked or not), the close of a filled opening order, the
// local order dropped without the library, and the refusals.
TEST_F(ListActionsTest, DoubleClickOnAnOrder) {
  struct Case {
    const char* name;
    CKorlanOrderField order;
    bool directCancel, clickToClose;
    int answer;       // the queued box answer, 0 none
    int libraryAnswer;
    std::vector<std::string> cancels;
    std::vector<std::string> boxes;
    int ordersLeft;
    std::string entryOffset;  // the standard entry's offset afterwards, "" unchanged (open)
  };
  CKorlanOrderField noNumber = Order("", '0', '0', '3', 1, 0);
  const Case cases[] = {
      {"no number", noNumber, true, true, 0, 0, {}, {"由于委托号为空，撤单失败。  "}, 1, ""},
      {"direct cancel", Order("5", '0', '0', '3', 1, 0), true, true, 0, 0, {"5"}, {}, 1, ""},
      {"asked, no", Order("5", '0', '0', '3', 1, 0), false, true, IDNO, 0, {}, {"撤销选中的委托吗？  "}, 1, ""},
      {"asked, yes", Order("5", '0', '0', '3', 1, 0), false, true, IDYES, 0, {"5"}, {"撤销选中的委托吗？  "}, 1, ""},
      {"refused", Order("5", '0', '0', '3', 1, 0), true, true, 0, 9, {"5"}, {"撤单出错 (9) "}, 1, ""},
      {"filled open closes", Order("6", '0', '0', '0', 2, 2), true, true, 0, 0, {}, {}, 1, "转让"},
      {"part-filled cancelled open closes", Order("6", '1', '0', '5', 2, 1), true, true, 0, 0, {}, {}, 1, "转让"},
      {"filled without close", Order("6", '0', '0', '0', 2, 2), true, false, 0, 0, {}, {"撤单失败，委托处于不可撤状态。  "}, 1, ""},
      {"filled close", Order("6", '0', '1', '0', 2, 2), true, true, 0, 0, {}, {"撤单失败，委托处于不可撤状态。  "}, 1, ""},
      {"open-trigger", Order("10000002", '0', '0', 'p', 1, 0), true, true, 0, 0, {}, {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetTradeLists().orders.Clear();
    lib = CancelLibrary();
    lib.answers = {c.libraryAnswer};
    boxes.Clear();
    if (c.answer) boxes.QueueAnswer(c.answer);
    GetTradingParams().DirectCancelOrder = c.directCancel;
    GetTradingParams().ClickOrderToClose = c.clickToClose;
    GetStdOrderPanel()->Reset();
    AddOrders({c.order});
    OrderRow(0)->SetSelected(true);  // the double-click's first press
    const TPoint at = Centre(OrderRow(0));
    XPListView1LButtonDblClk(at.x, at.y);
    EXPECT_EQ(lib.cancels, c.cancels);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(OrderCount(), c.ordersLeft);
    EXPECT_EQ(GetStdOrderPanel()->OffsetText(), c.entryOffset.empty() ? MapOffsetWord("订立") : MapOffsetWord(c.entryOffset.c_str()));
    EXPECT_TRUE(lib.inserts.empty());  // preparing a close sends nothing
  }
}

// A double-click on a position: frozen lots refuse, the fast close queues one task of the
// automatic orders for the available lots of today's part, otherwise the entry is prepared.
TEST_F(ListActionsTest, DoubleClickOnAPosition) {
  struct Case {
    const char* name;
    char direction;
    uint8_t date;
    int volume, frozen;
    bool fastClose;
    std::vector<std::string> boxes;
    int inserts;  // orders sent by the task
    char sentDirection, sentOffset;
    int sentVolume;
    bool buyEnabled, sellEnabled;
  };
  const Case cases[] = {
      {"all frozen", '2', 0, 5, 5, true, {"现有的转让委托还未成交，持仓被冻结，不可转让。"}, 0, 0, 0, 0, true, true},
      {"fast close of today's short", '3', 2, 3, 1, true, {}, 1, '0', '3', 2, true, true},
      {"fast close of an older long", '2', 1, 4, 0, true, {}, 1, '1', '1', 4, true, true},
      {"prepared long close", '2', 0, 4, 1, false, {}, 0, 0, 0, 0, false, true},
      {"prepared short close", '3', 2, 2, 0, false, {}, 0, 0, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetOrderTaskRunner().Clear();
    lib = CancelLibrary();
    boxes.Clear();
    GetTradingParams().FastClosePosition = c.fastClose;
    GetStdOrderPanel()->Reset();
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    positions.Clear();
    InvestorPosition_Lite p = tradepanel_testing::Position(c.direction, c.date, c.volume);
    p.frozenVolume = c.frozen;
    positions.Add(p);
    XPPushRadioButton1Click();
    views[2]->Items()->Item(0)->SetSelected(true);  // the double-click's first press
    const TPoint at = Centre(views[2]->Items()->Item(0));
    XPListView3LButtonDblClk(at.x, at.y);
    EXPECT_EQ(BoxTexts(), c.boxes);
    ASSERT_EQ(static_cast<int>(lib.inserts.size()), c.inserts);
    if (c.inserts) {
      EXPECT_EQ(lib.inserts[0].code, "cu2602");
      EXPECT_EQ(lib.inserts[0].direction, c.sentDirection);
      EXPECT_EQ(lib.inserts[0].offset, c.sentOffset);
      EXPECT_EQ(lib.inserts[0].volume, c.sentVolume);
      continue;
    }
    if (!c.boxes.empty()) continue;
    TStdOrderPanel* e = GetStdOrderPanel();
    EXPECT_EQ(e->ContractText(), "cu2602");
    EXPECT_EQ(e->OffsetText(), c.date == 2 ? MapOffsetWord("转今") : "转让");
    EXPECT_EQ(e->XPButton1032->Enabled(), c.buyEnabled);
    EXPECT_EQ(e->XPButton1033->Enabled(), c.sellEnabled);
    EXPECT_EQ(Text(e->XPEdit1001), std::to_string(c.volume - c.frozen));
  }

  // The keyboard layout keeps only the one close enabled, also when the position's contract is
  // new to the entry (its exit enables every button first).
  struct KbdCase { const char* name; char direction; uint8_t date; int enabledKey; };
  const KbdCase kbdCases[] = {
      {"long, today's part: 卖转今", '2', 2, 2}, {"long: 卖转让", '2', 0, 3},
      {"short, today's part: 买转今", '3', 2, 5}, {"short: 买转让", '3', 1, 6},
  };
  GetTradingParams().FastClosePosition = false;
  SetOrderEntryMode(kEntryKeyboard);
  ShowOrderEntryLayout();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  ASSERT_NE(k, nullptr);
  for (const KbdCase& c : kbdCases) {
    SCOPED_TRACE(c.name);
    k->SetContractText("");
    OrderInstrument = NoInstrument();
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    positions.Clear();
    positions.Add(tradepanel_testing::Position(c.direction, c.date, 2));
    XPPushRadioButton1Click();
    const TPoint at = Centre(views[2]->Items()->Item(0));
    XPListView3LButtonDblClk(at.x, at.y);
    EXPECT_EQ(k->ContractText(), "cu2602");
    for (int key = 1; key <= 6; ++key) EXPECT_EQ(k->GridButton[key]->Enabled(), key == c.enabledKey) << key;
  }
  SetOrderEntryMode(kEntryStandard);
  ShowOrderEntryLayout();
}

// Only a press in the stop columns counts, also with the list scrolled; the stop right decides.
TEST_F(ListActionsTest, APressInTheStopColumnsOpensTheStopEditor) {
  std::vector<InvestorPosition_Lite*> opened;
  const auto saved = OpenPositionStops;
  OpenPositionStops = [&](InvestorPosition_Lite* p) { opened.push_back(p); };
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
  XPPushRadioButton1Click();
  const TRect row = views[2]->Items()->Item(0)->DisplayRect(drBounds);
  const int y = (row.top + row.bottom) / 2;
  RECT stop{};
  ASSERT_TRUE(Header_GetItemRect(ListView_GetHeader(views[2]->Handle()), 9, &stop));
  const int x = row.left + stop.left + 3;
  CurrentUserRights.features[0] |= 4;
  EXPECT_EQ(PositionColumnAt(x), 9);
  XPListView3MouseDown(x - 6, y);  // column 8
  EXPECT_TRUE(opened.empty());
  XPListView3MouseDown(x, y);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], &GetTradeLists().positions.GetData()[0]);

  views[2]->Scroll(200, 0);
  const int scrolled = views[2]->Items()->Item(0)->DisplayRect(drBounds).left;
  EXPECT_LT(scrolled, row.left);
  EXPECT_EQ(PositionColumnAt(scrolled + stop.left + 3), 9);

  CurrentUserRights.features[0] &= ~4;
  XPListView3MouseDown(scrolled + stop.left + 3, y);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您没有使用止损止盈的权限。  "});
  OpenPositionStops = saved;
}

// IF contracts offer "套利" in both hedge boxes, a cu contract afterwards does not.
TEST_F(ListActionsTest, TheArbitrageHedgeIsOfferedOnlyForIndexContracts) {
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  SetHedgeChoicesForContract('2', "IF2603");
  EXPECT_EQ(p->ComboBoxHedge2->Items()->Count(), 3);
  EXPECT_EQ(k->ComboBoxHedge->Items()->Count(), 3);
  EXPECT_EQ(p->ComboBoxHedge2->ItemIndex(), 2);
  EXPECT_EQ(k->ComboBoxHedge->ItemIndex(), 2);
  EXPECT_EQ(GetTradePanelOptions().HedgeFlagChar, '2');
  SetHedgeChoicesForContract('2', "cu2602");
  EXPECT_EQ(p->ComboBoxHedge2->Items()->Count(), 2);
  EXPECT_EQ(k->ComboBoxHedge->Items()->Count(), 2);
  EXPECT_EQ(p->ComboBoxHedge2->ItemIndex(), 0);
  SetHedgeChoicesForContract('3', "ih2601");
  EXPECT_EQ(p->ComboBoxHedge2->Items()->Count(), 3);
  EXPECT_EQ(p->ComboBoxHedge2->ItemIndex(), 1);
  EXPECT_EQ(GetTradePanelOptions().HedgeFlagChar, '3');
}

// Selecting an order row puts its contract into the entry.
TEST_F(ListActionsTest, ASelectedRowPutsItsContractIntoTheEntry) {
  AddOrders({Order("1", '0', '0', '3', 1, 0)});
  GetStdOrderPanel()->SetContractText("");
  OrderRow(0)->SetSelected(true);
  EXPECT_EQ(GetStdOrderPanel()->ContractText(), "cu2602");
}

class ListActionsWiringTest : public PanelTest {};

// The main form's wiring: the lists' handlers, the cancel buttons with the order list and the
// password page on the query page.
TEST_F(ListActionsWiringTest, TheMainFormWiresTheListsButtonsAndPasswordPage) {
  WiredMainForm wired(1200, 800);
  TMFrame* form = wired.form;
  TTradeLoginPage* page = GetTradeLoginPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(static_cast<bool>(form->XPListView1->OnLButtonDblClk));
  EXPECT_TRUE(static_cast<bool>(form->XPListView3->OnLButtonDblClk));
  EXPECT_TRUE(static_cast<bool>(form->XPListView2->OnSelectItem));
  OrderActionButtons* b = GetOrderActionButtons();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(GetTradePanelParts(), nullptr);
  EXPECT_EQ(b->strip->Parent(), GetTradePanelParts()->Panel8);
  ASSERT_NE(GetPasswordPage(), nullptr);

  std::vector<std::string> cancels;
  static std::vector<std::string>* calls;
  calls = &cancels;
  g_TradeApi.OrderAction = [](const orvo::TradeApiOrder* o, const char*) {
    calls->push_back(reinterpret_cast<const CKorlanOrderField*>(o)->orderNo);
    return 0;
  };
  GetTradeLists().orders.Add(Order("8", '0', '0', '3', 1, 0));
  GetTradePanelState().page = kPageTrading;
  page->LayOut();
  auto shown = [](TControl* c) {
    for (; c; c = c->Parent())
      if (!c->Visible()) return false;
    return true;
  };
  EXPECT_TRUE(b->strip->Visible());
  EXPECT_FALSE(shown(GetPasswordPage()->Panel15));
  // The password change is the query page's tab page.
  ASSERT_NE(GetQueryPage(), nullptr);
  EXPECT_EQ(GetPasswordPage()->Panel15->Parent(), GetQueryPage()->Panel15);
  b->XPButton3->OnClick(b->XPButton3);
  EXPECT_EQ(cancels, std::vector<std::string>{"8"});
  GetTradePanelState().page = kPageQuery;
  page->LayOut();
  EXPECT_FALSE(GetTradePanelParts()->Panel4->Visible());  // the order pane with its buttons
  EXPECT_TRUE(GetQueryPage()->Holder->Visible());

  wired.Close();
  EXPECT_EQ(GetOrderActionButtons(), nullptr);  // gone with the form
  EXPECT_EQ(GetPasswordPage(), nullptr);
}

}  // namespace
