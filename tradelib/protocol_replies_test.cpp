/*
 * Checks the reply readers against inline texts and test-data files: the low-level tag copy first,
 * then how whole replies are classed as ok or failed, then field reading inside single records.
 * The table-driven tests print the failing input with each mismatch. Records are views into the
 * reply they were split from, so each reply is held in a named string while its records are read.
 */
#include "tradelib/protocol_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tradelib/trade_api.h"

namespace {

using namespace orvo;

// Binary mode keeps GBK bytes and line ends as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadTestFile(const char* name) {
  std::ifstream in(std::string(KORLAN_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProtocolRepliesTest, GetTagText) {
  struct Case {
    const char* text;
    size_t size;
    const char* expected;
    size_t consumed;  // position returned, from the start
  } cases[] = {
      {"  abc  <x", 16, "abc", 8},
      {"abc", 16, "abc", 3},                                 // no stop: to the end
      {"abcdef<x", 4, "abc", 7},                             // cut, but the scan passes the stop
      {"\xB0<\xB0\xA1<", 16, "\xB0", 2},                   // '<' is never a trail byte
      {"\xB0\xA1\xB0\xA2<", 4, "\xB0\xA1", 5},               // a two-byte character is not split
      {" \xB0\xA1 x <", 16, "\xB0\xA1 x", 7},
      {"<", 16, "", 1},
      {"abc<", 1, "", 4},
  };
  for (const Case& c : cases) {
    char buffer[16];
    // The filler makes a missing terminator visible: the comparison would run on into the Z bytes.
    std::memset(buffer, 'Z', sizeof buffer);
    const char* end = c.text + std::strlen(c.text);
    const char* next = GetTagText(c.text, end, '<', buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.text;
    EXPECT_EQ(static_cast<size_t>(next - c.text), c.consumed) << c.text;
  }
}

TEST(ProtocolRepliesTest, StatusOfReplies) {
  struct Case {
    std::string reply;
    bool hasCode;
    long code;
    bool ok;
    const char* text;
  } cases[] = {
      {ReadTestFile("orders_list.xml"), true, 0, true, ""},
      {ReadTestFile("refused.xml"), true, -12, false, "资金不足"},
      {ReadTestFile("no_retcode.xml"), false, 0, false, "服务忙"},
      {ReadTestFile("hostile.xml"), false, 0, false, kUnrecognisedText},
      {"", false, 0, false, kUnrecognisedText},
      {"<RETCODE>+5</RETCODE>", true, 5, false, kUnrecognisedText},
      {"<RETCODE>-201<MESSAGE></MESSAGE>", true, -201, false, kUnrecognisedText},
      {"http://x/不是有效的服务器地址!", false, 0, false, kUnrecognisedText},
  };
  for (const Case& c : cases) {
    ReplyStatus s = ReadStatus(c.reply);
    EXPECT_EQ(s.hasCode, c.hasCode) << c.reply;
    EXPECT_EQ(s.code, c.code) << c.reply;
    EXPECT_EQ(s.ok, c.ok) << c.reply;
    EXPECT_EQ(s.text, c.text) << c.reply;
  }
  // A long message is cut to its limit.
  std::string longMessage = "<RETCODE>-1</RETCODE><MESSAGE>" + std::string(300, 'm') + "</MESSAGE>";
  // The limit counts text bytes without a terminator, so 300 bytes become exactly 127.
  EXPECT_EQ(ReadStatus(longMessage).text.size(), 127u);
  EXPECT_EQ(ReadStatus(longMessage, 255).text.size(), 255u);
}

// A record lacking a tag reads it as missing, never as the next record's value.
TEST(ProtocolRepliesTest, RecordFieldsStayInTheirRecord) {
  std::string reply = ReadTestFile("orders_list.xml");
  auto records = SplitRecords(reply);
  // Fatal on a mismatch, because the lines below index up to records[3].
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(TagFirstChar(records[2], "<STA>"), 0);
  EXPECT_FALSE(HasTag(records[2], "<TIMEFLAG>"));
  EXPECT_EQ(TagFirstChar(records[3], "<STA>"), '3');
  char code[32];
  // Skip 2 steps over as many bytes as the "99" prefix of a server-side contract code has.
  EXPECT_TRUE(FindTagText(records[1], "<CO_I>", code, sizeof code, 2));
  EXPECT_STREQ(code, "AG100");
  EXPECT_DOUBLE_EQ(TagDouble(records[0], "<PRI>"), 12.3449);
  EXPECT_EQ(TagInt(records[1], "<BAL>"), 4);

  std::string truncated = ReadTestFile("orders_truncated.xml");
  auto cut = SplitRecords(truncated);
  ASSERT_EQ(cut.size(), 2u);
  // TagInt gives 0 for a missing tag as well as for a non-number; HasTag is what tells a missing
  // tag apart.
  EXPECT_EQ(TagInt(cut[1], "<QTY>"), 0);
  EXPECT_FALSE(HasTag(cut[1], "<CO_I>"));

  std::string hostile = ReadTestFile("hostile.xml");
  auto bad = SplitRecords(hostile);
  ASSERT_EQ(bad.size(), 1u);
  // Room for 12 characters and the terminator, so a longer order number is cut to 12.
  char orderNo[13];
  FindTagText(bad[0], "<OR_N>", orderNo, sizeof orderNo);
  EXPECT_EQ(std::strlen(orderNo), 12u);
  EXPECT_EQ(TagInt(bad[0], "<QTY>"), 0x7FFFFFFF);
  EXPECT_EQ(TagFirstChar(bad[0], "<STA>"), '3');
  EXPECT_EQ(TagDouble("<X>abc</X>", "<X>"), 0);
}

}  // namespace
