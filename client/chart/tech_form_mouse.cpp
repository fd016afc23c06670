// The K-line view's mouse: one state machine over the press, the move and the release. A press
// starts a time-strip scroll, a pane-boundary drag, a line placed with the palette's tool, a
// line picked up or dropped, or a zone over a pane; the move follows whichever is running and
// otherwise hovers; the release ends the drags and zooms to a zone or offers its statistics.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/kline_overlay.h"
#include "client/chart/line_factory.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/tech_form.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/formula/index_params.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/menus.h"
#include "platform/win32/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

std::function<int(bool statistics, int x, int y, HWND owner)> KLineZoneMenu =
    [](bool statistics, int x, int y, HWND owner) {
      HMENU menu = CreatePopupMenu();
      AppendMenuA(menu, MF_STRING, 1, "区间放大 (&Z)");
      if (statistics) AppendMenuA(menu, MF_STRING, 2, "区间统计 (&S)");
      const int choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, x, y, 0, owner, nullptr);
      DestroyMenu(menu);
      return choice;
    };
std::function<int(HMENU menu, int x, int y, HWND owner)> KLineOverlayMenuTrack = [](HMENU menu, int x, int y,
                                                                                   HWND owner) {
  return static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, x, y, 0, owner, nullptr));
};

namespace {

// The cursors of CursorIndex: arrow, drawing, over a body, moving a body, boundary, delete
// tool, over an anchor, time strip, keyboard.
const TCursor kCursors[9] = {crDefault, crCross, crHandPoint, crSizeAll, crVSplit,
                             crNo,      crSizeAll, crSizeWE, crArrow};

int CurrentTool() {
  MainFormPort* main = MainForm();
  return main && main->HasLineToolBox() ? main->LineTool() : -1;
}

void ResetTool() {
  if (TLineToolBox* box = MainLineToolBox()) box->ReleaseTool();
  if (MainFormPort* main = MainForm()) main->SetLineTool(-1);
}

bool IsRegressionMain(const char* name) {
  return strcasecmp(name, "K") == 0 || strcasecmp(name, "BAR") == 0 || strcasecmp(name, "TWR") == 0;
}

bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Farther than a line's hit tolerance from the press, a release ends a drag, not a click.
constexpr int kDragSlop = 3;

}  // namespace

bool TTechForm::InPlotSpan(int x) const { return x >= Layout.PlotLeft() && x < Layout.PlotRight(); }

int TTechForm::PaneAt(int x, int y) const {
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  for (int k = 0; k < panes; ++k)
    if (InRect(Layout.paneRects[k], x, y)) return k;
  return -1;
}

bool TTechForm::OnSplitter(int k, int x, int y) const {
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  if (k < 0 || !InPlotSpan(x)) return false;
  return (k > 0 && y < Layout.paneRects[k].top + 2) || (k + 1 < panes && y >= Layout.paneRects[k].bottom - 1);
}

void TTechForm::DrawSplitterGuide(HDC dc) {
  if (!SplitterDrag || CrossPoint.y < 0) return;
  const bool own = dc == nullptr;
  if (own) dc = GetDC(Handle());
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[15]);
  HGDIOBJ old = SelectObject(dc, pen);
  const int mode = SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, Layout.PlotLeft(), CrossPoint.y, nullptr);
  LineTo(dc, Layout.PlotRight(), CrossPoint.y);
  SetROP2(dc, mode);
  SelectObject(dc, old);
  DeleteObject(pen);
  if (own) ReleaseDC(Handle(), dc);
}

void TTechForm::DrawZoneRect(HDC dc) {
  if (!ZoneSelecting || ZoneRect[0] == ZoneRect[2] || ZoneRect[1] == ZoneRect[3]) return;
  const bool own = dc == nullptr;
  if (own) dc = GetDC(Handle());
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, pen);
  const int mode = SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, ZoneRect[0], ZoneRect[1], nullptr);
  LineTo(dc, ZoneRect[2], ZoneRect[1]);
  LineTo(dc, ZoneRect[2], ZoneRect[3]);
  LineTo(dc, ZoneRect[0], ZoneRect[3]);
  LineTo(dc, ZoneRect[0], ZoneRect[1]);
  SetROP2(dc, mode);
  SelectObject(dc, old);
  DeleteObject(pen);
  if (own) ReleaseDC(Handle(), dc);
  ZoneDrawn = true;
}

