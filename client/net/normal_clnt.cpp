/*
 * Brings a request client up with empty buffers and cleared user rights, takes it down again, and
 * holds the process-wide pointer to one. SetNormalClnt stores that pointer and installs a static
 * adapter through which the data agents' requests reach the client; setting null withdraws both.
 */
#include "client/net/normal_clnt.h"

#include <cstring>

#include "client/market/agent_requests.h"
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
  // The decoder is freed only after the link is closed. In a destructor this call runs the class's
  // own OnClose, not an override in a derived class.
  OnClose(0);
  delete decoder;
}

namespace {
TNormalClnt* g_normalClnt = nullptr;

// The data agents' requests, answered by the process-wide client.
class ClientAgentRequests final : public AgentRequests {
 public:
  void RequestKLines(int marketIndex, int codeIndex, int force, int cycle, int cycleMinutes,
                     int moreHistory, intptr_t requester) override {
    // The pointer is used without a null test because the adapter is installed only together with
    // a client.
    g_normalClnt->RequestKLines(marketIndex, codeIndex, force, cycle, cycleMinutes, moreHistory,
                                requester);
  }
  void RequestTicks(int marketIndex, int codeIndex, intptr_t requester) override {
    g_normalClnt->RequestTicks(marketIndex, codeIndex, requester);
  }
  void RequestRecentTicks(int marketIndex, int codeIndex, int count,
                          intptr_t requester) override {
    g_normalClnt->RequestRecentTicks(marketIndex, codeIndex, count, requester);
  }
  void RequestTrend(int marketIndex, int codeIndex, intptr_t requester) override {
    g_normalClnt->RequestTrend(marketIndex, codeIndex, requester);
  }
};

ClientAgentRequests clientAgentRequests;
}  // namespace

TNormalClnt* GetNormalClnt() { return g_normalClnt; }
void SetNormalClnt(TNormalClnt* client) {
  g_normalClnt = client;
  SetAgentRequests(client ? &clientAgentRequests : nullptr);
}
