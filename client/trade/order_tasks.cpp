/*
 * Works through a list of automatic order tasks: prices each from the current quote, hands it to
 * the order calls and watches its order to the end. RunOrderTasks sends what is ready, and
 * TaskOrderReturned takes the library's answer. OnTaskOrderStatus then follows the order's
 * updates, while CheckOrderTaskTimeouts asks for cancels. A task can wait for the one directly
 * before it, which releases or drops it. Since any answer may remove tasks, a task is found again
 * by its id or order number, and a reference into the list ends with the removal.
 */
#include "client/trade/order_tasks.h"

#include "client/trade/order_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/modal_flags.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

constexpr int32_t kNoValue = INT32_MIN;  // the calculators' no-value marker
int32_t ValueOrZero(int32_t v) { return v == kNoValue ? 0 : v; }

using Quote = TaskQuote;

// Returns the quote in real prices, or a default TaskQuote when the market, the instrument or its
// row does not exist. A stored 780005 with divisor 10 becomes 78000.5; a divisor of zero counts as
// 1. The no-value marker turns into 0, which PriceTask reads as "no such price".
Quote QuoteOf(const STKPTR& stk) {
  Quote q;
  if (stk.market >= MarketCount) return q;
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = GetMarketData(stk.market);
  if (!info || !market || !market->RealData || stk.code >= market->Capacity) return q;
  const double d = info->priceDivisor ? info->priceDivisor : 1;
  const REALDATA& r = market->RealData[stk.code];
  q.last = ValueOrZero(r.last) / d;
  q.bid = ValueOrZero(static_cast<int32_t>(r.bid[0].price)) / d;
  q.ask = ValueOrZero(static_cast<int32_t>(r.ask[0].price)) / d;
  q.limitUp = ValueOrZero(r.upperLimit) / d;
  q.limitDown = ValueOrZero(r.lowerLimit) / d;
  return q;
}

// An empty first number matches nothing. Tasks not yet sent have empty numbers, and without this
// test an update lacking a number would be taken for theirs.
bool SameOrderNo(const char* a, const char* b) {
  return a[0] && CodeEqualsNoCase(a, 32, b, 32);
}

// The pointer leads into the order list, so it is good until that list changes. A caller that
// needs the record for longer takes a copy, as the time-out check does.
CKorlanOrderField* FindOrder(const char* orderNo) {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i)
    if (SameOrderNo(orderNo, orders.GetData()[i].orderNo)) return &orders.GetData()[i];
  return nullptr;
}

// The word of an offset code in the console line.
const char* OffsetWord(char offset) {
  switch (offset) {
    case '0': return "订立";
    case '3': return "转今";
    case '6': return "转今优先";
    case '4': return "转昨";
    default: return "转让";
  }
}

// Recognises a closed market by pieces of the error text. A match lets a stop or condition order
// be kept locally and not fail.
bool SaysMarketClosed(const char* text) {
  return std::strstr(text, "未处于开盘状态") || std::strstr(text, "不是交易时间") ||
         std::strstr(text, "交易状态是");
}

void SortOrdersByNumber() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  CKorlanOrderField* first = orders.GetData();
  if (!first) return;
  std::stable_sort(first, first + orders.GetCount(),
                   [](const CKorlanOrderField& a, const CKorlanOrderField& b) {
                     // Compares by value, so "9" comes before "10". Text that is not a number
                     // counts as 0 and goes to the front, and equal numbers keep their order.
                     return std::strtoull(a.orderNo, nullptr, 10) < std::strtoull(b.orderNo, nullptr, 10);
                   });
}

// Stops at n bytes, for record fields that may fill their array without a closing zero.
std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

std::vector<std::string> g_notices;

}  // namespace

// Keeps the text for ShowTaskNotices instead of opening a box here: a box runs its own message
// loop, in which order results could arrive while the task list is being worked on.
void QueueTaskNotice(const std::string& text) { g_notices.push_back(text); }

void ShowTaskNotices() {
  std::vector<std::string> shown;
  // Emptied before the first box, since messages handled while a box is open can queue and show
  // further notices.
  shown.swap(g_notices);
  for (const std::string& text : shown) MessageBoxA(nullptr, text.c_str(), "警告", MB_ICONWARNING | MB_TOPMOST);
}

// Tells the stop (kind 1) or condition (kind 2) that made the task what became of it. Tasks
// without a source id have nobody to tell.
void OrderTaskRunner::Report(const OrderScript& task, TaskOutcome outcome, const char* error) {
  if (task.sourceId == 0) return;
  if (task.taskKind == 1) OnStopTaskOutcome(task, outcome, error);
  else if (task.taskKind == 2) OnConditionTaskOutcome(task, outcome, error);
}

