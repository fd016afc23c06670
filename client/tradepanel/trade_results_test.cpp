// The order, trade and position bookkeeping: the merge rules of order updates, the frozen close
// volumes on both paths, today's opens still held, the listed positions, their profit and the
// records of refused orders and cancels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/logger_binding.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/win32/messagebox.h"

namespace {

using tradepanel_testing::CloseTodayOnShfe;
using tradepanel_testing::Order;
using tradepanel_testing::PanelTest;
using tradepanel_testing::Position;
using tradepanel_testing::Trade;

std::map<void*, int> g_frees;
void CountFree(void* block) { ++g_frees[block]; }
int32_t Version() { return 28; }

struct LogRecord {
  int code;
  std::string text, data;
};
std::vector<LogRecord> g_logs;
int WINAPI RecordLogs(int, int code, const char** texts, int count, int, int) {
  g_logs.push_back({code, texts[0], count > 1 ? texts[1] : ""});
  return 0;
}

class TradeResultsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_TradeApi.ProcessCloseToday = CloseTodayOnShfe;
    std::memcpy(TradeSystemShortName, "QENT", 5);
    g_logs.clear();
    savedLogs_ = g_LoggerLogs;
    g_LoggerLogs = RecordLogs;
  }
  void TearDown() override {
    g_LoggerLogs = savedLogs_;
    SetTradeListViews(nullptr, nullptr, nullptr);
    PanelTest::TearDown();
  }
  // cu2602 on an exchange that tells today apart, or not.
  void Contract(bool closeToday, double multiple = 10) {
    CContractInfo row = Row("cu2602", STKPTR(0, 0, 0));
    std::memcpy(row.exchange, closeToday ? "SHFE" : "DCE", closeToday ? 4 : 3);
    row.volumeMultiple = multiple;
    GetContractTable().Assign({row});
  }
  static EArray<CKorlanOrderField>& Orders() { return GetTradeLists().orders; }
  static EArray<InvestorPosition_Lite>& Positions() { return GetTradeLists().positions; }
  static EArray<Trade_Lite>& Trades() { return GetTradeLists().trades; }
  static std::vector<int> Frozen() {
    std::vector<int> out;
    for (int i = 0; i < Positions().GetCount(); ++i) out.push_back(Positions().GetData()[i].frozenVolume);
    return out;
  }

  LoggerLogsFn savedLogs_ = nullptr;
};

// ---- Order updates ---------------------------------------------------------------------------

