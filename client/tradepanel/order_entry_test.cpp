// The order entry's arithmetic: which quote price a price word stands for, the price an order is
// sent at or the message that refuses it, the spinner's tick steps, the buttons' price lines and
// the volume and funds lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_wording.h"

namespace {

struct Quote {
  int32_t bid = 0, ask = 0, last = 0, upper = 0, lower = 0, close = 0;
};

REALDATA Real(const Quote& q) {
  REALDATA r;
  std::memset(&r, 0, sizeof r);
  r.bid[0].price = q.bid;
  r.ask[0].price = q.ask;
  r.last = q.last;
  r.upperLimit = q.upper;
  r.lowerLimit = q.lower;
  r.prevClose = q.close;
  return r;
}

STKINFO Info(uint32_t divisor, uint8_t decimals) {
  STKINFO s;
  std::memset(&s, 0, sizeof s);
  s.priceDivisor = divisor;
  s.reserved1 = decimals;
  return s;
}

CContractInfo Contract(double tick) {
  CContractInfo c{};
  std::strcpy(c.code, "cu2602");
  c.priceTick = tick;
  return c;
}

constexpr int32_t kNoValue = static_cast<int32_t>(0x80000000u);

TEST(OrderEntryPrice, WordsSidesZeroQuotesAndTheLastCloseFallbackGiveThePriceOrTheMessage) {
  struct Case {
    const char* text;
    bool buy;
    Quote quote;
    bool useLastClose;
    int manualOffset, autoAdjust;
    double tick;
    bool ok;
    double price;
    const char* message;
  };
  const Quote book{3500, 3502, 3501, 3800, 3200, 3490};
  const Case cases[] = {
      {"对手价", true, book, false, 0, 0, 1, true, 3502, ""},
      {"对手价", false, book, false, 0, 0, 1, true, 3500, ""},
      {"挂单价", true, book, false, 0, 0, 1, true, 3500, ""},
      {"挂单价", false, book, false, 0, 0, 1, true, 3502, ""},
      {"最新价", true, book, false, 0, 0, 1, true, 3501, ""},
      {"涨停价", false, book, false, 0, 0, 1, true, 3800, ""},
      {"跌停价", true, book, false, 0, 0, 1, true, 3200, ""},
      {"对手价", true, {3500, 0, 0, 0, 0, 3490}, false, 0, 0, 1, false, 0, "卖一价为 0 ，请手工设定下单价格。"},
      {"对手价", false, {0, 3502, 0, 0, 0, 3490}, false, 0, 0, 1, false, 0, "买一价为 0 ，请手工设定下单价格。"},
      // The fallback for a bid-and-ask word only when both are missing.
      {"对手价", true, {3500, 0, 0, 0, 0, 3490}, true, 0, 0, 1, false, 0, "卖一价为 0 ，请手工设定下单价格。"},
      {"对手价", true, {0, 0, 0, 0, 0, 3490}, true, 0, 0, 1, true, 3490, ""},
      {"挂单价", false, {0, 0, 0, 0, 0, 3490}, true, 0, 0, 1, true, 3490, ""},
      {"最新价", true, {0, 0, kNoValue, 0, 0, 3490}, false, 0, 0, 1, false, 0, "最新价为 0 ，请手工设定下单价格。"},
      {"最新价", true, {0, 0, kNoValue, 0, 0, 3490}, true, 0, 0, 1, true, 3490, ""},
      {"跌停价", false, {0, 0, 0, 0, 0, 3490}, false, 0, 0, 1, false, 0, "跌停价为 0 ，请手工设定下单价格。"},
      {"涨停价", true, {0, 0, 0, 0, 0, 3490}, false, 0, 0, 1, false, 0, "涨停价为 0 ，请手工设定下单价格。"},
      // The offsets of the settings move the bid, ask and last words only, away from the market.
      {"最新价", true, {0, 0, 100, 0, 0, 0}, false, 2, 1, 0.5, true, 101.5, ""},
      {"最新价", false, {0, 0, 100, 0, 0, 0}, false, 2, 1, 0.5, true, 98.5, ""},
      {"涨停价", true, book, false, 2, 1, 1, true, 3800, ""},
      {"市价价", true, book, false, 0, 0, 1, false, 0, "请填入正确的下单价格。  "},
      {"", true, book, false, 0, 0, 1, false, 0, "请填入正确的下单价格。  "},
      // Typed prices must lie on the tick.
      {"3521.5", true, book, false, 0, 0, 1, false, 0, "下单价格应为 1 的倍数。  "},
      {"3521", true, book, false, 0, 0, 1, true, 3521, ""},
      {"3521.5", false, book, false, 2, 1, 0.5, true, 3521.5, ""},
      // A contract without a tick cannot check a typed price: refused.
      {"3521", true, book, false, 0, 0, 0, false, 0, "下单价格应为 0 的倍数。  "},
  };
  const STKINFO info = Info(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.buy ? " buy" : " sell"));
    OrderEntryOptions o;
    o.useLastClose = c.useLastClose;
    o.manualOffset = c.manualOffset;
    o.autoAdjustPrice = c.autoAdjust;
    const REALDATA q = Real(c.quote);
    const OrderPrice r = ResolveOrderPrice(false, c.text, c.buy, Contract(c.tick), &q, &info, o);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_NEAR(r.price, c.price, 0.00001);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(OrderEntryPrice, AMarketOrderHasPriceZeroAndNoDivisorOrQuoteIsNoPriceNeverInfinity) {
  const REALDATA q = Real({3500, 3502, 3501, 0, 0, 0});
  const OrderEntryOptions o;
  const OrderPrice market = ResolveOrderPrice(true, "对手价", true, Contract(1), &q, nullptr, o);
  EXPECT_TRUE(market.ok);
  EXPECT_EQ(market.price, 0);

  const STKINFO noDivisor = Info(0, 0);
  const OrderPrice a = ResolveOrderPrice(false, "对手价", true, Contract(1), &q, &noDivisor, o);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, "卖一价为 0 ，请手工设定下单价格。");
  const OrderPrice b = ResolveOrderPrice(false, "最新价", true, Contract(1), nullptr, nullptr, o);
  EXPECT_FALSE(b.ok);
  EXPECT_TRUE(std::isfinite(b.price));

