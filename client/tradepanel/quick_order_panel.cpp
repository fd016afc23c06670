#include "client/tradepanel/quick_order_panel.h"

#include "client/trade/order_calls.h"
#include "client/tradepanel/order_place.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_up_down.h"
#include "client/pages/pane_hooks.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TQuickOrderPanel> g_quick;

// The panel's own window: the layout goes with it.
class TQuickPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TQuickPanel() override;
};

struct Writing {
  explicit Writing(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Writing() { flag_ = old_; }
  bool& flag_;
  bool old_;
};

// The contract table's codes go into the contract box.
class QuickContractBox : public ContractBox {
 public:
  void Clear() override {
    if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->XPComboBoxF1->Items()->Clear();
  }
  void Add(const char* code) override {
    if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->XPComboBoxF1->Items()->Add(code);
  }
};
QuickContractBox g_box;

TQuickPanel::~TQuickPanel() {
  if (g_quick && g_quick->PanelF22 == this) {
    SetContractBoxes(nullptr, nullptr);
    g_quick.reset();
  }
}

constexpr int kRowHeight = 36;
constexpr int kPadHeight = 50;
constexpr int kWideRow = 681;
// The account row's labels, amounts and buttons.
constexpr int kAccountRowWidth = 280;

char ShortcutKey(int id) {
  char key = 0;
  GetOptionShortcut(id, &key, nullptr);
  return key;
}
int ShortcutTicks(int id) {
  int value = 0;
  GetOptionShortcut(id, nullptr, &value);
  return value;
}
// The ticks of a pad row, written for both of its keys with their keys kept.
void StoreRowTicks(int row, int ticks) {
  const int ids[2][2] = {{kShortcutBuyAtAsk, kShortcutSellAtBid}, {kShortcutBuyAtBid, kShortcutSellAtAsk}};
  for (int id : ids[row]) SetOptionShortcut(id, ShortcutKey(id), ticks);
}

std::string KeyCaption(int id) {
  const char key = ShortcutKey(id);
  return key ? std::string(1, key) : std::string("---");
}
std::string ItemText(int id, const char* word) {
  const char key = ShortcutKey(id);
  if (!key) return word;
  char text[32];
  std::snprintf(text, sizeof text, "%c.%s", key, word);
  return text;
}

TColor RowColor(int orderColor) {
  if (orderColor == 0) return clWhite;
  return static_cast<TColor>(orderColor == 1 ? RGB(205, 214, 238) : RGB(195, 193, 194));
}

// The price of a raw quote for the entry: over the divisor with the decimals; "" without one.
std::string QuoteText(const STKINFO* info, int32_t raw) {
  if (raw < 0) {
    if (!info || info->priceDivisor == 0) return "";
    return PriceText(info, static_cast<double>(raw) / info->priceDivisor - 0.000001);
  }
  return RawPriceText(info, raw);
}

bool IsListWindow(HWND w) {
  for (TXPListView* v : {PositionListView3(), OrderListView(), TradeListView()})
    for (HWND h = w; h && v && v->HandleAllocated(); h = GetParent(h))
      if (h == v->Handle()) return true;
  return false;
}

TLabel* Caption(TWinControl* parent, int left, int top, const char* text) {
  return xpc::MakeLabel(parent, left, top, text);
}

}  // namespace