void TTechForm::ToolDone() {
  ResetTool();
  CursorIndex = 0;
}

// ---- Press ------------------------------------------------------------------------------------

void TTechForm::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  if (BarTableShown() || !Loaded) return;
  Activate();
  if (button == mbLeft && InRect(OverlayButtonRect, x, y)) {
    OverlayMenu();
    return;
  }
  if (button == mbLeft && InRect(OptionButtonRect, x, y)) {
    if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_SHOW_OPTIONBOARD, 0, PaneIdentity());
    return;
  }
  if (button != mbLeft) return;
  if (Series.timeAxisCount > 0 && y >= ChartRect.bottom - kKLineTimeStrip && y < ChartRect.bottom && InPlotSpan(x)) {
    CrossPoint = {x, y};
    TimeStripDrag = true;
    return;
  }
  const int k = PaneAt(x, y);
  if (k < 0) return;
  if (OnSplitter(k, x, y)) {
    // The cross-hair gives way to the drag; the data window stays and brings it back.
    if (CrossHairOn) {
      SetCrossHair(false);
      Panel2->SetVisible(true);
    }
    CrossPoint = {x, y};
    SplitterDrag = y < Layout.paneRects[k].top + 4 ? k : k + 1;
    // The pointer stays over the plot span and 32 pixels off the neighbouring boundaries.
    const int b = SplitterDrag;
    const RECT plot = Layout.PlotRect(k);
    const int low = Layout.paneRects[b - 1].top + 32;
    const int high = std::max(static_cast<int>(Layout.paneRects[b].bottom) - 32, low);
    ClipCursorToClient(this, plot.left, low, plot.right, high + 1);
    DrawSplitterGuide(nullptr);
    return;
  }
  const int tool = CurrentTool();
  LineTool = tool > 0 && tool != kToolDeleteOne && tool != kToolDeleteAll && tool != kToolSpiralCalendar ? tool : -1;
  HDC dc = HandleAllocated() ? GetDC(Handle()) : nullptr;
  bool done = false;
  if (LineTool < 0 && LineCount > 0) {
    if (LineEditState == 0) {
      for (uint32_t i = 0; i < LineCount && !done; ++i) {
        const int hit = Lines[i]->HitTest(POINT{x, y});
        if (hit == -1) continue;
        CurLine = i;
        done = true;
        if (tool == kToolDeleteOne) {
          RemoveLine(i);
          SaveLines();
          if (TLineToolBox* box = MainLineToolBox())
            if (TSpeedButton* b = box->Button(kToolDeleteOne)) b->SetDown(false);
          if (MainFormPort* main = MainForm()) main->SetLineTool(-1);
          Repaint(1);
          CursorIndex = 0;
        } else {
          if (Panel2->Visible()) {
            SetCrossHair(false);
            Panel2->SetVisible(false);
          }
          CursorIndex = hit == kLineBody ? 3 : 6;
          Lines[i]->current = static_cast<uint32_t>(hit);
          Lines[i]->MouseDown(x, y, dc);
          LineEditState = 2;
        }
      }
    } else if (LineEditState == 2 && CurLine < LineCount) {
      TLine* line = Lines[CurLine];
      line->MouseDown(x, y, dc);
      if (line->state == 1) {
        SaveLines();
        CurLine = LineCount;
        LineEditState = 0;
      }
      CursorIndex = 2;
      Repaint(1);
      done = true;
    }
  } else if (LineTool > 0 && LineCount < static_cast<uint32_t>(kMaxChartLines)) {
    done = true;
    if (LineTool == kLineRegressionBand || LineTool == kLineRegressionChannel) {
      const char* refusal = nullptr;
      if (k != 0)
        refusal = "线性回归带和回归通道只能在主图上绘制。  ";
      else if (Overlays || !PaneIndex[0] || !IsRegressionMain(PaneIndex[0]->name))
        refusal = "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  ";
      if (refusal) {
        MessageBoxA(HandleAllocated() ? Handle() : nullptr, refusal, "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        if (dc) ReleaseDC(Handle(), dc);
        return;
      }
    }
    if (CurLine > LineCount) CurLine = LineCount;
    if (!Lines[CurLine]) {
      Lines[CurLine] = CreateDrawObject(LineTool);
      if (Lines[CurLine]) ++LineCount;
    }
    if (TLine* line = Lines[CurLine]) {
      // The line belongs to the pane it was started in.
      if (line->state == 0 && line->current == 0) SetLineContext(line, k);
      LINEPOINT p{x, y, 0, 0, 0};
      const int t = line->type;
      const bool outsideOk = t == kLineStraight || t == kLineSegment || t == kLineParallel ||
                             t == kLineGannFan || t == kLineSpeed;
      if (!line->ClipToChart(p, false) || outsideOk) {
        if (!line->MouseDown(x, y, dc)) {
          RemoveLine(CurLine);
          ToolDone();
          ::SetFocus(Handle());
        } else {
          LineEditState = 1;
          if (line->state == 1) {
            ToolDone();
            SaveLines();
            CurLine = LineCount;
            LineEditState = 0;
            Repaint(1);
          } else {
            CursorIndex = 1;
          }
        }
      }
    }
  }
  if (dc) ReleaseDC(Handle(), dc);
  // A line picked up or begun holds the pointer at once; one dropped or finished frees it.
  KeepLinePointer();
  LinePress = done && LineEditState != 0 ? POINT{x, y} : POINT{-1, -1};
  if (done) {
    SetCursor(kCursors[CursorIndex]);
    return;
  }
  SelectAt(k, x, y);
}

