// An indicator painted into its pane: the outputs in every style, the drawing-call passes and
// the trade marks of the main pane.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/chart_base.h"
#include "client/formula/chart_marks.h"
#include "client/formula/draw_call.h"
#include "client/formula/index_paint.h"
#include "platform/win32/gdi_shapes.h"

using namespace kformula;

namespace {

// PicturePass and DrawingPass store this in lastX and lastY before the first Paint of a call, so a
// point remembered from an earlier painting is not taken for the start of this one.
constexpr int32_t kNoPoint = 0x7FFFFFFF;
constexpr int kMarkSpacing = 70;

// Keys count from 1: Scheme(1) reads ColorTable[0], so a key of 0 would read before the table.
COLORREF Scheme(int key) { return ColorTable[key - 1]; }

// GDI's LineTo leaves out the end pixel, so callers pass an end one past the last pixel wanted: x0
// = 5, x1 = 10 paints 5 to 9, and equal ends paint nothing. The call also moves the context's
// current position.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The pens and brushes of one output, made once and released with it.
struct OutputTools {
  // A colour given in the formula replaces the rise, fall and level colours alike; without one
  // they come from the scheme. The line pen is selected at once, so code that never calls Use
  // draws with it.
  OutputTools(HDC dc, const CQxIndexVariable* v, int lineWidth) : dc(dc) {
    const bool given = (v->flags & kVarColorGiven) != 0;
    own = v->ResolvedColor();
    riseColour = given ? own : Scheme(3);
    fallColour = given ? own : Scheme(2);
    // The complement of scheme colour 1, cut to 24 bits because a COLORREF keeps its top byte for
    // other uses: 0x000000 becomes 0xFFFFFF, not 0xFFFFFFFF.
    levelColour = given ? own : (~Scheme(1) & 0xFFFFFF);
    rise = CreatePen(PS_SOLID, 1, riseColour);
    fall = CreatePen(PS_SOLID, 1, fallColour);
    level = CreatePen(PS_SOLID, 1, levelColour);
    line = CreatePen(PS_SOLID, lineWidth, own);
    riseBrush = CreateSolidBrush(riseColour);
    fallBrush = CreateSolidBrush(fallColour);
    saved = SelectObject(dc, line);
    current = line;
  }
  // The caller's pen goes back first, since GDI does not delete a pen that is still selected in a
  // context.
  ~OutputTools() {
    SelectObject(dc, saved);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(rise), static_cast<HGDIOBJ>(fall),
                      static_cast<HGDIOBJ>(level), static_cast<HGDIOBJ>(line),
                      static_cast<HGDIOBJ>(riseBrush), static_cast<HGDIOBJ>(fallBrush)})
      DeleteObject(o);
  }
  // A copy would delete the same handles a second time.
  OutputTools(const OutputTools&) = delete;
  OutputTools& operator=(const OutputTools&) = delete;
  // The pen for what comes next; the one in the context already is not selected again.
  void Use(HPEN pen) {
    // The test holds only while other code that selects a pen into this context puts the old one
    // back, as Mark does.
    if (pen == current) return;
    SelectObject(dc, pen);
    current = pen;
  }

  HDC dc;
  COLORREF own, riseColour, fallColour, levelColour;
  HPEN rise, fall, level, line;
  HBRUSH riseBrush, fallBrush;
  HGDIOBJ saved;
  HPEN current;
};

// Draw fills this by position, so the fields from ind to H must stay in the order of its
// initializer list; shift keeps its default.
struct Plot {
  CQxIndex* ind;
  EDibBitmap& bitmap;
  HDC dc;
  RECT pane;
  uint32_t first, visible, end;
  const uint32_t* times;
  uint32_t timeCount;
  const KLINEREC* series;
  uint32_t seriesLength;
  double width, gap, minimum, maximum;
  bool reversed;
  double factor;
  bool antialiasAllowed;
  PaneGeometry g;
  // Record prices are divided by this before they are turned into rows. Being a double, it also
  // keeps the division of integer prices from truncating.
  double divisor;
  // Pane height below the title band; Draw has made sure it is at least 1.
  int H;

  // DataAt hands this to DataBar by address, so whatever is left in it carries over to the next
  // lookup, across outputs and passes. A new Plot starts from 0.
  int64_t shift = 0;

  // Turns a window slot into an index that serves both the outputs' values and the series. A
  // negative result means the slot has no bar, and callers must skip it before indexing.
  int DataAt(uint32_t i) { return DataBar(ind, times, i, series, seriesLength, &shift); }
  // Where the outputs' bars start being plotted (the window's geometry stays).
  uint32_t From() const { return std::max(first, CQxIndex::PlotFromSlot); }
  int PlotTop() const { return pane.top + ChartTitleHeight; }

