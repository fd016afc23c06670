// The edit of the terminal's look: the two-pixel sunken edge stays, painted over as a flat outer
// line with a ring of the control's colour inside it.
#pragma once

#include "platform/vcl/stdctrls.h"

class TXPEdit : public TEdit {
 public:
  explicit TXPEdit(TComponent* AOwner) : TEdit(AOwner) {}
  void WndProc(TMessage& Message) override;
};

void RegisterXPEdit();
