// Test fixture of the trading panel: the trade state fixture with three small quote markets,
// the first two in the code-mapping priority list, and the panel's process-wide state reset.
#pragma once

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/market/market_data.h"
#include "client/trade/condition_orders.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_records.h"
#include "client/trade/trade_test_support.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "platform/win32/types.h"
#include "tradelib/trade_api.h"

namespace tradepanel_testing {

// The close-today rule of an exchange that tells today's positions apart.
inline int32_t CloseTodayOnShfe(const char* exchange) { return std::strcmp(exchange, "SHFE") == 0; }

// The lists' records as the trade library hands them over: speculation, a limit order at 3500.
inline CKorlanOrderField Order(const char* no, char direction, char offset, char status, int32_t volume,
                               int32_t traded, const char* code = "cu2602") {
  CKorlanOrderField o{};
  std::snprintf(o.code, sizeof o.code, "%s", code);
  std::snprintf(o.orderNo, sizeof o.orderNo, "%s", no);
  o.direction = direction;
  o.offsetFlag = offset;
  o.hedgeFlag = '1';
  o.status = status;
  o.submitStatus = '3';
  o.priceType = '2';
  o.price = 3500;
  o.volume = volume;
  o.volumeTraded = traded;
  std::snprintf(o.insertTime, sizeof o.insertTime, "09:01:02");
  return o;
}

inline Trade_Lite Trade(char direction, char offset, int32_t volume, double price, const char* no = "1") {
  Trade_Lite t{};
  std::snprintf(t.code, sizeof t.code, "cu2602");
  std::snprintf(t.orderNo, sizeof t.orderNo, "%s", no);
  std::snprintf(t.tradeTime, sizeof t.tradeTime, "09:30:00");
  t.direction = direction;
  t.offsetFlag = offset;
  t.hedgeFlag = '1';
  t.volume = volume;
  t.price = price;
  return t;
}

inline InvestorPosition_Lite Position(char direction, uint8_t date, int32_t volume, const char* code = "cu2602") {
  InvestorPosition_Lite p{};
  std::snprintf(p.code, sizeof p.code, "%s", code);
  p.direction = direction;
  p.hedgeFlag = '1';
  p.positionDate = date;
  p.volume = volume;
  p.stk = STKPTR(0, 0, 0);
  return p;
}

// What a fake trade library keeps: the calls asked of it as text, the result blocks it hands
// out and how often each came back, and the events it posted for the dispatcher.
struct FakeLibrary {
  FakeLibrary() { current = this; }
  ~FakeLibrary() {
    if (current == this) current = nullptr;
  }
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;

  // The slot fakes below record into the library made last: one fixture lives at a time.
  static inline FakeLibrary* current = nullptr;
  static int32_t Version() { return 28; }
  static void Free(void* block) { ++current->frees[block]; }
  static int32_t MaxVolume(const char* code, const char*, double price, char direction, char offset, char hedge) {
    char text[96];
    std::snprintf(text, sizeof text, "max %s %.0f %c%c%c", code, price, direction, offset, hedge);
    current->calls.push_back(text);
    return 0;
  }
  static int32_t Funds(const char* date, int32_t wait) {
    current->calls.push_back(std::string("funds ") + date + " " + std::to_string(wait));
    return 0;
  }

  std::vector<std::string> calls;
  std::vector<std::unique_ptr<char[]>> blocks;
  std::map<void*, int> frees;
  std::deque<std::pair<WPARAM, LPARAM>> posted;

  // A block of the library's size holding data, zero behind it.
  LPARAM Block(const void* data, size_t size) {
    blocks.push_back(std::make_unique<char[]>(orvo::kResultBlockSize));
    std::memset(blocks.back().get(), 0, orvo::kResultBlockSize);
    std::memcpy(blocks.back().get(), data, size);
    return reinterpret_cast<LPARAM>(blocks.back().get());
  }
  // Blocks given back other than once.
  int Wrong() const {
    int n = 0;
    for (const auto& b : blocks) {
      auto it = frees.find(b.get());
      if (it == frees.end() || it->second != 1) ++n;
    }
    return n;
  }
  // Hands everything posted to the dispatcher, in order, until nothing more comes.
  void Drain() {
    while (!posted.empty()) {
      auto [w, l] = posted.front();
      posted.pop_front();
      OnTradeEvent(w, l);
    }
  }
  // The calls in order, each closed by "; ".
  std::string Calls() const {
    std::string out;
    for (const auto& c : calls) out += c + "; ";
    return out;
  }
};

class PanelTest : public trade_testing::TradeStateTest {
 protected:
  void SetUp() override {
    TradeStateTest::SetUp();
    ResetPanel();
    ClearMapPriority();
    // Contracts are grouped by their letters and the quote name up to its first digit.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nSelectContractTwice=1\r\n"));
    AddMarket(0, 2100, 1, "SQH", {"cu2602", "cu2603", "cu2604"});
    AddMarket(1, 2101, 1, "DQH", {"ag2606", "ag2607", "cu2605"});
    AddMarket(2, 2300, 2, "GPS", {"600000"});
    MarketCount = 3;
  }
  void TearDown() override {
    ResetPanel();
    DestroyMarketTables();
    ClearMapPriority();
    TradeStateTest::TearDown();
  }

