/*
 * Paints the whole client area of the grid on WM_PAINT without calling the base class. PaintGrid
 * lays out the visible rows and columns as spans, then draws in layers that cover one another:
 * background, fixed bands, grid lines, highlight, text. The lines and the cell fills rely on the
 * same span arithmetic, so a change to LayOut has to be matched in both.
 */
#include "client/controls/xp_string_grid.h"

#include <vector>

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

namespace {
constexpr COLORREF kGridLine = RGB(192, 192, 192);

// Where the cells of one axis lie: the fixed ones from 0, then the scrolled ones from the first
// shown, each scrolled cell one pixel longer for its line, up to the client's extent.
struct Span {
  int index, start, size;
};
struct AxisLayout {
  std::vector<Span> cells;
  int fixedExtent = 0;
  int used = 0;
};
template <class SizeOf>
AxisLayout LayOut(int fixed, int first, int count, int client, SizeOf size) {
  AxisLayout a;
  int pos = 0;
  // Fixed cells follow each other without a gap, and count caps them. With one fixed cell of 20
  // and scrolled cells of 20, the spans start at 0, 20, 41 and 62.
  for (int i = 0; i < fixed && i < count; ++i) {
    a.cells.push_back({i, pos, size(i)});
    pos += size(i);
  }
  a.fixedExtent = pos;
  for (int i = first; i < count && pos < client; ++i) {
    a.cells.push_back({i, pos, size(i)});
    pos += size(i) + 1;
  }
  a.used = pos;
  return a;
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rect{l, t, r, b};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}
}  // namespace

void TXPStringGrid::CreateParams(TCreateParams& Params) {
  TStringGrid::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPStringGrid::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      Message.Result = xpc::PaintBetween(Handle(), [&](HDC dc) { PaintGrid(dc); });
      return;
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    default:
      break;
  }
  TStringGrid::WndProc(Message);
  if (Message.Msg == WM_NCPAINT) xpc::PaintFlatFrame(Handle());
}

void TXPStringGrid::PaintGrid(HDC dc) {
  int saved = SaveDC(dc);
  RECT client;
  GetClientRect(Handle(), &client);
  Fill(dc, 0, 0, client.right, client.bottom, ColorToRGB(Color()));

  AxisLayout rows = LayOut(FixedRows(), TopRow(), RowCount(), client.bottom,
                           [this](int r) { return RowHeights(r); });
  AxisLayout cols = LayOut(FixedCols(), LeftCol(), ColCount(), client.right,
                           [this](int c) { return ColWidths(c); });
  COLORREF fixedColour = ColorToRGB(FixedColor());
  if (FixedRows() > 0) Fill(dc, 0, 0, cols.used, rows.fixedExtent, fixedColour);
  if (FixedCols() > 0) Fill(dc, 0, 0, cols.fixedExtent, rows.used, fixedColour);

  HPEN pen = CreatePen(PS_SOLID, 1, kGridLine);
  SelectObject(dc, pen);
  for (const Span& r : rows.cells) {
    // The line lies on the first pixel of the next span: a fixed row at 0 of height 20 puts it at
    // 20, a scrolled one starting at 20 puts it at 41.
    int y = r.index < FixedRows() ? r.start + r.size : r.start + r.size + 1;
    MoveToEx(dc, 0, y, nullptr);
    // LineTo leaves out its end point; the extra pixel closes the bottom right corner, since the
    // vertical lines stop just above the last row line.
    LineTo(dc, cols.used + 1, y);
  }
  for (const Span& c : cols.cells) {
    int x = c.index < FixedCols() ? c.start + c.size : c.start + c.size + 1;
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, rows.used);
  }

  TFont* f = Font();
  TFontStyles st = f->Style();
  HFONT font = CreateFontA(f->Height(), 0, 0, 0, st.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                           st.Contains(fsItalic), st.Contains(fsUnderline),
                           st.Contains(fsStrikeOut), DEFAULT_CHARSET, 0, 0, 0, 0, f->Name().c_str());
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  COLORREF textColour = ColorToRGB(f->Color());
  COLORREF highlight = ColorToRGB(clHighlight);
  bool rowSelect = Options().Contains(goRowSelect);
  for (const Span& r : rows.cells) {
    for (const Span& c : cols.cells) {
      bool scrolledCol = c.index >= FixedCols();
      // goRowSelect widens the highlight from the current cell to the scrolled cells of its row.
      bool current = r.index == Row() && r.index >= FixedRows() &&
                     (c.index == Col() || (rowSelect && scrolledCol));
      // Starts one pixel in, so the lines on both sides stay: a cell starting at 20 with size 20
      // fills 21 to 40, between the lines at 20 and 41.
      if (current) Fill(dc, c.start + 1, r.start + 1, c.start + c.size + 1, r.start + r.size + 1, highlight);
      AnsiString text = Cells(c.index, r.index);
      if (text.IsEmpty()) continue;
      SetTextColor(dc, current ? RGB(255, 255, 255) : textColour);
      RECT cell{c.start + 3, r.start, c.start + c.size - 3, r.start + r.size};
      DrawTextA(dc, text.c_str(), text.Length(), &cell, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
  }
  // Restoring first takes the pen and font out of the DC; GDI objects must not be deleted while
  // still selected.
  RestoreDC(dc, saved);
  DeleteObject(font);
  DeleteObject(pen);
}

void RegisterXPStringGrid() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPStringGrid"}); }
