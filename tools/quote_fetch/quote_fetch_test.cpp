// The command as a user runs it: a child process against the simulator on loopback.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_tree.h"
#include "tools/common/child_process_for_tests.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

using korlan::cli::testing::Child;

// A port nothing listens on: the simulator's, after it stopped.
int ClosedPort(const std::string& data) {
  quote_sim::QuoteSim sim;
  quote_sim::QuoteSimOptions o;
  o.dataRoot = data;
  EXPECT_TRUE(sim.Start(o));
  const int port = sim.port();
  sim.Stop();
  return port;
}

TEST(QuoteFetch, ExitCodeSaysWhetherEveryRequestWasAnswered) {
  kwin::testing::TempTree tree;
  const std::string data = tree.Path("server");
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(7, data, &error)) << error;

  const struct {
    const char* name;
    quote_sim::ReplyFault fault;
    bool serve;
    int exitCode;
    const char* err;  // in stderr, after "127.0.0.1:<port>"
  } cases[] = {
      {"every reply comes", quote_sim::ReplyFault::None, true, 0, nullptr},
      {"bars never answered", quote_sim::ReplyFault::Stall, true, 3,
       " (no reply within 1500 ms)"},
      {"nobody listens", quote_sim::ReplyFault::None, false, 1, " failed (2): connection refused"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    quote_sim::QuoteSim sim;
    quote_sim::QuoteSimOptions o;
    o.dataRoot = data;
    o.fault = k.fault;
    o.faultCommand = 12;  // bars
    int port = 0;
    if (k.serve) {
      ASSERT_TRUE(sim.Start(o, &error)) << error;
      port = sim.port();
    } else {
      port = ClosedPort(data);
    }
    const std::string install = tree.Path(std::string("install-") + k.name);
    Child child(QUOTE_FETCH_PROGRAM,
                {"--port", std::to_string(port), "--install", install, "--wait", "1500"},
                install + ".out", install + ".err");
    EXPECT_EQ(child.Wait(60000), k.exitCode) << child.Out() << child.Err();
    if (k.err) {
      EXPECT_NE(child.Err().find("127.0.0.1:" + std::to_string(port) + k.err), std::string::npos)
          << child.Err();
    } else {
      EXPECT_EQ(child.Err().find("quote_fetch:"), std::string::npos) << child.Err();
      EXPECT_NE(child.Out().find(" requests answered\n"), std::string::npos) << child.Out();
    }
  }
}

}  // namespace
