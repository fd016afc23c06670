#include "tradelib/handlers_orders.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tradelib/protocol_replies.h"
#include "tradelib/protocol_requests.h"
#include "tradelib/worker.h"

namespace orvo {

const char kRequestTooLongText[] = "请求内容过长，未发送。";

const char* CheckOrderArguments(double price, int32_t volume, char direction, char offset) {
  if (volume <= 0) return "委托数量必须大于零，委托未发出。";
  if (direction != '0' && direction != '1') return "买卖方向无效，委托未发出。";
  if (!std::isfinite(price) || price <= 0 || price >= kMaxOrderPrice) return "委托价格无效，委托未发出。";
  if (offset != '0' && offset != '1' && offset != '3')
    return "本交易系统只能订立、转让或转今，委托未发出。";
  return nullptr;
}

const char* CheckOrderCode(const char* code) {
  const size_t n = code ? strnlen(code, sizeof(TradeApiOrder::code)) : 0;
  if (n == 0) return "合约代码为空，委托未发出。";
  if (n >= sizeof(TradeApiOrder::code)) return "合约代码过长，委托未发出。";
  return nullptr;
}

namespace {

// Sends a built request; a request that could not be built is not sent and reads as no reply.
std::string Send(bool built, const std::string& request) {
  if (!built) return std::string();
  return PostRequestText(request.c_str());
}

void Field(std::string_view record, const char* tag, char* out, size_t size, size_t skip = 0) {
  FindTagText(record, tag, out, size, skip);
}

void CopyText(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Listed orders and trades count only with their number, code and volume set.
bool UsableOrder(const TradeApiOrder& o) { return o.orderNo[0] && o.code[0] && o.volume; }
bool UsableTrade(const TradeApiTradeBlock& t) {
  return t.trade.tradeNo[0] && t.trade.orderNo[0] && t.trade.code[0] && t.trade.volume;
}

long long PriceKey(double price) { return (long long)std::floor(price * 1000 + 0.1); }

// An order number as the lists carry it: a non-zero decimal number of at most 12 digits.
bool OrderNumberText(const char* text) {
  size_t n = 0;
  bool nonZero = false;
  for (; text[n]; ++n) {
    if (text[n] < '0' || text[n] > '9') return false;
    nonZero = nonZero || text[n] != '0';
  }
  return n > 0 && n <= 12 && nonZero;
}

}  // namespace

void ResultSink::FailureText(int kind, std::string_view text) {
  std::string copy(text.substr(0, kResultBlockSize - 1));
  Failure(kind, copy.c_str(), copy.size() + 1);
}

bool PostingSink::Record(int kind, const void* data, size_t size) {
  return PostRecord(kind, data, size);
}

void PostingSink::Failure(int kind, const void* data, size_t size) {
  void* block = AllocResultBlock();
  if (!block) {
    PostResult(kind, true, 0);
    return;
  }
  std::memcpy(block, data, size < kResultBlockSize ? size : kResultBlockSize);
  static_cast<char*>(block)[kResultBlockSize - 1] = '\0';
  if (!PostResult(kind, true, reinterpret_cast<LPARAM>(block))) FreeResultBlock(block);
}

void PostingSink::Close(int kind) { PostResult(kind, false, 0); }
void PostingSink::Idle() { SignalRequestIdle(); }

TradeApiOrder OrderFromRecord(std::string_view record) {
  TradeApiOrder o;
  std::memset(&o, 0, sizeof o);
  Field(record, "<OR_N>", o.orderNo, sizeof o.orderNo);
  std::memcpy(o.sysOrderNo, o.orderNo, sizeof o.orderNo);
  Field(record, "<TIME>", o.insertTime, sizeof o.insertTime, 11);
  o.direction = TagFirstChar(record, "<TYPE>") == '1' ? '0' : '1';
  o.offsetFlag = TagFirstChar(record, "<SE_F>") == '1' ? '0' : '1';
  o.hedgeFlag = '1';
  Field(record, "<CO_I>", o.code, sizeof o.code, 2);
  o.price = TagDouble(record, "<PRI>");
  o.volume = TagInt(record, "<QTY>");
  o.volumeLeft = TagInt(record, "<BAL>");
  // A balance outside 0..quantity is the server's error: what is traded stays within the order.
  if (o.volume > 0)
    o.volumeTraded = static_cast<int32_t>(std::clamp<int64_t>(int64_t{o.volume} - o.volumeLeft, 0, o.volume));
  Field(record, "<WD_T>", o.cancelTime, sizeof o.cancelTime);
  switch (TagFirstChar(record, "<STA>")) {
    case '1': o.status = '3'; o.submitStatus = '3'; CopyText(o.statusText, 64, "已报"); break;
    case '2': o.status = '1'; o.submitStatus = '3'; CopyText(o.statusText, 64, "部成"); break;
    case '3': o.status = '0'; o.submitStatus = '3'; CopyText(o.statusText, 64, "已成"); break;
    case '5':
    case '6':
      o.status = '5';
      o.submitStatus = '3';
      CopyText(o.statusText, 64, o.volumeTraded > 0 ? "部撤" : "已撤");
      break;
    default: o.status = 'a'; break;
  }
  return o;
}

TradeApiTradeBlock TradeFromRecord(std::string_view record) {
  TradeApiTradeBlock b;
  std::memset(&b, 0, sizeof b);
  TradeApiTrade& t = b.trade;
  Field(record, "<TR_N>", t.tradeNo, sizeof t.tradeNo);
  Field(record, "<OR_N>", t.orderNo, sizeof t.orderNo);
  std::memcpy(t.sysOrderNo, t.orderNo, sizeof t.orderNo);
  Field(record, "<TI>", t.tradeTime, sizeof t.tradeTime, 11);
  t.direction = TagFirstChar(record, "<TY>") == '1' ? '0' : '1';
  t.offsetFlag = TagFirstChar(record, "<SE_F>") == '1' ? '0' : '1';
  t.hedgeFlag = '1';
  Field(record, "<CO_I>", t.code, sizeof t.code, 2);
  t.price = TagDouble(record, "<PR>");
  t.volume = TagInt(record, "<QTY>");
  b.closeProfit = TagDouble(record, "<LIQPL>");
  b.commission = TagDouble(record, "<COMM>");
  return b;
}

char MapCloseKind(ClosePath path, std::string_view record, char offsetFlag, bool closeToday) {
  char flag = offsetFlag;
  bool hasTimeFlag = HasTag(record, "<TIMEFLAG>");
  char timeFlag = TagFirstChar(record, "<TIMEFLAG>");
  switch (path) {
    case ClosePath::kInsert:
      if (hasTimeFlag) {
        if (timeFlag == '1') flag = '3';
        else if (timeFlag == '0' || timeFlag == '2') flag = '1';
      }
      break;
    case ClosePath::kListed:
      if (flag != '0' && hasTimeFlag) {
        if (timeFlag == '1') flag = '3';
        else if (timeFlag == '2') flag = '1';
        else if (timeFlag == '0') flag = '5';
      }
      break;
    case ClosePath::kTradeQuery:
      if (flag != '0') {
        char closeMode = TagFirstChar(record, "<CLOSEMODE>");
        if (HasTag(record, "<CLOSEMODE>") && closeMode != '2') {
          flag = closeMode == '1' ? '5' : '1';
        } else if (timeFlag == '1') {
          flag = '3';
        } else if (timeFlag == '0' || timeFlag == '2') {
          flag = '1';
        }
      }
      break;
  }
  if (!closeToday && flag != '0') flag = '1';
  return flag;
}

void RunOrderInsert(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  TradeRequestSlot& slot = s.slot;
  std::strcpy(slot.thirdText, "0");
  const auto refuse = [&](const char* text) {
    // Nothing went out, so the order is plainly refused.
    slot.insertOutcome = InsertOutcome::kRefused;
    slot.insertResult = kOrderNotSent;
    CopyText(slot.insertError, sizeof slot.insertError, text);
    sink.Idle();
  };
  const char* refusal = CheckOrderArguments(slot.price, slot.volume, (char)slot.direction, (char)slot.offsetFlag);
  if (!refusal) refusal = CheckOrderCode(slot.firstText);
  if (refusal) {
    refuse(refusal);
    return;
  }
  std::string customerCode;
  {
    std::lock_guard<std::mutex> guard(MarketTableLock());
    for (const MarketEntry& m : s.markets)
      if (m.marketId[0] && strcasecmp(m.marketId, slot.secondText) == 0) {
        customerCode.assign(m.customerCode, strnlen(m.customerCode, sizeof m.customerCode));
        break;
      }
  }
  OrderSubmitTerms terms;
  terms.user = s.userId;
  terms.customerCode = customerCode;
  terms.code = slot.firstText;
  terms.direction = (char)slot.direction;
  terms.offset = (char)slot.offsetFlag;
  terms.price = slot.price < 0 ? 0 : slot.price;
  terms.volume = (unsigned)slot.volume;
  terms.closeTodayHandling = Settings().processCloseDay;
  terms.sessionId = s.sessionId;
  std::string request;
  if (!BuildOrderSubmit(terms, request)) {
    refuse(kRequestTooLongText);
    return;
  }
  // The caller may have given up waiting before this request got the exchange.
  if (!BeginInsertSend()) {
    refuse("交易服务器没有响应，委托未发出。");
    return;
  }
  std::string submitReply = Send(true, request);
  if (LastDelivery() == Delivery::kNotSent) {
    refuse(LastTransportText().c_str());
    return;
  }
  ReplyStatus status = ExchangeStatus(submitReply, 255);
  if (!status.hasCode) {
    // Sent, but whether the server took it is unknown: the caller must not send it again.
    slot.insertOutcome = InsertOutcome::kUnknown;
    slot.insertResult = kOrderStateUnknown;
    CopyText(slot.insertError, sizeof slot.insertError, kOrderUnknownText);
    sink.Idle();
    return;
  }
  if (!status.ok) {
    slot.insertOutcome = InsertOutcome::kRefused;
    slot.insertResult = (int32_t)status.code;
    CopyText(slot.insertError, sizeof slot.insertError, status.text.c_str());
    sink.Idle();
    return;
  }
  // The slot is the next caller's once the worker is idle: what the list walk needs is copied.
  const std::string code = slot.firstText;
  const char direction = (char)slot.direction, wanted = (char)slot.offsetFlag;
  const int32_t volume = slot.volume;
  const double price = terms.price;
  // A server that names the new order in its answer gives the caller its number at once; the
  // list is then read after the caller has gone on, only for the order's own record.
  char named[32];
  const bool numbered = FindTagText(submitReply, "<OR_N>", named, sizeof named) &&
                        OrderNumberText(named);
  if (numbered) {
    CopyText(slot.thirdText, sizeof slot.thirdText, named);
    states.AddKnownOrder(named);
    slot.insertOutcome = InsertOutcome::kAccepted;
    slot.insertResult = 0;
    slot.insertError[0] = '\0';
    sink.Idle();
  }
  std::string list;
  bool listBuilt = BuildWeekOrderQuery(s.userId, s.sessionId, list);
  std::string reply = Send(listBuilt, list);
  bool kept = false;
  TradeApiOrder found;
  char foundState = 0;
  if (ExchangeStatus(reply).ok) {
    for (std::string_view record : SplitRecords(reply)) {
      TradeApiOrder o = OrderFromRecord(record);
      if (!UsableOrder(o)) continue;
      if (numbered) {
        if (std::strcmp(o.orderNo, named) != 0) continue;
      } else {
        if (states.IsKnownOrder(o.orderNo)) continue;
        if (strcasecmp(o.code, code.c_str()) != 0 || o.direction != direction) continue;
        if (!((wanted == '0' && o.offsetFlag == '0') ||
              ((wanted == '1' || wanted == '3') && o.offsetFlag == '1')))
          continue;
        if (PriceKey(o.price) != PriceKey(price) || o.volume != volume) continue;
        CopyText(slot.thirdText, sizeof slot.thirdText, o.orderNo);
        // Every match becomes known, so a later equal order is never matched to this one.
        states.AddKnownOrder(o.orderNo);
      }
      o.offsetFlag = MapCloseKind(ClosePath::kInsert, record, o.offsetFlag,
                                  Settings().processCloseDay);
      found = o;
      foundState = TagFirstChar(record, "<STA>");
      kept = true;
    }
  }
  if (!numbered) {
    slot.insertOutcome = InsertOutcome::kAccepted;
    slot.insertResult = 0;
    slot.insertError[0] = '\0';
    sink.Idle();
  }
  // Reported now, so the poller reports only a later change of it, not this state again.
  if (kept && sink.Record(TRD_RTN_ORDER, &found, sizeof found))
    states.SetOrderState(found.orderNo, foundState ? std::string(1, foundState) : std::string(), found.volumeTraded);
  states.Save();
}

void RunOrderAction(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  const TradeApiOrder& handed = s.slot.cancelRecord;
  char orderNo[13];
  std::memcpy(orderNo, handed.orderNo, sizeof orderNo);
  orderNo[12] = '\0';
  std::string request;
  bool built = BuildOrderCancel(s.userId, orderNo, s.sessionId, request);
  ReplyStatus status = built ? ExchangeStatus(Send(true, request)) : ReplyStatus{};
  if (!built) {
    status.text = kRequestTooLongText;
  } else if (LastDelivery() == Delivery::kNotSent) {
    status.text = LastTransportText();
  } else if (LastDelivery() == Delivery::kUnknown) {
    status.text = "撤单请求已发出，但未收到服务器的应答，撤单结果未知；请查询委托。";
  }
  if (!status.ok) {
    TradeApiCancelError error;
    std::memset(&error, 0, sizeof error);
    std::memcpy(error.orderNo, handed.orderNo, sizeof handed.orderNo);
    error.orderNo[12] = '\0';
    CopyText(error.reason, sizeof error.reason, status.text.c_str());
    sink.Idle();
    sink.Failure(TRD_ORDER_ACTION, &error, sizeof error);
    return;
  }
  TradeApiOrder block = handed;
  bool listed = false;
  char listedState = 0;
  std::string list;
  bool listBuilt = BuildWeekOrderQuery(s.userId, s.sessionId, list);
  std::string reply = Send(listBuilt, list);
  if (ExchangeStatus(reply).ok) {
    for (std::string_view record : SplitRecords(reply)) {
      TradeApiOrder o = OrderFromRecord(record);
      if (!UsableOrder(o) || strcasecmp(o.orderNo, orderNo) != 0) continue;
      o.offsetFlag = MapCloseKind(ClosePath::kListed, record, o.offsetFlag,
                                  Settings().processCloseDay);
      block = o;
      listed = true;
      listedState = TagFirstChar(record, "<STA>");
    }
  }
  sink.Idle();
  // An order update with volume 0 is a fill notice to the terminal: never post one.
  if (block.volume != 0 && sink.Record(TRD_RTN_ORDER, &block, sizeof block) && listed) {
    // Reported now: the poller reports only a later change.
    states.SetOrderState(block.orderNo, listedState ? std::string(1, listedState) : std::string(), block.volumeTraded);
    states.Save();
  }
}

void RunQueryOrder(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  std::string list;
  bool built = BuildWeekOrderQuery(s.userId, s.sessionId, list);
  std::string reply = Send(built, list);
  ReplyStatus status = ExchangeStatus(reply);
  if (!status.ok) {
    // The remembered orders stay as they were.
    sink.Idle();
    sink.FailureText(TRD_ORDER, built ? status.text : kRequestTooLongText);
    return;
  }
  states.ClearOrders();
  std::vector<TradeApiOrder> orders;
  for (std::string_view record : SplitRecords(reply)) {
    TradeApiOrder o = OrderFromRecord(record);
    if (!UsableOrder(o)) continue;
    char state[64];
    FindTagText(record, "<STA>", state, sizeof state);
    states.AddKnownOrder(o.orderNo);
    states.SetOrderState(o.orderNo, state, o.volumeTraded);
    o.offsetFlag = MapCloseKind(ClosePath::kListed, record, o.offsetFlag,
                                Settings().processCloseDay);
    orders.push_back(o);
  }
  for (const TradeApiOrder& o : orders) sink.Record(TRD_ORDER, &o, sizeof o);
  sink.Idle();
  sink.Close(TRD_ORDER);
  states.Save();
}

void RunQueryTrade(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  std::string request;
  bool built = BuildQueryTrade(s.userId, s.sessionId, request);
  std::string reply = Send(built, request);
  ReplyStatus status = ExchangeStatus(reply);
  if (status.hasCode && status.code == -202) {
    // "Nothing" forgets nothing: a trade known before would otherwise come back as a new fill.
    s.tradeCount = 0;
    sink.Idle();
    sink.Close(TRD_TRADE);
    return;
  }
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(TRD_TRADE, built ? status.text : kRequestTooLongText);
    return;
  }
  std::vector<std::string_view> records;
  for (std::string_view record : SplitRecords(reply))
    if (UsableTrade(TradeFromRecord(record))) records.push_back(record);
  s.tradeCount = 0;
  // An empty list forgets nothing either; a full one is the known set from now on, with every
  // trade already reported in this session: a list cut short must not bring one back as a fill.
  if (!records.empty()) {
    states.ClearTrades();
    for (const std::string& tradeNo : s.reportedTrades) states.AddKnownTrade(tradeNo);
  }
  for (std::string_view record : records) {
    TradeApiTradeBlock b = TradeFromRecord(record);
    // Known whether or not the post goes through: it is listed, not a new fill.
    states.AddKnownTrade(b.trade.tradeNo);
    s.reportedTrades.insert(b.trade.tradeNo);
    ++s.tradeCount;
    b.trade.offsetFlag = MapCloseKind(ClosePath::kTradeQuery, record, b.trade.offsetFlag,
                                      Settings().processCloseDay);
    sink.Record(TRD_TRADE, &b, sizeof b);
  }
  sink.Idle();
  sink.Close(TRD_TRADE);
  states.Save();
}

void RunPollOrders(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  std::string list;
  bool built = BuildWeekOrderQuery(s.userId, s.sessionId, list);
  std::string reply = Send(built, list);
  if (!ExchangeStatus(reply).ok) return;
  // States that could not be read are taken from this list, not reported as changes.
  const bool baseline = states.OrderStatesUnknown();
  for (std::string_view record : SplitRecords(reply)) {
    TradeApiOrder o = OrderFromRecord(record);
    if (std::atol(o.orderNo) == 0 || !o.code[0] || !o.volume) continue;
    std::string stored = states.OrderState(o.orderNo);
    int storedTraded = states.PartTraded(o.orderNo);
    char now = TagFirstChar(record, "<STA>");
    char before = stored.empty() ? 0 : stored[0];
    bool changed = now != before || (now == '2' && o.volumeTraded != storedTraded);
    if (!changed) continue;
    o.offsetFlag = MapCloseKind(ClosePath::kListed, record, o.offsetFlag,
                                Settings().processCloseDay);
    // A change that did not reach the terminal is reported again by the next poll.
    if (baseline || sink.Record(TRD_RTN_ORDER, &o, sizeof o))
      states.SetOrderState(o.orderNo, now ? std::string(1, now) : std::string(),
                           o.volumeTraded);
  }
  if (baseline) states.OrderStatesSeen();
  states.Save();
  WriteTradeLog(reply.c_str(), true);
}

void RunPollTrades(SessionState& s, OrderStateStore& states, ResultSink& sink) {
  std::string request;
  bool built = BuildQueryTrade(s.userId, s.sessionId, request);
  std::string reply = Send(built, request);
  // Only a readable list can hold new trades; anything else leaves the known trades alone.
  if (!ExchangeStatus(reply).ok) return;
  // Known trades that could not be read: this list is taken as reported, never as new fills.
  const bool baseline = states.TradesUnknown();
  for (std::string_view record : SplitRecords(reply)) {
    TradeApiTradeBlock b = TradeFromRecord(record);
    if (!UsableTrade(b) || states.IsKnownTrade(b.trade.tradeNo)) continue;
    if (baseline) {
      states.AddKnownTrade(b.trade.tradeNo);
      s.reportedTrades.insert(b.trade.tradeNo);
      continue;
    }
    b.trade.offsetFlag = MapCloseKind(ClosePath::kListed, record, b.trade.offsetFlag,
                                      Settings().processCloseDay);
    // A fill that did not reach the terminal stays new for the next poll.
    if (!sink.Record(TRD_RTN_TRADE, &b, sizeof b)) continue;
    states.AddKnownTrade(b.trade.tradeNo);
    s.reportedTrades.insert(b.trade.tradeNo);
    ++s.tradeCount;
  }
  if (baseline) states.TradesSeen();
  states.Save();
}

void DoOrderInsert() {
  ExchangeGuard guard;
  PostingSink sink;
  RunOrderInsert(Session(), SessionOrderStates(), sink);
}

void DoOrderAction() {
  ExchangeGuard guard;
  PostingSink sink;
  RunOrderAction(Session(), SessionOrderStates(), sink);
}

void DoQueryOrder() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryOrder(Session(), SessionOrderStates(), sink);
}

void DoQueryTrade() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryTrade(Session(), SessionOrderStates(), sink);
}

void PollOrderStep() {
  PostingSink sink;
  RunPollOrders(Session(), SessionOrderStates(), sink);
}

void PollTradeStep() {
  PostingSink sink;
  RunPollTrades(Session(), SessionOrderStates(), sink);
}

}  // namespace orvo
