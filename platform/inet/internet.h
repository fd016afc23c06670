// The internet classes of the platform: an internet session, HTTP connections to one host and
// port, and HTTP requests on them, over libcurl.
//
// Differences from the classic classes, on purpose:
// - Objects are handed out as std::unique_ptr; deleting one closes it.
// - Errors of the transport are thrown as CInternetException by value (catch by reference).
// - A request sends its body once. It is never re-sent: not by SendRequest called again, not by
//   libcurl retrying on a reused connection that turned out dead, not for a redirect that would
//   repeat the body. Such a case is an error, so an order can never reach a server twice.
// - The reply is read whole during SendRequest (bounded by kMaxReplyBytes); Read and ReadString
//   then hand it out.
// - Server certificates are always verified (peer and host name). The trusted CAs are the
//   system's; only a test can put a CA file of its own in their place (TrustOnlyCaFile).
// - An https request follows redirects to https addresses only: a redirect to plain http fails
//   with ERROR_HTTP_REDIRECT_FAILED before anything is sent there.
// - Proxies: the system setting (http_proxy / https_proxy / all_proxy / no_proxy in the
//   environment) for PRE_CONFIG access; loopback hosts (127.0.0.0/8, localhost, ::1) never go
//   through a proxy.
// - No cookie store: a reply's Set-Cookie values are read with QueryInfo(HTTP_QUERY_SET_COOKIE)
//   and sent back by the caller as a "Cookie:" header (see kwin::CookieHeaderFromSetCookie).
// - Cache flags (reload, no cache write) are accepted and change nothing: there is no cache.
//   The connection is always kept alive; one connection object reuses its TCP/TLS connection.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

typedef WORD INTERNET_PORT;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// Access types of a session.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3
#define PRE_CONFIG_INTERNET_ACCESS INTERNET_OPEN_TYPE_PRECONFIG

// Session options (values in milliseconds, see CInternetSession::SetOption).
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8

// Request flags.
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u

// AddRequestHeaders modes.
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// QueryInfo levels.
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_SET_COOKIE 43

// Service types of AfxParseURL.
#define AFX_INET_SERVICE_HTTP 3
#define AFX_INET_SERVICE_HTTPS 0x1008

// Error codes of the internet layer (m_dwError, GetLastError).
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_INVALID_HEADER 12153
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155
#define ERROR_HTTP_REDIRECT_FAILED 12156
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157

namespace kwin {
struct InetSessionCore;
struct InetConnectionCore;

// A reply body larger than this fails the request (ERROR_HTTP_INVALID_SERVER_RESPONSE).
inline constexpr size_t kMaxReplyBytes = 64u * 1024u * 1024u;

// Default time-outs of a session, in milliseconds. One exchange (connect, send, reply) is cut
// off after connect + send + receive time-outs in total (50 s by default); a reply that stalls
// (less than one byte per second) fails after the receive time-out rounded up to seconds.
inline constexpr DWORD kDefaultConnectTimeoutMs = 10000;
inline constexpr DWORD kDefaultSendTimeoutMs = 10000;
inline constexpr DWORD kDefaultReceiveTimeoutMs = 30000;

// The "Cookie: name=value" header line for one Set-Cookie value: its first name=value pair,
// attributes (Path, Expires...) dropped, blanks trimmed. "" when the value holds no pair, an
// empty name, or a control character (nothing is sent then).
std::string CookieHeaderFromSetCookie(const std::string& setCookie);
}  // namespace kwin

