#include "client/tradepanel/trade_results.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/market/market_data.h"
#include "client/trade/fill_handling.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/order_entry_timer.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trading_params.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/sound.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

namespace {

char Fold(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// Codes of 32 bytes equal ignoring ASCII case (a double-byte character compared as it is); the
// order list walks every order with it on each update, so it stops at the first difference.
bool SameCode(const char* a, const char* b) {
  for (int i = 0; i < 32; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x81 && x <= 0xFE && i + 1 < 32) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      if (a[++i] == 0) return true;
      continue;
    }
    if (Fold(x) != Fold(y)) return false;
    if (x == 0) return true;
  }
  return true;
}

bool IsFinalStatus(char status) { return status == '0' || status == '5'; }
bool IsWorking(const CKorlanOrderField& o) { return o.status == '3' || o.status == '1'; }

// The closing order side of a position direction and back.
char ClosingPositionOf(char orderDirection) { return orderDirection == '1' ? '2' : '3'; }

bool ExchangeTellsToday(const char* code, bool* found) {
  const CContractInfo* c = FindContractInfo(code);
  *found = c != nullptr;
  if (!c) return false;
  char exchange[sizeof c->exchange + 1] = {};
  std::memcpy(exchange, c->exchange, sizeof c->exchange);
  return CheckCloseToday(exchange);
}

bool IsQent() { return std::strncmp(TradeSystemShortName, "QENT", 4) == 0; }

// The server's volumes are taken as they come: their difference and sums are kept within int.
int32_t UntradedVolume(const CKorlanOrderField& o) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{o.volume} - o.volumeTraded, 0, INT32_MAX));
}
int32_t Unfrozen(const InvestorPosition_Lite& p) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.volume} - p.frozenVolume, 0, INT32_MAX));
}
int32_t SaturatedSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// Adds the lots of the working close orders of one key (code, hedge flag, closing position
// direction) onto its positions; frozenVolume of those positions starts from 0. Offsets 1 and 7
// (specified close) freeze the part held from before today (today's part for what it lacks), 3
// today's part, 6 each part, and 5 the older part first and today's part with the rest.
void FreezeKey(const char* code, char hedge, char positionDirection) {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  const int n = positions.GetCount();
  InvestorPosition_Lite* p = positions.GetData();
  auto matches = [&](const InvestorPosition_Lite& q) {
    return q.hedgeFlag == hedge && q.direction == positionDirection && SameCode(q.code, code);
  };
  for (int i = 0; i < n; ++i)
    if (matches(p[i])) p[i].frozenVolume = 0;
  const EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  bool second = false;
  for (int k = 0; k < orders.GetCount(); ++k) {
    const CKorlanOrderField& o = orders.GetData()[k];
    if (!IsWorking(o) || o.hedgeFlag != hedge || ClosingPositionOf(o.direction) != positionDirection ||
        !SameCode(o.code, code))
      continue;
    const char offset = FreezingOffset(o);
    const int32_t r = UntradedVolume(o);
    if (offset == '5') {
      second = true;
      continue;
    }
    if (offset == '1' || offset == '7') {
      // An accepted close holds its lots: the older part's first, what it lacks from today's
      // part, so the available volume never shows lots a working close already holds.
      int32_t left = r;
      for (int pass = 0; pass < 2 && left > 0; ++pass) {
        for (int i = 0; i < n && left > 0; ++i) {
          if (!matches(p[i]) || (p[i].positionDate == 2) != (pass == 1)) continue;
          const int32_t take = std::min(left, Unfrozen(p[i]));
          p[i].frozenVolume += take;
          left -= take;
        }
      }
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (!matches(p[i])) continue;
      const bool today = p[i].positionDate == 2;
      if ((offset == '3' && today) || offset == '6') p[i].frozenVolume = SaturatedSum(p[i].frozenVolume, r);
    }
  }
  if (second) {
    for (int k = 0; k < orders.GetCount(); ++k) {
      const CKorlanOrderField& o = orders.GetData()[k];
      if (!IsWorking(o) || o.hedgeFlag != hedge || ClosingPositionOf(o.direction) != positionDirection ||
          !SameCode(o.code, code) || FreezingOffset(o) != '5')
        continue;
      int32_t r = UntradedVolume(o);
      for (int i = 0; i < n && r > 0; ++i) {
        if (!matches(p[i]) || p[i].positionDate == 2) continue;
        const int32_t free = Unfrozen(p[i]);
        if (free < r) {
          r -= free;
          p[i].frozenVolume = std::max(p[i].frozenVolume, p[i].volume);
        } else {
          p[i].frozenVolume += r;
          r = 0;
        }
        break;
      }
      for (int i = 0; i < n && r > 0; ++i) {
        if (!matches(p[i]) || p[i].positionDate != 2) continue;
        p[i].frozenVolume = std::min(p[i].volume, p[i].frozenVolume + r);
        break;
      }
    }
  }
}

