// The keyboard layout of the order entry: contract, price type, price and quantity above a
// 3-by-3 grid of order buttons laid out like a numeric keypad, so one digit key sends an order.
// It shares the order instrument and the order-sending routine with the standard layout.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPListBox;
class TXPUpDown;
class TUpDown;
struct CContractInfo;
struct REALDATA;

class TKbdOrderPanel {
 public:
  explicit TKbdOrderPanel(TWinControl* parent);

  TPanel* Panel12 = nullptr;
  TXPComboBox* ComboBox1 = nullptr;      // contract
  TXPComboBox* ComboBox5 = nullptr;      // "1.限价", "3.市价"
  TXPEdit* XPEdit2 = nullptr;            // price or price word
  TXPUpDown* XPUpDown3 = nullptr;
  TXPButton* XPButton127 = nullptr;      // 价 格: the word list
  TXPListBox* XPListBox2 = nullptr;
  TXPEdit* XPEdit1 = nullptr;            // quantity
  TUpDown* UpDown1 = nullptr;
  TXPComboBox* ComboBoxHedge = nullptr;
  TLabel* Label20 = nullptr;             // bid, or the price a order takes
  TLabel* Label36 = nullptr;             // ask
  TLabel* Label9 = nullptr;              // 可 开
  TLabel* Label3 = nullptr;              // the captions a click on which acts as the panel's
  TLabel* Label5 = nullptr;
  TLabel* Label17 = nullptr;             // 报 价: the price type's
  TLabel* Label2 = nullptr;              // 价 格: under the word list's button
  TXPEdit* XPEdit6 = nullptr;            // funds
  TPanel* Panel24 = nullptr;             // the quick quantity pad
  TPanel* OwnerDrawPanel1 = nullptr;     // the button grid
  // The grid's buttons by their key: [1] 买订立 .. [6] 买转让; [0] 全部撤单, [7] 查可开, [8] 条件单.
  TXPButton* GridButton[9] = {};
  TXPCheckBox* XPCheckBox3 = nullptr;    // 自动

  void ButtonClick(int key);
  void AfterManualOrder();
  // The contract box's list: the name groups first, then the codes of the group picked.
  void ContractDropDown();
  void ContractChange();
  int ContractTag = 0;  // 0 codes typed, 1 groups dropped down, 2 a group's codes
  // A click on the grid outside its buttons.
  void GridClick();
  // A grid button lost the focus and it went to focused: out of the grid the tint goes.
  void GridFocusLeft(HWND focused);
  // A click on the bid or the ask value.
  void TakeQuotePrice(TLabel* value);
  void ComboBox1Exit(bool byUser);
  // Leaving the price: a price stays, anything else becomes the price word.
  void PriceExit();
  // A click on the panel or its captions: the window a refusal named, else the contract box.
  void PanelClick();
  void HedgeChange();
  // The standard layout's hedge row shown here too (no handler runs).
  void MirrorHedge(int row);
  void SetDefaultOrderVolume(int reason);
  // "查可开": the six order buttons enabled, the openable volume asked for a buy.
  void QueryOpenable(bool byUser);
  char HedgeChar() const;
  void RefreshPrice(const REALDATA* quote);
  void StepPrice(int delta);
  void PickPriceWord(int row);
  void PriceKindChange();
  void SetPriceText(const char* text);
  void SetQuantity(int volume);
  void SetContractText(const char* code);
  void SetQuantityText(const char* text);
  void SetMarket(bool market);
  bool Market() const;
  std::string ContractText() const;
  CContractInfo* Contract() const;

 private:
  void DrawGridButton(TXPButton* b, int key, HDC dc, TRect rect);
  // The grid or one of its buttons got the focus: the grid takes its focused tint.
  void OwnerDrawPanel1Enter();
  void DrawHintButton(TXPButton* b, HDC dc, TRect rect);
  bool writing_ = false;
};

TKbdOrderPanel* GetKbdOrderPanel();
// "全部撤单" of the grid (and its key 0): every cancellable order cancelled (the cancel
// handling's own unless a test records it).
extern std::function<void()> OrderCancelAllClick;
// Built beside the standard panel on the same page; the layout in use shows, the other hides.
void InstallKbdOrderPanel(TWinControl* tradingPage);
void RemoveKbdOrderPanel();
// The layout of OrderEntryMode shown on the trading page.
void ShowOrderEntryLayout();
