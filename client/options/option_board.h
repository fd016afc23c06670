// The options room: the option T-board and option screening.
//
// TReportTStl: the option T-board, the content view of type 0x2006. One row per strike of one
// underlying's expiry series: the call in the left grid, the strike in the narrow middle column,
// the put in the right grid, and above them a band with the underlying's quote and the two lists
// that choose the underlying and the expiry. Changed values flash for 1.6 seconds. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/controls/msg_draw_grid.h"
#include "client/controls/xp_combo_box.h"
#include "client/options/option_columns.h"
#include "client/pages/child_view.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"

class TModifyAlert;

#pragma pack(push, 1)
// An option of a row, laid out as a block member, with its flash stamp and change bits.
struct BLKSTKPTR {
  uint16_t market;
  uint8_t kind;
  uint16_t code;
  uint16_t seq;         // running number of the option in its series
  uint16_t flashTime;   // FlashClock when changeFlags were set
  uint32_t changeFlags; // update flags of the last quote; 0 no flash
};
static_assert(sizeof(BLKSTKPTR) == 13);
#pragma pack(pop)

// One strike row; a missing side is all zeros.
struct TStlStk {
  BLKSTKPTR call;
  uint32_t hasCall;
  BLKSTKPTR put;
  uint32_t hasPut;
};

// A row's key: the strike in integer price units, then the how-manieth option of one side at
// that strike (an adjusted contract beside the standard one gets its own row).
struct StrikeKey {
  int strike = 0;
  int dup = 0;
  friend bool operator<(const StrikeKey& a, const StrikeKey& b) {
    return a.strike != b.strike ? a.strike < b.strike : a.dup < b.dup;
  }
  friend bool operator==(const StrikeKey& a, const StrikeKey& b) {
    return a.strike == b.strike && a.dup == b.dup;
  }
};

// One option of a series as the chain builder takes it.
struct ChainOption {
  STKPTR option;
  int callPut;  // < 0 call, > 0 put, 0 unknown (skipped)
  int strike;
};

// The strike rows of a series, in the series' order of options (seq counts the placed ones).
std::map<StrikeKey, TStlStk> BuildStrikeRows(const std::vector<ChainOption>& series);

STKPTR OptionOf(const BLKSTKPTR& item);

class TReportTStl : public TChildView, public OptionColumnState {
 public:
  explicit TReportTStl(TMultiViewMain* container = nullptr, const VIEW_ATTR_15* attr = nullptr,
                       MVCDATA_16* paneData = nullptr, ViewHistory* history = nullptr,
                       PaneNode* node = nullptr);
  ~TReportTStl() override;

  // ---- View protocol and messages (option_board.cpp) ----
  void WndProc(TMessage& Message) override;
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override;
  void Print() override;
  void AfterCreate() override;
  void ApplySkin() override;
  void CollectSubscription(EArray<STKMS>* subscription) override;
  void UpdateHotkeyText() override;
  void PublishInstrument() override;
  void ResetCycleButtons() override;
  void ApplyViewAttr();
  void FormClose(TObject* Sender, TCloseAction& Action);

  void FillUnderlyingList();
  void LoadSeries();
  void RefreshAll();
  void RepaintRowSide(int row, int side);
  bool IsFlashing(BLKSTKPTR& item);
  bool IsCellFlashing(int columnId, BLKSTKPTR& item);
  void Timer1Timer(TObject* Sender);

  // The row's key and record for grid row r (1-based); null outside.
  TStlStk* RowAt(int r);
  // The instrument of a row side; invalid when the side is empty.
  STKPTR SideOption(int r, int side);

  // ---- Sorting, selection and the paging list (option_board_sort.cpp) ----
  // Sorts by the pending sort, or asks the server for a ranking that LoadRankFile applies.
  void SortByColumn();
  // keys and values move together; equal values never swap.
  static void SortRowKeys(StrikeKey* keys, double* values, int n, bool descending);
  static void ShakerSortRowKeys(StrikeKey* keys, double* values, int n, bool descending);
  // By market index, type index and code text of the instrument records; a record without one
  // stops the sort where it stands.
  static void SortByCode(StrikeKey* keys, BLKSTKPTR* records, int n, bool descending);
  // Makes the pending sort the applied one and selects the row again.
  void ApplySort();
  // The server's ranking reply of the pending sort.
  void LoadRankFile(const char* path);
  // The board's options in display order (call before put); index: the view's instrument in it.
  PagingList* BuildStockList(int& index);
  void OpenChart(const STKPTR& stk);
  // Makes grid row r (1 = first data row) the selected, enlarged row.
  void SelectRow(TMsgDrawGrid* grid, int r, bool scroll);
  void SetCurrentOption(TMsgDrawGrid* grid, int r);
  void RepaintRow(int r);
  void RequestResubscribe();
  int GridMayTakeFocus() const { return MayTakeFocus; }
  // Posts the chart requests of OpenChart: a record of its own for each (test seam).
  static VIEW_ATTR_15& NextChartRecord();