  // Five XOR rows at the mark point, at most one per 70 pixels of an output.
  void Mark(int x, int y, int& lastMark) {
    // Callers start lastMark at -65535, far enough left for the first bar to qualify. After a mark
    // at x = 100 the next one comes at 170 or later.
    if (!ind->selected || x < lastMark + kMarkSpacing) return;
    lastMark = x;
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, white);
    // XOR with white inverts what is underneath, so the mark shows on any colour. The mode and pen
    // are restored afterwards, but the current position is not, which Lines has to make up for.
    int rop = SetROP2(dc, R2_XORPEN);
    for (int k = -2; k <= 2; ++k) Line(dc, x - 2, y + k, x + 3, y + k);
    SetROP2(dc, rop);
    SelectObject(dc, old);
    DeleteObject(white);
  }

  // Sticks grow from zero when the range contains it, otherwise from the end nearest zero: a range
  // of 5 to 20 gives 5, -20 to -5 gives -5, and -3 to 8 gives 0.
  double StickBase() const { return minimum > 0 ? minimum : (maximum < 0 ? maximum : 0); }

  // The arrow and price at a bar's high or low; a label of a bar before the plotted ones is
  // drawn only when it reaches the bitmap's clip.
  void PriceLabel(int xm, int y, int32_t price, bool high, bool beforePlotted = false) {
    char text[64];
    // The factor changes only the printed number; the row passed in y was worked out without it.
    std::snprintf(text, sizeof text, "%.*f", PriceDecimalsOf(ind), price / divisor * factor);
    const int n = static_cast<int>(std::strlen(text));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, n, &size);
    const COLORREF arrow = Scheme(13);
    // The label goes left of the bar while text, gap and arrow fit inside the pane, otherwise
    // right. With pane.left = 0 and text 40 wide, a bar at xm = 56 has it on the left and one at
    // 55 on the right.
    const bool leftOfBar = pane.left < xm - size.cx - 15;
    // Room for a glyph's overhang past its advance.
    constexpr int kOverhang = 4;
    if (beforePlotted && (leftOfBar ? xm : xm + 13 + size.cx + kOverhang) < bitmap.clipLeft) return;
    int x;
    if (leftOfBar) {
      // The arrowhead is three columns of 1, 3 and 5 pixels with its tip next to the bar, followed
      // by a shaft of 8 pixels; the other branch mirrors it.
      bitmap.SetPixel(xm - 1, y, arrow);
      for (int k = -1; k <= 1; ++k) bitmap.SetPixel(xm - 2, y + k, arrow);
      for (int k = -2; k <= 2; ++k) bitmap.SetPixel(xm - 3, y + k, arrow);
      for (int s = xm - 11; s <= xm - 4; ++s) bitmap.SetPixel(s, y, arrow);
      x = xm - 13 - size.cx;
    } else {
      bitmap.SetPixel(xm + 1, y, arrow);
      for (int k = -1; k <= 1; ++k) bitmap.SetPixel(xm + 2, y + k, arrow);
      for (int k = -2; k <= 2; ++k) bitmap.SetPixel(xm + 3, y + k, arrow);
      for (int s = xm + 4; s <= xm + 11; ++s) bitmap.SetPixel(s, y, arrow);
      x = xm + 13;
    }
    // The text is centred on the price's row, then moved so that a high does not run up into the
    // title band and a low reaches at most 4 pixels past the pane's bottom.
    int top = y - size.cy / 2;
    if (high) top = std::max(top, PlotTop());
    else top = std::min(top, static_cast<int>(pane.bottom) - size.cy + 4);
    COLORREF old = SetTextColor(dc, Scheme(43));
    TextOutA(dc, x, top, text, n);
    SetTextColor(dc, old);
  }

  // The label of slot i's high or low, drawn apart from its candle.
  void LabelAt(const CQxIndexVariable* v, uint32_t i, bool high) {
    const int j = DataAt(i);
    if (j < 0) return;
    // The cast is valid only for the candle and bar kinds, whose values are KLINEREC records
    // rather than numbers read through GetValue.
    const KLINEREC& b = static_cast<const KLINEREC*>(v->values)[j];
    // The middle is found just as Candles finds it, so the arrow points at the column where the
    // bar's wick stands.
    const int x0 = g.Left(i), xm = (x0 + x0 + TruncPixel(width)) / 2;
    PriceLabel(xm, g.Row((high ? b.high : b.low) / divisor), high ? b.high : b.low, high, true);
  }

  // Known extremes name the slots that carry the labels (the first bars of the extremes): those
  // before the plotted slots are labelled first, in slot order as a whole drawing labels them,
  // and no later bar of the same extreme is.
  void Candles(const CQxIndexVariable* v, int32_t highest, int32_t lowest, const KnownExtremes* known) {
    OutputTools t(dc, v, 1);
    const bool labels = !(v->flags & kVarColorGiven);
    bool highDone = false, lowDone = false;
    if (known && labels) {
      // The earlier slot is labelled first and a tie goes to the high, matching the loop below,
      // which tests the high before the low. With highSlot 12, lowSlot 7 and plotting from 20, the
      // low is labelled, then the high.
      const bool highFirst = known->highSlot <= known->lowSlot;
      for (const bool high : {highFirst, !highFirst})
        if ((high ? known->highSlot : known->lowSlot) < From()) {
          LabelAt(v, high ? known->highSlot : known->lowSlot, high);
          (high ? highDone : lowDone) = true;
        }
    }
    int lastMark = -65535;
    for (uint32_t i = From(); i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const KLINEREC& b = static_cast<const KLINEREC*>(v->values)[j];
      const int yo = g.Row(b.open / divisor), yc = g.Row(b.close / divisor);
      const int yh = g.Row(b.high / divisor), yl = g.Row(b.low / divisor);
      // A width that truncates to 0 makes x0 equal x1; the bar then shrinks to a single column,
      // which the branches below draw separately.
      const int x0 = g.Left(i), x1 = x0 + TruncPixel(width), xm = (x0 + x1) / 2;
      const bool falling = b.close < b.open;
      t.Use(falling ? t.fall : b.close == b.open ? t.level : t.rise);
      const COLORREF dot = (v->flags & kVarColorGiven) ? t.own : falling ? Scheme(2) : Scheme(3);
      if (v->kind == kPlotKStick) {
        // When open and close share a row, top + 1 == bottom on either scale, and flatRow names
        // that row. For row 10 the pair is 10 and 11 normally, 9 and 10 when reversed, and flatRow
        // is 10 both times.
        const int top = reversed ? std::min(yo, yc) - 1 : std::min(yo, yc);
        const int bottom = reversed ? std::max(yo, yc) : std::max(yo, yc) + 1;
        const int flatRow = reversed ? bottom : top;
        if (top + 1 == bottom) {
          // A line from x0 to x0 would paint nothing, so the single column needs SetPixel.
          if (x0 == x1) bitmap.SetPixel(x0, flatRow, dot);
          else Line(dc, x0, flatRow, x1, flatRow);
        } else if (x0 == x1) {
          Line(dc, x0, top, x0, bottom);
        } else {
          RECT r{x0, top, x1, bottom};
          // Falling bodies are filled in every mode; KLineMode decides only whether a rising body
          // is filled (0) or outlined.
          if (falling) FillRectNormalized(dc, r, t.fallBrush);
          else if (KLineMode == 0) FillRectNormalized(dc, r, t.riseBrush);
          else FrameRectNormalized(dc, r, t.riseBrush);
        }
        if (!reversed) {
          // The wicks stop at the body, allowing for the end pixel LineTo omits. With a body on
          // rows 10 to 14 (top 10, bottom 15), a high at row 6 paints rows 6 to 10 and a low at
          // row 18 paints 18 down to 15.
          if (yh != top) Line(dc, xm, yh, xm, top + 1);
          if (yl != bottom - 1) Line(dc, xm, yl, xm, bottom - 1);
        } else {
          // On a reversed scale higher prices lie on larger rows, so the high's wick runs upward
          // to the body and the low's runs downward.
          Line(dc, xm, yh, xm, std::max(yo, yc) - 1);
          Line(dc, xm, yl, xm, std::min(yo, yc));
        }
      } else {
        // One row past the low in the direction of drawing, so that the low's own row is painted.
        const int lowEnd = reversed ? yl - 1 : yl + 1;
        if (yh == yl) {
          if (x0 == x1) bitmap.SetPixel(x0, yh, dot);
          else Line(dc, x0, yh, x1, yh);
        } else if (x0 == x1) {
          Line(dc, x0, yh, x0, lowEnd);
        } else {
          Line(dc, xm, yh, xm, lowEnd);
          // The open's tick to the left is three fifths of the half width, while the close's runs
          // to the right edge. For x0 = 100 and x1 = 110, xm is 105 and tick is 3: the open covers
          // 102 to 105, the close 105 to 109.
          const int tick = ((xm - x0) * 3) / 5;
          Line(dc, xm - tick, yo, xm + 1, yo);
          Line(dc, xm, yc, (xm + 1 >= x1 && tick != 0) ? x1 + 1 : x1, yc);
        }
      }
      // The extreme is recognised by its value, and the done flag leaves only the first of several
      // equal bars labelled.
      if (labels && !highDone && b.high == highest) {
        highDone = true;
        PriceLabel(xm, yh, b.high, true);
      }
      if (labels && !lowDone && b.low == lowest) {
        lowDone = true;
        PriceLabel(xm, yl, b.low, false);
      }
      Mark(xm, yc, lastMark);
    }
  }

  // Runs from first rather than From(), so PlotFromSlot does not shorten this style.
  void Towers(const CQxIndexVariable* v) {
    OutputTools t(dc, v, 1);
    const COLORREF upDot = (v->flags & kVarColorGiven) ? t.own : Scheme(3);
    const COLORREF downDot = (v->flags & kVarColorGiven) ? t.own : Scheme(2);
    int lastMark = -65535;
    for (uint32_t i = first; i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const IndexTowerRecord& r = static_cast<const IndexTowerRecord*>(v->values)[j];
      const int x0 = g.Left(i), x1 = x0 + TruncPixel(width);
      // States 0 to 2 draw only the up part, 4 and 5 only the down part, 3 and 6 both; any other
      // value draws neither.
      const bool up = (r.state >= 0 && r.state <= 3) || r.state == 6;
      const bool down = r.state >= 3 && r.state <= 6;
      if (up) {
        const int y1 = g.Row(std::max(r.upTop, r.upBottom) / divisor);
        const int y2 = g.Row(std::min(r.upTop, r.upBottom) / divisor);
        t.Use(t.rise);
        if (y1 == y2) {
          if (x0 == x1) bitmap.SetPixel(x0, y1, upDot);
          else Line(dc, x0, y1, x1, y1);
        } else if (x0 == x1) {
          Line(dc, x0, y1, x0, y2);
        } else {
          RECT rc{x0, y1, x1, y2};
          if (KLineMode == 0) FillRectNormalized(dc, rc, t.riseBrush);
          else FrameRectNormalized(dc, rc, t.riseBrush);
        }
      }
      if (down) {
        const int y1 = g.Row(std::max(r.downBottom, r.downTop) / divisor);
        const int rawY2 = g.Row(std::min(r.downBottom, r.downTop) / divisor);
        // Moved one row on so that the lower edge is painted too: rows 10 and 14 give y2 = 15 and
        // a line over 10 to 14. The flat test has to use rawY2, because y2 no longer equals y1
        // when both values share a row.
        const int y2 = rawY2 + (reversed ? -1 : 1);
        t.Use(t.fall);
        if (y1 == rawY2) {
          if (x0 == x1) bitmap.SetPixel(x0, y1, downDot);
          else Line(dc, x0, y1, x1, y1);
        } else if (x0 == x1) {
          Line(dc, x0, y1, x0, y2);
        } else {
          RECT rc{x0, y1, x1, y2};
          FillRectNormalized(dc, rc, t.fallBrush);
        }
      }
      // In the two states that draw both parts the mark follows a different one: the down part in
      // state 3, the up part in state 6.
      const bool upMark = (r.state >= 0 && r.state <= 2) || r.state == 6;
      Mark((x0 + x1) / 2, g.Row((upMark ? r.upTop : r.downBottom) / divisor), lastMark);
    }
  }

  void VolumeSticks(const CQxIndexVariable* v) {
    OutputTools t(dc, v, 1);
    const int y0 = g.Row(StickBase());
    int lastMark = -65535;
    for (uint32_t i = From(); i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const int y1 = g.Row(v->GetValue(static_cast<uint32_t>(j)));
      const int x0 = g.Left(i), x1 = x0 + TruncPixel(width);
      // The colour comes from the price bar at the same index, not from the output's own value.
      const bool falling = series[j].close < series[j].open;
      // The stick is cut to the plot area here, with bottom exclusive: a value at row 40 over a
      // base at row 100 covers rows 40 to 99.
      const int top = std::max(std::min(y0, y1), PlotTop());
      const int bottom = std::min(std::max(y0, y1), static_cast<int>(pane.bottom) + 1);
      t.Use(falling ? t.fall : t.rise);
      if (top + 1 < bottom) {
        if (x0 == x1) {
          Line(dc, x0, top, x0, bottom);
        } else {
          RECT r{x0, top, x1, bottom};
          if (falling) FillRectNormalized(dc, r, t.fallBrush);
          else if (KLineMode == 0) FillRectNormalized(dc, r, t.riseBrush);
          else FrameRectNormalized(dc, r, t.riseBrush);
        }
      } else if (bottom - 1 >= PlotTop()) {
        // A stick of one row or none still gets one row, so a tiny value stays visible: with both
        // ends at row 100, row 99 is painted. Nothing is drawn if that row lies above the plot
        // area.
        if (x0 == x1)
          bitmap.SetPixel(x0, bottom - 1, (v->flags & kVarColorGiven) ? t.own : falling ? t.fallColour : t.riseColour);
        else Line(dc, x0, bottom - 1, x1, bottom - 1);
      }
      // In a range without positive values the sticks hang from the base, so their free end is the
      // bottom one.
      Mark((x0 + x1) / 2, maximum <= 0 ? bottom : top, lastMark);
    }
  }

  void Sticks(const CQxIndexVariable* v) {
    OutputTools t(dc, v, 1);
    // Colour by sign applies only to the other kind handled here, and only when the formula gives
    // no colour; zero counts as positive.
    const bool own = v->kind == kPlotStick || (v->flags & kVarColorGiven);
    const COLORREF positive = own ? t.own : Scheme(3), negative = own ? t.own : Scheme(2);
    HPEN up = CreatePen(PS_SOLID, 1, positive), downPen = CreatePen(PS_SOLID, 1, negative);
    const int y0 = g.Row(StickBase());
    int lastMark = -65535;
    for (uint32_t i = From(); i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const double value = v->GetValue(static_cast<uint32_t>(j));
      const int x = g.Mid(i), y1 = g.Row(value);
      // A line between equal rows would paint nothing, so a value on the base row is shown as one
      // pixel.
      if (y0 == y1) {
        bitmap.SetPixel(x, y1, value >= 0 ? positive : negative);
      } else {
        t.Use(value >= 0 ? up : downPen);
        Line(dc, x, y0, x, y1);
      }
      Mark(x, y1, lastMark);
    }
    // Neither local pen may be selected when it is deleted, so the line pen goes back first; this
    // also keeps the tools' current pen a live handle.
    t.Use(t.line);
    DeleteObject(up);
    DeleteObject(downPen);
  }

  void Dots(const CQxIndexVariable* v) {
    OutputTools t(dc, v, 1);
    int lastMark = -65535;
    const int th = v->thickness;
    for (uint32_t i = From(); i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const int x = g.Mid(i), y = g.Row(v->GetValue(static_cast<uint32_t>(j)));
      if (v->kind == kPlotCircleDot) {
        // Four strokes of 3 pixels form a 5 by 5 ring without its corners.
        Line(dc, x - 1, y - 2, x + 2, y - 2);
        Line(dc, x - 1, y + 2, x + 2, y + 2);
        Line(dc, x - 2, y - 1, x - 2, y + 2);
        Line(dc, x + 2, y - 1, x + 2, y + 2);
      } else if (v->kind == kPlotCrossDot) {
        Line(dc, x - 2, y - 2, x + 3, y + 3);
        Line(dc, x - 2, y + 2, x + 3, y - 3);
      } else if (th != 0) {
        // A filled square of th by th pixels about the point: th = 3 covers x - 1 to x + 1 on rows
        // y - 1 to y + 1. A thickness of 0 draws nothing.
        for (int row = y - th / 2, k = 0; k < th; ++k, ++row) Line(dc, x - th / 2, row, x - th / 2 + th, row);
      }
      Mark(x, y, lastMark);
    }
  }

  // Splits the value range into n buckets, adds each bar's volume to the bucket its value falls
  // in, and draws the totals as translucent bars from the right edge. It covers the whole window
  // whatever PlotFromSlot says, since a total over part of it would change the bars' lengths.
  void Profile(const CQxIndexVariable* v) {
    // One bucket per 15 pixels of height, so 300 pixels give 20; the upper limit is the size of
    // the volume array.
    const int n = std::clamp(H / 15, 1, 128);
    const double s = (maximum - minimum) / n;
    // Written as a negation so that a NaN step returns as well.
    if (!(s > 0)) return;
    float volume[128] = {};
    for (uint32_t i = first; i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) continue;
      const double b = std::floor((v->GetValue(static_cast<uint32_t>(j)) - minimum) / s);
      // The range test comes before the cast, so values outside the range, and NaN, never become
      // an array index. With a minimum of 10 and a step of 0.5, the value 12.3 goes to bucket 4.
      if (b >= 0 && b < n) volume[static_cast<int>(b)] += static_cast<float>(series[j].volume);
    }
    const float m = *std::max_element(volume, volume + n);
    // Without volume there is nothing to scale by, and the division by m below would fail.
    if (!(m > 0.01f)) return;
    const int w = pane.right - pane.left - 1, h = H / n + 2;
    if (w <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bm);
    HBRUSH fill = CreateSolidBrush(Scheme(5));
    RECT all{0, 0, w, h};
    FillRect(mem, &all, fill);
    DeleteObject(fill);
    for (int b = 0; b < n; ++b) {
      // Row 0 belongs to the highest bucket; it sits at the top of the plot area, or at the bottom
      // when the scale is reversed.
      const int k = n - 1 - b;
      // The fullest bucket gets the pane's width less 2 and the others their share. In a pane from
      // 0 to 258 with m = 1024, a volume of 512 gives x = 129 and bw = 128. The length thus stays
      // within the w columns of the source bitmap, as AlphaBlend requires.
      const int x = TruncPixel((pane.right - 1) - (pane.right - pane.left - 2) / m * volume[b]);
      const int bw = pane.right - 1 - x;
      const int top = reversed ? pane.bottom - 6 - 15 * k - 10 : PlotTop() + 6 + 15 * k;
      if (bw > 0) AlphaBlend(dc, x, top, bw, 10, mem, 0, 0, bw, 10, {AC_SRC_OVER, 0, 72, 0});
    }
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
  }

  void Lines(const CQxIndexVariable* v) {
    const int th = v->thickness;
    if (th == 0) return;
    // Drawn before the line, so that the line lies on top of the bars.
    if (v->kind == kPlotInternal) Profile(v);
    OutputTools t(dc, v, th);
    const bool smooth = AntiAlias != 0 && antialiasAllowed && th <= 1;
    // False at the start and after a slot without data, so the line breaks at a gap instead of
    // bridging it.
    bool inRun = false;
    POINT previous{};
    int lastMark = -65535;
    for (uint32_t i = From(); i < end; ++i) {
      const int j = DataAt(i);
      if (j < 0) {
        inRun = false;
        continue;
      }
      const POINT p{g.Mid(i), g.Row(v->GetValue(static_cast<uint32_t>(j)))};
      if (!inRun) {
        // The first point of a run is set by itself, so a lone value between two gaps is still
        // visible.
        bitmap.SetPixel(p.x, p.y, t.own);
        MoveToEx(dc, p.x, p.y, nullptr);
      } else if (p.x != previous.x || p.y != previous.y) {
        // The smooth line is given both ends and does not need the context's position; LineTo
        // continues from wherever that position stands.
        if (smooth) DrawAntialiasLineDib(bitmap, previous.x, previous.y, p.x, p.y, t.own);
        else LineTo(dc, p.x, p.y);
      }
      inRun = true;
      previous = p;
      const int before = lastMark;
      Mark(p.x, p.y, lastMark);
      // Drawing a mark has moved the current position, so it is brought back to the point;
      // otherwise the next LineTo would start from the mark.
      if (lastMark != before) {
        t.Use(t.line);
        MoveToEx(dc, p.x, p.y, nullptr);
      }
    }
  }

  // Only the candle kinds use the extremes. A kind not listed paints nothing.
  void Output(const CQxIndexVariable* v, int32_t highest, int32_t lowest, const KnownExtremes* known) {
    switch (v->kind) {
      case kPlotKStick:
      case kPlotBarStick: Candles(v, highest, lowest, known); break;
      case kPlotTowerStick: Towers(v); break;
      case kPlotVolStick: VolumeSticks(v); break;
      case kPlotColorStick:
      case kPlotStick: Sticks(v); break;
      case kPlotCircleDot:
      case kPlotCrossDot:
      case kPlotPointDot: Dots(v); break;
      case kPlotLine:
      case kPlotInternal: Lines(v); break;
      default: break;
    }
  }

  // The slot numbers give the horizontal place and the j values index the data; previousJ is -1
  // unless the call joins two neighbouring bars.
  void Paint(CQxIndexDraw* d, uint32_t i, int previous, int j, int previousJ) {
    CQxIndexDraw::Paint(d, bitmap, gap, width, static_cast<int>(i), previous, first, visible, j,
                        previousJ, g.scale, minimum, maximum, pane, reversed);
  }

  // Draw runs this before the outputs, which puts pictures beneath the lines and candles;
  // DrawingPass comes after them and paints on top.
  void PicturePass() {
    for (CQxIndexDraw* d = ind->draws; d; d = d->next) {
      if (d->kind != kDrawBmp || !d->flagBits) continue;
      d->lastX = d->lastY = kNoPoint;
      for (uint32_t i = first; i < end; ++i) {
        const int j = DataAt(i);
        if (j >= 0 && DrawFlagAt(*d, static_cast<uint32_t>(j))) Paint(d, i, -1, j, -1);
      }
    }
  }

  void DrawingPass() {
    for (CQxIndexDraw* d = ind->draws; d; d = d->next) {
      d->lastX = d->lastY = kNoPoint;
      // Gives the data index where the call's condition holds and -1 otherwise, so one sign test
      // covers both a missing bar and an unset flag.
      auto flagged = [&](uint32_t i) {
        const int j = DataAt(i);
        return j >= 0 && DrawFlagAt(*d, static_cast<uint32_t>(j)) ? j : -1;
      };
      switch (d->kind) {
        case kDrawText: case kDrawIcon: case kDrawNumber: case kFillRgn: case kStickLine:
        case kPartLine: case kDrawSl: case kVertLine: {
          if (!d->flagBits) break;
          const bool needsPrevious = d->kind == kFillRgn || d->kind == kPartLine;
          // The two kinds that reach back to the slot before start at first + 1, which keeps that
          // slot inside the window. It needs data, but its flag is not looked at.
          for (uint32_t i = needsPrevious ? first + 1 : first; i < end; ++i) {
            const int j = flagged(i);
            if (j < 0) continue;
            int previousJ = -1;
            if (needsPrevious && (previousJ = DataAt(i - 1)) < 0) continue;
            Paint(d, i, static_cast<int>(i) - 1, j, previousJ);
          }
          break;
        }
        case kPolyLine: {
          if (!d->flagBits) break;
          // From the last point before the window, so the line enters from the left.
          uint32_t start = first;
          // A signed 64-bit counter can pass below 0 and end the loop, where an unsigned one would
          // wrap. With first = 100 and flagged slots at 93 and 105, start becomes 93; if none is
          // found it stays at first.
          for (int64_t i = first; i >= 0; --i) {
            if (static_cast<uint32_t>(i) < timeCount && flagged(static_cast<uint32_t>(i)) >= 0) {
              start = static_cast<uint32_t>(i);
              break;
            }
          }
          for (uint32_t i = start; i < end; ++i) {
            const int j = flagged(i);
            if (j >= 0) Paint(d, i, -1, j, -1);
          }
          break;
        }
        case kDrawLine:
          if (!d->flagBits || !d->values[0] || !d->values[2]) break;
          // Starts at slot 0, not first, so that Paint also receives the flagged points before the
          // window, in slot order.
          for (uint32_t i = 0; i < end; ++i) {
            const int j = flagged(i);
            if (j >= 0) Paint(d, i, -1, j, -1);
          }
          break;
        case kDrawKLine:
        case kDrawBarLine:
          // These kinds are painted at each slot with data; no flag is consulted.
          for (uint32_t i = first; i < end; ++i) {
            const int j = DataAt(i);
            if (j >= 0) Paint(d, i, -1, j, -1);
          }
          break;
        // kDrawBmp ends up here on purpose of the order of passes: PicturePass has painted it
        // already.
        default:
          break;
      }
    }
  }

  // The label box: below the line when the line runs close under the title band.
  void MarkBox(int y, int boxWidth, HPEN framePen, HBRUSH brush, int& textTop) {
    const int x = pane.left;
    HGDIOBJ oldPen = SelectObject(dc, framePen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    if (y - pane.top - ChartTitleHeight < 16) {
      Rectangle(dc, x, y, x + boxWidth, y + 16);
      textTop = y;
    } else {
      Rectangle(dc, x, y - 16, x + boxWidth, y + 1);
      textTop = y - 15;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }

  void Orders(const ChartOrderMark* orders, int count) {
    // The list ends at count or at the first entry without volume, whichever comes first; an empty
    // one returns before any GDI object is made.
    if (!orders || count <= 0 || orders[0].volume <= 0) return;
    HPEN dotted = CreatePen(PS_DOT, 1, Scheme(44)), solid = CreatePen(PS_SOLID, 1, Scheme(44));
    HBRUSH brush = CreateSolidBrush(Scheme(1));
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font), oldPen = SelectObject(dc, dotted);
    for (int k = 0; k < count && orders[k].volume > 0; ++k) {
      const ChartOrderMark& o = orders[k];
      const double price = o.price * 0.001;
      // An order priced outside the visible range is shown at the pane's edge, while its label
      // keeps the true price. The clamp needs minimum <= maximum, which Draw has checked.
      const int y = g.Row(std::clamp(price, minimum, maximum));
      SelectObject(dc, dotted);
      Line(dc, pane.left, y, pane.right, y);
      char format[48], text[96];
      const char* offset = o.offsetFlag == '3' ? "转今" : o.offsetFlag == '1' ? "转" : "订";
      // The first call builds the format for the second: two decimals, direction '0' and no
      // special offset give "%.2f 买订%i手", which then takes the price and the volume.
      std::snprintf(format, sizeof format, "%%.%if %s%s%%i手", PriceDecimalsOf(ind),
                    o.direction == '0' ? "买" : "卖", offset);
      std::snprintf(text, sizeof text, format, price, o.volume);
      const int n = static_cast<int>(std::strlen(text));
      SIZE size{};
      GetTextExtentPoint32A(dc, text, n, &size);
      int textTop;
      MarkBox(y, size.cx + 8, solid, brush, textTop);
      TextOutA(dc, pane.left + 4, textTop, text, n);
    }
    // Pen and font go back before the deletions, because a selected object must not be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteObject(solid);
    DeleteObject(dotted);
  }

  void Positions(const ChartPositionMark* positions, int count, double lastPrice) {
    if (!positions || count <= 0 || positions[0].volume <= 0) return;
    HPEN wide = CreatePen(PS_SOLID, 2, Scheme(45)), frame = CreatePen(PS_SOLID, 1, Scheme(45));
    HBRUSH brush = CreateSolidBrush(Scheme(1));
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font), oldPen = SelectObject(dc, wide);
    for (int k = 0; k < count && positions[k].volume > 0; ++k) {
      const ChartPositionMark& p = positions[k];
      const double average = p.avgOpenPrice * 0.001;
      const int y = g.Row(std::clamp(average, minimum, maximum));
      SelectObject(dc, wide);
      Line(dc, pane.left, y, pane.right, y);
      const bool isLong = p.side == '0';
      // A last price of 0 counts as not known and gives a profit of 0. Otherwise 2 lots of size 10
      // bought at 4125 with a last price of 4130 give 100, and the same position sold gives -100.
      // The cast makes the product a double from its first factor on.
      const double profit = lastPrice == 0 ? 0
                                           : static_cast<double>(p.contractSize) * p.volume *
                                                 (isLong ? 1 : -1) * (lastPrice - average);
      char profitText[64], format[48], text[96];
      // The word in front carries the sign, so the number is printed without it: -100 becomes
      // "亏100".
      std::snprintf(profitText, sizeof profitText, "%s%.0f", profit >= 0 ? "盈" : "亏", std::fabs(profit));
      std::snprintf(format, sizeof format, "%%.%if %s%%i手", PriceDecimalsOf(ind), isLong ? "买" : "卖");
      std::snprintf(text, sizeof text, format, average, p.volume);
      const int n = static_cast<int>(std::strlen(text)), pn = static_cast<int>(std::strlen(profitText));
      SIZE size{}, profitSize{};
      GetTextExtentPoint32A(dc, text, n, &size);
      GetTextExtentPoint32A(dc, profitText, pn, &profitSize);
      int textTop;
      MarkBox(y, size.cx + profitSize.cx + 8, frame, brush, textTop);
      SetTextColor(dc, Scheme(45));
      TextOutA(dc, pane.left + 4, textTop, text, n);
      SetTextColor(dc, profit >= 0 ? Scheme(3) : Scheme(2));
      // Starts where the first text ends, so the two read as one line in the box measured for
      // both.
      TextOutA(dc, pane.left + 4 + size.cx, textTop, profitText, pn);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteObject(frame);
    DeleteObject(wide);
  }
};

}  // namespace

