// trade_sim: runs the trading-server simulator on 127.0.0.1 until interrupted.
//   trade_sim [--port N] [--https] [--cert-dir DIR] [--clock "YYYY-MM-DD HH:MM:SS"] [--day D]
//             [--price CODE=PRICE]...
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tools/trade_sim/trade_sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: trade_sim [--port N] [--https] [--cert-dir DIR] "
               "[--clock \"YYYY-MM-DD HH:MM:SS\"] [--day D] [--price CODE=PRICE]...\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  trade_sim::SimOptions options;
  std::string clock;
  int day = 0;
  std::vector<std::pair<std::string, double>> prices;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--port" && hasValue) {
      options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (a == "--https") {
      options.https = true;
    } else if (a == "--cert-dir" && hasValue) {
      options.certDir = argv[++i];
    } else if (a == "--clock" && hasValue) {
      clock = argv[++i];
    } else if (a == "--day" && hasValue) {
      day = std::atoi(argv[++i]);
    } else if (a == "--price" && hasValue) {
      std::string v = argv[++i];
      size_t eq = v.find('=');
      if (eq == std::string::npos) return Usage();
      prices.emplace_back(v.substr(0, eq), std::atof(v.c_str() + eq + 1));
    } else {
      return Usage();
    }
  }
  trade_sim::TradeSim sim(options);
  if (!clock.empty()) {
    if (clock.size() != 19 || clock[10] != ' ') return Usage();
    sim.SetClock(clock.substr(0, 10), clock.substr(11), day);
  }
  for (const auto& [code, price] : prices) sim.SetPrice(code, price);
  if (!sim.Start()) {
    std::fprintf(stderr, "trade_sim: %s\n", sim.ErrorText().c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("trade_sim listening on %s\n", sim.Url().c_str());
  if (options.https) std::printf("certificate (CA file): %s\n", sim.CertFile().c_str());
  std::fflush(stdout);
  while (!g_stop) ::pause();
  sim.Stop();
  return 0;
}
