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
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "tools/common/cli.h"
#include "tools/common/probe.h"

namespace quote_tools {

namespace fs = std::filesystem;

namespace {

// "KIND://HOST:PORT" into the choice's kind, address and port.
bool ParseProxy(const std::string& value, ProxyChoice* proxy, std::string* why) {
  const size_t scheme = value.find("://");
  const size_t colon = value.rfind(':');
  const std::string kind = scheme == std::string::npos ? "" : value.substr(0, scheme);
  const int kinds[] = {0, 1, 2, 3};
  int found = 0;
  for (int k : kinds)
    if (k && kind == ProxyKindName(k)) found = k;
  if (!found) {
    *why = "names no proxy kind (socks4://, socks5:// or http://)";
    return false;
  }
  const std::string host =
      colon > scheme + 3 ? value.substr(scheme + 3, colon - scheme - 3) : std::string();
  long long port = 0;
  std::string portWhy;
  if (host.empty() || colon <= scheme + 3 ||
      !korlan::cli::Parser::ParseInteger(value.substr(colon + 1), 1, 65535, &port, &portWhy)) {
    *why = "is not KIND://HOST:PORT with a port from 1 to 65535";
    return false;
  }
  proxy->kind = found;
  proxy->address = host;
  proxy->port = static_cast<int>(port);
  return true;
}

std::string Utf8(const char* gbk) { return kwin::GbkToUtf8(gbk); }

}  // namespace

const char* ProxyKindName(int kind) {
  switch (kind) {
    case 1: return "socks5";
    case 2: return "socks4";
    case 3: return "http";
    default: return "";
  }
}

void AddLinkOptions(korlan::cli::Parser& parser, LinkOptions* o, bool pushPort) {
  parser.Text("address", &o->address, "HOST", "the quote server's host name or address")
      .Integer("port", &o->port, 1, 65535, "N", "the request link's port");
  if (pushPort) parser.Integer("push-port", &o->pushPort, 1, 65535, "N", "the push link's port");
  parser.Text("user", &o->user, "NAME", "the account's user name")
      .Text("password", &o->password, "TEXT", "the account's password")
      .Text("install", &o->install, "DIR", "the installation folder the command lays out")
      .Custom("proxy", "KIND://HOST:PORT",
              "connect through a proxy: KIND is socks4, socks5 or http (HTTP CONNECT)", "none",
              [o](const std::string& v, std::string* why) { return ParseProxy(v, &o->proxy, why); })
      .Text("proxy-user", &o->proxy.user, "NAME", "the proxy's user name (socks5, http)")
      .Secret("proxy-password", &o->proxy.password, "TEXT", "the proxy's password (socks5, http)");
}

bool CheckLinkOptions(const LinkOptions& o, std::string* why) {
  const bool credentials = !o.proxy.user.empty() || !o.proxy.password.empty();
  if (credentials && o.proxy.kind == 0) {
    *why = "--proxy-user and --proxy-password need --proxy";
    return false;
  }
  if (credentials && o.proxy.kind == 2) {
    *why = "a SOCKS4 proxy takes no user name or password";
    return false;
  }
  if (credentials && o.proxy.user.empty()) {
    *why = "--proxy-password needs --proxy-user";
    return false;
  }
  // The handshakes carry at most 31 characters of each; a cut one would only fail there.
  if (o.proxy.user.size() > 31 || o.proxy.password.size() > 31) {
    *why = "the proxy's user name and password take at most 31 characters each";
    return false;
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
  ProxyChoice proxy = o.proxy;
  proxy.certUser = !proxy.user.empty();
  SetProxyChoice(proxy.kind ? &proxy : nullptr);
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
  std::string through;
  if (o.proxy.kind)
    through = std::string(" through the ") + ProxyKindName(o.proxy.kind) + " proxy " +
              o.proxy.address + ":" + std::to_string(o.proxy.port);
  std::printf("login to %s:%d%s as %s\n", o.address.c_str(), o.port, through.c_str(),
              o.user.c_str());
  const int login = client->ConnectAndLogin(nullptr);
  if (login != kLoginOk) {
    // A failed direct connect leaves no text: the socket's own reason then.
    std::string reason = Utf8(client->errorText);
    if (reason.empty())
      reason = o.proxy.kind ? korlan::cli::ProbeConnect(o.proxy.address, o.proxy.port)
                            : korlan::cli::ProbeConnect(o.address, o.port);
    if (reason.empty()) reason = "the connection was lost";
    std::fprintf(stderr, "login to %s:%d%s failed (%d): %s\n", o.address.c_str(), o.port,
                 through.c_str(), login, reason.c_str());
    return false;
  }
  std::printf("logged in: session %u, expiry %u\n",
              static_cast<unsigned>(CurrentUserRights.sessionId),
              static_cast<unsigned>(CurrentUserRights.expiryDate));
  if (checkVersion) std::printf("version check: %d\n", client->CheckVersion());
  if (client->DownloadSystemFiles(nullptr) != 0) {
    std::fprintf(stderr, "start-up downloads from %s:%d failed: %s\n", o.address.c_str(), o.port,
                 Utf8(client->errorText).c_str());
    return false;
  }
  InstallRequestClientHooks(client);
  InstallDataRequestHooks();
  out->markets = std::make_unique<TDataIO>(nullptr);
  std::printf("market set: status %d, %d markets\n", out->markets->Status, MarketCount);
  if (out->markets->Status != 0 || !client->SelectAsync()) {
    std::fprintf(stderr, "cannot go on: %s\n",
                 out->markets->Status != 0 ? "the market set did not load"
                                           : "the link to the server did not switch to asynchronous mode");
    return false;
  }
  return true;
}

}  // namespace quote_tools
