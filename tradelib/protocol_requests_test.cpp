/*
 * Pins the request builders from both sides: the exact bytes they produce for ordinary values, and
 * what they do with awkward ones. Each table pairs a name with a callable that fills an output
 * string, so one loop can run builders with different parameters. The output starts as "stale" in
 * both loops, which shows that a builder replaces or empties what was there before. The expected
 * texts are written out in full rather than derived from the patterns, so a change to a pattern's
 * spacing, element order or line ends shows up here.
 */
#include "tradelib/protocol_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace orvo;

// Three order variants are set up first because the submit request has the most derived elements;
// the other requests are built inside their table rows.
TEST(ProtocolRequestsTest, EveryKindByteExact) {
  OrderSubmitTerms buy;
  buy.user = "u01";
  buy.customerCode = "F01C9";
  buy.code = "AG100";
  buy.direction = '0';
  buy.offset = '0';
  // Prints as 12.35: the nearest double to 12.345 lies slightly above it. The 5.005 of the
  // max-volume query lies slightly below its decimal value and prints as 5.00.
  buy.price = 12.345;
  buy.volume = 3;
  buy.sessionId = "777";
  // Copied only once buy is complete, so user, customer, code and session carry over and just the
  // fields set below differ.
  OrderSubmitTerms closeToday = buy;
  closeToday.direction = '1';
  // '3' is both a close and a close of today, so SETTLE_BASIS becomes 2 and TIMEFLAG 1.
  closeToday.offset = '3';
  // A negative price must come out as 0.00, without a sign.
  closeToday.price = -5;
  // The largest 32-bit unsigned value; printed as a signed int it would show as -1.
  closeToday.volume = 4294967295u;
  // Copied from buy, not from closeToday, so it keeps the buying direction, the price 12.345 and
  // the volume 3.
  OrderSubmitTerms closeNoHandling = buy;
  // A close that is not of today: SETTLE_BASIS 2, but TIMEFLAG stays 2 as for an opening order.
  closeNoHandling.offset = '1';
  // The one variant with the flag off, and so the only one that expects CLOSEMODE 1.
  closeNoHandling.closeTodayHandling = false;

  struct Case {
    const char* name;
    // std::function gives one type to lambdas that capture the order terms and to those that
    // capture nothing.
    std::function<bool(std::string&)> build;
    // The literals are split at other places than the patterns; only the joined text counts.
    const char* expected;
  } cases[] = {
      {"userlogin", [](std::string& o) { return BuildUserLogin("u01", "pw", o); },
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"userlogin\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<TRADER_ID></TRADER_ID>\r\n<CUSTOMER_ID></CUSTOMER_ID>\r\n"
       "<PASSWORD>pw</PASSWORD>\r\n<VERSIONINFO></VERSIONINFO>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"check_user", [](std::string& o) { return BuildCheckUser("u01", "u01", "777", -12, o); },
       "\r\n<?xml version=\"1.0\" encoding = \"GB2312\"?>\t\t\t\t\t \r\n<ZELK_MOBILE>\t\t\t\t\t "
       "\r\n<REQ name=\"check_user\">\t\t\t\t\t \r\n<USER_ID>u01</USER_ID>\t\t\t\t\t \r\n"
       "<TRADER_ID>u01</TRADER_ID>\t\t\t\t\t \r\n<SESSION_ID>777</SESSION_ID>\t\t\t\t\t \r\n"
       "<MODULE_ID>-12</MODULE_ID>\t\t\t\t\t \r\n</REQ>                     \r\n</ZELK_MOBILE>"},
      {"firm_info long", [](std::string& o) { return BuildFirmInfoLong("u01", "777", o); },
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"firm_info\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<TRADER_ID></TRADER_ID>\r\n<CUSTOMER_ID></CUSTOMER_ID>\r\n"
       "<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"firm_info", [](std::string& o) { return BuildFirmInfo("u01", "777", o); },
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"firm_info\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"change_password",
       [](std::string& o) { return BuildChangePassword("u01", "old", "new", "777", o); },
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"change_password\">\r\n<USER_ID>u01</USER_ID>\r\n<OLD_PASSWORD>old"
       "</OLD_PASSWORD>\r\n<NEW_PASSWORD>new</NEW_PASSWORD>\r\n<SESSION_ID>777</SESSION_ID>\r\n"
       "</REQ>\r\n</ZELK_MOBILE>"},
      {"tradenum_query buy",
       [](std::string& o) { return BuildTradeNumQuery("u01", "AG100", '0', 5.005, "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<QENT>\r\n<REQ name=\"tradenum_query\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<COMMODITY_ID>AG100</COMMODITY_ID>\r\n<BS_FLAG>1</BS_FLAG>"
       "\r\n<PRICE>5.00</PRICE>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</QENT>"},
      {"tradenum_query sell",
       [](std::string& o) { return BuildTradeNumQuery("u01", "AG100", '1', 7, "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<QENT>\r\n<REQ name=\"tradenum_query\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<COMMODITY_ID>AG100</COMMODITY_ID>\r\n<BS_FLAG>2</BS_FLAG>"
       "\r\n<PRICE>7.00</PRICE>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</QENT>"},
      {"ordersubmit open buy", [&](std::string& o) { return BuildOrderSubmit(buy, o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"ordersubmit\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<CUSTOMER_ID>F01C9</CUSTOMER_ID>\r\n<BUY_SELL>1</BUY_SELL>"
       "\r\n<COMMODITY_ID>99AG100</COMMODITY_ID>\r\n<PRICE>12.35</PRICE>\r\n<QTY>3</QTY>\r\n"
       "<SETTLE_BASIS>1</SETTLE_BASIS>\r\n<CLOSEMODE>2\r\n</CLOSEMODE>\r\n<TIMEFLAG>\r\n2\r\n"
       "</TIMEFLAG>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"ordersubmit close today sell",
       [&](std::string& o) { return BuildOrderSubmit(closeToday, o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"ordersubmit\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<CUSTOMER_ID>F01C9</CUSTOMER_ID>\r\n<BUY_SELL>2</BUY_SELL>"
       "\r\n<COMMODITY_ID>99AG100</COMMODITY_ID>\r\n<PRICE>0.00</PRICE>\r\n<QTY>4294967295</QTY>"
       "\r\n<SETTLE_BASIS>2</SETTLE_BASIS>\r\n<CLOSEMODE>2\r\n</CLOSEMODE>\r\n<TIMEFLAG>\r\n1\r\n"
       "</TIMEFLAG>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"ordersubmit close, close-today handling off",
       [&](std::string& o) { return BuildOrderSubmit(closeNoHandling, o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"ordersubmit\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<CUSTOMER_ID>F01C9</CUSTOMER_ID>\r\n<BUY_SELL>1</BUY_SELL>"
       "\r\n<COMMODITY_ID>99AG100</COMMODITY_ID>\r\n<PRICE>12.35</PRICE>\r\n<QTY>3</QTY>\r\n"
       "<SETTLE_BASIS>2</SETTLE_BASIS>\r\n<CLOSEMODE>1\r\n</CLOSEMODE>\r\n<TIMEFLAG>\r\n2\r\n"
       "</TIMEFLAG>\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"ordercancel", [](std::string& o) { return BuildOrderCancel("u01", "1234", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"ordercancel\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<ORDER_NO>1234</ORDER_NO>\r\n<SESSION_ID>777</SESSION_ID>"
       "\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"querytrade", [](std::string& o) { return BuildQueryTrade("u01", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"querytrade\">"
       "\r\n<USER_ID>u01</USER_ID>\r\n<LAST_TRADE_ID></LAST_TRADE_ID>\r\n<SESSION_ID>777"
       "</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"sys_time_query", [](std::string& o) { return BuildSysTimeQuery("u01", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"sys_time_query\">\r\n<USER_ID>u01</USER_ID>\r\n<LAST_ID></LAST_ID>\r\n"
       "<TD_CNT></TD_CNT>\r\n<SESSION_ID>777</SESSION_ID>\r\n<CU_LG>0\r\n</CU_LG>\r\n"
       "</REQ></ZELK_MOBILE>"},
      {"my_weekorder_query", [](std::string& o) { return BuildWeekOrderQuery("u01", "777", o); },
       "\r\n<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"my_weekorder_query\">\r\n<USER_ID>u01</USER_ID>\r\n<BUY_SELL></BUY_SELL>\r\n"
       "<ORDER_NO></ORDER_NO>\r\n<COMMODITY_ID></COMMODITY_ID>\r\n<SESSION_ID>777</SESSION_ID>"
       "\r\n<STARTNUM></STARTNUM>\r\n<RECCNT></RECCNT>\r\n<SORTFLD></SORTFLD>\r\n<ISDESC></ISDESC>"
       "\r\n<UT></UT>\r\n</REQ>\t\r\n</ZELK_MOBILE>"},
      {"holding_query", [](std::string& o) { return BuildHoldingQuery("u01", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"holding_query\">\r\n<USER_ID>u01</USER_ID>\r\n<COMMODITY_ID></COMMODITY_ID>"
       "\r\n<SESSION_ID>777</SESSION_ID>\r\n<STARTNUM></STARTNUM>\r\n<RECCNT></RECCNT>\r\n"
       "<SORTFLD></SORTFLD>\r\n<ISDESC></ISDESC>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"holdpositionbyprice",
       [](std::string& o) { return BuildHoldPositionByPrice("u01", "AG100", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"holdpositionbyprice\">\r\n<USER_ID>u01</USER_ID>\r\n<COMMODITY_ID>99AG100"
       "</COMMODITY_ID>\r\n<SESSION_ID>777</SESSION_ID>\r\n<STARTNUM></STARTNUM>\r\n"
       "<RECCNT></RECCNT>\r\n<SORTFLD></SORTFLD>\r\n<ISDESC></ISDESC>\r\n</REQ>\r\n</ZELK_MOBILE>"},
      {"querycommodity", [](std::string& o) { return BuildQueryCommodity("u01", "777", o); },
       "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n"
       "<REQ name=\"querycommodity\">\r\n<USER_ID>u01</USER_ID>\r\n<COMMODITY_ID></COMMODITY_ID>"
       "\r\n<SESSION_ID>777</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>"},
  };
  for (const Case& c : cases) {
    // A builder that appended instead of replacing would leave "stale" at the front and fail the
    // comparison.
    std::string out = "stale";
    EXPECT_TRUE(c.build(out)) << c.name;
    // Compares the whole text, so an extra tab or a missing line break is enough to fail.
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Hostile values never change the request's structure, and values that do not fit are refused.
TEST(ProtocolRequestsTest, ValuesEscapedOrRefused) {
  std::string out;
  // The password tries to close its own element and open a new one. Success is required here,
  // because the searches below make sense only on a finished request.
  ASSERT_TRUE(BuildUserLogin("a&b", "</PASSWORD><X>", out));
  EXPECT_NE(out.find("<USER_ID>a&amp;b</USER_ID>"), std::string::npos);
  // The whole value must stay between the real PASSWORD tags, with each angle bracket turned into
  // an entity.
  EXPECT_NE(out.find("<PASSWORD>&lt;/PASSWORD&gt;&lt;X&gt;</PASSWORD>"), std::string::npos);
  // GBK bytes pass unchanged.
  ASSERT_TRUE(BuildOrderCancel("\xD3\xC3\xBB\xA7", "1", "2", out));
  // These four bytes are all above 0x7F, so none can be taken for one of the escaped characters.
  EXPECT_NE(out.find("<USER_ID>\xD3\xC3\xBB\xA7</USER_ID>"), std::string::npos);

  // Over the 256 bytes allowed for one value even before escaping.
  std::string longValue(300, 'x');
  std::string ampersands(100, '&');  // 500 bytes once escaped
  // Short, valid texts and default terms, so the price set in each copy below is the only reason
  // for a refusal.
  OrderSubmitTerms terms;
  terms.user = "u";
  terms.code = "C";
  terms.sessionId = "1";
  OrderSubmitTerms nanPrice = terms;
  // Division of zero by zero gives NaN, which is not below zero; it passes the clamp for negative
  // prices and has to be caught by the finite check.
  nanPrice.price = 0.0 / 0.0;
  OrderSubmitTerms hugePrice = terms;
  // 1e300 is a finite number, so this reaches the 1e15 bound rather than the finite check.
  hugePrice.price = 1e300;
  // The prices come in by two routes: BuildOrderSubmit tests its own before printing it, while the
  // max-volume query relies on the test inside Format.
  struct Refused {
    const char* name;
    std::function<bool(std::string&)> build;
  } refused[] = {
      {"long value", [&](std::string& o) { return BuildUserLogin(longValue, "p", o); }},
      {"escaping makes it long", [&](std::string& o) { return BuildUserLogin(ampersands, "p", o); }},
      {"whole text over 1023 bytes",
       [&](std::string& o) {
         // Each value of 250 bytes is within the limit of 256, but four of them make 1000 and the
         // tags push the total past 1023. This isolates the limit on the whole text.
         std::string v(250, 'y');
         return BuildChangePassword(v, v, v, v, o);
       }},
      {"nan price", [&](std::string& o) { return BuildOrderSubmit(nanPrice, o); }},
      {"huge price", [&](std::string& o) { return BuildOrderSubmit(hugePrice, o); }},
      {"huge max-volume price",
       [&](std::string& o) { return BuildTradeNumQuery("u", "C", '0', 1e300, "1", o); }},
  };
  for (const Refused& r : refused) {
    // Set again in each round; otherwise the emptied string of the previous case would satisfy the
    // check for emptiness.
    out = "stale";
    EXPECT_FALSE(r.build(out)) << r.name;
    // A false result alone is not enough: a half-built request left in out could still be sent by
    // a caller that ignores the result.
    EXPECT_TRUE(out.empty()) << r.name;
  }
}

}  // namespace
