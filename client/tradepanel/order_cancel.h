// Cancel and modify from the order list: "撤单" cancels the selected orders, "全部撤单" every
// cancellable one (stopping at the first request the trade library refuses), "改单" cancels the
// selected order and copies it into the order entry to be sent again. Local open-trigger orders
// never reach the library: they are marked and dropped here. GUI thread only.
#pragma once

#include <functional>

#include "client/trade/trade_records.h"

class TPanel;
class TWinControl;
class TXPButton;

// An order the server can be asked about: it has a reference or an order number.
bool HasOrderNumber(const CKorlanOrderField& order);

// One cancel request by hand: logged, then OrderAction with "手工撤单", in line with the orders
// and cancels decided before it; then hears the library's error number, 0 when the request was
// queued (a refusal is logged too). logText is the request's log word ("手动" or "手动改单").
void RequestManualCancel(const CKorlanOrderField& order, const char* logText, std::function<void(int error)> then);
// A refused request told to the user while the order list can be seen; false when not shown.
bool ShowCancelRefusal(int error);

// The three actions of the order list.
void OnOrderCancelClick();
void OnOrderCancelAllClick();
void XPButton30Click();

// The order pane's buttons 撤单 (XPButton1), 全部撤单 (XPButton3), 刷新 (XPButton4) and 改单
// (XPButton30).
struct OrderActionButtons {
  TPanel* strip = nullptr;
  TXPButton* XPButton1 = nullptr;
  TXPButton* XPButton3 = nullptr;
  TXPButton* XPButton4 = nullptr;
  TXPButton* XPButton30 = nullptr;
};
// Builds the buttons on a strip in parent at (left, top), left to right; null until then and
// once the strip is gone.
void InstallOrderActionButtons(TWinControl* parent, int left, int top);
OrderActionButtons* GetOrderActionButtons();

// The pointer put on the centre of a control (the button an order goes out with).
void PointAtCentre(TWinControl* control);
