// A run of the account report: the days of the range stepped over the calendar, each day taken
// from the investor's cache or asked of the trade library once, and the report ready after the
// last day.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/tradepanel/account_report_cache.h"
#include "client/tradepanel/account_report_run.h"
#include "client/tradepanel/account_report_tables.h"
#include "platform/win32/path.h"

namespace {

using Step = AccountReportRun::Step;

class ReportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(folder), nullptr);
    ClearReportTables();
  }
  void TearDown() override {
    ClearReportTables();
    std::system((std::string("rm -rf ") + folder).c_str());
  }
  AccountReportRun::Services Services(std::string investor = "1001") {
    AccountReportRun::Services s;
    s.investorId = [investor] { return investor; };
    s.layoutCode = [] { return 2; };
    s.querySettlement = [this](int day) {
      queries.push_back(day);
      return refuseQueries ? 1 : 0;
    };
    s.isTradingDay = [](const DateTimeRec& d) {
      std::tm t{};
      t.tm_year = d.year - 1900, t.tm_mon = d.month - 1, t.tm_mday = d.day, t.tm_hour = 12;
      std::mktime(&t);
      return t.tm_wday != 0 && t.tm_wday != 6;
    };
    s.today = [] { return DateTimeRec(2026, 12, 17); };  // a Thursday
    s.lastReportableDay = [this] { return lastReportable; };
    s.userPath = std::string(folder) + "/";
    return s;
  }
  // Answers every query with the golden bill statement until the run is over.
  Step AnswerAll(AccountReportRun& run, Step step, const char* answer = nullptr) {
    const std::string file = std::string(KORLAN_TESTDATA_DIR) + "/statements/bill_20261214.txt";
    while (step == Step::kWaiting) {
      if (!run.OnStatement(answer ? answer : file.c_str(), &step)) break;
    }
    return step;
  }
  char folder[32] = "/tmp/korlan_run_XXXXXX";
  std::vector<int> queries;
  bool refuseQueries = false;
  DateTimeRec lastReportable;
};

TEST_F(ReportRunTest, RangesStepOverTradingDaysBeforeTheLastReportableDay) {
  struct Case {
    int mode;
    DateTimeRec first, last, lastReportable;
    Step start;
    std::vector<int> asked;
  };
  const Case cases[] = {
      // The week before today, yesterday last, weekends skipped.
      {2, {}, {}, {}, Step::kWaiting, {20261210, 20261211, 20261214, 20261215, 20261216}},
      {3, {}, {}, {}, Step::kWaiting, {20261117, 20261118, 20261119, 20261120, 20261123, 20261124, 20261125,
                                      20261126, 20261127, 20261130, 20261201, 20261202, 20261203, 20261204,
                                      20261207, 20261208, 20261209, 20261210, 20261211, 20261214, 20261215,
                                      20261216}},
      // A range past the futures market's trading date stops before it.
      {4, {2026, 12, 14}, {2026, 12, 20}, {2026, 12, 16}, Step::kWaiting, {20261214, 20261215}},
      {4, {2026, 12, 19}, {2026, 12, 20}, {}, Step::kNoDays, {}},
      {4, {2026, 12, 15}, {2026, 12, 14}, {}, Step::kBadRange, {}},
      {4, {2026, 12, 16}, {2026, 12, 16}, {}, Step::kWaiting, {20261216}},
  };
  int investor = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.first.day);
    queries.clear();
    lastReportable = c.lastReportable;
    AccountReportRun run(Services("20" + std::to_string(++investor)));  // a cache of its own
    const Step step = run.Start(c.mode, c.first, c.last);
    EXPECT_EQ(step, c.start);
    if (step == Step::kWaiting) { EXPECT_EQ(AnswerAll(run, step), Step::kReady); }
    EXPECT_EQ(queries, c.asked);
    EXPECT_FALSE(run.Running());
  }
}

