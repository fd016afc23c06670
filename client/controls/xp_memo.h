// The memo of the terminal's look: a one-pixel flat frame in place of the sunken edge.
#pragma once

#include "platform/vcl/stdctrls.h"

class TXPMemo : public TMemo {
 public:
  explicit TXPMemo(TComponent* AOwner) : TMemo(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

void RegisterXPMemo();
