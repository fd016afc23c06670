#include "client/tradepanel/quick_deal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/util_data.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/profile.h"

namespace {

std::unique_ptr<TQuickDealBar> g_bar;

// The bar's own panel: the bar goes with it.
class TQuickDealPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TQuickDealPanel() override {
    if (g_bar && g_bar->PanelQuickDeal == this) g_bar.reset();
  }
};

struct Detached {
  explicit Detached(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Detached() { flag_ = old_; }
  bool& flag_;
  bool old_;
};

constexpr const char* kCaptions[6] = {"买订立", "卖订立", "买转今", "卖转今", "买转让", "卖转让"};
constexpr char kOffsets[6] = {'0', '0', '3', '3', '1', '1'};

TStdOrderPanel* ActiveEntry() { return OrderEntryMode == 0 || OrderEntryMode == 3 ? GetStdOrderPanel() : nullptr; }
TKbdOrderPanel* ActiveKeyboard() { return OrderEntryMode == 1 ? GetKbdOrderPanel() : nullptr; }
// The exits and the spinner run the standard layout's own routine in mode 0 only; in the
// arbitrage mode they only copy.
TStdOrderPanel* StandardOnly() { return OrderEntryMode == 0 ? GetStdOrderPanel() : nullptr; }

}  // namespace

TQuickDealBar::TQuickDealBar(TWinControl* form) {
  PanelQuickDeal = new TQuickDealPanel(form);
  PanelQuickDeal->SetParent(form);
  PanelQuickDeal->SetAlign(alTop);
  PanelQuickDeal->SetHeight(28);
  PanelQuickDeal->SetBevelOuter(bvNone);
  PanelQuickDeal->SetVisible(false);
  TPanel* p = PanelQuickDeal;
  XPComboBox8 = xpc::Place<TXPComboBox>(p, 4, 4, 86, 20);
  Label37 = xpc::MakeLabel(p, 96, 7, "数量:");
  XPEdit12 = xpc::Place<TXPEdit>(p, 128, 4, 44, 20);
  XPEdit12->SetText("1");
  XPEdit12->SetNumbersOnly(true);
  XPUpDown1 = xpc::Place<TUpDown>(p, 172, 4, 16, 20);
  XPUpDown1->SetMin(1);
  XPUpDown1->SetMax(32767);
  XPUpDown1->SetPosition(1);
  Label39 = xpc::MakeLabel(p, 194, 7, "价格:");
  XPPriceEdit2 = xpc::Place<TXPEdit>(p, 226, 4, 70, 20);
  XPUpDown2 = xpc::Place<TXPUpDown>(p, 296, 4, 16, 20);
  XPUpDown2->SetMin(-1);
  XPUpDown2->SetMax(1);
  XPUpDown2->SetPosition(0);
  for (int tag = 0; tag < 6; ++tag) {
    TXPButton* b = xpc::Place<TXPButton>(p, 318 + tag * 56, 3, 54, 22);
    b->Tag = tag;
    b->SetCaption(kCaptions[tag]);
    b->OnClick = [this, tag](TObject* s) { if (!SecondPressOfDoubleClick(s)) ButtonClick(tag); };
    b->OnDrawCaption = [this, tag](TObject*, HDC dc, TRect r) { DrawButton(tag, dc, r); };
    Buttons[tag] = b;
  }
  // The captions act as the keyboard layout's panel: the focus to its contract box.
  for (TLabel* l : {Label37, Label39})
    l->OnClick = [](TObject*) { if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->PanelClick(); };
  XPComboBox8->OnChange = [this](TObject*) { if (!writing) XPComboBox8Change(); };
  XPComboBox8->OnExit = [this](TObject*) { if (!writing) XPComboBox8Exit(); };
  XPEdit12->OnChange = [this](TObject*) { if (!writing) SyncOrderEntryFromQuickDeal(false, true, false); };
  XPUpDown1->OnClick = [this](TObject*, TUDBtnType) {
    {
      Detached d(writing);
      XPEdit12->SetText(std::to_string(XPUpDown1->Position()).c_str());
    }
    SyncOrderEntryFromQuickDeal(false, true, false);
  };
  XPPriceEdit2->OnChange = [this](TObject*) { if (!writing) SyncOrderEntryFromQuickDeal(false, false, true); };
  XPPriceEdit2->OnExit = [this](TObject*) { if (!writing) PriceExit(); };
  XPUpDown2->OnChangingEx = [this](TObject*, bool& allow, short value, TUpDownDirection) {
    allow = false;
    StepPrice(value > 0 ? 1 : -1);
  };
}

void TQuickDealBar::ButtonClick(int tag) {
  if (tag < 0 || tag > 5) return;
  SyncOrderEntryFromQuickDeal(true, true, true);
  PlaceManualOrder(tag % 2 == 0, kOffsets[tag], 0, [](bool placed) {
    if (TQuickDealBar* bar = GetQuickDealBar(); bar && placed) bar->AfterManualOrder();
  });
}

