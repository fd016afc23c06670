/*
 * Checks the values, texts and colours of the quote fields against records filled by hand in the
 * fixture's market tables. Most tests are tables of cases: a case sets a few raw fields, asks for
 * a column id and compares the answer with a figure that can be worked out on paper. Prices are
 * held as integers in hundredths, so 1010 stands for 10.10. Other tests compare FormatFigure with
 * snprintf byte for byte, work out a bond's net basis, step through blocks and read tax rates from
 * an ini file.
 */
#include "client/board/quote_fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "client/board/quote_fields_fixture.h"
#include "client/foundation/display_prefs.h"
#include "client/market/blocks.h"
#include "platform/win32/time.h"

namespace {

using namespace board_testing;

// Check recognises this by isnan, since NaN compares unequal even to itself.
constexpr double kUnset = NAN;  // no value expected, out not looked at
// The lowest 32-bit integer, the same bit pattern that FieldPrice in the board turns into 0.
constexpr int32_t kMarker = INT32_MIN;

// One row of the table: set fills the zeroed records, then the field id is read for the instrument
// at market and row.
struct FieldCase {
  const char* what;
  int market, row, id;
  std::function<void()> set;
  bool has;
  double value;  // checked when has, or when not NaN
};

void Check(const FieldCase& c) {
  // The odd start value shows whether the call wrote anything: a case that expects no value but
  // 0.0 passes only if the function stored 0.0 itself.
  double out = -12345.0;
  const bool has = GetQuoteFieldValue(STKPTR(c.market, 0, c.row), c.id, &out);
  EXPECT_EQ(c.has, has) << c.what << " id " << c.id;
  if (!std::isnan(c.value)) {
    EXPECT_NEAR(c.value, out, 1e-9) << c.what << " id " << c.id;
  }
}

// The lambdas hold references into the market tables, so they act on the live records at the
// moment the loop calls them, after that case's reset.
TEST_F(QuoteFieldsTest, CatalogueEdgeCases) {
  REALDATA& s = Real(kSH, kStockRow);
  REALDATA& index = Real(kSH, kIndexRow);
  REALDATA& cu = Real(kQH, 0);
  // Share counts are in units of ten thousand: 2 tradable shares at 10.00 give a float value of
  // 200000, and a volume of 50000 against 1000 of them is a turnover of 0.5 percent.
  FINANCEREC& fin = MarketTable[kSH]->Finance[kStockRow];
  auto noTrade = [&] { s.prevClose = 1000, s.high = 1050, s.low = 990; };
  auto noRef = [&] { s.last = 1010, s.high = 1050, s.low = 990; };
  // Level index 5 is the sixth and must be left out: (30 - 10) / (30 + 10) x 100 = 50. Counting
  // its 500 would turn the balance negative.
  auto bothSides = [&] { s.bid[0].volume = 30, s.ask[1].volume = 10, s.ask[5].volume = 500; };
  // The index gains 1 percent (2000 to 2020) and the stock 3 percent (1000 to 1030), so the
  // relative strength is 2.0.
  auto relative = [&] { index.prevClose = 2000, index.last = 2020, s.prevClose = 1000, s.last = 1030; };
  auto volumeRatio = [&] {
    auto* type = const_cast<MKTTYPE*>(MarketTable[kSH]->GetTypeEntry(GetStkInfo(Stk(kSH, kStockRow))));
    // Index 59 is the 60th of 240 points, a quarter of the day. A quarter of the average 10000 is
    // 2500, and 5000 traded against that is a ratio of 2.0.
    type->trendPointCount = 240, type->trendIndex = 59;
    s.volume = 5000, s.averageDailyVolume = 10000;
  };
  const FieldCase cases[] = {
      // No trade today: no last, change or percentage; the range still shows.
      {"last 0", kSH, kStockRow, 6, noTrade, false, kUnset},
      {"last 0", kSH, kStockRow, 10, noTrade, false, kUnset},
      {"last 0", kSH, kStockRow, 11, noTrade, false, kUnset},
      {"last 0", kSH, kStockRow, 12, noTrade, true, 6.0},
      // A zero reference: the percentages give 0.0 and no value, the change is last / divisor.
      {"reference 0", kSH, kStockRow, 11, noRef, false, 0.0},
      {"reference 0", kSH, kStockRow, 12, noRef, false, 0.0},
      {"reference 0", kSH, kStockRow, 14, noRef, false, 0.0},
      {"reference 0", kSH, kStockRow, 10, noRef, true, 10.10},
      // The marker counts as 0 in formulas but passes the raw zero tests.
      {"marker open", kSH, kStockRow, 3, [&] { s.open = kMarker; }, true, 0.0},
      {"marker last", kSH, kStockRow, 6, [&] { s.last = kMarker; }, true, 0.0},
      {"marker last", kSH, kStockRow, 10, [&] { s.last = kMarker, s.prevClose = 1000; }, false, kUnset},
      {"marker reference", kSH, kStockRow, 11, [&] { s.last = 1010, s.prevClose = kMarker; }, false, 0.0},
      {"marker average", kSH, kStockRow, 60, [&] { s.averagePrice = kMarker; }, true, 0.0},
      // Volume ratio.
      {"no average volume", kSH, kStockRow, 13, [&] { s.volume = 5000; }, true, 1.0},
      {"volume ratio", kSH, kStockRow, 13, volumeRatio, true, 2.0},
      {"futures volume ratio", kQH, 0, 13, [&] { cu.volume = 5000; }, false, kUnset},
      // Bid/ask balance over the first five levels.
      {"no bids or asks", kSH, kStockRow, 20, [] {}, false, kUnset},
      {"bids only", kSH, kStockRow, 20, [&] { s.bid[0].volume = 10, s.bid[4].volume = 5; }, true, 100.0},
      {"both sides", kSH, kStockRow, 20, bothSides, true, 50.0},
      {"index type balance", kSH, kIndexRow, 20, [&] { index.bid[0].volume = 10; }, false, kUnset},
      // Relative strength against the market's first instrument, stock exchanges only.
      {"relative strength", kSH, kStockRow, 14, relative, true, 2.0},
      {"index without close", kSH, kStockRow, 14, [&] { relative(), index.prevClose = 0; }, false, kUnset},
      {"other market", kQH, 0, 14, [&] { cu.prevClose = 1000, cu.prevSettle = 1000, cu.last = 1030; },
       false, kUnset},
      // Finance figures exist only in the stock exchanges.
      {"turnover", kSH, kStockRow, 22, [&] { fin.tradableShares = 1000, s.volume = 50000; }, true, 0.5},
      {"no float", kSH, kStockRow, 22, [&] { s.volume = 50000; }, false, kUnset},
      {"no finance", kQH, 0, 46, [&] { cu.last = 1000; }, false, kUnset},
      {"p/e on close", kSH, kStockRow, 23, [&] { fin.expectedEarningsPerShare = 0.5f, s.prevClose = 1000; },
       true, 20.0},
      {"p/e no price", kSH, kStockRow, 23, [&] { fin.expectedEarningsPerShare = 0.5f; }, false, kUnset},
      {"float value", kSH, kStockRow, 54, [&] { fin.tradableShares = 2, s.last = 1000; }, true, 200000.0},
      // Quote sides, open interest, recent trades.
      {"index type bid", kSH, kIndexRow, 25, [&] { index.bid[0].price = 2000; }, false, kUnset},
      {"index type bid volume", kSH, kIndexRow, 28, [&] { index.bid[0].volume = 5; }, false, kUnset},
      {"stock bid", kSH, kStockRow, 25, [&] { s.bid[0].price = 1000; }, true, 10.0},
      {"open interest change", kQH, 0, 30, [&] { cu.openInterest = 900, cu.prevOpenInterest = 1000; },
       true, -100.0},
      {"stock open interest change", kSH, kStockRow, 30, [&] { s.openInterest = 900; }, false, kUnset},
      {"second trade back", kSH, kStockRow, 35,
       [] { MarketTable[kSH]->RecentTrades[kStockRow].values[1] = 1020; }, true, 10.2},
      {"no trade back", kSH, kStockRow, 34, [] {}, false, kUnset},
      // Bond terms: accrued interest and the full price on the last or the reference price.
      {"accrued", kSH, kBondRow, 63, [] {}, true, 1.25},
      {"stock accrued", kSH, kStockRow, 63, [] {}, false, kUnset},
      {"full price", kSH, kBondRow, 64, [] { Real(kSH, kBondRow).last = 10100; }, true, 102.25},
      {"full price no price", kSH, kBondRow, 64, [] {}, false, kUnset},
      {"net basis without terms", kSH, kStockRow, 68, [&] { s.last = 1000; }, false, kUnset},
  };
  for (const FieldCase& c : cases) {
    // The records of all markets are cleared before each case, because the cases write to the same
    // few instruments and a field left over would change a later answer.
    for (int m = 0; m < MarketCount; ++m)
      std::memset(MarketTable[m]->RealData, 0, MarketTable[m]->Capacity * sizeof(REALDATA));
    std::memset(&fin, 0, sizeof fin);
    std::memset(MarketTable[kSH]->RecentTrades, 0, MarketTable[kSH]->Capacity * sizeof(RECENTTRADES));
    c.set();
    Check(c);
  }
}

TEST_F(QuoteFieldsTest, IdsWithoutCatalogueValue) {
  // A record with every field set still gives nothing for these ids.
  for (int row = 0; row < 4; ++row) {
    REALDATA& r = Real(kSH, row);
    r.prevClose = r.prevSettle = r.open = r.settle = r.high = r.low = r.last = 1000;
    r.upperLimit = r.lowerLimit = r.averagePrice = 1000;
    r.volume = r.amount = 5000;
    for (PRICEVOL& level : r.bid) level = {1000, 10};
    for (PRICEVOL& level : r.ask) level = {1010, 10};
  }
  // The finance record is filled as well, so that a missing value here comes from the id and not
  // from empty data.
  MarketTable[kSH]->Finance[kStockRow] = {1, 1, 1, 1, 1, 1, 1, 1, 0.1f};
  const int ids[] = {0,  1,  9,  15, 16, 17, 18, 19, 32, 33, 41, 42, 43,
                     44, 76, 77, 78, 79, 80, 88, 89, 90, 200, 255, -1};
  for (int row = 0; row < 4; ++row) {
    for (int id : ids) {
      double out = 0;
      EXPECT_FALSE(GetQuoteFieldValue(Stk(kSH, row), id, &out)) << "row " << row << " id " << id;
    }
  }
}

// The time is a 32-bit packed value copied into the first four bytes of the double, not converted
// to a number. The result can therefore only be handed on to FormatQuoteField, not used in
// arithmetic.
TEST_F(QuoteFieldsTest, UpdateTimeKeepsTheUpperBytes) {
  const TickTime t = MakeTickTime(6, 18, 10, 31, 5);
  Real(kSH, kStockRow).updateTime = t;
  double out = 0;
  // A known pattern in both halves shows which bytes the call overwrites.
  uint32_t words[2] = {0xDEADBEEF, 0x12345678};
  std::memcpy(&out, words, sizeof out);
  ASSERT_TRUE(GetQuoteFieldValue(Stk(kSH, kStockRow), 31, &out));
  std::memcpy(words, &out, sizeof out);
  EXPECT_EQ(t, words[0]);
  EXPECT_EQ(0x12345678u, words[1]);
  EXPECT_EQ("10:31:05", FormatQuoteField(Stk(kSH, kStockRow), 31, out));
}

// Sets the clock to 18 June 2015, because the carry in the net basis grows with the days left
// until the future's last trading day and would otherwise change with every run.
class NetBasisTest : public QuoteFieldsTest {
 protected:
  NetBasisTest() : clock_(Utc(2015, 6, 18), 480) {
    Real(kSH, kBondRow).last = 10100;  // B = 101
    Real(kZJ, 1).last = 9800;          // F = 98
  }
  static SYSTEMTIME Utc(int y, int m, int d) {
    SYSTEMTIME t{};
    t.wYear = y, t.wMonth = m, t.wDay = d, t.wHour = 4;
    return t;
  }
  // Runs the basis or its return on the same inputs. The records are passed by address, so a price
  // changed between two calls counts in the second.
  double Basis(const char* code, int factor, bool basisReturn = false) {
    const STKINFO* bond = GetStkInfo(Stk(kSH, kBondRow));
    const REALDATA* real = &Real(kSH, kBondRow);
    const BONDREC* terms = &MarketTable[kSH]->Bonds[kBondRow];
    return basisReturn ? CalcBondBasisReturn(bond, real, terms, code, factor)
                       : CalcBondNetBasis(bond, real, terms, code, factor);
  }
  kwin::testing::TestClock clock_;
};

TEST_F(NetBasisTest, HandComputedExample) {
  // TF1509 last trades on the second Friday of September 2015, the 11th: from 18 June that is
  // 85 days, n = 86. Net basis = 101 - 98 x 1.01 - 86 x 3.5 / 365; its return = -basis / 86 x 365.
  const double basis = 101 - 98 * 1.01 - 86 * 3.5 / 365;
  // Guards the hand calculation itself: 101 - 98.98 - 0.82465753 = 1.19534247.
  EXPECT_NEAR(1.19534246575342, basis, 1e-12);
  // The factor is passed as an integer scaled by a million: 1010000 is 1.01.
  EXPECT_NEAR(basis, Basis("040209", 1010000), 1e-12);
  // In 365ths the basis is 2.02 x 365 - 86 x 3.5 = 737.3 - 301 = 436.3, so dividing by the 86 days
  // and changing the sign gives the expected return.
  EXPECT_NEAR(-436.3 / 86, Basis("040209", 1010000, true), 1e-12);

  // The catalogue reads TF09's factor from the bond values.
  const uint32_t factor = 1010000;
  // The factors are 32-bit values packed from byte 43 on, and this is the one with index 2, at
  // byte 51. That offset is not aligned, hence the memcpy.
  std::memcpy(MarketTable[kSH]->BondValues[kBondRow].bytes + 43 + 2 * 4, &factor, sizeof factor);
  double out = 0;
  ASSERT_TRUE(GetQuoteFieldValue(Stk(kSH, kBondRow), 68, &out));
  EXPECT_NEAR(basis, out, 1e-12);
  ASSERT_TRUE(GetQuoteFieldValue(Stk(kSH, kBondRow), 72, &out));
  EXPECT_NEAR(-436.3 / 86, out, 1e-12);
  EXPECT_FALSE(GetQuoteFieldValue(Stk(kSH, kBondRow), 66, &out));  // no TF03 factor

  // The futures price falls back to its reference; the bond's to its own.
  Real(kZJ, 1).last = 0, Real(kZJ, 1).prevSettle = 9800;
  Real(kSH, kBondRow).last = 0, Real(kSH, kBondRow).prevClose = 10100;
  EXPECT_NEAR(basis, Basis("040209", 1010000), 1e-12);
}

// A missing input gives exactly 0 from both functions rather than NaN or a partial result.
TEST_F(NetBasisTest, NoneGivesZero) {
  struct Case {
    const char* what;
    const char* code;
    int factor;
    std::function<void()> set;
  } cases[] = {
      {"no factor", "040209", 0, [] {}},
      {"no such future", "040299", 1010000, [] {}},
      {"future without price", "040209", 1010000, [] { Real(kZJ, 1).last = 0; }},
      {"bond without price", "040209", 1010000, [] { Real(kSH, kBondRow).last = 0; }},
      {"no last trading day", "IF1506", 1010000, [] {
         std::memset(MarketTable[kZJ]->ExchangeCodes[0].exchangeCode, 0, 21);
         Real(kZJ, 0).last = 3000;
       }},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(0, Basis(c.code, c.factor)) << c.what;
    EXPECT_EQ(0, Basis(c.code, c.factor, true)) << c.what;
  }
}

TEST_F(QuoteFieldsTest, FormatsByColumn) {
  STKINFO* stock = GetStkInfo(Stk(kSH, kStockRow));
  stock->reserved1 = 2;  // price decimals
  // Volumes are divided by this before rounding: 123456 / 100 = 1234.56, shown as 1235.
  stock->volumeUnit = 100;
  GetStkInfo(Stk(kQH, 0))->reserved1 = 0;
  struct Case {
    int market, row, id;
    double value;
    const char* text;
  } cases[] = {
      {kSH, kStockRow, 6, 10.1, "10.10"},
      {kQH, 0, 6, 51230, "51230"},
      {kSH, kStockRow, 7, 123456, "1235"},  // in lots of 100
      {kSH, kStockRow, 8, 9999, "9999.00"},
      {kSH, kStockRow, 8, 12345, "1.23万"},
      {kSH, kStockRow, 8, -2.5e8, "-2.50亿"},
      {kSH, kStockRow, 8, 3e12, "3.00万亿"},
      {kQH, 0, 8, 12345, "12345"},  // futures amounts are plain
      {kSH, kStockRow, 14, 2, "+2.00"},
      {kSH, kStockRow, 47, 0.12345, "0.1235"},
      {kSH, kBondRow, 65, 1.5, "+1.500"},
      {kSH, kBondRow, 65, 0, "0.000"},
      {kSH, kStockRow, 74, 0, "---"},
      {kSH, kStockRow, 81, 2.5, "2.50"},
      {kSH, kStockRow, 15, 1, "---"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, FormatQuoteField(Stk(c.market, c.row), c.id, c.value)) << c.id << " " << c.value;

  // A settlement in the price decimals; a fractional one of a 0401 contract of market 2300 in two.
  STKINFO* contract = GetStkInfo(Stk(kZJ, 0));
  std::memcpy(contract->code, "040105", 6);
  // Three price decimals make the two rules tell apart: 10000 is a whole 100 and shows as 100.000,
  // while 10050 has a fraction and shows as 100.50.
  contract->reserved1 = 3;
  struct Settle {
    int32_t settle;
    double value;
    const char* text;
  } settles[] = {{10050, 100.5, "100.50"}, {10000, 100, "100.000"}};
  for (const Settle& c : settles) {
    Real(kZJ, 0).settle = c.settle;
    EXPECT_EQ(c.text, FormatQuoteField(Stk(kZJ, 0), 27, c.value)) << c.settle;
  }
  EXPECT_EQ("51230", FormatQuoteField(Stk(kQH, 0), 27, 51230));
}

// The board writes its figures through FormatFigure: every text must be snprintf's to the byte,
// the rounding of halves and of values just below them, signs of zero, huge and odd values,
// the 万/亿 tails, short buffers and the formats it hands on.
TEST(FormatFigureTest, WritesWhatSnprintfWrites) {
  // Besides plain decimals the list has signs, trailing text, a field width, leading text and
  // other conversions, so that both the figures written directly and those passed on are compared.
  const char* formats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.9f", "%.12f", "%.17f",
                           "%+.2f", "%+.3f", "%.2f万", "%.2f万亿", "%.2f亿", "%+.0f%%",
                           "%g", "%5.2f", "x%.2f", "%.18f", "%.2e", "%.f"};
  // 0.125 and 0.375 are exact in binary and so true halves at two decimals, while 2.675 and 1.005
  // are stored slightly below the half and round down, to 2.67 and 1.00. The end of the list holds
  // the largest and the smallest double, NaN and the infinities.
  std::vector<double> values = {0.0, -0.0, 0.125, 0.375, 2.675, 1.005, -1.005, 0.5, 1.5, 2.5, -2.5,
                                1e-10, -1e-10, 123456789.005, 9999.995, 1e15 + 0.5, 1e22, -1e300,
                                1.7976931348623157e308, 4.9e-324, NAN, -NAN, INFINITY, -INFINITY};
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(93);
  for (int i = 0; i < 4000; ++i) {
    const uint64_t bits = random();
    double v;
    // Even rounds take the raw bits as a double, which reaches every exponent, NaN included. Odd
    // rounds make figures like those on a board: a whole number within 100 million either way,
    // divided by a power of ten from 0 to 7.
    if (i % 2 == 0) {
      std::memcpy(&v, &bits, sizeof v);
    } else {
      v = static_cast<double>(static_cast<int64_t>(bits % 200000001) - 100000000) /
          std::pow(10.0, static_cast<double>(bits >> 61));
    }
    values.push_back(v);
  }
  for (const char* format : formats) {
    for (double v : values) {
      // Size 4 cuts most texts short and size 1 leaves room for the terminator only.
      for (size_t size : {size_t{64}, size_t{4}, size_t{1}}) {
        char mine[64], theirs[64];
        // Both buffers start with the same filler and are compared over all 64 bytes, so a write
        // after the terminator or beyond size fails the test even when the text is right.
        std::memset(mine, '#', sizeof mine);
        std::memset(theirs, '#', sizeof theirs);
        FormatFigure(mine, size, format, v);
        std::snprintf(theirs, size, format, v);
        ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine)) << format << " of " << v << " in " << size;
      }
    }
  }
}

