#include "client/market/kline_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "tools/market_gen/gen_klines.h"

using kwin::testing::Val;

namespace {

using market_testing::kQH;
using market_testing::kSH;
using market_testing::kWP;

// A bar with the fields the building rules touch; amount follows the volume.
KLINEREC B(PackedTime t, int open, int high, int low, int close, double volume, int oi = 0,
           int settle = 0) {
  KLINEREC b{};
  b.time = t;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  b.volume = volume;
  b.amount = static_cast<float>(volume * 10);
  b.openInterest = oi;
  b.settle = settle;
  b.serverVolume = static_cast<float>(open);  // tells a group's first bar apart
  return b;
}
PackedTime T(int y, int mo, int d, int h = 0, int mi = 0) { return MakePackedTime(y, mo, d, h, mi); }

std::string Show(const KLINEREC& b) {
  char s[200];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d o%d h%d l%d c%d v%g a%g oi%d st%d sv%g rv%g",
                PackedYear(b.time), PackedMonth(b.time), PackedDay(b.time), PackedHour(b.time),
                PackedMinute(b.time), b.open, b.high, b.low, b.close, b.volume, b.amount,
                b.openInterest, b.settle, b.serverVolume, b.restVolume);
  return s;
}

// SH minute bars of one day: 09:31-11:30 and 13:01-15:00, each of volume 1.
std::vector<KLINEREC> ShMinutes(int y, int mo, int d) {
  std::vector<KLINEREC> out;
  for (int m = 9 * 60 + 31; m <= 15 * 60; ++m) {
    if (m > 11 * 60 + 30 && m <= 13 * 60) continue;
    out.push_back(B(T(y, mo, d, m / 60, m % 60), 10, 11, 9, 10, 1));
  }
  return out;
}

class KLineFilesTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateKLines(kSeed, tree.Path("korlan"), &error)) << error;
    ASSERT_EQ(Load(), 0);
    savedMax_ = MaxDataRecords;
    MaxDataRecords = 15000;
    FreeKLineBuffer();
  }
  void TearDown() override {
    FreeKLineBuffer();
    MaxDataRecords = savedMax_;
    SetKLineRequestHook(nullptr);
    GeneratedSetTest::TearDown();
  }
  const char* Code(int market, int row) const { return MarketTable[market]->NameTable[row].code; }

  std::vector<KLINEREC> Build(int market, int cycle, int n, const std::vector<KLINEREC>& in,
                              int* complete = nullptr, int capacity = 1000) {
    std::vector<KLINEREC> out(std::max(capacity, 1));
    int count = -1, done = -1;
    BuildCycleBars(cycle, n, in.data(), static_cast<int>(in.size()), out.data(), capacity, &count,
                   MarketTable[market], &done);
    if (complete) *complete = done;
    out.resize(std::max(count, 0));
    return out;
  }

  int savedMax_ = 0;
};

