/*
 * Measures servers in parallel and gathers the results in a session. Start gives each loaded entry
 * a thread, the thread runs SpeedTest on its own client, and the delay comes back as a
 * UM_SPEED_TEST message for OnResult. The session's fields are therefore touched without locks on
 * the window's thread. The count of outstanding results outlives Stop, because messages already
 * posted still arrive afterwards.
 */
#include "client/net/server_speed.h"

#include <cstdio>
#include <cstring>

#include "client/net/normal_clnt.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

namespace {

constexpr char kServerIni[] = ".\\Server.ini";
constexpr int kFailedDelay = 2000;

const char kTextSocketFailed[] = "网络初始化失败。";
const char kTextConnectFailed[] = "服务器连接失败。";

// Joins the two halves of a FILETIME into one count of 100 ns units.
int64_t FileTime100ns(const SYSTEMTIME& t) {
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  return (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

}  // namespace

// Returns the mean delay in milliseconds, or -1 when connecting or any probe fails. Another thread
// may close the socket meanwhile, which ends the test early.
int TNormalClnt::SpeedTest(const char* host, int port) {
  if (!Create()) {
    std::snprintf(errorText, sizeof errorText, "%s", kTextSocketFailed);
    Close();
    return -1;
  }
  // A server that accepts and then stays silent fails the probe instead of holding the thread.
  SetBlockingTimeouts(true);
  const int interval = static_cast<int>(GetPrivateProfileIntA("SpeedTest", "TestInterval", 1000,
                                                              kServerIni));
  if (Connect(host, port) != kConnectOk) {
    std::snprintf(errorText, sizeof errorText, "%s", kTextConnectFailed);
    Close();
    return -1;
  }
  const int n = static_cast<int>(GetPrivateProfileIntA("SpeedTest", "SpeedTestCount", 5,
                                                       kServerIni));
  int64_t sum = 0;
  int done = 0;
  for (; done < n; ++done) {
    RequestItem probe{};
    probe.kind = kReqClockProbe;
    if (SendRequest(probe) <= 0) break;
    if (!ReadFrameHead() || ReadFrameBody() < 0) break;
    if (head.command != 'z' || bodyLength < 32) break;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    SYSTEMTIME sent{};
    std::memcpy(&sent, body, sizeof sent);
    const uint32_t local = static_cast<uint32_t>(FileTime100ns(now));
    const uint32_t remote = static_cast<uint32_t>(FileTime100ns(sent));
    // Only the low 32 bits are compared, and the signed cast keeps the difference right across a
    // wrap: local 5 minus remote 0xFFFFFFFB gives 10. This holds for differences below about 214
    // seconds.
    sum += static_cast<int32_t>(local - remote);
    // The pause is cut into 50 ms steps, 20 for the default of 1000, so that a close from another
    // thread is noticed soon. The atomic load is needed because that thread changes the handle.
    for (int step = 0; step < interval / 50 && __atomic_load_n(&handle, __ATOMIC_ACQUIRE) != INVALID_SOCKET;
         ++step) Sleep(50);
  }
  Close();
  // An incomplete series counts as failed, and a count of 0 leaves here before the division.
  if (n <= 0 || done < n) return -1;
  // From 100 ns units to milliseconds: a sum of 1750000 over 5 probes is 350000 each, or 35 ms.
  return static_cast<int>(sum / n / 10000);
}

NetSpeedTestThread::NetSpeedTestThread(HWND window, int index, const SERVERINFO& server)
    : client_(new TNormalClnt), window_(window), server_(server), index_(index) {}

NetSpeedTestThread::~NetSpeedTestThread() { Stop(); }

// Posts a result even when stopped before the test began, since the session counts one message per
// thread.
void NetSpeedTestThread::Run() {
  int result = -1;
  if (running) result = client_->SpeedTest(server_.address, server_.port);
  PostMessageA(window_, UM_SPEED_TEST, static_cast<WPARAM>(result), index_);
}

// The client is deleted only after the join because Run uses it until the thread ends. Clearing
// the pointer makes a second call, such as the destructor's, harmless.
void NetSpeedTestThread::Stop() {
  running = 0;
  if (handle && client_) {
    // Again until the thread has ended: a socket made after the first close goes too.
    client_->Close();
    while (WaitForSingleObject(handle, 20) == WAIT_TIMEOUT) client_->Close();
  }
  Join();
  delete client_;
  client_ = nullptr;
}

// Builds the line in two passes: the pattern first becomes a format with the width filled in, then
// that format takes the name and speed. For "s1" in a list of 3 the width is 33, giving "%s%33dms"
// and the rating.
std::string FormatSpeedItem(const char* name, int speed, int count) {
  const int width = (count > 5 ? 33 : 35) - static_cast<int>(std::strlen(name));
  const char* pattern;
  bool withSpeed = true;
  if (speed == 0) return name;
  // Tested before the general negative case, which would otherwise show a running test as failed.
  if (speed == -1) {
    pattern = "%%s%%%ds  正在测试";
    withSpeed = false;
  } else if (speed >= kFailedDelay || speed < 0) {
    pattern = "%%s%%%ds  测试失败";
    withSpeed = false;
  } else if (speed >= 100) {
    pattern = "%%s%%%ddms    较慢";
  } else if (speed >= 50) {
    pattern = "%%s%%%ddms    一般";
  } else {
    pattern = "%%s%%%ddms    很快";
  }
  char format[64];
  std::snprintf(format, sizeof format, pattern, width);
  char text[160];
  if (withSpeed) {
    std::snprintf(text, sizeof text, format, name, speed);
  } else {
    std::snprintf(text, sizeof text, format, name, "");
  }
  return text;
}

SpeedTestSession::SpeedTestSession(HWND window) : window_(window) {
  std::memset(servers_, 0, sizeof servers_);
}

SpeedTestSession::~SpeedTestSession() { Stop(); }

void SpeedTestSession::LoadServers() {
  count_ = LoadServerTable(servers_);
  for (int i = 0; i < count_; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Speed%d", i);
    // A server without a stored speed gets 0, which counts as not measured.
    servers_[i].speed = static_cast<int>(GetPrivateProfileIntA("RIGHT", key, 0, kServerIni));
  }
}

std::string SpeedTestSession::ItemText(int i) const {
  return FormatSpeedItem(servers_[i].name, servers_[i].speed, count_);
}

bool SpeedTestSession::Restart() {
  Stop();
  // Stopped threads may have left results in the message queue. A new test has to wait until
  // OnResult has counted them, or they would pass for its own.
  if (outstanding_ > 0) return false;
  Start();
  return true;
}

void SpeedTestSession::Start() {
  secondsLeft_ = static_cast<int>(GetPrivateProfileIntA("SpeedTest", "TestTimeout", 16,
                                                        kServerIni));
  best_ = kFailedDelay;
  outstanding_ = count_;
  running_ = true;
  for (int i = 0; i < count_; ++i) servers_[i].speed = -1;
  for (int i = 0; i < count_; ++i) {
    auto* thread = new NetSpeedTestThread(window_, i, servers_[i]);
    threads_.push_back(thread);
    // A thread that did not start will post nothing, so a failure is posted for it; otherwise the
    // outstanding count could not reach 0.
    if (!thread->Start()) PostMessageA(window_, UM_SPEED_TEST, static_cast<WPARAM>(-1), i);
  }
  // With no servers no result would ever arrive to end the test.
  if (count_ == 0) Stop();
}

void SpeedTestSession::OnTimer() {
  if (!running_) return;
  if (--secondsLeft_ <= 0) Stop();
}

void SpeedTestSession::OnResult(int delay, int index) {
  if (index < 0 || index >= count_) return;
  if (delay >= kFailedDelay || delay < 0) delay = kFailedDelay;
  servers_[index].speed = delay;
  if (outstanding_ > 0) --outstanding_;
  // The best value starts at 2000 and failures are set to 2000, so a failed server is not
  // selected. On a tie the earlier result keeps the selection.
  if (delay < best_) {
    best_ = delay;
    selected_ = index;
  }
  if (outstanding_ == 0) Stop();
}

// Leaves the outstanding count alone, which Restart depends on.
void SpeedTestSession::Stop() {
  for (NetSpeedTestThread* thread : threads_) delete thread;  // stops and joins it
  threads_.clear();
  secondsLeft_ = 0;
  running_ = false;
}

void SpeedTestSession::SaveSpeeds() const {
  for (int i = 0; i < count_; ++i) {
    // Entries still marked -1 have no result, so their stored speed stays as it was. A failed one
    // is saved as 2000.
    if (servers_[i].speed < 0) continue;
    char key[32];
    char value[16];
    std::snprintf(key, sizeof key, "Speed%d", i);
    std::snprintf(value, sizeof value, "%d", servers_[i].speed);
    WritePrivateProfileStringA("RIGHT", key, value, kServerIni);
  }
}

std::string SpeedTestSession::OkCaption() const {
  if (secondsLeft_ <= 0) return "确定";
  char text[32];
  std::snprintf(text, sizeof text, "确定(%d)", secondsLeft_);
  return text;
}
