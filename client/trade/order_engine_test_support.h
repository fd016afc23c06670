// Test fixture of the automatic-order engine: the trade state fixture with a small futures
// market of two instruments in the tables, a recording trade library in the slots (its answers
// scripted per call), a recording task console and position list, the stop and condition rights
// granted and the automatic orders armed. Quotes reach the engine through CheckStopOrders, the
// call the main window makes for every pushed quote.
#pragma once

#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/market/market_data.h"
#include "client/net/user_rights.h"
#include "client/trade/fill_handling.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_log.h"
#include "client/trade/trade_test_support.h"
#include "platform/win32/time.h"

namespace engine_testing {

// The recording trade library.
struct InsertAnswer {
  // One scripted reply of FakeOrderInsert: result becomes the return code, and the two strings are
  // copied into the caller's buffers.
  int32_t result;
  std::string orderNo;
  std::string error;
};
// One line per fake library call, in call order, with the fields parted by bars. Calls() empties
// it, so a test sees just what happened since its last look.
inline std::vector<std::string> g_calls;
inline std::deque<InsertAnswer> g_insertAnswers;  // then accepted under numbers from 100 on
inline int g_nextOrderNo = 100;
inline int32_t g_actionResult = 0;
inline int32_t g_closeToday = 0;

// Formats into 512 bytes, so a longer text is cut at 511 characters.
inline std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

inline int32_t FakeOrderInsert(const char* code, const char* market, double price, int32_t volume,
                               char d, char o, char h, char priceType, char* orderNoOut, char* errorOut) {
  g_calls.push_back(Printf("OrderInsert|%s|%s|%.3f|%d|%c%c%c|%c", code, market, price, volume, d, o, h, priceType));
  // The running number is used up even when a scripted answer replaces this one. After one
  // scripted answer at the start of a test, the next order is accepted as 101, not 100.
  InsertAnswer a{0, std::to_string(g_nextOrderNo++), ""};
  if (!g_insertAnswers.empty()) {
    a = g_insertAnswers.front();
    g_insertAnswers.pop_front();
  }
  // The sizes are those RunCall provides or less: 32 bytes for the number and 256 of the 1024
  // message bytes. An empty error also overwrites the description that the message buffer carried
  // in, so an accepted order comes back with empty text.
  std::snprintf(orderNoOut, 32, "%s", a.orderNo.c_str());
  std::snprintf(errorOut, 256, "%s", a.error.c_str());
  return a.result;
}
inline int32_t FakeOrderAction(const orvo::TradeApiOrder* order, const char* reason) {
  // Prints up to 32 characters found 128 bytes into the record, so the recorded line depends on
  // the layout of CKorlanOrderField, which is what the caller really passes.
  g_calls.push_back(Printf("OrderAction|%.32s|%s", reinterpret_cast<const char*>(order) + 128, reason));
  return g_actionResult;
}
inline int32_t FakeCloseToday(const char*) { return g_closeToday; }

class RecordingConsole : public OrderTaskConsole {
 public:
  // Every line since the test began, without its time stamp; clearing is only counted.
  void Clear() override { ++clears; }
  // A line such as "<2026-12-15 10:00:00.000> text" is kept as "text", so tests can compare lines
  // without knowing the time. A line that does not start with '<', such as the empty spacer, is
  // kept whole.
  void AddLine(const char* text) override {
    const char* end = std::strstr(text, "> ");
    lines.push_back(text[0] == '<' && end ? end + 2 : text);
  }
  void SetButtonCaption(const char* c) override { caption = c; }
  void ShowConsolePage() override { shown = true; }
  void RestorePage() override { shown = false; }
  // The whole line must match, not a part of it, and the stamp must be left out of the text asked
  // for.
  bool Has(const std::string& line) const {
    for (const std::string& l : lines) if (l == line) return true;
    return false;
  }
  std::vector<std::string> lines;
  int clears = 0;
  std::string caption;
  bool shown = false;
};

class RecordingList : public PositionListView {
 public:
  bool ShowsPositions() override { return true; }
  int RowCount() override { return rows; }
  void SetSubItem(int row, int column, const char* text) override { cells[{row, column}] = text; }
  void Refill() override { ++refills; }
  // A cell that was never written gives "(unset)", which tells it apart from one that was set to
  // an empty string.
  std::string Cell(int row, int column) const {
    auto it = cells.find({row, column});
    return it == cells.end() ? "(unset)" : it->second;
  }
  int rows = 0;
  int refills = 0;
  std::map<std::pair<int, int>, std::string> cells;
};

// The values serve as row numbers in NameTable, RealData and the other tables, so they must match
// the order in which BuildMarket fills them.
enum : uint16_t { kCu = 0, kAg = 1 };  // rows of the test market

class EngineTest : public trade_testing::TradeStateTest {
 protected:
  // The recording variables are global and outlive a test, so each one is reset here. The market
  // is built before the contract table because the contracts point at its rows, and the clock is
  // set before the trade log is opened.
  void SetUp() override {
    TradeStateTest::SetUp();
    SYSTEMTIME utc = {};
    utc.wYear = 2026, utc.wMonth = 12, utc.wDay = 15, utc.wHour = 2;
    clock = std::make_unique<kwin::testing::TestClock>(utc, 480);
    stop_orders_testing::ResetNotices();
    BuildMarket();
    g_calls.clear();
    g_insertAnswers.clear();
    g_nextOrderNo = 100;
    g_actionResult = 0;
    g_closeToday = 0;
    g_TradeApi.OrderInsert = FakeOrderInsert;
    g_TradeApi.OrderAction = FakeOrderAction;
    g_TradeApi.ProcessCloseToday = FakeCloseToday;
    // The rights are a global too; TearDown puts this copy back so that the next test does not
    // inherit the granted ones.
    savedRights_ = CurrentUserRights;
    CurrentUserRights.features[0] = 4 | 8;
    autoOrdersArmed = 1;
    GetOrderTaskRunner().Clear();
    GetOrderTaskRunner().SetConsole(&console);
    SetPositionListView(&list);
    GetTradeLists().positions.Clear();
    GetTradeLists().orders.Clear();
    GetTradeLists().trades.Clear();
    GetContractTable().Assign({Contract("cu2602", kCu, 0.5, 5), Contract("ag2606", kAg, 1, 15)});
    // The date given here is part of the file name that LogLines reads, so the two must change
    // together.
    ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  }
  // Undoes SetUp while the market tables and the base fixture still stand. The runner and the
  // position view hold pointers to members of this object, so they are set to null before it is
  // destroyed.
  void TearDown() override {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetTradeLists().orders.Clear();
    GetTradeLists().trades.Clear();
    GetOrderTaskRunner().Clear();
    GetOrderTaskRunner().SetConsole(nullptr);
    SetPositionListView(nullptr);
    OpenStopDialog = nullptr;
    autoOrdersArmed = 0;
    CurrentUserRights = savedRights_;
    GetTradeLogBook().CloseTradeLog();
    DestroyMarketTables();
    ClearMapPriority();
    clock.reset();
    TradeStateTest::TearDown();
  }