void OrderTaskRunner::Clear() {
  // Copies first: a source told of its order may look at the runner.
  std::vector<OrderScript> unsent;
  // A zero sentTick marks a task whose order has not been handed over. One whose call is out is
  // not reported here; its source hears the real outcome from TaskOrderReturned.
  for (int i = 0; i < tasks_.GetCount(); ++i)
    if (tasks_.GetData()[i].sentTick == 0) unsent.push_back(tasks_.GetData()[i]);
  tasks_.Clear();
  failures_ = 0;
  for (const OrderScript& t : unsent) Report(t, TaskOutcome::kNotSent, "");
  ShowTaskNotices();
}

bool IsOrderCancellable(const CKorlanOrderField& order) {
  // Status '0' (all traded) and '5' (cancelled) are final. Status '4' can be cancelled unless
  // submitStatus is also '4', and an unknown status counts as cancellable.
  switch (order.status) {
    case '1': case '2': case '3': return true;
    case '4': return order.submitStatus != '4';
    case '0': case '5': return false;
    default: return true;
  }
}

OrderTaskRunner& GetOrderTaskRunner() {
  // One runner for the whole process. The callbacks given to the order calls hold its address, so
  // it must outlive them.
  static OrderTaskRunner runner;
  return runner;
}

// Sets the stamp that Line puts before its text. Entry points call it once, so the lines of one
// pass carry the same time.
void OrderTaskRunner::StampTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  std::snprintf(stamp_, sizeof stamp_, "<%u-%02u-%02u %02u:%02u:%02u.%03u> ", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

void OrderTaskRunner::Line(const char* format, ...) {
  char text[1024];
  // The stamp takes the first n bytes and the message gets the rest of the 1024; a longer message
  // is cut. The console must be set before any line is written.
  const int n = std::snprintf(text, sizeof text, "%s", stamp_);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + n, sizeof text - n, format, args);
  va_end(args);
  console_->AddLine(text);
}

void OrderTaskRunner::Log(const OrderScript& task, int level, const char* text) {
  char line[512];
  // A stop task's failure reads "0|1|2|text": a fixed 0, the task kind, the level and the text. By
  // their use here, level 0 is progress, 1 a warning and 2 a failure. The line is cut at 511
  // bytes.
  std::snprintf(line, sizeof line, "%i|%i|%i|%s", 0, task.taskKind, level, text);
  GetTradeLogBook().TradeLog(kLogOrderTasks, line);
}

// Same layout as Log, but the text is passed on separately and is not squeezed into the 512-byte
// line.
void OrderTaskRunner::LogData(const OrderScript& task, int level, const char* text) {
  char head[32];
  std::snprintf(head, sizeof head, "%i|%i|%i|", 0, task.taskKind, level);
  GetTradeLogBook().TradeLogs(kLogOrderTasks, head, text);
}

// Waiting goes by position: just the task directly after i can depend on it, so the order of the
// list must not be changed.
bool OrderTaskRunner::HasDependant(int i) const {
  return i + 1 < tasks_.GetCount() && tasks_.GetData()[i + 1].waitForPrevious == 1;
}

void OrderTaskRunner::DropDependant(int i) {
  // Copied because the entry is removed before its source is told, and the source may look at the
  // runner.
  const OrderScript next = tasks_.GetData()[i];
  Line("由于前一任务未能完成，[%s]已被撤销。", next.description);
  Log(next, 0, next.description);
  Log(next, 2, "因前置任务未完成而撤销");
  tasks_.RemoveAt(i, 1);
  if (next.sentTick == 0) Report(next, TaskOutcome::kNotSent, "");
}

// After the removal the next task stands at index i, so the same index is tested for the one that
// waited. Any reference to the old task is invalid from here on.
void OrderTaskRunner::RemoveWithDependant(int i) {
  tasks_.RemoveAt(i, 1);
  if (i < tasks_.GetCount() && tasks_.GetData()[i].waitForPrevious == 1) DropDependant(i);
}

void OrderTaskRunner::EndUntraded(int i) {
  // The close of a reverse whose order did not all trade: the opening would leave the trader
  // holding both sides, so it goes, and the console stays open to say so.
  if (HasDependant(i)) ++failures_;
  RemoveWithDependant(i);
}

bool OrderTaskRunner::FinishTask(int i) {
  // Ends a task whose wait is over. A true result means the following task was released and now
  // stands at i; the caller must start a pass, or nothing sends it.
  tasks_.RemoveAt(i, 1);
  if (i < tasks_.GetCount() && tasks_.GetData()[i].waitForPrevious == 1) {
    tasks_.GetData()[i].waitForPrevious = 0;
    return true;
  }
  return false;
}

void OrderTaskRunner::CloseConsole() {
  console_->Clear();
  console_->SetButtonCaption("确认");
  if (!console_->PanelLocked()) console_->RestorePage();
}

void OrderTaskRunner::StartOrderTasks() {
  if (tasks_.GetCount() == 0) return;
  console_->Clear();
  console_->SetButtonCaption("中止");
  // Failures are counted per run and decide at its end whether the console closes or stays open
  // with the count.
  failures_ = 0;
  if (!console_->PanelLocked()) console_->ShowConsolePage();
  RunOrderTasks();
}

