// TRendForm: the intraday chart view (view type 0x1001) of one instrument: the minute trend of
// today or of several recalled days over one shared scale, with its volume pane, drawn off
// screen from the multi-day store and copied to the window. Data of the chart agents only mark
// the view dirty; a 250 ms timer turns any number of them into one redraw. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/chart/chart_view.h"
#include "client/chart/price_distribution.h"
#include "client/chart/tick_trend.h"
#include "client/chart/trend_store.h"
#include "client/controls/owner_draw_panel.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"

// Mode bits of the view attributes: the tick list page, the distribution page, the tick trend,
// and the switch to the tick trend after the first show.
constexpr uint32_t kTrendModeTickList = 2;
constexpr uint32_t kTrendModeDistribution = 4;
constexpr uint32_t kTrendModeTickTrend = 8;
constexpr uint32_t kTrendModeTickAfterShow = 0x10;

constexpr int kTrendTitleHeight = 18;
constexpr int kTrendAxisHeight = 16;

class COverlappedStock;

class TRendForm : public TDrawView, public TrendViewHost, public TrendRecallSource {
 public:
  TRendForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
            ViewHistory* history, PaneNode* node);
  ~TRendForm() override;

  // ---- View protocol ----
  void AfterCreate() override;
  void OnActivate() override;
  // The chart base's colours, then the read-out panel's.
  void ApplySkin() override;
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void ReloadData() override;
  void CollectSubscription(EArray<STKMS>* subscription) override;
  void RestoreBoardBlocks() override;
  // The main form's period controls for this view: "走势图" or "闪电图" down, the rest raised.
  void ResetCycleButtons() override;
  // Codes 28-31: the tick list page (28, 29) or the distribution page (30, 31).
  void ShowDetailPage(int code) override;
  // The main form's chart commands this view has: the side panel, the distribution page and
  // the data reload.
  void RunChartCommand(ChartCommand command, int arg) override;
  int ChartStateOf(ChartState state) override;
  // The history recall: 0 today alone, 1-9 the last 2 to 10 days, 10 a picked day.
  void RecallHistory(int tag) override;
  // After changed display properties: whether the trade marks are shown, or the result of the
  // full redraw when that switch changed.
  bool ApplyViewAttr();
  void WndProc(TMessage& Message) override;
  // The average rule the main window's test-tool items choose: the market's own while
  // "服务端优先(&S)" is checked, else 1 for "采用金额(&O)", 2 for "累计金额(&A)", 0 otherwise.
  int AvgPriceMode(const TMarketData& market) const override;

  // ---- Multi-day store services ----
  HWND Window() const override;
  void ReloadToday() override;
  void LoadHistory(_TickData& day) override;

  // ---- History recall ----
  // One past day (or today, for today's date or a later one) in place of the days shown.
  void LoadRecallDay(const DateTimeRec& date);
  // The market's trading date now.
  DateTimeRec TradingToday() const;
  // Repairs the minute records of a recalled day against its day head; returns count.
  int FillRecallGaps(TRENDREC* records, int count, const TRENDHEAD& head);

  // ---- Read-out panel ----
  void MakeWatchLabels();
  // The rows in place, with or without the change rows.
  void PlaceWatchLabels(bool changeRows);
  // The values of the point at x of the minute trend (minute) or the tick trend; "------"
  // everywhere without a point. A point of a recalled day shows no change rows.
  void FillWatchPage(int x, const ChartPoint* point, bool minute, bool recalled);

  // ---- Menus and keys ----
  // One pane (N7, tag 1) or the price pane with the volume pane (N8, tag 2).
  void N7Click(TObject* Sender);
  // Tickfm (tag 0) the tick trend, Minfm (tag 1) the minute trend; without a sender the
  // other one.
  void N16Click(TObject* Sender);
  // "信息窗口": the side panel, and the chart across the room it leaves.
  void N5Click(TObject* Sender);
  // Up (fewer) and Down (more) in the minute trend: the days shown.
  void StepDays(bool fewer);
  // The recall items only in the minute trend; the switch to the other chart.
  void PopupMenu1Popup(TObject* Sender) override;
  // The previous (PageUp) or next (PageDown) instrument of the paging list or the block.
  void PageInstrument(bool next);

  // ---- Keys, mouse and overlays ----
  // The key table: the cross-hair, the pages, the tick list's paging, the tick zoom and
  // scrolling, the days of the minute trend and the instrument paging.
  void TrendFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void TrendFormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  void TrendFormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void TrendFormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void TrendFormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void TrendFormDblClick(TObject* Sender);
  // Columns and rows of the tick list page: the painter's column groups over its panel.
  void TickListGeometry(int* columns, int* rows);
  // The first tick of the newest page for count ticks.
  static int TickListNewestStart(int count, int columns, int rows);
  // The first tick after PageDown (forward) or PageUp from first (-1 the newest page).
  static int TickListPageFrom(int first, int count, int columns, int rows, bool forward);
  // PageUp (back) and PageDown (forward) in the tick list; Home and End.
  void PageTickList(bool forward);
  void TickListHome();
  // Up (in) and Down (out) through the tick zoom 0.25, 0.5, 1, 2 ... 5.
  void StepTickZoom(bool in);
  // The tick zoom of a [Parameter] TickZoomLevel, the view rebuilt.
  void SetTickZoom(unsigned level);
  // Ctrl (a page) and Shift (half a page) with Left or Right in the tick trend.
  void ScrollTickTrend(bool forward, bool half);
  // Left or Right without a modifier: the tick trend's cursor one tick, the minute trend's
  // pointer one point.
  void MoveTickCursor(bool next);
  void MoveMinutePointer(bool next);
  // A splitter released at y: the share of the price pane, 0.1 to 0.9.
  static float SplitShare(int y, int top, int bottom);
  // Cross-hair off: its lines erased, the read-out panel hidden.
  void CrossHairOff();
  // After a redraw (which leaves no cross-hair in the picture) the read-out and the cross-hair
  // again at the last pointer position, unless the pointer has left the view.
  void RefreshCrossHair();
  // The pointer left the view: the cross-hair and tags erased, the read-out panel cleared.
  void PointerLeft();
  // Home and End in a trend: the cross-hair on the first or last point.
  void CursorToFirst();
  void CursorToLast();
  void CursorToEnd(bool last);
  void PointerTo(int x, int y);
  void DragSplitLine(int y, int inLeft, int inRight);
  // The tick list's and distribution's own mouse handlers: a press activates the pane, a right
  // click also opens the view's popup menu there.
  void PageMouseDown(TControl* control, TMouseButton button, int x, int y);
  // The read-outs at a point of the minute trend (point of a recalled day: recalled) or of
  // the tick trend (keyboard: the cursor tick's own price): the value and time tag texts, the
  // read-out panel in cross-hair mode, the splitter's cursor and drag line, the tick trend's
  // horizontal drag.
  void ShowMinuteCrossHairInfo(int x, int y, const ChartPoint* point, bool recalled);
  void ShowTickCrossHairInfo(int x, int y, const TICKREC* tick, bool keyboard);
  // The texts of the value and time tags at the pointer; empty when none is shown.
  char ValueTagText[32] = {};
  char TimeTagText[32] = {};

  bool CrossHairOn = false;
  bool IgnoreNextMouseMove = false;
  // Set when the pointer leaves the view, cleared by its next move or a key that moves it.
  bool PointerOutside = false;
  bool MouseTracking = false;
  // 0 arrow, 1 over a splitter, 2 over the tick trend.
  int CursorIndex = 0;
  // The title row's "商品叠加" and "查看期权"; all zero while not shown.
  RECT OverlayButtonRect{}, OptionButtonRect{};
  // The tick list's first tick shown, -1 for the newest page.
  int TickListFirst = -1;

  // The overlaid instruments in the order they were added, at most 7.
  COverlappedStock* Overlays = nullptr;
  bool OverlaysOn = false;
  bool HasOverlays() const { return OverlaysOn && Overlays; }
  int OverlayCount() const;
  void AddOverlay(const STKPTR& stk, bool redraw);
  // "商品叠加": the picker, then the picked instrument overlaid.
  void N13Click(TObject* Sender);
  // "删除叠加商品": every overlay removed.
  void N15Click(TObject* Sender);
  // Releases every overlay's agent and deletes the list, without a redraw.
  void DropOverlays();
  // The title-row button's menu: items ids 1..n for the table's instruments (n + 1 the
  // separator), then "选择商品 (&S)" n + 2 and "取消叠加 (&C)" n + 3.
  HMENU BuildOverlayMenu(std::vector<STKPTR>& table);
  void RunOverlayMenuChoice(int id, const std::vector<STKPTR>& table);
  void RunOverlayMenu();
  int AppendOverlayMenuItems(int marketId, int typeIndex, int position, HMENU menu,
                             std::vector<STKPTR>& table);
  // An overlay's series of a history day into its slot.
  int LoadHistoryOverlay(_TickData& day, const STKPTR& stk, int slot, int tag);
  // Each overlay's live series into today's slots; earlier days take the overlays too.
  void LoadOverlaySlots();
  void DropOverlaysAxisTooLong() override;
  // N13, N15 and the separator N14 of the popup menu.
  void MakeOverlayItems();
  // N13's caption with the user's hotkey.
  void UpdateHotkeyText() override;
  TMenuItem* N13 = nullptr;
  TMenuItem* N14 = nullptr;
  TMenuItem* N15 = nullptr;

  // Mode 0 opens the agents of the current instrument, mode 1 reloads the open ones.
  void OpenAgents(int mode);
  // Measures the axis labels and lays the days out; false when no layout can be made.
  bool LayoutTrend();
  // Redraws the view in its mode; 0 when the minute layout failed.
  int RedrawAll(bool rebuild);
  void PaintMinuteTrend();
  void PaintDeliveryMark(HDC dc, _TickData& day, int unit);
  // The order and position marks of the newest day, in the instrument's own price divisor.
  void PaintTradeMarks(HDC dc, _TickData& day, int unit);
  // The basis of an index future against its index after the title at x; the next x.
  int PaintBasis(HDC dc, int x, int y);
  void DrawStatusLine(int x, HDC dc);
  void SetLoadPercent(int percent);
  void DrawLoadProgress(HDC dc);

  void Timer1Timer(TObject* Sender);
  void TrendFormResize(TObject* Sender);
  void TrendFormPaint(TObject* Sender);
  void TrendFormClose(TObject* Sender, TCloseAction& Action);

  TTimer* Timer1 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  TLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
  TLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr;
  TLabel *Label13 = nullptr, *Label16 = nullptr, *Label17 = nullptr;
  TMenuItem* H1 = nullptr;
  // "属性(&O)": the display settings for the chart's instrument on the chart page.
  void NPropertyClick();

  uint32_t& ModeBits;
  int PaneCount = 2;
  double PaneRatios[2] = {0.7, 0.3};
  RECT PaneRects[2] = {};
  char CodeText[21] = {};
  bool SplitLineShown = false;
  int SplitLineY = 0;
  int MouseX = -1, MouseY = -1;
  int StatusLineX = 0, StatusLineY = 0;
  int StatusSpace = 0;
  HBITMAP OffscreenBitmap = nullptr;
  int LoadPercent = 100;
  bool RedrawPending = false;
  bool OverlayBusy = false;
  SIZE PercentLabelSize{};
  int CrossHairX = 0, CrossHairY = 0;
  CMultiTrend MultiTrend;
  _Tick TickTrend;
  CDistributePrice Distribution;

  // ---- Tick trend, tick list and distribution pages; title-row links and cross-hair ----
  // The two pages over the chart, made on first need: Panel2 holds the tick list (header
  // Panel5, OwnerDrawPanel1 showing from TickListFirst), Panel3 the
  // distribution (header Panel4, the price rows DrawGrid2, the open/close rows DrawGrid3).
  void MakeTickPages();
  void HideTickPages();
  int ShowTickListPage();
  int ShowDistributionPage();
  int RedrawTickTrend(bool rebuild);
  void PaintTickTrend();
  void OwnerDrawPanel1Draw(TObject* Sender, HDC dc, RECT* rect);
  void DrawGrid2DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void DrawGrid3DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void PaintDistributionCell(HDC dc, int col, int row, const RECT& cell);
  void PaintOpenCloseCell(HDC dc, int col, int row, const RECT& cell);
  // The tick list's measures: e the width of "0" in the number font, g of "芝" in the title
  // font, d the row height; groups of columns side by side, the newest ticks in the last.
  struct TickListLayout {
    int columns[7];
    int columnCount, groupWidth, groups, rows, spacing;
  };
  static TickListLayout MeasureTickList(int e, int g, int d, int marketKind, int width, int height);
  // Widens each column to its widest text plus a gap, taking the room from the spacing and then
  // from columns wider than their own texts need, so the group keeps its share of the panel.
  static void FitTickColumns(const int needed[7], TickListLayout* layout);
  // The first tick shown for the panel's Tag (-1 the newest page).
  static int TickListFirstTick(int tag, int rows, int groups, int count);
  // "多换" ... "空开" (or the kind-5 words) by the open-interest change against the volume.
  static const char* TickNatureText(int change, int volume, uint8_t direction, bool kind5);
  // The opened and closed lots of a futures tick of v lots whose open interest changed by d:
  // whole for the index-future markets 2300 and 21004, halved elsewhere.
  static void TickOpenClose(double v, int d, int marketId, double* opened, double* closed);
  void SetTickListTitle(int percent);
  void SetDistributionTitle(int percent);
  // The tick trend's window a page or half a page back or on; RedrawAll's result.
  int TickTrendPageBack();
  int TickTrendPageForward();
  int TickTrendHalfPageBack();
  int TickTrendHalfPageForward();
  // Without a device context these paint on the window's own.
  void DrawOverlayLegend(HDC dc, int x, int y);
  void DrawOverlayButton(HDC dc);
  void DrawOptionButton(HDC dc);
  // The XOR cross-hair at (x, y) with its value tag ending at n and its time tag at ty + 1.
  void MoveCrossHair(int x, int y, const char* value, const char* time, int n, int ty);
  void ShowCursorTags(int x, int y, const char* value, const char* time, int n, int ty);
  void EraseCrossHair();
  void MoveSplitLine(int x0, int y0, int x1, int y1, int oldX0, int oldY0, int oldX1, int oldY1);

  TPanel* Panel2 = nullptr;
  TPanel* Panel3 = nullptr;
  TPanel* Panel4 = nullptr;
  TPanel* Panel5 = nullptr;
  TOwnerDrawPanel* OwnerDrawPanel1 = nullptr;
  TDrawGrid* DrawGrid2 = nullptr;
  TDrawGrid* DrawGrid3 = nullptr;
  HBITMAP TagBitmaps[2] = {};

 private:
  bool shown_ = false;
  // The instrument change came from stepping through the paging list.
  bool pagedFromList_ = false;
};

// Set while PageUp or PageDown of an instrument-paging view is held: instrument changes then
// leave the quote subscription alone until the key is released.
extern bool KeyPagingActive;

// Installs the view's factory for its type code and its answers to the page's trend calls.
void RegisterIntradayView();
// Forgets the last reload, as at the program's start: every test starts its clock afresh.
void ForgetIntradayReloadForTesting();
