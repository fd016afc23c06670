/*
 * Draws and runs a scrollable grid of cells, and on top of it a grid that stores text and objects
 * and edits the text in place. Columns and rows are two Axis records handled by the same geometry
 * helpers, where a vertical flag picks the kind of grid line. Setters change an axis, then clamp
 * the current cell, anchor and first shown cell, refresh the scroll bars and repaint. Keys, wheel
 * and cell clicks go through FocusCell, which asks SelectCell before it moves anything. The string
 * grid hooks into selection, scrolling, width and move notifications to keep its texts and its
 * editor in step.
 */
#include "platform/vcl/grids.h"

#include <algorithm>
#include <utility>

#include "platform/win32/input.h"

namespace {
constexpr int kSizingZone = 2;  // pixels either side of a column's right edge that size it
}

// An empty sizes vector means that all items share defaultSize. Once filled it has to hold count
// entries, as the index is checked against count and not against the vector. An index outside the
// axis measures 0.
int TCustomGrid::Axis::Size(int i) const {
  if (i < 0 || i >= count) return 0;
  return sizes.empty() ? defaultSize : sizes[i];
}

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 320;
  height_ = 120;
  tabStop_ = true;
  SetColor(clWindow);
}

TCustomGrid::~TCustomGrid() = default;

void TCustomGrid::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style |= WS_TABSTOP;
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// UpdateScrollBars does nothing without a window, so the state set up before creation reaches the
// bars here.
void TCustomGrid::CreateHandleDone() {
  TCustomControl::CreateHandleDone();
  UpdateScrollBars();
}

// ---- geometry ----

int TCustomGrid::LineAfter(const Axis& a, int i, bool vertical) const {
  // The line belongs to the cell before it. The flag vertical tells the direction of the line, so
  // it is true for columns; fixed and scrolled cells have separate options.
  bool fixed = i < a.fixed;
  TGridOption o = vertical ? (fixed ? goFixedVertLine : goVertLine)
                           : (fixed ? goFixedHorzLine : goHorzLine);
  return options_.Contains(o) ? lineWidth_ : 0;
}

int TCustomGrid::FixedExtent(const Axis& a, bool vertical) const {
  int x = 0;
  for (int k = 0; k < a.fixed && k < a.count; ++k) x += a.Size(k) + LineAfter(a, k, vertical);
  return x;
}

// Returns -1 for an index off the axis or scrolled away before the first shown cell. With one
// fixed column, widths of 64, lines of 1 and first = 3, column 3 starts at 65, column 4 at 130 and
// column 2 gives -1. The far edge of the client area is left to the caller to test.
int TCustomGrid::CellStart(const Axis& a, int i, bool vertical) const {
  if (i < 0 || i >= a.count) return -1;
  int x = 0;
  if (i < a.fixed) {
    for (int k = 0; k < i; ++k) x += a.Size(k) + LineAfter(a, k, vertical);
    return x;
  }
  if (i < a.first) return -1;
  x = FixedExtent(a, vertical);
  for (int k = a.first; k < i; ++k) x += a.Size(k) + LineAfter(a, k, vertical);
  return x;
}

// A grid line counts as part of the cell before it. With widths of 64 and lines of 1, position 64
// is still the first cell and 65 the next one shown. Positions outside the extent or past the last
// cell give -1.
int TCustomGrid::CellAt(const Axis& a, int pos, bool vertical, int extent) const {
  if (pos < 0 || pos >= extent) return -1;
  int x = 0;
  for (int k = 0; k < a.fixed && k < a.count; ++k) {
    x += a.Size(k) + LineAfter(a, k, vertical);
    if (pos < x) return k;
  }
  for (int k = a.first; k < a.count && x < extent; ++k) {
    x += a.Size(k) + LineAfter(a, k, vertical);
    if (pos < x) return k;
  }
  return -1;
}

// Walks back from the end to find the furthest first cell that still fills the view. With 10 rows,
// one fixed, 24 high plus a line of 1, and an extent of 120, the room is 95: rows 9, 8 and 7 use
// 75, row 6 would make 100, so the result is 7.
int TCustomGrid::MaxFirst(const Axis& a, bool vertical, int extent) const {
  int room = extent - FixedExtent(a, vertical);
  int first = a.count;
  int used = 0;
  while (first > a.fixed) {
    int need = a.Size(first - 1) + LineAfter(a, first - 1, vertical);
    // The last cell is accepted even when it is larger than the room, so an oversized cell can
    // still be scrolled to.
    if (used + need > room && first < a.count) break;
    used += need;
    --first;
  }
  return std::max(a.fixed, std::min(first, a.count - 1));
}

