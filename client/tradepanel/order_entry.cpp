/*
 * Turns the text of an order entry's price box into the price an order is sent with, and builds
 * the price, volume and funds texts shown around it. A quote's raw integer is picked by
 * WordRawPrice and divided by the instrument's priceDivisor; ResolveOrderPrice adds the checks and
 * offsets, and PriceLinesOf runs it once for buying and once for selling. The volume lines rest on
 * the position list and on the text already shown. Options live in one shared object, which keeps
 * its defaults until LoadOrderEntryOptions copies the trading parameters in.
 */
#include "client/tradepanel/order_entry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/fill_handling.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/profile.h"

STKPTR OrderInstrument(255, 255, 0xFFFF);

namespace {

// The lowest int32 marks a field without a value. Plain makes it 0, so an absent price takes the
// same fallback as a zero one.
constexpr int32_t kNoValue = static_cast<int32_t>(0x80000000u);
// The position is the word's number: it must keep step with the kWord constants and with the rows
// of kZero in ResolveOrderPrice.
constexpr const char* kWords[5] = {"对手价", "挂单价", "最新价", "涨停价", "跌停价"};

int32_t Plain(int32_t v) { return v == kNoValue ? 0 : v; }

}  // namespace

std::string EntryContractCode(const char* boxText) { return std::string(boxText, strnlen(boxText, 31)); }

CContractInfo* EntryContract(const std::string& code) {
  return code.empty() ? nullptr : FindContractInfo(code.c_str());
}

OrderEntryOptions& GetOrderEntryOptions() {
  static OrderEntryOptions options;
  return options;
}

// Copies values, so a later change of the trading parameters reaches the entry only through
// another call.
void LoadOrderEntryOptions() {
  // The account's options as the account load read them, with their rules applied (Autopending1
  // forced by the trade system), and as the trading-parameters dialog changes them.
  const TradingParams& p = GetTradingParams();
  OrderEntryOptions& o = GetOrderEntryOptions();
  o.expressOrder = p.ExpressOrder;
  o.useLastClose = p.UseLastClose;
  o.syncContract = p.SyncContract;
  o.resetToOpen = p.ResetToOpen;
  o.resetToNow = p.ResetToNow;
  o.resetUI = p.ResetUI;
  o.clickOrderToClose = p.ClickOrderToClose;
  o.defaultPrice = p.DefaultPrice;
  o.manualOffset = p.ManualOffset;
  o.autoAdjustPrice = p.AutoAdjustPrice;
  o.autopending1 = p.Autopending1;
}

const char* PriceWordText(int word) { return word >= 0 && word < 5 ? kWords[word] : ""; }

// Matches by prefix, so text after the word does no harm: "最新价 3500" still gives 2.
// ResolveOrderPrice is stricter and wants the whole text equal.
int PriceWordIndex(const char* text) {
  if (!text) return -1;
  for (int i = 0; i < 5; ++i)
    if (std::strncmp(text, kWords[i], std::strlen(kWords[i])) == 0) return i;
  return -1;
}

int32_t WordRawPrice(int word, bool buy, const REALDATA& q, bool useLastClose) {
  const int32_t bid = q.bid[0].price, ask = q.ask[0].price;
  int32_t raw = 0;
  switch (word) {
    case kWordCounter:
    case kWordQueue: {
      // True for a buy at the counter price and for a sell at the queue price; the other two pairs
      // take the bid.
      const bool takeAsk = (word == kWordCounter) == buy;
      raw = takeAsk ? ask : bid;
      // The last close steps in only when both sides are 0. With one side empty the raw price may
      // stay 0, and ResolveOrderPrice then refuses the order.
      if (useLastClose && bid == 0 && ask == 0) raw = q.prevClose;
      return raw;
    }
    case kWordLast: raw = Plain(q.last); break;
    case kWordUpper: raw = q.upperLimit; break;
    case kWordLower: raw = q.lowerLimit; break;
    default: return 0;
  }
  if (useLastClose && raw == 0) raw = q.prevClose;
  return raw;
}

// The cap of 9 is also the last step of the loop in OrderPriceText; a higher count would skip that
// loop and leave the text empty.
int PriceDecimals(const STKINFO* info) {
  if (!info) return 2;
  return info->reserved1 > 9 ? 9 : info->reserved1;
}

std::string RawPriceText(const STKINFO* info, int32_t raw, const char* prefix) {
  if (!info || info->priceDivisor == 0) return "";
  char text[48];
  // The small addition lifts a quotient stored a hair under a rounding half: 1005 / 1000 at two
  // decimals gives 1.01, not 1.00.
  std::snprintf(text, sizeof text, "%s%.*f", prefix, PriceDecimals(info),
                static_cast<double>(raw) / info->priceDivisor + 0.000001);
  return text;
}

std::string PriceText(const STKINFO* info, double price, const char* prefix) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%.*f", prefix, PriceDecimals(info), price);
  return text;
}

