/*
 * Brings a quote link's socket to its server, directly or through a relay gateway, a proxy or
 * both, with blocking handshakes. ConnectBySettings settles the target and the proxy kind; for a
 * proxy it hands over to ConnectThroughProxyBySettings, which connects to the proxy and runs one
 * handshake of Steps. The relay's handshake comes last, inside the path already opened. A
 * successful handshake reads no further than the end of its reply, so the first quote frame stays
 * in the socket. A failed one goes through Steps::Fail, which closes the socket. A ProxyChoice in
 * memory outranks the user's proxy settings.
 */
#include "client/net/connect_steps.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/foundation/util_data.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"

namespace {

constexpr char kLocalServerIni[] = ".\\server.ini";
constexpr int kMaxHost = 253;
// Sizes the SOCKS5 login array and the joined HTTP credentials; a larger value must still fit the
// one-byte lengths of SOCKS5.
constexpr int kMaxCredential = 31;
// The address is the relay's own loopback: the host and port the caller asked for play no part
// once the relay is used.
constexpr char kRelayRequest[] =
    "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Korlan/1.0\r\n\r\n";
// The closing space belongs to the match, which makes 13 characters; the length below has to
// change with the text. An HTTP/1.1 answer is no match.
constexpr char kRelayGranted[] = "HTTP/1.0 200 ";
constexpr int kRelayGrantedLen = 13;

const char kTextProxyUnreachable[] = "无法连接代理服务器。";
const char kTextProxyAuthFailed[] = "代理服务器认证失败。";
const char kTextProxyNeedsAuth[] = "代理服务器需要身份验证。";
const char kTextProxyConnectFailed[] = "通过代理连接服务器失败。";
const char kTextSocks4NoNames[] = "SOCKS4 代理不支持域名。";
const char kTextRelaySendFailed[] = "发送数据失败，无法通过绿色通道中转。";
const char kTextRelayReceiveFailed[] = "接收数据失败，无法通过绿色通道中转。";
const char kTextRelayRefused[] = "认证失败，无法通过绿色通道中转。";

// Set from the GUI thread before the links connect; the links connect on that thread too.
std::unique_ptr<ProxyChoice> g_proxyChoice;

std::string UserServerIni() { return std::string(UserPath) + "Server.ini"; }

// A missing key gives an empty string, a longer value is cut at maxChars. The extra character is
// the terminator's: with maxChars 31 the call gets 32 bytes and returns at most 31.
std::string ReadString(const char* section, const char* key, const std::string& file,
                       int maxChars) {
  std::string value(maxChars + 1, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, "", value.data(), maxChars + 1, file.c_str());
  value.resize(n);
  return value;
}

bool EndsWithBlankLine(const BYTE* p, int n) {
  return n >= 4 && std::memcmp(p + n - 4, "\r\n\r\n", 4) == 0;
}

// One handshake on one socket with the caller's buffers.
class Steps {
 public:
  // peer and port: the proxy or relay the handshake talks to, named when it stops answering.
  Steps(ESock& sock, const ConnectScratch& s, const std::string& peer, int port)
      : sock_(sock), s_(s), peer_(peer), port_(port) {}

