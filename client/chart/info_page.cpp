// The information page at the top of the chart's side panel: the chart instrument's title and
// its quote fields by the instrument group's item list (index instruments of the stock markets
// get a fixed layout), the unit row of foreign futures, and the clickable prices.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/board/quote_fields.h"
#include "client/chart/chart_view.h"
#include "client/foundation/chart_utils.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/string_helpers.h"
#include "client/foundation/system_messages.h"
#include "client/foundation/util_data.h"
#include "client/market/bonds.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/trading_hooks.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

const char* const kInfoFieldLabels[kInfoItemCount] = {
    "最新", "均价", "涨跌", "昨结", "幅度", "开盘", "总手", "最高", "现手", "最低", "金额", "量比",
    "外盘", "内盘", "委比", "委差", "买一", "买二", "买三", "买四", "买五", "", "", "", "", "",
    "卖一", "卖二", "卖三", "卖四", "卖五", "", "", "", "", "", "涨停", "跌停", "买均", "卖均", "",
    "", "昨收", "市盈", "市净", "换手", "均价", "利率", "利息", "全价", "±BP", "金额"};

// Colour-table indexes.
enum : int { kFall = 18, kLevel = 19, kRise = 20, kTitle = 23, kLabel = 30, kVolume = 32 };

int32_t V(int32_t x) { return x == static_cast<int32_t>(0x80000000u) ? 0 : x; }

bool IsFuturesLike(int kind) { return kind == 1 || kind == 5; }
bool HasOpenInterest(int kind) { return kind == 1 || kind == 5 || kind == 4; }
bool IsStockLike(int kind) { return kind == 0 || kind == 6; }

// The delivery estimate of the treasury futures: a settlement that is no whole hundred.
bool IsDeliveryEstimate(const TMarketData* market, const STKINFO* info, const REALDATA* real) {
  const int id = market->MarketId;
  return (id == 2300 || id == 2310 || id == 21004) && std::strncmp(info->code, "0401", 4) == 0 &&
         V(real->settle) % 100 != 0;
}

void AmountText(char* out, double x) {
  if (x >= 1e12)
    std::snprintf(out, 32, "%.2f万亿", x * 1e-12);
  else if (x >= 1e8)
    std::snprintf(out, 32, "%.2f亿", x * 1e-8);
  else if (x >= 1e4)
    std::snprintf(out, 32, "%.2f万", x * 1e-4);
  else
    std::snprintf(out, 32, "%.2f", x);
}

// The hot slot of a general item, -1 for items that pass no price.
int GeneralSlot(int item) {
  switch (item) {
    case 4: return 10;
    case 10: return 11;
    case 6: return 12;
    case 8: return 13;
    case 37: return 14;
    case 38: return 15;
    case 43: return 16;
    default: return -1;
  }
}

int SlotPrice(const REALDATA& r, int slot) {
  if (slot <= 4) return r.ask[4 - slot].price;
  if (slot <= 9) return r.bid[slot - 5].price;
  switch (slot) {
    case 10: return r.prevSettle;
    case 11: return r.low;
    case 12: return r.open;
    case 13: return r.high;
    case 14: return r.upperLimit;
    case 15: return r.lowerLimit;
    default: return r.prevClose;
  }
}

struct Fonts {
  HFONT title, label, value, zoomed;
};

SIZE Extent(HDC dc, HFONT font, const char* text) {
  SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  return s;
}

int FontHeight(HDC dc, HFONT font) {
  SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  return tm.tmHeight;
}

void PutText(HDC dc, HFONT font, COLORREF colour, int x, int y, const char* text) {
  SelectObject(dc, font);
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void HLine(HDC dc, int x1, int x2, int y) {
  MoveToEx(dc, x1, y, nullptr);
  LineTo(dc, x2, y);
}

void DrawUnderline(HWND window, COLORREF colour) {
  if (!window || !InfoUnderline.drawn) return;
  HDC dc = GetDC(window);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, InfoUnderline.from.x, InfoUnderline.from.y, nullptr);
  LineTo(dc, InfoUnderline.to.x, InfoUnderline.to.y);
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(window, dc);
}

}  // namespace

