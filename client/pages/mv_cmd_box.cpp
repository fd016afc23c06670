#include "client/pages/mv_cmd_box.h"

#include <algorithm>

#include "client/foundation/display_prefs.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/pane_message_ids.h"

namespace {

// One glyph: polylines of (x offset, y) points; a polyline of n points is M then n-1 L.
struct Poly {
  int n;
  int pts[12][2];
};

const Poly kClose[] = {{2, {{4, 3}, {11, 10}}}, {2, {{5, 3}, {12, 10}}}, {2, {{4, 9}, {11, 2}}},
                       {2, {{5, 9}, {12, 2}}}};
const Poly kZoom[] = {{2, {{3, 2}, {13, 2}}}, {2, {{3, 3}, {13, 3}}},
                      {4, {{3, 4}, {3, 10}, {12, 10}, {12, 3}}}};
const Poly kRestore[] = {{2, {{6, 2}, {13, 2}}}, {2, {{6, 3}, {13, 3}}}, {2, {{6, 4}, {6, 6}}},
                         {2, {{12, 4}, {12, 8}}}, {2, {{12, 7}, {8, 7}}}, {2, {{3, 6}, {10, 6}}},
                         {2, {{3, 7}, {10, 7}}}, {4, {{3, 8}, {3, 11}, {9, 11}, {9, 7}}}};
const Poly kSplitH[] = {{2, {{4, 6}, {14, 6}}}, {2, {{4, 7}, {14, 7}}}};
const Poly kSplitV[] = {{2, {{8, 2}, {8, 12}}}, {2, {{9, 2}, {9, 12}}}};
const Poly kPrev[] = {{8, {{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}}}};
const Poly kNext[] = {{8, {{13, 6}, {9, 2}, {9, 4}, {2, 4}, {2, 8}, {9, 8}, {9, 10}, {13, 6}}}};
const Poly kInfo[] = {{2, {{1, 8}, {10, 8}}},   {2, {{10, 1}, {10, 13}}}, {2, {{12, 3}, {14, 3}}},
                      {2, {{12, 5}, {14, 5}}}, {2, {{12, 7}, {14, 7}}},  {2, {{12, 9}, {14, 9}}}};
const Poly kPeriod[] = {
    {5, {{5, 9}, {5, 2}, {13, 2}, {13, 12}, {10, 12}}},
    {2, {{7, 4}, {11, 4}}},
    {2, {{6, 6}, {12, 6}}},
    {2, {{8, 3}, {8, 7}}},
    {5, {{7, 8}, {10, 8}, {10, 10}, {7, 10}, {7, 8}}},
    {2, {{4, 10}, {4, 12}}},
    {2, {{3, 12}, {4, 12}}},
    {2, {{16, 2}, {16, 9}}},
    {2, {{19, 2}, {19, 11}}},
    {2, {{15, 3}, {21, 3}}},
    {2, {{17, 5}, {19, 5}}},
    {2, {{17, 7}, {19, 7}}},
    {2, {{15, 9}, {21, 9}}},
    {5, {{22, 11}, {22, 2}, {25, 2}, {25, 12}, {23, 12}}},
    {2, {{23, 5}, {25, 5}}},
    {2, {{23, 8}, {25, 8}}},
    {2, {{17, 10}, {18, 10}}},
    {2, {{16, 11}, {17, 11}}},
    {2, {{15, 12}, {16, 12}}},
    {2, {{20, 11}, {21, 11}}},
    {2, {{21, 12}, {22, 12}}},
    {2, {{3, 13}, {27, 13}}},
};

template <size_t N>
void DrawPolys(HDC dc, int x, const Poly (&polys)[N]) {
  for (const Poly& p : polys) {
    MoveToEx(dc, x + p.pts[0][0], p.pts[0][1], nullptr);
    for (int i = 1; i < p.n; ++i) LineTo(dc, x + p.pts[i][0], p.pts[i][1]);
  }
}

}  // namespace

COLORREF CmdBoxGlyphColor(COLORREF background) {
  const int64_t luma = 299LL * GetRValue(background) + 587LL * GetGValue(background) +
                       114LL * GetBValue(background);
  return luma < 127001 ? RGB(127, 191, 255) : RGB(11, 95, 135);
}

int CmdBoxButtonWidth(int32_t code) { return code == kCmdPeriodMenu ? 31 : 17; }

TMVCmdBox::TMVCmdBox(TMultiViewChild* ownerPane, const int32_t* buttonCodes, int buttonCount)
    : owner(ownerPane) {
  count = std::clamp(buttonCount, 0, kCmdBoxMaxButtons);
  for (int i = 0; i < count; ++i) {
    codes[i] = buttonCodes[i];
    totalWidth += CmdBoxButtonWidth(codes[i]);
  }
  UpdateColors();
  HDC screen = CreateCompatibleDC(nullptr);  // the screen's format, also without a display
  bitmap = CreateCompatibleBitmap(screen, std::max(totalWidth - 1, 1), boxHeight);
  if (screen) DeleteDC(screen);
  PaintButtons();
  const HWND parent = owner ? owner->PaneWindow() : nullptr;
  Create(0, WS_CHILD | WS_VISIBLE, 0, 0, std::max(totalWidth - 1, 1), boxHeight, parent);
  RECT client = {0, 0, 0, 0};
  if (parent) GetClientRect(parent, &client);
  MoveTo(client.right - totalWidth - 3, client.top + 3);
}