bool OrderTaskRunner::BoundPrice(const OrderScript& t, const TaskQuote& q, double* price) {
  // A price beyond the day's limits asks for no more than the limit itself.
  if (q.limitUp > 0 && *price > q.limitUp) *price = q.limitUp;
  if (q.limitDown > 0 && *price < q.limitDown) *price = q.limitDown;
  // NaN passes both comparisons above unchanged, so it is caught here together with zero and
  // negative prices.
  if (std::isfinite(*price) && *price > 0) return true;
  Log(t, 2, "价格无效，任务无法完成");
  Line("错误: 价格无效，任务无法完成。");
  return false;
}

bool OrderTaskRunner::PriceTask(OrderScript& t, const CContractInfo& row, double* price) {
  const Quote q = QuoteOf(row.stk);
  const bool buy = t.direction == '0';
  // Selling with no bid but an ask, or buying with no ask but a bid, is taken as a market at its
  // limit. The task itself is rewritten to the one price left, so a later look at it finds a given
  // price, and cancelAfter of -1 keeps the time-out from cancelling an order that may have to
  // wait.
  if (GetActionOnLimit(t.taskKind)) {
    if (!buy && q.bid == 0 && q.ask != 0) {
      Line("警告: 没有买盘，可能为跌停状态。使用卖一价下单（可能无法成交）。");
      Log(t, 1, "跌停状态，使用跌停价下单");
      t.orderPriceKind = kPriceGiven, t.cancelAfter = -1, t.price = q.ask;
    } else if (buy && q.ask == 0 && q.bid != 0) {
      Line("警告: 没有卖盘，可能为涨停状态。使用买一价下单（可能无法成交）。");
      Log(t, 1, "涨停状态，使用涨停价下单");
      t.orderPriceKind = kPriceGiven, t.cancelAfter = -1, t.price = q.bid;
    }
  }
  if (t.orderPriceKind == kPriceGiven) {
    *price = t.price;
    return BoundPrice(t, q, price);
  }
  // The base is the price the task's kind starts from. For a buy the queue price is the bid and
  // the opposite price the ask; for a sell they change places.
  double base = 0;
  const char* missing = nullptr;  // "bid", "ask" or the log word of the other prices
  switch (t.orderPriceKind) {
    case kPriceQueuePlus: base = buy ? q.bid : q.ask; missing = buy ? "bid" : "ask"; break;
    case kPriceLastPlus: base = q.last; missing = "价位"; break;
    case kPriceLimitUp: base = q.limitUp; missing = "涨停价"; break;
    case kPriceLimitDown: base = q.limitDown; missing = "跌停价"; break;
    default: base = buy ? q.ask : q.bid; missing = buy ? "ask" : "bid"; break;
  }
  // Zero means the quote has no such price. The task fails here, since an offset added to nothing
  // would give a meaningless order price.
  if (base == 0) {
    char text[128];
    if (std::strcmp(missing, "bid") == 0) {
      LogData(t, 2, "没有买盘，任务无法完成");
      Line("错误: 没有买盘，任务无法完成。");
    } else if (std::strcmp(missing, "ask") == 0) {
      LogData(t, 2, "没有卖盘，任务无法完成");
      Line("错误: 没有卖盘，任务无法完成。");
    } else {
      std::snprintf(text, sizeof text, "%s为0，任务无法完成", missing);
      Log(t, 2, text);
      Line("错误: %s为 0，任务无法完成。", std::strcmp(missing, "价位") == 0 ? "最新价" : missing);
    }
    return false;
  }
  // The sign turns an offset towards the other side: up for a buy, down for a sell. Buying at an
  // ask of 78010 plus 5 gives 78015, while queueing at a bid of 78000 with 5 gives 77995, further
  // from the market. The default kind counts in ticks: selling at a bid of 78000 with 2 ticks of
  // 0.5 gives 77999.
  const double sign = buy ? 1 : -1;
  switch (t.orderPriceKind) {
    case kPriceOppositePlus:
    case kPriceLastPlus: *price = base + sign * t.price; break;
    case kPriceQueuePlus: *price = base - sign * t.price; break;
    case kPriceLimitUp:
    case kPriceLimitDown: *price = base; break;
    default: {
      const int n = GetOrderPriceOffset(t.taskKind);
      *price = n == 0 ? base : base + sign * n * row.priceTick;
      break;
    }
  }
  return BoundPrice(t, q, price);
}