int InfoFieldCategory(int item) {
  if (item >= 27 && item <= 31) return 1;
  if (item >= 17 && item <= 21) return 2;
  if ((item >= 1 && item <= 16) || item == 37 || item == 38 || (item >= 43 && item <= 52)) return 3;
  if (item == 39 || item == 40) return 4;
  return 0;
}

// ---- Values and labels -------------------------------------------------------------------------

void TDrawView::FormatInfoField(char* text, int* colour, int index) {
  std::strcpy(text, "---");
  *colour = kLevel;
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market || !market->RealData || index < 0 || index >= kInfoItemCount) return;
  const REALDATA& r = market->RealData[Attr.stk.code];
  const int item = index + 1;
  const int kind = market->Info.marketKind;
  const MKTTYPE* type = market->GetTypeEntry(info);
  const int typeCode = type ? type->typeCode : 0;
  const double D = info->priceDivisor ? info->priceDivisor : 1;
  const double F = ConvertedUnits ? ConvFactor : 1.0;
  const int decimals = ConvertedUnits ? ConvDecimals : info->reserved1;
  const int32_t ref = V(GetRefPrice(info));
  const double U = info->volumeUnit ? info->volumeUnit : 1;
  auto colourOf = [&](int32_t x) { return ComparePriceColor(x, ref); };
  auto priceText = [&](double shown) { std::snprintf(text, 32, "%.*f", decimals, shown); };
  auto price = [&](int32_t raw) {
    if (V(raw) == 0) return;
    priceText(V(raw) * F / D);
    *colour = colourOf(raw);
  };
  auto vol = [&](double x) { std::snprintf(text, 32, "%.0f", x / U); };
  const CDataAgent* trend = TrendAgent >= 0 ? &AgentAt(TrendAgent) : nullptr;
  const bool noDepth = market->IsType10_40_120(info->typeIndex) != 0;
  int64_t B = 0, A = 0;
  if (!noDepth)
    for (int i = 0; i < 5; ++i) {
      B += r.bid[i].volume;
      A += r.ask[i].volume;
    }
  const FINANCEREC* finance = market->Finance ? &market->Finance[Attr.stk.code] : nullptr;
  const BondInfo* bondRec = GetBondInfo(market, Attr.stk.code);
  const BondInfo* bond = bondRec && bondRec->code[0] ? bondRec : nullptr;
  const int32_t last = V(r.last);
  auto yieldAt = [&](double p, double* out) {
    if (!bond) return false;
    if (typeCode == 102) {
      *out = CalcNotionalBondYield(*bond, p) * 100;
      return true;
    }
    if (last == 0 && ref == 0) return false;
    *out = CalcBondYield(*bond, p) * 100;
    return true;
  };
  const double pBond = (last != 0 ? last : ref) / D;

  switch (item) {
    case 1: price(r.last); break;
    case 2:
    case 47: {
      double shown = 0;
      bool has = false;
      const bool zjs = item == 47 && kind == 1 && strncasecmp(market->Info.shortName, "ZJS", 3) == 0;
      if (!zjs && last == 0) return;
      if (zjs || (!IsFuturesLike(kind) && !IsStockLike(kind))) {
        if (trend) {
          shown = CDataAgent::GetAvgPrice(TrendAgent, static_cast<uint32_t>(D)) * F;
          has = true;
        }
      } else if (IsFuturesLike(kind)) {
        const int32_t v = V(r.settle) ? V(r.settle) : V(r.averagePrice);
        if (v) {
          shown = v * F / D;
          has = true;
          if (IsDeliveryEstimate(market, info, &r)) {
            if (shown != 0) {
              std::snprintf(text, 32, "%.2f", shown);
              *colour = colourOf(v);
            }
            return;
          }
        }
      } else if (IsStockLike(kind)) {
        if (r.volume > 0) {
          shown = CalcDecadeStep(r.volume, r.amount, last / D) * F;
          has = true;
        }
      }
      if (!has || shown == 0) return;
      priceText(shown);
      *colour = colourOf(F != 0 ? static_cast<int32_t>(std::lround(shown / F * D)) : 0);
      break;
    }
    case 3:
      // Without a reference price there is no change to show, not the price itself.
      if (last == 0 || ref == 0) return;
      priceText((last - ref) * F / D);
      *colour = colourOf(last);
      break;
    case 4: price(r.prevSettle); break;
    case 5:
      if (last == 0 || ref == 0) return;
      std::snprintf(text, 32, "%.2f%%", (last - ref) * 100.0 / ref);
      *colour = colourOf(last);
      break;
    case 6: price(r.open); break;
    case 7:
    case 9: {
      const double x = item == 7 ? r.volume : r.currentVolume;
      if (x == 0) {
        std::strcpy(text, "0");
        return;
      }
      vol(x);
      *colour = kVolume;
      break;
    }
    case 8: price(r.high); break;
    case 10: price(r.low); break;
    case 11:
      if (HasOpenInterest(kind)) {
        if (r.openInterest == 0) return;
        std::snprintf(text, 32, "%u", static_cast<uint32_t>(r.openInterest));
      } else {
        if (r.amount == 0) return;
        AmountText(text, r.amount);
      }
      *colour = kVolume;
      break;
    case 12: {
      double v = 0;
      const bool futures = HasOpenInterest(kind);
      if (!GetQuoteFieldValue(Attr.stk, futures ? 30 : 13, &v)) return;
      std::snprintf(text, 32, futures ? "%.0f" : "%.2f", v);
      *colour = futures ? kVolume : kLevel;
      break;
    }
    case 13:
    case 14: {
      const double x = trend ? (item == 13 ? trend->buyVolume : trend->sellVolume) : 0;
      if (x > 0)
        vol(x);
      else
        std::strcpy(text, "0");
      *colour = item == 13 ? kRise : kFall;
      break;
    }
    case 15:
    case 16: {
      *colour = B > A ? kRise : B < A ? kFall : kLevel;
      if (B == 0) *colour = kLevel;
      if (item == 16) {
        std::snprintf(text, 32, "%.0f", (B - A) / U);
      } else if (B + A != 0) {
        std::snprintf(text, 32, "%+.2f%%", (B - A) * 100.0 / (B + A));
      } else {
        *colour = kLevel;
      }
      break;
    }
    case 37: price(r.upperLimit); break;
    case 38: price(r.lowerLimit); break;
    case 43: price(r.prevClose); break;
    case 44:
    case 45: {
      const double ratio = finance ? (item == 44 ? finance->expectedEarningsPerShare
                                                 : finance->netAssetsPerShare)
                                   : 0;
      const int32_t base = last != 0 ? last : V(r.prevClose);
      if (!finance || base == 0 || ratio <= 0) return;
      std::snprintf(text, 32, "%.2f", base / D / ratio);
      *colour = kVolume;
      break;
    }
    case 46:
      if (!finance || finance->tradableShares <= 0) return;
      std::snprintf(text, 32, "%.2f%%", r.volume / (finance->tradableShares * 100.0));
      *colour = kVolume;
      break;
    case 48: {
      double y = 0;
      if (!yieldAt(pBond, &y)) return;
      std::snprintf(text, 32, "%.4f", y);
      *colour = kVolume;
      break;
    }
    case 49:
      if (!bond) return;
      std::snprintf(text, 32, "%.2f", bond->accruedInterest * F);
      *colour = kVolume;
      break;
    case 50:
      if (!bond || (last == 0 && ref == 0)) return;
      priceText(pBond * F + bond->accruedInterest);
      *colour = kVolume;
      break;
    case 51: {
      double y1 = 0, y0 = 0;
      if (!yieldAt(pBond, &y1)) return;
      yieldAt(ref / D, &y0);
      const double d = (y1 - y0) * 10000 * F;
      if (std::fabs(y1 - y0) < 1e-6) {
        std::strcpy(text, "0.000");
        *colour = kLevel;
      } else {
        std::snprintf(text, 32, "%+.3f", d);
        *colour = y1 > y0 ? kRise : kFall;
      }
      break;
    }
    case 52:
      if (r.amount == 0) return;
      AmountText(text, r.amount);
      *colour = kVolume;
      break;
    default:
      if (item >= 17 && item <= 36 && !noDepth) {
        const bool bid = item <= 26;
        const int n = bid ? item - 17 : item - 27;
        const PRICEVOL& level = n < 5 ? (bid ? r.bid[n] : r.ask[n]) : (bid ? r.bid[n - 5] : r.ask[n - 5]);
        if (n < 5) {
          price(level.price);
        } else {
          vol(level.volume);
          *colour = kVolume;
        }
      }
      break;
  }
}

