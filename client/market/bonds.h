// Bond terms and server values (..\cfg\BondsInfo.dat, ..\cfg\BondValue.dat), the figures derived
// for every bond when it is loaded, the notional bond of each treasury-futures contract, and the
// bond calculations: yield, present value, accrued interest, duration and convexity, the 365-day
// day counts, and the last trading day of a futures or option contract. GUI thread only; money
// amounts are per 100 of face value as the files give them.
#pragma once

#include <cstdint>

#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_types.h"

#pragma pack(push, 1)

// One instrument's bond record: the 117 bytes of a BondsInfo.dat record, then the derived
// figures. Dates are yyyymmdd numbers, 0 for none.
struct BondInfo {
  int16_t marketId;
  char code[21];
  uint8_t unused23[64];
  uint32_t unused87;
  uint32_t valueDate;     // start of interest
  uint32_t maturityDate;
  float term;             // years; set only for a notional bond
  float unused103;
  float faceValue;
  float couponRate;       // percent per year
  uint8_t interestKind;   // 0 discount, 1 interest with the principal, 2 periodic coupons
  uint8_t couponsPerYear; // kind 2; 0 counts as 1

  uint32_t lastCouponDate;
  uint32_t nextCouponDate;
  int32_t daysToMaturity;
  uint32_t daysAccrued;
  uint32_t daysToNextCoupon;
  uint32_t couponCount;  // 1 for kind 1, else 0
  double accruedInterest;
  uint8_t reserved[16];
  double valueAtCoupon;  // BondPresentValue with the coupon rate as the yield
};
#pragma pack(pop)

constexpr int kBondFileRecordSize = 117;
constexpr int kBondValueRecordSize = 59;
static_assert(sizeof(BondInfo) == sizeof(BONDREC));
static_assert(__builtin_offsetof(BondInfo, valueDate) == 91);
static_assert(__builtin_offsetof(BondInfo, faceValue) == 107);
static_assert(__builtin_offsetof(BondInfo, couponsPerYear) == 116);
static_assert(__builtin_offsetof(BondInfo, lastCouponDate) == kBondFileRecordSize);
static_assert(__builtin_offsetof(BondInfo, valueAtCoupon) == 165);

// The bond record of a market row (the market's bond array viewed as BondInfo); null when the
// market has no bond array or the row is outside its instruments.
BondInfo* GetBondInfo(TMarketData* market, int row);

// ---- Loading ---------------------------------------------------------------------------------

// Reads path (default ..\cfg\BondsInfo.dat): every whole 117-byte record of a known market and
// code (case-insensitive) becomes that instrument's bond record and is derived in full as of
// today's local date. Then the notional bonds of the four treasury-futures codes (market 2300).
// A missing file loads nothing, not even the notional bonds. Partial and unknown records are
// skipped with a log line.
void LoadBondsInfo(const char* path = nullptr);
// Reads path (default ..\cfg\BondValue.dat): each whole 59-byte record of a known instrument is
// copied into its bond-value record.
void LoadBondValues(const char* path = nullptr);

// The notional five-year 3% bond standing for a treasury-futures contract, maturing on the
// contract's last trading day. Nothing when the market, its exchange codes, its bond array or
// the code is missing. The maturity field is left 0 and days to maturity is one above the count.
void BuildNotionalBond(int marketId, const char* code, PackedTime today);

// Fills the derived figures of the record as of today (full: by interest kind; otherwise only
// days to maturity). The reserved bytes are cleared.
void DeriveBondFigures(BondInfo& bond, PackedTime today, int full);

// ---- Coupon dates and day counts -------------------------------------------------------------

// The last coupon date before today, the value date itself on that day (yyyymmdd; 0 for an
// empty code or before the value date), or with asDate 0 the days from it to today. Without
// coupons per year: the value date.
int32_t LastCouponDate(const BondInfo& bond, PackedTime today, int asDate);
// One coupon step after lastCoupon (yyyymmdd), or with asDate 0 the days from today to it. 0 for
// an empty code or no last coupon date. Without coupons per year: the maturity.
int32_t NextCouponDate(uint32_t lastCoupon, const BondInfo& bond, PackedTime today, int asDate);

// Days from a to b in 365-day years (29 February counts as the 28th); 0 unless a is before b.
int DaysBetween(PackedTime a, PackedTime b);
// The same on yyyymmdd numbers, -1 for an invalid date or a after b.
int16_t DaysBetweenYmdPacked(uint32_t a, uint32_t b);
// DaysBetweenYmdPacked when a is before b, else 0.
int DaysBetweenYmd(uint32_t a, uint32_t b);
// One month forward in place, the day reduced to the new month's length; an invalid date (month,
// day 0, hour or minute out of range) stays.
void NextPackedMonth(PackedTime& t);

// ---- Calculations ----------------------------------------------------------------------------

// Value per 100 of a bond with face F and coupon c % at the yearly yield y, d days to the next
// coupon, f coupons per year and n coupons; 0 for a coupon below 0.0001.
double BondPresentValue(double face, double coupon, double yield, int daysToNext, int couponsPerYear,
                        int couponCount);
// Yield (fraction per year) at the price as of today; 0 for a price below 0.00001 or a bond
// without the terms needed.
double BondYieldAt(const BondInfo& bond, double price, PackedTime today);
// BondYieldAt as of today's local date.
double CalcBondYield(const BondInfo& bond, double price);

// Price of the notional five-year bond with a yearly coupon.
double NotionalBondPrice(double face, double coupon, double yield);
// Yield of the notional 100 / 3% bond at the price; 0 for a price below 0.00001.
double NotionalBondYield(double price);
double CalcNotionalBondYield(const BondInfo& bond, double price);

// Duration and convexity at the price as of today's local date (of the notional bond with the
// flag); 1 when both were computed, else 0 with both 0.
int CalcBondFigures(const BondInfo& bond, double price, int notional, double* duration, double* convexity);

// The last trading day (time 0) of a futures or, with option set, option contract of the market;
// the year and month come from the first digits of the code, at position 0 to 2. The zero date
// when they are missing; an invalid month is returned as the first of it.
PackedTime GetContractExpiry(int marketId, const char* code, int option);
