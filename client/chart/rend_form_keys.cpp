// The intraday view's keys and mouse: the key table over the trends and the pages, the tick
// list's paging, the tick trend's zoom and scrolling, the pane splitters, the horizontal drag
// of the tick trend, the title-row buttons and the cross-hair switch.
#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstring>

#include "client/chart/rend_form.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

constexpr int kSplitterSlack = 5;
constexpr int kTickListHeader = 18;

int TickCount(int agent) {
  if (agent < 0) return 0;
  const void* records = nullptr;
  int count = 0;
  CDataAgent::GetSeries(agent, &records, &count);
  return records ? std::max(count, 0) : 0;
}

// Half-open and never true for an empty rectangle (a button not shown).
bool InButton(int x, int y, const RECT& r) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The first tick of the window, also while it follows the newest.
int FirstShown(const _Tick& t) {
  return t.firstTick >= 0 ? t.firstTick : std::max(t.endTick - t.visibleCount, 0);
}

}  // namespace

// ---- Tick list paging --------------------------------------------------------------------------

void TRendForm::TickListGeometry(int* columns, int* rows) {
  // The painter's own measures over the panel it paints.
  HWND w = Window();
  HDC dc = GetDC(w);
  TEXTMETRICA number{}, title{};
  HGDIOBJ old = SelectObject(dc, ViewFont3);
  GetTextMetricsA(dc, &number);
  SIZE digit{};
  GetTextExtentPoint32A(dc, "0", 1, &digit);
  SelectObject(dc, ViewFont2);
  GetTextMetricsA(dc, &title);
  SIZE character{};
  GetTextExtentPoint32A(dc, "芝", 2, &character);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  const int line = std::max(1, static_cast<int>(std::max(number.tmHeight, title.tmHeight) * 1.4));
  const TMarketData* market = GetMarketData(Attr.stk.market);
  const int kind = market ? market->Info.marketKind : 0;
  int width = ChartRect.right - ChartRect.left, height = ChartRect.bottom - ChartRect.top - kTickListHeader;
  if (OwnerDrawPanel1 && OwnerDrawPanel1->Width() > 0 && OwnerDrawPanel1->Height() > 0) {
    width = OwnerDrawPanel1->Width();
    height = OwnerDrawPanel1->Height();
  }
  const TickListLayout layout = MeasureTickList(digit.cx, character.cx, line, kind, width, height);
  *columns = layout.groups;
  *rows = layout.rows;
}

int TRendForm::TickListNewestStart(int count, int columns, int rows) {
  const int needed = (count + rows - 1) / rows;
  return needed > columns ? rows * (needed - columns) : 0;
}

int TRendForm::TickListPageFrom(int first, int count, int columns, int rows, bool forward) {
  const int page = columns * rows;
  const int start = first < 0 ? TickListNewestStart(count, columns, rows) : first;
  if (!forward) return std::max(start - page, 0);
  // A page that reaches the newest tick is the newest page.
  return start + page + page >= count ? -1 : start + page;
}

void TRendForm::PageTickList(bool forward) {
  int columns = 1, rows = 1;
  TickListGeometry(&columns, &rows);
  TickListFirst = TickListPageFrom(TickListFirst, TickCount(FullTickAgent), columns, rows, forward);
  RedrawAll(false);
}

void TRendForm::TickListHome() {
  int columns = 1, rows = 1;
  TickListGeometry(&columns, &rows);
  // When one page holds every tick the first page is the newest.
  TickListFirst = TickCount(FullTickAgent) <= columns * rows ? -1 : 0;
  RedrawAll(false);
}

// ---- Tick trend --------------------------------------------------------------------------------

