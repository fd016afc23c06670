/*
 * Runs the quote board pane: a draw grid with one instrument per row, tabs that choose the block
 * shown, and scroll bars worked out by hand. TabsChange copies a block's members into Rows,
 * LayoutColumns takes the columns from the shared column tables, and OnNotify marks changed fields
 * and repaints their rows, which Timer1Timer repaints again when the flash ends. Grid row 0 is the
 * header and grid row r shows Rows[r - 1]. Data cells are first described as a CellLook and then
 * drawn, either for the grid's own paint or by PaintRowNow, which skips cells that look as they
 * did last time. The remembered looks must be dropped whenever the fonts change.
 */
#include "client/board/report.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "client/board/column_tables.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/quote_fields.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/util_data.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_batch.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "client/pages/pane_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

// Added to the height of the zoom font. At 0 or below the current row keeps the normal height, and
// from 1 on its bid and ask cells use the zoom font.
int BoardZoomSetting = 0;
// Height of the current row as a multiple of the default row height. It is shared by all boards,
// and MeasureRowScale sets it.
float BoardRowScale = 1.0f;
// A set of bits: 1 gives the current row its own background, 2 draws a frame around it, and 4
// fills prices that stand at their limit, in whichever row they are.
int SelectedRowStyle = 1;
TabSetColors BoardTabColors;
bool BoardGridLinesChecked = false;

namespace {

// Keys count from 1 and the table from 0, so BoardColor(47) is ColorTable[46]. A key must be at
// least 1.
COLORREF BoardColor(int key) { return ColorTable[key - 1]; }

// Returns the id of the chosen block, or -1 when the menu is closed without a choice. Only
// downloaded blocks are offered.
int PickFromMenu(HWND owner, const BLOCKGROUP* group, uint32_t checkedId, int x, int y) {
  HMENU menu = CreatePopupMenu();
  int items = 0;
  for (int i = 0; i < group->blockCount; ++i) {
    const BLOCKINFO* b = TBlockGroup::GetBlock(group->blockIds[i]);
    if (!b || b->kind != kBlockDownloaded) continue;
    UINT flags = MF_STRING;
    if (b->blockId == checkedId) flags |= MF_CHECKED;
    // Counts the items shown rather than the group's entries, so skipped blocks leave no gaps: the
    // 17th item starts the second column.
    if (items > 0 && items % 16 == 0) flags |= MF_MENUBARBREAK;
    // Command 0 means no pick, so ids go in one above.
    AppendMenuA(menu, flags, b->blockId + 1u, b->name);
    ++items;
  }
  // TPM_RETURNCMD makes the call wait and return the command itself. A result of 1 is block 0, and
  // 0 means nothing was chosen.
  const int picked = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD, x, y, 0, owner, nullptr));
  DestroyMenu(menu);
  return picked > 0 ? picked - 1 : -1;
}

// The group a block belongs to, null when its group id names none.
const BLOCKGROUP* GroupOf(const BLOCKINFO* block) {
  for (int i = 0; i < BlockGroupCount; ++i)
    if (BlockGroupTable[i].groupId == block->groupId) return &BlockGroupTable[i];
  return nullptr;
}

// Gives null when there is no calculation centre or its calculator 1 is of another type. The
// option columns test for this and then keep their "---".
const OptionsCalculator* OptionCalculator() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

bool IsOptionRow(const BoardRow& row) {
  const TMarketData* market = row.market < MarketCount ? GetMarketData(row.market) : nullptr;
  const STKINFO* info = market ? GetStkInfo(RowInstrument(row)) : nullptr;
  return info && market->IsOptionType(info->typeIndex);
}

// An id outside the table, such as the -1 of a column without an entry, gives an empty title
// instead of reading past the array.
const char* FieldTitle(int id) { return id >= 0 && id < kQuoteFieldCount ? QuoteFieldTitles[id] : ""; }

COLORREF UpDown(int32_t value, int32_t reference) { return GetUpDownColor(value, reference); }

// Brushes of the last colours filled are kept: the board fills every cell with one of a few,
// and a brush made and deleted per fill costs more than the fill. GUI thread only.
void FillWith(HDC dc, const RECT& r, COLORREF c) {
  static struct {
    COLORREF colour;
    HBRUSH brush;
  } kept[8];
  static size_t next = 0;
  HBRUSH brush = nullptr;
  for (const auto& k : kept)
    if (k.brush && k.colour == c) brush = k.brush;
  if (!brush) {
    // The slots are replaced in turn, so a ninth colour drops the brush made longest ago, even if
    // it was used a moment before. FillRect takes the brush as an argument and never selects it,
    // so it can be deleted here.
    auto& k = kept[next++ % std::size(kept)];
    if (k.brush) DeleteObject(k.brush);
    k.colour = c;
    k.brush = brush = CreateSolidBrush(c);
  }
  FillRect(dc, &r, brush);
}

// The flag bits are 1 bold, 2 italic, 4 underline and 8 strikeout. Callers pass a negative height,
// which GDI reads as the height of the characters without the internal leading.
HFONT MakeBoardFont(const FontEntry& f, int height, const char* face) {
  return CreateFontA(height, 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0,
                     (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                     DEFAULT_QUALITY, FF_SWISS, face);
}

// The flashing colour of a price shown without inversion.
COLORREF FlashPriceColor(COLORREF c) {
  // Works on the colour and not on its key: whatever matches neither entry 21 nor entry 19 gets
  // entry 37. If both entries hold the same colour, the first test decides.
  if (c == BoardColor(21)) return BoardColor(38);
  if (c == BoardColor(19)) return BoardColor(36);
  return BoardColor(37);
}

TChildView* MakeBoard(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                      ViewHistory* history, PaneNode* node, int) {
  return new TReport(container, attr, paneData, history, node);
}

// snprintf's "%.*s" of a fixed-width field: up to its first zero, as much as fits.
void CopyField(char* text, size_t size, const char* field, size_t width) {
  // A field that is full has no terminator, so the search stops at its width. The size must be at
  // least 1, because the cut to size - 1 keeps one byte for the terminator.
  size_t n = strnlen(field, width);
  if (n + 1 > size) n = size - 1;
  std::memcpy(text, field, n);
  text[n] = '\0';
}

}  // namespace

// A function pointer, so the menu can be replaced by another way of choosing. A replacement must
// return a block id, or a negative number for no choice, which makes TabsChange refuse the change.
int (*BoardPickGroupBlock)(HWND, const BLOCKGROUP*, uint32_t, int, int) = &PickFromMenu;

void RegisterQuoteBoardView() {
  RegisterViewFactory(kViewQuoteBoard, &MakeBoard);
  InstallBoardInstrumentLink();
}

// ---- Construction ------------------------------------------------------------------------------

TReport::TReport(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                 ViewHistory* history, PaneNode* node)
    : TChildView(container, node, history, paneData, attr) {
  GoTopAfterSort = 0;
  if (attr) {
    Attr = *attr;
  } else {
    InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &Attr);
  }
  // Set after the copy, so that a board built from another view's attributes still carries its own
  // type.
  Attr.viewType = kViewQuoteBoard;
  Attr.LoadProperty();

  // What is stored with the pane overrides the attributes. Counts are cut to the size of the
  // arrays they are copied into.
  if (const MVCDATA_16* data = PaneData()) {
    Attr.tabCount = static_cast<int32_t>(data->tabCount > kBoardMaxTabs ? kBoardMaxTabs
                                                                        : data->tabCount);
    bool among = false;
    for (int i = 0; i < Attr.tabCount; ++i) {
      Attr.tabs[i] = data->tabs[i];
      // The tab entries are signed 16-bit and the block id is not, so without the cast an id above
      // 32767 would never match.
      among |= static_cast<uint16_t>(data->tabs[i]) == data->blockId;
    }
    // A stored block that is on none of the tabs gives way to the first tab: with tabs 3 and 7 and
    // block 5 the board opens block 3. Without tabs the stored block is kept.
    Attr.blockId = among || Attr.tabCount == 0 ? data->blockId
                                               : static_cast<uint16_t>(Attr.tabs[0]);
    Attr.columnCount = data->columnCount > kViewMaxColumns ? kViewMaxColumns : data->columnCount;
    std::memcpy(Attr.columns, data->columns, Attr.columnCount);
    Attr.sortColumn = data->sortColumn;
    Attr.fixedColumns = data->fixedColumns;
  }
  ChooseTabForInstrument(Attr.tabCount, Attr.tabs, Attr.blockId, Attr.stk);

  if (PaneData()) LoadColumnTables(*PaneData());
  // Allocated once for the largest block, so that tab changes and sorts never allocate.
  Rows = static_cast<BoardRow*>(HeapAllocGuarded(sizeof(BoardRow) * kBoardMaxRows));
  SortValues = static_cast<double*>(HeapAllocGuarded(sizeof(double) * kBoardMaxRows));
  FlashTick = 0;
  CurBlock = nullptr;
  RowCount = 0;
  TabCount = 0;
  CurTabIndex = 0;
  // The main window's setting wins, and the global one serves a board that runs without a main
  // window.
  ShowGridLines = MainForm() ? MainForm()->QuoteGridLines() : BoardGridLinesChecked;
  InvertDisplay =
      static_cast<uint32_t>(ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "InvertDisplay", 0));

  SetColor(static_cast<TColor>(BoardColor(17)));
  // The bottom panel holds the tabs and, at its right end, the horizontal bar. The panel on the
  // right holds the vertical bar below a 15 pixel strip. The grid takes what is left, and both
  // bars start hidden until the Update methods find something to scroll.
  ToolPanel = new TPanel(this);
  ToolPanel->SetParent(this);
  ToolPanel->SetBevelOuter(bvNone);
  ToolPanel->SetHeight(22);
  ToolPanel->SetAlign(alBottom);
  Panel1 = new TPanel(this);
  Panel1->SetParent(ToolPanel);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetWidth(60);
  Panel1->SetAlign(alRight);
  Panel1->SetVisible(false);
  ScrollBar1 = new TScrollBar(this);
  ScrollBar1->SetParent(Panel1);
  ScrollBar1->SetKind(sbHorizontal);
  ScrollBar1->SetAlign(alClient);
  Tabs = new TKorlanTabSet(this);
  Tabs->SetParent(ToolPanel);
  Tabs->SetAlign(alClient);
  Tabs->OnChange = [this](TObject* s, int i, bool& allow) { TabsChange(s, i, allow); };
  Tabs->OnDrawBackGround = [this](TObject* s, HDC dc, RECT* r) { TabsDrawBackGround(s, dc, r); };
  Tabs->OnDrawItem = [this](TObject* s, HDC dc, RECT* r, const AnsiString& c, bool sel, bool hot) {
    TabsDrawItem(s, dc, r, c, sel, hot);
  };
  Tabs->OnLButtonDown = [this](TObject* s, int i, int d) { return TabsLButtonDown(s, i, d); };
  Panel2 = new TPanel(this);
  Panel2->SetParent(this);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetWidth(17);
  Panel2->SetAlign(alRight);
  Panel2->SetVisible(false);
  Panel3 = new TPanel(this);
  Panel3->SetParent(Panel2);
  Panel3->SetBevelOuter(bvNone);
  Panel3->SetHeight(15);
  Panel3->SetAlign(alTop);
  ScrollBar2 = new TScrollBar(this);
  ScrollBar2->SetParent(Panel2);
  ScrollBar2->SetKind(sbVertical);
  ScrollBar2->SetAlign(alClient);
  DrawGrid1 = new TMsgDrawGrid(this);
  DrawGrid1->SetParent(this);
  DrawGrid1->SetAlign(alClient);
  // The grid draws nothing by itself and shows no scroll bars of its own: DrawGrid1DrawCell paints
  // every pixel, and the two separate bars are kept in step with the grid by UpdateVScrollBar and
  // UpdateHScrollBar.
  DrawGrid1->SetDefaultDrawing(false);
  DrawGrid1->SetBorderStyle(bsNone);
  DrawGrid1->SetScrollBars(ssNone);
  DrawGrid1->SetGridLineWidth(0);
  DrawGrid1->SetOptions(TGridOptions{goColSizing, goColMoving, goRowSelect});
  DrawGrid1->SetFixedCols(0);
  // Comes before SetFixedRows, because the grid insists on at least one row that is not fixed. For
  // the same reason the row count stays at 2 or more when a block is empty.
  DrawGrid1->SetRowCount(2);
  DrawGrid1->SetFixedRows(1);
  DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawGrid1DrawCell(s, c, r, rect, st);
  };
  DrawGrid1->OnColumnMoved = [this](TObject* s, int f, int t) { DrawGrid1ColumnMoved(s, f, t); };
  DrawGrid1->OnTopLeftChanged = [this](TObject* s) { DrawGrid1TopLeftChanged(s); };
  ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& pos) { ScrollBar2Scroll(s, c, pos); };
  ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& pos) { ScrollBar1Scroll(s, c, pos); };
  DrawGrid1->OnKeyDown2 = [this](TObject* s, WPARAM k, bool* h) { DrawGrid1KeyDown2(s, k, h); };
  DrawGrid1->OnKeyUp2 = [this](TObject* s, WPARAM k, bool* h) { DrawGrid1KeyUp2(s, k, h); };
  DrawGrid1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyDown(s, k, sh); };
  DrawGrid1->OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyUp(s, k, sh); };
  SetActiveControl(DrawGrid1);  // the board's keys are the grid's
  DrawGrid1->OnLButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonDown(s, x, y, h); };
  DrawGrid1->OnLButtonUp = [this](TObject* s, int x, int y, bool* h) { DrawGrid1LButtonUp(s, x, y, h); };
  DrawGrid1->OnRButtonDown = [this](TObject* s, int x, int y, bool* h) { DrawGrid1RButtonDown(s, x, y, h); };
  DrawGrid1->OnRButtonUp = [this](TObject* s, int x, int y, bool* h) { DrawGrid1RButtonUp(s, x, y, h); };
  DrawGrid1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { DrawGrid1MouseMove(s, sh, x, y); };
  DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
  // A typed character opens the keyboard wizard.
  DrawGrid1->OnKeyPress = [](TObject*, char& key) {
    // A key set to 0 counts as used up, so the grid does not handle the character as well.
    if (RunKeyboardWizard(key)) key = 0;
  };
  TCustomForm::OnActivate = [this](TObject* s) { FormActivate(s); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
  Tabs->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TabsMouseDown(s, b, sh, x, y); };
  // The base class lays the pane out first, since the bars are computed from the grid's new client
  // size.
  OnResize = [this](TObject* s) {
    TMultiViewChild::FormResize(s);
    UpdateVScrollBar();
    UpdateHScrollBar();
  };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // The scroll bar tells the main window when the user lets it go.
  if (PaneWindow()) {
    InitBoardUnit();
    // The procedure that was replaced is stored under the bar's handle, where BoardScrollBarProc
    // looks it up to pass messages on. Without the entry the bar would get none of its messages.
    HWND bar = ScrollBar2->Handle();
    const auto replaced = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoardScrollBarProc)));
    (*BoardSubclassMap)[bar] = replaced;
    hookedBar_ = bar;
  }
  // Drives the flashing: each tick moves FlashTick on by one step, ten times a second.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  // Kept aside because LayoutColumns replaces Attr.sortColumn with the one from the column table.
  // It is put back only if the board still shows that column, so the sort never refers to a hidden
  // one.
  const uint32_t sortColumn = Attr.sortColumn;
  ApplySkin();
  if (sortColumn != 0) {
    for (uint32_t i = 0; i < Attr.columnCount; ++i)
      if (Attr.columns[i] == sortColumn) Attr.sortColumn = sortColumn;
  }
  SortDescending = 1;
  RequestSeq = 0;
  BuildPopupMenu();
  UpdateHotkeyText();
}