  // cu2602 in tenths (divisor 10, one decimal), ag2606 in whole units.
  void BuildMarket() {
    MKTINFO info = {};
    info.marketId = 2100;
    info.marketKind = 1;
    std::snprintf(info.shortName, sizeof info.shortName, "%s", "TQH");
    info.capacity = 8;
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    ClearMapPriority();
    ASSERT_TRUE(tree.WriteFile("korlan/data/TQH/keep", ""));
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    m.InstrumentCount = 2;
    const char* codes[] = {"cu2602", "ag2606"};
    for (int row = 0; row < 2; ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "%s", codes[row]);
      // Stored prices are whole numbers: cu2602 at 78000.5 is kept as 780005 and divided by 10
      // when read, while ag2606 is kept as it is.
      s.priceDivisor = row == kCu ? 10 : 1;
      s.reserved1 = row == kCu ? 1 : 0;
      s.market = 0;
      s.codeIndex = static_cast<uint16_t>(row);
      std::snprintf(m.ExchangeCodes[row].exchangeCode, 21, "%s", codes[row]);
      std::memset(&m.RealData[row], 0, sizeof(REALDATA));
      std::memset(&m.RecentTrades[row], 0, sizeof(RECENTTRADES));
    }
    // Comes after the loop because the index is built over rows 0 and 1, whose codes must already
    // be in place.
    m.IndexRows(0, 2);
  }

