#include "client/foundation/refer_mgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"

namespace {

using kwin::testing::Gbk;
using kwin::testing::TempTree;

// Markets of the fixture, by index; index 5 and above are out of range. New York's current
// trading date lies inside its daylight rule, London's outside.
const std::vector<CalendarMarketValues> kMarkets = {
    {"SHF", 8, 20, 1590, {2024, 6, 7}},   // 0 Beijing, night session with FridayEx
    {"NYM", -5, 3001, 1020, {2024, 7, 1}},  // 1 daylight rule (section spelled "nym")
    {"NYX", -5, 3002, 1020, {}},          // 2 no rule
    {"NOZ", -24, 40, 900, {}},            // 3 no zone
    {"LME", 0, 3003, 1140, {2024, 12, 2}},  // 4 rule, date outside it
};

const char kTimeZoneIni[] =
    "[Parameter]\r\nTotalNum=4\r\n"
    "[Refer1]\r\nTimeZone=8\r\nName=北京时间\r\n"
    "[Refer2]\r\nTimeZone=9\r\nName=\r\n"
    "[Refer3]\r\nTimeZone=-5\r\nName=纽约时间\r\nbegin=20240310\r\nend=20241103\r\nbias=60\r\n"
    "[Refer4]\r\nTimeZone=0\r\nName=UTC\r\n"
    "[NYM]\r\nName=美东时间\r\n"
    "[NOZ]\r\nName=\r\n";

const char kDaylightIni[] =
    "[nym]\r\nbegin=20240310\r\nend=20241103\r\nbias=60\r\n"
    "[LME]\r\nbegin=20240331\r\nend=20241027\r\nbias=60\r\n"
    "[NYX]\r\nbegin=20240310\r\nend=20241103\r\nbias=30\r\n";

class ReferMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    SetCalendarMarketReader([](uint8_t market, CalendarMarketValues& values) {
      if (market >= kMarkets.size()) return false;
      values = kMarkets[market];
      return true;
    });
    Cfg("TimeZone.ini", kTimeZoneIni);
    Cfg("daylight.ini", kDaylightIni);
    Cfg("FridayEx.ini", "[SHF]\r\nFlag=1\r\nValue=230\r\n");
    calendar.Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    zones.Load();
  }
  void TearDown() override { SetCalendarMarketReader(nullptr); }

  void Cfg(const std::string& file, const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/" + file, text));
  }
  int SavedSelection() { return ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "TimeZone", -1); }

  TempTree tree;
  CWorkdayMgr calendar;
  CReferMgr zones;
};

// Reference indexes after loading the fixture.
constexpr int kExchange = 0, kBeijing = 1, kNewYork = 2, kUtc = 3;

TEST_F(ReferMgrTest, LoadSkipsUnnamedReferencesAndKeepsSelectionInRange) {
  ASSERT_EQ(zones.GetCount(), 4);
  const char* names[] = {"交易所", "北京时间", "纽约时间", "UTC"};
  const int zoneHours[] = {-24, 8, -5, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Gbk(zones.GetName(i)), Gbk(names[i]));
    EXPECT_EQ(zones.refs[i].zone, zoneHours[i]);
  }
  EXPECT_EQ(zones.refs[kNewYork].rule.begin, 20240310);
  EXPECT_EQ(Gbk(zones.GetName(4)), Gbk("交易所"));
  EXPECT_EQ(Gbk(zones.GetName(-1)), Gbk("交易所"));

  struct Case {
    int setCurrent;
    int current;
  } cases[] = {{2, 2}, {4, 0}, {-1, 0}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    zones.SetCurrent(c.setCurrent);
    EXPECT_EQ(zones.GetCurrent(), c.current) << c.setCurrent;
    EXPECT_EQ(SavedSelection(), c.current) << c.setCurrent;
  }

  // The saved selection comes back with Load; one beyond the list selects 0.
  zones.SetCurrent(kUtc);
  CReferMgr reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.GetCurrent(), kUtc);
  Cfg("TimeZone.ini", "[Parameter]\r\nTotalNum=1\r\n[Refer1]\r\nTimeZone=8\r\nName=B\r\n");
  reloaded.Load();
  EXPECT_EQ(reloaded.GetCount(), 2);
  EXPECT_EQ(reloaded.GetCurrent(), 0);
}

