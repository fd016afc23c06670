// The tab control of the terminal's look: tabs and page frame painted by the control itself,
// light and flat, with orange accents on the selected and the hovered tab. TabClicking says
// which tab the left button went down on, so OnChanging can tell where the user is going.
#pragma once

#include <functional>

#include "platform/vcl/tabs.h"

class TXPTabControl : public TTabControl {
 public:
  explicit TXPTabControl(TComponent* AOwner);
  void WndProc(TMessage& Message) override;

  // -1 until the first press on a tab.
  int TabClicking() const { return fGetTabClicking(); }
  int fGetTabClicking() const { return tabClicking_; }

 protected:
  void OnPaint(HDC dc);

 private:
  int tabClicking_ = -1;
};

namespace xpc {

// Mix(P, T, n, d) of the tab looks, channel by channel.
COLORREF MixColour(COLORREF p, COLORREF t, int n, int d);

// The page control takes the tab control's look with white inactive tabs and captions written
// from their top-left corner instead of centred.
enum class TabLook { TabControl, PageControl };
void PaintFlatTabs(TCustomTabControl* control, HDC dc, TabLook look,
                   const std::function<AnsiString(int)>& caption);

}  // namespace xpc

void RegisterXPTabControl();
