// The order entry's arithmetic: the price words and the quote prices they stand for, the price
// texts of the entry and its buttons, the tick steps of the price spinner, the closable-volume,
// maximum-volume and funds lines, and the price an order is sent at. No window is touched here,
// so every rule can be checked against a quote alone. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/market/market_types.h"
#include "client/trade/trade_records.h"

// The instrument of the order entry, shared by every layout; invalid: no contract.
extern STKPTR OrderInstrument;
inline STKPTR NoInstrument() { return STKPTR(255, 255, 0xFFFF); }

// The contract code of a layout's contract box: at most the 31 bytes a record keeps.
std::string EntryContractCode(const char* boxText);
// The contract of such a code; none for an empty one.
CContractInfo* EntryContract(const std::string& code);

// The account's order-entry options, read from its Consign.ini after each login.
struct OrderEntryOptions {
  bool expressOrder = false;     // no confirmation
  bool useLastClose = false;     // a missing quote price falls back to the previous close
  bool syncContract = true;      // the active chart or board follows the entered contract
  bool resetToOpen = true;
  bool resetToNow = false;
  bool resetUI = true;
  bool clickOrderToClose = true;
  int defaultPrice = 0;          // 0 "对手价", other "挂单价"
  int manualOffset = 0;          // ticks added to a price word's price
  int autoAdjustPrice = 0;
  int autopending1 = 0;          // refused for a closed market: 0 ask, 1 keep, 2 never keep
};
OrderEntryOptions& GetOrderEntryOptions();
// Takes the account's options (TradingParams, as the account load or the trading-parameters
// dialog left them) into GetOrderEntryOptions().
void LoadOrderEntryOptions();

// The price words, index 0 to 4.
enum PriceWord : int { kWordCounter = 0, kWordQueue = 1, kWordLast = 2, kWordUpper = 3, kWordLower = 4 };
const char* PriceWordText(int word);
// The word's index when text begins with one, -1 otherwise.
int PriceWordIndex(const char* text);
// The word the price choice of the settings starts with.
inline int DefaultPriceWord(int defaultPrice) { return defaultPrice ? kWordQueue : kWordCounter; }

// The raw quote price a word gives a buy or a sell; with useLastClose a zero price (for the bid
// and ask words: both zero) is the previous close. The last price's no-value marker counts as 0.
int32_t WordRawPrice(int word, bool buy, const REALDATA& quote, bool useLastClose);

// The instrument's decimals (0 to 9).
int PriceDecimals(const STKINFO* info);
// A raw quote price as the entry shows it: over the divisor, with the instrument's decimals,
// prefixed by prefix. Empty without an instrument or with a divisor of 0: no price.
std::string RawPriceText(const STKINFO* info, int32_t raw, const char* prefix = "");
// A price in display units with the instrument's decimals (2 without an instrument).
std::string PriceText(const STKINFO* info, double price, const char* prefix = "");

// A price an order takes, with the instrument's decimals and more where the price has them
// (a tick finer than the decimals): what is shown is what is sent.
std::string OrderPriceText(const STKINFO* info, double price);

// The button price lines ("^" and a price) of the standard layout for a price edit's text: the
// price a buy and a sell would send, offsets included; empty where the order would be refused
// (no price, an unknown word, a typed price off the tick).
struct ButtonLines {
  std::string buy, sell;
};
ButtonLines PriceLinesOf(const char* priceText, const REALDATA& quote, const STKINFO* info,
                         const CContractInfo& contract, const OrderEntryOptions& options);

// One tick step (delta +1 or -1) of the price spinner from the price edit's text; false when
// there is nothing to start from (no price, no quote). The result is a multiple of the tick and
// never below one tick.
bool TickStepPrice(const char* priceText, int delta, const REALDATA& quote, const STKINFO* info, double tick,
                   double* out);

// The closable volumes of a contract for the offset word shown, as the standard layout's line
// says them; empty when the offset opens or the contract is unknown.
std::string ClosableVolumeLine(const CContractInfo& contract, const char* offsetText, char hedge);

// The maximum-volume line after a result for the offset and direction it reports, given the
// line's text so far.
std::string MaxVolumeLine(char offset, char direction, int volume, const std::string& current);
// The standard layout's line after the funds arrived.
std::string FundsLine(const std::string& current, double available, const char* safetyRate, bool showSafetyRate);

// The price an order is sent at.
struct OrderPrice {
  bool ok = false;
  double price = 0;       // 0: a market order
  std::string message;    // why not, for the "下单出错" box
};
// market: the price-kind box shows the market price. A typed price must be a multiple of the
// contract's tick; a word takes its quote price (with the offsets of the settings for the bid,
// ask and last words). A tick of 0 or a divisor of 0 never gives a price.
OrderPrice ResolveOrderPrice(bool market, const char* priceText, bool buy, const CContractInfo& contract,
                             const REALDATA* quote, const STKINFO* info, const OrderEntryOptions& options);

// The contract record and the quote of an instrument; null when there is none.
const REALDATA* QuoteOfInstrument(const STKPTR& stk);
