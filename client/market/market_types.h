// The market data records: the instrument handle and key, and every fixed-width record of the
// market configuration file and the per-market tables. Each record is a stored or wire format,
// little-endian and packed, so its size is asserted next to it.
#pragma once

#include <cstddef>

#include <cstdint>

#include "client/foundation/packed_time.h"
#include "client/foundation/stk_info.h"

class TMarketData;

#pragma pack(push, 1)

// Four-byte instrument handle: market index, type-entry index (255 = invalid), code index (row
// of the market's name table). Every construction and assignment except FromRecord derives the
// kind again from the current market tables, so a copy never carries a stale or foreign kind.
struct STKINFO;
struct STKPTR {
  uint8_t market = 0;
  uint8_t kind = 255;
  uint16_t code = 0;

  STKPTR() = default;
  // The kind argument is ignored: the kind is derived from the tables.
  STKPTR(uint8_t marketIndex, uint8_t kindIgnored, uint16_t codeIndex);
  STKPTR(const STKPTR& other);
  STKPTR& operator=(const STKPTR& other);

  // Market index, kind and code index of the record as they stand; null leaves *this unchanged.
  void FromRecord(const STKINFO* record);
  // Bits 0-7 market index, 16-31 code index; the kind byte is ignored and derived.
  static STKPTR FromInt(int32_t value);
  // The four bytes as one little-endian int: hash and compare key, message parameter.
  int32_t AsInt() const {
    return static_cast<int32_t>(uint32_t{market} | uint32_t{kind} << 8 | uint32_t{code} << 16);
  }
  bool IsValid() const { return kind != 255; }

  // The kind of (market index, code index) in the current tables (255 when out of range; the
  // market's last type entry when its name table was never allocated).
  static uint8_t DeriveKind(unsigned marketIndex, unsigned codeIndex);
};
static_assert(sizeof(STKPTR) == 4);

// Four-byte instrument key of the push subscription.
struct STKMS {
  uint16_t market = 0;
  uint16_t code = 0;

  STKMS() = default;
  STKMS(uint16_t marketIndex, uint16_t codeIndex) : market(marketIndex), code(codeIndex) {}
  static STKMS FromStkptr(const STKPTR& p) { return STKMS(p.market, p.code); }
  friend bool operator==(const STKMS& a, const STKMS& b) {
    return a.market == b.market && a.code == b.code;
  }
};
static_assert(sizeof(STKMS) == 4);

// Six-byte date-time with milliseconds: ms 10 bits, second 6, then a PackedTime in bits 16-47.
struct CTime48 {
  uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};

  CTime48() = default;
  // Minute to year from the packed value; second and milliseconds 0.
  static CTime48 FromTime32(PackedTime t) {
    CTime48 r;
    for (int i = 0; i < 4; ++i) r.bytes[2 + i] = static_cast<uint8_t>(t >> (8 * i));
    return r;
  }
  uint64_t Value() const {
    uint64_t v = 0;
    for (int i = 0; i < 6; ++i) v |= uint64_t{bytes[i]} << (8 * i);
    return v;
  }
};
static_assert(sizeof(CTime48) == 6);

// One instrument type of a market. Session minutes count from the midnight before the trading
// day (hhmm in the file, minutes once loaded) and may pass 1440.
struct MKTTYPE {
  uint8_t typeCode;
  uint8_t reserved1[21];  // kept as received
  char typeName[9];
  uint8_t sessionCount;  // at most 4
  uint16_t sessionOpen[4];
  uint16_t sessionClose[4];
  uint8_t reserved48;
  uint16_t trendIndex;       // current trend index, computed at run time
  uint16_t trendPointCount;  // computed when the market table is built
};
static_assert(sizeof(MKTTYPE) == 53);

constexpr int kMaxMarkets = 256;
constexpr int kMaxTypeEntries = 32;
constexpr int kMaxSessions = 4;