TEST_F(KLineFilesTest, CycleBarsAgainstHandTables) {
  // 2025-12-29 is a Monday; the week runs over the year's end.
  const std::vector<KLINEREC> days = {
      B(T(2025, 12, 29), 100, 110, 95, 105, 10, 1, 101), B(T(2025, 12, 30), 105, 120, 100, 118, 20, 2, 102),
      B(T(2025, 12, 31), 118, 119, 90, 92, 30, 3, 103),  B(T(2026, 1, 1), 92, 95, 91, 94, 40, 4, 104),
      B(T(2026, 1, 2), 94, 99, 93, 97, 50, 5, 105),      B(T(2026, 1, 5), 97, 98, 96, 96, 60, 6, 106),
      B(T(2026, 1, 6), 96, 100, 80, 85, 70, 7, 107)};
  const std::vector<KLINEREC> quarterEnds = {
      B(T(2025, 9, 30), 50, 60, 40, 55, 5), B(T(2025, 10, 31), 55, 70, 50, 65, 6),
      B(T(2025, 12, 31), 65, 66, 45, 60, 7), B(T(2026, 1, 5), 60, 61, 59, 61, 8)};
  // Minutes 09:31-09:37 of a Monday and the first minute of the next day.
  const std::vector<KLINEREC> minutes = {
      B(T(2026, 1, 5, 9, 31), 10, 12, 9, 11, 1), B(T(2026, 1, 5, 9, 32), 11, 15, 10, 14, 2),
      B(T(2026, 1, 5, 9, 33), 14, 14, 8, 9, 3),  B(T(2026, 1, 5, 9, 34), 9, 10, 9, 10, 4),
      B(T(2026, 1, 5, 9, 35), 10, 11, 7, 8, 5),  B(T(2026, 1, 5, 9, 36), 8, 9, 8, 9, 6),
      B(T(2026, 1, 5, 9, 37), 9, 13, 9, 12, 7),  B(T(2026, 1, 6, 9, 31), 12, 12, 12, 12, 8)};
  // Hourly bars of the night market: a Friday night running into Saturday, the Monday day session
  // that closes it, and a Monday night running into Tuesday. Volume = position + 1.
  std::vector<KLINEREC> night;
  const PackedTime nightTimes[] = {T(2026, 1, 2, 22), T(2026, 1, 2, 23), T(2026, 1, 3, 0),
                                   T(2026, 1, 3, 1),  T(2026, 1, 3, 2),  T(2026, 1, 5, 10),
                                   T(2026, 1, 5, 11), T(2026, 1, 5, 14), T(2026, 1, 5, 23),
                                   T(2026, 1, 6, 0),  T(2026, 1, 6, 1),  T(2026, 1, 6, 10)};
  for (int i = 0; i < 12; ++i) night.push_back(B(nightTimes[i], 100 + i, 200 + i, 50 + i, 101 + i, i + 1, i, i));

  struct Case {
    const char* name;
    int market, cycle, n;
    const std::vector<KLINEREC>& in;
    std::vector<KLINEREC> want;
  };
  const Case cases[] = {
      {"week", kSH, kCycleWeek, 0, days,
       {B(T(2026, 1, 2), 100, 120, 90, 97, 150, 5, 105), B(T(2026, 1, 6), 97, 100, 80, 85, 130, 7, 107)}},
      {"month", kSH, kCycleMonth, 0, days,
       {B(T(2025, 12, 31), 100, 120, 90, 92, 60, 3, 103), B(T(2026, 1, 6), 92, 100, 80, 85, 220, 7, 107)}},
      {"quarter", kSH, kCycleQuarter, 0, quarterEnds,
       {quarterEnds[0], B(T(2025, 12, 31), 55, 70, 45, 60, 13), quarterEnds[3]}},
      {"month of month ends", kSH, kCycleMonth, 0, quarterEnds, quarterEnds},
      {"day copies", kSH, kCycleDay, 0, days, days},
      {"3 minutes, next day starts a bar", kSH, kCycleMin3, 0, minutes,
       {B(T(2026, 1, 5, 9, 33), 10, 15, 8, 9, 6), B(T(2026, 1, 5, 9, 36), 9, 11, 7, 9, 15),
        B(T(2026, 1, 5, 9, 37), 9, 13, 9, 12, 7), B(T(2026, 1, 6, 9, 31), 12, 12, 12, 12, 8)}},
      {"120 minutes over night sessions", kQH, kCycleMin120, 0, night,
       {B(T(2026, 1, 2, 23), 100, 201, 50, 102, 3, 1, 1), B(T(2026, 1, 3, 1), 102, 203, 52, 104, 7, 3, 3),
        B(T(2026, 1, 5, 10), 104, 205, 54, 106, 11, 5, 5), B(T(2026, 1, 5, 14), 106, 207, 56, 108, 15, 7, 7),
        B(T(2026, 1, 6, 0), 108, 209, 58, 110, 19, 9, 9), B(T(2026, 1, 6, 10), 110, 211, 60, 112, 23, 11, 11)}},
  };
  for (const Case& c : cases) {
    const auto got = Build(c.market, c.cycle, c.n, c.in);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(Show(got[i]), Show(c.want[i])) << c.name << " bar " << i;
    }
  }
}

