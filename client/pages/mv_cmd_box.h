// TMVCmdBox: the strip of small line-drawn buttons at the top right of a pane (close, zoom,
// restore, splits, previous and next, side panel, period menu). A window of the base kit, so it
// sits on top of any view; a click posts the pane message of its button. GUI thread only.
#pragma once

#include <cstdint>

#include "client/foundation/ewnd.h"

class TMultiViewChild;

// Button codes; -1 is a gap.
enum : int32_t {
  kCmdClose = 0,
  kCmdZoom = 1,
  kCmdRestore = 2,
  kCmdSplitH = 3,
  kCmdSplitV = 4,
  kCmdPrev = 5,
  kCmdNext = 6,
  kCmdInfoPanel = 7,
  kCmdPeriodMenu = 8,
  kCmdGap = -1,
};

constexpr int kCmdBoxMaxButtons = 8;
constexpr int kCmdBoxHeight = 14;
constexpr COLORREF kCmdBoxHoverColor = RGB(255, 150, 63);

// The glyph colour on a background: light blue on a dark one (luma sum up to 127000), else dark
// blue.
COLORREF CmdBoxGlyphColor(COLORREF background);
// A button's width: 31 for the period menu, 17 for any other code.
int CmdBoxButtonWidth(int32_t code);

class TMVCmdBox : public EWnd {
 public:
  // At most kCmdBoxMaxButtons codes are kept. Creates the window on the owner's window and
  // places it 3 pixels in from the owner's top right.
  TMVCmdBox(TMultiViewChild* owner, const int32_t* codes, int count);
  ~TMVCmdBox() override;

  // Background from COLOR01 and the glyph colour that reads on it.
  void UpdateColors();
  // Moves the window (total width - 1 by 14) to (x, y) and shows it without activation.
  void MoveTo(int x, int y);
  void PaintButtons();
  void DrawGlyph(HDC dc, int x, int32_t code);
  void CopyToDC(HDC dc);
  void Redraw();
  // Posts the message of the button at index; point is the screen position for the period menu.
  void Execute(int index, POINT point);
  // The index of the button under client x, -1 at or beyond the total width.
  int ButtonAt(int x) const;
  // The first button of code from becomes to (repainted); false when there is none.
  bool SwitchButton(int32_t from, int32_t to);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  TMultiViewChild* owner;
  int hovered = -1;
  int32_t codes[kCmdBoxMaxButtons] = {};
  int count = 0;
  int totalWidth = 0;
  int boxHeight = kCmdBoxHeight;
  HBITMAP bitmap = nullptr;
  COLORREF background = 0;
  COLORREF glyphColor = 0;
  COLORREF hoverColor = kCmdBoxHoverColor;
  bool tracking = false;
};
