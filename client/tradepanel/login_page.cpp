#include "client/tradepanel/login_page.h"

#include "client/tradepanel/position_commands.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/cfmmc_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_rich_edit.h"
#include "client/controls/xp_tree_view.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trader_seats.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_key_panel.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TTradeLoginPage> g_page;

// The login page's designed block: the edit column, the soft keyboard, the block's right edge.
constexpr int kEditColumn = 300;
constexpr int kSoftKeyLeft = 546;
constexpr int kBlockLeft = 12;
constexpr int kBlockRight = kSoftKeyLeft + 4 * 27 + 2;

// The panel as the automatic-order pages reach it: the checklist's confirmation opens trading.
class PanelForAutoOrders : public AutoOrderPanel {
 public:
  void SetPage(int page) override {
    GetTradePanelState().page = page;
    if (page == kPageTrading) GetTradePanelState().tradingReady = true;
  }
  void LayOut() override { GetTradePanelSurface().LayOut(); }
  void ClearAutoRelogin() override { GetTradePanelState().autoRelogin = false; }
  void PostTradeUpdate() override { GetTradePanelSurface().PostTradeUpdate(); }
  void Logout() override { OnTradeCloseClick(true); }
  void FloatPanel() override { FloatTradePanel(); }
  void ShowQuickDealBar() override { ::ShowQuickDealBar(); }
  bool SessionLive() override {
    const TradePanelState& st = GetTradePanelState();
    return InSession(st) && st.markers.connectionState >= 0;
  }
  HWND BoxOwner() override { return GetTradePanelSurface().MainWindow(); }
  void OweChecklist(bool owed) override { GetTradePanelState().checklistOwed = owed; }
};
PanelForAutoOrders g_autoOrderPanel;

// The order tasks' console: the notice page, its confirm button aborting the tasks.
class PanelTaskConsole : public OrderTaskConsole {
 public:
  void Clear() override {
    if (g_page) g_page->XPRichEdit1->Clear();
  }
  void AddLine(const char* text) override {
    if (g_page) g_page->XPRichEdit1->Lines()->Add(text);
  }
  void SetButtonCaption(const char* caption) override {
    if (g_page) g_page->XPButton19->SetCaption(caption);
  }
  bool PanelLocked() override { return GetTradePanelState().tradingLocked; }
  void ShowConsolePage() override {
    TradePanelState& st = GetTradePanelState();
    // Opened again while it shows: the page to go back to stays the one before it.
    if (st.page != kPageTaskAbort) st.consoleReturnPage = st.page;
    st.page = kPageTaskAbort;
    GetTradePanelSurface().LayOut();
  }
  void RestorePage() override {
    TradePanelState& st = GetTradePanelState();
    st.page = st.consoleReturnPage == 15 ? 15 : kPageTrading;
    st.consoleReturnPage = 0;
    GetTradePanelSurface().LayOut();
  }
  void RefillOrderList() override { OnOrderRadioClick(); }
};
PanelTaskConsole g_taskConsole;

