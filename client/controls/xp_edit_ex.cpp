/*
 * Intercepts keys, characters, the wheel and focus loss before TXPEdit sees them. Arrow keys and
 * characters refused in digits-only mode end here; other messages continue to the base class, even
 * after an event has been raised.
 */
#include "client/controls/xp_edit_ex.h"

#include "client/controls/control_pack.h"

void TXPEditEx::CreateParams(TCreateParams& Params) {
  TXPEdit::CreateParams(Params);
  if (alignment_ == taRightJustify) Params.Style |= ES_RIGHT;
  if (alignment_ == taCenter) Params.Style |= ES_CENTER;
}

void TXPEditEx::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  if (HandleAllocated()) {
    // The text is read before the old window goes and set again on the new one.
    AnsiString text = Text();
    RecreateWnd();
    SetText(text);
  }
}

void TXPEditEx::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      UINT post = 0;
      switch (Message.WParam) {
        case VK_UP: post = UM_EDITEX_UP; break;
        case VK_DOWN: post = UM_EDITEX_DOWN; break;
        case VK_RIGHT: post = UM_EDITEX_RIGHT; break;
        case VK_LEFT: post = UM_EDITEX_LEFT; break;
        default: break;
      }
      if (post) {
        // Posted, not sent, so the parent reacts after this key is done with; returning early
        // keeps the caret in place.
        PostMessageA(GetParent(Handle()), post, reinterpret_cast<WPARAM>(Handle()), 0);
        Message.Result = 0;
        return;
      }
      if (Message.WParam == VK_RETURN && OnAccept) OnAccept(this);
      break;
    }
    case WM_KILLFOCUS:
      if (OnAccept) OnAccept(this);
      break;
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(Message.WParam);
      // Checked before the digit filter, so Esc cancels in digits-only mode too and is then
      // dropped.
      if (c == 27 && OnCancel) OnCancel(this);
      if (numberOnly_ && c != '\b' && !(c >= '0' && c <= '9')) {
        Message.Result = 0;
        return;
      }
      break;
    }
    case WM_MOUSEWHEEL: {
      // The delta is signed: a high word of 0xFF88 is -120 and posts UM_EDITEX_LEFT.
      auto delta = static_cast<short>(HIWORD(Message.WParam));
      if (delta != 0) {
        PostMessageA(GetParent(Handle()), delta < 0 ? UM_EDITEX_LEFT : UM_EDITEX_RIGHT,
                     reinterpret_cast<WPARAM>(Handle()), 0);
      }
      break;
    }
    default:
      break;
  }
  TXPEdit::WndProc(Message);
}

void RegisterXPEditEx() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPEditEx"}); }
