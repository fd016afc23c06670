// The page control of the terminal's look: the tab control's flat tabs and page frame, with
// white inactive tabs and captions written from the tab's corner.
#pragma once

#include "platform/vcl/tabs.h"

class TXPPageControl : public TPageControl {
 public:
  explicit TXPPageControl(TComponent* AOwner);
  void WndProc(TMessage& Message) override;

 protected:
  void OnPaint(HDC dc);
};

void RegisterXPPageControl();