TEST_F(TradeResultsTest, OrderUpdatesNeverSetTheStoredOrderBackAndFillsMergeByTheirRemainingVolume) {
  Contract(false);
  struct Case {
    const char* name;
    char storedStatus;
    int32_t updateVolume, updateTraded, updateLeft;  // volume 0: a fill of updateTraded lots
    char updateStatus;
    int32_t expectTraded;
    char expectStatus;
  } cases[] = {
      {"older traded volume is stale", '1', 10, 2, 0, '1', 4, '1'},
      {"working after a final state is stale", '0', 10, 4, 0, '3', 4, '0'},
      {"newer status is taken", '1', 10, 6, 0, '1', 6, '1'},
      {"fill N = R adds the fill", '1', 0, 3, 3, '1', 7, '1'},
      {"fill N < R takes volume less remaining", '1', 0, 3, 1, '1', 9, '1'},
      {"fill R < N is older than the stored order", '1', 0, 3, 5, '1', 4, '1'},
      // The server's volumes are summed wide: no sum of them wraps into another case.
      {"a huge fill is older, not wrapped below R", '1', 0, INT32_MAX, 1, '1', 4, '1'},
      {"a huge fill N = R stops at the largest volume", '1', 0, INT32_MAX, 6 - INT32_MAX, '1', INT32_MAX, '1'},
      {"N < R less a huge negative remaining stops too", '1', 0, 1, INT32_MIN, '1', INT32_MAX, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Orders().Clear();
    Trades().Clear();
    Orders().Add(Order("17", '0', '0', c.storedStatus, 10, 4));
    CKorlanOrderField u = Order("17", '0', '0', c.updateStatus, c.updateVolume, c.updateTraded);
    u.volumeLeft = c.updateLeft;
    const OrderUpdateOutcome out = MergeOrderUpdate(&u);
    ASSERT_EQ(Orders().GetCount(), 1);
    EXPECT_EQ(out.index, 0);
    EXPECT_EQ(Orders().GetData()[0].volumeTraded, c.expectTraded);
    EXPECT_EQ(Orders().GetData()[0].status, c.expectStatus);
    EXPECT_EQ(Orders().GetData()[0].volume, 10);
    // Every fill reaches the trade list, whatever it does to the order.
    EXPECT_EQ(Trades().GetCount(), c.updateVolume == 0 ? 1 : 0);
  }
}

TEST_F(TradeResultsTest, NewOrdersAreAddedWithPriceZeroAsMarketAndUnknownFillsStillListed) {
  Contract(false);
  CKorlanOrderField market = Order("5", '0', '0', '3', 2, 0);
  market.price = 0;
  market.submitStatus = '0';
  const OrderUpdateOutcome added = MergeOrderUpdate(&market);
  ASSERT_TRUE(added.added);
  const CKorlanOrderField& stored = Orders().GetData()[added.index];
  EXPECT_EQ(stored.priceType, '1');
  EXPECT_NE(stored.auxValue1, 0);  // the submit stamp the task time-outs measure from
  EXPECT_EQ(OrderRowTexts(stored)[4], "市价");

  CKorlanOrderField fill = Order("99", '1', '0', '1', 0, 2);
  MergeOrderUpdate(&fill);
  ASSERT_EQ(Trades().GetCount(), 1);
  EXPECT_EQ(Trades().GetData()[0].volume, 2);
  EXPECT_STREQ(Trades().GetData()[0].orderNo, "99");
}

TEST_F(TradeResultsTest, OrderNumbersSortAsNumbersAndAsTextInRadizMode) {
  const CKorlanOrderField nine = Order("9", '0', '0', '3', 1, 0), ten = Order("10", '0', '0', '3', 1, 0);
  EXPECT_LT(CompareOrderSysId(nine, ten), 0);
  RadizMode = true;
  EXPECT_GT(CompareOrderSysId(nine, ten), 0);
}

// ---- Frozen volumes --------------------------------------------------------------------------

TEST_F(TradeResultsTest, FrozenVolumesOfEveryOffsetAgreeOnTheFullAndThePerOrderPath) {
  struct Case {
    const char* name;
    bool closeToday;
    std::vector<InvestorPosition_Lite> positions;
    std::vector<CKorlanOrderField> orders;
    std::vector<int> frozen;
  } cases[] = {
      {"close, not told apart", false, {Position('2', 0, 10)}, {Order("1", '1', '1', '1', 5, 2)}, {3}},
      {"close today on today's part", true, {Position('2', 1, 10), Position('2', 2, 10)},
       {Order("1", '1', '3', '3', 5, 2)}, {0, 3}},
      {"close today first on each part", true, {Position('2', 1, 10), Position('2', 2, 10)},
       {Order("1", '1', '6', '3', 5, 2)}, {3, 3}},
      {"specified close on the older part", true, {Position('2', 1, 10), Position('2', 2, 10)},
       {Order("1", '1', '7', '3', 4, 0)}, {4, 0}},
      {"close today where not told apart", false, {Position('2', 0, 10)}, {Order("1", '1', '3', '3', 4, 0)}, {4}},
      {"close beyond the older part holds today's lots", true, {Position('2', 1, 1), Position('2', 2, 10)},
       {Order("1", '1', '1', '3', 3, 0)}, {1, 2}},
      {"close fills the older part, the rest today's", true, {Position('2', 1, 4), Position('2', 2, 10)},
       {Order("1", '1', '1', '3', 2, 0), Order("2", '1', '5', '3', 5, 0)}, {4, 3}},
      {"finished and opening orders freeze nothing", false, {Position('2', 0, 10), Position('3', 0, 10)},
       {Order("1", '1', '1', '0', 5, 5), Order("2", '1', '1', '5', 5, 0), Order("3", '1', '0', '3', 5, 0)},
       {0, 0}},
      {"buy closes the short position only", false, {Position('2', 0, 10), Position('3', 0, 10)},
       {Order("1", '0', '1', '3', 6, 0)}, {0, 6}},
      // The server's volumes at the ends of int: the untraded part and the sums stay within it.
      {"a close of the largest volume with traded -1", false, {Position('2', 0, 10)},
       {Order("1", '1', '1', '3', INT32_MAX, -1)}, {10}},
      {"two closes of the largest volume on each part", true, {Position('2', 1, 10), Position('2', 2, 10)},
       {Order("1", '1', '6', '3', INT32_MAX, 0), Order("2", '1', '6', '3', INT32_MAX, 0)},
       {INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contract(c.closeToday);
    Positions().Clear();
    Orders().Clear();
    for (const auto& p : c.positions) Positions().Add(p);
    // Per order, as the notifications arrive.
    for (const auto& o : c.orders) {
      Orders().Add(o);
      UpdateFrozenVolume(o);
    }
    const std::vector<int> perOrder = Frozen();
    RecalcFrozenVolumes();
    EXPECT_EQ(Frozen(), c.frozen);
    EXPECT_EQ(perOrder, Frozen());
  }
}

TEST_F(TradeResultsTest, AvailableVolumeNeverShowsMoreThanHeldNorBelowZero) {
  Contract(false);
  Positions().Add(Position('2', 0, 2));
  Orders().Add(Order("1", '1', '1', '3', 5, 0));
  RecalcFrozenVolumes();
  EXPECT_EQ(AvailableVolume(Positions().GetData()[0]), 0);
  InvestorPosition_Lite odd = Position('2', 0, 3);
  odd.frozenVolume = -4;
  EXPECT_EQ(AvailableVolume(odd), 3);
  // Figures at the ends of int, as a damaged position or an overflowing freeze leaves them.
  InvestorPosition_Lite most = Position('2', 0, INT32_MAX);
  most.frozenVolume = -1;
  EXPECT_EQ(AvailableVolume(most), INT32_MAX);
  InvestorPosition_Lite least = Position('2', 0, INT32_MIN);
  least.frozenVolume = INT32_MAX;
  EXPECT_EQ(AvailableVolume(least), 0);
}

// ---- Today's opens and the listed positions ----------------------------------------------------

TEST_F(TradeResultsTest, TodaysOpensStillHeldAreTakenFirstInFirstOut) {
  struct Case {
    const char* name;
    std::vector<Trade_Lite> trades;
    int mode;
    int32_t volume;
    int lots;
    double average;
  } cases[] = {
      {"close today uses up the oldest", {Trade('0', '0', 4, 100), Trade('0', '0', 3, 110), Trade('1', '3', 5, 0)},
       1, 10, 2, 110},
      {"lots beyond the volume are the oldest", {Trade('0', '0', 4, 100), Trade('0', '0', 3, 110)}, 0, 5, 5, 106},
      {"more held than the part: the newest", {Trade('0', '0', 4, 100), Trade('0', '0', 3, 110)}, 1, 5, 5, 106},
      {"no opens", {Trade('1', '3', 5, 100)}, 1, 10, 0, 0},
      {"all used up", {Trade('0', '0', 4, 100), Trade('1', '3', 4, 0)}, 1, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trades().Clear();
    for (const auto& t : c.trades) Trades().Add(t);
    int lots = -1;
    double average = -1;
    SumPositionTrades("CU2602", '2', '1', c.mode, c.volume, &lots, &average);
    EXPECT_EQ(lots, c.lots);
    EXPECT_DOUBLE_EQ(average, c.average);
  }
}

orvo::TradeApiPosition ApiPosition(char direction, int32_t volume, double open, double hold, uint8_t form = 0) {
  orvo::TradeApiPosition r{};
  std::snprintf(r.code, sizeof r.code, "cu2602");
  r.direction = direction;
  r.hedgeFlag = '1';
  r.priceMode = form;
  r.volume = volume;
  r.openAvgPrice = open;
  r.holdAvgPrice = hold;
  r.margin = 1234.5;
  return r;
}

TEST_F(TradeResultsTest, PositionsSplitIntoOlderAndTodaysPartWhereTheExchangeTellsThemApart) {
  Trades().Add(Trade('0', '0', 4, 101));
  InvestorPosition_Lite parts[2];
  Contract(true);
  ASSERT_EQ(ListedPositionParts(ApiPosition('2', 10, 100.4, 100.4), parts), 2);
  EXPECT_EQ(parts[0].positionDate, 1);
  EXPECT_EQ(parts[0].volume, 6);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice, 100);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice2, 100);
  EXPECT_EQ(parts[1].positionDate, 2);
  EXPECT_EQ(parts[1].volume, 4);
  EXPECT_DOUBLE_EQ(parts[1].holdAvgPrice, 101);
  // One margin for the holding, shared by lots.
  EXPECT_DOUBLE_EQ(parts[1].margin, 1234.5 * 4 / 10);
  EXPECT_DOUBLE_EQ(parts[0].margin + parts[1].margin, 1234.5);

  Contract(false);
  ASSERT_EQ(ListedPositionParts(ApiPosition('2', 10, 100.4, 100.4), parts), 1);
  EXPECT_EQ(parts[0].positionDate, 0);
  EXPECT_EQ(parts[0].volume, 10);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice, 100.4);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice2, 100);
}

