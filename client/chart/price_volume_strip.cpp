// The price-volume strip of the chart side panel: building its statistic from the view's full
// tick series, painting it off screen, the cursor line with its information block, the mouse
// and the settings dialog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/chart_view.h"
#include "client/chart/detail_grid.h"
#include "client/chart/price_volume_dialog.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/gdi.h"

namespace {

void FillRectWith(HDC dc, RECT r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Clips the text to r and shortens it with an ellipsis when it does not fit, so a narrow strip
// loses characters instead of running into the next column. The DC's previous font is put back,
// but the text colour stays changed, so no caller may count on the colour it set before.
void DrawIn(HDC dc, HFONT font, COLORREF colour, RECT r, const char* text, UINT align) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  DrawTextA(dc, text, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

// Measures one Chinese character in the label font; the 2 is a byte count, a single character in a
// double-byte code page. The row positions of the information block, the shares and the averages
// are all built from this height.
int TextHeight(HDC dc) {
  HGDIOBJ old = SelectObject(dc, ViewFont2);
  SIZE s{};
  GetTextExtentPoint32A(dc, "测", 2, &s);
  SelectObject(dc, old);
  return s.cy;
}

// A horizontal run of pen colour c from x1 to x2 at y, both ends drawn.
void HRun(HDC dc, int x1, int x2, int y, COLORREF c) {
  // The pen is selected out before it is deleted, since GDI does not properly free an object that
  // is still selected into a DC.
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  DrawLine(dc, x1, y, x2 + 1, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Bar(HDC dc, int x1, int x2, int top, int bottom, COLORREF c) {
  // An empty or inverted span draws nothing, so callers can pass computed edges without testing
  // for a zero length first.
  if (x2 <= x1) return;
  FillRectWith(dc, {x1, top, x2, bottom}, c);
}

}  // namespace

// The last row of the price area: its height is the panel less 52 pixels, times the ratio, and 35
// is the offset of the header above. With a panel of 652 and a ratio of 0.5 this is 300 + 35 =
// 335. DrawPriceVolumeCursor and the mouse handler compute the same height without the 35, so the
// constants have to change together.
int TDrawView::PriceVolumeBottom() {
  return static_cast<int>((Panel1->Height() - 52) * PriceAreaRatio + 35);
}

// Maps the scale linearly onto rows 36 to the bottom, the top price at 36. With a bottom of 335
// and a scale of 1000 to 2000, price 1500 gives f = 0.5 and row 299 * 0.5 + 36 = 185. The caller
// must make sure that the two scale prices differ, because their difference is the divisor.
int TDrawView::PriceVolumeY(int32_t price) {
  const int b = PriceVolumeBottom();
  const float span = static_cast<float>(ScaleTopPrice - ScaleBottomPrice);
  const float f = static_cast<float>(price - ScaleBottomPrice) / span;
  return static_cast<int>((b - 36) * (1.0f - f) + 36);
}

void TDrawView::SetPriceAreaRatio(float ratio) {
  PriceAreaRatio = ratio;
  // A negative fraction means that there is no cursor line. The old position belonged to the
  // former height, so it is dropped until the mouse moves again.
  CursorFraction = -1.0f;
  PriceVolume->Invalidate();
}

// Refills PVStats from the tick series and the view's four range settings. PriceVolumePaint calls
// it on every full paint, so a change of the range needs no more than an Invalidate to take
// effect.
void TDrawView::BuildPriceVolumeStatistic() {
  if (FullTickAgent < 0) {
    PVStats.buy.clear();
    PVStats.sell.clear();
    PVStats.all.clear();
    return;
  }
  const void* records = nullptr;
  int count = 0;
  CDataAgent::GetSeries(FullTickAgent, &records, &count);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  // Fields of m that are not assigned below keep their defaults, which is the case when the
  // instrument or its market is not found.
  PriceVolumeMarket m;
  if (info) {
    m.volumeUnit = VolumeUnitOf(info);
    m.priceDivisor = info->priceDivisor;
  }
  if (market) {
    m.marketKind = market->Info.marketKind;
    // RealData is indexed by the instrument code, so both the array and the bound are checked
    // before the previous open interest is read.
    if (market->RealData && Attr.stk.code < market->InstrumentCount)
      m.prevOpenInterest = market->RealData[Attr.stk.code].prevOpenInterest;
    m.now = market->MarketTime;
    m.fridayEx = GetFridayExValue(*market);
    m.roundTheClock = IsRoundTheClock(*market);
    m.closeMinute = market->Info.closeMinute;
  }
  BuildPriceVolumeStats(static_cast<const TICKREC*>(records), count, m,
                        {VolLimit, TimeLimit, TimeParam1, TimeParam2}, &PVStats);
}

// Paints the strip into a memory bitmap and copies it over in one step, which avoids flicker. The
// order matters: the statistic is rebuilt first, as the bars, the cursor block, the shares and the
// averages all read it.
void TDrawView::PriceVolumePaint(TObject*) {
  if (CurrentSidePage() != kPagePriceVolume || !PriceVolume->Visible()) return;
  // Without a tick series the paint asks for one and leaves the strip undrawn; a later paint, once
  // FullTickAgent is set, does the drawing.
  if (FullTickAgent < 0) {
    OpenFullTicks();
    return;
  }
  BuildPriceVolumeStatistic();
  const int w = PriceVolume->Width(), h = PriceVolume->Height();
  if (w <= 0 || h <= 0) return;
  HDC target = PriceVolume->Canvas()->Handle();
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  FillRectWith(dc, {0, 0, w, h}, ColorTable[0]);
  SetBkMode(dc, TRANSPARENT);

  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  // A market is looked up only when info is present, so testing market also covers the use of info
  // here and further down.
  const bool plain = market && market->IsType10_40_120(info->typeIndex);
  // CompareMode may still be set from another instrument; for these types it is ignored here, and
  // the strip shows a single set of bars without the check box.
  const bool compare = CompareMode && !plain;
  const COLORREF ink = ColorTable[30];
  HPEN inkPen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, inkPen);
  if (!plain) {
    DrawIn(dc, ViewFont2, ink, {30, 2, 150, 17}, "对比模式", DT_LEFT);
    // The null brush keeps Rectangle from filling the check box, so just its outline is drawn. The
    // box and its label lie inside the area that PriceVolumeMouseDown tests for the toggle.
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 15, 3, 27, 15);
    SelectObject(dc, brush);
    if (compare) {
      DrawLine(dc, 19, 11, 25, 5);
      DrawLine(dc, 19, 12, 25, 6);
      DrawLine(dc, 19, 10, 25, 4);
      DrawLine(dc, 17, 9, 19, 11);
      DrawLine(dc, 17, 10, 19, 12);
      DrawLine(dc, 17, 8, 19, 10);
    }
  }
  DrawIn(dc, ViewFont2, ink, {w / 2, 2, w / 2 + 100, 17}, "设置统计范围", DT_LEFT);
  {
    HGDIOBJ old = SelectObject(dc, ViewFont2);
    SIZE s{};
    GetTextExtentPoint32A(dc, "设置统计范围", 12, &s);
    SelectObject(dc, old);
    // The underline follows the measured text but stops at 100 pixels, the width of the rectangle
    // in which the text was drawn.
    DrawLine(dc, w / 2, 15, w / 2 + std::min<int>(s.cx, 100), 15);
  }
  SelectObject(dc, oldPen);
  DeleteObject(inkPen);

  const int b = PriceVolumeBottom();
  HPEN frame = CreatePen(PS_SOLID, 1, ColorTable[13]);
  oldPen = SelectObject(dc, frame);
  DrawLine(dc, 0, 18, w, 18);
  if (compare) DrawLine(dc, w / 2, 18, w / 2, b);
  DrawLine(dc, 0, b + 1, w, b + 1);
  if (PriceVolumeManyPanes) DrawLine(dc, 0, b, w, b);
  SelectObject(dc, oldPen);
  DeleteObject(frame);

  // The longest bar sets the scale: the largest one-sided volume in compare mode, otherwise the
  // largest total. The test below skips the bars when this is zero or the scale has no span, which
  // protects both the division here and the one in PriceVolumeY.
  const int64_t max = compare ? PVStats.maxSide : PVStats.maxAll;
  if (ScaleTopPrice != ScaleBottomPrice && max != 0) {
    // Because half is a double, half * volume / max does not truncate before the final cast. At a
    // width of 200 half is 96, so a volume of 250 against a maximum of 500 gives 48 pixels: a sell
    // run from 101 to 149, or a buy run from 52 to 100.
    const double half = w / 2 - 4;
    if (compare) {
      for (const auto& [price, volume] : PVStats.sell)
        HRun(dc, w / 2 + 1, w / 2 + 1 + static_cast<int>(half * volume / max), PriceVolumeY(price), ColorTable[18]);
      for (const auto& [price, volume] : PVStats.buy)
        HRun(dc, w / 2 - static_cast<int>(half * volume / max), w / 2, PriceVolumeY(price), ColorTable[20]);
    } else {
      for (const auto& [price, volume] : PVStats.all)
        HRun(dc, 0, static_cast<int>(static_cast<double>(w - 4) * volume / max), PriceVolumeY(price), ColorTable[32]);
    }
  }
  // The fresh bitmap holds no inverted line. If the old level stayed here, the cursor routine
  // would try to erase it and would draw a stray line instead.
  MarkedLevel = -1;
  DrawPriceVolumeCursor(dc);
  // The sections below start under the cursor's information block. With a text height of 12 that
  // block ends at c + 90, where c is the bottom row less 35, and b + 57 is c + 92.
  int y = b + 57;
  // DrawNatureShares moves y down past its own rows, so the averages start lower when it has run.
  if (market && market->Info.marketKind == 1) DrawNatureShares(dc, &y);
  DrawAveragePrices(dc, y);

  BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  // The bitmap must leave the DC before it can be deleted, and the DC goes last.
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Draws the cursor line and refills the block under the price area. The full paint passes its
// memory DC; a mouse move passes null and draws straight onto the strip, so the bars need no
// repaint.
void TDrawView::DrawPriceVolumeCursor(HDC given) {
  if (ScaleTopPrice == ScaleBottomPrice) return;
  HDC dc = given ? given : PriceVolume->Canvas()->Handle();
  const int w = PriceVolume->Width();
  const int32_t target =
      static_cast<int32_t>(ScaleTopPrice - (ScaleTopPrice - ScaleBottomPrice) * static_cast<double>(CursorFraction));
  const int32_t level = NearestPriceLevel(PVStats.all, target);
  // R2_NOT inverts the pixels, so drawing the same line a second time restores what was there. The
  // line at MarkedLevel is therefore erased first and the new one drawn after it. The old mode is
  // put back at the end, otherwise the block below would be inverted as well.
  const int mode = SetROP2(dc, R2_NOT);
  if (MarkedLevel >= 0) DrawLine(dc, 0, PriceVolumeY(MarkedLevel), w, PriceVolumeY(MarkedLevel));
  if (CursorFraction >= 0) {
    DrawLine(dc, 0, PriceVolumeY(level), w, PriceVolumeY(level));
    MarkedLevel = level;
  }
  SetROP2(dc, mode);

  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const int h = TextHeight(dc);
  const int c = static_cast<int>((Panel1->Height() - 52) * PriceAreaRatio);
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[13]);
  HBRUSH brush = CreateSolidBrush(ColorTable[0]);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  // The left and right edges lie outside the strip, so just the upper and lower borders show. The
  // background brush wipes the previous figures, which is needed when this is drawn directly over
  // an earlier block.
  Rectangle(dc, -1, c + 36, w + 1, c + 66 + 2 * h);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);

  char text[64] = {};
  const double factor = ConvertedUnits ? ConvFactor : 1.0;
  // The number of decimals comes from data and serves as the printf precision, so it is held
  // between 0 and 9.
  const int decimals = std::clamp(ConvertedUnits ? ConvDecimals : (info ? info->reserved1 : 0), 0, 9);
  RECT line{3, c + 47, w / 2 - 3, c + 47 + h};
  DrawIn(dc, ViewFont2, ColorTable[30], line, "价格", DT_LEFT);
  if (info && info->priceDivisor != 0) {
    std::snprintf(text, sizeof text, "%.*f", decimals, level / static_cast<double>(info->priceDivisor) * factor);
    const int32_t middle = (ScaleTopPrice + ScaleBottomPrice) / 2;
    // The colour tells which half of the visible scale the level lies in, not whether the price
    // rose or fell.
    const COLORREF colour = level > middle ? ColorTable[20] : level < middle ? ColorTable[18] : ColorTable[32];
    DrawIn(dc, ViewFont3, colour, line, text, DT_RIGHT);
  }
  const int64_t unit = VolumeUnitOf(info);
  line = {3, c + 57 + h, w / 2 - 3, c + 57 + 2 * h};
  auto volumeAt = [&](PriceLevels& levels) { return levels[level] / unit; };
  // For these types one volume is shown, read from the sell side. DrawAveragePrices likewise takes
  // sellAvgPrice for them, so a change of side has to be made in both.
  if (market && market->IsType10_40_120(info->typeIndex)) {
    DrawIn(dc, ViewFont2, ColorTable[30], line, "成交", DT_LEFT);
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(PVStats.sell)));
    DrawIn(dc, ViewFont3, ColorTable[32], line, text, DT_RIGHT);
    return;
  }
  DrawIn(dc, ViewFont2, ColorTable[30], line, "多方成交", DT_LEFT);
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(PVStats.buy)));
  DrawIn(dc, ViewFont3, ColorTable[20], line, text, DT_RIGHT);
  line = {w / 2 + 3, line.top, w - 3, line.bottom};
  DrawIn(dc, ViewFont2, ColorTable[30], line, "空方成交", DT_LEFT);
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(volumeAt(PVStats.sell)));
  DrawIn(dc, ViewFont3, ColorTable[18], line, text, DT_RIGHT);
}

