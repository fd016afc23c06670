/*
 * Adds the flat frame in two steps: the creation parameters are adjusted, then the frame is
 * painted on every WM_NCPAINT.
 */
#include "client/controls/xp_tree_view.h"

#include "client/controls/control_pack.h"

void TXPTreeView::CreateParams(TCreateParams& Params) {
  TTreeView::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPTreeView::WndProc(TMessage& Message) {
  TTreeView::WndProc(Message);
  // Comes after the base class, whose own non-client painting would otherwise cover the frame.
  if (Message.Msg == WM_NCPAINT) xpc::PaintFlatFrame(Handle());
}

void RegisterXPTreeView() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPTreeView"}); }
