// The K-line view's keys: Enter, the paging, cursor and zoom keys and Delete (the main form's
// hook takes the hotkeys before them). Every key that reaches the chart is consumed; while the
// bar table is shown only Escape is the chart's.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/chart/drawn_line.h"
#include "client/chart/rend_form.h"
#include "client/chart/tech_form.h"
#include "client/formula/index_params.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/chart_utils.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

// Drives the K-line chart from the keyboard. Paging is split in two: the key press switches the
// instrument and its settings, and the release loads the bars. The cursor keys choose a slot on
// the time axis and replay it as a mouse move, so the cross-hair follows the same path as with the
// mouse. Scrolling and zooming share Series.firstBar, where -1 stands for the newest bars and
// other values are a slot index. Delete removes one thing per press, and the helpers keep
// overlays, panes, colours and drawn lines consistent afterwards.
constexpr int kClrFont = 5;

bool DayBasedPeriod(int cycle) { return cycle >= kCycleDay && cycle <= kCycleDayN; }

void PostToMain(UINT message, WPARAM w = 0, LPARAM l = 0) {
  if (HWND main = MainFormWindow()) PostMessageA(main, message, w, l);
}

// Each indicator returns the slot the next one starts from, so the colours run on through the
// chain instead of starting over.
void AssignChainColours(CQxIndex* chain) {
  int slot = 3;
  for (CQxIndex* p = chain; p; p = p->next) slot = p->AssignLineColors(slot);
}

// Unlinks and deletes the first selected indicator behind head; false when none is selected.
bool DropSelectedBehind(CQxIndex* head, char* removedName, size_t size) {
  // The head itself is never tested, so callers have to deal with a selected head.
  for (CQxIndex* p = head; p && p->next; p = p->next) {
    CQxIndex* q = p->next;
    if (!q->selected) continue;
    std::snprintf(removedName, size, "%s", q->name);
    p->next = q->next;
    // The link is cleared before the delete, so that nothing done to q can reach the indicators
    // that stay.
    q->next = nullptr;
    delete q;
    return true;
  }
  return false;
}

}  // namespace

// How many bars one scroll moves, at least 1. With 100 visible it is 95 with Ctrl, which keeps 5
// bars in view, and 50 without.
int TTechForm::PageStep(int visible, bool ctrl) {
  if (ctrl) return visible < 7 ? 1 : visible - 5;
  return visible < 3 ? 1 : visible / 2;
}

