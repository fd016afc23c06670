// Texts built from data: the ex-rights tip over a range of dates and the data window's amount.
#include "client/chart/kline_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/formula/formula_types.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"

namespace {

WEIGHTREC Weight(int year, int month, int day) {
  WEIGHTREC w{};
  w.date = MakePackedTime(year, month, day);
  return w;
}

STKINFO Stock() {
  STKINFO s{};
  s.reserved1 = 2;  // decimals
  s.priceDivisor = 1000;
  return s;
}

TEST(KLineText, AmountsInTenThousandsAndHundredMillions) {
  struct {
    double amount;
    const char* text;
  } cases[] = {
      {123456789012.0, "1234.57亿"}, {12345, "1.23万"},    {1.5e12, "1.50万亿"},
      {1e8, "1.00亿"},               {10000, "1.00万"},    {9999, " 9999.00"},
      {0, "    0.00"},
  };
  for (const auto& c : cases) {
    char text[32];
    FormatAmount(c.amount, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.amount;
  }
}

TEST(KLineText, WeightsInARange) {
  const std::vector<WEIGHTREC> w = {Weight(2024, 3, 1), Weight(2024, 6, 3), Weight(2025, 1, 2)};
  struct {
    PackedTime from, to;
    bool has;
  } cases[] = {
      {MakePackedTime(2024, 1, 1), MakePackedTime(2024, 2, 28), false},   // before the first
      {MakePackedTime(2025, 1, 3), MakePackedTime(2025, 9, 1), false},    // after the last
      {MakePackedTime(2024, 3, 2), MakePackedTime(2024, 6, 2), false},    // between two
      {MakePackedTime(2024, 3, 1), MakePackedTime(2024, 3, 1), true},     // on the date
      {MakePackedTime(2024, 5, 1), MakePackedTime(2025, 2, 1), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasWeightInRange(w.data(), 3, c.from, c.to), c.has) << c.from << ".." << c.to;
  }
  EXPECT_FALSE(HasWeightInRange(w.data(), 0, 0, 0xFFFFFFFFu));
}

TEST(KLineText, WeightTipShowsTheFirstThreeRecordsOfTheRange) {
  const STKINFO stock = Stock();
  std::vector<WEIGHTREC> w = {Weight(2024, 3, 1), Weight(2024, 6, 3), Weight(2024, 9, 2),
                              Weight(2024, 12, 2)};
  w[0].bonus = 5000;         // 0.5 per 10
  w[0].dividend = 1230;      // 1.23 over the divisor
  w[1].rights = 30000;       // 3 per 10
  w[1].rightsPrice = 8500;   // 8.50
  w[2].converted = 20000;
  w[3].bonus = 10000;
  char tip[512];
  ASSERT_TRUE(FormatWeightTip(w.data(), 4, &stock, tip, sizeof tip, MakePackedTime(2024, 1, 1),
                              MakePackedTime(2024, 12, 31)));
  EXPECT_EQ(std::string(tip),
            "除权日 2024-03-01\r\n每10股送0.500股\r\n每10股送红利1.23元\r\n"
            "\r\n除权日 2024-06-03\r\n每10股配3.000股\r\n配股价8.50元\r\n"
            "\r\n除权日 2024-09-02\r\n每10股转增2.000股");

  // A record of share capitals only.
  WEIGHTREC capital = Weight(2020, 5, 6);
  capital.floatCapital = 1200;
  capital.totalCapital = 5000;
  ASSERT_TRUE(FormatWeightTip(&capital, 1, &stock, tip, sizeof tip, 0, 0xFFFFFFFFu));
  EXPECT_EQ(std::string(tip), "除权日 2020-05-06\r\n上市后流通股本1200万股\r\n上市后总股本5000万股");

  // A line that does not fit ends the text there.
  ASSERT_TRUE(FormatWeightTip(w.data(), 4, &stock, tip, 40, 0, 0xFFFFFFFFu));
  EXPECT_EQ(std::string(tip), "除权日 2024-03-01\r\n每10股送0.500股");
  EXPECT_FALSE(FormatWeightTip(w.data(), 4, &stock, tip, sizeof tip, MakePackedTime(2025, 1, 1),
                               MakePackedTime(2025, 2, 1)));
  EXPECT_STREQ(tip, "");
}

}  // namespace

// A shipped indicator's output without PRECIS shows the instrument's decimals (a future of none,
// a stock of two), one with PRECIS its own; a user's formula keeps its precision, 4 by default.
TEST(KLineText, TitleDecimalsOfShippedAndUserOutputs) {
  STKINFO future{}, stock{};
  future.reserved1 = 0;
  stock.reserved1 = 2;
  const struct {
    uint32_t flags;
    int precision;
    const STKINFO* instrument;
    int decimals;
  } cases[] = {
      {kIndexSystem, 4, &future, 0}, {kIndexSystem, 4, &stock, 2},   {kIndexSystem, 0, &stock, 0},
      {kIndexSystem, 3, &future, 3}, {kIndexSystem, 4, nullptr, 4},  {0, 4, &stock, 4},
      {0, 1, &future, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TitleOutputDecimals(c.flags, c.precision, c.instrument), c.decimals)
        << c.flags << " " << c.precision;
}
