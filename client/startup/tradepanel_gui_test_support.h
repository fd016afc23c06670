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

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/testing_qt/window_testing.h"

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

// The contrast ratio of two colours as the accessibility guidelines reckon it (1 to 21; text
// wants 4.5 at least).
inline double ContrastRatio(COLORREF a, COLORREF b) {
  auto luminance = [](COLORREF c) {
    auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a grabbed rectangle that stands out most from its background colour: the text
// drawn on it.
inline COLORREF MostContrastingIn(const ktest::Image& image, int left, int top, int right, int bottom,
                                  COLORREF background) {
  COLORREF best = background;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (ContrastRatio(image.At(x, y), background) > ContrastRatio(best, background)) best = image.At(x, y);
  return best;
}

}  // namespace tradepanel_testing