// Bars are stamped with the end of their last minute, so the bar that ends at a night market's
// close belongs to the session it closes, not to the evening that follows.
TEST_F(KLineFilesTest, BarsEndingAtTheCloseStayInTheirSession) {
  // QH closes at 15:00 (minute 2340 of its clock). Hourly bars of Monday night, Tuesday's day
  // session up to the 15:00 bar, Tuesday night and Wednesday morning.
  std::vector<KLINEREC> hours;
  const PackedTime hourTimes[] = {T(2026, 1, 5, 22), T(2026, 1, 5, 23), T(2026, 1, 6, 10),
                                  T(2026, 1, 6, 11), T(2026, 1, 6, 14), T(2026, 1, 6, 15),
                                  T(2026, 1, 6, 22), T(2026, 1, 6, 23), T(2026, 1, 7, 10)};
  for (int i = 0; i < 9; ++i) hours.push_back(B(hourTimes[i], 100 + i, 200 + i, 50 + i, 101 + i, i + 1));
  // A market trading 09:00 to 02:30 of the next morning: minutes up to 02:30, then 09:01.
  MKTINFO info{};
  info.marketId = 4100;
  std::strcpy(info.shortName, "LATE");
  info.capacity = 1;
  info.openMinute = 540;
  info.closeMinute = 1590;
  TMarketData late(200, info);
  std::vector<KLINEREC> minutes;
  const PackedTime minuteTimes[] = {T(2026, 1, 6, 2, 28), T(2026, 1, 6, 2, 29), T(2026, 1, 6, 2, 30),
                                    T(2026, 1, 6, 9, 1), T(2026, 1, 6, 9, 2)};
  for (int i = 0; i < 5; ++i) minutes.push_back(B(minuteTimes[i], 10 + i, 20 + i, 5 + i, 11 + i, i + 1));

  struct Case {
    const char* name;
    const TMarketData* market;
    int cycle;
    const std::vector<KLINEREC>& in;
    std::vector<std::pair<PackedTime, double>> want;  // end and volume of each built bar
  };
  const Case cases[] = {
      {"120 minutes, 15:00 close", MarketTable[kQH], kCycleMin120, hours,
       {{T(2026, 1, 5, 23), 3}, {T(2026, 1, 6, 11), 7}, {T(2026, 1, 6, 15), 11}, {T(2026, 1, 6, 23), 15},
        {T(2026, 1, 7, 10), 9}}},
      {"240 minutes, 15:00 close", MarketTable[kQH], kCycleMin240, hours,
       {{T(2026, 1, 6, 11), 10}, {T(2026, 1, 6, 15), 11}, {T(2026, 1, 7, 10), 24}}},
      {"3 minutes, 02:30 close", &late, kCycleMin3, minutes,
       {{T(2026, 1, 6, 2, 30), 6}, {T(2026, 1, 6, 9, 2), 9}}},
  };
  for (const Case& c : cases) {
    std::vector<KLINEREC> out(50);
    int count = 0, complete = 0;
    BuildCycleBars(c.cycle, 0, c.in.data(), static_cast<int>(c.in.size()), out.data(), 50, &count,
                   c.market, &complete);
    std::vector<std::pair<PackedTime, double>> got;
    for (int i = 0; i < count; ++i) got.emplace_back(Val(out[i].time), Val(out[i].volume));
    EXPECT_EQ(got, c.want) << c.name;
  }
  // The agents' minute path groups the same way.
  std::vector<KLINEREC> out(50);
  int count = 0;
  BuildBarsFromMinutes(kCycleMin3, 0, minutes.data(), 5, out.data(), 50, &count, &late);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Val(out[0].time), T(2026, 1, 6, 2, 30));
  // And the trading time of the close bar is the session's.
  const DateTimeRec close = BarTradeTime(*MarketTable[kQH], T(2026, 1, 6, 15));
  EXPECT_EQ(close, DateTimeRec(2026, 1, 5, 39, 0, 0));
}