// The handles are cleared as they are deleted, so a second call does nothing. No dc may still hold
// one of these fonts, which is why the measuring and painting code selects the old font back.
void TReport::DeleteFonts() {
  for (HFONT* f : {&NameFont, &NumberFont, &TitleFont, &ZoomFont}) {
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
}

// The length is counted in bytes, as the ANSI call expects. The old font is selected again before
// returning, so the caller can release the dc or delete the font.
SIZE MeasureBoardText(HDC dc, HFONT font, const char* text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  SelectObject(dc, old);
  return size;
}

// Ids without a line of their own, such as 6, 10 and 11, use the last price. The marker becomes 0,
// so callers need only one test for a missing price.
int32_t FieldPrice(const REALDATA& real, int id) {
  int32_t f = real.last;
  if (id == 3) f = real.open;
  if (id == 4) f = real.high;
  if (id == 5) f = real.low;
  if (id == 25) f = real.bid[0].price;
  if (id == 26) f = real.ask[0].price;
  if (id == 60) f = real.averagePrice;
  if (f == static_cast<int32_t>(0x80000000)) f = 0;
  return f;
}

// Keeps the step between 1 and 10 and says whether it moved. At 10 a further step up returns
// false, and OnNotify then skips the costly new fonts and layout.
bool StepFontZoom(int32_t& step, int direction) {
  const int32_t before = step;
  if (direction > 0 && step < 10) ++step;
  if (direction < 0 && step > 1) --step;
  return step != before;
}

// At step 1 a font has exactly the size in the table: a height of 12 gives 1 - (12 + 1) = -12, and
// step 3 gives -14. Each further step adds one unit to the character height. The caller owns the
// four fonts.
BoardFonts MakeBoardFonts(int step, int titleEntry) {
  const FontEntry& text = FontTable[11];
  const FontEntry& number = FontTable[12];
  const FontEntry& title = FontTable[titleEntry];
  BoardFonts fonts;
  fonts.text = MakeBoardFont(text, 1 - (text.height + step), text.faceName);
  // System and Fixedsys are bitmap fonts made in a few sizes only, so the enlarged figures use
  // Arial instead, three units taller.
  const bool system = strcasecmp(number.faceName, "System") == 0 ||
                      strcasecmp(number.faceName, "Fixedsys") == 0;
  fonts.zoom = MakeBoardFont(number, 1 - (number.height + step + BoardZoomSetting + (system ? 3 : 0)),
                             system ? "Arial" : number.faceName);
  fonts.number = MakeBoardFont(number, 1 - (number.height + step), number.faceName);
  fonts.title = MakeBoardFont(title, 1 - (title.height + step), title.faceName);
  return fonts;
}

// The old fonts go first, so the board never holds two sets. Afterwards the row scale and the
// column widths have to be measured again, as the zoom notification does.
void TReport::CreateFonts() {
  DeleteFonts();
  const BoardFonts fonts = MakeBoardFonts(Attr.fontStep, 13);
  NameFont = fonts.text;
  ZoomFont = fonts.zoom;
  NumberFont = fonts.number;
  TitleFont = fonts.title;
  // One bit per font that leans: 1 name, 2 number, 4 zoom. The answer is read back from the
  // created font rather than from the table's flags. The title font is left out because data cells
  // do not use it.
  ItalicFonts = 0;
  const HFONT cellFonts[] = {NameFont, NumberFont, ZoomFont};
  for (int i = 0; i < 3; ++i) {
    LOGFONTA lf{};
    if (GetObjectA(cellFonts[i], sizeof lf, &lf) && lf.lfItalic) ItalicFonts |= 1 << i;
  }
  // The extents kept with the painted cells were measured in the old fonts, whose handles the
  // new ones may take.
  ForgetPaintedCells();
}

// A leaning letter can reach beyond its measured extent, so DrawCellLook clips such a cell when
// its right neighbour is not redrawn.
bool TReport::ItalicFont(HFONT font) const {
  if (font == NameFont) return ItalicFonts & 1;
  if (font == NumberFont) return ItalicFonts & 2;
  return font == ZoomFont && (ItalicFonts & 4);
}

// Needs the fonts to exist. With figures 24 high in the zoom font and 16 in the tallest of the
// others, the scale is (24 + 8) / (16 + 6), about 1.45.
void TReport::MeasureRowScale() {
  if (BoardZoomSetting <= 0) {
    BoardRowScale = 1.0f;
    return;
  }
  HWND window = DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
  HDC dc = GetDC(window);
  const int name = MeasureBoardText(dc, NameFont, "字").cy;
  const int title = MeasureBoardText(dc, TitleFont, "字").cy;
  const int number = MeasureBoardText(dc, NumberFont, "8").cy;
  const int zoom = MeasureBoardText(dc, ZoomFont, "8").cy;
  ReleaseDC(window, dc);
  int largest = name > title ? name : title;
  if (number > largest) largest = number;
  BoardRowScale = static_cast<float>(zoom + 8) / static_cast<float>(largest + 6);
}

// Drops a trailing 市场 unless that is the whole name, so 上海市场 becomes 上海. The ^ in front is a mark,
// not text: TabsDrawItem draws it as a small triangle and TabsLButtonDown looks for it.
AnsiString TReport::TabCaption(const BLOCKINFO* block) {
  std::string name(block->name, strnlen(block->name, sizeof block->name));
  const std::string market = "市场";
  if (name.size() > market.size() && name.compare(name.size() - market.size(), market.size(), market) == 0)
    name.erase(name.size() - market.size());
  if (block->kind == kBlockDownloaded) name = "^" + name;
  return AnsiString(name.c_str());
}

bool TReport::IsActivePane() const { return Active; }

// Posted rather than sent, so the main window handles it after the current change of rows is
// finished. Without a main window nothing happens.
void TReport::PostResubscribe() {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// ---- Messages and notifications ----------------------------------------------------------------

void TReport::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case UM_RANK_FILE_READY: {
      // Room for the number and ".tmp" after the longest temp folder.
      char path[MAX_PATH + 16];
      char folder[MAX_PATH];
      // A result as large as the buffer or larger is the length that would be needed, and the
      // folder has not been written. The message then goes on to the base class.
      const DWORD n = GetTempPathA(sizeof folder, folder);
      if (n == 0 || n >= sizeof folder) break;
      // The low 16 bits of WParam number the file, and LParam carries the request the answer
      // belongs to.
      std::snprintf(path, sizeof path, "%s%d.tmp", folder, static_cast<int>(Message.WParam & 0xFFFF));
      // Only the answer to the newest request is read; an older one goes unread.
      if (static_cast<int32_t>(Message.LParam) == RequestSeq) ReadRankingFile(path);
      // Deleted whether or not it was read, so outdated answers leave no files behind.
      DeleteFileA(path);
      Message.Result = 0;
      return;
    }
    case UM_BOARD_SORT:
      GoTopAfterSort = 1;
      SortDescending = 1;
      Attr.sortColumn = static_cast<uint32_t>(Message.WParam);
      // A new number makes answers still on their way to the earlier request count as outdated.
      ++RequestSeq;
      RequestSort(true);
      Message.Result = 0;
      return;
    case UM_DROP_INSTRUMENTS:
      Activate();
      // The low and high words of LParam are taken as signed, because screen positions left of or
      // above the main monitor are negative.
      Message.Result = ReadDroppedInstrument(static_cast<unsigned>(Message.WParam),
                                             static_cast<int16_t>(Message.LParam & 0xFFFF),
                                             static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF));
      return;
    default:
      break;
  }
  TMultiViewChild::WndProc(Message);
}

