/*
 * Turns the selected positions or filled open orders into tasks for the automatic-order runner,
 * which does the sending. A click collects the selected rows, PositionTasks or OrderTasks checks
 * each and builds its tasks, and these are queued unless an earlier press for the same position is
 * still out. The runner is then started, or given another pass if it already had tasks. Its queue
 * is the shared state, so both its idle state and its outstanding tasks must be read before the
 * first new task goes in.
 */
#include "client/tradepanel/quick_actions.h"

#include <cstdio>
#include <cstring>

#include "client/controls/xp_list_view.h"
#include "client/trade/fill_handling.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_place.h"
#include "platform/win32/messagebox.h"

namespace {

// Indexed by Task's description argument: 0 close, 1 and 2 the closing and opening halves of a
// reverse, 3 lock. Each format takes the code and then the side.
const char* const kDescriptions[] = {"对 %s(%s) 快捷转让", "对 %s(%s) 快捷反手（转让）",
                                     "对 %s(%s) 快捷反手（反向订立）", "对 %s(%s) 快捷锁仓"};

// isBuySide: a long position or a buy order; the task closes (or locks) against it.
OrderScript Task(const char* code, bool isBuySide, char hedge, char offset, int32_t volume, int description) {
  // Zeroed first, so taskKind and sentTick start at 0, the values OutstandingTasks looks for. The
  // direction is opposite to the side held, '1' against a buy, while the description names the
  // side held.
  OrderScript t{};
  std::snprintf(t.code, sizeof t.code, "%.31s", code);
  std::snprintf(t.description, sizeof t.description, kDescriptions[description], t.code, isBuySide ? "买" : "卖");
  t.direction = isBuySide ? '1' : '0';
  t.offsetFlag = offset;
  t.hedgeFlag = hedge;
  t.volume = volume;
  return t;
}

std::vector<OrderScript> TasksOf(const char* code, bool isBuySide, char hedge, char closeOffset, int32_t closeVolume,
                                 int32_t lockVolume, QuickAction action) {
  std::vector<OrderScript> tasks;
  switch (action) {
    case QuickAction::kClose:
      tasks.push_back(Task(code, isBuySide, hedge, closeOffset, closeVolume, 0));
      break;
    // With 3 lots available on a long position this gives a sell of 3 to close and then a sell of
    // 3 to open. The second waits for the one before it, so the order in the vector matters.
    case QuickAction::kReverse: {
      tasks.push_back(Task(code, isBuySide, hedge, closeOffset, closeVolume, 1));
      OrderScript open = Task(code, isBuySide, hedge, '0', closeVolume, 2);
      open.waitForPrevious = 1;
      tasks.push_back(open);
      break;
    }
    case QuickAction::kLock:
      tasks.push_back(Task(code, isBuySide, hedge, '0', lockVolume, 3));
      break;
  }
  return tasks;
}

void Tell(const char* text) {
  MessageBoxA(nullptr, text, "提示", MB_TOPMOST | MB_ICONINFORMATION);
}

// Queues the tasks; how many the runner took.
int Queue(const std::vector<OrderScript>& tasks) {
  int added = 0;
  for (const OrderScript& t : tasks)
    if (GetOrderTaskRunner().Add(t) >= 0) ++added;
  return added;
}

// The panel commands' tasks whose orders have not come back from the library yet, as they stood
// when a press began, so that one press never holds back its own rows.
std::vector<OrderScript> OutstandingTasks() {
  std::vector<OrderScript> out;
  OrderTaskRunner& runner = GetOrderTaskRunner();
  // A task counts while its call is in progress or while it has no send tick yet. Tasks with
  // another taskKind do not hold back a press.
  for (int i = 0; i < runner.Count(); ++i)
    if (runner[i].taskKind == 0 && (runner[i].sending || runner[i].sentTick == 0)) out.push_back(runner[i]);
  return out;
}

// A row's tasks meet a press still out for the same position: the repeat is no new decision.
bool StillOut(const std::vector<OrderScript>& out, const std::vector<OrderScript>& tasks) {
  // One matching pair is enough. A row that does not qualify has no tasks and so never matches.
  for (const OrderScript& t : tasks)
    for (const OrderScript& o : out)
      if (SamePosition(o, t)) return true;
  return false;
}

std::vector<int> SelectedRows(TXPListView* view, bool byData) {
  std::vector<int> rows;
  if (!view) return rows;
  TListItems* items = view->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TListItem* item = items->Item(i);
    if (!item->Selected()) continue;
    // With byData the item's Data holds the index into the order list, used instead of the row
    // number. Positions use the row number itself.
    rows.push_back(byData ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data)) : i);
  }
  return rows;
}

// A runner already at work goes on with a pass; an idle one opens its console first.
void Run(bool wasIdle) {
  // wasIdle must be read before queueing, because the runner is no longer empty once a task is
  // added.
  if (wasIdle) GetOrderTaskRunner().StartOrderTasks();
  else GetOrderTaskRunner().RunOrderTasks();
}

// Must follow the order of the texts in both kSelectFirst tables: close, reverse, lock.
int Index(QuickAction a) { return a == QuickAction::kClose ? 0 : a == QuickAction::kReverse ? 1 : 2; }

}  // namespace

bool SamePosition(const OrderScript& a, const OrderScript& b) {
  // The offset is left out on purpose of the comparison: a close and a lock of one long position
  // both carry '1' and so match, while the short side of the same code carries '0' and does not.
  return a.direction == b.direction && a.hedgeFlag == b.hedgeFlag &&
         std::strncmp(a.code, b.code, sizeof a.code) == 0;
}

bool PositionOrdersOut(const OrderScript& task) { return StillOut(OutstandingTasks(), {task}); }

