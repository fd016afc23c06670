// The trade queries the user starts by hand and their minimum interval: the refresh of the order,
// trade and position lists, and the clock the query page and the transfer records share with it.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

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