TEST_F(ReferMgrTest, MissingFilesLeaveOnlyTheBuiltInEntry) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/TimeZone.ini", ""));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/daylight.ini", ""));
  zones.Load();
  EXPECT_EQ(zones.GetCount(), 1);
  EXPECT_EQ(zones.GetCurrent(), 0);
  EXPECT_TRUE(zones.rules.empty());
  EXPECT_EQ(zones.GetDaylightRule(1), nullptr);
}

TEST_F(ReferMgrTest, DaylightRulesAndZoneNames) {
  const CDaylightInfo* rule = zones.GetDaylightRule(1);  // "NYM" found as "nym"
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->end, 20241103);
  EXPECT_EQ(zones.GetDaylightRule(0), nullptr);
  EXPECT_EQ(zones.GetDaylightRule(7), nullptr);

  struct Case {
    uint8_t market;
    const char* name;
    int length;
    int nonEmpty;
  } cases[] = {
      {1, "美东时间", 8, 1},
      {0, "交易所", 6, 1},  // default
      {3, "", 0, 0},
      {9, "", 0, 0},  // out of range
  };
  for (const Case& c : cases) {
    char buffer[32] = "";
    EXPECT_EQ(zones.GetMarketZoneName(c.market, buffer, sizeof buffer), c.length) << int(c.market);
    EXPECT_EQ(Gbk(buffer), Gbk(c.name));
    EXPECT_EQ(zones.GetMarketZoneName(c.market, nullptr, 0), c.nonEmpty) << int(c.market);
  }
}

TEST_F(ReferMgrTest, DaylightSectionListLongerThanOneBuffer) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "[MARKET" + std::to_string(i) + "]\r\nbias=60\r\n";
  text += "[LME]\r\nbegin=20240331\r\nend=20241027\r\nbias=60\r\n";
  Cfg("daylight.ini", text);
  zones.Load();
  EXPECT_EQ(zones.rules.size(), 151u);
  EXPECT_NE(zones.GetDaylightRule(4), nullptr);
}

enum Op { kMarketToRef, kMarketToUtc, kUtcToMarket, kUtcToRef };