// Returns 0 when the drop was handled and -1 when it was refused. Only a block of the user's own
// accepts instruments.
int TReport::ReadDroppedInstrument(unsigned n, int x, int y) {
  STKPTR stk;
  if (!::ReadDroppedInstrument(n, &stk)) return -1;
  if (!CurBlock || CurBlock->kind != kBlockUser || !CurBlock->members) return -1;

  POINT p{x, y};
  ::ScreenToClient(DrawGrid1->Handle(), &p);
  int col = -1, row = -1;
  DrawGrid1->MouseToCell(p.x, p.y, col, row);
  // Turns the grid row into an index into Rows: row 1 is index 0, the header also counts as index
  // 0, and a spot outside the rows or past the last member is -1, for no particular place.
  int d = row < 0 || col < 0 ? -1 : (row > 0 ? row - 1 : 0);
  if (d >= CurBlock->memberCount) d = -1;

  const bool sorted = Attr.sortColumn != 0;
  const int oldTop = DrawGrid1->TopRow();
  // Changes the block and the row buffer but not the grid. What the grid, the saved blocks and the
  // sort need is done below, depending on the outcome.
  const DropResult result =
      DropIntoBlock(CurBlock, Rows, RowCount, stk, d, sorted, SortDescending != 0);
  switch (result.outcome) {
    case DropOutcome::kBlockFull:
      MessageBoxA(nullptr, "自选品种数量太多，请加至其它自选板块。  ", "错误",
                  MB_TOPMOST | MB_ICONERROR);
      return -1;
    case DropOutcome::kShownSorted: {
      Attr.stk = stk;
      const int r = FindRow(Rows, RowCount, stk);
      if (r >= 0) {
        SetCurrentRow(r + 1);
      } else {
        SetCurrentRow(1);
        DrawGrid1->SetTopRow(1);
      }
      DrawGrid1->Invalidate();
      // While the top row stays the same, the same rows are in view and the subscription still
      // fits.
      if (DrawGrid1->TopRow() != oldTop) PostResubscribe();
      break;
    }
    case DropOutcome::kUnchanged:
      break;
    case DropOutcome::kMoved:
      TBlockGroup::SaveUserBlocks();
      Attr.stk = stk;
      GoTopAfterSort = 0;
      RequestSort(true);
      DrawGrid1->Invalidate();
      break;
    case DropOutcome::kInserted: {
      TBlockGroup::SaveUserBlocks();
      // The grid is lengthened before the new row is selected, because SetCurrentRow limits the
      // row to the grid's count.
      DrawGrid1->SetRowCount(RowCount + 1 > 2 ? RowCount + 1 : 2);
      Attr.stk = stk;
      if (sorted) {
        // An index of 2 is shown in grid row 3. Without a place the new member is at the end, in
        // grid row RowCount.
        const int at = d < 0 ? RowCount : d + 1;
        SetCurrentRow(at < DrawGrid1->RowCount() ? at : DrawGrid1->RowCount() - 1);
      }
      GoTopAfterSort = 0;
      RequestSort(true);
      DrawGrid1->Invalidate();
      break;
    }
  }
  if (IsActivePane()) CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
  return 0;
}