void StoreInsertTime(CKorlanOrderField* u) {
  if (u->insertTime[0]) {
    WriteOrderTime(u->orderNo, u->insertTime);
    return;
  }
  ReadOrderTime(u->orderNo, u->insertTime);
  if (u->insertTime[0]) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Two digits each: the field holds "hh:mm:ss" and no more.
  std::snprintf(u->insertTime, sizeof u->insertTime, "%02u:%02u:%02u", now.wHour % 100u, now.wMinute % 100u,
                now.wSecond % 100u);
}

// A fill the trade list had no room for: in red in the trade pane and in the log.
void ReportFillNoMemory() {
  SetTradeNotice("内存不足，部分成交未能保存，程序可能无法正常运行。", trade_results::kRed);
  GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分成交未能保存");
}

}  // namespace

// ---- Order records ----------------------------------------------------------------------------

void MergeOrderCopy(CKorlanOrderField* target, const CKorlanOrderField& source) {
  MergeOrderRecord(target, &source);
  target->volumeLeft = 0;
}

CKorlanOrderField* FindStoredOrder(const char* orderNo) {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i)
    if (SameCode(orders.GetData()[i].orderNo, orderNo)) return &orders.GetData()[i];
  return nullptr;
}

int CompareOrderSysId(const CKorlanOrderField& a, const CKorlanOrderField& b) {
  if (RadizMode) return std::strncmp(a.orderNo, b.orderNo, sizeof a.orderNo);
  const long long x = std::strtoll(a.orderNo, nullptr, 10), y = std::strtoll(b.orderNo, nullptr, 10);
  return x < y ? -1 : x > y ? 1 : 0;
}

void LookupOrderById(const char* orderNo, char* out) {
  if (const CKorlanOrderField* o = FindStoredOrder(orderNo)) std::memcpy(out, o->sysOrderNo, 32);
}

void ReadOrderTime(const char* orderNo, char* out) {
  out[0] = 0;
  const std::string ini = InvestorFile("ordrtime.ini");
  if (ini.empty()) return;
  GetPrivateProfileStringA("Insert", StripSpaces(orderNo), "", out, 9, ini.c_str());
}

void WriteOrderTime(const char* orderNo, const char* insertTime) {
  const std::string ini = InvestorFile("ordrtime.ini");
  const std::string key = StripSpaces(orderNo);
  if (ini.empty() || key.empty()) return;
  char value[9] = {};
  std::memcpy(value, insertTime, strnlen(insertTime, 8));
  WritePrivateProfileStringA("Insert", key.c_str(), value, ini.c_str());
}

bool MergeListedOrder(const CKorlanOrderField& listed) {
  CKorlanOrderField* s = FindStoredOrder(listed.orderNo);
  if (!s) return false;
  const bool storedLater =
      s->volumeTraded > listed.volumeTraded || (IsFinalStatus(s->status) && !IsFinalStatus(listed.status));
  if (!storedLater) MergeOrderCopy(s, listed);
  return true;
}

