// A run of the account report: the trading days of the range stepped one by one, each day's
// statement taken from the investor's cache or asked of the trade library, parsed and cached,
// and the report made once the last day has been read. The windows are reached through the
// dialog's surface, so a run also goes without them. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/tradepanel/account_report_parse.h"

class AccountReportRun {
 public:
  // What the run needs of the trade library, the calendar and the clock; the defaults are the
  // bound library's, the market 2000 calendar's and the local clock's.
  struct Services {
    std::function<std::string()> investorId;
    std::function<int()> layoutCode;
    // Queues the statement query of a day (yyyymmdd); 0 when it was queued.
    std::function<int32_t(int day)> querySettlement;
    std::function<bool(const DateTimeRec&)> isTradingDay;
    std::function<DateTimeRec()> today;
    // The first day for which no statement is asked (the futures market's trading date); a
    // cleared record when none is known.
    std::function<DateTimeRec()> lastReportableDay;
    std::string userPath;  // ends with a backslash
  };
  static Services DefaultServices();

  explicit AccountReportRun(Services services = DefaultServices());

  enum class Step {
    kWaiting,      // a statement was asked for; its result drives the run on
    kReady,        // every day has been read: the report can be made
    kBadRange,     // "开始日期必须早于结束日期。  "
    kNoDays,       // "当前日期区间内没有结算信息"
    kQueryRefused, // "查询交易日失败，请稍后重试"
  };
  // Starts a run: mode 2 the last week, 3 the last month, 4 from first to last (whole days).
  Step Start(int rangeMode, const DateTimeRec& first = {}, const DateTimeRec& last = {});
  // The statement of the pending day in a file (a refusal text "未发布"/"未生成" instead of a
  // path skips the day). False when no day is pending: an unsolicited statement is dropped.
  bool OnStatement(const char* fileOrText, Step* step);
  // A failed statement result ends the run.
  void OnFailed();

  bool Running() const { return pendingDay_ != 0; }
  // The day asked of the trade library, 0 when none.
  int PendingDay() const { return pendingDay_; }
  const char* StartDate() const { return startDate_; }
  const char* EndDate() const { return endDate_; }
  ReportAccount& Account() { return account_; }
  int LayoutCode() const { return services_.layoutCode ? services_.layoutCode() : 2; }
  // The investor's own folder for the run's files: the working statement, the page, the chart.
  std::string WorkFolder() const;
  std::string CacheFile(const char* day) const;

  // Steps the query date to the next trading day of the range; false when the range is over.
  bool NextReportDay();
  const char* QueryDate() const { return queryDate_; }

 private:
  // From the current query date on: cached days read at once, the first day not cached asked.
  Step Continue();
  void Read(const char* statementFile);

  Services services_;
  ReportAccount account_;
  char startDate_[16] = {}, endDate_[16] = {}, queryDate_[16] = {};
  int dayCount_ = 0, dayStep_ = 0;
  DateTimeRec lastReportable_;
  int pendingDay_ = 0;
};
