// One-click close, reverse and lock of the positions or the filled open orders selected in the
// trading panel's lists. None of them sends an order itself: each row becomes one or two order
// tasks of the automatic-order runner, which prices, sends, chases and reports them. GUI thread
// only.
#pragma once

#include <vector>

#include "client/trade/order_tasks.h"
#include "client/trade/trade_records.h"

enum class QuickAction { kClose, kReverse, kLock };

// The tasks of one position, in the order they run: close (today's part '3', else '1') of the
// available lots, a reverse's opening of the same lots waiting for the close, or a lock's opening
// of the whole volume. None when it does not qualify.
std::vector<OrderScript> PositionTasks(const InvestorPosition_Lite& position, QuickAction action);
// The tasks of one order: only a filled or cancelled open order with traded lots qualifies; its
// close is '3' where its exchange tells today's positions apart.
std::vector<OrderScript> OrderTasks(const CKorlanOrderField& order, QuickAction action);

// Whether two tasks stand for one position: its code, hedge and the side that closes (or locks)
// it.
bool SamePosition(const OrderScript& a, const OrderScript& b);
// While a panel command's task for task's position is unsent or its order call is out, another
// press for that position is a repeat, not a decision, and is dropped with the waiting notice.
bool PositionOrdersOut(const OrderScript& task);

// The position list's commands on its selected rows ("快捷转让", "快捷反手", "快捷锁仓").
void OnPositionCloseClick();
void OnPositionReverseClick();
void OnPositionLockClick();
// The order list's commands on its selected rows.
void XPButton40Click();
void XPButton26Click();
void XPButton41Click();

// The same on given rows (row i: position i; order rows: indexes into the order list), for the
// commands above and their tests. A row whose position has a press still out is dropped.
void PositionAction(QuickAction action, const std::vector<int>& rows, int listRows);
void OrderAction(QuickAction action, const std::vector<int>& orderIndexes);
