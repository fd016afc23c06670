// The gallery's pages of the automatic orders: the post-login checklist (--form auto-order-checklist),
// the condition-order page (--form condition-order-page, --tab 1 for the trigger history) and the
// event-log page (--form event-log, --tab 0-3) over the day files the logger stand-in writes.
// The trade state lives in a temporary installation, so the run writes nothing beside the program.
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "client/foundation/logger_binding.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_order_page.h"
#include "client/trade/condition_orders.h"
#include "client/trade/event_log_page.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "platform/vcl/forms.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"

namespace {

// Takes the place of the trade library's entry in g_TradeApi, so code asking for the customer gets
// an account without a login. A caller's user buffer needs 16 bytes or may be null; the other two
// arguments are left untouched.
int32_t Investor(char*, char* user, char*) {
  if (user) std::snprintf(user, 16, "%s", "880001");
  return 0;
}
// Writes eight digits and a zero, so the buffer needs at least 9 bytes. The day is the same one
// that OpenTradeLog and the sample condition orders use.
int32_t TradeDate(char* out) {
  std::strcpy(out, "20261215");
  return 0;
}

// rb2605 (one decimal, last 3850) and ag2606 (whole units, last 4012) with their contract rows.
bool BuildTradeState() {
  // Each run gets its own folder tree, and the current folder moves into its bin. A failure in
  // this part returns false, and the page functions then return null.
  char root[] = "/tmp/korlan-auto-orders-XXXXXX";
  if (!mkdtemp(root)) return false;
  const std::string base = root;
  if (mkdir((base + "/bin").c_str(), 0755) != 0 || mkdir((base + "/user").c_str(), 0755) != 0 ||
      chdir((base + "/bin").c_str()) != 0)
    return false;
  // This path is relative, so it reaches the temporary user folder only because the current folder
  // is already the new bin.
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\user\\");
  g_TradeApi.GetInvestor = Investor;
  g_TradeApi.GetTradeDate = TradeDate;

  MKTINFO info = {};
  info.marketId = 2100;
  info.marketKind = 1;
  std::snprintf(info.shortName, sizeof info.shortName, "%s", "TQH");
  info.capacity = 4;
  info.typeCount = 1;
  info.types[0].typeCode = 100;
  MarketTable[0] = new TMarketData(0, info);
  MarketCount = 1;
  TMarketData& m = *MarketTable[0];
  m.InstrumentCount = 2;
  const char* codes[] = {"rb2605", "ag2606"};
  for (int i = 0; i < 2; ++i) {
    STKINFO& s = m.NameTable[i];
    s = STKINFO{};
    std::snprintf(s.code, sizeof s.code, "%s", codes[i]);
    // Prices are kept as whole numbers scaled by this divisor: the 38500 stored below for rb2605
    // reads as 38500 / 10 = 3850, while the 4012 of ag2606 is divided by 1.
    s.priceDivisor = i == 0 ? 10 : 1;
    s.reserved1 = i == 0 ? 1 : 0;
    s.codeIndex = static_cast<uint16_t>(i);
    std::snprintf(m.ExchangeCodes[i].exchangeCode, 21, "%s", codes[i]);
  }
  m.RealData[0].last = 38500;
  m.RealData[1].last = 4012;
  m.IndexRows(0, 2);

  std::vector<CContractInfo> rows;
  for (int i = 0; i < 2; ++i) {
    CContractInfo row = {};
    std::snprintf(row.code, sizeof row.code, "%s", codes[i]);
    std::snprintf(row.exchange, sizeof row.exchange, "%s", "SHFE");
    // Ties the contract to the market row with the same number. Both loops walk codes in the same
    // order, so a code's contract points at its own name and quote.
    row.stk = STKPTR(0, 0, static_cast<uint16_t>(i));
    row.priceTick = 1;
    row.volumeMultiple = i == 0 ? 10 : 15;
    rows.push_back(row);
  }
  GetContractTable().Assign(rows);
  // A missing logger does not stop the build: the pages can still be created, and the result comes
  // from opening the trade log.
  if (!LoadLoggerDll()) std::fprintf(stderr, "vcl_gallery: no logger stand-in; the event log stays empty\n");
  return GetTradeLogBook().OpenTradeLog("880001", 20261215);
}

// Builds on a zeroed order, so whatever is not a parameter stays off until the caller sets it. The
// row must be the code's index in the market table, because stk is made from the number and not
// looked up by the code.
ConditionOrder Order(const char* code, uint16_t row, uint8_t trigger, double price, char direction, char offset,
                     int volume, uint8_t priceKind) {
  ConditionOrder o = {};
  std::snprintf(o.code, sizeof o.code, "%s", code);
  o.direction = direction;
  o.offsetFlag = offset;
  o.hedgeFlag = '1';
  o.triggerKind = trigger;
  o.triggerPrice = price;
  o.orderPriceKind = priceKind;
  o.volume = volume;
  o.stk = STKPTR(0, 0, row);
  GetLocalTime(&o.createTime);
  return o;
}

// Four orders with four different triggers, so the pages have a price above, a price below, the
// opening and a clock time to show. Needs BuildTradeState first, since the orders refer to its
// market rows.
void AddConditionOrders() {
  EArray<ConditionOrder>& orders = GetConditionOrders();
  // The trigger of 3880 lies above the last price of 3850, so the order is still pending. Its stop
  // at 3840 and profit target at 3950 sit on either side of the trigger, as befits a buy.
  ConditionOrder a = Order("rb2605", 0, kTriggerPriceAtLeast, 3880, '0', '0', 2, 1);
  a.repeatCount = 2;
  a.stopLossPrice = 3840, a.trailingStop = 5, a.takeProfitPrice = 3950;
  a.cancelAfter = 5, a.reinsertAfterCancel = 1;
  orders.Add(a);
  // Triggers at 3990 or below while the last price is 4012, so this one is pending as well.
  ConditionOrder b = Order("ag2606", 1, kTriggerPriceAtMost, 3990, '1', '1', 1, 2);
  b.priceSource = 1;
  b.limitPrice = 3988;
  b.expireDate = 20261215;
  orders.Add(b);
  ConditionOrder c = Order("rb2605", 0, kTriggerAtOpen, 0, '1', '0', 3, 5);
  c.stateFlags = kConditionPaused;
  orders.Add(c);
  ConditionOrder d = Order("ag2606", 1, kTriggerAtTime, 0, '0', '3', 1, 3);
  SYSTEMTIME t = {};
  t.wYear = 2026, t.wMonth = 12, t.wDay = 15, t.wHour = 14, t.wMinute = 55;
  // The broken-down time of 14:55 is packed into the single value that the trigger time holds.
  d.triggerTime = CTime32(t).value;
  orders.Add(d);
}

void WriteHistory() {
  // The string serves as a byte buffer: six header characters, then five records back to back.
  // Records contain zero bytes, so they are appended with an explicit size.
  std::string bytes("QXDD13");
  for (int i = 0; i < 5; ++i) {
    ConditionOrder_Save_14 r = Order(i % 2 ? "ag2606" : "rb2605", 0, i % 3 == 2 ? kTriggerAtOpen : kTriggerPriceAtLeast,
                                     3800 + 10 * i, i % 2 ? '1' : '0', '0', i + 1, 1);
    r.stateFlags = i == 3 ? kConditionByHand : 0;
    // The time grows with i and stays valid to the last record: i = 3 gives 09:31:09 and i = 4
    // gives 09:38:12.
    r.createTime.wYear = 2026, r.createTime.wMonth = 12, r.createTime.wDay = 15;
    r.createTime.wHour = 9, r.createTime.wMinute = 10 + 7 * i, r.createTime.wSecond = 3 * i;
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  const std::string path = InvestorFile("Dealed.dat");
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed open ends quietly, and the page is created all the same.
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// Sets the client size rather than the outer size, so a page given the same width and height fills
// the form exactly, whatever its border takes. The form belongs to Application and is returned
// without being shown.
TForm* Host(const char* caption, int width, int height) {
  auto* form = new TForm(Application);
  form->SetCaption(caption);
  form->Font()->SetName("宋体");
  form->Font()->SetHeight(-12);
  form->SetClientWidth(width);
  form->SetClientHeight(height);
  return form;
}

TForm* CreateAutoOrderChecklistGallery() {
  if (!BuildTradeState()) return nullptr;
  CKorlanOrderField pending = {};
  std::snprintf(pending.orderNo, sizeof pending.orderNo, "%s", "10000001");
  std::snprintf(pending.code, sizeof pending.code, "%s", "rb2605");
  std::snprintf(pending.exchange, sizeof pending.exchange, "%s", "SHFE");
  pending.direction = '1', pending.offsetFlag = '0', pending.hedgeFlag = '1', pending.status = 'p';
  pending.price = 3862, pending.volume = 2;
  GetTradeLists().orders.Add(pending);
  InvestorPosition_Lite p = {};
  std::snprintf(p.code, sizeof p.code, "%s", "rb2605");
  p.direction = '2', p.hedgeFlag = '1', p.volume = 5, p.stk = STKPTR(0, 0, 0);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  // The array gets its size before the element's address is taken, because the stops below are
  // added with a pointer to the list's own element, not to the local p.
  positions.SetSize(1);
  positions.GetData()[0] = p;
  AddPositionStop(&positions.GetData()[0], 2, 3820, 5, 3900, 3850, 0);
  AddPositionStop(&positions.GetData()[0], 3, 3800, 0, 0, 0, 1);
  AddConditionOrders();
  TForm* form = Host("自动单检查", 600, 230);
  auto* page = new TAutoOrderChecklist(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 600, 230);
  // Called after the orders, the position, its stops and the condition orders are in place, so
  // that the list is filled from complete data.
  page->FillAutoOrderChecklist();
  page->XPListView5->Items()->Item(2)->SetSelected(true);
  return form;
}

TForm* CreateConditionOrdersGallery(int tab) {
  if (!BuildTradeState()) return nullptr;
  AddConditionOrders();
  // The history file has to exist before the page is created and its tab filled.
  WriteHistory();
  TForm* form = Host("条件单", 960, 230);
  auto* page = new TConditionOrderPage(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 960, 230);
  page->XPTabControl4->SetTabIndex(tab == 1 ? 1 : 0);
  // Setting the index in code raises no change event in the VCL, so the handler is called by hand
  // to bring up the chosen tab.
  page->XPTabControl4Change(nullptr);
  // Selects the second of the four condition orders; the history tab is left without a selection.
  if (tab != 1) page->XPListViewConditionOrder->Items()->Item(1)->SetSelected(true);
  return form;
}

TForm* CreateEventLogGallery(int tab) {
  if (!BuildTradeState()) return nullptr;
  // What a morning writes through the logger: the checklist's markers, an order task and a
  // condition order fired by hand.
  AddConditionOrders();
  TradeLogBook& book = GetTradeLogBook();
  book.TradeLog(kLogOpenTriggerOrders, "4|");
  book.TradeLog(kLogStops, "4|");
  book.TradeLog(kLogConditionOrders, "4|");
  // Logs the orders added above, so AddConditionOrders must come before it.
  LogConditionOrders();
  // The figures repeat the first order of AddConditionOrders: trigger 3880, stop 3840, trailing 5,
  // target 3950.
  book.TradeLog(kLogConditionOrders, "7|手动|rb2605|0|0|2|3880.000|0|1|0|0.000|0|0|2|0|0|3840.000|5.000|3950.000|5|1|0");
  book.TradeLog(kLogOrderSent, "rb2605|0|0|1|3851.000|2|自动");
  book.TradeLogs(kLogOrderResult, "0|", "88231");
  book.TradeLog(kLogStops, "1|rb2605|2|1|3820.000|2");
  TForm* form = Host("事件日志", 720, 260);
  auto* page = new TEventLogPage(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 720, 260);
  // A tab number outside 0 to 3, such as 7, falls back to the first tab.
  page->XPTabControl5->SetTabIndex(tab >= 0 && tab <= 3 ? tab : 0);
  page->XPTabControl5Change(nullptr);
  return form;
}

}  // namespace

// The page a --form name asks for; null for names of other pages.
TForm* CreateAutoOrderPagesGallery(const char* name, int tab) {
  // Held as a string so that the comparisons look at the text and not at the pointer; name must
  // not be null.
  const std::string form = name;
  if (form == "auto-order-checklist") return CreateAutoOrderChecklistGallery();
  if (form == "condition-order-page") return CreateConditionOrdersGallery(tab);
  if (form == "event-log") return CreateEventLogGallery(tab);
  return nullptr;
}
