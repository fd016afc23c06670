/*
 * Cuts a strip off the right and bottom of a window, draws bars there and turns presses on them
 * into scroll messages. Set stores a range and reframes the window when a bar appears or goes; the
 * WM_NCCALCSIZE that follows records client_, from which painting and hit testing both work out
 * where the bars lie. A press holds pressedBar_ and pressedCode_ until the button is released or
 * the capture is lost. The stored position changes only in Set, so the receiver of a scroll
 * message has to call it for the thumb to stay moved.
 */
#include "platform/vcl/window_scroll.h"

#include <algorithm>

#include "platform/vcl/graphics.h"
#include "platform/win32/gdi.h"

namespace kvcl {

namespace {

constexpr int kMinThumb = 8;

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A raised button face: light top-left, dark bottom-right.
void Face(HDC dc, RECT r) {
  Fill(dc, r, GetSysColor(COLOR_BTNFACE));
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  // The shadow goes last, so it takes the two corners where it meets the highlight.
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
}

// A small filled arrow in the button, pointing by dir: 0 up, 1 down, 2 left, 3 right.
void Arrow(HDC dc, const RECT& r, int dir) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  COLORREF c = GetSysColor(COLOR_BTNTEXT);
  for (int i = 0; i < 4; ++i) {
    int half = i;
    // Up, i = 0 draws one pixel at cy - 2 and i = 3 seven pixels at cy + 1. Down, the tip is at cy
    // + 1 and the widest line at cy - 2, so both fill the same four rows.
    int step = dir == 0 || dir == 2 ? i - 2 : 1 - i;  // the tip first
    RECT line = dir < 2 ? RECT{cx - half, cy + step, cx + half + 1, cy + step + 1}
                        : RECT{cx + step, cy - half, cx + step + 1, cy + half + 1};
    Fill(dc, line, c);
  }
}

}  // namespace

// Neither bar covers the corner square between them; Paint fills it apart.
RECT WindowScrollBars::BarRect(int bar) const {
  if (bar == SB_VERT)
    return RECT{client_.right, client_.top, client_.right + kSize, client_.bottom};
  return RECT{client_.left, client_.bottom, client_.right, client_.bottom + kSize};
}

// The thumb takes the page's share of the track: range 0..99, page 10 and track 200 give 20. A
// page of 0 gives a square thumb.
int WindowScrollBars::ThumbLength(int bar, int track) const {
  const Bar& b = bars_[bar];
  int range = b.max - b.min + 1;
  if (range <= 0 || track <= 0) return 0;
  int len = b.page > 0 ? static_cast<int>(static_cast<long long>(track) * b.page / range) : kSize;
  // The inner min keeps the lower bound from passing the upper one on a track shorter than
  // kMinThumb.
  return std::clamp(len, std::min(kMinThumb, track), track);
}

int WindowScrollBars::ThumbOffsetAt(int bar, int track, int pos) const {
  const Bar& b = bars_[bar];
  // The last position shows the last page, so 0..99 with page 10 has a span of 90. With track 200
  // and thumb 20, position 45 lies at 180 * 45 / 90 = 90.
  int span = b.max - b.min + 1 - std::max(b.page, 1);
  if (span <= 0) return 0;
  int room = track - ThumbLength(bar, track);
  return static_cast<int>(static_cast<long long>(room) * (std::clamp(pos, b.min, b.min + span) - b.min) / span);
}

// The reverse of ThumbOffsetAt, with along counted from the bar's start, arrow button included.
// Half of room is added to round to the nearest position: with room 180 and span 90, along 106
// gives 45 and 107 gives 46.
int WindowScrollBars::PositionAt(int bar, int along) const {
  const Bar& b = bars_[bar];
  RECT r = BarRect(bar);
  int length = bar == SB_VERT ? r.bottom - r.top : r.right - r.left;
  int track = length - 2 * kSize;
  int room = track - ThumbLength(bar, track);
  int span = b.max - b.min + 1 - std::max(b.page, 1);
  if (room <= 0 || span <= 0) return b.min;
  int offset = std::clamp(along - kSize, 0, room);
  return b.min + static_cast<int>((static_cast<long long>(offset) * span + room / 2) / room);
}