// One market's configuration record of mkinfo.cfg.
struct MKTINFO {
  int16_t marketId;
  uint8_t marketKind;  // 1, 4 and 5 change behaviour
  char name[21];
  char shortName[9];  // data folder name, lookup name
  int16_t timeZone;   // hours east of UTC, -24 none
  uint16_t capacity;  // rows of every per-instrument table
  uint16_t typeCount;  // at most 32
  uint16_t openMinute;
  uint16_t closeMinute;  // 1440 or more: the trading day runs past midnight
  MKTTYPE types[kMaxTypeEntries];
  char extension[4];
};
static_assert(sizeof(MKTINFO) == 1743);

// Head of mkinfo.cfg, followed by 256 MKTINFO records.
struct MKTINFOFILEHEAD {
  uint32_t stamp1;
  uint32_t stamp2;
  uint16_t marketCount;
};
static_assert(sizeof(MKTINFOFILEHEAD) == 10);
constexpr int kMarketInfoFileSize = sizeof(MKTINFOFILEHEAD) + kMaxMarkets * sizeof(MKTINFO);
static_assert(kMarketInfoFileSize == 446218);

// STKINFO, one instrument of a market's name table, is in client/foundation/stk_info.h.
constexpr int kServerStkInfoSize = 52;

// The exchange's own contract code of an instrument (nametble), at the name table's row.
struct STKINFOEX {
  char exchangeCode[21];
};
static_assert(sizeof(STKINFOEX) == 21);

// Head of the last name-table reply (ntblhead).
struct NTBLHEAD {
  uint32_t stamp1;
  uint16_t stamp2;
  int16_t marketId;
  uint16_t startIndex;
  uint16_t partCount;
  uint16_t totalCount;
};
static_assert(sizeof(NTBLHEAD) == 14);

struct PRICEVOL {
  int32_t price;
  int32_t volume;
};
static_assert(sizeof(PRICEVOL) == 8);

// The real-time record of one instrument (real). Prices are integers in units of the divisor.
struct REALDATA {
  int32_t prevClose;
  int32_t prevSettle;
  int32_t prevOpenInterest;
  int32_t open;
  int32_t pushKept16;
  int32_t settle;
  int32_t upperLimit;
  int32_t lowerLimit;
  uint16_t counters[3];
  int32_t high;
  int32_t low;
  int32_t last;
  double volume;
  int32_t openInterest;
  double amount;
  float currentVolume;
  float rapidChange;
  TickTime updateTime;
  PRICEVOL bid[10];
  PRICEVOL ask[10];
  int32_t averagePrice;
  double averageDailyVolume;
};
static_assert(sizeof(REALDATA) == 254);
static_assert(__builtin_offsetof(REALDATA, openInterest) == 58);
static_assert(__builtin_offsetof(REALDATA, updateTime) == 78);
static_assert(__builtin_offsetof(REALDATA, averagePrice) == 242);

// Finance figures of a stock (Finance, markets 1000 and 1001).
struct FINANCEREC {
  float netAssetsPerShare;
  float earningsPerShare;
  float expectedEarningsPerShare;
  float netProfit;
  float totalShares;
  float tradableShares;
  float totalAssets;
  float totalLiabilities;
  float indexWeight;  // weight of the instrument in its index (block weight files)
};
static_assert(sizeof(FINANCEREC) == 36);
static_assert(offsetof(FINANCEREC, indexWeight) == 32);

// Per-instrument bond tables; their fields belong to the bond data.
struct BONDREC {
  uint8_t bytes[173];
};
static_assert(sizeof(BONDREC) == 173);
struct BONDVALUE {
  uint8_t bytes[59];
};
static_assert(sizeof(BONDVALUE) == 59);

// Recent trades kept by the push link; the first five are the prices of the latest trades.
struct RECENTTRADES {
  int32_t values[15];
};
static_assert(sizeof(RECENTTRADES) == 60);

#pragma pack(pop)

static_assert(__builtin_offsetof(MKTINFO, types) == 43);
static_assert(__builtin_offsetof(MKTINFO, extension) == 1739);
static_assert(__builtin_offsetof(STKINFO, priceDivisor) == 44);
static_assert(__builtin_offsetof(STKINFO, codeIndex) == 53);
