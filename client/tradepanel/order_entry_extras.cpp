#include "client/tradepanel/order_entry_extras.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/formula/chart_marks.h"
#include "client/trade/condition_order_form.h"
#include "client/trade/condition_orders.h"
#include "client/trade/link_port.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_actions.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_lists.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

std::function<void()> ShowConditionOrderList;

void PutCaretAtEnd(TWinControl* box) {
  if (!box || !box->Focused()) return;
  const int n = static_cast<int>(std::strlen(box->Text().c_str()));
  SendMessageA(box->Handle(), CB_SETEDITSEL, 0, MAKELPARAM(n, n));
}

// ---- 条件单 --------------------------------------------------------------------------------------

namespace {

// A refusal of the entry: the box, then the price edit focused through its panel's click.
void RefuseToPrice(const char* text, bool standard) {
  MessageBoxA(nullptr, text, "提示", MB_TOPMOST | MB_ICONWARNING);
  if (standard) {
    TStdOrderPanel* p = GetStdOrderPanel();
    p->Panel1012->Tag = reinterpret_cast<intptr_t>(p->XPEdit1002->Handle());
    p->PanelClick();
  } else {
    TKbdOrderPanel* k = GetKbdOrderPanel();
    k->Panel12->Tag = reinterpret_cast<intptr_t>(k->XPEdit2->Handle());
    k->PanelClick();
  }
}

bool AllDisabled(TKbdOrderPanel* k, std::initializer_list<int> keys) {
  for (int key : keys)
    if (k->GridButton[key]->Enabled()) return false;
  return true;
}

}  // namespace

