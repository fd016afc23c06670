// The trade queries the user starts by hand and their minimum interval: the refresh of the order,
// trade and position lists, and the clock the query page and the transfer records share with it.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct CContractInfo;

// The millisecond tick of the last accepted manual query of the lists, the query page and the
// transfer records; 0: none. Kept for the life of the main form (a logout leaves it).
extern uint32_t LastManualQueryTick;

// The tick count as the intervals read it: 0 stays reserved for "no query", so a tick of 0
// counts as 1.
uint32_t QueryTickNow();

// The interval rule: refused while *last is set and now - *last (an unsigned 32-bit difference,
// so a wrap of the counter is harmless) is below intervalMs; accepted otherwise, *last := now.
bool AcceptQueryAt(uint32_t now, uint32_t* last, int intervalMs);
// The rule on LastManualQueryTick with the set-up's QueryInterval, at the tick count now.
bool AcceptManualQuery();
// The interval in whole seconds, as the refusals name it.
unsigned QueryIntervalSeconds();

// The maximum-volume query's own interval: only a query of the same contract (ignoring case)
// as the last accepted one is held back; an accepted one remembers the time and the code.
extern uint32_t LastVolumeQueryTick;
extern char LastVolumeQueryCode[32];
bool AcceptVolumeQuery(const char* code);

// The maximum order volume of the entered contract in the standard or keyboard layout, for a buy
// ('0') or a sell ('1'). bySender: pressed by the user (held to the volume interval); the buy
// answer asks again for the sell side without. Only an open asks; the price is the typed one, 0
// for a market order, or the quote price the price word names.
void QueryMaxOrderVolume(bool bySender, char direction);
// Whom the answers of those queries (result kind 15) are for, in the order the queries went
// out: the trader (a press, or the sell side a pressed query's buy answer asks for) or the panel
// on its own (a contract entered, the funds refreshed after a fill).
void NoteVolumeQuery(bool byTrader);
// The next answer's: taken once per answer; an answer nobody noted counts as the trader's.
bool TakeVolumeAnswerForTrader();
// The session ended: no answer of its queries is awaited any more.
void ForgetVolumeQueries();
// While the answer for the trader is handled, the query it asks next is the trader's too.
struct VolumeAnswerScope {
  explicit VolumeAnswerScope(bool byTrader);
  ~VolumeAnswerScope();
  bool saved;
};
// The price such a query is asked at from a price edit's text (a number above 0.0001, or a price
// word), or market; 0: no usable price. Without the instrument's record *known is false.
double MaxVolumeQueryPrice(const CContractInfo& contract, bool market, const char* priceText, bool buy, bool* known);

// The login page's "免责条款": the trading advertisement of the set-up when there is one, else the
// main menu's disclaimer. The two ways out, filled by the main form.
void Label27Click();
extern std::function<void()> ShowDisclaimer;
extern std::function<void(const char* caption)> ShowTradeAdvert;

// The trade link came back: the next manual query is not held back by the last one.
void ClearManualQueryTime();

// "刷新" of the order list, of the trade list and of the position list. byUser: pressed by the
// user (all three reload one after the other, under the interval); otherwise each reloads only
// its own list, as the result handlers chain them.
void XPButton4Click(bool byUser);
void XPButton20Click(bool byUser);
void OnPositionRefreshClick(bool byUser);

// A date "YYYYMMDD" moved back by days calendar days, written "%u%02u%02u"; "" for a text that
// is no date.
std::string DateDaysBefore(const char* date, int days);
