// Test fixture of the automatic-order pages: the engine fixture with the pages on a shown host
// form, a recording trading panel and page link, builders of condition and open-trigger orders
// and readers of list rows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_tab_control.h"
#include "client/foundation/modal_flags.h"
#include "client/market/blocks.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/files.h"

namespace auto_order_testing {

using engine_testing::EngineTest;
using engine_testing::kAg;
using engine_testing::kCu;

// Lets a test put an automatic-order page on a visible form, work it with mouse clicks and then
// check what it asked of its surroundings. The fixture registers a recording panel and a recording
// link before the page is created and withdraws them after the page is gone. The page's requests
// end up in their counters and vectors, which keep the order of calls. Order and open-trigger
// builders fill the engine's global lists, and the row readers turn a list view into strings to
// compare.
class RecordingPanel : public AutoOrderPanel {
 public:
  void SetPage(int page) override { pages.push_back(page); }
  void ClearAutoRelogin() override { ++reloginCleared; }
  // Besides counting, this switches the setting on, so a test can check FloatUI after the page has
  // asked for the panel to float.
  void FloatPanel() override {
    ++floats;
    GetTradingParams().FloatUI = true;
  }
  void ShowQuickDealBar() override { ++quickDeal; }
  // The text is copied into a string, so code must not be null but need not outlive the call.
  void SetOrderEntryContract(const char* code) override { contracts.push_back(code); }
  void PostTradeUpdate() override { ++updates; }
  void Logout() override { ++logouts; }
  std::vector<int> pages;
  std::vector<std::string> contracts;
  int reloginCleared = 0, floats = 0, quickDeal = 0, updates = 0, logouts = 0;
};

// What a selected row asks of the page framework and the board.
class RecordingLink : public InstrumentSelectLink {
 public:
  int ActivePaneType() override { return paneType; }
  void ShowInstrument(const STKPTR& stk, uint16_t block) override {
    calls.push_back("show " + std::to_string(stk.code) + " block " + std::to_string(block));
  }
  // The answer is fixed at true, so a page under this link never sees a failed search.
  bool LocateInBoard(const STKPTR& stk) override {
    calls.push_back("locate " + std::to_string(stk.code));
    return true;
  }
  int paneType = 0;
  std::vector<std::string> calls;
};

class AutoOrderPagesTest : public EngineTest {
 protected:
  // The condition-order lists are global and outlive a test, so they are emptied before the page
  // can read them. The panel and link are registered before any page exists.
  void SetUp() override {
    EngineTest::SetUp();
    Application->Initialize();
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    SetAutoOrderPanel(&panel);
    SetInstrumentSelectLink(&link);
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 1000, 300);
  }
  // The host goes first, while the panel and link are still registered, so a page being destroyed
  // can still reach them. Both pointers are then withdrawn because the objects are members of this
  // fixture and end with it.
  void TearDown() override {
    host.reset();
    TAutoOrderChecklist::ShowMenu = [](TPopupMenu* menu, int x, int y) { menu->Popup(x, y); };
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    SetAutoOrderPanel(nullptr);
    SetInstrumentSelectLink(nullptr);
    EngineTest::TearDown();
  }

  // The host owns the page, so the returned pointer is valid until host is reset or replaced.
  // Messages are pumped after showing so that the controls exist and have their places before a
  // test measures cells or clicks.
  template <class T>
  T* Show() {
    auto* p = new T(host.get());
    p->SetParent(host.get());
    p->SetBounds(0, 0, 1000, 300);
    host->Show();
    ktest::Pump(20);
    return p;
  }