void ConditionOrderClick() {
  if ((CurrentUserRights.features[0] & 8) == 0) {
    MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  const bool standard = OrderEntryMode == 0 || OrderEntryMode == 3;
  if (standard ? !p : !k) return;
  int side = -1, offset = -1;
  std::string code, price;
  int volume = 0;
  if (standard) {
    if (!p->XPButton1032->Enabled()) side = 1;
    else if (!p->XPButton1033->Enabled()) side = 0;
    offset = p->ComboBox1002->ItemIndex();
    code = p->ContractText();
    price = p->XPEdit1002->Text().c_str();
    volume = std::atoi(p->XPEdit1001->Text().c_str());
  } else {
    // The keyboard's buttons: 1 买订立, 2 卖转今, 3 卖转让, 4 卖订立, 5 买转今, 6 买转让.
    if (AllDisabled(k, {1, 5, 6})) side = 1;
    else if (AllDisabled(k, {4, 2, 3})) side = 0;
    if (AllDisabled(k, {1, 4, 2, 5})) offset = 2;
    else if (AllDisabled(k, {1, 4, 3, 6})) offset = 1;
    code = k->ContractText();
    price = k->XPEdit2->Text().c_str();
    volume = std::atoi(k->XPEdit1->Text().c_str());
  }
  if (code.empty()) return RefuseToPrice("请先选择商品。  ", standard);
  const double typed = std::atof(price.c_str());
  const bool word = price == "对手价" || price == "挂单价" || price == "涨停价" || price == "跌停价";
  if (!(typed > 0.0001) && !word) return RefuseToPrice("请填入正确的下单价格。  ", standard);
  const CContractInfo* c = FindContractInfo(code.c_str());
  if (!c) return RefuseToPrice("指定的商品不存在或不可交易。  ", standard);
  if (typed > 0.0001 && c->priceTick > 0 &&
      std::fabs(typed - std::floor(typed / c->priceTick + 1e-7) * c->priceTick) > 0.0001) {
    const int d = PriceDecimals(GetStkInfo(c->stk));
    char format[64], text[96];
    std::snprintf(format, sizeof format, "下单价格应为 %%.%if 的倍数。  ", d);
    std::snprintf(text, sizeof text, format, c->priceTick);
    return RefuseToPrice(text, standard);
  }
  const CContractInfo row = *c;
  if (!NewConditionOrder(nullptr, row, side, offset, price.c_str(), volume)) return;
  SaveConditionOrders();
  const OrderEntryOptions& o = GetOrderEntryOptions();
  TradePanelState& st = GetTradePanelState();
  const char* word0 = PriceWordText(DefaultPriceWord(o.defaultPrice));
  if (standard) {
    p->XPButton1032->SetEnabled(true);
    p->XPButton1033->SetEnabled(true);
    if (o.resetToOpen) p->ResetOffsetToOpen();
    if (o.resetToNow && p->ComboBox1005->ItemIndex() == 0) {
      p->SetPriceText(word0);
      st.stdPriceKind = o.defaultPrice;
      p->RefreshPrice(nullptr);
    }
  } else {
    for (int key = 1; key <= 6; ++key) k->GridButton[key]->SetEnabled(true);
    if (o.resetToNow && k->ComboBox5->ItemIndex() == 0) {
      k->SetPriceText(word0);
      st.kbdPriceKind = o.defaultPrice;
      k->RefreshPrice(nullptr);
    }
  }
  st.page = kPageConditionOrders;
  GetTradePanelSurface().LayOut();
  if (ShowConditionOrderList) ShowConditionOrderList();
}

// ---- 全部转让 ------------------------------------------------------------------------------------

void CloseAllPositions() {
  const auto& positions = GetTradeLists().positions;
  if (positions.GetCount() == 0) return;
  if (MessageBoxA(nullptr, "对所有持仓执行转让操作，是否确认？  ", "提示",
                  MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  OrderTaskRunner& tasks = GetOrderTaskRunner();
  int frozen = 0;
  std::vector<OrderScript> closes;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (p.direction != '2' && p.direction != '3') continue;
    frozen += p.frozenVolume;
    const int available = p.volume - p.frozenVolume;
    if (available <= 0) continue;
    OrderScript t = {};
    std::memcpy(t.code, p.code, sizeof t.code);
    char code[sizeof p.code + 1] = {};
    std::memcpy(code, p.code, sizeof p.code);
    std::snprintf(t.description, sizeof t.description, "对 %s(%s) 执行全部转让", code,
                  p.direction == '2' ? "买" : "卖");
    t.direction = p.direction == '2' ? '1' : '0';
    t.offsetFlag = p.positionDate == 2 ? '3' : '1';
    t.hedgeFlag = p.hedgeFlag;
    t.volume = available;
    closes.push_back(t);
  }
  // Judged before any is queued: a position whose orders from an earlier press are still out
  // is not closed again, and the other part of a position is not held back by this press.
  bool dropped = false;
  std::vector<bool> out;
  for (const OrderScript& t : closes) out.push_back(PositionOrdersOut(t));
  for (size_t i = 0; i < closes.size(); ++i) {
    if (out[i]) dropped = true;
    else tasks.Add(closes[i]);
  }
  if (dropped) TellOrderCallWaiting();
  if (!tasks.Empty())
    tasks.StartOrderTasks();
  else if (frozen > 0 && !dropped)
    MessageBoxA(nullptr, "现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_TOPMOST | MB_ICONINFORMATION);
}

namespace {

TXPButton* g_closeAll = nullptr;

// The button forgets itself when its parent frees it.
class TCloseAllButton : public TXPButton {
 public:
  using TXPButton::TXPButton;
  ~TCloseAllButton() override {
    if (g_closeAll == this) g_closeAll = nullptr;
  }
};

}  // namespace

TXPButton* InstallCloseAllButton(TWinControl* parent) {
  if (!parent) return nullptr;
  delete g_closeAll;
  auto* b = new TCloseAllButton(parent);
  b->SetParent(parent);
  b->SetBounds(344, 1, 64, 20);  // right of the position commands
  b->SetCaption("全部转让");
  b->SetVisible(false);
  b->OnClick = [](TObject*) { CloseAllPositions(); };
  g_closeAll = b;
  return b;
}

TXPButton* GetCloseAllButton() { return g_closeAll; }

void LayOutCloseAllButton() {
  if (!g_closeAll) return;
  g_closeAll->SetVisible(GetTradePanelState().page == 15 && GetTradeListModes().showPositions);
}

// ---- The caption bar -----------------------------------------------------------------------------

void strncopy(char* destination, const char* text, int length, int skip) {
  const int n = static_cast<int>(std::strlen(text));
  if (n == 4 && skip == 2) {
    std::strcpy(destination, " ");
    return;
  }
  if (n == 4 && skip == 4) skip = 2;
  int i = 0;
  for (; i < length && skip + i < n; ++i) destination[i] = text[skip + i];
  destination[i] = 0;
}

std::vector<CaptionBarRow> CaptionBarRows(const char* name, int bottom, bool leftLayout) {
  std::vector<CaptionBarRow> rows;
  int n = static_cast<int>(std::strlen(name));
  if (n == 4) n = 6;  // two characters over three rows, the middle one blank
  for (int i = 0; i < n; i += 2) {
    char two[3] = {};
    strncopy(two, name, 2, i);
    rows.push_back({two, bottom - (n / 2 - i / 2) * 14 - (leftLayout ? 36 : 18)});
  }
  return rows;
}

void PaintCaptionBar(HDC dc, RECT bar, const char* name, bool leftLayout) {
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &bar, white);
  DeleteObject(white);
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(64, 64, 64));
  for (const CaptionBarRow& row : CaptionBarRows(name, bar.bottom, leftLayout))
    TextOutA(dc, bar.left + 4, row.y, row.text.c_str(), static_cast<int>(row.text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
}

// ---- The charts' marks ---------------------------------------------------------------------------

void GetContractPositionsAndOrders(const char* code, const char* altCode, ChartPositionMark* positions,
                                   int positionCapacity, ChartOrderMark* orders, int orderCapacity, STKPTR chart) {
  if (GetTradePanelState().page <= 0) {
    LinkPortGetPositionsAndOrders(code, altCode, positions, positionCapacity, orders, orderCapacity);
    return;
  }
  const bool alt = altCode && altCode[0];
  const CContractInfo* c = FindContractInfo(code);
  if (!c && alt) c = FindContractInfo(altCode);
  if (!c || c->stk.market != chart.market || c->stk.code != chart.code) return;
  const auto& held = GetTradeLists().positions;
  int n = 0;
  for (int i = 0; i < held.GetCount() && n < positionCapacity; ++i) {
    const InvestorPosition_Lite& p = held.GetData()[i];
    if (p.stk.market != chart.market || p.stk.code != chart.code) continue;
    ChartPositionMark& m = positions[n++];
    std::memcpy(m.code, p.code, sizeof m.code);
    m.side = p.direction == '2' ? '0' : '1';
    m.positionDate = p.positionDate;
    m.volume = p.volume;
    m.avgOpenPrice = static_cast<int32_t>(p.openAvgPrice * 1000 + 0.1);
    m.contractSize = static_cast<int32_t>(c->volumeMultiple);
  }
  const auto& placed = GetTradeLists().orders;
  n = 0;
  for (int i = 0; i < placed.GetCount() && n < orderCapacity; ++i) {
    const CKorlanOrderField& o = placed.GetData()[i];
    const bool named = strncasecmp(o.code, code, sizeof o.code) == 0 ||
                       (alt && strncasecmp(o.code, altCode, sizeof o.code) == 0);
    if (!named || !IsOrderCancellable(o)) continue;
    ChartOrderMark& m = orders[n++];
    std::memcpy(m.exchange, o.exchange, sizeof m.exchange);
    std::memcpy(m.code, o.code, sizeof m.code);
    char number[sizeof o.orderNo + 1] = {};
    std::memcpy(number, o.orderNo, sizeof o.orderNo);
    m.orderNo = static_cast<int32_t>(std::strtol(number, nullptr, 10));
    m.direction = o.direction;
    m.offsetFlag = o.offsetFlag;
    m.volume = o.volume;
    m.volumeTraded = o.volumeTraded;
    m.price = static_cast<int32_t>(o.price * 1000 + 0.1);
  }
}
