// Runs the quote-server simulator on 127.0.0.1 until interrupted; --help lists the options.
// --generate writes a fresh data folder into DIR first. The push link listens beside the
// request link (default 13793) and moves its quotes every --push-interval ms (default 500), or
// --push-rate quotes per second; the time server answers SNTP on UDP beside them (default 13794),
// the news and company information server HTTP on --news-port (default 13795).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tools/common/cli.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"
#include "tools/quote_sim/news_server.h"
#include "tools/quote_sim/time_responder.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  quote_sim::QuoteSimOptions opt;
  opt.port = 13792;
  opt.pushPort = 13793;
  opt.pushIntervalMs = 500;
  int timePort = 13794;
  int newsPort = 13795;
  int messageNotice = 0;
  std::string seedText = "none";
  bool generate = false;
  uint32_t seed = 0;
  int refuse = 0, zlib = 0, liveDay = 1;
  using quote_sim::PushFault;
  using quote_sim::ReplyFault;
  korlan::cli::Parser parser(
      "quote_sim", "--data DIR [options]",
      "Runs the quote-server simulator on 127.0.0.1 until Ctrl-C or SIGTERM: the request link\n"
      "serves the data folder DIR (cfg/, data/), the push link beside it moves its quotes.");
  parser.Text("data", &opt.dataRoot, "DIR", "the data folder to serve")
      .Required("data")
      .Custom("generate", "SEED", "write a fresh data folder into DIR first, from SEED", "",
              [&](const std::string& v, std::string* why) {
                long long n = 0;
                if (!korlan::cli::Parser::ParseInteger(v, 0, 4294967295LL, &n, why)) return false;
                generate = true;
                seed = static_cast<uint32_t>(n);
                return true;
              })
      .Integer("port", &opt.port, 0, 65535, "N", "the request link's port; 0 picks a free one")
      .Text("user", &opt.user, "NAME", "the one account's user name")
      .Text("password", &opt.password, "TEXT", "the one account's password")
      .Integer("redirects", &opt.redirects, 0, 1000, "N", "redirect the first N logins here")
      .Integer("refuse", &refuse, 0, 1, "0|1", "1: refuse every login")
      .Custom("features", "BYTE", "the login's first feature byte (0x10: the quick order layout)", "",
              [&](const std::string& v, std::string* why) {
                long long n = 0;
                if (!korlan::cli::Parser::ParseInteger(v, 0, 255, &n, why)) return false;
                opt.featureBytes = {static_cast<uint8_t>(n)};
                return true;
              })
      .Integer("version", &opt.serverVersion, 0, 4294967295LL, "N", "the version check's answer")
      .Integer("clock", &opt.clockUtc, 0, 253402300799LL, "UTC-SECONDS",
               "the market clock at the start; 0 the host's clock")
      .Choice<ReplyFault>("fault", &opt.fault,
                          {{"close", ReplyFault::CloseMidReply},
                           {"malformed", ReplyFault::MalformedFrame},
                           {"stall", ReplyFault::Stall},
                           {"droppart", ReplyFault::DropPart}},
                          "a fault of the data replies", "none")
      .Integer("fault-command", &opt.faultCommand, 0, 255, "N",
               "the command the fault hits; 0 every one")
      .Integer("notice-after", &opt.noticeAfterReplies, -1, 1000000, "N",
               "a notice frame after N data replies; -1 never")
      .Integer("push-port", &opt.pushPort, 0, 65535, "N", "the push link's port; 0 picks a free one")
      .Integer("time-port", &timePort, 0, 65535, "N",
               "the time server's UDP port (SNTP); 0 picks a free one")
      .Integer("news-port", &newsPort, 0, 65535, "N",
               "the news and company information HTTP server's port; 0 picks a free one")
      .Integer("message-notice", &messageNotice, 0, 86400, "SECONDS",
               "every SECONDS a push-link notice of new real-time messages; 0 never")
      .Integer("push-interval", &opt.pushIntervalMs, 0, 3600000, "MS",
               "time between push rounds; 0 only on demand")
      .Integer("push-rate", &opt.pushRate, 0, 10000000, "N",
               "quotes per second, the subscribed instruments in turn, instead of rounds")
      .Integer("push-seed", &opt.pushSeed, 0, 4294967295LL, "N",
               "the push link's random seed, which also makes today's market")
      .Integer("live-day", &liveDay, 0, 1, "0|1",
               "1: today's market, every day trend from the open to the clock; 0: the folder's files")
      .Integer("push-zlib", &zlib, 0, 1, "0|1", "1: zlib instead of LZW on the push link")
      .Integer("time-every", &opt.timeEvery, 0, 1000000, "ROUNDS",
               "rounds between market time records; 0 never")
      .Integer("push-idle", &opt.pushIdleSeconds, 0, 86400, "SECONDS",
               "close a silent push link after this long; 0 never")
      .Choice<PushFault>("push-fault", &opt.pushFault,
                         {{"drop", PushFault::DropLink},
                          {"lie", PushFault::LyingLength},
                          {"flood", PushFault::Flood},
                          {"slow", PushFault::SlowMarker}},
                         "a fault of the push link", "none")
      .Integer("push-fault-every", &opt.pushFaultEvery, 0, 1000000, "ROUNDS",
               "rounds between push faults; 0 never")
      .Custom("latency", "MARKET:CODE", "the latency test instrument",
              std::to_string(opt.latencyMarket) + ":" + opt.latencyCode,
              [&](const std::string& v, std::string* why) {
                const size_t colon = v.find(':');
                long long market = 0;
                if (colon == std::string::npos || colon + 1 == v.size() ||
                    !korlan::cli::Parser::ParseInteger(v.substr(0, colon), 0, 65535, &market, why)) {
                  *why = "is not MARKET:CODE with a market id from 0 to 65535";
                  return false;
                }
                opt.latencyMarket = static_cast<uint16_t>(market);
                opt.latencyCode = v.substr(colon + 1);
                return true;
              })
      .Choice<int>("latency-type", &opt.latencyType, {{"1", 1}, {"5", 5}},
                   "the latency quotes' record type", "5");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  opt.refuseLogin = refuse != 0;
  opt.liveDay = liveDay != 0;
  if (zlib) opt.pushCompression = quote_sim::PushCompression::Zlib;
  std::string error;
  if (generate && !korlan::tools::GenerateMarketData(seed, opt.dataRoot, &error)) {
    std::fprintf(stderr, "quote_sim: generating %s: %s\n", opt.dataRoot.c_str(), error.c_str());
    return 1;
  }
  quote_sim::TimeResponder clock;
  if (!clock.Start(static_cast<uint16_t>(timePort), &error)) {
    std::fprintf(stderr, "quote_sim: 127.0.0.1:%d: %s\n", timePort, error.c_str());
    return 1;
  }
  quote_sim::QuoteSim sim;
  if (!sim.Start(opt, &error)) {
    std::fprintf(stderr, "quote_sim: 127.0.0.1:%u (push link %u): %s\n", opt.port, opt.pushPort,
                 error.c_str());
    return 1;
  }
  // The headlines run on the market's clock, so a run set to another time has its news then.
  quote_sim::NewsServer news([&sim] { return sim.clockUtc(); });
  if (!news.Start(static_cast<uint16_t>(newsPort), &error)) {
    std::fprintf(stderr, "quote_sim: 127.0.0.1:%d: %s\n", newsPort, error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("quote_sim time server on 127.0.0.1:%u (SNTP)\n", clock.port());
  std::printf("quote_sim news server on 127.0.0.1:%u (HTTP)\n", news.port());
  std::printf("quote_sim listening on 127.0.0.1:%u (push link %u)\n", sim.port(), sim.pushPort());
  // The notice makes a logged-in terminal ask for its real-time messages, which pop up.
  int waited = 0;
  while (!g_stop) {
    if (messageNotice == 0) {
      pause();
      continue;
    }
    sleep(1);
    if (++waited % messageNotice == 0) sim.push().PushMessageNotice();
  }
  news.Stop();
  sim.Stop();
  clock.Stop();
  return 0;
}