  // The common way out of a failed step: result is handed back unchanged, but after a timeout text
  // gives way to the message naming the silent peer.
  int Fail(int result, const char* text) {
    // Asked before Close, because closing the socket may replace the last error.
    const bool timedOut = sock_.GetLastError() == WSAETIMEDOUT;
    sock_.Close();
    if (timedOut) {
      FormatNoAnswerText(s_.errorText, s_.errorSize, peer_.c_str(), port_);
    } else {
      std::snprintf(s_.errorText, s_.errorSize, "%s", text);
    }
    *s_.count = 0;
    return result;
  }
  bool SendAll(const void* buffer, int n) { return sock_.Send(buffer, n, 0) == n; }
  // TCP may deliver a reply in pieces, say 1 byte and then 3 of 4, so it loops until n is used up.
  // A closed connection (0) ends it like an error.
  bool ReceiveExactly(void* buffer, int n) {
    auto* p = static_cast<BYTE*>(buffer);
    while (n > 0) {
      const int got = sock_.Receive(p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= got;
    }
    return true;
  }

  int Relay();
  int Socks5(const char* target, int port, bool certUser, const char* user, const char* password);
  int Socks4(const char* target, int port);
  int Http(const char* target, int port, bool certUser, const char* user, const char* password);

 private:
  // The socket and the scratch are borrowed and must outlive this object; the peer's name is its
  // own copy.
  ESock& sock_;
  const ConnectScratch& s_;
  std::string peer_;
  int port_;
};

int Steps::Relay() {
  const int requestLen = static_cast<int>(sizeof(kRelayRequest) - 1);
  if (!SendAll(kRelayRequest, requestLen)) return Fail(kConnectServerFailed, kTextRelaySendFailed);
  // One byte at a time, so that the first quote frame behind the blank line stays unread.
  int& n = *s_.count;
  n = 0;
  while (!EndsWithBlankLine(s_.buffer, n)) {
    // Capacity is tested before the receive, so an endless header fails at a full buffer instead
    // of running past it.
    if (n >= s_.capacity || sock_.Receive(s_.buffer + n, 1, 0) < 1) {
      return Fail(kConnectServerFailed, kTextRelayReceiveFailed);
    }
    ++n;
    if (n == kRelayGrantedLen && std::memcmp(s_.buffer, kRelayGranted, kRelayGrantedLen) != 0) {
      return Fail(kConnectAuthRefused, kTextRelayRefused);
    }
  }
  // A blank line before the status line was complete is no grant either.
  if (n < kRelayGrantedLen) return Fail(kConnectAuthRefused, kTextRelayRefused);
  n = 0;
  return kConnectOk;
}

int Steps::Socks5(const char* target, int port, bool certUser, const char* user,
                  const char* password) {
  // Offers a single method, 2 (user and password) or 0 (none). A proxy may still pick 0 when 2 was
  // offered, and then the login below is skipped.
  const BYTE greeting[3] = {5, 1, static_cast<BYTE>(certUser ? 2 : 0)};
  if (!SendAll(greeting, 3)) return Fail(kConnectProxyFailed, kTextProxyUnreachable);
  BYTE choice[2];
  if (!ReceiveExactly(choice, 2) || choice[0] != 5 || (choice[1] != 0 && choice[1] != 2)) {
    return Fail(kConnectAuthRefused, kTextProxyAuthFailed);
  }
  if (choice[1] == 2) {
    if (!certUser) return Fail(kConnectAuthRefused, kTextProxyNeedsAuth);
    // Version, two length bytes and two fields of at most 31 make 65. User ab with password xyz
    // goes out as 1, 2, a, b, 3, x, y, z.
    BYTE auth[3 + 2 * kMaxCredential];
    const int userLen = static_cast<int>(strnlen(user, kMaxCredential));
    const int passLen = static_cast<int>(strnlen(password, kMaxCredential));
    int n = 0;
    auth[n++] = 1;
    auth[n++] = static_cast<BYTE>(userLen);
    std::memcpy(auth + n, user, userLen);
    n += userLen;
    auth[n++] = static_cast<BYTE>(passLen);
    std::memcpy(auth + n, password, passLen);
    n += passLen;
    if (!SendAll(auth, n)) return Fail(kConnectProxyFailed, kTextProxyUnreachable);
    BYTE status[2];
    if (!ReceiveExactly(status, 2) || status[0] != 1 || status[1] != 0) {
      return Fail(kConnectAuthRefused, kTextProxyAuthFailed);
    }
  }

  BYTE request[4 + 1 + kMaxHost + 2];
  int n = 0;
  request[n++] = 5;
  request[n++] = 1;
  request[n++] = 0;
  BYTE ip[4];
  if (ParseDottedIPv4(target, ip)) {
    request[n++] = 1;
    std::memcpy(request + n, ip, 4);
    n += 4;
  } else {
    const int len = static_cast<int>(strnlen(target, kMaxHost));
    request[n++] = 3;
    request[n++] = static_cast<BYTE>(len);
    std::memcpy(request + n, target, len);
    n += len;
  }
  request[n++] = static_cast<BYTE>((port >> 8) & 0xFF);
  request[n++] = static_cast<BYTE>(port & 0xFF);
  if (!SendAll(request, n)) return Fail(kConnectProxyFailed, kTextProxyUnreachable);

  // Reply: version, code, reserved, address type; the address by its type; the port. Read
  // exactly, so that the first frame behind it stays unread.
  BYTE reply[4];
  if (!ReceiveExactly(reply, 4) || reply[1] != 0) {
    return Fail(kConnectServerFailed, kTextProxyConnectFailed);
  }
  int addressLen;
  if (reply[3] == 1) {
    addressLen = 4;
  } else if (reply[3] == 4) {
    addressLen = 16;
  } else if (reply[3] == 3) {
    BYTE len;
    if (!ReceiveExactly(&len, 1)) return Fail(kConnectServerFailed, kTextProxyConnectFailed);
    addressLen = len;
  } else {
    return Fail(kConnectServerFailed, kTextProxyConnectFailed);
  }
  // Holds the longest name, 255 bytes, and the port. The content is not used; it only has to leave
  // the stream.
  BYTE rest[255 + 2];
  if (!ReceiveExactly(rest, addressLen + 2)) {
    return Fail(kConnectServerFailed, kTextProxyConnectFailed);
  }
  return kConnectOk;
}

int Steps::Socks4(const char* target, int port) {
  BYTE ip[4];
  if (!ParseDottedIPv4(target, ip)) return Fail(kConnectServerFailed, kTextSocks4NoNames);
  // The last 0 ends an empty user id. Without it the proxy would go on waiting for the rest of the
  // request.
  const BYTE request[9] = {4, 1, static_cast<BYTE>((port >> 8) & 0xFF),
                           static_cast<BYTE>(port & 0xFF), ip[0], ip[1], ip[2], ip[3], 0};
  if (!SendAll(request, 9)) return Fail(kConnectProxyFailed, kTextProxyUnreachable);
  BYTE reply[8];
  if (!ReceiveExactly(reply, 8) || reply[1] != 0x5A) {
    return Fail(kConnectServerFailed, kTextProxyConnectFailed);
  }
  return kConnectOk;
}

int Steps::Http(const char* target, int port, bool certUser, const char* user,
                const char* password) {
  std::string request = std::string("CONNECT ") + target + ":" +
                        std::to_string(static_cast<unsigned>(port)) + " HTTP/1.0\r\n";
  if (certUser) {
    // 31 + 1 + 31 characters and the terminator make 64. Those 63 characters become 84 in Base64,
    // within the 4 * 22 + 1 = 89 bytes of encoded.
    char joined[2 * kMaxCredential + 2];
    std::snprintf(joined, sizeof(joined), "%s:%s", user, password);
    char encoded[4 * ((sizeof(joined) + 2) / 3) + 1];
    Base64Encode(joined, encoded);
    request += "Proxy-Authorization:Basic ";
    request += encoded;
    request += "\r\n";
  }
  request += "\r\n";
  if (!SendAll(request.data(), static_cast<int>(request.size()))) {
    return Fail(kConnectProxyFailed, kTextProxyUnreachable);
  }

  // Byte by byte up to the blank line, never beyond the buffer.
  int& n = *s_.count;
  n = 0;
  bool complete = false;
  while (n < s_.capacity - 1) {
    // A dropped or silent proxy only ends the loop: what has arrived so far may already name the
    // reason.
    if (sock_.Receive(s_.buffer + n, 1, 0) < 1) break;
    ++n;
    if (EndsWithBlankLine(s_.buffer, n)) {
      complete = true;
      break;
    }
  }
  // HTTP/1.0 407 has 12 characters, so anything shorter holds no status.
  if (n <= 11) return Fail(kConnectProxyFailed, kTextProxyUnreachable);
  std::string answer(reinterpret_cast<const char*>(s_.buffer), n);
  for (char& ch : answer) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (answer.find("HTTP/1.0 407") != std::string::npos ||
      answer.find("HTTP/1.1 407") != std::string::npos) {
    return Fail(kConnectAuthRefused, certUser ? kTextProxyAuthFailed : kTextProxyNeedsAuth);
  }
  // A grant counts only with its blank line: the tunnel starts right behind it.
  if (complete && (answer.find("HTTP/1.0 200") != std::string::npos ||
                   answer.find("HTTP/1.1 200") != std::string::npos)) {
    n = 0;
    return kConnectOk;
  }
  return Fail(kConnectServerFailed, kTextProxyConnectFailed);
}

}  // namespace

// Rounds the timeout up to whole seconds: 1500 ms reads as 2, 1000 ms as 1.
void FormatNoAnswerText(char* out, int size, const char* host, int port) {
  std::snprintf(out, size, "服务器 %.200s:%d 在%u秒内没有回应。", host, port,
                static_cast<unsigned>((BlockingTimeoutMs() + 999) / 1000));
}

// GreenWay is read from the user's file even when a ProxyChoice is set; the choice replaces only
// the proxy part.
int ConnectBySettings(ESock& sock, const ConnectScratch& scratch, const char* host, int port,
                      DWORD* address, int directFailure) {
  const std::string userIni = UserServerIni();
  std::string target;
  int targetPort = port;
  bool relay = false;
  if (GetPrivateProfileIntA("ProxyServer", "GreenWay", 0, userIni.c_str()) != 0) {
    std::string gc = ReadString("Server", "GC", kLocalServerIni, kMaxHost);
    // The gateway comes from the server.ini in the current directory. Without an address, or with
    // port 0, the link quietly goes to host instead.
    const int gcPort =
        static_cast<int>(GetPrivateProfileIntA("Server", "GCPort", 443, kLocalServerIni));
    if (!gc.empty() && gcPort != 0) {
      relay = true;
      target = gc;
      targetPort = gcPort;
    }
  }
  if (!relay) target.assign(host ? host : "", 0, kMaxHost);

  *scratch.count = 0;
  const int kind =
      g_proxyChoice
          ? g_proxyChoice->kind
          : static_cast<int>(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, userIni.c_str()));
  int result;
  if (kind != 0) {
    result = ConnectThroughProxyBySettings(sock, scratch, target.c_str(), targetPort, kind);
  } else {
    // The server's own address is known only when nothing stands between.
    result = sock.Connect(target.c_str(), targetPort, relay ? nullptr : address) ? kConnectOk
                                                                                  : directFailure;
  }
  // Steps now gets the relay as its peer, so a timeout names the relay and not the proxy in front
  // of it.
  if (result != kConnectOk || !relay) return result;
  return Steps(sock, scratch, target, targetPort).Relay();
}

