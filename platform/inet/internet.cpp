#include "platform/inet/internet.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/error.h"

namespace kwin {

struct InetSessionCore {
  std::mutex lock;
  std::string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxyName;
  std::string proxyBypass;
  DWORD connectMs = kDefaultConnectTimeoutMs;
  DWORD sendMs = kDefaultSendTimeoutMs;
  DWORD receiveMs = kDefaultReceiveTimeoutMs;
  bool closed = false;
};

struct InetConnectionCore {
  std::mutex lock;  // one exchange at a time on the easy handle
  std::shared_ptr<InetSessionCore> session;
  std::string server;
  INTERNET_PORT port = 0;
  bool secure = false;
  CURL* easy = nullptr;  // null once closed
  // The handle's open sockets: a request's head and a small body are held back together and
  // leave in one segment, so the server wakes once for them.
  std::vector<curl_socket_t> sockets;
  bool corked = false;
  ~InetConnectionCore() {
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {

void Cork(InetConnectionCore& c, bool on) {
  const int value = on ? 1 : 0;
  for (curl_socket_t fd : c.sockets) setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
  c.corked = on;
}

int NoteSocket(void* user, curl_socket_t fd, curlsocktype) {
  static_cast<InetConnectionCore*>(user)->sockets.push_back(fd);
  return CURL_SOCKOPT_OK;
}

int ForgetSocket(void* user, curl_socket_t fd) {
  auto& sockets = static_cast<InetConnectionCore*>(user)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
  return close(fd);
}

// Connected (and through any TLS handshake): what follows is the request.
int HoldRequest(void* user, char*, char*, int, int) {
  Cork(*static_cast<InetConnectionCore*>(user), true);
  return CURL_PREREQFUNC_OK;
}

// Called after each turn of sending: once the whole body is handed over, it all goes.
int ReleaseRequest(void* user, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
  auto* c = static_cast<InetConnectionCore*>(user);
  if (c->corked && upNow >= upTotal) Cork(*c, false);
  return 0;
}

// Never a proxy for these, whatever the environment says.
constexpr const char kLoopbackHosts[] = "127.0.0.0/8,localhost,::1";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool IsTokenChar(unsigned char c) {
  return c > 0x20 && c < 0x7F && !std::strchr("()<>@,;:\\\"/[]?={}", c);
}

bool HasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

DWORD ErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The layer's own addresses are http or https: only a redirect names a refused scheme.
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_WRITE_ERROR:
    case CURLE_HTTP2:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

struct BodySource {
  const char* data;
  size_t size;
  size_t pos;
};

size_t ReadBody(char* out, size_t size, size_t count, void* user) {
  auto* src = static_cast<BodySource*>(user);
  size_t n = std::min(size * count, src->size - src->pos);
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
  return n;
}

// Refusing to rewind is what stops libcurl from sending the body a second time (its retry on
// a reused connection that died, or a redirect that keeps the method).
int RefuseSeek(void*, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }

struct ReplySink {
  std::string* body;
  std::vector<std::string>* lines;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > kMaxReplyBytes) return 0;  // fails with CURLE_WRITE_ERROR
  sink->body->append(data, n);
  return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A status line starts a new reply (an interim 1xx or a followed redirect came before).
  if (line.compare(0, 5, "HTTP/") == 0) sink->lines->clear();
  if (!line.empty()) sink->lines->push_back(std::move(line));
  return n;
}

std::string NoProxyList(const std::string& extra) {
  std::string list = kLoopbackHosts;
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  if (env && *env) list += std::string(",") + env;
  if (!extra.empty()) list += "," + extra;
  return list;
}

std::mutex g_caLock;
std::string g_caFile;  // empty: the system's CAs

std::string TrustedCaFile() {
  std::lock_guard<std::mutex> guard(g_caLock);
  return g_caFile;
}

}  // namespace

namespace testing {

void TrustOnlyCaFile(const std::string& pemFile) {
  std::lock_guard<std::mutex> guard(g_caLock);
  g_caFile = pemFile;
}

}  // namespace testing

std::string CookieHeaderFromSetCookie(const std::string& setCookie) {
  if (HasControl(setCookie)) return {};
  std::string pair = Trim(setCookie.substr(0, setCookie.find(';')));
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return {};
  std::string name = Trim(pair.substr(0, eq));
  std::string value = Trim(pair.substr(eq + 1));
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(),
                   [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); }))
    return {};
  return "Cookie: " + name + "=" + value;
}

}  // namespace kwin