// A failure of the internet layer. m_dwError is one of the ERROR_INTERNET_* / ERROR_HTTP_*
// codes; the message adds libcurl's own detail.
class CInternetException : public std::exception {
 public:
  CInternetException(DWORD error, std::string detail, DWORD_PTR context = 1,
                     bool requestSent = false);
  // Whether any of the request may have reached the server: false for a failure before the
  // request left (bad URL, name not resolved, connection refused or timed out, TLS refused),
  // true once libcurl began sending it (the server may have acted on it).
  bool RequestSent() const { return requestSent_; }
  // Copies the message (cut to maxChars - 1 bytes, NUL-ended); FALSE when text is null or
  // maxChars is 0. helpContext, when given, is set to 0.
  BOOL GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext = nullptr) const;
  const char* what() const noexcept override { return message_.c_str(); }

  DWORD m_dwError;
  DWORD_PTR m_dwContext;

 private:
  std::string message_;
  bool requestSent_;
};

class CHttpConnection;
class CHttpFile;

// One internet session: agent name, access type (proxy) and time-outs shared by its
// connections. Closing it makes its connections fail their next request.
class CInternetSession {
 public:
  // agent null: "korlan". accessType PRECONFIG (system proxy), DIRECT (no proxy) or PROXY (the
  // proxy named, bypassed for the hosts of proxyBypass and always for loopback). flags unused.
  explicit CInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = PRE_CONFIG_INTERNET_ACCESS,
                            LPCSTR proxyName = nullptr, LPCSTR proxyBypass = nullptr,
                            DWORD flags = 0);
  ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Sets a time-out option (INTERNET_OPTION_*_TIMEOUT, milliseconds, > 0); it applies to every
  // later request of the session's connections. FALSE (ERROR_INVALID_PARAMETER) for another
  // option or the value 0.
  BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);

  // A connection to server and port (INTERNET_INVALID_PORT_NUMBER: 80, or 443 for a secure
  // connection). Nothing is sent yet. Throws CInternetException when the session is closed or
  // the server name is empty.
  std::unique_ptr<CHttpConnection> GetHttpConnection(
      LPCSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER);
  // The same; flags INTERNET_FLAG_SECURE makes every request of the connection secure.
  std::unique_ptr<CHttpConnection> GetHttpConnection(
      LPCSTR server, DWORD flags, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER);

  void Close();

 private:
  std::shared_ptr<kwin::InetSessionCore> core_;
};

// A connection to one host and port; its requests reuse one kept-alive TCP/TLS connection.
// One request is exchanged at a time (callers serialise; a mutex makes it safe anyway).
class CHttpConnection {
 public:
  enum { HTTP_VERB_POST = 0, HTTP_VERB_GET = 1 };

  ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // A request for objectName ("/path?query"; "/" when empty). verb "POST" or "GET" (else
  // throws ERROR_INVALID_PARAMETER). referer and acceptTypes
  // (null-ended list), when given, become Referer and Accept headers; version "HTTP/1.0" asks
  // for HTTP/1.0, anything else HTTP/1.1. flags: INTERNET_FLAG_SECURE (TLS),
  // INTERNET_FLAG_NO_AUTO_REDIRECT (a 3xx reply is returned as it is; otherwise redirects are
  // followed, at most 10, never repeating a body).
  std::unique_ptr<CHttpFile> OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer = nullptr,
                                         DWORD_PTR context = 1, LPCSTR* acceptTypes = nullptr,
                                         LPCSTR version = nullptr,
                                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
  std::unique_ptr<CHttpFile> OpenRequest(int verb, LPCSTR objectName, LPCSTR referer = nullptr,
                                         DWORD_PTR context = 1, LPCSTR* acceptTypes = nullptr,
                                         LPCSTR version = nullptr,
                                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

  // Drops the kept-alive connection; later requests of this object fail.
  void Close();
  const std::string& GetServerName() const;

 private:
  friend class CInternetSession;
  explicit CHttpConnection(std::shared_ptr<kwin::InetConnectionCore> core);
  std::shared_ptr<kwin::InetConnectionCore> core_;
};

// One HTTP request and its reply.
class CHttpFile {
 public:
  ~CHttpFile();
  CHttpFile(const CHttpFile&) = delete;
  CHttpFile& operator=(const CHttpFile&) = delete;

