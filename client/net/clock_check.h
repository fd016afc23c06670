// The clock and time-zone check of every start: the terminal expects the machine in UTC+8 with a
// clock close to a time server's (SNTP over UDP). It offers to switch the zone or to correct the
// clock in top-most boxes; the change is made only where the system lets this user make it.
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

// Setting.ini [Parameter] TimeServer: "host" or "host:port". No setting, no time server: the
// terminal names none of its own, so the check never reaches a machine nobody chose.
struct TimeServerAddress {
  std::string host;
  int port = 123;
};
TimeServerAddress TimeServer();

// Sets the system clock (UTC) to the time given; false when the system refuses.
bool SetSystemClock(const NtpTime& time);
// Switches the machine to China Standard Time; false when the system refuses.
bool SetChinaTimeZone();

// The check on the calling thread: outside UTC+8 it asks to switch the zone (and then sets the
// clock from the time server at once); in UTC+8 it asks the time server and offers to correct a
// clock 300 s or more but less than 3600 s off. host empty: no query.
void RunClockCheck(const char* host, int port, int timeoutMs);

// The thread routine the start-up runs: waits for the GUI, then runs the check against the
// configured time server. Returns 0.
unsigned ClockCheckThread(void* parameter);

// Whether the Qt application object exists, so a message box can be seen.
bool ClockCheckGuiRunning();