using kwin::InetConnectionCore;

extern "C" void KorlanTestingTrustOnlyCaFile(const char* pemFile) {
  kwin::testing::TrustOnlyCaFile(pemFile ? pemFile : "");
}
using kwin::InetSessionCore;

// --- CInternetException ---

CInternetException::CInternetException(DWORD error, std::string detail, DWORD_PTR context,
                                       bool requestSent)
    : m_dwError(error), m_dwContext(context), requestSent_(requestSent) {
  message_ = "internet error " + std::to_string(error);
  if (!detail.empty()) message_ += ": " + detail;
}

BOOL CInternetException::GetErrorMessage(LPSTR text, UINT maxChars, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!text || maxChars == 0) return FALSE;
  size_t n = std::min<size_t>(message_.size(), maxChars - 1);
  std::memcpy(text, message_.data(), n);
  text[n] = '\0';
  return TRUE;
}

// --- CInternetSession ---

CInternetSession::CInternetSession(LPCSTR agent, DWORD_PTR, DWORD accessType, LPCSTR proxyName,
                                   LPCSTR proxyBypass, DWORD)
    : core_(std::make_shared<InetSessionCore>()) {
  kwin::GlobalInit();
  core_->agent = agent && *agent ? agent : "korlan";
  core_->accessType = accessType;
  if (proxyName) core_->proxyName = proxyName;
  if (proxyBypass) core_->proxyBypass = proxyBypass;
}

CInternetSession::~CInternetSession() { Close(); }

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD) {
  if (value == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(core_->lock);
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      core_->connectMs = value;
      return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
      core_->sendMs = value;
      return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
      core_->receiveMs = value;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(LPCSTR server,
                                                                     INTERNET_PORT port) {
  return GetHttpConnection(server, DWORD{0}, port);
}

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(LPCSTR server, DWORD flags,
                                                                     INTERNET_PORT port) {
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->closed)
      throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "session closed");
  }
  if (!server || !*server) throw CInternetException(ERROR_INTERNET_INVALID_URL, "no server");
  auto core = std::make_shared<InetConnectionCore>();
  core->session = core_;
  core->server = server;
  core->port = port;
  core->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  core->easy = curl_easy_init();
  if (!core->easy) throw CInternetException(ERROR_NOT_ENOUGH_MEMORY, "curl_easy_init");
  return std::unique_ptr<CHttpConnection>(new CHttpConnection(std::move(core)));
}

void CInternetSession::Close() {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->closed = true;
}

// --- CHttpConnection ---

CHttpConnection::CHttpConnection(std::shared_ptr<InetConnectionCore> core)
    : core_(std::move(core)) {}

CHttpConnection::~CHttpConnection() { Close(); }

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(LPCSTR verb, LPCSTR objectName,
                                                        LPCSTR referer, DWORD_PTR context,
                                                        LPCSTR* acceptTypes, LPCSTR version,
                                                        DWORD flags) {
  std::string v = verb ? verb : "GET";
  bool post;
  if (kwin::IEquals(v, "POST"))
    post = true;
  else if (kwin::IEquals(v, "GET"))
    post = false;
  else
    throw CInternetException(ERROR_INVALID_PARAMETER, "verb " + v);
  std::string object = objectName ? objectName : "";
  if (object.empty() || object[0] != '/') object.insert(0, "/");
  if (kwin::HasControl(object) || object.find(' ') != std::string::npos)
    throw CInternetException(ERROR_INTERNET_INVALID_URL, "object name");
  if (core_->secure) flags |= INTERNET_FLAG_SECURE;
  bool http10 = version && std::strcmp(version, "HTTP/1.0") == 0;
  std::unique_ptr<CHttpFile> file(new CHttpFile(core_, post, std::move(object), flags, http10));
  if (referer && *referer) file->AddHeaderLine(std::string("Referer: ") + referer, HTTP_ADDREQ_FLAG_ADD);
  if (acceptTypes && acceptTypes[0]) {
    std::string accept;
    for (LPCSTR* t = acceptTypes; *t; ++t) accept += (accept.empty() ? "" : ", ") + std::string(*t);
    file->AddHeaderLine("Accept: " + accept, HTTP_ADDREQ_FLAG_ADD);
  }
  return file;
}

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(int verb, LPCSTR objectName,
                                                        LPCSTR referer, DWORD_PTR context,
                                                        LPCSTR* acceptTypes, LPCSTR version,
                                                        DWORD flags) {
  const char* name = verb == HTTP_VERB_POST ? "POST" : verb == HTTP_VERB_GET ? "GET" : "?";
  return OpenRequest(name, objectName, referer, context, acceptTypes, version, flags);
}