// Returns true when the task failed before sending and was removed, so the caller must not step
// past index i. False means it was handed over.
bool OrderTaskRunner::SendTask(int i, const CContractInfo& row, bool* openTriggerAdded) {
  OrderScript& t = tasks_.GetData()[i];
  double p = 0;
  if (!PriceTask(t, row, &p)) {
    ++failures_;
    // The report comes before the removal because t lies inside the list.
    Report(t, TaskOutcome::kNotSent, "没有可用的价格");
    RemoveWithDependant(i);
    return true;
  }
  const std::string code = Text(row.code, sizeof row.code);
  const char orderHedge = static_cast<char>('1' + GetTradingParams().HedgeFlag);
  Line("自动下单: %s %s %s %i手 价格: %.3f。", code.c_str(), t.direction == '0' ? "买入" : "卖出",
       OffsetWord(t.offsetFlag), t.volume, p);
  char text[512];
  std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|自动|%d|%.3f", code.c_str(), t.direction,
                t.offsetFlag, orderHedge, p, t.volume, t.orderPriceKind, t.price);
  GetTradeLogBook().TradeLog(kLogOrderSent, text);

  const std::string exchange = Text(row.exchange, sizeof row.exchange);
  std::memset(t.orderNo, 0, sizeof t.orderNo);
  // Handed over: from now on it counts as sent (an abort meanwhile does not call it unsent), and
  // no pass sends it again while its call is out.
  t.sending = 1;
  t.sentTick = GetTickCount();
  // Zero is kept for "not sent", and the tick count can really be zero, so it is moved to 1.
  if (t.sentTick == 0) t.sentTick = 1;
  // The id lets the answer find its task after others have been removed and indexes have shifted.
  // A task sent again keeps the id it has.
  if (t.taskId == 0) t.taskId = ++lastTaskId_;
  OrderCallArgs call;
  call.code = code;
  call.market = exchange;
  call.price = p;
  call.volume = t.volume;
  call.direction = t.direction;
  call.offset = t.offsetFlag;
  call.hedge = t.hedgeFlag;
  call.priceType = p != 0 ? '2' : '1';
  call.message = t.description;
  // The callback gets its own copy, because the task may be aborted before the answer comes. An
  // inline call answers inside SendOrderCall and may remove the task, so t is not used after it.
  const OrderScript sent = t;
  SendOrderCall(call, [this, sent, code, exchange, p](const OrderCallResult& r) {
    TaskOrderReturned(sent, code, exchange, p, r);
  });
  return false;
}

void OrderTaskRunner::TaskOrderReturned(const OrderScript& sent, const std::string& code,
                                        const std::string& exchange, double p, const OrderCallResult& r) {
  int i = 0;
  while (i < tasks_.GetCount() && tasks_.GetData()[i].taskId != sent.taskId) ++i;
  if (i == tasks_.GetCount()) {
    // The task was aborted while its order was out: the result is still logged and its source
    // hears what became of the order.
    GetTradeLogBook().TradeLogs(kLogOrderResult, r.rc == 0 ? "0|" : "1||", r.rc == 0 ? r.orderNo.c_str() : r.text.c_str());
    // An unknown or unmatched result must not be told as a refusal, since the order may exist at
    // the server and its source could otherwise place a second one.
    Report(sent, r.rc == 0 ? TaskOutcome::kAccepted
                 : r.rc == orvo::kOrderStateUnknown || r.rc == orvo::kOrderUnmatched ? TaskOutcome::kUnknown
                 : r.rc == orvo::kOrderNotSent ? TaskOutcome::kNotSent : TaskOutcome::kRefused,
           r.text.c_str());
    return;
  }
  // Sorting and saving wait until the task is dealt with, and happen just when a locally kept
  // order was added.
  bool openTriggerAdded = false;
  TaskSendFinished(i, code, exchange, p, r, &openTriggerAdded);
  if (openTriggerAdded) {
    SortOrdersByNumber();
    SaveOpenTriggerOrders();
    console_->RefillOrderList();
  }
  // What waited for this task, and the end of the tasks, as a pass would find them.
  RunOrderTasks();
}

