// The tests of the whole program start each test with the hooks the program's start installs,
// as a test run alone in its own process does; so no test leans on what an earlier one left.
#include <gtest/gtest.h>

#include "client/startup/production_hooks.h"

namespace {

class ProgramWiring : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { InstallProductionHooks(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramWiring);
  return true;
}();

}  // namespace