// Counts the scrolled cells that fit whole from a.first; a cell fits even if the line after it
// does not. The last result is kept per axis and reused while its inputs match. Code that alters
// sizes or defaultSize must raise sizesVersion, or an old count is returned.
int TCustomGrid::FullyShown(const Axis& a, bool vertical, int extent) const {
  // Results are kept for the grid's own two axes, recognised by address. A temporary Axis, as
  // UpdateScrollBars passes, is counted anew and leaves the kept result alone.
  ShownCount* kept = &a == &cols_ ? &colsShown_ : &a == &rows_ ? &rowsShown_ : nullptr;
  const TGridOption fixedLine = vertical ? goFixedVertLine : goFixedHorzLine;
  const TGridOption line = vertical ? goVertLine : goHorzLine;
  // Packs the line width and the two line options into one number for comparison: width 1 with
  // both options on gives 4 + 2 + 1 = 7.
  const int lines = lineWidth_ * 4 + options_.Contains(fixedLine) * 2 + options_.Contains(line);
  if (kept && kept->first == a.first && kept->count == a.count && kept->fixed == a.fixed &&
      kept->extent == extent && kept->lines == lines && kept->sizesVersion == a.sizesVersion)
    return kept->shown;
  int x = FixedExtent(a, vertical), n = 0;
  for (int k = a.first; k < a.count; ++k) {
    if (x + a.Size(k) > extent) break;
    x += a.Size(k) + LineAfter(a, k, vertical);
    ++n;
  }
  if (kept) *kept = ShownCount{a.first, a.count, a.fixed, extent, lines, a.sizesVersion, n};
  return n;
}

int TCustomGrid::VisibleRowCount() { return FullyShown(rows_, false, ClientHeight()); }
int TCustomGrid::VisibleColCount() { return FullyShown(cols_, true, ClientWidth()); }

// Gives an empty rectangle for a cell that is scrolled away or starts beyond the client area. The
// grid lines are left out, and a partly shown cell keeps its full size, so the result may reach
// past the client edge.
TRect TCustomGrid::CellRect(int c, int r) {
  int x = CellStart(cols_, c, true), y = CellStart(rows_, r, false);
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return TRect();
  return TRect(x, y, x + cols_.Size(c), y + rows_.Size(r));
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) {
  ACol = CellAt(cols_, X, true, ClientWidth());
  ARow = CellAt(rows_, Y, false, ClientHeight());
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) {
  TGridCoord g;
  MouseToCell(X, Y, g.X, g.Y);
  return g;
}

// ---- properties ----

