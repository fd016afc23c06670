// The connection to the trading server and one POST exchange per request text.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/inet/internet.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "tradelib/session.h"
#include "tradelib/user_files.h"

namespace orvo {
namespace {

CInternetSession& InternetSession() {
  static CInternetSession* session = [] {
    auto* made = new CInternetSession("korlan");
    made->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, kHttpConnectTimeoutMs);
    made->SetOption(INTERNET_OPTION_SEND_TIMEOUT, kHttpSendTimeoutMs);
    made->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, kHttpReceiveTimeoutMs);
    return made;
  }();
  return *session;
}

// What a failure before the request left tells the user.
std::string NotSentText(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return "无法解析交易服务器的地址，请求未发出。";
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return "未能与交易服务器建立安全连接，请求未发出。";
    case ERROR_INTERNET_INVALID_URL:
      return "交易服务器地址无效，请求未发出。";
    case ERROR_INTERNET_TIMEOUT:
      return "连接交易服务器超时，请求未发出。";
    default:
      return "无法连接交易服务器，请求未发出。";
  }
}

std::unique_ptr<CHttpConnection>& Connection() {
  static std::unique_ptr<CHttpConnection> connection;
  return connection;
}

}  // namespace

void WriteHttpLog(const std::string& text) {
  if (!Settings().writeHttpLog) return;
  const SessionState& s = Session();
  // The log lies in the per-user folder, never in the shared program folder.
  if (!s.userFolder[0]) return;
  std::string path = std::string(s.userFolder) + "HttpTradeLog.txt";
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "\n<%02d-%02d-%02d-%d:%d:%d>\n", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  std::string line = stamp + RedactSecrets(text, s.password, s.sessionId);
  std::string crlf;
  for (char c : line) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  HANDLE file = CreateOwnerOnlyFile(path.c_str(), OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, crlf.data(), (DWORD)crlf.size(), &written, nullptr);
  CloseHandle(file);
}


TradeLink::TradeLink() = default;
TradeLink::~TradeLink() = default;

void SwapTradeLink(TradeLink& link) {
  SessionState& s = Session();
  TradeLink current;
  current.address = s.serverAddress;
  current.cookie = s.cookie;
  current.sessionId = s.sessionId;
  current.connection = std::move(Connection());
  auto put = [](char* out, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  put(s.serverAddress, sizeof s.serverAddress, link.address);
  put(s.cookie, sizeof s.cookie, link.cookie);
  put(s.sessionId, sizeof s.sessionId, link.sessionId);
  Connection() = std::move(link.connection);
  link.address = std::move(current.address);
  link.cookie = std::move(current.cookie);
  link.sessionId = std::move(current.sessionId);
  link.connection = std::move(current.connection);
}

void ConnectTradeServer(const char* address) {
  SessionState& s = Session();
  size_t n = strnlen(address ? address : "", sizeof s.serverAddress - 1);
  std::memmove(s.serverAddress, address ? address : "", n);  // may be the same buffer
  s.serverAddress[n] = '\0';
  DWORD service = 0;
  std::string server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(s.serverAddress, service, server, object, port)) return;
  try {
    DWORD flags = service == AFX_INET_SERVICE_HTTPS ? INTERNET_FLAG_SECURE : 0;
    auto connection = InternetSession().GetHttpConnection(server.c_str(), flags, port);
    Connection() = std::move(connection);
  } catch (const CInternetException&) {
    Connection().reset();
  }
}

std::string HttpPostXml(const char* requestText) {
  SessionState& s = Session();
  WriteHttpLog(requestText);
  std::string reply;
  CookieReceiver().clear();
  DWORD service = 0;
  std::string server, object;
  INTERNET_PORT port = 0;
  if (!AfxParseURL(s.serverAddress, service, server, object, port) || !Connection()) {
    reply = std::string(s.serverAddress) + "不是有效的服务器地址!";
    SetLastDelivery(Delivery::kNotSent, NotSentText(ERROR_INTERNET_INVALID_URL));
    return reply;
  }
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (std::strstr(s.serverAddress, "https:")) flags |= INTERNET_FLAG_SECURE;
  bool sending = false;
  try {
    std::unique_ptr<CHttpFile> request =
        Connection()->OpenRequest(CHttpConnection::HTTP_VERB_POST, object.c_str(), nullptr, 1,
                                  nullptr, nullptr, flags);
    request->AddRequestHeaders("Connection:\tKeep-Alive ", HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    std::string cookie = kwin::CookieHeaderFromSetCookie(s.cookie);
    if (!cookie.empty()) request->AddRequestHeaders(cookie.c_str(), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    sending = true;
    request->SendRequest(nullptr, 0, const_cast<char*>(requestText),
                         (DWORD)std::strlen(requestText));
    std::string setCookie;
    if (request->QueryInfo(HTTP_QUERY_SET_COOKIE, setCookie)) CookieReceiver() = setCookie;
    char line[4096];
    while (request->ReadString(line, sizeof line)) reply += line;
    request->Close();
  } catch (const CInternetException& e) {
    // A transport failure gives what was read (usually nothing): no return code, a failure.
    if (sending && e.RequestSent())
      SetLastDelivery(Delivery::kUnknown, e.m_dwError == ERROR_INTERNET_TIMEOUT
                                              ? "请求已发出，但交易服务器超时未应答。"
                                              : "请求已发出，但未收到交易服务器的应答。");
    else
      SetLastDelivery(Delivery::kNotSent, NotSentText(e.m_dwError));
    return reply;
  }
  SetLastDelivery(Delivery::kAnswered);
  WriteHttpLog(reply);
  return reply;
}

}  // namespace orvo
