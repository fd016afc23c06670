#include "client/tradepanel/login_page.h"

#include <cstdio>
#include <memory>

#include "client/controls/control_pack.h"
#include "client/mainframe/mframe_tradekeys.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_rich_edit.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "platform/vcl/forms.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TTradeLoginPage> g_page;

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
  void Logout() override {
    CloseTradingLogin();
    GetTradePanelSurface().SetUpPanel();
  }
};
PanelForAutoOrders g_autoOrderPanel;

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
    return TradeControl::kNone;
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
  bool Checked(TradeControl) const override { return false; }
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
  void SpinnerRange(TradeControl, int* increment, int* minimum, int* maximum) const override {
    *increment = 1;
    *minimum = *maximum = 0;
  }
  void SetSpinnerPosition(TradeControl, int) override {}
  std::string Selected(TradeControl) const override { return ""; }
  void Select(TradeControl, const char*) override {}
  int TreeNodeCount() const override { return 0; }
  int TreeSelected() const override { return -1; }
  bool TreeChanging(int) override { return false; }
  void TreeChange(int) override {}
  void ComboChange(TradeControl) override {}
  void UpdateOrderButtons() override {}
  void OrderButtonClick(TradeControl) override {}
  void QueryOpenable(TradeControl) override {}
  void ConditionOrder(TradeControl) override {}
  void CancelAllOrders(TradeControl) override {}
  void StepPrice(TradeControl, bool, int, int) override {}

 private:
  TWinControl* Control(TradeControl c) const {
    switch (c) {
      case TradeControl::Panel7: return page_->Panel11 ? page_->Panel11->Parent() : nullptr;
      case TradeControl::Panel11: return page_->Panel11;
      case TradeControl::XPComboBox1: return page_->XPComboBox1;
      case TradeControl::XPEdit5: return page_->XPEdit5;
      case TradeControl::XPEditSK1: return page_->XPEditSK1;
      default: return nullptr;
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
  // The login page: servers on the left, the account, password and security fields, the layout
  // choice and the buttons beside them, the status line across the bottom.
  Panel11 = MakePage(panel);
  Panel11->Font()->SetName("宋体");
  Panel11->Font()->SetHeight(-12);
  new PageLifetime(panel, this);
  Label10 = xpc::MakeLabel(Panel11, 12, 192, "");
  xpc::MakeLabel(Panel11, 12, 8, "交易服务器:");
  XPListBox1 = xpc::Place<TXPListBox>(Panel11, 12, 26, 200, 140);
  xpc::MakeLabel(Panel11, 228, 30, "客户号:");
  XPComboBox1 = xpc::Place<TXPComboBox>(Panel11, 300, 26, 160, 20);
  xpc::MakeLabel(Panel11, 228, 58, "交易密码:");
  XPEdit5 = xpc::Place<TXPEdit>(Panel11, 300, 54, 160, 20);
  XPEdit5->SetPasswordChar('*');
  XPComboBoxSecurityType = xpc::Place<TXPComboBox>(Panel11, 228, 82, 68, 20);
  XPComboBoxSecurityType->SetStyle(csDropDownList);
  XPComboBoxSecurityType->Items()->Add("验证码");
  XPComboBoxSecurityType->Items()->Add("动态密码");
  XPComboBoxSecurityType->SetItemIndex(0);
  XPEditSK1 = xpc::Place<TXPEdit>(Panel11, 300, 82, 70, 20);
  PanelVerify = xpc::Place<TPanel>(Panel11, 380, 82, 80, 22);
  PanelVerify->SetBevelOuter(bvNone);
  PanelVerify->SetColor(clWhite);
  PanelVerify->Font()->SetName("Tahoma");
  PanelVerify->Font()->SetHeight(-18);
  static const char* const kLayouts[] = {"普通", "键盘下单", "快单手", "套利"};
  for (int i = 0; i < 4; ++i) {
    XPRadioButtonUI[i] = xpc::Place<TXPRadioButton>(Panel11, 228 + i * 62, 112, 60, 18);
    XPRadioButtonUI[i]->SetCaption(kLayouts[i]);
    XPRadioButtonUI[i]->OnClick = [this](TObject*) {
      SetStatus("电信、联通用户请分别登录电信、联通站点。", clBlue, 9);
    };
  }
  XPRadioButtonUI[0]->SetChecked(true);
  XPCheckBox1 = xpc::Place<TXPCheckBox>(Panel11, 228, 136, 90, 18);
  XPCheckBox1->SetCaption("保存客户号");
  Label1 = xpc::MakeLabel(Panel11, 323, 138, "清空");
  Label1->Font()->SetColor(clBlue);
  Label1->OnClick = [this](TObject*) {
    if (OnClearAccounts) OnClearAccounts();
  };
  XPButton28 = xpc::Place<TXPButton>(Panel11, 385, 132, 75, 24);
  XPButton28->SetCaption("网上开户");
  XPButton28->OnClick = [this](TObject*) {
    if (OnOpenAccountWeb) OnOpenAccountWeb();
  };
  XPButton5 = xpc::Place<TXPButton>(Panel11, 300, 160, 75, 24);
  XPButton5->SetCaption("登录");
  XPButton6 = xpc::Place<TXPButton>(Panel11, 385, 160, 75, 24);
  XPButton6->SetCaption("退出");
  XPButton5->OnClick = [this](TObject*) { XPButton5Click(); };
  XPButton6->OnClick = [](TObject*) {
    CloseTradingLogin();
    GetTradePanelSurface().SetUpPanel();
  };
  XPComboBoxSecurityType->OnChange = [this](TObject*) { XPComboBoxSecurityTypeChange(); };
  PanelVerify->OnClick = [this](TObject*) { PanelVerifyClick(); };

  // The notice page: the notice, the statement or the broker's terms with confirm and exit.
  Panel13 = MakePage(panel);
  XPRichEdit1 = xpc::Place<TXPRichEdit>(Panel13, 6, 6, 600, 170);
  XPRichEdit1->SetReadOnly(true);
  XPButton19 = xpc::Place<TXPButton>(Panel13, 450, 182, 75, 24);
  XPButton19->SetCaption("确认");
  XPButton18 = xpc::Place<TXPButton>(Panel13, 531, 182, 75, 24);
  XPButton18->SetCaption("退出");
  XPButton19->OnClick = [](TObject*) { ::XPButton19Click(); };
  XPButton18->OnClick = [](TObject*) {
    CloseTradingLogin();
    GetTradePanelSurface().SetUpPanel();
  };

  Panel21 = new TAutoOrderChecklist(panel);
  Panel21->SetParent(panel);
  Panel21->SetAlign(alClient);
  Panel21->SetVisible(false);

  // The heading of the logged-in pages: the customer and the user id.
  PanelTrading = MakePage(panel);
  PanelTrading->SetAlign(alTop);
  PanelTrading->SetHeight(22);
  Label14 = xpc::MakeLabel(PanelTrading, 8, 4, "");
  Label28 = xpc::MakeLabel(PanelTrading, 200, 4, "");
  PanelVerifyClick();
}

TTradeLoginPage::~TTradeLoginPage() = default;

void TTradeLoginPage::FillFromSetup(const PanelSetupResult& r) {
  XPListBox1->Items()->Clear();
  for (const std::string& name : r.serverNames) XPListBox1->Items()->Add(name.c_str());
  const PanelSetupSettings& s = r.settings;
  if (XPListBox1->Items()->Count() > 0) XPListBox1->SetItemIndex(s.serverIndex);
  XPComboBox1->Items()->Clear();
  for (const std::string& a : s.accounts) XPComboBox1->Items()->Add(a.c_str());
  XPComboBox1->SetText(s.accounts.empty() ? "" : s.accounts.front().c_str());
  XPCheckBox1->SetChecked(s.saveAccount);
  XPComboBoxSecurityType->SetItemIndex(s.securityType);
  XPRadioButtonUI[s.orderEntryMode >= 0 && s.orderEntryMode < 4 ? s.orderEntryMode : 0]->SetChecked(true);
  XPEdit5->SetText("");
  XPEditSK1->SetText("");
  XPButton5->SetCaption(GetTradePanelState().tradingLocked ? "解锁" : "登录");
  EnableLoginControls(true);
  XPComboBoxSecurityTypeChange();
  PanelVerifyClick();
}

void TTradeLoginPage::ShowLinkState(bool lost) {
  if (splitter_) splitter_->SetHeight(lost ? 22 : 10);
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
  const bool checklist = page == kPageChecklist;
  const bool trading = IsLoggedInPage(page) && !notice;
  Panel13->SetVisible(notice);
  Panel21->SetVisible(checklist);
  PanelTrading->SetVisible(trading);
  Panel11->SetVisible(!notice && !checklist && !trading);
  XPRichEdit1->SetBounds(6, 6, std::max(100, panel_->Width() - 12), std::max(40, panel_->Height() - 44));
  XPButton19->SetBounds(std::max(6, panel_->Width() - 168), panel_->Height() - 32, 75, 24);
  XPButton18->SetBounds(std::max(87, panel_->Width() - 87), panel_->Height() - 32, 75, 24);
}

void TTradeLoginPage::SetUpPanel() {
  FillFromSetup(RunPanelSetup());
  LayOut();
}

void TTradeLoginPage::SelectServer(int index) {
  if (index < XPListBox1->Items()->Count()) XPListBox1->SetItemIndex(index);
}

void TTradeLoginPage::ClearNotice() { XPRichEdit1->Clear(); }

void TTradeLoginPage::SetNoticeText(const std::string& text) {
  XPRichEdit1->SetText(text.c_str());
  XPRichEdit1->BringToFront();
}

void TTradeLoginPage::SetNoticeButtons(const char* confirm, const char* exit) {
  XPButton19->SetCaption(confirm);
  XPButton18->SetCaption(exit);
}

void TTradeLoginPage::ShowInvestor(const char* name, const char* userId) {
  Label14->SetCaption(name);
  Label28->SetCaption(userId);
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
}

void TTradeLoginPage::XPComboBoxSecurityTypeChange() {
  PanelVerify->SetVisible(XPComboBoxSecurityType->ItemIndex() == 0);
}

void TTradeLoginPage::PanelVerifyClick() {
  DrawVerifyCode();
  PanelVerify->SetCaption(VerifyCode);
}

TTradeLoginPage* GetTradeLoginPage() { return g_page.get(); }

void InstallTradeLoginPage(TWinControl* panel, HWND mainWindow, TControl* splitter) {
  if (!panel) return;
  if (g_page) RemoveTradeLoginPage();
  g_page = std::make_unique<TTradeLoginPage>(panel, mainWindow, splitter);
  SetTradePanelSurface(g_page.get());
  SetAutoOrderPanel(&g_autoOrderPanel);
  g_keys = std::make_unique<PanelKeys>(g_page.get());
  TradeKeys = g_keys.get();
  CreateLoginReturnWindow();
}

void RemoveTradeLoginPage() {
  if (TradeKeys == g_keys.get()) TradeKeys = nullptr;
  g_keys.reset();
  SetAutoOrderPanel(nullptr);
  SetTradePanelSurface(nullptr);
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
  if (!g_page) return;
  g_page->ShowPanel();
  if (!IsLoggedInPage(GetTradePanelState().page) && g_page->XPComboBox1->CanFocus())
    g_page->XPComboBox1->SetFocus();
}