TMVCmdBox::~TMVCmdBox() {
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
  Destroy();
}

void TMVCmdBox::UpdateColors() {
  background = ColorTable[0];
  glyphColor = CmdBoxGlyphColor(background);
}

void TMVCmdBox::MoveTo(int x, int y) {
  if (!hwnd) return;
  SetWindowPos(hwnd, nullptr, x, y, std::max(totalWidth - 1, 1), boxHeight,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMVCmdBox::PaintButtons() {
  if (!bitmap) return;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HBRUSH fill = CreateSolidBrush(background);
  RECT all = {0, 0, totalWidth - 1, boxHeight};
  FillRect(dc, &all, fill);
  DeleteObject(fill);
  int x = 0;
  for (int i = 0; i < count; ++i) {
    const COLORREF colour = i == hovered ? hoverColor : glyphColor;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (codes[i] != kCmdGap) DrawGlyph(dc, x, codes[i]);
    if (codes[i] != kCmdGap && codes[i] != kCmdPeriodMenu) {
      HBRUSH frame = CreateSolidBrush(colour);
      RECT r = {x, 0, x + 16, boxHeight};
      FrameRect(dc, &r, frame);
      DeleteObject(frame);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    x += CmdBoxButtonWidth(codes[i]);
  }
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
}

void TMVCmdBox::DrawGlyph(HDC dc, int x, int32_t code) {
  switch (code) {
    case kCmdClose: DrawPolys(dc, x, kClose); break;
    case kCmdZoom: DrawPolys(dc, x, kZoom); break;
    case kCmdRestore: DrawPolys(dc, x, kRestore); break;
    case kCmdSplitH: DrawPolys(dc, x, kSplitH); break;
    case kCmdSplitV: DrawPolys(dc, x, kSplitV); break;
    case kCmdPrev: DrawPolys(dc, x, kPrev); break;
    case kCmdNext: DrawPolys(dc, x, kNext); break;
    case kCmdInfoPanel: DrawPolys(dc, x, kInfo); break;
    case kCmdPeriodMenu: DrawPolys(dc, x, kPeriod); break;
    default: break;
  }
}

void TMVCmdBox::CopyToDC(HDC dc) {
  if (!bitmap || !dc) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, 0, 0, totalWidth - 1, boxHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void TMVCmdBox::Redraw() {
  PaintButtons();
  if (hwnd) EWnd::Refresh();
}

void TMVCmdBox::Execute(int index, POINT point) {
  if (index < 0 || index >= count || !owner) return;
  const LPARAM pane = owner->PaneIdentity();
  const HWND page = owner->ContainerWindow();
  switch (codes[index]) {
    case kCmdClose: PostMessageA(page, UM_PANE_CLOSE, 0, pane); break;
    case kCmdZoom: PostMessageA(page, UM_PANE_ZOOM, 0, pane); break;
    case kCmdRestore: PostMessageA(page, UM_PANE_RESTORE, 0, pane); break;
    case kCmdSplitH: PostMessageA(page, UM_PANE_SPLIT_H, 0, pane); break;
    case kCmdSplitV: PostMessageA(page, UM_PANE_SPLIT_V, 0, pane); break;
    case kCmdPrev: PostMessageA(page, UM_PANE_PREV, 0, pane); break;
    case kCmdNext: PostMessageA(page, UM_PANE_NEXT, 0, pane); break;
    case kCmdInfoPanel: PostMessageA(owner->PaneWindow(), UM_TOGGLE_INFO_PANEL, 0, 0); break;
    case kCmdPeriodMenu:
      PostMessageA(owner->PaneWindow(), UM_PERIOD_MENU, 0,
                   MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
      break;
    default: break;
  }
}

int TMVCmdBox::ButtonAt(int x) const {
  int right = 0;
  for (int i = 0; i < count; ++i) {
    right += CmdBoxButtonWidth(codes[i]);
    if (right > x) return i;
  }
  return -1;
}

bool TMVCmdBox::SwitchButton(int32_t from, int32_t to) {
  for (int i = 0; i < count; ++i) {
    if (codes[i] != from) continue;
    codes[i] = to;
    Redraw();
    return true;
  }
  return false;
}

LRESULT TMVCmdBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      CopyToDC(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!tracking) {
        tracking = true;
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
      }
      const int at = ButtonAt(GET_X_LPARAM(lParam));
      if (at != hovered) {
        hovered = at;
        Redraw();
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (owner) owner->Activate();
      const int at = ButtonAt(GET_X_LPARAM(lParam));
      if (at >= 0) {
        int left = 0;
        for (int i = 0; i < at; ++i) left += CmdBoxButtonWidth(codes[i]);
        POINT p = {left, boxHeight};
        ClientToScreen(hwnd, &p);
        Execute(at, p);
      }
      break;
    }
    case WM_MOUSELEAVE:
      tracking = false;
      hovered = -1;
      Redraw();
      break;
    default:
      break;
  }
  return EWnd::WindowProc(msg, wParam, lParam);
}
