// OrderInsert against a raw HTTP round trip of the same order request to the trading simulator,
// side by side in each iteration: the library loaded by name and logged in as the terminal does,
// the raw side a plain keep-alive socket carrying the same request text and session; both
// sides' orders stay in the simulator's list. Two cases: orders apart (between iterations,
// untimed, the library is done with the previous order and the poller has asked after it), and
// an order right after a fill (every order fills at once; the next is placed the moment the
// poller's notice of the last fill reaches the window, as a trader answers a fill).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "tools/trade_sim/trade_sim.h"
#include "tradelib/trade_api.h"

namespace {

constexpr UINT kResultMessage = WM_USER + 301;

void (*g_free)(void*) = nullptr;
// The fills the poller has reported.
int g_fills = 0;

LRESULT CALLBACK ResultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kResultMessage) return DefWindowProcA(hwnd, message, wParam, lParam);
  const int kind = static_cast<int>(wParam & 0xFFFF);
  const bool hasBlock = lParam && kind != orvo::TRD_CONNECTING && kind != orvo::TRD_MARKET_STATE &&
                        kind != orvo::TRD_CONNECTION_STATE;
  if (kind == orvo::TRD_RTN_TRADE && !(wParam & orvo::TRD_FAILED)) ++g_fills;
  if (hasBlock) g_free(reinterpret_cast<void*>(lParam));
  return 0;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// One POST on a kept connection; the reply's body.
class RawLink {
 public:
  explicit RawLink(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawLink() { close(fd_); }
  bool ok() const { return ok_; }
  std::string Post(const std::string& body, const std::string& cookie) {
    std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
                          "Cookie: " + cookie + "\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
      return "";
    std::string in;
    char buffer[8192];
    size_t headEnd = std::string::npos, length = 0;
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return "";
      in.append(buffer, static_cast<size_t>(n));
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = in.find("Content-Length:");
        if (at == std::string::npos || at > headEnd) return "";
        length = std::strtoul(in.c_str() + at + 15, nullptr, 10);
      }
      if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length)
        return in.substr(headEnd + 4, length);
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// The same POST through libcurl as one would write it: the body handed over whole, one handle
// kept for its connection.
class CurlLink {
 public:
  CurlLink(const std::string& url, const std::string& cookie) : easy_(curl_easy_init()) {
    headers_ = curl_slist_append(nullptr, ("Cookie: " + cookie).c_str());
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlLink::Write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &reply_);
  }
  ~CurlLink() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  std::string Post(const std::string& body) {
    reply_.clear();
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    return curl_easy_perform(easy_) == CURLE_OK ? reply_ : std::string();
  }

 private:
  static size_t Write(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  CURL* easy_;
  curl_slist* headers_;
  std::string reply_;
};

// The request text the library sends for a buy-open of one lot, with the session's id.
std::string OrderSubmitText(const std::string& sessionId, double price) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
                "<REQ name=\"ordersubmit\">\r\n<USER_ID>1001</USER_ID>\r\n<CUSTOMER_ID>F018001"
                "</CUSTOMER_ID>\r\n<BUY_SELL>1</BUY_SELL>\r\n<COMMODITY_ID>99AG01</COMMODITY_ID>\r\n"
                "<PRICE>%.2f</PRICE>\r\n<QTY>1</QTY>\r\n<SETTLE_BASIS>1</SETTLE_BASIS>\r\n"
                "<CLOSEMODE>2\r\n</CLOSEMODE>\r\n<TIMEFLAG>\r\n2\r\n</TIMEFLAG>\r\n"
                "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>",
                price, sessionId.c_str());
  return text;
}

