// The command as a user runs it: a child process against the simulator on loopback, ended by
// a signal as Ctrl-C or a service manager ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "platform/testing/temp_tree.h"
#include "tools/common/child_process_for_tests.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

using korlan::cli::testing::Child;

TEST(QuoteWatch, ASignalEndsTheWatchWithItsCsvWritten) {
  kwin::testing::TempTree tree;
  const std::string data = tree.Path("server");
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(7, data, &error)) << error;
  quote_sim::QuoteSim sim;
  quote_sim::QuoteSimOptions o;
  o.dataRoot = data;
  o.pushIntervalMs = 50;
  ASSERT_TRUE(sim.Start(o, &error)) << error;

  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string install = tree.Path("install-" + std::to_string(signal));
    Child child(QUOTE_WATCH_PROGRAM,
                {"--port", std::to_string(sim.port()), "--push-port", std::to_string(sim.pushPort()),
                 "--install", install, "--run-time", "0", "000001"},
                install + ".out", install + ".err");
    // Quotes flow: the recorder has something to write.
    ASSERT_TRUE(child.WaitForOutput(" last ", 60000)) << child.Out() << child.Err();
    child.Signal(signal);
    EXPECT_EQ(child.Wait(30000), 0) << child.Out() << child.Err();
    EXPECT_NE(child.Out().find("stopped by a signal\n"), std::string::npos) << child.Out();
    const std::filesystem::path csv = install + "/korlan/bin/SpeedTest/Data_0.csv";
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(csv, ec), 0u) << csv;
  }
}

}  // namespace
