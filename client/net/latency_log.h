// The latency logs of the push link: a text log of one instrument's quotes and the latency CSV
// of the test instrument, written as quote records arrive. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class TRealDataClnt;
struct STKINFO;

// One entry of the in-memory latency log; times are hh x 10,000,000 + mm x 100,000 +
// ss x 1000 + ms.
struct DataLogUnit {
  uint32_t serverTime;  // the test record's ask 1 price (hhmmss) and ask 1 volume (ms)
  uint32_t localTime;   // when the record arrived
  uint32_t bidPrice;
  int32_t bidVolume;

  // From an extended quote body of type 5 (ask 1 at 79) or type 6 (ask 1 at 111).
  DataLogUnit(uint32_t local, int type, const BYTE* body);
};
static_assert(sizeof(DataLogUnit) == 16, "four 32-bit fields");

// Logs one quote record (type 1 to 6, its body) of the found instrument, by the client's
// [Log] settings.
void LogQuoteLatency(TRealDataClnt* client, int type, const BYTE* body, const STKINFO* stk);
// Writes the in-memory log to today's latency CSV: 0 when the file cannot be created, else the
// result of closing it. The log is kept.
int WriteLatencyCsv();
// Empties the in-memory log.
void ClearLatencyLog();

// Whether the program's command line holds "/latency"; read once. By default the command line
// is the process's own.
bool LatencySwitchOn();
// Replaces the command line the switch is read from and forgets the answer (the entry point
// and tests).
void SetLatencyCommandLine(const char* commandLine);

namespace korlan::testing {
// The in-memory latency log as it stands.
int LatencyLogCount();
const DataLogUnit* LatencyLogAt(int i);
}  // namespace korlan::testing
