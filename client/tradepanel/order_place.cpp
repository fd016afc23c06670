#include "client/tradepanel/order_place.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_up_down.h"
#include "client/market/market_lookup.h"
#include "client/trade/fill_handling.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_calls.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/order_entry.h"
#include "client/controls/xp_tree_view.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"
#include "tradelib/trade_api.h"

char OrderMessageBuffer[1024];
char SelectedTicketDate[32];
char SelectedTicketNo[32];

namespace {

constexpr const char* kManual = "手工下单";

// The order's boxes stand over the main form, where the trader looks, not on the screen's centre.
HWND BoxOwner() { return GetTradePanelSurface().MainWindow(); }

bool HoldsAny(const char* text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (std::strstr(text, w)) return true;
  return false;
}

// The price edit gets the focus back through the panel's click after a price error.
void RefocusPrice(TStdOrderPanel* p) {
  p->Panel1012->Tag = reinterpret_cast<intptr_t>(p->XPEdit1002->Handle());
  p->PanelClick();
}

bool KeepOpenTriggerOrder(const CContractInfo& c, bool buy, char offset, char hedge, double price, int volume) {
  CKorlanOrderField o = {};
  std::snprintf(o.exchange, sizeof o.exchange, "%s", c.exchange);
  std::snprintf(o.code, sizeof o.code, "%s", c.code);
  std::snprintf(o.statusText, sizeof o.statusText, "%s", "开盘后自动申报");
  std::snprintf(o.orderNo, sizeof o.orderNo, "%u", NextOpenTriggerOrderNo());
  o.direction = buy ? '0' : '1';
  o.offsetFlag = offset;
  o.hedgeFlag = hedge;
  o.submitStatus = '0';
  o.status = 'p';
  o.price = price;
  o.priceType = price != 0 ? '2' : '1';
  o.volume = volume;
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::snprintf(o.insertTime, sizeof o.insertTime, "%02u:%02u:%02u", now.wHour % 100u, now.wMinute % 100u,
                now.wSecond % 100u);
  TradeLogBook& log = GetTradeLogBook();
  if (GetTradeLists().orders.Add(o) < 0) {
    log.TradeLog(kLogRemark, "2|内存不足，添加开盘触发单失败");
    MessageBoxA(BoxOwner(), "内存不足，保存委托失败。  ", "错误", MB_TOPMOST | MB_ICONERROR);
    return false;
  }
  char text[256];
  std::snprintf(text, sizeof text, "0|手动|%s|%s|%.3f|%c|%c|%c|%i", o.orderNo, o.code, price, o.direction,
                o.offsetFlag, o.hedgeFlag, volume);
  log.TradeLog(kLogOpenTriggerOrders, text);
  SortOrderList();
  SaveOpenTriggerOrders();
  OnOrderRadioClick();
  return true;
}

// The platform has no synthesised mouse input, so the click on the layout's click target runs
// what that click would: its panel's focus choice.
void ClickEntryTarget() {
  if (OrderEntryMode == 0) {
    TStdOrderPanel* p = GetStdOrderPanel();
    if (p && p->Panel1012->Showing()) p->PanelClick();
  } else if (OrderEntryMode == 1) {
    TKbdOrderPanel* k = GetKbdOrderPanel();
    // The grid's top-right corner lies beside its buttons.
    if (k && k->OwnerDrawPanel1->Showing()) k->GridClick();
  } else if (OrderEntryMode == kEntryQuick) {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    if (q && q->PanelF24->Showing()) q->PanelClick();
  }
}

// The focus returns of the order entry.
class OrderEntryFocus : public TradePanelFocus {
 public:
  void RefocusOrderEntry() override {
    if (OrderEntryMode != 0 && OrderEntryMode != 1) return;
    if (GetTradePanelState().entryCollapsed) return;
    ClickEntryTarget();
  }
  void RefocusTradePanel() override {
    if (OrderEntryMode != 0 && OrderEntryMode != 1) return;
    const TradePanelState& st = GetTradePanelState();
    if (st.page >= 12 && st.page <= 15 && !st.entryCollapsed) {
      ClickEntryTarget();
      return;
    }
    // Off the trading pages the navigation takes the focus: the tree beside the docked panel,
    // the tab strip of the floating one.
    TTradeLoginPage* page = GetTradeLoginPage();
    TWinControl* panel = page && page->Panel11 ? page->Panel11->Parent() : nullptr;
    TWinControl* target = nullptr;
    if (panel && panel->Align() == alBottom)
      target = page->XPTreeView1;
    else if (FloatingTabStrip)
      target = FloatingTabStrip();
    if (target && target->CanFocus()) target->SetFocus();
  }

};
OrderEntryFocus g_entryFocus;

bool TradePanelShowing() {
  if (OrderEntryMode == kEntryQuick) {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    return q && q->PanelF22->Showing();
  }
  if (OrderEntryMode == 1) {
    TKbdOrderPanel* k = GetKbdOrderPanel();
    return k && k->Panel12->Showing();
  }
  TStdOrderPanel* p = GetStdOrderPanel();
  return p && p->Panel1012->Showing();
}

}  // namespace

