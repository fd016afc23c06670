#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/trade_queries.h"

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
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/controls/xp_list_view.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "platform/win32/messagebox.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TKbdOrderPanel> g_kbd;

class TKbdPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TKbdPanel() override {
    if (g_kbd && g_kbd->Panel12 == this) g_kbd.reset();
  }
};

struct Writing {
  explicit Writing(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Writing() { flag_ = old_; }
  bool& flag_;
  bool old_;
};

// The grid as the keypad: key, caption, column, row.
struct GridKey {
  int key;
  const char* caption;
  int column, row;
};
constexpr GridKey kGrid[9] = {{4, "卖订立", 0, 0}, {5, "买转今", 1, 0}, {6, "买转让", 2, 0},
                              {1, "买订立", 0, 1}, {2, "卖转今", 1, 1}, {3, "卖转让", 2, 1},
                              {0, "全部撤单", 0, 2}, {7, "查可开", 1, 2}, {8, "条件单", 2, 2}};
constexpr const char* kKeyText[9] = {"0", "1", "2", "3", "4", "5", "6", ".", "8"};

bool BuyOf(int key) { return key == 1 || key == 5 || key == 6; }
char OffsetOf(int key) { return key == 1 || key == 4 ? '0' : key == 2 || key == 5 ? '3' : '1'; }

// The word of a keyboard price choice; any other index is the last price.
const char* KbdWord(int kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 4 ? PriceWordText(kind) : PriceWordText(2); }

// The quick layout's openable volume belongs to the contract; its funds line stays.
void ClearQuickOpenable() {
  if (TQuickOrderPanel* q = GetQuickOrderPanel()) q->LabelF66->SetCaption("");
}

}  // namespace