std::string TDrawView::GetInfoFieldLabel(int index) {
  if (index < 0 || index >= kInfoItemCount) return "";
  const int item = index + 1;
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (market) {
    const MKTTYPE* type = market->GetTypeEntry(info);
    const int kind = market->Info.marketKind;
    if (type && type->typeCode == 204) {
      switch (item) {
        case 1: return "现价";
        case 4: return "前均";
        case 7: return "总量";
        case 9: return "现量";
        case 11: return "订货量";
        case 12: return "订货差";
        default: break;
      }
    }
    if (item == 2 && kind == 1)
      return market->RealData && IsDeliveryEstimate(market, info, &market->RealData[Attr.stk.code])
                 ? "交割(估)"
                 : "结算";
    if (kind == 1 || kind == 4) {
      if (item == 11) return "持仓";
      if (item == 12) return "仓差";
    }
  }
  return kInfoFieldLabels[index];
}

// ---- Painting ----------------------------------------------------------------------------------

void TDrawView::MsgPagePaint(TObject*) {
  if (!Panel1->Visible()) return;
  // The paint box's canvas has a device context only inside its paint event; a call from
  // elsewhere (new data, another instrument) paints straight onto the panel.
  TCanvas* canvas = MsgPage->Canvas();
  if (canvas->HandleAllocated())
    PaintInfoPage(canvas->Handle());
  else
    PaintInfoPage();
}

