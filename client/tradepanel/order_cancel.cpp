#include "client/tradepanel/order_cancel.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_calls.h"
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

// The orders whose cancel is on its way to the library: a press meanwhile asks for none again.
std::set<std::string>& CancelsOut() {
  static std::set<std::string> out;
  return out;
}
std::string CancelKey(const CKorlanOrderField& order) {
  return Text(order.orderNo, sizeof order.orderNo) + "|" + Text(order.sysOrderNo, sizeof order.sysOrderNo);
}

// The server cancels of one press, asked for one after the other: the walk stops at the first
// the library refuses, as the later ones are then not to be asked for. Each goes with the record
// as it stood at the press.
struct CancelWalk {
  std::vector<CKorlanOrderField> orders;
  size_t next = 0;
  int done = 0, skipped = 0;
  bool tellSkipped = false;  // 撤单 tells of the selected orders it could not cancel
};

void WalkOn(const std::shared_ptr<CancelWalk>& walk) {
  if (walk->next == walk->orders.size()) {
    if (!walk->tellSkipped || walk->skipped == 0) return;
    MessageBoxA(nullptr,
                walk->done > 0 ? "部分委托撤单失败，委托号为空或处于不可撤状态。  "
                               : "撤单失败，委托号为空或处于不可撤状态。  ",
                "失败", MB_TOPMOST | MB_ICONERROR);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  const CKorlanOrderField& order = walk->orders[walk->next++];
  RequestManualCancel(order, "手动", [walk](int error) {
    if (error != 0) {
      if (ShowCancelRefusal(error)) GetTradePanelFocus().RefocusOrderEntry();
      return;
    }
    ++walk->done;
    WalkOn(walk);
  });
}

// One order of the array into the walk: an open-trigger order is marked at once (it never
// reaches the library), a cancellable order with a number is queued for its request; any other
// is skipped.
void AddToWalk(CancelWalk& walk, CKorlanOrderField& order) {
  if (order.status == 'p') {
    MarkOpenTriggerCancelled(order);
    ++walk.done;
  } else if (!HasOrderNumber(order) || !IsOrderCancellable(order)) {
    ++walk.skipped;
  } else if (CancelsOut().count(CancelKey(order))) {
    ++walk.done;
  } else {
    walk.orders.push_back(order);
  }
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
  // The shortest form that gives the order's price back: %g keeps six digits only.
  std::snprintf(price, sizeof price, "%.15g", o.price);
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

// The order into the entry of the layout shown, to be sent again.
void CopyIntoEntry(const CKorlanOrderField o);

}  // namespace

bool HasOrderNumber(const CKorlanOrderField& order) { return order.sysOrderNo[0] != 0 || order.orderNo[0] != 0; }

void RequestManualCancel(const CKorlanOrderField& order, const char* logText, std::function<void(int error)> then) {
  char text[96];
  std::snprintf(text, sizeof text, "%s|%s", Text(order.orderNo, sizeof order.orderNo).c_str(), logText);
  GetTradeLogBook().TradeLog(kLogCancelRequest, text);
  const std::string key = CancelKey(order);
  CancelsOut().insert(key);
  // The trade API takes the terminal's order record for a cancel.
  SendCancelCall(order, "手工撤单", [key, then = std::move(then)](int32_t error) {
    CancelsOut().erase(key);
    if (error != 0) {
      char failure[32];
      std::snprintf(failure, sizeof failure, "1|%i", error);
      GetTradeLogBook().TradeLog(kLogCancelFailure, failure);
    }
    if (then) then(error);
  });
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
  auto walk = std::make_shared<CancelWalk>();
  walk->tellSkipped = true;
  for (int index : rows)
    if (InOrderArray(index)) AddToWalk(*walk, GetTradeLists().orders.GetData()[index]);
  RemoveCancelledOpenTriggerOrders();
  WalkOn(walk);
}

void OnOrderCancelAllClick() {
  auto walk = std::make_shared<CancelWalk>();
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) AddToWalk(*walk, orders.GetData()[i]);
  RemoveCancelledOpenTriggerOrders();
  WalkOn(walk);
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
      // The entry takes the order once its cancel was asked for.
      RequestManualCancel(stored, "手动改单", [o = stored](int error) {
        if (error != 0 && MessageBoxA(nullptr, "需要修改的委托撤单失败。是否继续修改？  ", " 确认",
                                      MB_TOPMOST | MB_ICONERROR | MB_YESNO) != IDYES)
          return;
        CopyIntoEntry(o);
      });
      return;
    }
  }
  // A copy: the removal of the marked open-trigger orders below moves the array.
  CopyIntoEntry(stored);
  RemoveCancelledOpenTriggerOrders();
}

namespace {

void CopyIntoEntry(const CKorlanOrderField o) {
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
}

}  // namespace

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
