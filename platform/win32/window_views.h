// What the layer-drawn list view, header and tree view share: the classic colours, cached
// brushes and pens, notifications to the parent, text metrics and the scroll bars the views
// draw inside their client area (not part of any public header).
#pragma once

#include <string>

#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"

namespace kwin::views {

// The classic scheme, as the VCL layer's system colours answer it.
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kWindowText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(10, 36, 106);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kBtnFace = RGB(212, 208, 200);
constexpr COLORREF kBtnShadow = RGB(128, 128, 128);
constexpr COLORREF kBtnHighlight = RGB(255, 255, 255);
constexpr COLORREF kDarkShadow = RGB(64, 64, 64);
constexpr COLORREF kTrack = RGB(236, 234, 230);
constexpr int kScrollBarSize = 16;

void Fill(HDC dc, const RECT& r, COLORREF colour);
// A 1-pixel line from (x1, y1) to (x2, y2), the end point not drawn.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
// A raised (or, pressed, sunken) 2-pixel button edge inside r.
void Edge(HDC dc, const RECT& r, bool pressed);
// The dotted focus frame inside r.
void FocusFrame(HDC dc, const RECT& r);
// Single-line text, vertically centred, end ellipsis, no prefixes; align DT_LEFT/CENTER/RIGHT.
void Text(HDC dc, const std::string& gbk, RECT r, UINT align, COLORREF colour);
// Line height of the font (the system font for NULL).
int TextHeight(HFONT font);
int TextWidth(HFONT font, const std::string& gbk);

// Sends WM_NOTIFY with the control id to the window's parent; 0 without a parent.
LRESULT Notify(HWND hwnd, UINT code, NMHDR* hdr);

// A scroll bar drawn by a view: positions 0..max, `page` of them visible.
struct ScrollBar {
  bool vertical = true;
  bool shown = false;
  RECT r{};
  int pos = 0, max = 0, page = 1;
};
enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };
void DrawScrollBar(HDC dc, const ScrollBar& bar, bool flat);
ScrollPart HitScrollBar(const ScrollBar& bar, POINT p);
// The thumb's offset from the start of the track and its length.
void ThumbSpan(const ScrollBar& bar, int* offset, int* length);
// The position for a thumb whose start lies at `offset` from the start of the bar.
int PositionForThumb(const ScrollBar& bar, int offset);
// The SB_* code of a click on the part.
int ScrollCode(ScrollPart part);

// Copies text into a caller's buffer of `size` bytes (cut, NUL-terminated); returns the length copied.
int CopyText(const std::string& text, LPSTR buffer, int size);

}  // namespace kwin::views
