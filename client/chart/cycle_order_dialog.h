// TCycleOrder ("周期循环次序"): the order in which F8 steps a chart through its periods, and
// which periods it skips.
#pragma once

#include "client/foundation/display_prefs.h"
#include "platform/vcl/forms.h"

class TXPCheckListBox;
class TXPButton;

class TCycleOrder : public TForm {
 public:
  explicit TCycleOrder(TComponent* owner);

  // Selected items move one place up (down) past an unselected neighbour, checks with them.
  void XPButton1Click(TObject* sender);
  void XPButton2Click(TObject* sender);
  // At least two checked periods: the list becomes the cycle order and is saved; else refused.
  bool XPButton3Click(TObject* sender);

  TXPCheckListBox* XPCheckListBox1 = nullptr;
  TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr, *XPButton3 = nullptr, *XPButton4 = nullptr;
  // The period code of each list row.
  BYTE Codes[kCycleCount] = {};
  int Rows = 0;

 private:
  void Swap(int a, int b);
};

// The list text of a period code.
const char* CyclePeriodName(int code);

// Runs the dialog modally; true when a new order was saved.
bool RunCycleOrderDialog();