TEST_F(ReferMgrTest, PackedTimeConversions) {
  struct Case {
    Op op;
    int ref;
    uint8_t market;
    PackedTime in;
    PackedTime out;
  } cases[] = {
      // Exchange time selected, a market without zone, a market out of range: unchanged.
      {kMarketToRef, kExchange, 2, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 3, 21, 30)},
      {kUtcToRef, kExchange, 0, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 3, 21, 30)},
      {kMarketToRef, kBeijing, 3, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 3, 21, 30)},
      {kUtcToMarket, kBeijing, 3, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 3, 21, 30)},
      {kMarketToUtc, kBeijing, 8, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 3, 21, 30)},
      // Zone -5 without rule into Beijing, across midnight and within the day.
      {kMarketToRef, kBeijing, 2, MakePackedTime(2024, 6, 3, 21, 30), MakePackedTime(2024, 6, 4, 10, 30)},
      {kMarketToRef, kBeijing, 2, MakePackedTime(2024, 6, 3, 2, 0), MakePackedTime(2024, 6, 3, 15, 0)},
      {kMarketToRef, kBeijing, 2, MakePackedTime(2024, 7, 1, 9, 30), MakePackedTime(2024, 7, 1, 22, 30)},  // bias 30: no effect
      {kMarketToRef, kBeijing, 2, MakePackedTime(2024, 12, 31, 20, 0), MakePackedTime(2025, 1, 1, 9, 0)},
      // Zone -5 with its rule: begin inclusive, end exclusive.
      {kMarketToRef, kBeijing, 1, MakePackedTime(2024, 7, 1, 9, 30), MakePackedTime(2024, 7, 1, 21, 30)},
      {kMarketToRef, kBeijing, 1, MakePackedTime(2024, 11, 3, 9, 30), MakePackedTime(2024, 11, 3, 22, 30)},
      {kMarketToRef, kBeijing, 1, MakePackedTime(2024, 11, 2, 9, 30), MakePackedTime(2024, 11, 2, 21, 30)},
      {kMarketToRef, kBeijing, 1, MakePackedTime(2024, 3, 10, 9, 30), MakePackedTime(2024, 3, 10, 21, 30)},
      {kMarketToRef, kBeijing, 1, MakePackedTime(2024, 3, 9, 9, 30), MakePackedTime(2024, 3, 9, 22, 30)},
      // The reference's own rule is not applied to market times.
      {kMarketToRef, kNewYork, 0, MakePackedTime(2024, 7, 1, 21, 30), MakePackedTime(2024, 7, 1, 8, 30)},
      // To and from UTC; the daylight hour crosses midnight both ways.
      {kMarketToUtc, kExchange, 1, MakePackedTime(2024, 7, 1, 9, 30), MakePackedTime(2024, 7, 1, 13, 30)},
      {kMarketToUtc, kExchange, 1, MakePackedTime(2024, 7, 2, 0, 30), MakePackedTime(2024, 7, 2, 4, 30)},
      {kUtcToMarket, kExchange, 1, MakePackedTime(2024, 7, 1, 13, 30), MakePackedTime(2024, 7, 1, 9, 30)},
      {kUtcToMarket, kExchange, 1, MakePackedTime(2024, 7, 1, 23, 0), MakePackedTime(2024, 7, 1, 19, 0)},
      {kUtcToMarket, kExchange, 1, MakePackedTime(2024, 1, 1, 2, 0), MakePackedTime(2023, 12, 31, 21, 0)},
      {kUtcToMarket, kExchange, 0, MakePackedTime(2024, 2, 28, 20, 15), MakePackedTime(2024, 2, 29, 4, 15)},
      // UTC into the reference uses the reference's rule.
      {kUtcToRef, kBeijing, 0, MakePackedTime(2024, 7, 1, 13, 30), MakePackedTime(2024, 7, 1, 21, 30)},
      {kUtcToRef, kNewYork, 0, MakePackedTime(2024, 7, 1, 13, 30), MakePackedTime(2024, 7, 1, 9, 30)},
      {kUtcToRef, kNewYork, 0, MakePackedTime(2024, 12, 1, 13, 30), MakePackedTime(2024, 12, 1, 8, 30)},
      {kUtcToRef, kUtc, 0, MakePackedTime(2024, 12, 1, 13, 30), MakePackedTime(2024, 12, 1, 13, 30)},
  };
  for (const Case& c : cases) {
    zones.SetCurrent(c.ref);
    PackedTime got = 0;
    switch (c.op) {
      case kMarketToRef: got = zones.MarketToRefTime(c.market, c.in); break;
      case kMarketToUtc: got = zones.MarketToUtcTime(c.market, c.in); break;
      case kUtcToMarket: got = zones.UtcToMarketTime(c.market, c.in); break;
      case kUtcToRef: got = zones.UtcToRefTime(c.in); break;
    }
    EXPECT_EQ(got, c.out) << "op " << c.op << " ref " << c.ref << " market " << int(c.market)
                          << " " << PackedMonth(c.in) << "-" << PackedDay(c.in) << " "
                          << PackedHour(c.in) << " -> " << PackedMonth(got) << "-"
                          << PackedDay(got) << " " << PackedHour(got) << ":" << PackedMinute(got);
  }
}

TEST_F(ReferMgrTest, ConvertZoneRules) {
  const CDaylightInfo summer{20240310, 20241103, 60};
  const CDaylightInfo half{20240310, 20241103, 30};
  const CDaylightInfo none{0, 0, 0};
  const PackedTime noon = MakePackedTime(2024, 7, 1, 12, 5);
  EXPECT_EQ(zones.ConvertZone(noon, -24, 8, true, &summer), noon);
  EXPECT_EQ(zones.ConvertZone(noon, 8, -24, false, &summer), noon);
  EXPECT_EQ(zones.ConvertZone(noon, 8, 8, true, &summer), MakePackedTime(2024, 7, 1, 13, 5));
  EXPECT_EQ(zones.ConvertZone(noon, 8, 8, false, &summer), MakePackedTime(2024, 7, 1, 11, 5));
  EXPECT_EQ(zones.ConvertZone(noon, 8, 8, true, &half), noon);
  EXPECT_EQ(zones.ConvertZone(noon, 8, 8, true, &none), noon);
  EXPECT_EQ(zones.ConvertZone(noon, 8, 8, true, nullptr), noon);
}