void TTechForm::SelectAt(int k, int x, int y) {
  const int strip = Layout.StripWidth();
  if (k != 0 && k != SelectedPane) {
    SelectedPane = k;
    Repaint(1);
    const bool inStrip = strip && (Layout.StripOnRight() ? x >= Layout.PlotRight() : x < Layout.PlotLeft());
    if (inStrip) return;
  }
  bool changed = false;
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  for (COverlappedStock* e = Overlays; e; e = e->next)
    if (e->indicator && e->indicator->selected) {
      e->indicator->selected = 0;
      changed = true;
    }
  for (int p = 0; p < panes; ++p)
    for (CQxIndex* i = PaneIndex[p]; i; i = i->next)
      if (i->selected) {
        i->selected = 0;
        changed = true;
      }
  if (!InPlotSpan(x)) {
    if (changed) Redraw();
    return;
  }
  const RECT& pane = Layout.paneRects[k];
  if (y < pane.top + kKLinePaneTitle) {
    for (CQxIndex* i = PaneIndex[k]; i; i = Overlays && k == 0 ? nullptr : i->next) {
      const IndexRect& r = i->titleRect;
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        i->selected = 1;
        changed = true;
        break;
      }
    }
  } else if (Series.timeAxisCount > 0) {
    const BarPitch pitch = BarPitchTable[Layout.zoomLevel];
    const uint32_t first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
    const uint32_t visible = Layout.GetVisibleBarCount(Series.timeAxisCount, Series.firstBar);
    const bool reversed = AxisReversed && (k == 0 || KLineReverseSub);
    const RECT plot = Layout.PlotRect(k);
    for (CQxIndex* i = PaneIndex[k]; i; i = Overlays && k == 0 ? nullptr : i->next) {
      if (!i->computedCount) continue;
      if (CQxIndex::HitTest(i, POINT{x, y}, plot, first, visible, Series.timeAxis,
                            static_cast<uint32_t>(Series.timeAxisCount), Series.bars,
                            static_cast<uint32_t>(std::max(Series.barCount, 0)), pitch.width, pitch.gap,
                            Layout.paneRanges[k].minimum, Layout.paneRanges[k].maximum, reversed)) {
        i->selected = 1;
        changed = true;
        break;
      }
    }
    ClipCursorToRect(this, &plot);
    ZoneRect[0] = ZoneRect[2] = x;
    ZoneRect[1] = ZoneRect[3] = y;
    ZoneSelecting = true;
    ZoneDrawn = false;
  }
  if (changed) Redraw();
}