TQuickOrderPanel::TQuickOrderPanel(TWinControl* parent) {
  PanelF22 = new TQuickPanel(parent);
  PanelF22->SetParent(parent);
  PanelF22->SetBevelOuter(bvNone);
  PanelF22->SetColor(clWhite);
  PanelF22->SetBounds(0, 22, 980, kRowHeight);
  PanelF22->SetVisible(false);

  PanelF24 = xpc::Place<TPanel>(PanelF22, 0, 0, kWideRow, kRowHeight);
  PanelF24->SetBevelOuter(bvNone);
  TPanel* r = PanelF24;
  XPComboBoxF1 = xpc::Place<TXPComboBox>(r, 4, 8, 84, 20);
  XPComboBoxF9 = xpc::Place<TXPComboBox>(r, 92, 8, 72, 20);
  XPComboBoxF10 = xpc::Place<TXPComboBox>(r, 168, 8, 72, 20);
  for (TXPComboBox* b : {XPComboBoxF9, XPComboBoxF10}) b->SetStyle(csOwnerDrawFixed);
  LabelF51 = Caption(r, 248, 11, "价格:");
  XPPriceEditF7 = xpc::Place<TXPPriceEdit>(r, 282, 8, 72, 20);
  XPUpDownF12 = xpc::Place<TXPUpDown>(r, 354, 8, 16, 20);
  LabelF52 = Caption(r, 378, 11, "数量:");
  XPEditF19 = xpc::Place<TXPEdit>(r, 412, 8, 44, 20);
  XPEditF19->SetText("1");
  XPUpDownF13 = xpc::Place<TXPUpDown>(r, 456, 8, 16, 20);
  XPButtonF53 = xpc::Place<TXPButton>(r, 477, 6, 56, 24);
  XPButtonF53->SetCaption("下单");
  XPCheckBoxF4 = xpc::Place<TXPCheckBox>(r, 538, 2, 112, 16);
  XPCheckBoxF4->SetCaption("屏蔽行情快捷键");
  XPCheckBoxF5 = xpc::Place<TXPCheckBox>(r, 538, 18, 112, 16);
  XPCheckBoxF5->SetCaption("一键下单");
  for (TXPUpDown* s : {XPUpDownF12, XPUpDownF13}) {
    s->SetMin(0);
    s->SetMax(100);
    s->SetPosition(0);
  }

  PanelF29 = xpc::Place<TPanel>(PanelF22, kWideRow + 2, 0, 290, kRowHeight);
  PanelF22->OnResize = [this](TObject*) { PlaceAccountRow(); };
  PanelF29->SetBevelOuter(bvNone);
  Caption(PanelF29, 4, 3, "可用资金:");
  LabelF65 = Caption(PanelF29, 64, 3, "");
  Caption(PanelF29, 4, 19, "可    开:");
  LabelF66 = Caption(PanelF29, 64, 19, "");
  XPButtonF54 = xpc::Place<TXPButton>(PanelF29, 160, 6, 52, 24);
  XPButtonF54->SetCaption("查询");
  XPButtonF55 = xpc::Place<TXPButton>(PanelF29, 216, 6, 60, 24);
  XPButtonF55->SetCaption("锁系统");

  PanelF25 = xpc::Place<TPanel>(PanelF22, 0, kRowHeight, kWideRow, kPadHeight);
  PanelF25->SetBevelOuter(bvNone);
  PanelF25->SetVisible(false);
  TPanel* pad = PanelF25;
  // Each row: the price and side of one key, then of the other, then the row's ticks.
  const auto group = [pad](int left, int top, const char* price, const char* side, uint32_t color) {
    Caption(pad, left, top, price);
    TLabel* s = Caption(pad, left + 34, top, side);
    s->Font()->SetColor(static_cast<TColor>(color));
    TLabel* key = Caption(pad, left + 70, top, "---");
    key->Font()->SetStyle(TFontStyles() << fsBold);
    return key;
  };
  constexpr uint32_t kRed = RGB(255, 0, 0), kGreen = RGB(0, 128, 0);
  LabelF57 = group(8, 6, "卖价", "买进", kRed);
  LabelF60 = group(120, 6, "买价", "卖出", kGreen);
  LabelF58 = group(8, 28, "买价", "买进", kRed);
  LabelF59 = group(120, 28, "卖价", "卖出", kGreen);
  LabelF83 = Caption(pad, 232, 6, "超价点数");
  XPEditF20 = xpc::Place<TXPEdit>(pad, 290, 3, 36, 20);
  XPUpDownF14 = xpc::Place<TXPUpDown>(pad, 326, 3, 16, 20);
  LabelF84 = Caption(pad, 232, 28, "超价点数");
  XPEditF21 = xpc::Place<TXPEdit>(pad, 290, 25, 36, 20);
  XPUpDownF15 = xpc::Place<TXPUpDown>(pad, 326, 25, 16, 20);
  for (TXPEdit* e : {XPEditF19, XPEditF20, XPEditF21}) e->SetNumbersOnly(true);

  XPComboBoxF1->OnChange = [this](TObject*) { if (!writing_) ContractChange(); };
  XPComboBoxF1->OnExit = [this](TObject*) { if (!writing_) XPComboBoxF1Exit(true, GetFocus()); };
  XPComboBoxF9->OnChange = [this](TObject*) { if (!writing_) DirectionChange(); };
  XPComboBoxF9->OnDrawItem = [this](TWinControl*, int i, TRect rc, TOwnerDrawState s) {
    DrawDirection(i, rc, s.Contains(odSelected));
  };
  XPComboBoxF10->OnDrawItem = [this](TWinControl*, int i, TRect rc, TOwnerDrawState s) {
    DrawOffset(i, rc, s.Contains(odSelected));
  };
  // The spinners only step: their own position stays at 0.
  XPUpDownF12->OnChangingEx = [this](TObject*, bool& allow, short, TUpDownDirection d) {
    allow = false;
    StepPrice(d == updUp ? 1 : -1);
  };
  for (TXPUpDown* s : {XPUpDownF13, XPUpDownF14, XPUpDownF15})
    s->OnChangingEx = [this, s](TObject*, bool& allow, short, TUpDownDirection d) {
      allow = false;
      StepNumber(s, d == updUp ? 1 : -1);
    };
  XPEditF20->OnChange = [this](TObject*) { if (!writing_) TicksChange(XPEditF20); };
  XPEditF21->OnChange = [this](TObject*) { if (!writing_) TicksChange(XPEditF21); };
  LabelF83->OnDblClick = [this](TObject*) { ClearTicks(0); };
  LabelF84->OnDblClick = [this](TObject*) { ClearTicks(1); };
  XPCheckBoxF5->OnClick = [this](TObject*) { if (!writing_) OneKeyClick(); };
  XPCheckBoxF4->OnClick = [this](TObject*) { if (!writing_) BlockKeysClick(); };
  XPButtonF53->OnClick = [this](TObject* s) { if (!SecondPressOfDoubleClick(s, true)) SendClick(); };
  XPButtonF54->OnClick = [this](TObject*) { QueryOpenable(true); };
  XPButtonF55->OnClick = [this](TObject*) { LockClick(); };
  PanelF24->OnClick = [this](TObject*) { PanelClick(); };
  for (TXPButton* b : {XPButtonF53, XPButtonF54, XPButtonF55}) {
    b->OnDrawCaption = [this, b](TObject*, HDC dc, TRect rc) { DrawButton(b, dc, rc); };
    b->OnMouseDown = [b](TObject*, TMouseButton, TShiftState, int, int) {
      b->Tag = 1;
      b->Invalidate();
    };
    b->OnMouseUp = [b](TObject*, TMouseButton, TShiftState, int, int) {
      b->Tag = 0;
      b->Invalidate();
    };
  }
  LoadSettings();
}

