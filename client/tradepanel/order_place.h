// Sending the order the user entered in the order entry: contract, price and volume resolved,
// the confirmation asked, OrderInsert called and its answer handled, a refusal for a closed
// market kept as an open-trigger order when the settings say so. GUI thread only; blocks while
// OrderInsert waits for the server.
#pragma once

// buy: a buy order; offset: '0' open, '1' close, '3' close today, '6' close today first;
// volume: 0 takes the quantity edit. True when the server accepted the order or it was kept as
// an open-trigger order.
bool PlaceManualOrder(bool buy, char offset, int volume);

// The order-message buffer of the last OrderInsert call: "手工下单" or the ticket block before
// the call, the library's text after a refusal.
extern char OrderMessageBuffer[1024];
// The ticket the position list's row names while positions are listed by ticket.
extern char SelectedTicketDate[32];
extern char SelectedTicketNo[32];

#include <functional>

class TWinControl;

// The tab strip that navigates the floating panel; set by the floating panel.
extern std::function<TWinControl*()> FloatingTabStrip;

// The order entry answers the trading panel's focus returns (after a box or a dialog).
void InstallOrderEntryFocus();
void RemoveOrderEntryFocus();
