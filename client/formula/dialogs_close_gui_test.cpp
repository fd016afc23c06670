// Every dialog of the formulas closes with Esc from whichever of its controls has the keys, and has
// a close button of its own that closes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/formula/index_editor_dlg.h"
#include "client/formula/index_function_dlg.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/input_text_dlg.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

struct FormCase {
  const char* name;
  std::function<TForm*()> make;
  // The form's own close control where it is no button.
  std::function<void(TForm*)> close;
};

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TIndexEditorDlg", [] { return new TIndexEditorDlg(nullptr); }, nullptr},
      {"TIndexFunctionDlg", [] { return new TIndexFunctionDlg(nullptr); }, nullptr},
      {"TIndexManagerDlg", [] { return new TIndexManagerDlg(nullptr); }, nullptr},
      {"TInputTextDlg", [] { return new TInputTextDlg(nullptr); }, nullptr},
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

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.LayOutInstallation(); }
  std::unique_ptr<TForm> Open(const FormCase& c) {
    std::unique_ptr<TForm> f(c.make());
    f->Show();
    return f;
  }
  kwin::testing::TempTree tree;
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
        // A formula being typed keeps its Esc, so a stray key loses nothing typed.
        if (auto* m = dynamic_cast<TMemo*>(w); m && !m->ReadOnly() && m->WantReturns) continue;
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