TKbdOrderPanel::TKbdOrderPanel(TWinControl* parent) {
  Panel12 = new TKbdPanel(parent);
  Panel12->SetParent(parent);
  Panel12->SetBevelOuter(bvNone);
  Panel12->SetColor(clWhite);
  Panel12->SetBounds(0, 22, kStdOrderPanelWidth, 200);
  Panel12->SetVisible(false);
  TPanel* p = Panel12;
  xpc::MakeLabel(p, 6, 9, "合 约:");
  ComboBox1 = xpc::Place<TXPComboBox>(p, 44, 6, 82, 20);
  // Room for "投机" beside the drop-down button.
  ComboBoxHedge = xpc::Place<TXPComboBox>(p, 128, 6, 60, 20);
  ComboBoxHedge->SetStyle(csDropDownList);
  ComboBoxHedge->Items()->Add("投机");
  ComboBoxHedge->Items()->Add("保值");
  ComboBoxHedge->SetItemIndex(0);
  XPCheckBox3 = xpc::Place<TXPCheckBox>(p, 190, 8, 46, 18);
  XPCheckBox3->SetCaption("自动");

  Label17 = xpc::MakeLabel(p, 6, 34, "报 价:");
  ComboBox5 = xpc::Place<TXPComboBox>(p, 44, 31, 60, 20);
  ComboBox5->SetStyle(csDropDownList);
  ComboBox5->Items()->Add("1.限价");
  ComboBox5->Items()->Add("3.市价");
  ComboBox5->SetItemIndex(0);
  // The price's caption lies under the button that offers the price words: a click there picks a
  // word.
  Label2 = xpc::MakeLabel(p, 108, 34, "价 格:");
  XPButton127 = xpc::Place<TXPButton>(p, 106, 31, 38, 20);
  XPButton127->SetCaption("价 格");
  XPEdit2 = xpc::Place<TXPEdit>(p, 146, 31, 60, 20);
  XPUpDown3 = xpc::Place<TXPUpDown>(p, 206, 31, 16, 20);
  XPUpDown3->SetMin(-1);
  XPUpDown3->SetMax(1);
  XPUpDown3->SetPosition(0);

  Label3 = xpc::MakeLabel(p, 6, 59, "数 量:");
  XPEdit1 = xpc::Place<TXPEdit>(p, 44, 56, 56, 20);
  XPEdit1->SetText("1");
  XPEdit1->SetNumbersOnly(true);
  UpDown1 = xpc::Place<TUpDown>(p, 100, 56, 16, 20);
  UpDown1->SetMin(1);
  UpDown1->SetMax(32767);
  UpDown1->SetPosition(1);
  Label5 = xpc::MakeLabel(p, 122, 59, "资 金:");
  XPEdit6 = xpc::Place<TXPEdit>(p, 160, 56, 70, 20);

  xpc::MakeLabel(p, 6, 82, "买 价:");
  Label20 = xpc::MakeLabel(p, 44, 82, "");
  xpc::MakeLabel(p, 122, 82, "卖 价:");
  Label36 = xpc::MakeLabel(p, 160, 82, "");
  Label9 = xpc::MakeLabel(p, 6, 100, "可 开: ");

  OwnerDrawPanel1 = xpc::Place<TPanel>(p, 4, 118, 228, 78);
  OwnerDrawPanel1->SetBevelOuter(bvNone);
  OwnerDrawPanel1->SetColor(clWhite);
  for (const GridKey& g : kGrid) {
    auto* b = xpc::Place<TXPButton>(OwnerDrawPanel1, g.column * 76, g.row * 26, 74, 24);
    b->SetCaption(g.caption);
    b->Tag = g.key;
    const int key = g.key;
    if (key == 0 || key >= 7) {
      // The bottom row's keys are in their hints.
      b->SetHint(key == 0 ? "^0" : key == 7 ? "^." : "^8");
      b->OnDrawCaption = [this, b](TObject*, HDC dc, TRect r) { DrawHintButton(b, dc, r); };
    } else {
      b->OnDrawCaption = [this, b, key](TObject*, HDC dc, TRect r) { DrawGridButton(b, key, dc, r); };
    }
    b->OnClick = [this, key](TObject* s) {
      if (key == 7) QueryOpenable(true);
      else if (key == 8) ConditionOrderClick();
      else if (key == 0) { if (OrderCancelAllClick) OrderCancelAllClick(); }
      else if (!SecondPressOfDoubleClick(s)) ButtonClick(key);
    };
    b->OnEnter = [this](TObject*) { OwnerDrawPanel1Enter(); };
    // Whether the focus left the grid is known only once it has moved: the main form is asked
    // after the move.
    b->OnExit = [this](TObject*) {
      if (HWND main = GetTradePanelSurface().MainWindow())
        PostMessageA(main, UM_FOCUS_LEFT, 0, reinterpret_cast<LPARAM>(GridButton[7]));
    };
    GridButton[key] = b;
  }
  OwnerDrawPanel1->OnClick = [this](TObject*) { GridClick(); };
  OwnerDrawPanel1->OnEnter = [this](TObject*) { OwnerDrawPanel1Enter(); };
  Label20->OnClick = [this](TObject*) { TakeQuotePrice(Label20); };
  Panel12->OnClick = [this](TObject*) { PanelClick(); };
  for (TLabel* l : {Label3, Label5, Label9, Label17}) l->OnClick = [this](TObject*) { PanelClick(); };
  Panel12->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    if (Panel24->Visible()) Panel24->SetVisible(false);
    if (XPListBox2->Visible()) XPListBox2->SetVisible(false);
  };
  Label36->OnClick = [this](TObject*) { TakeQuotePrice(Label36); };

  Panel24 = xpc::Place<TPanel>(p, 44, 76, 3 * 30 + 2, 3 * 20 + 2);
  Panel24->SetBevelOuter(bvNone);
  Panel24->SetVisible(false);
  constexpr const char* kPad[9] = {"1", "2", "3", "5", "10", "20", "50", "100", "200"};
  for (int i = 0; i < 9; ++i) {
    auto* b = xpc::Place<TXPButton>(Panel24, 1 + i % 3 * 30, 1 + i / 3 * 20, 30, 20);
    b->SetCaption(kPad[i]);
    b->OnClick = [this, b](TObject*) {
      SetQuantity(std::atoi(b->Caption().c_str()));
      SyncQuickDealFromOrderEntry(false, true, false);
      Panel24->SetVisible(false);
    };
  }
  XPEdit1->OnClick = [this](TObject*) {
    Panel24->SetVisible(true);
    Panel24->BringToFront();
  };
  XPEdit1->OnChange = [this](TObject*) {
    if (writing_) return;
    Panel24->SetVisible(false);
    SyncQuickDealFromOrderEntry(false, true, false);
  };
  XPListBox2 = xpc::Place<TXPListBox>(p, 146, 51, 72, 84);
  for (int i = 0; i < 5; ++i) XPListBox2->Items()->Add(PriceWordText(i));
  XPListBox2->SetVisible(false);

  ComboBox1->OnExit = [this](TObject*) {
    if (!writing_ && OrderEntryMode == 1) ComboBox1Exit(true);
  };
  ComboBox1->OnDropDown = [this](TObject*) { if (!writing_) ContractDropDown(); };
  ComboBox1->OnChange = [this](TObject*) { if (!writing_) ContractChange(); };
  ComboBox5->OnChange = [this](TObject*) { if (!writing_) PriceKindChange(); };
  ComboBoxHedge->OnChange = [this](TObject*) { if (!writing_) HedgeChange(); };
  XPEdit2->OnChange = [this](TObject*) {
    if (writing_) return;
    SyncQuickDealFromOrderEntry(false, false, true);
    RefreshPrice(nullptr);
  };
  XPEdit2->OnExit = [this](TObject*) { if (!writing_) PriceExit(); };
  XPEdit2->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b != mbLeft) return;
    XPListBox2->SetVisible(true);
    XPListBox2->BringToFront();
  };
  XPButton127->OnClick = [this](TObject*) {
    XPListBox2->SetVisible(true);
    XPListBox2->BringToFront();
  };
  XPListBox2->OnClick = [this](TObject*) { PickPriceWord(XPListBox2->ItemIndex()); };
  XPUpDown3->OnChangingEx = [this](TObject*, bool& allow, short value, TUpDownDirection) {
    allow = false;
    StepPrice(value > 0 ? 1 : -1);
  };
  UpDown1->OnClick = [this](TObject*, TUDBtnType) {
    SetQuantity(UpDown1->Position());
    Panel24->SetVisible(false);
    SyncQuickDealFromOrderEntry(false, true, false);
  };
}

