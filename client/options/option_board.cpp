/*
 * Shows an option series as a board with calls in DrawGrid1 (side 0), puts in DrawGrid2 (side 1),
 * the strike grid between them and the underlying in a header (side 2). AfterCreate fills the two
 * lists, LoadSeries turns the chosen series into RowMap and RowOrder, and the grids are then laid
 * out and sorted. Grid row r stands for RowOrder[r - 1], which is the key into RowMap. OnNotify
 * stamps incoming quotes with change flags and the flash clock and repaints just the side
 * concerned, and Timer1Timer repaints it again when the flash ends. ReleaseBoard undoes the scroll
 * bar hook and frees the fonts.
 */
#include "client/options/option_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/board/board_model.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/report.h"
#include "client/board/stk_drag.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/main_form_port.h"
#include "client/board/board_hooks.h"
#include "client/pages/pane_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

namespace {

// Keys count from 1: key 17 reads ColorTable[16], and key 0 would read before the table.
COLORREF BoardColor(int key) { return ColorTable[key - 1]; }

// Null when the registry yields no options calculator, so each caller tests the result before
// using it.
const OptionsCalculator* Calc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

// The item is value-initialised first, so its sequence number and flash fields do not start with
// leftovers.
BLKSTKPTR ItemOf(const STKPTR& p) {
  BLKSTKPTR b{};
  b.market = p.market;
  b.kind = p.kind;
  b.code = p.code;
  return b;
}

// The kind is left out: market and code alone identify an instrument here.
bool SameInstrument(const BLKSTKPTR& b, const STKPTR& p) { return b.market == p.market && b.code == p.code; }

// Searches the whole set before adding, so an instrument shown in several places is counted and
// requested once.
void AddOnce(EArray<STKMS>* set, const STKMS& stk) {
  for (int i = set->GetCount() - 1; i >= 0; --i)
    if (set->GetAt(i) == stk) return;
  set->Add(stk);
}

TChildView* MakeOptionBoard(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                            ViewHistory* history, PaneNode* node, int) {
  return new TReportTStl(container, attr, paneData, history, node);
}

// A side or strike grid: one wheel notch is one Up or Down key, so that it moves the selection
// through the key handler rather than the grid's own current cell.
class TOptionGrid : public TMsgDrawGrid {
 public:
  using TMsgDrawGrid::TMsgDrawGrid;
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_MOUSEWHEEL) {
      // Only the sign of the wheel delta is used, and a negative one moves down. The key is posted
      // to the grid's own window, so it arrives through the message queue like a typed one.
      PostMessageA(Handle(), WM_KEYDOWN, GET_WHEEL_DELTA_WPARAM(m.WParam) < 0 ? VK_DOWN : VK_UP, 0);
      m.Result = 0;
      return;
    }
    TMsgDrawGrid::WndProc(m);
  }
};

// The board's hook of its vertical scroll bar, by window.
EMap<HWND, WNDPROC>* OptionBarMap = nullptr;