// ---- Move -------------------------------------------------------------------------------------

void TTechForm::FormMouseMove(TObject* sender, TShiftState, int x, int y) {
  if (sender) CursorIndex = 0;
  if (!Loaded) return;
  if (BarTableShown()) {
    HideTip();
    return;
  }
  const double step = BarPitchTable[Layout.zoomLevel].Step();
  // A line given up elsewhere (a key, a reload) frees the pointer at the next move.
  if (LinePointerHeld && LineEditState == 0) KeepLinePointer();
  if (SplitterDrag) {
    DrawSplitterGuide(nullptr);
    // No boundary comes closer than 32 pixels to the next one.
    const int b = SplitterDrag;
    const int low = Layout.paneRects[b - 1].top + 32;
    const int high = std::max(Layout.paneRects[b].bottom - 32, low);
    CrossPoint = {x, std::clamp(y, low, high)};
    DrawSplitterGuide(nullptr);
    CursorIndex = 4;
    SetCursor(kCursors[CursorIndex]);
    return;
  }
  if (TimeStripDrag) {
    const int d = x - CrossPoint.x;
    const int count = Series.timeAxisCount;
    if (count > 0 && std::abs(d) >= step) {
      const int n = static_cast<int>(d / step);
      const int v = static_cast<int>(Layout.BarChartWidth() * 0.93 / step);
      const int e = v >= count ? 0 : count - v;
      bool moved = false;
      if (Series.firstBar != -1 && n < 1) {
        Series.firstBar += std::abs(n);
        if (Series.firstBar >= e) Series.firstBar = -1;
        moved = true;
      } else if (Series.firstBar != -1 && n >= 1 && Series.firstBar > 0) {
        Series.firstBar = std::max(0, Series.firstBar - n);
        moved = true;
      } else if (Series.firstBar == -1 && n > 0 && e > 0) {
        Series.firstBar = e;
        if (n >= e) {
          LoadAll(false, 1);
          RecalcIndicators(nullptr, false);
        }
        if (Series.firstBar >= Series.timeAxisCount) Series.firstBar = -1;
        moved = true;
      }
      CrossPoint.x += static_cast<int>(n * step);
      if (moved) Redraw();
    }
    CursorIndex = 7;
    SetCursor(kCursors[CursorIndex]);
    return;
  }
  if (ZoneSelecting) {
    DrawZoneRect(nullptr);
    const RECT plot = Layout.PlotRect(std::max(0, PaneAt(ZoneRect[0], ZoneRect[1])));
    ZoneRect[2] = std::clamp(x, static_cast<int>(plot.left), static_cast<int>(plot.right) - 1);
    ZoneRect[3] = std::clamp(y, static_cast<int>(plot.top), static_cast<int>(plot.bottom) - 1);
    ZoneDrawn = false;
    DrawZoneRect(nullptr);
    return;
  }
  if (LineEditState == 0) {
    const int k = PaneAt(x, y);
    const int tool = CurrentTool();
    if (Series.timeAxisCount > 0 && y >= ChartRect.bottom - kKLineTimeStrip && y < ChartRect.bottom && InPlotSpan(x)) {
      CursorIndex = 7;
    } else if (OnSplitter(k, x, y)) {
      CursorIndex = 4;
    } else if (tool > 0 && tool != kToolDeleteOne) {
      CursorIndex = 1;
    } else {
      bool repaint = false;
      bool found = false;
      for (uint32_t i = 0; i < LineCount; ++i) {
        TLine* line = Lines[i];
        const int hit = found ? -1 : line->HitTest(POINT{x, y});
        const uint8_t hover = hit != -1 ? 1 : 0;
        if (line->showHandles != hover) {
          line->showHandles = hover;
          repaint = true;
        }
        if (hit == -1) continue;
        found = true;
        if (tool == kToolDeleteOne)
          CursorIndex = 5;
        else if (hit == kLineBody)
          CursorIndex = line->state == 2 ? 3 : 2;
        else
          CursorIndex = 6;
      }
      if (repaint) Repaint(1);
    }
    SetCursor(kCursors[CursorIndex]);
    KLineMouseMove(x, y);
    return;
  }
  MousePoint = {x, y};
  KeepLinePointer();
  if (CurLine >= LineCount || !Lines[CurLine]) return;
  TLine* line = Lines[CurLine];
  const RECT r = LineMoveRect(line);
  if (r.right > r.left) x = std::clamp(x, static_cast<int>(r.left), static_cast<int>(r.right) - 1);
  if (r.bottom > r.top) y = std::clamp(y, static_cast<int>(r.top), static_cast<int>(r.bottom) - 1);
  HDC dc = GetDC(Handle());
  const int t = line->type;
  if (t == kLineGolden || t == kLinePercent || t == kLineComplexPercent || t == kLineFibCycle) {
    if (line->state == 2) {
      if (line->dragMode == 2) {
        line->DragTo(x, y);
      } else if (line->current < line->anchorCount) {
        line->anchors[line->current].x = x;
        line->anchors[line->current].y = y;
        line->anchors[line->current].state = 2;
      }
      if (line->anchorCount > 1) {
        if (t == kLineGolden) line->CalcGoldenLines(line->anchors[0], line->anchors[1].x, line->anchors[1].y);
        if (t == kLinePercent) line->CalcPercentLines(line->anchors[0], line->anchors[1].x, line->anchors[1].y);
        if (t == kLineComplexPercent)
          line->CalcComplexPercentLines(line->anchors[0], line->anchors[1].x, line->anchors[1].y);
      }
      Repaint(1);
    } else {
      line->MouseMove(x, y, dc);
    }
  } else if (t >= kLineText && t <= kLineDownRightArrow) {
    if (line->state == 2) {
      line->DragTo(x, y);
      Repaint(1);
    }
  } else {
    line->MouseMove(x, y, dc);
  }
  ReleaseDC(Handle(), dc);
}

