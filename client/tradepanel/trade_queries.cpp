#include "client/tradepanel/trade_queries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <strings.h>

#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/market/market_lookup.h"
#include "client/foundation/packed_time.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_order_form.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

uint32_t LastManualQueryTick = 0;

uint32_t QueryTickNow() {
  const uint32_t now = static_cast<uint32_t>(GetTickCount());
  return now == 0 ? 1 : now;
}

bool AcceptQueryAt(uint32_t now, uint32_t* last, int intervalMs) {
  if (*last != 0 && now - *last < static_cast<uint32_t>(intervalMs < 0 ? 0 : intervalMs)) return false;
  *last = now;
  return true;
}

bool AcceptManualQuery() {
  return AcceptQueryAt(QueryTickNow(), &LastManualQueryTick, GetTradePanelState().queryIntervalMs);
}

unsigned QueryIntervalSeconds() {
  const int ms = GetTradePanelState().queryIntervalMs;
  return ms > 0 ? static_cast<unsigned>(ms / 1000) : 0;
}

uint32_t LastVolumeQueryTick = 0;
char LastVolumeQueryCode[32] = {};

bool AcceptVolumeQuery(const char* code) {
  const uint32_t now = QueryTickNow();
  uint32_t last = strncasecmp(code, LastVolumeQueryCode, sizeof LastVolumeQueryCode - 1) == 0 ? LastVolumeQueryTick : 0;
  if (!AcceptQueryAt(now, &last, GetTradePanelState().queryIntervalMs)) return false;
  LastVolumeQueryTick = last;
  std::snprintf(LastVolumeQueryCode, sizeof LastVolumeQueryCode, "%.31s", code);
  return true;
}

void ClearManualQueryTime() { LastManualQueryTick = 0; }

namespace {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr int32_t kNoQuoteValue = static_cast<int32_t>(0x80000000u);

void TellKbd(const char* text) {
  MessageBoxA(GetTradePanelSurface().MainWindow(), text, "提示", MB_TOPMOST | MB_ICONWARNING);
}

}  // namespace

double MaxVolumeQueryPrice(const CContractInfo& c, bool market, const char* priceText, bool buy, bool* known) {
  *known = true;
  if (market) return 0;
  const double typed = std::atof(priceText ? priceText : "");
  if (typed > 0.0001) return typed;
  const STKINFO* info = GetStkInfo(c.stk);
  const REALDATA* quote = info ? QuoteOfInstrument(c.stk) : nullptr;
  if (!info || !quote) {
    *known = false;
    return 0;
  }
  int32_t raw = 0;
  switch (PriceWordIndex(priceText)) {
    case kWordCounter: raw = buy ? quote->ask[0].price : quote->bid[0].price; break;
    case kWordQueue: raw = buy ? quote->bid[0].price : quote->ask[0].price; break;
    case kWordLast: raw = quote->last; break;
    case kWordUpper: raw = quote->upperLimit; break;
    case kWordLower: raw = quote->lowerLimit; break;
    default: break;
  }
  if (raw == kNoQuoteValue) raw = 0;
  if (raw == 0 && GetOrderEntryOptions().useLastClose) raw = quote->prevClose;
  if (raw == kNoQuoteValue || raw <= 0 || info->priceDivisor == 0) return 0;
  return raw / static_cast<double>(info->priceDivisor);
}

namespace {
std::deque<bool> g_volumeAsks;     // true: the trader's
bool g_answeringForTrader = false;  // a query asked while the trader's answer is handled
}  // namespace

void NoteVolumeQuery(bool byTrader) { g_volumeAsks.push_back(byTrader || g_answeringForTrader); }

bool TakeVolumeAnswerForTrader() {
  if (g_volumeAsks.empty()) return true;
  const bool byTrader = g_volumeAsks.front();
  g_volumeAsks.pop_front();
  return byTrader;
}

void ForgetVolumeQueries() { g_volumeAsks.clear(); }

VolumeAnswerScope::VolumeAnswerScope(bool byTrader) : saved(g_answeringForTrader) { g_answeringForTrader = byTrader; }
VolumeAnswerScope::~VolumeAnswerScope() { g_answeringForTrader = saved; }