void OrderInsertAgainstRawRoundTrip(benchmark::State& state, bool afterFill) {
  const std::string binFolder = kwin::ProgramFolder();
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  kwin::testing::SetProgramFolder(binFolder);
  trade_sim::TradeSim sim;
  if (!sim.Start()) return state.SkipWithError("simulator did not start");
  sim.SetClock("2026-01-05", "10:00:00");
  // Below every order's price: each buy fills as it is placed.
  if (afterFill) sim.SetPrice("AG01", 90);
  tree.WriteFile("korlan/cfg/consign.ini", "[qent]\r\ns1=main\r\ns1a=" + sim.Url() + "\r\ns1t=0\r\n");
  HMODULE module = LoadLibraryA("Orvotrader.dll");
  if (!module) return state.SkipWithError("Orvotrader not found");
  auto init = reinterpret_cast<int32_t (*)(HWND, UINT, int32_t, const char*, const char*,
                                           const char*, const char*)>(
      GetProcAddress(module, "TradeInitialize"));
  auto finalize = reinterpret_cast<int32_t (*)()>(GetProcAddress(module, "TradeFinalize"));
  auto insert = reinterpret_cast<int32_t (*)(const char*, const char*, double, int32_t, char, char,
                                             char, char, char*, char*)>(
      GetProcAddress(module, "OrderInsert"));
  g_free = reinterpret_cast<void (*)(void*)>(GetProcAddress(module, "TraderDllFree"));
  WNDCLASSA wc{};
  wc.lpfnWndProc = ResultWindowProc;
  wc.lpszClassName = "KorlanOrderInsertBench";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "KorlanOrderInsertBench", "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, nullptr, nullptr);
  const std::string ini = tree.WindowsPath("KorlanUser\\korlan.ini");
  if (init(window, kResultMessage, 1, "1001", "111111", "", ini.c_str()) != orvo::kLoginOk) {
    FreeLibrary(module);
    return state.SkipWithError("login failed");
  }
  Pump();
  RawLink raw(sim.Port());
  const std::string sessionId = sim.SessionId("1001"), cookie = sim.SessionCookie("1001");
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours, theirs, viaCurl;
  CurlLink curl(sim.Url(), cookie);
  int failures = 0;
  double price = 100;
  for (auto _ : state) {
    state.PauseTiming();
    if (afterFill) {
      // The poller's notice of the last order's fill: the next order goes at once.
      const int fills = g_fills;
      for (int waited = 0; waited < 40000 && price > 100 && g_fills == fills; ++waited) {
        Pump();
        if (g_fills == fills) usleep(50);
      }
    } else {
      // The worker done with the previous order (its list read, its files written): the
      // poller's trade query, the last request of a poll, has come after that order.
      const size_t sent = sim.Requests().size();
      for (int waited = 0; waited < 4000 && price > 100; ++waited) {
        const std::vector<trade_sim::SimRequest> requests = sim.Requests();
        bool polled = false;
        for (size_t i = sent; i < requests.size() && !polled; ++i) polled = requests[i].name == "querytrade";
        if (polled) break;
        Pump();
        usleep(500);
      }
      Pump();
    }
    price += 0.01;
    const std::string text = OrderSubmitText(sessionId, price);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    char orderNo[16] = {}, error[260] = {};
    failures += insert("AG01", "M1", price, 1, '0', '0', '1', '2', orderNo, error) != 0;
    const auto t1 = Clock::now();
    failures += raw.Post(text, cookie).find("<RETCODE>0</RETCODE>") == std::string::npos;
    const auto t2 = Clock::now();
    failures += curl.Post(OrderSubmitText(sessionId, price + 0.005)).find("<RETCODE>0</RETCODE>") ==
                std::string::npos;
    viaCurl.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t2).count());
    ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  // A poll that meets an order holds it for its own three requests: the medians say what an
  // order costs, the means what the poller adds.
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
  };
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["OrderInsert us"] = median(ours);
  state.counters["raw us"] = median(theirs);
  state.counters["ratio"] = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
  state.counters["mean ratio"] = mean(theirs) > 0 ? mean(ours) / mean(theirs) : 0;
  state.counters["curl us"] = median(viaCurl);
  state.counters["curl ratio"] = median(viaCurl) > 0 ? median(ours) / median(viaCurl) : 0;
  state.counters["failures"] = failures;
  finalize();
  Pump();
  DestroyWindow(window);
  sim.Stop();
  FreeLibrary(module);
}
void BM_OrderInsertAgainstRawRoundTrip(benchmark::State& state) { OrderInsertAgainstRawRoundTrip(state, false); }
BENCHMARK(BM_OrderInsertAgainstRawRoundTrip)->Iterations(40)->Unit(benchmark::kMillisecond);
void BM_OrderInsertAfterFillAgainstRawRoundTrip(benchmark::State& state) { OrderInsertAgainstRawRoundTrip(state, true); }
BENCHMARK(BM_OrderInsertAfterFillAgainstRawRoundTrip)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kwin::testing::RunTempFolder temp;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
