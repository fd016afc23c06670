#include "client/market/market_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/time.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

// A market built from a record, in the temporary installation (no market set around it).
struct OwnMarket {
  explicit OwnMarket(const std::vector<std::vector<std::pair<int, int>>>& types, int open, int close) {
    MKTINFO info{};
    info.marketId = 4000;
    std::strcpy(info.shortName, "TM");
    info.capacity = 4;
    info.typeCount = static_cast<uint16_t>(types.size());
    info.openMinute = static_cast<uint16_t>(open);
    info.closeMinute = static_cast<uint16_t>(close);
    for (size_t t = 0; t < types.size(); ++t) {
      info.types[t].sessionCount = static_cast<uint8_t>(types[t].size());
      for (size_t s = 0; s < types[t].size(); ++s) {
        info.types[t].sessionOpen[s] = static_cast<uint16_t>(types[t][s].first);
        info.types[t].sessionClose[s] = static_cast<uint16_t>(types[t][s].second);
      }
    }
    market = std::make_unique<TMarketData>(200, info);
  }
  std::unique_ptr<TMarketData> market;
};

class MarketClockTest : public GeneratedSetTest {
 protected:
  // The market of the generated set at the given market time.
  TMarketData& At(int index, const DateTimeRec& t) {
    TMarketData& m = *GetMarketData(index);
    m.MarketTime = t;
    m.MinuteOfDay = static_cast<uint16_t>(t.hour * 60 + t.minute);
    return m;
  }
};

TEST_F(MarketClockTest, MinuteToIndexAcrossBreaksAndMidnight) {
  // Day sessions 09:00-11:30, 13:30-15:00; night type 21:00-02:30 then three morning sessions.
  OwnMarket own({{{540, 690}, {810, 900}}, {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}}}, 540, 2340);
  const TMarketData& m = *own.market;
  struct Case {
    int type, minute, index;
  } cases[] = {
      {0, 540, 0},    {0, 600, 60},   {0, 689, 149},  {0, 700, 149}, {0, 749, 149}, {0, 750, 150},
      {0, 760, 150},  {0, 810, 150},  {0, 1000, 239}, {0, 0, 0},
      {1, 1439, 179}, {1, 1440, 180}, {1, 1589, 329}, {1, 1600, 329}, {1, 1785, 330}, {1, 1980, 330},
      {1, 2055, 404}, {1, 2062, 405}, {1, 2070, 405}, {1, 2339, 554}, {1, 3000, 554}, {5, 600, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MinuteToIndex(m, c.minute, c.type), c.index) << "type " << c.type << " minute " << c.minute;

  struct Back {
    int type, index, minute;
  } backs[] = {{0, 150, 810}, {0, 500, 899}, {0, -3, 540}, {1, 329, 1589}, {1, 330, 1980}, {1, 554, 2339}};
  for (const auto& b : backs) EXPECT_EQ(IndexToMinute(m, b.index, b.type), b.minute) << b.index;

  // Every point maps back to itself.
  for (int type = 0; type < 2; ++type) {
    const int points = CalcTrendPointCount(m, type);
    EXPECT_EQ(points, type == 0 ? 240 : 555);
    for (int i = 0; i < points; ++i) ASSERT_EQ(MinuteToIndex(m, IndexToMinute(m, i, type), type), i) << i;
  }
}

TEST_F(MarketClockTest, AdvanceClockMovesForwardOnly) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 0);
  ASSERT_EQ(Load(), 0);
  TMarketData& m = *GetMarketData(kSH);
  struct Case {
    uint8_t state;
    DateTimeRec server;
    uint32_t elapsedMs;
    int pushed;
    DateTimeRec expected;
  } cases[] = {
      {2, {2026, 1, 7, 9, 0, 0}, 0, 93015, {2026, 1, 7, 9, 30, 15}},
      {2, {2026, 1, 7, 10, 0, 0}, 0, 93015, {2026, 1, 7, 10, 0, 0}},   // earlier: unchanged
      {0, {2026, 1, 7, 9, 0, 0}, 0, 93015, {2026, 1, 7, 9, 0, 0}},     // not live
      {2, {2026, 1, 7, 47, 59, 50}, 15000, 0, {2026, 1, 8, 24, 0, 5}},  // trading hours roll over
      {2, {2026, 1, 7, 10, 0, 0}, 150500, 0, {2026, 1, 7, 10, 2, 30}},  // whole minutes count
      {2, {2026, 1, 7, 10, 0, 0}, 400, 0, {2026, 1, 7, 10, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.hour * 10000 + c.expected.minute * 100 + c.expected.second);
    m.MarketState = c.state;
    SetServerTime(m, c.server);
    clock.Advance(c.elapsedMs);
    AdvanceClock(m, c.pushed);
    EXPECT_EQ(m.MarketTime, c.expected);
    EXPECT_EQ(m.MinuteOfDay, c.expected.hour * 60 + c.expected.minute);
    EXPECT_EQ(Val(m.Info.types[1].trendIndex), MinuteToIndex(m, m.MinuteOfDay, 1));
  }
}