  EXPECT_EQ(RawPriceText(&noDivisor, 3500), "");
  const ButtonLines lines = PriceLinesOf("对手价", q, &noDivisor, Contract(1), o);
  EXPECT_EQ(lines.buy, "");
  EXPECT_EQ(lines.sell, "");
  double p = 0;
  EXPECT_FALSE(TickStepPrice("对手价", 1, q, &noDivisor, 1, &p));
}

TEST(OrderEntryPrice, TheSpinnerStepsOneTickFromEachWordAndNeverBelowOneTick) {
  struct Case {
    const char* text;
    int delta;
    Quote quote;
    double tick;
    bool stepped;
    double price;
  };
  const Quote book{3500, 3502, 3501, 3800, 3200, 3490};
  const Case cases[] = {
      {"对手价", +1, book, 1, true, 3502},  // the first step up is the ask
      {"对手价", -1, book, 1, true, 3500},  // the first step down the bid
      {"挂单价", +1, book, 1, true, 3502},
      {"3500", -1, book, 1, true, 3499},
      {"3500", +1, book, 1, true, 3501},
      {"最新价", +1, book, 1, true, 3502},  // one tick beyond the last price
      {"最新价", -1, book, 1, true, 3500},
      {"涨停价", +1, book, 1, true, 3801},
      {"跌停价", -1, book, 1, true, 3199},
      {"涨停价", +1, {0, 0, 0, 0, 0, 3490}, 1, true, 3491},  // no limit: from the previous close
      {"涨停价", +1, {0, 0, 0, kNoValue, 0, 3490}, 1, true, 3491},  // a limit with no value is none
      {"跌停价", -1, {0, 0, 0, 0, kNoValue, 3490}, 1, true, 3489},
      {"对手价", +1, {0, 3502, 0, 0, 0, 0}, 1, true, 3502},  // only an ask: both steps start there
      {"对手价", -1, {0, 3502, 0, 0, 0, 0}, 1, true, 3502},
      {"对手价", +1, {0, 0, 0, 0, 0, 3490}, 1, false, 0},    // no bid and no ask
      {"1", -1, book, 1, true, 1},                            // stays at one tick
      {"0.5", -1, book, 0.5, true, 0.5},
      {"3500.5", +1, book, 0.5, true, 3501},
      {"3500.3", +1, book, 0.5, true, 3500.5},                // back onto the tick
      {"3500", +1, book, 0, false, 0},                        // no tick
  };
  const STKINFO info = Info(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.delta > 0 ? " +1" : " -1"));
    double p = 0;
    EXPECT_EQ(TickStepPrice(c.text, c.delta, Real(c.quote), &info, c.tick, &p), c.stepped);
    if (c.stepped) { EXPECT_NEAR(p, c.price, 0.00001); }
  }
}