// BoardScrollHeld is 1 from the press of the button until another window takes the capture, whose
// handle comes in lParam. The main window is then asked to subscribe again, as other rows may now
// be visible. Both messages still go on to the replaced procedure, which does the actual
// scrolling.
LRESULT CALLBACK OptionScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) BoardScrollHeld = 1;
  if (message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != hwnd) {
    BoardScrollHeld = 0;
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
  }
  WNDPROC replaced = nullptr;
  if (!OptionBarMap || !OptionBarMap->Lookup(hwnd, replaced) || !replaced) return 0;
  return CallWindowProcA(replaced, hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterOptionBoardView() { RegisterViewFactory(kViewOptionBoard, &MakeOptionBoard); }

// ---- Chain and flash clock -------------------------------------------------------------------

std::map<StrikeKey, TStlStk> BuildStrikeRows(const std::vector<ChainOption>& series) {
  // A row is keyed by strike and by how many options of the same side that strike already had. For
  // a call, a put and a second call, all at 3000, row (3000, 0) gets the first call and the put,
  // and row (3000, 1) gets the second call with no put. Each row therefore holds at least one
  // option.
  std::map<StrikeKey, TStlStk> rows;
  // How many calls and puts each strike holds so far.
  std::map<int, std::pair<int, int>> placed;
  uint16_t seq = 0;
  for (const ChainOption& o : series) {
    // An option that is neither call nor put gets no row and uses up no sequence number.
    if (o.callPut == 0) continue;
    auto& counts = placed[o.strike];
    int& n = o.callPut < 0 ? counts.first : counts.second;
    TStlStk& row = rows[StrikeKey{o.strike, n++}];
    BLKSTKPTR& side = o.callPut < 0 ? row.call : row.put;
    side = ItemOf(o.option);
    // Numbers follow the order of the series, not the strike order of the map.
    side.seq = seq++;
    (o.callPut < 0 ? row.hasCall : row.hasPut) = 1;
  }
  return rows;
}

STKPTR OptionOf(const BLKSTKPTR& item) {
  return STKPTR(static_cast<uint8_t>(item.market), item.kind, item.code);
}

// This is more than a test: once the flash is older than kFlashLastAge, all change flags of the
// item are cleared. Later calls for its other columns then fail at the flag test in
// IsCellFlashing.
bool TReportTStl::IsFlashing(BLKSTKPTR& item) {
  if (FlashAge(FlashClock, item.flashTime) <= kFlashLastAge) return true;
  item.changeFlags = 0;
  return false;
}

bool TReportTStl::IsCellFlashing(int columnId, BLKSTKPTR& item) {
  const uint32_t bit = FlashBitOfColumn(columnId);
  // The column's own bit is tested first, so a column without a flash bit, or whose value did not
  // change, never reaches the clearing in IsFlashing.
  return bit && (item.changeFlags & bit) && IsFlashing(item);
}

// ---- Construction ---------------------------------------------------------------------------

TReportTStl::TReportTStl(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                         ViewHistory* history, PaneNode* node)
    : TChildView(container, node, history, paneData, attr) {
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(kViewOptionBoard), &Attr);
  }
  // Set whether the attributes were passed in or are defaults, and the font step is then held
  // between 1 and 10, so stored values outside that range cannot reach the font creation.
  Attr.viewType = kViewOptionBoard;
  if (Attr.fontStep < 1) Attr.fontStep = 1;
  if (Attr.fontStep > 10) Attr.fontStep = 10;

  SetColor(static_cast<TColor>(BoardColor(17)));
  auto makeGrid = [this]() {
    auto* g = new TOptionGrid(this);
    g->SetParent(this);
    g->SetDefaultDrawing(false);
    g->SetBorderStyle(bsNone);
    g->SetScrollBars(ssNone);
    g->SetGridLineWidth(0);
    g->SetFixedCols(0);
    g->SetRowCount(1);
    g->SetFixedRows(0);
    g->SetColor(clBlack);
    g->SetOptions(TGridOptions{goColSizing, goColMoving, goRowSelect});
    g->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyDown(s, k, sh); };
    g->OnLButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonDown(s, x, y, h); };
    g->OnKeyPress = [](TObject*, char& key) {
      // A key the wizard takes is zeroed so that the grid does not handle it as well.
      if (RunKeyboardWizard(key)) key = 0;
    };
    return g;
  };
  DrawGrid1 = makeGrid();
  DrawGrid2 = makeGrid();
  DrawMidGrid1 = makeGrid();
  SetActiveControl(DrawGrid1);  // the board's keys, until another grid is clicked
  // Replaces the options from makeGrid: the single strike column can be neither resized nor moved.
  DrawMidGrid1->SetOptions(TGridOptions{goRowSelect});
  DrawMidGrid1->SetColCount(1);
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
    g->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
      DrawGrid1DrawCell(s, c, r, rect, st);
    };
    g->OnColumnMoved = [this](TObject*, int f, int t) { MoveColumn(f, t); };
    g->OnColWidthsChanged = [this](TObject* s) { DrawGrid1ColWidthsChanged(s); };
  }
  DrawMidGrid1->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawMidGrid1DrawCell(s, c, r, rect, st);
  };
  DrawGrid1->OnPainted = [this](TObject* s) { DrawGrid1Painted(s); };
  DrawGrid1->OnDblClick = [this](TObject*) { OnGridDblClick(DrawGrid1, 0); };
  DrawGrid2->OnDblClick = [this](TObject*) { OnGridDblClick(DrawGrid2, 1); };
  DrawMidGrid1->OnDblClick = [this](TObject*) { OnGridDblClick(DrawMidGrid1, 2); };

  XPComboBox2 = new TXPComboBox(this);
  XPComboBox2->SetParent(this);
  XPComboBox2->SetStyle(csDropDownList);
  XPComboBox2->SetWidth(90);
  XPComboBox2->OnChange = [this](TObject* s) { XPComboBox2Change(s); };
  XPComboBox2->OnExit = [this](TObject*) { MayTakeFocus = 1; };
  XPComboBox1 = new TXPComboBox(this);
  XPComboBox1->SetParent(this);
  XPComboBox1->SetStyle(csDropDownList);
  XPComboBox1->SetWidth(110);
  XPComboBox1->OnChange = [this](TObject* s) { XPComboBox1Change(s); };
  XPComboBox1->OnExit = [this](TObject*) { MayTakeFocus = 1; };

  ScrollBar1 = new TScrollBar(this);
  ScrollBar1->SetParent(this);
  ScrollBar1->SetKind(sbHorizontal);
  ScrollBar1->SetVisible(false);
  ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& pos) { ScrollBar1Scroll(s, c, pos); };
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetWidth(17);
  Panel1->SetVisible(false);
  Panel2 = new TPanel(this);
  Panel2->SetParent(Panel1);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetHeight(17);
  Panel2->SetAlign(alTop);
  ScrollBar2 = new TScrollBar(this);
  ScrollBar2->SetParent(Panel1);
  ScrollBar2->SetKind(sbVertical);
  ScrollBar2->SetAlign(alClient);
  ScrollBar2->SetLargeChange(100);
  ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& pos) { ScrollBar2Scroll(s, c, pos); };

  BuildPopupMenu();
  Timer1 = new TTimer(this);
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  OnDblClick = [this](TObject* s) { FormDblClick(s); };
  OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
  OnResize = [this](TObject* s) {
    TMultiViewChild::FormResize(s);
    FormResize(s);
  };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  RowMap.clear();
  RowOrder.clear();
  RequestId = 0;
  PendingSortColumn = 0;
  PendingSortSide = 2;
  PendingSortDescending = 0;
  SortReason = 0;
  SeriesExpiry = 0;
  FlashClock = 0;
  SortDescending = 0;
  // The scroll bar tells the main window when the user lets it go.
  if (PaneWindow()) {
    // The map is shared by all boards; each one adds the bar it hooked and later removes only that
    // entry.
    if (!OptionBarMap) OptionBarMap = new EMap<HWND, WNDPROC>(10);
    HWND bar = ScrollBar2->Handle();
    const auto replaced = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OptionScrollBarProc)));
    (*OptionBarMap)[bar] = replaced;
    // Remembered so that ReleaseBoard can unhook this very window without asking the control for
    // its handle again.
    hookedBar_ = bar;
  }
  LoadColumnTable();
  ShowGridLines = MainForm() ? MainForm()->QuoteGridLines() : BoardGridLinesChecked;
  InvertDisplay = ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "InvertDisplay", 0);
  Created = 0;
  HeaderHeight = 40;
  StrikeColumnWidth = 0;
  HScrollPos = 0;
  SelectedRow = -1;
  MayTakeFocus = 1;
  // Comes after the fields above because it reads SelectedRow and lays out the grids; with -1 no
  // row is given the enlarged height.
  ApplySkin();
  UpdateHotkeyText();
}

