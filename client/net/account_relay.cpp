/*
 * Verifies a user's account through a library call passed in by the caller, either directly
 * against the login server or by relay. For a relay, RelayAccountLine runs LoopbackListenProc on a
 * second thread, points the library at that local port, captures the one line it sends, and
 * forwards it over a TNormalClnt connection to read the reply. The threads share one RELAYCAPTURE:
 * the listener fills in port, error, line and done, and the caller sets stop. VerifyQuoteAccount
 * chooses the route from the settings and shows the outcome.
 */
#include "client/net/account_relay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client/foundation/util_data.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

namespace {

constexpr char kServerIni[] = ".\\SERVER.INI";
constexpr int kMaxLine = 127;
constexpr int kMaxReply = 511;
constexpr int kMaxField = 31;

// Indexed by failure number, so the order must match the codes: the listener sets 1 to 6 and the
// forwarding part of RelayAccountLine returns 7 to 10. Entry 0 is empty and also serves numbers
// out of range.
const char* const kFailureTexts[] = {
    "",
    "网络初始化失败(1)，无法登录服务器。  ",
    "网络初始化失败(2)，无法登录服务器。  ",
    "网络错误，没有可用的端口。无法登录服务器。  ",
    "网络初始化失败(3)，无法登录服务器。  ",
    "网络初始化失败(4)，无法登录服务器。  ",
    "网络初始化失败(5)，无法登录服务器。  ",
    "网络初始化失败(6)，无法登录服务器。  ",
    "网络初始化失败(7)，无法登录服务器。  ",
    "网络初始化失败(8)，无法登录服务器。  ",
    "网络初始化失败(9)，无法登录服务器。  ",
};

// Whether s becomes readable within ms, or stop is set first (polled every 50 ms).
bool WaitReadable(SOCKET s, int ms, const std::atomic<bool>* stop) {
  // Time is counted in whole steps, so a wait of 120 ms takes up to three rounds, about 150 ms.
  for (int waited = 0; waited < ms; waited += 50) {
    // A connection already made counts even when stop came meanwhile.
    const bool last = stop && *stop;
    // select overwrites the set with its result, so it is filled again for each round.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval step = {0, last ? 0 : 50000};
    const int n = select(0, &set, nullptr, nullptr, &step);
    if (n > 0) return true;
    if (n < 0 || last) return false;
  }
  return false;
}

// Zero means that no override is set and kRelayWaitMs applies.
std::atomic<int> relayAcceptWaitMs{0};

int RelayAcceptWaitMs() {
  const int ms = relayAcceptWaitMs.load(std::memory_order_relaxed);
  return ms > 0 ? ms : kRelayWaitMs;
}

std::string UserServerIni() { return std::string(UserPath) + "Server.ini"; }

std::string ReadString(const char* section, const char* key, int maxChars) {
  std::string value(maxChars + 1, '\0');
  // The call returns the number of characters copied without the closing zero, so resizing to it
  // drops the unused padding.
  value.resize(GetPrivateProfileStringA(section, key, "", value.data(), maxChars + 1, kServerIni));
  return value;
}

std::string Cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kMaxField) s.resize(kMaxField);
  return s;
}

