// The trading panel's hooks: its set-up, pages, order entry, keys, idle rules and close, and the
// trade results it handles, as the main form and the charts reach them; declared here, below
// both the panel and the charts, and filled by the program's wiring with the panel's functions.
#pragma once

#include <functional>
#include <string>

#include "client/foundation/hook_call.h"
#include "client/market/market_types.h"
#include "platform/win32/types.h"

struct ChartOrderMark;
struct ChartPositionMark;
struct tagMSG;

struct TradingHooks {
  // Every result of the trade library; the trading work of the one-second tick; the trade log.
  std::function<void(WPARAM, LPARAM)> tradeEvent;
  std::function<void()> tradeTimer;
  std::function<void(int code, const char* text)> tradeLog;
  // Creation up to the login: the panel's window procedures and number-only edits; its login
  // state with the bound trade library (mode); the position list's column captions; its two
  // hidden dialogs made after the error-report dialog.
  std::function<void()> installTradePanelProcs;
  std::function<void(int mode)> loadTradePanelSettings;
  std::function<void()> captionPositionColumns;
  std::function<void()> createTradingDialogs;
  // The about area of the panel filled from the user settings; its login panel's account box
  // emptied.
  std::function<void()> setUpAboutArea;
  std::function<void()> clearAccountBox;
  // The focus left a control of the panel (the control, the window that took the focus).
  std::function<void(LPARAM control, HWND focused)> focusLeft;
  // The contract table of a market rebuilt; freed at close.
  std::function<void(int marketIndex)> buildContractTable;
  std::function<void()> freeContractTable;
  // The close order: whether it floats while logged in; its geometry saved for the investor.
  std::function<bool()> tradePanelFloatsLoggedIn;
  std::function<void(const char* investor)> saveTradePanel;
  // The idle rules: its page id (12 and above once logged in to trading), the tick of the user's
  // last input, its lock, whether the keyboard order entry waits for the focus (keyboard layout,
  // panel shown and not folded, main window active, the focus elsewhere) and the click that
  // gives it the focus.
  std::function<int()> tradePanelPageId;
  std::function<DWORD()> lastInputTick;
  std::function<void()> lockTradePanel;
  std::function<bool()> keyboardEntryWaiting;
  std::function<void()> clickKeyboardEntry;
  // The order entry: its layout (0 standard, 1 keyboard, 2 quick, 3 arbitrage), the text of the
  // standard layout's price box (null when none), the price refresh of its contract.
  std::function<int()> orderEntryLayout;
  std::function<const char*()> orderEntryPriceText;
  std::function<void(STKPTR stk, const REALDATA* quote)> refreshOrderEntryPrice;
  // A price clicked on a chart's information page (display units) with the chart's contract:
  // the contract announced to the link-port peer and both put into the order entry.
  std::function<void(STKPTR stk, double price)> setOrderContractAndPrice;
  // A double-click on a chart price in the quick-order mode: the panel places the order through
  // its own confirmation; a chart never calls the trade library itself.
  std::function<void()> orderFromChart;
  // The positions and orders of a contract (its exchange code, a short form or empty) for the
  // chart of instrument stk, into zeroed arrays of the capacities given.
  std::function<void(const char* code, const char* altCode, ChartPositionMark* positions, int positionCapacity,
                     ChartOrderMark* orders, int orderCapacity, STKPTR stk)>
      contractPositionsAndOrders;
  // The keyboard order panel's click that gives it the focus, after the trading command.
  std::function<void()> focusKeyboardOrderPanel;
  // Its key stage (consumes a key by zeroing wParam); whether the focus is a price edit (1 the
  // standard layout's, 2 the keyboard layout's, 0 neither) and the price stepped by one tick
  // there; whether it hides on a click outside while floating; hidden; whether its side part is
  // folded away.
  std::function<void(tagMSG& key, HWND focus)> tradePanelKeys;
  std::function<int(HWND focus)> tradePriceEdit;
  std::function<void(int edit, int delta)> stepTradePrice;
  std::function<bool()> tradePanelAutoHide;
  std::function<void()> hideTradePanel;
  std::function<bool()> tradePanelFolded;
};

inline TradingHooks& TradingHooksOf() { return HookGroupTable<TradingHooks>::Get(); }