// Draws four rows of paired shares with bars growing outward from the centre, then a closing rule.
// On entry *y is the top of the section; on return it is the row of that rule.
void TDrawView::DrawNatureShares(HDC dc, int* y) {
  const int w = PriceVolume->Width();
  const int h = TextHeight(dc);
  static const char* const kLeft[4] = {"多换", "双开", "多开", "空平"};
  static const char* const kRight[4] = {"空换", "双平", "空开", "多平"};
  static const int kLeftNature[4] = {kNatureLongSwap, kNatureBothOpen, kNatureLongOpen, kNatureShortClose};
  static const int kRightNature[4] = {kNatureShortSwap, kNatureBothClose, kNatureShortOpen, kNatureLongClose};
  float m = 0;
  for (int k = 0; k < kNatureCount; ++k) m = std::max(m, PVStats.shares[k]);
  // With no shares at all this large divisor gives bars of length 0 and avoids a division by zero.
  if (m == 0) m = 1e8f;
  // A bar can take up to a sixth of the width, which keeps it in the middle third between the two
  // text columns. At a width of 200 u is 32, so a share of 10 against a largest share of 40 is 8
  // pixels long.
  const int u = w / 6 - 1;
  auto length = [&](float share) { return static_cast<int>(u * share / m); };
  int top = *y;
  char text[32];
  for (int r = 0; r < 4; ++r) {
    top += 10;
    const RECT left{3, top, w / 3, top + h}, right{2 * w / 3, top, w - 3, top + h};
    const float ls = PVStats.shares[kLeftNature[r]], rs = PVStats.shares[kRightNature[r]];
    DrawIn(dc, ViewFont2, ColorTable[30], left, kLeft[r], DT_LEFT);
    std::snprintf(text, sizeof text, "%2.1f%%", ls);
    DrawIn(dc, ViewFont3, ColorTable[32], left, text, DT_RIGHT);
    std::snprintf(text, sizeof text, "%2.1f%%", rs);
    DrawIn(dc, ViewFont3, ColorTable[32], right, text, DT_LEFT);
    DrawIn(dc, ViewFont2, ColorTable[30], right, kRight[r], DT_RIGHT);
    const int ll = length(ls), rl = length(rs);
    if (r == 0) {
      Bar(dc, w / 2 - ll, w / 2, top, top + h, ColorTable[20]);
      Bar(dc, w / 2 + 1, w / 2 + 1 + rl, top, top + h, ColorTable[18]);
    } else if (r == 1) {
      Bar(dc, w / 2 - ll, w / 2, top, top + h, ColorTable[47]);
      Bar(dc, w / 2 + 1, w / 2 + 1 + rl, top, top + h, ColorTable[47]);
    } else {
      // The part next to the centre is the remainder's share.
      const int lr = length(PVStats.shares[kNatureCount + kLeftNature[r] - kNatureLongOpen]);
      // The remainder shares are stored behind the first kNatureCount entries, offset from
      // kNatureLongOpen. The four natures used in these two rows must therefore have values from
      // kNatureLongOpen upward in the order of that storage.
      const int rr = length(PVStats.shares[kNatureCount + kRightNature[r] - kNatureLongOpen]);
      Bar(dc, w / 2 - lr, w / 2, top, top + h, ColorTable[20]);
      // The outer part runs from the end of the remainder to the full share: with ll = 8 and lr =
      // 3 at a width of 200, it covers 92 to 97 and the inner part 97 to 100.
      if (lr <= ll) Bar(dc, w / 2 - ll, w / 2 - lr, top, top + h, ColorTable[47]);
      Bar(dc, w / 2 + 1, w / 2 + 1 + rr, top, top + h, ColorTable[18]);
      if (rr <= rl) Bar(dc, w / 2 + 1 + rr, w / 2 + 1 + rl, top, top + h, ColorTable[47]);
    }
    top += h;
  }
  top += 10;
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[11]);
  HGDIOBJ old = SelectObject(dc, pen);
  DrawLine(dc, 0, top, w, top);
  SelectObject(dc, old);
  DeleteObject(pen);
  *y = top;
}