std::vector<OrderScript> PositionTasks(const InvestorPosition_Lite& p, QuickAction action) {
  // '2' is a long position and '3' a short one; any other direction gives no tasks.
  if (p.direction != '2' && p.direction != '3') return {};
  const int32_t available = p.volume - p.frozenVolume;
  // Closing and reversing need lots that are not frozen, while a lock looks at the whole volume.
  // With 5 lots of which 2 are frozen, a close takes 3 and a lock opens 5; with all 5 frozen only
  // the lock remains.
  if (action == QuickAction::kLock ? p.volume <= 0 : available <= 0) return {};
  const char offset = p.positionDate == 2 ? '3' : '1';
  return TasksOf(p.code, p.direction == '2', p.hedgeFlag, offset, available, p.volume, action);
}

std::vector<OrderScript> OrderTasks(const CKorlanOrderField& o, QuickAction action) {
  // A cancelled order still qualifies if part of it traded, and only the traded lots are used: 4
  // traded of 10 gives tasks for 4.
  if (o.offsetFlag != '0' || (o.status != '0' && o.status != '5') || o.volumeTraded <= 0) return {};
  const CContractInfo* c = FindContractInfo(o.code);
  // A contract that is not found falls back to the plain close '1'.
  const char offset = c && CheckCloseToday(c->exchange) ? '3' : '1';
  return TasksOf(o.code, o.direction == '0', o.hedgeFlag, offset, o.volumeTraded, o.volumeTraded, action);
}

void PositionAction(QuickAction action, const std::vector<int>& rows, int listRows) {
  static const char* const kSelectFirst[] = {
      "请先选中需要转让的商品。按住 Ctrl 键可进行多选。  ", "请先选中需要反手的商品。按住 Ctrl 键可进行多选。  ",
      "请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  "};
  if (rows.empty()) {
    // An empty list gets no message, since there is nothing to select.
    if (listRows > 0) {
      Tell(kSelectFirst[Index(action)]);
      GetTradePanelFocus().RefocusTradePanel();
    }
    return;
  }
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  const bool wasIdle = GetOrderTaskRunner().Empty();
  // Taken once, before the loop. Two selected rows may share code, hedge and side, such as today's
  // part and the earlier part of one position, and both must be queued.
  const std::vector<OrderScript> out = OutstandingTasks();
  int added = 0;
  bool dropped = false;
  int64_t frozen = 0;
  for (int row : rows) {
    // Row numbers come from the view, so one that no longer fits the position list is skipped.
    if (row < 0 || row >= positions.GetCount()) continue;
    const InvestorPosition_Lite& p = positions.GetData()[row];
    const std::vector<OrderScript> tasks = PositionTasks(p, action);
    if (StillOut(out, tasks)) dropped = true;
    else added += Queue(tasks);
    // Frozen lots are added up only to explain an empty result below; a lock does not depend on
    // them.
    if (action != QuickAction::kLock && (p.direction == '2' || p.direction == '3')) frozen += p.frozenVolume;
  }
  // Told once per command, however many rows were dropped; the other rows still go ahead.
  if (dropped) TellOrderCallWaiting();
  // Judged on what this command queued: tasks still queued by others say nothing of this one.
  if (added > 0) {
    Run(wasIdle);
  } else if (!dropped && action != QuickAction::kLock && frozen > 0) {
    Tell("现有的转让委托还未成交，持仓被冻结，不可转让。");
  }
}

void OrderAction(QuickAction action, const std::vector<int>& orderIndexes) {
  static const char* const kSelectFirst[] = {
      "请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
      "请先选中需要反手的“已成交订立委托”。按住 Ctrl 键可进行多选。  ",
      "请先选中需要锁仓的“已成交订立委托”。按住 Ctrl 键可进行多选。  "};
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  const bool wasIdle = GetOrderTaskRunner().Empty();
  const std::vector<OrderScript> out = OutstandingTasks();
  int added = 0;
  bool dropped = false;
  for (int i : orderIndexes) {
    if (i < 0 || i >= orders.GetCount()) continue;
    const std::vector<OrderScript> tasks = OrderTasks(orders.GetData()[i], action);
    if (StillOut(out, tasks)) dropped = true;
    else added += Queue(tasks);
  }
  if (dropped) TellOrderCallWaiting();
  if (added == 0) {
    // The waiting notice has already explained the empty result. Otherwise the selection hint
    // appears, also when orders were selected but none qualified.
    if (dropped) return;
    Tell(kSelectFirst[Index(action)]);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  Run(wasIdle);
}

namespace {

void OnPositions(QuickAction action) {
  TXPListView* view = PositionListView3();
  // Quick close works on positions only, not on the arbitrage pairs the list may show.
  if (action == QuickAction::kClose && !GetTradeListModes().showPositions) return;
  // Without a view there are no rows and a count of 0, so PositionAction returns silently.
  PositionAction(action, SelectedRows(view, false), view ? view->Items()->Count() : 0);
}

}  // namespace

void OnPositionCloseClick() { OnPositions(QuickAction::kClose); }
void OnPositionReverseClick() { OnPositions(QuickAction::kReverse); }
void OnPositionLockClick() { OnPositions(QuickAction::kLock); }
// The order commands pass the indexes kept in the items' Data, not row numbers, as OrderAction
// expects.
void XPButton40Click() { OrderAction(QuickAction::kClose, SelectedRows(OrderListView(), true)); }
void XPButton26Click() { OrderAction(QuickAction::kReverse, SelectedRows(OrderListView(), true)); }
void XPButton41Click() { OrderAction(QuickAction::kLock, SelectedRows(OrderListView(), true)); }
