// Pushed quote frames walked and applied to the market tables and the quote ring, with the
// synchronous notice to a main window that does nothing, for markets of 1,000, 10,000 and 50,000
// instruments, plain and LZW-compressed as the server may send them; against a plain memcpy of
// the same frame bytes. Items are records.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/market/market_data.h"
#include "client/net/real_data_clnt.h"
#include "platform/win32/window.h"
#include "tools/quote_sim/lzw_encoder.h"

namespace {

constexpr int kMarketId = 2100;
constexpr int kFrames = 64;  // each ~8 KB, cycled
constexpr int kMaxBody = 8192;

// The main form's stand-in: takes the notice and returns.
class SinkWindow : public EWnd {
 public:
  SinkWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_USER) return EWnd::WindowProc(msg, wParam, lParam);
    return 0;
  }
};

struct Bytes {
  std::string b;
  template <class T>
  void Put(T v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
};

int LevelsOf(int type) { return type == 1 ? 1 : type == 2 ? 5 : type == 3 ? 10 : 5; }

// A quote of the instrument; phase moves prices and volume so that flags and trades change.
std::string QuoteRecord(int type, int row, int phase) {
  const bool ex = type == 6;
  const int levels = LevelsOf(type);
  const int body = (ex ? 71 : 67) + 16 * levels;
  Bytes r;
  r.Put(static_cast<uint16_t>(type | body << 6));
  r.Put(static_cast<uint16_t>(kMarketId));
  r.Put(static_cast<uint32_t>(93000 + phase % 60));
  const int32_t last = 10000 + row % 500 + (phase & 3);
  r.Put(last + 20);
  r.Put(last - 20);
  r.Put(last);
  if (ex) r.Put(static_cast<int32_t>(last - 5));
  r.Put(1000.0 + phase);
  r.Put(static_cast<uint32_t>(500 + phase));
  r.Put(1.0e7 + phase);
  r.Put(static_cast<float>(1 + phase % 7));
  char code[21] = {};
  std::snprintf(code, sizeof code, "BF%06d", row);
  r.b.append(code, sizeof code);
  r.Put(last);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < levels; ++i) {
      r.Put(static_cast<int32_t>(side ? last + 1 + i : last - 1 - i));
      r.Put(static_cast<int32_t>(10 + (phase + i) % 5));
    }
  }
  return r.b;
}

struct Frame {
  std::string body;
  std::vector<uint8_t> packed;  // the body LZW-compressed
  int records = 0;
};

struct BenchMarket {
  explicit BenchMarket(int instruments) {
    MKTINFO info{};
    info.marketId = kMarketId;
    std::snprintf(info.shortName, sizeof info.shortName, "B%d", instruments);
    std::strcpy(info.extension, "qx");
    info.capacity = static_cast<uint16_t>(instruments);
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    market = std::make_unique<TMarketData>(0, info);
    market->MarketState = 2;
    market->MarketTime = market->LastServerTime = DateTimeRec(2026, 1, 7, 9, 30, 0);
    for (int row = 0; row < instruments; ++row) {
      std::snprintf(market->NameTable[row].code, sizeof market->NameTable[row].code, "BF%06d", row);
    }
    market->InstrumentCount = static_cast<uint16_t>(instruments);
    market->IndexRows(0, instruments);
    // A push link carries the quotes of its subscription, at most 256 instruments, here spread
    // evenly over the table; the second set picks from every row (a cold table, for comparison).
    std::vector<int> subscribed;
    for (int i = 0; i < 256; ++i) subscribed.push_back(static_cast<int>(int64_t{i} * instruments / 256));
    frames[0] = MakeFrames([&](uint32_t r) { return subscribed[r % 256]; });
    frames[1] = MakeFrames([&](uint32_t r) { return static_cast<int>(r % instruments); });
  }
  // kFrames frames of mixed quote types as a server sends them, rows drawn by pick.
  template <class Pick>
  static std::vector<Frame> MakeFrames(Pick pick) {
    const int types[] = {2, 1, 2, 6, 3, 2, 1, 2};
    std::vector<Frame> out;
    uint32_t seed = 12345;
    int n = 0;
    for (int f = 0; f < kFrames; ++f) {
      Frame frame;
      for (;;) {
        seed = seed * 1103515245u + 12345u;
        const std::string rec = QuoteRecord(types[n % 8], pick(seed >> 8), n);
        if (frame.body.size() + rec.size() > kMaxBody) break;
        frame.body += rec;
        ++frame.records;
        ++n;
      }
      frame.packed = quote_sim::LzwEncode(reinterpret_cast<const uint8_t*>(frame.body.data()),
                                          frame.body.size());
      out.push_back(frame);
    }
    return out;
  }
  std::unique_ptr<TMarketData> market;
  std::vector<Frame> frames[2];  // subscribed, every row
};

