// The grid lines and value labels of an indicator pane.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/index_paint.h"

using namespace kformula;

namespace {

// Both step growth loops below keep enlarging the step until neighbouring lines lie at least this
// many pixels apart.
constexpr int kMinGridSpacing = 40;
constexpr int kLabelMargin = 20;
// Step doubling gives up here; only a range a caller got wrong needs it.
constexpr int kMaxDoublings = 64;
// Bounds the line loops even when the step is so small against the value that adding it changes
// nothing in a double.
constexpr int kMaxLines = 4096;

// State shared by every axis drawn; it stays in force until SetAxisLabelObserver is called again.
kformula::testing::AxisLabelObserver labelObserver = nullptr;
void* labelContext = nullptr;

// Keys count from one, so key 29 reads ColorTable[28]. The text colour in DrawValueAxis indexes
// ColorTable directly instead.
COLORREF Scheme(int key) { return ColorTable[key - 1]; }

// Lives for one DrawValueAxis call. It keeps a reference to the bitmap and copies of the
// rectangles, and maps values to rows through one PaneGeometry, so lines and labels agree on the
// row.
class AxisPainter {
 public:
  AxisPainter(EDibBitmap& bitmap, const RECT& pane, const RECT& axis, double minimum,
              double maximum, bool labelsLeft, bool reversed)
      : bitmap_(bitmap), pane_(pane), axis_(axis), labelsLeft_(labelsLeft), reversed_(reversed),
        g_(pane, 0, 0, 0, minimum, maximum, reversed) {}

  double scale() const { return g_.scale; }
  int Row(double v) const { return g_.Row(v); }
  // Near the top edge for lines above the base, near the bottom for lines below it.
  bool NearTop(int row) const {
    // With pane_.top at 100, row 120 counts as near and row 121 does not. On a reversed pane the
    // larger values lie towards the bottom, so the opposite edge is tested.
    return reversed_ ? row + kLabelMargin >= pane_.bottom : row - kLabelMargin <= pane_.top;
  }
  bool NearBottom(int row) const {
    return reversed_ ? row - kLabelMargin <= pane_.top : row + kLabelMargin >= pane_.bottom;
  }
  void Line(int row, int colourKey) {
    bitmap_.DottedHLine(pane_.left + 1, pane_.right, row, Scheme(colourKey));
  }
  // A redraw of a few columns away from the strip draws no label: none reaches the columns.
  bool Away() const {
    constexpr int kReach = 8;
    // With the strip on the left ending at column 60, a clip that starts at 68 is away and one
    // that starts at 67 is not.
    return labelsLeft_ ? bitmap_.clipLeft >= axis_.right + kReach : bitmap_.clipRight <= axis_.left - kReach;
  }
  void Label(int row, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    // The observer hears of the label although nothing is drawn, so what it sees does not depend
    // on the clip.
    if (Away()) {
      if (labelObserver) labelObserver(labelContext, row, text);
      return;
    }
    SIZE size{};
    GetTextExtentPoint32A(bitmap_.dc, text, n, &size);
    int top = row - size.cy / 2;
    // Centring can push the text past the strip's lower edge. With the bottom at 200, a height of
    // 12 and row 196, top moves from 190 to 187 and the text ends at 199.
    if (top + size.cy >= axis_.bottom) top = axis_.bottom - size.cy - 1;
    int left = labelsLeft_ ? axis_.right - 4 - size.cx : axis_.left + 4;
    TextOutA(bitmap_.dc, left, top, text, n);
    if (labelObserver) labelObserver(labelContext, row, text);
  }
  // A value with the step's decimals, in units of 万 or 亿 when it is a whole multiple of them.
  void ValueLabel(int row, double v, int decimals) {
    // Nothing to write where no label is drawn, unless someone watches the labels.
    if (Away() && !labelObserver) return;
    char format[32], text[64];
    int places = CountDecimals(v);
    const char* unit = "";
    // The larger unit has to be tested first, because a count of -8 also passes the test for -4.
    if (places <= -8) {
      unit = "亿";
      v /= 100000000.0;
    } else if (places <= -4) {
      unit = "万";
      v /= 10000.0;
    }
    // The format is built in two stages: decimals 2 with the unit 万 gives "%.2f万", which the next
    // call fills with the divided value.
    std::snprintf(format, sizeof format, "%%.%df%s", decimals, unit);
    std::snprintf(text, sizeof text, format, v);
    Label(row, text);
  }

