// The blocking handshakes of TNormalClnt::Connect: SOCKS5, SOCKS4, HTTP CONNECT and the relay
// gateway. Each reads exactly the bytes its answer consists of, so that nothing behind the
// answer is lost to the quote frames that follow.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"

namespace {

constexpr char kLocalServerIni[] = ".\\server.ini";
constexpr int kMaxHost = 253;
constexpr int kMaxCredential = 31;
constexpr char kRelayRequest[] =
    "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Korlan/1.0\r\n\r\n";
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

std::string UserServerIni() {
  char path[300];
  std::snprintf(path, sizeof(path), "%sServer.ini", UserPath);
  return path;
}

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

}  // namespace

void Base64Encode(const char* text, char* out) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  if (n - i == 1) {
    unsigned v = in[i] << 16;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (n - i == 2) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  *out = '\0';
}

bool ParseDottedIPv4(const char* text, BYTE bytes[4]) {
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned v = 0;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      if (++digits > 3 || v > 255) return false;
    }
    bytes[part] = static_cast<BYTE>(v);
  }
  return *p == '\0';
}

bool TNormalClnt::SendAll(const void* buffer, int n) { return Send(buffer, n, 0) == n; }

int TNormalClnt::FailConnect(int result, const char* text) {
  Close();
  std::snprintf(errorText, sizeof(errorText), "%s", text);
  recvCount = 0;
  return result;
}

int TNormalClnt::Connect(const char* host, int port, DWORD* address) {
  std::string userIni = UserServerIni();
  std::string target;
  int targetPort = port;
  bool relay = false;
  if (GetPrivateProfileIntA("ProxyServer", "GreenWay", 0, userIni.c_str()) != 0) {
    std::string gc = ReadString("Server", "GC", kLocalServerIni, kMaxHost);
    int gcPort = static_cast<int>(GetPrivateProfileIntA("Server", "GCPort", 443, kLocalServerIni));
    if (!gc.empty() && gcPort != 0) {
      relay = true;
      target = gc;
      targetPort = gcPort;
    }
  }
  if (!relay) target.assign(host ? host : "", 0, kMaxHost);

  recvCount = 0;
  int kind = static_cast<int>(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, userIni.c_str()));
  int result;
  if (kind != 0) {
    result = ConnectThroughProxy(target.c_str(), targetPort, kind);
  } else {
    // The server's own address is known only when nothing stands between.
    result = ESock::Connect(target.c_str(), targetPort, relay ? nullptr : address)
                 ? kConnectOk
                 : kConnectServerFailed;
  }
  if (result != kConnectOk || !relay) return result;
  return RelayHandshake();
}

int TNormalClnt::RelayHandshake() {
  const int requestLen = static_cast<int>(sizeof(kRelayRequest) - 1);
  if (!SendAll(kRelayRequest, requestLen)) {
    return FailConnect(kConnectServerFailed, kTextRelaySendFailed);
  }
  // One byte at a time, so that the first quote frame behind the blank line stays unread.
  recvCount = 0;
  while (!EndsWithBlankLine(recvBuffer, recvCount)) {
    if (recvCount >= kRecvBufferSize) {
      return FailConnect(kConnectServerFailed, kTextRelayReceiveFailed);
    }
    if (Receive(recvBuffer + recvCount, 1, 0) < 1) {
      return FailConnect(kConnectServerFailed, kTextRelayReceiveFailed);
    }
    ++recvCount;
    if (recvCount == kRelayGrantedLen &&
        std::memcmp(recvBuffer, kRelayGranted, kRelayGrantedLen) != 0) {
      return FailConnect(kConnectAuthRefused, kTextRelayRefused);
    }
  }
  // A blank line before the status line was complete is no grant either.
  if (recvCount < kRelayGrantedLen) return FailConnect(kConnectAuthRefused, kTextRelayRefused);
  recvCount = 0;
  return kConnectOk;
}

int TNormalClnt::ConnectThroughProxy(const char* target, int port, int kind) {
  std::string userIni = UserServerIni();
  std::string proxy = ReadString("ProxyServer", "Address", userIni, kMaxHost);
  std::string user = ReadString("ProxyServer", "UserName", userIni, kMaxCredential);
  // The stored form of the password is longer than the password itself.
  std::string stored = ReadString("ProxyServer", "Password", userIni, 1023);
  std::string password;
  if (!kwin::UnprotectSecret(UserPath, stored.c_str(), password)) password.clear();
  if (password.size() > static_cast<size_t>(kMaxCredential)) password.resize(kMaxCredential);
  int proxyPort = static_cast<int>(GetPrivateProfileIntA("ProxyServer", "Port", 0, userIni.c_str()));
  bool certUser = GetPrivateProfileIntA("ProxyServer", "CertUser", 0, userIni.c_str()) != 0;

  recvCount = 0;
  if (!ESock::Connect(proxy.c_str(), proxyPort, nullptr)) {
    return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
  }
  int result;
  if (kind == 1) {
    result = Socks5Handshake(target, port, certUser, user.c_str(), password.c_str());
  } else if (kind == 2) {
    result = Socks4Handshake(target, port);
  } else {
    result = HttpProxyHandshake(target, port, certUser, user.c_str(), password.c_str());
  }
  recvCount = 0;
  return result;
}