void TCustomGrid::SetColCount(int n) {
  // At least one column remains, and fixed is held to n - 1 below, so one scrolled column is left
  // for the current cell.
  n = std::max(n, 1);
  if (n == cols_.count) return;
  int oldCols = cols_.count;
  if (!cols_.sizes.empty()) {
    cols_.sizes.resize(n, cols_.defaultSize);
    ++cols_.sizesVersion;
  }
  cols_.count = n;
  cols_.fixed = std::min(cols_.fixed, n - 1);
  // Clamp needs the new count and fixed values, and the scroll bars need the first column that
  // Clamp settles. SizeChanged is given the old counts, as the new ones are already in place.
  Clamp();
  SizeChanged(oldCols, rows_.count);
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetRowCount(int n) {
  n = std::max(n, 1);
  if (n == rows_.count) return;
  int oldRows = rows_.count;
  if (!rows_.sizes.empty()) {
    rows_.sizes.resize(n, rows_.defaultSize);
    ++rows_.sizesVersion;
  }
  rows_.count = n;
  rows_.fixed = std::min(rows_.fixed, n - 1);
  Clamp();
  SizeChanged(cols_.count, oldRows);
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedCols(int n) {
  // As the scrolled part starts anew, the first shown and the current column go to its start.
  cols_.fixed = std::clamp(n, 0, cols_.count - 1);
  cols_.first = col_ = anchor_.X = cols_.fixed;
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int n) {
  rows_.fixed = std::clamp(n, 0, rows_.count - 1);
  rows_.first = row_ = anchor_.Y = rows_.fixed;
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int w) {
  cols_.defaultSize = std::max(w, 0);
  cols_.sizes.clear();
  // FullyShown does not compare defaultSize, so the version has to change here even when there
  // were no individual widths to drop.
  ++cols_.sizesVersion;
  ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int h) {
  rows_.defaultSize = std::max(h, 0);
  rows_.sizes.clear();
  ++rows_.sizesVersion;
  RowHeightsChanged();
}

void TCustomGrid::SetColWidths(int col, int w) {
  if (col < 0 || col >= cols_.count) return;
  // The first individual width turns the shared default into a full list, so the other columns
  // keep the width they had.
  if (cols_.sizes.empty()) cols_.sizes.assign(cols_.count, cols_.defaultSize);
  if (cols_.sizes[col] == std::max(w, 0)) return;
  cols_.sizes[col] = std::max(w, 0);
  ++cols_.sizesVersion;
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int row, int h) {
  if (row < 0 || row >= rows_.count) return;
  if (rows_.sizes.empty()) rows_.sizes.assign(rows_.count, rows_.defaultSize);
  if (rows_.sizes[row] == std::max(h, 0)) return;
  rows_.sizes[row] = std::max(h, 0);
  ++rows_.sizesVersion;
  RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int w) {
  lineWidth_ = std::max(w, 0);
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions o) {
  options_ = o;
  // Without range selection the anchor must sit on the current cell, or Selection would still span
  // the old range.
  if (!options_.Contains(goRangeSelect)) anchor_ = TGridCoord{col_, row_};
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  UpdateScrollBars();
}

void TCustomGrid::SetBorderStyle(TBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  // Without a window there is nothing to update, as CreateParams reads borderStyle_ when the
  // window is made.
  if (handle_) ApplyStyle(s == bsSingle ? WS_EX_CLIENTEDGE : 0, s == bsSingle ? 0 : WS_EX_CLIENTEDGE, true);
}

void TCustomGrid::SetFixedColor(TColor c) {
  fixedColor_ = c;
  Invalidate();
}

void TCustomGrid::ColWidthsChanged() {
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
  Clamp();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::TopLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// ---- scrolling ----

void TCustomGrid::SetFirst(Axis& a, int first, bool vertical) {
  int extent = vertical ? ClientWidth() : ClientHeight();
  // Before the window exists there is no client size to measure, so the index range alone limits
  // the value. Callers may pass a first cell outside the range; it is brought back here.
  int last = handle_ ? MaxFirst(a, vertical, extent) : a.count - 1;
  first = std::clamp(first, a.fixed, std::max(a.fixed, last));
  // Leaving here keeps TopLeftChanged for real moves.
  if (first == a.first) return;
  a.first = first;
  UpdateScrollBars();
  Invalidate();
  TopLeftChanged();
}

void TCustomGrid::SetTopRow(int row) { SetFirst(rows_, row, false); }
void TCustomGrid::SetLeftCol(int col) { SetFirst(cols_, col, true); }

// Brings the current cell, the anchor and the first shown cells back into range after counts,
// sizes or the client area change. It sets them directly, without asking SelectCell or calling
// TopLeftChanged. The upper bound is raised to the lower one when it falls below it, since
// std::clamp requires ordered bounds.
void TCustomGrid::Clamp() {
  auto fix = [](int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); };
  col_ = fix(col_, cols_.fixed, cols_.count - 1);
  row_ = fix(row_, rows_.fixed, rows_.count - 1);
  anchor_.X = fix(anchor_.X, cols_.fixed, cols_.count - 1);
  anchor_.Y = fix(anchor_.Y, rows_.fixed, rows_.count - 1);
  int lastCol = handle_ ? MaxFirst(cols_, true, ClientWidth()) : cols_.count - 1;
  int lastRow = handle_ ? MaxFirst(rows_, false, ClientHeight()) : rows_.count - 1;
  cols_.first = fix(cols_.first, cols_.fixed, lastCol);
  rows_.first = fix(rows_.first, rows_.fixed, lastRow);
}

void TCustomGrid::UpdateScrollBars() {
  if (!handle_) return;
  // A bar that appears narrows the client area, which can call for the other one.
  for (int pass = 0; pass < 2; ++pass) {
    bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    bool horz = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    // The page is counted from the furthest first row, not the current one, so it stays the same
    // while scrolling through rows of unequal height. With 10 rows, one fixed, and rows 7 to 9
    // filling the last view, the page is 3, and a standard bar then ends at 9 - 3 + 1 = 7, which
    // is MaxFirst.
    bars_.Set(handle_, SB_VERT, rows_.fixed, rows_.count - 1,
              std::max(1, FullyShown(Axis{rows_.count, rows_.fixed, rows_.defaultSize,
                                          MaxFirst(rows_, false, ClientHeight()), rows_.sizes},
                                     false, ClientHeight())),
              rows_.first, vert && rows_.count > rows_.fixed);
    bars_.Set(handle_, SB_HORZ, cols_.fixed, cols_.count - 1,
              std::max(1, FullyShown(Axis{cols_.count, cols_.fixed, cols_.defaultSize,
                                          MaxFirst(cols_, true, ClientWidth()), cols_.sizes},
                                     true, ClientWidth())),
              cols_.first, horz && cols_.count > cols_.fixed);
  }
}

void TCustomGrid::ScrollMessage(int bar, int code, int pos) {
  bool vertical = bar == SB_HORZ;  // the horizontal bar moves columns (vertical lines)
  Axis& a = bar == SB_VERT ? rows_ : cols_;
  // At least one, so that paging still moves when no cell fits whole.
  int page = std::max(1, bar == SB_VERT ? VisibleRowCount() : VisibleColCount());
  int first = a.first;
  switch (code) {
    case SB_LINEUP: first -= 1; break;
    case SB_LINEDOWN: first += 1; break;
    case SB_PAGEUP: first -= page; break;
    case SB_PAGEDOWN: first += page; break;
    case SB_THUMBTRACK:
      // Without this option the view stays put during the drag and moves at SB_THUMBPOSITION, when
      // the thumb is released.
      if (!options_.Contains(goThumbTracking)) return;
      first = pos;
      break;
    case SB_THUMBPOSITION: first = pos; break;
    case SB_TOP: first = a.fixed; break;
    // One past the last index on purpose; SetFirst brings it back to the furthest first cell.
    case SB_BOTTOM: first = a.count; break;
    default: return;
  }
  SetFirst(a, first, vertical);
}

// Scrolls as little as needed to show a cell. With a fixed row of 25, rows of 24 plus a line of 1,
// an extent of 120 and first = 1, row 5 ends at 149; first = 2 gives 124 and first = 3 gives 99,
// so row 3 becomes the first. Fixed cells are in view already and change nothing.
void TCustomGrid::ScrollIntoView(int col, int row) {
  auto bring = [&](Axis& a, int i, bool vertical, int extent) {
    if (i < a.fixed) return;
    if (i < a.first) {
      SetFirst(a, i, vertical);
      return;
    }
    // Scroll forward until the cell's end is inside the extent (or it is the first shown).
    int first = a.first;
    auto end = [&](int f) {
      int x = FixedExtent(a, vertical);
      for (int k = f; k < i; ++k) x += a.Size(k) + LineAfter(a, k, vertical);
      return x + a.Size(i);
    };
    while (first < i && end(first) > extent) ++first;
    SetFirst(a, first, vertical);
  };
  if (!handle_) return;
  bring(cols_, col, true, ClientWidth());
  bring(rows_, row, false, ClientHeight());
}

// ---- selection ----

TGridRect TCustomGrid::Selection() const {
  TGridRect r;
  // The current cell and the anchor are opposite corners in either order: current (4, 2) with
  // anchor (2, 5) gives columns 2 to 4 and rows 2 to 5.
  r.Left = std::min(col_, anchor_.X);
  r.Right = std::max(col_, anchor_.X);
  r.Top = std::min(row_, anchor_.Y);
  r.Bottom = std::max(row_, anchor_.Y);
  if (options_.Contains(goRowSelect)) {
    r.Left = cols_.fixed;
    r.Right = cols_.count - 1;
  }
  return r;
}

// The top left corner becomes the current cell and the bottom right one the anchor. SelectCell is
// not asked and Click is not called, unlike in FocusCell. Clamp comes before scrolling, so the
// rectangle may lie partly outside the grid.
void TCustomGrid::SetSelection(const TGridRect& r) {
  col_ = r.Left;
  row_ = r.Top;
  anchor_ = TGridCoord{r.Right, r.Bottom};
  if (!options_.Contains(goRangeSelect)) anchor_ = TGridCoord{col_, row_};
  Clamp();
  ScrollIntoView(col_, row_);
  Invalidate();
}

// The answer starts as true, so a grid without a handler allows the move.
bool TCustomGrid::SelectCell(int c, int r) {
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, c, r, can);
  return can;
}

// Moves the current cell for keyboard, mouse and wheel. The target is clamped first, so callers
// may step past an edge. SelectCell runs while the old cell is still current, and a refusal leaves
// cell, anchor and scroll position as they were. With moveAnchor false and range selection on, the
// anchor stays and the selection stretches.
void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
  if (cols_.count <= cols_.fixed || rows_.count <= rows_.fixed) return;
  col = std::clamp(col, cols_.fixed, cols_.count - 1);
  row = std::clamp(row, rows_.fixed, rows_.count - 1);
  bool moved = col != col_ || row != row_;
  if (moved && !SelectCell(col, row)) return;
  col_ = col;
  row_ = row;
  if (moveAnchor || !options_.Contains(goRangeSelect)) anchor_ = TGridCoord{col_, row_};
  ScrollIntoView(col_, row_);
  Invalidate();
  // Comes last, so that a click handler sees the new current cell and selection.
  if (moved) Click();
}

