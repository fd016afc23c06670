// The board's sort routines: block order, code and the local fields on the terminal, the server
// rankings by value, and which columns go where. Every routine moves whole rows (and their values
// with them), never swaps equal keys and allocates nothing. "descending" is the board's
// SortDescending: 1 puts the largest value first, except block order and code, where 1 keeps
// the natural (smallest first) order. GUI thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/board/board_model.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_types.h"

// The sort value of a row without one: last in either direction.
constexpr double kSortMissing = 1e15;
inline double MissingSortValue(bool descending) { return descending ? -kSortMissing : kSortMissing; }

// Columns sorted on the terminal: 0, 1, 9, 46-53, 57, 63, 74, 76-81. Every other one is ranked
// by the quote server.
bool IsLocalSortColumn(int columnId);
// The ranking kind the server is asked for: 22 -> 7; 23, 54, 55, 56, 58 -> 10; else the id.
int RankingKindOfColumn(int columnId);
// Bytes per record of a ranking result file of that kind; 0 for a kind without a rule.
int RankingRecordSize(int kind);
// Fields of a ranking result record: little-endian values at byte offsets; the no-value
// marker reads as 0.
namespace rank_record {
constexpr int32_t kNoValue = INT32_MIN;
inline int32_t V(int32_t x) { return x == kNoValue ? 0 : x; }
template <class T>
T At(const uint8_t* record, int offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
}  // namespace rank_record

// Sort column 14's result file starts with two index records of this size (markets 1000, 1001).
constexpr int kRankingIndexRecordSize = 12;

void SortRowsByBlockOrder(BoardRow* rows, int n, bool descending);
// By market index, type-entry index and code of the instrument record; a row without a record
// stops the sort where it stands.
void SortRowsByCode(BoardRow* rows, int n, bool descending);
// By the finance (46-53, 57), bond (63) or option (74, 76-81) field as a float key; rows without
// a value go last. Any other column leaves the rows as they are.
void SortRowsByLocalField(BoardRow* rows, int n, bool descending, int columnId);
namespace sort_detail {

// lo..hi narrows from both ends to the last swaps; before(a, b) says b belongs before a, and a
// negative answer stops the sort.
template <class Before, class Swap>
void Cocktail(int n, Before before, Swap swap) {
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int b = lo;
    for (int i = lo; i < hi; ++i) {
      const int order = before(i, i + 1);
      if (order < 0) return;
      if (order > 0) swap(i, i + 1), b = i;
    }
    int c = b;
    for (int i = b; i > lo; --i) {
      const int order = before(i - 1, i);
      if (order < 0) return;
      if (order > 0) swap(i - 1, i), c = i;
    }
    lo = c;
    hi = b;
  }
}

template <class Key>
int OutOfOrder(Key a, Key b, bool largestFirst) {
  return largestFirst ? a < b : a > b;
}

}  // namespace sort_detail

// The value sorts move any row type with its value; equal values never swap.
template <class Row>
void CocktailSortRowsByValue(Row* rows, double* values, int n, bool descending) {
  sort_detail::Cocktail(
      n, [&](int a, int b) { return sort_detail::OutOfOrder(values[a], values[b], descending); },
      [&](int a, int b) {
        std::swap(rows[a], rows[b]);
        std::swap(values[a], values[b]);
      });
}
// One pass per chain for each halving gap; the caller finishes with the cocktail sort.
template <class Row>
void ShellPassesByValue(Row* rows, double* values, int n, bool descending) {
  for (int g = n / 2; g >= 1; g /= 2)
    for (int i = 0; i < g; ++i)
      for (int j = i + g; j < n; j += g)
        if (sort_detail::OutOfOrder(values[j - g], values[j], descending)) {
          std::swap(rows[j - g], rows[j]);
          std::swap(values[j - g], values[j]);
        }
}

void CocktailSortByValue(BoardRow* rows, double* values, int n, bool descending);
// Shell passes, then the cocktail sort to finish.
void ShellSortByValue(BoardRow* rows, double* values, int n, bool descending);
// The k best values, in order, into the first k places; the rest in no particular order.
void PartialSortByValue(STKPTR* stks, double* values, int n, int k, bool descending);

// Pairs the records of a ranking result file, in file order, with the rows of a block (Row has
// market and code members). Every record names its instrument (market id i16 at 0, code index
// u16 at 2): a server that lists the block in its own, ranked order still gives every row its
// own value. A record naming no row pairs by position; a row takes the first record reaching it.
template <typename Row>
class RankingPairs {
 public:
  RankingPairs(const Row* rows, int count)
      : rows_(rows), count_(count), valued_(static_cast<size_t>(count > 0 ? count : 0), 0) {}
  // The row record j goes to; -1 when none is at its place or its row already has a record.
  // *foreign: the record names an instrument of a loaded market that is none of the rows.
  int Take(int j, const uint8_t* record, bool* foreign = nullptr) {
    int16_t id;
    uint16_t code;
    std::memcpy(&id, record, 2);
    std::memcpy(&code, record + 2, 2);
    const int market = GetMarketIndex(id);
    int r = -1;
    bool outside = false;
    if (j < count_ && rows_[j].market == market && rows_[j].code == code) {
      r = j;
    } else if (market < MarketCount) {
      if (memberOf_.empty())
        for (int i = count_ - 1; i >= 0; --i) memberOf_[uint32_t{rows_[i].market} << 16 | rows_[i].code] = i;
      const auto found = memberOf_.find(static_cast<uint32_t>(market) << 16 | code);
      if (found != memberOf_.end()) r = found->second;
      else outside = true;
    }
    if (foreign) *foreign = outside;
    if (r < 0 && j < count_) r = j;
    if (r < 0 || valued_[static_cast<size_t>(r)]) return -1;
    valued_[static_cast<size_t>(r)] = 1;
    return r;
  }

 private:
  const Row* rows_;
  int count_;
  std::unordered_map<uint32_t, int> memberOf_;
  std::vector<uint8_t> valued_;
};
