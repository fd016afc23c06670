// The trading panel's keyboard rules, the first stage of the main form's key-down handling:
// function keys pick pages of the panel's function tree, Enter and the arrows walk fixed focus
// orders through the order entry, the login page, the quick layout and the quick-deal bar, Left
// and Right (Up and Down in places) step quantities and prices, and in the keyboard layout
// single digits send orders. A key a rule uses is consumed (set to 0).
//
// The rules work on TradeKeyPanel, the interface the trading panel gives them; the main form's
// wiring runs them over the panel that registered itself (none: no rule runs). GUI thread only.
#pragma once

#include "client/tradepanel/trade_key_panel.h"
#include "platform/win32/types.h"

// The stage: the rules of the panel for a key-down of the virtual key with the focus window;
// a used key is set to 0. repeat: the key-down is an auto-repeat of a held key, which moves and
// steps as a press does but never sends an order, cancels or opens a dialog.
void RunTradePanelKeys(TradeKeyPanel& panel, HWND focus, WPARAM& key, bool repeat = false);