// Shows the result of a verification: the text refused (false) or as a notice.
bool Report(int code, const char* text, HWND owner) {
  // The sign decides: below zero is a refusal, above zero is accepted with a notice, and zero is
  // accepted without showing anything.
  if (code < 0) {
    MessageBoxA(owner, text, "登录失败", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  if (code > 0) MessageBoxA(owner, text, "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  return true;
}

}  // namespace

// Thread body that accepts one local connection and records one line. Each way out sets either
// error or done, which is how the caller tells the outcomes apart after joining, and each path
// after a successful WSAStartup calls WSACleanup once.
unsigned LoopbackListenProc(RELAYCAPTURE* r) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    r->error = 1;
    return 0;
  }
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) {
    r->error = 2;
    WSACleanup();
    return 0;
  }
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  // Bound to the loopback address, so only programs on this machine can connect.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;  // any free port: a fixed range would collide with other programs
  int length = sizeof a;
  // With port 0 the system chooses the port during bind; getsockname then reads back which one it
  // was.
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == SOCKET_ERROR ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == SOCKET_ERROR) {
    closesocket(listener);
    r->error = 3;
    WSACleanup();
    return 0;
  }
  if (listen(listener, 1) == SOCKET_ERROR) {
    closesocket(listener);
    r->error = 4;
    WSACleanup();
    return 0;
  }
  // Set only after listen has succeeded, because the caller starts the library's call as soon as
  // it sees a port other than zero.
  r->port = ntohs(a.sin_port);
  // One connection, and only while the library's call is in flight.
  SOCKET peer = WaitReadable(listener, RelayAcceptWaitMs(), &r->stop)
                    ? accept(listener, nullptr, nullptr)
                    : INVALID_SOCKET;
  closesocket(listener);
  if (peer == INVALID_SOCKET) {
    r->error = 5;
    WSACleanup();
    return 0;
  }
  char line[kMaxLine + 1] = {};
  int held = 0;
  bool complete = false;
  // TCP may deliver the line in several parts, so they are gathered until the last byte received
  // is a newline. The wait starts afresh for each part. A closed connection, a timeout or 127
  // bytes without that newline ends as error 6.
  while (held < kMaxLine && WaitReadable(peer, kRelayWaitMs, nullptr)) {
    const int n = recv(peer, line + held, kMaxLine - held, 0);
    if (n <= 0) break;
    held += n;
    if (line[held - 1] == '\n') {
      complete = true;
      break;
    }
  }
  closesocket(peer);
  WSACleanup();
  if (!complete) {
    r->error = 6;
    return 0;
  }
  std::memcpy(r->line, line, held);
  r->line[held] = '\0';
  // Stored after the line is copied; the release here pairs with the caller's acquire load, so
  // whoever sees done also sees the whole line.
  r->done.store(1, std::memory_order_release);
  return 0;
}

namespace net_testing {
void SetRelayAcceptWaitMs(int ms) { relayAcceptWaitMs.store(ms, std::memory_order_relaxed); }
}  // namespace net_testing

// Returns 0 on success, otherwise an index into kFailureTexts. The captured line is handed out
// before forwarding starts, so it is filled even for failures 7 to 10, while reply is written only
// on success.
int RelayAccountLine(const std::function<void(const char* host, int port)>& call,
                     const char* target, int targetPort, std::string* reply, std::string* line) {
  RELAYCAPTURE record;
  std::thread listener;
  try {
    listener = std::thread([&record] { LoopbackListenProc(&record); });
  } catch (const std::system_error&) {
    return 2;
  }
  // No window messages are served while the GUI thread waits here.
  for (int waited = 0; record.port == 0 && record.error == 0 && waited < RelayAcceptWaitMs(); waited += 2)
    Sleep(2);
  // Runs the library on this thread and returns when it is finished. If no port appeared in time
  // the call is skipped, and the checks after the join report why.
  if (record.port != 0 && record.error == 0) call("127.0.0.1", record.port);
  // Must come before the join: if the library never connected, the listener would otherwise sit
  // out its full accept wait. The join itself is needed because record lives on this stack frame.
  record.stop = true;
  listener.join();
  if (record.error != 0) return record.error;
  if (!record.done.load(std::memory_order_acquire)) return 4;  // never listened in time
  *line = record.line;

  TNormalClnt client;
  if (!client.Create()) return 7;
  if (client.Connect(target, targetPort) != kConnectOk) {
    client.Close();
    return 8;
  }
  client.SetTimeouts(kRelayWaitMs);
  const int length = static_cast<int>(line->size());
  if (client.Send(line->data(), length, 0) != length) {
    client.Close();
    return 9;
  }
  char buffer[kMaxReply + 1] = {};
  int held = 0;
  bool complete = false;
  // Gathers the reply as the listener gathers its line; a reply that stops before a newline is
  // failure 10, and none of it is passed on.
  while (held < kMaxReply) {
    const int n = client.Receive(buffer + held, kMaxReply - held, 0);
    if (n <= 0) break;
    held += n;
    if (buffer[held - 1] == '\n') {
      complete = true;
      break;
    }
  }
  client.Close();
  if (!complete) return 10;
  reply->assign(buffer, held);
  return 0;
}