// Stepping wraps at both ends. An instrument that is not in the block, an empty block and an
// unknown block id all give back the instrument passed in.
TEST_F(QuoteFieldsTest, StepsThroughBlockWrapping) {
  BLOCKINFO* three = TBlockGroup::NewBlock();
  BLOCKINFO* one = TBlockGroup::NewBlock();
  BLOCKINFO* empty = TBlockGroup::NewBlock();
  ASSERT_TRUE(three && one && empty);
  // The order of appending is the order of stepping: stock, bond, index, and then the stock again.
  for (int row : {kStockRow, kBondRow, kIndexRow}) AppendBlockMember(three, GetStkInfo(Stk(kSH, row)));
  AppendBlockMember(one, GetStkInfo(Stk(kQH, 0)));
  struct Case {
    int block;
    STKPTR from;
    STKPTR next, prev;
  } cases[] = {
      {three->blockId, Stk(kSH, kStockRow), Stk(kSH, kBondRow), Stk(kSH, kIndexRow)},
      {three->blockId, Stk(kSH, kIndexRow), Stk(kSH, kStockRow), Stk(kSH, kBondRow)},
      {three->blockId, Stk(kQH, 0), Stk(kQH, 0), Stk(kQH, 0)},  // not a member
      {three->blockId, Stk(kZJ, kStockRow), Stk(kZJ, kStockRow), Stk(kZJ, kStockRow)},  // same row, other market
      {one->blockId, Stk(kQH, 0), Stk(kQH, 0), Stk(kQH, 0)},
      {empty->blockId, Stk(kSH, kStockRow), Stk(kSH, kStockRow), Stk(kSH, kStockRow)},
      {kMaxBlocks + 5, Stk(kSH, kStockRow), Stk(kSH, kStockRow), Stk(kSH, kStockRow)},
  };
  for (const Case& c : cases) {
    // Instruments are compared through AsInt, so the market counts as well as the row.
    EXPECT_EQ(c.next.AsInt(), NextInBlock(c.block, c.from).AsInt()) << c.block << " " << c.from.code;
    EXPECT_EQ(c.prev.AsInt(), PrevInBlock(c.block, c.from).AsInt()) << c.block << " " << c.from.code;
  }
  TBlockGroup::Clear(true);
}

