// The bank-transfer page ("转帐", "查转帐记录") and the funds page of FORLINK and RADIZ
// ("出入金操作", "出入金查询", "出入金密码修改"): their controls, built inside the parent they
// are given, showing the bank state (bank_state.h) and handing their buttons to it. GUI thread
// only.
#pragma once

#include "platform/vcl/classes.h"

class TLabel;
class TPanel;
class TWinControl;
class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPListView;
class TXPMemo;
class TXPPriceEdit;
class TXPTabControl;

class TBankTransferPage {
 public:
  explicit TBankTransferPage(TWinControl* parent);
  // The state into the controls.
  void Sync();
  // What the user typed into the state, before a button's handler reads it.
  void Capture();
  void XPTabControl3Resize();
  void PanelBankResize();

  TXPTabControl* XPTabControl3 = nullptr;
  TPanel* PanelBank1 = nullptr;
  TLabel* Label18 = nullptr;
  TPanel* PanelBank = nullptr;
  TXPComboBox* XPComboBoxBank = nullptr;
  TXPEdit* XPEditBank1 = nullptr;
  TXPEdit* XPEditBank2 = nullptr;
  TXPPriceEdit* XPPriceEditBank2 = nullptr;
  TPanel* PanelBank2 = nullptr;
  TPanel* PanelBank3 = nullptr;
  TXPButton* XPButtonBank1 = nullptr;  // 入金
  TXPButton* XPButtonBank2 = nullptr;  // 出金
  TXPButton* XPButtonBank3 = nullptr;  // bank balance
  TXPButton* XPButtonBank4 = nullptr;  // futures funds
  TXPButton* XPButtonBankQuery = nullptr;
  TLabel* LabelBankNotice = nullptr;
  TXPMemo* XPMemoBank = nullptr;
  TLabel* TransferLabels[6] = {};      // LabelBank1 .. LabelBank6

 private:
  void Run(void (*handler)());
  bool syncing_ = false;
};

class TFundsPage {
 public:
  explicit TFundsPage(TWinControl* parent);
  void Sync();
  void Capture();
  void XPTabControl6Resize();
  void Panel18Resize();

  TXPTabControl* XPTabControl6 = nullptr;
  TPanel* Panel18 = nullptr;
  TLabel* Label30 = nullptr;
  TXPPriceEdit* XPPriceEdit1 = nullptr;
  TPanel* Panel20 = nullptr;
  TXPButton* XPButton55 = nullptr;
  TLabel* Label33 = nullptr;
  TXPEdit* XPEdit4 = nullptr;
  TLabel* Label43 = nullptr;
  TXPEdit* XPEdit7 = nullptr;
  TLabel* Label45 = nullptr;
  TPanel* Panel23 = nullptr;
  TXPButton* XPButton49 = nullptr;
  TXPButton* XPButton54 = nullptr;  // 出金
  TXPButton* XPButton56 = nullptr;  // 入金
  TXPButton* XPButton53 = nullptr;
  TXPListView* XPListViewInOut = nullptr;
  TXPButton* XPButtonBankCancel = nullptr;
  TLabel* LabelTransCancel = nullptr;
  TXPEdit* XPEdit13 = nullptr;
  TXPEdit* XPEdit14 = nullptr;
  TXPEdit* XPEdit15 = nullptr;
  TXPButton* XPButton61 = nullptr;
  TLabel* OperationLabels[2] = {};   // Label21 "转帐金额:", Label44 "可取资金:"
  TLabel* PasswordLabels[3] = {};    // Label46, Label49, Label48

 private:
  void Run(void (*handler)());
  bool syncing_ = false;
};

// The pages of page 17, built inside the parent (in this branch the logged-in page below its
// heading) and shown while page 17 is: the funds page in FORLINK and RADIZ modes, else the bank
// page. The state's changes reach both.
void InstallBankTransferPage(TWinControl* parent);
void RemoveBankTransferPage();
TBankTransferPage* GetBankTransferPage();
TFundsPage* GetFundsPage();
// Page 17 shown or hidden with the panel's layout; the page shown takes the body rectangle of
// the parent.
void LayOutBankPages(TWinControl* parent, const TRect& body);
