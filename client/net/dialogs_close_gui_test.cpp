// Every dialog of the quote connection closes with Esc from whichever of its controls has the
// keys, has a close button of its own that closes it, and opens centred on the main form. This file
// is compiled as UTF-8: captions come from the windows as GBK.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/net/about_box.h"
#include "client/net/add_server_dlg.h"
#include "client/net/client_right.h"
#include "client/net/login_threads.h"
#include "client/net/net_settings_dlg.h"
#include "client/net/quote_password_dlg.h"
#include "client/net/srv_speed_dialog.h"
#include "client/net/sys_msg_window.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;

QuoteLogin& Login() {
  static QuoteLogin login(nullptr);
  return login;
}

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TAboutBox", [] { return new TAboutBox(nullptr); }},
      {"Trighrbox", [] { return new Trighrbox(nullptr); }},
      {"TForm_AddSrv", [] { return new TForm_AddSrv(nullptr); }},
      {"TQuoteNetworkDlg", [] { return new TQuoteNetworkDlg(nullptr); }},
      {"TChangeDiag", [] { return new TChangeDiag(nullptr); }},
      {"TSrvSpdTestDlg", [] { return new TSrvSpdTestDlg(nullptr); }},
      {"TSysMsgDlg rtmsg", [] { return new TSysMsgDlg(nullptr, 'b'); }},
      {"TSysMsgDlg update", [] { return new TSysMsgDlg(nullptr, 'u'); }},
      // The login window: its × is the quit button "X".
      {"TClientRight",
       [] {
         auto* w = new TClientRight(nullptr, 0, &Login());
         w->DoCreate();
         return w;
       },
       [](TForm* f) { ktest::Click(static_cast<TClientRight*>(f)->XPButton5->Handle(), 5, 5); }},
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.LayOutInstallation(); }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
  kvcl::testing::BrowserRecorder pages;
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