// ---- painting ----

void TCustomGrid::Paint() {
  TCanvas* cv = Canvas();
  int w = ClientWidth(), h = ClientHeight();
  TGridRect sel = Selection();
  bool focused = Focused();
  bool focusSelected = options_.Contains(goDrawFocusSelected) || options_.Contains(goRowSelect);
  // The fixed cells, then the scrolled ones from the first shown.
  auto shown = [this](const Axis& a, bool vertical, int extent) {
    std::vector<int> list;
    int x = 0;
    // The comma expression runs after ++k, so k - 1 is the cell just listed.
    for (int k = 0; k < a.fixed && k < a.count; ++k, x += a.Size(k - 1) + LineAfter(a, k - 1, vertical))
      list.push_back(k);
    for (int k = a.first; k < a.count && x < extent; ++k) {
      list.push_back(k);
      x += a.Size(k) + LineAfter(a, k, vertical);
    }
    return list;
  };
  std::vector<int> colList = shown(cols_, true, w), rowList = shown(rows_, false, h);
  int usedW = 0, usedH = 0;
  int y = 0;
  for (int r : rowList) {
    // The list holds the fixed rows even when they run past the client area, so the loop has to
    // stop by itself; the columns are treated alike.
    if (y >= h) break;
    int rh = rows_.Size(r), rl = LineAfter(rows_, r, false);
    int x = 0;
    for (int c : colList) {
      if (x >= w) break;
      int cw = cols_.Size(c), cl = LineAfter(cols_, c, true);
      bool fixed = r < rows_.fixed || c < cols_.fixed;
      TGridDrawState state;
      TColor back = color_, text = font_->Color();
      if (fixed) {
        state << gdFixed;
        back = fixedColor_;
      } else {
        bool current = c == col_ && r == row_;
        bool inSel = c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom;
        if (current && focused) state << gdFocused;
        // The current cell keeps its normal colours inside a selection unless drawing it selected,
        // or selecting whole rows, is switched on.
        if (inSel && (!current || focusSelected)) {
          state << gdSelected;
          back = clHighlight;
          text = clHighlightText;
        }
      }
      TRect cell(x, y, x + cw, y + rh);
      cv->SetFont(font_.get());
      cv->Font()->SetColor(text);
      cv->Brush()->SetStyle(bsSolid);
      cv->Brush()->SetColor(back);
      if (defaultDrawing_) cv->FillRect(cell);
      DrawCell(c, r, cell, state);
      // The grid lines after the cell: fixed lines in the shadow colour, the others silver.
      TColor line = fixed ? clBtnShadow : clSilver;
      // DrawCell may run a handler that changes the brush on this canvas, so style and colour are
      // set again before the lines.
      cv->Brush()->SetStyle(bsSolid);
      cv->Brush()->SetColor(line);
      if (cl) cv->FillRect(TRect(x + cw, y, x + cw + cl, y + rh + rl));
      if (rl) cv->FillRect(TRect(x, y + rh, x + cw + cl, y + rh + rl));
      x += cw + cl;
    }
    usedW = std::max(usedW, std::min(x, w));
    y += rh + rl;
  }
  usedH = std::min(y, h);
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(color_);
  // WM_ERASEBKGND is answered without erasing, so the area beyond the cells has to be filled here.
  // The right strip takes the full height and the bottom one stops at usedW, so they do not
  // overlap.
  if (usedW < w) cv->FillRect(TRect(usedW, 0, w, h));
  if (usedH < h) cv->FillRect(TRect(0, usedH, usedW, h));
}

