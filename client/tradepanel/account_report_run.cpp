/*
 * Steps through a range of days and feeds each trading day's settlement statement into the report
 * tables, from the investor's cache when it can be unpacked, otherwise through a query whose
 * answer arrives later. Start clears the tables and resets the stepping, NextReportDay finds the
 * next day, and Continue reads cached days in a loop until one has to be asked for. The caller
 * hands that answer to OnStatement, which goes on through Continue. queryDate_ holds the day in
 * hand, and a nonzero pendingDay_ marks the one open query.
 */
#include "client/tradepanel/account_report_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/foundation/dir_path.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/account_report_cache.h"
#include "client/tradepanel/account_report_tables.h"
#include "platform/win32/files.h"

namespace {

// Days as local noon times, so that stepping by whole days never meets a clock change.
std::time_t Noon(const DateTimeRec& d) {
  std::tm t{};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

DateTimeRec DayOf(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return DateTimeRec(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// The round trip through the clock carries over month and year ends: 17 December less 30 days
// gives 17 November.
DateTimeRec AddDays(const DateTimeRec& d, int days) { return DayOf(Noon(d) + static_cast<std::time_t>(days) * 86400); }

void Format(char (&out)[16], const DateTimeRec& d) {
  // yyyymmdd: the calendar's dates need no more digits than these.
  std::snprintf(out, sizeof out, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
}

DateTimeRec Parse(const char* text) {
  int y = 0, m = 0, d = 0;
  std::sscanf(text, "%4d%2d%2d", &y, &m, &d);
  return DateTimeRec(y, m, d);
}

// A plain integer that orders dates without their time of day: 14 December 2026 becomes 20261214.
long Key(const DateTimeRec& d) { return d.year * 10000L + d.month * 100L + d.day; }

bool Refusal(const char* text) { return std::strstr(text, "未发布") || std::strstr(text, "未生成"); }

}  // namespace

AccountReportRun::Services AccountReportRun::DefaultServices() {
  Services s;
  s.investorId = [] { return GetTradeInvestorId(); };
  s.layoutCode = [] { return GetTradeSystemShortName(); };
  s.querySettlement = [](int day) {
    // An unbound slot gives -1, which Continue treats like a refused query.
    return g_TradeApi.QuerySettlementInfo ? g_TradeApi.QuerySettlementInfo(day, 1, 0) : -1;
  };
  s.isTradingDay = [](const DateTimeRec& d) {
    const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
    const int market = GetMarketIndex(2000);
    // Without a calendar every day counts as a trading day, so weekends are asked for too.
    return calendar ? calendar->IsTradingDay(static_cast<uint8_t>(market < 0 ? 255 : market), d) : true;
  };
  s.today = [] { return DayOf(std::time(nullptr)); };
  s.lastReportableDay = [] {
    for (int i = 0; i < MarketCount; ++i)
      if (MarketTable[i] && MarketTable[i]->Info.marketKind == 1) {
        DateTimeRec d = GetMarketTradingDate(*MarketTable[i]);
        return DateTimeRec(d.year, d.month, d.day);
      }
    // Year 0 switches off the cutoff in NextReportDay.
    return DateTimeRec();
  };
  s.userPath = UserPath;
  return s;
}

AccountReportRun::AccountReportRun(Services services) : services_(std::move(services)) {}

std::string AccountReportRun::WorkFolder() const {
  return services_.userPath + services_.investorId() + "\\report";
}

std::string AccountReportRun::CacheFile(const char* day) const {
  return StatementCachePath(services_.userPath.c_str(), services_.investorId().c_str(), day);
}

AccountReportRun::Step AccountReportRun::Start(int rangeMode, const DateTimeRec& first, const DateTimeRec& last) {
  DateTimeRec start, end;
  if (rangeMode == 4) {
    // Returns before anything is cleared, so the tables and a pending query of an earlier run stay
    // as they were.
    if (Key(last) < Key(first)) return Step::kBadRange;
    start = first;
    end = last;
    // The added half day rounds a 23 hour day up to a whole one. Both ends count: 14 to 20
    // December gives 6 + 1 = 7.
    dayCount_ = static_cast<int>((Noon(end) - Noon(start) + 43200) / 86400) + 1;
  } else {
    const DateTimeRec today = services_.today();
    dayCount_ = rangeMode == 3 ? 30 : 7;
    start = AddDays(today, -dayCount_);
    end = AddDays(today, -1);
  }
  // The investor names the cache folder: no run without one that can name a folder.
  const std::string investor = services_.investorId();
  if (investor.empty() || !IsSafeAccountText(investor.c_str())) return Step::kQueryRefused;
  // A run starts from nothing: rows of a run that failed are not counted again.
  ClearReportTables();
  account_ = ReportAccount();
  dayStep_ = 0;
  // An empty query date matches no end date, so the first NextReportDay call steps to the start of
  // the range.
  queryDate_[0] = 0;
  pendingDay_ = 0;
  Format(startDate_, start);
  Format(endDate_, end);
  const std::string settle = SettleFolder(services_.userPath.c_str(), investor.c_str());
  CreateDirPath(settle.c_str());
  kwin::MakeFolderPrivate((services_.userPath + investor).c_str());
  // The cache files of a run killed while writing them.
  kwin::RemoveScratchLeftovers((settle + "\\").c_str());
  CreateDirPath(WorkFolder().c_str());
  // Read once, so the cutoff stays fixed while the run waits for answers.
  lastReportable_ = services_.lastReportableDay ? services_.lastReportableDay() : DateTimeRec();
  if (!NextReportDay()) return Step::kNoDays;
  return Continue();
}

bool AccountReportRun::NextReportDay() {
  for (;;) {
    if (std::strcmp(queryDate_, endDate_) == 0) {
      dayStep_ = 0;
      queryDate_[0] = 0;
      return false;
    }
    ++dayStep_;
    if (dayStep_ > dayCount_) {  // past the end day: the range is over
      dayStep_ = 0;
      queryDate_[0] = 0;
      return false;
    }
    // Counted back from the end day: with 7 days ending 16 December, step 1 gives the 10th and
    // step 7 the 16th.
    const DateTimeRec day = AddDays(Parse(endDate_), -(dayCount_ - dayStep_));
    Format(queryDate_, day);
    // Days only get later, so the first one at the cutoff ends the range instead of being skipped.
    if (lastReportable_.year != 0 && Key(day) >= Key(lastReportable_)) {
      dayStep_ = 0;
      queryDate_[0] = 0;
      return false;
    }
    if (!services_.isTradingDay || services_.isTradingDay(day)) return true;
  }
}

AccountReportRun::Step AccountReportRun::Continue() {
  const std::string working = WorkFolder() + "\\temp";
  for (;;) {
    const std::string cache = CacheFile(queryDate_);
    if (UnpackStatementFile(cache.c_str(), working.c_str()) == CachedStatement::kRead) {
      ParseStatement(LayoutCode(), working.c_str(), account_);
      if (!NextReportDay()) return Step::kReady;
      continue;
    }
    // Not cached, or cached broken (then removed): asked of the library.
    const int day = std::atoi(queryDate_);
    if (!services_.querySettlement || services_.querySettlement(day) != 0) {
      pendingDay_ = 0;
      return Step::kQueryRefused;
    }
    pendingDay_ = day;
    return Step::kWaiting;
  }
}

bool AccountReportRun::OnStatement(const char* fileOrText, Step* step) {
  if (!pendingDay_ || !fileOrText) return false;
  pendingDay_ = 0;
  // A refused day is neither parsed nor cached, so a later run asks for it again.
  if (!Refusal(fileOrText)) {
    ParseStatement(LayoutCode(), fileOrText, account_);
    // The cache path must be built while queryDate_ still names this day; NextReportDay below
    // moves it on or empties it.
    const std::string cache = CacheFile(queryDate_);
    if (GetFileAttributesA(cache.c_str()) == INVALID_FILE_ATTRIBUTES) PackStatementFile(fileOrText, cache.c_str());
  }
  *step = NextReportDay() ? Continue() : Step::kReady;
  return true;
}

// Rows already read stay in the tables until they are cleared, as Start does; a statement arriving
// after this is dropped by OnStatement.
void AccountReportRun::OnFailed() { pendingDay_ = 0; }
