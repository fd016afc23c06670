// The chart base's frame: construction, the side panel's layout and tabs, the window procedure,
// the cross-hair, grid cell text, the skin and the close.
#include "client/chart/chart_view.h"

#include <algorithm>
#include <cstring>

#include "client/board/stk_drag.h"
#include "client/foundation/chart_utils.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/data_agent.h"
#include "client/market/detail_items.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/pages/mv_cmd_box.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

// One record serves all chart views; its window field tells whose underline it is, and a view that
// is destroyed clears it if it is its own.
InfoPriceUnderline InfoUnderline;

namespace {

constexpr ConfigFileKind kDefUi = 6;
// Counted in rows, one int each; the allocation multiplies by the size of an int.
constexpr int kBigOrderRowsInitial = 1024;
constexpr int kTabStripHeight = 16;

void FillWith(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A null font measures with whatever the device context has selected. The size stays zero if the
// measurement fails.
SIZE Measure(HDC dc, HFONT font, const char* text) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  if (old) SelectObject(dc, old);
  return size;
}

}  // namespace

// The right and bottom edges count as inside, unlike in the Win32 PtInRect: with a right edge of
// 10, x = 10 still hits. The cross-hair can therefore sit on the last row and column of ChartRect.
bool PointInRect(int x, int y, const RECT& r) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The corners are given in client coordinates but ClipCursor takes screen ones, hence the mapping.
// A control without a window changes nothing.
void ClipCursorToClient(TWinControl* control, int left, int top, int right, int bottom) {
  if (!control || !control->HandleAllocated()) return;
  POINT corners[2] = {{left, top}, {right, bottom}};
  MapWindowPoints(control->Handle(), nullptr, corners, 2);
  const RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  ClipCursor(&screen);
}

// A null rectangle lifts the confinement altogether; the control is not looked at then.
void ClipCursorToRect(TWinControl* control, const RECT* rect) {
  if (!rect) {
    ClipCursor(nullptr);
    return;
  }
  ClipCursorToClient(control, rect->left, rect->top, rect->right, rect->bottom);
}

// ---- Construction ------------------------------------------------------------------------------

TDrawView::TDrawView(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                     ViewHistory* history, PaneNode* node, uint16_t viewType)
    : TChildView(container, node, history, paneData, attr) {
  RelatedOptions.reserve(256);
  SavedBlockNames.reserve(64);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  BigVolThreshold = store->GetInt(kDefUi, "UI", "BVEnabled", 0);
  if (BigVolThreshold != 0) BigVolThreshold = store->GetInt(kDefUi, "UI", "BigVol", 0);
  VolLimit = store->GetInt(kDefUi, "PVStatistic", "VolLimit", 0);
  TimeLimit = store->GetInt(kDefUi, "PVStatistic", "TimeLimit", 0);
  TimeParam1 = store->GetInt(kDefUi, "PVStatistic", "TimeParam1", 0);
  TimeParam2 = store->GetInt(kDefUi, "PVStatistic", "TimeParam2", 0);
  // The capacity follows the allocation: it is 0 when the memory could not be had, so capacity and
  // pointer always start out in agreement.
  BigOrderRows = static_cast<int*>(HeapAllocGuarded(sizeof(int) * kBigOrderRowsInitial));
  BigOrderCapacity = BigOrderRows ? kBigOrderRowsInitial : 0;

  // Has to come before the rest of the constructor, which uses the panel, the tabs and the menu
  // item N5.
  MakeComponents();
  if (const MVCDATA_16* data = PaneData()) Panel1->SetVisible(data->infoVisible != 0);
  // N5 holds the wish for a panel, while Visible holds its present state. FormResize needs both to
  // bring back a panel it hid for lack of width.
  N5->SetChecked(Panel1->Visible());
  ChartRect = {0, 0, ClientWidth(), ClientHeight()};

  // The paging list passes to exactly one view: the record handed in lets go of it. The page
  // container has counted this view as a holder already.
  if (attr) {
    // The whole record is copied before its list pointer is cleared, so Attr and PagingListPtr
    // both name the list and FormClose has to clear both.
    Attr = *attr;
    auto* given = const_cast<VIEW_ATTR_15*>(attr);
    PagingListPtr = given->pagingList;
    PagingIndex = given->pagingPos;
    given->pagingList = nullptr;
    given->pagingPos = 0;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(viewType), &Attr);
    Attr.pagingList = nullptr;
    Attr.pagingPos = 0;
  }
  // The type asked for wins over the one in the record, since a record may come from another kind
  // of view.
  Attr.viewType = viewType;
  Attr.stk = Attr.stk;  // the kind derived again from the tables
  Attr.LoadProperty();
  GetDetailItemsOfStk(Attr.stk, Attr.detailItems, false);
  FetchPositionsAndOrders();
  Panel1->SetAlign((Attr.property & 4) ? alLeft : alRight);
  // The related options must be listed before the tabs are built, because BuildTabs adds their tab
  // when the list is not empty.
  BuildRelatedList();
  BuildTabs(true);
  // Comes last because it lays out and repaints the components. The second command box does not
  // exist yet, which ApplySkin allows for.
  ApplySkin();
}