void CHttpConnection::Close() {
  std::lock_guard<std::mutex> guard(core_->lock);
  if (core_->easy) {
    curl_easy_cleanup(core_->easy);
    core_->easy = nullptr;
  }
}

const std::string& CHttpConnection::GetServerName() const { return core_->server; }

// --- CHttpFile ---

CHttpFile::CHttpFile(std::shared_ptr<InetConnectionCore> connection, bool post,
                     std::string object, DWORD flags, bool http10)
    : connection_(std::move(connection)),
      post_(post),
      object_(std::move(object)),
      flags_(flags),
      http10_(http10) {}

CHttpFile::~CHttpFile() { Close(); }

bool CHttpFile::SplitHeaderLines(const char* headers, int headersLen,
                                 std::vector<std::string>& lines) {
  if (!headers) return false;
  std::string text = headersLen < 0 ? std::string(headers)
                                    : std::string(headers, static_cast<size_t>(headersLen));
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

BOOL CHttpFile::AddHeaderLine(const std::string& line, DWORD flags) {
  size_t colon = line.find(':');
  std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
  if (name.empty() || kwin::HasControl(line.substr(0, colon)) ||
      !std::all_of(name.begin(), name.end(),
                   [](char c) { return kwin::IsTokenChar(static_cast<unsigned char>(c)); })) {
    SetLastError(ERROR_HTTP_INVALID_HEADER);
    return FALSE;
  }
  // Tabs are allowed blanks in a value; other control characters would break the request.
  std::string value = line.substr(colon + 1);
  if (std::any_of(value.begin(), value.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
      })) {
    SetLastError(ERROR_HTTP_INVALID_HEADER);
    return FALSE;
  }
  auto same = [&](const Header& h) { return kwin::IEquals(h.name, name); };
  auto found = std::find_if(requestHeaders_.begin(), requestHeaders_.end(), same);
  if (flags & HTTP_ADDREQ_FLAG_REPLACE) {
    requestHeaders_.erase(std::remove_if(requestHeaders_.begin(), requestHeaders_.end(), same),
                          requestHeaders_.end());
    if (!kwin::Trim(value).empty()) requestHeaders_.push_back({name, line});
    return TRUE;
  }
  if ((flags & HTTP_ADDREQ_FLAG_ADD_IF_NEW) && found != requestHeaders_.end()) {
    SetLastError(ERROR_HTTP_HEADER_ALREADY_EXISTS);
    return FALSE;
  }
  requestHeaders_.push_back({name, line});
  return TRUE;
}

