#include "tools/login_demo/login_demo.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "client/controls/xp_img_edit.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/net/client_right.h"
#include "client/net/esock.h"
#include "client/net/request_hooks.h"
#include "client/market/data_center.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_login/first_login.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

const LoginDemoOptions* g_options = nullptr;
TClientRight* g_window = nullptr;
std::string g_last;
int g_elapsed = 0;
bool g_shot = false;
int g_status = 0;

int RefusingPort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// Every 50 ms: the status line when it changed, the connect once shown, the picture on time.
void Tick() {
  const std::string line = g_window->StatusLine();
  const std::string bare = line.substr(0, line.find_last_not_of('.') + 1);
  if (bare != g_last) {
    g_last = bare;
    std::printf("status: %s\n", kwin::GbkToUtf8(bare.c_str()).c_str());
  }
  if (g_elapsed == 200) {
    if (g_options->idleShot && !g_options->idleShot(g_window->Handle())) g_status = 1;
    g_window->Button1Click(g_window->Button1);
  }
  g_elapsed += 50;
  if (!g_shot && g_options->shot && g_elapsed >= 200 + g_options->shotAfterMs) {
    g_shot = true;
    if (!g_options->shot(g_window->Handle())) g_status = 1;
  }
}

}  // namespace

int RunLoginDemo(const LoginDemoOptions& o) {
  namespace fs = std::filesystem;
  g_options = &o;
  // The installation becomes the current folder: a relative skin folder is taken from here.
  const fs::path skin = fs::absolute(o.skin);
  quote_tools::LinkOptions link;
  link.install = o.install;
  std::string error;
  const std::string data = (fs::path(o.install) / "server").string();
  if (!korlan::tools::GenerateMarketData(7, data, &error)) {
    std::fprintf(stderr, "login_demo: %s\n", error.c_str());
    return 1;
  }
  quote_sim::QuoteSim slow, good;
  quote_sim::QuoteSimOptions so;
  so.dataRoot = data;
  so.replyDelayMs = o.slowMs;
  quote_sim::QuoteSimOptions go;
  go.dataRoot = data;
  if (!slow.Start(so, &error) || !good.Start(go, &error)) {
    std::fprintf(stderr, "login_demo: %s\n", error.c_str());
    return 1;
  }
  link.port = good.port();
  link.pushPort = good.pushPort();
  if (!quote_tools::LayOutInstallation(link)) {
    std::fprintf(stderr, "login_demo: cannot lay out %s\n", o.install.c_str());
    return 1;
  }
  std::error_code ec;
  fs::copy(skin / "images", "images", fs::copy_options::recursive |
                                          fs::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "login_demo: no skin from %s: %s\n", skin.c_str(), ec.message().c_str());
  const int ports[] = {RefusingPort(), slow.port(), good.port()};
  const char* names[] = {"电信 一号", "电信 二号", "网通 三号"};
  for (int i = 0; i < 3; ++i) {
    char key[32], value[64];
    const std::pair<const char*, std::string> keys[] = {
        {"svraddr%d", "127.0.0.1"}, {"company%d", names[i]}, {"svrport%d", std::to_string(ports[i])}};
    for (const auto& [pattern, v] : keys) {
      std::snprintf(key, sizeof key, pattern, i);
      std::snprintf(value, sizeof value, "%s", v.c_str());
      WritePrivateProfileStringA("RIGHT", key, value, ".\\SERVER.INI");
    }
  }
  WritePrivateProfileStringA("RIGHT", "lastindex", "0", ".\\SERVER.INI");
  WritePrivateProfileStringA("Server", "Port2", std::to_string(good.pushPort()).c_str(),
                             ".\\SERVER.INI");
  WritePrivateProfileStringA("Option", "LoginTimeout", std::to_string(o.timeoutMs).c_str(),
                             ".\\SERVER.INI");
  WritePrivateProfileStringA("SpeedTest", "AskSpeedTest", "0", ".\\SERVER.INI");
  WritePrivateProfileStringA("SpeedTest", "LastSpeedTestData", "20260101", ".\\SERVER.INI");

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  CreateSockWnd();
  auto calendar = std::make_unique<CWorkdayMgr>();
  auto zones = std::make_unique<CReferMgr>();
  InitDataRegistries();
  int result = 1;
  {
    QuoteLogin login(nullptr);
    TClientRight window(nullptr, 0, &login);
    g_window = &window;
    window.DoCreate();
    window.Edit1->SetText(link.user.c_str());
    window.Edit2->SetText(link.password.c_str());
    auto* timer = new TTimer(&window);
    timer->SetInterval(50);
    timer->OnTimer = [](TObject*) { Tick(); };
    timer->SetEnabled(true);
    result = window.ShowModal();
    timer->SetEnabled(false);
    Tick();
    g_window = nullptr;
    std::printf("modal result: %d\n", result);
    RemoveDataRequestHooks();
    ReleaseQuoteClients();
  }
  return result == kLoginLoggedIn && g_status == 0 ? 0 : 1;
}
