// Quote datagrams from the link port to a companion on loopback: how many a second the peer
// receives, and how many are lost, for bursts of 256 quotes (one pushed frame's worth) with the
// peer draining as it goes. Baseline: the same 188-byte datagrams sent with plain sendto.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/trade/link_port.h"
#include "platform/win32/module.h"
#include "platform/win32/sync.h"
#include <thread>
#include "tools/market_gen/market_gen_lib.h"

namespace {

constexpr int kBurst = 256;

// An early return leaves ready false, and the quote benchmark then skips. Members are destroyed in
// reverse order, so io goes before the zones and calendar that were made ahead of it.
struct BenchSet {
  BenchSet() {
    char root[] = "/tmp/korlan-link-bench-XXXXXX";
    if (!mkdtemp(root)) return;
    const std::string folder = root;
    const std::string bin = folder + "/korlan/bin";
    mkdir((folder + "/korlan").c_str(), 0700);
    mkdir(bin.c_str(), 0700);
    mkdir((folder + "/KorlanUser").c_str(), 0700);
    if (!korlan::tools::GenerateMarketData(7, folder + "/korlan")) return;
    if (FILE* f = std::fopen((folder + "/korlan/cfg/usersetting.ini").c_str(), "ab")) {
      std::fputs("\r\n[Parameter]\r\nLinkport=0\r\n", f);
      std::fclose(f);
    }
    kwin::testing::SetProgramFolder(bin);
    // This must come before TDataIO is built: UserPath is relative, and two levels up from
    // korlan/bin is the folder that holds KorlanUser.
    if (chdir(bin.c_str()) != 0) return;
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    if (!CWorkdayMgr::Instance()) calendar = std::make_unique<CWorkdayMgr>();
    if (!CReferMgr::Instance()) zones = std::make_unique<CReferMgr>();
    io = std::make_unique<TDataIO>(nullptr);
    WSADATA data;
    WSAStartup(0x0202, &data);
    market = GetMapPriorityCount() > 0 ? GetMapPriorityMarket(0) : -1;
    // An empty priority list leaves market at -1, and the first test keeps that from indexing
    // MarketTable.
    ready = market >= 0 && MarketTable[market] && MarketTable[market]->ExchangeCodes;
  }
  std::unique_ptr<CWorkdayMgr> calendar;
  std::unique_ptr<CReferMgr> zones;
  std::unique_ptr<TDataIO> io;
  int market = -1;
  bool ready = false;
};

BenchSet& Set() {
  static BenchSet set;
  return set;
}

// A companion that counts what it receives on its own thread.
struct Companion {
  // The zeroed port makes bind pick a free one, which getsockname then reports, so no fixed number
  // can clash.
  Companion() {
    s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // Asking for 1 MiB, against 256 * 188 = 48,128 payload bytes a burst, lets the reader fall
    // some bursts behind before datagrams drop.
    int size = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    // The 200 ms limit brings the reader back to test stop; without it a quiet socket would hold
    // recvfrom, and with it the destructor's join.
    DWORD timeout = 200;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  // The reader uses s until it is joined, so the socket closes last; joinable covers a companion
  // that never began counting.
  ~Companion() {
    stop = true;
    if (reader.joinable()) reader.join();
    closesocket(s);
  }
  void StartCounting() {
    reader = std::thread([this] {
      char buffer[512];
      while (!stop) {
        int n = recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr);
        if (n == 188 && std::memcmp(buffer, "QTE|", 4) == 0) ++quotes;
      }
    });
  }
  // Waits until count quotes arrived or the line has been quiet for a while.
  void WaitFor(long count) {
    // Starting at -1 makes the first look count as progress. Lost datagrams never come, so after
    // 50 unchanged looks, about 1 ms apart, the wait gives up.
    long last = -1;
    for (int quiet = 0; quotes.load() < count && quiet < 50;) {
      long now = quotes.load();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
      Sleep(1);
    }
  }
  SOCKET s;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::atomic<long> quotes{0};
  std::thread reader;
};

void BM_LinkPortQuotes(benchmark::State& state) {
  BenchSet& set = Set();
  if (!set.ready) {
    state.SkipWithError("no market set");
    return;
  }
  LinkPort port;
  if (!port.Start(nullptr)) {
    state.SkipWithError("no link port");
    return;
  }
  Companion peer;
  uint32_t id = 1;
  // The length 4 is explicit because the id holds zero bytes that would end a C string; 4 + 4
  // gives the 8 bytes sent.
  std::string log = std::string("LOG|") + std::string(reinterpret_cast<const char*>(&id), 4);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(port.LocalPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(peer.s, log.data(), 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  char answer[64];
  // The answer is taken before counting starts, so two threads never receive on the socket at
  // once; its timeout bounds the wait.
  recvfrom(peer.s, answer, sizeof answer, 0, nullptr, nullptr);
  peer.StartCounting();
  const TMarketData* m = MarketTable[set.market];
  REALDATA quote = {};
  quote.last = 1000;
  long sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      quote.last += 1;
      port.SendQuote(STKPTR(static_cast<uint8_t>(set.market), 0, static_cast<uint16_t>(i % m->InstrumentCount)), &quote);
    }
    sent += kBurst;
  }
  // Waiting after the timed loop keeps it out of the rate, which is of quotes sent. With 2,560
  // sent and 2,500 counted, lost is 60.
  peer.WaitFor(sent);
  state.SetItemsProcessed(sent);
  state.counters["lost"] = static_cast<double>(sent - peer.quotes.load());
  port.Stop();
}
BENCHMARK(BM_LinkPortQuotes)->UseRealTime();

void BM_PlainSendto(benchmark::State& state) {
  Companion peer;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(peer.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  peer.StartCounting();
  // The array is zero-filled past the prefix and 188 long, so it passes the companion's length and
  // prefix test.
  char datagram[188] = "QTE|";
  long sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i)
      sendto(s, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sent += kBurst;
  }
  peer.WaitFor(sent);
  state.SetItemsProcessed(sent);
  state.counters["lost"] = static_cast<double>(sent - peer.quotes.load());
  closesocket(s);
}
BENCHMARK(BM_PlainSendto)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