// A view deleted without its close lets the pane base release the paging list it still holds.
TDrawView::~TDrawView() {
  // After a regular close these pointers are already null, so nothing is freed twice.
  if (BigOrderRows) HeapFreeGuarded(BigOrderRows);
  BigOrderRows = nullptr;
  delete SecondCmdBox;
  SecondCmdBox = nullptr;
  if (InfoUnderline.window && MsgPage && InfoUnderline.window == Handle()) InfoUnderline = {};
}

// Builds the window tree: the view owns every component, and Panel1 is the parent of the tabs, the
// paint boxes and the two grids. Alignment places most of them; the grids and PaintBox1 have no
// alignment and get their bounds from Panel1Resize.
void TDrawView::MakeComponents() {
  SetColor(static_cast<TColor>(ColorTable[0]));
  Font()->SetName("Tahoma");
  Font()->SetHeight(11);
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // Bound by AfterCreate, once the view is ready.
  OnPaint = nullptr;
  OnResize = nullptr;
  OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetColor(clBtnFace);
  Panel1->Font()->SetName("Tahoma");
  Panel1->Font()->SetHeight(12);
  Panel1->SetWidth(200);
  Panel1->SetAlign(alRight);
  // Hidden until the constructor applies the pane's stored setting.
  Panel1->SetVisible(false);
  Panel1->OnClick = [this](TObject* s) { Panel1Click(s); };
  Panel1->OnResize = [this](TObject* s) { Panel1Resize(s); };

  TabChooser = new TKorlanTabSet(this);
  TabChooser->SetParent(Panel1);
  TabChooser->SetHeight(kTabStripHeight);
  TabChooser->SetAlign(alBottom);
  TabChooser->SetStartMargin(0);
  TabChooser->SetEndMargin(0);
  TabChooser->Font()->SetName("MS Sans Serif");
  TabChooser->OnChange = [this](TObject* s, int i, bool& allow) { TabChooserChange(s, i, allow); };
  TabChooser->OnDrawBackGround = [this](TObject* s, HDC dc, RECT* r) {
    TabChooserDrawBackGround(s, dc, r);
  };
  TabChooser->OnDrawItem = [this](TObject* s, HDC dc, RECT* r, const AnsiString& c, bool sel,
                                  bool hot) { TabChooserDrawItem(s, dc, r, c, sel, hot); };
  TabChooser->OnLButtonDown = [this](TObject* s, int i, int d) { return TabChooserLButtonDown(s, i, d); };

  MsgPage = new TPaintBox(this);
  MsgPage->SetParent(Panel1);
  MsgPage->SetAlign(alTop);
  MsgPage->SetHeight(45);
  MsgPage->OnDblClick = [this](TObject* s) { MsgPageDblClick(s); };
  MsgPage->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    MsgPageMouseDown(s, b, sh, x, y);
  };
  MsgPage->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
    MsgPageMouseMove(s, sh, x, y);
  };

  PriceVolume = new TPaintBox(this);
  PriceVolume->SetParent(Panel1);
  PriceVolume->SetAlign(alTop);
  PriceVolume->SetVisible(false);

  PaintBox1 = new TPaintBox(this);
  PaintBox1->SetParent(Panel1);
  PaintBox1->SetVisible(false);
  PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };

  StringGrid1 = new TStringGrid(this);
  StringGrid1->SetParent(Panel1);
  StringGrid1->SetColCount(2);
  StringGrid1->SetFixedCols(0);
  StringGrid1->SetFixedRows(0);
  StringGrid1->SetDefaultRowHeight(24);
  StringGrid1->SetScrollBars(ssNone);
  StringGrid1->SetGridLineWidth(0);
  // Default drawing is off for both grids, so cell contents come from their draw handlers alone.
  StringGrid1->SetDefaultDrawing(false);
  StringGrid1->SetRowCount(2);
  StringGrid1->SetRow(1);

  StringGrid2 = new TStringGrid(this);
  StringGrid2->SetParent(Panel1);
  StringGrid2->SetColCount(4);
  StringGrid2->SetDefaultRowHeight(24);
  StringGrid2->SetScrollBars(ssVertical);
  StringGrid2->SetDefaultDrawing(false);
  // The row count is set before the fixed row, as a grid must keep at least one row that is not
  // fixed. Row 0 is the header and row 1 the first that can be selected.
  StringGrid2->SetRowCount(2);
  StringGrid2->SetFixedCols(0);
  StringGrid2->SetFixedRows(1);
  StringGrid2->SetRow(1);
  StringGrid2->SetVisible(false);

  WatchPage = new TPanel(this);
  WatchPage->SetParent(this);
  WatchPage->SetVisible(false);
  WatchPage->Font()->SetName("Arial");
  WatchPage->Font()->SetHeight(12);

  MakePopupMenu();
  BindSidePages();
}