std::function<TWinControl*()> FloatingTabStrip;

void InstallOrderEntryFocus() { SetTradePanelFocus(&g_entryFocus); }
void RemoveOrderEntryFocus() {
  if (&GetTradePanelFocus() == &g_entryFocus) SetTradePanelFocus(nullptr);
}

namespace {

// The controls of the layout in use that an order is read from.
struct EntryInputs {
  CContractInfo* contract = nullptr;
  bool market = false;
  std::string price;
  TWinControl* quantity = nullptr;
  TUpDown* spinner = nullptr;
  std::function<void()> refocusPrice;
  std::function<void()> expressWarning;
  bool automaticOpen = false;
};

bool ActiveInputs(EntryInputs* in) {
  if (OrderEntryMode == kEntryQuick) {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    if (!q) return false;
    in->contract = q->Contract();
    in->price = q->XPPriceEditF7->Text().c_str();
    in->quantity = q->XPEditF19;
    in->spinner = q->XPUpDownF13;
    in->refocusPrice = [q] {
      q->PanelF24->Tag = reinterpret_cast<intptr_t>(q->XPPriceEditF7->Handle());
      q->PanelClick();
    };
    in->expressWarning = [] {};
    return true;
  }
  if (OrderEntryMode == 1) {
    TKbdOrderPanel* k = GetKbdOrderPanel();
    if (!k) return false;
    in->contract = k->Contract();
    in->market = k->Market();
    in->price = k->XPEdit2->Text().c_str();
    in->quantity = k->XPEdit1;
    in->spinner = k->UpDown1;
    in->refocusPrice = [k] {
      // The panel's click takes the tag back as it focuses the edit.
      k->Panel12->Tag = reinterpret_cast<intptr_t>(k->XPEdit2->Handle());
      k->PanelClick();
    };
    in->expressWarning = [] {};
    return true;
  }
  TStdOrderPanel* p = GetStdOrderPanel();
  if (!p) return false;
  in->contract = p->Contract();
  in->market = p->Market();
  in->price = p->XPEdit1002->Text().c_str();
  in->quantity = p->XPEdit1001;
  in->spinner = p->UpDown1001;
  in->refocusPrice = [p] { RefocusPrice(p); };
  in->expressWarning = [p] { p->ShowExpressWarning(); };
  in->automaticOpen = OrderEntryMode == 0 && p->XPCheckBox2->Checked() && p->OffsetText() == MapOffsetWord("订立");
  return true;
}

}  // namespace

namespace {
bool ManualOrderReturned(const OrderCallResult& r, const CContractInfo& c, bool buy, char offset, char hedge,
                         double sentPrice, int volume, const OrderEntryOptions& options);
}  // namespace

void TellOrderCallWaiting() {
  GetTradeLogBook().TradeLog(kLogRemark, "0|前一委托尚未返回，本次未下单");
  GetTradePanelSurface().SetListNotice(kOrderCallWaitingText, 0x0000FF);
}

