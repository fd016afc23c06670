// Test fixture of the trade state: a temporary installation with the user folder as the terminal
// sees it, a stand-in trade library answering the investor id, short name and trading date, and
// the logger stand-in bound.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/logger_binding.h"
#include "client/foundation/util_data.h"
#include "client/trade/order_calls.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"

namespace trade_testing {

inline std::string g_investor = "880001";
inline int g_shortNameResult = 1;
inline std::string g_tradeDate = "20261215";

inline int32_t FakeGetInvestor(char* name, char* user, char* password) {
  if (user) {
    std::memset(user, 0, 16);
    std::memcpy(user, g_investor.data(), g_investor.size() < 16 ? g_investor.size() : 16);
  }
  return 0;
}
inline int32_t FakeShortName(char* out) {
  if (out) std::memcpy(out, "QENT\0\0\0\0", 8);
  return g_shortNameResult;
}
inline int32_t FakeTradeDate(char* out) {
  std::strcpy(out, g_tradeDate.c_str());
  return 0;
}

class TradeStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLoggerDll()); }  // from the real program folder

  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    g_investor = "880001";
    g_shortNameResult = 1;
    g_tradeDate = "20261215";
    g_TradeApi = TradeApiSlots();
    g_TradeApi.GetInvestor = FakeGetInvestor;
    g_TradeApi.GetShortNameOfTradeSystem = FakeShortName;
    g_TradeApi.GetTradeDate = FakeTradeDate;
    GetContractTable().Clear();
    GetTradeLists().shortNames.Clear();
    GetTradeLists().optionShortcuts.Clear();
    GetTradingParams() = TradingParams();
    // What is sent is tested here; the wait for the server has tests of its own.
    order_calls_testing::RunInline(true);
  }
  void TearDown() override {
    FinishOrderCalls();
    order_calls_testing::RunInline(false);
    g_TradeApi = TradeApiSlots();
    GetContractTable().Clear();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  // Files of the investor's folder, as POSIX paths of the tree.
  std::string InvestorRel(const std::string& rel) const { return "KorlanUser/" + g_investor + "/" + rel; }
  void WriteAccountIni(const std::string& text) { ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), text)); }

  static CContractInfo Row(const char* code, STKPTR stk = STKPTR(255, 255, 0xFFFF)) {
    CContractInfo row = {};
    std::snprintf(row.code, sizeof row.code, "%s", code);
    row.stk = stk;
    return row;
  }

  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;

 private:
  char savedUserPath_[sizeof UserPath] = {};
};

}  // namespace trade_testing
