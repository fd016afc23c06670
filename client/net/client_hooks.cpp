#include "client/net/client_hooks.h"

#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/net/normal_clnt.h"

namespace {

class ClientDownloader : public MarketDownloader {
 public:
  TNormalClnt* client = nullptr;

  bool DownloadTables(TMarketData& market) override {
    if (client->DownloadNameTable(market.MarketIndex) < 0) return false;
    return !market.IsStockMarket() || client->DownloadFinance(market.MarketIndex) >= 0;
  }
  void DownloadBondValues(TMarketData& market) override {
    client->DownloadBondValues(market.MarketId);
  }
};

ClientDownloader downloader;

}  // namespace

void InstallRequestClientHooks(TNormalClnt* client) {
  downloader.client = client;
  SetMarketDownloader(&downloader);
  SetMarketStateSyncHook([client] { return client->SyncMarketStates(1) >= 0; });
}

void RemoveRequestClientHooks() {
  SetMarketStateSyncHook(nullptr);
  SetMarketDownloader(nullptr);
  downloader.client = nullptr;
}

void ForgetRequestClient(TNormalClnt* client) {
  if (client && downloader.client == client) RemoveRequestClientHooks();
}