// Days read once are cached per investor: a second run asks nothing, another investor asks
// again; a day whose statement is not generated yet is skipped and not cached.
TEST_F(ReportRunTest, CachedDaysAreNotAskedAgain) {
  {
    AccountReportRun run(Services());
    Step step = run.Start(4, {2026, 12, 14}, {2026, 12, 15});
    ASSERT_EQ(step, Step::kWaiting);
    ASSERT_TRUE(run.OnStatement("20261214 结算单未生成", &step));
    EXPECT_EQ(run.PendingDay(), 20261215);
    EXPECT_EQ(AnswerAll(run, step), Step::kReady);
  }
  EXPECT_EQ(queries, (std::vector<int>{20261214, 20261215}));
  queries.clear();
  ClearReportTables();
  AccountReportRun again(Services());
  EXPECT_EQ(again.Start(4, {2026, 12, 14}, {2026, 12, 15}), Step::kWaiting);  // 14 was not cached
  EXPECT_EQ(AnswerAll(again, Step::kWaiting), Step::kReady);
  EXPECT_EQ(queries, (std::vector<int>{20261214}));
  // The cached day was read: its statement is in the tables.
  EXPECT_GT(GetReportTables().trades.GetCount(), 0);
  const int trades = GetReportTables().trades.GetCount();
  queries.clear();
  AccountReportRun cached(Services());
  EXPECT_EQ(cached.Start(4, {2026, 12, 14}, {2026, 12, 15}), Step::kReady);
  EXPECT_TRUE(queries.empty());
  // The run started from empty tables: the rows of the run before are not counted twice.
  EXPECT_EQ(GetReportTables().trades.GetCount(), trades);
  AccountReportRun other(Services("1002"));
  EXPECT_EQ(other.Start(4, {2026, 12, 14}, {2026, 12, 15}), Step::kWaiting);
  EXPECT_EQ(queries, (std::vector<int>{20261214}));
}

// The cache holds the account's statements: with umask 000 an account folder left open by an
// older run, its cache folder and the cache files come out owner-only; what a writer killed
// mid-save left in the cache is gone at the next run, a live writer's is kept.
TEST_F(ReportRunTest, TheCacheIsTheOwnersAndLeftoversOfKilledWritesGo) {
  const mode_t savedMask = umask(0);
  const std::string account = std::string(folder) + "/1001";
  const std::string settle = account + "/settle";
  ASSERT_EQ(mkdir(account.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(settle.c_str(), 0755), 0);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string dead = settle + "/.20261214." + std::to_string(child) + "-0.tmp";
  const std::string live = settle + "/.20261214." + std::to_string(getppid()) + "-0.tmp";
  for (const std::string& path : {dead, live, account + "/Dealed.dat"}) std::ofstream(path) << "x";
  chmod((account + "/Dealed.dat").c_str(), 0644);
  {
    AccountReportRun run(Services());
    ASSERT_EQ(AnswerAll(run, run.Start(4, {2026, 12, 14}, {2026, 12, 15})), Step::kReady);
  }
  umask(savedMask);
  auto modeOf = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 010000u;
  };
  EXPECT_EQ(modeOf(dead), 010000u);
  EXPECT_NE(modeOf(live), 010000u);
  EXPECT_EQ(modeOf(account), 0700u);
  EXPECT_EQ(modeOf(settle), 0700u);
  EXPECT_EQ(modeOf(account + "/Dealed.dat"), 0600u);
  for (const char* day : {"20261214", "20261215"}) EXPECT_EQ(modeOf(settle + "/" + day), 0600u) << day;
}

// A damaged cache file is asked for again; a statement nobody asked for is dropped; a refused
// query ends the run.
TEST_F(ReportRunTest, BrokenCacheUnsolicitedStatementsAndRefusals) {
  AccountReportRun run(Services());
  Step step = run.Start(4, {2026, 12, 14}, {2026, 12, 14});
  ASSERT_EQ(AnswerAll(run, step), Step::kReady);
  std::string cache;
  ASSERT_TRUE(kwin::MapPath(run.CacheFile("20261214").c_str(), cache));
  std::FILE* f = std::fopen(cache.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 10, SEEK_SET);
  std::fputs("damage", f);
  std::fclose(f);
  queries.clear();
  AccountReportRun again(Services());
  EXPECT_EQ(again.Start(4, {2026, 12, 14}, {2026, 12, 14}), Step::kWaiting);
  EXPECT_EQ(queries, (std::vector<int>{20261214}));
  EXPECT_EQ(AnswerAll(again, Step::kWaiting), Step::kReady);
  EXPECT_FALSE(again.OnStatement("late.txt", &step));  // nothing pending
  refuseQueries = true;
  AccountReportRun refused(Services("1003"));
  EXPECT_EQ(refused.Start(4, {2026, 12, 14}, {2026, 12, 14}), Step::kQueryRefused);
  EXPECT_FALSE(refused.Running());
}

}  // namespace