// The lines are the prices an order would send: offsets included, a tick finer than the
// decimals shown whole, nothing for a price that would be refused.
TEST(OrderEntryPrice, TheButtonLinesShowWhatABuyAndASellWouldSend) {
  const STKINFO info = Info(10, 1);
  struct Case {
    const char* text;
    bool useLastClose;
    Quote quote;
    double tick;
    int manualOffset, autoAdjust;
    const char* buy;
    const char* sell;
  };
  const Case cases[] = {
      {"对手价", false, {35000, 35020, 0, 0, 0, 0}, 1, 0, 0, "^3502.0", "^3500.0"},
      {"挂单价", false, {35000, 35020, 0, 0, 0, 0}, 1, 0, 0, "^3500.0", "^3502.0"},
      {"挂单价", true, {0, 0, 0, 0, 0, 34900}, 1, 0, 0, "^3490.0", "^3490.0"},
      {"最新价", false, {0, 0, 35010, 0, 0, 0}, 1, 0, 0, "^3501.0", "^3501.0"},
      {"对手价", false, {35000, 35020, 0, 0, 0, 0}, 1, 2, 1, "^3505.0", "^3497.0"},
      {"最新价", false, {0, 0, 35010, 0, 0, 0}, 0.5, 2, 1, "^3502.5", "^3499.5"},
      {"涨停价", false, {0, 0, 0, 37000, 0, 0}, 1, 2, 1, "^3700.0", "^3700.0"},  // limits take no offset
      {"3501.5", false, {}, 0.5, 0, 0, "^3501.5", "^3501.5"},
      {"3501.25", false, {}, 0.25, 0, 0, "^3501.25", "^3501.25"},  // finer than the decimals
      {"3501.5", false, {}, 1, 0, 0, "", ""},                      // off the tick: refused
      {"随便", false, {35000, 35020, 0, 0, 0, 0}, 1, 0, 0, "", ""},
      {"对手价", false, {0, 35020, 0, 0, 0, 0}, 1, 0, 0, "^3502.0", ""},  // no bid: a sell is refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OrderEntryOptions o;
    o.useLastClose = c.useLastClose;
    o.manualOffset = c.manualOffset;
    o.autoAdjustPrice = c.autoAdjust;
    const REALDATA q = Real(c.quote);
    const ButtonLines lines = PriceLinesOf(c.text, q, &info, Contract(c.tick), o);
    EXPECT_EQ(lines.buy, c.buy);
    EXPECT_EQ(lines.sell, c.sell);
    for (const bool buy : {true, false}) {
      const OrderPrice sent = ResolveOrderPrice(false, c.text, buy, Contract(c.tick), &q, &info, o);
      if (sent.ok) {
        EXPECT_EQ("^" + OrderPriceText(&info, sent.price), buy ? lines.buy : lines.sell);
      }
    }
  }
}

