/*
 * Reads fields at fixed byte offsets out of raw quote bodies and turns them into two logs.
 * LogQuoteLatency first appends a text line if the record has the configured code. Then, for the
 * test instrument with the switch on, it appends plain quotes to the day's CSV at once but gathers
 * extended ones in memory. WriteLatencyCsv later rewrites that same CSV from memory, replacing
 * lines appended earlier in the day. The memory log and the switch are unlocked statics, so the
 * calls belong on one thread.
 */
#include "client/net/latency_log.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/foundation/file_access.h"
#include "client/market/market_lookup.h"
#include "client/market/market_types.h"
#include "client/net/real_data_clnt.h"
#include "platform/win32/time.h"

namespace {

// Bytes of the code field in a quote body; buffers are one byte larger so that a full field still
// ends in zero.
constexpr int kCodeSize = 21;

std::vector<DataLogUnit>& Log() {
  static std::vector<DataLogUnit> log;
  return log;
}

struct Switch {
  std::optional<std::string> commandLine;  // none: the process's own
  std::optional<bool> on;
};
Switch& LatencySwitch() {
  static Switch s;
  return s;
}

// The kernel separates the arguments with zero bytes; they become spaces so the result is one
// searchable line. If the file cannot be opened the text is empty and the switch reads as off.
std::string ProcessCommandLine() {
  std::string text;
  if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

// Copies the bytes because offsets such as 67 are not aligned for a direct 32-bit read.
uint32_t U32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
double F64(const BYTE* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

// Where the fields of a quote body lie by its type: 1-4 plain quotes, 5-6 extended ones.
struct QuoteLayout {
  // Offsets from the start of the body. bid and ask point at level 1; a level takes 8 bytes, price
  // then volume, and the asks follow the last bid.
  int code, volume, bid, ask;
};
// The factor of 8 is the number of levels: type 3 has ten, so its ask 1 lies at 67 + 80 = 147. An
// unknown type returns false and leaves l unset.
bool LayoutOf(int type, QuoteLayout* l) {
  switch (type) {
    case 1: *l = {42, 18, 67, 67 + 8 * 1}; return true;
    case 4: *l = {42, 18, 67, 67 + 8 * 3}; return true;
    case 2: *l = {42, 18, 67, 67 + 8 * 5}; return true;
    case 3: *l = {42, 18, 67, 67 + 8 * 10}; return true;
    case 5: *l = {46, 22, 71, 71 + 8 * 1}; return true;
    case 6: *l = {46, 22, 71, 71 + 8 * 5}; return true;
  }
  return false;
}

// 10:00:00.020 becomes 100000020; the day's largest value, 235959999, fits 32 bits.
uint32_t ClockValue(const SYSTEMTIME& t) {
  return t.wHour * 10000000u + t.wMinute * 100000u + t.wSecond * 1000u + t.wMilliseconds;
}

// The log file name comes from a setting: a path in it would write anywhere.
bool IsBareName(const char* name) {
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/:") == nullptr;
}

std::string CsvPath(const SYSTEMTIME& today) {
  char path[64];
  std::snprintf(path, sizeof path, ".\\Lt%04u%02u%02u.csv", today.wYear, today.wMonth, today.wDay);
  return path;
}

// Opens and closes the file for each line; when it cannot be opened the line is dropped.
void AppendLine(const std::string& path, const char* line) {
  const int file = FileOpen(path.c_str(), "ab", 0);
  if (file <= 0) return;
  FileWrite(file, line, 1, static_cast<int>(std::strlen(line)));
  FileClose(file);
}

// One CSV line: local time, bid 1, server hour, minute, second and millisecond.
void FormatCsvLine(char* line, size_t size, uint32_t local, uint32_t bidPrice, int32_t bidVolume,
                   uint32_t hour, uint32_t minute, uint32_t second, uint32_t ms) {
  std::snprintf(line, size, "%02u, %02u, %02u, %03u, %04u, %04d, %02u, %02u, %02u, %03u\r\n",
                local / 10000000u, local % 10000000u / 100000u, local % 100000u / 1000u,
                local % 1000u, bidPrice, bidVolume, hour, minute, second, ms);
}

}  // namespace

// Expects type 5 or 6: any other type is read with the offsets of type 5. The bid is at 71 in
// both.
DataLogUnit::DataLogUnit(uint32_t local, int type, const BYTE* body)
    : serverTime(0), localTime(local), bidPrice(U32(body + 71)),
      bidVolume(static_cast<int32_t>(U32(body + 75))) {
  const int ask = type == 6 ? 111 : 79;
  // Joins the two parts of the server time: 93018 and 2 ms give 93018002.
  serverTime = U32(body + ask) * 1000u + U32(body + ask + 4);
}

bool LatencySwitchOn() {
  Switch& s = LatencySwitch();
  if (!s.on) {
    const std::string line = s.commandLine ? *s.commandLine : ProcessCommandLine();
    s.on = line.find("/latency") != std::string::npos;
  }
  return *s.on;
}

void SetLatencyCommandLine(const char* commandLine) {
  Switch& s = LatencySwitch();
  // Null is stored as an empty line, not as none, so it turns the switch off instead of going back
  // to the process's own line.
  s.commandLine = commandLine ? commandLine : "";
  s.on.reset();
}

void LogQuoteLatency(TRealDataClnt* client, int type, const BYTE* body, const STKINFO* stk) {
  QuoteLayout l;
  if (!client || !body || !stk || !LayoutOf(type, &l)) return;
  char code[kCodeSize + 1] = {};
  std::memcpy(code, body + l.code, kCodeSize);

  if (client->textLogCode[0] && std::strcmp(client->textLogCode, code) == 0 &&
      IsBareName(client->textLogCode)) {
    const DWORD tick = GetTickCount();
    SYSTEMTIME now;
    GetLocalTime(&now);
    char path[64];
    std::snprintf(path, sizeof path, ".\\%s-%04u%02u%02u.txt", client->textLogCode, now.wYear,
                  now.wMonth, now.wDay);
    int32_t last;
    std::memcpy(&last, body + 14, 4);
    char line[128];
    std::snprintf(line, sizeof line, "<%02u:%02u:%02u:%03u> %i %.0f %u\r\n", now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds, last, F64(body + l.volume),
                  static_cast<unsigned>(tick));
    AppendLine(path, line);
  }

  if (GetMarketId(stk->market) != client->testMarket || std::strcmp(client->testCode, code) != 0 ||
      !LatencySwitchOn()) {
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Extended quotes touch no file here; they reach the CSV through WriteLatencyCsv.
  if (type == 5 || type == 6) {
    Log().emplace_back(ClockValue(now), type, body);
    return;
  }
  char line[128];
  // The test record carries its time as hhmmss in the ask price: 93015 splits into 9, 30 and 15.
  const uint32_t ask = U32(body + l.ask);
  FormatCsvLine(line, sizeof line, ClockValue(now), U32(body + l.bid),
                static_cast<int32_t>(U32(body + l.bid + 4)), ask / 10000u, ask % 10000u / 100u,
                ask % 100u, U32(body + l.ask + 4));
  AppendLine(CsvPath(now), line);
}

int WriteLatencyCsv() {
  SYSTEMTIME today;
  GetLocalTime(&today);
  const int file = FileOpen(CsvPath(today).c_str(), "wb", 0);
  if (file <= 0) return 0;
  FileTruncate(file, 0);
  for (const DataLogUnit& u : Log()) {
    char line[128];
    const uint32_t t = u.serverTime;
    FormatCsvLine(line, sizeof line, u.localTime, u.bidPrice, u.bidVolume, t / 10000000u,
                  t % 10000000u / 100000u, t % 100000u / 1000u, t % 1000u);
    FileWrite(file, line, 1, static_cast<int>(std::strlen(line)));
  }
  // The file layer's close reports nothing, so a file that could be created counts as written.
  FileClose(file);
  return 1;
}

void ClearLatencyLog() { Log().clear(); }

namespace korlan::testing {
int LatencyLogCount() { return static_cast<int>(Log().size()); }
// Null outside the log's range. The pointer holds until the log next grows or is cleared.
const DataLogUnit* LatencyLogAt(int i) {
  return i >= 0 && i < LatencyLogCount() ? &Log()[i] : nullptr;
}
}  // namespace korlan::testing
