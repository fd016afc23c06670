// Local bar files and bar building: one file per stored bar size (1, 5, 60 minutes and day) and
// instrument, the chart cycle codes, and the rules that build every other cycle from them or from
// minute bars. GUI thread only: loads share the one scratch buffer of GetKLineBuffer.
#pragma once

#include <cstdint>

#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"

#pragma pack(push, 1)
// One bar as stored in the bar files; prices in units of the instrument's price divisor.
struct KLINEREC {
  PackedTime time;  // day bars have hour and minute 0
  int32_t close;
  int32_t open;
  int32_t high;
  int32_t low;
  double volume;
  int32_t openInterest;
  float amount;
  int32_t settle;
  float serverVolume;  // the part of the volume the server sent
  float restVolume;    // volume minus serverVolume, computed when the bar is written
};
#pragma pack(pop)
static_assert(sizeof(KLINEREC) == 48);
static_assert(__builtin_offsetof(KLINEREC, volume) == 20);
static_assert(__builtin_offsetof(KLINEREC, openInterest) == 28);
static_assert(__builtin_offsetof(KLINEREC, settle) == 36);
static_assert(__builtin_offsetof(KLINEREC, restVolume) == 44);

// Chart cycle codes, shared with the K-line view and the chart data agents.
enum KLineCycle : int {
  kCycleNone = 0,
  kCycleMin1 = 1,
  kCycleMin3 = 2,
  kCycleMinN = 3,
  kCycleMin5 = 4,
  kCycleMin15 = 5,
  kCycleMin30 = 6,
  kCycleMin60 = 7,
  kCycleDay = 8,
  kCycleWeek = 9,
  kCycleMonth = 10,
  kCycleQuarter = 11,
  kCycleDayN = 12,
  kCycleMin120 = 13,
  kCycleMin240 = 14,
};

// Bar file type codes: the cycle code of the bar size each file stores.
enum KLineFileType : int { kFileMin1 = 1, kFileMin5 = 4, kFileMin60 = 7, kFileDay = 8 };

// The stored file a cycle loads from: kFileDay, kFileMin5, kFileMin60 or kFileMin1; 0 for cycle 0
// and unknown codes.
int KLineSourceFile(int cycle, int n);

// ..\data\<market>\<min1|min5|min60|day>\<code>.<m12|mi2|hr2|da2>; false (logged) for another
// file type, a market without file access or a code that cannot stand in a path.
bool MakeKLinePath(const TMarketData& market, const char* code, int fileType, std::string& out);

// A bar-history request that LoadKLines would queue with the request client.
struct KLineRequest {
  int marketIndex;
  int codeIndex;  // the instrument's row in its market, -1 when absent
  int option;
  int cycle;
  int n;
  int flag;
  int tag;
};
// The request client installs this; until then (and with null) nothing is queued.
using KLineRequestHook = void (*)(const KLineRequest& request);
void SetKLineRequestHook(KLineRequestHook hook);

// Reads the newest bars of the instrument's file of fileType (1, 4, 7, 8) into *buffer. With
// wanted w > 0 it reads w - P - 16 bars (P the market's MaxTrendPoints; none when that is not
// positive, all when it reaches the file's count); w = 0 reads the whole file. A null *buffer is
// allocated from the guarded heap for P + read + 16 bars; a given one holds capacity bars, and
// the read keeps the newest that fit (logged). A missing file reads 0 bars. Returns 0 only for a
// null buffer, a null or unusable code, another file type or a failed allocation.
int ReadKLineFile(const TMarketData& market, KLINEREC** buffer, int capacity, const char* code,
                  int* outCount, int fileType, int wanted);

// A bar's time (the end of its last minute) as trading time: a night session's hours past
// midnight, the bar that ends at the close included, count on the date the session began, and a
// Monday morning that ends a Friday session on that Friday.
DateTimeRec BarTradeTime(const TMarketData& market, PackedTime t);

// The trading session of bar times, as a key that is equal for the bars of one session. Key
// works the trading date out once per calendar date and span of the day; SimpleKey works it out
// for every call. A null market takes plain calendar dates.
class BarSessionRule {
 public:
  explicit BarSessionRule(const TMarketData* market);
  uint32_t Key(PackedTime t) {
    // A day session's bars of the date last asked need nothing more than the date.
    if (!night_ && (t >> 11) == date_ && (known_ & 1u) && PackedHour(t) <= 23) return keys_[0];
    return KeyOf(t);
  }
  uint32_t SimpleKey(PackedTime t) const;
  // Without a night session the keys of two bars are equal exactly when their calendar dates are.
  bool ByCalendarDate() const { return !night_; }

 private:
  uint32_t KeyOf(PackedTime t);
  const TMarketData* market_;
  bool night_ = false;
  int boundary_ = 0;
  int fridayEx_ = -1;
  uint32_t date_ = 0xFFFFFFFFu;  // the calendar date the keys are of
  unsigned known_ = 0;
  uint32_t keys_[3] = {};
};

// Builds the bars of a cycle from the bars of its stored file into dest (room for destCapacity
// bars; the newest are kept, logged). *complete is cleared when the last N-day group is short.
// market (may be null: plain dates) gives the trading-day rule of intraday groups. For a cycle of
// the file's own bars src may be dest.
void BuildCycleBars(int cycle, int n, const KLINEREC* src, int srcCount, KLINEREC* dest,
                    int destCapacity, int* outCount, const TMarketData* market, int* complete);

// Builds intraday bars of a cycle from 1-minute bars, grouped from each trading day's first
// minute (not aligned to the clock); capacity as above.
void BuildBarsFromMinutes(int cycle, int n, const KLINEREC* minutes, int count, KLINEREC* dest,
                          int destCapacity, int* outCount, const TMarketData* market);

// Loads the bars of one cycle of (market, code) into *buffer, allocating MaxDataRecords x 48 +
// 768 bytes from the guarded heap when null (a given buffer holds capacity bars). With a request
// tag the bar-history request goes to the hook whether or not the file was read. 1 when the file
// could be read, 0 otherwise (cycle 0 included); *complete as BuildCycleBars leaves it.
int LoadKLines(KLINEREC** buffer, int capacity, int marketIndex, const char* code, int* outCount,
               int cycle, int n, int wanted, int requestFlag, int requestTag, int* complete,
               int requestOption);

// The day bar of date (time fields ignored) into out[1] and the bar before it into out[0]; for the
// file's first bar out[0] is zero but for close and settle, which take the found bar's open.
// 1 when the date's bar exists; 0 when the file is missing, empty or lacks the date.
int FindDayBar(const TMarketData& market, const char* code, PackedTime date, KLINEREC out[2]);
int ReadDayBarOfDate(int marketIndex, const char* code, const DateTimeRec& date, KLINEREC out[2]);
