// --form child-gaps: a parent that paints coloured rings in the gaps between four child windows,
// the children made as a page makes its panes (forms turned into child windows of the parent).
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

class TChildGapsForm : public TForm {
 public:
  explicit TChildGapsForm(TComponent* owner) : TForm(owner) {
    SetCaption("child-gaps");
    SetBounds(40, 40, 420, 320);
    SetColor(clBlack);
    OnPaint = [this](TObject*) { PaintRings(); };
    OnResize = [this](TObject*) {
      PlaceChildren();
      Invalidate();
    };
  }
  void MakeChildren() {
    static const TColor faces[4] = {clSilver, clGray, clTeal, clOlive};
    for (int i = 0; i < 4; ++i) {
      auto* c = new TForm(this);
      c->SetBorderStyle(bsNone);
      c->SetColor(faces[i]);
      HWND h = c->Handle();
      SetWindowLongPtrA(h, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
      ::SetParent(h, Handle());
      children_[i] = c;
    }
    PlaceChildren();
  }

 private:
  // The four quarters of the client area, as the nodes of a two-by-two page.
  TRect Quarter(int i) {
    TRect r = ClientRect();
    int w = r.Width() / 2, h = r.Height() / 2;
    int x = i % 2 ? w : 0, y = i / 2 ? h : 0;
    return TRect(x, y, i % 2 ? r.Width() : w, i / 2 ? r.Height() : h);
  }
  void PlaceChildren() {
    for (int i = 0; i < 4; ++i) {
      if (!children_[i]) continue;
      TRect q = Quarter(i);
      SetWindowPos(children_[i]->Handle(), nullptr, q.left + 2, q.top + 2,
                   std::max(0, q.Width() - 5), std::max(0, q.Height() - 5),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(children_[i]->Handle(), SW_SHOWNA);
    }
  }
  void Ring(HDC dc, const TRect& q, int inset, COLORREF colour) {
    RECT r{q.left + inset, q.top + inset, q.right - 1 - inset, q.bottom - 1 - inset};
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
  }
  void PaintRings() {
    static const COLORREF outer[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                      RGB(255, 255, 0)};
    HDC dc = Canvas()->Handle();
    RECT all = ClientRect();
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, black);
    DeleteObject(black);
    for (int i = 0; i < 4; ++i) {
      Ring(dc, Quarter(i), 0, outer[i]);
      Ring(dc, Quarter(i), 1, RGB(255, 255, 255));
    }
  }
  TForm* children_[4] = {};
};

}  // namespace

TForm* CreateChildGapsGallery() {
  auto* form = new TChildGapsForm(Application);
  form->MakeChildren();
  return form;
}
