/*
 * Checks which columns the board sorts itself, which ranking kind and record size belong to a
 * column, and how each sort arranges rows. Rows carry their starting index in order, so Orders and
 * Codes reveal both where a row went and whether ties kept their sequence. Tests whose sorts look
 * up instrument records build a BoardMarket first, since it fills the global MarketTable.
 * LocalFieldSort lays finance, bond and option data over that market and releases the data centres
 * before the market goes.
 */
#include "client/board/board_sort.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/board/board_test_market.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/bonds.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

// Enters an option straight into the centre's maps, linked to its underlying in both directions.
// The record is reset to defaults before the reference is returned, so a caller sets only the
// fields its case needs.
struct OptionsDataTestPeer {
  static OptionsData& Add(OptionsDataCenter& c, const STKPTR& option, const STKPTR& underlying) {
    c.underlyingOfOption_[option] = underlying;
    c.optionsOfUnderlying_[underlying].insert(option);
    OptionsData& d = c.optionRecords_[option];
    d = OptionsData{};
    return d;
  }
};

namespace {

using board_testing::BoardMarket;

// Rows whose order field tells where each one started.
std::vector<BoardRow> RowsOf(const std::vector<int>& codes) {
  // order takes the index in codes, so it still names the starting place after a sort: RowsOf({5,
  // 1}) gives code 5 order 0 and code 1 order 1.
  std::vector<BoardRow> rows;
  for (size_t i = 0; i < codes.size(); ++i) {
    BoardRow r{};
    r.code = static_cast<uint16_t>(codes[i]);
    r.order = static_cast<uint16_t>(i);
    rows.push_back(r);
  }
  return rows;
}

std::vector<int> Orders(const std::vector<BoardRow>& rows) {
  std::vector<int> v;
  for (const BoardRow& r : rows) v.push_back(r.order);
  return v;
}
std::vector<int> Codes(const std::vector<BoardRow>& rows) {
  std::vector<int> v;
  for (const BoardRow& r : rows) v.push_back(r.code);
  return v;
}

TEST(BoardSortColumns, LocalColumnsAndRankingKinds) {
  for (int c = 0; c < 90; ++c) {
    const bool local = c == 0 || c == 1 || c == 9 || (c >= 46 && c <= 53) || c == 57 || c == 63 ||
                       c == 74 || (c >= 76 && c <= 81);
    EXPECT_EQ(IsLocalSortColumn(c), local) << c;
  }
  // Several columns can share one ranking kind: 23, 54, 55, 56 and 58 all map to 10. A size of 0
  // is the expected answer for kinds 15, 31 and 34.
  const struct {
    int column, kind, size;
  } table[] = {{22, 7, 12}, {23, 10, 12}, {54, 10, 12}, {55, 10, 12}, {56, 10, 12}, {58, 10, 12},
               {2, 2, 8},   {60, 60, 8},  {59, 59, 8},  {89, 89, 8},  {7, 7, 12},   {14, 14, 12},
               {21, 21, 12}, {30, 30, 12}, {73, 73, 12}, {86, 86, 12}, {12, 12, 16}, {13, 13, 20},
               {20, 20, 20}, {87, 87, 20}, {31, 31, 0},  {15, 15, 0},  {34, 34, 0}};
  for (const auto& t : table) {
    EXPECT_EQ(RankingKindOfColumn(t.column), t.kind) << t.column;
    EXPECT_EQ(RankingRecordSize(RankingKindOfColumn(t.column)), t.size) << t.column;
  }
}

// Values with ties: the rows of equal values keep their order in both directions.
TEST(BoardSortValues, CocktailAndPartialSortsKeepTiesInOrderBothWays) {
  // The ties are 3 at indexes 0 and 9, 1 at 1 and 3, and 5 at 4 and 8. In both expected lists the
  // lower index of each pair comes first, so the ascending order is not simply the descending one
  // reversed.
  const std::vector<double> values = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, -1e15};
  const struct {
    bool descending;
    std::vector<int> orders;
  } table[] = {
      {true, {5, 7, 4, 8, 2, 0, 9, 6, 1, 3, 10}},
      {false, {10, 1, 3, 6, 0, 9, 2, 4, 8, 7, 5}},
  };
  for (const auto& t : table) {
    // The codes are all 0, so only order can tell the rows apart.
    std::vector<BoardRow> rows = RowsOf(std::vector<int>(values.size(), 0));
    std::vector<double> v = values;
    CocktailSortByValue(rows.data(), v.data(), static_cast<int>(v.size()), t.descending);
    EXPECT_EQ(Orders(rows), t.orders) << t.descending;
    // Each value must still sit beside the row it started with.
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], values[rows[i].order]);

    std::vector<STKPTR> stks;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) stks.push_back(STKPTR(0, 0, i));
    v = values;
    const int n = static_cast<int>(v.size());
    // With k equal to n the partial sort has to order the whole array, so the same expected lists
    // apply.
    PartialSortByValue(stks.data(), v.data(), n, n, t.descending);
    for (int i = 0; i < n; ++i) EXPECT_EQ(Val(stks[i].code), t.orders[i]) << t.descending << i;
  }
}

