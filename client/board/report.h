// The board room: the quote board, the rankings, the keyboard wizard, the instrument pickers and
// the block lists.
//
// TReport: the quote board, the content view of view type 0x2001 (and of any type the page does
// not know). It shows the members of one block in a grid, one quote field per column from the
// block's column table, flashing changed values, with up to 64 block tabs under the grid.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/board/board_model.h"
#include "client/board/stk_drag.h"
#include "client/controls/korlan_tab_set.h"
#include "client/controls/msg_draw_grid.h"
#include "client/foundation/system_messages.h"
#include "client/net/quote_batch.h"
#include "client/pages/child_view.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"

// defui.ini [UI] BSZoom2: the zoom of the current row's bid and ask columns.
extern int BoardZoomSetting;
// The current row's height factor.
extern float BoardRowScale;
// defui.ini [UI] SelectedRowParam: bit 0 own background, bit 1 yellow frame, bit 2 limit fills.
extern int SelectedRowStyle;
// The tab strip's colours from the skin's [Color] section.
struct TabSetColors {
  COLORREF dark = 0, light = 0xFFFFFF, caption = 0xFFFFFF, separator = 0xFFFFFF;
  COLORREF hot = 0xFFFFFF, hotLight = 0, hotCaption = 0;
};
extern TabSetColors BoardTabColors;
// The main form's "报价网格(&G)" check mark, which new boards copy.
extern bool BoardGridLinesChecked;
// Picks a block of a downloaded group from a menu at a screen point; the block id, or -1.
extern int (*BoardPickGroupBlock)(HWND owner, const BLOCKGROUP* group, uint32_t checkedId, int x,
                                  int y);

class TReport : public TChildView {
 public:
  explicit TReport(TMultiViewMain* container = nullptr, const VIEW_ATTR_15* attr = nullptr,
                   MVCDATA_16* paneData = nullptr, ViewHistory* history = nullptr,
                   PaneNode* node = nullptr);
  ~TReport() override;

  void WndProc(TMessage& Message) override;
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void AfterCreate() override;
  void ApplySkin() override;

  // Repaints the cells of column id 21 in the visible rows; nothing without such a column.
  virtual void RepaintColumn21();

  // The tab strip's change; a null sender is a change the board makes itself.
  void TabsChange(TObject* Sender, int NewTab, bool& AllowChange);
  // Sorts the rows by the sort column: locally at once, or by asking the server for a ranking
  // that arrives as UM_RANK_FILE_READY.
  virtual void RequestSort(bool publish);

  // Grid layout and geometry.
  void LayoutColumns();
  void DrawHeaderCell(const RECT& rect, int column);
  void RepaintRow(int row, bool onlyIfVisible);
  // A visible row a pushed quote changed: painted now, or once at the end of the running batch
  // of pushed quotes.
  void RepaintQuotedRow(int row);
  bool IsRowFlashing(int row);
  bool IsCellFlashing(int columnId, int row);
  int FixedColumnsWidth();
  int ScrollColumnsWidth();
  int FixedRowsHeight();
  int VisibleRowsHeight();
  void UpdateHScrollBar();
  void UpdateVScrollBar();

  // Painting and the tab strip's events.
  void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void RepaintRowPair(int newRow, int oldRow);
  void DrawGrid1ColumnMoved(TObject* Sender, int FromIndex, int ToIndex);
  static int TabsMeasureTab(const char* caption);
  void TabsDrawBackGround(TObject* Sender, HDC dc, RECT* rect);
  void TabsDrawItem(TObject* Sender, HDC dc, RECT* rect, const AnsiString& caption, bool selected,
                    bool hot);
  bool TabsLButtonDown(TObject* Sender, int index, int distance);
  void Timer1Timer(TObject* Sender);

  // The dropped-instrument file n at a screen point; 0 handled, -1 not.
  int ReadDroppedInstrument(unsigned n, int x, int y);

  // The tab caption of a block: "^" and the name for a downloaded block, a trailing "市场"
  // removed.
  static AnsiString TabCaption(const BLOCKINFO* block);

