// TDrawView: the form both chart views stand on (the K-line view 0x1002 and the intraday view
// 0x1001). It is a content view of the page framework that is never made on its own: a chart
// view's constructor runs this one first and registers its own factory for its type code.
// The base gives the chart a side panel (the information page, the tick grid, the price-volume
// strip, the bond or option page and the related options, chosen by a tab strip at its foot), a
// second command box, a drop target for instruments dragged from boards, the per-instrument
// settings, an XOR cross-hair and the skin. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/formula/chart_base.h"
#include "client/chart/price_volume.h"
#include "client/controls/korlan_tab_set.h"
#include "client/market/tick_trend_files.h"
#include "client/pages/child_view.h"
#include "client/formula/chart_marks.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/win32/ole.h"

class TMVCmdBox;
class TPrintDialog;
enum class ChartCommand : int;
enum class ChartState : int;

// Posted to the view after a side-panel resize: the grids are laid out once the resize is over.
constexpr UINT UM_CHART_GRID_RELAYOUT = 2127;

// Side-panel pages by the tab caption.
enum ChartSidePage : int { kPageTicks = 0, kPagePriceVolume = 1, kPageFigures = 2, kPageRelated = 3 };

// Slots of the information page's clickable prices: 0-4 the ask prices of levels 5 to 1, 5-9
// the bid prices of levels 1 to 5, then previous settlement, low, open, high, the two limits and
// the previous close; the last slot is the unit row.
constexpr int kInfoHotRectCount = 18;
constexpr int kInfoUnitSlot = 17;
constexpr int kInfoItemCount = 52;

// The underline drawn under the hovered price, one for the whole program: each hover erases
// the previous one wherever it was.
struct InfoPriceUnderline {
  HWND window = nullptr;
  POINT from{}, to{};
  bool drawn = false;
};
extern InfoPriceUnderline InfoUnderline;

// Category of an information-page item: 1 ask side, 2 bid side, 3 general, 4 averages, 0 none.
// A separator line is drawn between items of different categories.
int InfoFieldCategory(int item);

// How the chart's menu commands run their modal dialogs (between the main form's modal flags).
// Tests replace it to stand in for the user.
extern std::function<int(TForm& dialog)> ChartRunDialog;

// true when left <= x <= right and top <= y <= bottom.
bool PointInRect(int x, int y, const RECT& r);

// Holds the pointer inside the rectangle of the control's client coordinates (right and bottom
// excluded) while a drag runs.
void ClipCursorToClient(TWinControl* control, int left, int top, int right, int bottom);
// The same for a rectangle; none releases the pointer.
void ClipCursorToRect(TWinControl* control, const RECT* rect);

class TDrawView : public TChildView {
 public:
  // Takes the view record's paging list over (clearing it in the record, so that exactly one
  // view holds it), copies the record and reads the settings. viewType is the chart view's own
  // code, which the record may not carry yet.
  TDrawView(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
            ViewHistory* history, PaneNode* node, uint16_t viewType);
  ~TDrawView() override;

  // ---- The view protocol ----
  // Quote updates of the chart instrument, its underlying and its related options; always 1.
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  // The drop target, the second command box and the handlers; every step keeps what exists,
  // since the main form calls it again after the unit toggle.
  void AfterCreate() override;
  void ApplySkin() override;
  // Related options and an option's underlying, for those the login grants.
  void CollectSubscription(EArray<STKMS>* subscription) override;
  void UpdateHotkeyText() override;

  // ---- The base's own operations ----
  // Opens PopupMenu1 at the screen point; its OnPopup prepares the items first.
  virtual void PopupMenuAt(int x, int y);
  // Keep the block tabs of the newest quote-board history entry by name across a rebuild of
  // the block table, and map them back to the new ids afterwards.
  virtual void SaveBoardBlockNames();
  virtual void RestoreBoardBlocks();
  // XOR cross-hair through (x, y) over ChartRect; without keepOld the old one is erased first.
  virtual void DrawCrossHair(int x, int y, bool keepOld);
  virtual void SidePanelToggled() {}
  virtual void ReloadData() {}
  virtual void ShowDetailPage(int code) {}
  // The main form's period, menu and tool-bar commands for the active chart; each view answers
  // those it has and ignores the rest.
  virtual void ChangePeriod(int period) {}
  virtual void RunChartCommand(ChartCommand command, int arg) {}
  virtual int ChartStateOf(ChartState state) { return 0; }
  virtual void AddIndicator(const char* name, int flag) {}
  virtual void RecallHistory(int tag) {}

  void WndProc(TMessage& Message) override;

