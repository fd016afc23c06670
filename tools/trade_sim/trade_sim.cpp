// The simulator's transport: a loopback listener, one thread per connection, HTTP/1.1 keep-alive
// POSTs with Content-Length, TLS with a certificate made at start, and the fault options.
#include "tools/trade_sim/trade_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/trade_sim/trade_sim_impl.h"

namespace trade_sim {
namespace {

constexpr size_t kMaxHeader = 16 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;

// One connection's byte stream, plain or TLS.
struct Stream {
  int fd;
  SSL* ssl = nullptr;
  long Read(char* buf, size_t n) {
    if (ssl) {
      int r = SSL_read(ssl, buf, static_cast<int>(n));
      return r > 0 ? r : -1;
    }
    for (;;) {
      ssize_t r = ::recv(fd, buf, n, 0);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 ? r : -1;
    }
  }
  bool Write(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      if (ssl) {
        int r = SSL_write(ssl, s.data() + off, static_cast<int>(s.size() - off));
        if (r <= 0) return false;
        off += static_cast<size_t>(r);
      } else {
        ssize_t r = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        off += static_cast<size_t>(r);
      }
    }
    return true;
  }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Status(int code, const char* reason, const std::string& extra = {}) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason +
         "\r\nContent-Length: 0\r\nConnection: close\r\n" + extra + "\r\n";
}

bool AddExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

bool TradeSim::Impl::MakeCertificate() {
  // A self-signed P-256 certificate for 127.0.0.1 and localhost; it is its own CA, so clients
  // verify the server by naming the certificate file as their CA file.
  std::string dir = options.certDir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/trade_sim_XXXXXX";
    if (!::mkdtemp(tmpl)) { error = "cannot create the certificate folder"; return false; }
    dir = tmpl;
    madeDir = dir;
  }
  certFile = dir + "/trade_sim_cert.pem";
  keyFile = dir + "/trade_sim_key.pem";
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(::time(nullptr) & 0x7FFFFFFF));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    ok = AddExt(cert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExt(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
         AddExt(cert, NID_ext_key_usage, "serverAuth") &&
         AddExt(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* f = std::fopen(certFile.c_str(), "w");
    ok = f && PEM_write_X509(f, cert) == 1;
    if (f) std::fclose(f);
    mode_t old = ::umask(077);
    FILE* k = std::fopen(keyFile.c_str(), "w");
    ::umask(old);
    ok = ok && k && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (k) std::fclose(k);
  }
  if (ok) {
    ssl = SSL_CTX_new(TLS_server_method());
    ok = ssl && SSL_CTX_use_certificate(ssl, cert) == 1 && SSL_CTX_use_PrivateKey(ssl, key) == 1;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) error = "cannot make the test certificate";
  return ok;
}

Fault TradeSim::Impl::TakeFault(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (!it->request.empty() && it->request != name) continue;
    if (it->kind == FaultKind::RefuseLogin && name != "userlogin") continue;
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return f;
  }
  return {};
}

void TradeSim::Impl::WaitStall() {
  std::unique_lock<std::mutex> lock(mu);
  uint64_t gen = stallGeneration;
  stallCv.wait(lock, [&] { return stopping || stallGeneration != gen; });
}

void TradeSim::Impl::AcceptLoop() {
  for (;;) {
    int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(connMu);
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) { it->thread.join(); it = connections.erase(it); } else { ++it; }
    }
    connections.emplace_back();
    Connection* c = &connections.back();
    c->fd = fd;
    c->thread = std::thread([this, c] { Serve(c); });
  }
}

