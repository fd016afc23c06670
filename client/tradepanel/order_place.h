// Sending the order the user entered in the order entry: contract, price and volume resolved,
// the confirmation asked, the order handed to the order calls and their answer handled, a
// refusal for a closed market kept as an open-trigger order when the settings say so. GUI thread
// only; the window keeps answering while the call waits for the server.
#pragma once

#include <functional>

// buy: a buy order; offset: '0' open, '1' close, '3' close today, '6' close today first;
// volume: 0 takes the quantity edit. True when the order was decided and handed over; false when
// it was not (refused input, declined, or an order call still out: a click meanwhile is no new
// decision). then(placed) follows once its call returned: placed when the server accepted the
// order or it was kept as an open-trigger order.
bool PlaceManualOrder(bool buy, char offset, int volume, std::function<void(bool placed)> then = {});

// Tells that a click came while an order call was out and placed nothing.
void TellOrderCallWaiting();

class TObject;
// The second press of a double-click on an order button that sends without asking (ExpressOrder,
// the quick layout's 下单) is the decision its first press made, never a second order: true for
// that press, which is logged and sends nothing. Without it the first press's box takes the
// second.
bool SecondPressOfDoubleClick(TObject* sender, bool sendsWithoutAsking);
bool SecondPressOfDoubleClick(TObject* sender);  // the entry's buttons: ExpressOrder decides
inline constexpr const char* kOrderCallWaitingText = "正在等待交易服务器对委托的应答，此间的下单操作不会发出委托。";

// The order-message buffer of the last OrderInsert call: "手工下单" or the ticket block before
// the call, the library's text after a refusal.
extern char OrderMessageBuffer[1024];
// The ticket the position list's row names while positions are listed by ticket.
extern char SelectedTicketDate[32];
extern char SelectedTicketNo[32];

class TWinControl;

// The tab strip that navigates the floating panel; set by the floating panel.
extern std::function<TWinControl*()> FloatingTabStrip;

// The order entry answers the trading panel's focus returns (after a box or a dialog).
void InstallOrderEntryFocus();
void RemoveOrderEntryFocus();
