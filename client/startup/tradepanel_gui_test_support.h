// Window fixtures of the trading panel: the main form made with the program's wiring, as the
// wiring tests of every page need it.
#pragma once

#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tradepanel_testing {

// The main form with the production hooks and the trading panel's pages installed on it. Close()
// (or the end of its scope, even after a failed assertion) takes the pages and the form away and
// gives the hooks back, so a test can check what goes with the form.
class WiredMainForm {
 public:
  // A width of 0 leaves the form at the size it is made with.
  explicit WiredMainForm(int width = 0, int height = 0) : saved_(Hooks()) {
    Hooks() = ProductionHooks();
    Application->Initialize();
    form = new TMFrame(nullptr);
    MFrame = form;
    if (width > 0) form->SetBounds(0, 0, width, height);
    form->HandleNeeded();
    Hooks().installTradePanelProcs();
  }
  ~WiredMainForm() { Close(); }
  WiredMainForm(const WiredMainForm&) = delete;
  WiredMainForm& operator=(const WiredMainForm&) = delete;

  void Close() {
    if (!form) return;
    RemoveTradeLoginPage();
    SetTradeListViews(nullptr, nullptr, nullptr);
    delete form;
    form = nullptr;
    MFrame = nullptr;
    Hooks() = saved_;
    OrderInstrument = NoInstrument();
  }

  TMFrame* form = nullptr;

 private:
  const MFrameHooks saved_;
};

// The width in pixels of a text (GBK) in the control's own font, as its drawing measures it. A
// memory DC: the test platform has no screen DC. A text that cannot be measured fails the test,
// so that no width check passes by measuring nothing.
inline int TextWidthOf(TControl* control, const char* gbk) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, control->Font()->Handle());
  SIZE size{};
  const BOOL measured = GetTextExtentPoint32A(dc, gbk, static_cast<int>(std::strlen(gbk)), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(measured && (size.cx > 0 || !*gbk)) << "not measured: " << gbk;
  return size.cx;
}

}  // namespace tradepanel_testing