// The grouping works trading dates and weeks out once per date; on random times it must agree
// with the rule applied to every bar.
TEST_F(KLineFilesTest, FastGroupingAgreesWithThePlainRuleOnRandomBars) {
  MKTINFO info{};
  info.marketId = 4100;
  std::strcpy(info.shortName, "LATE");
  info.capacity = 1;
  info.openMinute = 540;
  info.closeMinute = 1590;
  TMarketData late(200, info);
  const TMarketData* markets[] = {nullptr, MarketTable[kSH], MarketTable[kQH], MarketTable[kWP], &late};
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint32_t>(seed >> 11);
  };
  // The plain forms: the trading date of every bar, the week test of every pair.
  auto plain = [](const std::vector<KLINEREC>& in, int cycle, int g, const TMarketData* m) {
    std::vector<KLINEREC> out;
    if (in.empty()) return out;
    const BarSessionRule rule(m);
    KLINEREC cur = in[0];
    int size = 1;
    for (size_t i = 1; i < in.size(); ++i) {
      const KLINEREC& b = in[i];
      const bool same = cycle == kCycleWeek ? SamePackedWeek(cur.time, b.time)
                                            : rule.SimpleKey(cur.time) == rule.SimpleKey(b.time) && size < g;
      if (same) {
        cur.time = b.time;
        cur.close = b.close;
        cur.high = std::max(cur.high, b.high);
        cur.low = std::min(cur.low, b.low);
        cur.volume += b.volume;
        cur.amount += b.amount;
        cur.openInterest = b.openInterest;
        cur.settle = b.settle;
        ++size;
      } else {
        out.push_back(cur);
        cur = b;
        size = 1;
      }
    }
    out.push_back(cur);
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    const TMarketData* m = markets[round % 5];
    const bool week = round % 3 == 0;
    std::vector<KLINEREC> in(1 + next() % 400);
    // Mostly ascending times a few minutes or days apart, with damaged values among them.
    DateTimeRec t(2025 + static_cast<int>(next() % 3), 1 + static_cast<int>(next() % 12), 1, 0, 0, 0);
    for (auto& b : in) {
      if (week) {
        for (int k = next() % 3; k > 0; --k) t.NextDay();
      } else {
        for (int k = next() % 200; k > 0; --k) {
          if (++t.minute == 60) {
            t.minute = 0;
            if (++t.hour == 24) {
              t.hour = 0;
              t.NextDay();
            }
          }
        }
      }
      b = B(t.ToPacked(), 1, 2, 0, 1, 1, static_cast<int>(next() % 9), static_cast<int>(next() % 9));
      b.serverVolume = static_cast<float>(next() % 9);  // kept from a group's first bar
      b.restVolume = static_cast<float>(next() % 9);
      if (next() % 50 == 0) b.time = next();
    }
    // Intraday groups of 6, 4, 3 and 2 bars, and of N minutes' 7 and 11: they are summed whole
    // when of one date.
    const struct {
      int cycle, n, g;
    } cycles[] = {{week ? kCycleWeek : kCycleMin30, 0, 6}, {kCycleMin15, 0, 3}, {kCycleMin120, 0, 2},
                  {kCycleMin240, 0, 4}, {kCycleMinN, 7, 7}, {kCycleMinN, 11, 11}};
    for (const auto& [cycle, n, g] : cycles) {
      if (week && cycle != kCycleWeek) break;
      std::vector<KLINEREC> got(in.size());
      int count = 0, complete = 0;
      BuildCycleBars(cycle, n, in.data(), static_cast<int>(in.size()), got.data(), static_cast<int>(got.size()),
                     &count, m, &complete);
      got.resize(count);
      const auto want = plain(in, cycle, g, m);
      ASSERT_EQ(got.size(), want.size()) << "round " << round << " cycle " << cycle;
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Show(got[i]), Show(want[i])) << "round " << round;
    }
    BarSessionRule rule(m);
    for (const auto& b : in) ASSERT_EQ(rule.Key(b.time), rule.SimpleKey(b.time)) << "round " << round;
  }
}

