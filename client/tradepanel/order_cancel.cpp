#include "client/tradepanel/order_cancel.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<OrderActionButtons> g_buttons;

// The buttons' strip; the buttons go with it.
class TActionStrip : public TPanel {
 public:
  using TPanel::TPanel;
  ~TActionStrip() override {
    if (g_buttons && g_buttons->strip == this) g_buttons.reset();
  }
};

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The array indexes of the selected rows of the order list, first selected row first.
std::vector<int> SelectedOrderRows() {
  std::vector<int> rows;
  TXPListView* view = OrderListView();
  if (!view) return rows;
  for (TListItem* item = view->GetNextItem(nullptr, TItemStates() << isSelected); item;
       item = view->GetNextItem(item, TItemStates() << isSelected))
    rows.push_back(static_cast<int>(reinterpret_cast<intptr_t>(item->Data)));
  return rows;
}

bool InOrderArray(int index) { return index >= 0 && index < GetTradeLists().orders.GetCount(); }

void MarkOpenTriggerCancelled(CKorlanOrderField& order) { order.submitStatus = '1'; }

// Cancels one order of the array: an open-trigger order is marked, a cancellable order with a
// number is asked for (a refusal's number comes back through error); any other is skipped.
enum class CancelStep { kDone, kSkipped, kRefused };
CancelStep CancelOne(CKorlanOrderField& order, int* error) {
  if (order.status == 'p') {
    MarkOpenTriggerCancelled(order);
    return CancelStep::kDone;
  }
  if (!HasOrderNumber(order) || !IsOrderCancellable(order)) return CancelStep::kSkipped;
  *error = RequestManualCancel(order, "手动");
  return *error == 0 ? CancelStep::kDone : CancelStep::kRefused;
}

// The button of the standard layout an order of that direction is sent with again.
TWinControl* StdSendButton(TStdOrderPanel* p, char direction) {
  return direction == '0' ? static_cast<TWinControl*>(p->XPButton1032) : p->XPButton1033;
}

// The grid key of a direction and offset: 买订立 1, 卖转今 2, 卖转让 3, 卖订立 4, 买转今 5, 买转让 6.
int KbdKey(bool buy, char offset) {
  if (offset == '0') return buy ? 1 : 4;
  if (offset == '3') return buy ? 5 : 2;
  return buy ? 6 : 3;
}
// The quick-deal bar's button tag: 买订立 0, 卖订立 1, 买转今 2, 卖转今 3, 买转让 4, 卖转让 5.
int BarTag(bool buy, char offset) {
  const int pair = offset == '0' ? 0 : offset == '3' ? 2 : 4;
  return pair + (buy ? 0 : 1);
}

void ModifyInStandardLayout(TStdOrderPanel* p, const CKorlanOrderField& o) {
  std::vector<std::string> items;
  for (int i = 0; i < p->ComboBox1002->Items()->Count(); ++i) items.push_back(p->ComboBox1002->Items()->Strings(i).c_str());
  const char* word = OffsetFlagName('1');
  switch (o.offsetFlag) {
    case '0': word = MapOffsetWord("订立"); break;
    case '3': word = MapOffsetWord("转今"); break;
    case '6': word = "转今优先"; break;
    case '4': word = MapOffsetWord("转昨"); break;
    default: break;
  }
  const int item = FindOffsetItem(items, word);
  if (item >= 0) p->ComboBox1002->SetItemIndex(item);
  p->UpdateOrderButtons();
  p->SetContractText(Text(o.code, sizeof o.code).c_str());
  p->ComboBox1001Exit(false);
  p->SetQuantity(o.volume);
  char price[32];
  std::snprintf(price, sizeof price, "%g", o.price);
  p->SetPriceText(price);
  p->SetMarket(false);
  p->PriceKindChange();
  if (GetTradePanelState().entryCollapsed) return;
  if (p->XPEdit1002->CanFocus()) p->XPEdit1002->SetFocus();
  PointAtCentre(StdSendButton(p, o.direction));
}

