// The period cycle order dialog.
#include "client/chart/cycle_order_dialog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/controls/xp_check_list_box.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"

namespace {

// CycleOrderCodes and CycleOrderEnabled are process-wide arrays that the dialog reads and writes,
// so the fixture keeps a copy of both and puts it back after each test; a test may therefore
// overwrite them freely.
class CycleOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    std::memcpy(savedCodes, CycleOrderCodes, sizeof savedCodes);
    std::memcpy(savedEnabled, CycleOrderEnabled, sizeof savedEnabled);
    // The first digit of an entry is its check and the rest names the period: "0T" is the
    // unchecked tick chart, "13" the checked 3 minutes.
    ParseCycleOrder("0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X", CycleOrderCodes, CycleOrderEnabled);
  }
  void TearDown() override {
    std::memcpy(CycleOrderCodes, savedCodes, sizeof savedCodes);
    std::memcpy(CycleOrderEnabled, savedEnabled, sizeof savedEnabled);
  }
  kwin::testing::TempTree tree;
  BYTE savedCodes[kCycleCount], savedEnabled[kCycleCount];
};

TEST_F(CycleOrderTest, SelectedPeriodsMoveWithTheirChecksAndTheOrderIsSaved) {
  TCycleOrder dialog(nullptr);
  dialog.HandleNeeded();
  TXPCheckListBox* list = dialog.XPCheckListBox1;
  ASSERT_STREQ(list->Items()->Strings(0).c_str(), "闪电图");
  EXPECT_FALSE(list->Checked(0));
  // Rows 0 and 2 selected: 0 stays at the top, 2 passes 1.
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  dialog.XPButton1Click(nullptr);
  EXPECT_STREQ(list->Items()->Strings(1).c_str(), "3分钟");
  EXPECT_STREQ(list->Items()->Strings(2).c_str(), "1分钟");
  EXPECT_STREQ(list->Items()->Strings(0).c_str(), "闪电图");
  EXPECT_FALSE(list->Checked(0));
  EXPECT_TRUE(list->Selected(1));
  // The moved row kept its selection, so rows 0 and 1 are both selected here. Both are cleared
  // first, or the next press would act on two rows.
  list->SetSelected(0, false);
  list->SetSelected(1, false);
  list->SetSelected(0, true);
  dialog.XPButton2Click(nullptr);  // the unchecked tick chart moves down, unchecked
  EXPECT_STREQ(list->Items()->Strings(1).c_str(), "闪电图");
  EXPECT_FALSE(list->Checked(1));
  EXPECT_TRUE(list->Checked(0));
  ASSERT_TRUE(dialog.XPButton3Click(nullptr));
  EXPECT_EQ(FormatCycleOrder(CycleOrderCodes, CycleOrderEnabled),
            "13,0T,11,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X");
  // The same text must reach the settings store, not just the arrays in memory.
  EXPECT_EQ(ConfigureMgr::GetInstance()->GetString(4, "Parameter", "CycleOrder", ""),
            "13,0T,11,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X");
}

TEST_F(CycleOrderTest, FewerThanTwoCheckedPeriodsAreRefused) {
  TCycleOrder dialog(nullptr);
  // Row 4 alone stays checked, one short of the minimum of two.
  for (int i = 0; i < kCycleCount; ++i) dialog.XPCheckListBox1->SetChecked(i, i == 4);
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_FALSE(dialog.XPButton3Click(nullptr));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "请至少勾选 2 种周期，以实现周期的循环。  ");
  // The list has row 1 unchecked by now, so a 1 here shows that the refused press wrote nothing
  // back.
  EXPECT_EQ(CycleOrderEnabled[1], 1);  // the order as it was
}

TEST_F(CycleOrderTest, AnEntryOfNoKnownPeriodIsLeftOut) {
  // The code is replaced before the dialog is built, because the constructor fills the list from
  // these arrays.
  CycleOrderCodes[2] = 40;  // in place of "3分钟"
  TCycleOrder dialog(nullptr);
  TXPCheckListBox* list = dialog.XPCheckListBox1;
  // One row is missing, so the last row is kCycleCount - 2 from here on.
  ASSERT_EQ(list->Items()->Count(), kCycleCount - 1);
  EXPECT_STREQ(list->Items()->Strings(2).c_str(), "5分钟");
  EXPECT_TRUE(list->Checked(2));
  EXPECT_FALSE(list->Checked(kCycleCount - 2));
  list->SetSelected(kCycleCount - 2, true);
  dialog.XPButton2Click(nullptr);  // already last: stays
  EXPECT_STREQ(list->Items()->Strings(kCycleCount - 2).c_str(), "任意天");
  ASSERT_TRUE(dialog.XPButton3Click(nullptr));
  // Saving writes the listed rows only: the replaced entry is gone from the order, and "13" does
  // not come back.
  EXPECT_EQ(FormatCycleOrder(CycleOrderCodes, CycleOrderEnabled),
            "0T,11,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X");
}

}  // namespace
