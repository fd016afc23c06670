/*
 * Checks the record conversions, the code tables and the contract table by feeding in hand-made
 * records and comparing the results field by field. API records start from a letter pattern, so
 * bytes taken from a wrong place or left uncleared become visible, and one trade record is passed
 * along from conversion to list element. The tests on the contract table run under the trade-state
 * fixture because that table is shared. The last test resolves codes against a generated market
 * data set, which has to be loaded first.
 */
#include "client/trade/trade_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/market/market_test_support.h"
#include "client/trade/trade_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using trade_testing::TradeStateTest;

// Every byte of the source set to its own offset (texts get their terminating zeros below), so a
// field copied from the wrong offset shows.
template <class T>
T Patterned() {
  T record;
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  // The letters repeat every 26 bytes and none is zero, so a text field that a test does not set
  // has no terminator. T must be a plain record that may be filled bytewise.
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>('A' + i % 26);
  return record;
}

TEST(TradeRecords, ApiOrderWidensFieldByField) {
  orvo::TradeApiOrder api = Patterned<orvo::TradeApiOrder>();
  std::strcpy(api.code, "cu2602");
  std::strcpy(api.orderNo, "123456789012");
  std::strcpy(api.sysOrderNo, "S-77");
  std::strcpy(api.insertTime, "09:31:05");
  std::strcpy(api.tradeNo, "T-9");
  // Leaves four pattern letters, which gives this text a known end without naming its content.
  api.auxText3[4] = 0;
  api.direction = '1';
  api.offsetFlag = '3';
  api.hedgeFlag = '2';
  api.submitStatus = '3';
  api.status = '1';
  api.priceType = '2';
  api.price = 71230.5;
  api.volume = 7;
  api.volumeTraded = 2;
  api.volumeLeft = 5;
  api.auxValue1 = -3;
  api.auxValue2 = 99;

  CKorlanOrderField o;
  ConvertApiOrder(api, &o);
  EXPECT_STREQ(o.code, "cu2602");
  EXPECT_STREQ(o.orderNo, "123456789012");
  EXPECT_STREQ(o.sysOrderNo, "S-77");
  EXPECT_STREQ(o.insertTime, "09:31:05");
  EXPECT_STREQ(o.tradeNo, "T-9");
  EXPECT_EQ(std::string(o.auxText3), std::string(api.auxText3, 4));
  // Unterminated API texts are cut at their own width.
  EXPECT_EQ(std::string(o.exchange, strnlen(o.exchange, 8)), std::string(api.exchange, 7));
  EXPECT_EQ(std::string(o.statusText), std::string(api.statusText, 63));
  EXPECT_EQ(o.direction, '1');
  EXPECT_EQ(o.offsetFlag, '3');
  EXPECT_EQ(o.hedgeFlag, '2');
  EXPECT_EQ(o.submitStatus, '3');
  EXPECT_EQ(o.status, '1');
  EXPECT_EQ(o.priceType, '2');
  EXPECT_EQ(Val(o.price), 71230.5);
  EXPECT_EQ(Val(o.volume), 7);
  EXPECT_EQ(Val(o.volumeTraded), 2);
  EXPECT_EQ(Val(o.volumeLeft), 5);
  EXPECT_EQ(Val(o.auxValue1), -3);
  EXPECT_EQ(Val(o.auxValue2), 99);
}

// One record t serves two sources in turn: first the API trade, which is then copied into a list
// element, later the fill notice, which has to replace all of it.
TEST(TradeRecords, ApiTradeAndFillNoticeBecomeTradeRecords) {
  orvo::TradeApiTrade api = Patterned<orvo::TradeApiTrade>();
  std::strcpy(api.code, "m2605");
  std::strcpy(api.orderNo, "42");
  std::strcpy(api.tradeNo, "T42");
  std::strcpy(api.sysOrderNo, "SYS42");
  std::strcpy(api.tradeTime, "14:59:58");
  api.direction = '0';
  api.offsetFlag = '4';
  api.hedgeFlag = '1';
  api.price = 3021.0;
  api.volume = 3;
  CKorlanTradeField t;
  ConvertApiTrade(api, &t);
  EXPECT_STREQ(t.code, "m2605");
  EXPECT_STREQ(t.orderNo, "42");
  EXPECT_STREQ(t.tradeNo, "T42");
  EXPECT_STREQ(t.sysOrderNo, "SYS42");
  EXPECT_STREQ(t.tradeTime, "14:59:58");
  EXPECT_EQ(t.direction, '0');
  EXPECT_EQ(t.offsetFlag, '4');
  EXPECT_EQ(Val(t.price), 3021.0);
  EXPECT_EQ(Val(t.volume), 3);
  // The patterned source holds no zero bytes, so this 0 comes from the converter's clearing.
  EXPECT_EQ(Val(t.closeProfit), 0.0);

  Trade_Lite lite = {};
  lite.closeProfit = 12.5;
  CopyTradeRecord(&lite, &t);
  EXPECT_STREQ(lite.code, "m2605");
  EXPECT_STREQ(lite.tradeNo, "T42");
  EXPECT_STREQ(lite.sysOrderNo, "SYS42");
  EXPECT_STREQ(lite.tradeTime, "14:59:58");
  // The raw code: '4' becomes '1' only through ListedTradeOffset, which the copy does not call.
  EXPECT_EQ(lite.offsetFlag, '4');
  EXPECT_EQ(lite.volume, 3);
  EXPECT_EQ(lite.closeProfit, 12.5);  // the caller's

  CKorlanOrderField fill = {};
  std::strcpy(fill.code, "m2605");
  std::strcpy(fill.orderNo, "42");
  std::strcpy(fill.tradeNo, "T43");
  std::strcpy(fill.insertTime, "10:00:01X");
  // Volume 0 is what marks the notice; the trade's 2 lots below come from volumeTraded.
  fill.volume = 0;
  fill.volumeTraded = 2;
  fill.volumeLeft = 1;
  fill.price = 3022.0;
  ASSERT_TRUE(IsFillNotice(fill));
  TradeFromFillNotice(fill, &t);
  EXPECT_STREQ(t.tradeNo, "T43");
  EXPECT_EQ(Val(t.volume), 2);
  EXPECT_EQ(Val(t.price), 3022.0);
  EXPECT_STREQ(t.tradeTime, "10:00:01");
}

