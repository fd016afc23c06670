// The list view ("SysListView32") in report style, drawn by the layer with GDI: only the rows in
// view are painted, so ten thousand rows scroll as fast as twenty. Custom drawing hands the
// parent the row and each cell with the DC and the default colours; the header is a child
// window of the list view, moved with the horizontal scroll.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_views.h"

namespace kwin {

// Both are defined outside this file; RegisterViewClasses needs them because all three view
// classes are registered in one place.
WNDPROC HeaderClassProc();
WNDPROC TreeViewClassProc();

namespace {

using namespace views;

constexpr COLORREF kDefault = 0xFF000000u;  // CLR_DEFAULT: the list's own colour
constexpr int kCheckSize = 13;
constexpr int kMargin = 2;  // text inset of a cell

// One list row. Sorting moves the whole struct, so text, image, state and param stay together.
// `cells` may be shorter than the number of columns; a missing cell reads as empty text.
struct Row {
  std::vector<std::string> cells;  // caption, then sub-items
  unsigned callback = 0;           // cells whose text the parent supplies (bit per column)
  int image = -1;
  // LVIS_ bits, with the check box kept in the state image bits (image 1 unchecked, image 2
  // checked). The LVIS_FOCUSED bit has to agree with ListView::focus, which is why focus changes
  // go through SetState.
  UINT state = 0;
  LPARAM param = 0;
};

// The state of one list view window, made on WM_NCCREATE and dropped on WM_NCDESTROY. Column
// widths, titles and alignment are not kept here: the header window holds them, and they are asked
// for when needed.
struct ListView {
  HWND hwnd = nullptr;
  HWND header = nullptr;
  std::vector<Row> rows;
  DWORD ex = 0;
  // Handles supplied by LVM_SETIMAGELIST. They are stored and handed back, and nothing here
  // destroys them.
  HIMAGELIST small = nullptr, stateImages = nullptr;
  COLORREF bk = kWindow, text = kWindowText, textBk = kDefault;
  HFONT font = nullptr;
  int textHeight = 12;
  // Counted in rows, while `hscroll` counts pixels. Layout clamps both, so code may set them out
  // of range as long as Layout runs before they are used.
  int top = 0;      // first row in view
  int hscroll = 0;  // pixels scrolled to the right
  // Row indexes, or -1 for none. `anchor` is the fixed end of a Shift selection. Inserting,
  // deleting and sorting rows must adjust both.
  int focus = -1, anchor = -1;
  bool focused = false;
  // WM_SETREDRAW's flag. While it is false, Redraw does nothing and inserted rows trigger no
  // layout, so a bulk fill costs one layout at the end.
  bool redraw = true;
  ScrollBar vbar{true}, hbar{false};
  ScrollBar* dragBar = nullptr;  // the scroll bar whose thumb or button is held
  ScrollPart dragPart = ScrollPart::None;
  int grab = 0;  // mouse offset into the held thumb
};

// The map owns the states through unique_ptr, so a ListView keeps its address when the map
// rehashes. A reference held during a message therefore stays good until WM_NCDESTROY erases the
// entry.
std::unordered_map<HWND, std::unique_ptr<ListView>>& Views() {
  static std::unordered_map<HWND, std::unique_ptr<ListView>> views;
  return views;
}

// Returns null before WM_NCCREATE and after WM_NCDESTROY. Code that has just called out to the
// parent uses it to learn whether the window still exists before touching its ListView again.
ListView* Find(HWND hwnd) {
  auto it = Views().find(hwnd);
  return it == Views().end() ? nullptr : it->second.get();
}

DWORD Style(const ListView& v) { return static_cast<DWORD>(GetWindowLongPtrA(v.hwnd, GWL_STYLE)); }
bool Multi(const ListView& v) { return !(Style(v) & LVS_SINGLESEL); }
int Count(const ListView& v) { return static_cast<int>(v.rows.size()); }

// The tallest of text, small image and check box decides. With the initial text height of 12 and
// neither extra, a row is 12 + 4 = 16 pixels; check boxes ask for 15 and so change nothing. The
// floor of 1 keeps the divisions by this value valid.
int RowHeight(const ListView& v) {
  int h = v.textHeight + 4;
  if (v.small) h = std::max(h, v.small->height);
  if (v.ex & LVS_EX_CHECKBOXES) h = std::max(h, kCheckSize + 2);
  return std::max(h, 1);
}

// The header window exists even under LVS_NOCOLUMNHEADER, since it still stores the columns. This
// tells whether it is shown and takes up height.
bool HasHeader(const ListView& v) { return v.header && !(Style(v) & LVS_NOCOLUMNHEADER); }
int HeaderHeight(const ListView& v) { return HasHeader(v) ? v.textHeight + 8 : 0; }

// Reads each column's width from the header, one message per column. Painting and hit testing
// therefore fetch the vector once and pass it down. It is empty until WM_CREATE has made the
// header.
std::vector<int> Widths(const ListView& v) {
  std::vector<int> w;
  if (!v.header) return w;
  int n = static_cast<int>(SendMessageA(v.header, HDM_GETITEMCOUNT, 0, 0));
  w.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    HDITEMA item{};
    item.mask = HDI_WIDTH;
    SendMessageA(v.header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    w.push_back(item.cxy);
  }
  return w;
}

// Gives the column's HDF_ alignment bits. `item` starts zeroed, so a column the header does not
// fill in reads as left aligned. The header must exist; DrawCell ensures that by calling only for
// columns found in Widths.
int Format(const ListView& v, int column) {
  HDITEMA item{};
  item.mask = HDI_FORMAT;
  SendMessageA(v.header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  return item.fmt & HDF_JUSTIFYMASK;
}

int TotalWidth(const std::vector<int>& w) {
  int t = 0;
  for (int x : w) t += x;
  return t;
}

// The rows' area (client less header and scroll bars).
RECT ViewRect(const ListView& v) {
  RECT r;
  GetClientRect(v.hwnd, &r);
  r.top = HeaderHeight(v);
  if (v.vbar.shown) r.right -= kScrollBarSize;
  if (v.hbar.shown) r.bottom -= kScrollBarSize;
  if (r.bottom < r.top) r.bottom = r.top;
  if (r.right < r.left) r.right = r.left;
  return r;
}

// Counts whole rows only, and at least 1, so that paging still moves and EnsureVisible cannot
// scroll past its target in a tiny window.
int Page(const ListView& v) {
  RECT r = ViewRect(v);
  return std::max((r.bottom - r.top) / RowHeight(v), 1);
}

// Which scroll bars are needed, their ranges, the scroll positions clamped and the header placed.
void Layout(ListView& v) {
  RECT client;
  GetClientRect(v.hwnd, &client);
  int total = TotalWidth(Widths(v));
  int rowH = RowHeight(v), headH = HeaderHeight(v);
  bool vs = false, hs = false;
  // Each bar takes room from the other axis, so one pass is not enough. If the columns exactly
  // fill the width but the rows overflow, pass one turns on the vertical bar only; pass two sees
  // the narrower width and turns on the horizontal bar too.
  for (int pass = 0; pass < 2; ++pass) {
    int width = client.right - (vs ? kScrollBarSize : 0);
    int height = client.bottom - headH - (hs ? kScrollBarSize : 0);
    vs = Count(v) * rowH > height && height > 0;
    hs = total > width && width > 0;
  }
  // Set before ViewRect is called, because ViewRect subtracts the bars that are shown.
  v.vbar.shown = vs;
  v.hbar.shown = hs;
  RECT view = ViewRect(v);
  int page = std::max((view.bottom - view.top) / rowH, 1);
  v.vbar.page = page;
  // The highest first row that still fills the page: 100 rows with 10 to a page give 90. With
  // fewer rows than a page it is 0, which pins the list to the top.
  v.vbar.max = std::max(Count(v) - page, 0);
  v.top = std::clamp(v.top, 0, v.vbar.max);
  v.vbar.pos = v.top;
  v.vbar.r = RECT{client.right - kScrollBarSize, 0, client.right, client.bottom - (hs ? kScrollBarSize : 0)};
  int viewW = std::max(static_cast<int>(view.right - view.left), 1);
  v.hbar.page = viewW;
  v.hbar.max = std::max(total - viewW, 0);
  v.hscroll = std::clamp(v.hscroll, 0, v.hbar.max);
  v.hbar.pos = v.hscroll;
  v.hbar.r = RECT{0, client.bottom - kScrollBarSize, client.right - (vs ? kScrollBarSize : 0), client.bottom};
  if (v.header) {
    if (HasHeader(v)) {
      // The header slides left by the scroll offset and grows by the same amount, so its right
      // edge stays at the view's edge. With hscroll 30 and a view of 200 it sits at x = -30, 230
      // wide, and ends at 200.
      MoveWindow(v.header, -v.hscroll, 0, viewW + v.hscroll, headH, TRUE);
      ShowWindow(v.header, SW_SHOWNA);
    } else {
      ShowWindow(v.header, SW_HIDE);
    }
  }
}

void Redraw(ListView& v) {
  // Invalidates without erasing, as Paint fills the background itself.
  if (v.redraw) InvalidateRect(v.hwnd, nullptr, FALSE);
}

// The rectangle is not clipped: rows above `top` get a y above the rows' area, and the width is
// that of all columns. With a header of 20, rows of 16 and top = 5, row 7 starts at 20 + 2 * 16 =
// 52.
RECT RowRect(const ListView& v, int index, const std::vector<int>& widths) {
  int y = HeaderHeight(v) + (index - v.top) * RowHeight(v);
  return RECT{-v.hscroll, y, TotalWidth(widths) - v.hscroll, y + RowHeight(v)};
}

// Adds up the widths of the columns to the left. Widths {50, 80} scrolled by 10 put column 1 at 40
// to 120. A column beyond the last gets zero width at the right end.
RECT CellRect(const ListView& v, int index, int column, const std::vector<int>& widths) {
  RECT r = RowRect(v, index, widths);
  int x = -v.hscroll;
  for (int c = 0; c < column && c < static_cast<int>(widths.size()); ++c) x += widths[static_cast<size_t>(c)];
  r.left = x;
  r.right = x + (column < static_cast<int>(widths.size()) ? widths[static_cast<size_t>(column)] : 0);
  return r;
}

// Column 0's parts: the check box, the small image, then the label.
int CheckWidth(const ListView& v) { return (v.ex & LVS_EX_CHECKBOXES) ? kCheckSize + 4 : 0; }
int ImageWidth(const ListView& v) { return v.small ? v.small->width : 0; }

// Returns the stored text, or asks the parent with LVN_GETDISPINFO when the column's callback bit
// is set. The answer is not stored, so the parent is asked again each time the text is needed.
// `index` must be a valid row.
std::string CellText(const ListView& v, int index, int column) {
  const Row& row = v.rows[static_cast<size_t>(index)];
  // The mask has 32 bits, so only columns 0 to 31 can be callback cells; the test also keeps the
  // shift in range.
  if (column < 32 && (row.callback & (1u << column))) {
    char buffer[260] = {0};
    NMLVDISPINFOA nm{};
    nm.item.mask = LVIF_TEXT;
    nm.item.iItem = index;
    nm.item.iSubItem = column;
    nm.item.pszText = buffer;
    nm.item.cchTextMax = sizeof buffer;
    nm.item.lParam = row.param;
    Notify(v.hwnd, LVN_GETDISPINFOA, &nm.hdr);
    // The parent may write into the buffer, point pszText at its own string, or set it to null,
    // which counts as empty text.
    if (!nm.item.pszText) return std::string();
    if (nm.item.pszText != buffer) return std::string(nm.item.pszText);
    // A parent that fills all 260 bytes may leave no terminator, so the last byte is forced to
    // zero before the buffer is read as a string.
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer);
  }
  return column < static_cast<int>(row.cells.size()) ? row.cells[static_cast<size_t>(column)] : std::string();
}

// Stores a cell's text or marks it as a callback, growing the row as needed. A negative column is
// ignored and a null text is stored as empty. It neither repaints nor notifies; that is left to
// the caller.
void SetCell(Row& row, int column, LPCSTR text) {
  if (column < 0) return;
  if (static_cast<int>(row.cells.size()) <= column) row.cells.resize(static_cast<size_t>(column) + 1);
  if (column < 32) {
    if (column == 0 && text == LPSTR_TEXTCALLBACKA) {
      row.callback = ~0u;  // the sub-items come from the parent too, until one is set
      row.cells[0].clear();
      return;
    }
    if (text == LPSTR_TEXTCALLBACKA) {
      row.callback |= 1u << column;
      row.cells[static_cast<size_t>(column)].clear();
      return;
    }
    // Real text ends the callback for this column alone. After a callback caption has set every
    // bit, setting column 2 leaves 0xFFFFFFFB, and the others still come from the parent.
    row.callback &= ~(1u << column);
  }
  row.cells[static_cast<size_t>(column)] = text ? text : "";
}

// ---- State changes with their notifications ----

bool SetState(ListView& v, int index, UINT state, UINT mask) {
  Row& row = v.rows[static_cast<size_t>(index)];
  UINT old = row.state, next = (old & ~mask) | (state & mask);
  if (next == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = row.param;
  if (Notify(v.hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
  // The parent's handler may have deleted rows, so the index is checked again. From here the row
  // is looked up afresh, since `row` may refer to storage the vector has released.
  if (index >= Count(v)) return false;
  if ((next & LVIS_FOCUSED) && v.focus != index) {
    if (v.focus >= 0 && v.focus < Count(v)) {
      // Only one row may hold the focus. The nested call takes the bit from the old row and sets
      // `focus` to -1, so the new index must be stored after it. The parent gets both
      // notifications for the old row between the two for the new one.
      SetState(v, v.focus, 0, LVIS_FOCUSED);
    }
    v.focus = index;
  }
  if (!(next & LVIS_FOCUSED) && v.focus == index) v.focus = -1;
  v.rows[static_cast<size_t>(index)].state = next;
  Redraw(v);
  // The struct is built anew because the parent could write to the first one while handling
  // LVN_ITEMCHANGING.
  nm = NMLISTVIEW{};
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = v.rows[static_cast<size_t>(index)].param;
  Notify(v.hwnd, LVN_ITEMCHANGED, &nm.hdr);
  return true;
}

// Every row but `keep` loses its selection.
void ClearSelection(ListView& v, int keep) {
  for (int i = 0; i < Count(v); ++i) {
    if (i != keep && (v.rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) SetState(v, i, 0, LVIS_SELECTED);
  }
}

// Scrolls by the least amount that brings the row fully into view: with a page of 10 and top = 0,
// row 12 gives top = 3, showing rows 3 to 12. An index out of range is ignored.
void EnsureVisible(ListView& v, int index) {
  if (index < 0 || index >= Count(v)) return;
  int page = Page(v);
  if (index < v.top) v.top = index;
  if (index >= v.top + page) v.top = index - page + 1;
  Layout(v);
  Redraw(v);
}

// Moves the focus to `index` by the mouse or the keyboard: a plain move selects only it, Ctrl
// toggles it (mouse) or only moves the focus (keys), Shift selects the run from the anchor.
void Pick(ListView& v, int index, bool ctrl, bool shift, bool toggle) {
  if (index < 0 || index >= Count(v)) return;
  bool multi = Multi(v);
  // The anchor is left alone here, so repeated Shift moves stretch or shrink the same run. With
  // the anchor at 5, picking 2 selects rows 2 to 5, and picking 7 next selects 5 to 7 and drops 2
  // to 4.
  if (multi && shift && v.anchor >= 0 && v.anchor < Count(v)) {
    int a = std::min(v.anchor, index), b = std::max(v.anchor, index);
    for (int i = 0; i < Count(v); ++i) {
      bool in = i >= a && i <= b;
      // Only rows whose selection differs are touched, which spares the parent needless
      // notifications.
      if (in != ((v.rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0)) {
        SetState(v, i, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
      }
    }
  } else if (multi && ctrl) {
    if (toggle) {
      UINT s = v.rows[static_cast<size_t>(index)].state & LVIS_SELECTED;
      SetState(v, index, s ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
    v.anchor = index;
  } else {
    ClearSelection(v, index);
    // ClearSelection has notified the parent, so the row may no longer exist.
    if (index < Count(v)) SetState(v, index, LVIS_SELECTED, LVIS_SELECTED);
    v.anchor = index;
  }
  // The focus moves last, so the selection is already up to date when the parent hears about the
  // focus.
  if (index < Count(v)) SetState(v, index, LVIS_FOCUSED, LVIS_FOCUSED);
  EnsureVisible(v, index);
}

// Anything but image 2 becomes checked, so a row with no state image is checked by its first
// toggle. Going through SetState lets the parent refuse the change.
void ToggleCheck(ListView& v, int index) {
  UINT s = v.rows[static_cast<size_t>(index)].state & LVIS_STATEIMAGEMASK;
  UINT next = s == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2);
  SetState(v, index, next, LVIS_STATEIMAGEMASK);
}

// ---- Hit testing ----

int HitTest(ListView& v, LVHITTESTINFO* info, bool sub) {
  info->flags = LVHT_NOWHERE;
  info->iItem = -1;
  info->iSubItem = 0;
  RECT view = ViewRect(v);
  POINT p = info->pt;
  if (p.x < view.left || p.x >= view.right || p.y < view.top || p.y >= view.bottom) return -1;
  // Dividing by the row height also catches a row cut off at the bottom. With the view starting at
  // 20, rows of 16 and top = 5, y = 55 gives 5 + 35 / 16 = 7.
  int index = v.top + (p.y - view.top) / RowHeight(v);
  if (index >= Count(v)) return -1;
  std::vector<int> widths = Widths(v);
  int column = -1;
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    RECT r = CellRect(v, index, c, widths);
    if (p.x >= r.left && p.x < r.right) column = c;
  }
  if (column < 0) return -1;
  if (column > 0 && !sub && !(v.ex & LVS_EX_FULLROWSELECT)) return -1;
  // Within column 0 the parts follow DrawCell's order. With check boxes and images 16 wide,
  // offsets 0 to 16 are the check box, 17 to 32 the image, and the rest the label.
  RECT c0 = CellRect(v, index, 0, widths);
  int x = p.x - c0.left;
  if (column > 0) {
    info->flags = LVHT_ONITEMLABEL;
  } else if (x < CheckWidth(v)) {
    info->flags = LVHT_ONITEMSTATEICON;
  } else if (x < CheckWidth(v) + ImageWidth(v)) {
    info->flags = LVHT_ONITEMICON;
  } else {
    info->flags = LVHT_ONITEMLABEL;
  }
  info->iItem = index;
  info->iSubItem = column;
  return index;
}

// ---- Painting ----

LRESULT CustomDraw(ListView& v, NMLVCUSTOMDRAW& cd, DWORD stage) {
  cd.nmcd.dwDrawStage = stage;
  return Notify(v.hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
}

void DrawCheck(HDC dc, int x, int y, bool checked) {
  RECT box{x, y, x + kCheckSize, y + kCheckSize};
  Fill(dc, box, kWindow);
  Line(dc, box.left, box.top, box.right - 1, box.top, kBtnShadow);
  Line(dc, box.right - 1, box.top, box.right - 1, box.bottom - 1, kBtnShadow);
  Line(dc, box.right - 1, box.bottom - 1, box.left, box.bottom - 1, kBtnShadow);
  Line(dc, box.left, box.bottom - 1, box.left, box.top, kBtnShadow);
  if (!checked) return;
  // Each round draws the same tick one pixel lower, which gives the stroke its thickness.
  for (int i = 0; i < 3; ++i) {  // the tick: down two, then up four
    Line(dc, x + 3, y + 5 + i, x + 5, y + 7 + i, kWindowText);
    Line(dc, x + 5, y + 7 + i, x + 10, y + 2 + i, kWindowText);
  }
}

// Paints one cell from left to right, each part filling its own background, so a highlight also
// runs behind the check box and image. When `highlight` is set, `fore` and `back` are already the
// selection colours.
void DrawCell(ListView& v, HDC dc, int index, int column, RECT cell, COLORREF fore, COLORREF back,
              bool highlight, const std::vector<int>& widths) {
  const Row& row = v.rows[static_cast<size_t>(index)];
  RECT label = cell;
  if (column == 0) {
    int x = cell.left;
    if (v.ex & LVS_EX_CHECKBOXES) {
      RECT part{x, cell.top, x + CheckWidth(v), cell.bottom};
      // kDefault is a marker and not a colour to paint with, so it is replaced by the list's
      // background here, as it is for the image and label below.
      Fill(dc, part, back == kDefault ? v.bk : back);
      DrawCheck(dc, x + 2, cell.top + (cell.bottom - cell.top - kCheckSize) / 2,
                (row.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2));
      x += CheckWidth(v);
    }
    if (v.small) {
      RECT part{x, cell.top, x + ImageWidth(v), cell.bottom};
      Fill(dc, part, back == kDefault ? v.bk : back);
      // An image index of -1 means no image. The strip is still filled and its width kept, so
      // captions line up whether or not their rows have one.
      if (row.image >= 0 && v.small->draw) {
        v.small->draw(v.small->owner, dc, row.image, x, cell.top + (cell.bottom - cell.top - v.small->height) / 2);
      }
      x += ImageWidth(v);
    }
    label.left = x;
  }
  COLORREF fill = highlight ? back : (back == kDefault ? v.bk : back);
  Fill(dc, label, fill);
  // Column 0 starts its text 4 pixels into the label and the others 6 pixels into the cell; all of
  // them stop 4 pixels short of the right edge.
  RECT t{label.left + kMargin + (column == 0 ? 2 : 4), label.top, label.right - kMargin - 2, label.bottom};
  int j = column < static_cast<int>(widths.size()) ? Format(v, column) : HDF_LEFT;
  Text(dc, CellText(v, index, column), t, j == HDF_CENTER ? DT_CENTER : j == HDF_RIGHT ? DT_RIGHT : DT_LEFT, fore);
}

// Draws the background, then the rows cell by cell, then grid lines, and the scroll bars on top.
// The parent can step in at each custom draw stage it asks for, and since its handler may delete
// rows, the row index is checked again after each such call inside the loop.
void Paint(ListView& v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(v.hwnd, &ps);
  if (!dc) return;
  // Rows may have been added while redrawing was off, so positions and bars are brought up to date
  // before anything is measured.
  Layout(v);
  RECT client;
  GetClientRect(v.hwnd, &client);
  RECT view = ViewRect(v);
  HGDIOBJ oldFont = v.font ? SelectObject(dc, v.font) : nullptr;
  // Covers the space below the last row and right of the last column, which no cell paints.
  Fill(dc, RECT{0, view.top, view.right, view.bottom}, v.bk);
  std::vector<int> widths = Widths(v);
  const int rowH = RowHeight(v);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = client;
  LRESULT whole = CustomDraw(v, cd, CDDS_PREPAINT);
  bool full = (v.ex & LVS_EX_FULLROWSELECT) != 0;
  // Without focus the selection is hidden unless LVS_SHOWSELALWAYS asks for it, in which case it
  // is drawn in the grey colours chosen below.
  bool showSel = v.focused || (Style(v) & LVS_SHOWSELALWAYS);
  // Rounded up to include a row cut off at the bottom: a view of 100 with rows of 16 gives (100 +
  // 15) / 16 = 7 rows.
  int last = std::min(Count(v), v.top + (view.bottom - view.top + rowH - 1) / rowH);
  for (int i = v.top; i < last; ++i) {
    const Row& row = v.rows[static_cast<size_t>(i)];
    RECT rr = RowRect(v, i, widths);
    // Rows outside the update rectangle are skipped before the parent is asked, so it gets no item
    // stages for them.
    if (rr.bottom <= ps.rcPaint.top || rr.top >= ps.rcPaint.bottom) continue;
    COLORREF fore = v.text, back = v.textBk;
    UINT itemState = ((row.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                     ((row.state & LVIS_FOCUSED) && v.focused ? CDIS_FOCUS : 0);
    LRESULT item = CDRF_DODEFAULT;
    // Per-row stages are sent only if the parent asked for them at CDDS_PREPAINT. The struct is
    // reset for each row so that one row's colours do not carry over to the next.
    if (whole & CDRF_NOTIFYITEMDRAW) {
      cd = NMLVCUSTOMDRAW{};
      cd.nmcd.hdc = dc;
      cd.nmcd.rc = rr;
      cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
      cd.nmcd.uItemState = itemState;
      cd.nmcd.lItemlParam = row.param;
      cd.clrText = fore;
      cd.clrTextBk = back;
      item = CustomDraw(v, cd, CDDS_ITEMPREPAINT);
      if (i >= Count(v)) break;
      fore = cd.clrText;
      back = cd.clrTextBk;
      // The parent's changes to the item state count: clearing CDIS_SELECTED draws a selected row
      // without the highlight, and the row's own state stays as it was.
      itemState = cd.nmcd.uItemState;
    }
    if (!(item & CDRF_SKIPDEFAULT)) {
      bool selected = (itemState & CDIS_SELECTED) && showSel;
      COLORREF selBack = v.focused ? kHighlight : kBtnFace;
      COLORREF selFore = v.focused ? kHighlightText : kWindowText;
      for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        RECT cell = CellRect(v, i, c, widths);
        // Columns scrolled out of view or of zero width are neither drawn nor announced to the
        // parent.
        if (cell.right <= view.left || cell.left >= view.right || cell.right <= cell.left) continue;
        COLORREF f = fore, b = back;
        if (item & CDRF_NOTIFYSUBITEMDRAW) {
          cd = NMLVCUSTOMDRAW{};
          cd.nmcd.hdc = dc;
          cd.nmcd.rc = cell;
          cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
          cd.nmcd.uItemState = itemState;
          cd.nmcd.lItemlParam = row.param;
          cd.clrText = fore;
          cd.clrTextBk = back;
          cd.iSubItem = c;
          LRESULT sub = CustomDraw(v, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
          // Leaves only the column loop; the same test after that loop then leaves the row loop.
          if (i >= Count(v)) break;
          if (sub & CDRF_SKIPDEFAULT) continue;
          f = cd.clrText;
          b = cd.clrTextBk;
        }
        bool hl = selected && (full || c == 0);
        // On a highlighted cell the selection colours win over those set by the parent. Elsewhere
        // a default text colour becomes the list's own, while a default background is resolved in
        // DrawCell.
        DrawCell(v, dc, i, c, cell, hl ? selFore : (f == kDefault ? v.text : f), hl ? selBack : b, hl, widths);
      }
      if (i >= Count(v)) break;
      // Runs on to the view's right edge when the columns end before it.
      if ((v.ex & LVS_EX_GRIDLINES)) Line(dc, rr.left, rr.bottom - 1, std::max(rr.right, view.right), rr.bottom - 1, kBtnFace);
      if ((itemState & CDIS_FOCUS)) {
        RECT f = full ? rr : CellRect(v, i, 0, widths);
        // Without full row select, the frame goes round the label only, leaving out the check box
        // and image.
        if (!full) f.left += CheckWidth(v) + ImageWidth(v);
        FocusFrame(dc, f);
      }
    }
    if (item & CDRF_NOTIFYPOSTPAINT) {
      cd = NMLVCUSTOMDRAW{};
      cd.nmcd.hdc = dc;
      cd.nmcd.rc = rr;
      cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
      cd.nmcd.uItemState = itemState;
      cd.nmcd.lItemlParam = row.param;
      CustomDraw(v, cd, CDDS_ITEMPOSTPAINT);
      if (i >= Count(v)) break;
    }
  }
  // The vertical lines run the full height of the view, below the last row too. Each sits on the
  // last pixel of its column: widths 50 and 80, unscrolled, give x = 49 and x = 129.
  if (v.ex & LVS_EX_GRIDLINES) {
    int x = -v.hscroll;
    for (int w : widths) {
      x += w;
      if (x > view.left && x <= view.right) Line(dc, x - 1, view.top, x - 1, view.bottom, kBtnFace);
    }
  }
  if (whole & CDRF_NOTIFYPOSTPAINT) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    CustomDraw(v, cd, CDDS_POSTPAINT);
  }
  // The bars are painted inside the client area, so they come after the rows, whose cells may
  // reach under them.
  bool flat = (v.ex & LVS_EX_FLATSB) != 0;
  DrawScrollBar(dc, v.vbar, flat);
  DrawScrollBar(dc, v.hbar, flat);
  // With both bars shown, the square where they meet belongs to neither and is filled here.
  if (v.vbar.shown && v.hbar.shown) {
    Fill(dc, RECT{v.vbar.r.left, v.hbar.r.top, client.right, client.bottom}, kBtnFace);
  }
  // The original font goes back into the DC before EndPaint gives the DC up.
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(v.hwnd, &ps);
}

// ---- Scrolling ----

void ScrollTo(ListView& v, int top, int left) {
  int oldTop = v.top, oldLeft = v.hscroll;
  v.top = top;
  v.hscroll = left;
  Layout(v);
  if (v.top != oldTop || v.hscroll != oldLeft) Redraw(v);
}

// Carries out a scroll code, in rows vertically and in pixels horizontally. SB_ENDSCROLL falls to
// the default case and moves nothing.
void DefaultScroll(ListView& v, bool vertical, int code, int pos) {
  if (vertical) {
    int page = Page(v), top = v.top;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = pos; break;
      case SB_TOP: top = 0; break;
      // One page beyond the last valid position; ScrollTo brings it back to the maximum.
      case SB_BOTTOM: top = Count(v); break;
      default: return;
    }
    ScrollTo(v, top, v.hscroll);
  } else {
    RECT view = ViewRect(v);
    int page = std::max(static_cast<int>(view.right - view.left), 1), left = v.hscroll;
    switch (code) {
      case SB_LINELEFT: left -= 16; break;
      case SB_LINERIGHT: left += 16; break;
      case SB_PAGELEFT: left -= page; break;
      case SB_PAGERIGHT: left += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: left = pos; break;
      case SB_LEFT: left = 0; break;
      case SB_RIGHT: left = v.hbar.max; break;
      default: return;
    }
    ScrollTo(v, v.top, left);
  }
}

// A scroll message to the list view itself, through its procedure chain.
void SendScroll(ListView& v, bool vertical, int code, int pos) {
  // The position travels in the high word of wParam, which has 16 bits, so it is clamped to 0xFFFF
  // and does not wrap round.
  SendMessageA(v.hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, std::clamp(pos, 0, 0xFFFF)), 0);
}

// Starts a drag or a button scroll if the point is on a scroll bar. True means the press is used
// up and must not reach the rows.
bool ScrollBarDown(ListView& v, POINT p) {
  for (ScrollBar* bar : {&v.vbar, &v.hbar}) {
    ScrollPart part = HitScrollBar(*bar, p);
    if (part == ScrollPart::None) {
      // A point on a shown bar but on none of its parts is still swallowed, so it cannot select a
      // row or clear the selection.
      if (bar->shown && p.x >= bar->r.left && p.x < bar->r.right && p.y >= bar->r.top && p.y < bar->r.bottom) return true;
      continue;
    }
    v.dragBar = bar;
    v.dragPart = part;
    // With the capture, the moves and the release arrive even when the mouse leaves the window.
    SetCapture(v.hwnd);
    if (part == ScrollPart::Thumb) {
      int off, len;
      ThumbSpan(*bar, &off, &len);
      // Remembers where in the thumb it was taken, so it does not jump under the mouse. A thumb
      // starting at 30 and pressed at 38 gives 8; moving the mouse to 50 then asks for a thumb
      // start of 42.
      v.grab = (bar->vertical ? p.y - bar->r.top : p.x - bar->r.left) - off;
    } else {
      SendScroll(v, bar->vertical, ScrollCode(part), 0);
    }
    return true;
  }
  return false;
}

// ---- Messages ----

void FillItem(ListView& v, LVITEMA* it) {
  const Row& row = v.rows[static_cast<size_t>(it->iItem)];
  if (it->mask & LVIF_TEXT) CopyText(CellText(v, it->iItem, it->iSubItem), it->pszText, it->cchTextMax);
  if (it->iSubItem != 0) return;
  if (it->mask & LVIF_IMAGE) it->iImage = row.image;
  if (it->mask & LVIF_PARAM) it->lParam = row.param;
  if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
}

bool ApplyItem(ListView& v, const LVITEMA* it) {
  if (it->iItem < 0 || it->iItem >= Count(v)) return false;
  Row& row = v.rows[static_cast<size_t>(it->iItem)];
  if (it->mask & LVIF_TEXT) SetCell(row, it->iSubItem, it->pszText);
  if (it->iSubItem == 0) {
    if (it->mask & LVIF_IMAGE) row.image = it->iImage;
    if (it->mask & LVIF_PARAM) row.param = it->lParam;
  }
  Redraw(v);
  // State comes last and through SetState, because it notifies the parent and may be refused, in
  // which case the result is false although the other fields have been stored.
  if (it->iSubItem == 0 && (it->mask & LVIF_STATE)) return SetState(v, it->iItem, it->state, it->stateMask);
  return true;
}

void DeleteRow(ListView& v, int index) {
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.lParam = v.rows[static_cast<size_t>(index)].param;
  // Sent while the row still exists, so the parent can read it or release what its param refers
  // to. The index is checked again afterwards because the handler may itself remove rows.
  Notify(v.hwnd, LVN_DELETEITEM, &nm.hdr);
  if (index >= Count(v)) return;
  v.rows.erase(v.rows.begin() + index);
  if (v.focus == index) v.focus = -1;
  // Rows after the deleted one move up, so a focus on row 5 becomes 4 when row 2 goes. A focus
  // already set to -1 is not affected.
  if (v.focus > index) --v.focus;
  if (v.anchor >= Count(v)) v.anchor = -1;
  else if (v.anchor > index) --v.anchor;
}

void KeyDown(ListView& v, WORD key) {
  NMLVKEYDOWN nm{};
  nm.wVKey = key;
  Notify(v.hwnd, LVN_KEYDOWN, &nm.hdr);
  // Tested after the notification, since the parent may have emptied the list while handling the
  // key.
  if (Count(v) == 0) return;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int at = v.focus < 0 ? 0 : v.focus, next = at;
  switch (key) {
    case VK_UP: next = at - 1; break;
    // With no focus yet, Down goes to row 0 and does not skip to row 1.
    case VK_DOWN: next = v.focus < 0 ? 0 : at + 1; break;
    // Paging moves one row less than a page to keep a row in common: with 10 to a page, Page Down
    // goes from row 3 to row 12.
    case VK_PRIOR: next = at - std::max(Page(v) - 1, 1); break;
    case VK_NEXT: next = at + std::max(Page(v) - 1, 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = Count(v) - 1; break;
    case VK_SPACE:
      // With check boxes, Space toggles the box whether or not Ctrl is held. Without them, only
      // Ctrl+Space acts, toggling the selection.
      if ((v.ex & LVS_EX_CHECKBOXES) && v.focus >= 0) {
        ToggleCheck(v, v.focus);
      } else if (ctrl && v.focus >= 0) {
        Pick(v, v.focus, true, false, true);
      }
      return;
    default: return;
  }
  next = std::clamp(next, 0, Count(v) - 1);
  Pick(v, next, ctrl, shift, false);
}

// Handles a press in order: focus, scroll bars, check box or selection, then the click
// notification. The selection is updated before that notification, so a handler that reads it sees
// the new one.
void MouseDown(ListView& v, UINT message, WPARAM keys, POINT p) {
  if (GetFocus() != v.hwnd) SetFocus(v.hwnd);
  // SetFocus runs focus handlers at once, the parent's among them, and these may destroy the
  // window; `v` must not be used in that case.
  if (!Find(v.hwnd)) return;
  if (ScrollBarDown(v, p)) return;
  LVHITTESTINFO info{};
  info.pt = p;
  int index = HitTest(v, &info, false);
  bool right = message == WM_RBUTTONDOWN;
  if (index >= 0) {
    if (!right && (info.flags & LVHT_ONITEMSTATEICON) && (v.ex & LVS_EX_CHECKBOXES)) {
      ToggleCheck(v, index);
    } else if (right) {
      // A right press on a row already selected only moves the focus, which keeps a multiple
      // selection whole for a context menu.
      if (!(v.rows[static_cast<size_t>(index)].state & LVIS_SELECTED)) Pick(v, index, false, false, false);
      else SetState(v, index, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
      Pick(v, index, (keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, true);
    }
  } else if (!(keys & (MK_CONTROL | MK_SHIFT)) && !right) {
    ClearSelection(v, -1);
  }
  if (!Find(v.hwnd)) return;
  // The second test has `sub` set to find the column even without full row select. In that mode a
  // press on column 2 is reported with iItem -1 but iSubItem 2.
  LVHITTESTINFO sub{};
  sub.pt = p;
  HitTest(v, &sub, true);
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  nm.iSubItem = sub.iSubItem;
  nm.ptAction = p;
  nm.uKeyFlags = 0;
  UINT code = message == WM_LBUTTONDOWN ? NM_CLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK
                                                   : message == WM_RBUTTONDOWN   ? NM_RCLICK
                                                                                 : NM_RDBLCLK;
  Notify(v.hwnd, code, &nm.hdr);
}

int SortCompare(PFNLVCOMPARE compare, LPARAM a, LPARAM b, LPARAM data) { return compare(a, b, data); }

// Each message works on the ListView found for the window. Parent notifications are sent
// synchronously and may destroy the window, hence the repeated Find checks before `v` is used
// again.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is created here and not in WM_CREATE, so that it exists for the messages sent
  // between the two. Earlier messages find no entry and get the default handling.
  if (message == WM_NCCREATE) {
    auto v = std::make_unique<ListView>();
    v->hwnd = hwnd;
    v->textHeight = TextHeight(nullptr);
    Views()[hwnd] = std::move(v);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Views().erase(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  ListView* vp = Find(hwnd);
  if (!vp) return DefWindowProcA(hwnd, message, wParam, lParam);
  ListView& v = *vp;
  switch (message) {
    case WM_CREATE: {
      DWORD style = Style(v);
      DWORD hs = WS_CHILD | ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
      // Created without WS_VISIBLE and with no size; the Layout call that follows places it and
      // shows it if the style allows.
      v.header = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
      Layout(v);
      return 0;
    }
    case WM_SIZE:
      Layout(v);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETREDRAW:
      v.redraw = wParam != 0;
      // Catches up on the layout and repaint skipped while redrawing was off.
      if (v.redraw) {
        Layout(v);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SETFONT:
      v.font = reinterpret_cast<HFONT>(wParam);
      // The row and header heights follow from the text height, so it is measured before Layout.
      // The header gets the same font to keep the two in step.
      v.textHeight = TextHeight(v.font);
      if (v.header) SendMessageA(v.header, WM_SETFONT, wParam, lParam);
      Layout(v);
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(v.font);
    case WM_ERASEBKGND:
      return 1;  // the paint covers the client
    case WM_PAINT:
      Paint(v);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      v.focused = message == WM_SETFOCUS;
      // The selection colours and the focus frame depend on the focus, so the list is repainted.
      InvalidateRect(hwnd, nullptr, FALSE);
      NMHDR nm{};
      Notify(hwnd, v.focused ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
      return 0;
    }
    case WM_GETDLGCODE:
      // Asks the dialog manager to pass on arrow keys and characters, which it would otherwise use
      // for moving between controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      KeyDown(v, static_cast<WORD>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
      MouseDown(v, message, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSEMOVE:
      if (v.dragBar && v.dragPart == ScrollPart::Thumb) {
        ScrollBar& bar = *v.dragBar;
        int at = bar.vertical ? GET_Y_LPARAM(lParam) - bar.r.top : GET_X_LPARAM(lParam) - bar.r.left;
        int pos = PositionForThumb(bar, at - v.grab);
        // Sent only when the position changes, so small mouse moves within one step cause no
        // scrolling.
        if (pos != bar.pos) SendScroll(v, bar.vertical, SB_THUMBTRACK, pos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (v.dragBar) {
        // The drag state is read and cleared first, because ReleaseCapture sends WM_CAPTURECHANGED
        // to this window, and that handler resets it as well.
        ScrollBar& bar = *v.dragBar;
        bool thumb = v.dragPart == ScrollPart::Thumb;
        v.dragBar = nullptr;
        v.dragPart = ScrollPart::None;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (thumb) SendScroll(v, bar.vertical, SB_THUMBPOSITION, bar.pos);
        if (Find(hwnd)) SendScroll(v, bar.vertical, SB_ENDSCROLL, 0);
      }
      return 0;
    // If another window takes the capture, the drag ends where it is and no final scroll message
    // is sent.
    case WM_CAPTURECHANGED:
      v.dragBar = nullptr;
      v.dragPart = ScrollPart::None;
      return 0;
    case WM_MOUSEWHEEL: {
      // Three rows per notch, and the sign is turned because a positive delta means up: +120 gives
      // -3, -120 gives +3.
      int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
      ScrollTo(v, v.top + lines, v.hscroll);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      DefaultScroll(v, message == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != v.header) return 0;
      // The header's parent is the list view, so its notifications are passed on to the list
      // view's own parent. That parent's answer is returned to the header, which lets it refuse a
      // change.
      LRESULT r = SendMessageA(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
      if (!Find(hwnd)) return r;
      if (hdr->code == HDN_ITEMCLICKA) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = reinterpret_cast<NMHEADERA*>(lParam)->iItem;
        Notify(hwnd, LVN_COLUMNCLICK, &nm.hdr);
      } else if (hdr->code == HDN_ITEMCHANGEDA) {
        Layout(v);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return r;
    }
    // ---- Items ----
    case LVM_GETITEMCOUNT:
      return Count(v);
    case LVM_INSERTITEMA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lParam);
      if (!it || it->iSubItem != 0) return -1;
      // An index past the end appends: with 3 rows, any larger index gives 3.
      int at = std::clamp(it->iItem, 0, Count(v));
      Row row;
      row.cells.resize(1);
      if (it->mask & LVIF_TEXT) SetCell(row, 0, it->pszText);
      if (it->mask & LVIF_IMAGE) row.image = it->iImage;
      if (it->mask & LVIF_PARAM) row.param = it->lParam;
      // The focus bit is dropped, since setting it here would leave it out of step with `focus`.
      // Focus is given later through SetState.
      if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask & ~(LVIS_FOCUSED);
      if ((v.ex & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
      v.rows.insert(v.rows.begin() + at, std::move(row));
      // Rows from `at` on move down: a focus on row 2 becomes 3 when a row is inserted at 2. A
      // value of -1 is below any `at` and stays.
      if (v.focus >= at) ++v.focus;
      if (v.anchor >= at) ++v.anchor;
      if (v.redraw) {
        Layout(v);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      NMLISTVIEW nm{};
      nm.iItem = at;
      nm.lParam = v.rows[static_cast<size_t>(at)].param;
      Notify(hwnd, LVN_INSERTITEM, &nm.hdr);
      return at;
    }
    case LVM_GETITEMA: {
      auto* it = reinterpret_cast<LVITEMA*>(lParam);
      if (!it || it->iItem < 0 || it->iItem >= Count(v)) return FALSE;
      FillItem(v, it);
      return TRUE;
    }
    case LVM_SETITEMA:
      return lParam && ApplyItem(v, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMTEXTA: {
      auto* it = reinterpret_cast<LVITEMA*>(lParam);
      int i = static_cast<int>(wParam);
      if (!it || i < 0 || i >= Count(v)) return 0;
      return CopyText(CellText(v, i, it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
      auto* it = reinterpret_cast<const LVITEMA*>(lParam);
      int i = static_cast<int>(wParam);
      if (!it || i < 0 || i >= Count(v)) return FALSE;
      SetCell(v.rows[static_cast<size_t>(i)], it->iSubItem, it->pszText);
      Redraw(v);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMA*>(lParam);
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      if (!it) return FALSE;
      // An index of -1 applies the change to every row. Each row notifies on its own, and the
      // result is TRUE even if the parent refuses some.
      if (i == -1) {
        for (int k = 0; k < Count(v); ++k) SetState(v, k, it->state, it->stateMask);
        return TRUE;
      }
      if (i < 0 || i >= Count(v)) return FALSE;
      return SetState(v, i, it->state, it->stateMask);
    }
    case LVM_GETITEMSTATE: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(v)) return 0;
      return v.rows[static_cast<size_t>(i)].state & static_cast<UINT>(lParam);
    }
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      for (const Row& r : v.rows) n += (r.state & LVIS_SELECTED) ? 1 : 0;
      return n;
    }
    case LVM_GETNEXTITEM: {
      int start = static_cast<int>(static_cast<intptr_t>(wParam));
      UINT flags = static_cast<UINT>(lParam);
      // The search starts after the given row, so -1 begins at row 0. With both flags set a row
      // must match both; with neither, the next row is returned.
      for (int i = std::max(start + 1, 0); i < Count(v); ++i) {
        UINT s = v.rows[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_DELETEITEM: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(v)) return FALSE;
      DeleteRow(v, i);
      if (Find(hwnd)) {
        Layout(v);
        Redraw(v);
      }
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // A nonzero answer means the parent wants no LVN_DELETEITEM for the single rows, and the
      // rows are then cleared at once.
      bool quiet = Notify(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
      if (!Find(hwnd)) return TRUE;
      if (!quiet) {
        while (Count(v) > 0 && Find(hwnd)) DeleteRow(v, Count(v) - 1);
        if (!Find(hwnd)) return TRUE;
      }
      v.rows.clear();
      v.focus = v.anchor = -1;
      v.top = 0;
      Layout(v);
      Redraw(v);
      return TRUE;
    }
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (!compare) return FALSE;
      LPARAM data = static_cast<LPARAM>(wParam);
      // The parent's function gets the params of two rows, not their indexes. The sort is stable,
      // so rows that compare equal keep their order, and the function must order rows consistently
      // for the result to hold.
      std::stable_sort(v.rows.begin(), v.rows.end(), [&](const Row& a, const Row& b) {
        return SortCompare(compare, a.param, b.param, data) < 0;
      });
      v.focus = v.anchor = -1;
      // Each row took its state bits along, so the focus index is found again from the bit.
      for (int i = 0; i < Count(v); ++i) {
        if (v.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) v.focus = v.anchor = i;
      }
      Redraw(v);
      return TRUE;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      int i = static_cast<int>(wParam);
      if (!r || i < 0 || i >= Count(v)) return FALSE;
      // The caller's RECT is input as well as output: `left` holds the LVIR_ code and, for a
      // sub-item, `top` holds the column. Both must be read before the result overwrites them.
      int code = r->left;
      int column = message == LVM_GETSUBITEMRECT ? r->top : 0;
      std::vector<int> widths = Widths(v);
      if (column < 0 || (column > 0 && column >= static_cast<int>(widths.size()))) return FALSE;
      RECT row = RowRect(v, i, widths);
      // With no columns there is no cell to measure, so the row's rectangle stands in.
      RECT cell = widths.empty() ? row : CellRect(v, i, column, widths);
      if (column == 0) {
        int iconLeft = cell.left + CheckWidth(v), labelLeft = iconLeft + ImageWidth(v);
        switch (code) {
          case LVIR_BOUNDS: *r = row; break;
          case LVIR_ICON: *r = RECT{iconLeft, cell.top, labelLeft, cell.bottom}; break;
          case LVIR_LABEL: *r = RECT{labelLeft, cell.top, cell.right, cell.bottom}; break;
          case LVIR_SELECTBOUNDS:
            *r = (v.ex & LVS_EX_FULLROWSELECT) ? RECT{iconLeft, row.top, row.right, row.bottom}
                                               : RECT{iconLeft, cell.top, cell.right, cell.bottom};
            break;
          default: return FALSE;
        }
      } else {
        *r = cell;
      }
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (!info) return -1;
      return HitTest(v, info, message == LVM_SUBITEMHITTEST);
    }
    case LVM_ENSUREVISIBLE:
      EnsureVisible(v, static_cast<int>(wParam));
      return TRUE;
    case LVM_SCROLL: {
      int dx = static_cast<int>(static_cast<intptr_t>(wParam));
      int dy = static_cast<int>(lParam);
      int rowH = RowHeight(v);
      // Pixels are rounded away from zero to whole rows, so any nonzero distance moves at least
      // one. With rows of 16, dy = 20 gives 35 / 16 = 2 and dy = -20 gives -2.
      int rows = dy >= 0 ? (dy + rowH - 1) / rowH : -((-dy + rowH - 1) / rowH);
      ScrollTo(v, v.top + rows, v.hscroll + dx);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case LVM_GETTOPINDEX:
      return v.top;
    case LVM_GETCOUNTPERPAGE:
      return Page(v);
    case LVM_GETORIGIN:
      return FALSE;  // report view has none
    // ---- Columns ----
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA: {
      auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (!col || !v.header) return message == LVM_INSERTCOLUMNA ? -1 : FALSE;
      HDITEMA item{};
      if (col->mask & LVCF_WIDTH) {
        item.mask |= HDI_WIDTH;
        item.cxy = col->cx;
      }
      if (col->mask & LVCF_TEXT) {
        item.mask |= HDI_TEXT;
        item.pszText = col->pszText;
      }
      item.mask |= HDI_FORMAT;
      item.fmt = HDF_STRING | ((col->mask & LVCF_FMT) ? (col->fmt & LVCFMT_JUSTIFYMASK) : HDF_LEFT);
      // A new column without a format is left aligned, but changing an existing one without
      // LVCF_FMT must leave its alignment alone, so the format is taken out of the mask again.
      if (message == LVM_SETCOLUMNA && !(col->mask & LVCF_FMT)) {
        item.mask &= ~HDI_FORMAT;
      }
      LRESULT r = SendMessageA(v.header, message == LVM_INSERTCOLUMNA ? HDM_INSERTITEMA : HDM_SETITEMA, wParam,
                               reinterpret_cast<LPARAM>(&item));
      if (Find(hwnd)) {
        Layout(v);
        Redraw(v);
      }
      return r;
    }
    case LVM_GETCOLUMNA: {
      auto* col = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (!col || !v.header) return FALSE;
      HDITEMA item{};
      item.mask = HDI_WIDTH | HDI_FORMAT | ((col->mask & LVCF_TEXT) ? HDI_TEXT : 0);
      item.pszText = col->pszText;
      item.cchTextMax = col->cchTextMax;
      if (!SendMessageA(v.header, HDM_GETITEMA, wParam, reinterpret_cast<LPARAM>(&item))) return FALSE;
      if (col->mask & LVCF_WIDTH) col->cx = item.cxy;
      if (col->mask & LVCF_FMT) col->fmt = item.fmt & HDF_JUSTIFYMASK;
      if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wParam);
      return TRUE;
    }
    case LVM_DELETECOLUMN: {
      if (!v.header) return FALSE;
      int c = static_cast<int>(wParam);
      LRESULT r = SendMessageA(v.header, HDM_DELETEITEM, wParam, 0);
      // The rows are changed only if the header really removed the column; otherwise texts and
      // columns would no longer match.
      if (r && Find(hwnd)) {
        for (Row& row : v.rows) {
          if (c < static_cast<int>(row.cells.size())) row.cells.erase(row.cells.begin() + c);
          // Takes bit c out and moves the higher bits down by one, as the cells do. With c = 1,
          // mask 1101 keeps low bit 1, turns the upper bits into 110, and gives 111. For c = 31
          // nothing lies above, and the test avoids a shift by 32.
          unsigned low = row.callback & ((1u << c) - 1u), high = c < 31 ? (row.callback >> (c + 1)) << c : 0;
          row.callback = low | high;
        }
        Layout(v);
        Redraw(v);
      }
      return r;
    }
    case LVM_GETCOLUMNWIDTH: {
      std::vector<int> widths = Widths(v);
      int c = static_cast<int>(wParam);
      return c >= 0 && c < static_cast<int>(widths.size()) ? widths[static_cast<size_t>(c)] : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      if (!v.header) return FALSE;
      HDITEMA item{};
      item.mask = HDI_WIDTH;
      // The low word is read as a signed number, and a negative width becomes 0: 0xFFFF reads as
      // -1 and gives 0.
      item.cxy = std::max(static_cast<int>(static_cast<short>(LOWORD(lParam))), 0);
      return SendMessageA(v.header, HDM_SETITEMA, wParam, reinterpret_cast<LPARAM>(&item));
    }
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(v.header);
    // ---- Looks ----
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = v.ex;
      // A zero mask means that all style bits are replaced; otherwise only those in the mask
      // change.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      v.ex = (v.ex & ~mask) | (static_cast<DWORD>(lParam) & mask);
      if ((v.ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        for (Row& r : v.rows) {
          // When check boxes are turned on, rows without a state image start as unchecked. Rows
          // that already have one keep it, and the parent is not notified.
          if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      Layout(v);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return v.ex;
    case LVM_SETIMAGELIST: {
      // Only the small and state lists have a place here; any other kind is refused with 0. The
      // previous handle is returned, so the caller can dispose of it.
      HIMAGELIST* slot = wParam == LVSIL_STATE ? &v.stateImages : wParam == LVSIL_SMALL ? &v.small : nullptr;
      if (!slot) return 0;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      Layout(v);
      InvalidateRect(hwnd, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == LVSIL_STATE ? v.stateImages : wParam == LVSIL_SMALL ? v.small : nullptr);
    case LVM_SETBKCOLOR:
      // The default marker is turned into the window colour at once, so `bk` always holds a real
      // colour. DrawCell relies on that when it falls back to it.
      v.bk = static_cast<COLORREF>(lParam) == kDefault ? kWindow : static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case LVM_GETBKCOLOR:
      return v.bk;
    case LVM_SETTEXTCOLOR:
      v.text = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return v.text;
    case LVM_SETTEXTBKCOLOR:
      // The default marker is kept as it is here and means that cells show the list's background,
      // following later changes to it.
      v.textBk = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return v.textBk;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// Must run before the first list view is created, because its WM_CREATE makes a child of the
// header class registered here.
void RegisterViewClasses() {
  struct Entry {
    const char* name;
    WNDPROC proc;
  };
  for (const Entry& e : {Entry{WC_LISTVIEWA, ListViewProc}, Entry{WC_HEADERA, HeaderClassProc()},
                         Entry{WC_TREEVIEWA, TreeViewClassProc()}}) {
    WNDCLASSA wc{};
    // CS_DBLCLKS is needed to receive the double click messages that ListViewProc handles;
    // CS_GLOBALCLASS makes the classes available to every module in the process.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = e.proc;
    wc.lpszClassName = e.name;
    RegisterClassA(&wc);
  }
}

}  // namespace kwin