TEST_F(MarketClockTest, InitClockPlacesNightAndWeekendTimes) {
  struct Case {
    int market;
    PackedTime utc;
    DateTimeRec expected;
  } cases[] = {
      {kSH, MakePackedTime(2026, 1, 7, 2, 0), {2026, 1, 7, 10, 0, 0}},
      {kQH, MakePackedTime(2026, 1, 7, 14, 0), {2026, 1, 7, 22, 0, 0}},   // in the night session
      {kQH, MakePackedTime(2026, 1, 7, 2, 0), {2026, 1, 6, 34, 0, 0}},    // morning of Tuesday's night
      {kQH, MakePackedTime(2026, 1, 7, 8, 0), {2026, 1, 6, 40, 0, 0}},    // after the close
      {kQH, MakePackedTime(2026, 1, 7, 7, 0), {2026, 1, 6, 39, 0, 0}},    // the close minute itself
      {kQH, MakePackedTime(2026, 1, 10, 2, 0), {2026, 1, 9, 26, 30, 0}},  // Saturday: Friday's end
      {kQH, MakePackedTime(2026, 1, 11, 2, 0), {2026, 1, 9, 26, 30, 0}},  // Sunday morning too
      {kWP, MakePackedTime(2026, 1, 7, 15, 0), {2026, 1, 6, 34, 0, 0}},   // UTC-5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.market);
    SystemNow = c.utc;
    ASSERT_EQ(Load(), 0);
    const TMarketData& m = *GetMarketData(c.market);
    EXPECT_EQ(m.MarketTime, c.expected);
    EXPECT_EQ(m.MinuteOfDay, c.expected.hour * 60 + c.expected.minute);
    io.reset();
  }
}

TEST_F(MarketClockTest, SessionAndTradingDates) {
  ASSERT_EQ(Load(), 0);
  // Session date: before the open it is the previous trading day, over a weekend and the New
  // Year holidays (January 1 and 2) back to the last trading day.
  struct Session {
    int market;
    DateTimeRec time;
    DateTimeRec expected;
  } sessions[] = {
      {kSH, {2026, 1, 7, 10, 0, 0}, {2026, 1, 7}},
      {kSH, {2026, 1, 7, 8, 0, 0}, {2026, 1, 6}},
      {kSH, {2026, 1, 5, 8, 30, 0}, {2025, 12, 31}},
      {kSH, {2026, 1, 10, 11, 0, 0}, {2026, 1, 9}},
      {kQH, {2026, 1, 7, 22, 0, 0}, {2026, 1, 7}},   // the night belongs to Thursday
      {kQH, {2026, 1, 6, 34, 0, 0}, {2026, 1, 6}},
  };
  for (const auto& s : sessions) {
    TMarketData& m = At(s.market, s.time);
    UpdateSessionDate(m);
    EXPECT_EQ(m.SessionDate, s.expected) << s.time.day << " " << s.time.hour;
  }

  struct Trading {
    int market;
    DateTimeRec time;
    DateTimeRec expected;
  } trading[] = {
      {kSH, {2026, 1, 7, 14, 0, 0}, {2026, 1, 7}},
      {kQH, {2026, 1, 7, 22, 0, 0}, {2026, 1, 8}},  // Wednesday night -> Thursday
      {kQH, {2026, 1, 9, 22, 0, 0}, {2026, 1, 12}},  // Friday night -> Monday
      {kQH, {2026, 1, 10, 1, 0, 0}, {2026, 1, 12}},
  };
  for (const auto& t : trading)
    EXPECT_EQ(GetTradingDateOf(*GetMarketData(t.market), t.time), t.expected) << t.time.day;

  EXPECT_TRUE(IsTradingDay(STKMS(kSH, 0), {2026, 1, 7}));
  EXPECT_FALSE(IsTradingDay(STKMS(kSH, 0), {2026, 1, 2}));   // holiday
  EXPECT_FALSE(IsTradingDay(STKMS(kWP, 0), {2026, 1, 19}));  // foreign holiday
  EXPECT_TRUE(IsTradingDay(STKMS(kSH, 0), {2026, 1, 19}));
  EXPECT_EQ(GetSessionStartDateOfKey(STKMS(kQH, 0), {2026, 1, 12}), DateTimeRec(2026, 1, 9));
  EXPECT_EQ(GetFridayExValue(*GetMarketData(kQH)), 1590);
  EXPECT_LT(GetFridayExValue(*GetMarketData(kSH)), 0);
}

