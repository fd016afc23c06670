// The scroll bars of a layer-drawn control's own window: kept in its non-client margin (as the
// system keeps WS_VSCROLL/WS_HSCROLL bars), painted after the frame, and turned into
// WM_VSCROLL/WM_HSCROLL sent to the window itself with the SB_* codes and positions Windows
// uses, so a procedure that subclasses the control sees them.
#pragma once

#include <functional>

#include "platform/win32/window_lists.h"
#include "platform/vcl/vcl_messages.h"
#include "platform/win32/window.h"


namespace kvcl {

class WindowScrollBars {
 public:
  static constexpr int kSize = 16;  // thickness, and the length of each arrow button

  struct Bar {
    int min = 0, max = 0, page = 0, pos = 0;
    bool allowed = false;  // the control wants this bar when its range needs it
    bool shown = false;
  };

  // Sets a bar's range (positions min..max, page of them seen at once) and position. The bar is
  // shown when allowed and the range is longer than the page; a change of that reframes the
  // window (so its client area changes at once).
  void Set(HWND hwnd, int bar, int min, int max, int page, int pos, bool allowed);
  const Bar& Get(int bar) const { return bars_[bar]; }

  // Handles the non-client messages of the bars and the captured mouse while a bar is pressed;
  // inherited runs the window's own handling where the bars come after it (margin, frame).
  // True when the message was the bars' and is done.
  bool Handle(HWND hwnd, TMessage& m, const std::function<void()>& inherited);

  // The thumb's offset from the start of its track for the current position (window pixels).
  int ThumbOffset(int bar, int trackLength) const {
    return ThumbOffsetAt(bar, trackLength, bars_[bar].pos);
  }
  int ThumbLength(int bar, int trackLength) const;

 private:
  int ThumbOffsetAt(int bar, int trackLength, int pos) const;
  RECT BarRect(int bar) const;  // window coordinates
  void Paint(HWND hwnd);
  void Send(HWND hwnd, int bar, int code, int pos);
  int PositionAt(int bar, int along) const;

  Bar bars_[2];
  RECT client_{};  // the client area in window coordinates, from the last WM_NCCALCSIZE
  int pressedBar_ = -1;
  int pressedCode_ = -1;   // SB_* of the press; SB_THUMBTRACK while the thumb is dragged
  int dragGrab_ = 0;       // where in the thumb it was taken
  int trackPos_ = 0;
};

}  // namespace kvcl