TReportTStl::~TReportTStl() { ReleaseBoard(); }

// Reached from both FormClose and the destructor; released_ turns the second call into a no-op.
// The timer is stopped first because its handler walks the rows that are cleared at the end.
void TReportTStl::ReleaseBoard() {
  if (released_) return;
  released_ = true;
  if (Timer1) Timer1->SetEnabled(false);
  if (hookedBar_ && OptionBarMap) {
    WNDPROC replaced = nullptr;
    // The old procedure is put back only if the bar's window still exists. The entry goes in
    // either case, so a later window with the same handle value cannot pick up a stale procedure.
    if (OptionBarMap->Lookup(hookedBar_, replaced) && IsWindow(hookedBar_))
      SetWindowLongPtrA(hookedBar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
    OptionBarMap->RemoveKey(hookedBar_);
  }
  hookedBar_ = nullptr;
  SortKeys.clear();
  DeleteFonts();
  RowOrder.clear();
  RowMap.clear();
}

void TReportTStl::FormClose(TObject* Sender, TCloseAction& Action) {
  ReleaseBoard();
  TMultiViewChild::FormClose(Sender, Action);
  // Set after the base handler so that its choice of action cannot replace this one; caFree has
  // the form destroyed once it is closed.
  Action = caFree;
}

// ---- Fonts and skin -------------------------------------------------------------------------

void TReportTStl::DeleteFonts() {
  // Each handle is nulled after deletion, which lets CreateFonts call this before every rebuild
  // and ReleaseBoard call it once more at the end.
  for (HFONT* f : {&TextFont, &NumberFont, &TitleFont, &BigNumberFont}) {
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
}

void TReportTStl::CreateFonts() {
  DeleteFonts();
  const BoardFonts fonts = MakeBoardFonts(Attr.fontStep, 16);
  TextFont = fonts.text;
  BigNumberFont = fonts.zoom;
  NumberFont = fonts.number;
  TitleFont = fonts.title;
  if (BoardZoomSetting > 0) {
    // Measuring must not create the window as a side effect; with a null handle GetDC gives the
    // screen's context instead.
    HWND window = HandleAllocated() ? Handle() : nullptr;
    HDC dc = GetDC(window);
    int m = std::max(MeasureBoardText(dc, TextFont, "字").cy, MeasureBoardText(dc, TitleFont, "字").cy);
    m = std::max(m, MeasureBoardText(dc, NumberFont, "8").cy);
    const int zoomed = MeasureBoardText(dc, BigNumberFont, "8").cy;
    // Scales the selected row to the zoomed digits plus 8 pixels, relative to the tallest normal
    // text plus 6. With heights 28 and 16 that is 36 / 22, about 1.64; with 10 and 16 it is 18 /
    // 22, which is raised to 1, so the selected row is never lower than the others.
    const float factor = static_cast<float>(zoomed + 8) / static_cast<float>(m + 6);
    ReleaseDC(window, dc);
    BoardRowScale = factor < 1.0f ? 1.0f : factor;
  } else {
    BoardRowScale = 1.0f;
  }
}

void TReportTStl::ApplySkin() {
  CreateFonts();
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
    g->SetFixedColor(static_cast<TColor>(BoardColor(34)));
    g->SetColor(static_cast<TColor>(BoardColor(17)));
    g->Canvas()->Pen()->SetColor(static_cast<TColor>(BoardColor(26)));
    if (SelectedRow > 0 && SelectedRow < g->RowCount())
      g->SetRowHeights(SelectedRow, static_cast<int>(g->DefaultRowHeight() * BoardRowScale));
  }
  Panel1->SetColor(static_cast<TColor>(BoardColor(17)));
  Panel2->SetColor(static_cast<TColor>(BoardColor(17)));
  if (TMVCmdBox* box = CommandBox()) {
    box->UpdateColors();
    box->Redraw();
  }
  LayoutGrids();
  RefreshAll();
}

void TReportTStl::ApplyViewAttr() { Attr.LoadProperty(); }

// ---- Messages and notifications --------------------------------------------------------------

void TReportTStl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      // The base paints first; drawn before it, the header could be painted over.
      TMultiViewChild::WndProc(Message);
      PaintUnderlyingHeader();
      return;
    case UM_RANK_FILE_READY: {
      char folder[MAX_PATH];
      const DWORD n = GetTempPathA(sizeof folder, folder);
      // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; the
      // upper bound rejects the latter too and leaves room for the number and extension. A low
      // word of 5 names "5.tmp" in that folder. The file is deleted whether or not it was read, so
      // outdated answers do not pile up.
      if (n > 0 && n <= 240) {
        char path[MAX_PATH + 16];
        std::snprintf(path, sizeof path, "%s%d.tmp", folder, static_cast<int>(Message.WParam & 0xFFFF));
        // An answer to an older request goes unread.
        if (static_cast<int32_t>(Message.LParam) == RequestId) LoadRankFile(path);
        DeleteFileA(path);
      }
      Message.Result = 0;
      return;
    }
    case UM_BOARD_SORT:
      Attr.sortColumn = static_cast<uint32_t>(Message.WParam);
      Message.Result = 0;
      return;
    case UM_DROP_INSTRUMENTS:
      Activate();
      Message.Result = 0;
      return;
    default:
      break;
  }
  TMultiViewChild::WndProc(Message);
}

