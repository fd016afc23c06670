#include "client/net/real_data_clnt.h"

// Placeholder bodies until the push records land.
int TRealDataClnt::DispatchRecords(const BYTE*, int length) { return length; }
int TRealDataClnt::OnPushQuote(int, const BYTE*) { return -2; }
int TRealDataClnt::OnPushQuoteEx(int, const BYTE*) { return -2; }
int TRealDataClnt::OnPushIndex(const BYTE*) { return -2; }
int TRealDataClnt::OnPushStatic(const BYTE*) { return -2; }
int TRealDataClnt::OnPushOptionFields(const BYTE*, int) { return -2; }
int TRealDataClnt::OnPushMessageNotice(const BYTE*) { return -2; }
int TRealDataClnt::OnPushMarketTime(const BYTE*) { return -2; }
int TRealDataClnt::OnPushMarketState(const BYTE*) { return -2; }
int TRealDataClnt::OnPushServerCommand(const BYTE*) { return -2; }
