#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/trade_queries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <strings.h>
#include <utility>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/view_attr.h"
#include "client/trade/link_port.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_key_panel.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"
#include "platform/win32/window_lists.h"

int LastTypedVolume = 1;

namespace {

std::unique_ptr<TStdOrderPanel> g_panel;

// The panel's own window: the entry goes with it, so nothing reaches controls already freed.
class TEntryPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TEntryPanel() override {
    if (g_panel && g_panel->Panel1012 == this) g_panel.reset();
  }
};

constexpr const char* kExpressWarning = "警告: 按下买入或卖出将直接下单";
constexpr uint32_t kRedText = 0x0000FF;
constexpr uint32_t kBlueText = 0xFF0000;
constexpr COLORREF kSeparator = RGB(172, 168, 153);

// A detached write: the control's change handler sees writing_ set and returns.
struct Writing {
  explicit Writing(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Writing() { flag_ = old_; }
  bool& flag_;
  bool old_;
};

TLabel* Caption(TWinControl* parent, int left, int top, const char* text) {
  return xpc::MakeLabel(parent, left, top, text);
}

bool StartsWithIndex(const char* code) {
  return strncasecmp(code, "IF", 2) == 0 || strncasecmp(code, "TF", 2) == 0;
}

}  // namespace

// The active chart shows the entered contract; a quote board selects its row.
void FollowContractInActivePane(const STKPTR& stk) {
  TMultiViewChild* pane = CallHook(PaneHooksOf().activePane);
  if (!pane) return;
  if (pane->ViewType == kViewIntraday || pane->ViewType == kViewKLine) {
    pane->Attr.stk = stk;
    pane->OnNotify(kNotifyShowInstrument, stk, 0, 0);
  } else if (pane->ViewType == kViewQuoteBoard) {
    CallHook(PaneHooksOf().locateInstrument, pane, stk);
  }
}

namespace {

// The focus went to the order, trade or position list.
bool FocusInTradeLists() {
  const HWND focus = GetFocus();
  for (TXPListView* view : {OrderListView(), TradeListView(), PositionListView3()}) {
    if (!view || !view->HandleAllocated()) continue;
    for (HWND w = focus; w; w = GetParent(w))
      if (w == view->Handle()) return true;
  }
  return false;
}

// Arbitrage mode: the position pane shows "持仓", not the arbitrage pairs.
void ShowPositionsTab() {
  // The strip's tab checked runs its click, which refills and lays the pane out.
  if (TradePanelParts* parts = GetTradePanelParts(); parts && parts->XPPushRadioButton1) {
    if (!parts->XPPushRadioButton1->Checked()) parts->XPPushRadioButton1->SetChecked(true);
    return;
  }
  TradeListModes& modes = GetTradeListModes();
  if (modes.showPositions) return;
  modes.showPositions = true;
  XPPushRadioButton1Click();
}

}  // namespace

std::function<void(const CContractInfo* contract)> PutIntoQuickLayout;
std::function<void()> ClearQuickVolumeLines;

void FitHedgeBoxes(const CContractInfo* contract) {
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  std::vector<TXPComboBox*> boxes;
  if (p) boxes.push_back(p->ComboBoxHedge2);
  if (k) boxes.push_back(k->ComboBoxHedge);
  for (TXPComboBox* box : boxes) {
    if (contract && StartsWithIndex(contract->code)) {
      if (box->Items()->Count() < 3) box->Items()->Add("套利");
    } else if (box->Items()->Count() > 2) {
      box->SetItemIndex(0);
      box->Items()->Delete(2);
    }
  }
  const int count = p ? p->ComboBoxHedge2->Items()->Count() : (k ? k->ComboBoxHedge->Items()->Count() : 0);
  if (contract && contract->defaultHedge >= 0 && contract->defaultHedge < count)
    for (TXPComboBox* box : boxes) box->SetItemIndex(contract->defaultHedge);
  if (p) p->HedgeChange();
}