// Adds decimals until the text reads back as the price: 12.25 on a one-decimal instrument fails
// with one decimal and stops at "12.25". After nine decimals the last text is kept as it is.
std::string OrderPriceText(const STKINFO* info, double price) {
  char text[48] = {};
  for (int decimals = PriceDecimals(info); decimals <= 9; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, price);
    if (std::fabs(std::atof(text) - price) < 0.000001) break;
  }
  return text;
}

// Each side stands alone: at 对手价 with an ask but a bid of 0, the sell line is empty while the buy
// line still shows its price.
ButtonLines PriceLinesOf(const char* priceText, const REALDATA& q, const STKINFO* info,
                         const CContractInfo& contract, const OrderEntryOptions& options) {
  ButtonLines lines;
  if (!info || info->priceDivisor == 0) return lines;
  // The lines are worked out as the order is: the same call, so they can never differ.
  for (const bool buy : {true, false}) {
    const OrderPrice p = ResolveOrderPrice(false, priceText, buy, contract, &q, info, options);
    (buy ? lines.buy : lines.sell) = p.ok ? "^" + OrderPriceText(info, p.price) : "";
  }
  return lines;
}

// Moves the price by one tick; only the sign of delta counts, and 0 goes up. A typed number is the
// start, otherwise the price word or the book gives one. *out is written only when the result is
// true.
bool TickStepPrice(const char* priceText, int delta, const REALDATA& q, const STKINFO* info, double tick,
                   double* out) {
  if (!info || info->priceDivisor == 0 || !(tick > 0)) return false;
  const double divisor = info->priceDivisor;
  double p = std::atof(priceText ? priceText : "");
  if (!(p > 0.0001)) {
    const int word = PriceWordIndex(priceText);
    // The last close stands in here whatever the useLastClose option says.
    auto orClose = [&](int32_t v) { return (v ? v : Plain(q.prevClose)) / divisor; };
    if (word == kWordLast) {
      p = orClose(Plain(q.last));
    } else if (word == kWordUpper) {
      p = orClose(Plain(q.upperLimit));
    } else if (word == kWordLower) {
      p = orClose(Plain(q.lowerLimit));
    } else {
      // The start is set one tick short, so that the step below lands on the quote itself: with an
      // ask of 101 and a tick of 1, stepping up goes from 100 to 101.
      const int32_t bid = Plain(q.bid[0].price), ask = Plain(q.ask[0].price);
      if (bid == 0 && ask == 0) {
        p = 0;
      } else if (delta > 0) {
        p = (ask ? ask : bid) / divisor - tick;
      } else {
        p = (bid ? bid : ask) / divisor + tick;
      }
    }
  }
  if (!(p > 0.0001)) return false;
  // The result is cut to whole ticks: with a tick of 0.5, 10.3 steps up to 10.5, as 10.8 / 0.5 =
  // 21.6 is cut to 21. The 0.000001 keeps a quotient just under a whole number from losing a tick.
  if (delta < 0) {
    p = std::trunc((p - tick) / tick + 0.000001) * tick;
    // Stepping down stops at one tick, so the price never reaches 0.
    if (p <= tick) p = tick;
  } else {
    p = std::trunc((p + tick) / tick + 0.000001) * tick;
  }
  *out = p;
  return true;
}

std::string ClosableVolumeLine(const CContractInfo& contract, const char* offsetText, char hedge) {
  if (!offsetText) return "";
  const bool closeToday = std::strcmp(offsetText, MapOffsetWord("转今")) == 0;
  const bool close = std::strcmp(offsetText, OffsetFlagName('1')) == 0 || std::strcmp(offsetText, "转今优先") == 0;
  if (!closeToday && !close) return "";
  const bool told = CheckCloseToday(contract.exchange);
  int buySide = 0, sellSide = 0;
  const auto& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (strncasecmp(p.code, contract.code, sizeof p.code) != 0 || p.hedgeFlag != hedge) continue;
    // Closing today counts every row unless the exchange tells today's positions apart; then only
    // positionDate 2 counts. A plain close leaves those rows out.
    const bool counts = closeToday ? (!told || p.positionDate == 2) : p.positionDate != 2;
    if (!counts) continue;
    // A position is closed by the opposite trade, so '3' counts for buying and '2' for selling. A
    // row of 10 with 4 frozen adds 6.
    const int free = p.volume - p.frozenVolume;
    if (p.direction == '3') buySide += free;
    if (p.direction == '2') sellSide += free;
  }
  char text[96];
  if (ForlinkMode && told && std::strcmp(offsetText, "平今") == 0)
    std::snprintf(text, sizeof text, "可买平今: %i  可卖平今: %i", buySide, sellSide);
  else if (!ForlinkMode && told && closeToday)
    std::snprintf(text, sizeof text, "可买转今: %i  可卖转今: %i", buySide, sellSide);
  else
    std::snprintf(text, sizeof text, "可买平: %i  可卖平: %i", buySide, sellSide);
  return text;
}