// ---- First show ------------------------------------------------------------------------------

void TDrawView::AfterCreate() {
  // The guards here and below let a second call pass without registering another drop target or
  // making another box.
  if (!DropTarget) DropTarget = RegisterChartDropTarget(Handle());
  if (!SecondCmdBox) {
    // A K-line view gets two more buttons, the period menu and the gap; the count passed along
    // must match the array.
    static const int32_t kKLineCodes[] = {kCmdPeriodMenu, kCmdGap, kCmdPrev, kCmdNext, kCmdInfoPanel};
    static const int32_t kOtherCodes[] = {kCmdPrev, kCmdNext, kCmdInfoPanel};
    if (Attr.viewType == kViewKLine)
      SecondCmdBox = new TMVCmdBox(this, kKLineCodes, 5);
    else
      SecondCmdBox = new TMVCmdBox(this, kOtherCodes, 3);
  }
  SecondCmdBox->UpdateColors();
  PlaceSecondCmdBox();
  SecondCmdBox->Redraw();
  // From here on the view may paint and resize. The handlers are bound after the command box
  // exists, so the first event meets a complete view.
  ready_ = true;
  OnResize = [this](TObject* s) { FormResize(s); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  MsgPage->OnPaint = [this](TObject* s) { MsgPagePaint(s); };
  StringGrid1->Invalidate();
  StringGrid2->Invalidate();
}

// ---- Layout ----------------------------------------------------------------------------------

void TDrawView::FormResize(TObject*) {
  // The chart area is taken as the full client area, panel included, and is what limits the
  // cross-hair.
  ChartRect = {0, 0, ClientWidth(), ClientHeight()};
  // A narrow view hides its panel and shows it again once it is wide enough.
  if (N5->Checked() && !Panel1->Visible()) {
    // The panel needs more than 100 pixels beside it: at width 200 it shows from 301 pixels of
    // client width and is hidden at 300. The two tests are exact opposites, so it cannot flicker
    // at the limit.
    if (Panel1->Width() + 100 < ClientWidth()) Panel1->SetVisible(true);
  } else if (Panel1->Visible() && Panel1->Width() + 100 >= ClientWidth()) {
    Panel1->SetVisible(false);
  }
  PriceVolume->SetHeight(Panel1->Height() - TabChooser->Height());
  PlaceSecondCmdBox();
  if (Panel1->Height() < InfoPageHeight) MsgPage->Invalidate();
}

// Gives the grids and PaintBox1 the same place below the information page, in whole rows. A panel
// 500 high with a page of 45, tabs of 16 and rows of 24 leaves 439 pixels, hence 18 rows and a
// height of 432.
void TDrawView::Panel1Resize(TObject*) {
  const int rowHeight = std::max(StringGrid1->DefaultRowHeight(), 1);
  const int tabs = TabChooser->Visible() ? TabChooser->Height() : 0;
  const int top = MsgPage->Visible() ? MsgPage->Height() : 0;
  const int rows = (Panel1->Height() - top - tabs) / rowHeight;
  // A panel lower than its page and tabs gives a negative row count, which becomes height 0.
  const int height = std::max(rows * rowHeight, 0);
  // This grid is 10 pixels wider than the panel, which cuts off the surplus.
  StringGrid1->SetBounds(0, top, Panel1->Width() + 10, height);
  StringGrid2->SetBounds(0, top, Panel1->Width(), height);
  PaintBox1->SetBounds(0, top, Panel1->Width(), height);
  LayoutRelatedGrid();
  // Posted, so the grids scroll after the current resize has been dealt with.
  if (HandleAllocated()) PostMessageA(Handle(), UM_CHART_GRID_RELAYOUT, 0, 0);
}

void TDrawView::Panel1Click(TObject*) { Activate(); }

// With a panel on the right the box sits directly left of it: panel at 600 and box width 80 give x
// = 519. Otherwise it stands left of the pane's own command box: client width 800, own box 60 and
// this one 80 give 657.
void TDrawView::PlaceSecondCmdBox() {
  if (!SecondCmdBox) return;
  const RECT client = {0, 0, ClientWidth(), ClientHeight()};
  int x;
  if (Panel1->Visible() && Panel1->Align() != alLeft) {
    x = Panel1->Left() - SecondCmdBox->totalWidth - 1;
  } else {
    const int own = CommandBox() ? CommandBox()->totalWidth : 0;
    x = client.right - own - SecondCmdBox->totalWidth - 3;
  }
  SecondCmdBox->MoveTo(x, client.top + 1);
}

// Flips the wish first and makes the panel follow it. The command box is placed afterwards because
// its position depends on whether the panel shows.
void TDrawView::N5Click(TObject*) {
  N5->SetChecked(!N5->Checked());
  Panel1->SetVisible(N5->Checked());
  PlaceSecondCmdBox();
  SidePanelToggled();
  Invalidate();
}

// ---- Tab strip ---------------------------------------------------------------------------------

void TDrawView::BuildTabs(bool priceTabAllowed) {
  // Remembered so that ResetSidePanel can rebuild the strip by the same rule.
  PriceTabAllowed = priceTabAllowed;
  TStrings* tabs = TabChooser->Tabs();
  tabs->Clear();
  tabs->Add("笔");
  if (Attr.viewType == kViewIntraday && priceTabAllowed) tabs->Add("价");
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  // Bonds and options get the figures tab. An instrument without a table entry leaves the market
  // null and gets none.
  if (market && (market->IsBondType(info->typeIndex) || market->IsOptionType(info->typeIndex)))
    tabs->Add("资");
  if (!RelatedOptions.empty()) tabs->Add("权");
  // The strip always returns to the tick tab; a caller that wants to keep the chosen tab must save
  // it beforehand.
  TabChooser->SetTabIndex(0);
}

// Tab positions depend on the instrument and the view, so an index alone does not name a page:
// index 1 can be the price tab on an intraday chart and the figures tab on another. An index out
// of range counts as the tick page.
int TDrawView::CurrentSidePage() {
  const int i = TabChooser->TabIndex();
  if (i < 0 || i >= TabChooser->Tabs()->Count()) return kPageTicks;
  const std::string c = TabChooser->Tabs()->Strings(i).c_str();
  if (c.compare(0, 2, "价") == 0) return kPagePriceVolume;
  if (c.compare(0, 2, "资") == 0) return kPageFigures;
  if (c.compare(0, 2, "权") == 0) return kPageRelated;
  return kPageTicks;
}

// Works from the tab passed in, not from TabIndex, and leaves the permission flag alone, so a
// change is never refused. Changing the tab also ends browsing in the tick list.
void TDrawView::TabChooserChange(TObject*, int newTab, bool&) {
  if (newTab < 0 || newTab >= TabChooser->Tabs()->Count()) return;
  const std::string c = TabChooser->Tabs()->Strings(newTab).c_str();
  int page = kPageTicks;
  if (c.compare(0, 2, "价") == 0) page = kPagePriceVolume;
  else if (c.compare(0, 2, "资") == 0) page = kPageFigures;
  else if (c.compare(0, 2, "权") == 0) page = kPageRelated;
  DetailBrowseMode = false;
  // Each branch sets the visibility of all five controls, so nothing of the previous page remains
  // whichever page it was. A new page control has to be added to all four branches.
  switch (page) {
    case kPageTicks:
      PriceVolume->SetVisible(false);
      MsgPage->SetVisible(true);
      LayoutDetailGrid(true);
      StringGrid1->SetVisible(true);
      PaintBox1->SetVisible(false);
      StringGrid2->SetVisible(false);
      break;
    case kPagePriceVolume:
      // The strip takes over the information page's space as well, so its height is the panel less
      // the tabs.
      PriceVolume->SetHeight(Panel1->Height() - TabChooser->Height());
      PriceVolume->SetVisible(true);
      MsgPage->SetVisible(false);
      // The full tick data is opened on the first visit to this page and kept; a negative number
      // means not open. FormClose releases it.
      if (FullTickAgent < 0 && HandleAllocated())
        FullTickAgent = CDataAgent::Open(Attr.stk, 1, 0, reinterpret_cast<intptr_t>(Handle()), 0);
      MarkedLevel = -1;
      PriceVolume->Invalidate();
      StringGrid1->SetVisible(false);
      PaintBox1->SetVisible(false);
      StringGrid2->SetVisible(false);
      break;
    case kPageFigures:
      PriceVolume->SetVisible(false);
      PaintBox1->SetVisible(true);
      MsgPage->SetVisible(true);
      StringGrid1->SetVisible(false);
      StringGrid2->SetVisible(false);
      break;
    default:
      PriceVolume->SetVisible(false);
      PaintBox1->SetVisible(false);
      MsgPage->SetVisible(true);
      StringGrid1->SetVisible(false);
      StringGrid2->SetVisible(true);
      LayoutRelatedGrid();
      break;
  }
}

// Clicking the current tab just activates the view. The result is true in every case.
bool TDrawView::TabChooserLButtonDown(TObject*, int index, int) {
  Activate();
  if (index >= 0 && index != TabChooser->TabIndex()) TabChooser->SetTabIndex(index);
  return true;
}

// Counts bytes, not characters, at 6 pixels each plus 24 for the margins: a two-byte caption is 36
// wide.
int TDrawView::TabChooserMeasureTab(const char* caption) {
  return 6 * static_cast<int>(std::strlen(caption)) + 24;
}

void TDrawView::TabChooserDrawBackGround(TObject*, HDC dc, RECT* rect) {
  FillWith(dc, *rect, ColorTable[0]);
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[13]);
  HGDIOBJ old = SelectObject(dc, pen);
  DrawLine(dc, rect->left, rect->top, rect->right, rect->top);
  // The pen has to leave the device context before it can be deleted; the drawing code below keeps
  // to the same order.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void TDrawView::TabChooserDrawItem(TObject*, HDC dc, RECT* rect, const AnsiString& caption,
                                   bool selected, bool hot) {
  const RECT r = *rect;
  HPEN line = CreatePen(PS_SOLID, 1, ColorTable[13]);
  HGDIOBJ old = SelectObject(dc, line);
  DrawLine(dc, r.right, r.top + 2, r.right, r.bottom - 2);
  if (selected) {
    // The selected tab opens into the panel above it.
    HPEN back = CreatePen(PS_SOLID, 1, ColorTable[0]);
    // Paints over the top border in the background colour, then selects the line pen again so that
    // the temporary one can be deleted.
    SelectObject(dc, back);
    DrawLine(dc, r.left - 1, r.top, r.right + 2, r.top);
    SelectObject(dc, line);
    DeleteObject(back);
    // The first tab starts at 0 and has no neighbour on its left, so its bottom line begins one
    // pixel nearer the edge. The single pixels below round the corners.
    DrawLine(dc, r.left != 0 ? r.left + 2 : r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
    const COLORREF c = ColorTable[13];
    SetPixel(dc, r.right + 1, r.top + 1, c);
    SetPixel(dc, r.right - 1, r.bottom - 2, c);
    SetPixel(dc, r.left != 0 ? r.left + 1 : r.left, r.bottom - 2, c);
    SetPixel(dc, r.left - 1, r.top + 1, c);
  }
  SelectObject(dc, old);
  DeleteObject(line);
  char text[32];
  // Longer captions are cut to 31 bytes and stay terminated.
  std::snprintf(text, sizeof text, "%s", caption.c_str());
  RECT t = r;
  // A selected or hovered caption stands one pixel higher than the others.
  const int down = selected || hot ? 2 : 3;
  t.top += down;
  t.bottom += down;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorTable[29]);
  DrawTextA(dc, text, -1, &t, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- Window procedure --------------------------------------------------------------------------

void TDrawView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_SIZE:
      // Stops the cross-hair until the chart has been painted at its new size, as FormMouseMove
      // tests this flag.
      ChartPainted = false;
      if (HandleAllocated()) PostMessageA(Handle(), WM_PAINT, 0, 0);
      break;
    case WM_PAINT:
      // The lines cross the whole chart, so a partial repaint would leave pieces that a second XOR
      // could not remove. The full window is marked instead.
      if (CrossHairShown && HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
      break;
    case WM_NCPAINT:
    case WM_NCMOUSEMOVE:
      HideCrossHair();
      break;
    case WM_CONTEXTMENU: {
      // The position comes in signed 16-bit halves: 0xFFF6 is -10, as on a screen left of the main
      // one. It is turned into client coordinates because FormContextPopup expects those.
      POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
      if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
      bool handled = false;
      FormContextPopup(this, p, handled);
      m.Result = 0;
      return;
    }
    case UM_CHART_GRID_RELAYOUT: {
      if (!Panel1->Visible() || StringGrid1->Height() < 1) return;
      const int rowHeight = std::max(StringGrid1->DefaultRowHeight(), 1);
      // At least one row counts as visible, and never more than the grid has, provided it has any.
      int visible = std::clamp(StringGrid1->Height() / rowHeight, 1, std::max(StringGrid1->RowCount(), 1));
      const int data = visible - StringGrid1->FixedRows();
      // The grids' own scrolling logic stays out of this.
      if (!DetailBrowseMode) {
        TNotifyEvent saved = StringGrid1->OnTopLeftChanged;
        StringGrid1->OnTopLeftChanged = nullptr;
        // Property bit 1 puts the list at its top; without it the list ends at the last row. With
        // 1000 rows, 18 visible and no fixed row, the top row becomes 982 and the rows up to 999
        // show.
        if (Attr.property & 1) {
          StringGrid1->SetTopRow(StringGrid1->FixedRows());
          StringGrid1->SetRow(StringGrid1->FixedRows());
        } else {
          StringGrid1->SetTopRow(std::max(StringGrid1->RowCount() - data, StringGrid1->FixedRows()));
          StringGrid1->SetRow(StringGrid1->RowCount() - 1);
        }
        StringGrid1->OnTopLeftChanged = saved;
      }
      TNotifyEvent saved = StringGrid2->OnTopLeftChanged;
      StringGrid2->OnTopLeftChanged = nullptr;
      // A grid with nothing but its header has no row to go to.
      if (StringGrid2->RowCount() > StringGrid2->FixedRows()) {
        StringGrid2->SetTopRow(StringGrid2->FixedRows());
        StringGrid2->SetRow(StringGrid2->FixedRows());
      }
      StringGrid2->OnTopLeftChanged = saved;
      return;
    }
    case UM_DROP_INSTRUMENTS:
      TakeDroppedInstrument(m.WParam);
      m.Result = 0;
      return;
    default:
      break;
  }
  TChildView::WndProc(m);
}

// ---- Cross-hair --------------------------------------------------------------------------------

void TDrawView::DrawCrossHair(int x, int y, bool keepOld) {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[15]);
  HGDIOBJ old = SelectObject(dc, pen);
  const int mode = SetROP2(dc, R2_XORPEN);
  const RECT& r = ChartRect;
  // Drawing the old lines again with XOR takes them away.
  if (!keepOld && PointInRect(CrossHairPoint.x, CrossHairPoint.y, r)) {
    DrawLine(dc, r.left, CrossHairPoint.y, r.right, CrossHairPoint.y);
    DrawLine(dc, CrossHairPoint.x, r.top, CrossHairPoint.x, r.bottom);
  }
  if (PointInRect(x, y, r)) {
    DrawLine(dc, r.left, y, r.right, y);
    DrawLine(dc, x, r.top, x, r.bottom);
  }
  SetROP2(dc, mode);
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(Handle(), dc);
  // Stored even for a point outside the chart. Nothing was drawn there, and the test above then
  // skips the removal next time.
  CrossHairPoint = {x, y};
}