void TKbdOrderPanel::ContractDropDown() {
  Writing w(writing_);
  ComboBox1->Items()->Clear();
  const auto& names = GetTradeLists().contractNames;
  for (int i = 0; i < names.GetCount(); ++i) ComboBox1->Items()->Add(names.GetData()[i].name);
  FitDropDownToItems(ComboBox1);
  ContractTag = 1;
}

void TKbdOrderPanel::ContractChange() {
  for (int k = 1; k <= 6; ++k) GridButton[k]->SetEnabled(true);
  if (ContractTag == 1) {
    const int row = ComboBox1->ItemIndex();
    const auto& names = GetTradeLists().contractNames;
    if (row < 0 || row >= names.GetCount()) {
      ContractTag = 0;
      return;
    }
    const ContractNameList group = names.GetAt(row);
    Writing w(writing_);
    ComboBox1->Items()->Clear();
    ContractTable& table = GetContractTable();
    for (int i = group.first; i <= group.last && i < table.GetCount(); ++i) ComboBox1->Items()->Add(table[i].code);
    ContractTag = 2;
    // Open again on the group's codes, without the group list coming back.
    ComboBox1->SetDroppedDown(true);
    return;
  }
  ContractTag = 0;
  std::string text = ContractText();
  if (!text.empty()) {
    const auto& shorts = GetTradeLists().shortNames;
    for (int i = 0; i < shorts.GetCount(); ++i) {
      const ShortContractName& n = shorts.GetData()[i];
      if (text.size() > sizeof n.key || strncasecmp(n.key, text.c_str(), sizeof n.key) != 0) continue;
      text.assign(n.code, strnlen(n.code, sizeof n.code));
      SetContractText(text.c_str());
      PutCaretAtEnd(ComboBox1);
      break;
    }
  }
  if (!text.empty() && FindContractInfo(text.c_str())) {
    SyncQuickDealFromOrderEntry(true, false, false);
    if (KeyboardEntryActive && XPEdit1->CanFocus()) XPEdit1->SetFocus();
    return;
  }
  OrderInstrument = NoInstrument();
  SetQuantity(1);
  SyncQuickDealFromOrderEntry(true, true, false);
  RefreshPrice(nullptr);
}

void TKbdOrderPanel::GridClick() {
  TXPButton* target = GridButton[7]->Enabled() ? GridButton[7] : GridButton[0];
  if (target->CanFocus()) target->SetFocus();
}