void TDrawView::PaintInfoPage() {
  if (!Panel1->HandleAllocated()) {
    std::memset(InfoHotRects, 0, sizeof InfoHotRects);
    return;
  }
  const HWND window = Panel1->Handle();
  HDC dc = GetDC(window);
  // The panel's own context: the page lies at the paint box's place in it.
  SetViewportOrgEx(dc, MsgPage->Left(), MsgPage->Top(), nullptr);
  PaintInfoPage(dc);
  ReleaseDC(window, dc);
}

void TDrawView::PaintInfoPage(HDC target) {
  const int page = CurrentSidePage();
  if (page == kPagePriceVolume) return;
  if (page == kPageFigures) PaintBox1Paint(PaintBox1);
  std::memset(InfoHotRects, 0, sizeof InfoHotRects);
  if (!Panel1->HandleAllocated() || !target) return;
  const HWND window = Panel1->Handle();
  const int W = MsgPage->Width();
  const int originX = MsgPage->Left(), originY = MsgPage->Top();
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market || !market->RealData) {
    RECT r = {0, 0, W, MsgPage->Height()};
    HBRUSH b = CreateSolidBrush(ColorTable[0]);
    FillRect(target, &r, b);
    DeleteObject(b);
    return;
  }
  const REALDATA& real = market->RealData[Attr.stk.code];
  const int kind = market->Info.marketKind;
  // Tall enough for any layout; the page takes the height it used.
  const int bitmapHeight = std::max(Panel1->Height(), 600);
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, std::max(W, 1), bitmapHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  RECT all = {0, 0, W, bitmapHeight};
  HBRUSH back = CreateSolidBrush(ColorTable[0]);
  FillRect(dc, &all, back);
  DeleteObject(back);
  HPEN linePen = CreatePen(PS_SOLID, 1, ColorTable[13]);
  HGDIOBJ oldPen = SelectObject(dc, linePen);
  HGDIOBJ oldFont = SelectObject(dc, ViewFont1);
  SetBkMode(dc, TRANSPARENT);
  const Fonts f{ViewFont1, ViewFont2, ViewFont3, ViewFontZoomed ? ViewFontZoomed : ViewFont3};

  const int w = 5;
  const int L = Extent(dc, f.label, "卖一").cx;
  const int C = 10 * Extent(dc, f.value, "0").cx;
  const int R = w + L + C;
  const int labelH = FontHeight(dc, f.label), valueH = FontHeight(dc, f.value);
  const int zoomH = FontHeight(dc, f.zoomed);
  const int H = std::max(valueH, labelH) + 4;
  const int H1 = std::max(zoomH, labelH) + 4;

  // Title.
  char title[64];
  const STKINFOEX* ex = GetStkInfoEx(Attr.stk);
  const char* code = ex && ex->exchangeCode[0] ? ex->exchangeCode : info->code;
  char codeText[22] = {}, nameText[22] = {};
  std::memcpy(codeText, code, 21);
  std::memcpy(nameText, info->name, 21);
  if (market->IsOptionType(info->typeIndex) || market->IsType211(info->typeIndex))
    std::snprintf(title, sizeof title, "%s", codeText);
  else
    std::snprintf(title, sizeof title, "%s(%s)", nameText, codeText);
  const SIZE titleSize = Extent(dc, f.title, title);
  SetTextColor(dc, ColorTable[kTitle]);
  AntialiasTextOut(dc, (W - titleSize.cx) / 2, 2, title, static_cast<int>(std::strlen(title)));
  int y = titleSize.cy + 4;
  HLine(dc, 0, W, y);
  y += 1;

  char value[64];
  int colour = kLevel;
  auto valueOf = [&](int item) {
    FormatInfoField(value, &colour, item - 1);
    return ColorTable[colour];
  };
  auto labelAt = [&](int x, int rowTop, int rowHeight, const std::string& text) {
    PutText(dc, f.label, ColorTable[kLabel], x, rowTop + (rowHeight - labelH) / 2, text.c_str());
  };

  if (market->IsType10_40_120(info->typeIndex) && IsStockLike(kind)) {
    static const struct { const char* label; int item; } kIndexRows[] = {
        {"最新指数", 1}, {"指数涨跌", 3}, {"涨跌幅度", 5}, {"昨日收盘", 4}, {"今日开盘", 6},
        {"今日最高", 8}, {"今日最低", 10}, {"总成交量", 7}, {"总成交额", 11}};
    for (const auto& row : kIndexRows) {
      labelAt(w, y, H, row.label);
      const COLORREF c = valueOf(row.item);
      const int tw = Extent(dc, f.value, value).cx;
      PutText(dc, f.value, c, 2 * L + 2 * w + C - tw, y + (H - valueH) / 2, value);
      y += H;
    }
  } else {
    // Depth: five levels for stocks and for futures that carry them, three when levels 4 and 5
    // are empty on one side, else the first level alone.
    bool five = IsStockLike(kind);
    if (IsFuturesLike(kind))
      for (int i = 1; i < 5 && !five; ++i)
        five = real.bid[i].price || real.bid[i].volume || real.ask[i].price || real.ask[i].volume;
    bool three = false;
    if (five) {
      const bool bidEmpty = !real.bid[3].price && !real.bid[3].volume && !real.bid[4].price && !real.bid[4].volume;
      const bool askEmpty = !real.ask[3].price && !real.ask[3].volume && !real.ask[4].price && !real.ask[4].volume;
      three = bidEmpty || askEmpty;
    }
    const BYTE* list = Attr.detailItems;
    bool left = true;
    int previous = -1;
    for (int i = 0; i < kDetailItemListSize && list[i]; ++i) {
      const int item = list[i];
      const bool lastOfList = i + 1 >= kDetailItemListSize || list[i + 1] == 0;
      const int category = InfoFieldCategory(item);
      if (previous >= 0 && category != previous) {
        if (!left) y += H;
        HLine(dc, 0, W, y);
        y += 1;
        left = true;
      }
      previous = category;
      if (item == 17 || item == 27) {
        const bool bid = item == 17;
        labelAt(w, y, H1, five ? (bid ? "买一" : "卖一") : (bid ? "买入" : "卖出"));
        const COLORREF c = valueOf(item);
        const int tw = Extent(dc, f.zoomed, value).cx;
        int right = R;
        if (R - tw < L + 2 * w) right = L + 2 * w + tw;
        const int top = y + (H1 - zoomH) / 2;
        PutText(dc, f.zoomed, c, right - tw + 10, top, value);
        InfoHotRects[bid ? 5 : 4] = {right - tw, top, right, top + zoomH};
        const COLORREF vc = valueOf(item + 5);
        PutText(dc, f.zoomed, vc, right == R ? W - R - 10 : right + w + 20, top, value);
        y += H1;
        left = true;
      } else if ((item >= 18 && item <= 21) || (item >= 28 && item <= 31)) {
        const int level = item <= 21 ? item - 16 : item - 26;
        if (!five || (three && level > 3)) continue;
        labelAt(w, y, H, kInfoFieldLabels[item - 1]);
        const COLORREF c = valueOf(item);
        const int tw = Extent(dc, f.value, value).cx;
        const int top = y + (H - valueH) / 2;
        PutText(dc, f.value, c, R - tw + 10, top, value);
        InfoHotRects[item <= 21 ? item - 12 : 31 - item] = {R - tw, top, R, top + valueH};
        const COLORREF vc = valueOf(item + 5);
        PutText(dc, f.value, vc, W - R - 10, top, value);
        y += H;
        left = true;
      } else if (item == 39 || item == 40) {
        labelAt(w, y, H, GetInfoFieldLabel(item - 1));
        const int top = y + (H - valueH) / 2;
        COLORREF c = valueOf(item);
        PutText(dc, f.value, c, R - Extent(dc, f.value, value).cx + 10, top, value);
        c = valueOf(item + 2);
        PutText(dc, f.value, c, W - w - Extent(dc, f.value, value).cx - 10, top, value);
        y += H;
        left = true;
      } else {
        const COLORREF c = valueOf(item);
        const int tw = Extent(dc, f.value, value).cx;
        const int top = y + (H - valueH) / 2;
        const int slot = GeneralSlot(item);
        if (left) {
          labelAt(w, y, H, GetInfoFieldLabel(item - 1));
          PutText(dc, f.value, c, R - tw + 10, top, value);
          if (slot >= 0) InfoHotRects[slot] = {R - tw, y, R, y + H};
          if (lastOfList) y += H;
        } else {
          labelAt(W - w - L - C - 10, y, H, GetInfoFieldLabel(item - 1));
          PutText(dc, f.value, c, W - w - tw, top, value);
          if (slot >= 0) InfoHotRects[slot] = {W - w - tw, y, W - w, y + H};
          y += H;
        }
        left = !left;
      }
    }
    // The hovered price keeps its underline through the repaint.
    if (InfoUnderline.drawn && InfoUnderline.window == window) {
      HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[kVolume]);
      SelectObject(dc, pen);
      MoveToEx(dc, InfoUnderline.from.x - originX, InfoUnderline.from.y - originY, nullptr);
      LineTo(dc, InfoUnderline.to.x - originX, InfoUnderline.to.y - originY);
      SelectObject(dc, linePen);
      DeleteObject(pen);
    }
  }
  HLine(dc, 0, W, y);
  y += 1;

  // The unit row of foreign futures: the tick marks the units prices are shown in.
  if (kind == 4 && NativeUnitText[0]) {
    RECT row = {0, y, W, y + H};
    HBRUSH fill = CreateSolidBrush(ColorTable[63]);
    FillRect(dc, &row, fill);
    DeleteObject(fill);
    labelAt(w, y, H, "单位");
    const int nativeW = Extent(dc, f.label, NativeUnitText).cx;
    const int convW = Extent(dc, f.label, ConvUnitText).cx;
    labelAt(W - w - nativeW, y, H, NativeUnitText);
    labelAt(R - convW, y, H, ConvUnitText);
    const int x0 = (ConvertedUnits ? R - convW : W - w - nativeW) - 14;
    const int y0 = y + H / 2 - 1;
    static const int kTick[7] = {0, 1, 2, 1, 0, -1, -2};
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 3; ++j) SetPixel(dc, x0 + i, y0 + kTick[i] + j, ColorTable[kTitle]);
    InfoHotRects[kInfoUnitSlot] = {w, y, W - w, y + H};
    y += H;
    HLine(dc, 0, W, y);
    y += 1;
  }

  InfoPageHeight = y;
  BitBlt(target, 0, 0, W, y, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBitmap);
  DeleteObject(linePen);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (MsgPage->Height() != y) {
    MsgPage->SetHeight(y);
    Panel1Resize(Panel1);
  }
}

