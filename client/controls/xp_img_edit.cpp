/*
 * Paints a memo box wholly by itself: WM_PAINT goes to OnPaint, which picks a picture by state,
 * and DrawImage then has DrawCaption lay the text, mask and selection over it. The inherited memo
 * still holds the text and the selection, which DrawCaption reads back at each paint. Two flags
 * carry the state: hot_ follows the mouse messages and editing_ the focus. Setters and state
 * changes store their value first and repaint afterwards, so the paint sees the new state.
 */
#include "client/controls/xp_img_edit.h"

#include <algorithm>
#include <string>

#include "platform/win32/gdi.h"
#include "platform/win32/text.h"

namespace {
// The byte length of the GBK character at s[i].
int CharBytes(const std::string& s, size_t i) {
  // A lead byte in the last position counts as one byte, so a cut character cannot carry the loop
  // in Mask past the end.
  return IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The text as shown: every character (one or two bytes) becomes the mask, and a byte offset of
// the text becomes the matching offset of what is shown.
struct Shown {
  std::string text;
  std::vector<int> offset;  // by byte offset of the text, size() + 1 entries
};
// For a one-byte, a two-byte and a one-byte character with mask '*', the text is "***" and the
// offsets are 0, 1, 1, 2, 3. Both bytes of the wide character map to the start of its mask, and
// the extra last entry lets a selection end at the end of the text. A zero mask copies the
// characters, so the offsets become 0, 1, 1, 3, 4.
Shown Mask(const std::string& s, char mask) {
  Shown r;
  r.offset.assign(s.size() + 1, 0);
  size_t i = 0;
  while (i < s.size()) {
    int n = CharBytes(s, i);
    for (int k = 0; k < n; ++k) r.offset[i + k] = static_cast<int>(r.text.size());
    if (mask) {
      r.text += mask;
    } else {
      r.text.append(s, i, n);
    }
    i += n;
  }
  r.offset[s.size()] = static_cast<int>(r.text.size());
  return r;
}
}  // namespace

TXPImgEdit::TXPImgEdit(TComponent* AOwner) : TMemo(AOwner), images_(this) {}

TXPImgEdit::~TXPImgEdit() = default;

void TXPImgEdit::CreateParams(TCreateParams& Params) {
  // After the inherited parameters, or the memo's border would bring its edge back.
  TMemo::CreateParams(Params);
  Params.ExStyle |= WS_EX_TRANSPARENT;
  Params.ExStyle &= ~DWORD{WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                          WS_EX_STATICEDGE};
}

void TXPImgEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TMemo::Notification(AComponent, Operation);
  images_.Notification(AComponent, Operation);
}

void TXPImgEdit::SetImages(TImageList* list) {
  images_.SetImages(list);
  xpc::RepaintNow(HandleAllocated() ? Handle() : nullptr);
}

// The window is passed on only once it exists, so these properties can be set before it is made.
#define XP_IMG_SETTER(Name, field, type) \
  void TXPImgEdit::Set##Name(type v) {   \
    field = v;                            \
    xpc::RepaintNow(HandleAllocated() ? Handle() : nullptr); \
  }
XP_IMG_SETTER(ImageNormal, imageNormal_, int)
XP_IMG_SETTER(ImageHover, imageHover_, int)
XP_IMG_SETTER(ImageDisable, imageDisable_, int)
XP_IMG_SETTER(ImageEditting, imageEditting_, int)
XP_IMG_SETTER(ClientRectLeft, clientRectLeft_, int)
XP_IMG_SETTER(ClientRectTop, clientRectTop_, int)
XP_IMG_SETTER(PasswordChar, maskChar_, char)
XP_IMG_SETTER(HighlightTextColor, highlightText_, TColor)
XP_IMG_SETTER(HighlightBKColor, highlightBk_, TColor)
#undef XP_IMG_SETTER

void TXPImgEdit::Change() {
  TMemo::Change();
  if (HandleAllocated()) {
    // The mask and its offsets are rebuilt from the text at each paint, so an immediate repaint is
    // enough to show an edit.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  }
}

void TXPImgEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      Message.Result = xpc::PaintBetween(Handle(), [&](HDC dc) { OnPaint(dc); });
      return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
      // The system's own text drawing must leave the picture visible.
      SetBkMode(reinterpret_cast<HDC>(Message.WParam), TRANSPARENT);
      Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      return;
    default:
      break;
  }
  // The memo handles focus and mouse messages first, so OnEnter and OnExit handlers run after its
  // own focus work.
  TMemo::WndProc(Message);
  switch (Message.Msg) {
    case WM_SETFOCUS: OnFocusChange(true); break;
    case WM_KILLFOCUS: OnFocusChange(false); break;
    case WM_MOUSEMOVE: OnMouseMoveI(); break;
    case WM_MOUSELEAVE: OnMouseLeaveI(); break;
    default: break;
  }
}

