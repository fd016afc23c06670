// The local intraday files of an instrument under its market's data folder: the
// day's ticks (tick\<code>.tk1), the latest ticks (tick\<code>.nt2), the day's
// minute trend (trend\<code>.tr4) and the multi-day store of past minute trends
// (htrend\<code>.ot4), with the single received past day (htrend\<code><packed
// date>.ot4) that the reply dispatcher writes and merges. Readers treat a
// missing file as an empty one; every path goes through the market's path
// builders. All of it runs on the GUI thread, without locks.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_types.h"

#pragma pack(push, 1)

// One tick of the tick files.
struct TICKREC {
  TickTime time;
  uint8_t direction;  // 1 buy side, 2 sell side, anything else neutral
  int32_t price;      // units of the price divisor
  double volume;      // cumulative volume of the day
  int32_t openInterest;
};
static_assert(sizeof(TICKREC) == 21);

// Head of the tick files.
struct TICKFILEHEAD {
  DateTimeRec begun;   // market date-time when the file was begun
  int32_t totalTicks;  // .tk1: the day's tick count reported by the server;
                       // .nt2: unused
};
static_assert(sizeof(TICKFILEHEAD) == 28);

// Day head of the .tr4 file and of every day block of the .ot4 files.
struct TRENDHEAD {
  DateTimeRec date;  // .tr4: when the file was begun; .ot4: the day, time 0
  uint8_t layout;    // 2 index layout, anything else normal layout
  int32_t prevClose;
  int32_t prevSettle;
  int32_t prevOpenInterest;
  float sellVolume;
  float buyVolume;
  int32_t priceSamples;  // 0 in .ot4 heads
};
static_assert(sizeof(TRENDHEAD) == 49);

// One minute of the day trend.
struct TRENDREC {
  int32_t price;  // at the end of the minute
  double volume;  // cumulative
  int32_t openInterest;
  double amount;  // cumulative
  int32_t open;
  int32_t high;
  int32_t low;
  float volumeDelta;     // normal layout: cumulative volume minus serverVolume
  float serverVolume;    // normal layout
  int16_t counter1;      // index layout
  int16_t counter2;      // index layout
  int32_t counter3;      // index layout
  int32_t averagePrice;  // normal layout
};
static_assert(sizeof(TRENDREC) == 56);

// One past minute of the multi-day store. Level fields (price, level4, level8,
// indexLevel, count1, count2) are carried into gaps; flow fields are zero in
// filled records.
struct HTRENDREC {
  int32_t price;  // 0: no data for the minute
  int32_t level4;
  int32_t level8;
  double volume;  // flow
  int32_t flow20;
  int32_t flow24;
  int32_t indexLevel;   // index layout
  int16_t count1;       // index layout
  int16_t count2;       // index layout
  double minuteVolume;  // normal layout, flow
  double flow44;        // normal layout
};
static_assert(sizeof(HTRENDREC) == 52);

#pragma pack(pop)

static_assert(__builtin_offsetof(TRENDREC, averagePrice) == 52);
static_assert(__builtin_offsetof(HTRENDREC, volume) == 12);
static_assert(__builtin_offsetof(HTRENDREC, minuteVolume) == 36);

// Bytes of one .ot4 day block for n points per day.
constexpr int HistTrendBlockSize(int pointsPerDay) {
  return static_cast<int>(sizeof(TRENDHEAD)) + pointsPerDay * static_cast<int>(sizeof(HTRENDREC));
}

// ---- Requests for what is missing
// ------------------------------------------------------------

// What the intraday readers ask of the request client. The default does
// nothing: offline there is no client, and the request link installs its own.
class IntradayRequester {
 public:
  virtual ~IntradayRequester() = default;
  virtual void RequestTicks(const STKPTR& /*p*/, int /*tag*/) {}
  virtual void RequestRecentTicks(const STKPTR& /*p*/, int /*count*/, int /*tag*/) {}
  virtual void RequestTrend(const STKPTR& /*p*/, int /*tag*/) {}
  virtual void RequestHistTrend(const STKPTR& /*p*/, PackedTime /*day*/, int /*tag*/) {}
};
// The requester in use; null restores the default that does nothing. Not owned.
void SetIntradayRequester(IntradayRequester* requester);

// ---- Paths
// -----------------------------------------------------------------------------------

// The path of the received past day for the row (htrend\<code><packed
// date>.ot4, the time of date cleared); false (logged) for a market or row
// without file access.
bool MakeHistTrendDayPath(const TMarketData& market, int codeIndex, const DateTimeRec& date,
                          std::string& out);

