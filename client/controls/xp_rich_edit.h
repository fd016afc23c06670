// The rich edit of the terminal's look: a one-pixel flat frame while it has a border; without
// one the frame handling stays the base class's.
#pragma once

#include "platform/vcl/richedit.h"

class TXPRichEdit : public TRichEdit {
 public:
  explicit TXPRichEdit(TComponent* AOwner) : TRichEdit(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

void RegisterXPRichEdit();
