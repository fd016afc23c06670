/*
 * Writes the investor's daily trade log through a logger library reached by function pointers.
 * OnTradeLogin drives a login: it purges old logs, opens the file named after the trading date and
 * writes the opening records. The other Log methods format their values into one line separated by
 * bars and hand it to TradeLog with a record code. They all share one handle, which is zero while
 * no log is open, so OpenTradeLog must come before them.
 */
#include "client/trade/trade_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/logger_binding.h"
#include "client/foundation/util_data.h"
#include "client/net/normal_clnt.h"
#include "client/market/calculators.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, which puts the leap day at its very end; January 2024 thus
  // belongs to 2023.
  y -= m <= 2;
  // Rounds down for negative years too, so the year within the 400-year era stays between 0 and
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The fraction gives the days before a month counted from March: March is 0 and gives 0, April
  // is 1 and gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The exact inverse of DaysFromCivil, with the same March-based year and 400-year eras.
void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365, as otherwise the last days of
  // an era would slip into a later year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Stored prices count thousandths: a value of 5125 becomes 5.125.
double PriceOf(int32_t stored) {
  static const CommonCalculator calculator;
  return calculator.ValueOrZero(stored) * 0.001;
}

}  // namespace

// Works on yyyymmdd numbers: 20260131 plus 30 days gives 20260302. Month and day zero are raised
// to 1, and a day past the month's end runs on into the next month.
int AddDaysToDateNumber(int date, int days) {
  int64_t y = date / 10000, m = date / 100 % 100, d = date % 100;
  m = std::clamp<int64_t>(m, 1, 12);
  if (d < 1) d = 1;
  CivilFromDays(DaysFromCivil(y, m, d) + days, &y, &m, &d);
  return static_cast<int>(y * 10000 + m * 100 + d);
}

TradeLogBook& GetTradeLogBook() {
  static TradeLogBook book;
  return book;
}

bool TradeLogBook::OpenTradeLog(const char* investorId, int date) {
  // Closes the log of an earlier login first, since its handle is about to be overwritten.
  CloseTradeLog();
  std::string folder = std::string(UserPath) + (investorId ? investorId : "") + "\\";
  std::string path = folder + "tradelog\\" + std::to_string(date) + ".phl";
  const char* reason = nullptr;
  int error = 0;
  // Until the id has passed this test the paths are only strings; no folder is created or changed
  // for a refused one.
  if (!IsSafeAccountText(investorId)) {
    reason = "帐号不能用作文件名";
  } else {
    // The account's trades and statements are its owner's alone: what an older run left open
    // is closed here, once a login.
    kwin::MakeFolderPrivate(folder.c_str());
    // The statement cache's files a killed report left half written.
    kwin::RemoveScratchLeftovers((folder + "settle\\").c_str());
    // The result is ignored because the folder usually exists already; a real failure shows up
    // when the log is opened.
    CreateDirectoryA((folder + "tradelog\\").c_str(), nullptr);
    // -1 stands for a logger that is not loaded. It is no code of the library, so the message
    // below uses a fixed text for it.
    error = g_LoggerOpen ? g_LoggerOpen(path.c_str(), 1, &handle_) : -1;
    if (error == 0) return true;
    handle_ = 0;
    reason = g_LoggerGetErrorMsg && error != -1 ? g_LoggerGetErrorMsg(error) : "日志库未加载";
  }
  char text[1024];
  std::snprintf(text, sizeof text, "无法创建日志，%s。\n\n%s", reason ? reason : "", path.c_str());
  MessageBoxA(nullptr, text, "错误", MB_ICONERROR | MB_TOPMOST);
  return false;
}

// May be called repeatedly, as the zeroed handle makes the next call do nothing.
void TradeLogBook::CloseTradeLog() {
  if (handle_ != 0 && g_LoggerClose) g_LoggerClose(handle_);
  handle_ = 0;
}

// Returns -1 when the logger is not loaded, otherwise the library's own result.
int TradeLogBook::TradeLog(int code, const char* text) {
  return g_LoggerLog ? g_LoggerLog(handle_, code, text, 0, 0) : -1;
}

int TradeLogBook::TradeLogs(int code, const char* text, const char* data) {
  const char* texts[2] = {text, data};
  return g_LoggerLogs ? g_LoggerLogs(handle_, code, texts, 2, 0, 0) : -1;
}

