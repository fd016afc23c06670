// The list box of the terminal's look: flat frame, the raw scroll messages as events, and an
// item-drawing event that gets the item's DC itself.
#pragma once

#include <functional>

#include "platform/vcl/stdctrls.h"

using TXPListScrollEvent = std::function<void(TObject* Sender, unsigned uSBCode, unsigned uPos)>;
using TXPDrawItem2Event =
    std::function<void(TObject* Sender, HDC hDC, int Index, TRect Rect, TOwnerDrawState State)>;

class TXPListBox : public TListBox {
 public:
  explicit TXPListBox(TComponent* AOwner) : TListBox(AOwner) {}
  TXPListScrollEvent OnHScroll;
  TXPListScrollEvent OnVScroll;
  // When set, an owner-drawn list draws its items here instead of through OnDrawItem.
  TXPDrawItem2Event OnDrawItem2;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

void RegisterXPListBox();