TStdOrderPanel::TStdOrderPanel(TWinControl* parent) {
  Panel1012 = new TEntryPanel(parent);
  Panel1012->SetParent(parent);
  Panel1012->SetBevelOuter(bvNone);
  Panel1012->SetColor(clWhite);
  Panel1012->SetBounds(0, 22, 236, 200);
  Panel1012->OnClick = [this](TObject*) { PanelClick(); };
  Panel1012->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    if (Panel22->Visible()) Panel22->SetVisible(false);
    if (XPListBox1012->Visible()) XPListBox1012->SetVisible(false);
  };
  TPanel* p = Panel1012;

  Caption(p, 6, 9, "合约");
  ComboBox1001 = xpc::Place<TXPComboBox>(p, 40, 6, 90, 20);
  Caption(p, 136, 9, "投保");
  ComboBoxHedge2 = xpc::Place<TXPComboBox>(p, 166, 6, 64, 20);
  ComboBoxHedge2->SetStyle(csDropDownList);
  ComboBoxHedge2->Items()->Add("投机");
  ComboBoxHedge2->Items()->Add("保值");
  ComboBoxHedge2->SetItemIndex(0);

  ComboBoxHedge3 = xpc::Place<TXPComboBox>(p, 166, 6, 64, 20);
  ComboBoxHedge3->SetStyle(csDropDownList);
  ComboBoxHedge3->Items()->Add("定金");
  ComboBoxHedge3->Items()->Add("仓单");
  ComboBoxHedge3->SetItemIndex(0);
  ComboBoxHedge3->SetVisible(RadizMode);
  ComboBoxHedge2->SetVisible(!RadizMode);

  Caption(p, 6, 35, "订转");
  ComboBox1002 = xpc::Place<TXPComboBox>(p, 40, 32, 90, 20);
  ComboBox1002->SetStyle(csOwnerDrawFixed);
  ComboBox1002->OnDrawItem = [this](TWinControl*, int index, TRect r, TOwnerDrawState state) {
    DrawOffsetItem(index, r, state);
  };
  XPCheckBox2 = xpc::Place<TXPCheckBox>(p, 166, 34, 60, 18);
  XPCheckBox2->SetCaption("自动");

  Caption(p, 6, 61, "价格");
  ComboBox1005 = xpc::Place<TXPComboBox>(p, 40, 58, 56, 20);
  ComboBox1005->SetStyle(csDropDownList);
  ComboBox1005->Items()->Add("限价");
  ComboBox1005->Items()->Add("市价");
  ComboBox1005->SetItemIndex(0);
  XPEdit1002 = xpc::Place<TXPEdit>(p, 100, 58, 112, 20);
  XPEdit1002->SetText("对手价");
  XPUpDown1003 = xpc::Place<TXPUpDown>(p, 212, 58, 18, 20);
  XPUpDown1003->SetMin(-1);
  XPUpDown1003->SetMax(1);
  XPUpDown1003->SetPosition(0);

  Caption(p, 6, 87, "数量");
  XPEdit1001 = xpc::Place<TXPEdit>(p, 40, 84, 72, 20);
  XPEdit1001->SetText("1");
  XPEdit1001->SetNumbersOnly(true);
  UpDown1001 = xpc::Place<TUpDown>(p, 112, 84, 18, 20);
  UpDown1001->SetMin(1);
  UpDown1001->SetMax(32767);
  UpDown1001->SetPosition(1);
  UpDown1001->OnClick = [this](TObject*, TUDBtnType b) {
    SetQuantity(UpDown1001->Position());
    (void)b;
    QuantityChange();
  };

  XPButton1032 = xpc::Place<TXPButton>(p, 6, 112, 108, 44);
  XPButton1032->SetCaption("买入");
  XPButton1032->Font()->SetColor(static_cast<TColor>(RGB(200, 0, 0)));
  XPButton1033 = xpc::Place<TXPButton>(p, 122, 112, 108, 44);
  XPButton1033->SetCaption("卖出");
  XPButton1033->Font()->SetColor(static_cast<TColor>(RGB(0, 128, 0)));
  for (TXPButton* b : {XPButton1032, XPButton1033})
    b->OnDrawCaption = [this, b](TObject*, HDC dc, TRect r) { DrawOrderButton(b, dc, r); };

  XPButton1026 = xpc::Place<TXPButton>(p, 6, 162, 80, 22);
  XPButton1026->SetCaption("查可开数量");
  XPButton1002 = xpc::Place<TXPButton>(p, 90, 162, 68, 22);
  XPButton1002->SetCaption("复  位");
  XPButton128 = xpc::Place<TXPButton>(p, 162, 162, 68, 22);
  XPButton128->SetCaption("条件单");
  Label1005 = Caption(p, 6, 188, "");

  // The pick lists float over the entry and hide again after a pick.
  XPListBox1012 = xpc::Place<TXPListBox>(p, 100, 78, 112, 84);
  for (int i = 0; i < 5; ++i) XPListBox1012->Items()->Add(PriceWordText(i));
  XPListBox1012->SetVisible(false);
  Panel22 = xpc::Place<TPanel>(p, 40, 104, 150, 66);
  Panel22->SetVisible(false);
  static const char* const kPad[9] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
  for (int i = 0; i < 9; ++i) {
    auto* b = xpc::Place<TXPButton>(Panel22, 2 + (i % 5) * 29, 2 + (i / 5) * 31, 28, 30);
    b->SetCaption(kPad[i]);
    b->OnClick = [this, b](TObject*) {
      SetQuantity(std::atoi(b->Caption().c_str()));
      Panel22->SetVisible(false);
      QuantityChange();
    };
  }

  ComboBox1001->OnChange = [this](TObject*) { if (!writing_) ContractChange(); };
  // A box of the layout not in use (hidden with the focus in it) resolves nothing.
  ComboBox1001->OnExit = [this](TObject*) {
    if (!writing_ && OrderEntryMode != 1 && OrderEntryMode != 2) ComboBox1001Exit(true);
  };
  ComboBox1001->OnDropDown = [this](TObject*) { ContractDropDown(); };
  ComboBox1002->OnChange = [this](TObject*) { if (!writing_) OffsetChange(); };
  ComboBox1005->OnChange = [this](TObject*) { if (!writing_) PriceKindChange(); };
  ComboBoxHedge2->OnChange = [this](TObject*) { if (!writing_) HedgeChange(); };
  ComboBoxHedge3->OnChange = [this](TObject*) { if (!writing_) HedgeChange3(); };
  XPButton128->OnClick = [](TObject*) { ConditionOrderClick(); };
  XPCheckBox2->OnClick = [this](TObject*) { ComboBox1002->SetEnabled(!XPCheckBox2->Checked()); };
  XPEdit1002->OnChange = [this](TObject*) { if (!writing_) PriceChange(); };
  XPEdit1002->OnExit = [this](TObject*) { if (!writing_) PriceExit(); };
  // The system's edits report no click of their own: the button's release shows the lists.
  XPEdit1002->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b != mbLeft) return;
    XPEdit1002->SelectAll();
    XPListBox1012->SetVisible(true);
    XPListBox1012->BringToFront();
  };
  XPListBox1012->OnClick = [this](TObject*) { PickPriceWord(XPListBox1012->ItemIndex()); };
  XPUpDown1003->OnChangingEx = [this](TObject*, bool& allow, short value, TUpDownDirection) {
    allow = false;
    StepPrice(value > 0 ? 1 : -1);
  };
  XPEdit1001->OnChange = [this](TObject*) { if (!writing_) QuantityChange(); };
  XPEdit1001->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b != mbLeft) return;
    Panel22->SetVisible(true);
    Panel22->BringToFront();
  };
  XPButton1032->OnClick = [this](TObject* s) { if (!SecondPressOfDoubleClick(s)) OrderButtonClick(true); };
  XPButton1033->OnClick = [this](TObject* s) { if (!SecondPressOfDoubleClick(s)) OrderButtonClick(false); };
  XPButton1026->OnClick = [this](TObject*) { QueryOpenable(true); };
  XPButton1002->OnClick = [this](TObject*) { Reset(); };
  FillOffsets();
}

// ---- Reading the controls ----------------------------------------------------------------------

bool TStdOrderPanel::Market() const { return ComboBox1005->ItemIndex() == 1; }

std::string TStdOrderPanel::ContractText() const { return EntryContractCode(ComboBox1001->Text().c_str()); }

std::string TStdOrderPanel::OffsetText() const {
  const int i = ComboBox1002->ItemIndex();
  return i >= 0 && i < ComboBox1002->Items()->Count() ? ComboBox1002->Items()->Strings(i).c_str() : "";
}

CContractInfo* TStdOrderPanel::Contract() const { return EntryContract(ContractText()); }

char TStdOrderPanel::HedgeChar() const {
  switch (ComboBoxHedge2->ItemIndex()) {
    case 1: return '3';
    case 2: return '2';
    default: return '1';
  }
}

// ---- Writing the controls -----------------------------------------------------------------------

void TStdOrderPanel::SetPriceText(const char* text) {
  Writing w(writing_);
  XPEdit1002->SetText(text);
}

void TStdOrderPanel::SetQuantity(int volume) {
  Writing w(writing_);
  char text[16];
  std::snprintf(text, sizeof text, "%i", volume);
  XPEdit1001->SetText(text);
  UpDown1001->SetPosition(volume);
}

void TStdOrderPanel::SetQuantityText(const char* text) {
  Writing w(writing_);
  XPEdit1001->SetText(text);
  UpDown1001->SetPosition(std::atoi(text));
}

void TStdOrderPanel::SetMarket(bool market) {
  Writing w(writing_);
  ComboBox1005->SetItemIndex(market ? 1 : 0);
}

void TStdOrderPanel::SetContractText(const char* code) {
  Writing w(writing_);
  ComboBox1001->SetText(code);
}