TEST(BoardSortValues, ShellSortOrdersAndMovesRowsWithValues) {
  std::vector<double> values;
  // The values run from -50 to 50 and repeat after 101 steps, so rows 0 and 101 both hold -50. The
  // checks below accept equal neighbours and demand nothing about the order of ties.
  for (int i = 0; i < 200; ++i) values.push_back((i * 37) % 101 - 50.0);
  for (bool descending : {true, false}) {
    std::vector<BoardRow> rows = RowsOf(std::vector<int>(values.size(), 0));
    std::vector<double> v = values;
    ShellSortByValue(rows.data(), v.data(), static_cast<int>(v.size()), descending);
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i], values[rows[i].order]);
      if (i > 0) { EXPECT_TRUE(descending ? v[i - 1] >= v[i] : v[i - 1] <= v[i]) << i; }
    }
  }
}

TEST(BoardSortValues, PartialSortBringsOnlyTheBestKForward) {
  // The values are distinct, so an instrument's code identifies its value. k = 0 must change
  // nothing, and k = 9, more than the five entries, must act as a full sort. For k = 2 only the
  // first two places are compared.
  const std::vector<double> values = {2, 8, 1, 7, 3};
  const struct {
    int k;
    bool descending;
    std::vector<double> front;
  } table[] = {{0, true, {2, 8, 1, 7, 3}}, {2, true, {8, 7}}, {2, false, {1, 2}},
               {5, false, {1, 2, 3, 7, 8}}, {9, true, {8, 7, 3, 2, 1}}};
  for (const auto& t : table) {
    std::vector<double> v = values;
    std::vector<STKPTR> stks;
    for (int i = 0; i < 5; ++i) stks.push_back(STKPTR(0, 0, i));
    PartialSortByValue(stks.data(), v.data(), 5, t.k, t.descending);
    for (size_t i = 0; i < t.front.size(); ++i) EXPECT_EQ(v[i], t.front[i]) << t.k << " " << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values[stks[i].code], v[i]);
  }
}

