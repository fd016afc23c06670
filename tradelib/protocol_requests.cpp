/*
 * Turns typed values into the XML request texts of the trading server and posts those the login
 * needs. Most builders pass a fixed pattern and a value list to Format, which escapes text, prints
 * numbers and places them strictly by position. Bank requests have a varying set of elements and
 * are assembled piece by piece instead. A builder that returns false leaves out empty, and the
 * Request functions then post nothing and return an empty reply. Text arguments must not point
 * into out, since it is overwritten before they are read.
 */
#include "tradelib/protocol_requests.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "tradelib/session.h"

namespace orvo {
namespace {

// One value for a pattern's conversion, taken in order.
struct Arg {
  // Tells Format which of the fields below holds the value; it is compared with the conversion
  // letter before use.
  enum Kind { kText, kInt, kDouble } kind;
  // Only a view: the characters must live until Format returns.
  std::string_view text;
  long long integer = 0;
  double real = 0;
  Arg(std::string_view t) : kind(kText), text(t) {}
  // Needed for literals and char arrays, because going through string_view to Arg would take two
  // implicit conversions. The pointer must not be null, as its length is measured here.
  Arg(const char* t) : kind(kText), text(t) {}
  Arg(int i) : kind(kInt), integer(i) {}
  // Widening to long long keeps large unsigned values positive, e.g. 4294967295.
  Arg(unsigned u) : kind(kInt), integer(u) {}
  Arg(double d) : kind(kDouble), real(d) {}
};

// Fills the pattern's %s, %d, %i, %u and %.2f in order. Refuses a value that is too long, a
// non-finite number, a mismatch of pattern and values, and a result beyond the request size.
bool Format(const char* pattern, std::initializer_list<Arg> args, std::string& out) {
  out.clear();
  const Arg* next = args.begin();
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Running out of values leaves next at the end, just as a full run does; the count of '%'
    // further down tells the two apart.
    if (next == args.end()) break;
    const Arg& arg = *next++;
    char buffer[64];
    // If '%' ends the pattern, p[1] is the terminator and every test fails on it, so nothing
    // beyond the pattern is read.
    if (p[1] == 's' && arg.kind == Arg::kText) {
      // Length is measured after escaping: 100 '&' characters count as 500 bytes.
      std::string escaped = XmlEscape(arg.text);
      if (escaped.size() > kMaxRequestValue) break;
      out += escaped;
      p += 1;
    } else if ((p[1] == 'd' || p[1] == 'i' || p[1] == 'u') && arg.kind == Arg::kInt) {
      std::snprintf(buffer, sizeof buffer, "%lld", arg.integer);
      out += buffer;
      p += 1;
    } else if (p[1] == '.' && p[2] == '2' && p[3] == 'f' && arg.kind == Arg::kDouble) {
      // Below 1e15 there are at most 15 digits before the point, so sign, digits and two decimals
      // take 19 characters and fit the buffer; 1e300 would need over 300.
      if (!std::isfinite(arg.real) || std::fabs(arg.real) >= 1e15) break;
      std::snprintf(buffer, sizeof buffer, "%.2f", arg.real);
      out += buffer;
      // Skips ".2f"; the loop's own step then moves past the last of the four characters.
      p += 3;
    } else {
      break;
    }
    // Looked at after each value only; literal text following the last value is covered by the
    // size test after the loop.
    if (out.size() > kMaxRequestText) break;
  }
  // Every value used and the whole pattern consumed means success.
  bool complete = next == args.end() && out.size() <= kMaxRequestText;
  if (complete) {
    // Make sure the pattern had no conversion left over.
    std::size_t conversions = 0;
    // Counts every '%', so a pattern cannot hold a literal percent sign. Three conversions with
    // two values give 3 against 2 and fail.
    for (const char* p = pattern; *p; ++p)
      if (*p == '%') ++conversions;
    complete = conversions == args.size();
  }
  if (!complete) out.clear();
  return complete;
}

// In all these patterns the order of the conversions is the contract with the builder below.
// Spacing and line ends are part of the text, and the tests compare them byte for byte.
const char kUserLogin[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"userlogin\">\r\n"
    "<USER_ID>%s</USER_ID>\r\n<TRADER_ID></TRADER_ID>\r\n<CUSTOMER_ID></CUSTOMER_ID>\r\n"
    "<PASSWORD>%s</PASSWORD>\r\n<VERSIONINFO></VERSIONINFO>\r\n</REQ>\r\n</ZELK_MOBILE>";
// Unlike the login pattern, this one starts with a line break before the XML declaration and pads
// its lines with tabs.
const char kCheckUser[] =
    "\r\n<?xml version=\"1.0\" encoding = \"GB2312\"?>\t\t\t\t\t \r\n<ZELK_MOBILE>\t\t\t\t\t \r\n"
    "<REQ name=\"check_user\">\t\t\t\t\t \r\n<USER_ID>%s</USER_ID>\t\t\t\t\t \r\n"
    "<TRADER_ID>%s</TRADER_ID>\t\t\t\t\t \r\n<SESSION_ID>%s</SESSION_ID>\t\t\t\t\t \r\n"
    "<MODULE_ID>%i</MODULE_ID>\t\t\t\t\t \r\n</REQ>                     \r\n</ZELK_MOBILE>";
// Same request name as kFirmInfo; the two differ only in the empty trader and customer elements.
const char kFirmInfoLong[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"firm_info\">\r\n"
    "<USER_ID>%s</USER_ID>\r\n<TRADER_ID></TRADER_ID>\r\n<CUSTOMER_ID></CUSTOMER_ID>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
const char kFirmInfo[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"firm_info\">\r\n"
    "<USER_ID>%s</USER_ID>\r\n<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
// Four text values in a row: Format cannot notice old and new password being swapped.
const char kChangePassword[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"change_password\">\r\n<USER_ID>%s</USER_ID>\r\n"
    "<OLD_PASSWORD>%s</OLD_PASSWORD>\r\n<NEW_PASSWORD>%s</NEW_PASSWORD>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
// The root element here is QENT, not ZELK_MOBILE, and the price is printed by Format itself
// through %.2f.
const char kTradeNumQuery[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<QENT>\r\n<REQ name=\"tradenum_query\">\r\n"
    "<USER_ID>%s</USER_ID>\r\n<COMMODITY_ID>%s</COMMODITY_ID>\r\n<BS_FLAG>%d</BS_FLAG>\r\n"
    "<PRICE>%.2f</PRICE>\r\n<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</QENT>";
// All ten conversions are %s, so price and volume must arrive already printed. CLOSEMODE has a
// line break after its value, TIMEFLAG one on either side.
const char kOrderSubmit[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"ordersubmit\">\r\n<USER_ID>%s</USER_ID>\r\n<CUSTOMER_ID>%s</CUSTOMER_ID>\r\n"
    "<BUY_SELL>%s</BUY_SELL>\r\n<COMMODITY_ID>%s</COMMODITY_ID>\r\n<PRICE>%s</PRICE>\r\n"
    "<QTY>%s</QTY>\r\n<SETTLE_BASIS>%s</SETTLE_BASIS>\r\n<CLOSEMODE>%s\r\n</CLOSEMODE>\r\n"
    "<TIMEFLAG>\r\n%s\r\n</TIMEFLAG>\r\n<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n"
    "</ZELK_MOBILE>";
const char kOrderCancel[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"ordercancel\">\r\n<USER_ID>%s</USER_ID>\r\n<ORDER_NO>%s</ORDER_NO>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
const char kQueryTrade[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"querytrade\">\r\n<USER_ID>%s</USER_ID>\r\n<LAST_TRADE_ID></LAST_TRADE_ID>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
const char kSysTimeQuery[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"sys_time_query\">\r\n<USER_ID>%s</USER_ID>\r\n<LAST_ID></LAST_ID>\r\n"
    "<TD_CNT></TD_CNT>\r\n<SESSION_ID>%s</SESSION_ID>\r\n<CU_LG>0\r\n</CU_LG>\r\n"
    "</REQ></ZELK_MOBILE>";
// The session is the fifth of seven values, between the filters and the paging elements.
const char kWeekOrderQuery[] =
    "\r\n<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"my_weekorder_query\">\r\n<USER_ID>%s</USER_ID>\r\n<BUY_SELL>%s</BUY_SELL>\r\n"
    "<ORDER_NO>%s</ORDER_NO>\r\n<COMMODITY_ID>%s</COMMODITY_ID>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n<STARTNUM>%s</STARTNUM>\r\n<RECCNT>%s</RECCNT>\r\n"
    "<SORTFLD></SORTFLD>\r\n<ISDESC></ISDESC>\r\n<UT></UT>\r\n</REQ>\t\r\n</ZELK_MOBILE>";
const char kHoldingQuery[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"holding_query\">\r\n<USER_ID>%s</USER_ID>\r\n<COMMODITY_ID>%s</COMMODITY_ID>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n<STARTNUM>%s</STARTNUM>\r\n<RECCNT>%s</RECCNT>\r\n"
    "<SORTFLD></SORTFLD>\r\n<ISDESC></ISDESC>\r\n</REQ>\r\n</ZELK_MOBILE>";
const char kHoldPositionByPrice[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"holdpositionbyprice\">\r\n<USER_ID>%s</USER_ID>\r\n"
    "<COMMODITY_ID>%s</COMMODITY_ID>\r\n<SESSION_ID>%s</SESSION_ID>\r\n"
    "<STARTNUM>%s</STARTNUM>\r\n<RECCNT>%s</RECCNT>\r\n<SORTFLD></SORTFLD>\r\n"
    "<ISDESC></ISDESC>\r\n</REQ>\r\n</ZELK_MOBILE>";
const char kQueryCommodity[] =
    "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
    "<REQ name=\"querycommodity\">\r\n<USER_ID>%s</USER_ID>\r\n<COMMODITY_ID>%s</COMMODITY_ID>\r\n"
    "<SESSION_ID>%s</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";

}  // namespace

// Working byte by byte is fine for GBK: its trail bytes start at 0x40, above '&', '<' and '>', so
// half a character never matches. Pass raw values, since an already escaped "&amp;" would become
// "&amp;amp;".
std::string XmlEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool BuildUserLogin(std::string_view user, std::string_view password, std::string& out) {
  return Format(kUserLogin, {user, password}, out);
}

bool BuildCheckUser(std::string_view user, std::string_view traderId,
                    std::string_view sessionId, int moduleId, std::string& out) {
  return Format(kCheckUser, {user, traderId, sessionId, moduleId}, out);
}

bool BuildFirmInfoLong(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kFirmInfoLong, {user, sessionId}, out);
}

bool BuildFirmInfo(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kFirmInfo, {user, sessionId}, out);
}

bool BuildChangePassword(std::string_view user, std::string_view oldPassword,
                         std::string_view newPassword, std::string_view sessionId,
                         std::string& out) {
  return Format(kChangePassword, {user, oldPassword, newPassword, sessionId}, out);
}

// The code is placed as given, without the "99" that BuildOrderSubmit adds, and a negative price
// keeps its sign.
bool BuildTradeNumQuery(std::string_view user, std::string_view code, char direction,
                        double price, std::string_view sessionId, std::string& out) {
  return Format(kTradeNumQuery, {user, code, direction == '0' ? 1 : 2, price, sessionId}, out);
}

bool BuildOrderSubmit(const OrderSubmitTerms& terms, std::string& out) {
  // Clamping before printing also keeps a tiny negative such as -0.001 from appearing as "-0.00".
  // NaN compares false here and reaches the next test.
  double price = terms.price < 0 ? 0.0 : terms.price;
  // Must happen here: the price travels as text, so Format's own number check never sees it. The
  // bound also keeps the result within priceText.
  if (!std::isfinite(price) || price >= 1e15) {
    out.clear();
    return false;
  }
  char priceText[32];
  std::snprintf(priceText, sizeof priceText, "%.2f", price);
  // The largest 32-bit volume, 4294967295, has ten digits.
  char volumeText[16];
  std::snprintf(volumeText, sizeof volumeText, "%u", terms.volume);
  std::string code = "99";
  code += terms.code;
  // Offset feeds two elements: '0' gives SETTLE_BASIS 1 and TIMEFLAG 2, '1' gives 2 and 2, '3'
  // gives 2 and 1. CLOSEMODE depends on closeTodayHandling alone, even for an opening order.
  return Format(kOrderSubmit,
                {terms.user, terms.customerCode, terms.direction == '0' ? "1" : "2",
                 std::string_view(code), priceText, volumeText, terms.offset == '0' ? "1" : "2",
                 terms.closeTodayHandling ? "2" : "1", terms.offset == '3' ? "1" : "2",
                 terms.sessionId},
                out);
}

bool BuildOrderCancel(std::string_view user, std::string_view orderNo,
                      std::string_view sessionId, std::string& out) {
  return Format(kOrderCancel, {user, orderNo, sessionId}, out);
}

bool BuildQueryTrade(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kQueryTrade, {user, sessionId}, out);
}

bool BuildSysTimeQuery(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kSysTimeQuery, {user, sessionId}, out);
}

bool BuildWeekOrderQuery(std::string_view user, std::string_view sessionId, std::string& out) {
  // Empty strings still use up a conversion each; leaving one out would shift the session into
  // another element.
  return Format(kWeekOrderQuery, {user, "", "", "", sessionId, "", ""}, out);
}

bool BuildHoldingQuery(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kHoldingQuery, {user, "", sessionId, "", ""}, out);
}

bool BuildHoldPositionByPrice(std::string_view user, std::string_view code,
                              std::string_view sessionId, std::string& out) {
  // "AG100" is sent as "99AG100", the same form as in an order submit.
  std::string prefixed = "99";
  prefixed += code;
  return Format(kHoldPositionByPrice, {user, std::string_view(prefixed), sessionId, "", ""},
                out);
}

bool BuildQueryCommodity(std::string_view user, std::string_view sessionId, std::string& out) {
  return Format(kQueryCommodity, {user, "", sessionId}, out);
}

// The user element comes first, then the fields in the caller's order, then the session.
bool BuildBankRequest(std::string_view name, std::string_view user, std::string_view sessionId,
                      const std::vector<BankField>& fields, std::string& out) {
  out = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"";
  out += name;
  out += "\">\r\n";
  auto element = [&out](const char* tag, std::string_view value) {
    const std::string escaped = XmlEscape(value);
    // Returns before anything is appended, so an overlong value never reaches out, not even in
    // part.
    if (escaped.size() > kMaxRequestValue) return false;
    out += std::string("<") + tag + ">" + escaped + "</" + tag + ">\r\n";
    return true;
  };
  bool ok = element("USER_ID", user);
  // After the first refusal ok stays false and no further element is added.
  for (const BankField& f : fields) ok = ok && element(f.tag, f.value);
  ok = ok && element("SESSION_ID", sessionId);
  out += "</REQ>\r\n</ZELK_MOBILE>";
  // The total is measured once, with the closing tags included; a refused request is discarded
  // whole.
  if (!ok || out.size() > kMaxRequestText) {
    out.clear();
    return false;
  }
  return true;
}

// The login's requests, posted through the session's exchange; nothing is sent when a value
// does not fit.
namespace {
// An empty result reads as a failure in ReadStatus. The callers take C strings, so no NUL inside a
// value can end c_str() early.
std::string Post(bool built, const std::string& request) {
  return built ? PostRequestText(request.c_str()) : std::string();
}
// A string_view must not be built from a null pointer, so null becomes an empty value.
const char* Text(const char* s) { return s ? s : ""; }
}  // namespace

// Returns the reply text unread; judging its return code is left to the caller, as in the other
// Request functions.
std::string RequestUserLogin(const char* user, const char* password) {
  std::string request;
  bool built = BuildUserLogin(Text(user), Text(password), request);
  return Post(built, request);
}

std::string RequestFirmInfoLong(const char* user, const char* sessionId) {
  std::string request;
  bool built = BuildFirmInfoLong(Text(user), Text(sessionId), request);
  return Post(built, request);
}

std::string RequestSysTimeQuery(const char* user, const char* sessionId) {
  std::string request;
  bool built = BuildSysTimeQuery(Text(user), Text(sessionId), request);
  return Post(built, request);
}

// The trader is a separate argument, so a caller that wants the user in both elements passes it
// twice.
std::string RequestCheckUser(const char* user, const char* traderId, const char* sessionId,
                             int moduleId) {
  std::string request;
  bool built = BuildCheckUser(Text(user), Text(traderId), Text(sessionId), moduleId, request);
  return Post(built, request);
}

}  // namespace orvo