void TCustomGrid::DrawCell(int c, int r, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, c, r, rect, state);
}

// ---- input ----

bool TCustomGrid::DoKeyDown(WORD& key, TShiftState shift) {
  // The inherited handling goes first and can consume the key before the grid moves.
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  bool rowSelect = options_.Contains(goRowSelect);
  bool ctrl = shift.Contains(ssCtrl);
  int c = col_, r = row_;
  int page = std::max(1, VisibleRowCount());
  switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT:
      // With whole rows selected a column move would not show, so left and right scroll the view
      // instead.
      if (rowSelect) { SetLeftCol(cols_.first - 1); return true; }
      --c;
      break;
    case VK_RIGHT:
      if (rowSelect) { SetLeftCol(cols_.first + 1); return true; }
      ++c;
      break;
    case VK_PRIOR: r -= page; break;
    case VK_NEXT: r += page; break;
    case VK_HOME:
      if (ctrl || rowSelect) r = rows_.fixed;
      if (!rowSelect) c = cols_.fixed;
      break;
    case VK_END:
      if (ctrl || rowSelect) r = rows_.count - 1;
      if (!rowSelect) c = cols_.count - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs)) return false;
      if (shift.Contains(ssShift)) {
        // Tab runs through the scrolled cells row by row. With 4 columns, one of them fixed, Tab
        // in column 3 goes to column 1 of the next row, and Shift+Tab in column 1 goes to column 3
        // of the row above.
        if (--c < cols_.fixed) { c = cols_.count - 1; --r; }
      } else if (++c >= cols_.count) {
        c = cols_.fixed;
        ++r;
      }
      break;
    default: return false;
  }
  FocusCell(c, r, !extend);
  return true;
}