RECT TTechForm::LineMoveRect(const TLine* line) const {
  RECT r = line->context.chartRect;
  if (LineEditState == 2 && line->current == static_cast<uint32_t>(kLineBody)) {
    for (int a = 0; a < line->anchorCount; ++a) {
      r.left = std::max<LONG>(r.left, line->context.chartRect.left + (line->lastMouseX - line->anchors[a].x));
      r.right = std::min<LONG>(r.right, line->context.chartRect.right - (line->anchors[a].x - line->lastMouseX));
      r.top = std::max<LONG>(r.top, line->context.chartRect.top + (line->lastMouseY - line->anchors[a].y));
      r.bottom = std::min<LONG>(r.bottom, line->context.chartRect.bottom - (line->anchors[a].y - line->lastMouseY));
    }
  }
  return r;
}

void TTechForm::KeepLinePointer() {
  const bool editing = LineEditState != 0 && CurLine < LineCount && Lines[CurLine];
  if (editing) {
    const RECT r = LineMoveRect(Lines[CurLine]);
    if (r.right > r.left && r.bottom > r.top) {
      ClipCursorToRect(this, &r);
      LinePointerHeld = true;
      return;
    }
  }
  if (LinePointerHeld) {
    ClipCursorToRect(this, nullptr);
    LinePointerHeld = false;
  }
}

// ---- Release ----------------------------------------------------------------------------------

void TTechForm::FormMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
  if (BarTableShown() || !Loaded) return;
  // A line dragged out from its first anchor, or a line dragged to its place, is put down
  // where the button comes up, as a press there would.
  const POINT press = LinePress;
  LinePress = POINT{-1, -1};
  if (button == mbLeft && press.x >= 0 && LineEditState != 0 &&
      (std::abs(x - press.x) > kDragSlop || std::abs(y - press.y) > kDragSlop)) {
    FormMouseDown(this, button, shift, x, y);
    LinePress = POINT{-1, -1};
    return;
  }
  if (SplitterDrag || ZoneSelecting) ClipCursorToRect(this, nullptr);
  if (SplitterDrag) {
    DrawSplitterGuide(nullptr);
    const int b = SplitterDrag;
    const int low = Layout.paneRects[b - 1].top + 32;
    const int high = std::max(Layout.paneRects[b].bottom - 32, low);
    const int at = std::clamp(y, low, high);
    Layout.paneRects[b - 1].bottom = Layout.paneRects[b].top = at;
    Layout.CapturePaneShares();
    SplitterDrag = 0;
    CrossPoint = {-1, -1};
    if (Panel2->Visible()) SetCrossHair(true);
    Redraw();
    return;
  }
  if (TimeStripDrag) {
    TimeStripDrag = false;
    CrossPoint = {-1, -1};
    Redraw();
    return;
  }
  if (ZoneSelecting) ZoneReleased(x, y);
}

