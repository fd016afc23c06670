// What the quote-link commands share: their link options, the installation they lay out, and the
// first-login sequence (request link login, start-up downloads, market set, asynchronous link)
// as the main form will run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/net/connect_steps.h"
#include "platform/win32/types.h"

class CReferMgr;
class CWorkdayMgr;
class TDataIO;
class TNormalClnt;

namespace korlan::cli {
class Parser;
}

namespace quote_tools {

struct LinkOptions {
  std::string address = "127.0.0.1";
  int port = 13792;
  int pushPort = 13793;
  std::string user = "demo";
  std::string password = "demo";
  std::string install;
  int waitMs = 10000;
  ProxyChoice proxy;  // kind 0: straight to the server
};

// --address, --port, --user, --password, --install and the proxy's options; --push-port when
// asked for. The proxy is given as --proxy socks4|socks5|http://HOST:PORT with --proxy-user and
// --proxy-password for SOCKS5 and HTTP.
void AddLinkOptions(korlan::cli::Parser& parser, LinkOptions* o, bool pushPort);
// After the parse: the proxy's options agree with each other (false with why).
bool CheckLinkOptions(const LinkOptions& o, std::string* why);
// The kind of a proxy as its options name it ("socks5"), "" for none.
const char* ProxyKindName(int kind);

// The installation's shape under o.install, its program folder current, both ports and the
// account in the user's settings (the password in its protected form); the proxy is set for
// the links in memory, never written there.
bool LayOutInstallation(const LinkOptions& o);

// The logged-in request client, the market set and what they need, ended in order.
struct FirstLogin {
  FirstLogin();
  ~FirstLogin();
  std::unique_ptr<CWorkdayMgr> calendar;
  std::unique_ptr<CReferMgr> zones;
  std::unique_ptr<TNormalClnt> client;
  std::unique_ptr<TDataIO> markets;
};

// Logs in (with the version check when asked), runs the start-up downloads, installs the request
// client's hooks, loads the market set and switches the link to asynchronous mode, printing each
// step (the system's texts in UTF-8); false (with why printed, naming host and port) when one
// fails.
bool RunFirstLogin(const LinkOptions& o, HWND mainWindow, bool checkVersion, FirstLogin* out);

}  // namespace quote_tools