// Week bars carry day numbers from bar to bar, and week, month and quarter bars skip the test
// inside a window of dates; across month, year and leap-day ends, jumps back and forth and dates
// that are no calendar dates they must group as the pair test of every pair.
TEST_F(KLineFilesTest, CalendarGroupsAgreeWithThePairTestOnRandomDates) {
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto check = [this](const std::vector<KLINEREC>& in, const std::string& what) {
    const struct {
      int cycle;
      bool (*same)(PackedTime, PackedTime);
    } kCycles[] = {{kCycleWeek, SamePackedWeek},
                   {kCycleMonth, [](PackedTime a, PackedTime b) { return SamePackedMonth(a, b); }},
                   {kCycleQuarter, [](PackedTime a, PackedTime b) { return SamePackedQuarter(a, b); }}};
    for (const auto& c : kCycles) {
      std::vector<KLINEREC> want;
      for (const auto& b : in) {
        if (!want.empty() && c.same(want.back().time, b.time)) {
          KLINEREC& cur = want.back();
          cur.time = b.time;
          cur.close = b.close;
          cur.high = std::max(cur.high, b.high);
          cur.low = std::min(cur.low, b.low);
          cur.volume += b.volume;
          cur.amount += b.amount;
          cur.openInterest = b.openInterest;
          cur.settle = b.settle;
        } else {
          want.push_back(b);
        }
      }
      const auto got = Build(kSH, c.cycle, 0, in, nullptr, static_cast<int>(in.size()));
      ASSERT_EQ(got.size(), want.size()) << what << " cycle " << c.cycle;
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(Show(got[i]), Show(want[i])) << what << " cycle " << c.cycle << " bar " << i;
    }
  };
  // A week that would run into the year 4095 ends in 4094; raw dates just above 0 must not join it.
  std::vector<KLINEREC> yearEnd;
  for (int d = 25; d <= 31; ++d) {
    yearEnd.push_back(B(T(4094, 12, d), 1, 2, 0, 1, d));
    yearEnd.push_back(B(static_cast<PackedTime>(d % 3) << 11, 1, 2, 0, 1, 1));
  }
  check(yearEnd, "year 4094's end");
  // Every day from late 4094 into 4095, whose dates take the pair test, as its own case.
  std::vector<KLINEREC> into4095;
  for (int d = 20; d <= 31; ++d) into4095.push_back(B(T(4094, 12, d), 1, 2, 0, 1, d));
  for (int d = 1; d <= 10; ++d) into4095.push_back(B(T(4095, 1, d), 1, 2, 0, 1, d));
  check(into4095, "into the year 4095");
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<uint32_t>(seed >> 11);
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<KLINEREC> in(1 + next() % 300);
    // Years near the ends of the field too, where the week's Sunday leaves it.
    static const int kYears[] = {1, 99, 1600, 1899, 2000, 2023, 2024, 2100, 4093, 4094};
    DateTimeRec t(kYears[next() % 10], 1 + static_cast<int>(next() % 12), 1 + static_cast<int>(next() % 28));
    for (auto& b : in) {
      const uint32_t r = next() % 100;
      if (r < 3) {
        for (int k = next() % 40; k > 0; --k) t.NextDay();
      } else if (r < 5) {
        for (int k = next() % 10; k > 0; --k) t.PrevDay();
      } else {
        for (int k = next() % 3; k > 0; --k) t.NextDay();
      }
      const int low = static_cast<int>(next() % 50);
      b = B(MakePackedTime(t.year, t.month, t.day, next() % 24, next() % 60), low + 1,
            low + 2 + static_cast<int>(next() % 50), low, low + 1, 1 + next() % 4);
      if (r >= 95) {
        // Day 0 or past the month's end, month 0 or 13-15, year 0 or 4095, or any bits.
        const PackedTime d = b.time;
        switch (r) {
          case 95: b.time = MakePackedTime(t.year, t.month, next() % 32); break;
          case 96: b.time = MakePackedTime(t.year, next() % 16, t.day); break;
          case 97: b.time = MakePackedTime(next() % 2 ? 0 : 0xFFF, t.month, t.day); break;
          case 98: b.time = next(); break;
          default: b.time = d & ~(0x1Fu << 11); break;
        }
      }
    }
    check(in, "round " + std::to_string(round));
  }
}

TEST_F(KLineFilesTest, GroupSizesOfEveryCycle) {
  // 24 minutes of one day, each of volume 1: the built volumes are the group sizes.
  std::vector<KLINEREC> in = ShMinutes(2026, 1, 5);
  in.resize(24);
  using Runs = std::vector<std::pair<int, int>>;  // (bars, volume each)
  struct Case {
    int cycle, n, file;
    Runs want;
    int complete;
  };
  const Case cases[] = {
      {kCycleMin1, 0, kFileMin1, {{24, 1}}, 1},      {kCycleMin3, 0, kFileMin1, {{8, 3}}, 1},
      {kCycleMinN, 7, kFileMin1, {{3, 7}, {1, 3}}, 1}, {kCycleMinN, 90, kFileMin5, {{1, 18}, {1, 6}}, 1},
      {kCycleMinN, 120, kFileMin60, {{12, 2}}, 1},   {kCycleMinN, 5, kFileMin5, {{24, 1}}, 1},
      {kCycleMin5, 0, kFileMin5, {{24, 1}}, 1},      {kCycleMin15, 0, kFileMin5, {{8, 3}}, 1},
      {kCycleMin30, 0, kFileMin5, {{4, 6}}, 1},      {kCycleMin60, 0, kFileMin60, {{24, 1}}, 1},
      {kCycleMin120, 0, kFileMin60, {{12, 2}}, 1},   {kCycleMin240, 0, kFileMin60, {{6, 4}}, 1},
      {kCycleDayN, 5, kFileDay, {{4, 5}, {1, 4}}, 0}, {kCycleDayN, 4, kFileDay, {{6, 4}}, 1},
      {kCycleDayN, 1, kFileDay, {{24, 1}}, 1},       {kCycleNone, 0, 0, {{24, 1}}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KLineSourceFile(c.cycle, c.n), c.file) << c.cycle << "/" << c.n;
    int complete = -1;
    const auto got = Build(kSH, c.cycle, c.n, in, &complete);
    std::vector<double> want;
    for (auto [bars, volume] : c.want) want.insert(want.end(), bars, volume);
    std::vector<double> vols;
    for (const auto& b : got) vols.push_back(Val(b.volume));
    EXPECT_EQ(vols, want) << c.cycle << "/" << c.n;
    EXPECT_EQ(complete, c.complete) << c.cycle << "/" << c.n;
  }
}

