// The terminal under push load: the quote simulator pushes 10, 1,000 and 10,000 quotes a second
// of the instruments a quote board shows, over the real push link, into the main form's quote
// path and the board. Printed per rate:
// - quote to pixel: from the simulator's send time, which the latency instrument (the first
//   row of the board) carries in its ask 1, to the end of the event that applied and painted
//   it, in milliseconds of the host's clock (the newest quote of a batch is the one measured);
// - key: from a key event entering Qt's queue (posted every 100 ms from another thread) to its
//   handling by the board (a Down or Up that moves the current row);
// - the stages of the latency recorder: the mean time to each stage of a pushed quote from the
//   one before (0 the record's decoding begins, 1 the main form has it, 2 to 7 after each of
//   its consumers in order);
// - CPU per quote: the GUI thread's CPU time over a further run without keys divided by the
//   quotes the main form handed to the panes in it (the simulator runs on threads of its own
//   and is not counted).
// Not a Google Benchmark: the figures come from one timed run per rate (--seconds, default 4;
// --rate N runs that rate alone).
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/time_recorder.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/client_right.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/view_attr.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/input.h"
#include "platform/win32/protect.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

constexpr int64_t kSimClockUtc = 1767751200;  // 2026-01-07 10:00 in the domestic markets
constexpr uint16_t kShanghai = 1000;
constexpr char kLatencyCode[] = "000001";  // the first row of the Shanghai block
constexpr UINT kMeasure = WM_USER + 301;

// Milliseconds since local midnight on the host's clock, as the simulator stamps its quotes.
int64_t LocalMsOfDay() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL + tv.tv_usec / 1000;
}
double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
// CPU time of the calling thread.
double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes what the request client posts and drops it.
class SinkWindow : public EWnd {
 public:
  SinkWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_USER) return EWnd::WindowProc(msg, wParam, lParam);
    return 0;
  }
};

// A pane beside the board that watches the latency instrument: a quote of it posts a measure,
// which is served once the event that brought the quote has ended, its repaints done (the
// board paints a batch's rows when the batch ends).
class Probe : public TMultiViewChild {
 public:
  Probe(TMultiViewMain* page, STKPTR watched) : TMultiViewChild(page), watched_(watched) {
    ViewType = 0x2001;
    Shown = true;
  }
  int OnNotify(int code, STKPTR stk, int, intptr_t) override {
    if (code == kNotifyQuote) ++allQuotes;
    if (code != kNotifyQuote || stk.market != watched_.market || stk.code != watched_.code) return 0;
    ++quotes;
    if (!posted_) posted_ = PostMessageA(window_.hwnd, kMeasure, 0, 0) != 0;
    return 0;
  }
  std::vector<double> latencies;
  int quotes = 0;
  int64_t allQuotes = 0;  // of every instrument

 private:
  class MeasureWindow : public EWnd {
   public:
    explicit MeasureWindow(Probe* probe) : probe_(probe) { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg != kMeasure) return EWnd::WindowProc(msg, wParam, lParam);
      probe_->posted_ = false;
      probe_->Sample();
      return 0;
    }

   private:
    Probe* probe_;
  };
  void Sample() {
    TMarketData* market = watched_.market < MarketCount ? MarketTable[watched_.market] : nullptr;
    if (!market || !market->RealData) return;
    const REALDATA* q = &market->RealData[watched_.code];
    const int64_t hhmmss = q->ask[0].price;
    const int64_t sent = ((hhmmss / 10000) * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100) * 1000 +
                         q->ask[0].volume;
    int64_t d = LocalMsOfDay() - sent;
    if (d < -12 * 3600 * 1000LL) d += 24 * 3600 * 1000LL;  // past midnight
    latencies.push_back(static_cast<double>(d));
  }
  STKPTR watched_;
  bool posted_ = false;
  MeasureWindow window_{this};
};

