/*
 * Logs in to a quote server's two links, subscribes instruments on the push link and prints each
 * update as a line. RunQuoteWatch prepares the options, the installation folder, the signal
 * handlers and a message-only window, then hands over to Watch. Watch logs in to the request link
 * first and the push link second, subscribes, and pumps messages until a stop condition holds. The
 * links report to MainProc through window messages, and MainProc tells the loop in Watch about a
 * closed link through a global flag. The signal handler uses a flag of its own in the same way.
 */
#include "tools/quote_watch/quote_watch.h"

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/time_recorder.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_update_ring.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/user_rights.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"
#include "platform/win32/text.h"
#include "tools/common/cli.h"
#include "tools/quote_login/first_login.h"
#include "tools/common/probe.h"

namespace {

namespace fs = std::filesystem;

struct Options : quote_tools::LinkOptions {
  Options() { install = "watch-install"; }
  std::vector<std::string> codes;
};

constexpr UINT_PTR kHeartbeatTimer = 1;
constexpr DWORD kPushIdleMs = 10000;
constexpr int kBothLinksEvery = 57;
constexpr UINT_PTR kStopTimer = 2;
int g_quotes = 0;
int g_ticks = 0;
bool g_linkClosed = false;
// Written inside a signal handler, hence the type; the handler does nothing but set it, and the
// message loop does the rest.
volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

std::string Utf8(const char* gbk) { return kwin::GbkToUtf8(gbk); }

// Prices are integers scaled by the instrument's divisor: 12345 with a divisor of 1000 prints as
// 12.345. Without a record, or with a divisor of 0, the raw integer is returned, which avoids a
// division by zero.
double Price(int32_t value, const STKINFO* stk) {
  return stk && stk->priceDivisor ? static_cast<double>(value) / stk->priceDivisor : value;
}

// The slot supplies only the instrument and the flags. The figures are read from the market's
// RealData table at this moment, so a line shows what the table holds when it is printed.
void PrintQuote(const QuoteUpdateSlot* slot) {
  const STKINFO* stk = GetStkInfo(slot->stk);
  const TMarketData* m = GetMarketData(slot->stk.market);
  // The code indexes RealData, so it must be below InstrumentCount. An update that fails a check
  // is dropped and not counted in g_quotes.
  if (!stk || !m || !m->RealData || slot->stk.code >= m->InstrumentCount) return;
  const REALDATA& r = m->RealData[slot->stk.code];
  ++g_quotes;
  std::printf("  %-4s %-8s %02u:%02u:%02u last %10.3f high %10.3f low %10.3f vol %12.0f"
              "  bid %10.3f x %-6d ask %10.3f x %-6d flags 0x%05x\n",
              Utf8(m->Info.shortName).c_str(), Utf8(stk->code).c_str(), static_cast<unsigned>(TickHour(r.updateTime)),
              static_cast<unsigned>(TickMinute(r.updateTime)),
              static_cast<unsigned>(TickSecond(r.updateTime)), Price(r.last, stk),
              Price(r.high, stk), Price(r.low, stk), r.volume, Price(r.bid[0].price, stk),
              r.bid[0].volume, Price(r.ask[0].price, stk), r.ask[0].volume,
              static_cast<unsigned>(slot->flags));
}

// The main form's one-second timer: the push link's keep-alive when it was idle for 10 s, and
// both links' on every 57th tick.
void OnHeartbeatTick() {
  ++g_ticks;
  TRealDataClnt* push = GetRealDataClnt();
  bool pushSent = false;
  // The unsigned subtraction stays right when the tick counter wraps: activity at 0xFFFFFF00 and
  // now 0x100 gives 512 ms.
  if (push && GetTickCount() - push->lastActivity >= kPushIdleMs) {
    push->SendHeartbeat();
    pushSent = true;
  }
  if (g_ticks % kBothLinksEvery == 0) {
    // On a tick where both rules apply, pushSent keeps the push link from getting two heartbeats.
    if (push && !pushSent) push->SendHeartbeat();
    if (TNormalClnt* request = GetNormalClnt()) request->SendHeartbeat();
  }
}

// Stands in for the main form: prints the pushed updates and the links' notices, continues the
// downloads the request link asks the main form to continue.
LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TNormalClnt* client = GetNormalClnt();
  switch (message) {
    case UM_DATA_NOTIFY: {
      const int kind = HIWORD(wParam);
      const int sub = LOWORD(wParam);
      if (kind == 1 && lParam) {
        // The two marks bracket the printing, so the recorder gets one point before the line is
        // formatted and one after it.
        TimeRecorder::Instance()->Mark(0, 0, 1);
        PrintQuote(reinterpret_cast<const QuoteUpdateSlot*>(lParam));
        TimeRecorder::Instance()->Mark(0, 0, 2);
      } else if (kind == 0 && sub == 2) {
        // lParam counts minutes since midnight: 570 prints as 09:30.
        std::printf("  market clock %02ld:%02ld\n", static_cast<long>(lParam / 60),
                    static_cast<long>(lParam % 60));
      } else if (kind == 0 && sub == 3) {
        // lParam packs three values: the old state from bit 16 up, the market in bits 8 to 15 and
        // the new state in the low byte. 0x00010203 is market 2, now state 3, before state 1.
        std::printf("  market %ld state %ld (was %ld)\n", static_cast<long>(lParam >> 8 & 0xFF),
                    static_cast<long>(lParam & 0xFF), static_cast<long>(lParam >> 16));
      } else if (kind == 2) {
        std::printf("  server command %d\n", sub);
      }
      return 0;
    }
    // wParam holds the market in its upper part and the download step in its low 16 bits. Each
    // step issues the matching request for that market on the request link, if there is one.
    case UM_CLIENT_CALLBACK: {
      const int market = static_cast<int>(wParam >> 16);
      const int step = static_cast<int>(wParam & 0xFFFF);
      if (client && step == 1) client->RequestCodeTable(market, reinterpret_cast<const BYTE*>(lParam));
      if (client && step == 2) client->RequestNameTableEx(market);
      if (client && step == 3) client->RequestBondValues(market);
      // Step 1 hands over a heap block in lParam. It is freed here after the request has used it,
      // and also when there is no client; the other steps pass nothing to free.
      if (step == 1) HeapFreeGuarded(reinterpret_cast<void*>(lParam));
      return 0;
    }
    case UM_LINK_CLOSED:
      // wParam 2 marks a server notice, not a closed link: its text starts 20 bytes into a heap
      // block that this handler must free. With other values lParam tells which link closed, and
      // the flag ends the loop in Watch.
      if (wParam == 2) {
        const auto* block = reinterpret_cast<const BYTE*>(lParam);
        std::printf("  notice: %s\n", block ? Utf8(reinterpret_cast<const char*>(block + 20)).c_str() : "");
        HeapFreeGuarded(reinterpret_cast<void*>(lParam));
      } else {
        std::printf("  %s link closed\n", lParam == 1 ? "push" : "request");
        g_linkClosed = true;
      }
      return 0;
    case WM_TIMER:
      if (wParam == kHeartbeatTimer) OnHeartbeatTick();
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The subscription of the named instruments, each looked up in every market.
EArray<STKMS>* Subscription(const Options& o) {
  auto* list = new EArray<STKMS>(16);
  for (const std::string& code : o.codes) {
    int market = 0;
    STKPTR p;
    if (!FindStkptrByCode(code.c_str(), market, p, 1)) {
      std::fprintf(stderr, "  %s: not in the market tables\n", code.c_str());
      continue;
    }
    // Entries stop being added at kPushSubscriptionMax, though later codes are still looked up and
    // reported when unknown.
    if (list->GetCount() < kPushSubscriptionMax) list->Add(STKMS::FromStkptr(p));
  }
  return list;
}


// After the window exists and before the sockets end: both links, the subscription, the quotes.
int Watch(const Options& o, HWND main) {
  // Declared before push, so it is destroyed after the push link on every return.
  quote_tools::FirstLogin login;
  if (!quote_tools::RunFirstLogin(o, main, false, &login)) return 1;

  // The push link logs in with the user name the main form keeps (16 bytes).
  char userName[17] = {};
  std::snprintf(userName, sizeof userName, "%s", o.user.c_str());
  auto push = std::make_unique<TRealDataClnt>();
  push->SetMainWindow(main);
  // Registered before the login so that code reaching the link through GetRealDataClnt finds it.
  // The registration is a plain pointer while push owns the object, so it must be cleared before
  // push goes out of scope, as each later return does.
  SetRealDataClnt(push.get());
  if (!push->ConnectAndLogin(userName)) {
    // The link's own error text comes first, then what a fresh probe of the push port finds, and a
    // fixed phrase if both are empty.
    std::string reason = Utf8(push->errorText);
    if (reason.empty()) reason = korlan::cli::ProbeConnect(o.address, o.pushPort);
    if (reason.empty()) reason = "the connection was lost";
    std::fprintf(stderr, "push login to %s:%d failed: %s\n", o.address.c_str(), o.pushPort,
                 reason.c_str());
    SetRealDataClnt(nullptr);
    return 1;
  }
  EArray<STKMS>* list = Subscription(o);
  // Taken before Subscribe gets the list; after a successful call this function no longer touches
  // the list, and after a failed one it deletes it.
  const int count = list->GetCount();
  std::printf("push link up; subscribing %d instruments\n", count);
  TimeRecorder::Instance()->Start();
  if (push->Subscribe(list, count) != 0) {
    delete list;
    std::fprintf(stderr, "subscription failed: the push link to %s:%d closed\n", o.address.c_str(),
                 o.pushPort);
  }

  SetTimer(main, kHeartbeatTimer, 1000, nullptr);
  SetTimer(main, kStopTimer, 100, nullptr);  // wakes the loop to see a signal
  const DWORD start = GetTickCount();
  MSG msg;
  // The conditions are tested only between messages, and GetMessageA blocks while there are none.
  // The 100 ms timer therefore also bounds how late the run time is noticed. A waitMs of 0 means
  // no time limit.
  while (!g_linkClosed && !g_stop &&
         (o.waitMs == 0 || GetTickCount() - start < static_cast<DWORD>(o.waitMs)) &&
         GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  KillTimer(main, kStopTimer);
  KillTimer(main, kHeartbeatTimer);
  if (g_stop) std::printf("stopped by a signal\n");

  TimeRecorder::Instance()->Stop();
  TimeRecorder::Instance()->SaveCsv(".\\SpeedTest");
  std::printf("%d quotes; latency recorder files in %s\n", g_quotes,
              (fs::current_path() / "SpeedTest").c_str());

  // Unregisters the link before push is destroyed at the return.
  SetRealDataClnt(nullptr);
  return 0;
}

}  // namespace


int RunQuoteWatch(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  Options o;
  korlan::cli::Parser parser(
      "quote_watch", "[options] CODE...",
      "Logs in to a quote server's request link, runs the start-up downloads into the\n"
      "installation folder, logs in to the push link, subscribes the instruments named by CODE\n"
      "(looked up in every market) and prints each pushed quote until the run time is over or\n"
      "Ctrl-C or SIGTERM ends it. Then the latency recorder's CSV files are written to\n"
      "DIR/korlan/bin/SpeedTest.");
  quote_tools::AddLinkOptions(parser, &o, true);
  parser.Integer("run-time", &o.waitMs, 0, 86400000, "MS", "how long to watch; 0 until Ctrl-C or SIGTERM")
      .Words(&o.codes, "CODE", 1)
      .Note("exit codes: 0 both links logged in; 1 a login failed; 2 bad arguments.");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  std::string why;
  if (!quote_tools::CheckLinkOptions(o, &why)) {
    std::fprintf(stderr, "quote_watch: %s\nTry 'quote_watch --help'.\n", why.c_str());
    return 2;
  }
  if (!quote_tools::LayOutInstallation(o)) {
    std::fprintf(stderr, "quote_watch: cannot lay out the installation in %s\n", o.install.c_str());
    return 1;
  }
  // Until this point Ctrl-C simply ends the process. From here on it sets g_stop, so the recorder
  // files are still written.
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "QuoteWatchMain";
  RegisterClassA(&wc);
  // The window must exist before Watch, since both links are given it as the target of their
  // messages.
  HWND main = CreateWindowExA(0, "QuoteWatchMain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  // The push link lives inside Watch, so it is gone before the window is destroyed and the sockets
  // are shut down.
  const int result = Watch(o, main);
  DestroyWindow(main);
  WSACleanup();
  return result;
}