// Handles what the main window passes to its panes. The return value is 1 for every code,
// including those the board ignores.
int TReport::OnNotify(int code, STKPTR stk, int param, intptr_t extra) {
  switch (code) {
    case kNotifyQuote: {
      // Looked up once per quote, not once per option row of a long block.
      OptionsDataCenter* options = nullptr;
      bool optionsLooked = false;
      for (int i = 0; i < RowCount; ++i) {
        BoardRow& row = Rows[i];
        if (SameInstrument(row, stk)) {
          if (extra != 0) {
            // Quotes coalesced into one repaint flash every field any of them changed.
            const uint32_t held = DeferredRows.Holds(i + 1) ? row.changeFlags : 0;
            row.changeFlags = held | static_cast<uint32_t>(extra);
            // Starts the flash anew from the present tick, so a cell that changes again while
            // flashing flashes for the full time.
            row.changeTick = FlashTick;
          }
          RepaintQuotedRow(i + 1);
          break;
        }
        // An option row shows figures of its underlying.
        if ((extra & 1) && IsOptionRow(row)) {
          if (!optionsLooked) {
            options = dynamic_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
            optionsLooked = true;
          }
          // Both market and code must match, since a code index says which instrument is meant
          // only within its market.
          const STKINFO* underlying = options ? options->GetUnderlying(RowInstrument(row)) : nullptr;
          if (underlying && underlying->market == stk.market && underlying->codeIndex == stk.code)
            RepaintQuotedRow(i + 1);
        }
      }
      break;
    }
    // The parameter chooses the job: 0 turns the page, 1 sorts again, and 2 asks for the
    // short-period change in column 21.
    case kNotifySecondTick: {
      if (param == 0) {
        // Sends the grid the same Page Down a user would press, so the usual key handling moves
        // the row. From the last row the board starts again at the first one.
        if (DrawGrid1->Row() != DrawGrid1->RowCount() - 1) {
          PostMessageA(DrawGrid1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
          PostMessageA(DrawGrid1->Handle(), WM_KEYUP, VK_NEXT, 0);
        } else {
          SetCurrentRow(1);
          PostResubscribe();
        }
        break;
      }
      {
        // While another pane is enlarged over this one, nothing is requested for rows nobody can
        // see.
        TMultiViewChild* zoomed = Container() ? Container()->ZoomedPane() : nullptr;
        if (zoomed && zoomed != this) break;
      }
      TNormalClnt* client = GetNormalClnt();
      if (!client) break;
      const uint32_t sort = Attr.sortColumn;
      // Row number, name and code (ids 0, 1 and 9) do not change with the quotes, so an order by
      // one of them needs no repeat.
      if (param == 1 && sort != 0 && sort != 1 && sort != 9) {
        ++RequestSeq;
        RequestSort(true);
      } else if (param == 2 && Tabs->TabIndex() >= 0 && sort != 21) {
        // Without column 21 on the board the answer would not be shown, so it is not asked for.
        bool hasColumn = false;
        for (uint32_t c = 0; c < Attr.columnCount; ++c) hasColumn |= Attr.columns[c] == 21;
        if (!hasColumn) break;
        // The server's short-period change of the visible rows, written into their records.
        auto* list = static_cast<BYTE*>(HeapAllocGuarded(256 * 4));
        if (!list) break;
        int count = 0;
        for (int r = DrawGrid1->TopRow(); r <= RowCount && count < 256; ++r) {
          if (r > DrawGrid1->TopRow() + DrawGrid1->VisibleRowCount()) break;
          const BoardRow& row = Rows[r - 1];
          // Rows the user has no right to see are left out and take up no entry.
          if (!HasMarketRight(row.market, row.type)) continue;
          std::memcpy(list + 4 * count, &row.market, 2);
          std::memcpy(list + 4 * count + 2, &row.code, 2);
          ++count;
        }
        if (count == 0) {
          HeapFreeGuarded(list);
          break;
        }
        client->RequestSortData(0, 21, count, list, PaneSerial, 1);
      }
      break;
    }
    case kNotifyShowInstrument:
      ShowNotifiedBlock(param, extra);
      break;
    case kNotifyBlockChanged: {
      int remembered = -1;
      for (int i = 0; i < TabCount && i < Tabs->Tabs()->Count(); ++i) {
        std::string caption = Tabs->Tabs()->Strings(i).c_str();
        // The ^ belongs to the caption only, and the block's name has to be compared without it.
        if (!caption.empty() && caption[0] == '^') caption.erase(0, 1);
        if (TabBlockIds[i] == static_cast<uint16_t>(param)) remembered = i;
        const BLOCKINFO* block = TBlockGroup::GetBlock(TabBlockIds[i]);
        if (block && caption == std::string(block->name, strnlen(block->name, sizeof block->name)))
          continue;
        // The id no longer leads to the block named on the tab, so the tab follows its caption:
        // the block with that name takes the place, or block 0 when there is none.
        block = TBlockGroup::FindBlockByName(caption.c_str());
        if (!block) {
          block = TBlockGroup::GetBlock(0);
          if (remembered >= 0) remembered = 0;
        }
        const uint16_t id = block ? block->blockId : 0;
        TabBlockIds[i] = id;
        Attr.tabs[i] = static_cast<int16_t>(id);
        // Written to the pane's stored data as well, which the constructor prefers to the
        // attributes.
        if (MVCDATA_16* data = PaneData()) data->tabs[i] = static_cast<int16_t>(id);
        if (block) Tabs->Tabs()->SetStrings(i, block->name);
      }
      if (remembered >= 0 && remembered == Tabs->TabIndex()) {
        // The tab in view is loaded again, because its members may have changed under the same id.
        bool allow = true;
        TabsChange(Tabs, remembered, allow);
      }
      break;
    }
    case kNotifyZoom: {
      // The order below matters: the row scale and the column widths are measured in the new
      // fonts, the current row is enlarged from the new default height, and the bars depend on all
      // of these.
      if (!StepFontZoom(Attr.fontStep, param)) break;
      CreateFonts();
      MeasureRowScale();
      LayoutColumns();
      ScaleCurrentRow();
      UpdateVScrollBar();
      UpdateHScrollBar();
      break;
    }
    default:
      break;
  }
  return 1;
}

// ---- Tabs ----------------------------------------------------------------------------------------

void TReport::TabsChange(TObject* Sender, int i, bool& AllowChange) {
  // Loads the block of tab i into the board. AllowChange is set to false when the block cannot be
  // shown or no block is chosen, and the board then keeps its rows.
  if (i < 0 || i >= kBoardMaxTabs) return;
  BLOCKINFO* block = TBlockGroup::GetBlock(TabBlockIds[i]);
  if (!block || !block->members) {
    AllowChange = false;
    return;
  }
  const BLOCKGROUP* group = GroupOf(block);
  // Only a change with a Sender offers the menu of the group's blocks. TabsLButtonDown sets the
  // tab index to -1 first when the tab's present block should load without the menu.
  if (Sender && group && group->kind == kGroupDownloaded &&
      (Tabs->TabIndex() >= 0 || block->kind == kBlockSystemIni)) {
    RECT r{};
    // If the tab's rectangle cannot be read, the menu opens at the corner of the tab strip.
    POINT p{0, 0};
    if (Tabs->GetItemRect(i, r)) p = {r.left, r.top};
    ::ClientToScreen(Tabs->Handle(), &p);
    const int picked = BoardPickGroupBlock(Handle(), group, Attr.blockId, p.x, p.y);
    if (picked < 0) {
      AllowChange = false;
      return;
    }
    TabBlockIds[i] = static_cast<uint16_t>(picked);
    Attr.tabs[i] = static_cast<int16_t>(picked);
    Attr.blockId = static_cast<uint32_t>(picked);
    block = TBlockGroup::GetBlock(picked);
    if (!block) block = TBlockGroup::GetBlock(0);
    CurBlock = block;
    if (block && i < Tabs->Tabs()->Count())
      Tabs->Tabs()->SetStrings(i, (std::string("^") + block->name).c_str());
    if (!block) {
      AllowChange = false;
      return;
    }
  } else {
    Attr.blockId = TabBlockIds[i];
    CurBlock = block;
  }
  Tabs->SetSelectedColor(clBtnFace);
  // From here on, sort answers for the block shown before are outdated and will not be read into
  // the new rows.
  ++RequestSeq;
  CurTabIndex = i;
  // Comes after CurBlock is set, since the block decides which column table applies.
  LayoutColumns();
  RowCount = CopyMembers(block, Rows);
  // Codes the user has hidden are taken out after copying, so the block itself stays complete. The
  // list is read from an entry with the block's name.
  if (block->kind <= kBlockTreeList) {
    char list[4097] = {};
    const std::string file = std::string(UserPath) + "HideCode.ini";
    GetPrivateProfileStringA("Hide", block->name, "", list, sizeof list, file.c_str());
    RowCount = RemoveHiddenCodes(Rows, RowCount, list);
  }
  // The instrument that was current stays current if the new block has it, and otherwise the first
  // row is taken.
  int found = FindRow(Rows, RowCount, Attr.stk);
  if (found < 0) found = 0;
  DrawGrid1->SetRowCount(RowCount + 1 > 2 ? RowCount + 1 : 2);
  // The column goes to the first one that scrolls, or to 0 when all columns are fixed.
  DrawGrid1->SetCol(DrawGrid1->FixedCols() < DrawGrid1->ColCount() ? DrawGrid1->FixedCols() : 0);
  SetCurrentRow(found + 1);
  DrawGrid1->SetTopRow(TopRowForCurrent(found + 1, RowCount, DrawGrid1->VisibleRowCount()));
  if (DrawGrid1->HandleAllocated() && DrawGrid1->CanFocus()) DrawGrid1->SetFocus();
  // An empty block has no row to read, so the previous instrument is then kept.
  if (RowCount > 0) Attr.stk = RowInstrument(Rows[found]);
  if (IsActivePane() && Sender) CallHook(PaneHooksOf().setOrderContract, STKPTR(255, 255, 65535), true);
  UpdateVScrollBar();
  UpdateHScrollBar();
  // A board not yet on screen requests nothing.
  if (Shown) {
    RequestSort(Sender != nullptr);
    PostResubscribe();
  }
  DrawGrid1->Invalidate();
}

// RequestSort, ReadRankingFile and RepaintColumn21: report_sort.cpp.

// ---- Layout and geometry ---------------------------------------------------------------------

int TReport::CurrentTable() const {
  // Gives -1 when there is no block, its market is unknown or the tables are not loaded.
  // LayoutColumns then leaves the columns as they are.
  if (!CurBlock || CurBlock->marketIndex >= MarketCount) return -1;
  return ColumnTables ? ColumnTableForBlock(CurBlock) : -1;
}

void TReport::LayoutColumns() {
  // Measured in the grid's own device context; a board without a window yet takes the screen's.
  HWND window = DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
  HDC dc = GetDC(window);
  BoardMetrics m{};
  SIZE s = MeasureBoardText(dc, TitleFont, "字");
  m.titleWidth = s.cx;
  m.titleHeight = s.cy;
  s = MeasureBoardText(dc, NumberFont, "8");
  m.digitWidth = s.cx;
  m.digitHeight = s.cy;
  s = MeasureBoardText(dc, NameFont, "字");
  m.nameWidth = s.cx;
  m.nameHeight = s.cy;
  m.zoomWidth = MeasureBoardText(dc, ZoomFont, "8").cx;
  ReleaseDC(window, dc);
  const int t = CurrentTable();
  // The dc has been released by now, so leaving early here leaks nothing.
  if (t < 0) return;
  const ColumnTableSet& tables = *ColumnTables;
  int count = tables.count[t];
  if (count < 0) count = 0;
  if (count > kViewMaxColumns) count = kViewMaxColumns;
  Attr.columnCount = static_cast<uint32_t>(count);
  // The grid cannot have fewer than one column, even when the table is empty.
  DrawGrid1->SetColCount(count > 0 ? count : 1);
  for (int c = 0; c < count; ++c) {
    const int id = tables.ids[t][c];
    Attr.columns[c] = static_cast<uint8_t>(id);
    const char* title = LayoutTitleOverride(id, CurBlock->kind, t);
    if (!title) title = FieldTitle(id);
    // The title's length is in bytes, so a Chinese character counts as more than one.
    DrawGrid1->SetColWidths(c, BoardColumnWidth(m, id, tables.widths[t][c],
                                                static_cast<int>(std::strlen(title))));
  }
  Attr.sortColumn = static_cast<uint32_t>(tables.ver[t]);
  const int fixed = tables.fixedCol[t] > 0 ? tables.fixedCol[t] : 0;
  Attr.fixedColumns = static_cast<uint32_t>(fixed);
  // At least one column has to scroll. A table that would fix them all gets no fixed columns in
  // the grid, although Attr keeps the number.
  DrawGrid1->SetFixedCols(fixed < DrawGrid1->ColCount() ? fixed : 0);
  // Setting the default height also resets the heights of single rows, so the current row must be
  // enlarged again right after.
  DrawGrid1->SetDefaultRowHeight(BoardRowHeight(m));
  ScaleCurrentRow();
}

// Every change of row should come through here: the row being left goes back to the normal height
// and the new one is enlarged, for example from 20 to 30 at a scale of 1.5. Rows outside the grid
// are moved to the nearest data row.
void TReport::SetCurrentRow(int row) {
  if (row < DrawGrid1->FixedRows()) row = DrawGrid1->FixedRows();
  if (row >= DrawGrid1->RowCount()) row = DrawGrid1->RowCount() - 1;
  const int h = DrawGrid1->DefaultRowHeight();
  DrawGrid1->SetRowHeights(DrawGrid1->Row(), h);
  DrawGrid1->SetRow(row);
  DrawGrid1->SetRowHeights(row, static_cast<int>(h * BoardRowScale));
}

void TReport::ScaleCurrentRow() {
  const int h = DrawGrid1->DefaultRowHeight();
  const int row = DrawGrid1->Row();
  if (row >= DrawGrid1->FixedRows() && row < DrawGrid1->RowCount())
    DrawGrid1->SetRowHeights(row, static_cast<int>(h * BoardRowScale));
}

// Builds the title in steps, where a later one wins: the standard title or the one for market kind
// 5, then an arrow on the sort column, then a title from the user's settings.
void TReport::DrawHeaderCell(const RECT& rect, int column) {
  HDC dc = DrawGrid1->Canvas()->Handle();
  HGDIOBJ old = SelectObject(dc, TitleFont);
  const int id = column < static_cast<int>(Attr.columnCount) ? Attr.columns[column] : -1;
  const TMarketData* market = CurBlock ? GetMarketData(CurBlock->marketIndex) : nullptr;
  const char* title = nullptr;
  if (market && market->Info.marketKind == 5) title = SpotMarketTitle(id);
  if (!title) title = FieldTitle(id);
  std::string text = title;
  COLORREF colour = BoardColor(22);
  // The test for id >= 0 matters, since -1 would become a huge unsigned number in the comparison.
  if (id >= 0 && static_cast<uint32_t>(id) == Attr.sortColumn) {
    text += SortDescending ? "↓" : "↑";
    colour = BoardColor(23);
  }
  char user[126] = {};
  char key[32];
  // The key joins market id and column id, so column 6 of market 2 is read from 2_6.
  std::snprintf(key, sizeof key, "%u_%d", market ? static_cast<unsigned>(market->MarketId) : 0u, id);
  GetPrivateProfileStringA("MARKET", key, "", user, sizeof user, "..\\cfg\\usersetting.ini");
  // Replaces the whole text, so a title of the user's own shows no arrow. The sort column is then
  // known by its colour alone.
  if (user[0]) text = user;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextInRect(DrawGrid1->Handle(), dc, rect, text.c_str(), 2, 0);
  if (ShowGridLines) {
    HGDIOBJ oldPen = SelectObject(dc, GridPen());
    MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    LineTo(dc, rect.right - 1, rect.bottom - 1);
    LineTo(dc, rect.right - 1, rect.top - 1);
    SelectObject(dc, oldPen);
  }
  SelectObject(dc, old);
}

// The row is a grid row. The upper limit is one past the fully visible rows, which takes in a row
// cut off at the bottom.
void TReport::RepaintRow(int r, bool onlyIfVisible) {
  const int top = DrawGrid1->TopRow();
  if (onlyIfVisible && (r < top || r > top + DrawGrid1->VisibleRowCount())) return;
  PaintRowNow(r);
}

void TReport::RepaintQuotedRow(int r) {
  const int top = DrawGrid1->TopRow();
  if (r < top || r > top + DrawGrid1->VisibleRowCount()) return;
  // Within a batch of pushed quotes the row is painted once, when the batch ends.
  if (!DeferredRows.Defer(r)) PaintRowNow(r);
}

// The header and rows past the data do not flash. Without this check, row 0 would read in front of
// Rows.
bool TReport::IsRowFlashing(int r) {
  if (r < 1 || r > RowCount) return false;
  return RowFlashing(Rows[r - 1], FlashTick);
}

bool TReport::IsCellFlashing(int columnId, int r) {
  if (r < 1 || r > RowCount) return false;
  return CellFlashing(Rows[r - 1], columnId, FlashTick);
}

int TReport::FixedColumnsWidth() {
  int w = 0;
  for (int c = 0; c < DrawGrid1->FixedCols(); ++c) w += DrawGrid1->ColWidths(c);
  return w;
}

int TReport::ScrollColumnsWidth() {
  int w = 0;
  const int last = DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount();
  for (int c = DrawGrid1->LeftCol(); c < last && c < DrawGrid1->ColCount(); ++c)
    w += DrawGrid1->ColWidths(c);
  return w;
}

int TReport::FixedRowsHeight() { return DrawGrid1->FixedRows() * DrawGrid1->DefaultRowHeight(); }

int TReport::VisibleRowsHeight() {
  const int h = DrawGrid1->DefaultRowHeight();
  const int top = DrawGrid1->TopRow(), v = DrawGrid1->VisibleRowCount();
  int height = v * h;
  const int current = DrawGrid1->Row();
  if (current >= top && current < top + v) height += static_cast<int>(h * (BoardRowScale - 1));
  return height;
}

// A board scrolled sideways has hidden columns even if all would fit, so that is tested before the
// widths are added up.
bool TReport::AllColumnsVisible() {
  if (DrawGrid1->LeftCol() > DrawGrid1->FixedCols()) return false;
  int w = 0;
  for (int c = 0; c < DrawGrid1->ColCount(); ++c) w += DrawGrid1->ColWidths(c);
  return w <= DrawGrid1->ClientWidth();
}

bool TReport::AllRowsVisible() {
  if (DrawGrid1->TopRow() > DrawGrid1->FixedRows()) return false;
  int h = 0;
  for (int r = 0; r < DrawGrid1->RowCount(); ++r) h += DrawGrid1->RowHeights(r);
  return h <= DrawGrid1->ClientHeight();
}

// First uses up empty space on the right, for example after the window was widened. With a client
// width of 500, 100 fixed and 300 scrolled, a hidden column of 80 makes 480 and comes back into
// view. Only then are the bar's values computed, from the final left column.
void TReport::UpdateHScrollBar() {
  const int fixed = DrawGrid1->FixedCols();
  const int width = DrawGrid1->ClientWidth();
  while (DrawGrid1->LeftCol() > fixed) {
    const int before = DrawGrid1->ColWidths(DrawGrid1->LeftCol() - 1);
    if (ScrollColumnsWidth() + FixedColumnsWidth() + before > width) break;
    DrawGrid1->SetLeftCol(DrawGrid1->LeftCol() - 1);
  }
  const int n = DrawGrid1->ColCount();
  // Holds kViewMaxColumns widths, so both the loop and the count passed on are limited to that.
  int widths[kViewMaxColumns];
  for (int c = 0; c < n && c < kViewMaxColumns; ++c) widths[c] = DrawGrid1->ColWidths(c);
  const ScrollValues v = HScrollValues(widths, n < kViewMaxColumns ? n : kViewMaxColumns, fixed,
                                       DrawGrid1->LeftCol(), width, AllColumnsVisible());
  Panel1->SetVisible(v.shown);
  if (!v.shown) return;
  ScrollBar1->SetParams(v.pos, v.min, v.max);
  ScrollBar1->SetPageSize(v.page);
}

void TReport::UpdateVScrollBar() {
  const int h = DrawGrid1->DefaultRowHeight();
  const int first = DrawGrid1->FixedRows();
  if (h > 0 && DrawGrid1->TopRow() > first) {
    // The height left empty below the last row. With 45 pixels free and rows of 20, the top row
    // moves up by two, but never above the first data row.
    const int a = DrawGrid1->ClientHeight() - VisibleRowsHeight() - FixedRowsHeight();
    if (a >= h) {
      const int top = DrawGrid1->TopRow() - a / h;
      DrawGrid1->SetTopRow(top > first ? top : first);
    }
  }
  const ScrollValues v =
      VScrollValues(h, BoardRowScale, DrawGrid1->ClientHeight(), DrawGrid1->RowCount(), first,
                    DrawGrid1->TopRow(), AllRowsVisible());
  Panel2->SetVisible(v.shown);
  if (!v.shown) return;
  ScrollBar2->SetParams(v.pos, v.min, v.max);
  ScrollBar2->SetPageSize(v.page);
}

// ---- Painting --------------------------------------------------------------------------------

// Everything a data cell's pixels depend on, apart from the board's settings and the colour
// table, whose changes repaint the whole grid. Zeroed whole, so that looks compare bytewise.
struct TReport::CellLook {
  RECT rect;        // the cell; the background is filled one pixel wider
  int row, column;  // grid row and column index
  COLORREF back;
  COLORREF fill;    // a limit or flash fill of the cell, when hasFill
  COLORREF colour, colour2;
  HFONT font;
  uint8_t hasFill, twoValues, hasText, gridLines;
  uint8_t frame;  // 0 none, 1 column 0, 2 the last column, 3 any other
  char text[64];
  char text2[32];
  char format[16];  // the text is this format of figure, when not empty
  double figure;
  // A two-value cell too narrow for its texts writes "***" in the text colour the cell before
  // it leaves in the dc; inherits: inherited is that colour (a row painted on its own knows it).
  COLORREF inherited;
  uint8_t inherits;
  // Not compared: the extents of the texts in the font, once drawn (the two texts and the slash
  // of a two-value cell); each goes with its text from paint to paint.
  uint8_t measured;  // kExtent, kExtent2 and kSlash: which of them are known
  SIZE extent, extent2, slash;
  static constexpr uint8_t kExtent = 1, kExtent2 = 2, kSlash = 4;

  // Whether the two texts, measured, fit a two-value cell.
  bool TwoValuesFit() const {
    // All three extents must have been measured before, because an unmeasured one is 0 and would
    // seem to fit. The 6 pixels are the same margin that a single text needs.
    return rect.right - rect.left >= extent.cx + slash.cx + extent2.cx + 6 &&
           rect.bottom - rect.top >= extent.cy + 6;
  }
  // Whether the two give the same pixels: all bytes before the extents.
  bool DrawsAs(const CellLook& o) const { return std::memcmp(this, &o, offsetof(CellLook, measured)) == 0; }
  // Takes the extents of o's texts that this look shows again in the same font.
  void KeepExtents(const CellLook& o) {
    // An extent is valid only for the same text in the same font. Handles are compared here, and
    // since a new font can get the handle of a deleted one, CreateFonts throws the remembered
    // cells away.
    if (!o.measured || font != o.font || twoValues != o.twoValues) return;
    if ((o.measured & kExtent) && std::strcmp(text, o.text) == 0) {
      measured |= kExtent;
      extent = o.extent;
    }
    if (!twoValues) return;
    if ((o.measured & kExtent2) && std::strcmp(text2, o.text2) == 0) {
      measured |= kExtent2;
      extent2 = o.extent2;
    }
    // The slash is the same text in every cell, so the font alone decides.
    if (o.measured & kSlash) {
      measured |= kSlash;
      slash = o.slash;
    }
  }
};

// Remembers what is set in a dc and skips calls that would change nothing, which counts when a row
// of cells shares fonts and colours. It is right only while all changes go through it: code that
// alters the dc directly has to correct the remembered values. The destructor selects the original
// font and pen back, so the board's own can be deleted later.
struct TReport::CellDc {
  explicit CellDc(HDC h) : dc(h) {}
  ~CellDc() {
    if (oldFont) SelectObject(dc, oldFont);
    if (oldPen) SelectObject(dc, oldPen);
  }
  CellDc(const CellDc&) = delete;
  CellDc& operator=(const CellDc&) = delete;
  void Back(COLORREF c) {
    if (back != c) SetBkColor(dc, back = c);
  }
  void Text(COLORREF c) {
    if (text != c) SetTextColor(dc, text = c);
  }
  void Font(HFONT f) {
    if (font == f) return;
    HGDIOBJ old = SelectObject(dc, f);
    // Only the first object replaced is the dc's own. Later ones are the board's and must not be
    // taken for it.
    if (!oldFont) oldFont = old;
    font = f;
  }
  void Pen(HPEN p) {
    if (pen == p) return;
    HGDIOBJ old = SelectObject(dc, p);
    if (!oldPen) oldPen = old;
    pen = p;
  }
  void Transparent() {
    if (!transparent) SetBkMode(dc, TRANSPARENT);
    transparent = true;
  }
  // What a RestoreDC gives back: the state saved with the SaveDC before.
  struct Saved {
    HFONT font;
    HPEN pen;
    COLORREF back, text;
    bool transparent;
  };
  Saved Save() const { return Saved{font, pen, back, text, transparent}; }
  // Has to follow each RestoreDC, or the memory would still name a font or colour that the dc no
  // longer has, and the next call to set it would be skipped.
  void Restored(const Saved& s) {
    font = s.font;
    pen = s.pen;
    back = s.back;
    text = s.text;
    transparent = s.transparent;
  }

  HDC dc;
  HGDIOBJ oldFont = nullptr, oldPen = nullptr;  // selected back when the paint ends
  HFONT font = nullptr;
  HPEN pen = nullptr;
  // CLR_INVALID matches no real colour, so the first call to Back or Text always reaches the dc.
  COLORREF back = CLR_INVALID, text = CLR_INVALID;
  bool transparent = false;
};

// What all cells of a row have in common, looked up once by DescribeRow. If info is null, the
// members after it are not filled in, and DescribeCell returns before it reads them.
struct TReport::RowFacts {
  int row;
  bool selected;
  int fixed, lastColumn;
  STKPTR stk;
  const STKINFO* info;  // null for a row whose instrument is not in the tables
  const STKINFOEX* ex;
  const REALDATA* real;
  int kind;
  double ref;
  unsigned unit;
  char priceFormat[16];
  bool looked;  // fields holds the instrument's records
  QuoteFieldRow fields;
};

// The looks last drawn for each row, which belong to the pixels now on the screen. Once anything
// else paints over those pixels they have to be cleared.
struct TReport::PaintedCells {
  struct Row {
    int row;
    std::vector<CellLook> cells;  // in PaintRowNow's order
  };
  std::vector<Row> rows;
  std::vector<CellLook> looks;  // a row's looks while it is painted, kept for its buffer
  std::vector<uint8_t> draw;
  // Adds an empty entry for a row seen for the first time, so all its cells count as changed. The
  // reference holds until the next row is added, as the vector may then move.
  Row& Of(int r) {
    for (Row& row : rows)
      if (row.row == r) return row;
    rows.push_back(Row{r, {}});
    return rows.back();
  }
};

// With no looks left to compare, the next paint of each row draws all its cells.
void TReport::ForgetPaintedCells() {
  delete Painted;
  Painted = nullptr;
}

// Paints one row at once, outside the grid's own painting. It describes all cells, compares them
// with the looks from the last time and draws those that differ.
void TReport::PaintRowNow(int r) {
  if (!DrawGrid1->HandleAllocated()) return;
  const int h = DrawGrid1->DefaultRowHeight();
  const int top = DrawGrid1->TopRow();
  const int current = DrawGrid1->Row();
  // With one fixed row, a top row of 3 and rows of 20, row 5 starts at 60. If the current row 4
  // lies above it at a scale of 1.5, the start moves down by 10.
  int y = (DrawGrid1->FixedRows() + r - top) * h;
  if (current >= top && current < r) y += static_cast<int>(h * (BoardRowScale - 1));
  const int height = r == current ? static_cast<int>(h * BoardRowScale) : h;
  // The fixed columns, the visible ones from the left column, and one more while the form
  // has room.
  const int fixed = DrawGrid1->FixedCols();
  const int width = DrawGrid1->ClientWidth();
  const int cols = DrawGrid1->ColCount();
  const int last = DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount();
  // One place more than the maximum, because the partly visible column may be added after the
  // loops have filled the rest.
  int columns[kViewMaxColumns + 1];
  int n = 0;
  int x = 0;
  for (int c = 0; c < fixed && n < kViewMaxColumns; ++c) columns[n++] = c;
  for (int c = DrawGrid1->LeftCol(); c < last && c < cols && n < kViewMaxColumns; ++c) columns[n++] = c;
  for (int i = 0; i < n; ++i) x += DrawGrid1->ColWidths(columns[i]);
  if (last < cols && x < width) columns[n++] = last;

  HDC dc = GetDC(DrawGrid1->Handle());
  HDC saved = DrawGrid1->Canvas()->Handle();
  // The canvas borrows this dc so that DrawGrid1DrawCell and DrawHeaderCell, which draw on the
  // canvas, reach it too. Its own handle goes back before the dc is released.
  DrawGrid1->Canvas()->SetHandle(dc);
  // Tells DrawGrid1DrawCell that the call comes from here and not from the grid.
  PaintingRow = true;
  if (r < 1 || r > RowCount) {
    // The header, or a board without rows: painted whole, as the grid paints it.
    if (Painted) Painted->rows.clear();
    x = 0;
    for (int i = 0; i < n; ++i) {
      const int w = DrawGrid1->ColWidths(columns[i]);
      DrawGrid1DrawCell(DrawGrid1, columns[i], r, TRect(x, y, x + w, y + height), TGridDrawState{});
      x += w;
    }
  } else {
    if (!Painted) Painted = new PaintedCells;
    std::vector<CellLook>& before = Painted->Of(r).cells;
    std::vector<CellLook>& looks = Painted->looks;
    std::vector<uint8_t>& draw = Painted->draw;
    looks.resize(static_cast<size_t>(n));
    draw.assign(static_cast<size_t>(n), 0);
    RowFacts facts;
    DescribeRow(r, facts);
    CellDc cellDc(dc);
    // The text colour a whole paint leaves in the dc after the cell before, once known.
    COLORREF leaves = 0;
    bool leavesKnown = false;
    x = 0;
    for (int i = 0; i < n; ++i) {
      const int w = DrawGrid1->ColWidths(columns[i]);
      CellLook& look = looks[static_cast<size_t>(i)];
      // Clears the padding between the members too. DrawsAs compares raw bytes, and stray ones
      // would make equal cells look different.
      std::memset(&look, 0, sizeof look);
      // The partner is found by position. After sideways scrolling another column stands there,
      // and the column number in the look makes the comparison fail as it should.
      const CellLook* was = static_cast<size_t>(i) < before.size() ? &before[static_cast<size_t>(i)] : nullptr;
      DescribeCell(columns[i], facts, RECT{x, y, x + w, y + height}, look, was);
      x += w;
      // The colour a narrow two-value cell inherits becomes part of its look, so the cell is drawn
      // again when only its neighbour's colour has changed. This holds even if that neighbour
      // itself is not redrawn.
      if (look.hasText && look.twoValues && leavesKnown) {
        look.inherits = 1;
        look.inherited = leaves;
      }
      // Decided before the extents are carried over, although DrawsAs does not look at them.
      draw[static_cast<size_t>(i)] = !was || !was->DrawsAs(look);
      // Texts that stayed keep their extents.
      if (was) look.KeepExtents(*was);
      if (look.hasText && !look.twoValues) {
        leaves = look.colour;
        leavesKnown = true;
      } else if (look.hasText) {
        // Whether it writes its texts, leaving the second one's colour, or "***" in the one
        // it found.
        MeasureCellLook(cellDc, look);
        // A cell that writes its texts passes on the second colour. One that shows stars leaves
        // the colour as it found it, so the value from before stays in force.
        if (look.TwoValuesFit()) {
          leaves = look.colour2;
          leavesKnown = true;
        }
      }
    }
    // The first scrolled cell's frame, drawn now or last time, puts a pixel into the last fixed
    // cell, whose background covers it: the two are drawn together. Nothing else of either
    // cell reaches the other's.
    const size_t first = static_cast<size_t>(fixed);
    // The earlier look counts as well as the new one: when a frame disappears, its stray pixel in
    // the fixed cell has to be wiped away too.
    if (fixed > 0 && n > fixed && (draw[first - 1] || draw[first]) &&
        (looks[first].frame || (first < before.size() && before[first].frame)))
      draw[first - 1] = draw[first] = 1;
    for (int i = 0; i < n; ++i) {
      if (!draw[static_cast<size_t>(i)]) continue;
      CellLook& look = looks[static_cast<size_t>(i)];
      // A cell draws a pixel or two into the next one, which covers them when it is drawn
      // itself; next to a cell left as it is, the drawing stops at the cell's right edge.
      const RightOfCell right = i + 1 == n                          ? RightOfCell::kOpen
                                : draw[static_cast<size_t>(i) + 1] ? RightOfCell::kCovered
                                                                   : RightOfCell::kKept;
      if (right == RightOfCell::kKept && look.rect.right - look.rect.left < 4) {
        // In a cell this narrow, lines and texts could cross the edge in ways the exact drawing
        // does not cover, so it is drawn freely under a clip. The clip begins one pixel to the
        // left because a frame starts there. RestoreDC takes back fonts and colours as well, so
        // the remembered state is taken back with it.
        const CellDc::Saved state = cellDc.Save();
        SaveDC(dc);
        IntersectClipRect(dc, look.rect.left - 1, look.rect.top, look.rect.right, look.rect.bottom);
        DrawCellLook(cellDc, look, RightOfCell::kOpen);
        RestoreDC(dc, -1);
        cellDc.Restored(state);
      } else {
        DrawCellLook(cellDc, look, right);
      }
    }
    // The new looks become the remembered ones, and the old vector stays as the buffer for the
    // next row.
    before.swap(looks);
  }
  PaintingRow = false;
  DrawGrid1->Canvas()->SetHandle(saved);
  ReleaseDC(DrawGrid1->Handle(), dc);
}

void TReport::DrawGrid1DrawCell(TObject*, int c, int r, TRect R, TGridDrawState) {
  // The grid paints: what PaintRowNow left is painted over or stays as it is, but is no longer
  // known cell by cell.
  if (!PaintingRow && Painted && !Painted->rows.empty()) Painted->rows.clear();
  const int fixed = DrawGrid1->FixedCols();
  // Columns scrolled out of view are not painted, while one beyond the fully visible ones is let
  // through because part of it may show.
  if (c >= fixed &&
      (c < DrawGrid1->LeftCol() || c > DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount()))
    return;
  RECT rect{R.left, R.top, R.right, R.bottom};
  if (r > 0 && RowCount > 0 && r <= RowCount) {
    // The grid asks for one cell at a time, so the row is looked up for each of them. Without an
    // earlier look nothing is reused.
    CellLook look;
    std::memset(&look, 0, sizeof look);
    RowFacts facts;
    DescribeRow(r, facts);
    DescribeCell(c, facts, rect, look, nullptr);
    CellDc cellDc(DrawGrid1->Canvas()->Handle());
    DrawCellLook(cellDc, look, RightOfCell::kOpen);
    return;
  }
  HDC dc = DrawGrid1->Canvas()->Handle();
  const bool selected = r == DrawGrid1->Row() && r > 0;
  COLORREF back;
  if (selected && c >= fixed) {
    back = (SelectedRowStyle & 1) ? BoardColor(64) : BoardColor(17);
  } else if (r == 0) {
    back = BoardColor(34);
  } else {
    back = r % 2 == 0 ? BoardColor(63) : BoardColor(17);
  }
  SetBkColor(dc, back);
  // One pixel wider than the cell, like the background of data cells.
  RECT fill{R.left, R.top, R.right + 1, R.bottom};
  FillWith(dc, fill, back);
  if (r == 0) {
    DrawHeaderCell(rect, c);
    return;
  }
  if (RowCount == 0) {
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, rect.left + 1, rect.top + 1, "   ", 3);
  }
}