void TKbdOrderPanel::GridFocusLeft(HWND focused) {
  for (HWND w = focused; w; w = GetParent(w))
    if (OwnerDrawPanel1->HandleAllocated() && w == OwnerDrawPanel1->Handle()) return;
  OwnerDrawPanel1->SetColor(clWhite);
}

void TKbdOrderPanel::TakeQuotePrice(TLabel* value) {
  std::string text = value->Caption().c_str();
  if (text.size() > 15) text.resize(15);
  const size_t start = text.find_first_not_of(' ');
  text = start == std::string::npos ? std::string() : text.substr(start);
  if (std::atof(text.c_str()) > 0.0001) XPEdit2->SetText(text.c_str());
}

bool TKbdOrderPanel::Market() const { return ComboBox5->ItemIndex() == 1; }

std::string TKbdOrderPanel::ContractText() const { return EntryContractCode(ComboBox1->Text().c_str()); }

CContractInfo* TKbdOrderPanel::Contract() const { return EntryContract(ContractText()); }

void TKbdOrderPanel::SetPriceText(const char* text) {
  Writing w(writing_);
  XPEdit2->SetText(text);
}

void TKbdOrderPanel::SetQuantity(int volume) {
  Writing w(writing_);
  XPEdit1->SetText(std::to_string(volume).c_str());
  UpDown1->SetPosition(volume);
}

void TKbdOrderPanel::SetQuantityText(const char* text) {
  Writing w(writing_);
  XPEdit1->SetText(text);
  UpDown1->SetPosition(std::atoi(text));
}

void TKbdOrderPanel::SetMarket(bool market) {
  Writing w(writing_);
  ComboBox5->SetItemIndex(market ? 1 : 0);
}

void TKbdOrderPanel::SetContractText(const char* code) {
  Writing w(writing_);
  ComboBox1->SetText(code);
}

void TKbdOrderPanel::ButtonClick(int key) {
  if (key == 0) return OnOrderCancelAllClick();
  if (key < 1 || key > 6) return;
  PlaceManualOrder(BuyOf(key), OffsetOf(key), 0, [](bool placed) {
    if (TKbdOrderPanel* k = GetKbdOrderPanel(); k && placed) k->AfterManualOrder();
  });
}

// The grid after an order the server took: the settings' resets.
void TKbdOrderPanel::AfterManualOrder() {
  for (int k = 1; k <= 6; ++k) GridButton[k]->SetEnabled(true);
  const OrderEntryOptions& o = GetOrderEntryOptions();
  if (o.resetToNow && !Market()) {
    SetPriceText(KbdWord(GetTradePanelState().kbdPriceKind));
    RefreshPrice(nullptr);
  }
  TradePanelState& st = GetTradePanelState();
  if (o.resetUI && st.page != 12 && st.page != 13) {
    st.page = kPageTrading;
    GetTradePanelSurface().LayOut();
  }
}

void TKbdOrderPanel::ComboBox1Exit(bool byUser) {
  ContractTag = 0;
  if (byUser) {
    // A row click in a list sets the contract itself.
    const HWND focus = GetFocus();
    for (TXPListView* view : {OrderListView(), TradeListView(), PositionListView3()})
      for (HWND w = focus; view && view->HandleAllocated() && w; w = GetParent(w))
        if (w == view->Handle()) return;
  }
  const std::string text = ContractText();
  CContractInfo* c = Contract();
  if (c) {
    if (c->stk.AsInt() != OrderInstrument.AsInt()) {
      const CContractInfo contract = *c;
      TStdOrderPanel* p = GetStdOrderPanel();
      TXPComboBox* mark = p ? p->ComboBoxHedge2 : nullptr;
      // Hedge boxes just set from a chosen row keep their choice.
      if (!mark || mark->Tag != 1) FitHedgeBoxes(&contract);
      if (mark) mark->Tag = 0;
      for (int k = 1; k <= 6; ++k) GridButton[k]->SetEnabled(true);
      OrderInstrument = contract.stk;
      Label9->SetCaption("可 开: ");
      ClearQuickOpenable();
      SetPriceText("");
      RefreshPrice(nullptr);
      if (byUser) QueryOpenable(false);
      if (GetOrderEntryOptions().syncContract) FollowContractInActivePane(OrderInstrument);
      SetDefaultOrderVolume(2);
    }
    ShowPositionOfContract(OrderInstrument);
    return;
  }
  OrderInstrument = NoInstrument();
  Label9->SetCaption("可 开: ");
  ClearQuickOpenable();
  RefreshPrice(nullptr);
  if (text.empty() || !byUser) return;
  MessageBoxA(nullptr, "指定的商品不存在或不可交易。  ", "提示", MB_TOPMOST | MB_ICONWARNING);
  const int page = GetTradePanelState().page;
  if (page >= 12 && page <= 15 && !GetTradePanelState().entryCollapsed)
    PanelClick();
  else
    GetTradePanelFocus().RefocusTradePanel();
}