void TDrawView::DrawAveragePrices(HDC dc, int y) {
  const int w = PriceVolume->Width();
  const int h = TextHeight(dc);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const double factor = ConvertedUnits ? ConvFactor : 1.0;
  const int decimals = std::clamp(ConvertedUnits ? ConvDecimals : (info ? info->reserved1 : 0), 0, 9);
  const double divisor = info ? info->priceDivisor : 0;
  const double middle = (ScaleTopPrice + ScaleBottomPrice) / 2;
  auto colourOf = [&](double average) {
    // The averages are already in display prices while the scale is in raw integers, so the
    // divisor is applied again before comparing: 35.2 with a divisor of 100 becomes 3520.
    const double p = average * divisor;
    return p > middle ? ColorTable[20] : p < middle ? ColorTable[18] : ColorTable[32];
  };
  char text[48];
  int top = y + 10;
  RECT left{3, top, w / 2 - 3, top + h}, right{w / 2 + 3, top, w - 3, top + h};
  if (market && market->IsType10_40_120(info->typeIndex)) {
    DrawIn(dc, ViewFont2, ColorTable[30], left, "均价", DT_LEFT);
    std::snprintf(text, sizeof text, "%.*f", decimals, PVStats.sellAvgPrice * factor);
    DrawIn(dc, ViewFont3, colourOf(PVStats.sellAvgPrice), left, text, DT_RIGHT);
    // These types have no two sides to compare, so the share row and its bars are left out.
    return;
  }
  DrawIn(dc, ViewFont2, ColorTable[30], left, "多方均价", DT_LEFT);
  std::snprintf(text, sizeof text, "%.*f", decimals, PVStats.buyAvgPrice * factor);
  DrawIn(dc, ViewFont3, colourOf(PVStats.buyAvgPrice), left, text, DT_RIGHT);
  DrawIn(dc, ViewFont2, ColorTable[30], right, "空方均价", DT_LEFT);
  std::snprintf(text, sizeof text, "%.*f", decimals, PVStats.sellAvgPrice * factor);
  DrawIn(dc, ViewFont3, colourOf(PVStats.sellAvgPrice), right, text, DT_RIGHT);

  top += h + 10;
  const double sum = PVStats.buyVolume + PVStats.sellVolume;
  // Without volume both shares are 0 instead of the result of dividing by zero.
  const double buyShare = sum > 0 ? PVStats.buyVolume / sum * 100 : 0;
  const double sellShare = sum > 0 ? PVStats.sellVolume / sum * 100 : 0;
  left = {3, top, w / 3, top + h};
  right = {2 * w / 3, top, w - 3, top + h};
  DrawIn(dc, ViewFont2, ColorTable[30], left, "多", DT_LEFT);
  std::snprintf(text, sizeof text, "%.1f%%", buyShare);
  DrawIn(dc, ViewFont3, ColorTable[32], left, text, DT_RIGHT);
  DrawIn(dc, ViewFont2, ColorTable[30], right, "空", DT_RIGHT);
  std::snprintf(text, sizeof text, "%.1f%%", sellShare);
  DrawIn(dc, ViewFont3, ColorTable[32], right, text, DT_LEFT);
  double b = buyShare / 100, s = sellShare / 100;
  // The bars are scaled to the larger side, not to 100 percent. Shares of 60 and 40 become 1 and
  // 0.67, so at a width of 200 the bars are 32 and 21 pixels long. When both are 0 the division is
  // skipped and no bar appears.
  const double larger = std::max(b, s);
  if (larger > 0) {
    b /= larger;
    s /= larger;
  }
  const int u = w / 6 - 1;
  Bar(dc, static_cast<int>(w / 2 - u * b), w / 2, top, top + h, ColorTable[20]);
  Bar(dc, w / 2 + 1, static_cast<int>(w / 2 + u * s) + 1, top, top + h, ColorTable[18]);
}