// The panel's keys over the controls the pages hold; controls of the order entry that are not
// built yet count as hidden and disabled.
bool Within(HWND window, HWND ancestor) {
  for (HWND w = window; w && ancestor; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

class PanelKeys : public TradeKeyPanel {
 public:
  explicit PanelKeys(TTradeLoginPage* page) : page_(page) {}
  bool Locked() const override { return GetTradePanelState().tradingLocked; }
  int PageId() const override { return GetTradePanelState().page; }
  int Layout() const override { return OrderEntryMode; }
  bool KeyboardLayoutFlag() const override { return KeyboardEntryActive; }
  TradeControl Focused(HWND focus) const override {
    for (TradeControl c : {TradeControl::XPComboBox1, TradeControl::XPEdit5, TradeControl::XPEditSK1}) {
      TWinControl* w = Control(c);
      if (w && w->HandleAllocated() && Within(focus, w->Handle())) return c;
    }
    return FocusedOrderEntryControl(focus);
  }
  bool FocusInside(HWND focus, TradeControl panel) const override {
    TWinControl* w = Control(panel);
    return w && w->HandleAllocated() && Within(focus, w->Handle());
  }
  bool Enabled(TradeControl c) const override {
    TWinControl* w = Control(c);
    return w && w->Enabled();
  }
  bool Visible(TradeControl c) const override {
    TWinControl* w = Control(c);
    return w && w->Visible();
  }
  bool Checked(TradeControl c) const override {
    TQuickOrderPanel* q = GetQuickOrderPanel();
    return q && c == TradeControl::XPCheckBoxF4 && q->XPCheckBoxF4->Checked();
  }
  void SetFocusTo(TradeControl c) override {
    if (TWinControl* w = Control(c); w && w->CanFocus()) w->SetFocus();
  }
  std::string Text(TradeControl c) const override {
    TWinControl* w = Control(c);
    return w ? w->Text().c_str() : "";
  }
  void SetText(TradeControl c, const std::string& text) override {
    if (TWinControl* w = Control(c)) w->SetText(text.c_str());
  }
  void SpinnerRange(TradeControl c, int* increment, int* minimum, int* maximum) const override {
    *increment = 1;
    *minimum = *maximum = 0;
    if (auto* s = dynamic_cast<TUpDown*>(Control(c))) {
      *increment = s->Increment();
      *minimum = s->Min();
      *maximum = s->Max();
    }
  }
  void SetSpinnerPosition(TradeControl c, int position) override {
    if (auto* s = dynamic_cast<TUpDown*>(Control(c))) s->SetPosition(position);
  }
  std::string Selected(TradeControl c) const override {
    auto* box = dynamic_cast<TComboBox*>(Control(c));
    const int i = box ? box->ItemIndex() : -1;
    return i >= 0 ? box->Items()->Strings(i).c_str() : "";
  }
  void Select(TradeControl c, const char* text) override {
    if (auto* box = dynamic_cast<TComboBox*>(Control(c))) box->SetItemIndex(box->Items()->IndexOf(text));
  }
  int TreeNodeCount() const override { return 0; }
  int TreeSelected() const override { return -1; }
  bool TreeChanging(int) override { return false; }
  void TreeChange(int) override {}
  void ComboChange(TradeControl c) override { OrderEntryComboChange(c); }
  void UpdateOrderButtons() override { OrderEntryUpdateButtons(); }
  void OrderButtonClick(TradeControl c) override { OrderEntryButtonClick(c); }
  void QueryOpenable(TradeControl) override {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->QueryOpenable(true);
  }
  void ConditionOrder(TradeControl) override { ConditionOrderClick(); }
  void CancelAllOrders(TradeControl) override {
    if (OrderCancelAllClick) OrderCancelAllClick();
  }
  void StepPrice(TradeControl c, bool, int value, int) override { OrderEntryStepPrice(c, value); }

 private:
  TWinControl* Control(TradeControl c) const {
    switch (c) {
      case TradeControl::Panel7: return page_->Panel11 ? page_->Panel11->Parent() : nullptr;
      case TradeControl::Panel11: return page_->Panel11;
      case TradeControl::XPComboBox1: return page_->XPComboBox1;
      case TradeControl::XPEdit5: return page_->XPEdit5;
      case TradeControl::XPEditSK1: return page_->XPEditSK1;
      default: return OrderEntryControl(c);
    }
  }
  TTradeLoginPage* page_;
};
std::unique_ptr<PanelKeys> g_keys;

// Goes with the docked panel: the page's controls are the panel's, so the page ends with it.
class PageLifetime : public TComponent {
 public:
  PageLifetime(TComponent* owner, TTradeLoginPage* page) : TComponent(owner), page_(page) {}
  ~PageLifetime() override {
    if (g_page.get() == page_) RemoveTradeLoginPage();
  }

 private:
  TTradeLoginPage* page_;
};

TPanel* MakePage(TWinControl* parent) {
  auto* p = new TPanel(parent);
  p->SetParent(parent);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  p->SetAlign(alClient);
  p->SetVisible(false);
  return p;
}

}  // namespace

TTradeLoginPage::TTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter)
    : panel_(panel), mainWindow_(mainWindow), splitter_(splitter) {
  // The login page: servers and seats on the left, the account, password and security fields,
  // the layout choice and the buttons beside them, the soft keyboard at the right, the status
  // line across the bottom.
  Panel11 = MakePage(panel);
  Panel11->Font()->SetName("宋体");
  Panel11->Font()->SetHeight(-12);
  new PageLifetime(panel, this);
  Label10 = xpc::MakeLabel(Panel11, 12, 192, "");
  Label10->SetAutoSize(false);
  Label10->SetBounds(12, 192, kBlockRight - 12, 16);
  xpc::MakeLabel(Panel11, 12, 8, "交易服务器:");
  XPListBox1 = xpc::Place<TXPListBox>(Panel11, 12, 26, 200, 128);
  LabelSeats = xpc::MakeLabel(Panel11, 12, 164, "交易席位:");
  XPComboBoxSeats = xpc::Place<TXPComboBox>(Panel11, 72, 160, 140, 20);
  XPComboBoxSeats->SetStyle(csDropDownList);
  XPComboBoxSeats->OnChange = [this](TObject*) { XPComboBoxSeatsChange(); };
  Label27 = xpc::MakeLabel(Panel11, 0, 8, "免责条款");
  Label27->Font()->SetColor(clBlue);
  Label27->OnClick = [this](TObject*) {
    if (OnDisclaimer) OnDisclaimer();
  };
  xpc::MakeLabel(Panel11, 228, 32, "客户号:");
  XPComboBox1 = xpc::Place<TXPComboBox>(Panel11, kEditColumn, 28, 160, 20);
  xpc::MakeLabel(Panel11, 228, 58, "交易密码:");
  XPEdit5 = xpc::Place<TXPEdit>(Panel11, kEditColumn, 54, 160, 20);
  XPEdit5->SetPasswordChar('*');
  XPEdit5->OnExit = [this](TObject*) { PostFocusLeft(); };
  ImageSoftKey = new TImage(Panel11);
  ImageSoftKey->SetParent(Panel11);
  ImageSoftKey->SetBounds(kEditColumn + 164, 56, 22, 16);
  {
    // A small keyboard: a frame with two rows of keys.
    TBitmap* b = ImageSoftKey->Picture()->Bitmap();
    b->SetSize(22, 16);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 22, 16));
    c->Brush()->SetColor(clGray);
    c->FrameRect(TRect(0, 1, 22, 15));
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 5; ++col) c->FillRect(TRect(2 + col * 4, 4 + row * 4, 5 + col * 4, 6 + row * 4));
    c->FillRect(TRect(6, 12, 16, 13));
  }
  ImageSoftKey->OnClick = [this](TObject*) { ImageSoftKeyClick(); };
  LabelSK1 = xpc::MakeLabel(Panel11, 228, 84, "安全校验:");
  XPComboBoxSecurityType = xpc::Place<TXPComboBox>(Panel11, kEditColumn, 80, 80, 20);
  XPComboBoxSecurityType->SetStyle(csDropDownList);
  XPComboBoxSecurityType->Items()->Add("验证码");
  XPComboBoxSecurityType->Items()->Add("动态密码");
  XPComboBoxSecurityType->SetItemIndex(0);
  XPEditSK1 = xpc::Place<TXPEdit>(Panel11, kEditColumn + 86, 80, 64, 20);
  PanelVerify = xpc::Place<TVerifyPanel>(Panel11, kEditColumn + 156, 78, 80, 24);
  static const char* const kLayouts[] = {"普通", "键盘下单", "快单手", "套利"};
  static const int kLayoutLeft[] = {228, 282, 360, 428}, kLayoutWidth[] = {52, 76, 66, 50};
  for (int i = 0; i < 4; ++i) {
    XPRadioButtonUI[i] = xpc::Place<TXPRadioButton>(Panel11, kLayoutLeft[i], 108, kLayoutWidth[i], 18);
    XPRadioButtonUI[i]->SetCaption(kLayouts[i]);
    XPRadioButtonUI[i]->OnClick = [this](TObject*) {
      SetStatus("电信、联通用户请分别登录电信、联通站点。", clBlue, 9);
    };
  }
  XPRadioButtonUI[0]->SetChecked(true);
  XPCheckBox1 = xpc::Place<TXPCheckBox>(Panel11, 228, 134, 90, 18);
  XPCheckBox1->SetCaption("保存客户号");
  Label1 = xpc::MakeLabel(Panel11, 228 + 90 + 5, 136, "清空");
  Label1->Font()->SetColor(clBlue);
  Label1->OnClick = [this](TObject*) {
    if (OnClearAccounts) OnClearAccounts();
  };
  XPButton28 = xpc::Place<TXPButton>(Panel11, 385, 130, 75, 24);
  XPButton28->SetCaption("网上开户");
  XPButton28->OnClick = [this](TObject*) {
    if (OnOpenAccountWeb) OnOpenAccountWeb();
  };
  XPButton5 = xpc::Place<TXPButton>(Panel11, kEditColumn, 160, 75, 24);
  XPButton5->SetCaption("登录");
  XPButton6 = xpc::Place<TXPButton>(Panel11, 385, 160, 75, 24);
  XPButton6->SetCaption("退出");
  XPButton5->OnClick = [this](TObject*) { XPButton5Click(); };
  XPButton6->OnClick = [](TObject*) { OnTradeCloseClick(true); };
  XPComboBoxSecurityType->OnChange = [this](TObject*) { XPComboBoxSecurityTypeChange(); };
  PanelVerify->OnClick = [this](TObject*) { PanelVerifyClick(); };

  // The soft keyboard: ten digit keys in a shuffled order and the back-space key, hidden until
  // asked for.
  PanelSoftKey = xpc::Place<TPanel>(Panel11, kSoftKeyLeft, 26, kBlockRight - kSoftKeyLeft, 80);
  PanelSoftKey->SetBevelOuter(bvNone);
  PanelSoftKey->SetCaption("");
  for (int i = 0; i < 11; ++i) {
    const int col = i % 4, row = i / 4;
    SoftKeys[i] = xpc::Place<TXPButton>(PanelSoftKey, 2 + col * 27, 2 + row * 26, i == 10 ? 52 : 25, 24);
    TXPButton* key = SoftKeys[i];
    key->OnClick = [this, key](TObject*) { XPButton7Click(key); };
    key->OnExit = [this](TObject*) { PostFocusLeft(); };
  }
  SoftKeys[10]->SetCaption("←退格");
  SetSoftKeys({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  PanelSoftKey->SetVisible(false);
  for (int i = 0; i < Panel11->ControlCount(); ++i)
    designedLeft_.emplace_back(Panel11->Controls(i), Panel11->Controls(i)->Left());
  Panel11->OnResize = [this](TObject*) { Panel11Resize(); };

  // The notice page: the notice, the statement or the broker's terms with confirm and exit.
  Panel13 = MakePage(panel);
  XPRichEdit1 = xpc::Place<TXPRichEdit>(Panel13, 6, 6, 600, 170);
  XPRichEdit1->SetReadOnly(true);
  XPButton19 = xpc::Place<TXPButton>(Panel13, 450, 182, 75, 24);
  XPButton19->SetCaption("确认");
  XPButton18 = xpc::Place<TXPButton>(Panel13, 531, 182, 75, 24);
  XPButton18->SetCaption("退出");
  XPButton19->OnClick = [](TObject*) { ::XPButton19Click(); };
  XPButton18->OnClick = [](TObject*) { OnTradeCloseClick(true); };
  Panel13->OnResize = [](TObject*) { Panel13Resize(); };

  Panel21 = new TAutoOrderChecklist(panel);
  Panel21->SetParent(panel);
  Panel21->SetAlign(alClient);
  Panel21->SetVisible(false);

  // The logged-in pages: the page body's area beside the navigation, which the panel's layout
  // places; the customer and the user id above the positions.
  PanelTrading = MakePage(panel);
  PanelTrading->SetAlign(alNone);
  XPTreeView1 = MakeTradeFunctionTree(panel);
  MakeTradeTabStrip(panel);
  InstallTradePageBodies(PanelTrading);
  InstallTradePanelParts(PanelTrading);
  TWinControl* investor = GetTradePanelParts()->Panel16;
  Label14 = xpc::MakeLabel(investor, 8, 4, "");
  Label28 = xpc::MakeLabel(investor, 200, 4, "");
  PanelVerifyClick();
}

TTradeLoginPage::~TTradeLoginPage() = default;

std::array<int, 10> SoftKeyTable(const std::function<unsigned()>& draw) {
  std::array<int, 10> table{};
  std::vector<int> pool = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // the keys still free
  for (int digit = 0; digit < 10; ++digit) {
    const size_t r = draw() % static_cast<unsigned>(10 - digit);
    table[pool[r]] = digit;
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(r));
  }
  return table;
}