// ---- Per market, by code index (an index not below the instrument count gives
// 0) -------------

// Delete the file when its head's date is not the market date, or when the
// market is ready and the head's time is before the market open. 1 when the
// file was deleted.
int CheckTickFile(TMarketData& market, int codeIndex);
int CheckRecentTickFile(TMarketData& market, int codeIndex);
int CheckTrendFile(TMarketData& market, int codeIndex);

// Whole records in the file after the stale check; 0 when it is missing.
int CountTicks(TMarketData& market, int codeIndex);
int CountRecentTicks(TMarketData& market, int codeIndex);
int CountTrendRecords(TMarketData& market, int codeIndex);

// After the stale check, reads min(records in the file, *count) records from
// the start and stores the number read in *count. 1 when the file opened, 0
// otherwise or for a null buffer.
int ReadTicks(TMarketData& market, TICKREC* buffer, int codeIndex, int* count);
int ReadRecentTicks(TMarketData& market, TICKREC* buffer, int codeIndex, int* count);
// After the stale check, when the file holds its head: the head into head (when
// given) and, with a buffer, min(records in the file, *count) records; *count
// becomes the number read. 1 when the file opened.
int ReadTrend(TMarketData& market, TRENDREC* buffer, int codeIndex, int* count, TRENDHEAD* head);

// One past day from the .ot4 store by binary search over the block heads.
// *count is in the capacity of buffer in records, out the records stored
// (points per day when they fit; the rest is dropped with a log line). A store
// of another points-per-day value is emptied, and a block that cannot be read
// whole is cut off with everything after it. 1 when the day was found.
int ReadHistTrendDay(TMarketData& market, int codeIndex, const DateTimeRec& date, HTRENDREC* buffer,
                     int* count, int32_t* refPrice, TRENDHEAD* head);
// Inserts or replaces the received day file's day in the .ot4 store (started
// again when empty or of another points-per-day value) and fills its gaps. 1
// when the store holds the day afterwards. The received file is left for the
// caller to delete.
int MergeHistTrendFile(TMarketData& market, int codeIndex, const DateTimeRec& date);
// The day head of the date: from the .tr4 file for the market's current date,
// otherwise from the .ot4 block of the instrument with this code. 1 when found.
int ReadDayHead(TMarketData& market, const char* code, const DateTimeRec& date, TRENDHEAD* head);

// Position of date among count date-sorted day blocks of blockSize bytes
// starting with first: the block with that date, else where it would be
// inserted.
int FindDayBlock(const void* first, int count, int blockSize, const DateTimeRec& date);

// Markets of kind 1 and 5 only: the records before the first one with volume
// above 0.00001 take, going backwards, level8 of the record after them.
void FillLeadingHistTrend(const TMarketData& market, HTRENDREC* records, int count);

// Gap filling of one received day of n points of which the first received
// arrived: missing records at the end, a leading run of price 0 and every later
// price 0 take the level fields of their neighbour (see the .ot4 store), with
// every flow field 0.
void FillHistTrendGaps(HTRENDREC* records, int received, int n);

// ---- By instrument handle (the handle must name an existing instrument, else
// 0) -------------

// Counts the .tk1 records; with none and a non-zero tag requests the ticks and
// returns 1. Otherwise grows *buffer (guarded heap) to the count, reads,
// requests when the tag is non-zero and returns the read result. 0 for a null
// buffer pointer.
int LoadTicks(TICKREC** buffer, const STKPTR& p, int* count, int tag);
// The same over .nt2; the request asks for 50 ticks.
int LoadRecentTicks(TICKREC** buffer, const STKPTR& p, int* count, int tag);
// The same over .tr4 with the head copied to head (when given).
int LoadTrend(TRENDREC** buffer, const STKPTR& p, int* count, TRENDHEAD* head, int tag);
int CountTicksOfStk(const STKPTR& p);
// ReadHistTrendDay of the instrument; when the day is not stored and the tag is
// non-zero, asks for it by its packed date.
int ReadHistTrend(const STKPTR& p, const DateTimeRec& date, HTRENDREC* buffer, int* count,
                  int32_t* refPrice, int tag, TRENDHEAD* head);
int MergeHistTrendDay(const STKPTR& p, const DateTimeRec& date);
// ReadDayHead; 0 for a null head, an empty code or a market index out of range.
int ReadTrendHead(int marketIndex, const char* code, const DateTimeRec& date, TRENDHEAD* head);
