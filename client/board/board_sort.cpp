/*
 * Puts the quote board's rows in order, either by keys found on the terminal or by values the
 * caller supplies. The column tables decide the route: a local column is sorted from row orders,
 * instrument records or float keys, any other maps to a ranking kind and its record size. Most of
 * the sorting runs through the shared cocktail sort, which sees only indexes, so each swap must
 * move a row together with its key. The float keys live in one static buffer, so two local field
 * sorts must not overlap.
 */
#include "client/board/board_sort.h"

#include <cstring>
#include <utility>

#include "client/market/bonds.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"

// Columns 0, 1 and 9 are local but have no float key, which is why HasLocalField leaves them out.
bool IsLocalSortColumn(int c) {
  return c == 0 || c == 1 || c == 9 || (c >= 46 && c <= 53) || c == 57 || c == 63 || c == 74 ||
         (c >= 76 && c <= 81);
}

int RankingKindOfColumn(int c) {
  switch (c) {
    case 22: return 7;
    case 23: case 54: case 55: case 56: case 58: return 10;
    default: return c;
  }
}

// Takes the ranking kind, not the column id, so map the column first: column 54 becomes kind 10,
// whose records have 12 bytes.
int RankingRecordSize(int kind) {
  switch (kind) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
    case 59: case 61: case 88: case 89:
      return 8;
    case 7: case 24: case 28: case 29: case 8: case 10: case 11: case 14: case 21: case 30:
    case 62: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72:
    case 73: case 75: case 82: case 83: case 84: case 85: case 86:
      return 12;
    case 12: return 16;
    case 13: case 20: case 87: return 20;
    default: return 0;
  }
}

namespace {

using sort_detail::Cocktail;
using sort_detail::OutOfOrder;

// Float keys of a local sort, one per row; sized once for the largest block.
float LocalKeys[kBoardMaxRows];

// Null when calculator 1 is absent or of another type; the option columns then count as missing.
const OptionsCalculator* Options() {
  return dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

// Year, month and day become one number that compares by date: 31 December 2024 gives 20241231,
// below 20250101 for the next day.
int DateNumber(PackedTime t) { return PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t); }

float LocalKey(const BoardRow& row, int c, float missing) {
  const STKPTR stk = RowInstrument(row);
  const STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!market) return missing;
  if ((c >= 46 && c <= 53) || c == 57) {
    if (!market->Finance) return 0;
    float fields[sizeof(FINANCEREC) / sizeof(float)];
    std::memcpy(fields, &market->Finance[stk.code], sizeof fields);
    // The finance record is read as a run of floats: columns 46 to 53 are fields 0 to 7, and
    // column 57 is field 8.
    return fields[c == 57 ? 8 : c - 46];
  }
  if (c == 63) {
    const BondInfo* bond = GetBondInfo(market, stk.code);
    return bond && bond->code[0] ? static_cast<float>(bond->accruedInterest) : missing;
  }
  const OptionsCalculator* calc = Options();
  if (!calc) return missing;
  switch (c) {
    case 74: {
      double v = 0;
      return calc->GetIntrinsicValue(stk, v) && v > 0 ? static_cast<float>(v) : missing;
    }
    case 76: case 77: case 78: {
      PackedTime t = 0;
      const bool got = c == 76   ? calc->GetExpiryDate(stk, t)
                       : c == 77 ? calc->GetExerciseStartDate(stk, t)
                                 : calc->GetExerciseEndDate(stk, t);
      return got && IsPackedTimeValid(t) ? static_cast<float>(DateNumber(t)) : missing;
    }
    case 79: {
      int style = 0;
      return calc->GetExerciseStyle(stk, style) ? static_cast<float>(style) : missing;
    }
    case 80: {
      int ratio = 0;
      return calc->GetExerciseRatio(stk, ratio) && ratio > 0 ? static_cast<float>(ratio) : missing;
    }
    case 81: {
      const int strike = calc->GetStrikePrice(stk);
      return strike > 0 ? static_cast<float>(strike) : missing;
    }
    default: return missing;
  }
}

bool HasLocalField(int c) {
  return (c >= 46 && c <= 53) || c == 57 || c == 63 || c == 74 || (c >= 76 && c <= 81);
}

}  // namespace

void SortRowsByBlockOrder(BoardRow* rows, int n, bool descending) {
  // The flag is inverted because descending means natural order here: with it set, orders 2, 0, 1
  // become 0, 1, 2.
  Cocktail(
      n, [&](int a, int b) { return OutOfOrder(rows[a].order, rows[b].order, !descending); },
      [&](int a, int b) { std::swap(rows[a], rows[b]); });
}

void SortRowsByCode(BoardRow* rows, int n, bool descending) {
  Cocktail(
      n,
      [&](int a, int b) {
        const STKINFO* x = GetStkInfo(RowInstrument(rows[a]));
        const STKINFO* y = GetStkInfo(RowInstrument(rows[b]));
        // The negative answer ends the whole sort, leaving the swaps made so far in place.
        if (!x || !y) return -1;
        int cmp = int{x->market} - int{y->market};
        if (cmp == 0) cmp = int{x->typeIndex} - int{y->typeIndex};
        // Bounded by the field size, since a code may fill it without a terminator.
        if (cmp == 0) cmp = std::strncmp(x->code, y->code, sizeof x->code);
        return descending ? int{cmp > 0} : int{cmp < 0};
      },
      [&](int a, int b) { std::swap(rows[a], rows[b]); });
}

void SortRowsByLocalField(BoardRow* rows, int n, bool descending, int c) {
  // More rows than LocalKeys can hold would write past its end, so such a block stays unsorted.
  if (!HasLocalField(c) || n > kBoardMaxRows) return;
  const float missing = static_cast<float>(MissingSortValue(descending));
  // Keys are looked up once per row before sorting, then swapped along with the rows, so
  // comparisons need no further lookups.
  for (int i = 0; i < n; ++i) LocalKeys[i] = LocalKey(rows[i], c, missing);
  Cocktail(
      n, [&](int a, int b) { return OutOfOrder(LocalKeys[a], LocalKeys[b], descending); },
      [&](int a, int b) {
        std::swap(rows[a], rows[b]);
        std::swap(LocalKeys[a], LocalKeys[b]);
      });
}

void CocktailSortByValue(BoardRow* rows, double* values, int n, bool descending) {
  CocktailSortRowsByValue(rows, values, n, descending);
}

// The shell passes only bring values near their places, for 8 rows with gaps 4, 2 and 1. The
// cocktail sort then guarantees the order.
void ShellSortByValue(BoardRow* rows, double* values, int n, bool descending) {
  ShellPassesByValue(rows, values, n, descending);
  CocktailSortRowsByValue(rows, values, n, descending);
}

// Each pass runs from the end and carries the best remaining value to place i. With 3, 9, 5, k = 1
// and descending set, 9 stays ahead of 5, then swaps with 3, giving 9, 3, 5.
void PartialSortByValue(STKPTR* stks, double* values, int n, int k, bool descending) {
  if (k > n) k = n;
  for (int i = 0; i < k; ++i) {
    for (int j = n - 1; j > i; --j) {
      if (OutOfOrder(values[j - 1], values[j], descending)) {
        std::swap(stks[j - 1], stks[j]);
        std::swap(values[j - 1], values[j]);
      }
    }
  }
}
