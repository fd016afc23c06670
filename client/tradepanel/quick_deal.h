// The quick-deal bar: a one-line order strip along the top of the main form that mirrors the
// contract, quantity and price of the order entry and sends through it, so an order can go out
// while the trading panel floats out of reach. It keeps no order state of its own. GUI thread
// only.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPComboBox;
class TXPEdit;
class TXPUpDown;
class TUpDown;

class TQuickDealBar {
 public:
  explicit TQuickDealBar(TWinControl* form);

  TPanel* PanelQuickDeal = nullptr;
  TXPComboBox* XPComboBox8 = nullptr;
  TLabel* Label37 = nullptr;
  TXPEdit* XPEdit12 = nullptr;
  TUpDown* XPUpDown1 = nullptr;
  TLabel* Label39 = nullptr;
  TXPEdit* XPPriceEdit2 = nullptr;
  TXPUpDown* XPUpDown2 = nullptr;
  // By tag: 买订立, 卖订立, 买转今, 卖转今, 买转让, 卖转让.
  TXPButton* Buttons[6] = {};

  void ButtonClick(int tag);
  void AfterManualOrder();
  void XPComboBox8Change();
  void XPComboBox8Exit();
  void PriceExit();
  void StepPrice(int delta);

  // Writes that run no handler of the bar.
  bool writing = false;

 private:
  void DrawButton(int tag, HDC dc, TRect rect);
};

// The bar of the main form, made by InstallQuickDealBar (hidden); null until then.
TQuickDealBar* GetQuickDealBar();
void InstallQuickDealBar(TWinControl* form);
void RemoveQuickDealBar();

// The flagged fields copied from the active order entry into the bar, and back. The standard
// layout (also shown in the arbitrage mode) and the keyboard layout take part; in the quick
// layout nothing is copied.
void SyncQuickDealFromOrderEntry(bool contract, bool quantity, bool price);
void SyncOrderEntryFromQuickDeal(bool contract, bool quantity, bool price);

// The bar shows with the entry's contract, quantity and price copied in.
void ShowQuickDealBar();
// The trading panel leaves the bottom of the main form for its remembered floating place (a
// centred default when that place is unusable), and the bar shows when it is switched on.
void FloatTradePanel();
// The bar hides and a floating trading panel goes back to the bottom of the main form at its
// docked height; the float setting stays as it is.
void DockTradePanel();
