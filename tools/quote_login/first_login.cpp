#include "tools/quote_login/first_login.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/user_rights.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"

namespace quote_tools {

namespace fs = std::filesystem;

bool ParseLinkOptions(int argc, char** argv, LinkOptions* o, std::vector<std::string>* words) {
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if (key.rfind("--", 0) != 0) {
      if (!words) return false;
      words->push_back(key);
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (key == "--address") o->address = value;
    else if (key == "--port") o->port = std::atoi(value);
    else if (key == "--push-port") o->pushPort = std::atoi(value);
    else if (key == "--user") o->user = value;
    else if (key == "--password") o->password = value;
    else if (key == "--install") o->install = value;
    else if (key == "--wait") o->waitMs = std::atoi(value);
    else return false;
  }
  return true;
}

bool LayOutInstallation(const LinkOptions& o) {
  std::error_code ec;
  const fs::path root = fs::absolute(o.install, ec);
  for (const char* d : {"korlan/bin", "korlan/cfg", "korlan/data", "KorlanUser"}) {
    fs::create_directories(root / d, ec);
  }
  const std::string bin = (root / "korlan" / "bin").string();
  if (chdir(bin.c_str()) != 0) return false;
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  std::string stored;
  if (!kwin::ProtectSecret(UserPath, o.password, stored)) return false;
  const std::string port = std::to_string(o.port);
  const std::string pushPort = std::to_string(o.pushPort);
  const char* user = "..\\..\\KorlanUser\\Server.ini";
  return WritePrivateProfileStringA("Server", "Address", o.address.c_str(), ".\\server.ini") &&
         WritePrivateProfileStringA("Server", "Port", port.c_str(), ".\\server.ini") &&
         WritePrivateProfileStringA("Server", "Port2", pushPort.c_str(), ".\\server.ini") &&
         WritePrivateProfileStringA("Server", "UserName", o.user.c_str(), user) &&
         WritePrivateProfileStringA("Server", "Password", stored.c_str(), user);
}

FirstLogin::FirstLogin() = default;

FirstLogin::~FirstLogin() {
  RemoveDataRequestHooks();
  RemoveRequestClientHooks();
  markets.reset();
  SetNormalClnt(nullptr);
  client.reset();
}

bool RunFirstLogin(const LinkOptions& o, HWND mainWindow, bool checkVersion, FirstLogin* out) {
  CreateSockWnd();
  UpdateSystemNow();
  if (!CWorkdayMgr::Instance()) out->calendar = std::make_unique<CWorkdayMgr>();
  if (!CReferMgr::Instance()) out->zones = std::make_unique<CReferMgr>();

  out->client = std::make_unique<TNormalClnt>();
  TNormalClnt* client = out->client.get();
  client->SetMainWindow(mainWindow);
  SetNormalClnt(client);
  std::printf("login to %s:%d as %s\n", o.address.c_str(), o.port, o.user.c_str());
  const int login = client->ConnectAndLogin(nullptr);
  if (login != kLoginOk) {
    std::printf("login failed (%d): %s\n", login, client->errorText);
    return false;
  }
  std::printf("logged in: session %u, expiry %u\n",
              static_cast<unsigned>(CurrentUserRights.sessionId),
              static_cast<unsigned>(CurrentUserRights.expiryDate));
  if (checkVersion) std::printf("version check: %d\n", client->CheckVersion());
  if (client->DownloadSystemFiles(nullptr) != 0) {
    std::printf("start-up downloads failed: %s\n", client->errorText);
    return false;
  }
  InstallRequestClientHooks(client);
  InstallDataRequestHooks();
  out->markets = std::make_unique<TDataIO>(nullptr);
  std::printf("market set: status %d, %d markets\n", out->markets->Status, MarketCount);
  if (out->markets->Status != 0 || !client->SelectAsync()) {
    std::printf("cannot go on: the market set or the asynchronous link failed\n");
    return false;
  }
  return true;
}

}  // namespace quote_tools