// Finds the column whose right edge is near X, within the height of the fixed rows. Each test adds
// the column's width, compares, then adds its line: a first column 64 wide is hit from X = 62 to
// 66. When two edges are in reach, the earlier column wins.
bool TCustomGrid::SizingBoundary(int X, int Y, int& col) const {
  if (!options_.Contains(goColSizing) || Y < 0 || Y >= FixedExtent(rows_, false)) return false;
  int x = 0;
  auto test = [&](int k) {
    x += cols_.Size(k);
    bool hit = X >= x - kSizingZone && X <= x + kSizingZone;
    x += LineAfter(cols_, k, true);
    return hit;
  };
  for (int k = 0; k < cols_.fixed; ++k) {
    if (test(k)) { col = k; return true; }
  }
  for (int k = cols_.first; k < cols_.count && x <= X + kSizingZone; ++k) {
    if (test(k)) { col = k; return true; }
  }
  return false;
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    int sizing;
    // Sizing is tested before moving, as both start in the fixed rows and a press near an edge
    // would otherwise pick up the column.
    if (SizingBoundary(X, Y, sizing)) {
      gesture_ = Gesture::ColSizing;
      sizingCol_ = sizing;
      sizingStart_ = X;
      sizingWidth_ = cols_.Size(sizing);
    } else {
      int c, r;
      MouseToCell(X, Y, c, r);
      if (c >= 0 && r >= 0 && r < rows_.fixed && c >= cols_.fixed &&
          options_.Contains(goColMoving)) {
        gesture_ = Gesture::ColMoving;
        movingFrom_ = c;
      } else if (c >= cols_.fixed && r >= rows_.fixed) {
        FocusCell(c, r, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
        gesture_ = Gesture::Selecting;
      }
    }
    // Capture keeps the moves and the release coming when the pointer leaves the window during the
    // drag.
    if (gesture_ != Gesture::None && handle_) SetCapture(handle_);
  }
  TCustomControl::MouseDown(button, shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState shift, int X, int Y) {
  switch (gesture_) {
    case Gesture::ColSizing: {
      // Measured from the start of the drag, so rounding at 0 does not add up: a column of 64
      // pressed at X = 100 is 94 wide at X = 130.
      int w = std::max(0, sizingWidth_ + X - sizingStart_);
      if (w != cols_.Size(sizingCol_)) {
        if (cols_.sizes.empty()) cols_.sizes.assign(cols_.count, cols_.defaultSize);
        cols_.sizes[sizingCol_] = w;  // ColWidthsChanged comes once, at the release
        ++cols_.sizesVersion;
        Invalidate();
      }
      break;
    }
    case Gesture::Selecting:
      if (options_.Contains(goRangeSelect) || options_.Contains(goRowSelect)) {
        int c, r;
        // With the mouse captured the point can lie outside the window; holding it to the client
        // area makes such a drag select up to the edge cells.
        MouseToCell(std::clamp(X, 0, std::max(0, ClientWidth() - 1)),
                    std::clamp(Y, 0, std::max(0, ClientHeight() - 1)), c, r);
        if (c >= cols_.fixed && r >= rows_.fixed) FocusCell(c, r, false);
      }
      break;
    case Gesture::None:
      if (handle_) {
        int col;
        kvcl::ApplyCursor(handle_, SizingBoundary(X, Y, col) ? crHSplit : cursor_);
      }
      break;
    default: break;
  }
  TCustomControl::MouseMove(shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int X, int Y) {
  Gesture g = gesture_;
  // Cleared before the capture is released and before the notifications, so code that runs from
  // them finds no drag in progress.
  gesture_ = Gesture::None;
  if (g != Gesture::None && handle_ && GetCapture() == handle_) ReleaseCapture();
  if (g == Gesture::ColSizing) {
    ColWidthsChanged();
  } else if (g == Gesture::ColMoving) {
    int c, r;
    // Y is held inside the fixed rows, so a column may be dropped anywhere below or above the
    // header and X alone picks the target.
    MouseToCell(X, std::max(0, std::min(Y, FixedExtent(rows_, false) - 1)), c, r);
    if (c >= cols_.fixed && c != movingFrom_) MoveColumn(movingFrom_, c);
  }
  TCustomControl::MouseUp(button, shift, X, Y);
}

void TCustomGrid::BoundsChanged(bool sized) {
  TCustomControl::BoundsChanged(sized);
  if (sized && handle_) {
    // A new client size changes how far the view may scroll, so the first cells are settled before
    // the bars read them.
    Clamp();
    UpdateScrollBars();
  }
}

// The index to is the column's place after the move: widths 10, 20, 30, 40 moved from 0 to 2
// become 20, 30, 10, 40. The current cell and anchor keep their indexes. Bad or equal indexes
// change nothing, and ColumnMoved follows once the widths are in order.
void TCustomGrid::MoveColumn(int from, int to) {
  if (from < 0 || to < 0 || from >= cols_.count || to >= cols_.count || from == to) return;
  if (!cols_.sizes.empty()) {
    int w = cols_.sizes[from];
    cols_.sizes.erase(cols_.sizes.begin() + from);
    cols_.sizes.insert(cols_.sizes.begin() + to, w);
    ++cols_.sizesVersion;
  }
  ColumnMoved(from, to);
  Invalidate();
}

void TCustomGrid::MoveRow(int from, int to) {
  if (from < 0 || to < 0 || from >= rows_.count || to >= rows_.count || from == to) return;
  if (!rows_.sizes.empty()) {
    int h = rows_.sizes[from];
    rows_.sizes.erase(rows_.sizes.begin() + from);
    rows_.sizes.insert(rows_.sizes.begin() + to, h);
    ++rows_.sizesVersion;
  }
  RowMoved(from, to);
  Invalidate();
}

void TCustomGrid::ColumnMoved(int from, int to) {
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TCustomGrid::RowMoved(int from, int to) {
  if (OnRowMoved) OnRowMoved(this, from, to);
}

void TCustomGrid::WndProc(TMessage& m) {
  if (handle_ && bars_.Handle(handle_, m, [&] { TCustomControl::WndProc(m); })) return;
  switch (m.Msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      // A zero LParam means the window's own bar; messages from scroll bar controls go on to the
      // inherited handling.
      if (m.LParam == 0) {
        ScrollMessage(m.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(m.WParam),
                      HIWORD(m.WParam));
        m.Result = 0;
        return;
      }
      break;
    case WM_GETDLGCODE:
      // Tells a dialog which keys the grid wants for itself: arrows in any case, Tab with goTabs,
      // and characters when editing is on.
      m.Result = DLGC_WANTARROWS | (options_.Contains(goTabs) ? DLGC_WANTTAB : 0) |
                 (options_.Contains(goEditing) ? DLGC_WANTCHARS : 0);
      return;
    case WM_ERASEBKGND:
      m.Result = 1;  // Paint covers the whole client area
      return;
    case WM_MOUSEWHEEL:
      // The wheel moves the current cell, not just the view, by one row per message whatever the
      // size of the delta.
      FocusCell(col_, row_ + (GET_WHEEL_DELTA_WPARAM(m.WParam) < 0 ? 1 : -1), true);
      m.Result = 0;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Paint marks the current cell by focus, so gaining or losing it needs a repaint.
      Invalidate();
      break;
    default: break;
  }
  TCustomControl::WndProc(m);
}

// ---- TStringGrid ----

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) {}

TStringGrid::~TStringGrid() = default;

// The rows in cells_ grow on writing and may differ in length, so both the store and the grid's
// counts are checked. A cell not written yet, or one outside the present counts, reads as empty.
AnsiString TStringGrid::Cells(int c, int r) const {
  if (r < 0 || r >= static_cast<int>(cells_.size()) || c < 0 ||
      c >= static_cast<int>(cells_[r].size()) || c >= cols_.count || r >= rows_.count)
    return AnsiString();
  return cells_[r][c].text;
}

void TStringGrid::SetCells(int c, int r, const AnsiString& text) {
  if (c < 0 || r < 0 || c >= cols_.count || r >= rows_.count) return;
  if (static_cast<int>(cells_.size()) <= r) cells_.resize(r + 1);
  if (static_cast<int>(cells_[r].size()) <= c) cells_[r].resize(c + 1);
  cells_[r][c].text = text;
  if (handle_) {
    TRect rc = CellRect(c, r);
    // Repaints this cell alone; a cell out of view has an empty rectangle and needs nothing.
    if (!rc.IsEmpty()) InvalidateRect(handle_, &rc, FALSE);
  }
}

TObject* TStringGrid::Objects(int c, int r) const {
  if (r < 0 || r >= static_cast<int>(cells_.size()) || c < 0 ||
      c >= static_cast<int>(cells_[r].size()) || c >= cols_.count || r >= rows_.count)
    return nullptr;
  return cells_[r][c].object;
}

void TStringGrid::SetObjects(int c, int r, TObject* object) {
  if (c < 0 || r < 0 || c >= cols_.count || r >= rows_.count) return;
  if (static_cast<int>(cells_.size()) <= r) cells_.resize(r + 1);
  if (static_cast<int>(cells_[r].size()) <= c) cells_[r].resize(c + 1);
  cells_[r][c].object = object;
}

// The text is drawn before the inherited call, so an OnDrawCell handler paints over it.
void TStringGrid::DrawCell(int c, int r, const TRect& rect, TGridDrawState state) {
  if (defaultDrawing_) {
    AnsiString s = Cells(c, r);
    if (!s.IsEmpty()) Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, s);
  }
  TDrawGrid::DrawCell(c, r, rect, state);
}

void TStringGrid::ColumnMoved(int from, int to) {
  for (auto& row : cells_) {
    // Stored rows may be shorter than the grid, so both positions are made to exist before erasing
    // and inserting: a row of 2 cells grows to 5 for a move from 1 to 4.
    if (static_cast<int>(row.size()) <= std::max(from, to)) row.resize(std::max(from, to) + 1);
    Cell moved = std::move(row[from]);
    row.erase(row.begin() + from);
    row.insert(row.begin() + to, std::move(moved));
  }
  // Called after the texts have moved, so the handler reads them in the new order.
  TDrawGrid::ColumnMoved(from, to);
}

void TStringGrid::RowMoved(int from, int to) {
  // Rows that were not written yet may be missing from the store, so it is extended to cover both
  // indexes first.
  if (static_cast<int>(cells_.size()) <= std::max(from, to)) cells_.resize(std::max(from, to) + 1);
  auto moved = std::move(cells_[from]);
  cells_.erase(cells_.begin() + from);
  cells_.insert(cells_.begin() + to, std::move(moved));
  TDrawGrid::RowMoved(from, to);
}

// The in-place editor: a borderless edit over the current cell; its text goes back into the
// cell when it is hidden or the current cell moves.
void TStringGrid::ShowEditor() {
  if (!options_.Contains(goEditing)) return;
  // Made at first use with the grid as owner, then hidden and shown again for later cells.
  if (!editor_) {
    editor_ = new TEdit(this);
    editor_->SetBorderStyle(bsNone);
    editor_->SetParent(this);
    editor_->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      switch (key) {
        case VK_RETURN:
          HideEditor(true);
          if (options_.Contains(goAlwaysShowEditor)) ShowEditor();
          SetFocus();
          key = 0;
          break;
        case VK_ESCAPE:
          HideEditor(false);
          SetFocus();
          key = 0;
          break;
        case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_TAB: {
          // These keys leave the cell: the text is stored, the grid takes the focus, and its own
          // key handling makes the move. That handling takes its key by reference, hence the copy;
          // the editor's key is then zeroed as used up.
          WORD k = key;
          HideEditor(true);
          SetFocus();
          DoKeyDown(k, shift);
          key = 0;
          break;
        }
        default: break;
      }
    };
  }
  editor_->SetText(Cells(col_, row_));
  PlaceEditor();
  editor_->Show();
  if (Focused() || editor_->Focused() || options_.Contains(goAlwaysShowEditor)) {
    if (editor_->CanFocus() && handle_) editor_->SetFocus();
  }
}