  static void ResetPanel() {
    ContractRecords().clear();
    SetContractBoxes(nullptr, nullptr);
    GetTradePanelState() = TradePanelState();
    GetTradePanelOptions() = TradePanelOptions();
    ForlinkMode = RadizMode = HasYesterdayOffset = false;
    std::memset(TradeSystemShortName, 0, sizeof TradeSystemShortName);
    SetOrderEntryMode(0);
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetTradeLists().orders.Clear();
    GetTradeLists().trades.Clear();
    GetTradeLists().contractNames.Clear();
    GetConditionOrders().Clear();
    ForgetVolumeQueries();
    LastVolumeQueryTick = 0;  // a query of the last test would hold the next one's back
    LastVolumeQueryCode[0] = 0;
  }

  // Instruments named after their letters: "cu2602" is "copper2602".
  void AddMarket(int index, int16_t id, uint8_t kind, const char* shortName,
                 const std::vector<const char*>& codes) {
    MKTINFO info = {};
    info.marketId = id;
    info.marketKind = kind;
    std::snprintf(info.shortName, sizeof info.shortName, "%s", shortName);
    info.capacity = 8;
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    ASSERT_TRUE(tree.WriteFile(std::string("korlan/data/") + shortName + "/keep", ""));
    MarketTable[index] = new TMarketData(index, info);
    TMarketData& m = *MarketTable[index];
    m.InstrumentCount = static_cast<uint16_t>(codes.size());
    for (size_t row = 0; row < codes.size(); ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "%s", codes[row]);
      std::snprintf(s.name, sizeof s.name, "%s%s", codes[row][0] == 'c' ? "copper" : "silver", codes[row] + 2);
      s.priceDivisor = 1;
      s.market = static_cast<uint8_t>(index);
      s.codeIndex = static_cast<uint16_t>(row);
      if (m.ExchangeCodes) std::snprintf(m.ExchangeCodes[row].exchangeCode, 21, "%s", codes[row]);
    }
    m.IndexRows(0, static_cast<int>(codes.size()));
  }

  // The copper contract the order tests trade: on SHFE, a tick of 1, two lots to open.
  static CContractInfo CopperRow() {
    CContractInfo row = Row("cu2602", STKPTR(0, 0, 0));
    std::memcpy(row.exchange, "SHFE", 4);
    row.priceTick = 1;
    row.defVol = 2;
    return row;
  }

  // The copper contract's quote, with a 3490 close and limits at 3300 and 3700.
  static void Quote(int32_t bid, int32_t ask, int32_t last) {
    REALDATA& q = MarketTable[0]->RealData[0];
    q = REALDATA{};
    q.bid[0].price = bid;
    q.ask[0].price = ask;
    q.last = last;
    q.prevClose = 3490;
    q.upperLimit = 3700;
    q.lowerLimit = 3300;
  }

  static orvo::TradeApiContract Record(const char* code, const char* exchange, double multiple,
                                       double tick) {
    orvo::TradeApiContract r = {};
    std::snprintf(r.code, sizeof r.code, "%s", code);
    std::snprintf(r.exchange, sizeof r.exchange, "%s", exchange);
    r.volumeMultiple = multiple;
    r.priceTick = tick;
    r.reserved96 = 1;
    return r;
  }
};

// A contract box of the panel as the build leaves it.
class RecordingBox : public ContractBox {
 public:
  void Clear() override {
    codes.clear();
    ++clears;
  }
  void Add(const char* code) override { codes.push_back(code); }
  std::vector<std::string> codes;
  int clears = 0;
};

}  // namespace tradepanel_testing
