/*
 * Lets the user reorder the chart periods that F8 cycles through and untick those to be skipped.
 * The form works on its own copy of the order, in which row i of the check list always shows the
 * period in Codes[i], and moving rows changes only that copy. Confirming writes the copy back to
 * the shared CycleOrderCodes and CycleOrderEnabled and saves them; cancelling leaves both as they
 * were.
 */
#include "client/chart/cycle_order_dialog.h"

#include "client/chart/line_dialogs.h"
#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_list_box.h"
#include "client/foundation/modal_flags.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"

using xpc::MakeLabel;
using xpc::Place;

const char* CyclePeriodName(int code) {
  // The period code is the index here, so reordering these names would relabel orders already
  // stored.
  static const char* const names[kCycleCount] = {"闪电图", "1分钟", "3分钟", "任意分", "5分钟",
                                                 "15分钟", "30分钟", "60分钟", "日线", "周线",
                                                 "月线", "季线", "任意天", "120分钟", "240分钟"};
  return code >= 0 && code < kCycleCount ? names[code] : "";
}

TCycleOrder::TCycleOrder(TComponent* owner) : TForm(owner) {
  SetCaption("周期循环次序");
  StyleChartDialog(this);
  SetClientWidth(300);
  SetClientHeight(330);
  TLabel* note = MakeLabel(this, 10, 8, "按下 F8 键后，周期将按以下次序（由上至下）循环。其中未勾选的周期将被跳过。");
  note->SetWordWrap(true);
  note->SetAutoSize(false);
  note->SetBounds(10, 8, 280, 32);
  XPCheckListBox1 = Place<TXPCheckListBox>(this, 10, 44, 190, 276);
  XPCheckListBox1->SetMultiSelect(true);
  // An entry of no known period is left out, and dropped from the order saved.
  for (int i = 0; i < kCycleCount; ++i) {
    if (CycleOrderCodes[i] >= kCycleCount) continue;
    Codes[Rows] = CycleOrderCodes[i];
    XPCheckListBox1->Items()->Add(CyclePeriodName(Codes[Rows]));
    XPCheckListBox1->SetChecked(Rows, CycleOrderEnabled[i] != 0);
    ++Rows;
  }
  XPButton1 = Place<TXPButton>(this, 212, 44, 78, 25);
  XPButton1->SetCaption("上移");
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  XPButton2 = Place<TXPButton>(this, 212, 76, 78, 25);
  XPButton2->SetCaption("下移");
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  XPButton3 = Place<TXPButton>(this, 212, 262, 78, 25);
  XPButton3->SetCaption("确定");
  XPButton3->SetDefault(true);
  // mrNone keeps the dialog open when the handler refuses the choice.
  XPButton3->OnClick = [this](TObject* s) { SetModalResult(XPButton3Click(s) ? mrOk : mrNone); };
  XPButton4 = Place<TXPButton>(this, 212, 295, 78, 25);
  XPButton4->SetCaption("取消");
  XPButton4->SetCancel(true);
  XPButton4->SetModalResult(mrCancel);
}

void TCycleOrder::Swap(int a, int b) {
  TXPCheckListBox* list = XPCheckListBox1;
  std::swap(Codes[a], Codes[b]);
  // Both rows' flags are read before either is written. The selection travels with its period, so
  // repeated clicks keep moving the same rows.
  const bool checkA = list->Checked(a), checkB = list->Checked(b);
  const bool selA = list->Selected(a), selB = list->Selected(b);
  list->Items()->SetStrings(a, CyclePeriodName(Codes[a]));
  list->Items()->SetStrings(b, CyclePeriodName(Codes[b]));
  list->SetChecked(a, checkB);
  list->SetChecked(b, checkA);
  list->SetSelected(a, selB);
  list->SetSelected(b, selA);
}

void TCycleOrder::XPButton1Click(TObject*) {
  // Going downwards moves a selected block up by one: with rows 1 and 2 selected, 1 swaps with 0,
  // then 2 with the freed 1. A block already at the top stays put.
  for (int i = 1; i < Rows; ++i)
    if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i - 1)) Swap(i, i - 1);
}

void TCycleOrder::XPButton2Click(TObject*) {
  // Runs from the bottom, since an ascending pass would carry a selected row to the end in one
  // click.
  for (int i = Rows - 2; i >= 0; --i)
    if (XPCheckListBox1->Selected(i) && !XPCheckListBox1->Selected(i + 1)) Swap(i, i + 1);
}

bool TCycleOrder::XPButton3Click(TObject*) {
  int checked = 0;
  for (int i = 0; i < Rows; ++i) checked += XPCheckListBox1->Checked(i) ? 1 : 0;
  if (checked < 2) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, "请至少勾选 2 种周期，以实现周期的循环。  ", "错误",
                MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return false;
  }
  for (int i = 0; i < kCycleCount; ++i) {
    // Slots past the last row get kCycleCount, which the constructor skips on the next opening.
    CycleOrderCodes[i] = i < Rows ? Codes[i] : kCycleCount;
    CycleOrderEnabled[i] = i < Rows && XPCheckListBox1->Checked(i) ? 1 : 0;
  }
  SaveCycleOrder();
  return true;
}

bool RunCycleOrderDialog() {
  TCycleOrder dialog(nullptr);
  ModalDialogScope modal;
  return dialog.ShowModal() == mrOk;
}
