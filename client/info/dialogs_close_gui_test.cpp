// Every dialog of the alerts and the news closes with Esc from whichever of its controls has the
// keys, and has a close button of its own that closes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/alarm_test_market.h"
#include "client/info/qq_msg_dlg.h"
#include "client/info/sel_news_types.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using namespace alarm_testing;

struct FormCase {
  const char* name;
  std::function<TForm*()> make;
  // The form's own close control where it is no button: a menu command, a painted ×.
  std::function<void(TForm*)> close;
};

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TModifyAlert", [] { return new TModifyAlert(nullptr, MakeAlarmItem(STKPTR(kSH, 0, 0))); }, nullptr},
      {"TAlarmWin", [] { return new TAlarmWin(nullptr); }, nullptr},
      {"TAlartfm", [] { return new TAlartfm(nullptr); },
       [](TForm* f) { static_cast<TAlartfm*>(f)->N2->Click(); }},
      {"TQQMsgDlg", [] { return new TQQMsgDlg(nullptr); },
       [](TForm* f) { ktest::Click(f->Handle(), 380, 10); }},
      {"TSelNewsTypes", [] { return new TSelNewsTypes(nullptr); }, nullptr},
  };
  return forms;
}

// The windowed controls under the form, depth first.
void WinControls(TWinControl* parent, std::vector<TWinControl*>& out) {
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
      out.push_back(w);
      WinControls(w, out);
    }
}

// Hidden, or a modal result given that ends the modal loop.
bool Closed(TForm* f) { return !f->Visible() || f->ModalResult() != mrNone; }

// The rank of a caption as a close button: a plain close first, then a cancel, then an OK that
// closes when nothing stands against it; -1 for none of these.
int CloseRank(const std::string& gbk) {
  return gbk == "关闭" ? 0 : gbk == "取消" ? 1 : gbk == "确定" ? 2 : -1;
}

class DialogsCloseTest : public AlarmTest {
 protected:
  DialogsCloseTest() { Alarm = new TAlarm(&player, false); }
  ~DialogsCloseTest() override {
    FreeAlarmWindows();
    delete Alarm;
    Alarm = nullptr;
  }
  std::unique_ptr<TForm> Open(const FormCase& c) {
    std::unique_ptr<TForm> f(c.make());
    f->Show();
    return f;
  }
  kwin::testing::MessageBoxRecorder boxes;
};

TEST_F(DialogsCloseTest, EscapeFromEveryControlCloses) {
  for (const FormCase& c : Forms()) {
    std::vector<TWinControl*> controls;
    size_t count = 0;
    {
      auto f = Open(c);
      WinControls(f.get(), controls);
      count = controls.size();
    }
    // One fresh form per control, so one control's Esc cannot hide another's fault.
    for (size_t i = 0; i <= count; ++i) {
      auto f = Open(c);
      controls.clear();
      WinControls(f.get(), controls);
      ASSERT_EQ(controls.size(), count) << c.name;
      HWND keys = f->Handle();
      std::string where = "the form";
      if (i < count) {
        TWinControl* w = controls[i];
        if (!w->Visible() || !w->Enabled()) continue;
        keys = w->Handle();
        where = "control " + std::to_string(i) + " " + kwin::GbkToUtf8(w->Caption().c_str());
      }
      SCOPED_TRACE(std::string(c.name) + ", keys at " + where);
      SetFocus(keys);
      ktest::PressKey(keys, VK_ESCAPE);
      EXPECT_TRUE(Closed(f.get()));
    }
  }
}

TEST_F(DialogsCloseTest, EachHasACloseButtonThatCloses) {
  for (const FormCase& c : Forms()) {
    SCOPED_TRACE(c.name);
    auto f = Open(c);
    if (c.close) {
      c.close(f.get());
      EXPECT_TRUE(Closed(f.get()));
      continue;
    }
    std::vector<TWinControl*> controls;
    WinControls(f.get(), controls);
    TWinControl* close = nullptr;
    int rank = 3;
    for (TWinControl* w : controls) {
      const int r = CloseRank(w->Caption().c_str());
      if (w->Visible() && w->Enabled() && r >= 0 && r < rank &&
          (dynamic_cast<TButton*>(w) || dynamic_cast<TXPButton*>(w))) {
        close = w;
        rank = r;
      }
    }
    EXPECT_NE(close, nullptr);
    if (!close) continue;
    SCOPED_TRACE(kwin::GbkToUtf8(close->Caption().c_str()));
    ktest::Click(close->Handle(), 5, 5);
    EXPECT_TRUE(Closed(f.get()));
  }
}

}  // namespace