// Measures only the extents not carried over from the last paint. The font is selected even when
// nothing needs measuring, because DrawCellLook relies on it for the text that follows.
void TReport::MeasureCellLook(CellDc& cellDc, CellLook& look) {
  cellDc.Font(look.font);
  HDC dc = cellDc.dc;
  if (!(look.measured & CellLook::kExtent))
    GetTextExtentPoint32A(dc, look.text, static_cast<int>(std::strlen(look.text)), &look.extent);
  if (look.twoValues) {
    if (!(look.measured & CellLook::kExtent2))
      GetTextExtentPoint32A(dc, look.text2, static_cast<int>(std::strlen(look.text2)), &look.extent2);
    if (!(look.measured & CellLook::kSlash))
      GetTextExtentPoint32A(dc, kTwoValueSlash, static_cast<int>(std::strlen(kTwoValueSlash)), &look.slash);
    look.measured = CellLook::kExtent | CellLook::kExtent2 | CellLook::kSlash;
  } else {
    look.measured = CellLook::kExtent;
  }
}

// Draws in layers: background, limit or flash fill, text, grid lines, frame. What lies to the
// right decides how far it may go: kKept must not touch the next cell, kCovered may, since that
// cell is drawn afterwards, and kOpen also paints the extra column itself.
void TReport::DrawCellLook(CellDc& cellDc, CellLook& look, RightOfCell right) {
  HDC dc = cellDc.dc;
  const RECT& R = look.rect;
  const bool stopAtRight = right == RightOfCell::kKept;
  // The background is filled one pixel wider; a limit or flash fill covers all of it but that
  // column, which the next cell covers when it is drawn.
  const bool filled = look.hasText && look.hasFill;
  cellDc.Back(filled ? look.fill : look.back);
  if (!filled) {
    FillWith(dc, RECT{R.left, R.top, stopAtRight ? R.right : R.right + 1, R.bottom}, look.back);
  } else if (right == RightOfCell::kOpen) {
    FillWith(dc, RECT{R.right, R.top, R.right + 1, R.bottom}, look.back);
  }
  if (look.hasText) {
    if (filled) FillWith(dc, R, look.fill);
    MeasureCellLook(cellDc, look);
    cellDc.Transparent();
    // A text ends three pixels inside the cell, unless it does not fit ("***" from the left)
    // or leans.
    const bool clip = stopAtRight && (look.twoValues || ItalicFont(look.font) ||
                                      R.right - R.left < look.extent.cx + 6 ||
                                      R.bottom - R.top < look.extent.cy + 6);
    // A two-value cell sets its own colours only if both texts fit. Otherwise the stars take the
    // colour already in the dc, or the inherited one when PaintRowNow has worked it out.
    const bool fits = look.twoValues && look.TwoValuesFit();
    if (!look.twoValues) cellDc.Text(look.colour);
    else if (!fits && look.inherits) cellDc.Text(look.inherited);
    if (clip) {
      // The text colour was set before the save, so it remains after the restore.
      SaveDC(dc);
      IntersectClipRect(dc, R.left, R.top, R.right, R.bottom);
    }
    if (look.twoValues) {
      DrawColoredTextInRect(dc, R, look.colour, look.colour2, look.text, look.text2, look.extent,
                            look.extent2, look.slash, 2, 0);
    } else {
      DrawTextInRect(dc, R, look.text, look.extent, 2, 0);
    }
    // The two-value text sets its colours behind the back of cellDc. Under a clip the restore
    // undoes that, and without one the remembered colour is corrected to the second value's.
    if (clip) RestoreDC(dc, -1);
    else if (fits) cellDc.text = look.colour2;
  }
  if (look.gridLines) {
    // LineTo leaves out its end point, so the bottom line stops short of the corner and the right
    // line, which starts there, fills it in.
    cellDc.Pen(GridPen());
    MoveToEx(dc, R.left, R.bottom - 1, nullptr);
    LineTo(dc, R.right - 1, R.bottom - 1);
    LineTo(dc, R.right - 1, R.top - 1);
  }
  if (look.frame) {
    cellDc.Pen(CurrentRowFramePen());
    const int X = R.right + 1;
    if (look.frame == 1) {
      // For a cell that ends at 100, X is 101. The open form starts at pixel 100, which belongs to
      // the next cell, and the other form at 99, the last one inside.
      MoveToEx(dc, stopAtRight ? X - 2 : X - 1, R.bottom - 1, nullptr);
      LineTo(dc, R.left + 1, R.bottom - 1);
      LineTo(dc, R.left + 1, R.top);
      LineTo(dc, X - 1, R.top);
    } else if (look.frame == 2) {
      // The last column has no neighbour to close the frame, so its right side is drawn inside the
      // cell, at R.right - 1.
      MoveToEx(dc, R.left, R.bottom - 1, nullptr);
      LineTo(dc, X - 2, R.bottom - 1);
      LineTo(dc, X - 2, R.top);
      LineTo(dc, R.left - 1, R.top);
    } else if (stopAtRight) {
      // The same pixels as below, less the two columns right of the cell.
      MoveToEx(dc, R.left - 1, R.bottom - 1, nullptr);
      LineTo(dc, R.right, R.bottom - 1);
      MoveToEx(dc, R.right - 1, R.top, nullptr);
      LineTo(dc, R.left - 1, R.top);
    } else {
      MoveToEx(dc, R.left - 1, R.bottom - 1, nullptr);
      LineTo(dc, X, R.bottom - 1);
      LineTo(dc, X, R.top);
      LineTo(dc, R.left - 1, R.top);
    }
  }
}

