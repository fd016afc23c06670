#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"

namespace {

// The generated set: letter-first options in market 2000, dashed in 2100, letter-inside in
// 2200, index options in 2300 on the indexes of market 1000.
class OptionCodeTest : public market_testing::GeneratedSetTest {
 public:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
  }
  void TearDown() override {
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }
  // The first row of the market whose type entry has the type code.
  STKPTR FirstOfType(int marketId, int typeCode) {
    const int m = GetMarketIndex(marketId);
    const TMarketData* market = GetMarketData(m);
    for (int row = 0; row < market->InstrumentCount; ++row) {
      if (market->GetTypeEntry(&market->NameTable[row])->typeCode == typeCode) return STKPTR(m, 0, row);
    }
    ADD_FAILURE() << "no type " << typeCode << " in " << marketId;
    return STKPTR();
  }
  // Gives the instrument another exchange code in place.
  void SetExchangeCode(const STKPTR& p, const char* code) {
    STKINFOEX* ex = GetStkInfoEx(p);
    ASSERT_NE(ex, nullptr);
    std::memset(ex->exchangeCode, 0, sizeof ex->exchangeCode);
    std::memcpy(ex->exchangeCode, code, std::min(std::strlen(code), sizeof ex->exchangeCode));
  }
  static std::string Code(const STKINFO* s) { return s ? std::string(s->code, strnlen(s->code, 21)) : "(none)"; }

  OptionsCalculator* calc = nullptr;
};

using Parser = ParsedOptionCode (OptionsCalculator::*)(const STKPTR&) const;
using Finder = STKINFO* (OptionsCalculator::*)(const STKPTR&) const;

struct CodeCase {
  const char* code;
  ParsedOptionCode parts;
  const char* underlying;  // quote code of the record the finder returns, "(none)" for null
};

void RunCases(OptionCodeTest* t, const STKPTR& probe, Parser parse, Finder find, const std::vector<CodeCase>& cases,
              void (OptionCodeTest::*set)(const STKPTR&, const char*)) {
  OptionsCalculator* calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
  for (const CodeCase& c : cases) {
    (t->*set)(probe, c.code);
    EXPECT_EQ((calc->*parse)(probe), c.parts) << c.code;
    const STKINFO* u = (calc->*find)(probe);
    EXPECT_EQ(u ? std::string(u->code, strnlen(u->code, 21)) : "(none)", c.underlying) << c.code;
  }
}

TEST_F(OptionCodeTest, LetterFirstCodes) {
  // The first digit-to-letter boundary from position 2 on splits, leaving at least two
  // characters of underlying.
  SetExchangeCode(STKPTR(GetMarketIndex(2000), 0, 2), "ab3400cd");  // sm2607 renamed
  RunCases(this, FirstOfType(2000, 110), &OptionsCalculator::ParseLetterFirstCode,
           &OptionsCalculator::FindLetterFirstUnderlying,
           {{"C2800sm2603", {"sm2603", "C", "2800"}, "SM2603"},
            {"p2800SM2605", {"SM2605", "P", "2800"}, "SM2605"},  // side upper case, case-blind map
            {"C12ab3400cd", {"ab3400cd", "C", "12"}, "SM2607"},
            {"X2800sm2603", {}, "(none)"},
            {"C28", {}, "(none)"},
            {"C2800a", {}, "(none)"},
            {"C2800zz2603", {}, "(none)"},  // no such contract
            {"", {}, "(none)"}},
           &OptionCodeTest::SetExchangeCode);
}

TEST_F(OptionCodeTest, DashedCodes) {
  RunCases(this, FirstOfType(2100, 110), &OptionsCalculator::ParseDashedCode,
           &OptionsCalculator::FindDashedUnderlying,
           {{"au2602-C-560", {"au2602", "C", "560"}, "AU2602"},
            {"au2602--c-560", {"au2602", "c", "560"}, "AU2602"},  // empty parts dropped, side as written
            {"au2602-C-560-x", {}, "(none)"},
            {"au2602-C", {}, "(none)"},
            {"zz2602-C-560", {}, "(none)"}},
           &OptionCodeTest::SetExchangeCode);
}

TEST_F(OptionCodeTest, LetterInsideCodes) {
  // The cut code drops the year digit; the market's year-month rule maps it.
  SetExchangeCode(STKPTR(GetMarketIndex(2200), 0, 2), "ab1");  // SR2607 renamed
  RunCases(this, FirstOfType(2200, 110), &OptionsCalculator::ParseLetterInsideCode,
           &OptionsCalculator::FindLetterInsideUnderlying,
           {{"SR603C5600", {"SR603", "C", "5600"}, "SR2603"},
            {"SR2605p5600", {"SR2605", "p", "5600"}, "SR2605"},
            {"abC2800", {}, "(none)"},
            {"ab1C2P300", {"ab1", "C", "2P300"}, "SR2607"},  // the first side letter wins
            {"SR603C5", {}, "(none)"},
            {"ZZ603C5600", {}, "(none)"}},
           &OptionCodeTest::SetExchangeCode);
}

TEST_F(OptionCodeTest, IndexCodes) {
  RunCases(this, FirstOfType(2300, 112), &OptionsCalculator::ParseIndexOptionCode,
           &OptionsCalculator::FindIndexUnderlying,
           {{"IO2001-C-3900", {"IO2001", "C", "3900"}, "000300"},
            {"io2001-c-3900", {"io2001", "c", "3900"}, "000300"},
            {"HO2001-P-2700-x", {"HO2001", "P", "2700", "x"}, "000016"},
            {"IO2001-C", {"IO2001", "C"}, "(none)"},  // parsed, but too short for an underlying
            {"IOX001-C-3900", {}, "(none)"},
            {"IF2001-C-3900", {}, "(none)"}},
           &OptionCodeTest::SetExchangeCode);
}

TEST_F(OptionCodeTest, EveryGeneratedOptionFindsItsUnderlyingByItsMarketsForm) {
  // Each form recognises only its own codes, so no option of another market is claimed.
  const Finder finders[] = {&OptionsCalculator::FindLetterFirstUnderlying, &OptionsCalculator::FindDashedUnderlying,
                            &OptionsCalculator::FindLetterInsideUnderlying, &OptionsCalculator::FindIndexUnderlying};
  const int forms[][2] = {{2000, 110}, {2100, 110}, {2200, 110}, {2300, 112}};
  for (int f = 0; f < 4; ++f) {
    const int m = GetMarketIndex(forms[f][0]);
    const TMarketData* market = GetMarketData(m);
    int options = 0;
    for (int row = 0; row < market->InstrumentCount; ++row) {
      if (market->GetTypeEntry(&market->NameTable[row])->typeCode != forms[f][1]) continue;
      ++options;
      const STKPTR p(m, 0, row);
      const std::string code(market->NameTable[row].code);
      for (int g = 0; g < 4; ++g) {
        const STKINFO* u = (calc->*finders[g])(p);
        EXPECT_EQ(u != nullptr, g == f) << code << " form " << g;
        if (g != f || !u) continue;
        if (f == 3) {
          EXPECT_EQ(Code(u), code.rfind("IO", 0) == 0 ? "000300" : "000016") << code;
        } else {
          // The option's name begins with its underlying's name.
          EXPECT_EQ(std::string(market->NameTable[row].name).rfind(u->name, 0), 0u) << code;
        }
      }
    }
    EXPECT_GT(options, 0) << forms[f][0];
  }
}

}  // namespace
