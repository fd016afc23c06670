// EToolTip: the terminal's own tooltip, a hidden child window that shows one or several lines
// (separated by "\r\n") in a light yellow box with a black frame at a point of its parent, and
// hides when the mouse moves over it. GUI thread only.
#pragma once

#include "client/foundation/ewnd.h"

class EToolTip : public EWnd {
 public:
  static constexpr int kTextCapacity = 1024;

  // Makes the font and a hidden child window of parent at (0, 0), size 0.
  explicit EToolTip(HWND parent);
  ~EToolTip() override;

  // Shows text with the box's top-left corner at pt (parent client coordinates), moving the
  // window to parent first when one is given and differs. A null or empty text hides it.
  void Show(const POINT& pt, const char* text, HWND parent = nullptr);
  void Hide();
  // Stores the text (cut to 1023 bytes) and returns the box size it needs; a null or empty
  // text gives 0 by 0 and changes nothing.
  SIZE MeasureText(const char* text);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  HFONT font = nullptr;  // 12 pixels high
  int multiLine = 0;     // 1 when the text holds "\r\n"
  int lineHeight = 0;    // height of the last line measured
  char text[kTextCapacity] = {};

 private:
  void Paint();
};
