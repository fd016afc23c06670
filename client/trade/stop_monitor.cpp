#include "client/trade/stop_monitor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "client/foundation/guarded_heap.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/recent_prices.h"
#include "client/net/user_rights.h"
#include "client/trade/condition_orders.h"
#include "client/trade/link_port.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

StopDialogBinding* OpenStopDialog = nullptr;
uint8_t autoOrdersArmed = 0;
void (*CheckPriceConditionOrders)(const STKPTR& stk, const REALDATA* quote) = ConditionOrderPricePass;
bool g_ForlinkTradeSystem = false;
char g_ForlinkPriceMode = 0;

namespace {

PositionListView g_silentView;
PositionListView* g_view = &g_silentView;
TradePanelFocus g_silentPanel;
TradePanelFocus* g_panel = &g_silentPanel;

constexpr int32_t kNoValue = INT32_MIN;
int32_t ValueOrZero(int32_t v) { return v == kNoValue ? 0 : v; }

bool SameInstrument(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

bool StopRight() { return (CurrentUserRights.features[0] & 4) != 0; }
bool ConditionRight() { return (CurrentUserRights.features[0] & 8) != 0; }

std::string CodeOf(const InvestorPosition_Lite& p) { return std::string(p.code, strnlen(p.code, sizeof p.code)); }

// Whether price reaches the trigger: at or below for a falling test, at or above otherwise.
bool Reaches(double price, double trigger, bool below) { return below ? price <= trigger : price >= trigger; }

struct QuotePrices {
  double last, bid, ask;  // current; bid and ask are 0 when missing
  const int32_t* recent;  // 15 previous prices in price units, or null
  double divisor;
};

// The stop-loss (or take-profit) test of one entry.
bool TriggerReached(const QuotePrices& q, bool isLong, double trigger, int method, int count,
                    bool takeProfit) {
  const bool below = isLong != takeProfit;  // a long stop falls to its price, a long take rises
  double watched = q.last;
  if (method == 1) {
    const double side = isLong ? q.bid : q.ask;
    if (side != 0) watched = side;
  }
  if (!Reaches(watched, trigger, below)) return false;
  const int group = method == 1 ? (isLong ? 5 : 10) : 0;
  for (int k = 2; k <= 6 && k <= count; ++k) {
    const int32_t previous = q.recent ? ValueOrZero(q.recent[group + k - 2]) : 0;
    if (previous == 0 || !Reaches(previous / q.divisor, trigger, below)) return false;
  }
  return true;
}

void UnlinkEntry(StopOrderPointer* list, StopOrder* entry) {
  for (StopOrder** link = &list->First; *link; link = &(*link)->Next) {
    if (*link != entry) continue;
    *link = entry->Next;
    HeapFreeGuarded(entry);
    return;
  }
}

// The order task of a fired entry.
OrderScript FiredTask(const InvestorPosition_Lite& p, const CContractInfo& row, const StopOrder& e,
                      bool takeProfit, int volume) {
  const TradingParams& s = GetTradingParams();
  const bool isLong = p.direction == '2';
  const int setting = takeProfit ? s.StopPPrice : s.StopLPrice;
  const int offset = isLong ? s.PriceOffsetSSell : s.PriceOffsetS;
  const char* part = p.positionDate == 1 ? ",昨仓" : p.positionDate == 2 ? ",今仓" : "";
  OrderScript t = {};
  std::memcpy(t.code, p.code, sizeof t.code);
  const std::string code = CodeOf(p);
  if (takeProfit)
    std::snprintf(t.description, sizeof t.description, "对 %s(%s%s) 执行止盈（止盈触发: %.3f，方式: %d,%d）",
                  code.c_str(), isLong ? "买" : "卖", part, e.TakePrice, setting, offset);
  else
    std::snprintf(t.description, sizeof t.description,
                  "对 %s(%s%s) 执行止损（止损触发: %.3f，浮动: %.3f，方式: %d,%d）", code.c_str(),
                  isLong ? "买" : "卖", part, e.StopPrice, e.TrailStep, setting, offset);
  t.direction = isLong ? '1' : '0';
  t.offsetFlag = p.positionDate == 2 ? '3' : '1';
  t.hedgeFlag = p.hedgeFlag;
  t.taskKind = 1;
  t.volume = volume;
  switch (setting) {
    case 1: t.orderPriceKind = kPriceQueuePlus, t.cancelAfter = -1; break;
    case 2: t.orderPriceKind = isLong ? kPriceLimitDown : kPriceLimitUp, t.cancelAfter = -1; break;
    case 3: {
      const double trigger = takeProfit ? e.TakePrice : e.StopPrice;
      t.orderPriceKind = kPriceGiven, t.cancelAfter = -1;
      t.price = row.priceTick > 0 ? static_cast<double>(static_cast<int64_t>(trigger / row.priceTick + 0.000001)) * row.priceTick
                                  : trigger;
      break;
    }
    default: t.orderPriceKind = kPriceOppositePlus, t.cancelAfter = 0, t.price = offset * row.priceTick; break;
  }
  return t;
}

void LogFiring(const InvestorPosition_Lite& p, const StopOrder& e, bool takeProfit, int volume) {
  char text[512];
  std::snprintf(text, sizeof text, "%c|%s|%s|%c|%c|%i|%i|%.3f|%.3f|%.3f|%d-%02d-%02d %02d:%02d:%02d",
                takeProfit ? '8' : '7', "自动", CodeOf(p).c_str(), p.direction, p.hedgeFlag,
                p.positionDate, volume, takeProfit ? 0.0 : e.StopPrice, takeProfit ? 0.0 : e.TrailStep,
                takeProfit ? e.TakePrice : 0.0, e.SetTime.Year(), e.SetTime.Month(), e.SetTime.Day(),
                e.SetTime.Hour(), e.SetTime.Minute(), e.SetTime.Second());
  GetTradeLogBook().TradeLog(kLogStops, text);
}

// Step 2 for one position; true when anything fired or moved.
bool CheckPositionStops(int index, const STKPTR& stk, const REALDATA& quote, const QuotePrices& q,
                        bool* passReset) {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  InvestorPosition_Lite& p = positions.GetData()[index];
  if (!SameInstrument(p.stk, stk) || !p.stops || !p.stops->First || p.volume <= 0) return false;
  if (OpenStopDialog && SameInstrument(OpenStopDialog->stk, stk) &&
      OpenStopDialog->direction == p.direction && OpenStopDialog->hedgeFlag == p.hedgeFlag)
    return false;
  const CContractInfo* row = FindContractByStk(stk);
  // The no-value marker counts as a last price of 0: no price, nothing to test a stop against.
  if (!row || (p.direction != '2' && p.direction != '3') || ValueOrZero(quote.last) == 0) return false;
  const bool isLong = p.direction == '2';
  const TradingParams& s = GetTradingParams();
  const double last = q.last;
  bool changed = false;
  StopOrderPointer* list = p.stops;
  for (StopOrder* e = list->First; e;) {
    StopOrder* next = e->Next;
    if (!e->IsArmed()) {  // on its way out, or failed and waiting for the user
      e = next;
      continue;
    }
    if (e->HasStop() && e->TrailStep > kStopPriceEpsilon) {
      // Far behind the price, the reference moves by whole steps at once; the loops below take
      // the last one or two.
      const double behind = isLong ? last - e->TrailBase : e->TrailBase - last;
      const double steps = std::floor(behind / e->TrailStep) - 1;
      if (e->TrailBase > kStopPriceEpsilon && steps >= 1 && std::isfinite(steps)) {
        const double move = (isLong ? 1 : -1) * steps * e->TrailStep;
        e->TrailBase += move, e->StopPrice += move;
        changed = true;
      }
      if (!(e->TrailBase > kStopPriceEpsilon)) {
        e->TrailBase = last;
        changed = true;
      } else if (isLong) {
        while (e->TrailBase + e->TrailStep <= last) {
          e->TrailBase += e->TrailStep, e->StopPrice += e->TrailStep;
          changed = true;
        }
      } else {
        while (e->TrailBase - e->TrailStep >= last) {
          e->TrailBase -= e->TrailStep, e->StopPrice -= e->TrailStep;
          changed = true;
        }
      }
    }
    bool takeProfit = false;
    bool fired = e->HasStop() &&
                 TriggerReached(q, isLong, e->StopPrice, s.StopTriggerMethodL, s.StopTrigger, false);
    if (!fired && e->HasTake()) {
      fired = TriggerReached(q, isLong, e->TakePrice, s.StopTriggerMethodP, s.StopTriggerP, true);
      takeProfit = fired;
    }
    if (!fired) {
      e = next;
      continue;
    }
    if (!*passReset) {
      for (int k = 0; k < positions.GetCount(); ++k) positions.GetData()[k].passVolume = 0;
      *passReset = true;
    }
    const int available = p.volume - p.frozenVolume - p.passVolume;
    if (available <= 0 && list->RefCount != 1) {
      e = next;  // a position sharing the list handles it
      continue;
    }
    const int32_t none[15] = {};
    GetTradeLogBook().LogQuoteSnapshot(CodeOf(p).c_str(), quote, q.recent ? q.recent : none);
    LogFiring(p, *e, takeProfit, list->RefCount == 2 ? std::min(e->Volume, available) : e->Volume);
    if (list->RefCount == 1) {
      char text[160];
      if (available < 1)
        std::snprintf(text, sizeof text, "1|可用数量为0，未能转让");
      else if (available < e->Volume)
        std::snprintf(text, sizeof text, takeProfit ? "1|可用数量（%i）小于止盈数量，以可用数量下单"
                                                    : "1|可用数量（%i）小于止损数量，以可用数量下单",
                      available);
      else
        text[0] = 0;
      if (text[0]) GetTradeLogBook().TradeLog(kLogRemark, text);
    }
    const bool keepsRest = !(list->RefCount == 1 || available >= e->Volume);
    if (available > 0) {
      const int volume = std::min(e->Volume, available);
      OrderScript task = FiredTask(p, *row, *e, takeProfit, volume);
      // The entry stays in its list and file, marked as sending, until the order is answered.
      StopOrder* sent = e;
      if (keepsRest) {
        sent = static_cast<StopOrder*>(HeapAllocGuarded(static_cast<int>(sizeof(StopOrder))));
        if (sent) *sent = *e;
      }
      task.sourceId = sent ? NewStopFireId() : 0;
      if (GetOrderTaskRunner().Add(task) >= 0) {
        positions.GetData()[index].passVolume += volume;
        if (keepsRest) e->Volume -= available;
        if (sent) {
          sent->Volume = volume;
          sent->FireState = kStopSending;
          sent->FireId = task.sourceId;
          if (sent != e) sent->Next = e->Next, e->Next = sent;
        } else {
          EndStopFire(task.sourceId);
        }
      } else {
        // No task: the entry stays armed rather than vanish.
        kwin::Log("stop of %s fired but no task could be made; it stays armed", CodeOf(p).c_str());
        EndStopFire(task.sourceId);
        if (sent != e) HeapFreeGuarded(sent);
      }
    } else if (keepsRest) {
      e->Volume -= available;
    } else {
      UnlinkEntry(list, e);
    }
    changed = true;
    e = next;
  }
  return changed;
}

void SetProfitColumns(int index, const STKPTR& stk, const REALDATA& quote, double divisor) {
  const InvestorPosition_Lite& p = GetTradeLists().positions.GetData()[index];
  if (!SameInstrument(p.stk, stk) || p.volume <= 0) return;
  const CContractInfo* row = FindContractByStk(stk);
  if (!row) return;
  char floating[32], marked[32];
  if (!PositionProfitTexts(p, *row, quote, divisor, floating, marked)) return;
  g_view->SetSubItem(index, 6, floating);
  g_view->SetSubItem(index, 7, marked);
}

struct TaxCache {
  bool known = false;
  FILETIME written = {};
  DWORD size = 0;
  double rate = 0;
};
TaxCache g_tax;

}  // namespace

PositionListView& GetPositionListView() { return *g_view; }
void SetPositionListView(PositionListView* view) { g_view = view ? view : &g_silentView; }
TradePanelFocus& GetTradePanelFocus() { return *g_panel; }
void SetTradePanelFocus(TradePanelFocus* panel) { g_panel = panel ? panel : &g_silentPanel; }

CContractInfo* FindContractByStk(const STKPTR& stk) {
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount(); ++i)
    if (SameInstrument(table[i].stk, stk)) return &table[i];
  return nullptr;
}

