// The latency logs of the push link: a text log of one instrument's quotes and the latency CSV
// of the test instrument, written as quote records arrive.
#pragma once

#include "platform/win32/types.h"

class TRealDataClnt;
struct STKINFO;

// Logs one quote record (type 1 to 6, its body) of the found instrument, by the client's
// [Log] settings.
void LogQuoteLatency(TRealDataClnt* client, int type, const BYTE* body, const STKINFO* stk);
// Writes the in-memory log to today's latency CSV: 0 when the file cannot be created, else the
// result of closing it. The log is kept.
int WriteLatencyCsv();
// Empties the in-memory log.
void ClearLatencyLog();
