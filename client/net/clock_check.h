// The clock and time-zone check of every start: the terminal expects the machine in UTC+8 with a
// clock close to a time server's (SNTP over UDP port 123). The system clock and zone are never
// changed here: the operating system keeps time, and the process has no right to. A difference
// becomes a top-most warning once the GUI runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/winsock.h"

// 64-bit NTP time stamp: seconds since 1900-01-01 00:00 UTC in the high word, a binary fraction
// of a second in the low word.
struct NtpTime {
  uint64_t value = 0;

  static NtpTime Now();  // the system clock (UTC)
  static NtpTime FromSystemTime(const SYSTEMTIME& utc);
  SYSTEMTIME ToSystemTime() const;
  // Big-endian, seconds first, as on the wire.
  static NtpTime FromNetwork(const BYTE* bytes);
  void ToNetwork(BYTE* bytes) const;

  // a - b in seconds.
  static double Difference(const NtpTime& a, const NtpTime& b);
  NtpTime Plus(double seconds) const;
};

// Julian day numbers of Gregorian dates (integer arithmetic of the ACM's algorithm 199).
int32_t JulianDayFromDate(int year, int month, int day);
void DateFromJulianDay(int32_t jdn, int* year, int* month, int* day);

struct SntpResult {
  int32_t leapIndicator = 0;
  int32_t stratum = 0;
  NtpTime originateTime;    // T1, our request's transmit stamp echoed
  NtpTime receiveTime;      // T2
  NtpTime transmitTime;     // T3
  NtpTime destinationTime;  // T4, the local clock when the reply became readable
  double roundTripDelay = 0;
  double clockOffset = 0;   // seconds by which the local clock is behind the server
};

// One UDP socket, closed by the destructor.
class CNtpSocket {
 public:
  CNtpSocket() = default;
  ~CNtpSocket() { Close(); }
  CNtpSocket(const CNtpSocket&) = delete;
  CNtpSocket& operator=(const CNtpSocket&) = delete;

  bool Create();
  // A dotted IPv4 address, else the first address the name resolves to, as the default peer.
  bool Connect(const char* host, int port);
  bool Send(const char* data, int length);
  int Receive(char* buffer, int size);
  bool IsReadable(bool& readable, unsigned timeoutMs);
  void Close();

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

// One SNTP exchange. Only a reply that answers our request counts: at least 48 bytes, server
// mode, a stratum of 1 to 15, our transmit stamp as its originate stamp, non-zero receive and
// transmit stamps. False on any failure with the last-error code set (WSAETIMEDOUT when no reply
// came in time, ERROR_INVALID_DATA for a reply that does not count).
bool SntpQuery(const int& timeoutMs, const char* host, SntpResult& out, int port = 123);

// A warning of the check.
struct ClockWarning {
  std::string text;     // GBK
  std::string caption;
};

// Setting.ini [Parameter] TimeServer, the time server's host name.
std::string TimeServerHost();

// What the check has to say: the zone warning alone, without asking the time server, when the
// local offset is not +8 hours; else the clock warning when the time server answered with an
// offset of 300 s or more but below 3600 s. host empty or the query failed: no clock warning.
std::vector<ClockWarning> CheckClockAndZone(const char* host, int port, int timeoutMs);

// The thread routine the start-up runs: waits for the GUI, then shows the warnings as top-most
// boxes without an owner. Returns 0.
unsigned ClockCheckThread(void* parameter);

// Whether the Qt application object exists, so a message box can be seen.
bool ClockCheckGuiRunning();