// The bar after an order the server took: the settings' resets.
void TQuickDealBar::AfterManualOrder() {
  const OrderEntryOptions& o = GetOrderEntryOptions();
  if (o.resetToNow && XPPriceEdit2->Enabled()) {
    {
      Detached d(writing);
      XPPriceEdit2->SetText(PriceWordText(GetTradePanelState().stdPriceKind));
    }
    SyncOrderEntryFromQuickDeal(false, false, true);
    if (TStdOrderPanel* p = ActiveEntry()) p->RefreshPrice(nullptr);
    if (TKbdOrderPanel* k = ActiveKeyboard()) k->RefreshPrice(nullptr);
  }
  TradePanelState& st = GetTradePanelState();
  if (o.resetUI && st.page != 12 && st.page != 13) {
    st.page = kPageTrading;
    GetTradePanelSurface().LayOut();
  }
  GetTradePanelSurface().ShowTradePanel();
}

void TQuickDealBar::XPComboBox8Change() {
  std::string text = XPComboBox8->Text().c_str();
  if (text.size() > 31) text.resize(31);
  if (!text.empty()) {
    const auto& shorts = GetTradeLists().shortNames;
    for (int i = 0; i < shorts.GetCount(); ++i) {
      const ShortContractName& s = shorts.GetData()[i];
      if (text.size() > sizeof s.key || strncasecmp(s.key, text.c_str(), sizeof s.key) != 0) continue;
      text.assign(s.code, strnlen(s.code, sizeof s.code));
      {
        Detached d(writing);
        XPComboBox8->SetText(text.c_str());
      }
      PutCaretAtEnd(XPComboBox8);
      break;
    }
  }
  if (!text.empty() && FindContractInfo(text.c_str())) {
    SyncOrderEntryFromQuickDeal(true, false, false);
    if (!KeyboardEntryActive && XPComboBox8->Focused()) XPEdit12->SetFocus();
    return;
  }
  OrderInstrument = NoInstrument();
  {
    Detached d(writing);
    XPEdit12->SetText("1");
    XPUpDown1->SetPosition(1);
  }
  SyncOrderEntryFromQuickDeal(true, true, false);
  if (TStdOrderPanel* p = ActiveEntry()) {
    p->RefreshPrice(nullptr);
    if (OrderEntryMode == 0) p->ShowExpressWarning();
  }
  if (TKbdOrderPanel* k = ActiveKeyboard()) k->RefreshPrice(nullptr);
}

void TQuickDealBar::XPComboBox8Exit() {
  SyncOrderEntryFromQuickDeal(true, false, false);
  if (TStdOrderPanel* p = StandardOnly()) p->ComboBox1001Exit(false);
  if (TKbdOrderPanel* k = ActiveKeyboard()) k->ComboBox1Exit(false);
  SyncQuickDealFromOrderEntry(true, true, true);
}

void TQuickDealBar::PriceExit() {
  SyncOrderEntryFromQuickDeal(true, true, true);
  if (TStdOrderPanel* p = StandardOnly()) p->PriceExit();
  if (TKbdOrderPanel* k = ActiveKeyboard()) k->PriceExit();
  SyncQuickDealFromOrderEntry(false, false, true);
}

void TQuickDealBar::StepPrice(int delta) {
  SyncOrderEntryFromQuickDeal(true, true, true);
  if (TStdOrderPanel* p = StandardOnly()) p->StepPrice(delta);
  if (TKbdOrderPanel* k = ActiveKeyboard()) k->StepPrice(delta);
  SyncQuickDealFromOrderEntry(false, false, true);
}

void TQuickDealBar::DrawButton(int tag, HDC dc, TRect r) {
  SetBkMode(dc, TRANSPARENT);
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  const char* text = kCaptions[tag];
  SIZE one{};
  GetTextExtentPoint32A(dc, text, 2, &one);
  const COLORREF direction = tag % 2 == 0 ? RGB(255, 0, 0) : RGB(0, 128, 0);
  const COLORREF offset = kOffsets[tag] == '0' ? RGB(255, 0, 0) : kOffsets[tag] == '3' ? RGB(0, 0, 255) : RGB(0, 128, 0);
  int x = (r.left + r.right - 3 * one.cx - 1) / 2;
  const int y = (r.top + r.bottom - one.cy) / 2;
  for (int i = 0; i < 3; ++i, x += one.cx) {
    SetTextColor(dc, i == 0 ? direction : offset);
    TextOutA(dc, x, y, text + 2 * i, 2);
  }
  SelectObject(dc, old);
  DeleteObject(font);
}

TQuickDealBar* GetQuickDealBar() { return g_bar.get(); }

void InstallQuickDealBar(TWinControl* form) {
  if (form && !g_bar) g_bar = std::make_unique<TQuickDealBar>(form);
}

void RemoveQuickDealBar() {
  if (g_bar) delete g_bar->PanelQuickDeal;
}

