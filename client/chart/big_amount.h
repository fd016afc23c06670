// TBigAmount ("大单提取"): the big-order threshold of the tick grid, and whether it holds for
// every chart from now on. GUI thread only.
#pragma once

#include <string>

#include "platform/vcl/forms.h"

class TLabel;
class TXPEdit;
class TXPUpDown;
class TXPCheckBox;
class TXPButton;

class TBigAmount : public TForm {
 public:
  // The check box starts from defui.ini [UI] BVEnabled.
  explicit TBigAmount(TComponent* owner);

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TXPEdit* Edit1 = nullptr;
  TXPUpDown* UpDown1 = nullptr;
  TXPCheckBox* XPCheckBox1 = nullptr;
  TXPButton* Button1 = nullptr;
};

// What the user chose: the edit's text and the check box.
struct BigAmountChoice {
  std::string text;
  bool alwaysOn = false;
};
// Shows the dialog with the threshold; true on OK with the choice filled.
bool RunBigAmountDialog(int threshold, BigAmountChoice* choice);
