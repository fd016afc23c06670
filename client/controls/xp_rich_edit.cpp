/*
 * Applies the flat frame at creation and again after each WM_NCPAINT; both steps test BorderStyle,
 * so a borderless edit gets neither.
 */
#include "client/controls/xp_rich_edit.h"

#include "client/controls/control_pack.h"

void TXPRichEdit::CreateParams(TCreateParams& Params) {
  TRichEdit::CreateParams(Params);
  if (BorderStyle() != bsNone) xpc::FlatFrameParams(Params);
}

void TXPRichEdit::WndProc(TMessage& Message) {
  TRichEdit::WndProc(Message);
  if (Message.Msg == WM_NCPAINT && BorderStyle() != bsNone) xpc::PaintFlatFrame(Handle());
}

void RegisterXPRichEdit() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPRichEdit"}); }
