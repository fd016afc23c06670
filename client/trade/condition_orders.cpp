/*
 * Keeps orders that wait for a price, a time, a market opening or the user's own hand, and turns
 * each into a task for the order runner when its moment comes. Firing moves an order out of the
 * waiting array into g_sending, and OnConditionTaskOutcome takes it out again once the task's
 * result is known. DEALLIST.SET is written from three lists: the array, the held records and the
 * orders being sent. A load rebuilds the first two and skips what this run has fired or is still
 * sending, so a reload does not fire an order twice. The contract table must be filled before a
 * load can place orders or a save can write them.
 */
#include "client/trade/condition_orders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/formula/index_image.h"
#include "client/market/file_replace.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/recent_prices.h"
#include "client/net/user_rights.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/state_files.h"
#include "client/trade/stored_order_checks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"

// Optional hook, tested for null before each call. The automatic passes call it once after their
// loop, not once per order, and FireConditionOrder itself does not call it, so a caller firing by
// hand must refresh its own view.
void (*g_OnConditionOrdersFired)() = nullptr;

namespace {

// Six characters without a terminator, so sizeof gives exactly the number of bytes to compare and
// to skip.
constexpr char kListMagic[6] = {'Q', 'X', 'D', 'L', '3', '0'};
constexpr char kHistoryMagic[6] = {'Q', 'X', 'D', 'D', '1', '3'};
// Records are copied to and from the first kRecord bytes of a ConditionOrder, so the saved fields
// must stay at its start and keep their layout.
constexpr size_t kRecord = sizeof(ConditionOrder_Save_14);
constexpr size_t kHistoryKept = 112;  // bytes of the order a history record keeps

// Marks a quote field without a value. Read as a price it would be hugely negative and satisfy an
// at-most trigger, so ValueOrZero turns it into 0, which the price pass treats as missing.
constexpr int32_t kNoValue = INT32_MIN;
int32_t ValueOrZero(int32_t v) { return v == kNoValue ? 0 : v; }

// Records that have no place in the array, because their contract was not found or memory ran out.
// Saves write them back, but the trigger passes walk only the array, so a held order cannot fire.
std::vector<ConditionOrder_Save_14> g_held;
// Orders fired since DEALLIST.SET was last replaced: the file may still hold them, so a load
// before the next good save must not take them in and fire them again.
std::vector<ConditionOrder_Save_14> g_firedUnsaved;
// Fired, their orders not yet answered; written to the file with the sending flag.
std::vector<ConditionOrder> g_sending;
// Set on the first shortage and not cleared again, so the box appears once per run.
bool g_memoryShown = false;
// Saves follow every firing: the user hears of a failing disk once, until a save works again.
bool g_saveFailureShown = false;

// The code may fill its field with no terminator, hence the bounded length.
std::string CodeOf(const ConditionOrder_Save_14& o) { return std::string(o.code, strnlen(o.code, sizeof o.code)); }

// Gate for the automatic passes only. Firing by hand tests the user right but not the arming
// switch.
bool Armed() { return autoOrdersArmed && (CurrentUserRights.features[0] & 8) != 0; }

bool IsPriceKind(uint8_t kind) { return kind == kTriggerPriceAtLeast || kind == kTriggerPriceAtMost; }
bool Paused(const ConditionOrder& o) { return (o.stateFlags & kConditionPaused) != 0; }

// Packs a time as hours, minutes and seconds in decimal: 09:30:05 becomes 93005. Such numbers
// compare in time order, but their differences are not seconds.
int TimeOfDay(uint32_t packed) {
  const CTime32 t(packed);
  return t.Hour() * 10000 + t.Minute() * 100 + t.Second();
}

// Fields a saved order cannot do without; anything else in a record is taken as it stands.
bool RecordIsWhole(const ConditionOrder_Save_14& r) {
  const size_t n = strnlen(r.code, sizeof r.code);
  // n equal to the field size means no terminator was found within it.
  if (n == 0 || n == sizeof r.code) return false;
  if (r.direction != '0' && r.direction != '1') return false;
  if (r.offsetFlag < '0' || r.offsetFlag > '7') return false;
  if (r.triggerKind > kTriggerAtTime && r.triggerKind != kTriggerParked) return false;
  switch (r.orderPriceKind) {
    case 1: case 2: case 3: case 5: case 6: break;
    default: return false;
  }
  // The finite test is needed beside the sign test: a NaN compares false with everything and would
  // pass v < 0 unnoticed.
  const double prices[] = {r.limitPrice, r.stopLossPrice, r.takeProfitPrice, r.trailingStop};
  for (double v : prices)
    if (!std::isfinite(v) || v < 0) return false;
  // The trigger price matters only to price kinds. There a zero would make an at-least order hold
  // at any positive price, so it must be above zero.
  if (IsPriceKind(r.triggerKind) && !(std::isfinite(r.triggerPrice) && r.triggerPrice > 0)) return false;
  // An offset of more ticks than any market moves in a day is no offset.
  if (r.priceTicks < -10000 || r.priceTicks > 10000) return false;
  return r.volume > 0 && r.volume <= kMaxStoredOrderVolume && r.priceSource <= 2;
}

// Why a whole record may still not be traded on its contract; null when it may.
const char* TradeFault(const ConditionOrder_Save_14& r, const CContractInfo& row) {
  // Only kind 2 carries a limit price of its own; for the others null is passed, so a leftover
  // value in the field is not judged.
  return StoredOrderFault(row, r.volume, r.orderPriceKind == 2 ? &r.limitPrice : nullptr);
}

// Compares every byte, flags included. A waiting order and its sending copy therefore count as
// different records, and a load has to look for each form in its own list.
bool SameRecord(const ConditionOrder_Save_14& a, const ConditionOrder_Save_14& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameInstrument(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

bool EqualsNoCase(const char* field, size_t size, const char* text) {
  return CodeEqualsNoCase(field, static_cast<int>(size), text, static_cast<int>(std::strlen(text)) + 1);
}

const CContractInfo* ContractOf(const ConditionOrder_Save_14& o) { return FindContractInfo(CodeOf(o).c_str()); }

std::string ListPath() { return InvestorFile("DEALLIST.SET"); }

// The file's bytes: the array, then the held records.
bool WriteList(const std::string& path) {
  // The sending orders already carry kConditionSending in their flags, which is how a later load
  // tells them from waiting ones.
  std::string bytes(kListMagic, sizeof kListMagic);
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  bytes.reserve(bytes.size() + kRecord * (static_cast<size_t>(orders.GetCount()) + g_held.size()));
  for (int i = 0; i < orders.GetCount(); ++i)
    bytes.append(reinterpret_cast<const char*>(&orders.GetData()[i]), kRecord);
  for (const ConditionOrder_Save_14& r : g_held) bytes.append(reinterpret_cast<const char*>(&r), kRecord);
  for (const ConditionOrder& o : g_sending) bytes.append(reinterpret_cast<const char*>(&o), kRecord);
  return kformula::ReplaceFileWith(path.c_str(), bytes);
}

// Adds the firing's record to Dealed.dat, whole file replaced and flushed before it answers. A
// damaged file is set aside with its whole records carried over.
void AppendHistory(const ConditionOrder_Save_14& o, bool byHand) {
  const std::string path = InvestorFile("Dealed.dat");
  if (path.empty()) return;
  std::string old;
  std::string bytes(kHistoryMagic, sizeof kHistoryMagic);
  if (!kformula::ReadWholeFile(path.c_str(), &old)) {
    // If the old file exists but cannot be set aside, the new record is given up, since replacing
    // the file would destroy the history in it. A file that does not exist simply starts anew.
    if (StateFileExists(path) && SetStateFileAside(path, "could not be read").empty()) return;
  } else if (!old.empty()) {
    if (old.size() < sizeof kHistoryMagic || std::memcmp(old.data(), kHistoryMagic, sizeof kHistoryMagic) != 0) {
      if (SetStateFileAside(path, "has no history magic").empty()) return;
    } else {
      // Integer division rounds down to whole records: a body of two and a half records yields the
      // length of two, and the rest is left to the copy set aside.
      const size_t whole = (old.size() - sizeof kHistoryMagic) / kRecord * kRecord;
      bytes.append(old, sizeof kHistoryMagic, whole);
      if (sizeof kHistoryMagic + whole != old.size() && SetStateFileAside(path, "ends in a short record").empty())
        return;
    }
  }
  // Starts from zero, so whatever lies beyond the kept bytes is blank in the history apart from
  // the fields set below.
  ConditionOrder_Save_14 record = {};
  std::memcpy(&record, &o, kHistoryKept);
  if (byHand) record.stateFlags |= kConditionByHand;
  // In a history record createTime is the moment of firing, not the moment the order was made.
  GetLocalTime(&record.createTime);
  bytes.append(reinterpret_cast<const char*>(&record), kRecord);
  if (!kformula::ReplaceFileWith(path.c_str(), bytes))
    kwin::Log("trigger history: %s could not be written; the record of %s is lost", path.c_str(), CodeOf(o).c_str());
}

// Writes one line per firing. A field that does not apply to the order's kind is written as 0, so
// the number and order of fields stay the same for all orders. The time at the end is the order's
// creation time.
void LogFiring(const ConditionOrder_Save_14& o, bool byHand) {
  const bool price = IsPriceKind(o.triggerKind);
  const bool queued = o.orderPriceKind == 1 || o.orderPriceKind == 3;
  const SYSTEMTIME& c = o.createTime;
  char text[512];
  std::snprintf(text, sizeof text,
                "7|%s|%s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u",
                byHand ? "手动" : "自动", CodeOf(o).c_str(), o.triggerKind, price ? o.priceSource : 0,
                price ? o.repeatCount : 0, price ? o.triggerPrice : 0.0,
                o.triggerKind == kTriggerAtTime ? TimeOfDay(o.triggerTime) : 0, o.orderPriceKind,
                o.orderPriceKind == 1 ? o.priceTicks : 0, o.orderPriceKind == 2 ? o.limitPrice : 0.0,
                o.direction, o.offsetFlag, o.volume, o.expireDate, 0, o.stopLossPrice, o.trailingStop,
                o.takeProfitPrice, queued ? o.cancelAfter : 0, queued && o.reinsertAfterCancel ? 1 : 0, 0,
                c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute, c.wSecond);
  GetTradeLogBook().TradeLog(kLogConditionOrders, text);
}

// Takes the number of decimals from reserved1, or 2 when the instrument is unknown, and caps it at
// 8 to keep the printed prices short.
int PriceDecimals(const CContractInfo& row) {
  const STKINFO* info = GetStkInfo(row.stk);
  const int d = info ? info->reserved1 : 2;
  return d > 8 ? 8 : d;
}

// Builds the runner's task from a stored order and its contract. The caller still has to set
// sourceId, without which the outcome cannot be matched to the order.
OrderScript TaskOf(const ConditionOrder& o, const CContractInfo& row) {
  OrderScript t = {};
  std::memcpy(t.code, o.code, sizeof t.code);
  const int d = PriceDecimals(row);
  const std::string code = CodeOf(o);
  int n = 0;
  switch (o.triggerKind) {
    case kTriggerPriceAtLeast:
    case kTriggerPriceAtMost: {
      const char* source = o.priceSource == 1 ? "买一价" : o.priceSource == 2 ? "卖一价" : "最新价";
      n = std::snprintf(t.description, sizeof t.description, "条件单: %s(%s) %s %.*f", code.c_str(), source,
                        o.triggerKind == kTriggerPriceAtLeast ? ">=" : "<=", d, o.triggerPrice);
      break;
    }
    case kTriggerAtOpen:
      n = std::snprintf(t.description, sizeof t.description, "条件单: %s(开盘时)", code.c_str());
      break;
    case kTriggerAtTime: {
      const CTime32 at(o.triggerTime);
      n = std::snprintf(t.description, sizeof t.description, "条件单: %s(%02u:%02u:%02u)", code.c_str(),
                        static_cast<unsigned>(at.Hour()), static_cast<unsigned>(at.Minute()),
                        static_cast<unsigned>(at.Second()));
      break;
    }
    default:
      n = std::snprintf(t.description, sizeof t.description, "条件单: %s(预埋)", code.c_str());
  }
  // snprintf returns the length it wanted to write, which can exceed the buffer. The stops are
  // appended only if the first part fitted; otherwise description + n would point past the end.
  if ((o.stopLossPrice > kStopPriceEpsilon || o.takeProfitPrice > kStopPriceEpsilon) && n > 0 &&
      static_cast<size_t>(n) < sizeof t.description)
    std::snprintf(t.description + n, sizeof t.description - n, ", 止损 %.*f 浮动 %.*f 止盈 %.*f", d,
                  o.stopLossPrice, d, o.trailingStop, d, o.takeProfitPrice);
  t.direction = o.direction;
  t.offsetFlag = o.offsetFlag;
  t.hedgeFlag = o.hedgeFlag;
  t.taskKind = 2;
  t.orderPriceKind = o.orderPriceKind;
  t.reinsertAfterCancel = o.reinsertAfterCancel;
  t.volume = o.volume;
  const uint8_t k = o.orderPriceKind;
  // -1 is passed when the order sets no cancel time or its price kind is 2, 5 or 6. Kind 1 with
  // cancelAfter 30 passes 30.
  t.cancelAfter = o.cancelAfter == 0 || k == 2 || k == 5 || k == 6 ? -1 : o.cancelAfter;
  // The meaning of price depends on the kind. For 1 and 3 it is an offset, so 3 ticks of 0.2 give
  // 0.6; for 2 it is the limit price itself; for the others it is 0.
  t.price = k == 1 || k == 3 ? o.priceTicks * row.priceTick : k == 2 ? o.limitPrice : 0;
  // Stops belong to a position being opened, so for any other offset flag they stay at zero from
  // the initialisation.
  if (o.offsetFlag == '0') {
    t.stopLossPrice = o.stopLossPrice;
    t.takeProfitPrice = o.takeProfitPrice;
    t.trailingStop = o.trailingStop;
  }
  return t;
}

// The by-hand check of an opening order: its stops must still lie on the right side of the
// market, or the position would be closed the moment it opens.
bool StopsStillAhead(const ConditionOrder& o, const CContractInfo& row) {
  const STKINFO* info = GetStkInfo(row.stk);
  const TMarketData* market = info ? GetMarketData(row.stk.market) : nullptr;
  // With no quote to compare against, the check lets the order pass.
  if (!market || !market->RealData || row.stk.code >= market->Capacity) return true;
  const REALDATA& r = market->RealData[row.stk.code];
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  const bool buy = o.direction == '0';
  const double last = ValueOrZero(r.last) / divisor;
  // A bought position is closed by selling at the bid, a sold one by buying at the ask, so the
  // side price is the one a close would meet.
  const double side = ValueOrZero(static_cast<int32_t>(buy ? r.bid[0].price : r.ask[0].price)) / divisor;
  const TradingParams& s = GetTradingParams();
  const double lossPrice = s.StopTriggerMethodL == 1 ? side : last;
  const double takePrice = s.StopTriggerMethodP == 1 ? side : last;
  // For a buy with its stop at 100, a price of 100 or 99.5 is refused and 100.5 passes; for a sell
  // the comparison is reversed.
  if (o.stopLossPrice > kStopPriceEpsilon &&
      (buy ? lossPrice <= o.stopLossPrice : lossPrice >= o.stopLossPrice)) {
    GetTradeLogBook().TradeLog(kLogRemark, "2|最新价已超过条件单的止损价");
    MessageBoxA(nullptr, "最新价已达到或超过止损价，请先修改止损价。  ", "提示", MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  // The mirror of the stop-loss test: a buy that takes profit at 108 is refused once the price is
  // 108 or higher.
  if (o.takeProfitPrice > kStopPriceEpsilon &&
      (buy ? takePrice >= o.takeProfitPrice : takePrice <= o.takeProfitPrice)) {
    GetTradeLogBook().TradeLog(kLogRemark, "2|最新价已超过条件单的止盈价");
    MessageBoxA(nullptr, "最新价已达到或超过止盈价，请先修改止盈价。  ", "提示", MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  return true;
}

// The at-open and at-time passes end alike: the runner starts, or runs again, while tasks wait.
void RunTasks(bool wasIdle, bool fired) {
  // The hook runs before the runner is touched, so the list is refreshed before any task goes out
  // from here.
  if (fired && g_OnConditionOrdersFired) g_OnConditionOrdersFired();
  OrderTaskRunner& runner = GetOrderTaskRunner();
  if (runner.Empty()) return;
  if (wasIdle) runner.StartOrderTasks();
  else runner.RunOrderTasks();
}

}  // namespace

// Created on first use and shared by all callers. Removing an order shifts the indexes after it,
// so code that must find an order again later should keep its id.
EArray<ConditionOrder>& GetConditionOrders() {
  static EArray<ConditionOrder> orders(16);
  return orders;
}

// Ids are given on first request and count up from 1 within a run, which leaves 0 free to mean no
// id and to answer a bad index.
uint32_t ConditionOrderId(int index) {
  static uint32_t last = 0;
  EArray<ConditionOrder>& orders = GetConditionOrders();
  if (index < 0 || index >= orders.GetCount()) return 0;
  ConditionOrder& o = orders.GetData()[index];
  if (o.id == 0) o.id = ++last;
  return o.id;
}

// Id 0 is refused outright, because it would match the first order that has not been given an id
// yet.
int FindConditionOrder(uint32_t id) {
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  for (int i = 0; id != 0 && i < orders.GetCount(); ++i)
    if (orders.GetData()[i].id == id) return i;
  return -1;
}

std::vector<ConditionOrder_Save_14>& GetHeldConditionOrders() { return g_held; }

// Rebuilds the array and the held list from the file. g_sending and g_firedUnsaved are left alone,
// since they record what this run has already done with the file's contents. tradeDate must be in
// the same form as expireDate, as the two are compared as numbers.
void LoadConditionOrders(int tradeDate) {
  EArray<ConditionOrder>& orders = GetConditionOrders();
  orders.Clear();
  g_held.clear();
  const std::string path = ListPath();
  if (path.empty()) return;
  RemoveScratchLeftovers(path);
  RemoveScratchLeftovers(InvestorFile("Dealed.dat"));
  std::string bytes;
  if (!kformula::ReadWholeFile(path.c_str(), &bytes)) {
    // Saves rewrite the file: one that exists but cannot be read must not be overwritten.
    if (StateFileExists(path) && !SetStateFileAside(path, "could not be read").empty()) SaveConditionOrders();
    return;
  }
  if (bytes.size() < sizeof kListMagic || std::memcmp(bytes.data(), kListMagic, sizeof kListMagic) != 0) {
    if (!SetStateFileAside(path, "has no condition-order magic").empty()) SaveConditionOrders();
    return;
  }
  bool damaged = false;
  std::vector<ConditionOrder_Save_14> fired = g_firedUnsaved;  // each stands for one record
  std::string interrupted;
  size_t at = sizeof kListMagic;
  for (; at + kRecord <= bytes.size(); at += kRecord) {
    ConditionOrder_Save_14 r;
    std::memcpy(&r, bytes.data() + at, kRecord);
    if (!RecordIsWhole(r)) {
      damaged = true;
      continue;
    }
    const auto same = std::find_if(fired.begin(), fired.end(), [&](const ConditionOrder_Save_14& f) {
      return SameRecord(f, r);
    });
    if (same != fired.end()) {
      // One firing cancels one record. If two identical orders were saved and one has fired, the
      // first match is skipped and the second still loads.
      fired.erase(same);
      continue;
    }
    if (r.stateFlags & kConditionSending) {
      // On its way out in this run: the runner holds it.
      const bool inFlight = std::any_of(g_sending.begin(), g_sending.end(),
                                        [&](const ConditionOrder& s) { return SameRecord(s, r); });
      // It is not lost by being skipped: WriteList writes it from g_sending.
      if (inFlight) continue;
    }
    // An expireDate of 0 means no expiry, and an order still loads on its expiry day itself. An
    // expired record is not damage, so it is dropped without setting the file aside.
    if (r.expireDate != 0 && r.expireDate < tradeDate) continue;
    if (r.stateFlags & kConditionSending) {
      // Fired by a run that ended before its order was answered: it may stand at the server.
      r.stateFlags = static_cast<uint8_t>((r.stateFlags & ~kConditionSending) | kConditionPaused);
      interrupted += (interrupted.empty() ? "" : "、") + CodeOf(r);
    }
    const CContractInfo* row = ContractOf(r);
    // An unknown contract is not damage either. The record is held unchecked, because TradeFault
    // needs the contract row to judge it.
    if (!row) {
      g_held.push_back(r);
      continue;
    }
    if (const char* fault = TradeFault(r, *row)) {
      kwin::Log("condition order of %s in %s not loaded: %s", CodeOf(r).c_str(), path.c_str(), fault);
      damaged = true;
      continue;
    }
    ConditionOrder o = {};
    std::memcpy(static_cast<void*>(&o), &r, kRecord);
    // The instrument is taken from the present contract row, as the price pass matches orders to
    // quotes by it.
    o.stk = row->stk;
    if (orders.Add(o) < 0) {
      // Kept aside, so the next save still writes it.
      g_held.push_back(r);
      if (!g_memoryShown) {
        g_memoryShown = true;
        MessageBoxA(nullptr, "内存不足，部分条件单未能读入。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
      }
    }
  }
  // The loop stops at the last whole record, so any bytes left over are a cut-off one.
  if (at != bytes.size()) damaged = true;
  // A good save replaces the sending flag on disk with the paused one, so the next load does not
  // report the same orders again.
  if (damaged && !SetStateFileAside(path, "holds damaged records").empty()) SaveConditionOrders();
  else if (!interrupted.empty()) SaveConditionOrders();
  if (!interrupted.empty()) {
    kwin::Log("condition orders of %s fired before the last run ended, unanswered: paused", interrupted.c_str());
    GetTradeLogBook().TradeLog(kLogRemark, ("2|条件单已触发但委托结果未知，已暂停：" + interrupted).c_str());
    const std::string text = "以下条件单已触发，但程序在收到委托结果前中断：" + interrupted +
                             "。\n这些条件单已暂停，不会自动再次下单。请在委托列表中核对后，在条件单页面中处理。  ";
    MessageBoxA(nullptr, text.c_str(), "警告", MB_ICONWARNING | MB_TOPMOST);
  }
}

// Does nothing while the contract table is empty. Otherwise it writes the file and then dumps the
// orders to the log, even when the write failed.
void SaveConditionOrders() {
  if (GetContractTable().GetCount() == 0) return;
  const std::string path = ListPath();
  if (!path.empty()) {
    if (WriteList(path)) {
      // Only now is it sure that the file no longer holds the fired records; clearing the list
      // after a failed write would let a reload fire them again.
      g_firedUnsaved.clear();
      g_saveFailureShown = false;
    } else if (!g_saveFailureShown) {
      // Set before the box opens, so that a save made from the box's message loop does not show a
      // second one.
      g_saveFailureShown = true;
      MessageBoxA(nullptr, "写文件失败，条件单无法保存。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
    }
  }
  LogConditionOrders();
}

// Dumps the waiting orders from last to first and closes with an empty entry, which is written
// even if there are none. The fields follow LogFiring's from the code onward, but with the real
// state flags and extra zeros after the time.
void LogConditionOrders() {
  TradeLogBook& book = GetTradeLogBook();
  const EArray<ConditionOrder>& orders = GetConditionOrders();
  for (int i = orders.GetCount() - 1; i >= 0; --i) {
    const ConditionOrder& o = orders.GetData()[i];
    const bool price = IsPriceKind(o.triggerKind);
    const bool queued = o.orderPriceKind == 1 || o.orderPriceKind == 3;
    const SYSTEMTIME& c = o.createTime;
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u|%i|%u|%u|%u|%u|%u|%u|",
                  CodeOf(o).c_str(), o.triggerKind, price ? o.priceSource : 0, price ? o.repeatCount : 0,
                  price ? o.triggerPrice : 0.0, o.triggerKind == kTriggerAtTime ? TimeOfDay(o.triggerTime) : 0,
                  o.orderPriceKind, o.orderPriceKind == 1 ? o.priceTicks : 0,
                  o.orderPriceKind == 2 ? o.limitPrice : 0.0, o.direction, o.offsetFlag, o.volume, o.expireDate,
                  o.stateFlags, o.stopLossPrice, o.trailingStop, o.takeProfitPrice, queued ? o.cancelAfter : 0,
                  queued && o.reinsertAfterCancel ? 1 : 0, 0, c.wYear, c.wMonth, c.wDay, c.wHour, c.wMinute,
                  c.wSecond, 0, 0u, 0u, 0u, 0u, 0u, 0u);
    book.TradeLog(kLogConditionDump, text);
  }
  book.TradeLog(kLogConditionDump, "");
}

// A null row means the user fires by hand. True means the order is gone from the array and its
// successor now stands at the same index, so a pass must not advance; false means the order stays
// and the pass must step over it.
bool FireConditionOrder(int index, const CContractInfo* row) {
  EArray<ConditionOrder>& orders = GetConditionOrders();
  if (index < 0 || index >= orders.GetCount()) return true;
  // The id is assigned before the copy is taken, so the copy kept in g_sending carries it and
  // OnConditionTaskOutcome can find it.
  const uint32_t id = ConditionOrderId(index);
  const ConditionOrder o = orders.GetData()[index];
  const bool byHand = row == nullptr;
  CContractInfo found;
  if (byHand) {
    // Not armed, paused or parked makes no difference by hand; the right does.
    if ((CurrentUserRights.features[0] & 8) == 0) {
      MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
      return false;
    }
    const CContractInfo* r = ContractOf(o);
    // By hand, an order without a contract is removed and the user told. The automatic passes skip
    // such an order and leave it waiting.
    if (!r) {
      const std::string code = CodeOf(o);
      char text[128];
      std::snprintf(text, sizeof text, "2|商品%s不可交易", code.c_str());
      GetTradeLogBook().TradeLog(kLogRemark, text);
      orders.RemoveAt(index, 1);
      SaveConditionOrders();
      std::snprintf(text, sizeof text, "商品 %s 不可交易。  ", code.c_str());
      MessageBoxA(nullptr, text, "提示", MB_ICONERROR | MB_TOPMOST);
      return true;
    }
    found = *r;
    row = &found;
    if (o.offsetFlag == '0' && !StopsStillAhead(o, found)) return false;
  }
  // Repeats the load's check against the present contract row, and covers orders that did not come
  // from the file.
  if (const char* fault = TradeFault(o, *row)) {
    kwin::Log("condition order of %s not fired: %s", CodeOf(o).c_str(), fault);
    if (byHand) MessageBoxA(nullptr, "条件单的数量或价格无效，不能下单。  ", "提示", MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  LogFiring(o, byHand);
  OrderScript task = TaskOf(o, *row);
  task.sourceId = id;
  // The task is added before the order is removed, so a failure here leaves the order in place.
  if (GetOrderTaskRunner().Add(task) < 0) {
    kwin::Log("condition order %s: no task could be made; it keeps waiting", CodeOf(o).c_str());
    return false;
  }
  // Out of the array before anything that may show a box: a pass run from the box's message
  // loop must not fire it again, nor shift the index this removal names.
  orders.RemoveAt(index, 1);
  // Two forms are remembered. The file still holds the order as waiting, so the unchanged copy
  // goes here to match that record; the flagged copy below is what the next save writes.
  g_firedUnsaved.push_back(o);
  ConditionOrder sending = o;
  sending.stateFlags |= kConditionSending;
  g_sending.push_back(sending);
  // The history is on disk, and the order marked as sending in DEALLIST.SET, before the task is
  // sent: a crash in between leaves it shown to the user at the next start, never sent twice.
  AppendHistory(o, byHand);
  SaveConditionOrders();
  return true;
}

const std::vector<ConditionOrder>& GetSendingConditionOrders() { return g_sending; }

// Ends the sending state of one order, found by the id its task carries; a task that matches none
// is ignored. An order that reached the server is dropped from the list, while one that was not
// sent returns to the waiting orders.
void OnConditionTaskOutcome(const OrderScript& task, TaskOutcome outcome, const char* error) {
  const auto it = std::find_if(g_sending.begin(), g_sending.end(),
                               [&](const ConditionOrder& o) { return o.id == task.sourceId; });
  if (it == g_sending.end()) return;
  // Copied first, because the erase invalidates the iterator.
  ConditionOrder o = *it;
  g_sending.erase(it);
  // The file may still hold the sending record until the next good save.
  if (outcome != TaskOutcome::kNotSent) g_firedUnsaved.push_back(o);
  if (outcome == TaskOutcome::kNotSent) {
    // Paused, since the condition may still hold and the next pass would otherwise fire it again.
    // If the file keeps the sending record, a later load turns it into this same paused form.
    o.stateFlags = static_cast<uint8_t>((o.stateFlags & ~kConditionSending) | kConditionPaused);
    // If the array cannot grow, the held list takes the order so that saves still write it.
    if (GetConditionOrders().Add(o) < 0) g_held.push_back(o);
    const std::string code = CodeOf(o);
    GetTradeLogBook().TradeLog(kLogRemark, ("1|条件单委托未能发出，已暂停：" + code).c_str());
    char text[600];
    std::snprintf(text, sizeof text, "条件单 %s 已触发，但委托未能发出：%s\n该条件单已暂停，请核对后重新启用或删除。  ",
                  code.c_str(), error && error[0] ? error : "未知原因");
    QueueTaskNotice(text);
  }
  SaveConditionOrders();
  // Only an unsent order changes the waiting array here, so only then is the hook called.
  if (outcome == TaskOutcome::kNotSent && g_OnConditionOrdersFired) g_OnConditionOrdersFired();
}

// Tests the price orders of one instrument against a new quote and fires those that hold. Without
// a last price nothing fires, not even orders that watch the bid or ask.
void ConditionOrderPricePass(const STKPTR& stk, const REALDATA* quote) {
  if (!quote || !Armed()) return;
  const int32_t lastRaw = ValueOrZero(quote->last);
  if (lastRaw == 0) return;
  const STKINFO* info = GetStkInfo(stk);
  // Quotes hold scaled integers: a raw 35125 with divisor 10 is 3512.5. A missing or zero divisor
  // counts as 1.
  const double divisor = info && info->priceDivisor ? info->priceDivisor : 1;
  const double last = lastRaw / divisor;
  const double bid = ValueOrZero(static_cast<int32_t>(quote->bid[0].price)) / divisor;
  const double ask = ValueOrZero(static_cast<int32_t>(quote->ask[0].price)) / divisor;
  const RecentPrices* recent = GetRecentPrices(stk);
  // All zeros, which the loop below reads as missing values, so without a history an order that
  // needs repeats does not fire.
  static const int32_t kNoHistory[15] = {};
  const int32_t* history = recent ? recent->values : kNoHistory;
  EArray<ConditionOrder>& orders = GetConditionOrders();
  bool fired = false;
  for (int i = 0; i < orders.GetCount();) {
    const ConditionOrder& o = orders.GetData()[i];
    const CContractInfo* row = nullptr;
    if (!IsPriceKind(o.triggerKind) || Paused(o) || !SameInstrument(o.stk, stk) || !(row = ContractOf(o))) {
      ++i;
      continue;
    }
    // The history holds three runs of five values: last prices from 0, bids from 5, asks from 10.
    const int group = o.priceSource == 1 ? 5 : o.priceSource == 2 ? 10 : 0;
    double value = last;
    // When the watched side has no price, the last price stands in for it.
    if (o.priceSource == 1 && bid != 0) value = bid;
    if (o.priceSource == 2 && ask != 0) value = ask;
    const bool atLeast = o.triggerKind == kTriggerPriceAtLeast;
    auto holds = [&](double v) { return atLeast ? v >= o.triggerPrice : v <= o.triggerPrice; };
    bool qualifies = holds(value);
    // The present value counts as the first of repeatCount. With a count of 3 on the bid,
    // history[5] and history[6] must hold as well; a count of 0 or 1 needs no history. The bound
    // of 6 keeps the index inside the group of five.
    for (int k = 1; qualifies && k < o.repeatCount && k < 6; ++k) {
      const int32_t previous = ValueOrZero(history[group + k - 1]);
      qualifies = previous != 0 && holds(previous / divisor);
    }
    if (!qualifies) {
      ++i;
      continue;
    }
    GetTradeLogBook().LogQuoteSnapshot(CodeOf(o).c_str(), *quote, history);
    // The row is copied so that firing does not lean on the contract table while a box runs its
    // message loop. Neither o nor row may be used after the call, as the removal shifts the array.
    const CContractInfo contract = *row;
    if (FireConditionOrder(i, &contract)) fired = true;
    else ++i;
  }
  // Unlike the open and timed passes, this one does not start the runner.
  if (fired && g_OnConditionOrdersFired) g_OnConditionOrdersFired();
}

void OnMarketOpen(const char* exchange) {
  if (!Armed() || !exchange) return;
  // Must be read before the loop, because firing adds tasks and the runner would no longer look
  // idle. RunTasks uses it to choose between starting and continuing.
  const bool wasIdle = GetOrderTaskRunner().Empty();
  EArray<ConditionOrder>& orders = GetConditionOrders();
  bool fired = false;
  for (int i = 0; i < orders.GetCount();) {
    const ConditionOrder& o = orders.GetData()[i];
    const CContractInfo* row = nullptr;
    // The order of the tests matters: row is looked up here and must be non-null before its
    // exchange is read.
    if (o.triggerKind != kTriggerAtOpen || Paused(o) || !(row = ContractOf(o)) ||
        !EqualsNoCase(row->exchange, sizeof row->exchange, exchange)) {
      ++i;
      continue;
    }
    const CContractInfo contract = *row;
    if (FireConditionOrder(i, &contract)) fired = true;
    else ++i;
  }
  RunTasks(wasIdle, fired);
}

// Fires orders whose time fell within the last minute. Calls must come less than a minute apart,
// or a time between two of them is passed over and its order stays in the list.
void CheckTimedConditionOrders() {
  if (!Armed()) return;
  const bool wasIdle = GetOrderTaskRunner().Empty();
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The minute is subtracted in plain seconds because packed times do not borrow correctly: 100010
  // minus 100 is 99910, not 95910.
  const int seconds = now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
  const int current = now.wHour * 10000 + now.wMinute * 100 + now.wSecond;
  // The minute before; none when it began before midnight, so yesterday's late orders wait.
  const int before = seconds < 60 ? -1 : (seconds - 60) / 3600 * 10000 + (seconds - 60) / 60 % 60 * 100 + (seconds - 60) % 60;
  EArray<ConditionOrder>& orders = GetConditionOrders();
  bool fired = false;
  for (int i = 0; i < orders.GetCount();) {
    const ConditionOrder& o = orders.GetData()[i];
    const CContractInfo* row = nullptr;
    // Only the time of day counts; the date inside triggerTime is not looked at.
    const int at = TimeOfDay(o.triggerTime);
    // The window leaves out its start and includes its end. At 09:30:20 it runs from 92920 to
    // 93020, so an order for 93000 fires and one for 92920 does not. At 00:00:30 the start is -1,
    // which lets an order for midnight itself, packed as 0, fire.
    if (o.triggerKind != kTriggerAtTime || Paused(o) || !(row = ContractOf(o)) || !(before < at && at <= current)) {
      ++i;
      continue;
    }
    const CContractInfo contract = *row;
    if (FireConditionOrder(i, &contract)) fired = true;
    else ++i;
  }
  RunTasks(wasIdle, fired);
}

// Handles the notice that an exchange has opened: the name is looked up and logged, then the
// open-trigger orders go first and the at-open condition orders after them.
void OnExchangeOpenNotice(int32_t lParam) {
  char exchange[64] = {};
  // The exchange's number sits in the upper 16 bits, so 0x00030001 gives 3. The cast to unsigned
  // keeps the shift from dragging in the sign bit.
  if (g_TradeApi.GetExchangeID) g_TradeApi.GetExchangeID(static_cast<uint32_t>(lParam) >> 16 & 0xFFFF, exchange);
  // The API fills the buffer, so the last byte is forced to zero before the name is used as a
  // string.
  exchange[sizeof exchange - 1] = 0;
  char text[96];
  std::snprintf(text, sizeof text, "1|%s", exchange);
  GetTradeLogBook().TradeLog(kLogSessionEvents, text);
  SendOpenTriggerOrders(exchange);
  OnMarketOpen(exchange);
}
