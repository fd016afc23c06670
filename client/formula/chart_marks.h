// The position and order marks of the charts. The same records travel as the link port's
// position and order pages, so their layouts are fixed; the first four bytes are the page header
// there and unused on the charts.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct ChartPositionMark {
  uint16_t pageCount;  // records of the whole list; 0 = the list is empty
  uint16_t pageIndex;  // 0-based
  char unused4[12];
  char code[32];
  char side;          // '0' long, '1' short
  uint8_t positionDate;  // 0 whole, 1 history part, 2 today's part
  char unused50[2];
  int32_t volume;          // 0 or less ends a chart's list
  int32_t avgOpenPrice;    // price x 1000
  int32_t contractSize;    // units per lot
};

struct ChartOrderMark {
  uint16_t pageCount;
  uint16_t pageIndex;
  char exchange[8];
  char unused12[4];
  char code[32];
  int32_t orderNo;
  char direction;   // '0' buy, '1' sell
  char offsetFlag;  // as the order's open/close code
  char unused54[2];
  int32_t volume;        // 0 or less ends a chart's list
  int32_t volumeTraded;
  int32_t price;         // price x 1000
};

#pragma pack(pop)

static_assert(sizeof(ChartPositionMark) == 64);
static_assert(offsetof(ChartPositionMark, code) == 16 && offsetof(ChartPositionMark, side) == 48);
static_assert(offsetof(ChartPositionMark, volume) == 52 && offsetof(ChartPositionMark, contractSize) == 60);
static_assert(sizeof(ChartOrderMark) == 68);
static_assert(offsetof(ChartOrderMark, exchange) == 4 && offsetof(ChartOrderMark, code) == 16);
static_assert(offsetof(ChartOrderMark, orderNo) == 48 && offsetof(ChartOrderMark, direction) == 52);
static_assert(offsetof(ChartOrderMark, volume) == 56 && offsetof(ChartOrderMark, price) == 64);
