// Damaged or hostile result blocks of every kind the trade library posts: random bytes, the
// edge patterns of its fields (all zero, all ones, not-a-number and the largest ints) and the
// damaged records found so far (testdata/damaged_results, each a 4-byte wParam and the block),
// handed to the dispatcher with the program's wiring. Whatever the bytes, every block goes back
// to the library exactly once and no position shows more available than it holds, nor less than
// none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "client/trade/trade_lists.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::FakeLibrary;
using tradepanel_testing::PanelTest;

// The kinds whose lParam is a block (a failure of 14, 39 and 40 carries one too; 2, 3 and 30
// carry numbers). Kind 35 opens the margin centre's page and waits for the trader: its block
// is a login of fixed fields, taken by its own tests.
const WPARAM kBlockKinds[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17, 18, 21, 22,
                              23, 24, 25, 26, 27, 28, 29, 31, 36, 37, 38, 41, 45};

class TradeResultsFuzzTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_TradeApi.GetTraderDllVersion = FakeLibrary::Version;
    g_TradeApi.TraderDllFree = FakeLibrary::Free;
    std::strcpy(TradeSystemShortName, "QENT");
  }
  void Hand(WPARAM wParam, const std::string& bytes, int page) {
    GetTradePanelState().page = page;
    OnTradeEvent(wParam, lib.Block(bytes.data(), std::min(bytes.size(), orvo::kResultBlockSize)));
    lib.Drain();
    DrainHeldTradeResults();
    lib.Drain();
  }
  void ExpectSaneLists() {
    const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    for (int i = 0; i < positions.GetCount(); ++i) {
      const InvestorPosition_Lite& p = positions.GetData()[i];
      const int32_t available = AvailableVolume(p);
      EXPECT_GE(available, 0) << i;
      EXPECT_LE(available, std::max(p.volume, 0)) << i;
    }
  }
  FakeLibrary lib;
};

std::string Pattern(const void* unit, size_t size) {
  std::string bytes;
  while (bytes.size() < orvo::kResultBlockSize) bytes.append(static_cast<const char*>(unit), size);
  return bytes;
}

TEST_F(TradeResultsFuzzTest, EveryKindTakesAnyBlockAndGivesItBackOnce) {
  const double nan = std::nan(""), huge = 1e308;
  const int32_t most = INT32_MAX, least = INT32_MIN;
  const std::vector<std::string> patterns = {
      std::string(orvo::kResultBlockSize, '\0'), std::string(orvo::kResultBlockSize, '\xFF'),
      Pattern(&nan, sizeof nan),                 Pattern(&huge, sizeof huge),
      Pattern(&most, sizeof most),               Pattern(&least, sizeof least),
  };
  std::mt19937 random(109);
  const int pages[] = {0, 3, 12, 16, 19};
  for (WPARAM kind : kBlockKinds) {
    SCOPED_TRACE(kind);
    for (const std::string& p : patterns) Hand(kind, p, 12);
    for (int round = 0; round < 40; ++round) {
      std::string bytes(orvo::kResultBlockSize, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      // Texts that end, sometimes, so that parsers go past their first field.
      if (round % 2) bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] = '\0';
      Hand(kind | (round % 5 == 0 ? orvo::TRD_FAILED : 0), bytes, pages[round % 5]);
      ASSERT_NO_FATAL_FAILURE(ExpectSaneLists());
    }
    OnTradeEvent(kind, 0);  // the list's end
    lib.Drain();
  }
  for (WPARAM kind : {14, 39, 40}) Hand(kind | orvo::TRD_FAILED, patterns[1], 12);
  EXPECT_EQ(lib.Wrong(), 0);
}

TEST_F(TradeResultsFuzzTest, TheDamagedRecordsFoundSoFar) {
  const std::filesystem::path folder = std::string(KORLAN_TESTDATA_DIR) + "/damaged_results";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    uint32_t wParam = 0;
    std::memcpy(&wParam, bytes.data(), 4);
    // Once alone and once after the lists it lands in were filled.
    Hand(wParam, bytes.substr(4), 12);
    Hand(wParam, bytes.substr(4), 12);
    ASSERT_NO_FATAL_FAILURE(ExpectSaneLists());
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(lib.Wrong(), 0);
}

}  // namespace