  static ConditionOrder Order(const char* code, uint16_t row, uint8_t trigger, double triggerPrice,
                              char direction = '0', char offset = '0', int volume = 1, uint8_t priceKind = 1) {
    // Fields not set below stay 0. The order is therefore not paused and has no limit price or
    // trigger time until the test gives it one.
    ConditionOrder o = {};
    std::snprintf(o.code, sizeof o.code, "%s", code);
    o.direction = direction;
    o.offsetFlag = offset;
    o.hedgeFlag = '1';
    o.triggerKind = trigger;
    o.triggerPrice = triggerPrice;
    o.orderPriceKind = priceKind;
    o.volume = volume;
    o.stk = Stk(row);
    return o;
  }
  // The day is fixed at 15 December 2026, the same day the tests pass to the loads as 20261215.
  // At(14, 30, 5) is the moment that the checklist writes as 14:30:05.
  static uint32_t At(int hour, int minute, int second) {
    SYSTEMTIME t = {};
    t.wYear = 2026, t.wMonth = 12, t.wDay = 15, t.wHour = hour, t.wMinute = minute, t.wSecond = second;
    return CTime32(t).value;
  }
  static int Add(const ConditionOrder& o) { return GetConditionOrders().Add(o); }
  // The exchange is SHFE whatever the code, and every field not named here is 0. Status p is what
  // the open-trigger file records carry as well.
  static void AddOpenTrigger(const char* orderNo, const char* code, double price, int volume) {
    CKorlanOrderField o = {};
    std::snprintf(o.orderNo, sizeof o.orderNo, "%s", orderNo);
    std::snprintf(o.code, sizeof o.code, "%s", code);
    std::snprintf(o.exchange, sizeof o.exchange, "%s", "SHFE");
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.status = 'p';
    o.priceType = '2';
    o.price = price;
    o.volume = volume;
    GetTradeLists().orders.Add(o);
  }

  // The caption comes first and each further column follows after a bar, so a separator with four
  // empty columns reads as four bars. A row that does not exist gives a text, which shows up in
  // the comparison instead of crashing.
  static std::string Row(TListView* list, int r) {
    TListItem* item = list->Items()->Item(r);
    if (!item) return "(no row)";
    std::string s = item->Caption().c_str();
    for (int c = 0; c < item->SubItems()->Count(); ++c) s += std::string("|") + item->SubItems()->Strings(c).c_str();
    return s;
  }
  static std::vector<std::string> Rows(TListView* list) {
    std::vector<std::string> rows;
    for (int r = 0; r < list->Items()->Count(); ++r) rows.push_back(Row(list, r));
    return rows;
  }
  // Reading empties the recorder, so a second call returns only the boxes shown since the first.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.caption + "|" + b.text);
    boxes.Clear();
    return texts;
  }
  static void Press(TWinControl* c) {
    ktest::Click(c->Handle(), c->Width() / 2, c->Height() / 2);
    ktest::Pump(20);
  }
  // The assertion leaves only this helper. If the cell has no rectangle, the test is marked failed
  // but its body goes on without the click.
  static void ClickCell(TListView* list, int row, int column) {
    RECT r{};
    ASSERT_TRUE(ListView_GetSubItemRect(list->Handle(), row, column, LVIR_BOUNDS, &r));
    ktest::Click(list->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ktest::Pump(20);
  }
  // Sets the selection through the items and not by mouse, which allows several rows at once. Each
  // index must be an existing row.
  static void Select(TListView* list, std::initializer_list<int> rows) {
    list->ClearSelection();
    for (int r : rows) list->Items()->Item(r)->SetSelected(true);
    ktest::Pump(10);
  }
  static void ClickTab(TXPTabControl* tabs, int index) {
    const TRect r = tabs->TabRect(index);
    ktest::Click(tabs->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ktest::Pump(20);
  }
  // Gives the stored condition orders in list order, for example cu2602:1 ag2606:2, where the
  // number is the volume.
  std::string Codes() {
    std::string s;
    const EArray<ConditionOrder>& orders = GetConditionOrders();
    for (int i = 0; i < orders.GetCount(); ++i)
      s += (s.empty() ? "" : " ") + std::string(orders.GetData()[i].code) + ":" +
           std::to_string(orders.GetData()[i].volume);
    return s;
  }
  // The whole line must be equal; a line that merely begins with the given text is not counted.
  int CountLogged(const std::string& line) {
    int n = 0;
    for (const std::string& l : LogLines()) n += l == line;
    return n;
  }

  // Both are declared before host, so they are destroyed after it.
  RecordingPanel panel;
  RecordingLink link;
  std::unique_ptr<TForm> host;  // owns the page shown
};

}  // namespace auto_order_testing