// Every pane's drawing, a pushed quote's few columns among them, would otherwise resolve a new
// font.
HFONT kformula::KeptAxisFont() {
  // The font is made again only when entry 5 of FontTable differs from the copy it was made from.
  // It belongs to this function: callers select it but must not delete it, and must deselect it
  // before a later call that may replace it.
  static FontEntry made{};
  static HFONT font = nullptr;
  if (font && std::memcmp(&made, &FontTable[5], sizeof made) == 0) return font;
  if (font) DeleteObject(font);
  font = CreateAxisFont();
  made = FontTable[5];
  return font;
}

namespace {
// This list stays in force for later Draw calls until it is replaced; an entry applies to the
// output whose address it holds.
KnownExtremes knownExtremes[kMaxKnownExtremes];
int knownCount = 0;
}  // namespace

// Entries beyond kMaxKnownExtremes are dropped, and a count of 0 or less clears the list.
void kformula::SetKnownExtremes(const KnownExtremes* known, int count) {
  knownCount = std::clamp(count, 0, kMaxKnownExtremes);
  std::copy(known, known + knownCount, knownExtremes);
}

// At 0 the whole window is plotted, since From() takes the larger of this and first. A higher
// value limits candles, volume sticks, sticks, dots and lines to the later slots; towers, the
// volume profile and the drawing calls ignore it.
uint32_t CQxIndex::PlotFromSlot = 0;

