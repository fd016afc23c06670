/*
 * Logs in to a quote server, queues bar, tick and trend requests for the first instruments of each
 * loaded market, and pumps messages until the queue is empty, the link closes or the wait runs
 * out. RunQuoteFetch checks the options, lays out the folder, starts Winsock and creates a message
 * window before Fetch does the work, then takes down the window and Winsock. MainProc runs as
 * messages are dispatched and passes what it learns to Fetch through two globals, the event count
 * and the link flag.
 */
#include "tools/quote_fetch/quote_fetch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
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

namespace {

namespace fs = std::filesystem;

// The constructor replaces two values inherited from LinkOptions. It runs before the parser sees
// the object, so the command line still has the last word.
struct Options : quote_tools::LinkOptions {
  Options() {
    install = "fetch-install";
    waitMs = 15000;
  }
  int perMarket = 2;  // instruments asked for in each market
};

constexpr UINT_PTR kPollTimer = 1;
int g_events = 0;
// Set by MainProc and tested by the wait loop in Fetch, which stops waiting once it is true.
bool g_linkClosed = false;

std::string Utf8(const char* gbk) { return kwin::GbkToUtf8(gbk); }

// Codes not listed give a plain word rather than null, so the result can go straight to printf.
const char* CommandName(int command) {
  switch (command) {
    case 10: return "trend";
    case 11: return "recent ticks";
    case 12: return "bars";
    case 18: return "weights";
    case 20: return "ticks";
    case 31: return "history trend";
    case 51: return "tables complete";
    case 120: return "messages";
    case 121: return "bond information";
    default: return "other";
  }
}

// Stands in for the main form: prints the client's notices and continues the downloads that
// the main form continues (next name-table part, exchange codes, bond values).
LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looked up anew for each message and possibly null, so the uses below test it first.
  TNormalClnt* client = GetNormalClnt();
  switch (message) {
    case UM_MARKET_EVENT:
      ++g_events;
      std::printf("  event %-16s command %3u low 0x%04x target %ld\n", CommandName(HIWORD(wParam)),
                  static_cast<unsigned>(HIWORD(wParam)), static_cast<unsigned>(LOWORD(wParam)),
                  static_cast<long>(lParam));
      return 0;
    case UM_CLIENT_CALLBACK: {
      // wParam packs two numbers, the market above the low 16 bits and the step within them:
      // 0x00020001 is market 2, step 1.
      const int market = static_cast<int>(wParam >> 16);
      const int step = static_cast<int>(wParam & 0xFFFF);
      if (client && step == 1) client->RequestCodeTable(market, reinterpret_cast<const BYTE*>(lParam));
      if (client && step == 2) client->RequestNameTableEx(market);
      if (client && step == 3) client->RequestBondValues(market);
      // In step 1 lParam carries a heap block that this procedure has to release. That happens
      // after the request has been given the pointer, and also when there is no client.
      if (step == 1) HeapFreeGuarded(reinterpret_cast<void*>(lParam));
      return 0;
    }
    case UM_SERVER_MESSAGE:
      std::printf("  server message: %s\n", client ? Utf8(client->errorText).c_str() : "");
      return 0;
    case UM_LINK_CLOSED:
      g_linkClosed = true;
      std::printf("  link closed (%ld)\n", static_cast<long>(wParam));
      return 0;
    // The tick needs no work of its own; its arrival makes GetMessageA return in Fetch, so the
    // loop can test its conditions again.
    case WM_TIMER:
      return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void PrintRights() {
  int markets = 0;
  for (int m = 0; m < MarketCount; ++m)
    if (HasMarketRight(m, 0) || HasMarketRight(m, 1)) ++markets;
  int rights = 0;
  // The rights are numbered from 1, so the loop includes 128 and leaves out 0.
  for (int n = 1; n <= 128; ++n) rights += HasRight(n) ? 1 : 0;
  std::printf("rights: %d of 128 numbered rights, %d of %d markets\n", rights, markets, MarketCount);
}

// Record counts of the files that the requests fill, for the instruments asked for.
void PrintFiles(const Options& o) {
  // head is the number of bytes before the first record and record the size of one, both used to
  // work out a count from the file size alone.
  struct Kind {
    const char* folder;
    const char* ext;
    int head, record;
  } kinds[] = {{"day", "da2", 0, 48}, {"min1", "m12", 0, 48}, {"tick", "tk1", 28, 21}, {"trend", "tr4", 49, 56}};
  for (int m = 0; m < MarketCount; ++m) {
    const TMarketData* d = MarketTable[m];
    if (!d) continue;
    for (int row = 0; row < d->InstrumentCount && row < o.perMarket; ++row) {
      std::printf("  %s %-8s", Utf8(d->Info.shortName).c_str(), Utf8(d->NameTable[row].code).c_str());
      for (const Kind& k : kinds) {
        struct stat st {};
        const std::string path = std::string("../data/") + d->Info.shortName + "/" + k.folder + "/" +
                                 d->NameTable[row].code + "." + k.ext;
        // Whole records after the head: a tick file of 238 bytes gives (238 - 28) / 21 = 10. A
        // missing file, or one shorter than its head, gives -1, while a file with just the head
        // gives 0.
        const long n = ::stat(path.c_str(), &st) == 0 && st.st_size >= k.head ? (st.st_size - k.head) / k.record : -1;
        std::printf("  %s %5ld", k.folder, n);
      }
      std::printf("\n");
    }
  }
}

// After the window exists and before the sockets end: the first login, the requests, what came.
int Fetch(const Options& o, HWND main) {
  // A local that owns the client, so the client pointer taken from it below is valid only until
  // this function returns.
  quote_tools::FirstLogin login;
  if (!quote_tools::RunFirstLogin(o, main, true, &login)) return 1;
  std::printf("configuration files:");
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& e : fs::directory_iterator("../cfg", ec))
    std::printf(" %s", Utf8(e.path().filename().c_str()).c_str());
  std::printf("\n");
  for (int m = 0; m < MarketCount; ++m)
    if (MarketTable[m])
      std::printf("  %-4s id %5d  %4u instruments\n", Utf8(MarketTable[m]->Info.shortName).c_str(),
                  MarketTable[m]->MarketId,
                  static_cast<unsigned>(MarketTable[m]->InstrumentCount));
  PrintRights();
  TNormalClnt* client = login.client.get();

  // Bars of two cycles, ticks and the trend of the first instruments of every market.
  std::printf("requests:\n");
  for (int m = 0; m < MarketCount; ++m) {
    if (!MarketTable[m]) continue;
    for (int row = 0; row < MarketTable[m]->InstrumentCount && row < o.perMarket; ++row) {
      // Builds a number for each market and row, starting at 1 so it is not zero: market 2, row 1
      // gives 2002. Numbers stay distinct as long as fewer than 1000 rows are asked for in each
      // market.
      const intptr_t requester = m * 1000 + row + 1;
      client->RequestKLines(m, row, 0, 8, 0, 0, requester);
      // Same instrument with another cycle; adding 100000 gives this request a number of its own,
      // 102002 in the example above.
      client->RequestKLines(m, row, 0, 1, 0, 0, requester + 100000);
      client->RequestTicks(m, row, requester);
      client->RequestTrend(m, row, requester);
    }
  }
  // Taken before any message is dispatched, as the total from which the answered requests are
  // worked out later.
  const int queued = GetRequestQueue().count;
  std::printf("  %d queued\n", queued);
  // GetMessageA blocks while nothing arrives. This tick wakes it every 100 ms, so the time limit
  // is also noticed when the server stays silent.
  SetTimer(main, kPollTimer, 100, nullptr);
  const DWORD start = GetTickCount();
  MSG msg;
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
  // 0x00000100 is 512 ms. GetMessageA comes last, so the loop does not block once another
  // condition has ended the wait.
  while (GetRequestQueue().count > 0 && !g_linkClosed && GetTickCount() - start < static_cast<DWORD>(o.waitMs) &&
         GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  // Stopped before the queue is drained, so no new ticks are added while the remaining messages
  // are handled.
  KillTimer(main, kPollTimer);
  // The last replies' events are posted: they are printed before the summary.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // Counted after the drain, because a handler run there can still change the queue.
  const int left = GetRequestQueue().count;
  std::printf("%d events; %d of %d requests answered\n", g_events, queued - left, queued);
  std::printf("files (records; -1 missing):\n");
  PrintFiles(o);
  if (left > 0) {
    // A closed link and a timeout share exit code 3; the text tells them apart by the flag.
    std::fprintf(stderr, "quote_fetch: %d requests left unanswered by %s:%d (%s)\n", left,
                 o.address.c_str(), o.port,
                 g_linkClosed ? "the link closed" : ("no reply within " + std::to_string(o.waitMs) + " ms").c_str());
    return 3;
  }
  return 0;
}

}  // namespace

int RunQuoteFetch(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  Options o;
  korlan::cli::Parser parser(
      "quote_fetch", "[options]",
      "Logs in to a quote server, runs the start-up downloads into the installation folder\n"
      "(DIR/korlan/{bin,cfg,data} and DIR/KorlanUser), asks for day bars, 1-minute bars, ticks\n"
      "and the trend of the first instruments of every market and prints what came.");
  quote_tools::AddLinkOptions(parser, &o, false);
  parser.Integer("wait", &o.waitMs, 1, 3600000, "MS", "how long to wait for the replies")
      .Note("exit codes: 0 every request answered; 1 the login or the downloads failed;\n"
            "2 bad arguments; 3 requests left unanswered.");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  std::string why;
  // A second check after parsing, for what the parser let through; it fails with the same code 2
  // as bad arguments.
  if (!quote_tools::CheckLinkOptions(o, &why)) {
    std::fprintf(stderr, "quote_fetch: %s\nTry 'quote_fetch --help'.\n", why.c_str());
    return 2;
  }
  // The folders have to be in place before the login, since the start-up downloads write into
  // them.
  if (!quote_tools::LayOutInstallation(o)) {
    std::fprintf(stderr, "quote_fetch: cannot lay out the installation in %s\n", o.install.c_str());
    return 1;
  }
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "QuoteFetchMain";
  RegisterClassA(&wc);
  // A child of HWND_MESSAGE is a message-only window: it is not shown, yet receives posted
  // messages and timer ticks.
  HWND main = CreateWindowExA(0, "QuoteFetchMain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  // The result is held so that the window and Winsock are taken down on success and failure alike.
  // The login object is local to Fetch and so is already gone by then.
  const int result = Fetch(o, main);
  DestroyWindow(main);
  WSACleanup();
  return result;
}