void TStdOrderPanel::SetLine(const std::string& text, uint32_t color) {
  Label1005->Font()->SetColor(static_cast<TColor>(color));
  Label1005->SetCaption(text.c_str());
  Label1005->SetVisible(true);
}

void TStdOrderPanel::ShowExpressWarning() {
  if (GetOrderEntryOptions().expressOrder) SetLine(kExpressWarning, kRedText);
}

void TStdOrderPanel::FillOffsets() {
  Writing w(writing_);
  const auto& entries = GetTradePanelState().offsetEntries;
  ComboBox1002->Items()->Clear();
  if (entries.empty()) {
    for (const char* word : {"订立", "转让", "转今"}) ComboBox1002->Items()->Add(MapOffsetWord(word));
  } else {
    for (const std::string& e : entries) ComboBox1002->Items()->Add(e.c_str());
  }
  SelectOpen();
}

void TStdOrderPanel::SelectOpen() {
  Writing w(writing_);
  std::vector<std::string> items;
  for (int i = 0; i < ComboBox1002->Items()->Count(); ++i) items.push_back(ComboBox1002->Items()->Strings(i).c_str());
  const int open = FindOffsetItem(items, MapOffsetWord("订立"));
  ComboBox1002->SetItemIndex(open >= 0 ? open : (items.empty() ? -1 : 0));
}

// ---- Contract entry -----------------------------------------------------------------------------

void FitDropDownToItems(TComboBox* box) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, box->Font()->Handle());
  int widest = 0;
  for (int i = 0; i < box->Items()->Count(); ++i) {
    const AnsiString item = box->Items()->Strings(i);
    SIZE size{};
    GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(item.Length()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  constexpr int kMargins = 8, kScrollBar = 18;
  SendMessageA(box->Handle(), CB_SETDROPPEDWIDTH, std::max(box->Width(), widest + kMargins + kScrollBar), 0);
}

void TStdOrderPanel::ContractDropDown() {
  Writing w(writing_);
  ComboBox1001->Items()->Clear();
  const auto& names = GetTradeLists().contractNames;
  for (int i = 0; i < names.GetCount(); ++i) ComboBox1001->Items()->Add(names.GetData()[i].name);
  FitDropDownToItems(ComboBox1001);
  ContractBoxTag = 1;
}

void TStdOrderPanel::ContractChange() {
  XPButton1032->SetEnabled(true);
  XPButton1033->SetEnabled(true);
  if (ContractBoxTag == 1) {
    const int row = ComboBox1001->ItemIndex();
    const auto& names = GetTradeLists().contractNames;
    if (row < 0 || row >= names.GetCount()) {
      ContractBoxTag = 0;
      return;
    }
    const ContractNameList group = names.GetAt(row);
    {
      Writing w(writing_);
      ComboBox1001->Items()->Clear();
      ContractTable& table = GetContractTable();
      for (int i = group.first; i <= group.last && i < table.GetCount(); ++i)
        ComboBox1001->Items()->Add(table[i].code);
      ContractBoxTag = 2;
      ComboBox1001->SetItemIndex(0);
    }
    ContractChange();
    return;
  }
  ContractBoxTag = 0;
  std::string text = ContractText();
  if (!text.empty()) {
    const auto& shorts = GetTradeLists().shortNames;
    for (int i = 0; i < shorts.GetCount(); ++i) {
      if (strncasecmp(shorts.GetData()[i].key, text.c_str(), sizeof shorts.GetData()[i].key) != 0) continue;
      text = std::string(shorts.GetData()[i].code, strnlen(shorts.GetData()[i].code, 32));
      SetContractText(text.c_str());
      PutCaretAtEnd(ComboBox1001);
      break;
    }
  }
  if (!text.empty() && FindContractInfo(text.c_str())) {
    SyncQuickDealFromOrderEntry(true, false, false);
    if (!KeyboardEntryActive && ComboBox1001->Focused()) XPEdit1001->SetFocus();
    return;
  }
  OrderInstrument = NoInstrument();
  SetQuantity(1);
  SyncQuickDealFromOrderEntry(true, true, false);
  RefreshPrice(nullptr);
  Label1005->SetCaption("");
}

void TStdOrderPanel::ComboBox1001Exit(bool byUser) {
  ContractBoxTag = 0;
  // A row click in a list sets the contract itself.
  if (byUser && FocusInTradeLists()) return;
  CContractInfo* c = Contract();
  if (!c) {
    OrderInstrument = NoInstrument();
    RefreshPrice(nullptr);
    if (Panel1012->Visible() && !ContractText().empty()) SetLine("指定的商品不存在或不可交易。", kRedText);
    return;
  }
  if (c->stk.AsInt() != OrderInstrument.AsInt()) {
    const CContractInfo contract = *c;
    // Hedge boxes just set from a chosen row keep their choice.
    if (ComboBoxHedge2->Tag != 1) FitHedgeBoxes(&contract);
    ComboBoxHedge2->Tag = 0;
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    OrderInstrument = contract.stk;
    if (byUser) {
      Reset();
      RefreshPrice(nullptr);
      Label1005->SetCaption("");
      if (OffsetText() == MapOffsetWord("订立"))
        QueryOpenable(false);
      else
        ShowVolumes();
    } else {
      SetPriceText("");
      RefreshPrice(nullptr);
      Label1005->SetCaption("");
      if (OffsetText() != MapOffsetWord("订立")) ShowVolumes();
    }
    if (GetOrderEntryOptions().syncContract) FollowContractInActivePane(OrderInstrument);
    SetDefaultOrderVolume(2);
  }
  if (PositionsByVariety) ShowPositionOfContract(OrderInstrument);
}

// ---- Offset, price type, price ------------------------------------------------------------------

void TStdOrderPanel::OffsetChange() {
  UpdateOrderButtons();
  SetDefaultOrderVolume(1);
}

void TStdOrderPanel::PriceKindChange() {
  XPEdit1002->SetEnabled(!Market());
  RefreshPrice(nullptr);
  SyncQuickDealFromOrderEntry(false, false, true);
}

void TStdOrderPanel::PriceChange() {
  SyncQuickDealFromOrderEntry(false, false, true);
  if (!OrderInstrument.IsValid() || Market()) return;
  const STKINFO* info = GetStkInfo(OrderInstrument);
  const REALDATA* quote = QuoteOfInstrument(OrderInstrument);
  if (!info || !quote) return;
  const CContractInfo* listed = nullptr;
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount() && !listed; ++i)
    if (table[i].stk.AsInt() == OrderInstrument.AsInt()) listed = &table[i];
  if (!listed || pricesHeld_ > 0) return;
  const ButtonLines lines = PriceLinesOf(XPEdit1002->Text().c_str(), *quote, info, *listed, GetOrderEntryOptions());
  XPButton1032->SetHint(lines.buy.c_str());
  XPButton1033->SetHint(lines.sell.c_str());
  XPButton1032->Invalidate();
  XPButton1033->Invalidate();
}

