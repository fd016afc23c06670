// The quick layout of the order entry: one row of contract, direction, offset, price and
// quantity with its send button, the account row with the openable-volume query and the lock,
// and the one-key pad that shows the hot keys and over-price ticks of the option-shortcut store.
// It shares the order instrument with the other layouts and sends its order to the trade
// library itself, after the manual placement's price checks. GUI thread only.
#pragma once

#include <string>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPCheckBox;
class TXPComboBox;
class TXPEdit;
class TXPPriceEdit;
class TXPUpDown;
struct CContractInfo;
struct REALDATA;

class TQuickOrderPanel {
 public:
  explicit TQuickOrderPanel(TWinControl* parent);

  TPanel* PanelF22 = nullptr;
  // The entry row.
  TPanel* PanelF24 = nullptr;
  TXPComboBox* XPComboBoxF1 = nullptr;    // contract
  TXPComboBox* XPComboBoxF9 = nullptr;    // direction
  TXPComboBox* XPComboBoxF10 = nullptr;   // offset
  TLabel* LabelF51 = nullptr;             // 价格:
  TXPPriceEdit* XPPriceEditF7 = nullptr;
  TXPUpDown* XPUpDownF12 = nullptr;
  TLabel* LabelF52 = nullptr;             // 数量:
  TXPEdit* XPEditF19 = nullptr;
  TXPUpDown* XPUpDownF13 = nullptr;
  TXPButton* XPButtonF53 = nullptr;       // 下单
  TXPCheckBox* XPCheckBoxF4 = nullptr;    // 屏蔽行情快捷键
  TXPCheckBox* XPCheckBoxF5 = nullptr;    // 一键下单
  // The one-key pad: the keys of ids 5, 6, 8 and 7 and the tick counts of the two rows.
  TPanel* PanelF25 = nullptr;
  TLabel* LabelF57 = nullptr;
  TLabel* LabelF58 = nullptr;
  TLabel* LabelF59 = nullptr;
  TLabel* LabelF60 = nullptr;
  TLabel* LabelF83 = nullptr;             // 超价点数 of row 1
  TLabel* LabelF84 = nullptr;             // of row 2
  TXPEdit* XPEditF20 = nullptr;
  TXPUpDown* XPUpDownF14 = nullptr;
  TXPEdit* XPEditF21 = nullptr;
  TXPUpDown* XPUpDownF15 = nullptr;
  // The account row.
  TPanel* PanelF29 = nullptr;
  TLabel* LabelF65 = nullptr;             // funds
  TLabel* LabelF66 = nullptr;             // openable volume
  TXPButton* XPButtonF54 = nullptr;       // 查询
  TXPButton* XPButtonF55 = nullptr;       // 锁系统

  // The store's keys and ticks, the colours and the two boxes' items.
  void LoadSettings();
  void ContractChange();
  // byUser: the focus left the box (focused: where it went); false: a call without sender.
  void XPComboBoxF1Exit(bool byUser, HWND focused = nullptr);
  void DirectionChange() { RefreshPrice(nullptr); }
  void StepPrice(int delta);
  // A number spinner stepped: F13 the quantity, F14 and F15 the tick counts.
  void StepNumber(TXPUpDown* spinner, int delta);
  void TicksChange(TXPEdit* edit);
  void ClearTicks(int row);
  void OneKeyClick();
  void BlockKeysClick();
  void SendClick();
  void QueryOpenable(bool byUser);
  void LockClick();
  // A click on the entry row: the control its Tag names gets the focus, else the contract box.
  void PanelClick();
  // The price edit for the order instrument: the counterparty price of the chosen direction.
  void RefreshPrice(const REALDATA* quote);

  // A list row's contract: the box's row of the first table entry with the code, the code as
  // its text, then the box's confirmation as called.
  void TakeListContract(const char* code);
  // A position row's close: the closing direction (sell: "卖出"), today's part ("转今") or the
  // rest ("转让"), the contract, and the contract's default volume.
  void TakeListPosition(const char* code, bool sell, bool today);

  // Programmatic writes that do not run the user-edit logic.
  void SetContractText(const char* code);
  void SetQuantity(int volume);
  void SetPriceText(const char* text);

  std::string ContractText() const;
  CContractInfo* Contract() const;
  // Rows of the two boxes: direction 0 buy, 1 sell; offset 0 open, 1 close today, 2 close.
  bool Buy() const;
  char Offset() const;
  // The height the panel takes at a width: the entry row, the pad below it while it is shown,
  // and the account row on a line of its own when it does not fit beside the entry row (a
  // floating panel is narrower than both). PanelHeight: at the panel's own width.
  int PanelHeightFor(int width) const;
  int PanelHeight() const;

 private:
  void PlaceAccountRow();
  void DrawDirection(int index, TRect rect, bool selected);
  void DrawOffset(int index, TRect rect, bool selected);
  void DrawButton(TXPButton* button, HDC dc, TRect rect);
  void LayOutRow();
  void ReadPadKeys();
  bool writing_ = false;
};

TQuickOrderPanel* GetQuickOrderPanel();
// Builds the quick layout at the top of the trading page below its heading, hidden until the
// order-entry mode shows it; its contract box takes the contract table's codes.
void InstallQuickOrderPanel(TWinControl* tradingPage);
void RemoveQuickOrderPanel();
// The login's account load: the store's keys and ticks into the panel, direction and offset
// back to their first items.
void LoadQuickPanelSettings();
// The space the quick layout takes at the top of the trading page; 0 when it is not shown.
int QuickOrderPanelHeight();