void QueryMaxOrderVolume(bool bySender, char direction) {
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  if (p && !p->XPButton1026->Enabled()) return;
  const bool standard = OrderEntryMode == 0 && p, keyboard = OrderEntryMode == 1 && k;
  std::string code;
  bool asks = false;
  if (standard) {
    code = p->ContractText();
    asks = p->OffsetText() == MapOffsetWord("订立") && !code.empty();
  } else if (keyboard) {
    code = k->ContractText();
    asks = !code.empty();
  }
  // The RADIZ library takes an empty request as its cue to report the volumes itself.
  auto askEmpty = [] {
    if (g_TradeApi.QueryMaxOrderVolume) g_TradeApi.QueryMaxOrderVolume("", "", 0, 0, 0, 0);
  };
  if (!asks) {
    if (RadizMode && (standard || keyboard)) askEmpty();
    return;
  }
  if (bySender && !AcceptVolumeQuery(code.c_str())) {
    char text[128];
    if (standard) {
      std::snprintf(text, sizeof text, "两次查询之间应间隔 %u 秒。", QueryIntervalSeconds());
      p->SetLine(text, kRed);
    } else {
      std::snprintf(text, sizeof text, "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。  ", QueryIntervalSeconds());
      TellKbd(text);
      GetTradePanelFocus().RefocusTradePanel();
    }
    return;
  }
  const CContractInfo* c = FindContractInfo(code.c_str());
  double price = 0;
  if (c) {
    bool known = true;
    price = standard ? MaxVolumeQueryPrice(*c, p->Market(), p->XPEdit1002->Text().c_str(), direction == '0', &known)
                     : MaxVolumeQueryPrice(*c, k->Market(), k->XPEdit2->Text().c_str(), direction == '0', &known);
    if (!known) return;
    const bool market = standard ? p->Market() : k->Market();
    if (!market && !(price > 0)) {
      // Asked on its own (a contract just entered, the sell side after the buy answer), a
      // missing quote is no error of the user's: nothing is asked and nothing said.
      if (!bySender) return;
      if (standard) {
        p->SetLine("请填入正确的价格。", kRed);
      } else {
        TellKbd("请填入正确的价格。  ");
        // The panel's click puts the focus back into the price.
        k->Panel12->Tag = reinterpret_cast<intptr_t>(k->XPEdit2->Handle());
        GetTradePanelFocus().RefocusTradePanel();
      }
      return;
    }
  }
  if (RadizMode) return askEmpty();
  if (!c || !g_TradeApi.QueryMaxOrderVolume) return;
  const int rc = g_TradeApi.QueryMaxOrderVolume(c->code, c->exchange, price, direction, '0',
                                                GetTradePanelOptions().HedgeFlagChar);
  if (rc == 0) NoteVolumeQuery(bySender);
  char text[96];
  if (standard) {
    if (rc != 0) {
      std::snprintf(text, sizeof text, "查询可开数量失败 (%i) ", rc);
      p->SetLine(text, kRed);
    } else if (direction == '0') {
      if (p->XPButton1026->Enabled()) {
        p->SetLine("正在查询可开数量...", kBlue);
      } else {
        p->Label1005->SetCaption("");
        p->Label1005->SetVisible(false);
      }
    }
  } else if (rc != 0) {
    std::snprintf(text, sizeof text, "查询可开数量失败(%i)。  ", rc);
    TellKbd(text);
    GetTradePanelFocus().RefocusTradePanel();
  }
}

std::function<void()> ShowDisclaimer;
std::function<void(const char* caption)> ShowTradeAdvert;

void Label27Click() {
  char advert[256] = {};
  GetPrivateProfileStringA("UserInfo", "TradeAD", "", advert, sizeof advert, "..\\cfg\\usersetting.ini");
  // At most 31 bytes, never half a GBK character.
  size_t n = 0;
  while (advert[n] && n < 31) {
    const size_t width = static_cast<unsigned char>(advert[n]) >= 0x81 && advert[n + 1] ? 2 : 1;
    if (n + width > 31) break;
    n += width;
  }
  advert[n] = 0;
  if (advert[0] == 0) {
    if (ShowDisclaimer) ShowDisclaimer();
  } else if (ShowTradeAdvert) {
    ShowTradeAdvert(advert);
  }
}

namespace {

void ClearView(TXPListView* view) {
  if (view) view->Items()->Clear();
}

void Warn(const char* text) {
  MessageBoxA(GetTradePanelSurface().MainWindow(), text, "提示", MB_TOPMOST | MB_ICONWARNING);
  GetTradePanelFocus().RefocusOrderEntry();
}

}  // namespace

void XPButton4Click(bool byUser) {
  TradePanelState& st = GetTradePanelState();
  // An open stop dialog edits a position the reload takes away: it is asked to close.
  for (int i = 0; Screen && i < Screen->FormCount(); ++i)
    if (auto* dialog = dynamic_cast<TSetStopOrderDlg*>(Screen->Forms(i)))
      if (dialog->HandleAllocated()) PostMessageA(dialog->Handle(), WM_CLOSE, 0, 0);
  if (byUser) {
    if (!AcceptManualQuery()) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。\n\n"
                    "刷新当日委托、当日成交和持仓，查询资金、结算单、持仓明细、历史成交、交易统计和出入金等均受此时间间隔限制。\n"
                    "当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，更不必频繁刷新。  ",
                    QueryIntervalSeconds());
      Warn(text);
      return;
    }
    // The interval starts again all the same: a user pressing on is slowed down.
    if (st.markers.refreshChain == 1) {
      Warn("前次查询尚未完成，请稍后重试。\n\n建议：当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，更不必频繁刷新。  ");
      return;
    }
    // Trades and positions are cleared only as their own queries go out: a failed order query
    // leaves them as they are.
    st.markers.refreshChain = 1;
  }
  ClearView(OrderListView());
  GetTradePanelSurface().RefreshOrders();
}

void XPButton20Click(bool byUser) {
  if (byUser) return XPButton4Click(true);
  ClearView(TradeListView());
  GetTradePanelSurface().RefreshTrades();
}

void OnPositionRefreshClick(bool byUser) {
  if (byUser) return XPButton4Click(true);
  ClearView(PositionListView3());
  GetTradePanelSurface().RefreshPositions();
}

std::string DateDaysBefore(const char* date, int days) {
  if (!date || std::strlen(date) < 8) return "";
  for (int i = 0; i < 8; ++i)
    if (date[i] < '0' || date[i] > '9') return "";
  const int value = std::atoi(std::string(date, 8).c_str());
  PackedTime t = MakePackedTime(value / 10000, value / 100 % 100, value % 100);
  if (!IsPackedTimeValid(t)) return "";
  for (int i = 0; i < days; ++i) DecPackedTimeDay(t);
  char text[16];
  std::snprintf(text, sizeof text, "%u%02u%02u", static_cast<unsigned>(PackedYear(t)),
                static_cast<unsigned>(PackedMonth(t)), static_cast<unsigned>(PackedDay(t)));
  return text;
}
