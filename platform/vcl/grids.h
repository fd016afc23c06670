// Grids drawn by the layer: TDrawGrid (the owner paints cells in OnDrawCell) and TStringGrid
// (a text and an object per cell). Fixed rows and columns stay put; the others scroll, with
// TopRow/LeftCol the first scrolled row and column shown. Each cell is followed by a grid line
// of GridLineWidth pixels when the lines of its kind are on (goFixed*Line for fixed cells,
// goVertLine/goHorzLine for the others); a point on a line belongs to the cell before it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/window_scroll.h"

enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = Set<TGridOption, goFixedVertLine, goThumbTracking>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = Set<TGridDrawStateItem, gdSelected, gdFixed>;

struct TGridCoord {
  int X = 0, Y = 0;
  bool operator==(const TGridCoord& o) const { return X == o.X && Y == o.Y; }
};
// Columns Left..Right and rows Top..Bottom, inclusive.
struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect& o) const {
    return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
  }
};

using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect,
                                          TGridDrawState State)>;
using TSelectCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;

class TCustomGrid : public TCustomControl {
 public:
  explicit TCustomGrid(TComponent* AOwner);
  ~TCustomGrid() override;

  int ColCount() const { return cols_.count; }
  void SetColCount(int n);
  int RowCount() const { return rows_.count; }
  void SetRowCount(int n);
  int FixedCols() const { return cols_.fixed; }
  void SetFixedCols(int n);
  int FixedRows() const { return rows_.fixed; }
  void SetFixedRows(int n);
  int DefaultColWidth() const { return cols_.defaultSize; }
  void SetDefaultColWidth(int w);
  int DefaultRowHeight() const { return rows_.defaultSize; }
  void SetDefaultRowHeight(int h);
  int ColWidths(int col) const { return cols_.Size(col); }
  void SetColWidths(int col, int w);
  int RowHeights(int row) const { return rows_.Size(row); }
  void SetRowHeights(int row, int h);
  int GridLineWidth() const { return lineWidth_; }
  void SetGridLineWidth(int w);

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions o);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor c);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool on) { defaultDrawing_ = on; }

  // The first scrolled row and column shown; kept between the fixed count and the last first
  // cell that still shows the end of the grid.
  int TopRow() const { return rows_.first; }
  void SetTopRow(int row);
  int LeftCol() const { return cols_.first; }
  void SetLeftCol(int col);
  // Scrolled rows and columns shown whole.
  int VisibleRowCount();
  int VisibleColCount();

  // The current cell. Setting it asks OnSelectCell, scrolls it into view and collapses the
  // selection onto it.
  int Col() const { return col_; }
  void SetCol(int col) { FocusCell(col, row_, true); }
  int Row() const { return row_; }
  void SetRow(int row) { FocusCell(col_, row, true); }
  TGridRect Selection() const;
  void SetSelection(const TGridRect& r);

  // The cell's rectangle in client coordinates, without its grid line; empty for a cell that
  // is scrolled out or lies wholly beyond the client area.
  TRect CellRect(int ACol, int ARow);
  // The cell under a client point, -1 for a coordinate beyond the last cell or outside.
  void MouseToCell(int X, int Y, int& ACol, int& ARow);
  TGridCoord MouseCoord(int X, int Y);

  void MoveColumn(int fromIndex, int toIndex);
  void MoveRow(int fromIndex, int toIndex);

  TSelectCellEvent OnSelectCell;
  TDrawCellEvent OnDrawCell;
  TNotifyEvent OnTopLeftChanged;
  TMovedEvent OnColumnMoved;
  TMovedEvent OnRowMoved;

  void WndProc(TMessage& Message) override;

 protected:
  // One direction of the grid: columns or rows.
  struct Axis {
    int count = 5, fixed = 1, defaultSize = 24, first = 1;
    std::vector<int> sizes;  // empty: every cell has defaultSize
    unsigned sizesVersion = 0;  // bumped with every change of sizes or of defaultSize
    int Size(int i) const;
  };
  // FullyShown's last count for the grid's own axis and what it was counted for: a quoted
  // row's repaint asks it of an unchanged grid.
  struct ShownCount {
    int first = -1, count = 0, fixed = 0, extent = 0, lines = 0;
    unsigned sizesVersion = 0;
    int shown = 0;
  };

  void CreateParams(TCreateParams& Params) override;
  void CreateHandleDone() override;
  void Paint() override;
  // Paints one cell; the default fills it (and TStringGrid writes its text) when DefaultDrawing
  // and then raises OnDrawCell.
  virtual void DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state);
  virtual bool SelectCell(int ACol, int ARow);
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void TopLeftChanged();
  virtual void ColumnMoved(int fromIndex, int toIndex);
  virtual void RowMoved(int fromIndex, int toIndex);
  virtual void SizeChanged(int oldColCount, int oldRowCount) {}
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BoundsChanged(bool sized) override;

  // The line after cell i of the axis (0 when that line is off).
  int LineAfter(const Axis& a, int i, bool vertical) const;
  // The start of cell i in client pixels, or -1 when it is scrolled out.
  int CellStart(const Axis& a, int i, bool vertical) const;
  int CellAt(const Axis& a, int pos, bool vertical, int extent) const;
  int FixedExtent(const Axis& a, bool vertical) const;
  // The largest first scrolled cell that still fills the extent to the end of the grid.
  int MaxFirst(const Axis& a, bool vertical, int extent) const;
  int FullyShown(const Axis& a, bool vertical, int extent) const;
  void SetFirst(Axis& a, int first, bool vertical);
  void FocusCell(int col, int row, bool moveAnchor);
  void ScrollIntoView(int col, int row);
  void Clamp();
  void UpdateScrollBars();
  void ScrollMessage(int bar, int code, int pos);
  bool SizingBoundary(int X, int Y, int& col) const;

  Axis cols_{5, 1, 64, 1, {}};
  Axis rows_{5, 1, 24, 1, {}};
  mutable ShownCount colsShown_, rowsShown_;
  int lineWidth_ = 1;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                        goRangeSelect};
  TScrollStyle scrollBars_ = ssBoth;
  TBorderStyle borderStyle_ = bsSingle;
  TColor fixedColor_ = clBtnFace;
  bool defaultDrawing_ = true;
  int col_ = 1, row_ = 1;
  TGridCoord anchor_{1, 1};
  kvcl::WindowScrollBars bars_;
  // Mouse gestures.
  enum class Gesture { None, Selecting, ColSizing, ColMoving };
  Gesture gesture_ = Gesture::None;
  int sizingCol_ = -1, sizingStart_ = 0, sizingWidth_ = 0;
  int movingFrom_ = -1;
};

