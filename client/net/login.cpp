// The blocking connect and login of the request client: the login request, the reply with its
// rights sections, server redirects, the DirectIP fallback and the session record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/net/blocking_reply.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_account_limits.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/winsock.h"

namespace {

constexpr char kLocalServerIni[] = ".\\server.ini";
constexpr char kUserSettingIni[] = "..\\cfg\\usersetting.ini";
// Looked up by name only: the module table holds program-folder libraries alone.
constexpr char kAccountLibrary[] = "RUZuviruvEza.dll";
constexpr char kProgramName[] = "KorlanClient";
constexpr int kDefaultPort = 13792;
constexpr int kMaxUserName = kQuoteUserNameMax;
constexpr int kMaxPassword = kQuotePasswordMax;

const char kTextSocketFailed[] = "网络初始化失败。";
const char kTextLinkError[] = "网络连接发生错误。";
const char kTextSendFailed[] = "发送登录请求失败。";
const char kTextReceiveFailed[] = "接收登录请求回应失败。";
const char kTextUnknown[] = "未知错误。";
const char kTextTooManyRedirects[] = "服务器转向次数过多，登录失败。";

std::vector<std::string>& CommandLine() {
  static std::vector<std::string> parameters;
  return parameters;
}

// The buffer has one extra byte for the terminator, which the returned count leaves out; a longer
// value is cut to maxChars.
std::string ReadString(const char* section, const char* key, const char* def, const char* file,
                       int maxChars) {
  std::string value(maxChars + 1, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, def, value.data(), maxChars + 1, file);
  value.resize(n);
  return value;
}

std::string UserServerIni() { return std::string(UserPath) + "Server.ini"; }

std::string Dotted(uint32_t address) {
  const auto* b = reinterpret_cast<const BYTE*>(&address);
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

// An empty address is no host name either, so it leads neither to a lookup nor to the DirectIP
// fallback.
bool IsHostName(const std::string& address) {
  BYTE bytes[4];
  return !address.empty() && !ParseDottedIPv4(address.c_str(), bytes);
}

// Posting queues the message without waiting for the window, so progress notes do not hold up the
// login.
void Notify(HWND window, UINT message, WPARAM wParam) {
  if (window) PostMessageA(window, message, wParam, 0);
}

// The session record holds the session id: owner-only in the user folder, replaced whole
// through a scratch file beside it. A file that cannot be written is skipped (the old record
// stays), the login stands.
void WriteSessionRecord(const LoginRecord& record) {
  std::string path;
  if (!kwin::MapPath((std::string(UserPath) + "dsinfo.dat").c_str(), path, true)) return;
  const std::string scratch = path + "." + std::to_string(::getpid()) + ".tmp";
  // An existing file or link of the scratch name makes the open fail instead of being written
  // through; the record is then skipped.
  int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // fchmod sets the mode exactly, whatever the umask took away. A short write counts as a failure,
  // and the data is flushed before the rename so that the final name does not point at unwritten
  // content.
  const bool written = ::fchmod(fd, 0600) == 0 &&
                       ::write(fd, &record, sizeof(record)) == static_cast<ssize_t>(sizeof(record)) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(scratch.c_str(), path.c_str()) != 0) ::unlink(scratch.c_str());
}

}  // namespace

// Packs the version as decimal digits: 2.3.4 would give 20030004. The parts stay distinct as long
// as minor is below 1000 and patch below 10000.
const DWORD ClientVersion = KORLAN_VERSION_MAJOR * 10000000 + KORLAN_VERSION_MINOR * 10000 +
                            KORLAN_VERSION_PATCH;

void SetLoginCommandLine(int count, const char* const* parameters) {
  CommandLine().assign(parameters, parameters + count);
}