HPEN TReport::GridPen() {
  // The colour table may change between paints.
  const COLORREF colour = BoardColor(26);
  // Made again only when the colour has changed. The board keeps the pen, so callers select it but
  // do not delete it.
  if (!GridLinePen || colour != GridLineColour) {
    if (GridLinePen) DeleteObject(GridLinePen);
    GridLinePen = CreatePen(PS_SOLID, 1, colour);
    GridLineColour = colour;
  }
  return GridLinePen;
}

HPEN TReport::CurrentRowFramePen() {
  // The colour is fixed, so one pen serves until DeletePens.
  if (!FramePen) FramePen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
  return FramePen;
}

// Clears the handles too, so the next paint can make new pens.
void TReport::DeletePens() {
  if (GridLinePen) DeleteObject(GridLinePen);
  if (FramePen) DeleteObject(FramePen);
  GridLinePen = FramePen = nullptr;
}

// The row must lie between 1 and RowCount, which both callers check first.
void TReport::DescribeRow(int r, RowFacts& facts) {
  facts.row = r;
  facts.selected = r == DrawGrid1->Row();
  facts.fixed = DrawGrid1->FixedCols();
  facts.lastColumn = DrawGrid1->ColCount() - 1;
  BoardRow& row = Rows[r - 1];
  facts.stk = RowInstrument(row);
  const TMarketData* market = GetMarketData(row.market);
  facts.info = GetStkInfo(facts.stk);
  // A row can point at an instrument the tables do not have, for example when its code lies beyond
  // the present count. Such a row shows only its background and lines.
  if (!market || !market->RealData || row.code >= market->InstrumentCount) facts.info = nullptr;
  if (!facts.info) return;
  facts.real = &market->RealData[row.code];
  facts.looked = facts.fields.Look(facts.stk);
  facts.ex = GetStkInfoEx(facts.stk);
  const STKINFO* info = facts.info;
  // With up to nine decimals one digit in the ready format is replaced, so 2 turns "%.0f" into
  // "%.2f". This runs for each row painted and spares an snprintf. The five bytes copied include
  // the terminator.
  if (info->reserved1 <= 9) {
    std::memcpy(facts.priceFormat, "%.0f", 5);
    facts.priceFormat[2] = static_cast<char>('0' + info->reserved1);
  } else {
    std::snprintf(facts.priceFormat, sizeof facts.priceFormat, "%%.%df", info->reserved1);
  }
  facts.kind = market->Info.marketKind;
  facts.ref = GetRefPrice(info);
  // A unit of 0 counts as 1, because volumes are divided by it.
  facts.unit = info->volumeUnit ? info->volumeUnit : 1;
}