bool OrderTaskRunner::TaskSendFinished(int i, const std::string& code, const std::string& exchange, double p,
                                       const OrderCallResult& r, bool* openTriggerAdded) {
  // Takes the answer for a task that is still listed. It returns true when the task was removed,
  // after which t must not be used, and false when its order is to be watched.
  OrderScript& t = tasks_.GetData()[i];
  t.sending = 0;
  const int32_t result = r.rc;
  std::snprintf(t.orderNo, sizeof t.orderNo, "%s", r.orderNo.c_str());
  char error[256] = {};
  std::snprintf(error, sizeof error, "%s", r.text.c_str());
  // Stamped again because the call may have waited long for the server: the time-out counts from
  // the answer, not from the hand-over.
  t.sentTick = GetTickCount();
  if (t.sentTick == 0) t.sentTick = 1;
  StampTime();

  if (result == 0) {
    Report(t, TaskOutcome::kAccepted, "");
    const bool hasStops = t.stopLossPrice > 0.0001 || t.takeProfitPrice > 0.0001;
    // An opening's stop prices are stored under its order number as stop, trailing and take, for
    // example "77500.000,0.000,79000.000". Without a number there is no key to store them under.
    if (t.offsetFlag == '0' && hasStops && t.orderNo[0]) {
      const std::string ini = InvestorFile("scriptorder.ini");
      char value[128];
      std::snprintf(value, sizeof value, "%.3f,%.3f,%.3f", t.stopLossPrice, t.trailingStop,
                    t.takeProfitPrice);
      if (!ini.empty()) WritePrivateProfileStringA("Order", t.orderNo, value, ini.c_str());
    }
    GetTradeLogBook().TradeLogs(kLogOrderResult, "0|", t.orderNo);
    // A task that an opening waits for is watched to its order's end whatever its price or
    // time-out: the opening goes out only once this order is all traded.
    const bool opensAfter = HasDependant(i);
    // With a given price and nothing waiting, acceptance is the end of the task; its order stays
    // in the market unwatched.
    if (t.orderPriceKind == kPriceGiven && !opensAfter) {
      Line("完成: 下单完毕，委托号-%s。", t.orderNo);
      tasks_.RemoveAt(i, 1);
      return true;
    }
    // An accepted order without a number could never be matched to its updates, and an empty
    // number would have the next pass send the task again: it is finished unwatched.
    if (!t.orderNo[0] ||
        (!opensAfter && (t.cancelAfter < 0 || (t.cancelAfter == 0 && GetOrderTimeout(t.taskKind) < 1)))) {
      Line("完成: 下单完毕（不保证成交），委托号-%s。", t.orderNo);
      if (opensAfter) EndUntraded(i);
      else tasks_.RemoveAt(i, 1);
      return true;
    }
    // The task stays in the list with its order number set, which keeps later passes from sending
    // it again and lets OnTaskOrderStatus find it.
    Line("下单完毕，委托号-%s。", t.orderNo);
    return false;
  }

  // Drops this marker and everything after it, so the log, the console and the closed-market test
  // see just the text in front.
  if (char* cut = std::strstr(error, "Server message:")) *cut = 0;
  GetTradeLogBook().TradeLogs(kLogOrderResult, "1||", error);
  // An order whose fate is unknown may stand at the server: it is never sent again, in no form.
  const bool mayStandAtServer = result == orvo::kOrderStateUnknown || result == orvo::kOrderUnmatched;
  // Just stop and condition tasks are kept for the opening of the market, and not when the order
  // may already stand at the server, where keeping it could place it twice.
  if (!mayStandAtServer && (t.taskKind == 1 || t.taskKind == 2) && GetTradeSystemShortName() <= 1 &&
      SaysMarketClosed(error)) {
    CKorlanOrderField o = {};
    std::snprintf(o.exchange, sizeof o.exchange, "%s", exchange.c_str());
    std::snprintf(o.code, sizeof o.code, "%s", code.c_str());
    std::snprintf(o.statusText, sizeof o.statusText, "%s", "开盘后自动申报");
    // The order gets a local number and status 'p', so it appears in the order list like the
    // others although the server does not know it.
    const uint32_t localNo = NextOpenTriggerOrderNo();
    std::snprintf(o.orderNo, sizeof o.orderNo, "%u", localNo);
    o.direction = t.direction;
    o.offsetFlag = t.offsetFlag;
    o.hedgeFlag = t.hedgeFlag;
    o.submitStatus = '0';
    o.status = 'p';
    o.priceType = p != 0 ? '2' : '1';
    o.price = p;
    o.volume = t.volume;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(o.insertTime, sizeof o.insertTime, "%02u:%02u:%02u", now.wHour % 100u,
                  now.wMinute % 100u, now.wSecond % 100u);
    // A negative index means the list could not take the order. It is then not kept, and the task
    // goes on to the common failure path below.
    if (GetTradeLists().orders.Add(o) >= 0) {
      if (t.orderPriceKind == kPriceGiven) Line("下单出错，已添加为开盘触发单。%s", error);
      else Line("下单出错，已添加为开盘触发单 %s。%s", o.orderNo, error);
      char log[256];
      std::snprintf(log, sizeof log, "0|自动|%s|%s|%.3f|%c|%c|%c|%i", o.orderNo, code.c_str(), p,
                    o.direction, o.offsetFlag, o.hedgeFlag, o.volume);
      GetTradeLogBook().TradeLog(kLogOpenTriggerOrders, log);
      *openTriggerAdded = true;
      Report(t, TaskOutcome::kKeptLocally, error);
      // Keeping the order is no failure in itself, but the opening that waited for it is dropped,
      // and that is what gets counted.
      EndUntraded(i);
      return true;
    }
    Line("错误: 下单出错。内存不足，添加开盘触发单失败。%s", error);
    GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，添加开盘触发单失败");
  } else {
    if (t.orderPriceKind == kPriceGiven) Line("错误: 下单出错，任务无法完成。%s", error);
    else Line("错误: 任务无法完成。%s", error);
    LogData(t, 2, error);
  }
  ++failures_;
  // The source is told while t is still in the list. It learns whether the order may exist, never
  // left, or was refused, and can act accordingly.
  Report(t, mayStandAtServer ? TaskOutcome::kUnknown
                             : result == orvo::kOrderNotSent ? TaskOutcome::kNotSent : TaskOutcome::kRefused,
         error);
  RemoveWithDependant(i);
  return true;
}