void TTechForm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (BarTableShown()) {
    if (key == VK_ESCAPE) {
      EscapeKey();
      key = 0;
    }
    return;
  }
  const WORD k = key;
  // Cleared before the Loaded test, so keys are swallowed even while the chart is not ready.
  key = 0;
  if (!Loaded) return;
  const bool drag = Dragging();
  const bool slots = Series.timeAxisCount > 0 && Series.timeAxis;
  const bool modifier = shift.Contains(ssCtrl) || shift.Contains(ssShift);
  switch (k) {
    case VK_RETURN:
      // Enter has three meanings: with the cross-hair on a day-based bar it asks for the trend of
      // that bar's day; otherwise, with property bit 0x200 clear, it asks for the board; with the
      // bit set it acts like a double click at the mouse point.
      if (CrossHairOn && !drag && slots && DayBasedPeriod(Series.cycle)) {
        const int slot = SlotUnder(MousePoint.x);
        if (slot >= 0)
          if (HWND page = ContainerWindow())
            PostMessageA(page, UM_PANE_SHOW_TREND, Series.timeAxis[slot], PaneIdentity());
      } else if (!(Attr.property & 0x200)) {
        if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_SHOW_BOARD, 0, PaneIdentity());
      } else if (!drag && slots) {
        OnLeftDoubleClick(0, MAKELPARAM(MousePoint.x, MousePoint.y));
      }
      break;
    case VK_ESCAPE:
      EscapeKey();
      break;
    case VK_PRIOR:
    case VK_NEXT:
      PageInstrument(k == VK_NEXT);
      break;
    case VK_HOME:
    case VK_END:
      if (!CrossHairOn || drag || !slots) break;
      if (modifier) {
        // With Ctrl or Shift the whole chart jumps: 0 is the oldest loaded bar, -1 the newest
        // ones.
        Series.firstBar = k == VK_HOME ? 0 : -1;
        Redraw();
      } else {
        const int count = Series.timeAxisCount;
        const int first = static_cast<int>(Layout.GetFirstVisibleBar(count, Series.firstBar));
        // The number of whole slots in the chart's width. End goes to the last visible one: from
        // first 200 with 80 slots that is 279, but 249 when only 250 bars exist.
        const int c = static_cast<int>(Layout.BarChartWidth() / BarPitchTable[Layout.zoomLevel].Step());
        PlaceCursorAt(k == VK_HOME ? first : std::min(first + c, count) - 1, k == VK_HOME ? -1 : 1, false);
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (drag || !slots) break;
      if (modifier)
        ScrollPage(k == VK_LEFT, shift.Contains(ssCtrl));
      else
        StepCursor(k == VK_LEFT);
      break;
    case VK_UP:
    case VK_DOWN:
      // While the detail list is being browsed the arrows move its row; otherwise they zoom.
      if (DetailBrowseMode && Panel1->Visible()) {
        MoveDetailRow(k);
      } else if (k == VK_UP && Layout.zoomLevel < kKLineZoomLevels - 1 && slots) {
        ++Layout.zoomLevel;
        Redraw();
      } else if (k == VK_DOWN && Layout.zoomLevel > 0 && slots) {
        --Layout.zoomLevel;
        const int e = static_cast<int>(Layout.BarChartWidth() * 0.93 / BarPitchTable[Layout.zoomLevel].Step());
        // Zooming out makes room for more bars. When the axis has fewer than fit, more are
        // requested, and the indicators must then be computed anew.
        if (Series.timeAxisCount < e) {
          LoadAll(false, 1);
          RecalcIndicators(nullptr, false);
        }
        // A start at or beyond the last full screen becomes -1. With 500 bars and room for 100,
        // that is any start from 400 on.
        if (Series.firstBar != -1 && Series.firstBar >= std::max(Series.timeAxisCount - e, 0))
          Series.firstBar = -1;
        Redraw();
      }
      break;
    case VK_DELETE:
      DeleteKey();
      break;
    default:
      break;
  }
}

// Releasing a paging key loads the instrument the presses ended on; other releases are only
// consumed.
void TTechForm::FormKeyUp(TObject*, WORD& key, TShiftState) {
  const WORD k = key;
  key = 0;
  if (BarTableShown() || (k != VK_PRIOR && k != VK_NEXT)) return;
  LoadPagedInstrument();
}

// ---- Paging -----------------------------------------------------------------------------------

void TTechForm::PageInstrument(bool next) {
  STKPTR to = Attr.stk;
  if (PagingListPtr && PagingListPtr->count > 0) {
    const int n = static_cast<int>(PagingListPtr->count);
    // Adding n before the remainder keeps it from going negative: in a list of 5, going back from
    // 0 gives 4.
    PagingIndex = next ? (PagingIndex + 1) % n : (PagingIndex - 1 + n) % n;
    to = PagingListPtr->entries[PagingIndex];
  } else {
    const int block = static_cast<int>(Attr.blockId);
    to = next ? NextInBlock(block, Attr.stk) : PrevInBlock(block, Attr.stk);
    // The block offers no other instrument, so the neighbour in the market's own order is taken.
    if (to.AsInt() == Attr.stk.AsInt())
      if (const TMarketData* m = GetMarketData(Attr.stk.market)) to = next ? NextStk(*m, Attr.stk) : PrevStk(*m, Attr.stk);
  }
  // An instrument without a record changes nothing on the chart. In a paging list the index has
  // already moved on, so the next press tries the entry after it.
  if (!GetStkInfo(to)) return;
  // Held down, the key walks the block; the data wait for its release.
  KeyPagingActive = true;
  PagingPending = true;
  Attr.stk = to;
  LoadInstrumentSettings();
  if (Active) CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
  PaintInfoPage();
  // The release that triggers loading has to arrive at this window, so it takes the focus.
  if (HandleAllocated()) ::SetFocus(Handle());
}