TEST(TradeRecords, OrderListElementsStartFromZero) {
  EArray<CKorlanOrderField> list(2);
  CKorlanOrderField first = {};
  std::strcpy(first.code, "a");
  std::strcpy(first.statusText, "已报");
  first.price = 10;
  first.priceType = '2';
  first.volumeLeft = 4;
  ASSERT_EQ(list.Add(first), 0);
  // The order came with 4 lots left, but a stored order holds 0 there: the slot is zeroed and the
  // merge rule does not bring the value over.
  EXPECT_EQ(Val(list.GetData()[0].volumeLeft), 0);
  list.Clear();

  CKorlanOrderField market = {};
  std::strcpy(market.code, "b");
  market.price = 0;
  market.priceType = '2';
  // Index 0 again, the place of the first order, so a status text or price left over from it would
  // show here.
  ASSERT_EQ(list.Add(market), 0);
  const CKorlanOrderField& stored = list.GetData()[0];
  EXPECT_STREQ(stored.statusText, "");  // not the former element's
  EXPECT_EQ(Val(stored.price), 0.0);
  // The order says '2' but has price 0, and its price type is not stored.
  EXPECT_EQ(stored.priceType, 0);
}

TEST(TradeRecords, StatusTextsAndOpenOrders) {
  struct Case {
    char status, submit;
    int traded;
    const char* text;
    bool open;
  };
  // Submit status '9' has no text of its own and reaches the inner defaults. The two rows of
  // status '5' differ only in traded lots, 2 against 0, which selects the partly filled text. The
  // unknown status 'x' still counts as open.
  const Case cases[] = {
      {'0', '3', 5, "已成交", false},          {'1', '1', 1, "部分成交，申请撤单", true},
      {'1', '9', 1, "部分成交", true},          {'2', '0', 1, "部分成交 (NQ)", true},
      {'3', '0', 0, "正在申报", true},          {'3', '3', 0, "已申报，未成交", true},
      {'3', '9', 0, "未成交 (Q)", true},        {'4', '4', 0, "拒绝申报", false},
      {'4', '3', 0, "未成交 (NQ)", true},       {'5', '1', 2, "部分成交，已撤单", false},
      {'5', '1', 0, "未成交，已撤单", false},   {'a', 0, 0, "正在申报", true},
      {'p', '0', 0, "等待申报", true},          {'x', 0, 0, "未知", true},
  };
  for (const Case& c : cases) {
    CKorlanOrderField o = {};
    o.status = c.status;
    o.submitStatus = c.submit;
    o.volumeTraded = c.traded;
    EXPECT_STREQ(OrderStatusText(o), c.text) << c.status << c.submit;
    EXPECT_EQ(IsOrderOpen(o), c.open) << c.status << c.submit;
  }
}

TEST(TradeRecords, ListedOffsets) {
  // '2' and '4' become '1' whatever the flags say; '3' does so only for a listed contract whose
  // today's positions are not told apart, hence its three cases.
  EXPECT_EQ(ListedTradeOffset('2', false, true), '1');
  EXPECT_EQ(ListedTradeOffset('4', false, true), '1');
  EXPECT_EQ(ListedTradeOffset('3', true, false), '1');
  EXPECT_EQ(ListedTradeOffset('3', true, true), '3');
  EXPECT_EQ(ListedTradeOffset('3', false, false), '3');
  EXPECT_EQ(ListedTradeOffset('0', true, false), '0');
}