// Paints pictures, then outputs in list order, then drawing calls, then the chain behind, and last
// the trade marks, each over what came before. An early return leaves out the chain and the trade
// marks too.
void CQxIndex::Draw(CQxIndex* indicator, EDibBitmap& bitmap, const RECT& pane, uint32_t first,
                    uint32_t visible, const uint32_t* times, uint32_t timeCount,
                    const KLINEREC* series, uint32_t seriesLength, double width, double gap,
                    double minimum, double maximum, bool reversed, double factor, bool drawChain,
                    bool antialiasAllowed, const ChartPositionMark* positions, int positionCount,
                    const ChartOrderMark* orders, int orderCount, double lastPrice) {
  if (!indicator || !bitmap.dc) return;
  // The chain behind is plotted on the caller's range, not on an overlay's own.
  const double chainMinimum = minimum, chainMaximum = maximum;
  // An overlay of this sort gets a range of its own, written over minimum and maximum; if none can
  // be found it is not painted.
  if (IsRelativeOverlay(indicator) &&
      !GetValueRange(indicator, pane, first, visible, times, timeCount, series, seriesLength,
                     minimum, maximum, reversed, false))
    return;
  const int H = pane.bottom - pane.top - ChartTitleHeight;
  // The negated comparison turns away a NaN range as well as an empty one, so the geometry below
  // has a real span to scale by.
  if (!DataReachesWindow(indicator, first, visible, times, timeCount, series, seriesLength) ||
      H < 1 || !(maximum > minimum))
    return;
  HDC dc = bitmap.dc;
  Plot p{indicator, bitmap, dc, pane, first, visible, VisibleEnd(first, visible, timeCount),
         times, timeCount, series, seriesLength, width, gap, minimum, maximum, reversed, factor,
         antialiasAllowed, PaneGeometry(pane, first, width, gap, minimum, maximum, reversed),
         static_cast<double>(PriceDivisorOf(indicator)), H};

  int32_t highest = 0, lowest = 0;
  const KnownExtremes* known = nullptr;
  // Stops at the first painted candle or bar output, whose extremes then also serve any later one.
  for (const CQxIndexVariable* v = indicator->outputs; v; v = v->next) {
    if (!IsPaintedOutput(v) || (v->kind != kPlotKStick && v->kind != kPlotBarStick)) continue;
    known = std::find_if(knownExtremes, knownExtremes + knownCount,
                         [v](const KnownExtremes& k) { return k.output == v; });
    if (known != knownExtremes + knownCount) {
      highest = known->highest;
      lowest = known->lowest;
      break;
    }
    // A failed search leaves the end pointer, which must not be taken for an entry further down.
    known = nullptr;
    bool any = false;
    // Scans from first rather than From(), because the labels belong to the extremes of the whole
    // window.
    for (uint32_t i = first; i < p.end; ++i) {
      const int j = p.DataAt(i);
      if (j < 0) continue;
      const KLINEREC& b = static_cast<const KLINEREC*>(v->values)[j];
      // The first bar sets both values; comparing with the initial 0 would leave lowest at 0 for
      // positive prices.
      highest = any ? std::max(highest, b.high) : b.high;
      lowest = any ? std::min(lowest, b.low) : b.low;
      any = true;
    }
    break;
  }

  HGDIOBJ oldFont = SelectObject(dc, KeptAxisFont());
  COLORREF oldColour = SetTextColor(dc, Scheme(13));
  p.PicturePass();
  for (const CQxIndexVariable* v = indicator->outputs; v; v = v->next)
    if (IsPaintedOutput(v)) p.Output(v, highest, lowest, known && known->output == v ? known : nullptr);
  p.DrawingPass();
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);

  // The font and text colour are restored before this call, which selects its own. The chain is
  // drawn with factor 1 and without trade marks, so those appear once.
  if (drawChain && indicator->next)
    Draw(indicator->next, bitmap, pane, first, visible, times, timeCount, series, seriesLength,
         width, gap, chainMinimum, chainMaximum, reversed, 1, true, antialiasAllowed, nullptr, 0,
         nullptr, 0, 0);
  p.Orders(orders, orderCount);
  p.Positions(positions, positionCount, lastPrice);
}

void CQxIndex::DrawBackgrounds(CQxIndex* indicator, HDC dc, const char* code, int seriesKind,
                               int period, const STKINFO* instrument, const RECT& pane,
                               uint32_t first, uint32_t visible, const uint32_t* times,
                               uint32_t timeCount, const KLINEREC* series, uint32_t seriesLength,
                               bool drawChain) {
  // Without drawChain the loop ends after the first indicator. One whose data does not reach the
  // window is passed over, and those behind it still get their backgrounds.
  for (CQxIndex* ind = indicator; ind; ind = drawChain ? ind->next : nullptr) {
    if (!DataReachesWindow(ind, first, visible, times, timeCount, series, seriesLength)) continue;
    for (CQxIndexDraw* d = ind->draws; d; d = d->next)
      CQxIndexDraw::PaintBackground(d, dc, pane, ind, code, seriesKind, period, instrument, first,
                                    visible, times, timeCount, series, seriesLength,
                                    PriceDivisorOf(ind));
  }
}
