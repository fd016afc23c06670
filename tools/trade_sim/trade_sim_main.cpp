// trade_sim: runs the trading-server simulator on 127.0.0.1 until interrupted; --help lists
// the options.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tools/common/cli.h"
#include "tools/trade_sim/trade_sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The simulator has no market feed of its own: a price file moves its prices while it runs, so
// that they can follow the quotes the terminal trades on. Read again when its text changed.
void FollowPriceFile(trade_sim::TradeSim& sim, const std::string& path, std::string* last) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str() == *last) return;
  *last = text.str();
  for (const auto& [code, price] : trade_sim::ParsePriceLines(*last)) sim.SetPrice(code, price);
}

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  trade_sim::SimOptions options;
  std::string clock;
  int day = 0;
  std::vector<std::pair<std::string, double>> prices;
  std::string priceFile;
  std::string requestLog;
  korlan::cli::Parser parser(
      "trade_sim", "[options]",
      "Runs the trading-server simulator on 127.0.0.1 until Ctrl-C or SIGTERM.");
  parser.Integer("port", &options.port, 0, 65535, "N", "the port; 0 picks a free one")
      .Flag("https", &options.https, "serve HTTPS with a generated test certificate")
      .Text("cert-dir", &options.certDir, "DIR", "where the certificate goes (default: a new temporary folder)")
      .Custom("clock", "\"YYYY-MM-DD HH:MM:SS\"", "the server's clock at the start", "the host's clock",
              [&](const std::string& v, std::string* why) {
                bool ok = v.size() == 19 && v[4] == '-' && v[7] == '-' && v[10] == ' ' &&
                          v[13] == ':' && v[16] == ':';
                for (size_t i = 0; ok && i < v.size(); ++i)
                  if (i != 4 && i != 7 && i != 10 && i != 13 && i != 16) ok = v[i] >= '0' && v[i] <= '9';
                if (!ok) *why = "is not YYYY-MM-DD HH:MM:SS";
                clock = v;
                return ok;
              })
      .Text("price-file", &priceFile, "FILE", "\"CODE PRICE\" lines, read again every second while it runs")
      .Text("request-log", &requestLog, "FILE", "appends a line for each request as it arrives")
      .Integer("first-order-no", &options.firstOrderNo, 1, 99999999999LL, "N", "the first order number")
      .Integer("first-trade-no", &options.firstTradeNo, 1, 99999999999LL, "N", "the first trade number")
      .Integer("day", &day, 0, 99999999, "D", "the <DAY> the clock reports; 0 none")
      .Custom("price", "CODE=PRICE", "an instrument's price; repeatable", "",
              [&](const std::string& v, std::string* why) {
                const size_t eq = v.find('=');
                char* end = nullptr;
                const double price = eq == std::string::npos ? 0 : std::strtod(v.c_str() + eq + 1, &end);
                if (eq == std::string::npos || eq == 0 || end == v.c_str() + eq + 1 || *end ||
                    !(price > 0)) {
                  *why = "is not CODE=PRICE with a price above 0";
                  return false;
                }
                prices.emplace_back(v.substr(0, eq), price);
                return true;
              });
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  // Without --clock the server's clock is the host's, so trades, transfers and the trade date
  // are those of the run.
  options.clockUtc = [] { return static_cast<int64_t>(std::time(nullptr)); };
  // One line a request, written before the request is processed, so that a count of the file's
  // lines holds every request the simulator saw even when it is killed.
  std::FILE* requests = requestLog.empty() ? nullptr : std::fopen(requestLog.c_str(), "a");
  if (!requestLog.empty() && !requests) {
    std::fprintf(stderr, "trade_sim: cannot open %s\n", requestLog.c_str());
    return 1;
  }
  if (requests) {
    options.onRequest = [requests](const trade_sim::SimRequest& r) {
      std::string line = r.name.empty() ? "-" : r.name;
      if (r.name == "ordersubmit")
        for (const char* tag : {"COMMODITY_ID", "BUY_SELL", "SETTLE_BASIS", "PRICE", "QTY"})
          line += std::string(" ") + tag + "=" + trade_sim::TagValue(r.body, tag);
      std::fprintf(requests, "%s\n", line.c_str());
      std::fflush(requests);
    };
  }
  trade_sim::TradeSim sim(options);
  if (!clock.empty()) {
    sim.SetClock(clock.substr(0, 10), clock.substr(11), day);
  }
  for (const auto& [code, price] : prices) sim.SetPrice(code, price);
  if (!sim.Start()) {
    std::fprintf(stderr, "trade_sim: 127.0.0.1:%u: %s\n", static_cast<unsigned>(options.port),
                 sim.ErrorText().c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("trade_sim listening on %s\n", sim.Url().c_str());
  if (options.https) std::printf("certificate (CA file): %s\n", sim.CertFile().c_str());
  std::string lastPrices;
  if (!priceFile.empty()) FollowPriceFile(sim, priceFile, &lastPrices);
  while (!g_stop) {
    if (priceFile.empty()) {
      ::pause();
      continue;
    }
    ::sleep(1);
    FollowPriceFile(sim, priceFile, &lastPrices);
  }
  sim.Stop();
  return 0;
}