void TradeSim::Impl::Serve(Connection* c) {
  Stream s{c->fd};
  bool ok = true;
  if (ssl) {
    s.ssl = SSL_new(ssl);
    ok = s.ssl && SSL_set_fd(s.ssl, c->fd) == 1 && SSL_accept(s.ssl) == 1;
  }
  std::string buf;
  char chunk[8192];
  while (ok) {
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > kMaxHeader) { s.Write(Status(431, "Request Header Fields Too Large")); ok = false; break; }
      long n = s.Read(chunk, sizeof chunk);
      if (n <= 0) { ok = false; break; }
      buf.append(chunk, static_cast<size_t>(n));
    }
    if (!ok) break;
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::string method, target, version;
    {
      size_t a = requestLine.find(' '), b = requestLine.rfind(' ');
      if (a == std::string::npos || b == a) { s.Write(Status(400, "Bad Request")); break; }
      method = requestLine.substr(0, a);
      target = requestLine.substr(a + 1, b - a - 1);
      version = requestLine.substr(b + 1);
    }
    std::map<std::string, std::string> headers;
    for (size_t p = lineEnd; p != std::string::npos && p < head.size();) {
      size_t q = head.find("\r\n", p + 2);
      std::string line = head.substr(p + 2, q == std::string::npos ? std::string::npos : q - p - 2);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string v = line.substr(colon + 1);
        size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t");
        v = b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
        std::string& slot = headers[Lower(line.substr(0, colon))];
        slot = slot.empty() ? v : slot + "; " + v;
      }
      p = q;
    }
    bool keepAlive = version == "HTTP/1.1" ? Lower(headers["connection"]) != "close"
                                            : Lower(headers["connection"]) == "keep-alive";
    if (method != "POST") { s.Write(Status(405, "Method Not Allowed", "Allow: POST\r\n")); break; }
    if (headers.count("transfer-encoding") || !headers.count("content-length")) {
      s.Write(Status(411, "Length Required"));
      break;
    }
    char* numEnd = nullptr;
    unsigned long long length = std::strtoull(headers["content-length"].c_str(), &numEnd, 10);
    if (*numEnd != '\0' || length > kMaxBody) { s.Write(Status(413, "Payload Too Large")); break; }
    if (Lower(headers["expect"]) == "100-continue" && !s.Write("HTTP/1.1 100 Continue\r\n\r\n")) break;
    while (buf.size() < length) {
      long n = s.Read(chunk, sizeof chunk);
      if (n <= 0) { ok = false; break; }
      buf.append(chunk, static_cast<size_t>(n));
    }
    if (!ok) break;
    std::string body = buf.substr(0, length);
    buf.erase(0, length);

    std::string name = ReqName(body);
    {
      std::lock_guard<std::mutex> lock(mu);
      requests.push_back({name, target, headers["cookie"], body});
      if (options.onRequest) options.onRequest(requests.back());
    }
    Fault fault = TakeFault(name);
    if (fault.kind == FaultKind::DropBefore) break;
    if (fault.kind == FaultKind::StallBefore) WaitStall();
    std::string reply, setCookie;
    if (fault.kind == FaultKind::ErrorCode || fault.kind == FaultKind::RefuseLogin)
      reply = ErrorReply(body, fault.retcode, fault.message);
    else
      reply = Answer(body, headers["cookie"], setCookie);
    if (fault.kind == FaultKind::DropAfter) break;
    if (fault.kind == FaultKind::NoRetcode) reply = StripRetcode(reply);
    if (fault.kind == FaultKind::StallAfter) WaitStall();
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) break;
    }
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=GB2312\r\nContent-Length: " +
                      std::to_string(reply.size()) + "\r\n";
    if (!setCookie.empty()) out += "Set-Cookie: " + setCookie + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!s.Write(out + reply) || !keepAlive) break;
  }
  if (s.ssl) SSL_free(s.ssl);
  {
    std::lock_guard<std::mutex> lock(connMu);
    ::close(c->fd);
    c->fd = -1;
  }
  c->done = true;
}