// The buy-open volume starts the line afresh and the sell-open volume is appended to it, so buy
// must come first: 5, then 7, gives "可买开:5 可卖开:7". A closing volume replaces the line.
std::string MaxVolumeLine(char offset, char direction, int volume, const std::string& current) {
  char text[64];
  if (offset == '0' && direction == '0') {
    std::snprintf(text, sizeof text, "可买开:%i", volume);
    return text;
  }
  if (offset == '0') {
    std::snprintf(text, sizeof text, " 可卖开:%i", volume);
    return current + text;
  }
  std::snprintf(text, sizeof text, offset == '3' ? "可转今: %i" : "可平: %i", volume);
  return text;
}

std::string FundsLine(const std::string& current, double available, const char* safetyRate, bool showSafetyRate) {
  char tail[96];
  if (showSafetyRate)
    std::snprintf(tail, sizeof tail, " 资金安全率: %s", safetyRate ? safetyRate : "");
  // A line begun by MaxVolumeLine is kept and only its old funds part is cut: "可买开:5 资金: 100.00"
  // with 250 becomes "可买开:5 资金: 250.00". Other text is replaced.
  if (current.rfind("可买开:", 0) == 0) {
    std::string line = current;
    const size_t cut = line.find(" 资金: ");
    if (cut != std::string::npos) line.resize(cut);
    if (!showSafetyRate) std::snprintf(tail, sizeof tail, " 资金: %.2f", available);
    return line + tail;
  }
  if (!showSafetyRate) std::snprintf(tail, sizeof tail, "资金: %.2f", available);
  return tail;
}

// A market order passes at once with the price left unset. A typed number is checked against the
// tick alone and needs no quote; only the price words read one. On refusal, message holds the text
// for the user.
OrderPrice ResolveOrderPrice(bool market, const char* priceText, bool buy, const CContractInfo& contract,
                             const REALDATA* quote, const STKINFO* info, const OrderEntryOptions& options) {
  OrderPrice r;
  if (market) {
    r.ok = true;
    return r;
  }
  const double tick = contract.priceTick;
  const double typed = std::atof(priceText ? priceText : "");
  if (typed > 0.0001) {
    // A tick of 0 cannot be checked against: refused like a price off the tick.
    const double n = tick > 0 ? std::floor(typed / tick + 0.0000001) : 0;
    // With a tick of 0.2, 3500.3 holds 17501 whole ticks, which make 3500.2; the 0.1 left over
    // refuses it.
    if (!(tick > 0) || std::fabs(typed - n * tick) > 0.0001) {
      char format[64], text[96];
      // Formatted twice: this pass writes the decimals into the format, "%.2f" for two, and the
      // next one prints the tick with it.
      std::snprintf(format, sizeof format, "下单价格应为 %%.%if 的倍数。  ", PriceDecimals(info));
      std::snprintf(text, sizeof text, format, tick);
      r.message = text;
      return r;
    }
    r.ok = true;
    r.price = typed;
    return r;
  }
  // Rows follow the word numbers, columns are buy and sell. The first two rows mirror each other
  // because counter and queue swap sides.
  static const char* const kZero[5][2] = {
      {"卖一价为 0 ，请手工设定下单价格。", "买一价为 0 ，请手工设定下单价格。"},
      {"买一价为 0 ，请手工设定下单价格。", "卖一价为 0 ，请手工设定下单价格。"},
      {"最新价为 0 ，请手工设定下单价格。", "最新价为 0 ，请手工设定下单价格。"},
      {"涨停价为 0 ，请手工设定下单价格。", "涨停价为 0 ，请手工设定下单价格。"},
      {"跌停价为 0 ，请手工设定下单价格。", "跌停价为 0 ，请手工设定下单价格。"}};
  int word = -1;
  for (int i = 0; i < 5; ++i)
    if (priceText && std::strcmp(priceText, kWords[i]) == 0) word = i;
  if (word < 0) {
    r.message = "请填入正确的下单价格。  ";
    return r;
  }
  // Without a quote or a divisor there is no price to take: the zero-price refusal.
  double price = 0;
  if (quote && info && info->priceDivisor != 0)
    price = WordRawPrice(word, buy, *quote, options.useLastClose) / static_cast<double>(info->priceDivisor);
  if (!(price > 0.0001)) {
    r.message = kZero[word][buy ? 0 : 1];
    return r;
  }
  // Only the first three words are shifted; a limit price pushed further out would leave the
  // allowed range. A buy goes up and a sell down: at 3500 with a tick of 0.2, a manual offset of 2
  // and an adjustment of 1, a buy ends at about 3500.6.
  if (word <= kWordLast) {
    const double sign = buy ? 1 : -1;
    if (options.manualOffset != 0) price += sign * options.manualOffset * tick + 0.0000001;
    price += sign * options.autoAdjustPrice * tick;
  }
  r.ok = true;
  r.price = price;
  return r;
}

// The result points into the market's own table, not at a copy, and is null when the instrument
// has no slot there. The market number is checked before it is used for the lookup.
const REALDATA* QuoteOfInstrument(const STKPTR& stk) {
  if (!stk.IsValid() || stk.market >= MarketCount) return nullptr;
  const TMarketData* market = GetMarketData(stk.market);
  if (!market || !market->RealData || stk.code >= market->Capacity) return nullptr;
  return &market->RealData[stk.code];
}