void TDrawView::PriceVolumeMouseMove(TObject*, TShiftState, int, int y) {
  // Rows above 36 are the header, where the cursor keeps its last position.
  if (y < 36) return;
  // At least 1, because it divides the mouse offset below. With c = 300 a mouse at row 186 gives a
  // fraction of 0.5, and positions under the price area are clamped to 1, the bottom price.
  const int c = std::max(static_cast<int>((Panel1->Height() - 52) * PriceAreaRatio), 1);
  CursorFraction = std::clamp(static_cast<float>(y - 36) / c, 0.0f, 1.0f);
  if (ScaleTopPrice == ScaleBottomPrice) return;
  const int32_t target =
      static_cast<int32_t>(ScaleTopPrice - (ScaleTopPrice - ScaleBottomPrice) * static_cast<double>(CursorFraction));
  // Redraws when the nearest traded level changes, not on every pixel. The target must be computed
  // as in DrawPriceVolumeCursor, otherwise this test and the line drawn there would disagree.
  if (NearestPriceLevel(PVStats.all, target) != MarkedLevel) DrawPriceVolumeCursor(nullptr);
}

void TDrawView::PriceVolumeMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbLeft) return;
  const int w = PriceVolume->Width();
  // The check box and its label as PriceVolumePaint places them; moving them there means moving
  // this area too.
  if (x >= 15 && x <= 72 && y >= 2 && y <= 17) {
    CompareMode = !CompareMode;
  } else if (x >= w / 2 && x <= w / 2 + 78 && y >= 2 && y <= 17) {
    // The scope object lives to the end of this branch, so it covers the dialog as well as the
    // early return after a cancel.
    ModalDialogScope modal;
    PriceVolumeRange range{VolLimit, TimeLimit, TimeParam1, TimeParam2};
    if (!RunPriceVolumeSettingDialog(Attr.stk, &range)) {
      PriceVolume->Invalidate();
      return;
    }
    // The four settings are copied back after OK; the Invalidate below then makes the next paint
    // rebuild the statistic with them.
    VolLimit = range.volLimit;
    TimeLimit = range.timeLimit;
    TimeParam1 = range.param1;
    TimeParam2 = range.param2;
  } else {
    return;
  }
  PriceVolume->Invalidate();
}