void OrderTaskRunner::RunOrderTasks() {
  // A result handled during the pass (an order call answered at once) asks for a pass of its
  // own: this one starts over instead, and the end of the tasks is told once.
  if (running_) {
    rerun_ = true;
    return;
  }
  running_ = true;
  StampTime();
  bool openTriggerAdded = false;
  for (int i = 0; i < tasks_.GetCount();) {
    OrderScript& t = tasks_.GetData()[i];
    // Passed over: tasks with an order to watch, tasks whose call is out, and tasks waiting for an
    // earlier one. A pass does not stop at a task that is being sent, so independent tasks go out
    // behind it.
    if (t.orderNo[0] || t.sending || (t.waitForPrevious == 1 && i > 0)) {
      ++i;
      continue;
    }
    if (t.waitForPrevious == 1) {
      // First, yet still waiting: the task it waited for went without being seen all traded.
      DropDependant(i);
      continue;
    }
    const CContractInfo* row = FindContractInfo(t.code);
    if (!row) {
      Line("错误: 商品不可交易，[%s]无法完成。", t.description);
      Log(t, 0, t.description);
      Log(t, 2, "因商品不可交易而撤销");
      // The index is not moved on, since the removal brings the next task to i.
      ++failures_;
      Report(t, TaskOutcome::kNotSent, "商品不可交易");
      RemoveWithDependant(i);
      continue;
    }
    console_->AddLine("");
    Line("%s。", t.description);
    Log(t, 0, t.description);
    // Cleared just before sending, so that a true value afterwards means an answer was handled
    // during this very call. The list may then have changed, and neither i nor the returned flag
    // can be relied on.
    rerun_ = false;
    const bool removed = SendTask(i, *row, &openTriggerAdded);
    if (rerun_) {
      i = 0;  // sent and answered tasks are passed over
      continue;
    }
    if (!removed) ++i;
  }
  // Cleared before the notices are shown. Results that arrive in a box's message loop can then run
  // a full pass and not just leave a request that no loop would pick up.
  running_ = false;
  if (openTriggerAdded) {
    SortOrdersByNumber();
    SaveOpenTriggerOrders();
    console_->RefillOrderList();
  }
  ShowTaskNotices();
  if (tasks_.GetCount() != 0) return;
  // Reached just with an empty list. After failures the console stays open with the count until
  // the button is pressed; without any it closes by itself. The count is reset so that the end of
  // another run does not repeat it.
  if (failures_ > 0) {
    console_->AddLine("");
    Line("所有任务均已结束，其中 %i 个任务失败。", failures_);
    char text[128];
    std::snprintf(text, sizeof text, "0||1|所有任务均已结束，其中%i个任务失败", failures_);
    GetTradeLogBook().TradeLog(kLogOrderTasks, text);
    console_->SetButtonCaption("确定");
    failures_ = 0;
  } else {
    GetTradeLogBook().TradeLog(kLogOrderTasks, "0||0|所有任务均已结束");
    CloseConsole();
  }
}

