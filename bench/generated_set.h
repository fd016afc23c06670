// A scratch installation holding the generated market set, for benchmarks of the chart data:
// the program folder is made current, the calendar and time zones exist, and the clock reads
// 10:00 in Shanghai on a trading day.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "platform/win32/module.h"
#include "tools/market_gen/market_gen_lib.h"

struct GeneratedSet {
  // False when any step fails; folder then names what was made, if anything.
  bool LayOut(const char* name) {
    std::string pattern = std::string("/tmp/korlan-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    const std::string bin = folder + "/korlan/bin";
    mkdir((folder + "/korlan").c_str(), 0700);
    mkdir(bin.c_str(), 0700);
    mkdir((folder + "/KorlanUser").c_str(), 0700);
    if (!korlan::tools::GenerateMarketData(7, folder + "/korlan")) return false;
    kwin::testing::SetProgramFolder(bin);
    if (chdir(bin.c_str()) != 0) return false;
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    if (!CWorkdayMgr::Instance()) calendar = std::make_unique<CWorkdayMgr>();
    if (!CReferMgr::Instance()) zones = std::make_unique<CReferMgr>();
    SystemNow = MakePackedTime(2026, 1, 7, 2, 0);  // 10:00 in Shanghai
    return true;
  }

  // After the agents and the market tables are gone: the calendar, the zones and the folder.
  void TearDown() {
    zones.reset();
    calendar.reset();
    if (!folder.empty()) {
      const std::string command = "rm -rf '" + folder + "'";
      if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
      folder.clear();
    }
  }

  std::string folder;
  std::unique_ptr<CWorkdayMgr> calendar;
  std::unique_ptr<CReferMgr> zones;
};
