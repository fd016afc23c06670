/*
 * Gives a list box a flat frame and passes owner drawing and scroll messages to its events, the
 * scroll events after the inherited handling.
 */
#include "client/controls/xp_list_box.h"

#include "client/controls/control_pack.h"

void TXPListBox::CreateParams(TCreateParams& Params) {
  TListBox::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPListBox::WndProc(TMessage& Message) {
  if ((Message.Msg == WM_DRAWITEM || Message.Msg == CN_DRAWITEM) && Style() != lbStandard &&
      OnDrawItem2) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
    if (dis && dis->CtlType == ODT_LISTBOX && dis->hwndItem == Handle()) {
      // Windows uses item number -1 for an empty list, and the cast hands it on as Index -1.
      OnDrawItem2(this, dis->hDC, static_cast<int>(dis->itemID), TRect(dis->rcItem),
                  OwnerDrawState(dis->itemState));
    }
    // Answered even when the record did not match, so the inherited OnDrawItem does not run as
    // well.
    Message.Result = 1;
    return;
  }
  TListBox::WndProc(Message);
  switch (Message.Msg) {
    case WM_NCPAINT:
      // Comes after the inherited painting, which would otherwise cover the frame.
      xpc::PaintFlatFrame(Handle());
      break;
    case WM_HSCROLL:
      if (OnHScroll) OnHScroll(this, LOWORD(Message.WParam), HIWORD(Message.WParam));
      break;
    case WM_VSCROLL:
      if (OnVScroll) OnVScroll(this, LOWORD(Message.WParam), HIWORD(Message.WParam));
      break;
    default:
      break;
  }
}

void RegisterXPListBox() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPListBox"}); }