std::string SoftKeyPress(const std::string& password, const char* caption) {
  if (caption && caption[0] >= '0' && caption[0] <= '9') {
    return password.size() < 63 ? password + caption[0] : password;
  }
  return password.empty() ? password : password.substr(0, password.size() - 1);
}

TVerifyPanel::TVerifyPanel(TComponent* owner) : TPanel(owner), bitmap_(std::make_unique<TBitmap>()) {
  SetBevelOuter(bvNone);
  SetCaption("");
  SetColor(clWhite);
}

TVerifyPanel::~TVerifyPanel() = default;

void TVerifyPanel::DrawCode() {
  bitmap_->SetSize(std::max(1, Width()), std::max(1, Height()));
  TCanvas* c = bitmap_->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, bitmap_->Width(), bitmap_->Height()));
  HDC dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 4; ++i) {
    HFONT font = CreateFontA(-22, 0, VerifyLook[i].escapement, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, VerifyLook[i].color);
    TextOutA(dc, 20 * i, 0, VerifyCode + i, 1);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  Invalidate();
}

void TVerifyPanel::PanelVerifyDraw() { Canvas()->Draw(0, 0, bitmap_.get()); }

void TVerifyPanel::Paint() { PanelVerifyDraw(); }

void TTradeLoginPage::FillFromSetup(const PanelSetupResult& r) {
  SetQueryPageTabs(r.settings.queryTabs);
  XPComboBoxSeats->Items()->Clear();
  for (const std::string& name : r.seatNames) XPComboBoxSeats->Items()->Add(name.c_str());
  XPComboBoxSeats->SetItemIndex(r.selectedSeat >= 0 && r.selectedSeat < static_cast<int>(r.seatNames.size())
                                    ? r.selectedSeat : -1);
  LabelSeats->SetVisible(!r.seatNames.empty());
  XPComboBoxSeats->SetVisible(!r.seatNames.empty());
  if (!r.bound) return;
  Label27->SetCaption(r.settings.tradeAD.empty() ? "免责条款" : r.settings.tradeAD.c_str());
  XPButton28->SetVisible(!r.settings.openAccountWeb.empty());
  {
    static std::mt19937 draw(GetTickCount());
    SetSoftKeys(SoftKeyTable([] { return static_cast<unsigned>(draw()); }));
  }
  PanelSoftKey->SetVisible(false);
  XPListBox1->Items()->Clear();
  for (const std::string& name : r.serverNames) XPListBox1->Items()->Add(name.c_str());
  const PanelSetupSettings& s = r.settings;
  if (!s.userTreeNodes.empty()) userTreeItems_ = s.userTreeNodes;
  FillTradeFunctionTree(XPTreeView1, s.showTransfer, s.showStatistics, s.bankNodeText, userTreeItems_);
  FillPasswordTypes(s.allowChangeFundPwd);
  if (XPListBox1->Items()->Count() > 0) XPListBox1->SetItemIndex(s.serverIndex);
  XPComboBox1->Items()->Clear();
  for (const std::string& a : s.accounts) XPComboBox1->Items()->Add(a.c_str());
  XPComboBox1->SetText(s.accounts.empty() ? "" : s.accounts.front().c_str());
  XPCheckBox1->SetChecked(s.saveAccount);
  // NoSK 1: the dynamic password is not offered, from this set-up on.
  if (s.noSK == 1 && XPComboBoxSecurityType->Items()->Count() == 2) XPComboBoxSecurityType->Items()->Delete(1);
  LabelSK1->SetVisible(true);
  XPComboBoxSecurityType->SetVisible(true);
  XPEditSK1->SetVisible(true);
  XPComboBoxSecurityType->SetItemIndex(s.securityType);
  XPRadioButtonUI[s.orderEntryMode >= 0 && s.orderEntryMode < 4 ? s.orderEntryMode : 0]->SetChecked(true);
  XPEdit5->SetText("");
  XPEditSK1->SetText("");
  XPButton5->SetCaption(GetTradePanelState().tradingLocked ? "解锁" : "登录");
  CaptionRadizColumns();
  EnableLoginControls(true);
  for (TWinControl* c : {static_cast<TWinControl*>(XPButton6), static_cast<TWinControl*>(XPButton28),
                         static_cast<TWinControl*>(XPComboBoxSeats)})
    c->SetEnabled(true);
  SetStatus("电信、联通用户请分别登录电信、联通站点。", clBlue, 9);
  XPComboBoxSecurityTypeChange();
  PanelVerifyClick();
}

