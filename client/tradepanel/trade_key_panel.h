// The trading panel as the main form's keyboard rules see it: the controls they name and the
// interface the panel gives them. The panel registers itself in TradeKeys while it is built.
// GUI thread only.
#pragma once

#include <string>

#include "platform/win32/types.h"

// The panel's controls the rules name.
enum class TradeControl : int {
  kNone,
  // The panel, its login page and the security fields.
  Panel7, Panel11, XPComboBox1, XPEdit5, XPEditSK1,
  // Keyboard layout.
  Panel12, ComboBox1, XPEdit1, UpDown1, ComboBox5, XPEdit2, XPUpDown3, XPEdit6, OwnerDrawPanel1,
  XPButton32, XPButton33, XPButton34, XPButton2, XPButton37, XPButton35, XPButton38, XPButton39,
  XPButton58,
  // Standard layout.
  Panel1012, ComboBox1001, ComboBox1002, XPEdit1001, UpDown1001, ComboBox1005, XPEdit1002,
  XPUpDown1003, XPButton1032, XPButton1033,
  // Quick layout.
  PanelF22, PanelF24, XPCheckBoxF4, XPComboBoxF1, XPComboBoxF9, XPComboBoxF10, XPPriceEditF7,
  XPUpDownF12, XPEditF19, XPUpDownF13, XPButtonF53, XPButtonF54, XPButtonF55,
  // Quick-deal bar.
  PanelQuickDeal, XPComboBox8, XPEdit12, XPUpDown1, XPPriceEdit2, XPButton42, XPButton43,
  XPButton44, XPButton45, XPButton46, XPButton47,
  kCount
};

// The name of a control as the form gives it ("XPEdit1"), "" for kNone.
const char* TradeControlName(TradeControl c);

class TradeKeyPanel {
 public:
  virtual ~TradeKeyPanel() = default;

  // State: the lock, the page id (12 and above once logged in to trading), the order-entry
  // layout (0 standard, 1 keyboard, 2 quick, 3 arbitrage), the keyboard-layout flag.
  virtual bool Locked() const = 0;
  virtual int PageId() const = 0;
  virtual int Layout() const = 0;
  virtual bool KeyboardLayoutFlag() const = 0;

  // The named control that has the focus window (a combo box's edit part counts as the combo
  // box), kNone when none; whether the focus window is the panel c or lies below it.
  virtual TradeControl Focused(HWND focus) const = 0;
  virtual bool FocusInside(HWND focus, TradeControl panel) const = 0;
  virtual bool Enabled(TradeControl c) const = 0;
  virtual bool Visible(TradeControl c) const = 0;
  virtual bool Checked(TradeControl c) const = 0;
  virtual void SetFocusTo(TradeControl c) = 0;

  // Edits and spinners: the text; the spinner's increment, minimum and maximum; its position.
  virtual std::string Text(TradeControl edit) const = 0;
  virtual void SetText(TradeControl edit, const std::string& text) = 0;
  virtual void SpinnerRange(TradeControl spinner, int* increment, int* minimum, int* maximum) const = 0;
  virtual void SetSpinnerPosition(TradeControl spinner, int position) = 0;
  // A combo box's selected text; the item of that text selected.
  virtual std::string Selected(TradeControl combo) const = 0;
  virtual void Select(TradeControl combo, const char* text) = 0;

  // The function tree: its nodes, the selected one (-1 none); the changing handler (its
  // permission flag preset true, returned), then the change handler.
  virtual int TreeNodeCount() const = 0;
  virtual int TreeSelected() const = 0;
  virtual bool TreeChanging(int node) = 0;
  virtual void TreeChange(int node) = 0;

  // The panel's handlers: a price-type box's change handler (ComboBox5, ComboBox1005), the
  // standard layout's buttons refreshed, an order button's click (the button the sender), the
  // openable-volume query, the condition-order dialog, cancel all; a price spinner's change
  // handler (sender the spinner or none, new value +1 or -1, direction 1 up, -1 down, 0 none).
  virtual void ComboChange(TradeControl combo) = 0;
  virtual void UpdateOrderButtons() = 0;
  virtual void OrderButtonClick(TradeControl button) = 0;
  virtual void QueryOpenable(TradeControl sender) = 0;
  virtual void ConditionOrder(TradeControl sender) = 0;
  virtual void CancelAllOrders(TradeControl sender) = 0;
  virtual void StepPrice(TradeControl spinner, bool withSender, int value, int direction) = 0;
};

// The trading panel that takes the keys, registered by the panel; null while none is built.
extern TradeKeyPanel* TradeKeys;
