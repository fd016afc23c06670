// The combo box of the terminal's look: flat frame and a drop button drawn over the system's
// (normal, hot and pressed faces, a chevron). Before version 5.1 of the system it is the plain
// combo box.
#pragma once

#include "platform/vcl/stdctrls.h"

class TXPComboBox : public TComboBox {
 public:
  explicit TXPComboBox(TComponent* AOwner) : TComboBox(AOwner) {}
  enum ButtonState { bsNormal = 0, bsPressed = 1, bsHot = 2 };
  bool Hot() const { return hot_; }
  ButtonState State() const { return state_; }
  void WndProc(TMessage& Message) override;

  // The system's version as major * 10000 + minor, read once for all combo boxes; tests set
  // another to see the plain look.
  static int OsVersion();
  static void SetOsVersion(int version) { version_ = version; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  bool Flat() const { return OsVersion() >= 50001; }
  void OnCreate() {}
  void OnMouseMoveI(const TMessage& m);
  void OnLButtonDown();
  void OnLButtonUp(const TMessage& m);
  void OnMouseLeaveI();
  void OnPaint(HDC dc);

  static int version_;
  bool hot_ = false;
  ButtonState state_ = bsNormal;
};

void RegisterXPComboBox();
