// What the quote-link commands share: their link options, the installation they lay out, and the
// first-login sequence (request link login, start-up downloads, market set, asynchronous link)
// as the main form will run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class CReferMgr;
class CWorkdayMgr;
class TDataIO;
class TNormalClnt;

namespace quote_tools {

struct LinkOptions {
  std::string address = "127.0.0.1";
  int port = 13792;
  int pushPort = 13793;
  std::string user = "demo";
  std::string password = "demo";
  std::string install;
  int waitMs = 10000;
};

// --address, --port, --push-port, --user, --password, --install, --wait; words that are not
// options go to words (false when words is null, or for an option without its value).
bool ParseLinkOptions(int argc, char** argv, LinkOptions* o, std::vector<std::string>* words);

// The installation's shape under o.install, its program folder current, both ports and the
// account in the user's settings (the password in its protected form).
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
// step; false (with why printed) when one fails.
bool RunFirstLogin(const LinkOptions& o, HWND mainWindow, bool checkVersion, FirstLogin* out);

}  // namespace quote_tools