int TReportTStl::OnNotify(int code, STKPTR stk, int param, intptr_t extra) {
  switch (code) {
    // extra carries the change flags. With 0 the matching side is repainted, but its flags and
    // flash time stay as they were.
    case kNotifyQuote: {
      int row = -1, side = -1;
      const int top = DrawGrid1->TopRow();
      const int last = top + DrawGrid1->VisibleRowCount();
      // Row 0 holds no option, so the search starts at 1 even when the grid shows its top. Only
      // visible rows are searched, and the first match ends the loop.
      for (int r = std::max(top, 1); r <= last && r <= static_cast<int>(RowOrder.size()); ++r) {
        TStlStk* s = RowAt(r);
        if (!s) continue;
        BLKSTKPTR* hit = nullptr;
        if (s->hasCall && SameInstrument(s->call, stk)) {
          hit = &s->call;
          side = 0;
        } else if (s->hasPut && SameInstrument(s->put, stk)) {
          hit = &s->put;
          side = 1;
        }
        if (!hit) continue;
        row = r;
        if (extra != 0) {
          hit->changeFlags = static_cast<uint32_t>(extra);
          hit->flashTime = FlashClock;
        }
        break;
      }
      // A match with the underlying overrides any row found above: side 2 sends the repaint to the
      // header. With bit 0 set the whole board is refreshed instead, and the single repaint below
      // is skipped.
      if (SameInstrument(UnderlyingItem, stk)) {
        if (extra != 0) {
          UnderlyingItem.changeFlags = static_cast<uint32_t>(extra);
          UnderlyingItem.flashTime = FlashClock;
        }
        if (extra & 1) {
          RefreshAll();
          break;
        }
        side = 2;
      }
      if (extra & 0x10000) {
        PackedTime expiry = 0;
        const OptionsCalculator* calc = Calc();
        // The low 11 bits are dropped from both values, so a difference there alone does not
        // repaint: 0x1800 and 0x1FFF both give 3.
        if (calc && calc->GetExpiryDate(stk, expiry) && expiry != 0 && (expiry >> 11) != (SeriesExpiry >> 11))
          PaintUnderlyingHeader();
      }
      if (row > 0 || side == 2) RepaintRowSide(row, side);
      break;
    }
    case kNotifySecondTick:
      if (param == 1) {
        // Any reason other than 0 keeps LoadSeries from setting the two lists anew. The pending
        // values are copies of the current sort, so the rows are ordered again by the same column,
        // side and direction.
        SortReason = 3;
        PendingSortSide = SortSide;
        PendingSortColumn = SortColumn;
        PendingSortDescending = SortDescending;
        SortByColumn();
      }
      break;
    case kNotifyBlockChanged: {
      const TMarketData* market = GetMarketData(param & 0xFF);
      if (!market || market->Info.marketKind != 1) break;
      const OptionsCalculator* calc = Calc();
      if (calc && XPComboBox2->ItemIndex() >= 0 && XPComboBox1->ItemIndex() >= 0) {
        const auto series = calc->GetSeries(XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex()).c_str(),
                                            XPComboBox1->Items()->Strings(XPComboBox1->ItemIndex()).c_str());
        // The current instrument survives while the series still lists it; otherwise the first
        // option takes its place, and an empty series leaves the 255, 255, 65535 placeholder.
        if (series.empty()) {
          Attr.stk = STKPTR(255, 255, 65535);
          Attr.stk.market = 255;
        } else if (std::none_of(series.begin(), series.end(), [this](const STKPTR& p) {
                     return p.market == Attr.stk.market && p.code == Attr.stk.code;
                   })) {
          Attr.stk = series.front();
        }
      }
      AfterCreate();
      break;
    }
    case kNotifyZoom: {
      // The fonts come before the layout because CreateFonts also renews BoardRowScale, on which
      // the selected row's height depends.
      if (!StepFontZoom(Attr.fontStep, param)) break;
      CreateFonts();
      LayoutGrids();
      RefreshAll();
      break;
    }
    default:
      break;
  }
  return 1;
}