TEST_F(TradeResultsTest, PositionPricesOfAmountsBecomePerLotPrices) {
  Contract(false, 10);
  InvestorPosition_Lite parts[2];
  ListedPositionParts(ApiPosition('2', 5, 50000, 50000, 1), parts);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice, 1000);
  EXPECT_DOUBLE_EQ(parts[0].holdAvgPrice, 1000);
  // Form 2: the second price is a profit amount against the reference price.
  orvo::TradeApiPosition r = ApiPosition('2', 5, 3500, 5000, 2);
  r.plFactor = 3600;
  ListedPositionParts(r, parts);
  EXPECT_DOUBLE_EQ(parts[0].holdAvgPrice, 3500);
  r.direction = '3';
  ListedPositionParts(r, parts);
  EXPECT_DOUBLE_EQ(parts[0].holdAvgPrice, 3700);
  GetContractTable().Clear();
  ListedPositionParts(ApiPosition('2', 5, 50000, 50000, 1), parts);
  EXPECT_DOUBLE_EQ(parts[0].openAvgPrice, 0);
}

// ---- Profit ----------------------------------------------------------------------------------

TEST_F(TradeResultsTest, ProfitFollowsTheTaxRateAndIsTheSameOnTheRefillAndTheRowRefresh) {
  Contract(false, 10);
  REALDATA& quote = MarketTable[0]->RealData[0];
  quote = REALDATA{};
  quote.last = 3510;
  quote.prevClose = 3490;
  InvestorPosition_Lite p = Position('2', 0, 2);
  p.openAvgPrice = p.holdAvgPrice = 3500;
  struct Case {
    const char* name;
    const char* taxRate;
    char direction;
    int32_t last, prevClose;
    const char* floating;
  } cases[] = {
      {"plain", "0", '2', 3510, 3490, "200"},
      {"taxed at 25", "25", '2', 3510, 3490, "160"},
      {"short", "0", '3', 3510, 3490, "-200"},
      {"no last price: the previous close", "0", '2', 0, 3490, "-200"},
      {"no price at all", "0", '2', 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", std::string("[Parameter]\r\nTaxRate=") + c.taxRate + "\r\n"));
    p.direction = c.direction;
    quote.last = c.last;
    quote.prevClose = c.prevClose;
    const std::vector<std::string> row = PositionRowTexts(p);
    EXPECT_EQ(row[7], c.floating);
    EXPECT_EQ(row[5], "3500");  // the prices stay without a quote
    std::string floating, marked;
    PositionProfit(p, &floating, &marked);
    EXPECT_EQ(floating, row[7]);
    EXPECT_EQ(marked, row[8]);
  }
  GetContractTable().Clear();
  const std::vector<std::string> row = PositionRowTexts(p);
  EXPECT_EQ(row[0], "cu2602");
  EXPECT_EQ(row[3], "2");
  EXPECT_EQ(row[5], "");
  EXPECT_EQ(row[7], "");
}

// ---- Refusals through the dispatcher ----------------------------------------------------------

class DispatchedResultsTest : public TradeResultsTest {
 protected:
  void SetUp() override {
    TradeResultsTest::SetUp();
    g_frees.clear();
    g_TradeApi.GetTraderDllVersion = Version;
    g_TradeApi.TraderDllFree = CountFree;
  }
  LPARAM Block(const void* data, size_t size) {
    blocks_.emplace_back(orvo::kResultBlockSize, 0);
    std::memcpy(blocks_.back().data(), data, size);
    return reinterpret_cast<LPARAM>(blocks_.back().data());
  }
  bool FreedOnce() const {
    for (const auto& b : blocks_) {
      auto it = g_frees.find(const_cast<char*>(b.data()));
      if (it == g_frees.end() || it->second != 1) return false;
    }
    return true;
  }
  std::vector<std::vector<char>> blocks_;
};

// An order and a fill as the library reports them.
orvo::TradeApiOrder ApiOrder(const char* no, char direction, char offset, char status, int32_t volume) {
  orvo::TradeApiOrder o{};
  std::snprintf(o.code, sizeof o.code, "cu2602");
  std::snprintf(o.orderNo, sizeof o.orderNo, "%s", no);
  o.direction = direction;
  o.offsetFlag = offset;
  o.hedgeFlag = '1';
  o.status = status;
  o.priceType = '2';
  o.price = 3500;
  o.volume = volume;
  return o;
}

orvo::TradeApiTradeBlock ApiTrade(const char* no, char direction, char offset, int32_t volume, double price) {
  orvo::TradeApiTradeBlock t{};
  std::snprintf(t.trade.code, sizeof t.trade.code, "cu2602");
  std::snprintf(t.trade.orderNo, sizeof t.trade.orderNo, "%s", no);
  t.trade.direction = direction;
  t.trade.offsetFlag = offset;
  t.trade.hedgeFlag = '1';
  t.trade.price = price;
  t.trade.volume = volume;
  return t;
}

TEST_F(DispatchedResultsTest, RefusedCancelIsLoggedWithItsOrderNumberAndTheServersReason) {
  orvo::TradeApiCancelError refusal{};
  std::snprintf(refusal.orderNo, sizeof refusal.orderNo, "  1234");
  std::snprintf(refusal.reason, sizeof refusal.reason, "已撤单，不能再撤");
  OnTradeEvent(orvo::TRD_FAILED | 7, Block(&refusal, sizeof refusal));
  ASSERT_EQ(g_logs.size(), 1u);
  EXPECT_EQ(g_logs[0].code, kLogCancelFailure);
  EXPECT_EQ(g_logs[0].text, "1|");
  EXPECT_EQ(g_logs[0].data, "  1234|已撤单，不能再撤");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "已撤单，不能再撤");
  EXPECT_TRUE(FreedOnce());
}

