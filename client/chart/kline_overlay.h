// The series side of overlays and arbitrage on a K-line chart: what an overlay entry keeps for
// the chart (its value range and the arbitrage price kind), the arbitrage indicator and its
// values (spread, ratio or both against the leg), keeping the first visible time across a
// reload, and dropping the overlays. GUI thread only.
#pragma once

#include <cstdint>

#include "client/chart/kline_layout.h"
#include "platform/win32/types.h"

class COverlappedStock;
class CQxIndex;
class KLineSeries;
struct KLINEREC;
struct STKINFO;

// Arbitrage modes (the entry's flag byte) and price kinds.
constexpr int kArbitrageRatio = 0;
constexpr int kArbitrageSpread = 1;
constexpr int kArbitrageBoth = 2;
enum ArbitragePrice : int { kPriceOpen = 0, kPriceHigh = 1, kPriceLow = 2, kPriceClose = 3 };

// The entry's range and price kind, kept in its view data.
ValueRange OverlayRange(const COverlappedStock& entry);
void SetOverlayRange(COverlappedStock& entry, const ValueRange& range);
int OverlayPriceKind(const COverlappedStock& entry);
void SetOverlayPriceKind(COverlappedStock& entry, int kind);

// Rebuilds an emptied indicator as the arbitrage indicator of the mode: "套利分析", a main-chart
// indicator with one output ("0;") or, for both, two. False when it does not compile.
bool MakeArbitrageIndicator(CQxIndex& indicator, int mode);

struct ArbitrageRanges {
  ValueRange spread;
  ValueRange ratio;
};

// Evaluates indicator (and its chain) over the leg's bars, then fills its outputs per leg bar:
// d1 the main bar at the leg bar's time over mainDivisor, d2 the leg bar over legDivisor (both
// 1.0 without a main bar); spread d1 - d2, ratio d1 / d2 (0 when d2 is 0); in mode 2 the ratio
// is drawn on the spread's scale and ranges (may be null) receive both.
void CalcArbitrageValues(CQxIndex* indicator, HWND window, const char* legCode, int seriesKind,
                         uint32_t period, const STKINFO* legRecord, const KLINEREC* legBars,
                         int legCount, const KLINEREC* mainBars, int mainCount,
                         const uint32_t* timeAxis, int timeAxisCount, uint32_t mainDivisor,
                         int mode, int priceKind, ArbitrageRanges* ranges);
// The same with the chart's own series and the leg entry's agent.
void CalcArbitrage(CQxIndex* indicator, HWND window, const KLineSeries& series,
                   const COverlappedStock& leg, ArbitrageRanges* ranges);
// A value of the spread scale read back as a ratio (legend of mode 2).
double RatioOnSpreadScale(double value, const ArbitrageRanges& ranges);

// Time of the first visible slot (0 without slots), and the slot of that time made the first
// again after a reload (-1 when it is gone or the chart would show it anyway).
uint32_t FirstVisibleTime(const KLineSeries& series, const KLineLayout& layout);
void RestoreFirstVisibleTime(KLineSeries& series, const KLineLayout& layout, uint32_t time);

// Releases every entry's agents, deletes the list and rebuilds the axis of the main series,
// keeping the first visible time.
void RemoveOverlays(KLineSeries& series, const KLineLayout& layout, COverlappedStock*& list,
                    HWND window);