void TrimPriceZeros(char* text) {
  char* point = std::strchr(text, '.');
  if (point) {
    char* end = text + std::strlen(text);
    while (end > point + 1 && end[-1] == '0') *--end = 0;
    if (end == point + 1) *point = 0;
  }
  if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
}

double ReadTaxRate() {
  static const char kPath[] = "..\\cfg\\usersetting.ini";
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(kPath, &found);
  FILETIME written = {};
  DWORD size = 0;
  if (h != INVALID_HANDLE_VALUE) {
    written = found.ftLastWriteTime;
    size = found.nFileSizeLow;
    FindClose(h);
  }
  // The file is read again whenever its time or size moved, so a change counts at the next quote.
  if (g_tax.known && std::memcmp(&written, &g_tax.written, sizeof written) == 0 && size == g_tax.size)
    return g_tax.rate;
  char text[64] = {};
  GetPrivateProfileStringA("Parameter", "TaxRate", "0", text, sizeof text, kPath);
  g_tax.rate = std::atof(text);
  g_tax.written = written;
  g_tax.size = size;
  g_tax.known = h != INVALID_HANDLE_VALUE;
  return g_tax.rate;
}

bool PositionProfitTexts(const InvestorPosition_Lite& p, const CContractInfo& row,
                         const REALDATA& quote, double divisor, char floating[32], char marked[32]) {
  floating[0] = marked[0] = 0;
  if (p.direction != '2' && p.direction != '3') return false;
  const int32_t last = ValueOrZero(quote.last), ref0 = ValueOrZero(quote.prevClose);
  if (last == 0 && ref0 == 0) return true;
  const double d = divisor > 0 ? divisor : 1;
  const double p1 = (last != 0 ? last : ref0) / d;
  const double p2 = ValueOrZero(quote.prevSettle) / d;
  const double p3 = ValueOrZero(quote.settle) / d;
  const double f = 100 / (100 + ReadTaxRate());
  const double sign = p.direction == '2' ? 1 : -1;
  const double scale = p.volume * row.volumeMultiple * f;
  double a, b;
  if (g_ForlinkTradeSystem) {
    const bool lastMode = g_ForlinkPriceMode == '3' || g_ForlinkPriceMode == '4';
    a = sign * ((lastMode ? p1 : p3) - p.openAvgPrice) * scale * p.plFactor;
    b = sign * ((lastMode ? p2 : p3) - p.openAvgPrice) * scale * p.plFactor;
  } else {
    a = sign * (p1 - p.openAvgPrice) * scale;
    b = sign * (p1 - p.holdAvgPrice) * scale;
  }
  std::snprintf(floating, 32, "%.2f", a);
  TrimPriceZeros(floating);
  if (g_ForlinkTradeSystem && p.positionDate == 2) {
    std::strcpy(marked, "-");
  } else if (p.holdAvgPrice != 0) {
    std::snprintf(marked, 32, "%.2f", b);
    TrimPriceZeros(marked);
  }
  return true;
}

