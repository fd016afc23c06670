// Every dialog of the main window closes with Esc from whichever of its controls has the keys, has
// a close button of its own that closes it, and opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/controls/xp_button.h"
#include "client/mainframe/global_err_rpt_dlg.h"
#include "client/mainframe/mframe_web.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;
using dialogs_close_testing::Placement;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TTSetNewsUrlForm", [] { return new TTSetNewsUrlForm(nullptr); }, nullptr, true},
      {"TWebPageForm", [] { return new TWebPageForm(nullptr); }},
      // The crash report: 关闭程序 is its only button, and its close.
      {"TGlobalErrRptDlg", [] { return new TGlobalErrRptDlg(nullptr); },
       [](TForm* f) { ktest::Click(static_cast<TGlobalErrRptDlg*>(f)->XPButton2->Handle(), 5, 5); }, true,
       Placement::kScreen},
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