void TTechForm::LoadPagedInstrument() {
  KeyPagingActive = false;
  // A release with no paging behind it loads nothing.
  if (!PagingPending || !Loaded) return;
  PagingPending = false;
  // An overlay of the instrument paged to would be the chart itself drawn twice: it goes.
  for (COverlappedStock** link = &Overlays; *link;) {
    COverlappedStock* e = *link;
    if (e->instrument.market != Attr.stk.market || e->instrument.code != Attr.stk.code) {
      // The link moves on only past an overlay that stays. After a removal it already points at
      // the next one, which would otherwise be skipped.
      link = &e->next;
      continue;
    }
    *link = e->next;
    e->next = nullptr;
    if (HandleAllocated()) COverlappedStock::CancelRequests(e, Handle());
    delete e;
  }
  // The order matters from here: the bars are loaded before the indicators are computed from them,
  // and drawing comes after both.
  Series.LoadWeights(Attr.stk, reinterpret_cast<intptr_t>(this));
  OpenAgents();
  LoadAll(true, 0);
  RecalcIndicators(nullptr, false);
  Redraw();
  InstrumentShown();
}

// ---- Scrolling and the cursor keys ------------------------------------------------------------

void TTechForm::ScrollPage(bool left, bool ctrl) {
  const double s = BarPitchTable[Layout.zoomLevel].Step();
  const int w = Layout.BarChartWidth();
  const int c = static_cast<int>(w / s);
  const int e = static_cast<int>(w * 0.93 / s);
  // The first slot when the newest bars are shown, with 7% of the width left free. A width of 1000
  // and a step of 10 give e = 93, so 500 bars give m = 407. Fewer bars than fit give 0.
  const int m = e < Series.timeAxisCount ? Series.timeAxisCount - e : 0;
  // The marker -1 has to become a real slot before a page can be added or taken away.
  if (Series.firstBar == -1) Series.firstBar = m;
  const int p = PageStep(c, ctrl);
  if (left) {
    // Less than a page is left before the oldest bar, so loading is tried first; the move below
    // still stops at 0.
    if (Series.firstBar < p) {
      LoadAll(false, 1);
      RecalcIndicators(nullptr, false);
    }
    Series.firstBar = std::max(Series.firstBar - p, 0);
    if (Series.firstBar >= Series.timeAxisCount) Series.firstBar = -1;
  } else {
    Series.firstBar += p;
    // Reaching the last screen returns to the marker: with m = 407, 380 plus a page of 50 becomes
    // -1.
    if (Series.firstBar >= m) Series.firstBar = -1;
  }
  Redraw();
}

void TTechForm::StepCursor(bool left) {
  const int count = Series.timeAxisCount;
  const int last = count - 1;
  int& cursor = Series.cursorBar;
  // The oldest loaded bar is the end; this key does not load more.
  if (left && cursor == 0) return;
  if (!left && cursor == last) {
    if (Series.firstBar == -1) return;
    // Scrolled back: the chart snaps to the newest bars, the cursor stays on the newest.
    Series.firstBar = -1;
    Redraw();
    PlaceCursorAt(last, 1, true);
    return;
  }
  const int f = static_cast<int>(Layout.GetFirstVisibleBar(count, Series.firstBar));
  const int c = std::max(1, static_cast<int>(Layout.BarChartWidth() / BarPitchTable[Layout.zoomLevel].Step()));
  bool scrolled = false;
  int slot;
  // A cursor that is unset or scrolled out of view comes in at the last visible slot, whichever
  // arrow was pressed.
  if (cursor < f || cursor > f + c - 1) {
    slot = std::min(f + c - 1, last);
  } else {
    slot = cursor + (left ? -1 : 1);
    if (slot < f) {
      Series.firstBar = slot;
      scrolled = true;
    } else if (slot >= f + c) {
      // Scrolls just far enough to make the new slot the last visible one. With f = 100 and c =
      // 50, stepping right from 149 gives slot 150 and a first bar of 101.
      Series.firstBar = slot + 1 - c;
      scrolled = true;
    }
    if (scrolled) Redraw();
  }
  PlaceCursorAt(slot, left ? -1 : 1, scrolled);
}

