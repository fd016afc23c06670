// The chart room: the K-line and intraday chart views and the lines drawn on them with their
// palette.
//
// TTechForm: the K-line chart view (type 0x1002). One instrument in one period, up to six panes
// of indicator chains (pane 0 the main chart), its own copy of the bars, drawn into an off-screen
// bitmap and copied to the window in one block (drawn into the window's picture itself while
// nothing is drawn over it). It is made by the page framework's factory,
// loads its data on the first show and follows the chart data agents from then on: a pushed
// quote recomputes the main chart's indicator at once and leaves the sub panes to the next
// one-second tick. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/chart/chart_view.h"
#include "client/chart/kline_layout.h"
#include "client/chart/kline_line_file.h"
#include "client/chart/kline_overlay.h"
#include "client/chart/kline_series.h"
#include "client/foundation/dib_bitmap.h"
#include "client/foundation/system_messages.h"

class COverlappedStock;
class CQxIndex;
class TLabel;
class TLine;
class TPopupMenu;
class TMenuItem;

// The mouse rested on the view (the view times it itself and sends this to itself).
constexpr UINT kMouseHoverMessage = 673;

// Settings shared by every K-line view of the run, read by the first view (KLineMode and
// AntiAlias are the chart base's).
extern bool KLineSettingsRead;
extern int KLineMaOnK;
extern int KLineReverseSub;

// Where the cross-hair's value label goes: right-aligned at the plot's right end above the row,
// moved to the plot's left end when the cross point would fall under it.
RECT CrossValueLabelRect(int x, int y, SIZE text, int plotLeft, int plotRight);
// The cross-hair's time label: "%02u-%02u %02u:%02u" for minute periods, else the date with its
// weekday ("2026-01-07(三)").
std::string CrossTimeLabelText(uint32_t packedTime, bool minutePeriod);

// The data window beside the main pane: the bar's date, open, high, low, close, volume, amount
// (open interest in futures markets), change, percent and settlement; colours are indexes of
// the colour table.
constexpr int kInfoPanelRows = 10;
struct InfoPanelText {
  char text[32];
  int colour;
};
struct InfoPanelContext {
  int cycle = 8;
  bool futuresLike = false;
  int marketKind = 0;
  int decimals = 2;
  double divisor = 1;
  double factor = 1;
  // The bar is today's day bar: the live reference and last price count.
  bool today = false;
  int liveRef = 0, liveLast = 0;
};
void BuildInfoPanelTexts(const KLINEREC* bars, int count, int index, const InfoPanelContext& c,
                         InfoPanelText out[kInfoPanelRows]);

// Asks for the count of the any-minutes or any-days period: text holds the preset and, after
// true, what was entered; false when cancelled. The program's answer is the one-line input
// dialog.
extern std::function<bool(const char* caption, const char* prompt, std::string& text)> KLineCountPrompt;

// The modal steps of the line and zone commands, replaceable where no user answers them: the
// line popup shown at a screen point, the line property dialog run (true for OK) and the zone
// popup ("区间放大" command 1, "区间统计" 2 when statistics, 0 dismissed).
class TLinePropertyDlg;
class TTechForm;
extern std::function<void(TPopupMenu* menu, int x, int y)> KLineLinePopupShow;
extern std::function<bool(TLinePropertyDlg& dialog)> KLineLinePropertyRun;
extern std::function<int(bool statistics, int x, int y, HWND owner)> KLineZoneMenu;
// The overlay button's menu tracked at a screen point: the command chosen, 0 none.
extern std::function<int(HMENU menu, int x, int y, HWND owner)> KLineOverlayMenuTrack;

// The hover tip of a drawn line: the type's name, "（点击右键修改属性）" and the value with the
// decimals of the pane's maximum (0 to 4).
void KLineLineTipText(char* out, int size, int type, double value, double paneMaximum);

// The period's name in titles: "日线", "5分", "%d分" of the count for any minutes...
const char* KLinePeriodName(int cycle, int count, char* buffer, int size);