TEST(BoardSortRows, BlockOrderAndCodeInBothDirections) {
  BoardMarket market(8);
  // Orders 0..5 on codes that run against them.
  std::vector<BoardRow> rows = RowsOf({5, 1, 7, 0, 3, 2});
  // The shuffled rows have orders 3, 0, 5, 1, 4, 2 and codes 0, 5, 2, 1, 3, 7, so a sort that used
  // the other key would give a different result.
  std::vector<BoardRow> shuffled = {rows[3], rows[0], rows[5], rows[1], rows[4], rows[2]};

  std::vector<BoardRow> r = shuffled;
  // In the block order and code sorts true means ascending, the reverse of the descending flag
  // that the value and local field sorts take.
  SortRowsByBlockOrder(r.data(), 6, true);
  EXPECT_EQ(Orders(r), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  SortRowsByBlockOrder(r.data(), 6, false);
  EXPECT_EQ(Orders(r), (std::vector<int>{5, 4, 3, 2, 1, 0}));

  r = shuffled;
  SortRowsByCode(r.data(), 6, true);
  EXPECT_EQ(Codes(r), (std::vector<int>{0, 1, 2, 3, 5, 7}));
  SortRowsByCode(r.data(), 6, false);
  EXPECT_EQ(Codes(r), (std::vector<int>{7, 5, 3, 2, 1, 0}));
}

TEST(BoardSortRows, CodeSortStopsAtARowWithoutRecord) {
  BoardMarket market(8);
  // Code index 40 is beyond the market's table: the sort stops on reaching it.
  std::vector<BoardRow> r = RowsOf({3, 1, 40, 2, 0});
  // Codes 3 and 1 change places before 40 is reached; 2 and 0 behind it stay unsorted.
  SortRowsByCode(r.data(), 5, true);
  EXPECT_EQ(Codes(r), (std::vector<int>{1, 3, 40, 2, 0}));
}

TEST(BoardSortRows, LocalFieldWithoutAFieldLeavesTheRows) {
  BoardMarket market(4);
  std::vector<BoardRow> r = RowsOf({3, 1, 2, 0});
  // Columns 45, 58 and 75 lie right beside local ones (46, 57, 74 and 76), so a range that is one
  // too wide shows here.
  for (int c : {6, 45, 58, 75}) {
    SortRowsByLocalField(r.data(), 4, true, c);
    EXPECT_EQ(Codes(r), (std::vector<int>{3, 1, 2, 0})) << c;
  }
}

// Eight instruments: finance figures on every row, bond terms on rows 1, 3 and 6, options
// on rows 4 to 7 over row 0.
class LocalFieldSort : public ::testing::Test {
 protected:
  // The market member is initialised before this body runs, so MarketTable[0] already exists. Both
  // record arrays come from the guarded heap, which is also where the finance test returns
  // Finance.
  LocalFieldSort() {
    TMarketData& m = *MarketTable[0];
    m.Finance = static_cast<FINANCEREC*>(HeapAllocGuarded(8 * sizeof(FINANCEREC)));
    m.Bonds = static_cast<BONDREC*>(HeapAllocGuarded(8 * sizeof(BONDREC)));
    std::memset(m.Bonds, 0, 8 * sizeof(BONDREC));
    for (int row = 0; row < 8; ++row) {
      float fields[9];
      // Every field but the sorted one runs against it, so a wrong field shows.
      for (float& f : fields) f = -10.0f * row;
      std::memcpy(&m.Finance[row], fields, sizeof fields);
    }
    const std::pair<int, double> accrued[] = {{1, 2.5}, {3, 0.5}, {6, 1.0}};
    for (auto [row, interest] : accrued) {
      BondInfo& b = *GetBondInfo(&m, row);
      std::snprintf(b.code, sizeof b.code, "b%d", row);
      b.accruedInterest = interest;
    }
    auto* centre = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
    struct Option {
      int row, callPut, strike, style, ratio;
      PackedTime expiry;
    };
    // The prices show that callPut -1 is a call and 1 a put. Row 0 last traded at 10050 with
    // divisor 100, so the call on row 4 with strike 9000 is worth (10050 - 9000) / 100 = 10.5,
    // while the put on row 5 with strike 9500 is worth 0.
    const Option options[] = {{4, -1, 9000, 1, 10, MakePackedTime(2026, 3, 20)},
                              {5, 1, 9500, 0, 0, 0},
                              {6, -1, 10000, 2, 100, MakePackedTime(2025, 12, 19)},
                              {7, -1, 8000, 1, 1, MakePackedTime(2026, 6, 19)}};
    for (const Option& o : options) {
      OptionsData& d = OptionsDataTestPeer::Add(*centre, BoardMarket::Stk(o.row), BoardMarket::Stk(0));
      d.callPut = o.callPut;
      d.strikePrice = o.strike;
      d.exerciseStyle = o.style;
      d.exerciseRatio = o.ratio;
      d.expiryReceived = 1;
      d.expiryDate = d.exerciseEndDate = o.expiry;
    }
  }
  // This body runs before the market member is destroyed, so the centres are released while the
  // market table still stands.
  ~LocalFieldSort() override {
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
  }
  // Replaces one of the nine leading floats in each finance record and keeps the other eight.
  // Columns 46 to 53 are floats 0 to 7 and column 57 is float 8; no other column may be passed,
  // and values needs eight entries.
  static void SetField(int c, const std::vector<float>& values) {
    for (int row = 0; row < 8; ++row) {
      float fields[9];
      std::memcpy(fields, &MarketTable[0]->Finance[row], sizeof fields);
      fields[c == 57 ? 8 : c - 46] = values[row];
      std::memcpy(&MarketTable[0]->Finance[row], fields, sizeof fields);
    }
  }

  BoardMarket market{8};
};

TEST_F(LocalFieldSort, FinanceFieldsByTheirOwnFieldBothWays) {
  for (int c : {46, 47, 48, 49, 50, 51, 52, 53, 57}) {
    // Rows 1 and 3 tie at 2 and must stay in that order both ways.
    SetField(c, {0.5f, 2, -1, 2, 3, 0.1f, 0, 1});
    for (bool descending : {true, false}) {
      std::vector<BoardRow> r = RowsOf({0, 1, 2, 3, 4, 5, 6, 7});
      SortRowsByLocalField(r.data(), 8, descending, c);
      const std::vector<int> want = descending ? std::vector<int>{4, 1, 3, 7, 0, 5, 6, 2}
                                               : std::vector<int>{2, 6, 5, 0, 7, 1, 3, 4};
      EXPECT_EQ(Codes(r), want) << c << " " << descending;
    }
    // The finished column becomes -90 on all rows, so it cannot supply a plausible order when the
    // next column is sorted.
    SetField(c, std::vector<float>(8, -10.0f * 9));
  }
  // Without finance records every key is 0: nothing moves.
  HeapFreeGuarded(MarketTable[0]->Finance);
  // The pointer has to be cleared after the free, because the sort below still looks at Finance.
  MarketTable[0]->Finance = nullptr;
  std::vector<BoardRow> r = RowsOf({3, 1, 2, 0});
  SortRowsByLocalField(r.data(), 4, true, 47);
  EXPECT_EQ(Codes(r), (std::vector<int>{3, 1, 2, 0}));
}

// Rows without the bond or option value go last in both directions, in their order.
TEST_F(LocalFieldSort, BondAndOptionFieldsPutMissingValuesLast) {
  const struct {
    int column;
    std::vector<int> descending, ascending;
  } table[] = {
      {63, {1, 6, 3, 0, 2, 4, 5, 7}, {3, 6, 1, 0, 2, 4, 5, 7}},
      // Intrinsic values 10.5, 0 (a put out of the money), 0.5, 20.5.
      {74, {7, 4, 6, 0, 1, 2, 3, 5}, {6, 4, 7, 0, 1, 2, 3, 5}},
      // Row 5's expiry is not a valid date.
      {76, {7, 4, 6, 0, 1, 2, 3, 5}, {6, 4, 7, 0, 1, 2, 3, 5}},
      {78, {7, 4, 6, 0, 1, 2, 3, 5}, {6, 4, 7, 0, 1, 2, 3, 5}},
      {77, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {79, {6, 4, 7, 5, 0, 1, 2, 3}, {5, 4, 7, 6, 0, 1, 2, 3}},
      {80, {6, 4, 7, 0, 1, 2, 3, 5}, {7, 4, 6, 0, 1, 2, 3, 5}},
      {81, {6, 5, 4, 7, 0, 1, 2, 3}, {7, 4, 5, 6, 0, 1, 2, 3}},
  };
  for (const auto& t : table) {
    for (bool descending : {true, false}) {
      std::vector<BoardRow> r = RowsOf({0, 1, 2, 3, 4, 5, 6, 7});
      SortRowsByLocalField(r.data(), 8, descending, t.column);
      EXPECT_EQ(Codes(r), descending ? t.descending : t.ascending) << t.column << " " << descending;
    }
  }
}

}  // namespace
