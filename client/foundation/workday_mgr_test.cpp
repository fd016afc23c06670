#include "client/foundation/workday_mgr.h"

#include <strings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"

namespace {

using kwin::testing::TempTree;

// Markets of the fixture, by index; index 6 and above are out of range.
const std::vector<CalendarMarketValues> kMarkets = {
    {"GLD", 8, 20, 1590, {}},    // 0 night session past midnight, FridayEx
    {"NIT", 8, 21, 1500, {}},    // 1 night session, no FridayEx
    {"LST", 8, 22, 1500, {}},    // 2 night session, listed in OpenDayAsTradeDay
    {"LSF", 8, 23, 1590, {}},    // 3 listed, with FridayEx
    {"SSE", 8, 1000, 900, {}},   // 4 day session
    {"shx", 8, 1001, 900, {}},   // 5 spelled in another case than its sections
};

class WorkdayMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    SetCalendarMarketReader([](uint8_t market, CalendarMarketValues& values) {
      if (market >= kMarkets.size()) return false;
      values = kMarkets[market];
      return true;
    });
  }
  void TearDown() override { SetCalendarMarketReader(nullptr); }

  void Cfg(const std::string& file, const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/" + file, text));
  }
  void Load() {
    calendar.Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
  }

  TempTree tree;
  CWorkdayMgr calendar;
};