// Puts the cross-hair on a slot at the height of its price. The direction is used only when the
// target falls on the pixel column the mouse point is already in.
void TTechForm::PlaceCursorAt(int slot, int direction, bool scrolled) {
  const int count = Series.timeAxisCount;
  if (slot < 0 || slot >= count) return;
  const auto rowOf = [this](int s) {
    const uint32_t time = Series.timeAxis[s];
    // An arbitrage chart plots a computed value, so the height comes from the main indicator's
    // first output at the first leg's bar of that time. Without such a bar or value the current
    // row is kept.
    if (IsArbitrageList(Overlays)) {
      int n = 0;
      const KLINEREC* leg = KLineSeries::AgentBars(Overlays->agentA, &n);
      const int bar = FindBarIndex(leg, n, time);
      const CQxIndexVariable* out = PaneIndex[0] ? PaneIndex[0]->outputs : nullptr;
      if (bar >= 0 && out && static_cast<uint32_t>(bar) < PaneIndex[0]->computedCount)
        return Layout.RowOfValue(0, out->GetValue(static_cast<uint32_t>(bar)));
      return static_cast<int>(MousePoint.y);
    }
    // The main range is in shown prices.
    const int bar = FindBarIndex(Series.bars, Series.barCount, time);
    // Stored prices are divided to match the range; a missing or zero divisor counts as 1.
    const double divisor = Series.stkInfo && Series.stkInfo->priceDivisor ? Series.stkInfo->priceDivisor : 1.0;
    return bar >= 0 ? Layout.RowOfValue(0, Series.bars[bar].close / divisor) : static_cast<int>(MousePoint.y);
  };
  const uint32_t f = Layout.GetFirstVisibleBar(count, Series.firstBar);
  int x = Layout.SlotCentreX(slot, f);
  // At a step of a quarter pixel, four slots share a column, and moving to the same x would leave
  // the cursor where it is. After a scroll the check is skipped, because the same x then shows
  // another slot.
  if (!scrolled && x == MousePoint.x) {
    // Several bars share this pixel column: step one pixel, and a slot more when that stays.
    x += direction;
    int under = Layout.SlotAtX(x, f, count);
    if (under < 0) under = count - 1;
    if (under == slot) under = std::clamp(slot + direction, 0, count - 1);
    slot = under;
  }
  const POINT to{x, rowOf(slot)};
  // With the cross-hair off, a double click at the target is replayed first to switch it on.
  if (!CrossHairOn) OnLeftDoubleClick(0, MAKELPARAM(to.x, to.y));
  if (CursorIndex == 0) SetCursorIndex(8);
  Series.cursorBar = -1;
  // The layer cannot move the pointer; the move handler places the cross-hair at the point.
  KLineMouseMove(to.x, to.y);
  // A pixel can stand for several slots, so the move handler may settle on another one. The wanted
  // slot is then set by hand, and the titles and the data window must be refreshed to match.
  if (Series.cursorBar != slot) {
    Series.cursorBar = slot;
    RedrawPaneTitles();
    UpdateInfoPanel();
  }
}

// ---- Delete -----------------------------------------------------------------------------------