void ShowPositionStops(const InvestorPosition_Lite* position, bool replace, int onlyRow) {
  if (!position) return;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  const int rows = g_view->RowCount();
  const STKINFO* info = GetStkInfo(position->stk);
  const int decimals = position->stk.market == 255 || !info ? 2 : info->reserved1;
  for (int r = onlyRow >= 0 ? onlyRow : 0; r < (onlyRow >= 0 ? onlyRow + 1 : rows); ++r) {
    if (r >= positions.GetCount()) break;
    const InvestorPosition_Lite& p = positions.GetData()[r];
    if (!SameInstrument(p.stk, position->stk) || p.direction != position->direction ||
        p.hedgeFlag != position->hedgeFlag)
      continue;
    double stop, take;
    int stopVolume, takeVolume;
    GetPositionStopSummary(&p, &stop, &stopVolume, &take, &takeVolume);
    char stopText[80] = {}, takeText[64] = {};
    bool failed = false;
    for (const StopOrder* e = p.stops ? p.stops->First : nullptr; e && !failed; e = e->Next) failed = e->HasFailed();
    if (stopVolume != 0)
      std::snprintf(stopText, sizeof stopText, "%s%.*f/%i", failed ? "失败 " : "", decimals, stop, stopVolume);
    else if (failed)
      std::snprintf(stopText, sizeof stopText, "%s", "失败");
    if (takeVolume != 0) std::snprintf(takeText, sizeof takeText, "%.*f/%i", decimals, take, takeVolume);
    if (replace) {
      g_view->SetSubItem(r, 8, stopText);
      g_view->SetSubItem(r, 9, takeText);
    } else {
      g_view->AddSubItem(r, stopText);
      g_view->AddSubItem(r, takeText);
    }
  }
}