void TKbdOrderPanel::PriceExit() {
  if (std::atof(XPEdit2->Text().c_str()) > 0.0001) return;
  SetPriceText(OrderInstrument.IsValid() ? KbdWord(GetTradePanelState().kbdPriceKind) : "");
}

void TKbdOrderPanel::PanelClick() {
  const HWND target = reinterpret_cast<HWND>(Panel12->Tag);
  Panel12->Tag = 0;
  ContractTag = 0;
  if (target) {
    ::SetFocus(target);
    return;
  }
  if (ComboBox1->CanFocus()) ComboBox1->SetFocus();
}

char TKbdOrderPanel::HedgeChar() const {
  switch (ComboBoxHedge->ItemIndex()) {
    case 1: return '3';
    case 2: return '2';
    default: return '1';
  }
}

void TKbdOrderPanel::HedgeChange() {
  if (RadizMode) return;
  const int row = ComboBoxHedge->ItemIndex();
  const char flag = HedgeChar();
  if (flag == GetTradePanelOptions().HedgeFlagChar) return;
  GetTradePanelOptions().HedgeFlagChar = flag;
  if (TStdOrderPanel* p = GetStdOrderPanel(); p && row < p->ComboBoxHedge2->Items()->Count())
    p->ComboBoxHedge2->SetItemIndex(row);
  SetDefaultOrderVolumeOfEntry(2);
}

void TKbdOrderPanel::MirrorHedge(int row) {
  Writing w(writing_);
  if (row < ComboBoxHedge->Items()->Count()) ComboBoxHedge->SetItemIndex(row);
}

void TKbdOrderPanel::QueryOpenable(bool byUser) {
  for (int k = 1; k <= 6; ++k) GridButton[k]->SetEnabled(true);
  QueryMaxOrderVolume(byUser, '0');
}

void TKbdOrderPanel::PriceKindChange() {
  XPEdit2->SetEnabled(!Market());
  RefreshPrice(nullptr);
  SyncQuickDealFromOrderEntry(false, false, true);
}

void TKbdOrderPanel::PickPriceWord(int row) {
  XPListBox2->SetVisible(false);
  if (row < 0 || row > 4) return;
  GetTradePanelState().kbdPriceKind = row;
  XPEdit2->SetText(PriceWordText(row));
}

void TKbdOrderPanel::StepPrice(int delta) {
  CContractInfo* c = Contract();
  if (!OrderInstrument.IsValid() || !c || Market()) return;
  const REALDATA* quote = QuoteOfInstrument(OrderInstrument);
  const STKINFO* info = GetStkInfo(OrderInstrument);
  double p = 0;
  if (!quote || !TickStepPrice(XPEdit2->Text().c_str(), delta, *quote, info, c->priceTick, &p)) return;
  XPEdit2->SetFocus();
  SetPriceText(PriceText(info, p + 0.00001).c_str());
  RefreshPrice(nullptr);
}

void TKbdOrderPanel::RefreshPrice(const REALDATA* quote) {
  if (!OrderInstrument.IsValid()) {
    SetPriceText("");
    Label20->SetCaption("");
    Label36->SetCaption("");
    return;
  }
  if (!quote) quote = QuoteOfInstrument(OrderInstrument);
  const STKINFO* info = GetStkInfo(OrderInstrument);
  const bool useLastClose = GetOrderEntryOptions().useLastClose;
  const double typed = std::atof(XPEdit2->Text().c_str());
  if (quote && info) {
    if (typed > 0) {
      const std::string t = PriceText(info, typed);
      Label20->SetCaption(t.c_str());
      Label36->SetCaption(t.c_str());
    } else {
      const int word = PriceWordIndex(XPEdit2->Text().c_str());
      const bool both = word == kWordLast || word == kWordUpper || word == kWordLower;
      Label20->SetCaption(RawPriceText(info, WordRawPrice(both ? word : kWordQueue, true, *quote, useLastClose)).c_str());
      Label36->SetCaption(RawPriceText(info, WordRawPrice(both ? word : kWordCounter, true, *quote, useLastClose)).c_str());
    }
  }
  if (Market())
    SetPriceText("市价");
  else if (!(typed > 0.0001))
    SetPriceText(KbdWord(GetTradePanelState().kbdPriceKind));
}