// ---- Reading and writing the controls ------------------------------------------------------------

std::string TQuickOrderPanel::ContractText() const { return EntryContractCode(XPComboBoxF1->Text().c_str()); }

CContractInfo* TQuickOrderPanel::Contract() const { return EntryContract(ContractText()); }

bool TQuickOrderPanel::Buy() const { return XPComboBoxF9->ItemIndex() != 1; }

char TQuickOrderPanel::Offset() const {
  switch (XPComboBoxF10->ItemIndex()) {
    case 1: return '3';
    case 2: return '1';
    default: return '0';
  }
}

int TQuickOrderPanel::PanelHeightFor(int width) const {
  const bool below = width < PanelF24->Width() + 2 + kAccountRowWidth;
  return kRowHeight + (XPCheckBoxF5->Checked() ? kPadHeight : 0) + (below ? kRowHeight : 0);
}

int TQuickOrderPanel::PanelHeight() const { return PanelHeightFor(PanelF22->Width()); }

void TQuickOrderPanel::PlaceAccountRow() {
  const bool beside = PanelF22->Width() >= PanelF24->Width() + 2 + kAccountRowWidth;
  const int left = beside ? PanelF24->Width() + 2 : 0;
  const int top = beside ? 0 : kRowHeight + (XPCheckBoxF5->Checked() ? kPadHeight : 0);
  PanelF29->SetBounds(left, top, PanelF29->Width(), PanelF29->Height());
}

void TQuickOrderPanel::TakeListContract(const char* code) {
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount(); ++i) {
    if (strcasecmp(table[i].code, code) != 0) continue;
    Writing w(writing_);
    XPComboBoxF1->SetItemIndex(i);
    break;
  }
  SetContractText(code);
  XPComboBoxF1Exit(false);
}

void TQuickOrderPanel::TakeListPosition(const char* code, bool sell, bool today) {
  {
    Writing w(writing_);
    XPComboBoxF9->SetItemIndex(sell ? 1 : 0);   // "3.卖出" / "1.买入"
    XPComboBoxF10->SetItemIndex(today ? 1 : 2);  // "2.转今" / "3.转让"
  }
  TakeListContract(code);
  if (const CContractInfo* c = FindContractInfo(code)) SetQuantity(c->defVol);
}

