// A list box with a check box before each item: an owner-drawn list whose box is drawn here,
// the item itself by the list box's drawing (OnDrawItem gets the rectangle right of the box).
#pragma once

#include <vector>

#include "platform/vcl/stdctrls.h"

class TCheckListBox : public TCustomListBox {
 public:
  explicit TCheckListBox(TComponent* AOwner);
  bool Checked(int index) const { return State(index) == cbChecked; }
  void SetChecked(int index, bool on) { SetState(index, on ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState state);
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool on);
  // A click on the box cycles unchecked, checked and, when allowed, grayed.
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }
  // The user changed a box (not a change made through SetState).
  TNotifyEvent OnClickCheck;
  void WndProc(TMessage& Message) override;

  static constexpr int kBoxWidth = 16;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void ItemInserted(int index) override;
  void ItemDeleted(int index) override;
  void ItemsCleared() override;
  void Toggle(int index);
  struct Box {
    TCheckBoxState state = cbUnchecked;
    bool enabled = true;
  };
  const Box& BoxAt(int index) const;
  std::vector<Box> boxes_;
  bool allowGrayed_ = false;
};
