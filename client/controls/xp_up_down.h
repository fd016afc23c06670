// The spin buttons beside the pack's edit boxes: the control paints itself (a vertical one as two
// flat halves with hover and pressed faces; a horizontal one paints nothing) and leaves the
// stepping to the base class.
#pragma once

#include "platform/vcl/comctrls_bars.h"

class TXPUpDown : public TUpDown {
 public:
  // Part states: none, a half pressed, a half under the mouse.
  enum { kNone = 0, kFirstPressed = 1, kSecondPressed = 2, kFirstHot = 3, kSecondHot = 4 };

  explicit TXPUpDown(TComponent* AOwner) : TUpDown(AOwner) {}
  void WndProc(TMessage& Message) override;

  bool Hot() const { return hot_; }
  int PartState() const { return state_; }

 protected:
  void OnCreate() {}
  void OnLButtonDown(WPARAM keys, int x, int y);
  void OnLButtonUp(WPARAM keys, int x, int y);
  void OnMouseMoveI(WPARAM keys, int x, int y);
  void OnMouseLeaveI();
  void OnPaint(HDC dc);

 private:
  // 1 the first half (upper or left), 2 the second, 0 the middle pixel of an odd size.
  int HalfAt(int x, int y) const;

  bool hot_ = false;
  int state_ = kNone;
};

void RegisterXPUpDown();