 private:
  EDibBitmap& bitmap_;
  RECT pane_, axis_;
  bool labelsLeft_, reversed_;
  PaneGeometry g_;
};

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// The context is handed back unchanged with each label. A null observer switches the reporting
// off.
void kformula::testing::SetAxisLabelObserver(AxisLabelObserver observer, void* context) {
  labelObserver = observer;
  labelContext = context;
}

// Draws one of four layouts: the indicator's own reference lines, a grid for a range on one side
// of zero, a grid growing outwards from zero, or percentages around base. The range is multiplied
// by factor first, so the rows, steps and labels of the value layouts are all in scaled units.
void CQxIndex::DrawValueAxis(CQxIndex* indicator, EDibBitmap& bitmap, const RECT& pane,
                             const RECT& axis, double minimum, double maximum, double base,
                             int mode, bool labelsLeft, bool reversed, double factor) {
  const int h = pane.bottom - pane.top - ChartTitleHeight;
  if (h <= 0 || !bitmap.dc) return;
  // A zero or negative factor leaves the maximum no longer above the minimum, and the check below
  // then returns before the device context is changed.
  minimum *= factor;
  maximum *= factor;
  // A range that is empty, reversed or not a number has no axis; nor has a percent scale
  // without its base.
  if (!Finite(minimum) || !Finite(maximum) || !(maximum > minimum)) return;
  // The percent layout divides by base.
  if (mode == 1 && (!Finite(base) || base == 0)) return;
  AxisPainter p(bitmap, pane, axis, minimum, maximum, labelsLeft, reversed);
  const double scale = p.scale();
  HDC dc = bitmap.dc;
  HGDIOBJ oldFont = SelectObject(dc, KeptAxisFont());
  COLORREF oldColour = SetTextColor(dc, ColorTable[12]);

  // With s0 given, the step grows by adding s0; without it, the step doubles. At 4 pixels per
  // unit, a step of 2 grows to 10 by adding (40 pixels) but to 16 by doubling (64 pixels). In the
  // bounded form growth ends before a step would fill the plot height.
  auto grow = [&](double& step, double s0, bool bounded) {
    for (int n = 0; n < kMaxDoublings && TruncPixel(scale * step) < kMinGridSpacing; ++n) {
      if (bounded && TruncPixel((step + s0) * scale) >= h) break;
      step = s0 > 0 ? step + s0 : step * 2;
    }
  };

  if (mode == 0 && indicator && indicator->refLineCount > 0) {
    for (uint32_t k = 0; k < indicator->refLineCount && k < kIndexMaxRefLines; ++k) {
      // Reference values are written in the indicator's units, so they need the same factor as the
      // range.
      const double v = indicator->refLines[k].value * factor;
      const int row = p.Row(v);
      p.Line(row, 29);
      p.ValueLabel(row, v, std::clamp(indicator->refLines[k].decimals, 0, 10));
    }
  } else if (mode == 0 && (maximum <= 0 || minimum >= 0)) {
    double step = 0;
    int decimals = 0;
    if (CalcScaleStep(maximum - minimum, step, decimals)) {
      grow(step, step, true);
      int lines = 0;
      if (maximum <= 0) {
        // Truncation goes towards zero, so the first line is the lowest multiple inside the range:
        // from -47 with step 10 it starts at -40.
        for (double v = std::trunc(minimum / step) * step; v <= maximum && lines < kMaxLines;
             v += step, ++lines) {
          const int row = p.Row(v);
          if (p.NearTop(row)) continue;
          p.Line(row, 12);
          p.ValueLabel(row, v, decimals);
        }
      } else {
        // Here truncation rounds down, so a maximum of 47 with step 10 starts at 40 and the lines
        // run downwards.
        for (double v = std::trunc(maximum / step) * step; v >= minimum && lines < kMaxLines;
             v -= step, ++lines) {
          const int row = p.Row(v);
          if (p.NearBottom(row)) continue;
          p.Line(row, 12);
          p.ValueLabel(row, v, decimals);
        }
      }
    }
  } else if (mode == 0) {
    const int zero = p.Row(0);
    p.Line(zero, 29);
    p.Label(zero, "0");
    double s1, s2;
    int d1, d2;
    // The floor keeps a side that barely crosses zero from asking for a vanishingly small step.
    if (CalcScaleStep(std::max(-minimum, 0.0001), s1, d1) &&
        CalcScaleStep(std::max(maximum, 0.0001), s2, d2)) {
      // The larger step serves both sides, which keeps the spacing equal above and below zero.
      double step = s1 > s2 ? s1 : s2;
      int decimals = s1 > s2 ? d1 : d2;
      // Limits the number of lines: -30 to 80 at step 10 would make 11 steps, so the step becomes
      // 20.
      if (maximum / step + (0 - minimum) / step >= 10) step *= 2;
      grow(step, 0, false);
      int lines = 0;
      for (double v = step; v <= maximum && lines < kMaxLines; v += step, ++lines) {
        const int row = p.Row(v);
        if (p.NearTop(row)) continue;
        p.Line(row, 12);
        p.ValueLabel(row, v, decimals);
      }
      // The counter runs on from the loop above, hence the doubled limit.
      for (double v = -step; v >= minimum && lines < 2 * kMaxLines; v -= step, ++lines) {
        const int row = p.Row(v);
        if (p.NearBottom(row)) continue;
        p.Line(row, 12);
        p.ValueLabel(row, v, decimals);
      }
    }
  } else {
    const int baseRow = p.Row(base);
    p.Line(baseRow, 29);
    p.Label(baseRow, "0%");
    const double up = std::max((maximum - base) / base, 0.0001);
    const double down = std::max((base - minimum) / base, 0.0001);
    double s1, s2;
    int d1, d2;
    if (CalcScaleStep(up, s1, d1) && CalcScaleStep(down, s2, d2)) {
      double step = s2 > s1 ? s2 : s1;
      const int d = s2 > s1 ? d2 : d1;
      if ((up + down) / step >= 10) step *= 2;
      // The step is a fraction of base, so its height in pixels needs the factor base. At 2 pixels
      // per unit and base 50, a step of 0.1 covers 10 pixels and doubles twice to 0.4, which
      // covers 40.
      for (int n = 0; n < kMaxDoublings && TruncPixel(scale * step * std::fabs(base)) < kMinGridSpacing; ++n)
        step *= 2;
      char format[32], text[64];
      // Multiplying by 100 moves the point two places, so a step with 3 decimals is printed with
      // one, such as 12.5%.
      std::snprintf(format, sizeof format, "%%.%df%%%%", d >= 3 ? d - 2 : 0);
      for (int k = 1; k <= kMaxLines; ++k) {
        // Each value is computed from k rather than by repeated adding, so rounding errors do not
        // build up along the axis.
        const double v = base + k * step * base;
        if (!(base > 0 ? v <= maximum : v >= minimum)) break;
        const int row = p.Row(v);
        if (p.NearTop(row)) continue;
        p.Line(row, 12);
        std::snprintf(text, sizeof text, format, k * step * 100);
        p.Label(row, text);
      }
      for (int k = 1; k <= kMaxLines; ++k) {
        const double v = base - k * step * base;
        if (!(base > 0 ? v >= minimum : v <= maximum)) break;
        const int row = p.Row(v);
        if (p.NearBottom(row)) continue;
        p.Line(row, 12);
        std::snprintf(text, sizeof text, format, -k * step * 100);
        p.Label(row, text);
      }
    }
  }
  // The caller's colour and font go back on the one path that changed them; the returns above
  // happen before either is selected.
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
}