  // ---- Column table, layout and input (option_board_input.cpp) ----
  void LoadColumnTable();
  void ExchangeColumnTable(int flag);
  void LayoutGrids();
  void ClampScroll();
  void MoveColumn(int from, int to);
  void OnGridDblClick(TMsgDrawGrid* grid, int side);
  void DrawGrid1KeyDown(TObject* Sender, WORD& key, TShiftState shift);
  void DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool* handled);
  void DrawGrid1ColWidthsChanged(TObject* Sender);
  void DrawGrid1Painted(TObject* Sender);
  void XPComboBox2Change(TObject* Sender);
  void XPComboBox1Change(TObject* Sender);
  void FormDblClick(TObject* Sender);
  void FormResize(TObject* Sender);
  // The natural pixel width of column i by the width rule.
  int NaturalColumnWidth(int i);

  // ---- Scrolling and popup commands (option_board_input.cpp) ----
  void SetLeftColumn(int col);
  void SetTopRow(int row);
  void SyncVertScrollBar();
  void SyncHorzScrollBar();
  void ScrollBar1Scroll(TObject* Sender, TScrollCode code, int& pos);
  void ScrollBar2Scroll(TObject* Sender, TScrollCode code, int& pos);
  void PopupMenu1Popup(TObject* Sender);
  void AddToBlock(int blockId);
  void N8Click(TObject* Sender);
  void N10Click(TObject* Sender);
  void O1Click(TObject* Sender);

  // ---- Painting and printing (option_board_paint.cpp) ----
  void AutoSizeColumns();
  void DrawHeaderCell(const RECT& rect, int column, TMsgDrawGrid* grid);
  void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void DrawMidGrid1DrawCell(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State);
  void PaintUnderlyingHeader();
  // The band drawn into a device context (the window's, or a test's).
  void PaintHeaderBand(HDC dc);

  TMsgDrawGrid* DrawGrid1 = nullptr;
  TMsgDrawGrid* DrawGrid2 = nullptr;
  TMsgDrawGrid* DrawMidGrid1 = nullptr;
  TXPComboBox* XPComboBox2 = nullptr;
  TXPComboBox* XPComboBox1 = nullptr;
  TScrollBar* ScrollBar1 = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TScrollBar* ScrollBar2 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TTimer* Timer1 = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TMenuItem *N6 = nullptr, *A1 = nullptr, *N8 = nullptr, *NSync = nullptr;
  // Shows the alert editor; its modal result.
  std::function<int(TModifyAlert&)> runAlertEditor;

  std::map<StrikeKey, TStlStk> RowMap;
  std::vector<StrikeKey> RowOrder;
  // One value per row while a sort runs.
  std::vector<double> SortKeys;
  int RequestId = 0;
  int PendingSortColumn = 0;
  int PendingSortSide = 2;
  uint8_t PendingSortDescending = 0;
  int SortReason = 0;
  BLKSTKPTR UnderlyingItem{};
  int SelectedRow = -1;
  uint16_t FlashClock = 0;
  uint8_t ShowGridLines = 0;
  int InvertDisplay = 0;
  int HeaderHeight = 40;
  int StrikeColumnWidth = 0;
  int HScrollPos = 0;
  int MayTakeFocus = 1;
  // A sort selects the row of the view's instrument again: the order entry is not told again.
  bool Reselecting = false;
  uint8_t Created = 0;
  uint32_t SeriesExpiry = 0;
  HFONT TextFont = nullptr, NumberFont = nullptr, TitleFont = nullptr, BigNumberFont = nullptr;

 private:
  void BuildPopupMenu();
  void DeleteFonts();
  void CreateFonts();
  void SelectItem(TComboBox* box, const std::string& text);
  void ReleaseBoard();
  HWND hookedBar_ = nullptr;
  bool released_ = false;
};

// The sort value of a ranking reply record of column c for the option; false leaves the row's
// missing marker. base: the two index records' changes (column 14).
bool TStlRankValue(int c, const STKPTR& option, const BYTE* record, const double base[2], double& out);

// Installs the T-board as the page's view of type 0x2006.
void RegisterOptionBoardView();
