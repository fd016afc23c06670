// Trade library: parsing an order-list reply and one poll cycle over the known orders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/path.h"
#include "tradelib/handlers_orders.h"

namespace {

using namespace orvo;

std::string g_reply;

std::string Exchange(const char*, std::string* setCookie) {
  if (setCookie) setCookie->clear();
  return g_reply;
}

class NullSink : public ResultSink {
 public:
  bool Record(int, const void*, size_t) override {
    ++records;
    return true;
  }
  void Failure(int, const void*, size_t) override {}
  void Close(int) override {}
  void Idle() override {}
  long records = 0;
};

// An order list of n working orders, as the server answers the order query.
std::string OrderList(int n) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE><REP name=\"my_weekorder_query\">"
      "<RESULT><RETCODE>0</RETCODE><MESSAGE></MESSAGE></RESULT>\r\n<RESULTLIST>\r\n";
  char rec[320];
  for (int i = 0; i < n; ++i) {
    std::snprintf(rec, sizeof rec,
                  "<REC><OR_N>%d</OR_N><TIME>2026-12-15 09:%02d:%02d</TIME><TYPE>%d</TYPE>"
                  "<SE_F>1</SE_F><CO_I>99AG%03d</CO_I><PRI>%d.5</PRI><QTY>10</QTY><BAL>10</BAL>"
                  "<WD_T></WD_T><STA>1</STA></REC>\r\n",
                  100000 + i, i / 60 % 60, i % 60, 1 + i % 2, i % 100, 4000 + i % 50);
    s += rec;
  }
  return s + "</RESULTLIST></REP></ZELK_MOBILE>\r\n";
}

struct SessionFixture {
  explicit SessionFixture(int n) {
    g_reply = OrderList(n);
    orvo::testing::SetExchange(&Exchange);
    SessionState& s = Session();
    std::strcpy(s.userId, "bench");
    std::strcpy(s.sessionId, "1");
    std::strcpy(s.firmId, "F01");
    folder = kwin::PrivateTempFolder() + "tradelib_bench\\";
    MakeDirectoryPath(folder.c_str());
    std::strcpy(s.userFolder, folder.c_str());
    states.Load(folder);
  }
  ~SessionFixture() { orvo::testing::SetExchange(nullptr); }
  std::string folder;
  OrderStateStore states;
};

void BM_ParseOrderList(benchmark::State& state) {
  SessionFixture f(static_cast<int>(state.range(0)));
  NullSink sink;
  for (auto _ : state) {
    RunQueryOrder(Session(), f.states, sink);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["records_per_query"] =
      static_cast<double>(sink.records) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseOrderList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One poll with every order already known and unchanged.
void BM_PollCycle(benchmark::State& state) {
  SessionFixture f(static_cast<int>(state.range(0)));
  NullSink sink;
  RunQueryOrder(Session(), f.states, sink);
  for (auto _ : state) {
    RunPollOrders(Session(), f.states, sink);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PollCycle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