// Stores the text under the cell noted by PlaceEditor, not under col_ and row_, which may have
// changed since. With keep false the typed text is dropped. Does nothing when the editor is absent
// or already hidden.
void TStringGrid::HideEditor(bool keep) {
  if (!editor_ || !editor_->Visible()) return;
  if (keep) SetCells(editorCol_, editorRow_, editor_->Text());
  editor_->Hide();
  Invalidate();
}

void TStringGrid::PlaceEditor() {
  if (!editor_) return;
  editorCol_ = col_;
  editorRow_ = row_;
  TRect r = CellRect(col_, row_);
  if (r.IsEmpty()) {
    // Out of view the editor is parked off the client area but stays visible, so HideEditor can
    // still store its text.
    editor_->SetBounds(-1000, -1000, 10, 10);
    return;
  }
  // Leaves one pixel free at the left and top: a cell from (65, 25) to (129, 49) gets an editor at
  // (66, 26) of 63 by 23, ending at the cell's own right and bottom edges.
  editor_->SetBounds(r.left + 1, r.top + 1, r.Width() - 1, r.Height() - 1);
}

void TStringGrid::SetEditorMode(bool on) {
  if (on) ShowEditor();
  else HideEditor(true);
}

// The inherited check goes first, so a refused move leaves the editor open. An allowed one stores
// the text before FocusCell changes the current cell.
bool TStringGrid::SelectCell(int c, int r) {
  if (!TDrawGrid::SelectCell(c, r)) return false;
  if (EditorMode()) HideEditor(true);
  return true;
}

