// Every market's clock: its date-time in its own zone, kept moving between server times; the
// minute of day and the current index into each type's minute trend; the session date and the
// trading date a night or round-the-clock session belongs to. Minutes count from the midnight
// before the trading day and may pass 1440. Trend arrays lay a type's sessions end to end, one
// point per trading minute.
//
// These act on a TMarketData (the table owns the fields) and run on the thread that owns the
// market set (the GUI thread, or the login thread while the GUI leaves the set alone).
#pragma once

#include <cstdint>

#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_types.h"

// Sets the clock from SystemNow converted to market time; a round-the-clock market between
// sessions stands after the previous session's close, and over its weekend break at the Friday
// session's end. Returns the number of type entries.
int InitClock(TMarketData& market);
// The server's market time: becomes the market time and the last server time (with the tick
// count of now); minute of day and trend indexes follow.
void SetServerTime(TMarketData& market, const DateTimeRec& time);
// Live markets only (state 2): moves the clock to the pushed hhmmss on the last server time's
// date, or with 0 by the time elapsed since the last server time. Never moves back. True when
// the clock moved.
bool AdvanceClock(TMarketData& market, int hhmmss);
// The market time now, as AdvanceClock without a pushed time would make it, without moving it.
DateTimeRec ClockNow(const TMarketData& market);
// Whether the type entry is in session at that market time on a trading day.
bool TypeTradesAt(const TMarketData& market, int typeIndex, const DateTimeRec& time);
// The calendar date of the current session: the market date (one day back before the market
// open), stepped back until its trading date is a trading day.
void UpdateSessionDate(TMarketData& market);
// Every type entry's current trend index from the minute of day; returns the number of entries.
int UpdateTrendIndexes(TMarketData& market);

// Trend index of a minute for the type entry: a minute up to a session's open maps to its first
// point, the first half of a break to the last point before it, the second half to the next
// session's first point; past the end the last point. 0 for an entry out of range.
int MinuteToIndex(const TMarketData& market, int minute, int typeIndex);
// Minute of a trend index (clamped to the points); 0 for an entry out of range or without points.
int IndexToMinute(const TMarketData& market, int index, int typeIndex);
// Sum over the entry's sessions of close minus open; 0 for an entry out of range.
int CalcTrendPointCount(const TMarketData& market, int typeIndex);

// Close minute 1440 or more.
bool IsRoundTheClock(const TMarketData& market);
// Market open <= minute < market close.
bool InOpenClose(const TMarketData& market, int minute);
// The market date-time's trading date is a trading day and the minute of day is in open-close.
bool IsTradingNow(const TMarketData& market);
// The minute of day lies in one of the entry's sessions.
bool IsInTypeSession(const TMarketData& market, int typeIndex);
// The trading date is a trading day and some type entry is in session.
bool IsInSession(const TMarketData& market);
// The minute of day is before the entry's first session open (false for an entry out of range).
bool IsBeforeTypeOpen(const TMarketData& market, int typeIndex);
inline bool IsReady(const TMarketData& market) { return market.MarketState == 0 || market.MarketState == 2; }
inline bool IsLive(const TMarketData& market) { return market.MarketState == 2; }
inline bool IsDormant(const TMarketData& market) { return market.MarketState == 0; }

// Trading dates through the calendar (the input unchanged when there is no calendar).
DateTimeRec GetMarketTradingDate(const TMarketData& market);
DateTimeRec GetSessionTradingDate(const TMarketData& market);
DateTimeRec GetTradingDateOf(const TMarketData& market, const DateTimeRec& time);
// For the market index of the key.
DateTimeRec GetSessionStartDateOfKey(const STKMS& key, const DateTimeRec& date);
bool IsTradingDay(const STKMS& key, const DateTimeRec& date);
// The market's FridayEx minute (1440 or more), negative when it has none.
int GetFridayExValue(const TMarketData& market);
// Round-the-clock markets with a FridayEx minute: all Saturday, and Sunday before that minute.
bool IsInWeekendBreak(const TMarketData& market, const DateTimeRec& time);

// Lets the calendar and the zone conversions read the market set (short name, zone, id, close
// minute, current trading date). Idempotent.
void InstallMarketCalendarReader();
