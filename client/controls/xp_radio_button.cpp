/*
 * Draws a radio button pixel by pixel in layers: parent background, anti-aliased circle, shaded
 * disc, dot and caption. A message goes first to OwnerDrawButtonMessage, which is given OnPaint
 * for the drawing; one it does not take goes to the base class and then to state_. OnPaint picks a
 * look from the enabled state and state_, and DrawEnabled or DrawDisabled lays down the layers.
 * The background has to come first, because Blend reads the pixels already on the DC to mix the
 * line colour into them.
 */
#include "client/controls/xp_radio_button.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "client/controls/xp_button.h"
#include "platform/win32/gdi.h"

namespace xpc {

namespace {

int Luma(COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c); }

// Blends the line colour into the pixel; near is whether this is the pixel on the line (rather
// than its neighbour), e the accumulator's high byte.
void Blend(HDC dc, int x, int y, COLORREF line, int e, bool near) {
  COLORREF pixel = GetPixel(dc, x, y);
  if (pixel == CLR_INVALID) return;
  bool brighter = Luma(line) >= Luma(pixel);
  // w is the share of the larger channel value, so its sense depends on which colour is brighter.
  // For a dark line on a light pixel with e = 85, the near pixel gets w = 85, two thirds line, and
  // its neighbour w = 170, one third line.
  int w = near == brighter ? 255 - e : e;
  auto ch = [w](int l, int p) { return l < p ? l + w * (p - l) / 255 : p + w * (l - p) / 255; };
  SetPixel(dc, x, y,
           RGB(ch(GetRValue(line), GetRValue(pixel)), ch(GetGValue(line), GetGValue(pixel)),
               ch(GetBValue(line), GetBValue(pixel))));
}

}  // namespace

void AntiAliasedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  SetPixel(dc, x0, y0, colour);
  int sx = x1 >= x0 ? 1 : -1;
  int dx = std::abs(x1 - x0), dy = y1 - y0;
  // These slopes need no blending, and dx == dy would not fit the 16-bit step below: 65536 is cut
  // to 0.
  if (dx == 0 || dy == 0 || dx == dy) {
    int steps = std::max(dx, dy);
    int stepX = dx ? sx : 0, stepY = dy ? 1 : 0;
    for (int i = 1; i <= steps; ++i) SetPixel(dc, x0 + i * stepX, y0 + i * stepY, colour);
    return;
  }
  uint16_t acc = 0;
  if (dx < dy) {
    // The sideways step per row in 65536ths of a pixel: dx = 1 and dy = 3 give 21845, so e is 85
    // and then 170.
    auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / dy);
    for (int n = dy - 1; n > 0; --n) {
      uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adjust);
      // A sum no larger than before has wrapped past 65535: the line has crossed into the next
      // column.
      if (acc <= before) x0 += sx;
      ++y0;
      int e = acc >> 8;
      Blend(dc, x0, y0, colour, e, true);
      Blend(dc, x0 + sx, y0, colour, e, false);
    }
  } else {
    auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / dx);
    for (int n = dx - 1; n > 0; --n) {
      uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adjust);
      if (acc <= before) ++y0;
      x0 += sx;
      int e = acc >> 8;
      Blend(dc, x0, y0, colour, e, true);
      Blend(dc, x0, y0 + 1, colour, e, false);
    }
  }
  SetPixel(dc, x1, y1, colour);
}

void DrawRadioCircle(HDC dc, int cx, int cy, int r, COLORREF colour) {
  // For r = 6 this gives e = 5 and g = 3, so the corners run (6,0), (5,-3), (3,-5), (0,-6) and are
  // mirrored into the other quarters.
  int e = static_cast<int>(0.75 * r + 0.5), g = static_cast<int>(0.433 * r + 0.5);
  const POINT p[] = {{cx + r, cy}, {cx + e, cy - g}, {cx + g, cy - e}, {cx, cy - r},
                     {cx - g, cy - e}, {cx - e, cy - g}, {cx - r, cy}, {cx - e, cy + g},
                     {cx - g, cy + e}, {cx, cy + r}, {cx + g, cy + e}, {cx + e, cy + g}};
  for (int i = 0; i < 12; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % 12];
    AntiAliasedLine(dc, a.x, a.y, b.x, b.y, colour);
  }
}

}  // namespace xpc

namespace {

COLORREF Mix(COLORREF a, COLORREF b, int step, int steps) {
  step = std::clamp(step, 0, steps);
  auto ch = [&](int x, int y) { return x + (y - x) * step / steps; };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
             ch(GetBValue(a), GetBValue(b)));
}

constexpr COLORREF kDotLight = RGB(169, 220, 166), kDotDark = RGB(19, 146, 16);

}  // namespace

