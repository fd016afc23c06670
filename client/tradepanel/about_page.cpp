#include "client/tradepanel/about_page.h"

#include <cstdint>
#include <memory>

#include "client/controls/control_pack.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/panel_procs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace {

constexpr char kUserSettingFile[] = "..\\cfg\\usersetting.ini";

std::unique_ptr<TradeAboutPage> g_about;

// The page's panel: the page's record goes with it.
class TAboutPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TAboutPanel() override {
    if (g_about && g_about->Panel25 == this) g_about.reset();
  }
};

std::string HelpSetting(const char* key, const char* def) {
  char value[512] = {};
  GetPrivateProfileStringA("Help", key, def, value, sizeof value, kUserSettingFile);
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

std::string AboutSiteAddress() { return HelpSetting("SiteURL", "https://korlan.example.com/"); }
std::string AboutHelpAddress() { return HelpSetting("TradeHelpURL", "https://korlan.example.com/trading/help/"); }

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
  TLabel* title = Line(p, 16, "Korlan交易");
  title->Font()->SetStyle(TFontStyles{fsBold});
  title->Font()->SetHeight(-14);
  Line(p, 44, "交易帐户、保证金及出入金等业务，请联系您开户的期货公司。");
  Line(p, 66, "本交易功能的使用说明、快捷键及常见问题，请查看交易帮助。");
  Line(p, 96, "网    站:");
  a.Label38 = Link(p, 90, 96, AboutSiteAddress());
  Line(p, 118, "交易帮助:");
  a.Label41 = Link(p, 90, 118, AboutHelpAddress());
  // Each click reads the setting again: the caption is only what the page shows.
  a.Label38->OnClick = [](TObject*) { OpenAboutLink(AboutSiteAddress().c_str()); };
  a.Label41->OnClick = [](TObject*) { OpenAboutLink(AboutHelpAddress().c_str()); };
  return g_about.get();
}

TradeAboutPage* GetTradeAboutPage() { return g_about.get(); }