void TStringGrid::TopLeftChanged() {
  TDrawGrid::TopLeftChanged();
  if (EditorMode()) PlaceEditor();
}

void TStringGrid::ColWidthsChanged() {
  // The inherited call may shift the first column, so the editor is placed after it.
  TDrawGrid::ColWidthsChanged();
  if (EditorMode()) PlaceEditor();
}

bool TStringGrid::DoKeyDown(WORD& key, TShiftState shift) {
  if (options_.Contains(goEditing) && (key == VK_F2 || key == VK_RETURN) && !EditorMode()) {
    // Goes straight to the control's handling, past the grid's, so a key handler can still take F2
    // or Enter before the editor opens.
    if (TCustomControl::DoKeyDown(key, shift)) return true;
    ShowEditor();
    return true;
  }
  bool done = TDrawGrid::DoKeyDown(key, shift);
  // A handled key may have closed the editor by moving the cell, so it is opened again on the new
  // one.
  if (done && options_.Contains(goAlwaysShowEditor) && !EditorMode()) ShowEditor();
  return done;
}

bool TStringGrid::DoKeyPress(char& key) {
  if (TDrawGrid::DoKeyPress(key)) return true;
  // The cast matters where char is signed: characters from 0x80 up would be negative and be turned
  // away with the control characters.
  if (!options_.Contains(goEditing) || static_cast<unsigned char>(key) < 0x20) return false;
  // A typed character starts editing with it, as the grid's editor does.
  ShowEditor();
  if (editor_) {
    // ShowEditor has loaded the cell's text; the typed character replaces it, with the caret set
    // behind it.
    editor_->SetText(AnsiString(&key, 1));
    editor_->SetSelStart(1);
  }
  return true;
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  // The inherited call moves the current cell first. The comparison below then holds if the press
  // landed on the cell that is now current, which leaves out fixed cells and refused moves.
  TDrawGrid::MouseDown(button, shift, X, Y);
  if (button == mbLeft && options_.Contains(goEditing) &&
      (options_.Contains(goAlwaysShowEditor) || shift.Contains(ssDouble))) {
    int c, r;
    MouseToCell(X, Y, c, r);
    if (c == col_ && r == row_) ShowEditor();
  }
}