TEST(SplitQuotedListTest, ItemsQuotesAndEscapes) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> items;
  } cases[] = {
      {"1,2,3", ",", {"1", "2", "3"}},
      {",,a,,b,", ",", {"a", "b"}},
      {"", ",", {}},
      {"'a,b',c", ",", {"a,b", "c"}},
      {"\"x;y\" z;w", "; ", {"x;y", "z", "w"}},
      {"a\\'b,c", ",", {"a'b", "c"}},
      {"'it\\'s',\"say \\\"hi\\\"\"", ",", {"it's", "say \"hi\""}},
      {"'a\\\"b'", ",", {"a\\\"b"}},  // inside single quotes only \' is an escape
      {"'open,to end", ",", {"open,to end"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    SplitQuotedList(c.text, c.delimiters, out);
    EXPECT_EQ(out, c.items) << c.text;
  }
}

TEST_F(WorkdayMgrTest, HolidaysAndExtraWorkdays) {
  Cfg("holiday.ini",
      "[SSE-2024]\r\n01=1,5\r\n02=01,05\r\n03=1,2,3\r\n04=7, 8, 9\r\n05=x,31\r\n10=1\r\n"
      "[SSE-2025]\r\n06=10\r\n"
      "[SHX-2024]\r\n06=12\r\n");
  Cfg("exwkday.ini", "[SSE-2024]\r\n06=8\r\n10=5,1\r\n[sse-2025]\r\n06=7\r\n");
  Load();
  struct Case {
    uint8_t market;
    DateTimeRec date;
    bool trading;
  } cases[] = {
      // A two-item value lists its days like any other list.
      {4, {2024, 1, 1}, false},
      {4, {2024, 1, 5}, false},
      {4, {2024, 1, 4}, true},
      {4, {2024, 2, 1}, false},
      {4, {2024, 2, 5}, false},
      {4, {2024, 3, 1}, false},
      {4, {2024, 3, 4}, true},
      {4, {2024, 4, 8}, false},  // blank before the number
      {4, {2024, 4, 9}, false},
      {4, {2024, 5, 31}, false},
      {4, {2024, 6, 10}, true},  // 2025's holiday does not reach 2024
      {4, {2025, 6, 10}, false},
      {4, {2024, 6, 8}, true},   // Saturday, extra working day
      {4, {2024, 6, 15}, false},  // Saturday, not listed
      {4, {2024, 10, 1}, false},  // holiday and extra working day: the holiday wins
      {4, {2024, 10, 5}, true},   // Saturday, extra working day
      {4, {2025, 6, 7}, true},    // section in another case
      {5, {2024, 6, 12}, false},  // market name in another case than its section
      {1, {2024, 1, 1}, true},    // other markets keep the weekday rule
      {9, {2024, 1, 1}, true},    // out of range: weekday rule only
      {9, {2024, 6, 8}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar.IsTradingDay(c.market, c.date), c.trading)
        << int(c.market) << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST_F(WorkdayMgrTest, SectionListLongerThanOneBuffer) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "[MARKET" + std::to_string(i) + "-2024]\r\n01=2\r\n";
  text += "[SSE-2024]\r\n06=12\r\n";
  Cfg("holiday.ini", text);
  Load();
  EXPECT_EQ(calendar.Holidays().size(), 151u);
  EXPECT_FALSE(calendar.IsTradingDay(4, {2024, 6, 12}));
}

TEST_F(WorkdayMgrTest, FridayExValues) {
  Cfg("FridayEx.ini",
      "[GLD]\r\nFlag=1\r\nValue=230\r\n[LSF]\r\nFlag=1\r\nValue=0\r\n"
      "[NIT]\r\nFlag=0\r\nValue=230\r\n[SSE]\r\nFlag=1\r\nValue=-5\r\n[SHX]\r\nFlag=1\r\nValue=100\r\n");
  Load();
  const int expected[] = {1590, -1, -1, 1440, -1, 1500, -1};
  for (uint8_t market = 0; market < 7; ++market) {
    EXPECT_EQ(calendar.GetFridayEx(market), expected[market]) << int(market);
  }
}

TEST_F(WorkdayMgrTest, TradingDatesOfNightSessions) {
  Cfg("FridayEx.ini", "[GLD]\r\nFlag=1\r\nValue=230\r\n[LSF]\r\nFlag=1\r\nValue=230\r\n");
  Cfg("usersetting.ini", "[MktID]\r\nOpenDayAsTradeDay=2000,22;23\r\n");
  Load();
  // 2024-06-05 Wednesday, 06-07 Friday, 06-08 Saturday, 06-10 Monday.
  struct Case {
    uint8_t market;
    DateTimeRec when;
    DateTimeRec tradingDate;
  } cases[] = {
      {0, {2024, 6, 5, 22, 0, 0}, {2024, 6, 6}},
      {0, {2024, 6, 7, 22, 0, 0}, {2024, 6, 10}},
      {0, {2024, 6, 8, 1, 0, 0}, {2024, 6, 10}},
      {0, {2024, 6, 30, 21, 0, 0}, {2024, 7, 1}},
      {1, {2024, 6, 7, 22, 0, 0}, {2024, 6, 8}},   // no FridayEx
      {2, {2024, 6, 5, 22, 0, 0}, {2024, 6, 5}},   // listed: the calendar date
      {2, {2024, 6, 7, 22, 0, 0}, {2024, 6, 7}},
      {3, {2024, 6, 7, 22, 0, 0}, {2024, 6, 9}},   // listed with FridayEx
      {4, {2024, 6, 5, 22, 15, 7}, {2024, 6, 5}},  // day session
      {9, {2024, 6, 5, 22, 15, 7}, {2024, 6, 5, 22, 15, 7}},  // out of range: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calendar.GetTradingDate(c.market, c.when), c.tradingDate)
        << int(c.market) << " " << c.when.month << "-" << c.when.day << " " << c.when.hour;
  }

  struct StartCase {
    uint8_t market;
    DateTimeRec tradingDate;
    DateTimeRec start;
  } starts[] = {
      {0, {2024, 6, 10, 9, 0, 0}, {2024, 6, 7}},  // Monday: the Friday before
      {0, {2024, 6, 9}, {2024, 6, 7}},            // Sunday
      {0, {2024, 6, 6}, {2024, 6, 5}},
      {0, {2024, 7, 1}, {2024, 6, 28}},
      {1, {2024, 6, 10}, {2024, 6, 9}},
      {2, {2024, 6, 10}, {2024, 6, 10}},
      {4, {2024, 6, 10, 9, 30, 0}, {2024, 6, 10}},
      {9, {2024, 6, 10, 9, 30, 0}, {2024, 6, 10, 9, 30, 0}},
  };
  for (const StartCase& c : starts) {
    EXPECT_EQ(calendar.GetSessionStartDate(c.market, c.tradingDate), c.start)
        << int(c.market) << " " << c.tradingDate.month << "-" << c.tradingDate.day;
  }
}

TEST_F(WorkdayMgrTest, OpenDayAsTradeDayComparesWholeNumbers) {
  struct Case {
    const char* list;
    uint16_t id;
    bool listed;
  } cases[] = {
      {"2000", 20, false},
      {"2000", 2000, true},
      {"120,201", 20, false},
      {"1001;20", 20, true},
      {" 7 | 20 ", 20, true},
      {"99999", 34463, false},  // beyond 16 bits does not wrap onto an id
      {"", 0, false},
  };
  for (const Case& c : cases) {
    Cfg("usersetting.ini", std::string("[MktID]\r\nOpenDayAsTradeDay=") + c.list + "\r\n");
    EXPECT_EQ(CWorkdayMgr::OpenDayAsTradeDay(c.id), c.listed) << c.list << " " << c.id;
  }
}

TEST_F(WorkdayMgrTest, LoadReplacesTablesAndMissingFilesGiveNone) {
  Cfg("holiday.ini", "[SSE-2024]\r\n06=12\r\n");
  Cfg("FridayEx.ini", "[GLD]\r\nFlag=1\r\nValue=230\r\n");
  Load();
  ASSERT_FALSE(calendar.IsTradingDay(4, {2024, 6, 12}));
  calendar.Load("..\\cfg\\none.ini", "..\\cfg\\none.ini", "..\\cfg\\none.ini");
  EXPECT_TRUE(calendar.Holidays().empty());
  EXPECT_TRUE(calendar.IsTradingDay(4, {2024, 6, 12}));
  EXPECT_EQ(calendar.GetFridayEx(0), -1);
}


// The calendar keeps what it worked out per market and year. Asked at random over new tables,
// renamed markets and rewritten settings, it answers as the tables read plainly do.
TEST_F(WorkdayMgrTest, KeptAnswersFollowEveryChange) {
  uint32_t seed = 5;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const char* names[] = {"GLD", "gld", "SSE", "sse", "NIT", "LST"};
  auto tableFile = [&] {
    std::string text;
    for (int section = 0; section < 6; ++section) {
      text += std::string("[") + names[rnd(6)] + "-" + std::to_string(2023 + rnd(3)) + "]\r\n";
      for (int month = 0; month < 4; ++month) {
        char key[8];
        std::snprintf(key, sizeof key, "%02d", rnd(14));
        text += std::string(key) + "=";
        for (int item = 0; item < 4; ++item) text += std::to_string(rnd(33)) + (rnd(8) ? "," : "x,");
        text += "\r\n";
      }
    }
    return text;
  };
  // The plain reading: the year's section by exact name, else in any case; its day list.
  auto listed = [](const std::map<std::string, CXDayInfo>& table, const std::string& name,
                   const DateTimeRec& d) {
    const std::string key = name + "-" + std::to_string(d.year);
    auto it = table.find(key);
    if (it == table.end()) {
      for (it = table.begin(); it != table.end() && strcasecmp(it->first.c_str(), key.c_str()) != 0; ++it) {
      }
    }
    return it != table.end() && it->second.Contains(d);
  };
  std::vector<CalendarMarketValues> markets = kMarkets;
  auto install = [&] {
    SetCalendarMarketReader([&markets](uint8_t market, CalendarMarketValues& values) {
      if (market >= markets.size()) return false;
      values = markets[market];
      return true;
    });
  };
  install();
  for (int step = 0; step < 60; ++step) {
    switch (rnd(4)) {
      case 0:
        Cfg("holiday.ini", tableFile());
        Cfg("exwkday.ini", tableFile());
        Cfg("FridayEx.ini", std::string("[") + names[rnd(6)] + "]\r\nFlag=1\r\nValue=" +
                                std::to_string(rnd(300)) + "\r\n");
        Load();
        break;
      case 1:
        // Renamed in the tables the reader reads, with or without a new reader.
        markets[rnd(6)].shortName = names[rnd(6)];
        if (rnd(2)) install();
        break;
      case 2:
        Cfg("usersetting.ini", "[MktID]\r\nOpenDayAsTradeDay=" + std::to_string(20 + rnd(4)) +
                                   std::string(rnd(2) ? "" : ",22") + "\r\n");
        break;
      default:
        break;
    }
    for (int query = 0; query < 200; ++query) {
      const uint8_t market = static_cast<uint8_t>(rnd(7));
      DateTimeRec d(2023 + rnd(3), rnd(14), rnd(33));
      if (rnd(4)) d = DateTimeRec(2023 + rnd(3), 1 + rnd(12), 1 + rnd(28));
      bool trading = !d.IsWeekend();
      int fridayEx = -1;
      if (market < markets.size()) {
        const std::string& name = markets[market].shortName;
        if (listed(calendar.Holidays(), name, d)) trading = false;
        else if (listed(calendar.ExtraWorkdays(), name, d)) trading = true;
        auto it = calendar.FridayExTable().find(name);
        if (it == calendar.FridayExTable().end()) {
          for (it = calendar.FridayExTable().begin(); it != calendar.FridayExTable().end() &&
                                                      strcasecmp(it->first.c_str(), name.c_str()) != 0;
               ++it) {
          }
        }
        if (it != calendar.FridayExTable().end()) fridayEx = it->second;
      }
      SCOPED_TRACE(::testing::Message() << "step " << step << " market " << int(market) << " "
                                        << d.year << "-" << d.month << "-" << d.day);
      ASSERT_EQ(calendar.IsTradingDay(market, d), trading);
      ASSERT_EQ(calendar.GetFridayEx(market), fridayEx);
    }
    // A night market's evening: the next day unless usersetting.ini lists its id.
    const DateTimeRec wednesday(2024, 6, 5, 22, 0, 0);
    const bool open = CWorkdayMgr::OpenDayAsTradeDay(markets[1].id);
    EXPECT_EQ(calendar.GetTradingDate(1, wednesday).day, open ? 5 : 6) << "step " << step;
  }
}

}  // namespace
