// Runs the quote-server simulator on 127.0.0.1 until interrupted:
//   quote_sim --data DIR [--port N] [--generate SEED] [--user NAME --password TEXT]
//             [--redirects N] [--refuse 1] [--version N] [--clock UTC-SECONDS]
//             [--fault close|malformed|stall|droppart] [--fault-command N] [--notice-after N]
//             [--push-port N] [--push-interval MS] [--push-seed N] [--push-zlib 1]
//             [--time-every ROUNDS] [--push-idle SECONDS] [--push-fault drop|lie|flood|slow]
//             [--push-fault-every ROUNDS] [--latency MARKET:CODE] [--latency-type 1|5]
// --generate writes a fresh data folder into DIR first. The push link listens beside the
// request link (default 13793) and moves its quotes every --push-interval ms (default 500).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  quote_sim::QuoteSimOptions opt;
  opt.port = 13792;
  opt.pushPort = 13793;
  opt.pushIntervalMs = 500;
  bool generate = false;
  uint32_t seed = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--data") opt.dataRoot = value;
    else if (key == "--port") opt.port = static_cast<uint16_t>(std::atoi(value));
    else if (key == "--generate") generate = true, seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else if (key == "--user") opt.user = value;
    else if (key == "--password") opt.password = value;
    else if (key == "--redirects") opt.redirects = std::atoi(value);
    else if (key == "--refuse") opt.refuseLogin = std::atoi(value) != 0;
    else if (key == "--version") opt.serverVersion = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else if (key == "--clock") opt.clockUtc = std::strtoll(value, nullptr, 10);
    else if (key == "--fault-command") opt.faultCommand = static_cast<uint8_t>(std::atoi(value));
    else if (key == "--notice-after") opt.noticeAfterReplies = std::atoi(value);
    else if (key == "--fault" && !std::strcmp(value, "close")) opt.fault = quote_sim::ReplyFault::CloseMidReply;
    else if (key == "--fault" && !std::strcmp(value, "malformed")) opt.fault = quote_sim::ReplyFault::MalformedFrame;
    else if (key == "--fault" && !std::strcmp(value, "stall")) opt.fault = quote_sim::ReplyFault::Stall;
    else if (key == "--fault" && !std::strcmp(value, "droppart")) opt.fault = quote_sim::ReplyFault::DropPart;
    else if (key == "--push-port") opt.pushPort = static_cast<uint16_t>(std::atoi(value));
    else if (key == "--push-interval") opt.pushIntervalMs = std::atoi(value);
    else if (key == "--push-seed") opt.pushSeed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    else if (key == "--push-zlib") opt.pushCompression = std::atoi(value) ? quote_sim::PushCompression::Zlib : opt.pushCompression;
    else if (key == "--time-every") opt.timeEvery = std::atoi(value);
    else if (key == "--push-idle") opt.pushIdleSeconds = std::atoi(value);
    else if (key == "--push-fault-every") opt.pushFaultEvery = std::atoi(value);
    else if (key == "--push-fault" && !std::strcmp(value, "drop")) opt.pushFault = quote_sim::PushFault::DropLink;
    else if (key == "--push-fault" && !std::strcmp(value, "lie")) opt.pushFault = quote_sim::PushFault::LyingLength;
    else if (key == "--push-fault" && !std::strcmp(value, "flood")) opt.pushFault = quote_sim::PushFault::Flood;
    else if (key == "--push-fault" && !std::strcmp(value, "slow")) opt.pushFault = quote_sim::PushFault::SlowMarker;
    else if (key == "--latency-type") opt.latencyType = std::atoi(value);
    else if (key == "--latency" && std::strchr(value, ':')) {
      opt.latencyMarket = static_cast<uint16_t>(std::atoi(value));
      opt.latencyCode = std::strchr(value, ':') + 1;
    }
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (opt.dataRoot.empty()) {
    std::fprintf(stderr, "usage: quote_sim --data DIR [--port N] [--generate SEED]\n");
    return 2;
  }
  std::string error;
  if (generate && !korlan::tools::GenerateMarketData(seed, opt.dataRoot, &error)) {
    std::fprintf(stderr, "generate: %s\n", error.c_str());
    return 1;
  }
  quote_sim::QuoteSim sim;
  if (!sim.Start(opt, &error)) {
    std::fprintf(stderr, "quote_sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("quote_sim listening on 127.0.0.1:%u (push link %u)\n", sim.port(), sim.pushPort());
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) pause();
  sim.Stop();
  return 0;
}
