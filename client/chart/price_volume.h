// The price-volume strip ("价") of the chart side panel: the volume traded at each price of the
// day, split by side, with the shares of the trade natures and the average price of each side,
// narrowed by a least volume per tick and by time. GUI thread only.
#pragma once

#include <cstdint>
#include <map>

#include "client/foundation/packed_time.h"
#include "client/market/tick_trend_files.h"

// Level volumes are summed in 64 bits: a liquid stock's day passes 2^31 shares.
using PriceLevels = std::map<int32_t, int64_t>;

enum PriceVolumeNature : int {
  kNatureLongSwap = 0,   // "多换"
  kNatureShortSwap,      // "空换"
  kNatureBothOpen,       // "双开"
  kNatureBothClose,      // "双平"
  kNatureLongOpen,       // "多开"
  kNatureShortOpen,      // "空开"
  kNatureLongClose,      // "多平"
  kNatureShortClose,     // "空平"
  kNatureCount
};

struct PriceVolumeStats {
  PriceLevels buy, sell, all;
  int64_t maxSide = 0, maxAll = 0;
  // Percent of the counted volume: the eight natures, then the remainders of "多开", "空开",
  // "多平" and "空平".
  float shares[12] = {};
  double buyAvgPrice = 0, sellAvgPrice = 0;
  double buyVolume = 0, sellVolume = 0;
};

// The statistic's range: least tick volume in lots; time mode 0 all, 1 the last param1
// minutes, 2 the clock range param1..param2 (minutes of the trading day).
struct PriceVolumeRange {
  int volLimit = 0, timeLimit = 0, param1 = 0, param2 = 0;
};

// What the statistic needs of the instrument and its market.
struct PriceVolumeMarket {
  int64_t volumeUnit = 1;      // 0 counts as 1
  uint32_t priceDivisor = 1;   // 0 is no value: no averages
  int marketKind = 0;          // natures for kind 1 only
  int32_t prevOpenInterest = 0;
  DateTimeRec now;             // the market's date-time (trading form)
  int fridayEx = -1;
  bool roundTheClock = false;
  int closeMinute = 0;
};

// Rebuilds the statistic from the ticks. An empty series leaves everything but the level
// tables as it was.
void BuildPriceVolumeStats(const TICKREC* ticks, int count, const PriceVolumeMarket& market,
                           const PriceVolumeRange& range, PriceVolumeStats* stats);

// The level of the table nearest the price; the lower on equal distance, 0 when empty.
int32_t NearestPriceLevel(const PriceLevels& levels, int32_t price);

// The settings dialog's clock range as stored: for a market whose session passes midnight a
// minute before its open counts on from 1440, and an end still before the start (and below
// 1440) too.
void StoreClockRange(int startMinute, int endMinute, bool roundTheClock, int openMinute,
                     int* param1, int* param2);

// The dialog's refusal of a range for a market, empty when accepted.
const char* CheckClockRange(int startMinute, int endMinute, bool roundTheClock, int openMinute,
                            int closeMinute);
