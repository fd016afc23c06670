#include "client/net/normal_clnt.h"

// Placeholder bodies until the data requests land.
void TNormalClnt::RequestKLines(int, int, int, int, int, int, intptr_t) {}
void TNormalClnt::RequestTicks(int, int, intptr_t) {}
void TNormalClnt::RequestTrend(int, int, intptr_t) {}
void TNormalClnt::RequestRecentTicks(int, int, int, intptr_t) {}
void TNormalClnt::RequestHistTrend(int, int, PackedTime, intptr_t) {}
void TNormalClnt::RequestWeights(int, int, intptr_t) {}
void TNormalClnt::RequestSortData(int, int, int, BYTE*, intptr_t, int) {}
void TNormalClnt::RequestMessage(int, int) {}
void TNormalClnt::RequestSysMessage() {}
void TNormalClnt::RequestRtMessages(bool) {}
void TNormalClnt::RequestSlowNetNotice() {}
void TNormalClnt::RequestPassword(const char*) {}
void TNormalClnt::RequestCodeTable(int, const BYTE*) {}
void TNormalClnt::RequestNameTableEx(int) {}
void TNormalClnt::RequestBondValues(int) {}
int TNormalClnt::DownloadFinance(int) { return -1; }
int TNormalClnt::CheckVersion() { return -1; }
bool MergeKLineFile(const char*, const BYTE*, int, int, int) { return false; }