void SyncQuickDealFromOrderEntry(bool contract, bool quantity, bool price) {
  TQuickDealBar* bar = GetQuickDealBar();
  TStdOrderPanel* p = ActiveEntry();
  TKbdOrderPanel* k = ActiveKeyboard();
  if (!bar || (!p && !k)) return;
  TWinControl* box = p ? static_cast<TWinControl*>(p->ComboBox1001) : k->ComboBox1;
  TXPEdit* volume = p ? p->XPEdit1001 : k->XPEdit1;
  TXPEdit* priceEdit = p ? p->XPEdit1002 : k->XPEdit2;
  Detached d(bar->writing);
  if (contract) bar->XPComboBox8->SetText(box->Text());
  if (quantity) {
    bar->XPEdit12->SetText(volume->Text());
    bar->XPUpDown1->SetPosition(std::atoi(volume->Text().c_str()));
  }
  if (price) {
    bar->XPPriceEdit2->SetEnabled(priceEdit->Enabled());
    bar->XPPriceEdit2->SetText(priceEdit->Text());
  }
}

void SyncOrderEntryFromQuickDeal(bool contract, bool quantity, bool price) {
  TQuickDealBar* bar = GetQuickDealBar();
  if (!bar) return;
  if (TStdOrderPanel* p = ActiveEntry()) {
    if (contract) p->SetContractText(bar->XPComboBox8->Text().c_str());
    if (quantity) p->SetQuantityText(bar->XPEdit12->Text().c_str());
    if (price) {
      p->SetMarket(!bar->XPPriceEdit2->Enabled());
      p->XPEdit1002->SetEnabled(bar->XPPriceEdit2->Enabled());
      p->SetPriceText(bar->XPPriceEdit2->Text().c_str());
    }
  } else if (TKbdOrderPanel* k = ActiveKeyboard()) {
    if (contract) k->SetContractText(bar->XPComboBox8->Text().c_str());
    if (quantity) k->SetQuantityText(bar->XPEdit12->Text().c_str());
    if (price) {
      k->SetMarket(!bar->XPPriceEdit2->Enabled());
      k->XPEdit2->SetEnabled(bar->XPPriceEdit2->Enabled());
      k->SetPriceText(bar->XPPriceEdit2->Text().c_str());
    }
  }
}

void ShowQuickDealBar() {
  TQuickDealBar* bar = GetQuickDealBar();
  if (!bar) return;
  SyncQuickDealFromOrderEntry(true, true, true);
  bar->PanelQuickDeal->SetVisible(true);
}

void FloatTradePanel() {
  MainFormPort* f = MainForm();
  if (!f) return;
  TPanel* host = f->TradePanelHost();
  TSplitter* splitter = f->TradePanelSplitter();
  TradingParams& params = GetTradingParams();
  params.FloatUI = true;
  const std::string own = InvestorFile("Consign.ini");
  WritePrivateProfileStringA("Script", "FloatUI", "1", own.c_str());
  if (host->Align() == alBottom) {
    char value[64];
    std::snprintf(value, sizeof value, "%i", std::max(host->Height(), splitter->MinSize));
    const std::string shared = std::string(UserPath) + "Consign.ini";
    WritePrivateProfileStringA("UI", "WndHeight", value, own.c_str());
    WritePrivateProfileStringA("UI", "WndHeight", value, shared.c_str());
    splitter->SetVisible(false);
    host->SetAlign(alNone);
    GetPrivateProfileStringA("UI", "FloatPos", "0,0,0,0", value, sizeof value, own.c_str());
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(value, "%i,%i,%i,%i", &x, &y, &w, &h) != 4) x = y = w = h = 0;
    // The floating panel stays a child of the form.
    const int width = host->Parent()->ClientWidth(), height = host->Parent()->ClientHeight();
    // A place too small or off the form falls back to a centred panel of the default size.
    if (w <= 160 || h <= 160 || x + w <= 29 || y + h <= 99 || x + 30 >= width || y + 30 >= height - 20) {
      w = 800;
      h = splitter->MinSize + 51;
      x = (width - 800) / 2;
      y = (height - h) / 2;
    }
    host->SetBounds(x, y, w, h);
    // Out of the alignment it would stay under the page container that fills the form.
    host->BringToFront();
    host->SetVisible(true);
    // The frame and the title band take their place whether or not the size changed.
    Panel7Resize(nullptr);
    host->Invalidate();
  }
  if (params.QuickDeal) ShowQuickDealBar();
}

void DockTradePanel() {
  if (TQuickDealBar* bar = GetQuickDealBar()) bar->PanelQuickDeal->SetVisible(false);
  MainFormPort* f = MainForm();
  if (!f) return;
  TPanel* host = f->TradePanelHost();
  if (host->Align() == alBottom) return;
  TSplitter* splitter = f->TradePanelSplitter();
  const std::string own = InvestorFile("Consign.ini");
  char value[64];
  std::snprintf(value, sizeof value, "%i,%i,%i,%i", host->Left(), host->Top(), host->Width(), host->Height());
  WritePrivateProfileStringA("UI", "FloatPos", value, own.c_str());
  const int minimum = splitter->MinSize;
  const int height = static_cast<int>(GetPrivateProfileIntA("UI", "WndHeight", minimum, own.c_str()));
  host->SetHeight(std::max(height, minimum));
  host->SetAlign(alBottom);
  splitter->SetVisible(true);
  f->PlaceDockedTradePanel();
  Panel7Resize(nullptr);
  host->Invalidate();
}