void TradeLogBook::PurgeTradeLogs(int tradingDate) {
  std::string folder = InvestorFolder();
  if (folder.empty()) return;
  folder += "tradelog\\";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*.phl").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  // Names are collected first and deleted after the search is closed, so the folder does not
  // change while it is being listed.
  std::vector<std::string> doomed;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    int date = 0;
    // Nine digits at most: a longer run is no date and must not overflow.
    for (int i = 0; i < 9 && found.cFileName[i] >= '0' && found.cFileName[i] <= '9'; ++i)
      date = date * 10 + (found.cFileName[i] - '0');
    // Dates in yyyymmdd form compare correctly as numbers. For trading date 20260302 the file
    // 20260131 is kept, as 30 days later is that same date, and 20260130 is deleted. A name
    // without leading digits counts as 0 and becomes 131, so it is deleted as well.
    if (AddDaysToDateNumber(date, 30) < tradingDate) doomed.push_back(folder + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  for (const std::string& path : doomed) DeleteFileA(path.c_str());
}

void TradeLogBook::LogDiskSpace() {
  using FreeSpaceFn = BOOL (*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  auto freeSpace = reinterpret_cast<FreeSpaceFn>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA"));
  ULARGE_INTEGER available = {};
  if (!freeSpace || !freeSpace(UserPath, &available, nullptr, nullptr)) return;
  char text[64];
  // Whole mebibytes after the drive letter: 5368709120 free bytes on C are logged as "1|C:|5120M".
  std::snprintf(text, sizeof text, "1|%c:|%iM", UserPath[0],
                static_cast<int>(available.QuadPart / 0x100000ull));
  TradeLog(kLogDiskSpace, text);
}

void TradeLogBook::LogVersion() {
  char text[64];
  // The version is packed in decimal digits: 20150007 is logged as "0|2.15.7".
  std::snprintf(text, sizeof text, "0|%u.%u.%u", ClientVersion / 10000000,
                ClientVersion % 10000000 / 10000, ClientVersion % 10000);
  TradeLog(kLogVersion, text);
}

void TradeLogBook::OnTradeLogin(bool pushLinkConnected) {
  int date = GetTradeDateNumber();
  PurgeTradeLogs(date);
  // Without an open log the login records are skipped; the user has already seen the box from
  // OpenTradeLog.
  if (!OpenTradeLog(GetTradeInvestorId().c_str(), date)) return;
  TradeLog(kLogPushLink, pushLinkConnected ? "1|1|" : "1|0|");
  LogDiskSpace();
  LogVersion();
  TradeLog(kLogOpenTriggerOrders, "3|");
  TradeLog(kLogStops, "3|");
  TradeLog(kLogConditionOrders, "3|");
}

void TradeLogBook::LogQuoteSnapshot(const char* code, const REALDATA& q, const int32_t recent[15]) {
  char text[1024];
  int n = std::snprintf(text, sizeof text, "%s|%.3f|%.3f|%d|%.3f|%d", code, PriceOf(q.last),
                        PriceOf(q.bid[0].price), static_cast<int>(q.bid[0].volume),
                        PriceOf(q.ask[0].price), static_cast<int>(q.ask[0].volume));
  // The array holds three blocks of five, and each pass writes one value from each: 0, 5 and 10,
  // then 1, 6 and 11. snprintf returns the length it wanted, so n can exceed the buffer, and the
  // bounds test then stops the loop before the remaining size goes negative.
  for (int i = 0; i < 5 && n > 0 && n < static_cast<int>(sizeof text); ++i)
    n += std::snprintf(text + n, sizeof text - n, "|%.3f|%.3f|%.3f", PriceOf(recent[i]),
                       PriceOf(recent[5 + i]), PriceOf(recent[10 + i]));
  TradeLog(kLogQuoteSnapshot, text);
}

void TradeLogBook::LogOrderSettings() {
  const TradingParams& p = GetTradingParams();
  char text[512];
  // Fields are told apart by position alone, so the literal zeros hold places and must not be
  // removed. The hedge flag is written as a character: 0 becomes '1'.
  std::snprintf(text, sizeof text,
                "%i|%i|%i|%i|%i|%i|%i|%i|%i|%c|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|%i|"
                "%i|%i|%i|%i|%i|%i|%i|",
                p.ExpressOrder, p.DirectCancelOrder, p.ResetToNow, p.ResetToOpen, 0,
                p.Autopending1 != 0, 0, p.DefaultPrice, p.AutoAdjustPrice, '1' + p.HedgeFlag, 0,
                p.PriceOffset, p.TimeOut, p.ReInputOrder, 0, p.StopTriggerMethodL, p.StopTrigger,
                p.StopLPrice, 0, p.TimeOutS, p.ReInputOrderS, 0, p.StopTriggerMethodP,
                p.StopTriggerP, p.StopPPrice, 0, p.TimeOutS, p.ReInputOrderS, 0,
                p.StopExpiredDefault, 0, 0, 0, 0);
  TradeLog(kLogOrderSettings, text);
}

void TradeLogBook::LogAutoStopSetting(const char* varietyKey, char side, const uint32_t v[3]) {
  char text[128];
  std::snprintf(text, sizeof text, "%s|%c|%u|%u|%u", varietyKey, side, v[0], v[1], v[2]);
  TradeLog(kLogAutoStopDump, text);
}

void TradeLogBook::LogAutoStopSettings() {
  if (GetTradeInvestorId().empty()) return;
  std::set<std::string> keys;  // ascending byte order
  ContractTable& table = GetContractTable();
  // Inserting copies the text out of the static buffer before the next call overwrites it, and
  // contracts of one variety collapse into a single key.
  for (int i = 0; i < table.GetCount(); ++i) keys.insert(GetContractVariety(table[i]));
  for (const std::string& key : keys) {
    for (int side = 0; side < 2; ++side) {
      uint32_t v[3];
      ReadAutoStop(key.c_str(), side, v);
      // A side with three zeros is left out of the dump.
      if (v[0] == 0 && v[1] == 0 && v[2] == 0) continue;
      LogAutoStopSetting(key.c_str(), side == 0 ? '2' : '3', v);
    }
  }
  // An empty record marks the end of the dump and is written even when no setting was found.
  TradeLog(kLogAutoStopDump, "");
}