void TQuickOrderPanel::SetContractText(const char* code) {
  Writing w(writing_);
  XPComboBoxF1->SetText(code);
}

void TQuickOrderPanel::SetQuantity(int volume) {
  Writing w(writing_);
  XPEditF19->SetText(std::to_string(volume).c_str());
}

void TQuickOrderPanel::SetPriceText(const char* text) {
  Writing w(writing_);
  XPPriceEditF7->SetText(text);
}

// ---- Settings -----------------------------------------------------------------------------------

void TQuickOrderPanel::LoadSettings() {
  Writing w(writing_);
  XPEditF20->SetText(std::to_string(ShortcutTicks(kShortcutBuyAtAsk)).c_str());
  XPEditF21->SetText(std::to_string(ShortcutTicks(kShortcutBuyAtBid)).c_str());
  ReadPadKeys();
  const TColor color = RowColor(GetTradingParams().OrderColor);
  for (TPanel* p : {PanelF24, PanelF25, PanelF29}) p->SetColor(color);
  XPComboBoxF9->Items()->Clear();
  XPComboBoxF9->Items()->Add(ItemText(kShortcutBuy, "买入").c_str());
  XPComboBoxF9->Items()->Add(ItemText(kShortcutSell, "卖出").c_str());
  XPComboBoxF10->Items()->Clear();
  XPComboBoxF10->Items()->Add(ItemText(kShortcutOpen, "订立").c_str());
  XPComboBoxF10->Items()->Add(ItemText(kShortcutCloseToday, "转今").c_str());
  XPComboBoxF10->Items()->Add(ItemText(kShortcutClose, "转让").c_str());
}

void TQuickOrderPanel::ReadPadKeys() {
  LabelF57->SetCaption(KeyCaption(kShortcutBuyAtAsk).c_str());
  LabelF58->SetCaption(KeyCaption(kShortcutBuyAtBid).c_str());
  LabelF60->SetCaption(KeyCaption(kShortcutSellAtBid).c_str());
  LabelF59->SetCaption(KeyCaption(kShortcutSellAtAsk).c_str());
}

// ---- The contract -------------------------------------------------------------------------------

void TQuickOrderPanel::ContractChange() {
  std::string text = ContractText();
  if (!text.empty()) {
    const auto& shorts = GetTradeLists().shortNames;
    for (int i = 0; i < shorts.GetCount(); ++i) {
      const ShortContractName& n = shorts.GetData()[i];
      if (text.size() > sizeof n.key || strncasecmp(n.key, text.c_str(), sizeof n.key) != 0) continue;
      text.assign(n.code, strnlen(n.code, sizeof n.code));
      SetContractText(text.c_str());
      if (XPComboBoxF1->Focused()) {
        keybd_event(VK_END, 0, 0, 0);
        keybd_event(VK_END, 0, KEYEVENTF_KEYUP, 0);
      }
      break;
    }
  }
  if (!text.empty() && FindContractInfo(text.c_str())) return;
  OrderInstrument = NoInstrument();
  SetQuantity(1);
}

void TQuickOrderPanel::XPComboBoxF1Exit(bool byUser, HWND focused) {
  if (byUser && IsListWindow(focused)) return;
  CContractInfo* c = Contract();
  if (!c) {
    OrderInstrument = NoInstrument();
    RefreshPrice(nullptr);
    return;
  }
  const CContractInfo contract = *c;
  if (contract.stk.AsInt() != OrderInstrument.AsInt()) {
    OrderInstrument = contract.stk;
    if (byUser) {
      SetQuantity(contract.defVol > 0 ? contract.defVol : 1);
      RefreshPrice(nullptr);
      if (XPComboBoxF10->ItemIndex() == 0) QueryOpenable(false);
    } else {
      RefreshPrice(nullptr);
    }
    if (GetOrderEntryOptions().syncContract) FollowContractInActivePane(OrderInstrument);
  }
  ShowPositionOfContract(OrderInstrument);
}

// ---- Price and numbers --------------------------------------------------------------------------

void TQuickOrderPanel::RefreshPrice(const REALDATA* quote) {
  if (!OrderInstrument.IsValid()) {
    SetPriceText("");
    return;
  }
  if (!quote) quote = QuoteOfInstrument(OrderInstrument);
  if (!quote) return;
  const STKINFO* info = GetStkInfo(OrderInstrument);
  SetPriceText(QuoteText(info, Buy() ? quote->ask[0].price : quote->bid[0].price).c_str());
}

