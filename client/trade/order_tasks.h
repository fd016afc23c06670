// Order tasks: every order the terminal places on its own (the panel's position commands, fired
// stops, fired condition orders) is a task that the runner prices from the live quote, sends,
// follows through its order's updates, cancels after its time-out and sends again when asked.
// Progress goes to the task console and to the trade log. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/earray.h"
#include "client/trade/trade_records.h"
#include "tradelib/trade_api.h"

struct OrderCallResult;

// One task; a memory record only, never stored.
struct OrderScript {
  char code[32];
  char description[256];
  char direction;
  char offsetFlag;
  char hedgeFlag;
  uint8_t cancelRequested;
  char orderNo[32];  // empty until sent, and again after a cancel for a re-send
  uint8_t waitForPrevious;  // 1: sent only once the task before it was all traded
  uint8_t orderPriceKind;   // OrderPriceKind
  uint8_t taskKind;         // 0 panel commands, 1 stop monitor, 2 condition orders
  uint8_t reinsertAfterCancel;
  int32_t volume;      // lots still to trade
  uint32_t sentTick;   // never 0 once sent
  int32_t cancelAfter; // seconds; -1 never, 0 the time-out setting
  double price;        // limit price of kind 2, else the amount added to the base price
  double stopLossPrice;
  double takeProfitPrice;
  double trailingStop;
  // Set by the first update of the task's order. The order itself is found again by the task's
  // order number, so the link survives the order list growing or being re-sorted.
  uint8_t workingOrder;
  // The fired stop entry (kind 1) or condition order (kind 2) the task stands for; 0 none. Its
  // owner hears what became of the order through OnStopTaskOutcome or OnConditionTaskOutcome.
  uint32_t sourceId;
  // Set while the task's order call is out; the task's own number, given when first sent.
  uint8_t sending;
  uint32_t taskId;
};

// What became of a task's order when the runner was done sending it.
enum class TaskOutcome {
  kAccepted,      // the trading system took it
  kKeptLocally,   // its market was closed: it waits as an open-trigger order
  kNotSent,       // it never reached the trading system (no contract, no price, not delivered, dropped)
  kUnknown,       // it went out but its fate is not known: it may stand at the server
  kRefused,       // the trading system refused it
};

enum OrderPriceKind : uint8_t {
  kPriceOppositeOffset = 0,  // opposite price moved by the PriceOffset setting
  kPriceOppositePlus = 1,    // opposite price moved by price
  kPriceGiven = 2,
  kPriceQueuePlus = 3,       // own side's price moved by price
  kPriceLastPlus = 4,
  kPriceLimitUp = 5,
  kPriceLimitDown = 6,
};

// What the runner shows: the console page of the trading panel. The defaults show nothing.
class OrderTaskConsole {
 public:
  virtual ~OrderTaskConsole() = default;
  virtual void Clear() {}
  virtual void AddLine(const char* text) { (void)text; }
  virtual void SetButtonCaption(const char* caption) { (void)caption; }
  virtual bool PanelLocked() { return false; }
  // Remembers the panel's page and shows the console page; the remembered page back.
  virtual void ShowConsolePage() {}
  virtual void RestorePage() {}
  virtual void RefillOrderList() {}
};

// Whether an order can still be cancelled, by its status and submit status.
bool IsOrderCancellable(const CKorlanOrderField& order);

// A contract's real-time prices as the runner prices a task from them; 0 when missing.
struct TaskQuote {
  double last = 0, bid = 0, ask = 0, limitUp = 0, limitDown = 0;
};

class OrderTaskRunner {
 public:
  // Appends a copy of task; its index, or -1 when the array could not grow.
  int Add(const OrderScript& task) { return tasks_.Add(task); }
  bool Empty() const { return tasks_.GetCount() == 0; }
  int Count() const { return tasks_.GetCount(); }
  OrderScript& operator[](int i) { return tasks_.GetData()[i]; }

  // Opens the console and runs a pass; nothing without tasks.
  void StartOrderTasks();
  // One pass: every task that may be sent now is priced and sent.
  void RunOrderTasks();
  // The one-second step: cancels the orders of tasks past their time-out.
  void CheckOrderTaskTimeouts();
  // An order update merged into the order list.
  void OnTaskOrderStatus(const CKorlanOrderField& order);
  // A refused cancel; true when a task took it.
  bool OnTaskCancelResult(const orvo::TradeApiCancelError* block);
  // The console's button: with tasks left the user may abort them all.
  void OnConsoleButton();

  int Failures() const { return failures_; }
  void SetConsole(OrderTaskConsole* console) { console_ = console ? console : &quiet_; }
  // Forgets every task (the console's abort, logout); the ones never sent are reported so.
  void Clear();

 private:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Log(const OrderScript& task, int level, const char* text);
  void LogData(const OrderScript& task, int level, const char* text);
  void StampTime();
  // Removes a task and a dependant waiting for it; the dependant, never sent, is reported so.
  void RemoveWithDependant(int i);
  // True when the task after i waits for task i.
  bool HasDependant(int i) const;
  // Removes the waiting task i, saying that what it waited for did not complete.
  void DropDependant(int i);
  // Removes a task that is done though its order did not all trade, with its dependant.
  void EndUntraded(int i);
  // Tells the task's source what became of its order.
  static void Report(const OrderScript& task, TaskOutcome outcome, const char* error);
  // Removes a finished task; true when the next one was waiting for it.
  bool FinishTask(int i);
  void CloseConsole();
  // Keeps *price inside the day's limits; false (reported) when it is no price.
  bool BoundPrice(const OrderScript& task, const TaskQuote& quote, double* price);
  // Fills *price for the task; false (reported) when its base price is missing.
  bool PriceTask(OrderScript& task, const CContractInfo& row, double* price);
  // True when the task was removed; false when its order was handed to the order calls.
  bool SendTask(int i, const CContractInfo& row, bool* openTriggerAdded);
  // The task's order call returned: the task (found again by its number) goes on from there.
  // A cancel a task asked for was answered; a refusal ends the task.
  void TaskCancelReturned(uint32_t taskId, int32_t result);
  void TaskOrderReturned(const OrderScript& sent, const std::string& code, const std::string& exchange, double p,
                         const OrderCallResult& r);
  // The rest of a send once its result is known; true when the task was removed.
  bool TaskSendFinished(int i, const std::string& code, const std::string& exchange, double p,
                        const OrderCallResult& r, bool* openTriggerAdded);
  uint32_t lastTaskId_ = 0;
  bool passSendingCancels_ = false;
  bool running_ = false, rerun_ = false;

  EArray<OrderScript> tasks_{32};
  int failures_ = 0;
  OrderTaskConsole quiet_;
  OrderTaskConsole* console_ = &quiet_;
  char stamp_[64] = {};
};

// The main window's runner.
OrderTaskRunner& GetOrderTaskRunner();

// A message box for the user about an automatic order, shown once the runner's pass is over (not
// inside a send, where the box's message loop could run the engine again).
void QueueTaskNotice(const std::string& text);
// Shows the queued boxes; the runner calls it after every pass.
void ShowTaskNotices();