  // Adds header lines ("Name: value", several separated by CR LF; headersLen -1: NUL-ended).
  // ADD_IF_NEW adds a line only when no header of that name (case-insensitive) is there yet,
  // else FALSE with ERROR_HTTP_HEADER_ALREADY_EXISTS; ADD always adds; REPLACE replaces the
  // header of that name (an empty value removes it). FALSE with ERROR_HTTP_INVALID_HEADER for a
  // line without a name, ERROR_INTERNET_INCORRECT_HANDLE_STATE after SendRequest.
  BOOL AddRequestHeaders(LPCSTR headers, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW,
                         int headersLen = -1);

  // Adds headers (as ADD; headersLen 0 or -1: NUL-ended), sends the request with optional as
  // its body (Content-Length: optionalLen) and reads the whole reply. TRUE whatever the HTTP
  // status; throws CInternetException on a transport failure (time-out, refused or dropped
  // connection, certificate refused, reply too large, session or connection closed) and when
  // called a second time.
  BOOL SendRequest(LPCSTR headers = nullptr, DWORD headersLen = 0, LPVOID optional = nullptr,
                   DWORD optionalLen = 0);

  // A reply header after SendRequest: STATUS_CODE (decimal text), SET_COOKIE, LOCATION,
  // CONTENT_LENGTH (the header values, blanks trimmed) or RAW_HEADERS_CRLF (the status line and
  // every header line, CR LF ended). index, when given, selects the occurrence of a repeated
  // header and is advanced on success. FALSE with ERROR_HTTP_HEADER_NOT_FOUND when absent.
  BOOL QueryInfo(DWORD infoLevel, std::string& value, LPDWORD index = nullptr) const;
  // The reply's status code; FALSE before a reply.
  BOOL QueryInfoStatusCode(DWORD& statusCode) const;

  // Copies up to count bytes of the reply body; 0 at its end.
  UINT Read(void* buffer, UINT count);
  // Copies the next line of the body with its '\n', at most maxChars - 1 bytes, NUL-ended, and
  // returns buffer; null when the body is exhausted (or maxChars < 2).
  LPSTR ReadString(LPSTR buffer, UINT maxChars);

  // Ends the request; Read returns 0 afterwards.
  void Close();

 private:
  friend class CHttpConnection;
  struct Header {
    std::string name;
    std::string line;
  };
  CHttpFile(std::shared_ptr<kwin::InetConnectionCore> connection, bool post, std::string object,
            DWORD flags, bool http10);
  static bool SplitHeaderLines(const char* headers, int headersLen,
                               std::vector<std::string>& lines);
  BOOL AddHeaderLine(const std::string& line, DWORD flags);

  std::shared_ptr<kwin::InetConnectionCore> connection_;
  bool post_;
  std::string object_;
  DWORD flags_;
  bool http10_;
  std::vector<Header> requestHeaders_;
  bool sent_ = false;
  bool closed_ = false;
  long status_ = 0;
  std::vector<std::string> replyLines_;  // status line then header lines, without CR LF
  std::string body_;
  size_t readPos_ = 0;
};

// Splits an http or https URL into service type, server, object ("/" when absent, with the
// query) and port (the scheme's default when absent). FALSE for another scheme, an empty or
// malformed host, user information, a port outside 1..65535, or blanks or control characters.
BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, std::string& server, std::string& object,
                 INTERNET_PORT& port);

namespace kwin::testing {

// Trusts only the CAs of this PEM file instead of the system's, for every later request of the
// process; an empty name gives back the system's. For tests that run servers with certificates
// of their own: nothing in the shipped programs calls it.
void TrustOnlyCaFile(const std::string& pemFile);

}  // namespace kwin::testing

// TrustOnlyCaFile for a test that loads the trade library by name, whose copy of this layer is
// its own (looked up with GetProcAddress). null: the system's CAs again.
extern "C" KWIN_API void KorlanTestingTrustOnlyCaFile(const char* pemFile);
