// The flat edit with keyboard navigation for the order entry: arrow keys and the wheel become
// messages to the parent instead of moving the caret, Enter and leaving accept, Esc cancels,
// and it can take digits only.
#pragma once

#include "client/controls/xp_edit.h"

// Posted to the parent window, wParam the edit's window, lParam 0.
constexpr UINT UM_EDITEX_UP = 4024;
constexpr UINT UM_EDITEX_DOWN = 4025;
constexpr UINT UM_EDITEX_RIGHT = 4026;  // also the wheel turned away from the user
constexpr UINT UM_EDITEX_LEFT = 4027;   // also the wheel turned towards the user

class TXPEditEx : public TXPEdit {
 public:
  explicit TXPEditEx(TComponent* AOwner) : TXPEdit(AOwner) {}
  bool NumberOnly() const { return numberOnly_; }
  void SetNumberOnly(bool on) { numberOnly_ = on; }
  TAlignment Alignment() const { return alignment_; }
  // A new alignment recreates the window (the edit takes it only on creation).
  void SetAlignment(TAlignment a);
  TNotifyEvent OnAccept;
  TNotifyEvent OnCancel;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  bool numberOnly_ = false;
  TAlignment alignment_ = taLeftJustify;
};

void RegisterXPEditEx();
