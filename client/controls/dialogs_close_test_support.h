// The walk every room's dialog test makes: each dialog closes with Esc from whichever of its
// controls has the keys, has a close control of its own that closes it, and opens where it belongs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/text.h"

namespace dialogs_close_testing {

// Where a form opens: over the middle of the main form, the screen's centre (the crash report,
// which must show whatever state the main form is in), or a place of its own that its own test holds.
enum class Placement { kMainForm, kScreen, kOwn };

struct FormCase {
  const char* name;
  std::function<TForm*()> make;
  // The form's own close control where it is no button: a menu command, a painted ×.
  std::function<void(TForm*)> close = nullptr;
  // False for a popup of typed keys, which a choice or Esc ends, as a menu is.
  bool hasCloseControl = true;
  Placement placement = Placement::kMainForm;
};

// The windowed controls under the form, depth first.
inline void WinControls(TWinControl* parent, std::vector<TWinControl*>& out) {
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
      out.push_back(w);
      WinControls(w, out);
    }
}

// Hidden, or a modal result given that ends the modal loop.
inline bool Closed(TForm* f) { return !f->Visible() || f->ModalResult() != mrNone; }

// The rank of a GBK caption as a close button: 关闭 first, then 取消, then a 确定 that closes
// when nothing stands against it; -1 for none of these. (Bytes, so that any source charset reads
// them alike.)
inline int CloseRank(const std::string& gbk) {
  return gbk == "\xb9\xd8\xb1\xd5" ? 0 : gbk == "\xc8\xa1\xcf\xfb" ? 1 : gbk == "\xc8\xb7\xb6\xa8" ? 2 : -1;
}

inline std::unique_ptr<TForm> Open(const FormCase& c) {
  std::unique_ptr<TForm> f(c.make());
  f->Show();
  return f;
}

// keepsEsc names the controls whose Esc is their own (a text being typed).
inline void ExpectEscapeClosesFromEveryControl(const std::vector<FormCase>& forms,
                                               const std::function<bool(TWinControl*)>& keepsEsc = nullptr) {
  for (const FormCase& c : forms) {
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
        if (keepsEsc && keepsEsc(w)) continue;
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

inline void ExpectACloseControlThatCloses(const std::vector<FormCase>& forms) {
  for (const FormCase& c : forms) {
    SCOPED_TRACE(c.name);
    if (!c.hasCloseControl) continue;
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

// The main form fills the screen's lower right quarter, well away from its centre, so that a dialog centred on the screen
// cannot pass for one centred on the main form.
inline void ExpectEachOpensWhereItBelongs(const std::vector<FormCase>& forms) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  ASSERT_EQ(Application->MainForm(), main);
  std::unique_ptr<TForm> owned(main);
  const TRect screen = kvcl::ScreenRect(false);
  main->SetBounds(screen.left + screen.Width() / 2, screen.top + screen.Height() / 2, screen.Width() / 2,
                  screen.Height() / 2);
  main->Show();
  const int mainX = main->Left() + main->Width() / 2, mainY = main->Top() + main->Height() / 2;
  const int screenX = screen.left + screen.Width() / 2, screenY = screen.top + screen.Height() / 2;
  ASSERT_GT(std::abs(mainX - screenX) + std::abs(mainY - screenY), 100);
  for (const FormCase& c : forms) {
    if (c.placement == Placement::kOwn) continue;
    SCOPED_TRACE(c.name);
    auto f = Open(c);
    const bool over = c.placement == Placement::kMainForm;
    // Halves round down on either side, so a pixel of difference is the same centre.
    EXPECT_NEAR(f->Left() + f->Width() / 2, over ? mainX : screenX, 1);
    EXPECT_NEAR(f->Top() + f->Height() / 2, over ? mainY : screenY, 1);
  }
}

}  // namespace dialogs_close_testing