const char* RelayFailureText(int failure) {
  return failure > 0 && failure <= 10 ? kFailureTexts[failure] : kFailureTexts[0];
}

// Copies the field up to the next '|' into out, trims spaces at both ends and returns the start of
// the next field. From " ab |3|ok" it yields "ab" and points at "3|ok". Text beyond n - 1 bytes is
// skipped, not left for the next call. At the end of the text the field is empty and p stays on
// the zero.
const char* SplitField(const char* p, char* out, int n) {
  int k = 0;
  while (*p && *p != '|') {
    if (k < n - 1) out[k++] = *p;
    ++p;
  }
  if (*p == '|') ++p;
  while (k > 0 && out[k - 1] == ' ') --k;
  out[k] = '\0';
  int lead = 0;
  while (out[lead] == ' ') ++lead;
  // The count takes in the closing zero. A field of spaces alone is already empty after the
  // trailing trim, so nothing moves then.
  if (lead) std::memmove(out, out + lead, k - lead + 1);
  return p;
}

bool VerifyQuoteAccount(KVVerifyAccountProc verify, const SERVERINFO& selected, const char* user,
                        const char* password, HWND owner) {
  const std::string u = Cut(user);
  const std::string w = Cut(password);
  const std::string userIni = UserServerIni();
  // The relay needs the setting and a server entry with a gateway and port. Those two fields only
  // switch it on; the address used comes from SERVER.INI.
  const bool relay = GetPrivateProfileIntA("ProxyServer", "GreenWay", 0, userIni.c_str()) != 0 &&
                     selected.gateway[0] && selected.gatewayPort != 0;
  const bool proxy = GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, userIni.c_str()) != 0;
  char message[512] = {};
  if (!relay && !proxy) {
    const std::string server = ReadString("Server", "LoginServer", 15);
    const int port = static_cast<int>(GetPrivateProfileIntA("Server", "LoginPort", 0, kServerIni));
    const int r = verify(message, u.c_str(), w.c_str(), server.c_str(), port, 8);
    // Ends the text whatever the library wrote, before it is shown.
    message[sizeof message - 1] = '\0';
    return Report(r, message, owner);
  }
  // With both settings on, the relay's target wins over the login server.
  const std::string target = ReadString("Server", relay ? "GC" : "LoginServer", 15);
  const int targetPort = static_cast<int>(
      GetPrivateProfileIntA("Server", relay ? "GCPort" : "LoginPort", 0, kServerIni));
  std::string reply, line;
  // The library only delivers its line here; its own result does not count.
  const int failure = RelayAccountLine(
      [&](const char* host, int port) { verify(message, u.c_str(), w.c_str(), host, port, 8); },
      target.c_str(), targetPort, &reply, &line);
  if (failure != 0) {
    MessageBoxA(owner, RelayFailureText(failure), "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  char field[512];
  // The reply is read as three fields, of which the first is skipped: "A|-1|no" gives code -1 and
  // the text "no", shown as a refusal. The buffer outsizes the longest reply of 511 bytes, so no
  // field is cut.
  const char* p = SplitField(reply.c_str(), field, sizeof field);
  p = SplitField(p, field, sizeof field);
  // Converted now, because the next call reuses field for the message text.
  const int code = std::atoi(field);
  SplitField(p, field, sizeof field);
  return Report(code, field, owner);
}