void TTechForm::RecolourOverlays() {
  // COLOR05 to COLOR11 in turn (the table holds COLORnn at nn - 1).
  int colour = 5;
  for (COverlappedStock* e = Overlays; e; e = e->next) {
    if (e->indicator)
      for (CQxIndexVariable* v = e->indicator->outputs; v; v = v->next) v->colour = ColorTable[colour - 1];
    // The colours repeat after seven, so the eighth overlay has the first one's. An overlay
    // without an indicator still uses up its turn.
    colour = colour >= 11 ? 5 : colour + 1;
  }
}

// The first match ends the call: drawn line, overlay, arbitrage, indicator in the main pane, then
// the sub charts. A selected main indicator is not removed by itself; in an arbitrage chart Delete
// on it ends the arbitrage.
void TTechForm::DeleteKey() {
  // When no line is deleted at the mouse, the key goes on to the selection below.
  if ((CursorIndex == 6 || CursorIndex == 3) && DeleteLineAtMouse()) {
    SetCursorIndex(0);
    Repaint(0);
    return;
  }
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  const bool arbitrage = IsArbitrageList(Overlays);
  if (Overlays && !arbitrage) {
    for (COverlappedStock** link = &Overlays; *link; link = &(*link)->next) {
      COverlappedStock* e = *link;
      if (!e->indicator || !e->indicator->selected) continue;
      // Remembered as a time, because the slots are renumbered when the axis is rebuilt without
      // this overlay's bars.
      const uint32_t time = FirstVisibleTime(Series, Layout);
      *link = e->next;
      e->next = nullptr;
      // Pending requests are cancelled while the overlay still exists, then it is freed.
      if (HandleAllocated()) COverlappedStock::CancelRequests(e, Handle());
      delete e;
      KeepOverlays();
      RecolourOverlays();
      Series.BuildTimeAxis(Overlays, HandleAllocated() ? Handle() : nullptr);
      Series.firstBar = -1;
      RestoreFirstVisibleTime(Series, Layout, time);
      // The old cursor index could mean a different bar on the new axis.
      Series.cursorBar = -1;
      PostToMain(UM_RESUBSCRIBE);
      Redraw();
      return;
    }
  }
  if (arbitrage && PaneIndex[0] && PaneIndex[0]->selected) {
    CancelArbitrage();
    PostToMain(UM_RESUBSCRIBE);
    Redraw();
    return;
  }
  char removed[kIndexNameSize + 1] = {};
  if (PaneIndex[0] && !PaneIndex[0]->selected && DropSelectedBehind(PaneIndex[0], removed, sizeof removed)) {
    // Taking the averages off the K-line is treated as a lasting choice, so it goes into the
    // settings as well as the running flag.
    if (strcasecmp(removed, "MA") == 0 && strcasecmp(PaneIndex[0]->name, "K") == 0) {
      // New K-line charts no longer add the averages.
      KLineMaOnK = 0;
      ConfigureMgr::GetInstance()->SetInt(kClrFont, "Parameter", "MaOnK", 0);
    }
    AssignChainColours(PaneIndex[0]);
    Redraw();
    return;
  }
  for (int k = 1; k < panes; ++k) {
    CQxIndex* head = PaneIndex[k];
    if (!head) continue;
    // Indicators added to a sub chart go one by one; only a selected head takes the whole pane
    // with it, after a question.
    if (DropSelectedBehind(head, removed, sizeof removed)) {
      AssignChainColours(head);
      Redraw();
      return;
    }
    if (head->selected) {
      if (DeleteSubChart(k)) Redraw();
      return;
    }
  }
}