// Fills a fixed layout: user name at 0, password at 16, a 16-bit 1 at 28, the version at 30 and
// the program name at 34. Bytes not written stay zero, which also pads the shorter texts.
void BuildLoginRequest(BYTE body[kLoginRequestSize]) {
  std::memset(body, 0, kLoginRequestSize);
  std::string user;
  std::string password;
  if (GetModuleHandleA(kAccountLibrary)) {
    // The account library's mode logs in with the installation's service account.
    user = ReadString("ServiceAccount", "UserName", "rkpyeblu%#58-tz", kUserSettingIni,
                      kMaxUserName);
    password = ReadString("ServiceAccount", "Password", "vmq261xtj58", kUserSettingIni,
                          kMaxPassword);
  } else {
    const std::string userIni = UserServerIni();
    user = ReadString("UserInfo", "fix", "", kUserSettingIni, 4) +
           ReadString("Server", "UserName", "", userIni.c_str(), kMaxUserName);
    const std::string stored =
        ReadString("Server", "Password", "", userIni.c_str(), 255);
    // If the stored value cannot be unprotected, an empty password is sent rather than the stored
    // text.
    if (!kwin::UnprotectSecret(UserPath, stored.c_str(), password)) password.clear();
  }
  // The prefix of up to 4 characters comes on top of a full-length name, so the sum can exceed the
  // field and is cut before the copy.
  if (user.size() > kMaxUserName) user.resize(kMaxUserName);
  if (password.size() > kMaxPassword) password.resize(kMaxPassword);
  std::memcpy(body, user.data(), user.size());
  std::memcpy(body + 16, password.data(), password.size());
  const uint16_t one = 1;
  std::memcpy(body + 28, &one, 2);
  const DWORD version = ClientVersion;
  std::memcpy(body + 30, &version, 4);
  std::memcpy(body + 34, kProgramName, sizeof(kProgramName) - 1);
}

// Gives the client a fresh blocking socket before a redirect or the fallback. On failure the
// client is closed and errorText is set, so callers can return at once.
bool TNormalClnt::Recreate() {
  Close();
  if (Create() && SetBlockingTimeouts(true)) return true;
  std::snprintf(errorText, sizeof(errorText), "%s", kTextSocketFailed);
  Close();
  return false;
}

// One round: send the request, take one reply and sort it by command. On a redirect the target is
// left in record->serverAddress, where LoginWithRedirects picks it up.
int TNormalClnt::Login(LoginRecord* record) {
  std::snprintf(errorText, sizeof(errorText), "%s", kTextLinkError);
  RequestItem request{};
  request.kind = kReqLogin;
  if (SendRequest(request) <= 0) {
    SetTransferErrorText(kTextSendFailed);
    return kLoginFailed;
  }
  // Nothing else can be under way before the login: whatever answers is its reply.
  BlockingReply reply(*this, {});
  if (!reply.Next()) {
    SetTransferErrorText(kTextReceiveFailed);
    return kLoginFailed;
  }
  reply.SkipRest();
  if (head.command == kLoginRefusedCommand) {
    // The server's reason, zero-terminated at offset 3, never read beyond the body.
    int n = 0;
    if (bodyLength > 3) {
      // Two limits apply, the body's end and the buffer less its terminator: a 10-byte body yields
      // at most 7 characters. A body of 3 bytes or fewer leaves an empty text.
      const int room = bodyLength - 3 < int(sizeof(errorText)) - 1 ? bodyLength - 3
                                                                    : int(sizeof(errorText)) - 1;
      while (n < room && body[3 + n]) ++n;
      std::memcpy(errorText, body + 3, n);
    }
    errorText[n] = '\0';
    return kLoginRefused;
  }
  if (head.command != kLoginCommand) {
    std::snprintf(errorText, sizeof(errorText), "%s", kTextUnknown);
    return kLoginFailed;
  }
  errorText[0] = '\0';
  const int parsed = ParseLoginReply(body, bodyLength, record);
  if (parsed == kLoginReplyRedirect) return kLoginRedirected;
  if (parsed != kLoginReplyAccepted) {
    std::snprintf(errorText, sizeof(errorText), "%s", kTextReceiveFailed);
    return kLoginFailed;
  }
  // No server address is known on a link through a proxy or the relay: dsActual stays empty.
  const std::string actual = record->serverAddress ? Dotted(record->serverAddress) : "";
  WritePrivateProfileStringA("Server", "dsActual", actual.c_str(), kLocalServerIni);
  return kLoginOk;
}

