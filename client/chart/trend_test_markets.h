// A small market set built in memory for the intraday model tests: a stock exchange with a
// 9:30-11:30/13:00-15:00 stock, a round-the-clock futures market with a night session, a
// foreign market five hours west of UTC, and two all-day markets an hour apart.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/market/market_data.h"
#include "client/pages/view_attr.h"
#include "platform/testing/temp_tree.h"

namespace trend_testing {

enum : int { kSH = 0, kQH = 1, kWP = 2, kAllDay8 = 3, kAllDay7 = 4 };

struct Sessions {
  std::vector<std::pair<int, int>> minutes;  // open, close, minutes from the midnight before
};

inline MKTINFO Info(int16_t id, uint8_t kind, const char* name, int16_t zone, int open, int close,
                    uint8_t typeCode, const Sessions& s) {
  MKTINFO info{};
  info.marketId = id;
  info.marketKind = kind;
  std::strncpy(info.name, name, sizeof info.name - 1);
  std::strncpy(info.shortName, name, sizeof info.shortName - 1);
  info.timeZone = zone;
  info.capacity = 8;
  info.typeCount = 1;
  info.openMinute = static_cast<uint16_t>(open);
  info.closeMinute = static_cast<uint16_t>(close);
  std::memcpy(info.extension, "qx", 3);
  MKTTYPE& t = info.types[0];
  t.typeCode = typeCode;
  t.sessionCount = static_cast<uint8_t>(s.minutes.size());
  for (size_t i = 0; i < s.minutes.size(); ++i) {
    t.sessionOpen[i] = static_cast<uint16_t>(s.minutes[i].first);
    t.sessionClose[i] = static_cast<uint16_t>(s.minutes[i].second);
  }
  return info;
}

class TrendMarkets : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    const MKTINFO infos[] = {
        Info(1000, 0, "SH", 8, 570, 900, 1, {{{570, 690}, {780, 900}}}),
        Info(2100, 1, "QH", 8, 1260, 2340, 100, {{{1260, 1590}, {1980, 2340}}}),
        Info(3100, 4, "WP", -5, 570, 960, 100, {{{570, 960}}}),
        Info(3200, 4, "AD8", 8, 0, 1439, 100, {{{0, 1439}}}),
        Info(3300, 4, "AD7", 7, 0, 1439, 100, {{{0, 1439}}}),
    };
    for (int i = 0; i < 5; ++i) {
      MarketTable[i] = new TMarketData(i, infos[i]);
      AddRow(i, i == kSH ? "600000" : "C0", 1000, 2);
    }
    MarketCount = 5;
  }
  void TearDown() override { DestroyMarketTables(); }

  // A row of the market; its index.
  int AddRow(int market, const char* code, uint32_t divisor, int decimals) {
    TMarketData& m = *MarketTable[market];
    const int row = m.InstrumentCount;
    STKINFO& s = m.NameTable[row];
    s = STKINFO{};
    std::strncpy(s.code, code, sizeof s.code - 1);
    s.priceDivisor = divisor;
    s.reserved1 = static_cast<uint8_t>(decimals);
    s.multiplier = 1;
    s.volumeUnit = 1;
    s.market = static_cast<uint8_t>(market);
    s.codeIndex = static_cast<uint16_t>(row);
    m.InstrumentCount = static_cast<uint16_t>(row + 1);
    m.IndexRows(row, 1);
    return row;
  }
  static VIEW_ATTR_15 Attrs(int market, int row = 0) {
    VIEW_ATTR_15 a;
    a.Clear();
    a.stk = STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(row));
    return a;
  }
  static REALDATA& Real(int market, int row = 0) { return MarketTable[market]->RealData[row]; }
  // n minute records at price, cumulative volume growing by volume a minute.
  static std::vector<TRENDREC> Minutes(int n, int32_t price, double volume = 10) {
    std::vector<TRENDREC> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      r[i].price = price;
      r[i].volume = volume * (i + 1);
      r[i].amount = volume * (i + 1) * price;
      r[i].averagePrice = price;
    }
    return r;
  }

  kwin::testing::TempTree tree;
};

}  // namespace trend_testing