OrderUpdateOutcome MergeOrderUpdate(CKorlanOrderField* u) {
  OrderUpdateOutcome out;
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  CKorlanOrderField* stored = FindStoredOrder(u->orderNo);
  if (u->volume != 0) {
    // A status update older than what is stored takes the stored state.
    if (const CKorlanOrderField* s = stored) {
      if (s->volumeTraded > u->volumeTraded || (IsFinalStatus(s->status) && !IsFinalStatus(u->status)))
        MergeOrderCopy(u, *s);
    }
  } else {
    out.fill = true;
    CKorlanTradeField full;
    TradeFromFillNotice(*u, &full);
    if (CKorlanOrderField* s = stored) {
      // Volumes of the server, summed wide: no sum of theirs overflows.
      const auto lots = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      };
      const int64_t r = int64_t{s->volume} - s->volumeTraded;
      const int64_t n = int64_t{u->volumeLeft} + u->volumeTraded;
      if (r < n) {
        MergeOrderCopy(u, *s);
      } else {
        s->status = u->status;
        s->submitStatus = u->submitStatus;
        std::memcpy(s->statusText, u->statusText, sizeof s->statusText);
        std::memcpy(s->sysOrderNo, u->sysOrderNo, sizeof s->sysOrderNo);
        if (n < r) s->volumeTraded = lots(int64_t{s->volume} - u->volumeLeft);
        else s->volumeTraded = lots(int64_t{s->volumeTraded} + u->volumeTraded);
        s->volumeLeft = 0;
        MergeOrderCopy(u, *s);
      }
    }
    Trade_Lite trade{};
    CopyTradeRecord(&trade, &full);
    if (!AddFill(trade)) ReportFillNoMemory();
    // The stops the fill reached may have touched the lists: the stored order is found again.
    stored = FindStoredOrder(u->orderNo);
  }
  StoreInsertTime(u);
  if (CKorlanOrderField* s = stored) {
    MergeOrderCopy(s, *u);
    s->auxValue1 = 0;  // the submit stamp
    *u = *s;
    out.index = static_cast<int>(s - orders.GetData());
    GetOrderTaskRunner().OnTaskOrderStatus(*s);
  } else if (u->volumeTraded >= 0) {
    CKorlanOrderField n{};
    MergeOrderCopy(&n, *u);
    if (n.status == '3' && n.submitStatus == '0') {
      const DWORD tick = GetTickCount();
      n.auxValue1 = tick ? static_cast<int32_t>(tick) : 1;
    }
    // A price of 0 is a market order, whatever type the server gave it.
    if (u->price == 0 && u->priceType == '2') n.priceType = '1';
    const int at = orders.Add(n);
    if (at < 0) {
      out.noMemory = true;
      GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分委托未能保存");
    } else {
      out.index = at;
      out.added = true;
      GetOrderTaskRunner().OnTaskOrderStatus(orders.GetData()[at]);
    }
  } else {
    return out;
  }
  UpdateFrozenVolume(*u);
  return out;
}

// ---- Trades -----------------------------------------------------------------------------------

char NormalisedTradeOffset(const char* code, char offset) {
  bool found = false;
  const bool today = offset == '3' && ExchangeTellsToday(code, &found);
  return ListedTradeOffset(offset, found, today);
}

bool AddFill(const Trade_Lite& fill) {
  if (fill.volume <= 0) return true;
  ResetMaxVolumeTexts();
  const TradingParams& params = GetTradingParams();
  if (params.PlayDealSound && !params.DealSound.empty())
    PlaySoundA(params.DealSound.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
  Trade_Lite t = fill;
  t.offsetFlag = NormalisedTradeOffset(t.code, t.offsetFlag);
  EArray<Trade_Lite>& trades = GetTradeLists().trades;
  const int at = trades.Add(t);
  if (at < 0) return false;
  AddTradeRow(at);
  OnTradeFilled(trades.GetData()[at]);
  NoteOrderEntryFundsChanged();
  return true;
}

// ---- Positions --------------------------------------------------------------------------------

int ListedPositionParts(const orvo::TradeApiPosition& record, InvestorPosition_Lite parts[2]) {
  InvestorPosition_Lite p(record);
  p.pricesStale = 0;
  p.margin = record.margin;
  const CContractInfo* c = FindContractInfo(p.code);
  ApplyPositionPriceMode(&p, record.priceMode, c);
  bool found = false;
  const bool split = (p.direction == '2' || p.direction == '3') && c && ExchangeTellsToday(p.code, &found);
  int t = 0;
  double a = 0;
  if (split) {
    SumPositionTrades(p.code, p.direction, p.hedgeFlag, 1, p.volume, &t, &a);
    InvestorPosition_Lite today = p;
    today.positionDate = 2;
    today.volume = t;
    today.openAvgPrice = today.holdAvgPrice = today.openAvgPrice2 = today.holdAvgPrice2 = a;
    const int32_t v = p.volume - t;
    p.positionDate = 1;
    p.volume = v;
    p.openAvgPrice = v > 0 ? ((v + t) * p.openAvgPrice - t * a) / v : 0;
    p.holdAvgPrice = v > 0 ? ((v + t) * p.holdAvgPrice - t * a) / v : 0;
    p.openAvgPrice2 = p.openAvgPrice;
    p.holdAvgPrice2 = p.holdAvgPrice;
    // The server reports one margin for the whole holding; each part shows its share by lots.
    if (v + t > 0 && record.margin != orvo::kMarginUnknown) {
      today.margin = record.margin * t / (v + t);
      p.margin = record.margin - today.margin;
    }
    int n = 0;
    if (v > 0) parts[n++] = p;
    if (t > 0) parts[n++] = today;
    return n;
  }
  SumPositionTrades(p.code, p.direction, p.hedgeFlag, 0, p.volume, &t, &a);
  if (t < p.volume) {
    p.openAvgPrice2 = (p.openAvgPrice * p.volume - t * a) / (p.volume - t);
    p.holdAvgPrice2 = (p.holdAvgPrice * p.volume - t * a) / (p.volume - t);
  } else {
    p.openAvgPrice2 = p.openAvgPrice;
    p.holdAvgPrice2 = p.holdAvgPrice;
  }
  parts[0] = p;
  return 1;
}

bool AppendListedPosition(const orvo::TradeApiPosition& record, bool* split) {
  InvestorPosition_Lite parts[2];
  const int n = ListedPositionParts(record, parts);
  *split = n > 0 && parts[0].positionDate != 0;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < n; ++i)
    if (positions.Add(parts[i]) < 0) return false;
  return true;
}