void TQuickOrderPanel::StepPrice(int delta) {
  if (!OrderInstrument.IsValid()) return;
  const CContractInfo* c = nullptr;
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount() && !c; ++i)
    if (table[i].stk.AsInt() == OrderInstrument.AsInt()) c = &table[i];
  const STKINFO* info = GetStkInfo(OrderInstrument);
  const REALDATA* quote = QuoteOfInstrument(OrderInstrument);
  if (!c || !info || !quote) return;
  double p = std::atof(XPPriceEditF7->Text().c_str());
  if (!(p > 0.0001)) {
    const int32_t last = quote->last == static_cast<int32_t>(0x80000000u) ? 0 : quote->last;
    p = info->priceDivisor ? static_cast<double>(last) / info->priceDivisor : 0;
  }
  // The manual entry's tick step from the number; a contract without a tick does not step.
  double stepped = p;
  if (p > 0.0001) {
    // Written whole: a typed price finer than the decimals steps from what was typed.
    char from[48];
    std::snprintf(from, sizeof from, "%.9f", p);
    if (!TickStepPrice(from, delta, *quote, info, c->priceTick, &stepped)) return;
  }
  SetPriceText(PriceText(info, stepped + 0.00001).c_str());
}

void TQuickOrderPanel::StepNumber(TXPUpDown* spinner, int delta) {
  TXPEdit* edit = spinner == XPUpDownF13 ? XPEditF19 : spinner == XPUpDownF14 ? XPEditF20 : XPEditF21;
  int n = std::atoi(edit->Text().c_str()) + delta;
  if (spinner == XPUpDownF13 && n <= 0) n = 1;
  {
    Writing w(writing_);
    edit->SetText(std::to_string(n).c_str());
  }
  if (spinner != XPUpDownF13) StoreRowTicks(spinner == XPUpDownF14 ? 0 : 1, n);
}

void TQuickOrderPanel::TicksChange(TXPEdit* edit) {
  StoreRowTicks(edit == XPEditF20 ? 0 : 1, std::atoi(edit->Text().c_str()));
}

void TQuickOrderPanel::ClearTicks(int row) {
  {
    Writing w(writing_);
    (row == 0 ? XPEditF20 : XPEditF21)->SetText("0");
  }
  StoreRowTicks(row, 0);
}

// ---- One-key mode and the quote keys ------------------------------------------------------------

void TQuickOrderPanel::BlockKeysClick() {
  if (XPComboBoxF1->CanFocus()) XPComboBoxF1->SetFocus();
}

void TQuickOrderPanel::LayOutRow() {
  const bool oneKey = XPCheckBoxF5->Checked();
  if (!oneKey) {
    LabelF52->SetLeft(XPUpDownF12->Left() + XPUpDownF12->Width() + 8);
    XPEditF19->SetLeft(LabelF52->Left() + LabelF52->Width() + 2);
    XPUpDownF13->SetLeft(XPEditF19->Left() + XPEditF19->Width());
    XPButtonF53->SetLeft(XPUpDownF13->Left() + XPUpDownF13->Width() + 5);
    XPCheckBoxF4->SetLeft(XPButtonF53->Left() + XPButtonF53->Width() + 5);
    XPCheckBoxF5->SetLeft(XPCheckBoxF4->Left());
    PanelF24->SetWidth(kWideRow);
  } else {
    LabelF52->SetLeft(XPComboBoxF9->Left() + 2);
    XPEditF19->SetLeft(LabelF52->Left() + LabelF52->Width() + 2);
    XPUpDownF13->SetLeft(XPEditF19->Left() + XPEditF19->Width());
    XPCheckBoxF4->SetLeft(XPUpDownF13->Left() + XPUpDownF13->Width() + 5);
    XPCheckBoxF5->SetLeft(XPCheckBoxF4->Left());
    PanelF24->SetWidth(XPCheckBoxF4->Left() + XPCheckBoxF4->Width() + 5);
  }
  PanelF25->SetVisible(oneKey);
  PlaceAccountRow();
  PanelF22->SetHeight(PanelHeight());
}