// Follows at most kMaxLoginRedirects redirects. If the last login still asks for another,
// kLoginRedirected is returned and ConnectAndLogin turns it into an error.
int TNormalClnt::LoginWithRedirects(HWND window, LoginRecord* record) {
  // Nothing queued for an earlier link may be matched against this one's replies.
  ClearRequestQueue();
  int result = Login(record);
  for (int redirects = 0; result == kLoginRedirected && redirects < kMaxLoginRedirects;
       ++redirects) {
    // Copied to text before the next Login, which may overwrite the record.
    const std::string address = Dotted(record->serverAddress);
    if (!Recreate()) return kLoginSocketFailed;
    Notify(window, UM_LOGIN_CONNECTED, 0);
    // A redirect names an address alone; the port still comes from server.ini.
    const int port = GetPrivateProfileIntA("Server", "Port", kDefaultPort, kLocalServerIni);
    // Null because record->serverAddress already holds the redirect's target.
    const int rc = Connect(address.c_str(), port, nullptr);
    if (rc != kConnectOk) {
      Close();
      return rc;
    }
    ClearRequestQueue();
    result = Login(record);
  }
  return result;
}

// Connects to the configured server, logs in and stores the results. On the failing paths the
// client ends up closed; on success it stays connected.
int TNormalClnt::ConnectAndLogin(HWND window) {
  if (!Create() || !SetBlockingTimeouts(true)) {
    std::snprintf(errorText, sizeof(errorText), "%s", kTextSocketFailed);
    Close();
    return kLoginSocketFailed;
  }
  std::string address = ReadString("Server", "Address", "", kLocalServerIni, 254);
  const int port = GetPrivateProfileIntA("Server", "Port", kDefaultPort, kLocalServerIni);
  Notify(window, UM_LOGIN_CONNECTING, 0);
  const std::vector<std::string>& params = CommandLine();
  if (params.size() > 1 && params[0].rfind("/d", 0) == 0 && params[1] != "0") address = params[1];

  LoginRecord record;
  std::memset(&record, 0, sizeof(record));
  int result = Connect(address.c_str(), port, &record.serverAddress);
  if (result == kConnectOk) {
    result = LoginWithRedirects(window, &record);
  } else if (result == kConnectServerFailed && IsHostName(address)) {
    // Reached when a host name could not be connected to. DirectIP holds the address that name
    // resolved to at an earlier successful login; an empty or identical value leaves the first
    // failure as the result.
    const std::string direct = ReadString("Server", "DirectIP", "", kLocalServerIni, 63);
    if (!direct.empty() && direct != address) {
      Notify(window, UM_LOGIN_CONNECTING, 1);
      if (!Recreate()) return kLoginSocketFailed;
      result = Connect(direct.c_str(), port, &record.serverAddress);
      if (result != kConnectOk) {
        Close();
        return result;
      }
      // From here on the numeric address counts as the server, so the code at the end finds it
      // equal to DirectIP and keeps that entry.
      address = direct;
      result = LoginWithRedirects(window, &record);
    }
  }
  if (result == kLoginRedirected) {
    Close();
    std::snprintf(errorText, sizeof(errorText), "%s", kTextTooManyRedirects);
    return kLoginFailed;
  }
  if (result != kLoginOk) {
    Close();
    return result;
  }

  // Reached by an accepted login alone, so a failed attempt changes neither the applied rights nor
  // the session record.
  ApplyLoginRecord(record);
  WriteSessionRecord(record);

  // The name is looked up again to refresh DirectIP for a later fallback; a numeric address needs
  // no lookup.
  hostent* host = IsHostName(address) ? gethostbyname(address.c_str()) : nullptr;
  if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list[0]) {
    uint32_t ip;
    std::memcpy(&ip, host->h_addr_list[0], 4);
    address = Dotted(ip);
    WritePrivateProfileStringA("Server", "DirectIP", address.c_str(), kLocalServerIni);
  } else if (ReadString("Server", "DirectIP", "", kLocalServerIni, 63) != address) {
    // Drops an entry that no longer belongs to this server: the name did not resolve, or another
    // numeric address was used.
    WritePrivateProfileStringA("Server", "DirectIP", "", kLocalServerIni);
  }
  // By now a name that resolved has been replaced by its numeric form; an unresolved one is stored
  // as it is.
  WritePrivateProfileStringA("Server", "dsAddr", address.c_str(), kLocalServerIni);
  return kLoginOk;
}
