// A small market set for the alert tests (a stock market with type codes 1 and 10, a futures
// market with type code 204) in a temporary installation, an engine's file in its user folder,
// and a player that records what the sound thread asks for.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/info/alarm.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/thread.h"

namespace alarm_testing {

using namespace market_records;

enum : int { kSH = 0, kZJ = 1 };

// Plays nothing: records what the sound thread asks for; waits are instant. A play can be held
// until the thread is interrupted.
class RecordingPlayer : public AlarmPlayer {
 public:
  void PlayFile(const char* file) override {
    std::unique_lock<std::mutex> hold(lock_);
    played_.push_back(file);
    priority = GetThreadPriority(GetCurrentThread());
    changed_.notify_all();
    if (holdPlays) changed_.wait(hold, [this] { return interrupted_; });
  }
  void Beep(unsigned frequency, unsigned ms) override {
    std::lock_guard<std::mutex> hold(lock_);
    played_.push_back("beep " + std::to_string(frequency) + " " + std::to_string(ms));
    changed_.notify_all();
  }
  void Pause(unsigned) override {}
  void Interrupt() override {
    std::lock_guard<std::mutex> hold(lock_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void Resume() override {
    std::lock_guard<std::mutex> hold(lock_);
    interrupted_ = false;
  }
  // Waits until n sounds have been asked for.
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return played_.size() >= n; });
    return played_;
  }
  std::vector<std::string> Played() {
    std::lock_guard<std::mutex> hold(lock_);
    return played_;
  }
  bool holdPlays = false;
  int priority = THREAD_PRIORITY_NORMAL;  // of the thread of the last file play

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> played_;
  bool interrupted_ = false;
};

constexpr char kDing[] = "..\\..\\KorlanUser\\ding.wav";

class AlarmTest : public ::testing::Test {
 protected:
  AlarmTest() {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    const std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 8, {1, 10}}),
                                        MakeInfo({2300, 5, "ZJ", 8, {204}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 2)));
    EXPECT_TRUE(tree.WriteFile("korlan/data/SH/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("600000", "A"), MakeStk("600001", "B")})));
    EXPECT_TRUE(tree.WriteFile("korlan/data/ZJ/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("IF1506", "F")})));
    EXPECT_TRUE(tree.WriteFile("KorlanUser/ding.wav", "RIFF"));
    EXPECT_EQ(LoadMarketInfo(), 1);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 0);
    }
  }
  ~AlarmTest() override {
    DestroyMarketTables();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  static STKPTR Stk(int market, int row) { return STKPTR(market, 0, row); }
  std::string File() { return tree.ReadFile("KorlanUser/ALARM.SET"); }

  // One record of the file's current layout.
  static std::string Record(const char* market, const char* code, float up, const char* wav = "") {
    char r[312] = {};
    std::strncpy(r, market, 8);
    std::strncpy(r + 9, code, 22);
    const float unset = AlarmUnset();
    std::memcpy(r + 32, &up, 4);
    for (int at : {36, 40, 44, 48}) std::memcpy(r + at, &unset, 4);
    std::strncpy(r + 52, wav, 259);
    return std::string(r, sizeof r);
  }
  static std::string Head(const char* magic, int32_t switches) {
    return std::string(magic, 6) + std::string(reinterpret_cast<const char*>(&switches), 4);
  }

  kwin::testing::TempTree tree;
  RecordingPlayer player;
  char savedUserPath_[sizeof UserPath];
};

}  // namespace alarm_testing