void TReportTStl::Timer1Timer(TObject*) {
  // The clock runs on even without rows, because the underlying's flash is timed by it as well.
  FlashClock = NextFlashTick(FlashClock);
  if (RowOrder.empty()) return;
  const int top = DrawGrid1->TopRow();
  const int last = top + DrawGrid1->VisibleRowCount();
  for (int r = std::max(top, 1); r <= last && r <= static_cast<int>(RowOrder.size()); ++r) {
    TStlStk* s = RowAt(r);
    if (!s) continue;
    // IsFlashing clears the flags when it first returns false, so the flags test stops further
    // repaints: an expired side is drawn once without its flash and then left alone.
    if (s->call.changeFlags && !IsFlashing(s->call)) RepaintRowSide(r, 0);
    if (s->put.changeFlags && !IsFlashing(s->put)) RepaintRowSide(r, 1);
  }
}

// Row 1 is RowOrder[0]; row 0 and rows past the end give null. The pointer leads into RowMap and
// is invalid once LoadSeries replaces the map.
TStlStk* TReportTStl::RowAt(int r) {
  if (r < 1 || r > static_cast<int>(RowOrder.size())) return nullptr;
  auto it = RowMap.find(RowOrder[r - 1]);
  return it == RowMap.end() ? nullptr : &it->second;
}

