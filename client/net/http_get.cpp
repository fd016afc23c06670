#include "client/net/http_get.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

namespace {

constexpr int kBufferSize = 4096;
constexpr char kServerIni[] = ".\\server.ini";
constexpr char kNewsList[] = "..\\CFG\\webnews.ini";
constexpr char kSettingIni[] = "..\\cfg\\Setting.ini";

std::atomic<int> g_directPort{80};
std::atomic<unsigned> g_transferCount{0};

// "name" or "name:port" (port 1 to 65535); port 0 when none is named. False for a bad port.
bool SplitHostPort(const std::string& text, std::string* name, int* port) {
  const size_t colon = text.rfind(':');
  *port = 0;
  if (colon == std::string::npos || text.find(':') != colon) {
    *name = text;  // no port, or an IPv6 text left as it is
    return true;
  }
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::atoi(digits.c_str());
  *name = text.substr(0, colon);
  return *port >= 1 && *port <= 65535 && !name->empty();
}

const char kProxyRequest[] =
    "GET http://%s/%s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; "
    "Windows NT 5.0)\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nProxy-Connection: "
    "Keep-Alive\r\n\r\n";
const char kDirectRequest[] =
    "GET /%s HTTP/1.0\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 "
    "(compatible; MSIE 6.0; Windows NT 5.0)\r\nHost: %s\r\nConnection: Keep-Alive\r\n\r\n";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsLoopback(const char* host) {
  const std::string h = Lower(host ? host : "");
  if (h == "localhost" || h == "::1" || h == "[::1]" || h.rfind("localhost.", 0) == 0) return true;
  const ULONG a = inet_addr(h.c_str());
  return a != INADDR_NONE && (ntohl(a) >> 24) == 127;
}

// A dotted address as is; otherwise up to 3 look-ups, 500 ms apart.
bool Resolve(const char* host, ULONG* address) {
  const ULONG dotted = inet_addr(host);
  if (dotted != INADDR_NONE) {
    *address = dotted;
    return true;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(500);
    hostent* found = gethostbyname(host);
    if (found && found->h_length == 4 && found->h_addr_list[0]) {
      std::memcpy(address, found->h_addr_list[0], 4);
      return true;
    }
  }
  return false;
}

// Case-insensitive search within the first n bytes.
const char* FindNoCase(const char* text, int n, const char* what) {
  const int m = static_cast<int>(std::strlen(what));
  for (int i = 0; i + m <= n; ++i) {
    int j = 0;
    while (j < m && std::tolower(static_cast<unsigned char>(text[i + j])) ==
                        std::tolower(static_cast<unsigned char>(what[j])))
      ++j;
    if (j == m) return text + i;
  }
  return nullptr;
}

// The transfer's own body file, created exclusively in the private temp folder, and deleted
// with this object.
class BodyFile {
 public:
  bool Create() {
    const std::string folder = kwin::PrivateTempFolder();
    if (folder.empty()) return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char name[96];
      std::snprintf(name, sizeof name, "http_%d_%u_%u.tmp", static_cast<int>(::getpid()),
                    g_transferCount.fetch_add(1), static_cast<unsigned>(std::rand()));
      path_ = folder + name;
      handle_ = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return true;
    }
    path_.clear();
    return false;
  }
  bool Write(const char* data, int n) {
    DWORD written = 0;
    return n == 0 || (WriteFile(handle_, data, n, &written, nullptr) && written == DWORD(n));
  }
  void CloseHandleOnly() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  ~BodyFile() {
    CloseHandleOnly();
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct Socket {
  SOCKET s = INVALID_SOCKET;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

bool SendAll(SOCKET s, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const int n = send(s, text.data() + at, static_cast<int>(text.size() - at), 0);
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

// A list entry's host: lower case, without "http://" and anything from the first "/" on.
std::string EntryHost(const std::string& entry) {
  std::string h = Lower(entry);
  if (h.rfind("http://", 0) == 0) h.erase(0, 7);
  const size_t slash = h.find('/');
  if (slash != std::string::npos) h.resize(slash);
  return h;
}

std::vector<std::string> GroupEntries(int group) {
  std::vector<std::string> out;
  char section[16];
  std::snprintf(section, sizeof section, "Group%i", group);
  for (int i = 1;; ++i) {
    char key[16];
    char value[256];
    std::snprintf(key, sizeof key, "s%i", i);
    if (GetPrivateProfileStringA(section, key, "", value, sizeof value, kNewsList) == 0) break;
    out.push_back(value);
  }
  return out;
}

// Tries the group's entries from a random start, wrapping; true once one answered.
bool TryGroup(int group) {
  const std::vector<std::string> entries = GroupEntries(group);
  if (entries.empty()) return false;
  const size_t start = static_cast<size_t>(std::rand()) % entries.size();
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string host = EntryHost(entries[(start + k) % entries.size()]);
    if (host.empty()) continue;
    if (HttpGetFile(host.c_str(), "webnews.html", kNewsList, 10000, true)) {
      WritePrivateProfileStringA("News", "URL", host.c_str(), kSettingIni);
      return true;
    }
  }
  return false;
}

// An address and its port: entries of a server list may name one ("a.b.c.d:port").
struct Endpoint {
  ULONG address;
  int port;
  bool operator==(const Endpoint& o) const { return address == o.address && port == o.port; }
};
bool DottedEndpoint(const std::string& text, Endpoint* out) {
  std::string name;
  int port = 0;
  if (!SplitHostPort(text, &name, &port)) return false;
  // Four parts exactly: one more part must not parse.
  const ULONG a = inet_addr(name.c_str());
  const std::string longer = name + ".1";
  if (a == INADDR_NONE || inet_addr(longer.c_str()) != INADDR_NONE) return false;
  *out = {a, port ? port : 80};
  return true;
}

DWORD WINAPI ProbeEntry(LPVOID) { return WebNewsProbeThread(nullptr); }

}  // namespace

bool HttpProxyFor(const char* host, std::string* proxyHost, int* proxyPort) {
  if (IsLoopback(host)) return false;
  const char* value = std::getenv("http_proxy");
  if (!value || !*value) value = std::getenv("HTTP_PROXY");
  if (!value || !*value) return false;
  std::string v = value;
  const size_t scheme = v.find("://");
  if (scheme != std::string::npos) v.erase(0, scheme + 3);
  const size_t slash = v.find('/');
  if (slash != std::string::npos) v.resize(slash);
  const size_t at = v.rfind('@');
  if (at != std::string::npos) v.erase(0, at + 1);  // credentials are not sent
  const size_t colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const int port = std::atoi(v.c_str() + colon + 1);
  if (port <= 0 || port > 65535) return false;
  *proxyHost = v.substr(0, colon);
  *proxyPort = port;
  return true;
}

bool HttpGetFile(const char* hostAndPort, const char* path, const char* destination, int timeoutMs,
                 bool check) {
  if (!hostAndPort || !*hostAndPort || !path || !destination) return false;
  // "name:port" names a port of its own; the Host field keeps the whole text.
  std::string name;
  int port = 0;
  if (!SplitHostPort(hostAndPort, &name, &port)) return false;
  const char* host = hostAndPort;
  std::string proxyHost;
  int proxyPort = 0;
  const bool proxy = HttpProxyFor(name.c_str(), &proxyHost, &proxyPort);

  Socket sock;
  sock.s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock.s == INVALID_SOCKET) return false;
  const DWORD ms = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
  setsockopt(sock.s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(sock.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);

  sockaddr_in target;
  std::memset(&target, 0, sizeof target);
  target.sin_family = AF_INET;
  ULONG address = 0;
  if (!Resolve(proxy ? proxyHost.c_str() : name.c_str(), &address)) return false;
  target.sin_addr.s_addr = address;
  target.sin_port = htons(static_cast<USHORT>(proxy ? proxyPort : port ? port : g_directPort.load()));
  if (connect(sock.s, reinterpret_cast<sockaddr*>(&target), sizeof target) == SOCKET_ERROR)
    return false;

  std::vector<char> request(std::strlen(kProxyRequest) + 2 * std::strlen(host) +
                            std::strlen(path) + 16);
  if (proxy) {
    std::snprintf(request.data(), request.size(), kProxyRequest, host, path, host);
  } else {
    std::snprintf(request.data(), request.size(), kDirectRequest, path, host);
  }
  if (!SendAll(sock.s, request.data())) return false;

  BodyFile file;
  if (!file.Create()) return false;

  char buffer[kBufferSize];
  int held = 0;
  // Header: collected until the blank line, which must arrive within the buffer.
  const char* bodyStart = nullptr;
  while (!bodyStart) {
    if (held >= kBufferSize - 1) return false;
    const int n = recv(sock.s, buffer + held, kBufferSize - 1 - held, 0);
    if (n <= 0) return false;
    held += n;
    buffer[held] = '\0';
    const char* end = std::strstr(buffer, "\r\n\r\n");
    if (end) bodyStart = end + 4;
  }
  const int headerLength = static_cast<int>(bodyStart - buffer);
  // Only the status line says whether the page came: a header field may carry the same text.
  const char* lineEnd = std::strstr(buffer, "\r\n");
  if (!FindNoCase(buffer, static_cast<int>(lineEnd - buffer), " 200 OK")) return false;
  const char* lengthField = FindNoCase(buffer, headerLength, "Content-Length: ");
  if (!lengthField) return false;  // without a length a cut-off body cannot be told
  char* digitsEnd = nullptr;
  const long long announced = std::strtoll(lengthField + 16, &digitsEnd, 10);
  if (digitsEnd == lengthField + 16 || announced < 0) return false;

  long long remaining = announced;
  int pending = held - headerLength;
  const char* piece = bodyStart;
  for (;;) {
    const int take = static_cast<int>(std::min<long long>(pending, remaining));
    if (!file.Write(piece, take)) return false;
    remaining -= take;
    if (remaining == 0) break;
    const int n = recv(sock.s, buffer, kBufferSize - 1, 0);
    if (n <= 0) return false;  // closed or failed before the announced length
    piece = buffer;
    pending = n;
  }
  file.CloseHandleOnly();
  if (check && !CheckNewsServerList(file.path().c_str(), host)) return false;
  return CopyFileA(file.path().c_str(), destination, FALSE) != FALSE;
}

bool CheckNewsServerList(const char* file, const char* host) {
  HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(h, nullptr);
  std::string text;
  if (size != INVALID_FILE_SIZE && size > 9) {
    text.resize(size);
    DWORD got = 0;
    if (!ReadFile(h, text.data(), size, &got, nullptr)) got = 0;
    text.resize(got);
  }
  CloseHandle(h);
  if (text.size() <= 9) return false;

  std::vector<Endpoint> addresses;
  for (int group = 1; group <= 2; ++group) {
    char header[16];
    char section[16];
    std::snprintf(header, sizeof header, "[Group%d]", group);
    std::snprintf(section, sizeof section, "Group%d", group);
    if (text.find(header) == std::string::npos) continue;
    for (int i = 1;; ++i) {
      char key[16];
      char value[256];
      std::snprintf(key, sizeof key, "s%d", i);
      if (GetPrivateProfileStringA(section, key, "", value, sizeof value, file) == 0) {
        if (i == 1) return false;
        break;
      }
      Endpoint e;
      if (!DottedEndpoint(value, &e)) return false;
      addresses.push_back(e);
    }
  }
  Endpoint wanted;
  return DottedEndpoint(host ? host : "", &wanted) &&
         std::find(addresses.begin(), addresses.end(), wanted) != addresses.end();
}

unsigned WebNewsProbeThread(void*) {
  WritePrivateProfileStringA("News", "URL", "", kSettingIni);
  const int last = static_cast<int>(GetPrivateProfileIntA("RIGHT", "lastindex", 0, kServerIni));
  char key[32];
  std::snprintf(key, sizeof key, "Network%i", last);
  const int group = static_cast<int>(GetPrivateProfileIntA("RIGHT", key, 1, kServerIni));
  if (GroupEntries(group).empty()) return 0;
  std::srand(GetTickCount());
  if (TryGroup(group)) return 0;
  std::srand(GetTickCount() + 1);
  TryGroup(group == 1 ? 2 : 1);
  return 0;
}

void StartWebNewsProbe() {
  HANDLE thread = CreateThread(nullptr, 0, &ProbeEntry, nullptr, 0, nullptr);
  if (thread) CloseHandle(thread);
}

namespace korlan::testing {
void SetHttpDirectPort(int port) { g_directPort = port > 0 ? port : 80; }
}  // namespace korlan::testing