class TTechForm : public TDrawView {
 public:
  TTechForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
            ViewHistory* history, PaneNode* node);
  ~TTechForm() override;

  // ---- The view protocol ----
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void AfterCreate() override;
  void ApplySkin() override;
  // The chart instrument and the overlay or arbitrage-leg instruments, each once, while the set
  // holds fewer than 256 and only with the user's right to the instrument's market and type.
  void CollectSubscription(EArray<STKMS>* subscription) override;
  void WndProc(TMessage& Message) override;

  // ---- Data and indicators ----
  // Evaluates the indicators that depend on instrument (every one for null).
  void RecalcIndicators(const STKPTR* instrument, bool incremental);
  // The passes that live data left for the one-second tick; true when anything was evaluated.
  bool RunDeferredPasses();
  void OnAgentData(WPARAM progress, LPARAM agent);
  void OnIndexParamChanged(WPARAM sender, LPARAM cycle);
  // Zoom level from the main form's bar-width buttons, held to the table.
  void SetBarWidthLevel(int level);

  // ---- Periods and the main form's chart commands ----
  // The main form's period buttons and items released, then those of the view's period
  // pressed and checked.
  void ResetCycleButtons() override;
  // The period by its code 1-14; the current one again does nothing, except the any-minutes (3)
  // and any-days (12) periods, which ask for the count each time.
  void ChangePeriod(int period) override;
  void RunChartCommand(ChartCommand command, int arg) override;
  int ChartStateOf(ChartState state) override;
  // Places an indicator of the store by its placement (main chart, over it, or the selected
  // sub chart); recompute computes and redraws.
  void AddIndicator(const char* name, int recompute) override;
  // The instrument's local series files deleted and the series loaded again.
  void ReloadData() override;
  // 77/78 the previous, 79/80 the next sub-chart indicator of the store in the selected pane.
  void ShowDetailPage(int code) override;
  // Ex-rights: 0 none, 1 forward, 2 backward.
  void SetExRights(int mode);
  void StepSubIndicator(bool forward);

  // ---- Drawing ----
  void FormResize(TObject* Sender);
  void FormPaint(TObject* Sender);
  void DrawChart();
  // flag 1 composes at once, 0 only invalidates.
  void Repaint(int flag = 0);
  // With redrawn, the rows are as the last title drawing left them but in those columns: a row
  // showing the same is only filled there.
  void DrawPaneTitles(HDC dc, const RECT* redrawn = nullptr);
  // The instrument's live quote in the title band, while the side panel is hidden.
  void DrawQuoteStrip(HDC dc);
  void SetLoadProgress(int percent);
  // The cross-hair's value and time labels at CrossHairPoint, while the cross-hair is shown.
  void DrawCrossLabels(HDC dc);

  // ---- Overlays and arbitrage ----
  // An overlay of the instrument on the main chart (leaving arbitrage for it); relative gives
  // it its own scale. Without redraw nothing is loaded or computed (the constructor's use).
  void AddOverlay(const STKPTR& instrument, bool relative, bool redraw);
  // The main chart as the spread or ratio (mode 1, 0; 2 both) of a price kind against the leg.
  void SetArbitrage(const STKPTR& leg, int priceKind, int mode, bool redraw);
  void CancelArbitrage();
  // The instrument picker for an overlay or the arbitrage leg.
  void RunPicker(bool arbitrage);

  // ---- Protocol, menus and messages ----
  void UpdateHotkeyText() override;
  void RestoreBoardBlocks() override;
  // The display properties reloaded after the settings dialog: layout, series and redraw by
  // the bits that changed.
  void ApplyViewAttr();
  // Every series asked for again from the agents.
  void RefreshSeries();
  // The indicators of that name compiled again from the store.
  void OnIndexChanged(const char* name);
  // The view's period menu at a screen point (x low, y high word).
  void ShowPeriodMenu(LPARAM point);
  void OnZoneChanged(WPARAM start, LPARAM end);
  // The mouse left the view: the tip, the read-outs and the rest timer go.
  void OnMouseLeft();
  // The ex-rights tip where the mouse rests on the main chart's foot.
  void OnMouseHover(int x, int y);
  void CheckPeriodItem();
  void ShowBarTable();
  void HideBarTable();
  bool BarTableShown() const;
  void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  // Escape: the table, the cross-hair, the overlays, else back in the pane's history.
  void EscapeKey();

  // ---- Cross-hair and the data window ----
  // On the main chart the cross-hair and the data window on or off; on a sub chart that pane
  // enlarged or the normal shares back.
  void OnLeftDoubleClick(WPARAM wParam, LPARAM lParam);
  void KLineMouseMove(int x, int y);
  void SetCrossHair(bool on);
  // The data window's values for the cross-hair's bar, while it is shown.
  void UpdateInfoPanel();
  // The time-axis slot under x, -1 beyond the last.
  int SlotUnder(int x) const;

  // ---- Components ----
  // The floating data window beside the main chart; Labels at their numbers 2-20.
  TPanel* Panel2 = nullptr;
  TLabel* Labels[21] = {};
  // The bar table shown instead of the chart.
  TDrawGrid* DrawGrid1 = nullptr;
  // "变换周期(&C)" and its items by period code.
  TMenuItem* N1 = nullptr;
  // "属性(&O)": the display settings for the chart's instrument on the chart page.
  void NPropertyClick();
  TMenuItem* PeriodItems[15] = {};

  // ---- State ----
  KLineSeries Series;
  KLineLayout Layout;
  CQxIndex* PaneIndex[kKLineMaxPanes] = {};
  COverlappedStock* Overlays = nullptr;
  EDibBitmap ChartBitmap;
  int SelectedPane = 0;
  int ZoneStart = 0, ZoneEnd = 0;
  int LoadProgress = 100;
  int QuoteStripWidth = 0;
  // The title-band links where they were drawn (empty when hidden), and the drawing before.
  RECT OverlayButtonRect{}, OptionButtonRect{};
  RECT LastOverlayButton{}, LastOptionButton{};
  ArbitrageRanges ArbRanges;
  bool PendingQuickCalc = false, PendingFullCalc = false;
  bool Loaded = false;
  bool CrossHairOn = false;
  // Live data changed the series since the bitmap was drawn; the next paint draws it.
  bool ChartStale = false;
  bool LeaveTracking = false, HoverTracking = false;
  // Where the tip was shown, (-1, -1) while none is.
  POINT TipPoint{-1, -1};
  // The main chart's scale: reversed, and 0 values, 1 percent, 2 logarithmic (drawn as values).
  bool AxisReversed = false;
  int AxisKind = 0;
  // Counts of evaluations, for the tests of which passes run when.
  int Evaluations = 0;

  // ---- Drawn lines and the mouse (tech_form_lines.cpp, tech_form_mouse.cpp) ----
  // The lines of the instrument and period, densely packed; CurLine is the line being placed
  // or moved, LineCount when none.
  TLine* Lines[kMaxChartLines] = {};
  uint32_t LineCount = 0;
  uint32_t CurLine = 0;
  // The tool of the current press (-1 none) and 0 idle, 1 placing, 2 moving a line.
  int LineTool = -1;
  int LineEditState = 0;
  // The pointer is held inside the plot of the line being placed or moved.
  bool LinePointerHeld = false;
  // Where the press that put down an anchor or picked up a line was; (-1, -1) after its release.
  POINT LinePress{-1, -1};
  // The rectangle the pointer keeps to while line moves: the line's plot, narrowed for a whole
  // line moved so that its anchors stay inside.
  RECT LineMoveRect(const TLine* line) const;
  // Holds the pointer while a line is placed or moved, frees it once none is.
  void KeepLinePointer();
  // The cursor the window shows (see KLineCursor).
  int CursorIndex = 0;
  // The pane boundary being dragged (between panes k-1 and k), 0 none.
  int SplitterDrag = 0;
  bool TimeStripDrag = false;
  bool ZoneSelecting = false, ZoneDrawn = false;
  // Press point and current corner of the zone.
  int ZoneRect[4] = {};
  // Where the splitter guide was drawn, and the start of a time-strip drag; (-1, -1) none.
  POINT CrossPoint{-1, -1};
  // The line popup: "删除画线(&E)" (its Tag the line), "全部删除(&A)", "画线属性(&P)".
  TPopupMenu* DelPopMenu = nullptr;
  TMenuItem *DelLine = nullptr, *A1 = nullptr, *N35 = nullptr;

  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // A right click on a line opens the line popup, elsewhere the chart popup.
  void FormContextPopup(TObject* Sender, POINT MousePos, bool& Handled);
  void DelLineClick(TObject* Sender);
  void A1Click(TObject* Sender);
  void N35Click(TObject* Sender);
  // Every line gone and the line file rewritten (the palette's and the menu's delete-all).
  void DeleteAllLines();
  // The lines of pane k deleted, the others closing up (a smaller pane count, a deleted sub
  // chart); the caller saves the file.
  void DeletePaneLines(int pane);
  // The drawing-tool item of the chart menu checked or not (the menu's owner reads it).
  bool DrawingLineMenuChecked = false;
  // The palette's spiral-calendar button is down: the box of projected dates is drawn from the
  // cursor's bar (the newest when none).
  bool SpiralCalendarOn = false;
  void DrawSpiralBox(HDC dc);

  // The line files: false when the save failed (logged; the file stays as it was).
  bool SaveLines();
  bool DropLineRecords();
  void LoadLines();
  bool SaveRefLines();
  bool DropRefLineRecord();
  void LoadRefLines();
  // Gives every line its pane's current geometry.
  void UpdateLineContexts();
  // The line under a client point, -1 none.
  int LineAt(int x, int y);
  // The overlay button's menu: the index instruments or the overlays, "选择商品 (&S)" and
  // "取消叠加 (&C)".
  void OverlayMenu();
  // One item per instrument of kind 0 of the market, checked while it is an overlay; entries
  // gets its instrument (command = its position + 1).
  void AddInstrumentMenuItems(HMENU menu, int marketId, std::vector<STKPTR>& entries);
  // ---- Keys, indicator commands and the chart's menus ----
  // Delete over a line's anchor or a picked-up line: the first line under the mouse gone and
  // the line file saved; false when none is there.
  bool DeleteLineAtMouse();
  // A pane boundary or the time strip is being dragged.
  bool Dragging() const { return SplitterDrag != 0 || TimeStripDrag; }
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
  // PageUp / PageDown: the instrument changes at once, its data load at the key's release.
  void PageInstrument(bool next);
  void LoadPagedInstrument();
  bool PagingPending = false;
  // For every instrument of the market whose type entry is typeIndex: an item at position
  // with command position + 1, its instrument in entries (grown to fit), checked when it is
  // overlaid already. Returns the position after the last item.
  int AddInstrumentMenuItems(int marketId, int typeIndex, int position, HMENU menu,
                             std::vector<STKPTR>& entries);
  // The first selected indicator in pane order and chain order, null when none; the main one
  // counts only when allowMain.
  CQxIndex* SelectedIndicator(bool allowMain) const;
  // The indicator "指标参数" and "修改公式" act on; null after the refusal's message.
  CQxIndex* CommandTarget(const char* arbitrageText, const char* noneText);
  void EraseIdxClick();
  void N3Click();   // indicator parameters
  void R3Click();   // reference lines of the main chart's indicator
  void F1Click();   // edit the selected indicator's formula
  void N30Click();  // indicator manager
  void RefreshIndex(TMenuItem* item);
  // "一图组合" .. "六图组合": n panes with the default shares and indicators.
  void N7Click(int panes);
  // The K-line items of the chart popup after the base's own.
  void PopupMenu1Popup(TObject* Sender) override;
  void PopupMenuAt(int x, int y) override;
  // "区间统计(&Q)": the range statistics of the visible bars.
  void NZoneStatClick();
  // The side panel shown or hidden: the chart is laid out again.
  void SidePanelToggled() override;
  // The cursor of the table below (0 arrow ... 8 set by the keys), shown at once.
  void SetCursorIndex(int index);
  TPopupMenu* PopupMenu2 = nullptr;
  TMenuItem *N29 = nullptr, *D1 = nullptr, *R1 = nullptr, *R2 = nullptr, *N20 = nullptr,
            *NLine = nullptr, *NZoneStat = nullptr, *C1 = nullptr, *V1 = nullptr, *P1 = nullptr,
            *L1 = nullptr, *N36 = nullptr, *N37 = nullptr, *N39 = nullptr, *EraseIdx = nullptr,
            *R3 = nullptr, *N30 = nullptr, *N25 = nullptr, *N27 = nullptr, *N28 = nullptr,
            *N18 = nullptr, *N19 = nullptr, *D2 = nullptr, *P2 = nullptr, *F1 = nullptr;
  // The pane-count items by count: the base's N7-N10, then N18 and N19.
  TMenuItem* PaneItems[kKLineMaxPanes + 1] = {};
  // Where the indicator groups of "技术分析(&R)" begin.
  int AnalysisListStart = 0;
  // Bars a Ctrl (c - 5, 1 below 7) or Shift (c / 2, 1 below 3) page scrolls with c visible.
  static int PageStep(int visible, bool ctrl);
  // A protected formula's password against what was typed: exact, case included, in a time
  // that does not depend on where they differ. The stored field is the 32-byte text.
  static bool PasswordMatches(const char* stored, const char* typed);
  // Waits after the n-th wrong password before asking again (tests put a recorder).
  static std::function<void(int failures)> PasswordDelay;
  // Runs one of the view's modal dialogs (tests answer it instead).
  static std::function<int(TForm& dialog)> RunDialog;

 private:
  void MakeChartMenus();
  void RebuildIndicatorList();
  void ScrollPage(bool left, bool ctrl);
  void StepCursor(bool left);
  // The cross-hair to slot's bar (steps 3, 5 and 6 of the cursor keys).
  void PlaceCursorAt(int slot, int direction, bool scrolled);
  void DeleteKey();
  bool DeleteSubChart(int pane);
  void RecolourOverlays();
  // The pane's saved data take the first eight overlays or the arbitrage leg with its kind.
  void KeepOverlays();

  void BuildPanes(const MVCDATA_16* data);
  // Copies, compiles and gives the overrides of name into indicator; false when not in the store.
  bool LoadIndicator(CQxIndex* indicator, const char* name);
  void Evaluate(CQxIndex* indicator, bool chain, bool incremental);
  void LoadAll(bool resetView, int historyMode);
  // Opens the agents of the instrument and period (mode 0, with overlays) and keeps the side
  // panel's agent ids.
  void OpenAgents();
  void Redraw();
  int SeriesKind() const;
  uint32_t SeriesPeriod() const;
  void ComposeOnto(HDC target);
  void MakeDataWindow();
  void MakePeriodMenu();
  void MakeBarTable();
  void EvaluateOverlay(COverlappedStock* entry, bool incremental);
  void FillEntry(COverlappedStock* entry, const STKPTR& instrument);
  void RestoreMainIndicator(bool compute);
  void AssignOverlayColours();
  void RestoreSavedOverlays(const MVCDATA_16* data);
  void PlaceDataWindow();
  void ColourDataWindow();
  void RedrawPaneTitles();
  void DrawCrossLines(HDC dc);
  void TrackHover();
  bool OnHoverTimer(WPARAM id);
  void ShowTip(POINT at, const char* text);
  void HideTip();
  void DrawQuoteValues(HDC dc);
  // "商品叠加" and "查看期权" in the title band, where the quote strip leaves room.
  void DrawTitleLinks(HDC dc);
  void DrawOverlayLegend(HDC dc, const RECT& row, int slot);
  void DrawArbitrageLegend(HDC dc, const RECT& row, int bar);
  // The wedges under the main chart where a weight record falls between two slots.
  void DrawExRightsMarks(HDC dc, uint32_t first, uint32_t visible);
  // The statistics zone: its end lines and the tinted span between them, inside the plot.
  void DrawZone(HDC dc, uint32_t first, uint32_t visible);
  // Drawn lines and mouse helpers.
  void MakeLinePopup();
  void DrawLines(HDC dc);
  void SetLineContext(TLine* line, int pane);
  LineFileKey LineKey() const;
  void RemoveLine(uint32_t i);
  void ToolDone();
  bool InPlotSpan(int x) const;
  int PaneAt(int x, int y) const;
  bool OnSplitter(int k, int x, int y) const;
  void DrawSplitterGuide(HDC dc);
  void DrawZoneRect(HDC dc);
  void ZoneReleased(int x, int y);
  void SelectAt(int k, int x, int y);
  // What LoadLines last loaded for: lines are loaded again when it changes.
  std::string LinesLoadedFor;
  // ---- After the instrument changed and its data loaded ----
  // The side panel, the info page and the data window refreshed, and the main form told to
  // follow the instrument and subscribe again.
  void InstrumentShown();
  // A show-instrument request: its paging list (in extra, the request's view attributes)
  // replaces the view's, the instrument and its block are taken, the order entry told while
  // the pane is active, and the side panel's detail items loaded for it.
  void TakeInstrument(STKPTR stk, int block, intptr_t extra);

  // ---- Drawing only what a pushed quote changed (tech_form_incremental.cpp) ----
 public:
  // What the bitmap was last drawn from, for telling what a pushed quote changed.
  struct DrawnState {
    bool valid = false;
    uint32_t first = 0, visible = 0;
    int slotCount = 0, barCount = 0, zoom = 0, panes = 0, strip = 0;
    bool stripRight = false;
    RECT chart{};
    RECT paneRects[kKLineMaxPanes] = {};
    ValueRange ranges[kKLineMaxPanes] = {};
    double percentBase = 0;
    // Where each pane's title text ended: the row changes no further than the longer of two.
    int titleEnds[kKLineMaxPanes] = {};
    // The visible bars, slot times and every output's visible elements, in pane order; kept
    // from drawing to drawing, a pushed quote's change written into them.
    std::vector<KLINEREC> barsSeen;
    std::vector<uint32_t> timesSeen;
    struct Output {
      int element = 0;
      uint32_t computed = 0;
      // The value axis its values widen (an index into axes), -1 for none; bars count on it
      // over their price divisor.
      int axis = -1;
      double divisor = 1;
      // Bars only: the highest high and the lowest low among the elements, and the first
      // element with each.
      int32_t highest = 0, lowest = 0;
      uint32_t highAt = 0, lowAt = 0;
      std::vector<unsigned char> bytes;
    };
    std::vector<Output> outputsSeen;
    // What each value axis is scaled over: every pane's, then those of the overlays on their own
    // axes. A change strictly between an axis's extremes leaves its scale as it was; known is
    // false when a value of it is no number.
    struct Axis {
      bool known = false, own = false;
      double lowest = 0, highest = 0;
    };
    std::vector<Axis> axes;
    // What each pane's title row shows as it was last drawn (its place, background, font and
    // texts with their colours, empty when it was not drawn alone) and the indicators' title
    // rectangles then, in chain order.
    std::string titleRows[kKLineMaxPanes];
    std::vector<RECT> titleRects[kKLineMaxPanes];
  };
  DrawnState Drawn;
  // Pushed quotes drawn by their changed columns, for the tests.
  int IncrementalDraws = 0;
  // Redraws the changed last columns, the title band and the pane title rows into the bitmap and
  // invalidates only those; false (nothing done) when the change needs the whole chart.
  bool DrawIncremental();

 private:
  void RememberDrawnState();
  // Every pane measured again comes out at the scale it was drawn at (restored when not).
  bool ScalesKept();
  // The number of outputs of the panes' indicators, -1 when one of them cannot be compared.
  int ComparableOutputs() const;
  // The right end of pane k's title texts.
  int TitleEnd(int k) const;
  // False when no frame is drawn (no sub chart selected, no value strip).
  bool FrameSelectedStrip(HDC dc);
  // Nothing is drawn over the chart but the selected pane's frame: the whole chart is then drawn
  // straight into the window's picture, and a bitmap of its own is kept only while something is.
  bool ChartAlone() const;
  // The chart bitmap for the next whole drawing, at the chart's size: over the window while the
  // chart is alone (when the window has a picture), else a bitmap of its own.
  void AimChartBitmap();
  // The chart drawn into the window's picture is still all the window shows there, but for the
  // frame of FramedPane: nothing else drew on the window since and the picture has not moved.
  bool ChartInWindowKept();
  // The chart leaves the window's picture for a bitmap of its own, as it is there.
  void KeepChartApart();
  // The window's draw count when its picture last held the chart alone, and the pane whose frame
  // was drawn over it (0 none).
  UINT ChartWindowDraws = 0;
  int FramedPane = 0;
  // The chart bitmap is over a window picture that a resize moved: its bytes are not to be
  // touched until it is made again.
  bool ChartBitmapMoved() const { return ChartBitmap.window && !ChartBitmap.OverWindowCurrent(); }
  // While PartialLeft is 0 or more, DrawChart draws only the columns [PartialLeft, PartialRight)
  // below the title band; the title band and the pane title rows are left to its caller.
  int PartialLeft = -1, PartialRight = 0;
  // The first bar any indicator pass may have written since the kept state was taken.
  uint32_t OutputsFreshFrom = 0;
};

// Installs the view's factory for its type code.
void RegisterKLineView();