STKPTR TReportTStl::SideOption(int r, int side) {
  const TStlStk* s = RowAt(r);
  if (!s) return STKPTR();
  if (side == 0 && s->hasCall) return OptionOf(s->call);
  if (side == 1 && s->hasPut) return OptionOf(s->put);
  return STKPTR();
}

// ---- Series ---------------------------------------------------------------------------------

void TReportTStl::FillUnderlyingList() {
  const OptionsCalculator* calc = Calc();
  if (!calc) return;
  const auto list = calc->GetUnderlyingList();
  // An empty answer keeps the names already in the list.
  if (list.empty()) return;
  XPComboBox2->Items()->Clear();
  for (const std::string& key : list) XPComboBox2->Items()->Add(key.c_str());
  XPComboBox2->SetItemIndex(0);
}

void TReportTStl::SelectItem(TComboBox* box, const std::string& text) {
  // A text that is not in the list gives index -1, which clears the selection; LoadSeries then
  // stops before touching the rows.
  box->SetItemIndex(box->Items()->IndexOf(text.c_str()));
}

void TReportTStl::LoadSeries() {
  const OptionsCalculator* calc = Calc();
  if (!calc) return;
  // Only a first show on an option of a shown series keeps the current instrument.
  bool kept = false;
  // With reason 0 the lists are set from Attr.stk; with any other reason the user's present choice
  // in them is used.
  if (SortReason == 0) {
    const auto options = calc->GetOptionsOfUnderlying(Attr.stk);
    // When the instrument has options of its own, the first of them decides which series is shown.
    if (!options.empty()) Attr.stk = options.front();
    const std::string key = calc->GetOptionName(Attr.stk);
    const size_t bar = key.find('|');
    auto fillExpiries = [&](const std::string& underlying) {
      XPComboBox1->Items()->Clear();
      for (const std::string& e : calc->GetExpiryList(underlying)) XPComboBox1->Items()->Add(e.c_str());
    };
    // The name is split at the bar: "A|B" selects underlying "A" and expiry "B". Without a bar, or
    // with nothing before it, the first entry of each list is taken, and kept stays false.
    if (bar == std::string::npos || bar == 0) {
      XPComboBox2->SetItemIndex(XPComboBox2->Items()->Count() > 0 ? 0 : -1);
      fillExpiries(XPComboBox2->Items()->Count() > 0 ? XPComboBox2->Items()->Strings(0).c_str() : "");
      XPComboBox1->SetItemIndex(XPComboBox1->Items()->Count() > 0 ? 0 : -1);
    } else {
      SelectItem(XPComboBox2, key.substr(0, bar));
      fillExpiries(XPComboBox2->ItemIndex() >= 0 ? XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex()).c_str()
                                                 : "");
      SelectItem(XPComboBox1, key.substr(bar + 1));
      kept = true;
    }
  }
  if (XPComboBox2->ItemIndex() < 0 || XPComboBox1->ItemIndex() < 0) return;
  const std::string underlying = XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex()).c_str();
  const std::string expiry = XPComboBox1->Items()->Strings(XPComboBox1->ItemIndex()).c_str();
  const auto series = calc->GetSeries(underlying, expiry);
  const STKINFO* record = calc->FindOption(underlying, expiry);
  // Leaves before RowMap is replaced, so the rows of the previous series stay in place.
  if (!record) return;
  UnderlyingItem.market = record->market;
  UnderlyingItem.kind = record->typeIndex;
  UnderlyingItem.code = record->codeIndex;
  XPComboBox2->Tag = XPComboBox2->ItemIndex();
  XPComboBox1->Tag = XPComboBox1->ItemIndex();
  std::vector<ChainOption> chain;
  chain.reserve(series.size());
  for (const STKPTR& o : series) chain.push_back({o, calc->GetCallPut(o), calc->GetStrikePrice(o)});
  RowMap = BuildStrikeRows(chain);
  RowOrder.clear();
  if (RowMap.empty()) return;
  // Walking the map gives the rows in key order, which is the order shown until a sort changes
  // RowOrder. Both containers must be rebuilt together, since RowAt looks up one through the
  // other.
  for (const auto& [key, row] : RowMap) RowOrder.push_back(key);
  if (!kept) {
    const TStlStk& first = RowMap.begin()->second;
    // Every row has a call or a put, so one of the two is there to take.
    Attr.stk = OptionOf(first.hasCall ? first.call : first.put);
  }
}

