// The login button of the trading panel: the input checks, the unlock, the verification code,
// the library's login call on a worker thread and the settings a login writes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <thread>

#include "client/foundation/ewnd.h"
#include "client/foundation/util_data.h"
#include "client/net/user_rights.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/foundation/system_messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

using namespace trade_results;

char VerifyCode[5] = {};
VerifyDigitLook VerifyLook[4];

namespace {

// The worker's report: the login call returned (wParam its result).
constexpr UINT kLoginReturned = WM_USER + 72;

bool g_pending = false;
int g_layout = 0;  // the layout chosen for the login that is out
bool g_saveAccount = false;
std::string g_account;
std::vector<std::string> g_remembered;

class LoginReturnWindow : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kLoginReturned) {
      OnLoginReturned(static_cast<int32_t>(wParam));
      return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
  }
};
std::unique_ptr<LoginReturnWindow> g_returnWindow;

std::string Cut(const std::string& text, size_t limit) { return text.substr(0, std::min(text.size(), limit)); }

void Refuse(const char* text) {
  GetTradePanelSurface().SetStatus(text, kRed, 11);
  GetTradePanelState().autoRelogin = false;
}

std::string UserConsign() { return std::string(UserPath) + "Consign.ini"; }

// The stored coding of the layouts: the standard and keyboard layouts swap their digits.
const char* SimpleUIText(int mode) {
  static const char* const kTexts[] = {"1", "0", "2", "3"};
  return mode >= 0 && mode <= 3 ? kTexts[mode] : "1";
}

// The remembered accounts, the last used first; the rest keep their order.
void RememberAccount(const char* section) {
  const std::string ini = UserConsign();
  if (!g_saveAccount) {
    WritePrivateProfileStringA(section, "SaveAccount", "0", ini.c_str());
    return;
  }
  WritePrivateProfileStringA(section, "SaveAccount", "1", ini.c_str());
  size_t k = 0;
  while (k < g_remembered.size() && g_remembered[k] != g_account) ++k;
  if (k == 0 && !g_remembered.empty()) return;
  WritePrivateProfileStringA(section, "Account0", g_account.c_str(), ini.c_str());
  for (size_t i = 0; i < k; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Account%zu", i + 1);
    WritePrivateProfileStringA(section, key, g_remembered[i].c_str(), ini.c_str());
  }
  if (k == g_remembered.size()) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(g_remembered.size() + 1));
    WritePrivateProfileStringA(section, "AccountCount", count, ini.c_str());
  }
}

}  // namespace

void DrawVerifyCode() {
  // Seeded once from the clock: two draws in the same second still give new codes.
  static std::mt19937 draw(static_cast<unsigned>(std::time(nullptr)));
  for (int i = 0; i < 4; ++i) VerifyCode[i] = static_cast<char>('0' + draw() % 10);
  VerifyCode[4] = 0;
  for (VerifyDigitLook& look : VerifyLook) {
    look.escapement = static_cast<int>(draw() % 300);
    look.color = static_cast<uint32_t>(draw() % 0x808080);
  }
}

const char* LoginResultText(int32_t result) {
  switch (result) {
    case 0: return "正在连接服务器...";
    case 0x7FFFFFFA: return "登录失败，文件 KSInterB2C.dll 丢失或不正确。";
    case 0x7FFFFFFB: return "登录失败，交易初始化失败。";
    case 0x7FFFFFFC: return "登录失败。";
    case 0x7FFFFFFD: return "登录失败，内部错误。";
    case 0x7FFFFFFE: return "登录失败。内存不足，交易无法初始化。";
    default: return "登录失败，未知错误。";
  }
}

bool LoginCallPending() { return g_pending; }

void CreateLoginReturnWindow() {
  if (g_returnWindow) return;
  g_returnWindow = std::make_unique<LoginReturnWindow>();
  g_returnWindow->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
}

void DestroyLoginReturnWindow() { g_returnWindow.reset(); }

