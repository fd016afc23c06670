// One pushed quote through every stage of the main form (panes, stop monitor, order entry,
// alerts, chart agents, status bar, quote strip) with 200 instruments subscribed, against the
// push client's decoding alone (the same records, delivered to a window that does nothing).
// Items are quotes.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/client_right.h"
#include "client/net/real_data_clnt.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/trade/trade_lists.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/window.h"

// Every allocation of the process counted, to show what a quote costs in allocations.
static int64_t g_allocations = 0;
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kMarketId = 2400;
constexpr int kInstruments = 1000;
constexpr int kSubscribed = 200;

class SinkWindow : public EWnd {
 public:
  SinkWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_USER) return EWnd::WindowProc(msg, wParam, lParam);
    return 0;
  }
};

// A view that takes the notification, as a board does for a row it does not show.
class QuietPane : public TMultiViewChild {
 public:
  QuietPane(TMultiViewMain* page, uint16_t type) : TMultiViewChild(page) {
    ViewType = type;
    Shown = true;
  }
  int OnNotify(int code, STKPTR stk, int, intptr_t) override {
    benchmark::DoNotOptimize(code + stk.code);
    return 0;
  }
};

template <class T>
void Put(std::string& b, T v) {
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// An extended five-level quote (type 6); phase moves the price so that flags change.
std::string QuoteRecord(int row, int phase) {
  std::string r;
  Put<uint16_t>(r, static_cast<uint16_t>(6 | 151 << 6));
  Put<uint16_t>(r, kMarketId);
  Put<uint32_t>(r, 93000);
  const int32_t last = 10000 + row + (phase & 3);
  Put(r, last + 20);
  Put(r, last - 20);
  Put(r, last);
  Put<int32_t>(r, last - 5);
  Put(r, 1000.0 + phase);
  Put<uint32_t>(r, 500);
  Put(r, 1.0e7 + phase);
  Put<float>(r, 1.0f + phase % 7);
  char code[21] = {};
  std::snprintf(code, sizeof code, "bf%04d", row);
  r.append(code, sizeof code);
  Put(r, last);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 5; ++i) {
      Put<int32_t>(r, side ? last + 1 + i : last - 1 - i);
      Put<int32_t>(r, 10 + (phase + i) % 5);
    }
  return r;
}

struct Setup {
  Setup() {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    MKTINFO info{};
    info.marketId = kMarketId;
    info.marketKind = 1;
    std::strcpy(info.shortName, "BF");
    std::strcpy(info.extension, "qx");
    info.capacity = kInstruments;
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    MarketCount = 1;
    MarketTable[0] = new TMarketData(0, info);
    TMarketData& m = *MarketTable[0];
    m.MarketState = 2;
    m.MarketTime = m.LastServerTime = DateTimeRec(2026, 1, 7, 9, 30, 0);
    for (int row = 0; row < kInstruments; ++row) {
      std::snprintf(m.NameTable[row].code, sizeof m.NameTable[row].code, "bf%04d", row);
      m.NameTable[row].market = 0;
      m.NameTable[row].codeIndex = static_cast<uint16_t>(row);
      m.NameTable[row].priceDivisor = 1;
      if (m.ExchangeCodes) std::strcpy(m.ExchangeCodes[row].exchangeCode, m.NameTable[row].code);
    }
    m.InstrumentCount = kInstruments;
    m.IndexRows(0, kInstruments);

    Hooks() = MFrameHooks();
    InstallLiveDataHooks(Hooks());
    MFrameHooks& h = Hooks();
    h.orderEntryLayout = [] { return 0; };
    // "最新价" in GBK: this file is compiled as UTF-8 for Qt's headers.
    h.orderEntryPriceText = [] { return "\xd7\xee\xd0\xc2\xbc\xdb"; };
    h.refreshOrderEntryPrice = [](STKPTR s, const REALDATA* q) { benchmark::DoNotOptimize(q->last + s.code); };
    h.alertsOn = [] { return true; };
    h.checkAlertQuote = [this](STKPTR s, const REALDATA* q) {
      ++alertChecks;
      benchmark::DoNotOptimize(q->last + s.code);
    };
    h.quoteStripVisible = [] { return true; };
    h.repaintQuoteStripCell = [](STKPTR s) { benchmark::DoNotOptimize(s.code); };
    SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    form = new TMFrame(nullptr);
    form->HandleNeeded();
    MFrame = form;
    form->OrderContract = STKPTR(0, 0, 0);

    page = new TMultiViewMain();
    SetMainViewContainer(page);
    for (uint16_t type : {0x2001, 0x1001, 0x1002, 0x2001})
      panes.push_back(std::make_unique<QuietPane>(page, type));

    // The subscribed instruments: each held in a position and watched by a chart's agent.
    for (int i = 0; i < kSubscribed; ++i) {
      const STKPTR s(0, 0, static_cast<uint16_t>(i * kInstruments / kSubscribed));
      subscribed.push_back(s);
      InvestorPosition_Lite p{};
      p.stk = s;
      if (i < 20) GetTradeLists().positions.Add(p);
      CDataAgent a{};
      a.instrument = s;
      a.seriesKind = 0;
      a.windowCount = 1;
      a.windows[0] = sink.hwnd;
      DataAgentArray.Add(a);
    }
    DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);
    for (int i = 0; i < 64; ++i) records.push_back(QuoteRecord(subscribed[i * 3 % kSubscribed].code, i));
  }

  kwin::testing::TempTree tree;
  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<std::unique_ptr<QuietPane>> panes;
  std::vector<STKPTR> subscribed;
  std::vector<std::string> records;
  SinkWindow sink;
  int64_t alertChecks = 0;
};

Setup* g_setup = nullptr;

void RunQuotes(benchmark::State& state, HWND window) {
  TRealDataClnt client;
  client.SetMainWindow(window);
  client.head.command = 8;
  size_t i = 0;
  const int64_t checksBefore = g_setup->alertChecks;
  const int64_t allocationsBefore = g_allocations;
  for (auto _ : state) {
    const std::string& r = g_setup->records[i++ % g_setup->records.size()];
    benchmark::DoNotOptimize(client.DispatchRecords(reinterpret_cast<const BYTE*>(r.data()), static_cast<int>(r.size())));
  }
  state.SetItemsProcessed(state.iterations());
  // 1 when every quote reached the form's alert stage, 0 for the client alone.
  state.counters["allocations_per_quote"] =
      static_cast<double>(g_allocations - allocationsBefore) / static_cast<double>(state.iterations());
  state.counters["alert_stage_per_quote"] =
      static_cast<double>(g_setup->alertChecks - checksBefore) / static_cast<double>(state.iterations());
}

// The push client's decoding and its notice to a window that returns at once.
void BM_PushDecodingAlone(benchmark::State& state) { RunQuotes(state, g_setup->sink.hwnd); }
BENCHMARK(BM_PushDecodingAlone)->Unit(benchmark::kMicrosecond);

// The same records into the main form: every stage of a quote update.
void BM_QuoteThroughMainForm(benchmark::State& state) { RunQuotes(state, g_setup->form->Handle()); }
BENCHMARK(BM_QuoteThroughMainForm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_setup = new Setup;
  // Both runs must have reached the form's stages or the client's notice: a quote that found no
  // instrument would measure nothing.
  if (GetStkInfo(g_setup->subscribed[0]) == nullptr) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The form and the tables live to the end of the process: their teardown is not measured.
  std::_Exit(0);
}