void TTradeLoginPage::ShowLinkState(bool lost) {
  if (splitter_) {
    splitter_->SetHeight(lost ? 22 : 10);
    splitter_->Invalidate();  // one lost state may follow another at the same height
  }
  if (panel_->Align() != alBottom) panel_->Invalidate();
}

void TTradeLoginPage::ShowPanel() {
  ShowLinkState(GetTradePanelState().markers.connectionState < 0);
  panel_->SetVisible(true);
  if (TWinControl* form = panel_->Parent()) form->Realign();
  LayOut();
}

void TTradeLoginPage::SetStatus(const char* text, uint32_t color, int points) {
  TradePanelSurface::SetStatus(text, color, points);
  Label10->Font()->SetColor(static_cast<TColor>(color));
  Label10->Font()->SetSize(points);
  Label10->SetCaption(text);
}

void TTradeLoginPage::LayOut() {
  const int page = GetTradePanelState().page;
  const bool notice = page == kPageStatement || page == kPageLoginNotice || page == kPageAskSystemNotice ||
                      page == kPageSystemNotice || page == kPageTaskAbort || page == kPageBrokerTerms;
  const bool noticeShown = Panel13->Visible();
  Panel7Resize(nullptr);
  // A notice, a statement or the broker's terms coming up takes the focus, so the trader can
  // read it with the keys at once.
  if (notice && !noticeShown && XPRichEdit1->CanFocus()) XPRichEdit1->SetFocus();
}