void TDrawView::HideCrossHair() {
  if (!CrossHairShown) return;
  // A second XOR at the same spot removes the lines, so MousePoint must still be where they were
  // drawn. keepOld is true to keep the removal from running twice and cancelling out.
  DrawCrossHair(MousePoint.x, MousePoint.y, true);
  CrossHairShown = false;
}

void TDrawView::FormMouseMove(TObject*, TShiftState, int x, int y) {
  MousePoint = {x, y};
  if (!CrossHairTracking || !ChartPainted) return;
  // A message without real movement draws nothing, so a cross-hair that was just hidden stays
  // hidden until the mouse moves.
  if (x == CrossHairPoint.x && y == CrossHairPoint.y) return;
  if (CrossHairShown) {
    DrawCrossHair(x, y, false);
  } else {
    DrawCrossHair(x, y, true);
    CrossHairShown = true;
  }
}

// Takes the cross-hair off at each paint; the next mouse movement brings it back.
void TDrawView::FormPaint(TObject*) { HideCrossHair(); }

// Expects client coordinates and turns them into screen ones for the menu. Setting handled keeps
// the default popup from opening as well.
void TDrawView::FormContextPopup(TObject*, POINT mouse, bool& handled) {
  handled = true;
  POINT p = mouse;
  if (HandleAllocated()) ::ClientToScreen(Handle(), &p);
  PopupMenuAt(p.x, p.y);
}