  // ---- Sorting and server rankings ----
  // Applies a ranking result file to the current block's rows; false when it changed nothing.
  bool ReadRankingFile(const char* path);
  // Net basis and basis return of a bond against a treasury future, the bond's price taken from
  // a ranking record (its price, else its reference); the board's missing marker without value.
  static double RankNetBasis(const TReport* board, const STKINFO* bond, const BYTE* record,
                             const char* futuresCode, int factorMillionths);
  static double RankBasisReturn(const TReport* board, const STKINFO* bond, const BYTE* record,
                                const char* futuresCode, int factorMillionths);
  // The sort value of a row from its ranking record; the missing marker when it has none.
  double RankingValue(const BoardRow& row, int kind, const BYTE* record,
                      const double indexFigures[2]);
  // After a sort: the first row when GoTopAfterSort is set, else the current instrument's row
  // kept in view.
  void PositionAfterSort();
  // ---- end of sorting ----

  // ---- Input, paging and block navigation (report_input.cpp) ----
  // Paging and arrow keys before the grid sees them.
  void DrawGrid1KeyDown2(TObject* Sender, WPARAM key, bool* handled);
  void DrawGrid1KeyUp2(TObject* Sender, WPARAM key, bool* handled);
  // Every other key: Enter opens a chart, Left and Right browse the tabs, Esc goes back.
  void DrawGrid1KeyDown(TObject* Sender, WORD& key, TShiftState shift);
  void DrawGrid1KeyUp(TObject* Sender, WORD& key, TShiftState shift);
  void DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool* handled);
  void DrawGrid1LButtonUp(TObject* Sender, int x, int y, bool* handled);
  void DrawGrid1RButtonDown(TObject* Sender, int x, int y, bool* handled);
  void DrawGrid1RButtonUp(TObject* Sender, int x, int y, bool* handled);
  void DrawGrid1MouseMove(TObject* Sender, TShiftState shift, int x, int y);
  void DrawGrid1DblClick(TObject* Sender);
  // The scroll panels follow the grid without moving its top row or left column.
  void DrawGrid1TopLeftChanged(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
  void TabsMouseDown(TObject* Sender, TMouseButton button, TShiftState shift, int x, int y);
  void ScrollBar1Scroll(TObject* Sender, TScrollCode code, int& pos);
  void ScrollBar2Scroll(TObject* Sender, TScrollCode code, int& pos);
  // Shows the block in a tab of its group or a new one; false only when 64 tabs are open and
  // none is of its group (the caller then shows BoardTabsFullText).
  bool ShowBlock(int blockId);
  // Selects the instrument in the current tab, another tab holding it, or a new tab of its
  // block; true when it was selected.
  bool LocateInstrument(const STKPTR& stk);
  // The page's show-a-block notification: the block (low 16 bits) sorted by the column, or
  // the full-tabs box.
  void ShowNotifiedBlock(int param, intptr_t sortColumn);

  TMsgDrawGrid* DrawGrid1 = nullptr;
  TPanel* ToolPanel = nullptr;
  TKorlanTabSet* Tabs = nullptr;
  TPanel* Panel1 = nullptr;
  TScrollBar* ScrollBar1 = nullptr;
  TPanel* Panel2 = nullptr;
  TScrollBar* ScrollBar2 = nullptr;
  TPanel* Panel3 = nullptr;
  TTimer* Timer1 = nullptr;

  uint16_t FlashTick = 0;
  uint8_t SortDescending = 1;
  uint8_t GoTopAfterSort = 0;
  int32_t TabCount = 0;
  uint16_t TabBlockIds[kBoardMaxTabs] = {};
  uint8_t ShowGridLines = 0;
  int32_t RowCount = 0;
  int32_t CurTabIndex = 0;
  BoardRow* Rows = nullptr;
  double* SortValues = nullptr;
  BLOCKINFO* CurBlock = nullptr;
  uint32_t InvertDisplay = 0;
  HFONT NameFont = nullptr, NumberFont = nullptr, TitleFont = nullptr, ZoomFont = nullptr;
  int32_t RequestSeq = 0;

  // ---- The view protocol of the page framework and the main form (report_protocol.cpp) ----
  // The instruments of the visible rows (at most 256 of them) and every distinct underlying of
  // the block's options, each granted by the login and not yet in the set.
  void CollectSubscription(EArray<STKMS>* subscription) override;
  // The board's picture in black and white on one page, turned a quarter when that fits the
  // page better; "资源不足，无法打印。  " when it cannot be printed.
  void Print() override;
  // The hotkey texts in the popup items that exist.
  void UpdateHotkeyText() override;
  // The board's instrument to the order entry, announced.
  void PublishInstrument() override;
  // The main form's period buttons and items as a board shows them: only "报价" pressed.
  void ResetCycleButtons() override;
  // Releases everything the board owns (drop target, scroll-bar hook, rows, fonts); the form
  // is freed afterwards.
  void FormClose(TObject* Sender, TCloseAction& Action);
  // A block was deleted: its tab goes; the current block of a board with one tab gives way to
  // the first exchange block of "SysBlocks".
  void OnBlockDeleted(int blockId);
  // The view property bits again from the settings; nothing repainted.
  void ApplyViewAttr();
  // "关闭板块": closes the current tab; nothing with fewer than two tabs.
  void N3Click(TObject* Sender);

  IDropTarget* DropTarget = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  // The popup items that show hotkeys; null until the popup menu has them.
  TMenuItem *N6 = nullptr, *N1 = nullptr, *N3 = nullptr, *A1 = nullptr, *N8 = nullptr;

  // ---- The popup menu and its block commands (board_popup.cpp) ----
  void BuildPopupMenu();
  void PopupMenu1Popup(TObject* Sender);
  void RPToO1Click(TObject* Sender);
  void T1Click(TObject* Sender);
  void M1Click(TObject* Sender);
  void KK1Click(TObject* Sender);
  void N6Click(TObject* Sender);
  // "添加板块": a block picked from the block list opens in a tab; the full-tabs box at 64.
  void N1Click(TObject* Sender);
  void N12Click(TObject* Sender);
  void AddToUserBlock(TMenuItem* item);
  // The current row's instrument added once to the block; the panes notified either way.
  void AddToBlock(int blockId);
  void N8Click(TObject* Sender);
  // The current row taken out of the current user block and off the board.
  void N9Click(TObject* Sender);
  // The current row's code hidden in the current exchange block; all of them shown again.
  void H1Click(TObject* Sender);
  void W1Click(TObject* Sender);
  void N10Click(TObject* Sender);
  void NSyncClick(TObject* Sender);
  void N11Click(TObject* Sender);
  void O1Click(TObject* Sender);

  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem *P1 = nullptr, *RPToO1 = nullptr, *T1 = nullptr, *M1 = nullptr, *KK1 = nullptr;
  TMenuItem *N12 = nullptr, *N9 = nullptr, *H1 = nullptr, *W1 = nullptr, *N10 = nullptr;
  TMenuItem *NSync = nullptr, *N11 = nullptr, *O1 = nullptr;
  // Set by a wheel scroll of the main form: the key-ups of the paging it posts do not each
  // rebuild the subscription; the main form rebuilds it once after the last notch.
  uint8_t WheelScroll = 0;

 private:
  void DeleteFonts();
  void CreateFonts();
  void MeasureRowScale();
  // Current row moves: the old row back to the default height, the new one scaled.
  void SetCurrentRow(int row);
  void ScaleCurrentRow();
  bool AllRowsVisible();
  bool AllColumnsVisible();
  // The column table serving the current block, -1 without one.
  int CurrentTable() const;
  bool IsActivePane() const;
  void PostResubscribe();
  // What data cell (column, row) shows in rect r, and its drawing.
  struct CellLook;
  // What the cells of a data row share: its instrument's tables, formats and reference.
  struct RowFacts;
  void DescribeRow(int row, RowFacts& facts);
  // before: the look last drawn there, whose text serves again for the same figure.
  void DescribeCell(int column, const RowFacts& row, const RECT& r, CellLook& look,
                    const CellLook* before);
  // What lies right of a cell being drawn: the next cell drawn after it (which covers what the
  // cell puts there), the next cell left as it is (nothing is drawn there), or neither.
  enum class RightOfCell { kOpen, kCovered, kKept };
  // What the row being painted has set in its dc, so that each cell sets only what differs.
  struct CellDc;
  // The extents of the look's texts it does not carry yet, in its font, selected in dc.
  void MeasureCellLook(CellDc& dc, CellLook& look);
  // Measures the look's texts first when it carries no extents.
  void DrawCellLook(CellDc& dc, CellLook& look, RightOfCell right);
  // Draws row r with the painter into the grid's window now, leaving out the cells that still
  // show what this routine drew there last.
  void PaintRowNow(int row);
  // The cells PaintRowNow drew last, by row; any other paint of the grid forgets them.
  struct PaintedCells;
  PaintedCells* Painted = nullptr;
  bool PaintingRow = false;
  // Frees them.
  void ForgetPaintedCells();
  // The pens of the grid lines and of the current row's frame, kept between cells: a pen made
  // and deleted per cell costs four handle operations per line drawn.
  HPEN GridLinePen = nullptr, FramePen = nullptr;
  COLORREF GridLineColour = 0;
  HPEN GridPen();
  HPEN CurrentRowFramePen();
  void DeletePens();
  // Whether the font is one of the board's italic ones, whose text may lean out of its cell;
  // noted when the fonts are made.
  bool ItalicFont(HFONT font) const;
  uint8_t ItalicFonts = 0;  // bit 0 NameFont, 1 NumberFont, 2 ZoomFont
  // Rows whose quotes wait for the end of the running batch.
  DeferredRepaints DeferredRows{[this](int r) {
    if (r <= RowCount) RepaintRow(r, true);
  }};
  HWND hookedBar_ = nullptr;

  // ---- Input, paging and block navigation (report_input.cpp) ----
  // Makes grid row e current with the row heights, the instrument and, when asked and the
  // pane is active, the order entry.
  void SelectRow(int e, bool handOver);
  bool ProductPagingApplies();
  void PageByProduct(bool down);
  void PageByScreen(bool down);
  // A press on data row `row` other than the current one, keeping the left column.
  void SelectPressedRow(int row);
  // Selects the tab and loads it without the strip's change event.
  void LoadTabQuietly(int index);
  // What FormClose releases; the destructor's too for a board that was never closed.
  void ReleaseBoard();
};

