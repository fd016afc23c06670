// A radio button drawn as a push button, pressed while checked: the tab-like selectors.
#pragma once

#include "client/controls/xp_button.h"
#include "platform/vcl/stdctrls.h"

class TXPPushRadioButton : public TRadioButton {
 public:
  explicit TXPPushRadioButton(TComponent* AOwner) : TRadioButton(AOwner) {}
  TDrawCaptionEvent OnDrawCaption;

  bool Hot() const { return state_.Hot; }
  bool Pressed() const { return state_.Pressed; }

  void WndProc(TMessage& Message) override;

 protected:
  void DrawCaption(HDC dc);
  void OnPaint(HDC dc);
  void CreateHandleDone() override;

 private:
  xpc::HoverPress state_;
};

void RegisterXPPushRadioButton();