  static CContractInfo Contract(const char* code, uint16_t row, double tick, double multiple) {
    CContractInfo c = Row(code, STKPTR(0, 0, row));
    std::snprintf(c.exchange, sizeof c.exchange, "%s", "SHFE");
    c.priceTick = tick;
    c.volumeMultiple = multiple;
    return c;
  }

  static STKPTR Stk(uint16_t row) { return STKPTR(0, 0, row); }
  static double Divisor(uint16_t row) { return row == kCu ? 10 : 1; }

  // A pushed quote: a trade first moves the stored prices into the history, as the push link
  // does, then the engine sees the new record.
  void SetQuote(uint16_t row, double last, double bid, double ask, bool trade = true) {
    REALDATA& r = MarketTable[0]->RealData[row];
    if (trade) {
      // The history receives the prices that stood before this quote, not the new ones. A side
      // without a price is entered at the last price, so an empty book leaves no zero in the
      // history.
      const int32_t entry[3] = {r.last, r.bid[0].price ? static_cast<int32_t>(r.bid[0].price) : r.last,
                                r.ask[0].price ? static_cast<int32_t>(r.ask[0].price) : r.last};
      for (int g = 0; g < 3; ++g) {
        // The fifteen values are three runs of five, newest first: last at 0 to 4, bid at 5 to 9,
        // ask at 10 to 14. Moving four values up by one drops the oldest of the run and frees its
        // first place.
        int32_t* v = MarketTable[0]->RecentTrades[row].values + 5 * g;
        std::memmove(v + 1, v, 4 * sizeof *v);
        v[0] = entry[g];
      }
    }
    const double d = Divisor(row);
    // Adding a half rounds to the nearest stored unit, so a product that falls just under a whole
    // number is not cut down. This holds for the non-negative prices used here.
    r.last = static_cast<int32_t>(last * d + 0.5);
    r.bid[0].price = static_cast<int32_t>(bid * d + 0.5);
    r.ask[0].price = static_cast<int32_t>(ask * d + 0.5);
    // A price of zero takes the volume away as well, which is how a test sets up a market with no
    // buyers or no sellers.
    r.bid[0].volume = bid ? 3 : 0;
    r.ask[0].volume = ask ? 4 : 0;
  }
  // Counts as a trade, so each call also pushes the previous prices into the history. Use SetQuote
  // to change the record without waking the engine.
  void Quote(uint16_t row, double last, double bid, double ask) {
    SetQuote(row, last, bid, ask);
    CheckStopOrders(Stk(row), &MarketTable[0]->RealData[row]);
  }
  // Just stores the limits; the engine meets them at the next Quote or priced task.
  void Limits(uint16_t row, double up, double down) {
    MarketTable[0]->RealData[row].upperLimit = static_cast<int32_t>(up * Divisor(row) + 0.5);
    MarketTable[0]->RealData[row].lowerLimit = static_cast<int32_t>(down * Divisor(row) + 0.5);
  }

  // Appends a row and returns its address inside the array. Adding another position may move the
  // array, so fetch the row again through Position() afterwards. The recording list's row count is
  // kept equal to the number of positions.
  InvestorPosition_Lite* AddPosition(const char* code, uint16_t row, char direction, int volume,
                                     uint8_t positionDate = 0, double average = 0) {
    InvestorPosition_Lite p = {};
    std::snprintf(p.code, sizeof p.code, "%s", code);
    p.direction = direction;
    p.hedgeFlag = '1';
    p.positionDate = positionDate;
    p.volume = volume;
    p.openAvgPrice = p.holdAvgPrice = p.openAvgPrice2 = p.holdAvgPrice2 = average;
    p.stk = Stk(row);
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    const int at = positions.GetCount();
    positions.SetSize(at + 1);
    positions.GetData()[at] = p;
    list.rows = positions.GetCount();
    return &positions.GetData()[at];
  }
  InvestorPosition_Lite* Position(int i) { return &GetTradeLists().positions.GetData()[i]; }

