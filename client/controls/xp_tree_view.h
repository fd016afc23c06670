// The tree view of the terminal's look: a one-pixel flat frame in place of the sunken edge.
#pragma once

#include "platform/vcl/treeview.h"

class TXPTreeView : public TTreeView {
 public:
  explicit TXPTreeView(TComponent* AOwner) : TTreeView(AOwner) {}
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

void RegisterXPTreeView();