void OrderTaskRunner::CheckOrderTaskTimeouts() {
  // How much is left to do after the loop: kAlways when a waiting task was released and must be
  // sent, kWhenEmpty when a pass is needed only to announce the end.
  enum { kNever, kWhenEmpty, kAlways } rerun = kNever;
  auto atLeastWhenEmpty = [&] { if (rerun == kNever) rerun = kWhenEmpty; };
  const uint32_t now = GetTickCount();
  // Asked for after the pass, so that no answer changes the tasks under it.
  std::vector<std::pair<CKorlanOrderField, uint32_t>> cancels;
  StampTime();
  for (int i = 0; i < tasks_.GetCount();) {
    OrderScript& t = tasks_.GetData()[i];
    // Watching starts with the first update, which sets workingOrder. A task whose cancel was
    // already asked for waits for the answer and is not cancelled twice.
    if (!t.workingOrder || t.cancelRequested) {
      ++i;
      continue;
    }
    // The task's own value comes first: 5 means five seconds, 0 takes the setting for its kind,
    // and a negative value means never cancel.
    const int s = t.cancelAfter != 0 ? t.cancelAfter : GetOrderTimeout(t.taskKind);
    if ((t.cancelAfter < 0 || s < 1) && HasDependant(i)) {
      ++i;  // never cancelled, and watched until its order ends: the opening waits for the fill
      continue;
    }
    if (t.cancelAfter < 0 || s < 1) {
      Line("完成: [%s]下单完毕（不保证成交），委托号-%s。", t.description, t.orderNo);
      Log(t, 0, "下单完毕（不保证成交）");
      if (FinishTask(i)) rerun = kAlways;
      else atLeastWhenEmpty();
      continue;
    }
    if (!TickElapsed(t.sentTick, now, static_cast<uint32_t>(s) * 1000u)) {
      ++i;
      continue;
    }
    const CKorlanOrderField* order = FindOrder(t.orderNo);
    // Below twenty seconds a cancel that cannot be asked for is only warned about and tried again
    // at the next check. With a time-out of 5 that means warnings from 5 seconds on and failure at
    // 20; with 30 the first late check already fails, hence the larger of the two in the text.
    const bool twentySeconds = TickElapsed(t.sentTick, now, 20000);
    char text[256];
    // The record must be in the list and carry a sysOrderNo before a cancel is asked for; until
    // then there is just the warning below.
    if (order && order->sysOrderNo[0]) {
      if (IsOrderCancellable(*order)) {
        Line("%d 秒内未全部成交，撤单。", s);
        std::snprintf(text, sizeof text, "%i|%i|0|%d秒内未全部成交，撤单", 0, t.taskKind, s);
        GetTradeLogBook().TradeLog(kLogOrderTasks, text);
        std::snprintf(text, sizeof text, "%s|自动", t.orderNo);
        GetTradeLogBook().TradeLog(kLogCancelRequest, text);
        // Besides preventing a second cancel, this tells OnTaskOrderStatus that a coming status
        // '5' is the runner's own doing and not the system's.
        t.cancelRequested = 1;
        // In line with the orders and cancels decided before it; the task is found again by its
        // number when the answer comes.
        if (t.taskId == 0) t.taskId = ++lastTaskId_;
        cancels.emplace_back(*order, t.taskId);
      } else if (twentySeconds) {
        Line("错误: %i 秒内未能撤单。[%s]无法完成。", std::max(s, 20), t.description);
        std::snprintf(text, sizeof text, "%i|%i|2|%i秒内未能撤单，任务失败", 0, t.taskKind, std::max(s, 20));
        GetTradeLogBook().TradeLog(kLogOrderTasks, text);
        ++failures_;
        RemoveWithDependant(i);
        atLeastWhenEmpty();
        continue;
      } else {
        Line("异常: %d 秒内未全部成交，但委托不可撤销。", s);
        std::snprintf(text, sizeof text, "%i|%i|1|%i秒内未全部成交，但委托不可撤销", 0, t.taskKind, s);
        GetTradeLogBook().TradeLog(kLogOrderTasks, text);
      }
    } else if (twentySeconds) {
      Line("错误: 由于委托号为空，%i 秒内未能撤单。[%s]无法完成。", std::max(s, 20), t.description);
      std::snprintf(text, sizeof text, "%i|%i|2|委托号为空，%i秒内未能撤单，任务失败", 0, t.taskKind,
                    std::max(s, 20));
      GetTradeLogBook().TradeLog(kLogOrderTasks, text);
      ++failures_;
      RemoveWithDependant(i);
      atLeastWhenEmpty();
      continue;
    } else {
      Line("异常: %d 秒内未全部成交，但委托号为空，无法撤单。", s);
      std::snprintf(text, sizeof text, "%i|%i|1|%i秒内未全部成交，但委托号为空，无法撤单", 0, t.taskKind, s);
      GetTradeLogBook().TradeLog(kLogOrderTasks, text);
    }
    ++i;
  }
  // An answer given at once leaves the end of the tasks to this pass.
  passSendingCancels_ = true;
  // The id and not the index goes into the callback, because an answer given at once can remove
  // tasks while this loop runs.
  for (const auto& [order, taskId] : cancels)
    SendCancelCall(order, "自动撤单", [this, id = taskId](int32_t result) { TaskCancelReturned(id, result); });
  passSendingCancels_ = false;
  if (!cancels.empty()) atLeastWhenEmpty();
  if (rerun == kAlways || (rerun == kWhenEmpty && tasks_.GetCount() == 0)) RunOrderTasks();
}

void OrderTaskRunner::TaskCancelReturned(uint32_t taskId, int32_t result) {
  // Zero just means the request was taken. The task ends, or is sent again, when the order's
  // status update arrives.
  if (result == 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "1|%i", result);
  GetTradeLogBook().TradeLog(kLogCancelFailure, text);
  int i = 0;
  while (i < tasks_.GetCount() && tasks_.GetData()[i].taskId != taskId) ++i;
  if (i == tasks_.GetCount()) return;  // aborted meanwhile
  OrderScript& t = tasks_.GetData()[i];
  StampTime();
  Line("错误: 撤单出错 (%i)，[%s]无法完成。", result, t.description);
  std::snprintf(text, sizeof text, "%i|%i|2|撤单出错，%i", 0, t.taskKind, result);
  GetTradeLogBook().TradeLog(kLogOrderTasks, text);
  ++failures_;
  RemoveWithDependant(i);
  // Starts a pass to announce the end, unless the time-out check is still sending cancels; that
  // check looks for an empty list itself.
  if (tasks_.GetCount() == 0 && !passSendingCancels_) RunOrderTasks();
}