void OnPositionUpdate(const orvo::TradeApiPosition& r) {
  char code[33] = {};
  std::memcpy(code, r.code, 32);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  auto same = [&](const InvestorPosition_Lite& q) {
    return q.direction == r.direction && q.hedgeFlag == r.hedgeFlag && SameCode(q.code, code);
  };
  int64_t sum = 0;
  for (int i = 0; i < positions.GetCount(); ++i) {
    InvestorPosition_Lite& q = positions.GetData()[i];
    if (!same(q)) continue;
    sum += q.volume;
    q.plFactor = r.plFactor;
  }
  // Every trade system's margin is shown, shared between the parts by their lots, even when
  // the listed volume is behind the server's.
  for (int i = 0; i < positions.GetCount(); ++i) {
    InvestorPosition_Lite& q = positions.GetData()[i];
    if (!same(q)) continue;
    q.margin = sum > 0 && r.margin != orvo::kMarginUnknown ? r.margin * q.volume / static_cast<double>(sum) : r.margin;
    RewritePositionMargin(i);
  }
  if (sum != r.volume || !FindContractInfo(code)) return;
  InvestorPosition_Lite parts[2];
  const int n = ListedPositionParts(r, parts);
  for (int k = 0; k < n; ++k) {
    const InvestorPosition_Lite& part = parts[k];
    for (int i = 0; i < positions.GetCount(); ++i) {
      InvestorPosition_Lite& q = positions.GetData()[i];
      if (!same(q) || q.positionDate != part.positionDate) continue;
      if (part.positionDate != 2) {
        q.openAvgPrice = part.openAvgPrice;
        q.holdAvgPrice = part.holdAvgPrice;
        q.openAvgPrice2 = part.openAvgPrice2;
        q.holdAvgPrice2 = part.holdAvgPrice2;
        q.pricesStale = 0;
        RewritePositionRow(i, true);
      } else {
        // Today's part keeps its own prices; only its profit follows the quote.
        RewritePositionRow(i, false);
      }
      break;
    }
  }
}

// ---- Frozen volumes ---------------------------------------------------------------------------

char FreezingOffset(const CKorlanOrderField& o) {
  switch (o.offsetFlag) {
    case '2': case '4': return '1';
    case '3': {
      bool found = false;
      return ExchangeTellsToday(o.code, &found) ? '3' : '1';
    }
    default: return o.offsetFlag;
  }
}

void RecalcFrozenVolumes() {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) positions.GetData()[i].frozenVolume = 0;
  // Each key once: the first position of it recomputes all of its parts.
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) {
      const InvestorPosition_Lite& q = positions.GetData()[j];
      seen = q.direction == p.direction && q.hedgeFlag == p.hedgeFlag && SameCode(q.code, p.code);
    }
    if (!seen) FreezeKey(p.code, p.hedgeFlag, p.direction);
  }
  for (int i = 0; i < positions.GetCount(); ++i) ShowAvailable(i);
}

void UpdateFrozenVolume(const CKorlanOrderField& o) {
  const char offset = FreezingOffset(o);
  if (offset != '1' && offset != '3' && offset != '5' && offset != '6' && offset != '7') return;
  char code[33] = {};
  std::memcpy(code, o.code, 32);
  const char direction = ClosingPositionOf(o.direction);
  FreezeKey(code, o.hedgeFlag, direction);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (p.direction == direction && p.hedgeFlag == o.hedgeFlag && SameCode(p.code, code)) ShowAvailable(i);
  }
  ShowOrderEntryVolumes();
}