void WindowScrollBars::Set(HWND hwnd, int bar, int min, int max, int page, int pos,
                           bool allowed) {
  Bar& b = bars_[bar];
  bool shown = allowed && max - min + 1 > page && page > 0;
  bool reframe = shown != b.shown;
  // Kept at 0 or more so that the clamp below has ordered bounds when the page is longer than the
  // range.
  int span = std::max(0, max - min + 1 - std::max(page, 1));
  b.min = min;
  b.max = max;
  b.page = page;
  b.pos = std::clamp(pos, min, min + span);
  b.allowed = allowed;
  b.shown = shown;
  if (!hwnd) return;
  // The new flags must be stored by now, since the reframe makes Handle read them in
  // WM_NCCALCSIZE.
  if (reframe) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else if (shown) {
    Paint(hwnd);
  }
}

void WindowScrollBars::Paint(HWND hwnd) {
  if (!bars_[0].shown && !bars_[1].shown) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!bars_[bar].shown) continue;
    RECT r = BarRect(bar);
    bool vert = bar == SB_VERT;
    int length = vert ? r.bottom - r.top : r.right - r.left;
    int track = length - 2 * kSize;
    Fill(dc, r, GetSysColor(COLOR_SCROLLBAR));
    RECT first = vert ? RECT{r.left, r.top, r.right, r.top + kSize}
                      : RECT{r.left, r.top, r.left + kSize, r.bottom};
    RECT last = vert ? RECT{r.left, r.bottom - kSize, r.right, r.bottom}
                     : RECT{r.right - kSize, r.top, r.right, r.bottom};
    Face(dc, first);
    Face(dc, last);
    Arrow(dc, first, vert ? 0 : 2);
    Arrow(dc, last, vert ? 1 : 3);
    if (track > 0) {
      int len = ThumbLength(bar, track);
      // During a drag the thumb follows the mouse through trackPos_, even if the receiver has not
      // called Set.
      int pos = pressedCode_ == SB_THUMBTRACK && pressedBar_ == bar ? trackPos_ : bars_[bar].pos;
      int off = ThumbOffsetAt(bar, track, pos);
      RECT thumb = vert ? RECT{r.left, r.top + kSize + off, r.right, r.top + kSize + off + len}
                        : RECT{r.left + kSize + off, r.top, r.left + kSize + off + len, r.bottom};
      Face(dc, thumb);
    }
  }
  if (bars_[0].shown && bars_[1].shown) {
    Fill(dc, RECT{client_.right, client_.bottom, client_.right + kSize, client_.bottom + kSize},
         GetSysColor(COLOR_BTNFACE));
  }
  ReleaseDC(hwnd, dc);
}