TEST_F(MarketClockTest, SessionTestsAndWeekendBreak) {
  ASSERT_EQ(Load(), 0);
  struct Case {
    int market;
    DateTimeRec time;
    bool tradingNow, inSession, weekendBreak;
  } cases[] = {
      {kSH, {2026, 1, 7, 10, 0, 0}, true, true, false},
      {kSH, {2026, 1, 7, 12, 0, 0}, true, false, false},  // lunch break inside open-close
      {kSH, {2026, 1, 7, 16, 0, 0}, false, false, false},
      {kSH, {2026, 1, 2, 10, 0, 0}, false, false, false},  // holiday
      {kSH, {2026, 1, 10, 10, 0, 0}, false, false, false},  // Saturday, no weekend break
      {kQH, {2026, 1, 7, 22, 0, 0}, true, true, false},
      {kQH, {2026, 1, 7, 25, 10, 0}, true, true, false},   // only the metals still trade
      {kQH, {2026, 1, 7, 26, 40, 0}, true, false, false},  // the break after the night
      {kQH, {2026, 1, 10, 10, 0, 0}, false, false, true},  // calendar Saturday
      {kQH, {2026, 1, 11, 10, 0, 0}, false, false, true},  // Sunday before 26:30
      {kQH, {2026, 1, 12, 10, 0, 0}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << " " << c.time.day << " " << c.time.hour);
    TMarketData& m = At(c.market, c.time);
    EXPECT_EQ(IsTradingNow(m), c.tradingNow);
    EXPECT_EQ(IsInSession(m), c.inSession);
    EXPECT_EQ(IsInWeekendBreak(m, c.time), c.weekendBreak);
  }
}

// The foreign market trades from evening to evening: Sunday 18:00 (New York) opens Monday's
// trading day, Friday 17:00 closes the week. Without a Friday session running into the weekend
// the weekday calendar alone places its clock.
TEST_F(MarketClockTest, ForeignEveningToEveningWeek) {
  struct Case {
    const char* what;
    PackedTime utc;
    DateTimeRec clock;
    bool tradingNow;
    DateTimeRec tradingDate;
  } cases[] = {
      {"Friday 12:00", MakePackedTime(2026, 1, 9, 17, 0), {2026, 1, 8, 36, 0, 0}, true, {2026, 1, 9}},
      {"Friday 19:00", MakePackedTime(2026, 1, 10, 0, 0), {2026, 1, 9, 19, 0, 0}, false, {2026, 1, 10}},
      {"Sunday 10:00", MakePackedTime(2026, 1, 11, 15, 0), {2026, 1, 10, 34, 0, 0}, false, {2026, 1, 11}},
      {"Sunday 19:00", MakePackedTime(2026, 1, 12, 0, 0), {2026, 1, 11, 19, 0, 0}, true, {2026, 1, 12}},
      {"Monday 12:00", MakePackedTime(2026, 1, 12, 17, 0), {2026, 1, 11, 36, 0, 0}, true, {2026, 1, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SystemNow = c.utc;
    ASSERT_EQ(Load(), 0);
    const TMarketData& m = *GetMarketData(kWP);
    EXPECT_EQ(m.MarketTime, c.clock);
    EXPECT_EQ(IsTradingNow(m), c.tradingNow);
    EXPECT_EQ(GetMarketTradingDate(m), c.tradingDate);
    EXPECT_FALSE(IsInWeekendBreak(m, m.MarketTime));
    EXPECT_LT(GetFridayExValue(m), 0);
    io.reset();
  }
}

}  // namespace
