#include "client/net/latency_log.h"

// Placeholder bodies until the latency logs land.
void LogQuoteLatency(TRealDataClnt*, int, const BYTE*, const STKINFO*) {}
int WriteLatencyCsv() { return 0; }
void ClearLatencyLog() {}