struct HotKeyEntry;
// The text of a hotkey entry: the modifiers, then the key's name or the entry's key text, into
// text (at least 32 bytes). CTRL, SHIFT or ALT with ENTER show without the ENTER.
void FormatHotkeyText(const HotKeyEntry* entry, char* text);
// A menu caption from a format with one %s, filled with the command's hotkey text.
void SetHotkeyCaption(TMenuItem* item, const char* format, int command);
// The board's and the T-board's common menu items with their hotkeys: news, add to favourites,
// and add an alarm (its plain caption while command 81 has no key). Absent items are skipped.
void SetCommonHotkeyCaptions(TMenuItem* news, TMenuItem* favourite, TMenuItem* alarm);

// Adds the instrument at the end of the block unless it is a member already or the block is full,
// and saves the user blocks when it did. The board's and the T-board's "add to block".
void AddInstrumentToBlock(BLOCKINFO* block, const STKPTR& stk);

// The extent of a text in a font, the dc's own font left selected after.
SIZE MeasureBoardText(HDC dc, HFONT font, const char* text);

// The price a price column's colour and limit marks judge by (open, high, low, bid 1, ask 1 or
// average for their field ids, the last price for the others); 0 for the empty mark.
int32_t FieldPrice(const REALDATA& real, int id);

