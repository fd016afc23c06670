// The automatic orders' dialogs and the trading options close with Esc from whichever of their
// controls has the keys, each has a close button of its own that closes it, and each opens centred
// on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/trade/condition_order_form.h"
#include "client/trade/option_dlg.h"
#include "client/trade/order_engine_test_support.h"
#include "client/trade/stop_order_form.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"

namespace {

using dialogs_close_testing::FormCase;
using engine_testing::kCu;

class DialogsCloseTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Application->Initialize();
    GetConditionOrders().Clear();
    SetQuote(kCu, 100, 100, 100.5, false);
    state = std::make_unique<StopOrderDialogState>(AddPosition("cu2602", kCu, '2', 5));
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    state.reset();
    EngineTest::TearDown();
  }
  std::vector<FormCase> Forms() {
    return {
        {"TSetConditionOrderDlg",
         [] {
           auto* f = new TSetConditionOrderDlg(nullptr);
           f->InitNew(FindContractInfo("cu2602"), 0, 0, "100", 1);
           return f;
         }},
        {"TSetStopOrderDlg", [this] { return new TSetStopOrderDlg(nullptr, *state); }},
        {"TOptionDlg", [] { return new TOptionDlg(nullptr); }},
    };
  }
  std::unique_ptr<StopOrderDialogState> state;
  kwin::testing::MessageBoxRecorder boxes;
  kwin::testing::ShellRecorder shell;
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
