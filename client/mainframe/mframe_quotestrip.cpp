// The quote strip at the right edge of the main window: one card per member of a chosen block,
// its layout, its menu, and the order entry or a chart on a click.
#include "client/mainframe/mframe_quotestrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/refer_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

// A font of the font table, made for one paint or one measurement.
class TableFont {
 public:
  // Bits of f.flags choose the style: 1 gives weight 700, 2 italic, 4 underline, 8 strikeout. The
  // height goes in negated, so GDI takes it as character height, without internal leading. entry
  // must be a valid index of FontTable.
  TableFont(HDC dc, int entry) : dc_(dc) {
    const FontEntry& f = FontTable[entry];
    font_ = CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0, (f.flags & 4) != 0,
                        (f.flags & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FF_SWISS, f.faceName);
    old_ = SelectObject(dc, font_);
  }
  // The former font goes back into the DC first, because a GDI font must not be deleted while it
  // is still selected.
  ~TableFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  // A copy would restore and delete the same font a second time.
  TableFont(const TableFont&) = delete;
  TableFont& operator=(const TableFont&) = delete;

 private:
  // Borrowed, not owned: the DC has to outlive this object.
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// Measures with whatever font is selected in dc, so a TableFont has to be alive around the call.
SIZE Measure(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// Turns a text height into the height of its band: 12 gives 16.8 and so 17, 16 gives 22.4 and so
// 22.
int Scaled(int height) { return static_cast<int>(std::lround(height * 1.4)); }

// FillRect leaves out the right and bottom edges, so bands that share a coordinate meet without
// overlapping.
void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// DT_NOPREFIX keeps an ampersand in a name as a character. DT_NOCLIP lets a text wider than its
// rectangle run over the edge instead of being cut.
void DrawIn(HDC dc, const std::string& text, RECT r, UINT format) {
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX | DT_NOCLIP);
}

// Scales a raw integer price for display: 123456 with divisor 100 and 2 decimals gives "1234.56".
// The divisor must not be 0, which DrawQuoteCard sees to.
std::string Price(int32_t value, double divisor, int decimals, const char* prefix = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%s%.*f", prefix, decimals, value / divisor);
  return text;
}

// Halves towards minus infinity, where plain division goes towards zero: 5 gives 2, but -5 gives
// -3 and not -2. Negative values arise when a price is larger than the space it is centred in.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

STKPTR MemberStk(const BLOCKITEM& m) { return STKPTR(static_cast<uint8_t>(m.market), 0, m.code); }

// Says nothing about a particular index; callers still compare theirs with memberCount.
bool HasMembers() { return QuoteStripBlock && QuoteStripBlock->memberCount > 0 && QuoteStripBlock->members; }

// Without an active pane, or with a pane that has no window yet, the focus stays where it is.
void FocusActivePane() {
  if (TMultiViewChild* pane = CallHook(Hooks().activePane)) {
    if (HWND w = pane->PaneWindow()) SetFocus(w);
  }
}

}  // namespace

void SplitQuotePrice(const std::string& text, int decimals, std::string& first, std::string& second) {
  if (text.size() < 3) {
    first.clear();
    second = text;
    return;
  }
  // With one decimal the tail takes the last whole digit and the point too: "1234.5" becomes "123"
  // and "4.5". For other counts it is 2 characters, so "123.45" becomes "123." and "45". The
  // length check above keeps the subtraction from going below 0.
  const size_t tail = decimals == 1 ? 3 : 2;
  first = text.substr(0, text.size() - tail);
  second = text.substr(text.size() - tail);
}

int QuoteStripRows(const BLOCKINFO* block, int columns, int gridHeight, int rowHeight) {
  if (!block) return 1;
  columns = std::max(columns, 1);
  // Rounds up, so a partly filled last row counts: 7 members in 2 columns need (7 + 1) / 2 = 4
  // rows.
  const int needed = (block->memberCount + columns - 1) / columns;
  // Whole rows only: a height of 399 with rows of 100 has room for 3. Without a usable row height
  // the room sets no limit.
  const int room = rowHeight > 0 ? gridHeight / rowHeight : needed;
  // A grid without rows would have no cell for the empty-block text.
  return std::max(1, std::min(needed, room));
}

