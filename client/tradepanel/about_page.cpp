#include "client/tradepanel/about_page.h"

#include <cstdint>
#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/xp_combo_box.h"
#include "client/foundation/configure_mgr.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_procs.h"
#include "client/tradepanel/panel_state.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"

namespace {

std::unique_ptr<TradeAboutPage> g_about;

// The page's panel: the page's record goes with it.
class TAboutPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TAboutPanel() override {
    if (g_about && g_about->Panel25 == this) g_about.reset();
  }
};

std::string UserSetting(const char* section, const char* key, const char* def) {
  std::string value = ConfigureMgr::GetInstance()->GetString(7, section, key, def);
  if (value.size() > 511) value.resize(511);
  return value;
}

TLabel* Line(TWinControl* parent, int top, const char* caption) {
  TLabel* l = xpc::MakeLabel(parent, 24, top, caption);
  l->SetTransparent(true);
  return l;
}

TLabel* Link(TWinControl* parent, int left, int top, const std::string& address) {
  TLabel* l = xpc::MakeLabel(parent, left, top, address.c_str());
  l->SetTransparent(true);
  l->Font()->SetColor(clBlue);
  l->Font()->SetStyle(TFontStyles{fsUnderline});
  l->SetCursor(crHandPoint);
  return l;
}

}  // namespace

std::string AboutSiteAddress() { return UserSetting("UserInfo", "WebSite", "https://korlan.example.com/"); }
std::string AboutHelpAddress() {
  return UserSetting("Trade", "HelpURL", "https://korlan.example.com/trading/help/");
}

void OpenAboutLink(const char* address) {
  if (reinterpret_cast<intptr_t>(ShellOpen(address)) > 32) return;
  MessageBoxA(nullptr, "无法启动浏览器。  ", "错误", MB_TOPMOST | MB_ICONERROR);
  GetTradePanelFocus().RefocusTradePanel();
}

TradeAboutPage* InstallTradeAboutPage(TWinControl* parent) {
  if (!parent) return nullptr;
  if (g_about) delete g_about->Panel25;
  g_about = std::make_unique<TradeAboutPage>();
  TradeAboutPage& a = *g_about;
  a.Panel25 = new TAboutPanel(parent);
  a.Panel25->SetParent(parent);
  a.Panel25->SetBevelOuter(bvNone);
  a.Panel25->SetCaption("");
  a.Panel25->SetColor(clWhite);
  a.Panel25->SetAlign(alClient);
  TPanel* p = a.Panel25;
  a.Label32 = Line(p, 16, "");
  a.Label32->Font()->SetStyle(TFontStyles{fsBold});
  a.Label32->Font()->SetHeight(-14);
  a.Label34 = Line(p, 44, "");
  a.Label35 = Line(p, 66, "");
  Line(p, 96, "网址:");
  a.Label38 = Link(p, 150, 96, "");
  Line(p, 118, "帮助及说明请访问:");
  a.Label41 = Link(p, 150, 118, "");
  // A click opens the address the label shows.
  a.Label38->OnClick = [l = a.Label38](TObject*) { OpenAboutLink(l->Caption().c_str()); };
  a.Label41->OnClick = [l = a.Label41](TObject*) { OpenAboutLink(l->Caption().c_str()); };
  SetUpAboutArea();
  return g_about.get();
}

TradeAboutPage* GetTradeAboutPage() { return g_about.get(); }

void SetUpAboutArea() {
  if (TradeAboutPage* a = g_about.get()) {
    a->Label32->SetCaption(UserSetting("UserInfo", "company", "Korlan 软件").c_str());
    a->Label34->SetCaption(UserSetting("UserInfo", "Copyright", "版权所有 (C) Korlan 软件").c_str());
    a->Label35->SetCaption(UserSetting("UserInfo", "telephone", "服务电话：请咨询您的开户机构").c_str());
    a->Label38->SetCaption(AboutSiteAddress().c_str());
    a->Label41->SetCaption(AboutHelpAddress().c_str());
  }
  if (UserSetting("Trade", "OnlySpeculation", "0") != "0") {
    if (TStdOrderPanel* s = GetStdOrderPanel()) s->ComboBoxHedge2->SetVisible(false);
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) k->ComboBoxHedge->SetVisible(false);
  }
  if (RadizMode)
    if (TStdOrderPanel* s = GetStdOrderPanel()) s->ComboBoxHedge3->SetVisible(true);
}