int CheckStopOrders(const STKPTR& stk, const REALDATA* quote) {
  if (!quote || stk.market >= MarketCount) return 0;
  const TMarketData* market = GetMarketData(stk.market);
  if (!market || !market->ExchangeCodes) return 0;
  LinkPortSendQuote(stk, quote);
  OrderTaskRunner& runner = GetOrderTaskRunner();
  const bool idle = runner.Empty();
  const STKINFO* info = GetStkInfo(stk);
  const double divisor = info && info->priceDivisor ? info->priceDivisor : 1;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;

  if (autoOrdersArmed && StopRight()) {
    QuotePrices q;
    q.divisor = divisor;
    q.last = ValueOrZero(quote->last) / divisor;
    q.bid = ValueOrZero(static_cast<int32_t>(quote->bid[0].price)) / divisor;
    q.ask = ValueOrZero(static_cast<int32_t>(quote->ask[0].price)) / divisor;
    const RecentPrices* recent = GetRecentPrices(stk);
    q.recent = recent ? recent->values : nullptr;
    bool passReset = false;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < positions.GetCount(); ++i) {
        InvestorPosition_Lite& p = positions.GetData()[i];
        if ((p.positionDate == 1) != (pass == 1)) continue;
        if (CheckPositionStops(i, stk, *quote, q, &passReset)) {
          ShowPositionStops(&positions.GetData()[i], true);
          SaveStopOrders(&positions.GetData()[i], true);
        }
      }
    }
  }

  if (g_view->ShowsPositions()) {
    for (int i = 0; i < positions.GetCount(); ++i) SetProfitColumns(i, stk, *quote, divisor);
  }

  if (autoOrdersArmed && ConditionRight() && CheckPriceConditionOrders) CheckPriceConditionOrders(stk, quote);

  if (autoOrdersArmed && !runner.Empty()) {
    if (idle) runner.StartOrderTasks();
    else runner.RunOrderTasks();
  }
  return 0;
}

