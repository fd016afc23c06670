// Test fixture: a temporary installation holding a generated market set, with the calendars and
// the settings store in place, loaded offline with the real loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "platform/testing/temp_tree.h"
#include "tools/market_gen/market_gen_lib.h"

namespace market_testing {

// Indexes of the generated markets.
enum : int { kSH = 0, kSZ = 1, kQH = 2, kZJ = 3, kWP = 4, kDQ = 5, kZS = 6 };

class GeneratedSetTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSeed = 7;

  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    savedNow_ = SystemNow;
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path("korlan"), &error)) << error;
    // The process may already hold the start-up's global calendars; otherwise these become them.
    if (!CWorkdayMgr::Instance()) ownCalendar_ = std::make_unique<CWorkdayMgr>();
    if (!CReferMgr::Instance()) ownZones_ = std::make_unique<CReferMgr>();
    // Wednesday 2026-01-07 02:00 UTC, 10:00 in the domestic markets.
    SystemNow = MakePackedTime(2026, 1, 7, 2, 0);
  }
  void TearDown() override {
    io.reset();
    DestroyMarketTables();
    ownZones_.reset();
    ownCalendar_.reset();
    SystemNow = savedNow_;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  // Loads the folder as an offline start does; the loader's status.
  int Load() {
    io = std::make_unique<TDataIO>(nullptr);
    return io->Status;
  }
  std::string DataFile(const std::string& rel) const { return tree.Path("korlan/" + rel); }

  kwin::testing::TempTree tree;
  std::unique_ptr<TDataIO> io;

 private:
  std::unique_ptr<CWorkdayMgr> ownCalendar_;
  std::unique_ptr<CReferMgr> ownZones_;
  char savedUserPath_[sizeof UserPath] = {};
  PackedTime savedNow_ = 0;
};

}  // namespace market_testing
