// Calls of the main form into other subsystems and into its own later commands. The program's
// start installs their wiring (client/startup/production_hooks.h); a hook left empty does
// nothing and answers the neutral value. Tests of call order fill them with recorders. GUI
// thread only.
#pragma once

#include <functional>

#include "client/board/board_hooks.h"
#include "client/chart/chart_hooks.h"
#include "client/foundation/hook_call.h"
#include "client/info/info_hooks.h"
#include "client/options/option_hooks.h"
#include "client/pages/pane_hooks.h"
#include "client/trade/auto_order_hooks.h"
#include "client/trade/quote_link_hooks.h"
#include "client/trade/trading_hooks.h"
#include "platform/win32/types.h"

class TObject;

// The groups are declared in the rooms that provide them (or lower, where a room below calls
// them); the rest are the main form's own commands, kept as hooks so tests can record them.
struct MFrameHooks : QuoteLinkHooks,
                     PaneHooks,
                     BoardHooks,
                     ChartHooks,
                     OptionHooks,
                     InfoHooks,
                     TradingHooks,
                     AutoOrderHooks {
  // The trading panel shown or hidden; the support client's command.
  std::function<void()> toolButton17Click;
  std::function<void()> n64Click;
  // Tool-bar and page-bar commands; the sender is the button.
  std::function<void(TObject*)> toolButton1Click, cycleTrendClick, toolButton3Click;
  std::function<void(TObject*)> toolButton4Click, toolButton5Click, toolButton14Click;
  std::function<void(TObject*)> toolButton9Click, toolButton6Click, toolButton7Click;
  std::function<void(TObject*)> lineBtnClick;
  std::function<void(TObject*)> toolButton19Click, sysPageClick;
  // The one-second timer's rescue of a disabled window in front: the active window of the
  // desktop (null when none) and the activation of the window below it.
  std::function<HWND()> activeWindow;
  std::function<void(HWND)> activateNextWindow;
  // Creation up to the login: the one-second timer's notification periods; the help menu's
  // items.
  std::function<void()> loadTimerPeriods;
  std::function<void()> showHelpItems;
  // After the login: the trade-system menu; the page menus with no current page; the
  // application's message hook and hint handler; the web menus.
  std::function<void()> buildTradeSystemMenu;
  std::function<void(int current)> rebuildPageMenus;
  std::function<void()> installAppHooks;
  std::function<void()> buildWebMenus;
  // The help menu's system-message command.
  std::function<void()> systemMessageClick;
};

// The hooks the main form calls: its own live-data hooks until the program's start installs its
// wiring, or a test assigns others. The table is registered once, when it is made, as the one
// the lower rooms' groups are read from.
MFrameHooks& Hooks();
// The main form's own quote handling, pane broadcast and subscription as the hooks' defaults;
// tests that start from empty hooks put them back with this.
void InstallLiveDataHooks(MFrameHooks& h);
