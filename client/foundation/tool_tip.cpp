#include "client/foundation/tool_tip.h"

#include <cstring>

namespace {

constexpr COLORREF kBoxColour = RGB(255, 255, 231);
constexpr int kMargin = 5;     // added to the measured width and height
constexpr int kTextInset = 3;  // where the text starts in the box

bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length of text cut to at most limit bytes without splitting a double-byte character.
size_t CutLength(const char* text, size_t limit) {
  size_t i = 0;
  while (text[i] && i < limit) {
    size_t step = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// Calls visit(start, length) for each line of text split at "\r\n"; a part after the last
// "\r\n" counts only when it is not empty.
template <class Visit>
void ForEachLine(const char* text, Visit visit) {
  const char* start = text;
  while (const char* end = std::strstr(start, "\r\n")) {
    visit(start, static_cast<int>(end - start));
    start = end + 2;
  }
  if (*start) visit(start, static_cast<int>(std::strlen(start)));
}

}  // namespace

EToolTip::EToolTip(HWND parent) {
  font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "宋体");
  Create(0, WS_CHILD, 0, 0, 0, 0, parent);
}

EToolTip::~EToolTip() {
  // The window goes first, so that no paint runs with a deleted font; the object is already
  // being deleted, so WM_NCDESTROY must not delete it again.
  autoDelete = 0;
  Destroy();
  if (font) DeleteObject(font);
}

SIZE EToolTip::MeasureText(const char* shown) {
  SIZE size{0, 0};
  if (!shown || !*shown) return size;
  size_t length = CutLength(shown, kTextCapacity - 1);
  std::memmove(text, shown, length);
  text[length] = '\0';
  multiLine = std::strstr(text, "\r\n") ? 1 : 0;

  HDC dc = GetDC();
  HGDIOBJ previous = dc && font ? SelectObject(dc, font) : nullptr;
  auto extent = [&](const char* s, int n) {
    SIZE e{0, 0};
    if (dc) GetTextExtentPoint32A(dc, s, n, &e);
    return e;
  };
  if (!multiLine) {
    size = extent(text, static_cast<int>(length));
    lineHeight = size.cy;
  } else {
    ForEachLine(text, [&](const char* s, int n) {
      SIZE e = n > 0 ? extent(s, n) : extent(" ", 1);
      if (e.cx > size.cx) size.cx = e.cx;
      size.cy += e.cy;
      lineHeight = e.cy;
    });
  }
  if (previous) SelectObject(dc, previous);
  if (dc) ReleaseDC(dc);
  size.cx += kMargin;
  size.cy += kMargin;
  return size;
}

void EToolTip::Show(const POINT& pt, const char* shown, HWND parent) {
  if (!shown || !*shown) {
    Hide();
    return;
  }
  if (!hwnd) return;
  if (parent && parent != GetParent(hwnd)) SetParent(hwnd, parent);
  SIZE size = MeasureText(shown);
  InvalidateRect(hwnd, nullptr, TRUE);
  SetWindowPos(hwnd, HWND_TOP, pt.x, pt.y, size.cx, size.cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void EToolTip::Hide() {
  if (hwnd) ShowWindow(hwnd, SW_HIDE);
}

void EToolTip::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT box{0, 0, width, height};
  HBRUSH fill = CreateSolidBrush(kBoxColour);
  FillRect(dc, &box, fill);
  DeleteObject(fill);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  if (!multiLine) {
    TextOutA(dc, kTextInset, kTextInset, text, static_cast<int>(std::strlen(text)));
  } else {
    int y = kTextInset;
    ForEachLine(text, [&](const char* s, int n) {
      if (n > 0) TextOutA(dc, kTextInset, y, s, n);
      y += lineHeight;
    });
  }
  if (previous) SelectObject(dc, previous);
  EndPaint(hwnd, &ps);
}

LRESULT EToolTip::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETFOCUS:
      // The tooltip never keeps the focus.
      SetFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      Hide();
      break;
    default:
      break;
  }
  return EWnd::WindowProc(msg, wParam, lParam);
}
