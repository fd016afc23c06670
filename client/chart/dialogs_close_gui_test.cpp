// Every dialog of the charts closes with Esc from whichever of its controls has the keys, has
// a close button of its own that closes it, and opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/chart/big_amount.h"
#include "client/chart/cycle_order_dialog.h"
#include "client/chart/line_dialogs.h"
#include "client/chart/line_factory.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/price_volume_dialog.h"
#include "client/chart/rend_form_date_picker.h"
#include "client/chart/screen_capture.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/foundation/configure_mgr.h"
#include "client/market/kline_files.h"
#include "client/market/market_data.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

using namespace market_records;

namespace {

using dialogs_close_testing::FormCase;
using dialogs_close_testing::Placement;

// The lines the line dialogs work on, and the bars of the range statistics.
TLine& Line(int type) {
  static std::unique_ptr<TLine> text(CreateDrawObject(kLineText));
  static std::unique_ptr<TLine> segment(CreateDrawObject(kLineSegment));
  return *(type == kLineText ? text : segment);
}
const KLINEREC kBars[2] = {};
const PackedTime kTimes[2] = {MakePackedTime(2024, 3, 4), MakePackedTime(2024, 3, 5)};
const int kBarCount = 2;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TBigAmount", [] { return new TBigAmount(nullptr); }, nullptr, true},
      {"TCycleOrder", [] { return new TCycleOrder(nullptr); }, nullptr, true},
      {"TTextLineDlg", [] { return new TTextLineDlg(nullptr, Line(kLineText)); }},
      {"TLinePropertyDlg", [] { return new TLinePropertyDlg(nullptr, 2, Line(kLineSegment)); }},
      {"TPriceVolumeSettingDialog", [] { return new TPriceVolumeSettingDialog(STKPTR(0, 0, 0), nullptr); }},
      {"TDatePickerDlg", [] { return new TDatePickerDlg(nullptr, DateTimeRec(2026, 3, 4)); }},
      {"TZoneStatDlg",
       [] {
         return new TZoneStatDlg(nullptr, STKPTR(0, 0, 0), &kBarCount, kTimes[1], kTimes[0], kBars, kTimes, 7);
       }},
      // The frozen screen: the right button is its way out; it covers the screen.
      {"TCaptureDlg", [] { return new TCaptureDlg(nullptr); },
       [](TForm* f) {
         SendMessageA(f->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
         SendMessageA(f->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
       },
       true, Placement::kOwn},
      // Its close button has no window of its own, as its tools have none.
      {"TLineToolBox", [] { return new TLineToolBox(nullptr); },
       [](TForm* f) {
         TSpeedButton* b = static_cast<TLineToolBox*>(f)->CloseButton;
         ktest::Click(f->Handle(), b->Left() + 5, b->Top() + 5);
       },
       true, Placement::kOwn},  // the main form docks the palette by its top-right corner
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    const std::vector<MKTINFO> infos = {MakeInfo({2100, 1, "QH", 8, {100}})};
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 1)));
    ASSERT_TRUE(tree.WriteFile("korlan/data/QH/nametbl.qx", Bytes(std::vector<STKINFO>{MakeStk("CU1509", "沪铜", 0)})));
    ASSERT_EQ(LoadMarketInfo(), 1);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
  }
  void TearDown() override { DestroyMarketTables(); }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
};

TEST_F(DialogsCloseTest, EscapeFromEveryControlCloses) {
  dialogs_close_testing::ExpectEscapeClosesFromEveryControl(Forms());
}

TEST_F(DialogsCloseTest, EachHasACloseButtonThatCloses) {
  dialogs_close_testing::ExpectACloseControlThatCloses(Forms());
}

TEST_F(DialogsCloseTest, EachOpensCentredOnTheMainForm) {
  dialogs_close_testing::ExpectEachOpensWhereItBelongs(Forms());
}

}  // namespace
