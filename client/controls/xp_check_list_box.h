// The check list box of the terminal's look: a one-pixel flat frame in place of the sunken edge.
#pragma once

#include "platform/vcl/checklst.h"

class TXPCheckListBox : public TCheckListBox {
 public:
  explicit TXPCheckListBox(TComponent* AOwner) : TCheckListBox(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

void RegisterXPCheckListBox();
