#include "tradelib/worker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "platform/win32/sync.h"
#include "tradelib/session.h"

namespace {

TEST(Poller, MarketEventsBetweenSamples) {
  struct Case { const char* previous; const char* current; int want; };
  const Case cases[] = {
      {"08:59:59", "09:00:00", 1}, {"09:00:00", "09:00:01", 0}, {"02:59:59", "03:00:00", 2},
      {"06:59:59", "07:00:00", 0}, {"18:58:59", "18:59:00", 2}, {"18:59:59", "19:00:00", 1},
      {"08:00:00", "12:00:00", 0}, {"11:29:59", "11:30:00", 2}, {"13:29:59", "13:30:00", 1},
      {"15:59:59", "16:00:00", 2}, {"18:49:59", "18:50:00", 1}, {"23:59:59", "00:00:00", 0},
  };
  for (const Case& c : cases) {
    int32_t p = 0, q = 0;
    ASSERT_TRUE(orvo::ServerTimeSample(c.previous, &p));
    ASSERT_TRUE(orvo::ServerTimeSample(c.current, &q));
    EXPECT_EQ(orvo::MarketTransition(p, q), c.want) << c.previous << " -> " << c.current;
  }
  int32_t t = 0;
  for (const char* bad : {"", "9:00:00", "24:00:00", "ab:cd:ef", "12:60:00"})
    EXPECT_FALSE(orvo::ServerTimeSample(bad, &t)) << bad;
}

TEST(Login, TradeDateFromServerDateAndTradingDay) {
  SYSTEMTIME local{};
  local.wYear = 2024;
  local.wMonth = 2;
  local.wDay = 28;
  struct Case { const char* cuD; int day; const char* want; };
  const Case cases[] = {
      {"2015-11-06", 6, "20151106"},  {"2015-11-06", 9, "20151109"},
      {"2024-01-31", 2, "20240202"},  {nullptr, 0, "20240228"},
      {nullptr, 1, "20240301"},       {"2024-02-28", 29, "20240229"},
      {"2023-02-28", 29, "20230329"}, {"2015-11-06", 45, "20151106"},
      {"2015-11-06", -3, "20151106"},
  };
  for (const Case& c : cases) {
    char out[9] = {};
    orvo::ComputeTradeDate(c.cuD, c.day, local, out);
    EXPECT_STREQ(out, c.want) << (c.cuD ? c.cuD : "local") << " day " << c.day;
  }
}

// Whether another thread could take the exchange lock at each exchange.
std::vector<bool> g_lockFreeAtExchange;

std::string ModuleCheckExchange(const char* request, std::string* setCookie) {
  setCookie->clear();
  bool free = false;
  std::thread probe([&] {
    free = TryEnterCriticalSection(orvo::HttpExchangeLock()) != FALSE;
    if (free) LeaveCriticalSection(orvo::HttpExchangeLock());
  });
  probe.join();
  g_lockFreeAtExchange.push_back(free);
  return std::strstr(request, "userlogin") ? "<RETCODE>8001</RETCODE>" : "<RETCODE>0</RETCODE>";
}

TEST(Login, ModuleCheckExchangesUnderTheExchangeLock) {
  orvo::testing::SetExchange(&ModuleCheckExchange);
  EXPECT_EQ(CheckUserSendHttpReq("u01", "pw", 7, 0, 0), 1);
  orvo::testing::SetExchange(nullptr);
  EXPECT_EQ(g_lockFreeAtExchange, std::vector<bool>({false, false}));
}

TEST(Login, UserIdsThatBecomeFileNames) {
  for (const char* ok : {"abc", "A_1-2.x", "9"}) EXPECT_TRUE(orvo::IsSafeUserId(ok)) << ok;
  for (const char* bad : {"", ".hidden", "a..b", "a/b", "a\\b", "名字", "a b"})
    EXPECT_FALSE(orvo::IsSafeUserId(bad)) << bad;
}


// Lost once after the third cycle without an answer however long it stays away, or at the first
// poll the server took and held unanswered; back once at the first answer after that; an answer
// before the third refused cycle reports nothing.
TEST(Poller, LinkLostAndBackAreReportedOnceEach) {
  enum { kAnswered, kRefused, kHeld };
  orvo::LinkWatch watch;
  // the cycle's poll, reported state
  const std::pair<int, int> cycles[] = {
      {kRefused, 0}, {kRefused, 0}, {kRefused, orvo::kLinkLost}, {kRefused, 0}, {kHeld, 0},
      {kAnswered, orvo::kLinkBack}, {kAnswered, 0}, {kRefused, 0}, {kRefused, 0},
      {kAnswered, 0}, {kHeld, orvo::kLinkLost}, {kHeld, 0}, {kAnswered, orvo::kLinkBack},
      {kRefused, 0}, {kHeld, orvo::kLinkLost}};
  for (size_t i = 0; i < std::size(cycles); ++i)
    EXPECT_EQ(watch.Cycle(cycles[i].first == kAnswered, cycles[i].first == kHeld), cycles[i].second)
        << "cycle " << i;
}

TEST(Worker, AnInsertWithdrawnInTimeIsNeverSent) {
  orvo::MarkInsertQueued();
  EXPECT_TRUE(orvo::WithdrawInsert());
  EXPECT_FALSE(orvo::BeginInsertSend());
  // Once sending, the caller can no longer withdraw it: its state is unknown then.
  orvo::MarkInsertQueued();
  EXPECT_TRUE(orvo::BeginInsertSend());
  EXPECT_FALSE(orvo::WithdrawInsert());
}

}  // namespace