TEST(TradeRecords, PositionFromApiAndItsPriceModes) {
  orvo::TradeApiPosition api = {};
  // All 32 bytes are used, so the constructor has to give up the last character for the
  // terminator.
  std::memset(api.code, 'X', sizeof api.code);  // 32 characters, no terminator
  api.direction = '2';
  api.hedgeFlag = '1';
  api.volume = 4;
  api.openAvgPrice = 4000;
  api.holdAvgPrice = 8000;
  api.plFactor = 250;
  std::strcpy(api.extraText1, "e1");
  InvestorPosition_Lite p(api);
  EXPECT_EQ(std::string(p.code), std::string(31, 'X'));
  EXPECT_EQ(p.openAvgPrice2, 4000);
  EXPECT_EQ(p.holdAvgPrice2, 8000);
  EXPECT_EQ(p.stops, nullptr);
  EXPECT_STREQ(p.extraText1, "e1");
  // No market knows the code: the invalid handle, and the position is still a position.
  EXPECT_EQ(p.stk.market, 255);
  EXPECT_EQ(p.stk.kind, 255);
  EXPECT_EQ(Val(p.stk.code), 0xFFFF);

  CContractInfo contract = {};
  contract.volumeMultiple = 10;
  // Each case works on its own copy of p, because the conversion overwrites the prices it reads.
  // 4000 / 4 lots / multiple 10 gives the 100 below.
  InvestorPosition_Lite mode1 = p;
  ApplyPositionPriceMode(&mode1, 1, &contract);
  EXPECT_EQ(mode1.openAvgPrice, 100);
  EXPECT_EQ(mode1.holdAvgPrice, 200);
  InvestorPosition_Lite mode2 = p;
  ApplyPositionPriceMode(&mode2, 2, &contract);
  // Mode 2 leaves the open price as reported.
  EXPECT_EQ(mode2.openAvgPrice, 4000);
  EXPECT_EQ(mode2.holdAvgPrice, 250 - 200);
  // Taken afresh from p: the former copy already holds the converted 50, not the total of 8000.
  mode2 = p;
  mode2.direction = '3';
  ApplyPositionPriceMode(&mode2, 2, &contract);
  EXPECT_EQ(mode2.holdAvgPrice, 250 + 200);
  InvestorPosition_Lite unknown = p;
  ApplyPositionPriceMode(&unknown, 1, nullptr);
  EXPECT_EQ(unknown.openAvgPrice, 0);
  EXPECT_EQ(unknown.holdAvgPrice, 0);
  InvestorPosition_Lite untouched = p;
  // Mode 0 returns before the contract is looked at, so null does no harm to the prices here.
  ApplyPositionPriceMode(&untouched, 0, nullptr);
  EXPECT_EQ(untouched.holdAvgPrice, 8000);
  // A position of no lots has no per-lot price rather than a division by zero.
  InvestorPosition_Lite empty = p;
  empty.volume = 0;
  ApplyPositionPriceMode(&empty, 1, &contract);
  EXPECT_EQ(empty.openAvgPrice, 0);
}

TEST_F(TradeStateTest, FindContractInfoIgnoresCase) {
  EXPECT_EQ(FindContractInfo("cu2602"), nullptr);  // empty table
  GetContractTable().Assign({Row("IF2601"), Row("cu2602"), Row("CU2602")});
  // Matches rows 1 and 2 when case is ignored; row 0 is there so that the first match is not
  // simply the first row.
  CContractInfo* row = FindContractInfo("Cu2602");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row, &GetContractTable()[1]);  // the first match
  EXPECT_EQ(FindContractInfo("cu26"), nullptr);
}

TEST_F(TradeStateTest, ContractTableSortsByInstrumentHandle) {
  CContractInfo a = Row("a"), b = Row("b"), c = Row("c");
  // b has the largest kind but the smallest market, so it must come first: market outranks kind. a
  // and c agree in both, which leaves the code index, 1 before 2, to decide.
  a.stk.market = 3, a.stk.kind = 1, a.stk.code = 2;
  b.stk.market = 2, b.stk.kind = 9, b.stk.code = 0;
  c.stk.market = 3, c.stk.kind = 1, c.stk.code = 1;
  GetContractTable().Assign({a, b, c});
  GetContractTable().SortByStk();
  EXPECT_STREQ(GetContractTable()[0].code, "b");
  EXPECT_STREQ(GetContractTable()[1].code, "c");
  EXPECT_STREQ(GetContractTable()[2].code, "a");
}

class ResolveInGeneratedSet : public market_testing::GeneratedSetTest {};

TEST_F(ResolveInGeneratedSet, CodesOfThePriorityMarketsResolve) {
  ASSERT_EQ(Load(), 0);
  ASSERT_GT(GetMapPriorityCount(), 0);
  const TMarketData* market = MarketTable[GetMapPriorityMarket(0)];
  // Asserted rather than expected, since the lines below read the first entry of this market's
  // code array.
  ASSERT_TRUE(market && market->ExchangeCodes && market->InstrumentCount > 0);
  // One byte more than is copied, so the zero at the end terminates a code that fills all 21.
  char code[22] = {};
  std::memcpy(code, market->ExchangeCodes[0].exchangeCode, 21);
  STKPTR p = ResolveContractStk(code);
  ASSERT_TRUE(p.IsValid());
  // The lookup tries priority entry 0 first, so a code taken from that market must resolve there
  // even if a later market knows it too.
  EXPECT_EQ(p.market, GetMapPriorityMarket(0));
  EXPECT_FALSE(ResolveContractStk("NO-SUCH-CODE").IsValid());
}

}  // namespace
