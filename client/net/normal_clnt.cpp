#include "client/net/normal_clnt.h"

#include <cstring>

#include "client/net/client_hooks.h"

TNormalClnt::TNormalClnt()
    : asyncMode(0),
      head{},
      bodyAwaited(0),
      recvCount(0),
      sendCount(0),
      sequence(0),
      decoder(new LCompressLite),
      body(nullptr),
      bodyLength(0) {
  std::memset(recvBuffer, 0, sizeof(recvBuffer));
  std::memset(sendBuffer, 0, sizeof(sendBuffer));
  std::memset(errorText, 0, sizeof(errorText));
  ClearUserRights();
}

TNormalClnt::~TNormalClnt() {
  ForgetRequestClient(this);
  OnClose(0);
  delete decoder;
}

namespace {
TNormalClnt* g_normalClnt = nullptr;
}

TNormalClnt* GetNormalClnt() { return g_normalClnt; }
void SetNormalClnt(TNormalClnt* client) { g_normalClnt = client; }