// Works out everything a cell shows without drawing it. The look must arrive zeroed, as only the
// members that apply are set and the rest take part in the comparison.
void TReport::DescribeCell(int c, const RowFacts& facts, const RECT& R, CellLook& look,
                           const CellLook* before) {
  const int r = facts.row;
  const int fixed = facts.fixed;
  const bool selected = facts.selected;
  look.rect = R;
  look.row = r;
  look.column = c;
  if (selected && c >= fixed) {
    look.back = (SelectedRowStyle & 1) ? BoardColor(64) : BoardColor(17);
  } else {
    look.back = r % 2 == 0 ? BoardColor(63) : BoardColor(17);
  }
  look.gridLines = ShowGridLines != 0;
  // Only scrolling columns are framed, so value 1 occurs only on a board without fixed columns. If
  // the first column is also the last, it is drawn as the first.
  if ((SelectedRowStyle & 2) && selected && c >= fixed)
    look.frame = c == 0 ? 1 : c == facts.lastColumn ? 2 : 3;

  if (!facts.info) return;
  look.hasText = 1;
  const STKPTR stk = facts.stk;
  const STKINFO* info = facts.info;
  const REALDATA& real = *facts.real;
  const STKINFOEX* ex = facts.ex;
  const char* priceFormat = facts.priceFormat;
  const int kind = facts.kind;
  const double ref = facts.ref;
  // A column without an entry gets 255, which falls to the default case and keeps its "---".
  int id = c < static_cast<int>(Attr.columnCount) ? Attr.columns[c] : 255;
  const int shownId = id;
  // Column 88 is the last price times the tax rate and follows column 6 in colour, limits and
  // flashing. The original id is kept because only the figure differs: 10.00 at a rate of 1.13
  // shows 11.30.
  if (id == 88) id = 6;
  COLORREF colour = BoardColor(20);
  char* text = look.text;
  const size_t textSize = sizeof look.text;
  // Stays in place wherever a case below finds no value and leaves early.
  std::memcpy(text, "---", 4);
  double value = 0;
  auto field = [&](int of, double* v) { return facts.looked && GetQuoteFieldValue(facts.fields, of, v); };
  const bool has = field(id, &value);
  const bool fixedCol = c < fixed;
  const unsigned unit = facts.unit;

  // A figure in a format: the text drawn last when it was the same figure in the same format.
  const bool sameCell = before && before->row == r && before->column == c && !before->twoValues;
  auto format = [&](const char* f, double figure) {
    for (size_t i = 0; i + 1 < sizeof look.format && f[i]; ++i) look.format[i] = f[i];
    look.figure = figure;
    // The figures are compared by their bytes, so NaN matches itself and 0.0 differs from -0.0,
    // which may print with another sign.
    if (sameCell && std::memcmp(before->format, look.format, sizeof look.format) == 0 &&
        std::memcmp(&before->figure, &figure, sizeof figure) == 0) {
      std::memcpy(text, before->text, sizeof look.text);
      return;
    }
    FormatFigure(text, textSize, f, figure);
  };
  auto fillWith = [&](COLORREF fillColour) {
    look.hasFill = 1;
    look.fill = fillColour;
  };
  // Replaces the text colour as well, so it must run after the colour by direction has been
  // chosen.
  auto flashFill = [&]() {
    fillWith(BoardColor(25));
    colour = BoardColor(42);
  };
  switch (id) {
    case 0:
      *std::to_chars(text, text + textSize - 1, r).ptr = '\0';
      colour = BoardColor(18);
      break;
    case 1:
      CopyField(text, textSize, info->name, sizeof info->name);
      colour = BoardColor(47);
      break;
    case 9:
      if (ex && ex->exchangeCode[0]) {
        CopyField(text, textSize, ex->exchangeCode, sizeof ex->exchangeCode);
      } else {
        CopyField(text, textSize, info->code, sizeof info->code);
      }
      colour = BoardColor(47);
      break;
    case 2:
    case 45:
      if (has) format(priceFormat, value);
      break;
    case 3: case 4: case 5: case 6: case 10: case 11: case 25: case 26: case 60: {
      const int32_t f = FieldPrice(real, id);
      if (!has) break;
      // Without a price the default colour stays, as a comparison of 0 with the reference would
      // say nothing.
      if (f != 0) colour = UpDown(f, ref);
      bool limit = false;
      if ((id == 4 || id == 5 || id == 6) && (SelectedRowStyle & 4) && f != 0) {
        const bool up = f == real.upperLimit, down = f == real.lowerLimit;
        // The last price can stand at either limit, the high only at the upper one and the low
        // only at the lower one.
        if ((id == 6 && (up || down)) || (id == 4 && up) || (id == 5 && down)) {
          fillWith(up ? BoardColor(21) : BoardColor(19));
          colour = BoardColor(42);
          limit = true;
        }
      }
      // A limit fill has priority, so a price at its limit does not flash. The last price flashes
      // with a filled cell in any case, bid and ask only when InvertDisplay is set, and otherwise
      // just their text colour changes.
      if (!limit && (id == 6 || id == 25 || id == 26) && IsCellFlashing(id, r)) {
        if (id == 6 || InvertDisplay) {
          flashFill();
        } else {
          colour = FlashPriceColor(colour);
        }
      }
      format(id == 11 ? "%.2f" : priceFormat, shownId == 88 ? value * GetQuoteFieldTaxRate(stk) : value);
      break;
    }
    case 7: case 8: case 24: case 28: case 29: case 30: case 49: case 50: case 51: case 52:
    case 53: case 54: case 55: case 59: case 61: {
      if (id == 24) colour = BoardColor(50);
      else if (id == 7 || id == 28 || id == 29) colour = BoardColor(48);
      else colour = BoardColor(49);
      if (!has) break;
      // Amounts are shortened only in markets of kind 0 and 6, where 12345 becomes 1.23万.
      // Elsewhere they go through the same division by the unit as volumes.
      const bool amount = (id == 8 || id == 30 || (id >= 49 && id <= 55)) && (kind == 0 || kind == 6);
      if (amount) {
        // The size without the sign picks the unit, so large negative amounts are shortened too.
        const double a = value < 0 ? -value : value;
        if (a >= 1e12) format("%.2f万亿", value * 1e-12);
        else if (a >= 1e8) format("%.2f亿", value * 1e-8);
        else if (a >= 10000) format("%.2f万", value * 1e-4);
        else format("%.2f", value);
      } else {
        format("%.0f", value / unit);
      }
      if ((id == 7 || id == 24 || id == 28 || id == 29) && IsCellFlashing(id, r)) {
        if (id == 24 || InvertDisplay) {
          flashFill();
        } else {
          colour = BoardColor(39);
        }
      }
      break;
    }
    case 14: case 20: case 21:
      if (!has) break;
      // The comparison works on whole numbers, so the figure is taken in hundredths around a base
      // of a million: 1.5 becomes 1000150 and is up, and 0 becomes the base itself and is neutral.
      colour = UpDown(static_cast<int>(value * 100 + 1000000), 1000000);
      format("%+.2f", value);
      break;
    case 27: case 89: {
      colour = UpDown(real.settle, real.prevSettle);
      double settle = 0;
      // Column 89 has no value of its own: it is the settlement of column 27 times the tax rate,
      // so that field is read for both.
      if (field(27, &settle)) {
        if (id == 89) settle *= GetQuoteFieldTaxRate(stk);
        char settleFormat[16];
        SettleFormat(stk, settleFormat);
        format(settleFormat, settle);
      }
      break;
    }
    case 31:
      colour = BoardColor(18);
      // The value holds a packed time in its bytes and not a number, so only FormatQuoteField may
      // turn it into text.
      if (has) std::snprintf(text, textSize, "%s", FormatQuoteField(stk, 31, value).c_str());
      break;
    case 32: case 33:
      // Both texts and their colours are filled in after the switch, in place of the single text.
      look.twoValues = 1;
      break;
    case 39: case 40:
      colour = UpDown(id == 39 ? real.upperLimit : real.lowerLimit, ref);
      if (has) format(priceFormat, value);
      break;
    case 47: case 48: case 62:
      if (has) format("%.4f", value);
      break;
    case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73:
      if (!has) break;
      // A zero is printed without a sign and keeps the default colour, since "%+.3f" would give
      // +0.000.
      if (value != 0) {
        colour = value >= 0 ? BoardColor(21) : BoardColor(19);
        format("%+.3f", value);
      } else {
        format("%.3f", value);
      }
      break;
    case 76: case 77: case 78: {
      const OptionsCalculator* calc = OptionCalculator();
      PackedTime date = 0;
      bool got = false;
      if (calc && id == 76) got = calc->GetExpiryDate(stk, date);
      if (calc && id == 77) got = calc->GetExerciseStartDate(stk, date);
      if (calc && id == 78) got = calc->GetExerciseEndDate(stk, date);
      // A date of 0 counts as missing even if the calculator reports success.
      if (got && date)
        std::snprintf(text, textSize, "%04d%02d%02d", PackedYear(date), PackedMonth(date),
                      PackedDay(date));
      break;
    }
    case 79: {
      const OptionsCalculator* calc = OptionCalculator();
      int style = -1;
      if (calc && calc->GetExerciseStyle(stk, style)) {
        const char* names[] = {"欧式", "美式", "百慕大式"};
        if (style >= 0 && style <= 2) std::snprintf(text, textSize, "%s", names[style]);
      }
      break;
    }
    case 80: {
      const OptionsCalculator* calc = OptionCalculator();
      int ratio = 0;
      if (calc && calc->GetExerciseRatio(stk, ratio)) std::snprintf(text, textSize, "%d", ratio);
      break;
    }
    case 74: case 75: case 81:
      // These prices mean something only above zero, so 0 shows as "---".
      if (has && value > 0) format(priceFormat, value);
      break;
    default:
      if (id >= 90 || id == 41 || id == 42 || id == 43 || id == 44) break;
      if (has) {
        format("%.2f", value);
        if (id == 58) colour = value >= 0 ? BoardColor(21) : BoardColor(19);
      }
      break;
  }

  look.font = NumberFont;
  if (id == 1) look.font = NameFont;
  else if ((id == 25 || id == 26 || id == 28 || id == 29) && selected && !fixedCol &&
           BoardZoomSetting >= 1)
    look.font = ZoomFont;
  look.colour = colour;
  if (!look.twoValues) return;
  // Removes the "---" from before, so that no old bytes are left behind the shorter text in the
  // comparison.
  std::memset(look.text, 0, sizeof look.text);
  char* t1 = look.text;
  char* t2 = look.text2;
  const size_t size1 = sizeof look.text2;  // both halves as wide as the narrower buffer
  std::memcpy(t1, "-", 2);
  std::memcpy(t2, "-", 2);
  double v1 = 0, v2 = 0;
  // Each half flashes on its own, following the bid or ask column it repeats: 25 and 26 for
  // prices, 28 and 29 for volumes. A half without a value keeps its "-".
  if (id == 32) {
    look.colour = UpDown(real.bid[0].price, ref);
    look.colour2 = UpDown(real.ask[0].price, ref);
    if (field(25, &v1)) FormatFigure(t1, size1, priceFormat, v1);
    if (field(26, &v2)) FormatFigure(t2, size1, priceFormat, v2);
    if (IsCellFlashing(25, r)) look.colour = FlashPriceColor(look.colour);
    if (IsCellFlashing(26, r)) look.colour2 = FlashPriceColor(look.colour2);
  } else {
    look.colour = look.colour2 = BoardColor(48);
    if (field(28, &v1)) FormatFigure(t1, size1, "%.0f", v1 / unit);
    if (field(29, &v2)) FormatFigure(t2, size1, "%.0f", v2 / unit);
    if (IsCellFlashing(28, r)) look.colour = BoardColor(39);
    if (IsCellFlashing(29, r)) look.colour2 = BoardColor(39);
  }
}