class TDrawGrid : public TCustomGrid {
 public:
  explicit TDrawGrid(TComponent* AOwner) : TCustomGrid(AOwner) {}
};

class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* AOwner);
  ~TStringGrid() override;
  // "" and nullptr outside the grid; a write outside it is ignored.
  AnsiString Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const AnsiString& text);
  TObject* Objects(int ACol, int ARow) const;
  void SetObjects(int ACol, int ARow, TObject* object);

  // The in-place editor of the current cell (goEditing), nullptr while none is shown.
  TEdit* InplaceEditor() const { return editor_; }
  bool EditorMode() const { return editor_ != nullptr && editor_->Visible(); }
  void SetEditorMode(bool on);

 protected:
  void DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) override;
  void ColumnMoved(int fromIndex, int toIndex) override;
  void RowMoved(int fromIndex, int toIndex) override;
  void TopLeftChanged() override;
  void ColWidthsChanged() override;
  bool SelectCell(int ACol, int ARow) override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ShowEditor();
  void HideEditor(bool keep);
  void PlaceEditor();

  struct Cell {
    AnsiString text;
    TObject* object = nullptr;
  };
  std::vector<std::vector<Cell>> cells_;  // by row, then column; grown on write
  TEdit* editor_ = nullptr;
  int editorCol_ = -1, editorRow_ = -1;  // the cell the editor's text belongs to
};