TEST_F(KLineFilesTest, BarsFromMinutesCountFromTheDaysFirstMinute) {
  auto in = ShMinutes(2026, 1, 5);
  const auto next = ShMinutes(2026, 1, 6);
  in.insert(in.end(), next.begin(), next.begin() + 10);
  using Runs = std::vector<std::pair<int, int>>;
  struct Case {
    int cycle, n;
    Runs want;
    PackedTime firstEnd;
  };
  const Case cases[] = {
      {kCycleMin1, 0, {{250, 1}}, T(2026, 1, 5, 9, 31)},
      {kCycleMinN, 7, {{34, 7}, {1, 2}, {1, 7}, {1, 3}}, T(2026, 1, 5, 9, 37)},
      {kCycleMin5, 0, {{50, 5}}, T(2026, 1, 5, 9, 35)},
      {kCycleMin30, 0, {{8, 30}, {1, 10}}, T(2026, 1, 5, 10, 0)},
      {kCycleMin60, 0, {{4, 60}, {1, 10}}, T(2026, 1, 5, 10, 30)},
      {kCycleMin120, 0, {{2, 120}, {1, 10}}, T(2026, 1, 5, 11, 30)},
      {kCycleMin240, 0, {{1, 240}, {1, 10}}, T(2026, 1, 5, 15, 0)},
  };
  for (const Case& c : cases) {
    std::vector<KLINEREC> out(300);
    int count = 0;
    BuildBarsFromMinutes(c.cycle, c.n, in.data(), static_cast<int>(in.size()), out.data(), 300, &count,
                         MarketTable[kSH]);
    std::vector<double> want, vols;
    for (auto [bars, volume] : c.want) want.insert(want.end(), bars, volume);
    for (int i = 0; i < count; ++i) vols.push_back(Val(out[i].volume));
    EXPECT_EQ(vols, want) << c.cycle << "/" << c.n;
    ASSERT_GT(count, 0);
    EXPECT_EQ(Val(out[0].time), c.firstEnd) << c.cycle << "/" << c.n;
    EXPECT_EQ(Val(out[count - 1].time), T(2026, 1, 6, 9, 40)) << "the last bar ends at the last minute";
  }
}

