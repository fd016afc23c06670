#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/option_xml.h"
#include "client/market/options_data_center.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/log.h"
#include "platform/win32/text.h"

using kwin::testing::Val;

namespace {

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string Date(PackedTime t) {
  if (t == 0) return "0";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
  return buf;
}

std::string ExchangeCode(const STKPTR& p) {
  const STKINFOEX* ex = GetStkInfoEx(p);
  return ex ? Text(ex->exchangeCode, sizeof ex->exchangeCode) : "(none)";
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += " " + s;
  return out;
}

// The generated set with its option markets, loaded offline, and the option data centre.
class OptionsDataCenterTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    center = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
  }
  void TearDown() override {
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  // The first instrument of the market whose exchange code starts with prefix.
  STKPTR Find(int marketId, const char* prefix) {
    const int m = GetMarketIndex(marketId);
    for (int row = 0; row < GetMarketData(m)->InstrumentCount; ++row) {
      const STKPTR p(m, 0, row);
      if (ExchangeCode(p).rfind(prefix, 0) == 0) return p;
    }
    ADD_FAILURE() << "no " << prefix << " in " << marketId;
    return STKPTR();
  }
  void SetExchangeCode(const STKPTR& p, const std::string& code) {
    STKINFOEX* ex = GetStkInfoEx(p);
    std::memset(ex->exchangeCode, 0, sizeof ex->exchangeCode);
    std::memcpy(ex->exchangeCode, code.data(), std::min(code.size(), sizeof ex->exchangeCode - 1));
  }

  // Every product, series and option the centre answers, one option a line (UTF-8).
  std::string Dump() const {
    std::ostringstream out;
    for (int type : {110, 112}) {
      out << "products " << type << kwin::GbkToUtf8(Join(center->GetProductsOfType(type))) << "\n";
    }
    for (const std::string& product : center->GetProductList()) {
      for (const std::string& series : center->GetSeriesNames(product)) {
        const STKINFO* under = center->GetSeriesUnderlying(product, series);
        out << "series " << kwin::GbkToUtf8(product + "|" + series) << " on "
            << (under ? Text(under->code, sizeof under->code) : "(none)") << "\n";
        for (const STKPTR& option : center->GetSeries(product, series)) out << OptionLine(option);
      }
    }
    for (const STKPTR& under : center->GetUnderlyingList()) {
      for (const STKPTR& option : center->GetOptionsOfUnderlying(under)) {
        if (center->GetSeriesKey(option).empty()) out << "no series" << OptionLine(option);
      }
    }
    return out.str();
  }
  // code: callPut strike | series product series-side | style ratio | expiry start end
  std::string OptionLine(const STKPTR& option) const {
    const OptionsData* d = center->GetOptionsData(option);
    if (!d) return "  " + ExchangeCode(option) + " (no record)\n";
    char buf[256];
    std::snprintf(buf, sizeof buf, "  %s: %d %d | %s %s %s | %d %d | %s %s %s | %d\n", ExchangeCode(option).c_str(),
                  d->callPut, d->strikePrice, Text(d->seriesCode, 16).c_str(), Text(d->productCode, 16).c_str(),
                  Text(d->seriesSideCode, 16).c_str(), d->exerciseStyle, d->exerciseRatio, Date(d->expiryDate).c_str(),
                  Date(d->exerciseStartDate).c_str(), Date(d->exerciseEndDate).c_str(), d->marketId);
    return buf;
  }

  OptionsDataCenter* center = nullptr;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(OptionsDataCenterTest, FixtureChainsMatchTheExpectedDump) {
  center->Load(nullptr);
  const std::string dump = Dump();
  const std::string expected = ReadFile(KORLAN_TESTDATA_DIR "/option_chains.txt");
  EXPECT_EQ(dump, expected) << dump;

  // One file per market of an underlying, all four present in the set.
  for (int id : {1000, 2000, 2100, 2200}) {
    EXPECT_NE(center->GetOptionXml(STKPTR(GetMarketIndex(id), 0, 0)), nullptr) << id;
  }
  EXPECT_EQ(center->GetOptionXml(STKPTR(GetMarketIndex(2300), 0, 0)), nullptr);

  // A second load starts from fresh records: what the feed wrote is gone, the rest is the same.
  const STKPTR option = Find(2100, "au2602-");
  const double delta = 0.5;
  center->SetOptionsDataBytes(option, &delta, 104, 8);
  ASSERT_NE(center->GetOptionsData(option), nullptr);
  ASSERT_EQ(Val(center->GetOptionsData(option)->delta), 0.5);
  center->Load(nullptr);
  EXPECT_EQ(Val(center->GetOptionsData(option)->delta), 0.0);
  EXPECT_EQ(Dump(), dump);
}

TEST_F(OptionsDataCenterTest, CompletionOfEditedCodes) {
  struct Case {
    int marketId;
    const char* option;  // exchange-code prefix of the option edited
    const char* code;    // its new exchange code
    uint32_t divisor;
    bool completed;
    int callPut;
    int strike;
    const char* seriesSide;
  } cases[] = {
      {2100, "au2602-C-560", "au2602-c-2800", 100, true, -1, 280000, "au2602-c"},
      {2100, "au2602-P-560", "au2602-x-2800", 10, true, 0, 28000, "au2602-x"},
      // No divisor: the strike is 0 units, nothing divides by it.
      {2100, "au2602-C-570", "au2602-C-570", 0, true, -1, 0, "au2602-C"},
      // The strike in units leaves 32 bits: the record stays as the chain building made it.
      {2100, "au2602-P-570", "au2602-P-300000000", 10, false, 0, 0, ""},
      {2100, "au2602-C-580", "au2602-C-99999999999", 1, false, 0, 0, ""},
      {2300, "IO2601-C-4100", "IO2601-C-4100-x", 10, true, -1, 41000, "IO2601-C"},
      {2300, "IO2601-P-4100", "IO2601-P-300000000", 10, false, 0, 0, ""},
  };
  std::vector<STKPTR> edited;
  for (const Case& c : cases) {
    const STKPTR p = Find(c.marketId, c.option);
    SetExchangeCode(p, c.code);
    GetStkInfo(p)->priceDivisor = c.divisor;
    edited.push_back(p);
  }
  kwin::testing::LogCapture log;
  center->Load(nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.code);
    const OptionsData* d = center->GetOptionsData(edited[i]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Val(d->callPut), c.callPut);
    EXPECT_EQ(Val(d->strikePrice), c.strike);
    EXPECT_EQ(Text(d->seriesSideCode, 16), c.seriesSide);
    EXPECT_EQ(d->expiryDate != 0, c.completed);
    EXPECT_EQ(log.Contains(std::string("option ") + c.code + ":"), !c.completed);
    // Index options join their series only once completed; futures series come from the chains.
    EXPECT_EQ(center->GetSeriesKey(edited[i]).empty(), c.marketId == 2300 && !c.completed);
  }
  EXPECT_EQ(center->GetSeriesKey(edited[5]), "IO|IO2601");
}

