// The price and volume box of the order entry: typing gives digits, one point and a leading
// minus only; the flat edit frame.
#pragma once

#include "platform/vcl/stdctrls.h"

class TXPPriceEdit : public TEdit {
 public:
  explicit TXPPriceEdit(TComponent* AOwner) : TEdit(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  // Whether a typed character may reach the edit.
  bool Accepts(unsigned char c);
};

void RegisterXPPriceEdit();