void TStdOrderPanel::PriceExit() {
  if (std::atof(XPEdit1002->Text().c_str()) > 0.0001) return;
  const int kind = GetTradePanelState().stdPriceKind;
  SetPriceText(OrderInstrument.IsValid() ? PriceWordText(kind) : "");
}

void TStdOrderPanel::StepPrice(int delta) {
  CContractInfo* c = Contract();
  if (!OrderInstrument.IsValid() || !c || Market()) return;
  const REALDATA* quote = QuoteOfInstrument(OrderInstrument);
  const STKINFO* info = GetStkInfo(OrderInstrument);
  if (!quote) return;
  double p = 0;
  if (!TickStepPrice(XPEdit1002->Text().c_str(), delta, *quote, info, c->priceTick, &p)) return;
  XPEdit1002->SetFocus();
  SetPriceText(PriceText(info, p + 0.00001).c_str());
  PriceChange();
}

void TStdOrderPanel::QuantityChange() {
  Panel22->SetVisible(false);
  const int v = std::atoi(XPEdit1001->Text().c_str());
  LastTypedVolume = v;
  SyncQuickDealFromOrderEntry(false, true, false);
}

void TStdOrderPanel::PickPriceWord(int row) {
  XPListBox1012->SetVisible(false);
  if (row < 0 || row > 4) return;
  GetTradePanelState().stdPriceKind = row;
  XPEdit1002->SetText(PriceWordText(row));
}

void TStdOrderPanel::PanelClick() {
  XPListBox1012->SetVisible(false);
  Panel22->SetVisible(false);
  ContractBoxTag = 0;
  if (Panel1012->Tag) {
    const HWND target = reinterpret_cast<HWND>(Panel1012->Tag);
    Panel1012->Tag = 0;
    SetFocus(target);
    return;
  }
  ComboBox1001->SetFocus();
}

// ---- Volumes ------------------------------------------------------------------------------------

int PositionCloseableVolume(const char* code, char direction, char hedge, int dateKind, bool matchDirection) {
  const auto& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (strncasecmp(p.code, code, sizeof p.code) != 0 || p.hedgeFlag != hedge) continue;
    if (matchDirection && p.direction != direction) continue;
    const bool fits = dateKind == 2 ? p.positionDate == 2 : p.positionDate <= 1;
    if (fits) return p.volume - p.frozenVolume;
  }
  return -1;
}

namespace {

bool ClosingOffset(const std::string& offset) {
  for (const char* word : {"转今优先", "转让", "转今", "转昨"})
    if (offset == MapOffsetWord(word)) return true;
  return false;
}

// The array index the selected row of a list carries, -1 when none is selected or it is out of range.
int ChosenIndex(TXPListView* view, int count) {
  TListItem* item = view ? view->Selected() : nullptr;
  const int index = item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data)) : -1;
  return index >= 0 && index < count ? index : -1;
}

// The closeable lots of the chosen position row when it is of the contract, else 0.
int ChosenPositionCloseable(const CContractInfo& c) {
  const auto& positions = GetTradeLists().positions;
  const int i = ChosenIndex(PositionListView3(), positions.GetCount());
  if (i < 0) return 0;
  const InvestorPosition_Lite& p = positions.GetData()[i];
  if (strncasecmp(p.code, c.code, sizeof p.code) != 0) return 0;
  return p.volume - p.frozenVolume;
}

// The closeable lots an opening order of the chosen order row left, when it traded and is done.
int ChosenOrderCloseable(const CContractInfo& c, char hedge) {
  const auto& orders = GetTradeLists().orders;
  const int i = ChosenIndex(OrderListView(), orders.GetCount());
  if (i < 0 || !GetTradingParams().ClickOrderToClose) return 0;
  const CKorlanOrderField& o = orders.GetData()[i];
  if (o.offsetFlag != '0' || (o.status != '0' && o.status != '5') || o.volumeTraded <= 0) return 0;
  if (strncasecmp(o.code, c.code, sizeof o.code) != 0) return 0;
  const char held = o.direction == '0' ? '2' : '3';
  const int today = PositionCloseableVolume(c.code, held, hedge, 2, true);
  return today != -1 ? today : PositionCloseableVolume(c.code, held, hedge, 0, true);
}

}  // namespace

void TStdOrderPanel::SetDefaultOrderVolume(int reason) {
  CContractInfo* c = Contract();
  int volume = 1;
  if (!c) {
    volume = RadizMode ? LastTypedVolume : 1;
  } else {
    const std::string offset = OffsetText();
    const bool closeToday = offset == MapOffsetWord("转今");
    // A close takes what is closeable, held to the contract's default close volume.
    auto closing = [c](int closeable) {
      int v = 0;
      if (closeable > 0) v = c->defCloseVol != 0 && c->defCloseVol < closeable ? c->defCloseVol : closeable;
      return v > 0 ? v : c->defCloseVol;
    };
    if ((reason == 1 || reason == 2) && (closeToday || offset == OffsetFlagName('1'))) {
      volume = closing(PositionCloseableVolume(c->code, 0, HedgeChar(), closeToday ? 2 : 0, false));
    } else if ((reason == 3 || reason == 4) && ClosingOffset(offset)) {
      volume = closing(reason == 3 ? ChosenPositionCloseable(*c) : ChosenOrderCloseable(*c, HedgeChar()));
    } else {
      volume = RadizMode ? LastTypedVolume : c->defVol;
    }
  }
  if (volume <= 0) volume = 1;
  SetQuantity(volume);
}

void TKbdOrderPanel::SetDefaultOrderVolume(int reason) {
  CContractInfo* c = Contract();
  int volume = 1;
  if (!c) {
    volume = RadizMode ? LastTypedVolume : 1;
  } else {
    auto closing = [c](int closeable) {
      int v = 0;
      if (closeable > 0) v = c->defCloseVol != 0 && c->defCloseVol < closeable ? c->defCloseVol : closeable;
      return v > 0 ? v : c->defCloseVol;
    };
    volume = c->defVol;
    if (reason == 3 && ChosenIndex(PositionListView3(), GetTradeLists().positions.GetCount()) >= 0) {
      volume = closing(ChosenPositionCloseable(*c));
    } else if (reason == 4) {
      volume = closing(ChosenOrderCloseable(*c, HedgeChar()));
      if (volume <= 0) volume = c->defVol;
    }
  }
  if (volume <= 0) volume = 1;
  SetQuantity(volume);
}

void SetDefaultOrderVolumeOfEntry(int reason) {
  if (OrderEntryMode == 1) {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->SetDefaultOrderVolume(reason);
  } else if (OrderEntryMode != 2) {
    if (TStdOrderPanel* p = GetStdOrderPanel()) p->SetDefaultOrderVolume(reason);
  }
}

void ResetMaxVolumeTexts() {
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    k->Label9->SetCaption("可 开: ");
    k->XPEdit6->SetText("");
  }
  if (ClearQuickVolumeLines) ClearQuickVolumeLines();
}