void ModifyInKeyboardLayout(TKbdOrderPanel* k, const CKorlanOrderField& o) {
  k->SetContractText(Text(o.code, sizeof o.code).c_str());
  k->ComboBox1Exit(false);
  int volume = o.volume - o.volumeTraded;
  if (volume < 1) {
    const CContractInfo* c = FindContractInfo(Text(o.code, sizeof o.code).c_str());
    volume = c ? c->defVol : 1;
    if (volume > k->UpDown1->Max()) volume = k->UpDown1->Max();
    if (volume < k->UpDown1->Min()) volume = k->UpDown1->Min();
  }
  k->SetQuantity(volume);
  k->SetPriceText("");
  k->ComboBox5->SetItemIndex(0);
  k->PriceKindChange();
  if (GetTradePanelState().entryCollapsed) return;
  // The panel's click focuses the window its tag names.
  k->Panel12->Tag = reinterpret_cast<intptr_t>(k->XPEdit2->Handle());
  if (k->XPEdit2->CanFocus()) k->XPEdit2->SetFocus();
  PointAtCentre(k->GridButton[KbdKey(o.direction == '0', o.offsetFlag)]);
}

}  // namespace

bool HasOrderNumber(const CKorlanOrderField& order) { return order.sysOrderNo[0] != 0 || order.orderNo[0] != 0; }

int RequestManualCancel(const CKorlanOrderField& order, const char* logText) {
  char text[96];
  std::snprintf(text, sizeof text, "%s|%s", Text(order.orderNo, sizeof order.orderNo).c_str(), logText);
  GetTradeLogBook().TradeLog(kLogCancelRequest, text);
  // The trade API takes the terminal's order record for a cancel.
  const int error = g_TradeApi.OrderAction
                        ? g_TradeApi.OrderAction(reinterpret_cast<const orvo::TradeApiOrder*>(&order), "手工撤单")
                        : -1;
  if (error != 0) {
    std::snprintf(text, sizeof text, "1|%i", error);
    GetTradeLogBook().TradeLog(kLogCancelFailure, text);
  }
  return error;
}

bool ShowCancelRefusal(int error) {
  // Both pages that show the order list say so; elsewhere the log keeps it.
  const int page = GetTradePanelState().page;
  if (page != kPageTrading && page != 13) return false;
  char text[48];
  std::snprintf(text, sizeof text, "撤单出错 (%i) ", error);
  MessageBoxA(nullptr, text, "提示", MB_TOPMOST | MB_ICONERROR);
  return true;
}

void OnOrderCancelClick() {
  const std::vector<int> rows = SelectedOrderRows();
  if (rows.empty()) {
    MessageBoxA(nullptr, "请先选择需要撤单的委托。  ", "提示", MB_TOPMOST | MB_ICONINFORMATION);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  int done = 0, failed = 0;
  for (int index : rows) {
    if (!InOrderArray(index)) continue;
    int error = 0;
    switch (CancelOne(GetTradeLists().orders.GetData()[index], &error)) {
      case CancelStep::kDone: ++done; break;
      case CancelStep::kSkipped: ++failed; break;
      case CancelStep::kRefused:
        RemoveCancelledOpenTriggerOrders();
        if (ShowCancelRefusal(error)) GetTradePanelFocus().RefocusOrderEntry();
        return;
    }
  }
  RemoveCancelledOpenTriggerOrders();
  if (failed == 0) return;
  MessageBoxA(nullptr,
              done > 0 ? "部分委托撤单失败，委托号为空或处于不可撤状态。  " : "撤单失败，委托号为空或处于不可撤状态。  ",
              "失败", MB_TOPMOST | MB_ICONERROR);
  GetTradePanelFocus().RefocusTradePanel();
}

void OnOrderCancelAllClick() {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) {
    int error = 0;
    if (CancelOne(orders.GetData()[i], &error) != CancelStep::kRefused) continue;
    // The later orders stay as they are.
    RemoveCancelledOpenTriggerOrders();
    if (ShowCancelRefusal(error)) GetTradePanelFocus().RefocusOrderEntry();
    return;
  }
  RemoveCancelledOpenTriggerOrders();
}

