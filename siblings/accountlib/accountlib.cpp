// Our stand-in for the optional account library. Each entry opens one TCP connection to the
// login server, sends one request line and reads one reply line "<any>|<code>|<text>\n":
//   VERIFY|<user>|<password>|<mode>\n
//   MODIFY|<user>|<password>|<new password>|<mode>\n
// The code is the entry's result and the text goes to the message buffer (512 bytes).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/winsock.h"

#define ACCOUNTLIB_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMessageSize = 512;
constexpr int kMaxReply = 511;
constexpr int kMaxField = 31;
constexpr DWORD kWaitMs = 10000;  // a silent server does not hang the login

const char kTextNoServer[] = "无法连接登录服务器。";
const char kTextBadReply[] = "登录服务器的回应无效。";

void SetMessage(char* message, const std::string& text) {
  if (!message) return;
  std::snprintf(message, kMessageSize, "%s", text.c_str());
}

std::string Field(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kMaxField) s.resize(kMaxField);
  // The line format has no escapes: separators and line ends cannot travel in a field.
  for (char& c : s) {
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

// Sends line to server:port and reads the reply line; false (message set) on any failure.
bool Exchange(const std::string& line, const char* server, int port, std::string& reply,
              char* message) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    SetMessage(message, kTextNoServer);
    return false;
  }
  bool ok = false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<USHORT>(port));
  a.sin_addr.s_addr = inet_addr(server ? server : "");
  if (s != INVALID_SOCKET && a.sin_addr.s_addr != INADDR_NONE && port > 0 && port < 65536) {
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kWaitMs), sizeof kWaitMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&kWaitMs), sizeof kWaitMs);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(s, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size())) {
      char c;
      while (reply.size() < kMaxReply && recv(s, &c, 1, 0) == 1) {
        reply.push_back(c);
        if (c == '\n') {
          ok = true;
          break;
        }
      }
    }
  }
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  if (!ok) SetMessage(message, kTextNoServer);
  return ok;
}

// "<any>|<code>|<text>\n" into the result and the message.
int ReadReply(const std::string& reply, char* message) {
  std::string line = reply.substr(0, reply.find_first_of("\r\n"));
  size_t first = line.find('|');
  size_t second = first == std::string::npos ? first : line.find('|', first + 1);
  if (second == std::string::npos) {
    SetMessage(message, kTextBadReply);
    return -1;
  }
  const std::string code = line.substr(first + 1, second - first - 1);
  char* end = nullptr;
  long value = std::strtol(code.c_str(), &end, 10);
  if (code.empty() || *end != '\0') {
    SetMessage(message, kTextBadReply);
    return -1;
  }
  std::string text = line.substr(second + 1);
  size_t bar = text.find('|');
  if (bar != std::string::npos) text.resize(bar);
  SetMessage(message, text);
  return static_cast<int>(value);
}

}  // namespace

// Verifies the account at the login server: below 0 refused (message the reason), above 0
// accepted with a notice, 0 accepted silently.
ACCOUNTLIB_ENTRY int KVVerifyAccount(char* message, const char* user, const char* password,
                                     const char* server, int port, int mode) {
  SetMessage(message, "");
  const std::string line = "VERIFY|" + Field(user) + "|" + Field(password) + "|" +
                           std::to_string(mode) + "\n";
  std::string reply;
  if (!Exchange(line, server, port, reply, message)) return -1;
  return ReadReply(reply, message);
}

// Changes the account's password at the login server; results as KVVerifyAccount.
ACCOUNTLIB_ENTRY int KVModifyAccountPW(char* message, const char* user, const char* password,
                                       const char* newPassword, const char* server, int port,
                                       int mode) {
  SetMessage(message, "");
  const std::string line = "MODIFY|" + Field(user) + "|" + Field(password) + "|" +
                           Field(newPassword) + "|" + std::to_string(mode) + "\n";
  std::string reply;
  if (!Exchange(line, server, port, reply, message)) return -1;
  return ReadReply(reply, message);
}