void ShowOrderEntryVolumes() {
  if (TStdOrderPanel* p = GetStdOrderPanel()) p->ShowVolumes();
}

void TStdOrderPanel::ShowVolumes() {
  if (OrderEntryMode != 0) return;
  const std::string offset = OffsetText();
  if (offset == MapOffsetWord("订立")) return;
  CContractInfo* c = Contract();
  if (!c) {
    if (GetOrderEntryOptions().expressOrder) SetLine(kExpressWarning, kRedText);
    return;
  }
  const std::string line = ClosableVolumeLine(*c, offset.c_str(), GetTradePanelOptions().HedgeFlagChar);
  if (!line.empty()) SetLine(line, kBlueText);
}

void TStdOrderPanel::QueryOpenable(bool byUser) { QueryMaxOrderVolume(byUser, '0'); }

// ---- Reset and the order buttons ----------------------------------------------------------------

void TStdOrderPanel::UpdateOrderButtons() {
  XPButton1032->SetEnabled(true);
  XPButton1033->SetEnabled(true);
  switch (OffsetWordIndex(OffsetText().c_str())) {
    case 0:
      Panel1012->SetColor(clWhite);
      ShowExpressWarning();
      XPButton1026->SetVisible(true);
      break;
    case 1: case 3:
      Panel1012->SetColor(static_cast<TColor>(RGB(223, 236, 252)));
      XPButton1026->SetVisible(false);
      ShowVolumes();
      break;
    case 2: case 4:
      Panel1012->SetColor(static_cast<TColor>(RGB(236, 233, 216)));
      XPButton1026->SetVisible(false);
      ShowVolumes();
      break;
    default:
      break;
  }
}

void TStdOrderPanel::Reset() {
  XPButton1032->SetEnabled(true);
  XPButton1033->SetEnabled(true);
  SelectOpen();
  UpdateOrderButtons();
  const int kind = DefaultPriceWord(GetOrderEntryOptions().defaultPrice);
  GetTradePanelState().stdPriceKind = GetOrderEntryOptions().defaultPrice;
  SetPriceText(PriceWordText(kind));
  {
    Writing w(writing_);
    ComboBox1005->SetItemIndex(0);
  }
  PriceKindChange();
  if (CContractInfo* c = Contract()) {
    if (c->defaultHedge >= 0 && c->defaultHedge < ComboBoxHedge2->Items()->Count()) {
      Writing w(writing_);
      ComboBoxHedge2->SetItemIndex(c->defaultHedge);
      if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->MirrorHedge(c->defaultHedge);
    }
    HedgeChange();
  }
  ShowExpressWarning();
  SetDefaultOrderVolume(2);
}

void TStdOrderPanel::OrderButtonClick(bool buy) {
  // The word list would stay over the buttons while the order is confirmed.
  XPListBox1012->SetVisible(false);
  // While the order is confirmed and sent, the buttons keep the price it was worked out at:
  // the confirmation's number is the one on the button.
  struct Hold {
    int& n;
    explicit Hold(int& count) : n(count) { ++n; }
    ~Hold() { --n; }
  } hold(pricesHeld_);
  if (OrderEntryMode == 3) ShowPositionsTab();
  const int kind = OffsetWordIndex(OffsetText().c_str());
  char offset = '0';
  switch (kind) {
    case 1: offset = '3'; break;
    case 2: case 4: offset = '1'; break;
    case 3: offset = '6'; break;
    default: break;
  }
  if (XPCheckBox2->Checked() || kind == 5) {
    if (RadizMode && GetTradePanelOptions().HedgeFlagChar == '2') {
      MessageBoxA(nullptr, "仓单不能使用自动下单方式。", "下单出错", MB_TOPMOST | MB_ICONERROR);
      return;
    }
    AutoOffsetOrder(buy);
    return;
  }
  PlaceManualOrder(buy, offset, 0, [](bool placed) {
    if (TStdOrderPanel* p = GetStdOrderPanel(); p && placed) p->AfterManualOrder();
  });
}

// The entry after an order the server took: the settings' resets.
void TStdOrderPanel::AfterManualOrder() {
  XPButton1032->SetEnabled(true);
  XPButton1033->SetEnabled(true);
  const OrderEntryOptions& o = GetOrderEntryOptions();
  if (o.resetToOpen) {
    SelectOpen();
    UpdateOrderButtons();
    SetDefaultOrderVolume(2);
  }
  if (o.resetToNow && !Market()) {
    SetPriceText(PriceWordText(GetTradePanelState().stdPriceKind));
    RefreshPrice(nullptr);
  }
  TradePanelState& st = GetTradePanelState();
  if (o.resetUI && st.page != 12 && st.page != 13) {
    st.page = kPageTrading;
    GetTradePanelSurface().LayOut();
  }
}

namespace {

template <typename Parts>
void PlaceOffsetParts(bool buy, std::shared_ptr<Parts> parts, size_t next) {
  if (next >= parts->size()) return;
  const auto part = (*parts)[next];
  PlaceManualOrder(buy, part.offset, part.volume, [buy, parts, next](bool placed) {
    if (placed) PlaceOffsetParts(buy, parts, next + 1);
  });
}

}  // namespace

// Today's lots are closed first, then the older ones, and what is left opens; each part waits
// for the one before it to be accepted.
void TStdOrderPanel::AutoOffsetOrder(bool buy) {
  int v = std::atoi(XPEdit1001->Text().c_str());
  const std::string code = ContractText();
  const char closes = buy ? '3' : '2';
  int today = 0, older = 0;
  const auto& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (std::strncmp(p.code, code.c_str(), sizeof p.code) != 0 || p.direction != closes) continue;
    (p.positionDate == 2 ? today : older) = p.volume - p.frozenVolume;
  }
  // The parts in order; each goes out once the one before it was accepted.
  struct Part {
    char offset;
    int volume;
  };
  std::vector<Part> parts;
  for (auto [offset, available] : {std::pair{'3', today}, std::pair{'1', older}}) {
    if (available <= 0 || v <= 0) continue;
    const int take = std::min(available, v);
    parts.push_back({offset, take});
    v -= take;
  }
  if (v > 0) parts.push_back({'0', v});
  PlaceOffsetParts(buy, std::make_shared<std::vector<Part>>(std::move(parts)), 0);
}

void TStdOrderPanel::HedgeChange() {
  if (RadizMode) return;
  const int row = ComboBoxHedge2->ItemIndex();
  const char flag = row == 0 ? '1' : row == 1 ? '3' : '2';
  if (flag == GetTradePanelOptions().HedgeFlagChar) return;
  GetTradePanelOptions().HedgeFlagChar = flag;
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->MirrorHedge(row);
  SetDefaultOrderVolumeOfEntry(2);  // the layout in use, also when this box changed for it
}

