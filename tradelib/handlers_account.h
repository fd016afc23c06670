// The contract, maximum-volume, position, account and password handlers. As with the order
// handlers, each core routine reports through a ResultSink; the Do* entries of session.h wrap them.
#pragma once

#include <string>
#include <string_view>

#include "tradelib/handlers_orders.h"

namespace orvo {

// The customer code of a market (ids compare ignoring case): the entry's text, empty when the
// market is not in the table or its entry carries none.
const char* FindMarketCustomerCode(const SessionState& s, const char* marketId);

// The account figures of a firm_info reply, by their field names in the report template.
struct AccountFigures {
  double values[24] = {};
  double equity = 0;  // <EQT>
  double margin = 0;  // <RM>
  double available = 0;
};
extern const char* const kAccountFieldNames[24];
AccountFigures ReadAccountFigures(std::string_view reply);
// The safety-rate text of the result block: equity / margin * 100 capped at 999.99, "%.2f%%".
std::string SafetyRateText(const AccountFigures& f);
// True when format is exactly one floating-point conversion (flags, width, precision, f/e/g).
bool IsFloatConversion(std::string_view format);
// One template line with every field placeholder replaced by its figure.
std::string FormatAccountLine(const std::string& line, const AccountFigures& f);

// The template the report is built from, relative to the current folder.
extern const char kAccountTemplatePath[];

void RunQueryContract(SessionState& s, ResultSink& sink);
void RunQueryMaxOrderVolume(SessionState& s, ResultSink& sink);
// single: the single-position query (kind 16, filtered by the slot's code and direction).
void RunQueryPositions(SessionState& s, ResultSink& sink, bool single);
// The report goes to the per-user folder as "<user>Account.txt".
void RunQueryTradingAccount(SessionState& s, ResultSink& sink, const char* templatePath);
void RunChangePassword(SessionState& s, ResultSink& sink);

}  // namespace orvo
