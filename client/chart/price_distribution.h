// The price-volume distribution of the intraday view: one bar per traded price of the day with
// the volume bought and sold there, the largest bar and the day's total, and how the volume
// splits into the eight kinds of trade by the change of open interest ("多换", "空换", "双开",
// "双平", "多开", "空开", "空平", "多平"). Rebuilt from the day's ticks on each redraw of the
// distribution page. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/market/tick_trend_files.h"
#include "platform/win32/types.h"

struct VIEW_ATTR_15;

enum : uint8_t { kPriceAbove = 1, kPriceEqual = 2, kPriceBelow = 3 };

struct PriceBar {
  int32_t price;
  double sellVolume;  // sell side plus half of the ticks of neither side
  double buyVolume;
  uint8_t priceClass;
};

class CDistributePrice {
 public:
  CDistributePrice();
  ~CDistributePrice();
  CDistributePrice(const CDistributePrice&) = delete;
  CDistributePrice& operator=(const CDistributePrice&) = delete;

  bool SetTicks(const TICKREC* source, int n, const VIEW_ATTR_15& attrs, HWND owner = nullptr);
  // Bars, totals and statistics from the ticks last given; the ticks' open interest becomes
  // per-tick change, so each build follows a SetTicks. Nothing before the first SetTicks.
  void Build(const VIEW_ATTR_15& attrs);
  // Adds the tick to its bar (bars stay in descending price); the tick's volume, truncated.
  double AddTick(const TICKREC& tick, int32_t ref);
  int CalcMaxBar(double* out);
  void MakeOpenInterestDeltas(const STKPTR& p);

  int32_t decimals = 0;
  float priceDivisor = 0;
  std::vector<PriceBar> bars;
  // Totals in doubles: a stock's day in shares passes 2^31.
  double maxBarVolume = 0;
  double totalVolume = 0;
  double longSwitch = 0, shortSwitch = 0;
  double bothOpen = 0, bothClose = 0;
  double longOpen = 0, shortOpen = 0;
  double shortClose = 0, longClose = 0;
  double longOpenInner = 0, shortOpenInner = 0;
  double shortCloseInner = 0, longCloseInner = 0;
  TICKREC* ticks = nullptr;
  int32_t tickCount = 0;
};