void TRendForm::StepTickZoom(bool in) {
  float& zoom = TickTrend.zoom;
  if (in) {
    if (zoom >= 5) return;
    zoom = zoom < 1 ? std::min(zoom * 2, 1.0f) : zoom + 1;
    TickTrend.firstTick = -1;
  } else if (zoom > 1) {
    zoom -= 1;
  } else if (TickTrend.firstTick == 0 && TickTrend.endTick == TickTrend.tickCount) {
    // Every tick is shown already.
    return;
  } else {
    zoom /= 2;
  }
  RedrawAll(true);
}


void TRendForm::SetTickZoom(unsigned level) {
  TickTrend.zoom = TickZoomOfLevel(level);
  RedrawAll(true);
}

void TRendForm::ScrollTickTrend(bool forward, bool half) {
  const int step = half ? TickTrend.visibleCount / 2 : TickTrend.visibleCount;
  const int last = std::max(TickTrend.tickCount - 1, 0);
  const int first = FirstShown(TickTrend);
  TickTrend.firstTick = forward ? std::min(first + step, last) : std::max(first - step, 0);
  RedrawAll(false);
}

void TRendForm::MoveTickCursor(bool next) {
  _Tick& t = TickTrend;
  if (!next && t.cursorTick == FirstShown(t) && FirstShown(t) > 0) {
    t.firstTick = FirstShown(t) - 1;
    RedrawAll(false);
  } else if (next && t.cursorTick == t.endTick - 1) {
    t.firstTick = t.endTick == t.tickCount ? -1 : FirstShown(t) + 1;
    RedrawAll(false);
  }
  int x = 0, y = 0;
  const TICKREC* tick = next ? t.CursorNext(&x, &y) : t.CursorPrev(&x, &y);
  if (!CrossHairOn) CrossHairX = CrossHairY = 0;
  CrossHairOn = true;
  if (!tick) return;
  PointerTo(x, y);
  ShowTickCrossHairInfo(x, MouseY, tick, true);
}

// ---- Minute trend ------------------------------------------------------------------------------

void TRendForm::MoveMinutePointer(bool next) {
  if (MultiTrend.days.empty()) return;
  const _TickData& first = *MultiTrend.days.front();
  const int top = first.priceRect.top + 2 * MultiTrend.titleHeight, bottom = first.priceRect.bottom;
  int y = MouseY;
  if (y < top || y >= bottom) y = (top + bottom) / 2 + 1;
  int x = MouseX;
  const ChartPoint* point = nullptr;
  for (int guard = 0; guard < kTrendPoints * 10; ++guard) {
    const int before = MultiTrend.cursorDay * kTrendPoints + MultiTrend.cursorPoint;
    int at = x;
    point = next ? MultiTrend.CursorNext(&at) : MultiTrend.CursorPrev(&at);
    const int after = MultiTrend.cursorDay * kTrendPoints + MultiTrend.cursorPoint;
    // Several points may share a pixel column: go on to the next column, or to the end.
    if (!point || at != MouseX || after == before) break;
  }
  if (!CrossHairOn) CrossHairX = CrossHairY = 0;
  CrossHairOn = true;
  const IntRect chart = MultiTrend.GetChartRect();
  x = point && point->x >= chart.left ? point->x : chart.left + 1;
  // The pointer moves there, and the move shows the read-out.
  PointerTo(x, y);
  IgnoreNextMouseMove = false;
  TrendFormMouseMove(this, TShiftState(), x, y);
}

// ---- Read-outs ---------------------------------------------------------------------------------