void TTechForm::ZoneReleased(int x, int) {
  const double step = BarPitchTable[Layout.zoomLevel].Step();
  const double bars = std::abs(ZoneRect[0] - x) / step;
  int choice = 1;
  if (ZoneDrawn && bars > 4.0) {
    POINT corner{ZoneRect[2], ZoneRect[3]};
    ::ClientToScreen(Handle(), &corner);
    choice = KLineZoneMenu ? KLineZoneMenu(Overlays == nullptr, corner.x, corner.y, Handle()) : 0;
  }
  const int left = (std::min(ZoneRect[0], x) - Layout.PlotLeft());
  const int right = (std::max(ZoneRect[0], x) - Layout.PlotLeft());
  const uint32_t first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
  if (choice == 1 && bars <= 4.0) {
    DrawZoneRect(nullptr);
  } else if (choice == 1) {
    const int s = static_cast<int>(first) + static_cast<int>(left / step);
    const double target = Layout.BarChartWidth() / bars;
    int level = 0;
    for (int l = kKLineZoomLevels - 1; l >= 0; --l)
      if (BarPitchTable[l].Step() <= target) {
        level = l;
        break;
      }
    Layout.zoomLevel = level;
    Series.firstBar = -1;
    if (static_cast<int>(Layout.GetFirstVisibleBar(Series.timeAxisCount, -1)) > s) Series.firstBar = s;
    DrawChart();
    Repaint(0);
  } else if (choice == 2) {
    const int last = std::max(0, Series.timeAxisCount - 1);
    const int a = std::min(static_cast<int>(first) + static_cast<int>(left / step), last);
    const int b = std::min(static_cast<int>(first) + static_cast<int>(right / step), last);
    ShowKLineZoneStats(this, a, b);
    ZoneStart = ZoneEnd = 0;
    Redraw();
    UpdateInfoPanel();
  } else {
    Repaint(0);
  }
  ZoneSelecting = ZoneDrawn = false;
}

// ---- Right button -----------------------------------------------------------------------------

void TTechForm::FormContextPopup(TObject*, POINT mouse, bool& handled) {
  handled = true;
  // The menu may reach beyond the plot: the pointer goes free for it.
  if (LinePointerHeld) {
    ClipCursorToRect(this, nullptr);
    LinePointerHeld = false;
  }
  POINT screen = mouse;
  if (HandleAllocated()) ::ClientToScreen(Handle(), &screen);
  const int hit = LineAt(mouse.x, mouse.y);
  if (hit >= 0) {
    DelLine->Tag = hit;
    KLineLinePopupShow(DelPopMenu, screen.x, screen.y);
    return;
  }
  PopupMenuAt(screen.x, screen.y);
}

// ---- The overlay button's menu ----------------------------------------------------------------

void TTechForm::AddInstrumentMenuItems(HMENU menu, int marketId, std::vector<STKPTR>& entries) {
  TMarketData* market = FindMarketById(marketId);
  int m = -1;
  for (int i = 0; i < MarketCount && m < 0; ++i)
    if (MarketTable[i] == market) m = i;
  if (!market || m < 0) return;
  for (int i = 0; i < market->InstrumentCount; ++i) {
    const STKPTR p(static_cast<uint8_t>(m), 0, static_cast<uint16_t>(i));
    if (p.kind != 0) continue;
    const STKINFO* info = GetStkInfo(p);
    if (!info) continue;
    bool overlaid = false;
    for (COverlappedStock* e = Overlays; e; e = e->next)
      overlaid |= e->instrument.market == p.market && e->instrument.code == p.code;
    entries.push_back(p);
    char name[sizeof info->name + 1] = {};
    std::memcpy(name, info->name, sizeof info->name);
    AppendMenuA(menu, MF_STRING | (overlaid ? MF_CHECKED : 0), entries.size(), name);
  }
}