void TKbdOrderPanel::OwnerDrawPanel1Enter() { OwnerDrawPanel1->SetColor(static_cast<TColor>(RGB(252, 222, 139))); }

void TKbdOrderPanel::DrawGridButton(TXPButton* b, int key, HDC dc, TRect r) {
  SetBkMode(dc, TRANSPARENT);
  const bool on = b->Enabled();
  const int middle = (r.top + r.bottom) / 2;
  if (KeyboardEntryActive) {
    HFONT small = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "system");
    HGDIOBJ old = SelectObject(dc, small);
    SetTextColor(dc, on ? RGB(0, 0, 0) : RGB(172, 168, 153));
    TextOutA(dc, r.left + 3, middle - 8, kKeyText[key], 1);
    SelectObject(dc, old);
    DeleteObject(small);
  }
  SetTextColor(dc, on ? xpc::ToRGB(b->Font()->Color()) : RGB(172, 168, 153));
  RECT caption{r.left + (KeyboardEntryActive ? 12 : 6), r.top, r.right, r.bottom};
  DrawTextA(dc, b->Caption().c_str(), -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// "全部撤单", "查可开", "条件单": the key from the hint in its column, the caption centred beside it.
void TKbdOrderPanel::DrawHintButton(TXPButton* b, HDC dc, TRect r) {
  SetBkMode(dc, TRANSPARENT);
  const int k = KeyboardEntryActive ? 12 : 0;
  if (KeyboardEntryActive) {
    std::string key = b->Hint().c_str();
    if (!key.empty()) key.erase(0, 1);
    HFONT small = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "system");
    HGDIOBJ old = SelectObject(dc, small);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, r.left + 3, (r.top + r.bottom) / 2 - 8, key.c_str(), static_cast<int>(key.size()));
    SelectObject(dc, old);
    DeleteObject(small);
  }
  std::string caption = b->Caption().c_str();
  if (caption.size() > 15) caption.resize(15);
  SetTextColor(dc, b->Enabled() ? xpc::ToRGB(b->Font()->Color()) : RGB(172, 168, 153));
  SIZE size{};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  TextOutA(dc, (r.left + r.right - size.cx - k) / 2 + k, (r.top + r.bottom - size.cy) / 2 + 1, caption.c_str(),
           static_cast<int>(caption.size()));
}

std::function<void()> OrderCancelAllClick = [] { OnOrderCancelAllClick(); };

TKbdOrderPanel* GetKbdOrderPanel() { return g_kbd.get(); }

void InstallKbdOrderPanel(TWinControl* tradingPage) {
  if (tradingPage && !g_kbd) g_kbd = std::make_unique<TKbdOrderPanel>(tradingPage);
  // A position or order chosen in the lists sets this layout's volume.
  KbdSetDefaultOrderVolume = [](int reason) {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->SetDefaultOrderVolume(reason);
  };
}

void RemoveKbdOrderPanel() {
  KbdSetDefaultOrderVolume = nullptr;
  if (g_kbd) delete g_kbd->Panel12;
}

void ShowOrderEntryLayout() {
  // On the panel the one layout decides, by the page as well.
  if (GetTradeLoginPage() && GetStdOrderPanel() && GetStdOrderPanel()->Panel1012->Parent() == GetTradeLoginPage()->PanelTrading) {
    Panel7Resize(nullptr);
    return;
  }
  const bool keyboard = OrderEntryMode == 1;
  const bool quick = OrderEntryMode == kEntryQuick;
  if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
    k->Panel12->SetVisible(keyboard);
    if (keyboard) k->Panel12->BringToFront();
  }
  if (TStdOrderPanel* s = GetStdOrderPanel()) s->Panel1012->SetVisible(!keyboard && !quick);
  if (TQuickOrderPanel* q = GetQuickOrderPanel()) {
    q->PanelF22->SetVisible(quick);
    if (quick) q->PanelF22->BringToFront();
  }
}