TEST_F(KLineFilesTest, ReadsAreCappedKeepingTheNewest) {
  // A 30000-bar minute file whose bars carry their position.
  const char* code = Code(kSH, 0);
  std::vector<KLINEREC> file(30000);
  for (int i = 0; i < 30000; ++i) file[i] = B(static_cast<PackedTime>(i + 1), i, i, i, i, 1);
  const auto path = DataFile(std::string("data/SH/min1/") + code + ".m12");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), file.size() * sizeof(KLINEREC));
  const int p = MarketTable[kSH]->MaxTrendPoints;
  ASSERT_GT(p, 0);

  struct Case {
    const char* name;
    int capacity;  // 0: allocated by the reader
    int wanted;
    int wantCount, wantFirst;
  };
  const Case cases[] = {
      {"wanted leaves 20000", 0, 20000 + p + 16, 20000, 10000},
      {"wanted past the file", 0, 40000 + p + 16, 30000, 0},
      {"wanted that leaves nothing", 0, p + 16, 0, -1},
      {"all into a small buffer", 100, 0, 100, 29900},
      {"wanted into a small buffer", 100, 20000 + p + 16, 100, 29900},
  };
  for (const Case& c : cases) {
    KLINEREC* buffer = c.capacity ? static_cast<KLINEREC*>(HeapAllocGuarded(c.capacity * 48)) : nullptr;
    int count = -1;
    EXPECT_EQ(ReadKLineFile(*MarketTable[kSH], &buffer, c.capacity, code, &count, kFileMin1, c.wanted), 1);
    EXPECT_EQ(count, c.wantCount) << c.name;
    if (count > 0) {
      EXPECT_EQ(Val(buffer[0].close), c.wantFirst) << c.name;
      EXPECT_EQ(Val(buffer[count - 1].close), 29999) << c.name;
    }
    ASSERT_NE(buffer, nullptr);
    HeapFreeGuarded(buffer);
  }

  // The whole chain at the default MaxDataRecords: scratch and bar buffer hold the newest bars.
  KLINEREC* bars = nullptr;
  int count = 0, complete = 0;
  EXPECT_EQ(LoadKLines(&bars, 0, kSH, code, &count, kCycleMin1, 0, 40000, 0, 0, &complete, 0), 1);
  ASSERT_NE(bars, nullptr);
  EXPECT_GE(count, 15000);
  EXPECT_LE(static_cast<unsigned>(count) * 48, HeapSizeGuarded(bars));
  EXPECT_EQ(Val(bars[count - 1].close), 29999);
  EXPECT_EQ(Val(bars[0].close), 30000 - count);
  HeapFreeGuarded(bars);

  // Built bars into a destination of two keep the newest two.
  const std::vector<KLINEREC> minutes = {B(T(2026, 1, 5, 9, 31), 1, 1, 1, 1, 1), B(T(2026, 1, 5, 9, 32), 2, 2, 2, 2, 1),
                                         B(T(2026, 1, 5, 9, 33), 3, 3, 3, 3, 1), B(T(2026, 1, 5, 9, 34), 4, 4, 4, 4, 1),
                                         B(T(2026, 1, 6, 9, 31), 5, 5, 5, 5, 1)};
  const auto two = Build(kSH, kCycleMin3, 0, minutes, nullptr, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(Val(two[0].time), T(2026, 1, 5, 9, 34));
  EXPECT_EQ(Val(two[1].time), T(2026, 1, 6, 9, 31));
}

TEST_F(KLineFilesTest, DayBarOfADate) {
  const char* code = Code(kSH, 0);
  KLINEREC out[2];
  // Generated day bars start on Tuesday 2023-01-03, after the New Year holiday, and run on trading days.
  ASSERT_EQ(ReadDayBarOfDate(kSH, code, DateTimeRec(2023, 1, 3), out), 1);
  EXPECT_EQ(Val(out[1].time), T(2023, 1, 3));
  EXPECT_EQ(Val(out[0].close), Val(out[1].open));
  EXPECT_EQ(Val(out[0].settle), Val(out[1].open));
  EXPECT_EQ(Val(out[0].time), 0u);

  KLINEREC before[2];
  ASSERT_EQ(ReadDayBarOfDate(kSH, code, DateTimeRec(2023, 1, 6), before), 1);
  ASSERT_EQ(ReadDayBarOfDate(kSH, code, DateTimeRec(2023, 1, 9), out), 1);
  EXPECT_EQ(Show(out[0]), Show(before[1])) << "the bar before Monday is Friday's";

  EXPECT_EQ(ReadDayBarOfDate(kSH, code, DateTimeRec(2023, 1, 7), out), 0) << "a Saturday";
  EXPECT_EQ(ReadDayBarOfDate(kSH, code, DateTimeRec(2023, 1, 2), out), 0) << "before the file";
  EXPECT_EQ(ReadDayBarOfDate(kSH, "NOFILE", DateTimeRec(2023, 1, 3), out), 0);
  EXPECT_EQ(ReadDayBarOfDate(kSH, "..", DateTimeRec(2023, 1, 3), out), 0);
  EXPECT_EQ(ReadDayBarOfDate(99, code, DateTimeRec(2023, 1, 3), out), 0);
}

std::vector<KLineRequest> Requests;
void RecordRequest(const KLineRequest& r) { Requests.push_back(r); }

