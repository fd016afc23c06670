// One instrument of a market's name table, in the foundation because the latency recorder labels
// its time stamps with one; the market tables hold them (client/market/market_types.h).
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// One instrument of a market's name table (nametbl, codetemp). Bytes 0-51 come from the server,
// 52-54 are set on load.
struct STKINFO {
  uint8_t typeIndex;
  uint8_t reserved1;  // kept as received
  char code[21];
  char name[21];  // GBK
  uint32_t priceDivisor;
  uint16_t multiplier;
  uint16_t volumeUnit;  // 0 counts as 1
  uint8_t market;
  uint16_t codeIndex;
};
static_assert(sizeof(STKINFO) == 55);

#pragma pack(pop)