TEST_F(DispatchedResultsTest, RefusedOrderAboveTheCloseableVolumeShowsTheHint) {
  const char text[] = "超过可平数量 Server message: 42";
  OnTradeEvent(orvo::TRD_FAILED | 6, Block(text, sizeof text));
  ASSERT_EQ(g_logs.size(), 1u);
  EXPECT_EQ(g_logs[0].code, kLogOrderResult);
  EXPECT_EQ(g_logs[0].data, "超过可平数量 ");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("超过可平数量 \r\n\r\n\r\n解决方法：", 0), 0u);
  EXPECT_TRUE(FreedOnce());
}

// A refusal's box is up: the order update and the fill that come meanwhile reach the lists while
// it is open, and a second refusal's box waits for the first to close. The boxes' answers are
// the trader's: nothing is sent.
TEST_F(DispatchedResultsTest, ResultsThatComeWhileARefusalIsShownReachTheListsAtOnce) {
  Contract(false);
  std::vector<std::string> seen;
  int ordersMeanwhile = -1, tradesMeanwhile = -1;
  const char first[] = "资金不足";
  const char second[] = "价格超出涨跌停板";
  const orvo::TradeApiOrder o = ApiOrder("31", '0', '0', '3', 2);
  const orvo::TradeApiTradeBlock t = ApiTrade("31", '0', '4', 2, 3500);
  auto previous = kwin::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT) {
    seen.push_back(text);
    if (seen.size() == 1) {
      OnTradeEvent(21, Block(&o, sizeof o));
      OnTradeEvent(22, Block(&t, sizeof t));
      OnTradeEvent(orvo::TRD_FAILED | 6, Block(second, sizeof second));
      ordersMeanwhile = Orders().GetCount();
      tradesMeanwhile = Trades().GetCount();
      EXPECT_EQ(seen.size(), 1u) << "no box over the open one";
    }
    return IDOK;
  });
  OnTradeEvent(orvo::TRD_FAILED | 6, Block(first, sizeof first));
  kwin::SetMessageBoxHandler(previous);
  EXPECT_EQ(ordersMeanwhile, 1);
  EXPECT_EQ(tradesMeanwhile, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{first, second}));
  EXPECT_EQ(HeldTradeResults(), 0);
  EXPECT_TRUE(FreedOnce());
}

