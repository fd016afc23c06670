/*
 * Draws a radio button with the push button's faces. OwnerDrawButtonMessage gets each message
 * first and is given OnPaint for the drawing; what it does not take goes to TRadioButton and then
 * to state_, whose flags help choose the face.
 */
#include "client/controls/xp_push_radio_button.h"

void TXPPushRadioButton::DrawCaption(HDC dc) { xpc::DrawPushCaption(this, dc, OnDrawCaption); }

void TXPPushRadioButton::CreateHandleDone() {
  TRadioButton::CreateHandleDone();
  xpc::TakeOverDrawing(this);
}

void TXPPushRadioButton::OnPaint(HDC dc) {
  xpc::PaintBuffered(dc, Width(), Height(), [this](HDC target, bool) {
    // Checked ranks with pressed and above hot, so a checked button keeps its pressed face under
    // the mouse.
    xpc::PushLook look = !Enabled()                          ? xpc::PushLook::Disabled
                         : state_.Pressed || Checked()       ? xpc::PushLook::Pressed
                         : state_.Hot                        ? xpc::PushLook::Hot
                                                             : xpc::PushLook::Normal;
    RECT all{0, 0, Width(), Height()};
    xpc::FillWithParentBrush(Handle(), target, all);
    xpc::DrawPushLook(target, Width(), Height(), look, nullptr);
    DrawCaption(target);
  });
}

void TXPPushRadioButton::WndProc(TMessage& m) {
  xpc::OwnerDrawNotices notices;
  notices.changed = true;
  notices.tabStop = true;
  if (xpc::OwnerDrawButtonMessage(this, m, notices, [this](HDC dc) { OnPaint(dc); })) return;
  TRadioButton::WndProc(m);
  state_.Handle(this, m);
}

void RegisterXPPushRadioButton() {
  xpc::RegisterComponents(xpc::kPalettePage, {"TXPPushRadioButton"});
}