void TStdOrderPanel::HedgeChange3() {
  const char flag = ComboBoxHedge3->ItemIndex() == 0 ? '1' : '2';
  if (flag == GetTradePanelOptions().HedgeFlagChar) return;
  GetTradePanelOptions().HedgeFlagChar = flag;
  SetDefaultOrderVolumeOfEntry(2);
}

void TStdOrderPanel::ResetOffsetToOpen() {
  SelectOpen();
  UpdateOrderButtons();
  SetDefaultOrderVolume(2);
}

uint32_t OffsetItemColor(int index) {
  static constexpr uint32_t kColors[5] = {RGB(0, 0, 0), RGB(0, 0, 255), RGB(210, 0, 210), RGB(255, 0, 0),
                                          RGB(0, 128, 0)};
  return index >= 0 && index < 5 ? kColors[index] : RGB(0, 0, 0);
}

void TStdOrderPanel::DrawOffsetItem(int index, TRect r, TOwnerDrawState state) {
  TCanvas* canvas = ComboBox1002->Canvas();
  canvas->SetFont(ComboBox1002->Font());
  const bool selected = state.Contains(odSelected);
  canvas->Brush()->SetColor(selected ? clHighlight : ComboBox1002->Color());
  canvas->FillRect(r);
  if (index < 0 || index >= ComboBox1002->Items()->Count()) return;
  canvas->Font()->SetColor(selected ? clHighlightText : static_cast<TColor>(OffsetItemColor(index)));
  std::string text = ComboBox1002->Items()->Strings(index).c_str();
  if (text.size() > 31) text.resize(31);
  RECT box{r.left + 2, r.top, r.right, r.bottom};
  SetBkMode(canvas->Handle(), TRANSPARENT);
  SetTextColor(canvas->Handle(), xpc::ToRGB(canvas->Font()->Color()));
  DrawTextA(canvas->Handle(), text.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void TStdOrderPanel::OrderFromChart() {
  const int kind = OffsetWordIndex(OffsetText().c_str());
  if (kind < 1 || kind > 4) return;
  const bool buyOn = XPButton1032->Enabled(), sellOn = XPButton1033->Enabled();
  if (buyOn && sellOn) return;
  if (buyOn || sellOn) OrderButtonClick(buyOn);
}

// ---- The price display --------------------------------------------------------------------------

void TStdOrderPanel::RefreshPrice(const REALDATA* quote) {
  if (!OrderInstrument.IsValid()) {
    SetPriceText("");
    XPButton1032->SetHint("");
    XPButton1033->SetHint("");
    XPButton1032->Invalidate();
    XPButton1033->Invalidate();
    return;
  }
  if (Market()) {
    SetPriceText("市价");
    XPButton1032->SetHint("");
    XPButton1033->SetHint("");
  } else {
    if (!(std::atof(XPEdit1002->Text().c_str()) > 0.0001))
      SetPriceText(PriceWordText(GetTradePanelState().stdPriceKind));
    if (!quote) quote = QuoteOfInstrument(OrderInstrument);
    const STKINFO* info = GetStkInfo(OrderInstrument);
    const CContractInfo* listed = nullptr;
    ContractTable& table = GetContractTable();
    for (int i = 0; i < table.GetCount() && !listed; ++i)
      if (table[i].stk.AsInt() == OrderInstrument.AsInt()) listed = &table[i];
    if (listed && quote && info && pricesHeld_ == 0) {
      const ButtonLines lines =
          PriceLinesOf(XPEdit1002->Text().c_str(), *quote, info, *listed, GetOrderEntryOptions());
      XPButton1032->SetHint(lines.buy.c_str());
      XPButton1033->SetHint(lines.sell.c_str());
    }
  }
  XPButton1032->Invalidate();
  XPButton1033->Invalidate();
}

void TStdOrderPanel::DrawOrderButton(TXPButton* b, HDC dc, TRect r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  SetBkMode(dc, TRANSPARENT);
  const COLORREF color = b->Enabled() ? xpc::ToRGB(b->Font()->Color()) : kSeparator;
  SetTextColor(dc, color);
  const int band = h * 5 / 14;
  std::string hint = b->Hint().c_str();
  if (!hint.empty() && hint[0] == '^') hint.erase(0, 1);
  // The price line keeps a 12-pixel font: a 16-pixel one does not fit the band of these buttons.
  HFONT small = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "system");
  HGDIOBJ old = SelectObject(dc, small);
  RECT top{r.left + 2, r.top, r.right - 2, r.top + band + 3};
  DrawTextA(dc, hint.c_str(), -1, &top, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, old);
  DeleteObject(small);
  HPEN pen = CreatePen(PS_SOLID, 1, kSeparator);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, r.left + 2, r.top + band + 5, nullptr);
  LineTo(dc, r.left + w - 2, r.top + band + 5);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  HFONT big = CreateFontA(-b->Font()->Height() ? b->Font()->Height() : -14, 0, 0, 0, FW_BOLD, 0, 0, 0,
                          DEFAULT_CHARSET, 0, 0, 0, 0, b->Font()->Name().c_str());
  old = SelectObject(dc, big);
  RECT caption{r.left, r.top + band + 7, r.right, r.bottom};
  DrawTextA(dc, b->Caption().c_str(), -1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(big);
}

// ---- The panel and the main form's entry points -------------------------------------------------

TStdOrderPanel* GetStdOrderPanel() { return g_panel.get(); }

void InstallOrderEntry(TWinControl* tradingPage) {
  if (!tradingPage || g_panel) return;
  g_panel = std::make_unique<TStdOrderPanel>(tradingPage);
  InstallKbdOrderPanel(tradingPage);
  InstallQuickOrderPanel(tradingPage);
  ShowOrderEntryLayout();
  InstallOrderEntryFocus();
}

void RemoveOrderEntry() {
  RemoveOrderEntryFocus();
  RemoveKbdOrderPanel();
  RemoveQuickOrderPanel();
  if (g_panel) delete g_panel->Panel1012;  // takes the entry with it
}

void ResetOrderEntryAfterLogin() {
  LoadOrderEntryOptions();
  TradePanelState& st = GetTradePanelState();
  st.stdPriceKind = st.kbdPriceKind = GetOrderEntryOptions().defaultPrice;
  OrderInstrument = NoInstrument();
  if (TStdOrderPanel* p = GetStdOrderPanel()) {
    p->FillOffsets();
    p->SetContractText("");
    // The last session's line goes: its direct-order warning holds only if this account says so.
    p->Label1005->SetCaption("");
    p->Label1005->SetVisible(false);
    p->Reset();
    p->RefreshPrice(nullptr);
  }
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    k->SetContractText("");
    k->SetQuantity(1);
    k->SetPriceText(PriceWordText(DefaultPriceWord(GetOrderEntryOptions().defaultPrice)));
    k->RefreshPrice(nullptr);
  }
  ShowOrderEntryLayout();
  // The quick-deal bar starts from the emptied entry too, not from the last session's order.
  SyncQuickDealFromOrderEntry(true, true, true);
}

