#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/options_data_center.h"
#include "client/market/sb_stock_center.h"
#include "platform/win32/window.h"

namespace {

class DataCenterTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    // As the main routine does before the login thread starts.
    InitDataRegistries();
    ASSERT_TRUE(loginWindow.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  }
  void TearDown() override {
    DestroyWindow(loginWindow.hwnd);
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }
  // wParam of every UM_DATA_INIT queued for the window, in order.
  std::vector<WPARAM> Steps() {
    std::vector<WPARAM> steps;
    MSG msg;
    while (PeekMessageA(&msg, loginWindow.hwnd, UM_DATA_INIT, UM_DATA_INIT, PM_REMOVE)) {
      EXPECT_EQ(msg.lParam, 0);
      steps.push_back(msg.wParam);
    }
    return steps;
  }
  static OptionsDataCenter* Options() {
    return static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
  }
  static SBStockDataCenter* StatusBar() {
    return static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
  }

  EWnd loginWindow;
};

TEST_F(DataCenterTest, ReloadOnTheLoginThreadAnnouncesEachStep) {
  // The first index option of the set.
  const int zj = GetMarketIndex(2300);
  const TMarketData* market = GetMarketData(zj);
  int row = 0;
  while (row < market->InstrumentCount && market->GetTypeEntry(&market->NameTable[row])->typeCode != 112) ++row;
  const STKPTR option(zj, 0, row);
  ASSERT_EQ(Options(), Options());
  EXPECT_FALSE(Options()->IsOption(option));  // created by the request, not loaded

  std::thread login([this] { EXPECT_TRUE(DataCenter::GetInstance()->ReloadAll(loginWindow.hwnd)); });
  login.join();
  EXPECT_EQ(Steps(), (std::vector<WPARAM>{0, 1, 2}));
  EXPECT_TRUE(Options()->IsOption(option));
  EXPECT_STREQ(StatusBar()->GetSlotName(0), "沪");

  // Without a window nothing is posted and both centres are loaded all the same.
  DataCenter::GetInstance()->Clear();
  EXPECT_TRUE(DataCenter::GetInstance()->ReloadAll(nullptr));
  EXPECT_TRUE(Steps().empty());
  EXPECT_TRUE(Options()->IsOption(option));
  EXPECT_STREQ(StatusBar()->GetSlotName(3), "300");
}

TEST_F(DataCenterTest, CentresByType) {
  DataCenter* registry = DataCenter::GetInstance();
  EXPECT_EQ(registry->GetCenter(3), nullptr);
  EXPECT_EQ(registry->CreateCenter(0), nullptr);
  ASSERT_TRUE(registry->ReloadAll(nullptr));
  registry->Clear();
  // A centre asked for after a clear is new and empty.
  EXPECT_STREQ(StatusBar()->GetSlotName(0), "");
  EXPECT_TRUE(Options()->GetUnderlyingList().empty());

  DataCenter::ReleaseInstance();
  DataCenter::ReleaseInstance();
  EXPECT_STREQ(StatusBar()->GetSlotName(0), "");
}

}  // namespace