TEST_F(KLineFilesTest, LoadsGeneratedFilesAndQueuesRequests) {
  Requests.clear();
  SetKLineRequestHook(RecordRequest);
  struct Case {
    int market, cycle, n;
    const char* code;
    int wantResult;
    bool wantBars;
  };
  const Case cases[] = {
      {kSH, kCycleWeek, 0, nullptr, 1, true},   {kSH, kCycleMin15, 0, nullptr, 1, true},
      {kQH, kCycleMin120, 0, nullptr, 1, true}, {kQH, kCycleMinN, 90, nullptr, 1, true},
      {kSH, kCycleNone, 0, nullptr, 0, false},  {kSH, kCycleDay, 0, "NOFILE", 1, false},
      {kSH, kCycleDay, 0, "..\\cfg", 0, false},
  };
  int tag = 0;
  for (const Case& c : cases) {
    const char* code = c.code ? c.code : Code(c.market, 0);
    KLINEREC* bars = nullptr;
    int count = -1, complete = -1;
    EXPECT_EQ(LoadKLines(&bars, 0, c.market, code, &count, c.cycle, c.n, 800, 3, ++tag, &complete, 9),
              c.wantResult)
        << code << " cycle " << c.cycle;
    EXPECT_EQ(count > 0, c.wantBars) << code << " cycle " << c.cycle;
    for (int i = 1; i < count; ++i) ASSERT_LT(Val(bars[i - 1].time), Val(bars[i].time));
    HeapFreeGuarded(bars);
    ASSERT_EQ(Requests.size(), static_cast<size_t>(tag)) << "every load with a tag queues";
    const KLineRequest& r = Requests.back();
    EXPECT_EQ(r.marketIndex, c.market);
    EXPECT_EQ(r.codeIndex, c.code ? -1 : 0);
    EXPECT_EQ(r.cycle, c.cycle);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.flag, 3);
    EXPECT_EQ(r.tag, tag);
    EXPECT_EQ(r.option, 9);
  }
}


// LoadKLines reads a cycle of the file's own bars straight into the bar buffer and builds the
// others from the scratch buffer; whatever the cycle, wanted count and buffer, it must give what
// reading the file and building from the read bars gives.
TEST_F(KLineFilesTest, LoadsAsReadThenBuild) {
  uint32_t seed = 3;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 60; ++round) {
    const int market = rnd(2) ? kSH : kQH;
    const int p = MarketTable[market]->MaxTrendPoints;
    const char* code = Code(market, rnd(3));
    const int cycle = 1 + rnd(14);
    const int n = cycle == kCycleMinN ? 1 + rnd(90) : cycle == kCycleDayN ? rnd(7) : 0;
    const int wanted = rnd(4) ? rnd(3000) : 0;
    // 0: the load allocates; otherwise a buffer of that many bars, some too small to hold the read.
    const int capacity = rnd(3) ? 0 : 1 + rnd(2000);
    SCOPED_TRACE(::testing::Message() << "round " << round << " cycle " << cycle << " n " << n
                                      << " wanted " << wanted << " capacity " << capacity);
    const int fileType = KLineSourceFile(cycle, n);
    int passed = wanted;
    switch (fileType) {
      case kFileDay: passed = wanted - 1; break;
      case kFileMin5: passed = wanted - p / 5 - 1; break;
      case kFileMin60: passed = wanted - p / 60 - 1; break;
      default: passed = wanted - p; break;
    }
    KLINEREC* read = nullptr;
    int readCount = 0;
    ASSERT_EQ(ReadKLineFile(*MarketTable[market], &read, 0, code, &readCount, fileType, passed), 1);
    const int scratchCap = static_cast<int>(HeapSizeGuarded(GetKLineBuffer()) / sizeof(KLINEREC));
    const int from = std::max(readCount - scratchCap, 0);
    std::vector<KLINEREC> want(capacity ? capacity : MaxDataRecords + 16);
    int wantCount = 0, wantComplete = -1;
    BuildCycleBars(cycle, n, read + from, readCount - from, want.data(), static_cast<int>(want.size()),
                   &wantCount, MarketTable[market], &wantComplete);
    HeapFreeGuarded(read);

    KLINEREC* bars = capacity ? static_cast<KLINEREC*>(HeapAllocGuarded(capacity * 48)) : nullptr;
    int count = -1, complete = -1;
    ASSERT_EQ(LoadKLines(&bars, capacity, market, code, &count, cycle, n, wanted, 0, 0, &complete, 0), 1);
    ASSERT_EQ(count, wantCount);
    EXPECT_EQ(complete, wantComplete);
    for (int i = 0; i < count; ++i) ASSERT_EQ(Show(bars[i]), Show(want[i])) << i;
    HeapFreeGuarded(bars);
  }
}

}  // namespace