std::string g_folder;
std::map<int, std::unique_ptr<BenchMarket>>* g_markets = nullptr;

// The tables touch ..\data, so everything runs from a scratch program folder.
BenchMarket& MarketOf(int instruments) {
  if (!g_markets) {
    char root[] = "/tmp/korlan-push-bench-XXXXXX";
    if (mkdtemp(root) && chdir(root) == 0 && mkdir("bin", 0700) == 0 && chdir("bin") == 0) {
      g_folder = root;
    }
    g_markets = new std::map<int, std::unique_ptr<BenchMarket>>;
  }
  auto& slot = (*g_markets)[instruments];
  if (!slot) slot = std::make_unique<BenchMarket>(instruments);
  MarketCount = 1;
  MarketTable[0] = slot->market.get();
  return *slot;
}

void BM_DispatchPushFrames(benchmark::State& state) {
  BenchMarket& m = MarketOf(static_cast<int>(state.range(0)));
  SinkWindow window;
  TRealDataClnt client;
  client.SetMainWindow(window.hwnd);
  client.head.command = 8;
  int64_t records = 0, bytes = 0;
  size_t f = 0;
  for (auto _ : state) {
    const Frame& frame = m.frames[state.range(1)][f++ % kFrames];
    benchmark::DoNotOptimize(client.DispatchRecords(
        reinterpret_cast<const BYTE*>(frame.body.data()), static_cast<int>(frame.body.size())));
    records += frame.records;
    bytes += static_cast<int64_t>(frame.body.size());
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(bytes);
  MarketTable[0] = nullptr;
  MarketCount = 0;
}
// Second argument: 0 the 256 subscribed instruments, 1 every row.
BENCHMARK(BM_DispatchPushFrames)->ArgsProduct({{1000, 10000, 50000}, {0, 1}});

// The link's path for compressed bodies: decoded into the client's buffer, then dispatched.
void BM_DispatchCompressedPushFrames(benchmark::State& state) {
  BenchMarket& m = MarketOf(static_cast<int>(state.range(0)));
  SinkWindow window;
  TRealDataClnt client;
  client.SetMainWindow(window.hwnd);
  client.head.command = 8;
  int64_t records = 0, bytes = 0;
  size_t f = 0;
  for (auto _ : state) {
    const Frame& frame = m.frames[state.range(1)][f++ % kFrames];
    int n = 0;
    if (client.decoder->Decompress(frame.packed.data(), static_cast<int>(frame.packed.size()),
                                   client.decodeBuffer, kDecodeBufferSize, &n) != 0 ||
        n != static_cast<int>(frame.body.size())) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(client.DispatchRecords(client.decodeBuffer, n));
    records += frame.records;
    bytes += static_cast<int64_t>(frame.body.size());
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(bytes);
  MarketTable[0] = nullptr;
  MarketCount = 0;
}
BENCHMARK(BM_DispatchCompressedPushFrames)->ArgsProduct({{1000, 10000, 50000}, {0, 1}});

void BM_MemcpyPushFrames(benchmark::State& state) {
  BenchMarket& m = MarketOf(static_cast<int>(state.range(0)));
  std::vector<char> out(kMaxBody);
  int64_t records = 0, bytes = 0;
  size_t f = 0;
  for (auto _ : state) {
    const Frame& frame = m.frames[state.range(1)][f++ % kFrames];
    std::memcpy(out.data(), frame.body.data(), frame.body.size());
    benchmark::ClobberMemory();
    records += frame.records;
    bytes += static_cast<int64_t>(frame.body.size());
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(bytes);
  MarketTable[0] = nullptr;
  MarketCount = 0;
}
BENCHMARK(BM_MemcpyPushFrames)->ArgsProduct({{1000, 10000, 50000}, {0}});

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The tables save their files through the platform layer, which still stands here.
  delete g_markets;
  if (!g_folder.empty()) {
    const std::string command = "rm -rf '" + g_folder + "'";
    if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", g_folder.c_str());
  }
  return 0;
}