void TTradeLoginPage::SetUpPanel() {
  FillFromSetup(RunPanelSetup());
  LayOut();
}

void TTradeLoginPage::ShowFundSettlement() { ::ShowFundSettlement(panel_); }

void TTradeLoginPage::SelectServer(int index) {
  if (index < XPListBox1->Items()->Count()) XPListBox1->SetItemIndex(index);
}

void TTradeLoginPage::ClearNotice() { XPRichEdit1->Clear(); }

void TTradeLoginPage::SetNoticeText(const std::string& text) {
  XPRichEdit1->SetText(text.c_str());
  XPRichEdit1->BringToFront();
}

void TTradeLoginPage::SetNoticeMode(bool wrappedCentred, int points) {
  // The system notice wraps, centred, with its links; statements keep their columns.
  XPRichEdit1->SetWordWrap(wrappedCentred);
  XPRichEdit1->Paragraph()->SetAlignment(wrappedCentred ? taCenter : taLeftJustify);
  if (wrappedCentred) XPRichEdit1->SetAutoUrlDetect(true);
  if (points > 0) XPRichEdit1->DefAttributes()->SetSize(points);
}

void TTradeLoginPage::SetNoticeButtons(const char* confirm, const char* exit) {
  XPButton19->SetCaption(confirm);
  XPButton18->SetCaption(exit);
}