// Removes a sub chart and closes the gap in everything indexed by pane. False means the user
// declined and nothing was changed.
bool TTechForm::DeleteSubChart(int pane) {
  if (MessageBoxA(HandleAllocated() ? Handle() : nullptr, "删除副图？  ", "确认",
                  MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
    return false;
  // Saved while the panes still have their indicators: a line is kept by its pane's name.
  DeletePaneLines(pane);
  SaveLines();
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  delete PaneIndex[pane];
  PaneIndex[pane] = nullptr;
  // The main chart takes the height; the sub charts above move down by it.
  RECT* r = Layout.paneRects;
  const int height = r[pane].bottom - r[pane].top;
  // With the main chart at 0 to 300 and three sub charts of 100 each, deleting pane 2 makes the
  // main chart end at 400 and moves pane 1 to 400 to 500. Pane 3 stays at 500 to 600.
  r[0].bottom += height;
  for (int k = 1; k < pane; ++k) {
    r[k].top += height;
    r[k].bottom += height;
  }
  // Rectangle, value range, indicator and saved settings of a pane share one index, so they have
  // to move up together.
  for (int k = pane; k + 1 < panes; ++k) {
    r[k] = r[k + 1];
    Layout.paneRanges[k] = Layout.paneRanges[k + 1];
    PaneIndex[k] = PaneIndex[k + 1];
    std::memcpy(Attr.indicators[k], Attr.indicators[k + 1], sizeof Attr.indicators[k]);
  }
  // After the move the last entry is a duplicate of the one before it. It is cleared so that one
  // indicator is not owned by two panes.
  PaneIndex[panes - 1] = nullptr;
  r[panes - 1] = RECT{};
  Layout.paneRanges[panes - 1] = ValueRange{};
  std::memset(Attr.indicators[panes - 1], 0, sizeof Attr.indicators[panes - 1]);
  // The count is kept in both Attr and Layout, and the two must agree.
  Attr.indicatorCount = static_cast<uint32_t>(panes - 1);
  Layout.paneCount = panes - 1;
  // The highest pane is now panes - 2: with four panes before, a selection of 3 becomes 2.
  SelectedPane = std::min(SelectedPane, panes - 2);
  Layout.CapturePaneShares();
  if (PaneItems[panes - 1]) PaneItems[panes - 1]->SetChecked(true);
  // The lines of the panes below move up with them.
  for (uint32_t i = 0; i < LineCount; ++i)
    if (Lines[i]->context.paneIndex > pane) SetLineContext(Lines[i], Lines[i]->context.paneIndex - 1);
  return true;
}

// ---- The overlay link's instruments -----------------------------------------------------------

int TTechForm::AddInstrumentMenuItems(int marketId, int typeIndex, int position, HMENU menu,
                                      std::vector<STKPTR>& entries) {
  // Appends the instruments of one market and type to the menu and returns the next free position,
  // so calls can be chained. An unknown market or a missing name table adds nothing.
  const int market = GetMarketIndex(marketId);
  const TMarketData* m = market >= 0 ? GetMarketData(market) : nullptr;
  if (!m || !m->NameTable) return position;
  for (int i = 0; i < m->InstrumentCount; ++i) {
    const STKINFO& info = m->NameTable[i];
    if (info.typeIndex != typeIndex) continue;
    STKPTR p;
    p.FromRecord(&info);
    // An instrument already laid over the chart is shown with a check mark.
    bool overlaid = false;
    for (COverlappedStock* e = Overlays; e; e = e->next)
      overlaid |= e->instrument.market == p.market && e->instrument.code == p.code;
    // The buffer is one byte longer than the field and zeroed, so a name that fills its field is
    // still terminated.
    char name[sizeof info.name + 1] = {};
    std::memcpy(name, info.name, strnlen(info.name, sizeof info.name));
    // Command ids start at 1, leaving 0 free for a menu closed without a choice. The instrument
    // for an id is therefore entries[id - 1].
    InsertMenuA(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING | (overlaid ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(position + 1), name);
    // The table holds exactly the items the menu has.
    if (entries.size() <= static_cast<size_t>(position)) entries.resize(static_cast<size_t>(position) + 1);
    entries[static_cast<size_t>(position)] = p;
    ++position;
  }
  return position;
}