  // An order update merged into the order list and handed to the runner.
  void OrderUpdate(const std::string& orderNo, char status, int traded, const char* sysNo = "S1") {
    // The record is built afresh, so a later update replaces every field of the stored one and
    // does not merge with it. An order number not yet in the list is appended.
    CKorlanOrderField o = {};
    std::snprintf(o.orderNo, sizeof o.orderNo, "%s", orderNo.c_str());
    std::snprintf(o.sysOrderNo, sizeof o.sysOrderNo, "%s", sysNo);
    std::snprintf(o.statusText, sizeof o.statusText, "%s", status == '5' ? "已撤单" : "");
    o.status = status;
    o.submitStatus = '3';
    o.volumeTraded = traded;
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    int at = -1;
    for (int i = 0; i < orders.GetCount() && at < 0; ++i)
      if (orderNo == orders.GetData()[i].orderNo) at = i;
    if (at < 0) at = orders.Add(o);
    else std::memcpy(&orders.GetData()[at], &o, sizeof o);
    // The runner acts within this call: it may finish the task, release the one waiting for it and
    // send new orders before the call returns.
    GetOrderTaskRunner().OnTaskOrderStatus(orders.GetData()[at]);
  }

  void Fill(const char* code, char direction, char offset, int volume, double price,
            const char* orderNo = "") {
    Trade_Lite t = {};
    std::snprintf(t.code, sizeof t.code, "%s", code);
    t.direction = direction;
    t.offsetFlag = offset;
    t.hedgeFlag = '1';
    std::snprintf(t.orderNo, sizeof t.orderNo, "%s", orderNo);
    t.price = price;
    t.volume = volume;
    // The trade enters the list before the handler runs, so the handler finds it there.
    GetTradeLists().trades.Add(t);
    OnTradeFilled(t);
  }

  static OrderScript Task(const char* code, char direction, char offset, int volume, uint8_t priceKind,
                          double price = 0, uint8_t kind = 0, int cancelAfter = 0) {
    // Fields not set here stay zero. With sourceId zero the runner reports the outcome to no stop
    // or condition, and cancelAfter zero makes it use the time-out configured for the task kind.
    OrderScript t = {};
    std::snprintf(t.code, sizeof t.code, "%s", code);
    std::snprintf(t.description, sizeof t.description, "task %s %c%c", code, direction, offset);
    t.direction = direction;
    t.offsetFlag = offset;
    t.hedgeFlag = '1';
    t.volume = volume;
    t.orderPriceKind = priceKind;
    t.price = price;
    t.taskKind = kind;
    t.cancelAfter = cancelAfter;
    return t;
  }
  void Start(std::initializer_list<OrderScript> tasks) {
    // Every task is added before the first pass, so a task that waits for the one before it is
    // already in place when that one is sent.
    for (const OrderScript& t : tasks) ASSERT_GE(GetOrderTaskRunner().Add(t), 0);
    GetOrderTaskRunner().StartOrderTasks();
  }
  // The calls of the trade library since the last look, then forgotten.
  std::vector<std::string> Calls() {
    std::vector<std::string> c;
    c.swap(g_calls);
    return c;
  }

  // The trade log's lines (the log is closed; later events go nowhere).
  std::vector<std::string> LogLines() {
    // Closing comes first so that everything written is in the file when it is read. The carriage
    // returns of the line ends are taken off, so lines compare equal to plain text.
    GetTradeLogBook().CloseTradeLog();
    std::vector<std::string> lines;
    std::istringstream in(tree.ReadFile(InvestorRel("tradelog/20261215.phl")));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  bool Logged(const std::string& line) {
    // The first question closes the log and keeps its lines, so ask only after everything the test
    // wants logged has happened.
    if (logCache_.empty()) logCache_ = LogLines();
    for (const std::string& l : logCache_) if (l == line) return true;
    return false;
  }

  // Entries as "volume:stop/take" in list order.
  static std::string Entries(const StopOrderPointer* stops) {
    // Two entries read like "2:77900/78500 1:0/79000", and a null list gives an empty string. The
    // format keeps six significant digits, enough for 78000.5 but not for 78000.25.
    std::string s;
    for (const StopOrder* e = stops ? stops->First : nullptr; e; e = e->Next)
      s += Printf("%s%d:%g/%g", s.empty() ? "" : " ", e->Volume, e->StopPrice, e->TakePrice);
    return s;
  }

  std::unique_ptr<kwin::testing::TestClock> clock;
  RecordingConsole console;
  RecordingList list;

 private:
  UserRights savedRights_ = {};
  std::vector<std::string> logCache_;
};

}  // namespace engine_testing