void SetProxyChoice(const ProxyChoice* choice) {
  // Wiped before the old object is freed; OPENSSL_cleanse, unlike a plain memset, is not optimised
  // away.
  if (g_proxyChoice) OPENSSL_cleanse(g_proxyChoice->password.data(), g_proxyChoice->password.size());
  g_proxyChoice = choice ? std::make_unique<ProxyChoice>(*choice) : nullptr;
}

// kind comes from the caller, and the kind inside the choice is not looked at here. After success
// the socket leads through the proxy to target.
int ConnectThroughProxyBySettings(ESock& sock, const ConnectScratch& scratch, const char* target,
                                  int port, int kind) {
  if (g_proxyChoice) {
    const ProxyChoice& c = *g_proxyChoice;
    Steps steps(sock, scratch, c.address, c.port);
    *scratch.count = 0;
    if (!sock.Connect(c.address.c_str(), c.port, nullptr)) {
      return steps.Fail(kConnectProxyFailed, kTextProxyUnreachable);
    }
    const std::string user = c.user.substr(0, kMaxCredential);
    const std::string password = c.password.substr(0, kMaxCredential);
    int result = kind == 1   ? steps.Socks5(target, port, c.certUser, user.c_str(), password.c_str())
                 : kind == 2 ? steps.Socks4(target, port)
                             : steps.Http(target, port, c.certUser, user.c_str(), password.c_str());
    *scratch.count = 0;
    return result;
  }
  const std::string userIni = UserServerIni();
  const std::string proxy = ReadString("ProxyServer", "Address", userIni, kMaxHost);
  const std::string user = ReadString("ProxyServer", "UserName", userIni, kMaxCredential);
  // The stored form of the password is longer than the password itself.
  const std::string stored = ReadString("ProxyServer", "Password", userIni, 1023);
  std::string password;
  // A secret that cannot be unprotected becomes an empty password; the attempt goes on and the
  // proxy decides.
  if (!kwin::UnprotectSecret(UserPath, stored.c_str(), password)) password.clear();
  if (password.size() > static_cast<size_t>(kMaxCredential)) password.resize(kMaxCredential);
  const int proxyPort =
      static_cast<int>(GetPrivateProfileIntA("ProxyServer", "Port", 0, userIni.c_str()));
  const bool certUser = GetPrivateProfileIntA("ProxyServer", "CertUser", 0, userIni.c_str()) != 0;

  Steps steps(sock, scratch, proxy, proxyPort);
  *scratch.count = 0;
  if (!sock.Connect(proxy.c_str(), proxyPort, nullptr)) {
    return steps.Fail(kConnectProxyFailed, kTextProxyUnreachable);
  }
  int result;
  if (kind == 1) {
    result = steps.Socks5(target, port, certUser, user.c_str(), password.c_str());
  } else if (kind == 2) {
    result = steps.Socks4(target, port);
  } else {
    result = steps.Http(target, port, certUser, user.c_str(), password.c_str());
  }
  *scratch.count = 0;
  return result;
}