// ---- First show, refresh and subscription ----------------------------------------------------

void TReportTStl::AfterCreate() {
  Created = 1;
  SortReason = 0;
  PendingSortSide = SortSide;
  PendingSortColumn = SortColumn;
  PendingSortDescending = SortDescending;
  FillUnderlyingList();
  LoadSeries();
  LayoutGrids();
  SortByColumn();
}

void TReportTStl::RefreshAll() {
  SyncVertScrollBar();
  SyncHorzScrollBar();
  DrawGrid1->Invalidate();
  DrawGrid2->Invalidate();
  DrawMidGrid1->Invalidate();
  PaintUnderlyingHeader();
}

void TReportTStl::RepaintRowSide(int r, int side) {
  if (side == 2) {
    PaintUnderlyingHeader();
    return;
  }
  TMsgDrawGrid* grid = side == 0 ? DrawGrid1 : DrawGrid2;
  // A grid without a window is skipped, because asking for its handle would create one.
  if (!grid->HandleAllocated() || r < 1 || r >= grid->RowCount()) return;
  const int h = DrawGrid1->DefaultRowHeight();
  const float f = BoardRowScale;
  const int top = DrawGrid1->TopRow();
  const int fixed = DrawGrid1->FixedRows();
  int y, height;
  // Rows below a visible selected row are pushed down by its extra height. With h 20, scale 1.5,
  // top row 1, no fixed rows and row 3 selected, row 3 starts at 40 and is 30 high, row 4 starts
  // at 70 and row 5 at 90. The figures come from DrawGrid1 for both sides, so the two grids must
  // scroll and size their rows alike.
  if (SelectedRow < r && SelectedRow >= top) {
    y = (r + fixed - top) * h + static_cast<int>(h * (f - 1));
    height = h;
  } else {
    y = (r + fixed - top) * h;
    height = r == SelectedRow ? static_cast<int>(h * f) : h;
  }
  HDC dc = GetDC(grid->Handle());
  HDC saved = grid->Canvas()->Handle();
  // The canvas borrows this context so that cells can be drawn outside WM_PAINT. The old handle is
  // put back before the context is released, or the canvas would keep a dead one.
  grid->Canvas()->SetHandle(dc);
  const int width = ClientWidth();
  int x = 0;
  TGridDrawState state;
  if (r == grid->Row()) state = TGridDrawState{gdSelected};
  auto paint = [&](int c) {
    const int w = grid->ColWidths(c);
    DrawGrid1DrawCell(grid, c, r, TRect(x, y, x + w, y + height), state);
    x += w;
  };
  for (int c = 0; c < grid->FixedCols(); ++c) paint(c);
  const int last = grid->LeftCol() + grid->VisibleColCount();
  for (int c = grid->LeftCol(); c < last && c < grid->ColCount(); ++c) paint(c);
  // The visible count covers whole columns only, so a column cut off at the right edge is painted
  // separately when there is width left.
  if (last < grid->ColCount() && x < width) paint(last);
  grid->Canvas()->SetHandle(saved);
  ReleaseDC(grid->Handle(), dc);
}