namespace {

// Leading blanks of a formatted value go.
void Trimmed(char* out, size_t size, const char* text) {
  while (*text == ' ') ++text;
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

void TRendForm::ShowMinuteCrossHairInfo(int x, int y, const ChartPoint* point, bool recalled) {
  ValueTagText[0] = TimeTagText[0] = 0;
  const IntRect& f = MultiTrend.frame;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!MultiTrend.days.empty() && market && y >= f.top && y <= f.bottom && x > f.left && x <= f.right) {
    // The day under the pointer gives the divisor, the decimals and the session's date.
    const _TickData* day = MultiTrend.days.front();
    for (size_t i = 0; i < MultiTrend.dayRects.size() && i < MultiTrend.days.size(); ++i)
      if (x >= MultiTrend.dayRects[i].left && x <= MultiTrend.dayRects[i].right) day = MultiTrend.days[i];
    char text[48];
    if (y < MultiTrend.GetVolumeTop()) {
      const double factor = ConvertedUnits ? ConvFactor : 1.0;
      const int decimals = ConvertedUnits ? ConvDecimals : day->decimals;
      const double divisor = day->priceDivisor ? day->priceDivisor : 1;
      double value = MultiTrend.YToPrice(y) * factor * GetPriceRoundUnit(Attr) / divisor;
      if (std::isnan(value)) value = 0;
      char format[16];
      std::snprintf(format, sizeof format, "%%6.%df", decimals);
      std::snprintf(text, sizeof text, format, value);
      Trimmed(ValueTagText, sizeof ValueTagText, text);
    } else if (const int volume = MultiTrend.YToVolume(y); volume != -1) {
      // A volume unit of 0 counts as 1.
      const unsigned unit = info->volumeUnit ? info->volumeUnit : 1;
      const int kind = market->Info.marketKind;
      unsigned shown = static_cast<unsigned>(volume);
      if (CrossHairOn)
        shown /= unit;
      else if (kind == 0 || kind == 3 || market->IsType10_40_120(info->typeIndex))
        shown /= 100;
      std::snprintf(ValueTagText, sizeof ValueTagText, "%u", shown);
    }
    if (point) {
      DateTimeRec when = GetSessionStartDateOfKey(STKMS::FromStkptr(Attr.stk), day->tradeDate);
      when.hour = point->hour;
      when.minute = point->minute;
      when.second = 0;
      TradeTimeToCalendar(when, when, GetFridayExValue(*market));
      TickTime clock = MakeTickTime(when.month, when.day, when.hour, when.minute, 0);
      if (CReferMgr* refer = CReferMgr::Instance()) clock = refer->MarketToRefClock(Attr.stk.market, clock);
      std::snprintf(TimeTagText, sizeof TimeTagText, CrossHairOn ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d",
                    TickMonth(clock), TickDay(clock), TickHour(clock) % 24, TickMinute(clock));
    }
  }
  if (WatchPage) WatchPage->SetVisible(CrossHairOn);
  const int bottom = MultiTrend.GetChartRect().bottom;
  if (CrossHairOn) {
    FillWatchPage(x, point, true, recalled);
    MoveCrossHair(x, y, ValueTagText, TimeTagText, ChartRect.right, bottom);
  } else {
    ShowCursorTags(x, y, ValueTagText, TimeTagText, ChartRect.right, bottom);
  }
  // The legend's spreads follow the cross-hair.
  if (CrossHairOn && HasOverlays()) {
    if (Panel1->Visible())
      DrawOverlayLegend(nullptr, StatusLineX, StatusLineY);
    else
      DrawStatusLine(StatusLineX, nullptr);
  }
  // The splitter: its cursor, and the drag line while it is dragged.
  const bool overSplitter = !MultiTrend.days.empty() && std::abs(y - MultiTrend.GetVolumeTop()) <= kSplitterSlack;
  CursorIndex = overSplitter || MultiTrend.IsSplitDragging() ? 1 : 0;
  if (MultiTrend.IsSplitDragging()) DragSplitLine(y, MultiTrend.frame.left + MultiTrend.marginLeft,
                                                  MultiTrend.frame.right - MultiTrend.marginRight);
}

void TRendForm::ShowTickCrossHairInfo(int x, int y, const TICKREC* tick, bool keyboard) {
  ValueTagText[0] = TimeTagText[0] = 0;
  _Tick& t = TickTrend;
  const IntRect& f = t.frame;
  const TMarketData* market = GetMarketData(Attr.stk.market);
  if (market && y >= f.top && y <= f.bottom && x > f.left && x <= f.right) {
    char text[48];
    if (t.paneSplitY < 0 || y < t.paneSplitY) {
      const double factor = ConvertedUnits ? ConvFactor : 1.0;
      const int decimals = ConvertedUnits ? ConvDecimals : t.decimals;
      const double divisor = t.priceDivisor ? t.priceDivisor : 1;
      const int unit = keyboard ? 1 : GetPriceRoundUnit(Attr);
      double value = t.YToPrice(y, keyboard) * factor * unit / divisor;
      if (std::isnan(value)) value = 0;
      char format[16];
      std::snprintf(format, sizeof format, "%%6.%df", decimals);
      std::snprintf(text, sizeof text, format, value);
      Trimmed(ValueTagText, sizeof ValueTagText, text);
    } else if (const int volume = t.YToVolume(y); volume != -1) {
      std::snprintf(ValueTagText, sizeof ValueTagText, "%u", static_cast<unsigned>(volume));
    }
    if (tick) {
      TickTime clock = tick->time;
      if (CReferMgr* refer = CReferMgr::Instance()) clock = refer->MarketToRefClock(Attr.stk.market, clock);
      std::snprintf(TimeTagText, sizeof TimeTagText, CrossHairOn ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d",
                    TickMonth(clock), TickDay(clock), TickHour(clock) % 24, TickMinute(clock));
    }
  }
  if (WatchPage) WatchPage->SetVisible(CrossHairOn);
  if (CrossHairOn) {
    ChartPoint point{};
    if (tick) {
      point.x = x;
      point.hour = TickHour(tick->time);
      point.minute = TickMinute(tick->time);
      point.rawPrice = tick->price;
      point.volume = tick->volume;
      point.openInterest = static_cast<uint32_t>(tick->openInterest);
    }
    FillWatchPage(x, tick ? &point : nullptr, false, false);
  }
  const int bottom = t.ChartArea().bottom;
  if (CrossHairOn)
    MoveCrossHair(x, y, ValueTagText, TimeTagText, ChartRect.right, bottom);
  else
    ShowCursorTags(x, y, ValueTagText, TimeTagText, ChartRect.right, bottom);
  const bool overSplitter = t.paneSplitY >= 0 && std::abs(y - t.paneSplitY) <= kSplitterSlack;
  const bool inside = x > f.left && x < f.right && y > f.top && y < f.bottom;
  CursorIndex = overSplitter || t.splitDragging ? 1 : inside || t.panDragging ? 2 : 0;
  if (t.splitDragging) DragSplitLine(y, f.left + t.marginLeft, f.right - t.marginRight);
  if (t.panDragging && t.zoom > 0) {
    // Dragged right shows earlier ticks.
    const int shift = static_cast<int>((t.panX - x) / t.zoom);
    if (shift != 0) {
      t.firstTick = std::clamp(FirstShown(t) + shift, 0, std::max(t.tickCount - 1, 0));
      t.panX = x;
      RedrawAll(false);
    }
  }
}

// The XOR drag line of a splitter from SplitLineY to y: across the chart, or in cross-hair mode
// only over the two margins outside the plotting area (left of inLeft, right of inRight).
void TRendForm::DragSplitLine(int y, int inLeft, int inRight) {
  const int old = SplitLineShown ? SplitLineY : 0;
  if (CrossHairOn) {
    MoveSplitLine(ChartRect.left, y, inLeft, y, ChartRect.left, old, inLeft, old);
    MoveSplitLine(inRight, y, ChartRect.right, y, inRight, old, ChartRect.right, old);
  } else {
    MoveSplitLine(ChartRect.left, y, ChartRect.right, y, ChartRect.left, old, ChartRect.right, old);
  }
  SplitLineShown = true;
  SplitLineY = y;
}

// ---- Cross-hair --------------------------------------------------------------------------------

void TRendForm::CrossHairOff() {
  if (CrossHairOn) {
    EraseCrossHair();
  } else {
    // Only the tags at the pointer are up: the picture without them.
    TrendFormPaint(this);
    CrossHairX = CrossHairY = 0;
  }
  CrossHairOn = false;
  if (WatchPage) WatchPage->SetVisible(false);
}

void TRendForm::PointerLeft() {
  MouseTracking = false;
  PointerOutside = true;
  if (CrossHairOn) {
    EraseCrossHair();
    FillWatchPage(0, nullptr, (ModeBits & kTrendModeTickTrend) == 0, false);
  } else {
    TrendFormPaint(this);
    CrossHairX = CrossHairY = 0;
  }
}

void TRendForm::RefreshCrossHair() {
  if (PointerOutside || MouseX < 0 || MouseY < 0 || SplitLineShown) return;
  if (ModeBits & (kTrendModeTickList | kTrendModeDistribution)) return;
  if (ModeBits & kTrendModeTickTrend) {
    ShowTickCrossHairInfo(MouseX, MouseY, TickTrend.SetCursorX(MouseX), false);
  } else {
    bool history = false;
    const ChartPoint* point = MultiTrend.PointAtX(MouseX, &history);
    MultiTrend.SetCursorX(MouseX);
    ShowMinuteCrossHairInfo(MouseX, MouseY, point, history);
  }
}

void TRendForm::CursorToFirst() { CursorToEnd(false); }
void TRendForm::CursorToLast() { CursorToEnd(true); }

void TRendForm::CursorToEnd(bool last) {
  if (!CrossHairOn) {
    CrossHairOn = true;
    CrossHairX = CrossHairY = 0;
  }
  if (ModeBits != 0) {
    _Tick& t = TickTrend;
    if (!t.points || !t.ticks || t.pointCount <= 0) return;
    const int index = last ? t.endTick - 1 : t.firstTick;
    if (index < 0 || index >= t.tickCount || index - t.firstTick >= t.pointCount) return;
    const ChartPoint& p = t.points[index - t.firstTick];
    PointerTo(p.x, p.y);
    t.cursorTick = index;
    t.cursorX = p.x;
    t.cursorY = p.y;
    ShowTickCrossHairInfo(p.x, MouseY, &t.ticks[index], true);
    return;
  }
  const int n = static_cast<int>(MultiTrend.days.size());
  if (MultiTrend.cursorDay < 0 || MultiTrend.cursorDay >= n) return;
  const _TickData& day = *MultiTrend.days[MultiTrend.cursorDay];
  if (!day.points || day.recordCount <= 0) return;
  const int index = last ? day.recordCount - 1 : 0;
  const ChartPoint& p = day.points[index];
  PointerTo(p.x, p.y);
  MultiTrend.cursorPoint = index;
  MultiTrend.cursorX = p.x;
  ShowMinuteCrossHairInfo(p.x, MouseY, &p, day.isHistory != 0);
}

// The pointer onto (x, y) of the view, its own move not echoed.
void TRendForm::PointerTo(int x, int y) {
  MouseX = x;
  MouseY = y;
  PointerOutside = false;
  IgnoreNextMouseMove = true;
  POINT at{x, y};
  if (HWND w = Window()) {
    ::ClientToScreen(w, &at);
    SetCursorPos(at.x, at.y);
  }
}

void TRendForm::PageMouseDown(TControl* control, TMouseButton button, int x, int y) {
  Activate();
  if (button != mbRight || !control) return;
  const TPoint at = control->ClientToScreen(TPoint(x, y));
  PopupMenuAt(at.x, at.y);
}

// ---- Keys --------------------------------------------------------------------------------------

void TRendForm::TrendFormKeyDown(TObject*, WORD& key, TShiftState shift) {
  const bool page = (ModeBits & (kTrendModeTickList | kTrendModeDistribution)) != 0;
  const bool tickList = (ModeBits & kTrendModeTickList) != 0;
  const bool tick = (ModeBits & kTrendModeTickTrend) != 0;
  // The side panel's tick grid has the keys.
  const bool sideGrid = DetailBrowseMode;
  switch (key) {
    case VK_RETURN:
      if (page) break;
      if (Attr.property & 0x200) {
        if (CrossHairOn) {
          CrossHairOff();
        } else {
          POINT at{};
          GetCursorPos(&at);
          if (HWND w = Window()) ::ScreenToClient(w, &at);
          IgnoreNextMouseMove = true;
          CrossHairOn = true;
          CrossHairX = CrossHairY = 0;
          MouseX = at.x;
          MouseY = at.y;
          if (tick) {
            ShowTickCrossHairInfo(at.x, at.y, TickTrend.SetCursorX(at.x), false);
          } else {
            bool history = false;
            const ChartPoint* point = MultiTrend.PointAtX(at.x, &history);
            MultiTrend.SetCursorX(at.x);
            ShowMinuteCrossHairInfo(at.x, at.y, point, history);
          }
        }
      } else if (HWND container = ContainerWindow()) {
        // Without the cross-hair on Enter, Enter goes on to the instrument's K-line chart.
        PostMessageA(container, UM_PANE_SHOW_KLINE, 0, PaneIdentity());
      }
      key = 0;
      break;
    case VK_ESCAPE:
      if (page) {
        // Back from a page to the trend under it; over the minute trend the overlays go too.
        if (tick) {
          ModeBits &= ~0x7u;
          TickTrend.firstTick = -1;
        } else {
          DropOverlays();
          ModeBits &= ~0xFu;
        }
        RedrawAll(true);
        if (TMVCmdBox* box = CommandBox(); box && box->hwnd) ShowWindow(box->hwnd, SW_SHOWNA);
      } else if (CrossHairOn) {
        CrossHairOff();
      } else if (HWND container = ContainerWindow()) {
        PostMessageA(container, UM_PANE_BACK, 0, PaneIdentity());
      }
      key = 0;
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (tickList) {
        PageTickList(key == VK_NEXT);
        key = 0;
        break;
      }
      // The distribution page stays on its instrument; the browsed grid pages itself.
      if (sideGrid || (ModeBits & kTrendModeDistribution)) break;
      PageInstrument(key == VK_NEXT);
      key = 0;
      break;
    case VK_END:
      if (tickList) {
        TickListFirst = -1;
        RedrawAll(false);
      } else if (!page && !sideGrid) {
        CursorToLast();
      } else {
        break;
      }
      key = 0;
      break;
    case VK_HOME:
      if (tickList) {
        TickListHome();
      } else if (!page && !sideGrid) {
        CursorToFirst();
      } else {
        break;
      }
      key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (page) break;
      if (!tick)
        MoveMinutePointer(key == VK_RIGHT);
      else if (shift.Contains(ssCtrl))
        ScrollTickTrend(key == VK_RIGHT, false);
      else if (shift.Contains(ssShift))
        ScrollTickTrend(key == VK_RIGHT, true);
      else
        MoveTickCursor(key == VK_RIGHT);
      key = 0;
      break;
    case VK_UP:
    case VK_DOWN:
      if (page || (sideGrid && Panel1->Visible())) break;
      if (tick)
        StepTickZoom(key == VK_UP);
      else
        StepDays(key == VK_UP);
      key = 0;
      break;
    default:
      break;
  }
}

void TRendForm::TrendFormKeyUp(TObject*, WORD& key, TShiftState) {
  if (key != VK_PRIOR && key != VK_NEXT) return;
  if (!KeyPagingActive) return;
  KeyPagingActive = false;
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// ---- Mouse -------------------------------------------------------------------------------------

float TRendForm::SplitShare(int y, int top, int bottom) {
  if (bottom <= top) return y <= top ? 0.1f : 0.9f;
  const double share = static_cast<double>(y - top) / (bottom - top);
  return static_cast<float>(std::clamp(share, 0.1, 0.9));
}

void TRendForm::TrendFormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  Activate();
  if (button != mbLeft) return;
  if (InButton(x, y, OverlayButtonRect)) {
    RunOverlayMenu();
    return;
  }
  if (InButton(x, y, OptionButtonRect)) {
    if (HWND container = ContainerWindow()) PostMessageA(container, UM_PANE_SHOW_OPTIONBOARD, 0, PaneIdentity());
    return;
  }
  if (!MultiTrend.days.empty() && std::abs(y - MultiTrend.GetVolumeTop()) <= kSplitterSlack)
    MultiTrend.SetSplitDragging(1);
  if (TickTrend.paneSplitY >= 0 && std::abs(y - TickTrend.paneSplitY) <= kSplitterSlack) TickTrend.splitDragging = 1;
  const IntRect& f = TickTrend.frame;
  if (x > f.left && x < f.right && y > f.top && y < f.bottom) {
    TickTrend.panDragging = 1;
    TickTrend.panX = x;
  }
}

void TRendForm::TrendFormMouseMove(TObject*, TShiftState, int x, int y) {
  if (!MouseTracking && Window()) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, Window(), HOVER_DEFAULT};
    MouseTracking = TrackMouseEvent(&track) != 0;
  }
  PointerOutside = false;
  if (IgnoreNextMouseMove) {
    IgnoreNextMouseMove = false;
    return;
  }
  if (ModeBits & (kTrendModeTickList | kTrendModeDistribution)) return;
  // Set first: a redraw inside the read-out (the tick trend dragged) refreshes at this point,
  // and the legend's spreads are taken here.
  MouseX = x;
  MouseY = y;
  if (ModeBits & kTrendModeTickTrend) {
    ShowTickCrossHairInfo(x, y, TickTrend.SetCursorX(x), false);
  } else {
    bool history = false;
    const ChartPoint* point = MultiTrend.PointAtX(x, &history);
    MultiTrend.SetCursorX(x);
    ShowMinuteCrossHairInfo(x, y, point, history);
  }
  // The links take their hover colour.
  DrawOverlayButton(nullptr);
  DrawOptionButton(nullptr);
}

