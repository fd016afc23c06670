// The net basis and basis return of a ranking record: the bond's price from the record, not
// from its quote, and the missing marker where the catalogue gives 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/board/board_sort.h"
#include "client/board/quote_fields_fixture.h"
#include "client/board/report.h"
#include "platform/win32/time.h"

namespace {

using board_testing::kBondRow;
using board_testing::kSH;
using board_testing::kZJ;

class RankNetBasisTest : public board_testing::QuoteFieldsTest {
 protected:
  RankNetBasisTest() : clock_(Utc(), 480) {
    Real(kZJ, 1).last = 9800;          // F = 98
    Real(kSH, kBondRow).last = 5000;   // the quote's price, which a record replaces
  }
  static SYSTEMTIME Utc() {
    SYSTEMTIME t{};
    t.wYear = 2015, t.wMonth = 6, t.wDay = 18, t.wHour = 4;
    return t;
  }
  static std::string Record(int32_t price, int32_t ref) {
    std::string r(12, '\0');
    std::memcpy(r.data() + 4, &price, 4);
    std::memcpy(r.data() + 8, &ref, 4);
    return r;
  }
  kwin::testing::TestClock clock_;
};

TEST_F(RankNetBasisTest, TheRecordsPriceElseItsReferenceOrTheMarker) {
  // TF1509 from 18 June 2015: n = 86 days; B = 101, F = 98, factor 1.01, coupon 3.5.
  const double basis = 101 - 98 * 1.01 - 86 * 3.5 / 365;
  const STKINFO* bond = GetStkInfo(Stk(kSH, kBondRow));
  const struct {
    const char* what;
    int32_t price, ref;
    const char* code;
    int factor;
    bool valued;
  } table[] = {
      {"price", 10100, 9000, "040209", 1010000, true},
      {"reference when no price", 0, 10100, "040209", 1010000, true},
      {"neither", 0, 0, "040209", 1010000, false},
      {"no factor", 10100, 0, "040209", 0, false},
      {"no such future", 10100, 0, "040299", 1010000, false},
  };
  for (const auto& t : table) {
    const std::string rec = Record(t.price, t.ref);
    const BYTE* r = reinterpret_cast<const BYTE*>(rec.data());
    const double net = TReport::RankNetBasis(nullptr, bond, r, t.code, t.factor);
    const double ret = TReport::RankBasisReturn(nullptr, bond, r, t.code, t.factor);
    if (t.valued) {
      EXPECT_NEAR(net, basis, 1e-12) << t.what;
      EXPECT_NEAR(ret, -basis / 86 * 365, 1e-12) << t.what;
    } else {
      EXPECT_EQ(net, MissingSortValue(true)) << t.what;
      EXPECT_EQ(ret, MissingSortValue(true)) << t.what;
    }
  }
  // No bond or no record.
  const std::string rec = Record(10100, 0);
  EXPECT_EQ(TReport::RankNetBasis(nullptr, nullptr, reinterpret_cast<const BYTE*>(rec.data()),
                                  "040209", 1010000),
            MissingSortValue(true));
  EXPECT_EQ(TReport::RankNetBasis(nullptr, bond, nullptr, "040209", 1010000), MissingSortValue(true));
}

}  // namespace