void TTradeLoginPage::ShowInvestor(const char* name, const char* userId) {
  Label14->SetCaption(name);
  Label28->SetCaption(userId);
  PlaceInvestorLabels();
}

void TTradeLoginPage::SetAppTitle(const char* title) {
  if (Application) Application->SetTitle(title);
}

void TTradeLoginPage::EnableLoginControls(bool enabled) {
  TWinControl* controls[] = {XPListBox1, XPComboBox1, XPEdit5, XPComboBoxSecurityType, XPEditSK1,
                             XPCheckBox1, XPButton5};
  for (TWinControl* c : controls) c->SetEnabled(enabled);
  Label1->SetEnabled(enabled);
  for (TXPRadioButton* r : XPRadioButtonUI) r->SetEnabled(enabled);
}

void TTradeLoginPage::FillLoginBoxes(const char* account, const char* password) {
  XPComboBox1->SetText(account);
  XPEdit5->SetText(password);
}

LoginForm TTradeLoginPage::CurrentLoginForm() {
  LoginForm f;
  f.serverIndex = XPListBox1->ItemIndex();
  f.account = XPComboBox1->Text().c_str();
  f.password = XPEdit5->Text().c_str();
  f.securityText = XPEditSK1->Text().c_str();
  f.securityType = XPComboBoxSecurityType->ItemIndex() == 1 ? 1 : 0;
  f.layout = 0;
  for (int i = 0; i < 4; ++i)
    if (XPRadioButtonUI[i]->Checked()) f.layout = i;
  f.saveAccount = XPCheckBox1->Checked();
  for (int i = 0; i < XPComboBox1->Items()->Count(); ++i)
    f.rememberedAccounts.push_back(XPComboBox1->Items()->Strings(i).c_str());
  return f;
}