TEST(OrderEntryLines, TheMaximumVolumesReadBuyThenSellAndTheFundsFollowThem) {
  std::string line = MaxVolumeLine('0', '0', 12, "");
  line = MaxVolumeLine('0', '1', 8, line);
  EXPECT_EQ(line, "可买开:12 可卖开:8");
  EXPECT_EQ(MaxVolumeLine('3', '0', 4, line), "可转今: 4");
  EXPECT_EQ(MaxVolumeLine('1', '1', 5, line), "可平: 5");

  EXPECT_EQ(FundsLine(line, 1234.5, "95%", false), "可买开:12 可卖开:8 资金: 1234.50");
  // A second funds answer replaces the first instead of adding to it.
  EXPECT_EQ(FundsLine("可买开:12 可卖开:8 资金: 1234.50", 99, "", false), "可买开:12 可卖开:8 资金: 99.00");
  EXPECT_EQ(FundsLine(line, 1234.5, "95%", true), "可买开:12 可卖开:8 资金安全率: 95%");
  EXPECT_EQ(FundsLine("可平: 5", 1234.5, "", false), "资金: 1234.50");
}

// What a buy and a sell can still close: today's lots for close today where the exchange tells
// them apart, every lot where it does not, the older lots for a close; free of the frozen lots,
// of the order's hedge and code only, in the trade system's wording.
TEST(OrderEntryLines, TheClosableVolumesCountTheLotsTheOffsetCanClose) {
  auto position = [](const char* code, char direction, char hedge, uint8_t date, int volume, int frozen) {
    InvestorPosition_Lite p{};
    std::snprintf(p.code, sizeof p.code, "%s", code);
    p.direction = direction;
    p.hedgeFlag = hedge;
    p.positionDate = date;
    p.volume = volume;
    p.frozenVolume = frozen;
    return p;
  };
  auto& held = GetTradeLists().positions;
  held.Clear();
  for (const InvestorPosition_Lite& p :
       {position("cu2602", '3', '1', 2, 2, 0), position("cu2602", '3', '1', 1, 4, 1),
        position("cu2602", '2', '1', 2, 3, 0), position("cu2602", '2', '1', 1, 5, 0),
        position("CU2602", '2', '3', 1, 9, 0), position("cu2603", '2', '1', 1, 7, 0)})
    held.Add(p);
  static int told = 1;
  g_TradeApi.ProcessCloseToday = [](const char*) -> int32_t { return told; };
  struct Case {
    bool forlink;
    int told;
    const char* word;  // of the neutral wording, mapped to the system's
    bool flagName;     // the word is OffsetFlagName('1') instead
    const char* line;
  };
  const Case cases[] = {
      {false, 1, "转今", false, "可买转今: 2  可卖转今: 3"},
      {false, 0, "转今", false, "可买平: 5  可卖平: 8"},
      {false, 1, "", true, "可买平: 3  可卖平: 5"},
      {false, 1, "转今优先", false, "可买平: 3  可卖平: 5"},
      {true, 1, "转今", false, "可买平今: 2  可卖平今: 3"},
      {true, 0, "转今", false, "可买平: 5  可卖平: 8"},
      {false, 1, "订立", false, ""},
  };
  CContractInfo c = Contract(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.word) + (k.forlink ? " forlink" : "") + (k.told ? " told" : ""));
    ForlinkMode = k.forlink;
    told = k.told;
    const char* offset = k.flagName ? OffsetFlagName('1') : MapOffsetWord(k.word);
    EXPECT_EQ(ClosableVolumeLine(c, offset, '1'), k.line);
  }
  ForlinkMode = false;
  g_TradeApi.ProcessCloseToday = nullptr;
  held.Clear();
}

}  // namespace