void TDrawView::OpenMenuOnRightClick(TMessage& m) {
  Activate();
  bool handled = false;
  // A mouse button message already carries client coordinates, so unlike WM_CONTEXTMENU it needs
  // no conversion.
  FormContextPopup(this, POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))},
                   handled);
  m.Result = 0;
}


// ---- Cell text ---------------------------------------------------------------------------------

void TDrawView::DrawCellText(HDC dc, const RECT& cell, const char* text, int alignment, int offset) {
  const SIZE size = Measure(dc, nullptr, text);
  const int width = cell.right - cell.left;
  int x;
  switch (alignment) {
    case 0: x = offset + (width - size.cx) / 2; break;
    case 1: x = offset + 5; break;
    case 2: x = offset + width - size.cx - 2; break;
    default: x = 5; break;
  }
  const int y = cell.top + (cell.bottom - cell.top - size.cy) / 2;
  if (x < 0)
    TextOutA(dc, cell.left, y, "***", 3);
  else
    TextOutA(dc, cell.left + x, y, text, static_cast<int>(std::strlen(text)));
}

// ---- Skin --------------------------------------------------------------------------------------

void TDrawView::ApplySkin() {
  const HWND window = HandleAllocated() ? Handle() : nullptr;
  HDC screen = GetDC(window);
  // The widths of a digit and of a Chinese character in the current fonts are the units for the
  // panel's width.
  const int d = Measure(screen, ViewFont3, "0").cx;
  const int c = Measure(screen, ViewFont2, "芝").cx;
  ReleaseDC(window, screen);
  LoadKLineDisplaySettings();
  SetColor(static_cast<TColor>(ColorTable[0]));
  // Each maximum lets a column hold its digits or its characters, whichever are wider. With d = 7
  // and c = 12 the sum is 36 + 63 + 70 + 24 + 35 + 2 = 230.
  Panel1->SetWidth(std::max(5 * d, 3 * c) + std::max(9 * d, 2 * c) + 2 * std::max(5 * d, 2 * c) +
                   2 * c + 5 * d + 2);
  Panel1->SetColor(static_cast<TColor>(ColorTable[0]));
  StringGrid1->SetColor(static_cast<TColor>(ColorTable[0]));
  LayoutDetailGrid(true);
  StringGrid1->Invalidate();
  StringGrid2->Invalidate();
  LayoutRelatedGrid();
  PaintInfoPage();
  PriceVolume->Invalidate();
  TabChooser->Invalidate();
  if (SecondCmdBox) {
    SecondCmdBox->UpdateColors();
    SecondCmdBox->Redraw();
  }
  TChildView::ApplySkin();
}


