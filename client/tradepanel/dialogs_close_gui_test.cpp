// Every dialog of the trading panel closes with Esc from whichever of its controls has the keys, has
// a close button of its own that closes it, and opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/cfmmc_form.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TFundtableDlg", [] { return new TFundtableDlg(nullptr); }, nullptr, true},
      {"TIOfundsValidateDiag", [] { return new TIOfundsValidateDiag(nullptr); }, nullptr, true},
      {"TQueryCFMMCForm", [] { return new TQueryCFMMCForm(nullptr, CfmmcLogin{}); }, nullptr, true},
      {"TTongJiDlg",
       [] {
         // A report that asks the library for nothing.
         AccountReportRun::Services s = AccountReportRun::DefaultServices();
         s.layoutCode = [] { return 2; };
         s.querySettlement = [](int) { return 0; };
         s.isTradingDay = [](const DateTimeRec&) { return true; };
         s.lastReportableDay = [] { return DateTimeRec(); };
         return new TTongJiDlg(nullptr, s);
       }},
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.LayOutInstallation(); }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
  kvcl::testing::BrowserRecorder pages;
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