int OrderEntryLayout() { return OrderEntryMode; }

const char* OrderEntryPriceText() {
  static std::string text;
  TStdOrderPanel* p = GetStdOrderPanel();
  if (!p) return nullptr;
  text = p->XPEdit1002->Text().c_str();
  return text.c_str();
}

namespace {

// The keyboard layout takes the contract: its box, its default volume, the instrument.
void PutIntoKeyboardLayout(const CContractInfo* contract) {
  TKbdOrderPanel* k = GetKbdOrderPanel();
  if (!k) return;
  if (!contract) {
    k->SetContractText("");
    k->SetQuantity(1);
    OrderInstrument = NoInstrument();
    k->RefreshPrice(nullptr);
    return;
  }
  k->SetContractText(contract->code);
  k->SetQuantity(std::clamp(contract->defVol, k->UpDown1->Min(), k->UpDown1->Max()));
  OrderInstrument = contract->stk;
  k->RefreshPrice(nullptr);
}

}  // namespace

std::function<void(const REALDATA* quote)> RefreshQuickLayoutPrice;

void RefreshOrderEntryPrice(STKPTR stk, const REALDATA* quote) {
  if (GetContractTable().GetCount() == 0) return;
  if (!stk.IsValid()) stk = OrderInstrument;  // an invalid key names the entry's own
  const bool named = stk.market == OrderInstrument.market && stk.code == OrderInstrument.code;
  if (!OrderInstrument.IsValid() || named) {
    if (!OrderInstrument.IsValid()) quote = nullptr;
    if (OrderEntryMode == 1) {
      if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->RefreshPrice(quote);
    } else if (OrderEntryMode == 2) {
      if (RefreshQuickLayoutPrice) RefreshQuickLayoutPrice(quote ? quote : QuoteOfInstrument(OrderInstrument));
    } else if (TStdOrderPanel* p = GetStdOrderPanel()) {
      p->RefreshPrice(quote);
    }
  }
  SyncQuickDealFromOrderEntry(false, false, true);
}

namespace {

// The link-port peer hears of an instrument traded under an exchange code.
void AnnounceContract(const STKPTR& stk, uint8_t flag, double price) {
  if (!stk.IsValid() || stk.market >= MarketCount) return;
  TMarketData* market = GetMarketData(stk.market);
  const STKINFO* info = GetStkInfo(stk);
  if (!market || !market->ExchangeCodes || !info || !IsSpecialTypeEntry(market, stk.kind)) return;
  const char* code = market->ExchangeCodes[stk.code].exchangeCode;
  if (!code[0]) return;
  char shortCode[32] = {};
  const int id = market->Info.marketId;
  if ((id == 2200 || id == 2201) && std::strlen(code) == 6) std::snprintf(shortCode, sizeof shortCode, "%.2s%s", code, code + 3);
  uint32_t halves[2] = {};
  static_assert(sizeof halves == sizeof price);
  std::memcpy(halves, &price, sizeof halves);
  LinkPortSendContract(code, shortCode, flag, 0, price == 0 ? 0 : halves[0], price == 0 ? 0 : halves[1]);
}

}  // namespace

bool SetOrderContract(STKPTR stk, bool announce) {
  if (announce) AnnounceContract(stk, 0, 0);
  ContractTable& table = GetContractTable();
  if (table.GetCount() == 0) return false;
  if (OrderEntryMode == 3) ShowPositionsTab();
  const CContractInfo* found = nullptr;
  for (int i = 0; i < table.GetCount() && !found; ++i)
    if (table[i].stk.market == stk.market && table[i].stk.code == stk.code) found = &table[i];
  TStdOrderPanel* p = GetStdOrderPanel();
  if (!p) return found != nullptr;
  FitHedgeBoxes(found);
  if (stk.AsInt() == OrderInstrument.AsInt()) {
    ShowPositionOfContract(stk);
    return found != nullptr;
  }
  TKbdOrderPanel* k = GetKbdOrderPanel();
  if (k) {
    k->XPEdit6->SetText("");
    k->Label9->SetCaption("可 开: ");
  }
  p->Label1005->SetCaption("");
  if (ClearQuickVolumeLines) ClearQuickVolumeLines();
  if (found) {
    const CContractInfo contract = *found;
    if (OrderEntryMode == 1) {
      PutIntoKeyboardLayout(&contract);
    } else if (OrderEntryMode == 2) {
      OrderInstrument = contract.stk;
      if (PutIntoQuickLayout) PutIntoQuickLayout(&contract);
      RefreshOrderEntryPrice(OrderInstrument, nullptr);
    } else {
      p->SetContractText(contract.code);
      OrderInstrument = contract.stk;
      p->Reset();
      p->ShowExpressWarning();
    }
    SetDefaultOrderVolumeOfEntry(2);
    p->ShowVolumes();
    ShowPositionOfContract(contract.stk);
  } else {
    if (OrderEntryMode == 1) {
      PutIntoKeyboardLayout(nullptr);
    } else if (OrderEntryMode == 2) {
      OrderInstrument = NoInstrument();
      if (PutIntoQuickLayout) PutIntoQuickLayout(nullptr);
      RefreshOrderEntryPrice(OrderInstrument, nullptr);
    } else {
      p->SetContractText("");
      p->SetQuantity(1);
      OrderInstrument = NoInstrument();
      p->RefreshPrice(nullptr);
    }
  }
  const int defaultPrice = GetOrderEntryOptions().defaultPrice;
  GetTradePanelState().kbdPriceKind = defaultPrice;
  if (k) k->SetPriceText(defaultPrice ? "挂单价" : "对手价");
  if (k && OrderEntryMode == 1) k->RefreshPrice(nullptr);
  SyncQuickDealFromOrderEntry(true, true, true);
  return found != nullptr;
}

void OrderFromChart() {
  if (TStdOrderPanel* p = GetStdOrderPanel()) p->OrderFromChart();
}

bool SetOrderContractAndPrice(STKPTR stk, double price) {
  AnnounceContract(stk, 0, price);
  TStdOrderPanel* p = GetStdOrderPanel();
  if (p && OrderEntryMode == 0) {
    if (GrapPriceMode == 0) {
      p->Reset();
    } else if (GrapPriceMode == 1) {
      const int offset = p->ComboBox1002->ItemIndex();
      if ((offset >= 0 && offset < 3 && p->XPButton1032->Enabled() && p->XPButton1033->Enabled()) || offset < 0)
        p->Reset();
    }
  }
  if (!SetOrderContract(stk, false)) return false;
  if (p && OrderEntryMode == 0) {
    p->SetPriceText(PriceText(GetStkInfo(OrderInstrument), price).c_str());
    p->PriceChange();
  } else if (TKbdOrderPanel* k = GetKbdOrderPanel(); k && OrderEntryMode == 1) {
    k->SetPriceText(PriceText(GetStkInfo(OrderInstrument), price).c_str());
    k->RefreshPrice(nullptr);
  }
  SyncQuickDealFromOrderEntry(true, true, true);
  return true;
}