void TQuickOrderPanel::OneKeyClick() {
  const bool oneKey = XPCheckBoxF5->Checked();
  for (TControl* c : std::initializer_list<TControl*>{XPComboBoxF9, XPComboBoxF10, LabelF51, XPPriceEditF7,
                                                        XPUpDownF12, XPButtonF53})
    c->SetVisible(!oneKey);
  if (!oneKey) {
    // The price and tick edits the pad disabled come back too: the row is typed into again.
    for (TWinControl* c : std::initializer_list<TWinControl*>{XPComboBoxF1, XPComboBoxF9, XPComboBoxF10, XPPriceEditF7,
                                                              XPEditF19, XPEditF20, XPEditF21, XPCheckBoxF4})
      c->SetEnabled(true);
    LayOutRow();
    if (XPComboBoxF1->CanFocus()) XPComboBoxF1->SetFocus();
    GetTradePanelSurface().LayOut();
    return;
  }
  {
    Writing w(writing_);
    XPCheckBoxF4->SetChecked(true);
  }
  XPCheckBoxF4->SetEnabled(false);
  for (TWinControl* c : std::initializer_list<TWinControl*>{XPComboBoxF1, XPComboBoxF9, XPComboBoxF10, XPPriceEditF7,
                                                            XPEditF19, XPEditF20, XPEditF21})
    c->SetEnabled(false);
  ReadPadKeys();
  LayOutRow();
  GetTradePanelSurface().LayOut();
  // The entry takes the instrument the active pane shows.
  TMultiViewChild* pane = CallHook(PaneHooksOf().activePane);
  const STKPTR stk = pane ? pane->Attr.stk : NoInstrument();
  const CContractInfo* found = nullptr;
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount() && !found && stk.IsValid(); ++i)
    if (table[i].stk.AsInt() == stk.AsInt()) found = &table[i];
  if (!found) {
    SetContractText("");
    return;
  }
  const CContractInfo contract = *found;
  {
    Writing w(writing_);
    XPComboBoxF9->SetItemIndex(0);
    XPComboBoxF9->Font()->SetColor(static_cast<TColor>(RGB(255, 0, 0)));
    XPComboBoxF10->SetItemIndex(0);
    XPComboBoxF1->SetText(contract.code);
  }
  const REALDATA* quote = QuoteOfInstrument(contract.stk);
  const STKINFO* info = GetStkInfo(contract.stk);
  if (quote && info && info->priceDivisor) {
    const int32_t raw = GetOrderEntryOptions().defaultPrice ? quote->bid[0].price : quote->ask[0].price;
    SetPriceText(RawPriceText(info, raw).c_str());
  }
  SetQuantity(contract.defVol > 0 ? contract.defVol : 1);
  // The contract box is disabled here: the text is selected for when the pad is switched off.
  XPComboBoxF1->SelectAll();
}

// ---- Sending ------------------------------------------------------------------------------------

void TQuickOrderPanel::SendClick() {
  // One order at a time: a click while the last one's call is out decides nothing.
  if (OrderCallsPending()) {
    TellOrderCallWaiting();
    return;
  }
  CContractInfo* found = Contract();
  if (!found) return;
  const CContractInfo c = *found;
  const bool buy = Buy();
  const STKINFO* info = c.stk.IsValid() ? GetStkInfo(c.stk) : nullptr;
  // The manual placement's checks: a price on the contract's tick, never zero or empty. The
  // price edit holds a number, so the placement's price offsets never apply.
  OrderEntryOptions plain = GetOrderEntryOptions();
  plain.manualOffset = plain.autoAdjustPrice = 0;
  const OrderPrice price = ResolveOrderPrice(false, XPPriceEditF7->Text().c_str(), buy, c,
                                             c.stk.IsValid() ? QuoteOfInstrument(c.stk) : nullptr, info, plain);
  if (!price.ok) {
    MessageBoxA(nullptr, price.message.c_str(), "下单出错", MB_TOPMOST | MB_ICONWARNING);
    PanelF24->Tag = reinterpret_cast<intptr_t>(XPPriceEditF7->Handle());
    PanelClick();
    return;
  }
  if (g_TradeApi.OrderInsert) {
    OrderCallArgs call;
    call.code = c.code;
    call.market = c.exchange;
    call.price = price.price;
    call.volume = std::atoi(XPEditF19->Text().c_str());
    call.direction = buy ? '0' : '1';
    call.offset = Offset();
    call.hedge = GetTradePanelOptions().HedgeFlagChar;
    call.priceType = '2';
    call.wantsOrderNo = false;
    SendOrderCall(call, [](const OrderCallResult& r) {
      if (r.rc != 0) MessageBoxA(nullptr, r.text.c_str(), "下单出错", MB_TOPMOST | MB_ICONERROR);
    });
  }
  const OrderEntryOptions& o = GetOrderEntryOptions();
  if (o.resetToNow) {
    const REALDATA* quote = c.stk.IsValid() ? QuoteOfInstrument(c.stk) : nullptr;
    if (quote) {
      const bool takeAsk = buy != (o.defaultPrice != 0);
      SetPriceText(RawPriceText(info, takeAsk ? quote->ask[0].price : quote->bid[0].price).c_str());
    }
  }
  if (o.resetToOpen) {
    Writing w(writing_);
    XPComboBoxF10->SetItemIndex(0);
  }
}