bool SecondPressOfDoubleClick(TObject* sender, bool sendsWithoutAsking) {
  auto* button = dynamic_cast<TXPButton*>(sender);
  if (!sendsWithoutAsking || !button || !button->ClickOfDoubleClick()) return false;
  GetTradeLogBook().TradeLog(kLogRemark, "0|双击的第二次按下，不另下单");
  return true;
}

bool SecondPressOfDoubleClick(TObject* sender) {
  return SecondPressOfDoubleClick(sender, GetOrderEntryOptions().expressOrder);
}

bool PlaceManualOrder(bool buy, char offset, int volumeOverride, std::function<void(bool placed)> then) {
  // The panel decides one order at a time: a click while the last one's call is out (the second
  // click of a double-click, a key pressed meanwhile) is no new decision.
  if (OrderCallsPending()) {
    TellOrderCallWaiting();
    return false;
  }
  EntryInputs in;
  if (!ActiveInputs(&in)) return false;
  // A press that sends nothing says why: the entry may have lost its contract to another view.
  if (!in.contract) {
    GetTradeLogBook().TradeLog(kLogRemark, "0|未指定可交易的商品，本次未下单");
    MessageBoxA(BoxOwner(), "未指定可交易的商品，委托未发出。请在“合约”中选择要交易的商品。  ", "下单出错",
                MB_TOPMOST | MB_ICONWARNING);
    if (TradePanelShowing()) ClickEntryTarget();
    return false;
  }
  const CContractInfo c = *in.contract;
  const OrderEntryOptions& options = GetOrderEntryOptions();
  const STKINFO* info = c.stk.IsValid() ? GetStkInfo(c.stk) : nullptr;
  const bool market = in.market;
  const OrderPrice price = ResolveOrderPrice(market, in.price.c_str(), buy, c,
                                             c.stk.IsValid() ? QuoteOfInstrument(c.stk) : nullptr, info, options);
  if (!price.ok) {
    MessageBoxA(BoxOwner(), price.message.c_str(), "下单出错", MB_TOPMOST | MB_ICONWARNING);
    if (TradePanelShowing()) in.refocusPrice();
    return false;
  }
  in.expressWarning();

  int typed = std::atoi(in.quantity->Text().c_str());
  if (typed < in.spinner->Min()) typed = in.spinner->Min();
  if (typed <= in.spinner->Max()) in.spinner->SetPosition(typed);
  const int volume = volumeOverride != 0 ? volumeOverride : typed;
  const char hedge = GetTradePanelOptions().HedgeFlagChar;
  const char direction = buy ? '0' : '1';

  TradeLogBook& log = GetTradeLogBook();
  char text[512];
  std::snprintf(text, sizeof text, "%s|%c|%c|%c|%.3f|%i|手动", c.code, direction, offset, hedge, price.price, volume);
  log.TradeLog(kLogOrderSent, text);
  if (offset == '3' && !CheckCloseToday(c.exchange)) {
    std::snprintf(text, sizeof text, "0|市场%s无需使用转今，以转让代替", c.exchange);
    log.TradeLog(kLogRemark, text);
    offset = '1';
  }
  if (RadizMode && hedge == '2') {
    if (buy && offset == '0') {
      MessageBoxA(BoxOwner(), "仓单不能买开仓。", "下单出错", MB_TOPMOST | MB_ICONERROR);
      return false;
    }
    if (!buy && offset != '0') {
      MessageBoxA(BoxOwner(), "仓单不能卖平仓或卖平今。", "下单出错", MB_TOPMOST | MB_ICONERROR);
      return false;
    }
  }
  if (!options.expressOrder) {
    char question[256];
    if (market) {
      std::snprintf(question, sizeof question, "%s %s %s %i手 价格: 市价（任意价），确认吗？  ", c.code,
                    buy ? "买入" : "卖出", OffsetFlagName(offset), volume);
    } else {
      std::snprintf(question, sizeof question, "%s %s %s %i手 价格: %s，确认吗？  ", c.code, buy ? "买入" : "卖出",
                    OffsetFlagName(offset), volume, OrderPriceText(info, price.price).c_str());
    }
    const int answer = MessageBoxA(BoxOwner(), question, "确认", MB_TOPMOST | MB_ICONQUESTION | MB_YESNO);
    if (TradePanelShowing()) ClickEntryTarget();
    if (answer != IDYES) {
      log.TradeLog(kLogRemark, "0|用户放弃下单");
      return false;
    }
  }
  if (!g_TradeApi.OrderInsert) return false;

  OrderCallArgs call;
  call.code = c.code;
  call.market = c.exchange;
  call.price = price.price;
  call.volume = volume;
  call.direction = direction;
  call.offset = offset;
  call.hedge = hedge;
  call.priceType = price.price != 0 ? '2' : '1';
  call.message.assign(kOrderCallMessageSize - 1, '\0');
  if (!PositionsByVariety && !in.automaticOpen) {
    std::memcpy(call.message.data() + 4, SelectedTicketDate, sizeof SelectedTicketDate);
    std::memcpy(call.message.data() + 36, SelectedTicketNo, sizeof SelectedTicketNo);
  } else {
    std::memcpy(call.message.data(), kManual, std::strlen(kManual));
  }
  const double sentPrice = price.price;
  SendOrderCall(call, [c, buy, offset, hedge, sentPrice, volume, options, then](const OrderCallResult& r) {
    const bool placed = ManualOrderReturned(r, c, buy, offset, hedge, sentPrice, volume, options);
    if (then) then(placed);
  });
  return true;
}