int32_t AvailableVolume(const InvestorPosition_Lite& p) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.volume} - p.frozenVolume, 0, std::max(0, p.volume)));
}

// ---- The results ------------------------------------------------------------------------------

namespace trade_results {

Trade_Lite TradeOfBlock(const ResultBlock& block) {
  CKorlanTradeField full{};
  Trade_Lite t{};
  if (TradeSystemPostsTerminalLayouts(TradeSystemShortName)) {
    std::memcpy(&full, block.Text(), sizeof full);
    CopyTradeRecord(&t, &full);
    if (RadizMode) t.closeProfit = full.closeProfit;
    return t;
  }
  const auto* b = block.As<orvo::TradeApiTradeBlock>();
  ConvertApiTrade(b->trade, &full);
  CopyTradeRecord(&t, &full);
  if (IsQent()) {
    t.closeProfit = b->closeProfit;
    t.commission = b->commission;
  }
  return t;
}

void OnOrderRefused(Result& r) {
  if (!r.failed) return;
  if (r.block.Empty()) {
    TellFromHandler("系统内存不足。", "错误", MB_TOPMOST | MB_ICONERROR);
    return;
  }
  std::string text(r.block.Text(), strnlen(r.block.Text(), orvo::kResultBlockSize));
  r.block.GiveBack();
  const size_t cut = text.find("Server message:");
  if (cut != std::string::npos) text.resize(cut);
  GetTradeLogBook().TradeLogs(kLogOrderResult, "1||", text.c_str());
  for (const char* word : {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量", "超过可平数量"}) {
    if (text.find(word) == std::string::npos) continue;
    text += "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n"
            "2. 对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n"
            "3. 登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
    break;
  }
  TellFromHandler(text.c_str(), "错误", MB_TOPMOST | MB_ICONWARNING, [] { GetTradePanelFocus().RefocusTradePanel(); });
}

void OnCancelRefused(Result& r) {
  if (!r.failed) return;
  const auto* b = r.block.Empty() ? nullptr : r.block.As<orvo::TradeApiCancelError>();
  if (b && GetOrderTaskRunner().OnTaskCancelResult(b)) return;
  // The record names the order and carries the server's reason.
  std::string message;
  if (b) {
    message.assign(b->reason, strnlen(b->reason, sizeof b->reason));
    const std::string data = std::string(b->orderNo, strnlen(b->orderNo, sizeof b->orderNo)) + "|" + message;
    GetTradeLogBook().TradeLogs(kLogCancelFailure, "1|", data.c_str());
  } else {
    GetTradeLogBook().TradeLogs(kLogCancelFailure, "1|", "系统内存不足");
  }
  r.block.GiveBack();
  TellFromHandler(b ? message.c_str() : "撤单出错，系统内存不足。", "错误", MB_TOPMOST | MB_ICONERROR,
                  [] { GetTradePanelFocus().RefocusTradePanel(); });
}

void OnOrderUpdate(Result& r) {
  if (r.block.Empty()) {
    GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分委托未能保存");
    return;
  }
  CKorlanOrderField u{};
  if (TradeSystemPostsTerminalLayouts(TradeSystemShortName))
    std::memcpy(&u, r.block.Text(), sizeof u);
  else
    ConvertApiOrder(*r.block.As<orvo::TradeApiOrder>(), &u);
  r.block.GiveBack();
  const OrderUpdateOutcome out = MergeOrderUpdate(&u);
  if (out.added) {
    if (HasOpenTriggerOrders()) {
      SortOrderList();
      OnOrderRadioClick();
    } else {
      InsertOrderRow(out.index);
    }
  } else if (out.index >= 0) {
    RefreshOrderRow(out.index);
  }
  GetTradePanelSurface().PostTradeUpdate();
}

void OnFillResult(Result& r) {
  if (r.block.Empty()) {
    ReportFillNoMemory();
    return;
  }
  const Trade_Lite t = TradeOfBlock(r.block);
  r.block.GiveBack();
  if (t.volume > 0 && !AddFill(t)) ReportFillNoMemory();
  GetTradePanelSurface().PostTradeUpdate();
}

void OnSinglePosition(Result& r) {
  if (r.failed || r.block.Empty()) return;
  const orvo::TradeApiPosition record = *r.block.As<orvo::TradeApiPosition>();
  r.block.GiveBack();
  if (record.volume > 0) OnPositionUpdate(record);
}

}  // namespace trade_results
