#include "client/net/real_data_clnt.h"

#include <cstring>

// Placeholder bodies until the push link lands.
TRealDataClnt::TRealDataClnt()
    : head{}, bodyPending(0), testMarket(7000), recvCount(0), pendingCount(0),
      decoder(new LCompressLite), slowNetTime(0), lastActivity(0), slowNetwork(0),
      subscription(nullptr) {
  std::memset(textLogCode, 0, sizeof textLogCode);
  std::memset(testCode, 0, sizeof testCode);
  std::memset(errorText, 0, sizeof errorText);
}
TRealDataClnt::~TRealDataClnt() {
  delete subscription;
  delete decoder;
}
int TRealDataClnt::ConnectAndLogin(const char*) { return 0; }
int TRealDataClnt::Connect(const char*, int) { return 1; }
int TRealDataClnt::ConnectThroughProxy(const char*, int, int) { return 1; }
int TRealDataClnt::SendHeartbeat() { return 0; }
int TRealDataClnt::Subscribe(EArray<STKMS>*, int) { return -1; }
void TRealDataClnt::OnReceive(int) {}
void TRealDataClnt::OnSend(int) {}
void TRealDataClnt::OnClose(int) {}
bool TRealDataClnt::MakeFrame() { return false; }
int TRealDataClnt::MakeData(const BYTE*, int) { return -1; }

namespace {
TRealDataClnt* g_realDataClnt = nullptr;
}
TRealDataClnt* GetRealDataClnt() { return g_realDataClnt; }
void SetRealDataClnt(TRealDataClnt* client) { g_realDataClnt = client; }