int QuoteStripCellOf(const BLOCKINFO* block, int shownCells, const STKPTR& stk) {
  if (!block || !block->members) return -1;
  // Members past the shown cells are left out, and so are cells past the last member. The result
  // is therefore valid both as a cell number and as an index into members.
  const int n = std::min<int>(shownCells, block->memberCount);
  for (int i = 0; i < n; ++i) {
    const BLOCKITEM& m = block->members[i];
    if (m.market == stk.market && m.code == stk.code) return i;
  }
  return -1;
}

// Sets up the grid, the splitter and the menus; the controls must exist already. It is meant for
// one call per form, since a second one would add the menu items again.
void TMFrame::WireQuoteStrip() {
  DrawGrid1->SetAlign(alRight);
  DrawGrid1->SetBorderStyle(bsNone);
  DrawGrid1->SetColor(clBlack);
  // With no fixed columns or rows, cell (0, 0) is the first card, and row * columns + column is
  // the member's index throughout.
  DrawGrid1->SetFixedCols(0);
  DrawGrid1->SetFixedRows(0);
  DrawGrid1->SetScrollBars(ssNone);
  DrawGrid1->SetOptions(TGridOptions{goColSizing, goColMoving, goThumbTracking});
  DrawGrid1->SetColCount(2);
  DrawGrid1->SetRowCount(1);
  DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawGrid1DrawCell(s, c, r, rect, st);
  };
  DrawGrid1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    DrawGrid1MouseDown(s, b, sh, x, y);
  };
  DrawGrid1->OnClick = [this](TObject* s) { DrawGrid1Click(s); };
  DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
  Splitter1->SetAlign(alRight);
  Splitter1->SetWidth(2);
  Splitter1->OnMoved = [this](TObject* s) { Splitter1Moved(s); };

  auto add = [this](TMenuItem* parent, const char* name, const char* caption) {
    auto* item = new TMenuItem(this);
    item->Name = name;
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  };
  N34 = add(PopupMenu3->Items(), "N34", "选择商品(&B)");
  N34->OnClick = [this](TObject* s) { N34Click(s); };
  DispCol = add(PopupMenu3->Items(), "DispCol", "显示列数(&V)");
  N110 = add(DispCol, "N110", "1列(&1)");
  N210 = add(DispCol, "N210", "2列(&2)");
  N310 = add(DispCol, "N310", "3列(&3)");
  int tag = 1;
  // The tags run 1, 2, 3 in list order, and N110Click reads the tag as the number of columns.
  // Reordering the list would change what the items do.
  for (TMenuItem* item : {N110, N210, N310}) {
    item->SetRadioItem(true);
    item->Tag = tag++;
    item->OnClick = [this](TObject* s) { N110Click(s); };
  }
  N41 = add(PopupMenu3->Items(), "N41", "关闭(&C)");
  N41->OnClick = [this](TObject* s) { N41Click(s); };
  PopupMenu3->OnPopup = [this](TObject* s) { PopupMenu3Popup(s); };
  Q1->OnClick = [this](TObject* s) { Q1Click(s); };
}

// Derives the default cell size from sample texts in the fonts DrawQuoteCard uses. It has to run
// again after a change of FontTable, and before LayoutQuoteStrip, which works from these sizes.
void TMFrame::MeasureQuoteStrip() {
  // Before the grid has a window a memory DC serves for measuring, so the sizes can be had early
  // without creating the window.
  const bool own = DrawGrid1->HandleAllocated();
  HDC dc = own ? GetDC(DrawGrid1->Handle()) : CreateCompatibleDC(nullptr);
  // Each font lives in a block of its own, so it is out of the DC again before the DC is given
  // back.
  SIZE name{}, time{}, digits{}, fraction{}, range{};
  { TableFont f(dc, 0); name = Measure(dc, "欧元美元"); }
  { TableFont f(dc, 7); time = Measure(dc, "00:00:00"); }
  { TableFont f(dc, 8); digits = Measure(dc, "0000"); }
  { TableFont f(dc, 10); fraction = Measure(dc, "0.0"); }
  { TableFont f(dc, 14); range = Measure(dc, "L:00.0000 "); }
  // A DC from GetDC must be released and one from CreateCompatibleDC deleted; the two are not
  // interchangeable.
  if (own) ReleaseDC(DrawGrid1->Handle(), dc);
  else DeleteDC(dc);
  // The sum of the card's four lines, scaled like its bands: heights 16, 12, 12 and 12 give 52 *
  // 1.4 = 72.8, so 73.
  const int row = Scaled(std::max(digits.cy, fraction.cy) + name.cy + time.cy + range.cy);
  // Wide enough for the two price parts side by side and for low and high next to each other, and
  // no narrower than the row is high.
  const int column = std::max({digits.cx + fraction.cx, name.cx, time.cx, 2 * static_cast<int>(range.cx), row});
  DrawGrid1->SetDefaultRowHeight(row);
  DrawGrid1->SetDefaultColWidth(column);
}

