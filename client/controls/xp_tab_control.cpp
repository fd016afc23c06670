/*
 * Paints flat tabs and the page under them with plain GDI calls. PaintFlatTabs serves both this
 * control and the page control: TabLook picks the inactive face and the caption style, and a
 * callback supplies the captions. It works from back to front, strip and page frame first, then
 * the unselected tabs, then the selected one. Soft corners come from single pixels mixed with the
 * parent's colour by MixColour, set after the lines they soften. WndProc answers painting and
 * erasing itself and passes the rest to TTabControl.
 */
#include "client/controls/xp_tab_control.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

namespace {

constexpr COLORREF kPageFrame = RGB(145, 155, 156);
constexpr COLORREF kTabOutline = RGB(145, 167, 180);
constexpr COLORREF kOrangeEdge = RGB(230, 139, 44);
constexpr COLORREF kOrangeBand = RGB(255, 199, 60);
constexpr COLORREF kOrangeInner = RGB(249, 185, 56);
constexpr COLORREF kPlainInner = RGB(227, 233, 236);
constexpr COLORREF kInactiveFace = RGB(235, 235, 235);
constexpr COLORREF kCaption = RGB(101, 101, 101);
constexpr COLORREF kWhite = RGB(255, 255, 255);

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FrameRect(dc, &rc, brush);
  DeleteObject(brush);
}

