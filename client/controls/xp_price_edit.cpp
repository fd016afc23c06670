/*
 * Filters typed characters before the edit sees them and paints the flat frame after the base
 * class has handled WM_NCPAINT.
 */
#include "client/controls/xp_price_edit.h"

#include <cstring>

#include "client/controls/control_pack.h"

bool TXPPriceEdit::Accepts(unsigned char c) {
  // Backspace arrives as WM_CHAR too, so it has to be let through.
  if ((c >= '0' && c <= '9') || c == '\b') return true;
  if (c == '.') {
    char text[64] = {};
    GetWindowTextA(Handle(), text, sizeof text);
    // A selected point still counts as present, so typing a point over it is refused.
    return std::strchr(text, '.') == nullptr;
  }
  // Only at the very start with nothing selected: a sign never lands inside a number.
  if (c == '-') return SendMessageA(Handle(), EM_GETSEL, 0, 0) == 0;
  return false;
}

void TXPPriceEdit::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CHAR && !Accepts(static_cast<unsigned char>(Message.WParam))) {
    Message.Result = 0;
    return;
  }
  TEdit::WndProc(Message);
  if (Message.Msg == WM_NCPAINT) xpc::PaintEditFrame(Handle(), Color());
}

void RegisterXPPriceEdit() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPPriceEdit"}); }
