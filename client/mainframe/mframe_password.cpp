#include "client/mainframe/mframe_password.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/net/account_relay.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_account_limits.h"
#include "client/net/quote_password_dlg.h"
#include "client/net/real_data_clnt.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"

namespace {

// The layer finds libraries by their bare name in the program folder.
constexpr char kAccountLibrary[] = "RUZuviruvEza.dll";
constexpr char kServerIni[] = ".\\SERVER.INI";
constexpr UINT kErrorBox = MB_OK | MB_ICONERROR | MB_TOPMOST;
constexpr UINT kInfoBox = MB_OK | MB_ICONINFORMATION | MB_TOPMOST;

// By the relay's failure code (1-6 the listener's, 7 no socket, 8 no connection, 9 the line not
// sent whole, 10 no reply line).
const char* const kRelayFailureTexts[] = {
    "",
    "网络初始化失败(1)，无法修改密码。  ",
    "网络初始化失败(2)，无法修改密码。  ",
    "网络错误，没有可用的端口。无法修改密码。  ",
    "网络初始化失败(3)，无法修改密码。  ",
    "网络初始化失败(4)，无法修改密码。  ",
    "网络初始化失败(5)，无法修改密码。  ",
    "网络初始化失败(6)，无法修改密码。  ",
    "网络初始化失败(7)，无法修改密码。  ",
    "网络初始化失败(8)，无法修改密码。  ",
    "网络初始化失败(9)，无法修改密码。  ",
};

std::string ReadServerString(const char* key) {
  char value[16] = {};
  GetPrivateProfileStringA("Server", key, "", value, sizeof value, kServerIni);
  return value;
}

int ReadServerInt(const char* key) {
  return static_cast<int>(GetPrivateProfileIntA("Server", key, 0, kServerIni));
}

}  // namespace

void ReportPasswordChange(int code, const char* text) {
  if (code < 0)
    MessageBoxA(nullptr, text, "修改密码失败", kErrorBox);
  else if (code == 0)
    MessageBoxA(nullptr, "修改密码成功，下次登录请使用新密码。  ", "提示", kInfoBox);
  else
    MessageBoxA(nullptr, text, "修改密码成功", kInfoBox);
}

void ChangeQuotePasswordWith(KVModifyAccountPWProc modify, const char* user, const char* current,
                             const char* next) {
  const std::string userIni = std::string(UserPath) + "Server.ini";
  const bool greenWay = GetPrivateProfileIntA("ProxyServer", "GreenWay", 0, userIni.c_str()) != 0;
  const bool useProxy = GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, userIni.c_str()) != 0;
  const std::string gateway = ReadServerString("GC");
  const int gatewayPort = ReadServerInt("GCPort");
  const bool relay = greenWay && !gateway.empty() && gatewayPort != 0;
  char message[512] = {};
  if (!relay && !useProxy) {
    const int r = modify(message, user, current, next, ReadServerString("LoginServer").c_str(),
                         ReadServerInt("LoginPort"), 8);
    message[sizeof message - 1] = '\0';
    ReportPasswordChange(r, message);
    return;
  }
  const std::string target = relay ? gateway : ReadServerString("LoginServer");
  const int targetPort = relay ? gatewayPort : ReadServerInt("LoginPort");
  std::string reply, line;
  // The library only hands its line to the listener; its own result does not count.
  const int failure = RelayAccountLine(
      [&](const char* host, int port) { modify(message, user, current, next, host, port, 8); },
      target.c_str(), targetPort, &reply, &line);
  if (failure != 0) {
    const bool known = failure > 0 && failure <= 10;
    MessageBoxA(nullptr, kRelayFailureTexts[known ? failure : 9], "错误", kErrorBox);
    return;
  }
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  char field[512];
  const char* p = SplitField(reply.c_str(), field, sizeof field);  // not ours to read
  p = SplitField(p, field, sizeof field);
  const int code = std::atoi(field);
  SplitField(p, field, sizeof field);
  ReportPasswordChange(code, field);
}

void ChangeQuotePassword(HMODULE library, const char* user, const char* current, const char* next) {
  if (!library) {
    if (TNormalClnt* client = GetNormalClnt()) client->RequestPassword(next);
    return;
  }
  auto modify = reinterpret_cast<KVModifyAccountPWProc>(GetProcAddress(library, "KVModifyAccountPW"));
  if (!modify) {
    MessageBoxA(nullptr, "RUZuviruvEza.dll 不正确，无法修改密码。  ", "错误", kErrorBox);
    return;
  }
  ChangeQuotePasswordWith(modify, user, current, next);
}

static_assert(sizeof(TMFrame::QuoteUser) > kQuoteUserNameMax &&
              sizeof(TMFrame::QuotePassword) > kQuotePasswordMax);

void TMFrame::N73Click(TObject*) {
  if (!GetNormalClnt() && !GetRealDataClnt()) {
    MessageBoxA(nullptr, "登录成功后才能修改密码。  ", "提示", kInfoBox);
    return;
  }
  char user[sizeof QuoteUser + 1] = {};
  char saved[sizeof QuotePassword + 1] = {};
  std::memcpy(user, QuoteUser, sizeof QuoteUser);
  std::memcpy(saved, QuotePassword, sizeof QuotePassword);
  TChangeDiag dialog(this);
  dialog.SetUserName(user);
  dialog.SetPassword(saved);
  // The dialog's own look-up names the library by a path, which the layer never finds; with the
  // library loaded the library judges the current password.
  const HMODULE library = GetModuleHandleA(kAccountLibrary);
  // No password of the account is longer; the new ones are held to it by the dialog.
  dialog.Edit2->SetMaxLength(kQuotePasswordMax);
  dialog.SetAccountLibraryLoaded(library != nullptr);
  // The flags stay set until the change's own boxes are gone.
  ModalDialogScope modal;
  if (dialog.ShowModal() != mrOk || !GetNormalClnt()) return;
  const std::string current = dialog.Edit2->Text().c_str();
  const std::string next = dialog.Edit3->Text().c_str();
  ChangeQuotePassword(library, user, current.c_str(), next.c_str());
}