// ---- Mouse -------------------------------------------------------------------------------------

void TDrawView::MsgPageMouseMove(TObject*, TShiftState, int x, int y) {
  MousePagePoint = {x, y};
  const HWND window = Panel1->HandleAllocated() ? Panel1->Handle() : nullptr;
  if (InfoUnderline.drawn) {
    DrawUnderline(InfoUnderline.window, ColorTable[0]);
    InfoUnderline.drawn = false;
  }
  int found = -1;
  for (int i = 0; i < kInfoHotRectCount && found < 0; ++i) {
    const RECT& r = InfoHotRects[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) found = i;
  }
  MsgPage->SetCursor(found >= 0 ? crHandPoint : crDefault);
  if (found >= 0 && found < kInfoUnitSlot && window) {
    const RECT& r = InfoHotRects[found];
    InfoUnderline.window = window;
    InfoUnderline.from = {r.left + MsgPage->Left(), r.bottom - 1 + MsgPage->Top()};
    InfoUnderline.to = {r.right + MsgPage->Left(), r.bottom - 1 + MsgPage->Top()};
    InfoUnderline.drawn = true;
    DrawUnderline(window, ColorTable[kVolume]);
  }
  // The view's cross-hair goes while the mouse is over the panel.
  if (HandleAllocated()) PostMessageA(Handle(), WM_NCMOUSEMOVE, 0, 0);
}