BOOL CHttpFile::AddRequestHeaders(LPCSTR headers, DWORD flags, int headersLen) {
  if (sent_ || closed_) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  std::vector<std::string> lines;
  if (!SplitHeaderLines(headers, headersLen, lines) || lines.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL ok = TRUE;
  for (const std::string& line : lines)
    if (!AddHeaderLine(line, flags)) ok = FALSE;
  return ok;
}

BOOL CHttpFile::SendRequest(LPCSTR headers, DWORD headersLen, LPVOID optional,
                            DWORD optionalLen) {
  if (sent_ || closed_)
    throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "request already sent");
  if (headers && *headers) {
    int len = headersLen == 0 || headersLen == 0xFFFFFFFFu ? -1 : static_cast<int>(headersLen);
    if (!AddRequestHeaders(headers, HTTP_ADDREQ_FLAG_ADD, len))
      throw CInternetException(GetLastError(), "request headers");
  }
  sent_ = true;

  InetSessionCore session;
  {
    std::lock_guard<std::mutex> guard(connection_->session->lock);
    if (connection_->session->closed)
      throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "session closed");
    session.agent = connection_->session->agent;
    session.accessType = connection_->session->accessType;
    session.proxyName = connection_->session->proxyName;
    session.proxyBypass = connection_->session->proxyBypass;
    session.connectMs = connection_->session->connectMs;
    session.sendMs = connection_->session->sendMs;
    session.receiveMs = connection_->session->receiveMs;
  }

  std::lock_guard<std::mutex> guard(connection_->lock);
  CURL* easy = connection_->easy;
  if (!easy) throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "connection closed");
  // Reset keeps the easy handle's live connections, so keep-alive survives between requests.
  curl_easy_reset(easy);

  bool secure = (flags_ & INTERNET_FLAG_SECURE) != 0;
  INTERNET_PORT port = connection_->port;
  if (port == INTERNET_INVALID_PORT_NUMBER)
    port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::string host = connection_->server;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url =
      std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + object_;

  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Never from TLS down to plain text: the request's body and cookies would follow in clear.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                   http10_ ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);

  long connectMs = static_cast<long>(session.connectMs);
  long totalMs = static_cast<long>(
      std::min<unsigned long long>(0x7FFFFFFFull, 0ull + session.connectMs + session.sendMs +
                                                      session.receiveMs));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>((session.receiveMs + 999) / 1000));

  std::string noProxy;
  if (session.accessType == INTERNET_OPEN_TYPE_DIRECT) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (session.accessType == INTERNET_OPEN_TYPE_PROXY && !session.proxyName.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, session.proxyName.c_str());
    std::string bypass = session.proxyBypass;
    std::replace(bypass.begin(), bypass.end(), ';', ',');
    std::replace(bypass.begin(), bypass.end(), ' ', ',');
    noProxy = kwin::kLoopbackHosts + (bypass.empty() ? "" : "," + bypass);
  } else {
    noProxy = kwin::NoProxyList("");
  }
  if (!noProxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caFile = kwin::TrustedCaFile();
  if (!caFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }

  bool follow = (flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);

  kwin::BodySource source{static_cast<const char*>(optional), optional ? optionalLen : 0u, 0};
  InetConnectionCore* core = connection_.get();
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, kwin::NoteSocket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, core);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, kwin::ForgetSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, core);
  if (post_ && source.size > 0) {
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, kwin::HoldRequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, core);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, kwin::ReleaseRequest);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, core);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  if (post_) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, kwin::ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &source);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, kwin::RefuseSeek);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(source.size));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  // The caller's headers, then blank overrides of the ones libcurl would add on its own, so
  // only Host, User-Agent and Content-Length go out besides the caller's.
  curl_slist* list = nullptr;
  auto has = [&](const char* name) {
    return std::any_of(requestHeaders_.begin(), requestHeaders_.end(),
                       [&](const Header& h) { return kwin::IEquals(h.name, name); });
  };
  for (const Header& h : requestHeaders_) list = curl_slist_append(list, h.line.c_str());
  if (!has("Accept")) list = curl_slist_append(list, "Accept:");
  if (!has("Expect")) list = curl_slist_append(list, "Expect:");
  if (post_ && !has("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  body_.clear();
  replyLines_.clear();
  readPos_ = 0;
  kwin::ReplySink sink{&body_, &replyLines_};
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, kwin::WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, kwin::WriteHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);

  CURLcode code = curl_easy_perform(easy);
  // Whatever ended the exchange, the kept connection sends at once again.
  if (core->corked) kwin::Cork(*core, false);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // The request left once libcurl took body bytes, or (no body) once it reached the transfer.
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  const bool requestSent = source.pos > 0 || (source.size == 0 && pretransfer > 0);
  // Nothing of this exchange may point into this frame once it returns.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);

  if (code != CURLE_OK) {
    body_.clear();
    replyLines_.clear();
    std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
    throw CInternetException(kwin::ErrorFromCurl(code), detail, 1, requestSent);
  }
  status_ = status;
  return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, std::string& value, LPDWORD index) const {
  if (!sent_ || replyLines_.empty()) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  if (infoLevel == HTTP_QUERY_STATUS_CODE) {
    value = std::to_string(status_);
    return TRUE;
  }
  if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
    value.clear();
    for (const std::string& line : replyLines_) value += line + "\r\n";
    return TRUE;
  }
  const char* name = infoLevel == HTTP_QUERY_SET_COOKIE       ? "Set-Cookie"
                     : infoLevel == HTTP_QUERY_LOCATION       ? "Location"
                     : infoLevel == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                                                              : nullptr;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD wanted = index ? *index : 0;
  DWORD seen = 0;
  for (size_t i = 1; i < replyLines_.size(); ++i) {
    const std::string& line = replyLines_[i];
    size_t colon = line.find(':');
    if (colon == std::string::npos || !kwin::IEquals(line.substr(0, colon), name)) continue;
    if (seen++ != wanted) continue;
    value = kwin::Trim(line.substr(colon + 1));
    if (index) ++*index;
    return TRUE;
  }
  SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
  return FALSE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& statusCode) const {
  if (!sent_ || status_ == 0) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return FALSE;
  }
  statusCode = static_cast<DWORD>(status_);
  return TRUE;
}