TEST_F(OptionsDataCenterTest, MissingOrBrokenFilesGiveAmericanRatioOne) {
  std::filesystem::remove(DataFile("data/DQ/option.xml"));
  std::ofstream(DataFile("data/ZS/option.xml"), std::ios::binary) << "<Root><List><Item Code=\"SR2603\" T3003=\"0\"";
  center->Load(nullptr);
  for (const auto& [id, prefix] : {std::pair{2000, "C2800sm2603"}, std::pair{2200, "SR603C5500"}}) {
    SCOPED_TRACE(prefix);
    const STKPTR p = Find(id, prefix);
    EXPECT_EQ(center->GetOptionXml(p), nullptr);
    const OptionsData* d = center->GetOptionsData(p);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Val(d->exerciseStyle), 1);
    EXPECT_EQ(Val(d->exerciseRatio), 1);
    EXPECT_EQ(Val(d->exerciseStartDate), 0u);
    EXPECT_NE(Val(d->expiryDate), 0u);
  }
  EXPECT_NE(center->GetOptionXml(Find(2100, "au2602-C")), nullptr);
}

TEST_F(OptionsDataCenterTest, ChainsLeaveOutWhatDoesNotFit) {
  // One copper contract loses the digits of its name (its later months keep theirs); the grain
  // market's option type becomes one the centre does not know.
  const STKPTR copper = Find(2100, "cu2602");
  STKINFO* cu = GetStkInfo(copper);
  std::memset(cu->name, 0, sizeof cu->name);
  std::strcpy(cu->name, "沪铜");
  TMarketData* grain = GetMarketData(GetMarketIndex(2000));
  for (int t = 0; t < grain->Info.typeCount; ++t) {
    if (grain->Info.types[t].typeCode == 110) grain->Info.types[t].typeCode = 111;
  }
  center->Load(nullptr);

  const STKPTR cuOption = Find(2100, "cu2602-C");
  EXPECT_TRUE(center->IsOption(cuOption));
  EXPECT_TRUE(center->IsUnderlying(copper));
  EXPECT_EQ(center->GetSeriesKey(cuOption), "");
  EXPECT_FALSE(center->IsOption(Find(2000, "C2800sm2603")));
  EXPECT_FALSE(center->IsUnderlying(Find(2000, "sm2603")));
  EXPECT_EQ(Join(center->GetProductsOfType(110)), " 白糖 沪金 沪铜 棉花");
  EXPECT_TRUE(center->GetProductsOfType(111).empty());

  // Queries for what is not there answer empty.
  EXPECT_TRUE(center->GetSeries("沪铜", "沪铜2602").empty());
  EXPECT_FALSE(center->GetSeries("沪铜", "沪铜2603").empty());
  EXPECT_TRUE(center->GetSeries("沪金", "沪金2699").empty());
  EXPECT_EQ(center->GetUnderlying(copper), nullptr);
  EXPECT_EQ(center->GetSeriesKey(copper), "");
  EXPECT_EQ(center->GetSeriesUnderlying("沪铜", "沪铜2602"), nullptr);
  const STKINFO* index = center->GetSeriesUnderlying("IO", "IO2602");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(Text(index->code, sizeof index->code), "000300");
}

