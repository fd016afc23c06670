/*
 * Waits for the GUI, then compares the machine's UTC offset and clock with what the terminal
 * expects and, after a Yes in a message box, changes them. The thread routine reads the server
 * setting and hands it to RunClockCheck, which tests the zone first and sends one SNTP query over
 * a connected UDP socket. Times travel as 64-bit NTP stamps, turned to and from calendar dates
 * through Julian day numbers. The measured offset comes back in SntpResult and is added to a fresh
 * clock reading when the clock is set. Failures pass through the last-error code, and Winsock must
 * be started before a query.
 */
#include "client/net/clock_check.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "platform/win32/error.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/sync.h"
#include "platform/win32/system_clock.h"
#include "platform/win32/time.h"

namespace {

// Julian day number of 1900-01-01, day zero of the NTP seconds count.
constexpr int32_t kJdn1900 = 2415021;
constexpr double kTwoTo32 = 4294967296.0;
constexpr int kPacketSize = 48;
constexpr int kReplyBuffer = 68;  // room for an authenticator after the 48 bytes
constexpr int kQueryTimeoutMs = 5000;
// No is the default: a stray Enter must not change the machine.
constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST;
constexpr UINT kInformation = MB_OK | MB_ICONINFORMATION | MB_TOPMOST;
constexpr UINT kWarning = MB_OK | MB_ICONWARNING | MB_TOPMOST;
constexpr int kExpectedOffsetMinutes = 480;  // UTC+8
constexpr double kOfferFrom = 300;
constexpr double kOfferBelow = 3600;

// Fails the query with code, closing the socket first so the code survives.
bool Fail(CNtpSocket& socket, DWORD code) {
  socket.Close();
  SetLastError(code);
  return false;
}

int64_t FileTimeMinutes(const SYSTEMTIME& t) {
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  // FILETIME counts 100 ns ticks in two 32-bit halves, so 10000000 of them make a second.
  const int64_t ticks = (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  return ticks / 10000000 / 60;  // whole minutes; the caller rounds the difference
}

// Minutes by which local time is ahead of UTC now, to the nearest quarter hour.
int LocalOffsetMinutes() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  // The two clocks are read one after the other, so a minute may turn between them. UTC 08:00:59
  // and local 16:01:00 differ by 481 whole minutes; 481 / 15 rounds to 32, which gives 480 again.
  const int64_t diff = FileTimeMinutes(local) - FileTimeMinutes(utc);
  return static_cast<int>(std::lround(static_cast<double>(diff) / 15.0) * 15);
}

}  // namespace

int32_t JulianDayFromDate(int year, int month, int day) {
  int32_t m = month, y = year;
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February become months 10 and 11 of the year before.
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  const int32_t c = y / 100;
  const int32_t r = y - 100 * c;
  // 146097 days make 400 years and 1461 make four; (153 * m + 2) / 5 is the number of days before
  // month m, 31 for April (m = 1). 1900-01-01 becomes y = 1899, m = 10 and sums to 657436 + 36159
  // + 306 + 1 + 1721119 = 2415021.
  return 146097 * c / 4 + 1461 * r / 4 + (153 * m + 2) / 5 + day + 1721119;
}

// Undoes JulianDayFromDate by peeling off centuries, then years, then months, each division
// leaving its remainder for the next. 2415021 gives century 18, year 99, day 307 of the
// March-based year, then month 10, day 1.
void DateFromJulianDay(int32_t jdn, int* year, int* month, int* day) {
  int32_t j = jdn - 1721119;
  int32_t y = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * y;
  int32_t d = j / 4;
  j = (4 * d + 3) / 1461;
  d = (4 * d + 3 - 1461 * j + 4) / 4;
  int32_t m = (5 * d - 3) / 153;
  *day = (5 * d - 3 - 153 * m + 5) / 5;
  y = 100 * y + j;
  // Months 0 to 9 are March to December; 10 and 11 belong to the next calendar year.
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  *year = y;
  *month = m;
}

NtpTime NtpTime::Now() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  return FromSystemTime(t);
}