// Key events through Qt's queue, as input arrives: posted from another thread every 100 ms
// whatever the GUI thread is doing, each handled by a key press on the focused board grid (a
// Down or an Up that moves the current row); the time from posting to handling is kept.
class KeyProbe : public QObject {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 53);
  struct KeyEvent : QEvent {
    explicit KeyEvent(double at) : QEvent(kType), posted(at) {}
    double posted;
  };
  bool event(QEvent* e) override {
    if (e->type() != kType) return QObject::event(e);
    const int vk = down_ ? VK_DOWN : VK_UP;
    down_ = !down_;
    keybd_event(static_cast<BYTE>(vk), 0, 0, 0);
    keybd_event(static_cast<BYTE>(vk), 0, KEYEVENTF_KEYUP, 0);
    waits.push_back(NowMs() - static_cast<KeyEvent*>(e)->posted);
    ++handled;
    return true;
  }
  void StartPosting() {
    posting_ = true;
    poster_ = std::thread([this] {
      while (posting_) {
        ++posted;
        QCoreApplication::postEvent(this, new KeyEvent(NowMs()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  void StopPosting() {
    posting_ = false;
    if (poster_.joinable()) poster_.join();
  }
  std::vector<double> waits;
  std::atomic<int> posted{0};
  int handled = 0;

 private:
  bool down_ = true;
  std::atomic<bool> posting_{false};
  std::thread poster_;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// Mean microseconds from each stage to the next over the items of the recorder's file of key 0:
// lines of "(stage)time" then ", (stage)delta" in microseconds since the stage before.
std::map<int, double> StageMeans(const std::string& file) {
  std::ifstream in(file);
  std::map<int, std::pair<double, int>> sums;
  std::string line;
  while (std::getline(in, line)) {
    size_t at = 0;
    while ((at = line.find(", (", at)) != std::string::npos) {
      at += 3;
      const int stage = std::atoi(line.c_str() + at);
      const size_t close = line.find(')', at);
      if (close == std::string::npos) break;
      const double delta = std::atof(line.c_str() + close + 1);
      auto& s = sums[stage];
      s.first += delta;
      ++s.second;
    }
  }
  std::map<int, double> means;
  for (const auto& [stage, s] : sums) means[stage] = s.second ? s.first / s.second : 0;
  return means;
}

void Pump(double ms) {
  const double end = NowMs() + ms;
  while (NowMs() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int Fail(const char* what) {
  std::fprintf(stderr, "push_latency_bench: %s\n", what);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  double seconds = 4;
  std::vector<int> rates = {10, 1000, 10000};
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--rate") == 0) rates = {std::atoi(argv[i + 1])};
  }

  // The installation beside a generated server folder, as the simulator tests lay it out.
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Fail("no sockets");
  CreateSockWnd();
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
  std::string error;
  if (!korlan::tools::GenerateMarketData(7, tree.Path("server"), &error)) return Fail(error.c_str());
  auto calendar = std::make_unique<CWorkdayMgr>();
  auto zones = std::make_unique<CReferMgr>();
  InitDataRegistries();
  SystemNow = MakePackedTime(2026, 1, 7, 2, 0);
  // The shipped colour and font schemes: the board draws with the terminal's own fonts.
  LoadDisplayPreferences();
  tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\nEnableWebMsg=0\r\nEnableUpdate=0\r\n");
  std::string stored;
  if (!kwin::ProtectSecret(UserPath, "demo", stored)) return Fail("no protected password");
  tree.WriteFile("KorlanUser/Server.ini", "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n");

  quote_sim::QuoteSimOptions o;
  o.dataRoot = tree.Path("server");
  o.clockUtc = kSimClockUtc;
  o.pushRate = 10;
  o.timeEvery = 0;
  o.latencyMarket = kShanghai;
  o.latencyCode = kLatencyCode;
  o.latencyType = 5;
  quote_sim::QuoteSim sim;
  if (!sim.Start(o, &error)) return Fail(error.c_str());
  tree.WriteFile("korlan/bin/server.ini", "[Server]\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(sim.port()) +
                                              "\r\ndsAddr=127.0.0.1\r\nPort2=" + std::to_string(sim.pushPort()) + "\r\n");

  // The request link's first login and the market set.
  SinkWindow sink;
  auto client = std::make_unique<TNormalClnt>();
  client->SetMainWindow(sink.hwnd);
  SetNormalClnt(client.get());
  if (client->ConnectAndLogin(nullptr) != kLoginOk) return Fail(client->errorText);
  if (client->DownloadSystemFiles(nullptr) != 0) return Fail(client->errorText);
  InstallRequestClientHooks(client.get());
  InstallDataRequestHooks();
  auto markets = std::make_unique<TDataIO>(nullptr);
  if (markets->Status != 0 || !client->SelectAsync()) return Fail("no market set");

  // The main form's quote path, and a page with the board of the Shanghai block.
  Hooks() = MFrameHooks();
  InstallLiveDataHooks(Hooks());
  SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
  TMFrame* form = new TMFrame(nullptr);
  form->HandleNeeded();
  MFrame = form;
  RegisterQuoteBoardView();
  LoadColumnTables(MVCDATA_16());
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 1280, 1024);
  page->Show();
  SetMainViewContainer(page);
  const int shIndex = GetMarketIndex(kShanghai);
  const int blockId = TBlockGroup::AddMarketBlock("SH", shIndex);
  TMultiViewChild* pane = page->panes.GetAt(0);
  MVCDATA_16* data = pane->PaneData();
  data->tabCount = 1;
  data->tabs[0] = static_cast<int16_t>(blockId);
  data->blockId = static_cast<uint32_t>(blockId);
  VIEW_ATTR_15 a;
  a.viewType = kViewQuoteBoard;
  a.stk = STKPTR(static_cast<uint8_t>(shIndex), 0, 0);
  auto* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  if (!board) return Fail("no board");
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  Pump(300);
  const int top = board->DrawGrid1->TopRow();
  const int visible = std::min<int>(board->DrawGrid1->VisibleRowCount(), board->RowCount - top + 1);
  if (visible < 2) return Fail("the board shows no rows");
  const STKINFO* latency = FindStkByCode(kLatencyCode, MarketTable[shIndex]);
  if (!latency) return Fail("no latency instrument");
  STKPTR watched;
  watched.FromRecord(latency);
  Probe probe(page, watched);

  // The push link, subscribed to the visible rows (the latency instrument among them).
  auto* list = new EArray<STKMS>(visible);
  bool watchedVisible = false;
  for (int r = top; r < top + visible; ++r) {
    const BoardRow& row = board->Rows[r - 1];
    list->Add(STKMS(row.market, row.code));
    watchedVisible |= row.market == watched.market && row.code == watched.code;
  }
  if (!watchedVisible) return Fail("the latency instrument is not on the board's page");
  auto push = std::make_unique<TRealDataClnt>();
  push->SetMainWindow(form->Handle());
  SetRealDataClnt(push.get());
  if (!push->ConnectAndLogin("demo")) return Fail(push->errorText);
  push->Subscribe(list, list->GetCount());
  SetFocus(board->DrawGrid1->Handle());
  Pump(500);

  char folder[] = "/tmp/korlan-latency-XXXXXX";
  if (!mkdtemp(folder)) return Fail("no scratch folder");
  std::printf("push latency: %d instruments on the board, %d subscribed, %.0f s per rate\n",
              board->RowCount, list->GetCount(), seconds);
  std::printf("%8s %8s %10s %10s %10s %10s %10s %10s %12s\n", "rate/s", "samples", "median ms", "p99 ms",
              "max ms", "key med", "key p99", "key max", "cpu ms/quote");
  KeyProbe keys;
  std::map<int, std::map<int, double>> stages;
  for (int rate : rates) {
    sim.push().SetPushRate(rate);
    Pump(1000);  // the link settles at the new rate
    probe.latencies.clear();
    keys.waits.clear();
    TimeRecorder::Instance()->Start();
    // At 10 a second each instrument of the page comes every few seconds.
    const double end = NowMs() + (rate < 100 ? 5 : 1) * seconds * 1000;
    keys.StartPosting();
    while (NowMs() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    keys.StopPosting();
    TimeRecorder::Instance()->Stop();
    // Keys still queued are waited for: a key not answered yet is waiting still.
    while (keys.handled < keys.posted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The CPU a quote costs, in a run of its own without keys (the key probe's row moves
    // repaint the whole board) and in a loop that sleeps while nothing comes, as the
    // terminal's does: a polling pump would count its own spinning.
    const int64_t quotesBefore = probe.allQuotes;
    const double cpuBefore = ThreadCpuMs();
    QEventLoop quiet;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &quiet, &QEventLoop::quit);
    quiet.exec();
    const double cpuPerQuote =
        (ThreadCpuMs() - cpuBefore) / static_cast<double>(std::max<int64_t>(1, probe.allQuotes - quotesBefore));
    const std::string at = std::string(folder) + "/" + std::to_string(rate);
    TimeRecorder::Instance()->SaveCsv(at.c_str());
    stages[rate] = StageMeans(at + "/Data_0.csv");
    std::printf("%8d %8zu %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f %12.4f\n", rate, probe.latencies.size(),
                Percentile(probe.latencies, 0.5), Percentile(probe.latencies, 0.99),
                Percentile(probe.latencies, 1.0), Percentile(keys.waits, 0.5), Percentile(keys.waits, 0.99),
                Percentile(keys.waits, 1.0), cpuPerQuote);
    std::fflush(stdout);
  }
  std::printf("\nlatency recorder stages, mean us to each stage from the one before (1 the record applied\n"
              "and the main form reached, 2 panes and board, 3 stop monitor, 4 order entry, 5 alerts,\n"
              "6 chart agents, 7 status bar and quote strip):\n%8s", "rate/s");
  for (int s = 1; s <= 7; ++s) std::printf(" %8d", s);
  std::printf("\n");
  for (const auto& [rate, means] : stages) {
    std::printf("%8d", rate);
    for (int s = 1; s <= 7; ++s) std::printf(" %8.2f", means.count(s) ? means.at(s) : -1.0);
    std::printf("\n");
  }
  const std::string command = std::string("rm -rf '") + folder + "'";
  if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
  sim.Stop();
  // The form, the page and the tables live to the end of the process: their teardown is not
  // measured.
  std::fflush(stdout);
  std::_Exit(0);
}