UINT CHttpFile::Read(void* buffer, UINT count) {
  if (closed_ || !buffer) return 0;
  size_t n = std::min<size_t>(count, body_.size() - readPos_);
  std::memcpy(buffer, body_.data() + readPos_, n);
  readPos_ += n;
  return static_cast<UINT>(n);
}

LPSTR CHttpFile::ReadString(LPSTR buffer, UINT maxChars) {
  if (closed_ || !buffer || maxChars < 2 || readPos_ >= body_.size()) return nullptr;
  size_t limit = std::min<size_t>(maxChars - 1, body_.size() - readPos_);
  size_t n = 0;
  while (n < limit) {
    char c = body_[readPos_ + n++];
    if (c == '\n') break;
  }
  std::memcpy(buffer, body_.data() + readPos_, n);
  buffer[n] = '\0';
  readPos_ += n;
  return buffer;
}

void CHttpFile::Close() {
  closed_ = true;
  body_.clear();
  body_.shrink_to_fit();
  readPos_ = 0;
}

// --- AfxParseURL ---

BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, std::string& server, std::string& object,
                 INTERNET_PORT& port) {
  if (!url) return FALSE;
  std::string text = url;
  if (kwin::HasControl(text) || text.find(' ') != std::string::npos) return FALSE;
  size_t sep = text.find("://");
  if (sep == std::string::npos) return FALSE;
  std::string scheme = text.substr(0, sep);
  DWORD service;
  INTERNET_PORT defaultPort;
  if (kwin::IEquals(scheme, "http")) {
    service = AFX_INET_SERVICE_HTTP;
    defaultPort = INTERNET_DEFAULT_HTTP_PORT;
  } else if (kwin::IEquals(scheme, "https")) {
    service = AFX_INET_SERVICE_HTTPS;
    defaultPort = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return FALSE;
  }
  std::string rest = text.substr(sep + 3);
  size_t pathStart = rest.find_first_of("/?");
  std::string authority = rest.substr(0, pathStart);
  std::string path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
  if (path[0] == '?') path.insert(0, "/");
  if (authority.find('@') != std::string::npos) return FALSE;

  std::string host;
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return FALSE;
    host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return FALSE;
      portText = after.substr(1);
      if (portText.empty()) return FALSE;
    }
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return FALSE;
    }
    if (host.find_first_of("[]") != std::string::npos) return FALSE;
  }
  if (host.empty()) return FALSE;
  INTERNET_PORT number = defaultPort;
  if (!portText.empty()) {
    if (portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return FALSE;
    unsigned long value = std::strtoul(portText.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return FALSE;
    number = static_cast<INTERNET_PORT>(value);
  }
  serviceType = service;
  server = host;
  object = path;
  port = number;
  return TRUE;
}