TradeSim::TradeSim(SimOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TradeSim::~TradeSim() {
  Stop();
  if (impl_->ssl) SSL_CTX_free(impl_->ssl);
  if (!impl_->madeDir.empty()) {
    ::unlink(impl_->certFile.c_str());
    ::unlink(impl_->keyFile.c_str());
    ::rmdir(impl_->madeDir.c_str());
  }
}

bool TradeSim::Start() {
  Impl& m = *impl_;
  if (m.running) return true;
  if (m.options.https && !m.ssl && !m.MakeCertificate()) return false;
  // TLS writes go through write(2): a peer that hung up must cost an error, not the process.
  struct sigaction old {};
  if (m.options.https && ::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
    std::signal(SIGPIPE, SIG_IGN);
  m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(m.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(m.options.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (m.listenFd < 0 || ::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m.listenFd, 64) != 0 ||
      ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    m.error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    if (m.listenFd >= 0) ::close(m.listenFd);
    m.listenFd = -1;
    return false;
  }
  m.port = ntohs(addr.sin_port);
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.stopping = false;
  }
  m.running = true;
  m.acceptThread = std::thread([&m] { m.AcceptLoop(); });
  return true;
}

void TradeSim::Stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.stopping = true;
  }
  m.stallCv.notify_all();
  ::shutdown(m.listenFd, SHUT_RDWR);
  m.acceptThread.join();
  ::close(m.listenFd);
  m.listenFd = -1;
  {
    std::lock_guard<std::mutex> lock(m.connMu);
    for (auto& c : m.connections)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  for (auto& c : m.connections) c.thread.join();
  m.connections.clear();
  m.running = false;
}

uint16_t TradeSim::Port() const { return impl_->port; }
std::string TradeSim::Url() const {
  return std::string(impl_->options.https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(impl_->port) + "/";
}
std::string TradeSim::CertFile() const { return impl_->certFile; }
std::string TradeSim::ErrorText() const { return impl_->error; }

void TradeSim::AddAccount(const SimAccount& a) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->AddAccount(a);
}
void TradeSim::AddContract(const SimContract& c) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->AddContract(c);
}
void TradeSim::SetPrice(const std::string& code, double price, int maxFill) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->prices[code] = price;
  impl_->Match(code, maxFill);
}
void TradeSim::SetClock(const std::string& date, const std::string& time, int tradingDay) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->clockDate = date;
  impl_->clockTime = time;
  impl_->clockSet = true;
  impl_->tradingDay = tradingDay;
}
void TradeSim::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.push_back(fault);
}
void TradeSim::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
}
void TradeSim::ReleaseStall() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    ++impl_->stallGeneration;
  }
  impl_->stallCv.notify_all();
}
void TradeSim::TakeOver(const std::string& user) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->accounts.find(user);
  if (it != impl_->accounts.end()) it->second.takenOver = true;
}
void TradeSim::RequireCookie(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->requireCookie = on;
}

std::vector<SimOrder> TradeSim::Orders(const std::string& user) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<SimOrder> out;
  for (const auto& o : impl_->orders)
    if (user.empty() || o.user == user) out.push_back(o);
  return out;
}
std::vector<SimTrade> TradeSim::Trades(const std::string& user) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<SimTrade> out;
  for (const auto& t : impl_->trades)
    if (user.empty() || t.user == user) out.push_back(t);
  return out;
}
std::vector<SimRequest> TradeSim::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}
std::string TradeSim::Password(const std::string& user) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->accounts.find(user);
  return it == impl_->accounts.end() ? std::string() : it->second.account.password;
}
std::string TradeSim::SessionId(const std::string& user) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->accounts.find(user);
  return it == impl_->accounts.end() ? std::string() : it->second.sessionId;
}
std::string TradeSim::SessionCookie(const std::string& user) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->accounts.find(user);
  return it == impl_->accounts.end() ? std::string() : it->second.cookie;
}
std::string TradeSim::Answer(const std::string& body, const std::string& cookie,
                             std::string& setCookie) {
  return impl_->Answer(body, cookie, setCookie);
}

std::vector<std::pair<std::string, double>> ParsePriceLines(const std::string& text) {
  std::vector<std::pair<std::string, double>> prices;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    char code[64] = {}, rest[8] = {};
    double price = 0;
    if (std::sscanf(line.c_str(), "%63s %lf %7s", code, &price, rest) == 2 && price > 0)
      prices.emplace_back(code, price);
  }
  return prices;
}

}  // namespace trade_sim