void TTradeLoginPage::AfterLoginQueries(bool autoRelogin) {
  Panel21->AfterLoginQueries(autoRelogin);
  LayOut();
  PostTradeUpdate();
}

void TTradeLoginPage::XPButton5Click() {
  LoginForm f = CurrentLoginForm();
  // The typed password is not kept in the box once it was read.
  ::XPButton5Click(f);
  f.password.assign(f.password.size(), '\0');
  // A wrong code drew a new one: the panel shows the code that is asked for now.
  PanelVerify->DrawCode();
}

void TTradeLoginPage::XPComboBoxSecurityTypeChange() {
  PanelVerify->SetVisible(XPComboBoxSecurityType->ItemIndex() == 0);
}

void TTradeLoginPage::PanelVerifyClick() {
  DrawVerifyCode();
  PanelVerify->DrawCode();
}

void TTradeLoginPage::SetSoftKeys(const std::array<int, 10>& digits) {
  for (int i = 0; i < 10; ++i) {
    const char caption[2] = {static_cast<char>('0' + digits[i]), 0};
    SoftKeys[i]->SetCaption(caption);
  }
}

void TTradeLoginPage::ImageSoftKeyClick() {
  PanelSoftKey->SetVisible(true);
  PanelSoftKey->BringToFront();
}

void TTradeLoginPage::XPButton7Click(TXPButton* key) {
  if (!XPEdit5->Enabled()) return;
  XPEdit5->SetText(SoftKeyPress(XPEdit5->Text().c_str(), key->Caption().c_str()).c_str());
}

void TTradeLoginPage::PostFocusLeft() {
  // Handled once the focus has moved, so the main window sees where it went.
  if (mainWindow_) PostMessageA(mainWindow_, UM_FOCUS_LEFT, 0, reinterpret_cast<LPARAM>(XPEdit5));
}

void TTradeLoginPage::FocusLeft(HWND focused) {
  auto on = [focused](TWinControl* c) { return c && c->HandleAllocated() && focused == c->Handle(); };
  if (on(XPEdit5)) return;
  for (TXPButton* key : SoftKeys)
    if (on(key)) return;
  PanelSoftKey->SetVisible(false);
}

void TTradeLoginPage::Panel11Resize() {
  const int blockWidth = kBlockRight - kBlockLeft;
  const int left = std::max(0, (Panel11->Width() - blockWidth) / 2);
  for (auto& [control, designed] : designedLeft_) control->SetLeft(left + designed - kBlockLeft);
  Label10->SetWidth(blockWidth);
  Label27->SetLeft(XPEdit5->Left() + XPEdit5->Width() - Label27->Width());
  XPEditSK1->SetLeft(XPComboBoxSecurityType->Left() + 86);
  Label1->SetLeft(XPCheckBox1->Left() + XPCheckBox1->Width() + 5);
}

void TTradeLoginPage::RefocusPassword() {
  LabelSK1->SetVisible(true);
  XPComboBoxSecurityType->SetVisible(true);
  XPEditSK1->SetVisible(true);
  if (!XPEdit5->HandleAllocated() || !XPEdit5->Visible()) return;
  // A click 2 pixels inside the top-right corner, as the user would give it; the pointer is
  // not moved, so it stays where it was.
  HWND edit = XPEdit5->Handle();
  const LPARAM at = MAKELPARAM(XPEdit5->Width() - 3, 2);
  SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(edit, WM_LBUTTONUP, 0, at);
  if (GetFocus() != edit && XPEdit5->CanFocus()) XPEdit5->SetFocus();
}