void OrderTaskRunner::OnTaskOrderStatus(const CKorlanOrderField& o) {
  // Updates of orders no task is watching, such as those entered by hand, match nothing and are
  // ignored.
  int i = 0;
  while (i < tasks_.GetCount() && !SameOrderNo(tasks_.GetData()[i].orderNo, o.orderNo)) ++i;
  if (i == tasks_.GetCount()) return;
  OrderScript& t = tasks_.GetData()[i];
  t.workingOrder = 1;
  StampTime();
  const std::string orderNo = Text(o.orderNo, sizeof o.orderNo);
  // Both helpers write their lines before removing the task, because t refers into the list. Each
  // starts a pass once the list is empty, so that the end is announced.
  auto allTraded = [&] {
    Line("委托 %s 已全部成交。", orderNo.c_str());
    Log(t, 0, "全部成交");
    if (FinishTask(i) || tasks_.GetCount() == 0) RunOrderTasks();
  };
  // The console text is a format that takes the order number and then the description, in that
  // order.
  auto failed = [&](const char* console, const char* log) {
    Line(console, orderNo.c_str(), t.description);
    Log(t, 2, log);
    ++failures_;
    RemoveWithDependant(i);
    if (tasks_.GetCount() == 0) RunOrderTasks();
  };
  switch (o.status) {
    case '0':
      allTraded();
      return;
    case '5':
      if (t.cancelRequested) {
        // Just the untraded part is left: of 5 lots with 2 traded, 3 remain. Clearing the number,
        // the flags and sentTick puts the task back to unsent, so the next pass prices it from the
        // new quote and sends it again.
        t.volume = std::max(0, t.volume - o.volumeTraded);
        std::memset(t.orderNo, 0, sizeof t.orderNo);
        t.workingOrder = 0, t.sentTick = 0, t.cancelRequested = 0;
        // Everything traded before the cancel took effect, so the task counts as filled and the
        // one waiting for it goes ahead.
        if (t.volume == 0) {
          allTraded();
          return;
        }
        const bool again = GetReInputOrder(t.taskKind, t.reinsertAfterCancel != 0);
        Line("委托 %s 撤单成功%s。", orderNo.c_str(), again ? "" : "，任务完成");
        Log(t, 0, "撤单成功");
        // Sent again if the settings or the task ask for it. Otherwise a waiting opening is
        // dropped, because the close did not trade in full.
        if (again) {
          RunOrderTasks();
        } else if (HasDependant(i)) {
          EndUntraded(i);
          RunOrderTasks();
        } else if (FinishTask(i) || tasks_.GetCount() == 0) {
          RunOrderTasks();
        }
        return;
      }
      // A cancel the runner did not ask for. The order's own status text is shown first, then the
      // task fails.
      Line("%s", Text(o.statusText, sizeof o.statusText).c_str());
      Log(t, 2, Text(o.statusText, sizeof o.statusText).c_str());
      failed("错误: 委托 %s 被系统撤销，[%s]无法完成。", "委托被系统撤销，任务失败");
      return;
    case '4':
    case '2':
      failed("错误: 委托 %s 被系统挂起，[%s]无法完成。", "委托被系统挂起，任务失败");
      return;
    // Any other status, such as a partial fill, leaves the task watched; the traded volume is read
    // when the order ends.
    default:
      return;
  }
}

// Returns true when the failed cancel belongs to a watched task and was dealt with here, and false
// when the caller has to treat it as somebody else's.
bool OrderTaskRunner::OnTaskCancelResult(const orvo::TradeApiCancelError* b) {
  if (!b || tasks_.GetCount() == 0) return false;
  int i = 0;
  while (i < tasks_.GetCount() &&
         !(tasks_.GetData()[i].workingOrder && SameOrderNo(tasks_.GetData()[i].orderNo, b->orderNo)))
    ++i;
  if (i == tasks_.GetCount()) return false;
  const std::string reason = Text(b->reason, sizeof b->reason);
  // The order was filled before the cancel reached it. That is no failure: the task stays and ends
  // with the all-traded update.
  if (reason.find("不允许撤销全部成交状态的委托单") != std::string::npos ||
      reason.find("委托已全部成交，不可撤单") != std::string::npos)
    return true;  // the fill ends the task
  const OrderScript& t = tasks_.GetData()[i];
  StampTime();
  Line("错误: 撤单出错，%s，[%s]无法完成。", reason.c_str(), t.description);
  GetTradeLogBook().TradeLog(kLogCancelFailure, ("1|" + reason).c_str());
  Log(t, 2, ("撤单出错，" + reason).c_str());
  ++failures_;
  RemoveWithDependant(i);
  if (tasks_.GetCount() == 0) RunOrderTasks();
  return true;
}

void OrderTaskRunner::OnConsoleButton() {
  // The same button aborts running tasks and, once they are over, closes the console. With an
  // empty list there is nothing to confirm.
  if (tasks_.GetCount() > 0) {
    int answer;
    {
      ModalDialogScope modal;
      answer = MessageBoxA(nullptr, "中止所有的任务吗？  ", "确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST);
    }
    if (answer != IDYES) return;
    // Drops the tasks but cancels nothing: orders already accepted stay in the market, and an
    // answer still to come is logged when it arrives.
    Clear();
    GetTradeLogBook().TradeLog(kLogOrderTasks, "0||1|用户中止了所有任务");
  }
  CloseConsole();
}