void WindowScrollBars::Send(HWND hwnd, int bar, int code, int pos) {
  SendMessageA(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
}

bool WindowScrollBars::Handle(HWND hwnd, TMessage& m, const std::function<void()>& inherited) {
  switch (m.Msg) {
    case WM_NCCALCSIZE: {
      RECT* r = m.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                         : reinterpret_cast<RECT*>(m.LParam);
      if (!r) return false;
      // Copied first, because inherited shrinks the same rectangle in place. A window from 100 to
      // 300 both ways with a 2-pixel frame and only the vertical bar gives client_ = {2, 2, 182,
      // 198}.
      RECT window = *r;
      inherited();
      if (bars_[SB_VERT].shown) r->right = std::max(r->left, r->right - kSize);
      if (bars_[SB_HORZ].shown) r->bottom = std::max(r->top, r->bottom - kSize);
      client_ = RECT{r->left - window.left, r->top - window.top, r->right - window.left,
                     r->bottom - window.top};
      return true;
    }
    case WM_NCPAINT:
      // The frame is drawn first so that it can't cover the bars.
      inherited();
      Paint(hwnd);
      return true;
    case WM_NCHITTEST: {
      RECT w;
      GetWindowRect(hwnd, &w);
      POINT p{GET_X_LPARAM(m.LParam) - w.left, GET_Y_LPARAM(m.LParam) - w.top};
      for (int bar : {SB_VERT, SB_HORZ}) {
        RECT r = BarRect(bar);
        if (bars_[bar].shown && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
          m.Result = bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
          return true;
        }
      }
      return false;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
      if (m.WParam != HTVSCROLL && m.WParam != HTHSCROLL) return false;
      int bar = m.WParam == HTVSCROLL ? SB_VERT : SB_HORZ;
      RECT w;
      GetWindowRect(hwnd, &w);
      RECT r = BarRect(bar);
      int along = bar == SB_VERT ? GET_Y_LPARAM(m.LParam) - w.top - r.top
                                 : GET_X_LPARAM(m.LParam) - w.left - r.left;
      int length = bar == SB_VERT ? r.bottom - r.top : r.right - r.left;
      int track = length - 2 * kSize;
      int thumb = kSize + ThumbOffset(bar, track), thumbEnd = thumb + ThumbLength(bar, track);
      int code;
      // The buttons are tested before the thumb, so they win on a short bar. With a length of 232
      // and the thumb at 106..126, 50 pages up and 110 starts a drag. The horizontal bar uses the
      // same codes, as SB_LINELEFT and its kin share these values.
      if (along < kSize) code = SB_LINEUP;
      else if (along >= length - kSize) code = SB_LINEDOWN;
      else if (along < thumb) code = SB_PAGEUP;
      else if (along >= thumbEnd) code = SB_PAGEDOWN;
      else code = SB_THUMBTRACK;
      // Recorded before Send, which runs the receiver at once and may come back through Set to
      // Paint.
      pressedBar_ = bar;
      pressedCode_ = code;
      // Keeps the grabbed point under the mouse: a thumb at 106 taken at 110 gives 4, which each
      // move takes off again.
      dragGrab_ = along - thumb;
      trackPos_ = bars_[bar].pos;
      SetCapture(hwnd);
      if (code != SB_THUMBTRACK) Send(hwnd, bar, code, 0);
      m.Result = 0;
      return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (pressedBar_ < 0) return false;
      int bar = pressedBar_;
      if (pressedCode_ == SB_THUMBTRACK) {
        RECT r = BarRect(bar);
        // These messages carry client coordinates, unlike the screen coordinates of the non-client
        // press, so the client's offset in the window is added.
        int along = bar == SB_VERT ? GET_Y_LPARAM(m.LParam) + client_.top - r.top
                                   : GET_X_LPARAM(m.LParam) + client_.left - r.left;
        int pos = PositionAt(bar, along - dragGrab_);
        if (m.Msg == WM_MOUSEMOVE && pos != trackPos_) {
          trackPos_ = pos;
          Send(hwnd, bar, SB_THUMBTRACK, pos);
          Paint(hwnd);
        }
        // The thumb ends where the button is released, even without a move to that point.
        if (m.Msg == WM_LBUTTONUP) Send(hwnd, bar, SB_THUMBPOSITION, trackPos_ = pos);
      }
      if (m.Msg == WM_LBUTTONUP) {
        // Cleared before the capture is released, as that brings WM_CAPTURECHANGED back here; bar
        // still holds the index for SB_ENDSCROLL.
        pressedBar_ = -1;
        pressedCode_ = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        Send(hwnd, bar, SB_ENDSCROLL, 0);
        Paint(hwnd);
      }
      m.Result = 0;
      return true;
    }
    // Losing the capture ends the press without SB_ENDSCROLL, and false lets the window handle the
    // message too.
    case WM_CAPTURECHANGED:
      pressedBar_ = -1;
      pressedCode_ = -1;
      return false;
    default:
      return false;
  }
}

}  // namespace kvcl