void XPButton30Click() {
  const std::vector<int> rows = SelectedOrderRows();
  if (rows.empty()) {
    MessageBoxA(nullptr, "请先选择需要修改的委托。  ", "提示", MB_TOPMOST | MB_ICONINFORMATION);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  if (!InOrderArray(rows[0])) return;
  CKorlanOrderField& stored = GetTradeLists().orders.GetData()[rows[0]];
  if (stored.status != '0' && stored.status != '5') {
    if (stored.status == 'p') {
      MarkOpenTriggerCancelled(stored);
    } else {
      const char* question = !HasOrderNumber(stored) ? "需要修改的委托编号为空，无法撤单。是否继续修改？  "
                             : !IsOrderCancellable(stored) ? "需要修改的委托处于不可撤状态。是否继续修改？  "
                                                            : nullptr;
      if (question && MessageBoxA(nullptr, question, " 确认", MB_TOPMOST | MB_ICONWARNING | MB_YESNO) != IDYES) return;
      if (RequestManualCancel(stored, "手动改单") != 0 &&
          MessageBoxA(nullptr, "需要修改的委托撤单失败。是否继续修改？  ", " 确认",
                      MB_TOPMOST | MB_ICONERROR | MB_YESNO) != IDYES)
        return;
    }
  }
  // A copy: the removal of the marked open-trigger orders below moves the array.
  const CKorlanOrderField o = stored;
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  if (OrderEntryMode == kEntryStandard && p) ModifyInStandardLayout(p, o);
  if (OrderEntryMode == kEntryKeyboard && k) ModifyInKeyboardLayout(k, o);
  SyncQuickDealFromOrderEntry(true, true, true);
  TQuickDealBar* bar = GetQuickDealBar();
  if ((OrderEntryMode == kEntryStandard || OrderEntryMode == kEntryKeyboard) && GetTradePanelState().entryCollapsed &&
      bar && bar->PanelQuickDeal->Visible()) {
    if (bar->XPPriceEdit2->CanFocus()) bar->XPPriceEdit2->SetFocus();
    PointAtCentre(bar->Buttons[BarTag(o.direction == '0', o.offsetFlag)]);
  }
  RemoveCancelledOpenTriggerOrders();
}

void InstallOrderActionButtons(TWinControl* parent, int left, int top) {
  if (!parent) return;
  if (g_buttons) delete g_buttons->strip;
  g_buttons = std::make_unique<OrderActionButtons>();
  OrderActionButtons& b = *g_buttons;
  b.strip = new TActionStrip(parent);
  b.strip->SetParent(parent);
  b.strip->SetBevelOuter(bvNone);
  b.strip->SetBounds(left, top, 264, 22);
  b.XPButton1 = xpc::Place<TXPButton>(b.strip, 0, 0, 60, 22);
  b.XPButton1->SetCaption("撤单");
  b.XPButton1->OnClick = [](TObject*) { OnOrderCancelClick(); };
  b.XPButton3 = xpc::Place<TXPButton>(b.strip, 64, 0, 72, 22);
  b.XPButton3->SetCaption("全部撤单");
  b.XPButton3->OnClick = [](TObject*) { OnOrderCancelAllClick(); };
  b.XPButton4 = xpc::Place<TXPButton>(b.strip, 140, 0, 60, 22);
  b.XPButton4->SetCaption("刷新");
  b.XPButton4->OnClick = [](TObject*) { XPButton4Click(true); };
  b.XPButton30 = xpc::Place<TXPButton>(b.strip, 204, 0, 60, 22);
  b.XPButton30->SetCaption("改单");
  b.XPButton30->OnClick = [](TObject*) { XPButton30Click(); };
}

OrderActionButtons* GetOrderActionButtons() { return g_buttons.get(); }

void PointAtCentre(TWinControl* control) {
  if (!control || !control->HandleAllocated()) return;
  POINT pt{control->Width() / 2, control->Height() / 2};
  ClientToScreen(control->Handle(), &pt);
  SetCursorPos(pt.x, pt.y);
}
