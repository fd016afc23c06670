// The stop-loss and take-profit dialog "止损止盈设置": the rows of one holding's working copy
// with in-place editors over the cells, the quantity modes, delete all, save and the help link.
// The checks and the rows themselves are StopOrderDialogState's; this form shows and routes them.
// GUI thread only.
#pragma once

#include <functional>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/trade/stop_order_dialog.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The dialog's own warning message; lParam is the warning's code.
constexpr UINT UM_STOP_DIALOG_WARNING = 2530;

class TSetStopOrderDlg : public TForm {
 public:
  TSetStopOrderDlg(TComponent* owner, StopOrderDialogState& state);
  ~TSetStopOrderDlg() override;

  // Caption and rows of the bound holding, "自动" checked.
  void SetPosition();

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The three quantity-mode buttons.
  void XPRadioButton1Click(TObject* Sender);
  void XPListView1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // The exit of all five in-place editors.
  void XPEdit1Exit(TObject* Sender);
  // Stop and take spin buttons; the trailing distance's.
  void XPUpDown1ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction);
  void XPUpDown2ChangingEx(TObject* Sender, bool& AllowChange, short NewValue, TUpDownDirection Direction);
  void XPButton1Click(TObject* Sender);
  void XPButton4Click(TObject* Sender);
  void Label9Click(TObject* Sender);
  void WndProc(TMessage& Message) override;

  TLabel* Label1;   // "为 ... 设置止损止盈。"
  TLabel* Label12;  // the red note that the holding's stops are paused
  TXPListView* XPListView1;
  TLabel* Label2;  // "单位数量:"
  TXPRadioButton* XPRadioButton1;  // "自动"
  TXPRadioButton* XPRadioButton2;  // "1 手"
  TXPRadioButton* XPRadioButton3;  // "默认手数"
  TXPButton* XPButton1;            // "全部删除"
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TLabel* Label8;  // "使用此功能前，请先"
  TLabel* Label9;  // "查看帮助"
  TXPButton* XPButton4;  // "保存"
  TXPButton* XPButton2;  // "取消"
  TXPEdit* XPEdit1;
  TXPUpDown* XPUpDown4;
  TXPPriceEdit* XPPriceEdit1;
  TXPUpDown* XPUpDown1;
  TXPPriceEdit* XPPriceEdit2;
  TXPUpDown* XPUpDown2;
  TXPPriceEdit* XPPriceEdit3;
  TXPUpDown* XPUpDown3;
  TXPComboBox* XPComboBox1;

 private:
  void RebuildRows();
  // Hides every editor without running an exit handler and gives the list the focus.
  void CloseEditors();
  void HideEditors();
  void AttachExits(bool on);
  // Opens a column's editor over a row's cell.
  void OpenEditor(int row, int column);
  void StepEdit(TCustomEdit* edit, bool up, bool trailing);
  // A fill changed the working copy.
  void StateChanged();
  void PostWarnings();

  StopOrderDialogState& state_;
  bool closePosted_ = false;
};

// Opens the help address through the system shell: the browser program with the address as its
// argument, then the address itself; false when it could not be opened. Empty until the shell is
// bound; tests put a recorder.
extern std::function<bool(const char* file, const char* parameters)> StopDialogShellOpen;

// The position list's "止损止盈": the stop right, then the selected row's position.
void XPButton31Click();
// The dialog on a position, shown modally with the modal-dialog flags set; the order entry gets
// the focus back after it.
void EditPositionStops(InvestorPosition_Lite* position);