// A value of 0 or the marker means no price and gets the neutral colour whatever the reference. A
// marker as the reference counts as 0, so 5 is above it, and a negative value is below a reference
// of 0.
TEST(UpDownColorTest, ValueAgainstReference) {
  // Entry 18 is the colour for lower, 19 for equal and 20 for higher.
  ColorTable[18] = RGB(0, 255, 0), ColorTable[19] = RGB(255, 255, 255), ColorTable[20] = RGB(255, 0, 0);
  struct Case {
    int value, reference;
    COLORREF color;
  } cases[] = {
      {1010, 1000, RGB(255, 0, 0)},  {990, 1000, RGB(0, 255, 0)},     {1000, 1000, RGB(255, 255, 255)},
      {0, 1000, RGB(255, 255, 255)}, {kMarker, 1000, RGB(255, 255, 255)}, {5, kMarker, RGB(255, 0, 0)},
      {-5, 0, RGB(0, 255, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color, GetUpDownColor(c.value, c.reference)) << c.value;
}

}  // namespace

namespace {

TEST_F(QuoteFieldsTest, TaxRateByExchangeCodeElseCode) {
  // The last future is listed under both its names, 1.13 and 9, so the result shows which key is
  // looked up first. The abc entry shows that a key with unreadable text gives 0, while 1.0 is the
  // answer only for a missing key.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/CustomColumn.ini",
                             "[TAXRATE]\nTF1509=1.13\n040209=9\n600000=1.06\nIF1506=abc\n"));
  struct Case {
    STKPTR stk;
    double rate;
  } cases[] = {
      {Stk(kZJ, 1), 1.13},       // the exchange code comes first
      {Stk(kSH, kStockRow), 1.06},  // no exchange code: the code
      {Stk(kQH, 0), 1.0},        // absent
      {Stk(kZJ, 0), 0.0},        // read like atof
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.rate, GetQuoteFieldTaxRate(c.stk)) << c.stk.code;
}

}  // namespace