void TReportTStl::CollectSubscription(EArray<STKMS>* subscription) {
  if (!subscription || RowOrder.empty()) return;
  // While another pane is zoomed this board adds nothing to the subscription.
  if (TMultiViewChild* zoomed = Container() ? Container()->ZoomedPane() : nullptr; zoomed && zoomed != this) return;
  // One row more than the map has entries, for row 0. Any other count means that the grid has not
  // been laid out for the present rows, and its top row and visible count would not fit them.
  if (DrawGrid1->RowCount() != static_cast<int>(RowMap.size()) + 1) return;
  const int top = DrawGrid1->TopRow();
  const int last = top + DrawGrid1->VisibleRowCount() - 1;
  auto add = [&](const BLKSTKPTR& b) {
    // Only what the login grants is asked for.
    if (HasMarketRight(b.market, b.kind)) AddOnce(subscription, STKMS(b.market, b.code));
  };
  // The limit is tested before each row rather than each option, so a row begun at 255 can still
  // add both its call and its put. From top row 5 with 10 visible rows, rows 5 to 14 are taken.
  for (int r = std::max(top, 1); r <= last && subscription->GetCount() < 256; ++r) {
    const TStlStk* s = RowAt(r);
    if (!s) break;
    if (s->hasCall) add(s->call);
    if (s->hasPut) add(s->put);
  }
  // The underlying stands in the header and has no row, so it is added separately, provided market
  // data holds a record for it.
  if (GetStkInfo(OptionOf(UnderlyingItem))) AddOnce(subscription, STKMS(UnderlyingItem.market, UnderlyingItem.code));
}

// ---- Captions and the main window ------------------------------------------------------------

void TReportTStl::UpdateHotkeyText() {
  SetCommonHotkeyCaptions(N6, A1, N8);
  TChildView::UpdateHotkeyText();
}

void TReportTStl::PublishInstrument() { CallHook(PaneHooksOf().setOrderContract, Attr.stk, true); }

void TReportTStl::ResetCycleButtons() { CallHook(BoardHooksOf().showBoardCycle); }
