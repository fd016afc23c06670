/*
 * Feeds hand-built quote bodies to the latency logger inside a temporary installation and compares
 * the resulting files byte for byte. Quote lays the fields out at the offsets the logger reads,
 * and the fixture supplies the client settings and a clock that moves when told to. The memory log
 * and the switch outlive a test, so both are reset around it.
 */
#include "client/net/latency_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/market/market_types.h"
#include "client/net/real_data_clnt.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/time.h"

namespace {

// A quote body of the type with the fields the logs read.
std::vector<BYTE> Quote(int type, const char* code, int32_t last, double volume, uint32_t bid,
                        uint32_t bidVolume, uint32_t ask, uint32_t askVolume) {
  const bool ex = type == 5 || type == 6;
  // The sizes end right after the last ask level: 71 + 2 x 5 x 8 = 151 for type 6, 71 + 2 x 8 = 87
  // for type 5. Plain types share the ten-level size, 67 + 160 = 227.
  std::vector<BYTE> b(type == 6 ? 151 : ex ? 87 : 227, 0);
  auto put = [&](int at, const void* v, size_t n) { std::memcpy(b.data() + at, v, n); };
  const int levels = type == 1 || type == 5 ? 1 : type == 4 ? 3 : type == 3 ? 10 : 5;
  const int bids = ex ? 71 : 67;
  put(14, &last, 4);
  put(ex ? 22 : 18, &volume, 8);
  put(ex ? 46 : 42, code, std::strlen(code));
  put(bids, &bid, 4);
  put(bids + 4, &bidVolume, 4);
  // Ask 1 follows the last bid level: for type 6 at 71 + 40 = 111.
  put(bids + 8 * levels, &ask, 4);
  put(bids + 8 * levels + 4, &askVolume, 4);
  return b;
}

class LatencyLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    ClearLatencyLog();
    std::strcpy(client_.testCode, "GOTZ");
    client_.testMarket = 0;  // the id of market index 0 while no market set is loaded
  }
  void TearDown() override {
    ClearLatencyLog();
    // Null leaves an empty command line, so the switch is off for the next test.
    SetLatencyCommandLine(nullptr);
  }
  void Log(int type, const std::vector<BYTE>& body) {
    LogQuoteLatency(&client_, type, body.data(), &stk_);
  }
  std::string File(const char* name) { return tree_.ReadFile(std::string("korlan/bin/") + name); }

  kwin::testing::TempTree tree_;
  // Local time 2026-01-07 10:00:00.000, tick count 10,000,000.
  kwin::testing::TestClock clock_{SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480};
  TRealDataClnt client_;
  STKINFO stk_{};
};

TEST_F(LatencyLogTest, TextLogOfTheConfiguredCodeOnly) {
  const auto quote = Quote(1, "600000", 1234, 5678.4, 0, 0, 0, 0);
  Log(1, quote);  // Code empty: no text log
  // The quote carries the same text as the setting, so the codes match and the name check alone
  // can refuse the file.
  for (const char* unsafe : {"..\\600000", "../600000", "C:600000", ".."}) {
    std::strcpy(client_.textLogCode, unsafe);
    Log(1, Quote(1, unsafe, 1, 1, 0, 0, 0, 0));
  }
  std::strcpy(client_.textLogCode, "600000");
  Log(1, quote);
  clock_.Advance(1500);
  Log(6, Quote(6, "600000", 1240, 6000, 0, 0, 0, 0));
  Log(1, Quote(1, "600001", 1, 1, 0, 0, 0, 0));
  // The volume 5678.4 is printed without decimals, and the 1500 ms advance shows in both the clock
  // and the tick count.
  EXPECT_EQ(File("600000-20260107.txt"),
            "<10:00:00:000> 1234 5678 10000000\r\n<10:00:01:500> 1240 6000 10001500\r\n");
  EXPECT_FALSE(tree_.Exists("600000-20260107.txt.tmp"));
  EXPECT_FALSE(tree_.Exists("korlan/600000-20260107.txt"));
  EXPECT_FALSE(tree_.Exists("korlan/bin/..-20260107.txt"));
}

TEST_F(LatencyLogTest, LatencyCsvOfTheTestInstrumentWithTheSwitch) {
  // 09:30:15 in the ask price and 250 ms in its volume.
  const auto plain = Quote(1, "GOTZ", 1, 1, 1200, 7, 93015, 250);
  SetLatencyCommandLine("KorlanClient /d 0");
  Log(1, plain);
  Log(5, Quote(5, "GOTZ", 1, 1, 1200, 7, 93015, 250));
  EXPECT_FALSE(tree_.Exists("korlan/bin/Lt20260107.csv"));
  EXPECT_EQ(korlan::testing::LatencyLogCount(), 0);

  SetLatencyCommandLine("KorlanClient /latency");
  Log(1, plain);
  Log(4, Quote(4, "GOTZ", 1, 1, 1300, 8, 93016, 5));
  EXPECT_EQ(File("Lt20260107.csv"), "10, 00, 00, 000, 1200, 0007, 09, 30, 15, 250\r\n"
                                    "10, 00, 00, 000, 1300, 0008, 09, 30, 16, 005\r\n");
  client_.testMarket = 7000;  // the test code in another market
  Log(1, plain);
  client_.testMarket = 0;
  // The test code is a mere prefix here; the codes must be equal as a whole.
  Log(1, Quote(1, "GOTZX", 1, 1, 0, 0, 0, 0));

  clock_.Advance(20);
  Log(5, Quote(5, "GOTZ", 1, 1, 1400, 9, 93017, 1));
  Log(6, Quote(6, "GOTZ", 1, 1, 1500, 10, 93018, 2));
  ASSERT_EQ(korlan::testing::LatencyLogCount(), 2);
  EXPECT_EQ(korlan::testing::LatencyLogAt(1)->serverTime, 93018002u);
  EXPECT_EQ(korlan::testing::LatencyLogAt(1)->localTime, 100000020u);
  EXPECT_EQ(WriteLatencyCsv(), 1);
  // The two lines appended by the plain quotes are gone: writing the memory log replaces the file.
  EXPECT_EQ(File("Lt20260107.csv"), "10, 00, 00, 020, 1400, 0009, 09, 30, 17, 001\r\n"
                                    "10, 00, 00, 020, 1500, 0010, 09, 30, 18, 002\r\n");
  EXPECT_EQ(korlan::testing::LatencyLogCount(), 2);  // writing keeps the log
}

}  // namespace