// One zoom step of a board's font step, up for a positive direction and down for a negative one,
// within 1 to 10; whether it moved.
bool StepFontZoom(int32_t& step, int direction);

// The board's fonts at a font step: text from font entry 11, numbers from 12 (the current row's
// zoomed ones in Arial for a system face), titles from titleEntry. The T-board's too; the caller
// owns them.
struct BoardFonts {
  HFONT text = nullptr, number = nullptr, title = nullptr, zoom = nullptr;
};
BoardFonts MakeBoardFonts(int step, int titleEntry);

// Installs the board as the page's view of type 0x2001.
void RegisterQuoteBoardView();

// Prints a view's window black on white, a title line above, turned a quarter where the page runs
// the other way; says so in a message box when nothing could be printed. After the print dialog.
void PrintViewPicture(TWinControl* view);
// The print dialog (made on first use, owned by `owner`) under the alert window's modal flag;
// true when the user chose to print.
bool RunPrintDialog(TComponent* owner, TPrintDialog*& dialog);
// Lays out one page of an open print job: the title line, then the window's w x h picture as ink
// on paper in a frame, turned as above. `paper(colour, turned)` says which colours print as paper.
// False when the picture did not reach the page.
bool PrintWindowPage(TPrinter* printer, HWND window, int w, int h,
                     const std::function<bool(COLORREF, bool)>& paper);

// ---- Input, paging and block navigation (report_input.cpp) ----
// The message box text for a block that finds no free tab.
extern const char* const BoardTabsFullText;
void ShowBoardTabsFullBox(HWND owner);
// The drag of a board row; the stk_drag loop unless a test replaces it.
extern HRESULT (*BoardDragInstrument)(const STKPTR& stk);
// The record Enter posts to the main window to open a chart; it lives for the whole run.
VIEW_ATTR_15& BoardOpeningRecord();
// The checklist's way to the active board: its pane type and LocateInstrument.
void InstallBoardInstrumentLink();