int TNormalClnt::Socks5Handshake(const char* target, int port, bool certUser, const char* user,
                                 const char* password) {
  const BYTE greeting[3] = {5, 1, static_cast<BYTE>(certUser ? 2 : 0)};
  if (!SendAll(greeting, 3)) return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
  BYTE choice[2];
  if (!ReceiveExactly(choice, 2) || choice[0] != 5 || (choice[1] != 0 && choice[1] != 2)) {
    return FailConnect(kConnectAuthRefused, kTextProxyAuthFailed);
  }
  if (choice[1] == 2) {
    if (!certUser) return FailConnect(kConnectAuthRefused, kTextProxyNeedsAuth);
    BYTE auth[3 + 2 * kMaxCredential];
    int userLen = static_cast<int>(std::strlen(user));
    int passLen = static_cast<int>(std::strlen(password));
    int n = 0;
    auth[n++] = 1;
    auth[n++] = static_cast<BYTE>(userLen);
    std::memcpy(auth + n, user, userLen);
    n += userLen;
    auth[n++] = static_cast<BYTE>(passLen);
    std::memcpy(auth + n, password, passLen);
    n += passLen;
    if (!SendAll(auth, n)) return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
    BYTE status[2];
    if (!ReceiveExactly(status, 2) || status[0] != 1 || status[1] != 0) {
      return FailConnect(kConnectAuthRefused, kTextProxyAuthFailed);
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
    int len = static_cast<int>(strnlen(target, kMaxHost));
    request[n++] = 3;
    request[n++] = static_cast<BYTE>(len);
    std::memcpy(request + n, target, len);
    n += len;
  }
  request[n++] = static_cast<BYTE>((port >> 8) & 0xFF);
  request[n++] = static_cast<BYTE>(port & 0xFF);
  if (!SendAll(request, n)) return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);

  // Reply: version, code, reserved, address type; then the address by its type; then the port.
  BYTE reply[4];
  if (!ReceiveExactly(reply, 4) || reply[1] != 0) {
    return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
  }
  int addressLen;
  if (reply[3] == 1) {
    addressLen = 4;
  } else if (reply[3] == 4) {
    addressLen = 16;
  } else if (reply[3] == 3) {
    BYTE len;
    if (!ReceiveExactly(&len, 1)) return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
    addressLen = len;
  } else {
    return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
  }
  BYTE rest[255 + 2];
  if (!ReceiveExactly(rest, addressLen + 2)) {
    return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
  }
  return kConnectOk;
}

int TNormalClnt::Socks4Handshake(const char* target, int port) {
  BYTE ip[4];
  if (!ParseDottedIPv4(target, ip)) return FailConnect(kConnectServerFailed, kTextSocks4NoNames);
  const BYTE request[9] = {4, 1, static_cast<BYTE>((port >> 8) & 0xFF),
                           static_cast<BYTE>(port & 0xFF), ip[0], ip[1], ip[2], ip[3], 0};
  if (!SendAll(request, 9)) return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
  BYTE reply[8];
  if (!ReceiveExactly(reply, 8) || reply[1] != 0x5A) {
    return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
  }
  return kConnectOk;
}

int TNormalClnt::HttpProxyHandshake(const char* target, int port, bool certUser,
                                    const char* user, const char* password) {
  std::string request(target);
  request = "CONNECT " + request + ":" + std::to_string(static_cast<unsigned>(port)) +
            " HTTP/1.0\r\n";
  if (certUser) {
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
    return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
  }

  // The answer is read byte by byte up to its blank line and never beyond the buffer.
  const int limit = kRecvBufferSize - 1;
  recvCount = 0;
  bool complete = false;
  while (recvCount < limit) {
    if (Receive(recvBuffer + recvCount, 1, 0) < 1) break;
    ++recvCount;
    if (EndsWithBlankLine(recvBuffer, recvCount)) {
      complete = true;
      break;
    }
  }
  if (recvCount <= 11) return FailConnect(kConnectProxyFailed, kTextProxyUnreachable);
  std::string answer(reinterpret_cast<const char*>(recvBuffer), recvCount);
  for (char& ch : answer) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (answer.find("HTTP/1.0 407") != std::string::npos ||
      answer.find("HTTP/1.1 407") != std::string::npos) {
    return FailConnect(kConnectAuthRefused, certUser ? kTextProxyAuthFailed : kTextProxyNeedsAuth);
  }
  // A grant counts only with its blank line: the tunnel starts right behind it.
  if (complete && (answer.find("HTTP/1.0 200") != std::string::npos ||
                   answer.find("HTTP/1.1 200") != std::string::npos)) {
    return kConnectOk;
  }
  return FailConnect(kConnectServerFailed, kTextProxyConnectFailed);
}