// A 1-pixel solid line without its end point.
void Line(HDC dc, COLORREF c, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

struct Px {
  int x, y;
};

void Pixels(HDC dc, std::initializer_list<Px> points, COLORREF c) {
  for (const Px& p : points) SetPixel(dc, p.x, p.y, c);
}

void Text(HDC dc, const AnsiString& s, RECT r, COLORREF c, bool centred) {
  SetTextColor(dc, c);
  if (centred) {
    DrawTextA(dc, s.c_str(), s.Length(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    TextOutA(dc, r.left, r.top, s.c_str(), s.Length());
  }
}

}  // namespace

namespace xpc {

// n/d is the distance from the smaller channel value to the larger, whichever colour holds it: 145
// and 255 at 2/3 give 145 + 2 * 110 / 3 = 218 in either order.
COLORREF MixColour(COLORREF p, COLORREF t, int n, int d) {
  auto mix = [n, d](int c, int u) { return c <= u ? c + n * (u - c) / d : u + n * (c - u) / d; };
  return RGB(mix(GetRValue(p), GetRValue(t)), mix(GetGValue(p), GetGValue(t)),
             mix(GetBValue(p), GetBValue(t)));
}

void PaintFlatTabs(TCustomTabControl* control, HDC dc, TabLook look,
                   const std::function<AnsiString(int)>& caption) {
  HWND hwnd = control->Handle();
  RECT client;
  GetClientRect(hwnd, &client);
  int W = client.right, H = client.bottom;
  TWinControl* parent = control->Parent();
  COLORREF P = ColorToRGB(parent ? parent->Color() : control->Color());
  int count = control->TabCount();
  // Without tabs there is no first tab to take the strip's height from, so the whole area gets the
  // parent's colour.
  if (count == 0) {
    Fill(dc, 0, 0, W, H, P);
    return;
  }
  bool page = look == TabLook::PageControl;
  int B0 = control->TabRect(0).bottom;
  Fill(dc, 0, 0, W, B0, P);
  // FrameRect excludes the right and bottom coordinates, so the frame ends at W - 3 and H - 3 and
  // leaves two pixels for the shadow lines below.
  Frame(dc, 0, B0, W - 2, H - 2, kPageFrame);
  // On a white parent the red channel runs from 145 in the frame through 218 in the inner line to
  // 238 in the outer, fading outwards.
  COLORREF outer = MixColour(P, kPageFrame, 17, 20), inner = MixColour(P, kPageFrame, 2, 3);
  Line(dc, outer, W - 1, B0, W - 1, H);
  Line(dc, outer, 0, H - 1, W, H - 1);
  Line(dc, inner, W - 2, B0, W - 2, H - 1);
  Line(dc, inner, 0, H - 2, W - 1, H - 2);
  Fill(dc, 1, B0 + 1, W - 3, H - 3, kWhite);

  HGDIOBJ oldFont = SelectObject(dc, control->Font()->Handle());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = GetTextColor(dc);
  POINT mouse{-1, -1};
  // Hover is not stored here; it is read from the cursor at each paint, so a tab's look changes
  // only when the control is repainted.
  GetCursorPos(&mouse);
  ScreenToClient(hwnd, &mouse);
  bool enabled = control->Enabled();
  COLORREF fontColour = enabled ? ColorToRGB(control->Font()->Color()) : kDisabledText;
  int selected = control->TabIndex();

  for (int i = 0; i < count; ++i) {
    if (i == selected) continue;
    TRect tr = control->TabRect(i);
    int L = tr.left, T = tr.top, R = tr.right, B = tr.bottom;
    Fill(dc, L + 1, T + 2, R - 2, B, page ? kWhite : kInactiveFace);
    bool hot = tr.Contains(TPoint(mouse.x, mouse.y));
    COLORREF toward = hot ? kOrangeEdge : kTabOutline;
    Line(dc, kTabOutline, L, B - 1, L, T + 1);
    Line(dc, hot ? kOrangeEdge : kTabOutline, L, T + 1, R - 2, T + 1);
    Line(dc, kTabOutline, R - 2, T + 1, R - 2, B);
    if (hot) {
      Line(dc, kOrangeBand, L + 2, T + 3, R - 3, T + 3);
      Line(dc, kOrangeBand, L + 3, T + 2, R - 4, T + 2);
    }
    // Rounds both top corners: the corner pixel takes the parent's colour and the next two
    // diagonals are mixtures, so these must follow the lines they overwrite.
    Pixels(dc, {{L, T + 1}, {R - 2, T + 1}}, P);
    Pixels(dc, {{L + 1, T + 1}, {L, T + 2}, {R - 3, T + 1}, {R - 2, T + 2}},
           MixColour(P, toward, 2, 3));
    Pixels(dc, {{L + 2, T + 1}, {L + 1, T + 2}, {L, T + 3}, {R - 4, T + 1}, {R - 3, T + 2}, {R - 2, T + 3}},
           MixColour(P, toward, 1, 3));
    Pixels(dc, {{L + 2, T + 2}, {L + 1, T + 3}, {R - 4, T + 2}, {R - 3, T + 3}},
           hot ? kOrangeInner : kPlainInner);
    COLORREF text = page ? fontColour : (enabled ? kCaption : kDisabledText);
    Text(dc, caption(i), page ? RECT{L + 5, T + 4, R, B} : RECT{L, T, R, B}, text, !page);
  }

  if (selected >= 0 && selected < count) {
    TRect tr = control->TabRect(selected);
    // The selected tab grows two pixels to the left and one up, and its right line falls on
    // tr.right, so it has to be drawn last, over its neighbours.
    int left = tr.left - 2, top = tr.top - 1, right = tr.right, bottom = tr.bottom;
    // Reaches one row below the tab to wipe the page frame's top line there, so the tab opens into
    // the page.
    Fill(dc, left + 1, top + 3, right, bottom + 1, kWhite);
    Line(dc, kPageFrame, left, bottom - 1, left, top + 2);
    Line(dc, kPageFrame, right, top + 3, right, bottom);
    Line(dc, kOrangeBand, left + 2, top + 2, right - 1, top + 2);
    Line(dc, kOrangeBand, left + 3, top + 1, right - 2, top + 1);
    Line(dc, kOrangeEdge, left + 3, top, right - 2, top);
    Pixels(dc, {{left, top}, {right, top}}, P);
    Pixels(dc, {{left + 1, top}, {left, top + 1}, {right - 1, top}, {right, top + 1}},
           MixColour(P, kOrangeEdge, 2, 3));
    Pixels(dc, {{left + 2, top}, {left + 1, top + 1}, {left, top + 2}, {right - 2, top}, {right - 1, top + 1}, {right, top + 2}},
           MixColour(P, kOrangeEdge, 1, 3));
    Pixels(dc, {{left + 2, top + 1}, {left + 1, top + 2}, {right - 2, top + 1}, {right - 1, top + 2}},
           kOrangeInner);
    Text(dc, caption(selected), page ? RECT{left + 5, top + 3, right, bottom} : RECT{left, top, right, bottom},
         fontColour, !page);
  }
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

}  // namespace xpc

TXPTabControl::TXPTabControl(TComponent* AOwner) : TTabControl(AOwner) { SetColor(clWhite); }

void TXPTabControl::OnPaint(HDC dc) {
  xpc::PaintFlatTabs(this, dc, xpc::TabLook::TabControl,
                     [this](int i) { return tabs_->Strings(i); });
}

void TXPTabControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_LBUTTONDOWN: {
      TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      for (int i = 0; i < TabCount(); ++i) {
        if (TabRect(i).Contains(p)) {
          // Recorded before TTabControl handles the press; a press outside the tabs leaves the
          // former value.
          tabClicking_ = i;
          break;
        }
      }
      break;
    }
    default:
      break;
  }
  TTabControl::WndProc(m);
}

void RegisterXPTabControl() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPTabControl"}); }
