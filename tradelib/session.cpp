#include "tradelib/session.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include "client/foundation/packed_time.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/files.h"
#include "tradelib/result_pool.h"
#include "tradelib/user_files.h"
#include "tradelib/worker.h"

namespace orvo {

const char kUnsupportedText[] = "暂不支持此功能。";
const char kUnrecognisedText[] = "服务器返回的结果无法识别";
const char kOrderUnknownText[] =
    "委托已发出，但未收到服务器的确认，委托状态未知；请查询委托，切勿重复下单。";
const char kOrderUnmatchedText[] =
    "委托已被服务器接受，但未能在委托列表中找到，委托号未知；请查询委托，切勿重复下单。";

namespace {

struct LibraryObjects {
  LibrarySettings settings;
  SessionState session;
  CRITICAL_SECTION exchangeLock;
  HANDLE requestIdle;
  HANDLE request;
  HANDLE pollStop;
  std::string cookieReceiver;
  LibraryObjects() {
    InitializeCriticalSectionAndSpinCount(&exchangeLock, 4000);
    requestIdle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    request = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pollStop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
};

LibraryObjects& Objects() {
  static LibraryObjects* objects = new LibraryObjects();  // alive until unload, never torn down
  return *objects;
}

std::atomic<testing::ExchangeFunction> g_exchange{nullptr};
std::atomic<bool> g_stopping{false};
thread_local bool t_sessionThread = false;
thread_local Delivery t_delivery = Delivery::kAnswered;
thread_local std::string t_transportText;
thread_local bool t_deliverySet = false;

// Copies at most size - 1 bytes and terminates.
void CopyCut(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(out, text, n);
  out[n] = '\0';
}

bool TagText(const std::string& reply, const char* tag, char* out, size_t size) {
  if (size) out[0] = '\0';
  return ReplyTagText(reply, tag, out, size);
}

std::string ServerKey(int entry, const char* suffix) {
  return "s" + std::to_string(entry) + suffix;
}

// "..\CFG\Consign.ini" [qent] s<N><suffix>.
std::string ServerValue(int entry, const char* suffix) {
  char buffer[256] = {};
  GetPrivateProfileStringA("qent", ServerKey(entry, suffix).c_str(), "", buffer, sizeof buffer,
                           "..\\CFG\\Consign.ini");
  return buffer;
}

int ServerGroup(int entry) {
  return static_cast<int>(GetPrivateProfileIntA("qent", ServerKey(entry, "t").c_str(), 0,
                                                "..\\CFG\\Consign.ini"));
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Writes the login information file, owner-only.
bool WriteOwnerOnlyFile(const char* path, const std::string& text) {
  HANDLE file = CreateOwnerOnlyFile(path, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
                  written == text.size();
  CloseHandle(file);
  return ok;
}

// The library made the process non-dumpable when it was loaded; a host that made it dumpable
// again since loses that at the login, which puts the password in memory.
void ExcludeProcessFromCoreDumps() { kwin::KeepMemoryOutOfCoreDumps(); }

void ClearSessionVariables(SessionState& s) {
  memset(s.userId, 0, sizeof s.userId);
  memset(s.password, 0, sizeof s.password);
  memset(s.tradeDate, 0, sizeof s.tradeDate);
  memset(s.customerName, 0, sizeof s.customerName);
  {
    std::lock_guard<std::mutex> guard(MarketTableLock());
    memset(s.markets, 0, sizeof s.markets);
  }
  memset(&s.slot, 0, sizeof s.slot);
  s.reportedTrades.clear();
  s.window = nullptr;
  s.message = 0;
}

void ResetEvents() {
  ResetEvent(RequestIdleEvent());
  ResetEvent(RequestEvent());
  ResetEvent(PollStopEvent());
}

// userlogin; keeps the cookie text and the session id. True for a positive session id.
bool SendUserLogin(const char* user, const char* password, std::string* reply) {
  SessionState& s = Session();
  *reply = RequestUserLogin(user, password);
  CopyCut(s.cookie, sizeof s.cookie, CookieReceiver().c_str());
  long code = 0;
  if (!ReplyReturnCode(*reply, &code) || code <= 0) return false;
  return TagText(*reply, "<RETCODE>", s.sessionId, sizeof s.sessionId);
}

}  // namespace

// The settings file is read at the first use, not while the library is being loaded: a read
// then runs under the loader's lock and waits for the profile lock, which another thread may
// hold while its own first text conversion waits for the loader (iconv loads its tables).
static std::once_flag& SettingsRead() {
  static std::once_flag read;
  return read;
}

static void ReadSettingsFile(const char* path) {
  LibrarySettings& f = Objects().settings;
  f.processCloseDay = GetPrivateProfileIntA("UI", "ProcessCloseDay", 1, path) == 1;
  f.writeHttpLog = GetPrivateProfileIntA("UI", "WriteLogFIle", 0, path) == 1;
  f.writeTradeLog = GetPrivateProfileIntA("UI", "WriteDebugLog", 0, path) == 1;
}

LibrarySettings& Settings() {
  std::call_once(SettingsRead(), [] { ReadSettingsFile("..\\cfg\\consign.ini"); });
  return Objects().settings;
}
std::mutex& MarketTableLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}
SessionState& Session() { return Objects().session; }
CRITICAL_SECTION* HttpExchangeLock() { return &Objects().exchangeLock; }
HANDLE RequestIdleEvent() { return Objects().requestIdle; }
HANDLE RequestEvent() { return Objects().request; }
HANDLE PollStopEvent() { return Objects().pollStop; }
std::string& CookieReceiver() { return Objects().cookieReceiver; }

void LoadLibrarySettings(const char* path) {
  std::call_once(SettingsRead(), [] {});  // a file read by hand is not replaced at the first use
  ReadSettingsFile(path);
}

void* AllocResultBlock() {
  BlockPool* pool = Session().pool;
  return pool ? pool->Alloc() : nullptr;
}

void FreeResultBlock(void* block) { BlockPool::Free(block); }

bool PostResult(int kind, bool failed, LPARAM lParam) {
  const SessionState& s = Session();
  if (!s.window || !s.message) return false;
  const WPARAM wParam = static_cast<WPARAM>(kind & 0xFFFF) | (failed ? TRD_FAILED : 0);
  return PostMessageA(s.window, s.message, wParam, lParam) != FALSE;
}

bool PostRecord(int kind, const void* record, size_t size) {
  void* block = AllocResultBlock();
  if (!block) return false;
  memcpy(block, record, size < kResultBlockSize ? size : kResultBlockSize);
  if (PostResult(kind, false, reinterpret_cast<LPARAM>(block))) return true;
  FreeResultBlock(block);
  return false;
}

void PostFailureText(int kind, const char* text) {
  void* block = AllocResultBlock();
  if (block) CopyCut(static_cast<char*>(block), kResultBlockSize, text);
  if (!PostResult(kind, true, reinterpret_cast<LPARAM>(block))) FreeResultBlock(block);
}

void SignalRequestIdle() { SetEvent(RequestIdleEvent()); }

Delivery LastDelivery() { return t_delivery; }
std::string LastTransportText() { return t_transportText; }
void SetLastDelivery(Delivery delivery, std::string text) {
  t_delivery = delivery;
  t_transportText = std::move(text);
  t_deliverySet = true;
}

bool SessionStopping() { return g_stopping.load(); }
void SetSessionStopping(bool on) { g_stopping = on; }
void EnterSessionThread() { t_sessionThread = true; }

std::string PostRequestText(const char* requestText) {
  t_deliverySet = false;
  if (t_sessionThread && g_stopping.load()) {
    CookieReceiver().clear();
    SetLastDelivery(Delivery::kNotSent, "交易已退出，请求未发出。");
    return std::string();
  }
  if (testing::ExchangeFunction exchange = g_exchange.load()) {
    // The test exchange stands where the wire is: the log sees both texts as it would there.
    WriteHttpLog(requestText);
    std::string cookie;
    std::string reply = exchange(requestText, &cookie);
    WriteHttpLog(reply);
    CookieReceiver() = cookie;
    if (!t_deliverySet) {
      if (reply.empty())
        SetLastDelivery(Delivery::kUnknown, "请求已发出，但未收到服务器的应答。");
      else
        SetLastDelivery(Delivery::kAnswered);
    }
    return reply;
  }
  std::string reply = HttpPostXml(requestText);
  if (!t_deliverySet) SetLastDelivery(Delivery::kAnswered);
  return reply;
}

namespace testing {
void SetExchange(ExchangeFunction exchange) { g_exchange = exchange; }
void SetDelivery(Delivery delivery) {
  SetLastDelivery(delivery, delivery == Delivery::kNotSent ? "无法连接交易服务器，请求未发出。"
                            : delivery == Delivery::kUnknown
                                ? "请求已发出，但未收到服务器的应答。"
                                : "");
}
}  // namespace testing

const char* LastBackslash(const char* path) {
  if (!path) return nullptr;
  const char* last = nullptr;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    if (*p >= 0x81 && *p <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE) {
      ++p;  // a two-byte character: its trail byte may be 0x5C
      continue;
    }
    if (*p == '\\') last = reinterpret_cast<const char*>(p);
  }
  return last;
}

bool IsSafeUserId(const char* user) {
  if (!user || !*user || user[0] == '.' || strstr(user, "..")) return false;
  for (const char* p = user; *p; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void ComputeTradeDate(const char* cuD, int day, const SYSTEMTIME& localDate, char out[9]) {
  int year = localDate.wYear, month = localDate.wMonth, dom = localDate.wDay;
  if (cuD && strlen(cuD) >= 10) {
    year = atoi(std::string(cuD, 4).c_str());
    month = atoi(std::string(cuD + 5, 2).c_str());
    dom = atoi(std::string(cuD + 8, 2).c_str());
  }
  // Larger days are never reached; a date the calendar does not know is not stepped either.
  if (day >= 1 && day <= 31 && year >= 1 && year <= 4095 && month >= 1 && month <= 12 &&
      dom >= 1 && dom <= 31) {
    CTime64 date(year, month, dom);
    // At most one month and a bit of steps reach any day 1..31 that exists.
    for (int i = 0; i < 62 && date.Day() != day; ++i) date.NextDay();
    if (date.Day() == day) {
      year = date.Year();
      month = date.Month();
      dom = date.Day();
    }
  }
  char text[32];
  snprintf(text, sizeof text, "%04d%02d%02d", year % 10000, month % 100, dom % 100);
  CopyCut(out, 9, text);
}

int32_t LoginToServer(HWND window, UINT message, int index, const char* user,
                      const char* password, const char* iniPath, char* errorText,
                      size_t errorSize) {
  SessionState& s = Session();
  WritePrivateProfileStringA("qent", "server", std::to_string(index).c_str(), iniPath);

  const char* slash = LastBackslash(iniPath);
  const std::string base = slash ? std::string(iniPath, slash + 1 - iniPath) : std::string();
  const std::string userFolder = slash ? base + user + "\\" : std::string(".\\") + user + "\\";
  CopyCut(s.baseFolder, sizeof s.baseFolder, base.c_str());
  CopyCut(s.userFolder, sizeof s.userFolder, userFolder.c_str());
  MakeDirectoryPath(s.userFolder);
  CopyTerminalFilesOnce(s.baseFolder, s.userFolder);

  const std::string address = ServerValue(index + 1, "a");
  if (address.empty()) return kLoginBadArguments;

  ResetEvents();
  ClearSessionVariables(s);
  s.window = window;
  s.message = message;
  CopyCut(s.userId, sizeof s.userId, user);
  // The session keeps the password for re-login for as long as the process lives.
  ExcludeProcessFromCoreDumps();
  CopyCut(s.password, sizeof s.password, password);

  auto* pool = new BlockPool(kResultBlockSize, 1024, 2, false);
  if (!pool->Usable()) {
    pool->Retire();
    FinalizeSession();
    return kLoginNoResources;
  }
  s.pool = pool;

  CopyCut(s.serverAddress, sizeof s.serverAddress, address.c_str());
  ConnectTradeServer(s.serverAddress);

  std::string loginReply;
  if (!SendUserLogin(s.userId, s.password, &loginReply)) {
    char text[256];
    if (!TagText(loginReply, "<MESSAGE>", text, sizeof text) || !*text)
      CopyCut(text, sizeof text, kUnrecognisedText);
    CopyCut(errorText, errorSize, text);
    FinalizeSession();
    return kLoginRefused;
  }

  const std::string firmReply =
      RequestFirmInfoLong(s.userId, s.sessionId);
  TagText(firmReply, "<FI>", s.firmId, sizeof s.firmId);

  auto* login = static_cast<TradeApiLogin*>(AllocResultBlock());
  if (!login) {
    FinalizeSession();
    return kLoginNoResources;
  }
  memset(login, 0, 32);
  const std::string infoPath = userFolder + s.userId + ".txt";
  CopyCut(login->loginInfoPath, sizeof login->loginInfoPath, infoPath.c_str());
  TagText(loginReply, "<NAME>", s.customerName, sizeof s.customerName);
  std::string info = std::string("\r\n 客户名称:     ") + s.customerName + "          客户号: " +
                     s.userId + "\r\n";
  char value[128];
  if (TagText(loginReply, "<LAST_IP>", value, sizeof value))
    info += std::string(" 上次登录地址: ") + value + "\r\n";
  if (TagText(loginReply, "<LAST_TIME>", value, sizeof value))
    info += std::string(" 上次登录时间: ") + value + "\r\n";
  WriteOwnerOnlyFile(login->loginInfoPath, info);
  login->state[0] = '0';
  login->state[1] = '1';
  if (TagText(loginReply, "<CHG_PWD>", value, sizeof value) && strcmp(value, "1") == 0)
    login->changePasswordFlag = '1';

  const std::string timeReply =
      RequestSysTimeQuery(s.userId, s.sessionId);
  char cuD[32], dayText[16];
  const bool hasDate = TagText(timeReply, "<CU_D>", cuD, sizeof cuD);
  const bool hasDay = TagText(timeReply, "<DAY>", dayText, sizeof dayText);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  ComputeTradeDate(hasDate ? cuD : nullptr, hasDay ? atoi(dayText) : 0, now, s.tradeDate);

  const std::string logBase = userFolder + "tradelog\\" + s.tradeDate;
  CopyCut(s.tradeLogPath, sizeof s.tradeLogPath, (logBase + "tradeodr.txt").c_str());
  CopyCut(s.tradeLogCipherPath, sizeof s.tradeLogCipherPath, (logBase + "tradeodr.dat").c_str());
  WriteTradeLog(loginReply.c_str(), true);
  WriteTradeLog(timeReply.c_str(), true);

  if (!StartSessionThreads()) {
    FreeResultBlock(login);
    FinalizeSession();
    MessageBoxA(window, "启动线程失败。  ", "登录失败", MB_TOPMOST | MB_ICONERROR);
    return kLoginNoResources;
  }
  s.open = true;
  SignalRequestIdle();
  if (!PostResult(TRD_LOGIN, false, reinterpret_cast<LPARAM>(login))) FreeResultBlock(login);
  return kLoginOk;
}

int32_t FinalizeSession() {
  SessionState& s = Session();
  StopSessionThreads();
  s.open = false;
  if (s.pool) {
    // Blocks still in the terminal's queue keep the pool alive until they come back.
    s.pool->Retire();
    s.pool = nullptr;
  }
  ResetEvents();
  ClearSessionVariables(s);
  s.tradeCount = 0;
  return 0;
}

}  // namespace orvo

using orvo::Session;

TRADEAPI int32_t GetServerCount() {
  int count = 0;
  while (!orvo::ServerValue(count + 1, "").empty()) ++count;
  return count;
}

TRADEAPI int32_t GetTradeServerName(int32_t index, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (index < 0) return 0;
  const std::string name = orvo::ServerValue(index + 1, "");
  orvo::CopyCut(out, static_cast<size_t>(size), name.c_str());
  return static_cast<int32_t>(strlen(out));
}

TRADEAPI int32_t TradeInitialize(HWND window, UINT message, int32_t server, const char* user,
                                 const char* password, const char*, const char* iniPath) {
  using namespace orvo;
  if (!window || message == 0 || !user || !*user || !password || !*password || !iniPath ||
      !IsSafeUserId(user))
    return kLoginBadArguments;
  if (Session().open) return kLoginBadArguments;

  const int count = GetServerCount();
  const int group = ServerGroup(server + 1);
  std::vector<int> members;
  for (int i = 0; i < count; ++i)
    if (ServerGroup(i + 1) == group) members.push_back(i);
  if (members.empty()) return kLoginBadArguments;

  srand(static_cast<unsigned>(time(nullptr)));
  const size_t start = static_cast<size_t>(rand()) % members.size();
  char errorText[256] = {};
  for (size_t k = 0; k < members.size(); ++k) {
    const int index = members[(start + k) % members.size()];
    PostMessageA(window, message,
                 static_cast<WPARAM>(TRD_CONNECTING) | (static_cast<WPARAM>(index & 0xFFFF) << 16),
                 0);
    PumpMessages();
    const int32_t result =
        LoginToServer(window, message, index, user, password, iniPath, errorText,
                      sizeof errorText);
    if (result != kLoginRefused) return result;
    if (strstr(errorText, "密码不正确")) break;
  }
  MessageBoxA(window, errorText, "登录交易失败", MB_TOPMOST | MB_ICONERROR);
  return kLoginRefused;
}

TRADEAPI int32_t TradeFinalize() { return orvo::FinalizeSession(); }

TRADEAPI int32_t CheckUserSendHttpReq(const char* user, const char* password, int32_t moduleId,
                                      int32_t, int32_t server) {
  using namespace orvo;
  if (!user || !password || server < 0) return 0;
  // An open session's worker and poller share the connection, the cookie and the session id.
  ExchangeGuard guard;
  SessionState& s = Session();
  if (s.open && strncmp(user, s.userId, sizeof s.userId) == 0) {
    // A second login of the session's own user would take its session over at the server: the
    // session's id answers for it.
    if (strncmp(password, s.password, sizeof s.password - 1) != 0) return 0;
    const std::string check = RequestCheckUser(user, user, s.sessionId, moduleId);
    return check.find("<RETCODE>0</RETCODE>") != std::string::npos ? 1 : 0;
  }
  TradeLink own;
  const bool aside = s.open;
  if (aside) SwapTradeLink(own);
  const std::string address = ServerValue(server + 1, "a");
  CopyCut(s.serverAddress, sizeof s.serverAddress, address.c_str());
  ConnectTradeServer(s.serverAddress);
  std::string reply;
  int32_t result = 0;
  if (SendUserLogin(user, password, &reply)) {
    const std::string check = RequestCheckUser(user, user, s.sessionId, moduleId);
    result = check.find("<RETCODE>0</RETCODE>") != std::string::npos ? 1 : 0;
  }
  if (aside) SwapTradeLink(own);
  return result;
}