void TReport::RepaintRowPair(int n, int o) {
  const int h = DrawGrid1->DefaultRowHeight();
  // Painting the two rows alone is enough while no enlarged row is combined with sideways
  // scrolling and row n lies above the last visible one. With a top row of 1 and 10 visible rows,
  // n has to be below 10. Otherwise the whole grid is drawn.
  if ((DrawGrid1->RowHeights(DrawGrid1->Row()) == h ||
       DrawGrid1->LeftCol() == DrawGrid1->FixedCols()) &&
      n < DrawGrid1->VisibleRowCount() + DrawGrid1->TopRow() - 1) {
    RepaintRow(n, true);
    RepaintRow(o, true);
  } else {
    DrawGrid1->Invalidate();
  }
}

// Follows a column the user has dragged: it is taken out at f, the ones between move up by one
// place, and it goes in at t. Moving 0 to 2 turns a, b, c, d into b, c, a, d.
void TReport::DrawGrid1ColumnMoved(TObject*, int f, int t) {
  const int k = CurBlock && ColumnTables ? ColumnTableForBlock(CurBlock) : -1;
  if (f >= 0 && t >= 0 && f < kViewMaxColumns && t < kViewMaxColumns && f != t) {
    const uint8_t id = Attr.columns[f];
    if (f < t) {
      std::memmove(Attr.columns + f, Attr.columns + f + 1, t - f);
    } else {
      std::memmove(Attr.columns + t + 1, Attr.columns + t, f - t);
    }
    Attr.columns[t] = id;
    // LayoutColumns rebuilds Attr from this table, so without the same move here the old order
    // would return with the next layout.
    if (k >= 0 && f < kColumnTableSlots && t < kColumnTableSlots) {
      // The table's ids and widths move together.
      for (int32_t* list : {ColumnTables->ids[k], ColumnTables->widths[k]}) {
        const int32_t moving = list[f];
        if (f < t) {
          std::memmove(list + f, list + f + 1, sizeof(int32_t) * (t - f));
        } else {
          std::memmove(list + t + 1, list + t, sizeof(int32_t) * (f - t));
        }
        list[t] = moving;
      }
    }
  }
  DrawGrid1->Invalidate();
  UpdateHScrollBar();
}

// A width from the byte count alone: a caption of 4 bytes gets 6 x 4 + 24 = 48 pixels.
int TReport::TabsMeasureTab(const char* caption) {
  return 6 * static_cast<int>(std::strlen(caption)) + 24;
}

void TReport::TabsDrawBackGround(TObject*, HDC dc, RECT* rect) {
  const int T = rect->top, B = rect->bottom;
  const COLORREF light = BoardTabColors.light, dark = BoardTabColors.dark;
  for (int y = T; y < B; ++y) {
    // Runs from 0 at the top line to 1 at the bottom one. A strip one pixel high would divide by
    // zero and uses 0.
    const double t = B - T - 1 > 0 ? static_cast<double>(y - T) / (B - T - 1) : 0;
    auto channel = [&](int shift) {
      const int l = (light >> shift) & 0xFF, d = (dark >> shift) & 0xFF;
      // Each colour channel moves on its own from light to dark: from 200 to 100, the middle line
      // gets 150.
      return l - static_cast<int>((l - d) * t);
    };
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(channel(0), channel(8), channel(16)));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, rect->left, y, nullptr);
    LineTo(dc, rect->right, y);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

void TReport::TabsDrawItem(TObject*, HDC dc, RECT* rect, const AnsiString& caption, bool selected,
                           bool hot) {
  char buffer[32] = {};
  // Captions longer than 31 bytes are cut to fit the buffer.
  std::snprintf(buffer, sizeof buffer, "%s", caption.c_str());
  // A caption of just < or > is an arrow button and not a tab, so it gets a drawn arrow and no
  // separator.
  const bool arrow = std::strcmp(buffer, "<") == 0 || std::strcmp(buffer, ">") == 0;
  const int L = rect->left, T = rect->top, B = rect->bottom;
  int Rt = rect->right;
  const COLORREF oldText = GetTextColor(dc);
  COLORREF text;
  if (hot || selected) {
    const COLORREF hl = BoardTabColors.hotLight, hd = BoardTabColors.hot;
    for (int y = T; y < B - 2; ++y) {
      const double t = B - T - 3 > 0 ? static_cast<double>(y - T) / (B - T - 3) : 0;
      auto channel = [&](int shift) {
        const int l = (hl >> shift) & 0xFF, d = (hd >> shift) & 0xFF;
        return l - static_cast<int>((l - d) * t);
      };
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(channel(0), channel(8), channel(16)));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, arrow ? L : L - 1, y, nullptr);
      LineTo(dc, Rt, y);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    text = BoardTabColors.hotCaption;
  } else {
    text = BoardTabColors.caption;
    if (!arrow) {
      HPEN pen = CreatePen(PS_SOLID, 1, BoardTabColors.separator);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, Rt - 1, T + 6, nullptr);
      LineTo(dc, Rt - 1, B - 6);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  SetTextColor(dc, text);
  SetBkMode(dc, TRANSPARENT);
  if (buffer[0] == '^') {
    // Keeps the caption's text clear of the small triangle, which is set pixel by pixel in rows of
    // 1, 3 and 5.
    Rt -= 6;
    RECT box{L, T, Rt, B};
    DrawTextA(dc, buffer + 1, -1, &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SetPixel(dc, Rt - 6, T + 9, text);
    for (int x = Rt - 7; x <= Rt - 5; ++x) SetPixel(dc, x, T + 10, text);
    for (int x = Rt - 8; x <= Rt - 4; ++x) SetPixel(dc, x, T + 11, text);
  } else if (arrow) {
    const int x = (L + Rt) / 2, y = (T + B) / 2 - 1;
    const int dir = buffer[0] == '<' ? 1 : -1;
    // Four columns of 1, 3, 5 and 7 pixels form the arrow. The single pixel is its tip, left of
    // the centre for < and right of it for >.
    for (int k = 0; k < 4; ++k)
      for (int dy = -k; dy <= k; ++dy) SetPixel(dc, x + dir * (k - 2), y + dy, text);
  } else {
    RECT box{L, T, Rt, B};
    DrawTextA(dc, buffer, -1, &box,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  // The dc belongs to the tab strip, so its text colour is put back.
  SetTextColor(dc, oldText);
}

bool TReport::TabsLButtonDown(TObject*, int i, int d) {
  Activate();
  if (i < 0 || i >= Tabs->Tabs()->Count()) return true;
  if (i != Tabs->TabIndex()) {
    const AnsiString caption = Tabs->Tabs()->Strings(i);
    // Above 16 the selection is cleared first, so that TabsChange finds no current tab and loads
    // the block the tab already has. At 16 or below the index is left alone, and the menu of
    // blocks opens instead.
    if (caption.c_str()[0] == '^' && d > 16) Tabs->SetTabIndex(-1);
    Tabs->SetTabIndex(i);
  } else if (CurBlock && CurBlock->members) {
    // A click on the tab already selected causes no change of index, so TabsChange is called
    // directly to offer the other blocks of a downloaded group.
    const BLOCKGROUP* group = GroupOf(CurBlock);
    if (group && group->kind == kGroupDownloaded) {
      bool allow = true;
      TabsChange(Tabs, i, allow);
    }
  }
  return true;
}

void TReport::Timer1Timer(TObject*) {
  // The tick moves first, so the rows below are judged by the new time.
  FlashTick = NextFlashTick(FlashTick);
  const int top = DrawGrid1->TopRow();
  const int last = top + DrawGrid1->VisibleRowCount();
  for (int r = top; r <= last && r <= RowCount; ++r) {
    // A row that has changed but no longer flashes is painted again to give its cells their normal
    // colours. PaintRowNow compares the looks, so only cells that really differ are drawn.
    if (Rows[r - 1].changeFlags != 0 && !IsRowFlashing(r)) RepaintRow(r, false);
  }
}