TEST_F(OptionsDataCenterTest, FeedWritesByOffsetAndExpiryByStyle) {
  center->Load(nullptr);
  const STKPTR option = Find(2100, "au2602-C-560");
  OptionsData* d = center->GetOptionsData(option);
  ASSERT_NE(d, nullptr);

  const PackedTime start = MakePackedTime(2026, 1, 5), expiry = MakePackedTime(2026, 3, 20);
  struct ExpiryCase {
    int style;
    PackedTime expiry, start, end;
  } styles[] = {
      {0, expiry, expiry, expiry}, {1, expiry, 0, expiry}, {2, expiry, start, expiry}, {3, 0, start, 0}};
  for (const ExpiryCase& c : styles) {
    SCOPED_TRACE(c.style);
    d->exerciseStyle = c.style;
    d->expiryDate = d->exerciseEndDate = 0;
    d->exerciseStartDate = start;
    center->SetExpiryDate(option, expiry);
    EXPECT_EQ(Val(d->expiryDate), c.expiry);
    EXPECT_EQ(Val(d->exerciseStartDate), c.start);
    EXPECT_EQ(Val(d->exerciseEndDate), c.end);
  }

  // Spans are checked against the 144-byte record before anything is copied.
  struct WriteCase {
    uint32_t offset, length;
    bool written;
  } writes[] = {{104, 8, true}, {136, 8, true}, {140, 8, false}, {144, 1, false}, {0xFFFFFFF8u, 16, false}};
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(c.offset);
    const OptionsData before = *d;
    unsigned char bytes[16];
    std::memset(bytes, 0x5A, sizeof bytes);
    kwin::testing::LogCapture log;
    center->SetOptionsDataBytes(option, bytes, c.offset, c.length);
    EXPECT_EQ(std::memcmp(&before, d, sizeof before) != 0, c.written);
    EXPECT_EQ(log.Contains("refused"), !c.written);
  }
  const int32_t style = 2;
  center->SetOptionsDataBytes(option, &style, 84, 4);
  EXPECT_EQ(Val(d->exerciseStyle), 2);

  // An instrument without a record is left alone.
  const STKPTR future = Find(2100, "au2602");
  center->SetOptionsDataBytes(future, &style, 84, 4);
  center->SetExpiryDate(future, expiry);
  EXPECT_FALSE(center->IsOption(future));
}

}  // namespace