void TXPImgEdit::OnPaint(HDC dc) {
  // The order decides between overlapping states: a focused box under the mouse shows the editing
  // picture, and a disabled one shows neither that nor the hot one.
  if (!Enabled()) {
    DrawDisabled(dc);
  } else if (editing_) {
    DrawEditting(dc);
  } else if (hot_) {
    DrawHot(dc);
  } else {
    DrawNormal(dc);
  }
}

void TXPImgEdit::DrawNormal(HDC dc) { DrawImage(dc, imageNormal_); }
void TXPImgEdit::DrawHot(HDC dc) { DrawImage(dc, imageHover_); }
void TXPImgEdit::DrawDisabled(HDC dc) { DrawImage(dc, imageDisable_); }
void TXPImgEdit::DrawEditting(HDC dc) { DrawImage(dc, imageEditting_); }

void TXPImgEdit::DrawImage(HDC dc, int index) {
  TImageList* list = Images();
  // Without an image list nothing is painted, neither the caption nor the focus check at its end.
  if (!list) return;
  // The canvas borrows the DC for this one call and lets go of it before the paint ends.
  canvas_.SetHandle(dc);
  list->Draw(&canvas_, 0, 0, index, true);
  canvas_.SetHandle(nullptr);
  DrawCaption(dc);
}

void TXPImgEdit::DrawCaption(HDC dc) {
  HWND hwnd = Handle();
  RECT area;
  GetClientRect(hwnd, &area);
  area.left += clientRectLeft_;
  area.right += clientRectLeft_;
  area.top += clientRectTop_;
  area.bottom += clientRectTop_;
  if (area.right > area.left && area.bottom > area.top) {
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldText =
        SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : xpc::kDisabledText);
    COLORREF oldBk = GetBkColor(dc);

    std::string text = Text().c_str();
    Shown shown = Mask(text, maskChar_);
    RECT r = area;
    // With clientRectLeft_ at 10 the text starts at x = 12; the selection below adds the same 2.
    r.left += 2;
    // The layer's DrawTextA breaks lines at line feeds only; the box holds one line.
    DrawTextA(dc, shown.text.c_str(), static_cast<int>(shown.text.size()), &r,
              DT_LEFT | DT_NOPREFIX);

    DWORD selStart = 0, selEnd = 0;
    SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                 reinterpret_cast<LPARAM>(&selEnd));
    // Clamping both ends to the text's size keeps them valid indexes into the offsets, which have
    // size() + 1 entries.
    size_t from = std::min<size_t>(std::min(selStart, selEnd), text.size());
    size_t to = std::min<size_t>(std::max(selStart, selEnd), text.size());
    int a = shown.offset[from], b = shown.offset[to];
    // Selecting bytes 1 to 3 of the masked example at Mask gives a = 1 and b = 2, so one mask
    // character is drawn again in the highlight colours. An empty selection gives a == b and draws
    // nothing.
    if (b > a) {
      SIZE before{0, 0};
      GetTextExtentPoint32A(dc, shown.text.c_str(), a, &before);
      SetBkMode(dc, OPAQUE);
      SetTextColor(dc, xpc::ToRGB(highlightText_));
      SetBkColor(dc, xpc::ToRGB(highlightBk_));
      // Same start as the text above, so the selection lies exactly over its characters.
      RECT s = area;
      s.left += 2 + before.cx;
      DrawTextA(dc, shown.text.c_str() + a, b - a, &s, DT_LEFT | DT_NOPREFIX);
    }
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
  }
  // Brings editing_ in line with the real focus; a difference invalidates the box, so a later
  // paint shows the right picture.
  OnFocusChange(GetFocus() == hwnd);
}

void TXPImgEdit::OnFocusChange(bool focused) {
  if (focused && !editing_) {
    // The flag changes before the event, so a paint started by the handler finds the state settled
    // and does not raise the event again.
    editing_ = true;
    if (OnEnter) OnEnter(this);
    Invalidate();
  } else if (!focused && editing_) {
    editing_ = false;
    if (OnExit) OnExit(this);
    // DrawCaption paints a selection whether or not the box has the focus, so it is dropped here.
    SetSelLength(0);
    Invalidate();
  }
}

void TXPImgEdit::OnMouseMoveI() {
  if (hot_) return;
  hot_ = true;
  // The leave message that clears hot_ has to be asked for, once per entry of the mouse.
  xpc::TrackLeave(Handle());
  xpc::RepaintNow(Handle());
}

void TXPImgEdit::OnMouseLeaveI() {
  if (!hot_) return;
  hot_ = false;
  xpc::RepaintNow(Handle());
}

void RegisterXPImgEdit() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPImgEdit"}); }