  // ---- The shared popup menu (chart_popup.cpp) and printing (chart_print.cpp) ----
  // The base's items; a chart view that overrides it runs this first, then its own rules.
  virtual void PopupMenu1Popup(TObject* Sender);
  void BackClick(TObject* Sender);
  // Without a sender (the K-line view's key) an option that did not replace a quote board goes
  // to the option board instead.
  void RepfmClick(TObject* Sender);
  void TstlReptfmClick(TObject* Sender);
  void TickfmClick(TObject* Sender);
  void MinfmClick(TObject* Sender);
  void KeckfmClick(TObject* Sender);
  void NewsfmClick(TObject* Sender);
  void DetailfmClick(TObject* Sender);
  void BarfmClick(TObject* Sender);
  void N2Click(TObject* Sender);
  void AddToUserBlock(TMenuItem* item);
  // Adds the chart instrument to the user block of that id (also the main form's add-to-block
  // hotkey); the panes hear of the block whether or not it changed.
  void AddCurrentToBlock(int blockId);
  void A2Click(TObject* Sender);
  void NSyncClick(TObject* Sender);
  void prtClick(TObject* Sender);
  // The print dialog, then the chart in black and white on one page.
  void Print() override;


  // ---- Frame, layout and tabs ----
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void FormPaint(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {}
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void FormContextPopup(TObject* Sender, POINT mouse, bool& handled);
  // A right click at the message's client point: activates the view and opens its menu (the
  // layer sends no context-menu message of its own). For the charts that take the click.
  void OpenMenuOnRightClick(TMessage& m);
  void Panel1Resize(TObject* Sender);
  void Panel1Click(TObject* Sender);
  // "信息窗口": shows or hides the side panel.
  void N5Click(TObject* Sender);
  void PlaceSecondCmdBox();
  void HideCrossHair();
  // Refills the tab strip and selects its first tab.
  void BuildTabs(bool priceTabAllowed);
  void TabChooserChange(TObject* Sender, int NewTab, bool& AllowChange);
  bool TabChooserLButtonDown(TObject* Sender, int index, int offset);
  static int TabChooserMeasureTab(const char* caption);
  void TabChooserDrawBackGround(TObject* Sender, HDC dc, RECT* rect);
  void TabChooserDrawItem(TObject* Sender, HDC dc, RECT* rect, const AnsiString& caption,
                          bool selected, bool hot);
  int CurrentSidePage();
  // One line of text in a grid cell: alignment 0 centre, 1 left, 2 right, other at 5; "***" at
  // the cell's left edge when it does not fit.
  void DrawCellText(HDC dc, const RECT& cell, const char* text, int alignment, int offset);

  // ---- Pages of the side panel that other parts fill in ----
  void LayoutDetailGrid(bool force);
  void LayoutRelatedGrid();
  void BuildRelatedList();
  void ResetSidePanel();
  void FetchPositionsAndOrders();
  void PaintBox1Paint(TObject* Sender);

  // ---- Tick grid ----
  // The series the grid reads: the full tick subscription's, else the short one's; its count.
  int TickSeries(const TICKREC** ticks);
  int DetailVisibleRows();
  void ScrollDetailToNewest();
  void OpenFullTicks();
  void StringGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void DrawDetailCellText(HDC dc, int col, int row, const RECT& cell);
  // Open interest of the tick less that of the tick before it (the real-time record's
  // previous open interest for the first).
  int DetailOpenInterestChange(const TICKREC* ticks, int index);
  void StringGrid1SelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void StringGrid1TopLeftChanged(TObject* Sender);
  void StringGrid1DblClick(TObject* Sender);
  void StringGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // Up (38) and Down (40) move the selected row.
  void MoveDetailRow(int key);
  void dadantiquClick(TObject* Sender);
  // The threshold chosen in the big-order dialog, stored with the check box.
  void ApplyBigVolChoice(int threshold, bool alwaysOn);
  // Where the selected row stands in the grid's window, counted from the top visible row.
  static int SelectionWindowPosition(TStringGrid* grid, int row);

  // ---- Price-volume strip ----
  void PriceVolumePaint(TObject* Sender);
  void BuildPriceVolumeStatistic();
  void DrawPriceVolumeCursor(HDC dc);
  void DrawNatureShares(HDC dc, int* y);
  void DrawAveragePrices(HDC dc, int y);
  void PriceVolumeMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void PriceVolumeMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SetPriceAreaRatio(float ratio);
  int PriceVolumeBottom();
  int PriceVolumeY(int32_t price);

  // ---- Bond and option pages, related list ----
  void DrawBondPage(HDC dc);
  void DrawOptionPage(HDC dc);
  int DrawInfoLine(HDC dc, int y, const char* label, const char* value, bool numberFont);
  void StringGrid2DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void StringGrid2DblClick(TObject* Sender);
  // The double-click on the cell: a header sorts, a data row selects and then opens.
  void RelatedListDoubleClick(int col, int row);
  void StringGrid2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void StringGrid2SelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void StringGrid2TopLeftChanged(TObject* Sender);

  // ---- Information page ----
  // Paints the page off screen and copies it onto the paint box (into target, whose origin is
  // the box's top left, when given); sets InfoHotRects and InfoPageHeight.
  void PaintInfoPage();
  void PaintInfoPage(HDC target);
  void MsgPagePaint(TObject* Sender);
  // The value text and the colour-table index of item index + 1; index 52 and above "---", 19.
  void FormatInfoField(char* text, int* colour, int index);
  // The label of item index + 1 for the chart instrument.
  std::string GetInfoFieldLabel(int index);
  void MsgPageMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void MsgPageMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MsgPageDblClick(TObject* Sender);
  // The price under the mouse (MousePagePoint) to the order entry, when the pane is active.
  void PassClickedPrice();

  // ---- Instrument services ----
  // The conversion of foreign-futures prices and the big-order threshold, for the instrument
  // the chart now shows.
  void LoadInstrumentSettings();
  // The dropped-instrument file number: the chart switches to it. True when it did.
  bool TakeDroppedInstrument(WPARAM number);

  // ---- Components ----
  TPanel* Panel1 = nullptr;
  TPaintBox* MsgPage = nullptr;
  TPaintBox* PriceVolume = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  TStringGrid* StringGrid1 = nullptr;
  TStringGrid* StringGrid2 = nullptr;
  TKorlanTabSet* TabChooser = nullptr;
  TPanel* WatchPage = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem *Back = nullptr, *Changeform = nullptr, *Repfm = nullptr, *TstlReptfm1 = nullptr;
  TMenuItem *Tickfm = nullptr, *Minfm = nullptr, *Keckfm = nullptr, *Newsfm = nullptr;
  TMenuItem *Detailfm = nullptr, *Barfm = nullptr, *N2 = nullptr, *AddBk = nullptr, *A2 = nullptr;
  TMenuItem *Nanaly = nullptr, *N3 = nullptr, *N6 = nullptr;
  TMenuItem *N7 = nullptr, *N8 = nullptr, *N9 = nullptr, *N10 = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem *dadantiqu = nullptr, *NSync = nullptr, *prt = nullptr, *NProperty = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;

  // ---- State ----
  RECT ChartRect{};
  int BigVolThreshold = 0;
  int* BigOrderRows = nullptr;
  int BigOrderCapacity = 0;
  int BigOrderCount = 0;
  double ConvFactor = 1.0;
  int ConvDecimals = 0;
  char NativeUnitText[32] = {};
  char ConvUnitText[32] = {};
  bool ConvertedUnits = false;
  ChartPositionMark Positions[4] = {};
  ChartOrderMark Orders[4] = {};
  TMVCmdBox* SecondCmdBox = nullptr;
  IDropTarget* DropTarget = nullptr;
  int FullTickAgent = -1, ShortTickAgent = -1, TrendAgent = -1;
  int VolLimit = 0, TimeLimit = 0, TimeParam1 = 0, TimeParam2 = 0;
  int MarkedLevel = -1;
  PriceVolumeStats PVStats;
  bool CompareMode = true;
  float CursorFraction = -1.0f;
  float PriceAreaRatio = 1.0f;
  int32_t ScaleTopPrice = 0, ScaleBottomPrice = 0;
  // The intraday view shows more than its price pane.
  bool PriceVolumeManyPanes = false;
  int RedrawFlags = 0;
  RECT InfoHotRects[kInfoHotRectCount] = {};
  std::vector<STKPTR> RelatedOptions;
  PagingList* PagingListPtr = nullptr;
  int PagingIndex = 0;
  bool DetailBrowseMode = false;
  std::vector<std::string> SavedBlockNames;
  std::string SavedCurrentBlock;
  bool PriceTabAllowed = true;
  int InfoPageHeight = 0;
  bool CrossHairTracking = false, CrossHairShown = false;
  POINT CrossHairPoint{0, 0}, MousePoint{5, 5};
  bool ChartPainted = false;
  // The last mouse position over the information page, in its coordinates.
  POINT MousePagePoint{-1, -1};

 private:
  void MakeComponents();
  void MakePopupMenu();
  // The handlers of the tick grid, the strip, the "资" page and the related list.
  void BindSidePages();
  bool ready_ = false;
};
