/*
 * Forwards the market model's data requests to the request client. Intraday requests arrive
 * through an object that unpacks an STKPTR into market and code; bar requests arrive through a
 * plain function that passes indexes on. Neither keeps state between calls.
 */
#include "client/net/request_hooks.h"

#include "client/market/kline_files.h"
#include "client/market/tick_trend_files.h"
#include "client/net/normal_clnt.h"

namespace {

class ClientIntradayRequester : public IntradayRequester {
 public:
  void RequestTicks(const STKPTR& p, int tag) override {
    if (TNormalClnt* client = GetNormalClnt()) client->RequestTicks(p.market, p.code, tag);
  }
  void RequestRecentTicks(const STKPTR& p, int count, int tag) override {
    if (TNormalClnt* client = GetNormalClnt()) {
      client->RequestRecentTicks(p.market, p.code, count, tag);
    }
  }
  void RequestTrend(const STKPTR& p, int tag) override {
    if (TNormalClnt* client = GetNormalClnt()) client->RequestTrend(p.market, p.code, tag);
  }
  void RequestHistTrend(const STKPTR& p, PackedTime day, int tag) override {
    if (TNormalClnt* client = GetNormalClnt()) {
      client->RequestHistTrend(p.market, p.code, day, tag);
    }
  }
};

// Has static storage because its address is handed out on installation and must stay valid while
// installed.
ClientIntradayRequester intradayRequester;

void RequestBarHistory(const KLineRequest& r) {
  // Index 0 is a valid instrument; only negative values stop here.
  TNormalClnt* client = GetNormalClnt();
  // An instrument missing from its market has nothing to ask for.
  if (!client || r.codeIndex < 0) return;
  client->RequestKLines(r.marketIndex, r.codeIndex, r.option, r.cycle, r.n, r.flag, r.tag);
}

}  // namespace

void InstallDataRequestHooks() {
  SetIntradayRequester(&intradayRequester);
  SetKLineRequestHook(&RequestBarHistory);
}

// Clears only the two hooks; requests already handed to the client are not cancelled here.
void RemoveDataRequestHooks() {
  SetIntradayRequester(nullptr);
  SetKLineRequestHook(nullptr);
}
