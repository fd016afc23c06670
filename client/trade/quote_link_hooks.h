// The quotes' and the link's hooks: pushed quotes, market events, client callbacks and trade
// updates, the quote strip and the subscription, the connection, the chart data agents and data
// centres, and the link port; the main form's own handling and the engines' functions, filled
// by the program's wiring.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/market/market_types.h"
#include "platform/win32/types.h"

struct LinkContractRecord;
struct LinkSubscriptionRecord;

struct QuoteLinkHooks {
  // Quote updates, market events, client callbacks and trade updates.
  std::function<void(WPARAM, LPARAM)> dataNotify;
  std::function<void(WPARAM, LPARAM)> marketEvent;
  std::function<void(WPARAM, LPARAM)> clientCallback;
  std::function<void(WPARAM, LPARAM)> tradeUpdate;
  // Quote strip and subscription; the strip's cell of one instrument repainted.
  std::function<void()> measureQuoteStrip;
  std::function<void(int)> layoutQuoteStrip;
  std::function<void(bool onlyWhenChanged)> updateQuoteSubscription;
  std::function<bool()> quoteStripVisible;
  std::function<void(STKPTR stk)> repaintQuoteStripCell;
  // The connection: its command, the reconnection's follow-up, the indicator Panel5 (its Tag
  // and Hint, repainted), the request client's server message text, and the quote clients'
  // socket window, destroyed last.
  std::function<void()> connectClick;
  std::function<void()> onReconnected;
  std::function<void(int tag, const char* hint)> setLinkState;
  std::function<std::string()> serverMessageText;
  std::function<void()> destroySockWindow;
  // The chart data agents of an instrument or of a market and type reloaded.
  std::function<void(STKPTR stk, int agentKind, uint32_t period, int progress, int flag)> refreshAgentsOfStk;
  std::function<void(int marketIndex, int typeIndex)> refreshAgents;
  // The option data centre and the status-bar instrument centre loaded again, without a window.
  std::function<void()> reloadOptionsCenter;
  std::function<void()> reloadStatusBarCenter;
  // The link port started once the terminal may go on; the contract its peer named last (lParam
  // of its message), copied under the port's lock; the peer's subscription list (at most 64
  // records); a quote sent to it.
  std::function<void()> startLinkPort;
  std::function<void(LinkContractRecord* out, LPARAM message)> linkContract;
  std::function<int(LinkSubscriptionRecord* dest)> linkSubscriptions;
  std::function<void(STKPTR stk, const REALDATA* quote)> linkSendQuote;
};