void TTechForm::OverlayMenu() {
  // Entry i of the table is command i + 1; the table holds exactly the menu's instruments.
  std::vector<STKPTR> entries;
  HMENU menu = CreatePopupMenu();
  const TMarketData* market = GetMarketData(Attr.stk.market);
  const int id = market ? GetMarketId(Attr.stk.market) : -1;
  TMarketData* first = MarketCount > 0 ? MarketTable[0] : nullptr;
  const STKINFO* csi = first ? FindStkByCode("000300", first) : nullptr;
  STKPTR index;
  if (csi) index.FromRecord(csi);
  const bool isIndex = csi && index.market == Attr.stk.market && index.code == Attr.stk.code;
  const auto overlaid = [this](const STKPTR& p) {
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (e->instrument.market == p.market && e->instrument.code == p.code) return true;
    return false;
  };
  if (((id == 2300 || id == 21004) && Attr.stk.kind == 0) || isIndex) {
    if (csi) {
      entries.push_back(index);
      char name[sizeof csi->name + 1] = {};
      std::memcpy(name, csi->name, sizeof csi->name);
      AppendMenuA(menu, MF_STRING | (overlaid(index) ? MF_CHECKED : 0), entries.size(), name);
    }
    AddInstrumentMenuItems(menu, 21004, entries);
    AddInstrumentMenuItems(menu, 2300, entries);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  } else {
    for (COverlappedStock* e = Overlays; e; e = e->next) {
      const STKINFO* info = GetStkInfo(e->instrument);
      char name[64] = {};
      if (info) std::memcpy(name, info->name, std::min(sizeof name - 1, sizeof info->name));
      entries.push_back(e->instrument);
      AppendMenuA(menu, MF_STRING | MF_CHECKED, entries.size(), name);
    }
    if (!entries.empty()) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  }
  const UINT pick = static_cast<UINT>(entries.size()) + 1, cancel = pick + 1;
  AppendMenuA(menu, MF_STRING, pick, "选择商品 (&S)");
  AppendMenuA(menu, MF_STRING | (Overlays ? 0 : MF_GRAYED), cancel, "取消叠加 (&C)");
  CursorIndex = 0;
  SetCursor(kCursors[0]);
  POINT corner{OverlayButtonRect.left, OverlayButtonRect.bottom};
  ::ClientToScreen(Handle(), &corner);
  const int choice = KLineOverlayMenuTrack ? KLineOverlayMenuTrack(menu, corner.x, corner.y, Handle()) : 0;
  DestroyMenu(menu);
  if (choice >= 1 && choice <= static_cast<int>(entries.size())) {
    const STKPTR p = entries[choice - 1];
    if (!overlaid(p)) {
      AddOverlay(p, false, true);
      return;
    }
    // Checked: that overlay goes, the others stay.
    COverlappedStock** link = &Overlays;
    while (*link && !((*link)->instrument.market == p.market && (*link)->instrument.code == p.code)) link = &(*link)->next;
    if (COverlappedStock* gone = *link) {
      *link = gone->next;
      gone->next = nullptr;
      if (HandleAllocated()) COverlappedStock::CancelRequests(gone, Handle());
      delete gone;
    }
    const uint32_t time = FirstVisibleTime(Series, Layout);
    LoadAll(true, 0);
    RestoreFirstVisibleTime(Series, Layout, time);
    RecalcIndicators(nullptr, false);
    const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
    for (int k = 0; k < panes; ++k)
      for (CQxIndex* i = PaneIndex[k]; i; i = i->next) i->selected = 0;
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (e->indicator) e->indicator->selected = 0;
    AssignOverlayColours();
    Redraw();
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
  } else if (choice == static_cast<int>(pick)) {
    RunPicker(false);
  } else if (choice == static_cast<int>(cancel)) {
    RemoveOverlays(Series, Layout, Overlays, HandleAllocated() ? Handle() : nullptr);
    Redraw();
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
  }
}
