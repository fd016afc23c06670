// The string grid of the terminal's look: the whole grid painted here (silver lines, the fixed
// band, the current cell or row in the highlight colour with white text) and a flat frame.
#pragma once

#include "platform/vcl/grids.h"

class TXPStringGrid : public TStringGrid {
 public:
  explicit TXPStringGrid(TComponent* AOwner) : TStringGrid(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void PaintGrid(HDC dc);
};

void RegisterXPStringGrid();