// ---- Close -------------------------------------------------------------------------------------

void TDrawView::FormClose(TObject* sender, TCloseAction& action) {
  // Withdrawn first, while the window it was registered for still exists.
  if (DropTarget) RevokeDropTarget(Handle(), DropTarget);
  TChildView::FormClose(sender, action);
  // Both pointers to the list are cleared after the release, so the destructor's path cannot
  // release it again.
  if (PagingListPtr) ReleasePagingList(PagingListPtr);
  PagingListPtr = nullptr;
  Attr.pagingList = nullptr;
  const intptr_t window = HandleAllocated() ? reinterpret_cast<intptr_t>(Handle()) : 0;
  // The addresses are looped over so that each number can be set back to -1, which marks it as not
  // open.
  for (int* agent : {&TrendAgent, &ShortTickAgent, &FullTickAgent}) {
    if (*agent >= 0) CDataAgent::Release(*agent, window, 0);
    *agent = -1;
  }
  if (BigOrderRows) HeapFreeGuarded(BigOrderRows);
  BigOrderRows = nullptr;
  BigOrderCapacity = 0;
  delete SecondCmdBox;
  SecondCmdBox = nullptr;
  // The form deletes itself after this, and the destructor then finds the pointers null.
  action = caFree;
  ConvertedUnits = false;
}

// ---- Side panel after a change of instrument or data ----------------------------------------

void TDrawView::ResetSidePanel() {
  DetailBrowseMode = false;
  ScrollDetailToNewest();
  // The related list is rebuilt before the tabs, which depend on it.
  BuildRelatedList();
  const int i = TabChooser->TabIndex();
  // Kept as a copy, because BuildTabs empties the strip and goes back to the first tab.
  const std::string caption = i >= 0 && i < TabChooser->Tabs()->Count() ? TabChooser->Tabs()->Strings(i).c_str() : "";
  BuildTabs(PriceTabAllowed);
  // Looks for the old tab by caption, since its position may have changed. If the new instrument
  // has no such tab, the tick tab stays selected.
  for (int k = 0; k < TabChooser->Tabs()->Count(); ++k)
    if (caption == TabChooser->Tabs()->Strings(k).c_str()) {
      TabChooser->SetTabIndex(k);
      break;
    }
}