// With fit the column count is given and the width follows; without it the width is given, as
// after a drag of the splitter, and the column count follows. The rows come last, since they
// depend on the columns.
void TMFrame::LayoutQuoteStrip(bool fit) {
  const int column = DrawGrid1->DefaultColWidth();
  if (fit) {
    DrawGrid1->SetWidth(column * DrawGrid1->ColCount());
  } else if (column > 0) {
    const int fits = DrawGrid1->Width() / column;
    // The count stays within 1 to 3. A width of 5 columns gives 3 and keeps its surplus, while a
    // width below one column is raised to one.
    DrawGrid1->SetColCount(std::clamp(fits, 1, 3));
    if (fits == 0) DrawGrid1->SetWidth(column);
  }
  DrawGrid1->SetRowCount(QuoteStripRows(QuoteStripBlock, DrawGrid1->ColCount(), DrawGrid1->Height(),
                                        DrawGrid1->DefaultRowHeight()));
}

void TMFrame::DrawGrid1DrawCell(TObject*, int ACol, int ARow, TRect Rect, TGridDrawState) {
  HDC dc = DrawGrid1->Canvas()->Handle();
  const int index = ARow * DrawGrid1->ColCount() + ACol;
  if (HasMembers() && index < QuoteStripBlock->memberCount) {
    DrawQuoteCard(dc, ACol, ARow, Rect, QuoteStripBlock->members[index]);
    return;
  }
  // Only the first cell carries the hint; other cells without a member keep the grid's background.
  if (ACol != 0 || ARow != 0) return;
  HFONT font = CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FF_SWISS, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorTable[23]);
  const char* hint = QuoteStripBlock ? "请向报价排板块中添加品种。" : "点击鼠标右键，在弹出的菜单中指定窗口内容。";
  RECT r{Rect.left + 4, Rect.top + 4, Rect.right - 4, Rect.bottom - 4};
  DrawTextA(dc, hint, static_cast<int>(std::strlen(hint)), &r, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

// Paints name, time, price and low/high as bands from top to bottom, with top moving down by each
// band's height, then the frame. It needs no erased background, which lets RepaintQuoteStripCell
// draw straight into the window.
void TMFrame::DrawQuoteCard(HDC dc, int col, int row, const RECT& cell, const BLOCKITEM& member) {
  const STKPTR stk = MemberStk(member);
  const STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info && member.market < MarketCount ? GetMarketData(member.market) : nullptr;
  // The code indexes RealData below, so it is checked against InstrumentCount first. When
  // something is absent the cell is left as it was.
  if (!info || !market || !market->RealData || member.code >= market->InstrumentCount) return;
  const REALDATA& real = market->RealData[member.code];
  const CommonCalculator* calc = CalcCenter::GetInstance()->GetCalculator(0);
  const int decimals = info->reserved1;
  // A divisor of 0 reads as 1000, as the status bar's index slots take it.
  const double divisor = info->priceDivisor ? info->priceDivisor : 1000;
  const int L = cell.left, R = cell.right;
  SetBkMode(dc, TRANSPARENT);

  int top = cell.top;
  {
    TableFont f(dc, 0);
    // The name may fill its array with no terminating zero, so its length is bounded by the array.
    const std::string name(info->name, strnlen(info->name, sizeof info->name));
    const int h = Scaled(Measure(dc, name).cy);
    Fill(dc, L, top, R, top + h, ColorTable[55]);
    SetTextColor(dc, ColorTable[23]);
    DrawIn(dc, name, RECT{L, top, R, top + h}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    top += h;
  }
  {
    TableFont f(dc, 7);
    TickTime t = real.updateTime;
    // Without a CReferMgr instance the market's own time is shown unchanged.
    if (CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToRefClock(info->market, t);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", TickHour(t), TickMinute(t), TickSecond(t));
    const int h = Scaled(Measure(dc, text).cy);
    Fill(dc, L, top, R, top + h, ColorTable[61]);
    SetTextColor(dc, ColorTable[17]);
    DrawIn(dc, text, RECT{L, top, R, top + h}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    top += h;
  }
  {
    const int32_t last = calc->ValueOrZero(real.last);
    std::string first, second;
    SplitQuotePrice(Price(last, divisor, decimals), decimals, first, second);
    // Both parts are measured in their own fonts first, because the place where they meet depends
    // on both widths.
    SIZE s1{}, s2{};
    { TableFont f(dc, 8); s1 = Measure(dc, first); }
    { TableFont f(dc, 10); s2 = Measure(dc, second); }
    const int h = Scaled(std::max(s1.cy, s2.cy));
    Fill(dc, L, top, R, top + h, ColorTable[55]);
    // Centres the two parts as one text. In a cell 100 wide with parts of 30 and 20, split lies 30
    // + 25 = 55 from the left: the first part spans 25 to 55, the second 55 to 75.
    const int split = L + s1.cx + FloorHalf(R - L - s1.cx - s2.cx);
    // Both parts are drawn to this common bottom, so different font sizes still end on one line. A
    // band of 22 with a text of 16 ends it 3 pixels above the band's edge.
    const int bottom = top + h - FloorHalf(h - s2.cy);
    {
      TableFont f(dc, 8);
      SetTextColor(dc, ColorTable[47]);
      DrawIn(dc, first, RECT{L, top, split, bottom}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    }
    {
      TableFont f(dc, 10);
      // The colour compares the raw last price with the previous settlement, before any scaling or
      // rounding for display.
      SetTextColor(dc, ColorTable[ComparePriceColor(real.last, real.prevSettle)]);
      DrawIn(dc, second, RECT{split, top, R, bottom}, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
    }
    top += h;
  }
  {
    TableFont f(dc, 14);
    const std::string low = Price(calc->ValueOrZero(real.low), divisor, decimals, "L:");
    const std::string high = Price(calc->ValueOrZero(real.high), divisor, decimals, "H:");
    const int h = Scaled(Measure(dc, low).cy);
    Fill(dc, L, top, R, top + h, ColorTable[61]);
    SetTextColor(dc, ColorTable[17]);
    const int mid = L + (R - L) / 2;
    DrawIn(dc, low, RECT{L, top, mid, top + h}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawIn(dc, high, RECT{mid, top, R, top + h}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // Past the first column or row the frame reaches one pixel into the neighbour and covers its
  // edge, so a single line stands between two cards.
  const RECT frame{cell.left - (col > 0 ? 1 : 0), cell.top - (row > 0 ? 1 : 0), cell.right, cell.bottom};
  HBRUSH brush = CreateSolidBrush(ColorTable[31]);
  FrameRect(dc, &frame, brush);
  DeleteObject(brush);
}

// Draws one card at once, without invalidating the grid. A member beyond the shown cells gives
// index -1 and nothing happens.
void TMFrame::RepaintQuoteStripCell(STKPTR stk) {
  const int columns = DrawGrid1->ColCount();
  const int index = QuoteStripCellOf(QuoteStripBlock, columns * DrawGrid1->RowCount(), stk);
  if (index < 0 || !DrawGrid1->HandleAllocated()) return;
  const int col = index % columns, row = index / columns;
  const TRect rect = DrawGrid1->CellRect(col, row);
  HDC dc = GetDC(DrawGrid1->Handle());
  DrawQuoteCard(dc, col, row, rect, QuoteStripBlock->members[index]);
  ReleaseDC(DrawGrid1->Handle(), dc);
}

void TMFrame::DrawGrid1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbRight) return;
  // The mouse position is relative to the grid, while the menu is placed in screen coordinates.
  POINT at{X, Y};
  ::ClientToScreen(DrawGrid1->Handle(), &at);
  PopupMenu3->Popup(at.x, at.y);
}

void TMFrame::PopupMenu3Popup(TObject*) {
  // The mark is set from the actual column count each time the menu opens, because dragging the
  // splitter changes the count without going through these items.
  const int columns = DrawGrid1->ColCount();
  (columns == 2 ? N210 : columns == 3 ? N310 : N110)->SetChecked(true);
}

void TMFrame::N34Click(TObject*) {
  int id = -1;
  bool picked = false;
  {
    // The scope ends with the dialog, so the modal state is gone before the strip is laid out
    // again.
    ModalDialogScope modal;
    picked = CallHook(Hooks().pickQuoteStripBlock, "选择报价排板块", &id);
  }
  if (!picked) return;
  BLOCKINFO* block = TBlockGroup::GetBlock(id);
  // An unknown id, or the block already shown, changes nothing and calls for no new subscription.
  if (!block || block == QuoteStripBlock) return;
  QuoteStripBlock = block;
  QuoteStripBlockId = block->blockId;
  LayoutQuoteStrip(true);
  // Called after the layout, so the hook finds the new block together with its new row count.
  CallHook(Hooks().updateQuoteSubscription, true);
  DrawGrid1->Invalidate();
}

void TMFrame::N110Click(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  const int columns = static_cast<int>(item->Tag);
  // The strip must stay narrower than the form less 30 pixels. With columns of 100 and a form 330
  // wide, 3 columns are refused (300 >= 300); at 331 they are accepted.
  if (columns * DrawGrid1->DefaultColWidth() >= Width() - 30) return;
  DrawGrid1->SetColCount(columns);
  LayoutQuoteStrip(true);
  CallHook(Hooks().updateQuoteSubscription, true);
  DrawGrid1->Invalidate();
}

// The check mark is turned over first, and both controls then take their visibility from it.
void TMFrame::Q1Click(TObject*) {
  Q1->SetChecked(!Q1->Checked());
  DrawGrid1->SetVisible(Q1->Checked());
  Splitter1->SetVisible(Q1->Checked());
  LayoutQuoteStrip(true);
  CallHook(Hooks().updateQuoteSubscription, true);
}

// The block stays chosen, so Q1Click brings the same strip back.
void TMFrame::N41Click(TObject*) {
  Q1->SetChecked(false);
  DrawGrid1->SetVisible(false);
  Splitter1->SetVisible(false);
  CallHook(Hooks().updateQuoteSubscription, true);
}

void TMFrame::Splitter1Moved(TObject*) {
  LayoutQuoteStrip(false);
  CallHook(Hooks().updateQuoteSubscription, true);
  DrawGrid1->Invalidate();
}

void TMFrame::DrawGrid1Click(TObject*) {
  const int index = DrawGrid1->Row() * DrawGrid1->ColCount() + DrawGrid1->Col();
  if (HasMembers() && index >= 0 && index < QuoteStripBlock->memberCount)
    CallHook(Hooks().setOrderContract, MemberStk(QuoteStripBlock->members[index]), true);
  // Done even for a cell without a card, since the click would otherwise leave the keyboard focus
  // on the grid.
  FocusActivePane();
}

void TMFrame::DrawGrid1DblClick(TObject*) {
  const int index = DrawGrid1->Row() * DrawGrid1->ColCount() + DrawGrid1->Col();
  if (HasMembers() && index >= 0 && index < QuoteStripBlock->memberCount) {
    VIEW_ATTR_15 attr;
    InitDefaultViewAttr(static_cast<int16_t>(MenuItem94->Checked() ? kViewIntraday : kViewKLine), &attr);
    attr.stk = MemberStk(QuoteStripBlock->members[index]);
    attr.blockId = static_cast<uint32_t>(QuoteStripBlockId);
    const int count = QuoteStripBlock->memberCount;
    // If no list can be had, no message is sent and no chart opens.
    if (PagingList* list = NewPagingList(static_cast<uint32_t>(count))) {
      for (int i = 0; i < count; ++i) list->entries[i] = MemberStk(QuoteStripBlock->members[i]);
      attr.pagingList = list;
      // The list holds the members in block order, so the clicked index is also the position in
      // the list.
      attr.pagingPos = index;
      // SendMessageA returns only after the message is handled, so attr may live on the stack and
      // the holders can be checked right afterwards.
      SendMessageA(Handle(), UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&attr));
      // Nobody took the list over: it would be lost.
      if (list->holders < 1) ReleasePagingList(list);
    }
  }
  FocusActivePane();
}
