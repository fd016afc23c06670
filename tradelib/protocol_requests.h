// The request texts of the trading-server protocol. Each builder formats one request into out and
// returns true, or returns false (out emptied) when a value is too long or not representable:
// nothing is ever sent cut. Text values are XML-escaped (& < >) before they are placed, so no
// value can close its element or open another one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The longest request text the protocol allows (its buffer is 1024 bytes with the terminator).
constexpr std::size_t kMaxRequestText = 1023;
// The longest escaped text value accepted in one element.
constexpr std::size_t kMaxRequestValue = 256;

// value with '&', '<' and '>' replaced by their entities; other bytes (GBK included) unchanged.
std::string XmlEscape(std::string_view value);

bool BuildUserLogin(std::string_view user, std::string_view password, std::string& out);
// The login sends the user as trader too.
bool BuildCheckUser(std::string_view user, std::string_view traderId,
                    std::string_view sessionId, int moduleId, std::string& out);
// The login's form with empty trader and customer elements.
bool BuildFirmInfoLong(std::string_view user, std::string_view sessionId, std::string& out);
bool BuildFirmInfo(std::string_view user, std::string_view sessionId, std::string& out);
bool BuildChangePassword(std::string_view user, std::string_view oldPassword,
                         std::string_view newPassword, std::string_view sessionId,
                         std::string& out);
// direction '0' asks for buying (flag 1), anything else for selling (flag 2).
bool BuildTradeNumQuery(std::string_view user, std::string_view code, char direction,
                        double price, std::string_view sessionId, std::string& out);

// The terms of a new order as the submit request needs them.
struct OrderSubmitTerms {
  std::string_view user;
  std::string_view customerCode;
  std::string_view code;   // contract code without the server's "99" prefix
  char direction = '0';    // '0' buy, else sell
  char offset = '0';       // '0' open, else close; '3' close today
  double price = 0;        // negative prices are sent as 0
  unsigned volume = 0;
  bool closeTodayHandling = true;
  std::string_view sessionId;
};
bool BuildOrderSubmit(const OrderSubmitTerms& terms, std::string& out);

bool BuildOrderCancel(std::string_view user, std::string_view orderNo,
                      std::string_view sessionId, std::string& out);
bool BuildQueryTrade(std::string_view user, std::string_view sessionId, std::string& out);
bool BuildSysTimeQuery(std::string_view user, std::string_view sessionId, std::string& out);
// The week's orders, every filter empty.
bool BuildWeekOrderQuery(std::string_view user, std::string_view sessionId, std::string& out);
// All holdings.
bool BuildHoldingQuery(std::string_view user, std::string_view sessionId, std::string& out);
// The position lines of one contract (code without the "99" prefix).
bool BuildHoldPositionByPrice(std::string_view user, std::string_view code,
                              std::string_view sessionId, std::string& out);
// All commodities.
bool BuildQueryCommodity(std::string_view user, std::string_view sessionId, std::string& out);

// One element of a bank request: its tag and its value (escaped when placed).
struct BankField {
  const char* tag;
  std::string_view value;
};
// A bank request of the given name with the user, the listed elements and the session.
bool BuildBankRequest(std::string_view name, std::string_view user, std::string_view sessionId,
                      const std::vector<BankField>& fields, std::string& out);

}  // namespace orvo