void TQuickOrderPanel::QueryOpenable(bool byUser) {
  if (XPComboBoxF10->ItemIndex() != 0) return;
  const std::string code = ContractText();
  if (code.empty()) return;
  // The other layouts' volume interval: the same contract in any case is held back.
  if (byUser && !AcceptVolumeQuery(code.c_str())) {
    char text[64];
    std::snprintf(text, sizeof text, "两次查询之间应间隔 %u 秒。", QueryIntervalSeconds());
    MessageBoxA(nullptr, text, "提示", MB_TOPMOST | MB_ICONWARNING);
    GetTradePanelFocus().RefocusOrderEntry();
    return;
  }
  if (!byUser) {
    LastVolumeQueryTick = QueryTickNow();
    std::snprintf(LastVolumeQueryCode, sizeof LastVolumeQueryCode, "%.31s", code.c_str());
  }
  CContractInfo* found = FindContractInfo(code.c_str());
  if (!found || !g_TradeApi.QueryMaxOrderVolume) return;
  const CContractInfo c = *found;
  double price = std::atof(XPPriceEditF7->Text().c_str());
  if (!(price > 0.0001)) {
    const REALDATA* quote = QuoteOfInstrument(c.stk);
    const STKINFO* info = GetStkInfo(c.stk);
    if (quote && info && info->priceDivisor) price = quote->ask[0].price / static_cast<double>(info->priceDivisor);
  }
  if (!(price > 0.0001)) {
    if (byUser) MessageBoxA(nullptr, "请填入正确的价格。", "提示", MB_TOPMOST | MB_ICONWARNING);
    return;
  }
  const int rc =
      g_TradeApi.QueryMaxOrderVolume(c.code, c.exchange, price, '1', '0', GetTradePanelOptions().HedgeFlagChar);
  if (rc == 0) {
    NoteVolumeQuery(byUser);
    LabelF65->SetCaption("");
    LabelF66->SetCaption("");
  } else if (byUser) {
    char text[64];
    std::snprintf(text, sizeof text, "查询可开数量失败 (%i) ", rc);
    MessageBoxA(nullptr, text, "提示", MB_TOPMOST | MB_ICONWARNING);
    GetTradePanelFocus().RefocusOrderEntry();
  }
}

void TQuickOrderPanel::LockClick() {
  if (TTradeLoginPage* page = LockTrading()) {
    page->Label10->SetCaption("");
    // Locked as by the command strip: only the password and the unlock button are left.
    page->EnableLoginControls(false);
    page->XPButton5->SetCaption("解锁");
    page->ShowUnlockControls();
    page->PanelVerify->SetVisible(false);
  }
}

