#include "platform/win32/window_views.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/win32/messages.h"

namespace kwin::views {

namespace {

// GDI objects by colour, kept for the life of the process (a view uses a handful of colours).
HBRUSH BrushOf(COLORREF c) {
  static std::unordered_map<COLORREF, HBRUSH> brushes;
  if (brushes.size() > 256) {
    for (auto& [k, b] : brushes) DeleteObject(b);
    brushes.clear();
  }
  HBRUSH& b = brushes[c];
  if (!b) b = CreateSolidBrush(c);
  return b;
}

HPEN PenOf(COLORREF c, int style = PS_SOLID) {
  static std::unordered_map<unsigned long long, HPEN> pens;
  if (pens.size() > 256) {
    for (auto& [k, p] : pens) DeleteObject(p);
    pens.clear();
  }
  HPEN& p = pens[(static_cast<unsigned long long>(style) << 32) | c];
  if (!p) p = CreatePen(style, 1, c);
  return p;
}

}  // namespace

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRect(dc, &r, BrushOf(colour));
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HGDIOBJ old = SelectObject(dc, PenOf(colour));
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
}

void Edge(HDC dc, const RECT& r, bool pressed) {
  if (pressed) {
    Line(dc, r.left, r.bottom - 1, r.left, r.top, kBtnShadow);
    Line(dc, r.left, r.top, r.right, r.top, kBtnShadow);
    Line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom, kBtnHighlight);
    Line(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1, kBtnHighlight);
    return;
  }
  Line(dc, r.left, r.bottom - 1, r.left, r.top, kBtnHighlight);
  Line(dc, r.left, r.top, r.right - 1, r.top, kBtnHighlight);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, kDarkShadow);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, kDarkShadow);
  Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, kBtnShadow);
  Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, kBtnShadow);
}

void FocusFrame(HDC dc, const RECT& r) {
  HGDIOBJ pen = SelectObject(dc, PenOf(kWindowText, PS_DOT));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  int mode = SetBkMode(dc, TRANSPARENT);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SetBkMode(dc, mode);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
}

void Text(HDC dc, const std::string& gbk, RECT r, UINT align, COLORREF colour) {
  if (gbk.empty() || r.right <= r.left) return;
  COLORREF old = SetTextColor(dc, colour);
  int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, gbk.c_str(), static_cast<int>(gbk.size()), &r,
            align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
}

namespace {
template <class F>
auto Measure(HFONT font, F f) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  auto r = f(dc);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return r;
}
}  // namespace

int TextHeight(HFONT font) {
  return Measure(font, [](HDC dc) {
    TEXTMETRICA tm{};
    return GetTextMetricsA(dc, &tm) ? static_cast<int>(tm.tmHeight) : 12;
  });
}

int TextWidth(HFONT font, const std::string& gbk) {
  return Measure(font, [&](HDC dc) {
    SIZE s{};
    GetTextExtentPoint32A(dc, gbk.c_str(), static_cast<int>(gbk.size()), &s);
    return static_cast<int>(s.cx);
  });
}

LRESULT Notify(HWND hwnd, UINT code, NMHDR* hdr) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(hwnd, GWLP_ID));
  hdr->code = code;
  return SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}

namespace {
int Length(const ScrollBar& b) { return b.vertical ? b.r.bottom - b.r.top : b.r.right - b.r.left; }
int Button(const ScrollBar& b) { return std::min(kScrollBarSize, Length(b) / 2); }

void Arrow(HDC dc, const RECT& r, bool vertical, bool forward) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    // Apex first: it points towards the end the button scrolls to.
    int d = forward ? 1 - i : i - 2;
    int half = i;
    if (vertical) {
      Line(dc, cx - half, cy + d, cx + half + 1, cy + d, kWindowText);
    } else {
      Line(dc, cx + d, cy - half, cx + d, cy + half + 1, kWindowText);
    }
  }
}
}  // namespace

void ThumbSpan(const ScrollBar& b, int* offset, int* length) {
  int btn = Button(b), track = std::max(Length(b) - 2 * btn, 0);
  int total = b.max + b.page;
  int len = total > 0 ? track * b.page / total : track;
  len = std::clamp(len, std::min(8, track), track);
  int free = track - len;
  *length = len;
  *offset = btn + (b.max > 0 ? static_cast<int>(static_cast<long long>(free) * b.pos / b.max) : 0);
}

int PositionForThumb(const ScrollBar& b, int offset) {
  int btn = Button(b), start, len;
  ThumbSpan(b, &start, &len);
  int free = std::max(Length(b) - 2 * btn - len, 0);
  if (free == 0) return 0;
  int pos = static_cast<int>(static_cast<long long>(offset - btn) * b.max / free);
  return std::clamp(pos, 0, b.max);
}

void DrawScrollBar(HDC dc, const ScrollBar& b, bool flat) {
  if (!b.shown) return;
  Fill(dc, b.r, kTrack);
  int btn = Button(b), off, len;
  ThumbSpan(b, &off, &len);
  RECT first = b.r, last = b.r, thumb = b.r;
  if (b.vertical) {
    first.bottom = first.top + btn;
    last.top = last.bottom - btn;
    thumb.top = b.r.top + off;
    thumb.bottom = thumb.top + len;
  } else {
    first.right = first.left + btn;
    last.left = last.right - btn;
    thumb.left = b.r.left + off;
    thumb.right = thumb.left + len;
  }
  for (const RECT* r : {&first, &last, &thumb}) {
    if (r == &thumb && b.max <= 0) continue;
    Fill(dc, *r, kBtnFace);
    if (flat) {
      RECT f = *r;
      Line(dc, f.left, f.top, f.right - 1, f.top, kBtnShadow);
      Line(dc, f.right - 1, f.top, f.right - 1, f.bottom - 1, kBtnShadow);
      Line(dc, f.right - 1, f.bottom - 1, f.left, f.bottom - 1, kBtnShadow);
      Line(dc, f.left, f.bottom - 1, f.left, f.top, kBtnShadow);
    } else {
      Edge(dc, *r, false);
    }
  }
  Arrow(dc, first, b.vertical, false);
  Arrow(dc, last, b.vertical, true);
}

ScrollPart HitScrollBar(const ScrollBar& b, POINT p) {
  if (!b.shown || p.x < b.r.left || p.x >= b.r.right || p.y < b.r.top || p.y >= b.r.bottom) {
    return ScrollPart::None;
  }
  int at = b.vertical ? p.y - b.r.top : p.x - b.r.left;
  int btn = Button(b), off, len;
  ThumbSpan(b, &off, &len);
  if (at < btn) return ScrollPart::LineUp;
  if (at >= Length(b) - btn) return ScrollPart::LineDown;
  if (b.max <= 0) return ScrollPart::None;
  if (at < off) return ScrollPart::PageUp;
  if (at >= off + len) return ScrollPart::PageDown;
  return ScrollPart::Thumb;
}

int ScrollCode(ScrollPart part) {
  switch (part) {
    case ScrollPart::LineUp: return SB_LINEUP;
    case ScrollPart::PageUp: return SB_PAGEUP;
    case ScrollPart::PageDown: return SB_PAGEDOWN;
    case ScrollPart::LineDown: return SB_LINEDOWN;
    case ScrollPart::Thumb: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}

int CopyText(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

}  // namespace kwin::views