void TTradeLoginPage::XPComboBoxSeatsChange() {
  const int index = XPComboBoxSeats->ItemIndex();
  if (index < 0 || index == GetTradePanelState().seatIndex) return;
  TraderSeatMgr::GetInstance()->SaveSelectedSeat(index);
  // The set-up copies the seat's settings and binds its library; it selects the same entry
  // again, so the box's change does not come back here.
  SetUpPanel();
}

TTradeLoginPage* GetTradeLoginPage() { return g_page.get(); }

TTradeLoginPage* LockTrading() {
  TradePanelState& st = GetTradePanelState();
  st.tradingLocked = true;
  st.page = kPageLogin;
  GetTradePanelSurface().LayOut();
  return GetTradeLoginPage();
}

void TTradeLoginPage::ShowUnlockControls() {
  // A locked panel is left only by the password: the page's other buttons and the seat box wait
  // for the next set-up.
  for (TWinControl* c : {static_cast<TWinControl*>(XPButton6), static_cast<TWinControl*>(XPButton28),
                         static_cast<TWinControl*>(XPComboBoxSeats)})
    c->SetEnabled(false);
  XPButton5->SetEnabled(true);
  XPEdit5->SetEnabled(true);
  XPEdit5->SetText("");
  LabelSK1->SetVisible(false);
  XPComboBoxSecurityType->SetVisible(false);
  XPEditSK1->SetVisible(false);
}

void InstallTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter) {
  if (!panel) return;
  if (g_page) RemoveTradeLoginPage();
  g_page = std::make_unique<TTradeLoginPage>(panel, mainWindow, splitter);
  SetTradePanelSurface(g_page.get());
  SetAutoOrderPanel(&g_autoOrderPanel);
  // A saved change of the open-trigger orders moves the charts' order marks.
  g_OnOpenTriggerOrdersSaved = [] { GetTradePanelSurface().PostTradeUpdate(); };
  GetOrderTaskRunner().SetConsole(&g_taskConsole);
  g_keys = std::make_unique<PanelKeys>(g_page.get());
  TradeKeys = g_keys.get();
  CreateLoginReturnWindow();
}

void RemoveTradeLoginPage() {
  if (TradeKeys == g_keys.get()) TradeKeys = nullptr;
  g_keys.reset();
  SetAutoOrderPanel(nullptr);
  g_OnOpenTriggerOrdersSaved = nullptr;
  GetOrderTaskRunner().SetConsole(nullptr);
  SetTradePanelSurface(nullptr);
  RemoveQueryPage();
  RemovePositionCommands();
  g_page.reset();
  DestroyLoginReturnWindow();
}

void LoadTradePanelSettingsAndPage(int mode) {
  if (mode == 0 && g_page) {
    g_page->SetUpPanel();
    return;
  }
  LoadTradePanelSettings(mode);
}

void ShowTradeLoginPage() {
  // Shown, the panel leaves the keys where they are: its boxes take them when the trader clicks
  // into one, or when the panel itself asks for the login again.
  if (g_page) g_page->ShowPanel();
}

void OnTradeCloseClick(bool byButton) {
  TradePanelState& st = GetTradePanelState();
  TradePanelSurface& s = GetTradePanelSurface();
  if (!st.autoRelogin && st.page >= 11) {
    int answer;
    {
      ModalDialogScope modal;
      answer = MessageBoxA(s.MainWindow(), "关闭交易系统？  ", "确认", MB_TOPMOST | MB_ICONQUESTION | MB_YESNO);
    }
    if (answer != IDYES) {
      if (st.page > 10) GetTradePanelFocus().RefocusTradePanel();
      return;
    }
  }
  CloseTradingLogin();
  DockTradePanel();
  s.LayOut();
  if (byButton) {
    if (g_page && g_page->OnHidePanel) g_page->OnHidePanel();
    s.SetUpPanel();
  }
}
