// Every dialog of the alerts and the news closes with Esc from whichever of its controls has the
// keys, has a close button of its own that closes it, and opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/alarm_test_market.h"
#include "client/info/qq_msg_dlg.h"
#include "client/info/sel_news_types.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;
using dialogs_close_testing::Placement;

using namespace alarm_testing;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TModifyAlert", [] { return new TModifyAlert(nullptr, MakeAlarmItem(STKPTR(kSH, 0, 0))); }, nullptr},
      {"TAlarmWin", [] { return new TAlarmWin(nullptr); }, nullptr},
      {"TAlartfm", [] { return new TAlartfm(nullptr); },
       [](TForm* f) { static_cast<TAlartfm*>(f)->N2->Click(); }},
      // The message pop-up stands in the main form's bottom-right corner.
      {"TQQMsgDlg", [] { return new TQQMsgDlg(nullptr); },
       [](TForm* f) { ktest::Click(f->Handle(), 380, 10); }, true, Placement::kOwn},
      {"TSelNewsTypes", [] { return new TSelNewsTypes(nullptr); }, nullptr},
  };
  return forms;
}

class DialogsCloseTest : public AlarmTest {
 protected:
  DialogsCloseTest() { Alarm = new TAlarm(&player, false); }
  ~DialogsCloseTest() override {
    FreeAlarmWindows();
    delete Alarm;
    Alarm = nullptr;
  }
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
