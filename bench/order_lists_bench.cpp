// One order update merged into an order list of 10,000 orders with its one list row rewritten,
// as the trading panel handles a pushed update, against a plain update of a std::vector of the
// same records (find by order number, assign), and against the same merge followed by a whole
// refill of the list view (what the panel never does for one update). The ratios of the three
// are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/controls/xp_list_view.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/trade_results.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kOrders = 10000;

CKorlanOrderField MakeOrder(int i) {
  CKorlanOrderField o{};
  std::snprintf(o.code, sizeof o.code, "cu26%02d", i % 12);
  std::snprintf(o.orderNo, sizeof o.orderNo, "%d", 100000 + i);
  std::snprintf(o.insertTime, sizeof o.insertTime, "09:%02d:%02d", i / 60 % 60, i % 60);
  o.direction = i % 2 ? '1' : '0';
  o.offsetFlag = i % 3 ? '1' : '0';
  o.hedgeFlag = '1';
  o.status = '3';
  o.submitStatus = '3';
  o.priceType = '2';
  o.price = 3500 + i % 50;
  o.volume = 10;
  return o;
}

// The update of an order in the middle of the list: two more lots traded.
CKorlanOrderField MakeUpdate(int traded) {
  CKorlanOrderField u = MakeOrder(kOrders / 2);
  u.status = '1';
  u.volumeTraded = traded;
  return u;
}

struct Lists {
  TXPListView* view;
  Lists() {
    Application->Initialize();
    view = new TXPListView(nullptr);
    SetUpTradeListColumns(view, nullptr, nullptr);
    SetTradeListViews(view, nullptr, nullptr);
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    orders.Clear();
    for (int i = 0; i < kOrders; ++i) orders.Add(MakeOrder(i));
    GetTradeLists().positions.Clear();
    InvestorPosition_Lite p{};
    std::snprintf(p.code, sizeof p.code, "cu2606");
    p.direction = '3';
    p.hedgeFlag = '1';
    p.volume = 100;
    GetTradeLists().positions.Add(p);
    OnOrderRadioClick();
  }
};
Lists& Shared() {
  static Lists lists;
  return lists;
}

void BM_OrderUpdateMerged(benchmark::State& state) {
  Shared();
  int traded = 0;
  for (auto _ : state) {
    CKorlanOrderField u = MakeUpdate(traded = (traded + 1) % 10);
    const OrderUpdateOutcome out = MergeOrderUpdate(&u);
    RefreshOrderRow(out.index);
    benchmark::DoNotOptimize(out.index);
  }
}
BENCHMARK(BM_OrderUpdateMerged);

void BM_OrderUpdatePlainVector(benchmark::State& state) {
  std::vector<CKorlanOrderField> orders;
  for (int i = 0; i < kOrders; ++i) orders.push_back(MakeOrder(i));
  int traded = 0;
  for (auto _ : state) {
    const CKorlanOrderField u = MakeUpdate(traded = (traded + 1) % 10);
    for (CKorlanOrderField& o : orders) {
      if (strcasecmp(o.orderNo, u.orderNo) == 0) {
        o = u;
        break;
      }
    }
    benchmark::DoNotOptimize(orders.data());
  }
}
BENCHMARK(BM_OrderUpdatePlainVector);

void BM_OrderUpdateWholeRefill(benchmark::State& state) {
  Shared();
  int traded = 0;
  for (auto _ : state) {
    CKorlanOrderField u = MakeUpdate(traded = (traded + 1) % 10);
    MergeOrderUpdate(&u);
    OnOrderRadioClick();
  }
}
BENCHMARK(BM_OrderUpdateWholeRefill);

// Keeps the time per iteration of each run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double merged = reporter.times["BM_OrderUpdateMerged"];
  const double plain = reporter.times["BM_OrderUpdatePlainVector"];
  const double refill = reporter.times["BM_OrderUpdateWholeRefill"];
  if (merged > 0 && plain > 0 && refill > 0)
    std::printf("merged / plain vector update: %.2f; whole refill / merged: %.1f\n", merged / plain,
                refill / merged);
  benchmark::Shutdown();
  return 0;
}