bool XPButton5Click(const LoginForm& form) {
  TradePanelState& st = GetTradePanelState();
  TradePanelSurface& s = GetTradePanelSurface();
  if (g_pending) return false;
  if (!form.account.empty() && form.accountEditFocused) return false;
  s.SetStatus("", kRed, 11);
  if (form.serverIndex < 0) {
    Refuse("请先选择交易服务器。");
    return false;
  }
  const std::string account = Cut(form.account, 31);
  SecretText<48> password;
  password.Set(Cut(form.password, 47).c_str());
  const std::string security = Cut(form.securityText, 15);
  if (account.empty() || password.Empty()) {
    Refuse("登录失败。请填写用户号及交易密码。");
    return false;
  }
  if (st.tradingLocked) {
    if (!UnlockPassword.Matches(password.c_str())) {
      s.SetStatus("交易密码错误。", kRed, 11);
      return false;
    }
    s.SetStatus("", kBlue, 9);
    st.page = kPageTrading;
    s.LayOut();
    st.tradingLocked = false;
    return true;
  }
  UnlockPassword.Set(password.c_str());
  if (form.securityType == 0 && security != VerifyCode) {
    Refuse("请填入正确的验证码。");
    DrawVerifyCode();
    return false;
  }
  if (form.securityType == 1 && security.empty()) {
    Refuse("请填入正确的动态密码。");
    return false;
  }
  if (form.layout == kEntryQuick && (CurrentUserRights.features[0] & 0x10) == 0) {
    Refuse("登录失败，您没有使用“快单手”的权限。");
    return false;
  }
  if (form.layout == kEntryArbitrage && (CurrentUserRights.features[0] & 0x20) == 0) {
    Refuse("登录失败，您没有使用“套利”的权限。");
    return false;
  }
  if (!g_TradeApi.TradeInitialize) {
    Refuse("登录失败，请重新安装本软件。");
    return false;
  }
  SYSTEMTIME now{};
  GetLocalTime(&now);
  if (!GetTradeLogBook().OpenTradeLog(account.c_str(), now.wYear * 10000 + now.wMonth * 100 + now.wDay)) {
    st.autoRelogin = false;
    return false;
  }
  s.EnableLoginControls(false);
  const std::string ini = UserConsign();
  char number[16];
  std::snprintf(number, sizeof number, "%i", form.serverIndex);
  WritePrivateProfileStringA(TradeSystemShortName, "server", number, ini.c_str());
  std::snprintf(number, sizeof number, "%i", form.securityType);
  WritePrivateProfileStringA("UI", "SecType", number, ini.c_str());
  st.login.serverIndex = form.serverIndex;
  std::snprintf(st.login.account, sizeof st.login.account, "%s", account.c_str());
  st.login.password.Set(password.c_str());
  g_layout = form.layout;
  g_saveAccount = form.saveAccount;
  g_account = account;
  g_remembered = form.rememberedAccounts;
  LastLoginForm() = form;
  LastLoginForm().password.clear();

  // The call waits for the server: it runs on a worker, so the timers, the stop monitor and the
  // alerts go on; the results it posts meanwhile are held until its own result was handled.
  struct Call {
    HWND window;
    int32_t server;
    std::string account, security, ini;
    SecretText<48> password;
  };
  auto call = std::make_shared<Call>();
  call->window = s.MainWindow();
  call->server = form.serverIndex;
  call->account = account;
  call->security = form.securityType == 1 ? security : std::string();
  call->ini = ini;
  call->password.Set(password.c_str());
  HWND back = g_returnWindow ? g_returnWindow->hwnd : nullptr;
  g_pending = true;
  auto initialize = g_TradeApi.TradeInitialize;
  std::thread([call, back, initialize] {
    const int32_t rc = initialize(call->window, UM_TRADE_RESULT, call->server, call->account.c_str(),
                                  call->password.c_str(), call->security.c_str(), call->ini.c_str());
    call->password.Wipe();
    if (back) PostMessageA(back, kLoginReturned, static_cast<WPARAM>(static_cast<uint32_t>(rc)), 0);
  }).detach();
  return true;
}

void OnLoginReturned(int32_t result) {
  if (!g_pending) return;
  g_pending = false;
  TradePanelState& st = GetTradePanelState();
  TradePanelSurface& s = GetTradePanelSurface();
  if (result == 0) {
    st.sessionOpen = true;
    s.SetStatus(LoginResultText(0), kBlue, 9);
    SetOrderEntryMode(g_layout == kEntryKeyboard || g_layout == kEntryQuick || g_layout == kEntryArbitrage
                          ? g_layout : kEntryStandard);
    WritePrivateProfileStringA("Script", "SimpleUI", SimpleUIText(g_layout), "..\\cfg\\Consign.ini");
    RememberAccount(TradeSystemShortName);
    // An unattended relogin stays unattended until the checklist is confirmed.
  } else {
    s.SetStatus(LoginResultText(result), kRed, 11);
    s.EnableLoginControls(true);
    s.RefocusPassword();
    st.autoRelogin = false;
  }
  DrainHeldTradeResults();
}
