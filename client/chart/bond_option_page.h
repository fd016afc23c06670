// The "资" page of the chart side panel (a bond's terms and figures, or an option's kind,
// strike, expiry, values and Greeks) and the "权" list of the options of the chart instrument.
// The line tables and the list's order are kept apart from the painting. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"

struct BondInfo;
struct OptionsData;

struct PageLine {
  std::string label;
  std::string value;  // empty: the label alone
  bool numberFont = true;
};

// What the bond page shows besides the record: duration and convexity at the price (0 when not
// computed), the four conversion factors in millionths (null when there is no value record),
// and the unit factor of converted prices.
struct BondFigures {
  double duration = 0, convexity = 0;
  const int32_t* conversionFactors = nullptr;
  double factor = 1.0;
};
// No lines for a bond without a record; conversion factors not for type code 102.
std::vector<PageLine> BondPageLines(const BondInfo* bond, int typeCode, const BondFigures& figures);

// The calculator's answers for an option, each missing when it gives none.
struct OptionValues {
  std::optional<double> intrinsic, timeValue, premium, leverage, historicalVolatility, delta,
      gamma, rho, theta, vega;
  std::optional<int> exerciseRatio;
};
// No lines without option data. today and the expiry are packed dates; a price divisor of 0
// leaves the strike empty.
std::vector<PageLine> OptionPageLines(const OptionsData* data, uint32_t priceDivisor, double factor,
                                      PackedTime today, const OptionValues& values);

// ---- The related list ----

// Shared by the related lists of every chart view for the program's life.
extern int RelatedSortColumn;
extern bool RelatedSortAscending;

struct RelatedRow {
  std::string label;
  int32_t last = 0, reference = 0;
};
// Whether a goes before b under the column and direction; rows without the sort value go last
// either way.
bool RelatedRowBefore(const RelatedRow& a, const RelatedRow& b, int column, bool ascending);
// A header double-click: the same column turns the direction, another starts ascending.
void ToggleRelatedSort(int column);

// The contract code without its third character for markets 2200 and 2201 and a six-character
// code; else empty.
std::string ContractShortCode(int marketId, const char* contractCode);