NtpTime NtpTime::FromSystemTime(const SYSTEMTIME& t) {
  const uint64_t days =
      static_cast<uint64_t>(JulianDayFromDate(t.wYear, t.wMonth, t.wDay) - kJdn1900);
  // The seconds have 32 bits, which reach from 1900 to 2036-02-07 06:28:15 UTC.
  const uint32_t seconds =
      static_cast<uint32_t>(((days * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond);
  // With milliseconds of 999 at most the result stays below 2^32, so it cannot spill into the
  // seconds.
  const auto fraction = static_cast<uint32_t>(std::llround(t.wMilliseconds * kTwoTo32 / 1000.0));
  NtpTime n;
  n.value = (static_cast<uint64_t>(seconds) << 32) | fraction;
  return n;
}

SYSTEMTIME NtpTime::ToSystemTime() const {
  const uint32_t seconds = static_cast<uint32_t>(value >> 32);
  const uint32_t fraction = static_cast<uint32_t>(value);
  SYSTEMTIME t{};
  t.wSecond = static_cast<WORD>(seconds % 60);
  t.wMinute = static_cast<WORD>(seconds / 60 % 60);
  t.wHour = static_cast<WORD>(seconds / 3600 % 24);
  const int32_t jdn = static_cast<int32_t>(seconds / 86400) + kJdn1900;
  int y, m, d;
  DateFromJulianDay(jdn, &y, &m, &d);
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  // Sunday is 0, as SYSTEMTIME wants it: (2415021 + 1) % 7 is 1, and 1900-01-01 was a Monday.
  t.wDayOfWeek = static_cast<WORD>((jdn + 1) % 7);
  t.wMilliseconds = static_cast<WORD>(fraction * 1000.0 / kTwoTo32 + 0.5);
  return t;
}

NtpTime NtpTime::FromNetwork(const BYTE* b) {
  NtpTime n;
  for (int i = 0; i < 8; ++i) n.value = (n.value << 8) | b[i];
  return n;
}

void NtpTime::ToNetwork(BYTE* b) const {
  for (int i = 0; i < 8; ++i) b[i] = static_cast<BYTE>(value >> (56 - 8 * i));
}

double NtpTime::Difference(const NtpTime& a, const NtpTime& b) {
  // The stamps are unsigned, so the smaller is always taken from the larger and the sign put back
  // afterwards.
  if (a.value < b.value) return -Difference(b, a);
  // Subtracting as integers first keeps the low fraction bits, which a double holding a whole
  // 64-bit stamp would lose.
  const uint64_t d = a.value - b.value;
  return static_cast<double>(d >> 32) + static_cast<double>(static_cast<uint32_t>(d)) / kTwoTo32;
}

NtpTime NtpTime::Plus(double seconds) const {
  const double s = std::fabs(seconds);
  const double whole = std::floor(s);
  // Scaling by 2^32 - 1 keeps the fraction within its 32 bits; 0.5 becomes 0x7FFFFFFF. A carry or
  // borrow between fraction and seconds comes out of the 64-bit sum itself.
  const uint64_t step = (static_cast<uint64_t>(whole) << 32) +
                        static_cast<uint64_t>((s - whole) * 4294967295.0);
  NtpTime n;
  n.value = seconds >= 0 ? value + step : value - step;
  return n;
}

bool CNtpSocket::Create() {
  // Releases a socket left from an earlier Create, whose handle would otherwise be lost.
  Close();
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  return socket_ != INVALID_SOCKET;
}

bool CNtpSocket::Connect(const char* host, int port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<USHORT>(port));
  peer.sin_addr.s_addr = inet_addr(host);
  // INADDR_NONE means the text is no dotted address, so it is looked up as a name, which can
  // block.
  if (peer.sin_addr.s_addr == INADDR_NONE) {
    hostent* found = gethostbyname(host);
    if (!found || !found->h_addr_list || !found->h_addr_list[0]) return false;
    std::memcpy(&peer.sin_addr, found->h_addr_list[0], 4);
  }
  // Connecting a UDP socket sends nothing. It fixes the peer, so that send and recv need no
  // address and datagrams from other senders are not delivered.
  return connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

bool CNtpSocket::Send(const char* data, int length) {
  return send(socket_, data, length, 0) != SOCKET_ERROR;
}

int CNtpSocket::Receive(char* buffer, int size) { return recv(socket_, buffer, size, 0); }

bool CNtpSocket::IsReadable(bool& readable, unsigned timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket_, &set);
  timeval wait{};
  wait.tv_sec = static_cast<decltype(wait.tv_sec)>(timeoutMs / 1000);
  wait.tv_usec = static_cast<decltype(wait.tv_usec)>(timeoutMs % 1000 * 1000);
  const int n = select(0, &set, nullptr, nullptr, &wait);
  // False means that select itself failed; a wait that runs out returns true with readable false.
  if (n == SOCKET_ERROR) return false;
  readable = n > 0 && FD_ISSET(socket_, &set);
  return true;
}

void CNtpSocket::Close() {
  // The sentinel makes a second Close harmless, so SntpQuery may close early and the destructor
  // still run.
  if (socket_ == INVALID_SOCKET) return;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

bool SntpQuery(const int& timeoutMs, const char* host, SntpResult& out, int port) {
  CNtpSocket socket;
  if (!socket.Create()) return false;
  if (!host || !*host || !socket.Connect(host, port)) {
    return Fail(socket, GetLastError() ? GetLastError() : WSAHOST_NOT_FOUND);
  }
  BYTE request[kPacketSize] = {};
  request[0] = 0x1B;  // version 3, client mode
  const NtpTime sent = NtpTime::Now();
  // The transmit stamp is also the key to the reply: a server copies it into the originate field,
  // where it is compared below.
  sent.ToNetwork(request + 40);
  if (!socket.Send(reinterpret_cast<const char*>(request), sizeof request)) {
    return Fail(socket, GetLastError());
  }
  bool readable = false;
  if (!socket.IsReadable(readable, static_cast<unsigned>(timeoutMs)) || !readable) {
    return Fail(socket, WSAETIMEDOUT);
  }
  // Taken before the datagram is fetched, so that the time spent reading does not count as network
  // delay.
  const NtpTime arrived = NtpTime::Now();
  BYTE reply[kReplyBuffer] = {};
  // The buffer starts zeroed and is longer than the last field read, so the stamps can be parsed
  // before the length is checked.
  const int n = socket.Receive(reinterpret_cast<char*>(reply), sizeof reply);
  if (n == SOCKET_ERROR) return Fail(socket, GetLastError());
  // Anything but a whole server answer to this very request is no time at all: a short or
  // stray datagram, a kiss-of-death or unsynchronised server, empty stamps.
  const int mode = reply[0] & 0x07;
  const int stratum = reply[1];
  SntpResult r;
  r.leapIndicator = reply[0] >> 6;
  r.stratum = stratum;
  r.originateTime = NtpTime::FromNetwork(reply + 24);
  r.receiveTime = NtpTime::FromNetwork(reply + 32);
  r.transmitTime = NtpTime::FromNetwork(reply + 40);
  r.destinationTime = arrived;
  if (n < kPacketSize || mode != 4 || stratum < 1 || stratum > 15 ||
      r.originateTime.value != sent.value || r.receiveTime.value == 0 ||
      r.transmitTime.value == 0) {
    return Fail(socket, ERROR_INVALID_DATA);
  }
  r.roundTripDelay = NtpTime::Difference(r.destinationTime, r.originateTime) -
                     NtpTime::Difference(r.transmitTime, r.receiveTime);
  // Averaging the two directions cancels the travel time if it is equal both ways. With T1 = 100,
  // T2 = T3 = 700.1 and T4 = 100.2 the delay is 0.2 and the offset (600.1 + 599.9) / 2 = 600.
  r.clockOffset = (NtpTime::Difference(r.receiveTime, r.originateTime) +
                   NtpTime::Difference(r.transmitTime, r.destinationTime)) / 2;
  socket.Close();
  // Written on success alone; after a failure the caller's result is as it was.
  out = r;
  return true;
}

TimeServerAddress TimeServer() {
  TimeServerAddress a;
  a.host = ConfigureMgr::GetInstance()->GetString(4, "Parameter", "TimeServer", "");
  const size_t colon = a.host.rfind(':');
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long port = std::strtol(a.host.c_str() + colon + 1, &end, 10);
    // A port that is no port leaves no server rather than the wrong one.
    a.port = (end && *end == '\0' && port > 0 && port < 65536) ? static_cast<int>(port) : 0;
    a.host.resize(colon);
    if (a.port == 0) a.host.clear();
  }
  return a;
}

bool SetSystemClock(const NtpTime& time) {
  const SYSTEMTIME utc = time.ToSystemTime();
  return SetSystemTime(&utc) != FALSE;
}

bool SetChinaTimeZone() { return kwin::SetSystemTimeZone("China Standard Time") != FALSE; }

namespace {

// Sets the clock to now plus the offset the time server measured.
bool CorrectClock(const SntpResult& r) {
  // The clock is read anew because the question may have stood open for minutes; the offset still
  // holds, while the server's own stamp would be late by that wait.
  if (SetSystemClock(NtpTime::Now().Plus(r.clockOffset))) return true;
  kwin::Log("clock check: the system clock was not set (error %u)",
            static_cast<unsigned>(GetLastError()));
  return false;
}

bool AskTimeServer(const char* host, int port, int timeoutMs, SntpResult& r) {
  if (host && *host && SntpQuery(timeoutMs, host, r, port)) return true;
  kwin::Log("clock check: no answer from the time server %s (error %u)", host ? host : "",
            static_cast<unsigned>(GetLastError()));
  return false;
}

}  // namespace

void RunClockCheck(const char* host, int port, int timeoutMs) {
  SntpResult r;
  if (LocalOffsetMinutes() == kExpectedOffsetMinutes) {
    // Without an answer there is nothing to compare, so the check ends with a log line and no box.
    if (!AskTimeServer(host, port, timeoutMs, r)) return;
    const double off = std::fabs(r.clockOffset);
    // An error of an hour or more gets no offer here, unlike after a zone switch, where any offset
    // is applied.
    if (off < kOfferFrom || off >= kOfferBelow) return;
    if (MessageBoxA(nullptr, "系统时间误差大于5分钟，Korlan可能无法正常运行。是否自动调整？  ",
                    "提示", kQuestion) != IDYES) {
      return;
    }
    // A clock the system would not set is no success.
    if (CorrectClock(r)) {
      MessageBoxA(nullptr, "调整系统时间成功，请退出并重新运行Korlan。  ", "提示", kInformation);
    } else {
      MessageBoxA(nullptr, "调整系统时间失败，Korlan可能无法正常运行。  ", "警告", kWarning);
    }
    return;
  }
  if (MessageBoxA(nullptr, "时区设置为东8区（北京）时，Korlan才能正常运行。是否调整时区？  ",
                  "提示", kQuestion) != IDYES) {
    return;
  }
  if (!SetChinaTimeZone()) {
    kwin::Log("clock check: the time zone was not changed (error %u)",
              static_cast<unsigned>(GetLastError()));
    MessageBoxA(nullptr, "调整时区失败，Korlan可能无法正常运行。  ", "警告", kWarning);
    return;
  }
  // The zone is right now; the clock follows the time server without a question.
  if (AskTimeServer(host, port, timeoutMs, r)) CorrectClock(r);
  // Reports the zone alone: a query that failed or a clock that was not set shows only in the log.
  MessageBoxA(nullptr, "调整时区成功，请退出并重新运行Korlan。  ", "提示", kInformation);
}

unsigned ClockCheckThread(void*) {
  // The boxes need the GUI; until it runs there is nobody to see them. A program that never
  // gets one has its boxes logged and answered No by the box itself.
  for (int waited = 0; !ClockCheckGuiRunning() && waited < 600000; waited += 200) Sleep(200);
  // Reached once the GUI runs or after 600000 ms without one. The address object must outlive the
  // check, which uses its host text through a bare pointer.
  const TimeServerAddress server = TimeServer();
  RunClockCheck(server.host.c_str(), server.port, kQueryTimeoutMs);
  return 0;
}
