// The calculators handed out by CalcCenter: the common calculator (type 0) with the small shared
// operations used all over the terminal, and the options (type 1) and arbitrage (type 2)
// calculators derived from it. They hold no state but the constant no-value marker, so any
// thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"

struct STKINFO;
struct STKPTR;

class CommonCalculator {
 public:
  CommonCalculator();
  CommonCalculator(const CommonCalculator&) = delete;
  CommonCalculator& operator=(const CommonCalculator&) = delete;
  virtual ~CommonCalculator();

  // The value, or 0 when it is the no-value marker.
  int32_t ValueOrZero(int32_t value) const;

  // SplitAtDelimiters (client/foundation/string_helpers.h), which the settings store calls
  // without a calculator.
  bool Split(const char* text, const char* delimiters, std::vector<std::string>& parts) const;

  // The ASCII letters at the start of text ("IO" of "IO1912") into letters, which is emptied
  // first; false for a null or empty text, true otherwise (also when no letter leads).
  bool GetLeadingLetters(const char* text, std::string& letters) const;

  // The instrument's last price in integer price units, its reference price when the last
  // price is 0 (the no-value marker is returned as stored); 0 for a market that does not exist.
  int32_t GetLastPrice(const STKPTR& p) const;
  // GetLastPrice of the record's market index and code index; 0 for a null record.
  int32_t GetLastPriceOfRecord(const STKINFO* record) const;

  // Quote records hold this (kNoValueMarker) in a 32-bit field that has no value.
  const int32_t NoValueMarker;
};

// An option contract code split by its exchange's grammar: series code, side, strike for the
// futures forms; every "-"-part for the index form. Empty when the code does not fit.
using ParsedOptionCode = std::vector<std::string>;

// Calculator type 1: the exchanges' option code grammars and the option figures, read from the
// current market tables and the option data centre (data-centre type 1). No state of its own.
// Prices are display prices: integer price over the record's price divisor; an instrument
// whose divisor is 0, or whose price is 0 or the no-value marker, has none, so every value
// that needs it is absent.
class OptionsCalculator : public CommonCalculator {
 public:
  ~OptionsCalculator() override;

  // ---- Code grammars, read from the option's exchange code ----
  // Side letter, strike digits, underlying ("C2800ab2001"): [underlying, "C" or "P", strike];
  // the underlying must map in market 2000, else 2001.
  ParsedOptionCode ParseLetterFirstCode(const STKPTR& option) const;
  // "ab2001-C-2800": the three parts as written; the first must map in market 2100, else 2101.
  ParsedOptionCode ParseDashedCode(const STKPTR& option) const;
  // "ab001C2800": [underlying, side as written, strike]; the underlying must map in market
  // 2200, else 2201.
  ParsedOptionCode ParseLetterInsideCode(const STKPTR& option) const;
  // Every "-"-part of a code whose first part is IO or HO (any case) and a digit.
  ParsedOptionCode ParseIndexOptionCode(const STKPTR& option) const;

  // The underlying's record by each grammar; null when the code does not fit or the underlying
  // is in neither market of the form.
  STKINFO* FindLetterFirstUnderlying(const STKPTR& option) const;
  STKINFO* FindDashedUnderlying(const STKPTR& option) const;
  STKINFO* FindLetterInsideUnderlying(const STKPTR& option) const;
  // "000300" (IO) or "000016" (HO) of market 1000 for an index code of at least three parts.
  STKINFO* FindIndexUnderlying(const STKPTR& option) const;

  // ---- Fields of the option's record; false (out untouched) or 0 without a record ----
  int GetCallPut(const STKPTR& option) const;
  int GetStrikePrice(const STKPTR& option) const;  // integer price units
  bool IsExpiryReceived(const STKPTR& option) const;
  bool GetExpiryDate(const STKPTR& option, PackedTime& out) const;
  bool GetExerciseStartDate(const STKPTR& option, PackedTime& out) const;
  bool GetExerciseEndDate(const STKPTR& option, PackedTime& out) const;
  bool GetExerciseStyle(const STKPTR& option, int& out) const;
  bool GetExerciseRatio(const STKPTR& option, int& out) const;
  bool GetHistoricalVolatility(const STKPTR& option, double& out) const;
  bool GetImpliedVolatility(const STKPTR& option, double& out) const;
  bool GetDelta(const STKPTR& option, double& out) const;
  bool GetGamma(const STKPTR& option, double& out) const;
  bool GetRho(const STKPTR& option, double& out) const;
  bool GetTheta(const STKPTR& option, double& out) const;
  bool GetVega(const STKPTR& option, double& out) const;

  // ---- Derived values; false (out untouched) at the first missing or zero input ----
  // S - K for a call, K - S for a put.
  bool GetIntrinsicDifference(const STKPTR& option, double& out) const;
  // The difference, 0 when negative.
  bool GetIntrinsicValue(const STKPTR& option, double& out) const;
  // Option price less intrinsic value, 0 when negative.
  bool GetTimeValue(const STKPTR& option, double& out) const;
  // S / (ratio x P).
  bool GetLeverage(const STKPTR& option, double& out) const;
  // Premium in percent of S.
  bool GetPremiumRate(const STKPTR& option, double& out) const;
  // Leverage times Delta.
  bool GetRealLeverage(const STKPTR& option, double& out) const;
  // 1 in the money, -1 out of it, 0 at it.
  bool GetMoneyness(const STKPTR& option, int& out) const;
  // "C3900" / "P3900", index options with the series' last two characters first ("01C3900");
  // the strike in whole display units. Empty without a side, record or divisor.
  std::string GetStrikeLabel(const STKPTR& option) const;
  // The feed's expiry of the series' first option that has one, else the first option's.
  bool GetSeriesExpiryDate(const std::string& productName, const std::string& seriesName,
                           PackedTime& out) const;
  // Whether the market of the id has a type entry of code 110 or 112.
  bool MarketHasOptions(uint16_t marketId) const;

  // ---- Queries of the option data centre ----
  STKINFO* GetUnderlying(const STKPTR& option) const;
  std::vector<std::string> GetOptionsOfMarket(int32_t typeCode) const;  // product names
  std::vector<STKPTR> GetOptionsOfUnderlying(const STKPTR& underlying) const;
  std::vector<std::string> GetUnderlyingList() const;  // products that have series
  std::vector<std::string> GetExpiryList(const std::string& productName) const;  // series names
  std::vector<STKPTR> GetSeries(const std::string& productName, const std::string& seriesName) const;
  // The record of the series' underlying; null when none.
  STKINFO* FindOption(const std::string& productName, const std::string& seriesName) const;
  // The series key holding the option; empty when none.
  std::string GetOptionName(const STKPTR& option) const;
  bool IsOption(const STKPTR& p) const;
  bool IsUnderlying(const STKPTR& p) const;
};

// Calculator type 2; adds nothing to the common calculator.
class ArbitrageCalculator : public CommonCalculator {
 public:
  ~ArbitrageCalculator() override;
};