TEST_F(ReferMgrTest, CalendarFormConversions) {
  enum RecOp { kRefToMarket, kUtcToMarketRec, kTradeToRef };
  struct Case {
    RecOp op;
    int ref;
    uint8_t market;
    DateTimeRec in;
    DateTimeRec out;
  } cases[] = {
      // Beijing into New York, summer and winter; from UTC across midnight by the daylight hour.
      {kRefToMarket, kBeijing, 1, {2024, 7, 1, 21, 30, 5}, {2024, 7, 1, 9, 30, 5}},
      {kRefToMarket, kBeijing, 1, {2024, 12, 2, 21, 30, 0}, {2024, 12, 2, 8, 30, 0}},
      {kRefToMarket, kBeijing, 2, {2024, 7, 1, 8, 0, 0}, {2024, 6, 30, 19, 0, 0}},
      {kUtcToMarketRec, kExchange, 1, {2024, 7, 1, 23, 0, 0}, {2024, 7, 1, 19, 0, 0}},
      {kUtcToMarketRec, kExchange, 1, {2024, 7, 1, 2, 0, 0}, {2024, 6, 30, 22, 0, 0}},
      {kUtcToMarketRec, kExchange, 0, {2024, 12, 31, 16, 0, 0}, {2025, 1, 1, 0, 0, 0}},
      // Trading hours past midnight become calendar time first.
      {kTradeToRef, kBeijing, 0, {2024, 6, 5, 25, 10, 0}, {2024, 6, 6, 1, 10, 0}},
      {kTradeToRef, kExchange, 0, {2024, 6, 5, 25, 10, 0}, {2024, 6, 6, 1, 10, 0}},
      {kTradeToRef, kUtc, 0, {2024, 6, 5, 25, 10, 0}, {2024, 6, 5, 17, 10, 0}},
      // Friday night past FridayEx (02:30) moves on to Monday.
      {kTradeToRef, kBeijing, 0, {2024, 6, 7, 26, 40, 0}, {2024, 6, 10, 2, 40, 0}},
      {kTradeToRef, kBeijing, 0, {2024, 6, 7, 26, 20, 0}, {2024, 6, 8, 2, 20, 0}},
      {kTradeToRef, kBeijing, 1, {2024, 7, 1, 9, 30, 0}, {2024, 7, 1, 21, 30, 0}},
      {kTradeToRef, kBeijing, 3, {2024, 7, 1, 25, 30, 0}, {2024, 7, 2, 1, 30, 0}},  // no zone
      // Out of range: unchanged, except that trading time still becomes calendar time with
      // market 0's FridayEx.
      {kRefToMarket, kBeijing, 9, {2024, 6, 5, 25, 10, 0}, {2024, 6, 5, 25, 10, 0}},
      {kTradeToRef, kBeijing, 9, {2024, 6, 7, 26, 40, 0}, {2024, 6, 10, 2, 40, 0}},
  };
  for (const Case& c : cases) {
    zones.SetCurrent(c.ref);
    DateTimeRec got;
    switch (c.op) {
      case kRefToMarket: got = zones.RefToMarketRec(c.market, c.in); break;
      case kUtcToMarketRec: got = zones.UtcToMarketRec(c.market, c.in); break;
      case kTradeToRef: got = zones.TradeTimeToRef(c.market, c.in); break;
    }
    EXPECT_EQ(got, c.out) << "op " << c.op << " ref " << c.ref << " market " << int(c.market) << " "
                          << c.in.month << "-" << c.in.day << " " << c.in.hour << " -> "
                          << got.month << "-" << got.day << " " << got.hour;
  }
}