TEST_F(DispatchedResultsTest, OrderUpdatesAndFillsFromTheLibraryReachTheListsAndGoBackOnce) {
  Contract(false);
  const orvo::TradeApiOrder o = ApiOrder("31", '0', '0', '3', 2);
  OnTradeEvent(21, Block(&o, sizeof o));
  orvo::TradeApiTradeBlock t = ApiTrade("31", '0', '4', 2, 3500);
  t.commission = 3.5;
  OnTradeEvent(22, Block(&t, sizeof t));
  ASSERT_EQ(Orders().GetCount(), 1);
  EXPECT_EQ(Orders().GetData()[0].volume, 2);
  ASSERT_EQ(Trades().GetCount(), 1);
  EXPECT_EQ(Trades().GetData()[0].offsetFlag, '1');  // close yesterday listed as close
  EXPECT_DOUBLE_EQ(Trades().GetData()[0].commission, 3.5);
  EXPECT_TRUE(FreedOnce());
}

}  // namespace

namespace {

// The day's lists as the refresh loads them: orders sorted by number with their insert times
// from the day's file and their frozen volumes, trades with their order's reference and listed
// offsets, positions split where the exchange tells today apart.
TEST_F(DispatchedResultsTest, TheDaysListsLoadIntoTheBookkeeping) {
  Contract(true);
  GetTradePanelState().page = kPageTrading;
  ASSERT_TRUE(tree.WriteFile(InvestorRel("ordrtime.ini"), "[Insert]\r\n10=09:15:00\r\n"));
  auto order = [&](const char* no, char offset, char status, int32_t volume) {
    orvo::TradeApiOrder o = ApiOrder(no, '1', offset, status, volume);
    std::snprintf(o.sysOrderNo, sizeof o.sysOrderNo, "ref%s", no);
    return Block(&o, sizeof o);
  };
  OnTradeEvent(13, order("10", '1', '3', 2));
  OnTradeEvent(13, order("9", '3', '3', 1));
  OnTradeEvent(13, 0);
  ASSERT_EQ(Orders().GetCount(), 2);
  EXPECT_STREQ(Orders().GetData()[0].orderNo, "9");
  EXPECT_STREQ(Orders().GetData()[1].insertTime, "09:15:00");

  const orvo::TradeApiTradeBlock t = ApiTrade("10", '0', '0', 4, 101);
  OnTradeEvent(12, Block(&t, sizeof t));
  OnTradeEvent(12, 0);
  ASSERT_EQ(Trades().GetCount(), 1);
  EXPECT_STREQ(Trades().GetData()[0].sysOrderNo, "ref10");

  const orvo::TradeApiPosition p = ApiPosition('2', 10, 100.4, 100.4);
  OnTradeEvent(11, Block(&p, sizeof p));
  OnTradeEvent(11, 0);
  ASSERT_EQ(Positions().GetCount(), 2);
  EXPECT_EQ(Positions().GetData()[0].volume, 6);
  EXPECT_EQ(Positions().GetData()[1].volume, 4);
  // The close freezes the older part, the close today today's part.
  EXPECT_EQ(Frozen(), (std::vector<int>{2, 1}));
  EXPECT_TRUE(FreedOnce());
}

// A list refresh that fails after the login: a box tells, unless the function tree's page of
// that list is shown, and the order entry takes the focus back; the chain of refreshes stops.
TEST_F(DispatchedResultsTest, ListFailuresAfterTheLoginTellInABoxUnlessTheirPageIsShown) {
  struct Focus : TradePanelFocus {
    void RefocusOrderEntry() override { ++entry; }
    int entry = 0;
  } focus;
  SetTradePanelFocus(&focus);
  struct Case {
    int page;
    int kind;
    const char* text;  // null: no block
    const char* box;   // null: no box
  };
  const Case cases[] = {
      {kPageTrading, 13, nullptr, "查询当日委托失败，系统内存不足。"},
      {kPageTrading, 12, nullptr, "查询订货量失败，系统内存不足."},
      {kPageTrading, 11, nullptr, "查询订货量失败，系统内存不足."},
      {kPageTrading, 17, "断开", "断开"},
      {13, 13, "断开", nullptr},
      {14, 12, "断开", nullptr},
      {15, 11, "断开", nullptr},
      {kPageQuery, 11, "断开", "断开"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.page);
    boxes.Clear();
    focus.entry = 0;
    GetTradePanelState().page = c.page;
    GetTradePanelState().markers.refreshChain = 1;
    OnTradeEvent(orvo::TRD_FAILED | c.kind, c.text ? Block(c.text, std::strlen(c.text) + 1) : 0);
    EXPECT_EQ(GetTradePanelState().markers.refreshChain, 0);
    EXPECT_EQ(GetTradePanelState().page, c.page);
    if (c.box) {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, c.box);
      EXPECT_EQ(boxes.Boxes()[0].caption, "提示");
      EXPECT_EQ(focus.entry, 1);
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(focus.entry, 0);
    }
  }
  SetTradePanelFocus(nullptr);
  EXPECT_TRUE(FreedOnce());
}

}  // namespace