namespace {

// Holdings told that their stop's order did not go out; told again only after an order of the
// holding went out, so a stop that keeps failing on every quote shows one box.
std::set<std::string> g_notSentTold;

std::string HoldingKey(const InvestorPosition_Lite& p) {
  std::string key = CodeOf(p);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key + p.direction + p.hedgeFlag;
}

}  // namespace

void OnStopTaskOutcome(const OrderScript& task, TaskOutcome outcome, const char* error) {
  EndStopFire(task.sourceId);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  // The closing order of a long holding sells.
  const char direction = task.direction == '1' ? '2' : '3';
  for (int i = 0; i < positions.GetCount(); ++i) {
    InvestorPosition_Lite& p = positions.GetData()[i];
    if (!p.stops || p.direction != direction || p.hedgeFlag != task.hedgeFlag ||
        !CodeEqualsNoCase(p.code, sizeof p.code, task.code, sizeof task.code))
      continue;
    StopOrder* e = p.stops->First;
    while (e && !(e->FireState == kStopSending && e->FireId == task.sourceId)) e = e->Next;
    if (!e) continue;
    const std::string code = CodeOf(p);
    const std::string key = HoldingKey(p);
    const char* side = direction == '2' ? "买" : "卖";
    const char* why = error && error[0] ? error : "未知原因";
    char text[768] = {};
    switch (outcome) {
      case TaskOutcome::kAccepted:
      case TaskOutcome::kKeptLocally:
        UnlinkEntry(p.stops, e);
        g_notSentTold.erase(key);
        break;
      case TaskOutcome::kNotSent:
        e->FireState = kStopArmed, e->FireId = 0;
        GetTradeLogBook().TradeLog(kLogRemark, ("1|止损委托未能发出，止损已重新生效：" + code).c_str());
        if (g_notSentTold.insert(key).second)
          std::snprintf(text, sizeof text, "%s(%s)的止损已触发，但平仓委托未能发出：%s\n止损已重新生效，价格再次到达时将再次下单。  ",
                        code.c_str(), side, why);
        break;
      case TaskOutcome::kUnknown:
        e->FireState = kStopFailedUnknown, e->FireId = 0;
        GetTradeLogBook().TradeLog(kLogRemark, ("2|止损委托已发出但状态未知，止损已停用：" + code).c_str());
        std::snprintf(text, sizeof text, "%s(%s)的止损平仓委托已发出，但委托状态未知：%s\n该止损已停用，不会再次下单。请在委托列表中核对，切勿重复下单；之后在止损设置中处理。  ",
                      code.c_str(), side, why);
        break;
      case TaskOutcome::kRefused:
        e->FireState = kStopFailedRefused, e->FireId = 0;
        GetTradeLogBook().TradeLog(kLogRemark, ("2|止损委托被拒绝，止损已停用：" + code).c_str());
        std::snprintf(text, sizeof text, "%s(%s)的止损平仓委托被拒绝：%s\n该止损已停用，持仓未受保护。请在止损设置中处理。  ",
                      code.c_str(), side, why);
        break;
    }
    ShowPositionStops(&p, true);
    SaveStopOrders(&p, true);
    if (text[0]) QueueTaskNotice(text);
    return;
  }
}