TEST_F(ReferMgrTest, HourAndClockConversions) {
  struct Case {
    int ref;
    uint8_t market;
    int hour;
    int refHour;
  } cases[] = {
      {kBeijing, 0, 9, 9},
      {kBeijing, 1, 9, 21},   // trading date inside the rule
      {kBeijing, 2, 9, 22},   // no rule
      {kBeijing, 4, 9, 17},   // trading date outside the rule
      {kBeijing, 2, 12, 1},   // wraps, no date
      {kUtc, 0, 3, 19},
      {kExchange, 1, 9, 9},
      {kBeijing, 3, 9, 9},    // no zone
      {kBeijing, 9, 9, 9},    // out of range
  };
  for (const Case& c : cases) {
    zones.SetCurrent(c.ref);
    EXPECT_EQ(zones.MarketToRefHour(c.market, c.hour), c.refHour)
        << "ref " << c.ref << " market " << int(c.market) << " hour " << c.hour;
  }

  struct ClockCase {
    int ref;
    uint8_t market;
    int hour;
    int refHour;
  } clocks[] = {
      {kBeijing, 0, 25, 1},
      {kBeijing, 0, 47, 23},
      {kExchange, 0, 26, 2},
      {kUtc, 0, 25, 17},
      {kBeijing, 2, 22, 11},
      {kBeijing, 9, 25, 1},  // out of range: still brought into 0-23
  };
  for (const ClockCase& c : clocks) {
    zones.SetCurrent(c.ref);
    TickTime got = zones.MarketToRefClock(c.market, MakeTickTime(6, 7, c.hour, 41, 17));
    EXPECT_EQ(got, MakeTickTime(6, 7, c.refHour, 41, 17))
        << "ref " << c.ref << " market " << int(c.market) << " hour " << c.hour << " -> "
        << TickHour(got);
  }
}

// The files shipped in install/cfg load and say what they mean.
TEST_F(ReferMgrTest, ShippedDefaultsLoad) {
  // The repository root, three levels above this folder's testdata.
  const std::string shipped =
      std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path().parent_path().parent_path().string() +
      "/install/cfg/";
  for (const char* file : {"TimeZone.ini", "daylight.ini", "holiday.ini", "exwkday.ini", "FridayEx.ini", "Setting.ini"}) {
    std::FILE* f = std::fopen((shipped + file).c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1) << file;  // CRLF lines
    Cfg(file, bytes);
  }
  static const std::vector<CalendarMarketValues> shippedMarkets = {
      {"SH", 8, 1000, 900, {}}, {"QH", 8, 1002, 2340, {}}, {"WP", -5, 1004, 2460, {2026, 7, 1}}};
  SetCalendarMarketReader([](uint8_t market, CalendarMarketValues& values) {
    if (market >= shippedMarkets.size()) return false;
    values = shippedMarkets[market];
    return true;
  });
  CWorkdayMgr shippedCalendar;
  shippedCalendar.Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
  zones.Load();

  ASSERT_EQ(zones.GetCount(), 5);
  EXPECT_EQ(Gbk(zones.GetName(1)), Gbk("北京时间"));
  // Times on screen are Beijing time unless the user picks another zone: the news view's UTC
  // stamps among them.
  EXPECT_EQ(zones.GetCurrent(), 1);
  EXPECT_EQ(zones.UtcToRefTime(MakePackedTime(2026, 12, 18, 1, 35)), MakePackedTime(2026, 12, 18, 9, 35));
  EXPECT_FALSE(shippedCalendar.IsTradingDay(0, {2026, 1, 2}));
  EXPECT_TRUE(shippedCalendar.IsTradingDay(0, {2026, 1, 5}));
  EXPECT_FALSE(shippedCalendar.IsTradingDay(0, {2027, 10, 4}));
  EXPECT_FALSE(shippedCalendar.IsTradingDay(2, {2026, 11, 26}));
  EXPECT_EQ(shippedCalendar.GetFridayEx(1), 1590);
  EXPECT_EQ(shippedCalendar.GetFridayEx(2), -1);
  ASSERT_NE(zones.GetDaylightRule(2), nullptr);
  zones.SetCurrent(1);
  EXPECT_EQ(zones.MarketToRefHour(2, 9), 21);
  char name[32];
  EXPECT_EQ(Gbk(std::string(name, zones.GetMarketZoneName(2, name, sizeof name))), Gbk("美东时间"));
}

}  // namespace
