#include "client/tradepanel/account_report_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/tradepanel/account_report_tables.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/gdi.h"

namespace {

// The plot area and the label bands.
constexpr int kLeft = 60, kTop = 25, kRight = 365, kBottom = 182;
constexpr int kWidth = kRight - kLeft, kHeight = kBottom - kTop;

double Pow10(int k) { return std::pow(10.0, k); }

// Two significant digits: the top rounded up, the bottom down, whatever their sign.
double RoundUp(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  const int k = static_cast<int>(std::log10(std::fabs(v))) - 1;
  const double up = std::ceil(v / Pow10(k)) * Pow10(k);
  return std::isfinite(up) ? up : v;  // the largest figures have no rounded top
}
double RoundDown(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  const int k = static_cast<int>(std::log10(std::fabs(v))) - 1;
  const double down = std::floor(v / Pow10(k)) * Pow10(k);
  return std::isfinite(down) ? down : v;
}

void CentredText(HDC dc, int left, int top, int right, int bottom, const char* text) {
  RECT r{left, top, right, bottom};
  DrawTextA(dc, text, static_cast<int>(std::strlen(text)), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

std::unique_ptr<TBitmap> DrawEquityChart(const char* templatePath) {
  auto bitmap = std::make_unique<TBitmap>();
  if (!templatePath || !bitmap->LoadFromFile(templatePath) || bitmap->Width() < kRight + 10 ||
      bitmap->Height() < 215) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(400, 220);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 400, 220));
    c->Brush()->SetColor(static_cast<TColor>(0xDAD9DB));
    c->FrameRect(TRect(kLeft, kTop, kRight + 1, kBottom + 1));
  }
  const EArray<PriceBegin>& series = GetReportTables().priceBegin;
  const int n = series.GetCount();
  if (n == 0) return bitmap;
  TCanvas* c = bitmap->Canvas();
  TFont font;
  font.SetName("宋体");
  font.SetHeight(13);
  c->SetFont(&font);
  c->Brush()->SetStyle(bsClear);
  HDC dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);

  const PriceBegin* p = series.GetData();
  // A day whose figure is not a number (a damaged statement) takes no part in the scale.
  double hi = 0, lo = 0;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(p[i].Value)) continue;
    hi = std::max(hi, p[i].Value);
    lo = any ? std::min(lo, p[i].Value) : p[i].Value;
    any = true;
  }
  if (n == 1 && any) {
    // One day alone: a range around it, so it stands in the middle of the plot.
    const double d = std::max(std::fabs(p[0].Value) * 0.1, 1.0);
    lo = p[0].Value - d;
    hi = p[0].Value + d;
  } else {
    if (hi < 0.01) hi = 10000;
    hi = RoundUp(hi);
    lo = RoundDown(lo);
    if (hi == lo) hi = lo + 1;
  }
  for (int j = 0; j < 5; ++j) {
    char label[32];
    std::snprintf(label, sizeof label, "%.2f", (lo + (hi / 2 - lo / 2) * 0.4 * (j + 1)) * 0.0001);
    CentredText(dc, 0, kTop + 31 * (4 - j), kLeft, 40 + 31 * (4 - j), label);
  }
  auto x = [n](int i) { return n == 1 ? kLeft + kWidth / 2 : static_cast<int>(i * kWidth / (n - 1.0) + kLeft); };
  // Halves, so that the span of the largest figures is still a number; a day beyond the scale
  // (not a number, or infinite) stands at the plot's edge.
  const double half = hi / 2 - lo / 2;
  auto y = [&](int i) {
    const double at = kBottom - (p[i].Value / 2 - lo / 2) / half * kHeight;
    if (std::isnan(at)) return kBottom;
    return static_cast<int>(std::clamp(at, static_cast<double>(kTop), static_cast<double>(kBottom)));
  };

  TPen line, grid, tick;
  line.SetColor(static_cast<TColor>(RGB(255, 127, 40)));
  line.SetWidth(2);
  grid.SetColor(static_cast<TColor>(RGB(219, 217, 218)));
  tick.SetColor(clBlack);
  tick.SetWidth(2);
  c->SetPen(&line);
  c->MoveTo(x(n - 1), y(n - 1));
  const int w = c->TextWidth("20120101");
  int limit = kRight;
  if (n == 1) {
    // A line of no length shows nothing: the point gets a mark of the line's colour.
    HBRUSH mark = CreateSolidBrush(static_cast<COLORREF>(line.Color()));
    const RECT r{x(0) - 2, y(0) - 2, x(0) + 3, y(0) + 3};
    FillRect(dc, &r, mark);
    DeleteObject(mark);
  }
  for (int i = n - 1; i >= 0; --i) {
    const int px = x(i), py = y(i);
    c->LineTo(px, py);
    if (px > limit) continue;
    c->SetPen(&grid);
    c->MoveTo(px, kBottom - 1);
    c->LineTo(px, kTop);
    c->SetPen(&tick);
    c->MoveTo(px, kBottom);
    c->LineTo(px, kBottom + 3);
    c->SetPen(&line);
    c->MoveTo(px, py);
    if (p[i].Date[0]) CentredText(dc, px - w / 2, 190, px + w / 2, 213, p[i].Date);
    limit = px - w - 10;
  }
  return bitmap;
}

std::string BitmapFileBytes(TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t pixels = static_cast<uint32_t>(stride * h), size = 54 + pixels;
  std::string out(size, '\0');
  auto put = [&out](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, pixels, 4);
  for (int row = 0; row < h; ++row) {
    const size_t at = 54 + static_cast<size_t>(h - 1 - row) * static_cast<size_t>(stride);
    for (int col = 0; col < w; ++col) {
      const COLORREF c = bitmap.PixelAt(col, row);
      out[at + static_cast<size_t>(col) * 3] = static_cast<char>(GetBValue(c));
      out[at + static_cast<size_t>(col) * 3 + 1] = static_cast<char>(GetGValue(c));
      out[at + static_cast<size_t>(col) * 3 + 2] = static_cast<char>(GetRValue(c));
    }
  }
  return out;
}