void TXPRadioButton::DrawEnabled(HDC dc, Look look) {
  RECT all{0, 0, Width(), Height()};
  xpc::FillWithParentBrush(Handle(), dc, all);
  // Height 17 gives t = 2 and a circle centred on row 8, column 7; the disc loop covers the same
  // 13 by 13 square.
  int t = (Height() - 13) >> 1;
  xpc::DrawRadioCircle(dc, 7, t + 6, 6, xpc::kCheckBorder);
  // The disc inside the circle, coloured as the check box's box, its rim blended into the circle.
  for (int j = 0; j < 13; ++j) {
    for (int i = 0; i < 13; ++i) {
      double d = std::hypot(i - 6, j - 6);
      if (d >= 5.5) continue;
      // Shades from upper left to lower right: the centre, i = j = 6, has s = 10 of 20, which
      // makes the normal look's red 220 + 35 * 10 / 20 = 237.
      int s = i + j - 2;
      COLORREF c;
      switch (look) {
        case Look::Normal: c = Mix(RGB(220, 220, 215), RGB(255, 255, 255), s, 20); break;
        case Look::Pressed: c = Mix(RGB(176, 176, 167), RGB(241, 239, 223), s, 20); break;
        default:
          c = d > 3.2 ? Mix(RGB(255, 240, 207), RGB(248, 179, 48), s, 20) : RGB(231, 231, 227);
          break;
      }
      // d stays below 5.5 here, so the rim takes less than half of the border colour; d = 5 gives
      // 5 steps of 20.
      if (d > 4.5) c = Mix(c, xpc::kCheckBorder, static_cast<int>((d - 4.5) * 10), 20);
      SetPixel(dc, 1 + i, t + j, c);
    }
  }
  if (Checked()) DrawCheckMarker(dc);
  DrawCaption(dc);
}

void TXPRadioButton::DrawNormal(HDC dc) { DrawEnabled(dc, Look::Normal); }
void TXPRadioButton::DrawHot(HDC dc) { DrawEnabled(dc, Look::Hot); }
void TXPRadioButton::DrawPressed(HDC dc) { DrawEnabled(dc, Look::Pressed); }

void TXPRadioButton::DrawDisabled(HDC dc) {
  RECT all{0, 0, Width(), Height()};
  xpc::FillWithParentBrush(Handle(), dc, all);
  int t = (Height() - 13) >> 1;
  xpc::DrawRadioCircle(dc, 7, t + 6, 6, RGB(202, 199, 187));
  if (Checked()) DrawCheckMarker(dc);
  DrawCaption(dc);
}

void TXPRadioButton::DrawCheckMarker(HDC dc) {
  // Shares the circle's centre row: height 17 gives u = 6, and u + 2 is row 8.
  int u = (Height() - 5) >> 1;
  bool enabled = Enabled();
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      if ((i == 0 || i == 4) && (j == 0 || j == 4)) continue;
      bool rim = i == 0 || j == 0 || i == 4 || j == 4;
      COLORREF c;
      if (enabled) {
        // Without the corners i + j runs from 1 to 7, so the steps use the full range 0 to 6.
        c = Mix(kDotLight, kDotDark, i + j - 1, 6);
      } else {
        c = !rim ? RGB(192, 191, 181) : i + j <= 4 ? RGB(208, 206, 193) : RGB(194, 193, 183);
      }
      SetPixel(dc, 5 + i, u + j, c);
    }
  }
}

void TXPRadioButton::DrawCaption(HDC dc) {
  int W = Width(), H = Height();
  if (W <= 17 || H <= 0) return;
  HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour =
      SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : xpc::kDisabledText);
  AnsiString caption = Caption();
  RECT r{19, 0, W, H};
  DrawTextA(dc, caption.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if (state_.Pressed || (SendMessageA(Handle(), BM_GETSTATE, 0, 0) & BST_FOCUS)) {
    SIZE text{};
    GetTextExtentPoint32A(dc, caption.c_str(), caption.Length(), &text);
    int tw = static_cast<int>(text.cx), th = static_cast<int>(text.cy);
    // Runs from two pixels left of the text, which starts at 19, to the text's end: 40 pixels of
    // text give 17 to 59, cut to the control's size.
    RECT focus{17, std::max((H - th) / 2, 0), std::min(17 + tw + 2, W), std::min((H + th) / 2, H)};
    xpc::DrawFocusDots(dc, focus);
  }
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void TXPRadioButton::CreateHandleDone() {
  TRadioButton::CreateHandleDone();
  xpc::TakeOverDrawing(this);
}

void TXPRadioButton::OnPaint(HDC dc) {
  // The order matters: a disabled button shows no press or hover even while state_ holds one.
  if (!Enabled()) {
    DrawDisabled(dc);
  } else if (state_.Pressed) {
    DrawPressed(dc);
  } else if (state_.Hot) {
    DrawHot(dc);
  } else {
    DrawNormal(dc);
  }
}

void TXPRadioButton::WndProc(TMessage& m) {
  xpc::OwnerDrawNotices notices;
  notices.changed = true;
  notices.tabStop = true;
  if (xpc::OwnerDrawButtonMessage(this, m, notices, [this](HDC dc) { OnPaint(dc); })) return;
  TRadioButton::WndProc(m);
  state_.Handle(this, m);
}

void RegisterXPRadioButton() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPRadioButton"}); }