void TQuickOrderPanel::PanelClick() {
  if (PanelF24->Tag) {
    const HWND target = reinterpret_cast<HWND>(PanelF24->Tag);
    PanelF24->Tag = 0;
    SetFocus(target);
    return;
  }
  if (XPComboBoxF1->CanFocus()) XPComboBoxF1->SetFocus();
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace {

void DrawItemText(TCanvas* canvas, const AnsiString& text, TRect rect, bool selected, COLORREF color) {
  canvas->Brush()->SetColor(selected ? clHighlight : clWhite);
  canvas->FillRect(rect);
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? xpc::ToRGB(clHighlightText) : color);
  RECT r{rect.left + 2, rect.top, rect.right, rect.bottom};
  std::string shown = text.c_str();
  if (shown.size() > 31) shown.resize(31);
  DrawTextA(dc, shown.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
}

}  // namespace

void TQuickOrderPanel::DrawDirection(int index, TRect rect, bool selected) {
  if (index < 0 || index >= XPComboBoxF9->Items()->Count()) return;
  DrawItemText(XPComboBoxF9->Canvas(), XPComboBoxF9->Items()->Strings(index), rect, selected,
               index == 0 ? RGB(255, 0, 0) : RGB(0, 128, 0));
}

void TQuickOrderPanel::DrawOffset(int index, TRect rect, bool selected) {
  if (index < 0 || index >= XPComboBoxF10->Items()->Count()) return;
  static const COLORREF kColors[3] = {RGB(0, 0, 0), RGB(0, 0, 255), RGB(210, 0, 210)};
  DrawItemText(XPComboBoxF10->Canvas(), XPComboBoxF10->Items()->Strings(index), rect, selected,
               kColors[std::min(index, 2)]);
}

void TQuickOrderPanel::DrawButton(TXPButton* b, HDC dc, TRect r) {
  const int orderColor = GetTradingParams().OrderColor;
  const bool pressed = b->Tag == 1;
  if (orderColor == 1 || orderColor == 2) {
    const COLORREF fill = orderColor == 1 ? (pressed ? RGB(220, 226, 243) : RGB(236, 239, 249))
                                          : (pressed ? RGB(211, 209, 210) : RGB(216, 214, 215));
    HBRUSH brush = CreateSolidBrush(fill);
    RECT grown{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
    FillRect(dc, &grown, brush);
    DeleteObject(brush);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, b->Enabled() ? xpc::ToRGB(b->Font()->Color()) : RGB(172, 168, 153));
  RECT caption{r.left, r.top, r.right, r.bottom};
  DrawTextA(dc, b->Caption().c_str(), -1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---- The panel ------------------------------------------------------------------------------------

TQuickOrderPanel* GetQuickOrderPanel() { return g_quick.get(); }

void InstallQuickOrderPanel(TWinControl* tradingPage) {
  if (!tradingPage || g_quick) return;
  g_quick = std::make_unique<TQuickOrderPanel>(tradingPage);
  SetContractBoxes(&g_box, nullptr);
  // The entry's own routines reach this layout in mode 2.
  RefreshQuickLayoutPrice = [](const REALDATA* quote) {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    if (!q) return;
    // A typed price is overwritten only while the account asks for it (价格随行情刷新).
    if (!OrderInstrument.IsValid()) q->RefreshPrice(nullptr);
    else if (GetTradingParams().RefreshPrice) q->RefreshPrice(quote);
  };
  PutIntoQuickLayout = [](const CContractInfo* contract) {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    if (!q) return;
    q->XPComboBoxF9->SetItemIndex(0);
    q->XPComboBoxF10->SetItemIndex(0);
    // The box lists the table's codes in table order: the contract's row is selected.
    int row = -1;
    ContractTable& table = GetContractTable();
    for (int i = 0; contract && row < 0 && i < table.GetCount(); ++i)
      if (std::strcmp(table[i].code, contract->code) == 0) row = i;
    q->XPComboBoxF1->SetItemIndex(row);
    q->SetContractText(contract ? contract->code : "");
    q->SetQuantity(contract && contract->defVol > 0 ? contract->defVol : 1);
    q->SetPriceText("");
  };
  QuickLayoutTakeContract = [](const char* code) {
    if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->TakeListContract(code);
  };
  QuickLayoutTakePosition = [](const char* code, bool sell, bool today) {
    if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->TakeListPosition(code, sell, today);
  };
  ClearQuickVolumeLines = [] {
    if (TQuickOrderPanel* q = GetQuickOrderPanel()) {
      q->LabelF65->SetCaption("");
      q->LabelF66->SetCaption("");
    }
  };
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount(); ++i) g_box.Add(table[i].code);
}

void RemoveQuickOrderPanel() {
  RefreshQuickLayoutPrice = nullptr;
  PutIntoQuickLayout = nullptr;
  ClearQuickVolumeLines = nullptr;
  QuickLayoutTakeContract = nullptr;
  QuickLayoutTakePosition = nullptr;
  if (g_quick) delete g_quick->PanelF22;
}

void LoadQuickPanelSettings() {
  TQuickOrderPanel* q = GetQuickOrderPanel();
  if (!q) return;
  q->LoadSettings();
  q->XPComboBoxF9->SetItemIndex(0);
  q->XPComboBoxF10->SetItemIndex(0);
}

int QuickOrderPanelHeight() {
  TQuickOrderPanel* q = GetQuickOrderPanel();
  return q && OrderEntryMode == kEntryQuick ? q->PanelHeight() : 0;
}
