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
  static CInternetSession session("korlan");
  return session;
}

std::unique_ptr<CHttpConnection>& Connection() {
  static std::unique_ptr<CHttpConnection> connection;
  return connection;
}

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
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, crlf.data(), (DWORD)crlf.size(), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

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
    return reply;
  }
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (std::strstr(s.serverAddress, "https:")) flags |= INTERNET_FLAG_SECURE;
  try {
    std::unique_ptr<CHttpFile> request =
        Connection()->OpenRequest(CHttpConnection::HTTP_VERB_POST, object.c_str(), nullptr, 1,
                                  nullptr, nullptr, flags);
    request->AddRequestHeaders("Connection:\tKeep-Alive ", HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    std::string cookie = kwin::CookieHeaderFromSetCookie(s.cookie);
    if (!cookie.empty()) request->AddRequestHeaders(cookie.c_str(), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    request->SendRequest(nullptr, 0, const_cast<char*>(requestText),
                         (DWORD)std::strlen(requestText));
    std::string setCookie;
    if (request->QueryInfo(HTTP_QUERY_SET_COOKIE, setCookie)) CookieReceiver() = setCookie;
    char line[4096];
    while (request->ReadString(line, sizeof line)) reply += line;
    request->Close();
  } catch (const CInternetException&) {
    // A transport failure gives what was read (usually nothing): no return code, a failure.
    return reply;
  }
  WriteHttpLog(reply);
  return reply;
}

}  // namespace orvo