void TDrawView::MsgPageMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  MousePagePoint = {x, y};
  Activate();
  if (button == mbRight) {
    TPoint p = MsgPage->ClientToScreen(TPoint(x, y));
    PopupMenuAt(p.x, p.y);
    return;
  }
  if (button != mbLeft) return;
  if (GrapPriceMode == 1) PassClickedPrice();
  const RECT& unit = InfoHotRects[kInfoUnitSlot];
  if (x >= unit.left && x < unit.right && y >= unit.top && y < unit.bottom) {
    ConvertedUnits = !ConvertedUnits;
    // The main form has the active chart rebuild itself in the other units.
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_CHART_RELAYOUT, 0, 0);
  }
}

void TDrawView::MsgPageDblClick(TObject*) {
  if (GrapPriceMode == 0)
    PassClickedPrice();
  else if (GrapPriceMode == 1)
    // The trading panel places the order behind its own confirmation.
    CallHook(TradingHooksOf().orderFromChart);
}

void TDrawView::PassClickedPrice() {
  if (!Active) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market || !market->RealData) return;
  const int x = MousePagePoint.x, y = MousePagePoint.y;
  for (int slot = 0; slot < kInfoUnitSlot; ++slot) {
    const RECT& r = InfoHotRects[slot];
    if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom)) continue;
    const double D = info->priceDivisor ? info->priceDivisor : 1;
    const double price = V(SlotPrice(market->RealData[Attr.stk.code], slot)) / D;
    CallHook(TradingHooksOf().setOrderContractAndPrice, Attr.stk, price);
    return;
  }
}