void TRendForm::TrendFormMouseUp(TObject*, TMouseButton, TShiftState, int, int y) {
  auto finish = [this] {
    if (Panel1) Panel1->Invalidate();
    const bool lineShown = SplitLineShown;
    SplitLineShown = false;
    RedrawAll(lineShown);
    SplitLineY = 0;
  };
  if (MultiTrend.IsSplitDragging() && ModeBits == 0) {
    const IntRect r = MultiTrend.GetChartRect();
    const float share = SplitShare(y, r.top, r.bottom);
    MultiTrend.SetPriceRatio(share);
    SetPriceAreaRatio(share);
    MultiTrend.SetSplitDragging(0);
    finish();
  }
  if (TickTrend.splitDragging && (ModeBits & ~kTrendModeTickTrend) == 0 && (ModeBits & kTrendModeTickTrend)) {
    const IntRect& f = TickTrend.frame;
    TickTrend.priceRatio = SplitShare(y, f.top, f.bottom);
    TickTrend.splitDragging = 0;
    finish();
  }
  MultiTrend.SetSplitDragging(0);
  TickTrend.splitDragging = 0;
  TickTrend.panDragging = 0;
  TickTrend.panX = 0;
}

void TRendForm::TrendFormDblClick(TObject*) {
  if (ModeBits & (kTrendModeTickList | kTrendModeDistribution)) return;
  if (CrossHairOn) {
    CrossHairOff();
  } else {
    CrossHairOn = true;
    CrossHairX = CrossHairY = 0;
  }
}