// ---- The key rules' view of the order entry -----------------------------------------------------

TWinControl* OrderEntryControl(TradeControl c) {
  TStdOrderPanel* p = GetStdOrderPanel();
  TQuickDealBar* bar = GetQuickDealBar();
  using C = TradeControl;
  if (p) {
    switch (c) {
      case C::Panel1012: return p->Panel1012;
      case C::ComboBox1001: return p->ComboBox1001;
      case C::ComboBox1002: return p->ComboBox1002;
      case C::XPEdit1001: return p->XPEdit1001;
      case C::UpDown1001: return p->UpDown1001;
      case C::ComboBox1005: return p->ComboBox1005;
      case C::XPEdit1002: return p->XPEdit1002;
      case C::XPUpDown1003: return p->XPUpDown1003;
      case C::XPButton1032: return p->XPButton1032;
      case C::XPButton1033: return p->XPButton1033;
      default: break;
    }
  }
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    switch (c) {
      case C::Panel12: return k->Panel12;
      case C::ComboBox1: return k->ComboBox1;
      case C::XPEdit1: return k->XPEdit1;
      case C::UpDown1: return k->UpDown1;
      case C::ComboBox5: return k->ComboBox5;
      case C::XPEdit2: return k->XPEdit2;
      case C::XPUpDown3: return k->XPUpDown3;
      case C::XPEdit6: return k->XPEdit6;
      case C::OwnerDrawPanel1: return k->OwnerDrawPanel1;
      case C::XPButton32: return k->GridButton[1];
      case C::XPButton2: return k->GridButton[2];
      case C::XPButton35: return k->GridButton[3];
      case C::XPButton33: return k->GridButton[4];
      case C::XPButton34: return k->GridButton[5];
      case C::XPButton37: return k->GridButton[6];
      case C::XPButton38: return k->GridButton[0];
      case C::XPButton39: return k->GridButton[7];
      case C::XPButton58: return k->GridButton[8];
      default: break;
    }
  }
  if (TQuickOrderPanel* q = GetQuickOrderPanel()) {
    switch (c) {
      case C::PanelF22: return q->PanelF22;
      case C::PanelF24: return q->PanelF24;
      case C::XPCheckBoxF4: return q->XPCheckBoxF4;
      case C::XPComboBoxF1: return q->XPComboBoxF1;
      case C::XPComboBoxF9: return q->XPComboBoxF9;
      case C::XPComboBoxF10: return q->XPComboBoxF10;
      case C::XPPriceEditF7: return q->XPPriceEditF7;
      case C::XPUpDownF12: return q->XPUpDownF12;
      case C::XPEditF19: return q->XPEditF19;
      case C::XPUpDownF13: return q->XPUpDownF13;
      case C::XPButtonF53: return q->XPButtonF53;
      case C::XPButtonF54: return q->XPButtonF54;
      case C::XPButtonF55: return q->XPButtonF55;
      default: break;
    }
  }
  if (bar) {
    switch (c) {
      case C::PanelQuickDeal: return bar->PanelQuickDeal;
      case C::XPComboBox8: return bar->XPComboBox8;
      case C::XPEdit12: return bar->XPEdit12;
      case C::XPUpDown1: return bar->XPUpDown1;
      case C::XPPriceEdit2: return bar->XPPriceEdit2;
      case C::XPButton42: case C::XPButton43: case C::XPButton44:
      case C::XPButton45: case C::XPButton46: case C::XPButton47:
        return bar->Buttons[static_cast<int>(c) - static_cast<int>(C::XPButton42)];
      default: break;
    }
  }
  return nullptr;
}

TradeControl FocusedOrderEntryControl(HWND focus) {
  using C = TradeControl;
  if (!focus) return C::kNone;
  for (C c : {C::ComboBox1, C::XPEdit1, C::ComboBox5, C::XPEdit2, C::XPEdit6, C::XPButton32, C::XPButton2,
              C::XPButton35, C::XPButton33, C::XPButton34, C::XPButton37, C::XPButton38, C::XPButton39,
              C::XPButton58, C::ComboBox1001, C::ComboBox1002, C::XPEdit1001, C::ComboBox1005, C::XPEdit1002, C::XPButton1032,
              C::XPButton1033, C::XPComboBox8, C::XPEdit12, C::XPPriceEdit2, C::XPButton42, C::XPButton43,
              C::XPButton44, C::XPButton45, C::XPButton46, C::XPButton47, C::XPComboBoxF1, C::XPComboBoxF9,
              C::XPComboBoxF10, C::XPPriceEditF7, C::XPEditF19, C::XPButtonF53, C::XPButtonF54, C::XPButtonF55}) {
    TWinControl* w = OrderEntryControl(c);
    if (!w || !w->HandleAllocated()) continue;
    for (HWND h = focus; h; h = GetParent(h))  // a combo box's edit part counts as the box
      if (h == w->Handle()) return c;
  }
  return C::kNone;
}

void OrderEntryComboChange(TradeControl combo) {
  if (TStdOrderPanel* p = GetStdOrderPanel(); p && combo == TradeControl::ComboBox1005) p->PriceKindChange();
  if (TKbdOrderPanel* k = GetKbdOrderPanel(); k && combo == TradeControl::ComboBox5) k->PriceKindChange();
}

void OrderEntryUpdateButtons() {
  if (TStdOrderPanel* p = GetStdOrderPanel()) p->UpdateOrderButtons();
}

void OrderEntryButtonClick(TradeControl button) {
  using C = TradeControl;
  TStdOrderPanel* p = GetStdOrderPanel();
  if (p && (button == C::XPButton1032 || button == C::XPButton1033)) {
    p->OrderButtonClick(button == C::XPButton1032);
    return;
  }
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    for (int key = 1; key <= 6; ++key)
      if (OrderEntryControl(button) == k->GridButton[key]) {
        k->ButtonClick(key);
        return;
      }
  }
  TQuickDealBar* bar = GetQuickDealBar();
  const int tag = static_cast<int>(button) - static_cast<int>(C::XPButton42);
  if (bar && tag >= 0 && tag < 6) bar->ButtonClick(tag);
}

void OrderEntryStepPrice(TradeControl spinner, int value) {
  if (TStdOrderPanel* p = GetStdOrderPanel(); p && spinner == TradeControl::XPUpDown1003)
    p->StepPrice(value > 0 ? 1 : -1);
  if (TKbdOrderPanel* k = GetKbdOrderPanel(); k && spinner == TradeControl::XPUpDown3)
    k->StepPrice(value > 0 ? 1 : -1);
  if (TQuickOrderPanel* q = GetQuickOrderPanel(); q && spinner == TradeControl::XPUpDownF12)
    q->StepPrice(value > 0 ? 1 : -1);
}