namespace {

// What the manual order's call returned: logged, told, kept for the opening when the market is
// closed. True when the server took the order or it was kept.
bool ManualOrderReturned(const OrderCallResult& r, const CContractInfo& c, bool buy, char offset, char hedge,
                         double sentPrice, int volume, const OrderEntryOptions& options) {
  TradeLogBook& log = GetTradeLogBook();
  const int32_t rc = r.rc;
  std::memset(OrderMessageBuffer, 0, sizeof OrderMessageBuffer);
  std::memcpy(OrderMessageBuffer, r.buffer.data(), std::min(r.buffer.size(), sizeof OrderMessageBuffer - 1));
  if (rc == 0) {
    log.TradeLogs(kLogOrderResult, "0|", r.orderNo.c_str());
    return true;
  }
  if (char* cut = std::strstr(OrderMessageBuffer, "Server message:")) *cut = 0;
  log.TradeLogs(kLogOrderResult, "1||", OrderMessageBuffer);
  std::string message = OrderMessageBuffer;
  if (offset != '0' && HoldsAny(OrderMessageBuffer, {"过转让", "超过可转让数量", "超过可转今数量", "大于可转让数量",
                                                     "超过可平数量"}))
    message +=
        "\r\n\r\n\r\n解决方法：\r\n1. 如持仓数量显示不正确，请在持仓列表中点击鼠标右键，选择“刷新”；\r\n2. "
        "对于上海期货交易所商品，今仓请使用“转今”，昨仓请使用“转让”；\r\n3. "
        "登录交易时，电信用户请选择电信站点，联通用户请选择联通站点。";
  // An order whose fate is unknown, or that stands at the server, is never kept to be sent again.
  const bool mayStand = rc == orvo::kOrderStateUnknown || rc == orvo::kOrderUnmatched;
  bool kept = false;
  if (!mayStand && options.autopending1 != 2 &&
      HoldsAny(OrderMessageBuffer, {"未处于开盘状态", "不是交易时间", "交易状态是"})) {
    message += "\r\n\r\n是否将该委托保存，待开盘后自动发出？";
    if (options.autopending1 == 1 ||
        MessageBoxA(BoxOwner(), message.c_str(), "下单出错", MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) == IDYES)
      kept = KeepOpenTriggerOrder(c, buy, offset, hedge, sentPrice, volume);
  } else if (std::strcmp(OrderMessageBuffer, kManual) != 0) {
    MessageBoxA(BoxOwner(), message.c_str(), "错误", MB_TOPMOST | MB_ICONWARNING);
  }
  if (TradePanelShowing()) GetTradePanelFocus().RefocusTradePanel();
  return kept;
}

}  // namespace
