#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/sync.h"
#include "tradelib/handlers_account.h"
#include "tradelib/handlers_orders.h"
#include "tradelib/handlers_bank.h"
#include "tradelib/user_files.h"

using kwin::testing::Val;

namespace {

using namespace orvo;

std::string ReadTestFile(const char* name) {
  std::ifstream in(std::string(KORLAN_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server's side: replies handed out in order, requests kept.
struct Script {
  std::vector<std::string> replies;
  std::vector<std::string> requests;
  size_t next = 0;
};
Script* g_script = nullptr;

std::string ScriptedExchange(const char* request, std::string* setCookie) {
  if (setCookie) setCookie->clear();
  g_script->requests.push_back(request);
  return g_script->next < g_script->replies.size() ? g_script->replies[g_script->next++] : "";
}

struct Message {
  int kind;  // -1: the idle signal
  bool failed;
  std::string bytes;
};

class RecordingSink : public ResultSink {
 public:
  bool Record(int kind, const void* data, size_t size) override {
    if (failPosts) return false;
    messages.push_back({kind, false, std::string(static_cast<const char*>(data), size)});
    return true;
  }
  void Failure(int kind, const void* data, size_t size) override {
    messages.push_back({kind, true, std::string(static_cast<const char*>(data), size)});
  }
  void Close(int kind) override { messages.push_back({kind, false, std::string()}); }
  void Idle() override {
    messages.push_back({-1, false, std::string()});
    requestsAtIdle = g_script ? g_script->requests.size() : 0;
    if (onIdle) onIdle();
  }
  template <typename T>
  std::vector<T> RecordsOf(int kind) const {
    std::vector<T> out;
    for (const Message& m : messages)
      if (m.kind == kind && !m.failed && m.bytes.size() >= sizeof(T)) {
        T t;
        std::memcpy(&t, m.bytes.data(), sizeof t);
        out.push_back(t);
      }
    return out;
  }
  std::vector<Message> messages;
  bool failPosts = false;  // every Record fails, as with no block or no window
  size_t requestsAtIdle = 0;  // requests the server had seen when the caller was let go
  std::function<void()> onIdle;
};

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = &script;
    orvo::testing::SetExchange(&ScriptedExchange);
    SessionState& s = Session();
    std::strcpy(s.userId, "u01");
    std::strcpy(s.sessionId, "777");
    std::strcpy(s.firmId, "F01");
    std::memset(s.markets, 0, sizeof s.markets);
    std::memset(&s.slot, 0, sizeof s.slot);
    s.tradeCount = 0;
    s.reportedTrades.clear();
    // Tests run as parallel processes: each gets a folder of its own.
    folder = kwin::PrivateTempFolder() + "handlers_test_" + std::to_string(getpid()) + "\\";
    for (const char* f : {"qentodr.ini", "qentodr1.ini", "qenttrd.ini"})
      std::remove((Posix(folder) + f).c_str());
    MakeDirectoryPath(folder.c_str());
    std::strcpy(s.userFolder, folder.c_str());
    states.Load(folder);
    Settings().processCloseDay = true;
  }
  void TearDown() override {
    orvo::testing::SetExchange(nullptr);
    g_script = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(Posix(folder), ignored);
  }
  static std::string Posix(const std::string& windowsPath) {
    std::string out;
    kwin::MapPath(windowsPath.c_str(), out, true);
    return out;
  }
  void Serve(std::vector<std::string> replies) {
    script = Script();
    script.replies = std::move(replies);
    sink.messages.clear();
  }
  Script script;
  RecordingSink sink;
  OrderStateStore states;
  std::string folder;
};

TEST_F(HandlersTest, OrderInsertOutcomes) {
  const std::string list = ReadTestFile("orders_list.xml");
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    bool alreadyKnown;
    double price;
    InsertOutcome outcome;
    int32_t result;
    const char* orderNo;
    const char* error;
    size_t requests;
  } cases[] = {
      {"accepted, found by price to the thousandth", {"<RETCODE>0</RETCODE>", list}, false,
       12.345, InsertOutcome::kAccepted, 0, "1001", "", 2},
      {"accepted, 12.344 is another price", {"<RETCODE>0</RETCODE>", list}, false, 12.3435,
       InsertOutcome::kAccepted, 0, "0", "", 2},
      {"accepted, only unreported orders match", {"<RETCODE>0</RETCODE>", list}, true, 12.345,
       InsertOutcome::kAccepted, 0, "0", "", 2},
      {"accepted, list unreadable", {"<RETCODE>0</RETCODE>", ""}, false, 12.345,
       InsertOutcome::kAccepted, 0, "0", "", 2},
      {"refused", {ReadTestFile("refused.xml")}, false, 12.345, InsertOutcome::kRefused, -12,
       "0", "资金不足", 1},
      {"no return code: unknown", {ReadTestFile("no_retcode.xml")}, false, 12.345,
       InsertOutcome::kUnknown, kOrderStateUnknown, "0", kOrderUnknownText, 1},
      {"transport failure: unknown", {""}, false, 12.345, InsertOutcome::kUnknown,
       kOrderStateUnknown, "0", kOrderUnknownText, 1},
  };
  for (const Case& c : cases) {
    states.ClearOrders();
    if (c.alreadyKnown) states.AddKnownOrder("1001");
    Serve(c.replies);
    TradeRequestSlot& slot = Session().slot;
    std::memset(&slot, 0, sizeof slot);
    std::strcpy(slot.firstText, "ag100");
    slot.direction = '0';
    slot.offsetFlag = '0';
    slot.volume = 3;
    slot.price = c.price;
    RunOrderInsert(Session(), states, sink);
    EXPECT_EQ(slot.insertOutcome, c.outcome) << c.name;
    EXPECT_EQ(slot.insertResult, c.result) << c.name;
    EXPECT_STREQ(slot.thirdText, c.orderNo) << c.name;
    EXPECT_STREQ(slot.insertError, c.error) << c.name;
    // The order itself goes out exactly once.
    EXPECT_EQ(script.requests.size(), c.requests) << c.name;
    ASSERT_FALSE(sink.messages.empty()) << c.name;
    EXPECT_EQ(sink.messages[0].kind, -1) << c.name;
    auto posted = sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER);
    EXPECT_EQ(posted.size(), std::strcmp(c.orderNo, "0") ? 1u : 0u) << c.name;
    if (!posted.empty()) {
      EXPECT_STREQ(posted[0].orderNo, c.orderNo);
      EXPECT_TRUE(states.IsKnownOrder(c.orderNo));
    }
  }
  EXPECT_NE(script.requests.at(0).find("<COMMODITY_ID>99ag100</COMMODITY_ID>"),
            std::string::npos);

  // Two unreported orders of equal terms: the later is reported, and both become known.
  std::string twice = list;
  twice.insert(twice.find("</RESULTLIST>"),
               "<REC><OR_N>1007</OR_N><TYPE>1</TYPE><SE_F>1</SE_F><CO_I>99AG100</CO_I>"
               "<PRI>12.345</PRI><QTY>3</QTY><BAL>3</BAL><STA>1</STA></REC>\n");
  states.ClearOrders();
  Serve({"<RETCODE>0</RETCODE>", twice});
  RunOrderInsert(Session(), states, sink);
  EXPECT_STREQ(Session().slot.thirdText, "1007");
  EXPECT_TRUE(states.IsKnownOrder("1007"));
  EXPECT_TRUE(states.IsKnownOrder("1001"));
}

// An answer that names the order lets the caller go before the list is read; the list then
// gives that order's record alone. A number that is no order number leaves the list to find it.
TEST_F(HandlersTest, OrderInsertNamedByTheServer) {
  const std::string list = ReadTestFile("orders_list.xml");
  struct Case {
    const char* submit;
    const char* orderNo;
    size_t requestsAtIdle;
    char offsetFlag;  // of the record posted
  } cases[] = {
      {"<RETCODE>0</RETCODE><OR_N>1002</OR_N>", "1002", 1, '3'},
      {"<RETCODE>0</RETCODE><OR_N> 1002 </OR_N>", "1002", 1, '3'},
      {"<RETCODE>0</RETCODE><OR_N>0</OR_N>", "1001", 2, '0'},
      {"<RETCODE>0</RETCODE><OR_N>10x2</OR_N>", "1001", 2, '0'},
      {"<RETCODE>0</RETCODE><OR_N>1234567890123</OR_N>", "1001", 2, '0'},
      {"<RETCODE>0</RETCODE><OR_N></OR_N>", "1001", 2, '0'},
  };
  for (const Case& c : cases) {
    states.ClearOrders();
    Serve({c.submit, list});
    TradeRequestSlot& slot = Session().slot;
    std::memset(&slot, 0, sizeof slot);
    std::strcpy(slot.firstText, "ag100");
    slot.direction = '0';
    slot.offsetFlag = '0';
    slot.volume = 3;
    slot.price = 12.345;
    std::string numberAtIdle;
    // The caller reads its answer and the next request takes the slot over.
    sink.onIdle = [&] {
      numberAtIdle = slot.thirdText;
      std::memset(&slot, 0, sizeof slot);
      std::strcpy(slot.firstText, "cu200");
      slot.direction = '1';
      slot.volume = 2;
      slot.price = 8;
    };
    RunOrderInsert(Session(), states, sink);
    sink.onIdle = nullptr;
    EXPECT_EQ(numberAtIdle, c.orderNo) << c.submit;
    EXPECT_EQ(sink.requestsAtIdle, c.requestsAtIdle) << c.submit;
    EXPECT_EQ(script.requests.size(), 2u) << c.submit;
    auto posted = sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER);
    ASSERT_EQ(posted.size(), 1u) << c.submit;
    EXPECT_STREQ(posted[0].orderNo, c.orderNo) << c.submit;
    EXPECT_EQ(posted[0].offsetFlag, c.offsetFlag) << c.submit;
    EXPECT_TRUE(states.IsKnownOrder(c.orderNo)) << c.submit;
  }
  // A named order the list does not hold is left to the poller.
  states.ClearOrders();
  Serve({"<RETCODE>0</RETCODE><OR_N>2001</OR_N>", list});
  std::memset(&Session().slot, 0, sizeof Session().slot);
  std::strcpy(Session().slot.firstText, "ag100");
  Session().slot.direction = '0';
  Session().slot.offsetFlag = '0';
  Session().slot.volume = 3;
  Session().slot.price = 12.345;
  RunOrderInsert(Session(), states, sink);
  EXPECT_STREQ(Session().slot.thirdText, "2001");
  EXPECT_TRUE(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).empty());
  EXPECT_FALSE(states.IsKnownOrder("1001"));
}

// An order record's traded volume is its quantity less its balance, kept within the order
// whatever the server's figures.
TEST(OrderRecord, TradedVolumeStaysWithinTheOrder) {
  const struct {
    const char* qty;
    const char* bal;
    int32_t traded;
  } cases[] = {
      {"10", "4", 6}, {"10", "10", 0}, {"0", "5", 0},
      {"2147483647", "-1", 2147483647},  // once past int
      {"5", "-3", 5}, {"5", "9", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + "/" + c.bal);
    const std::string record = std::string("<REC><OR_N>1</OR_N><QTY>") + c.qty + "</QTY><BAL>" + c.bal +
                               "</BAL><STA>2</STA></REC>";
    const orvo::TradeApiOrder o = OrderFromRecord(record);
    const int32_t traded = o.volumeTraded;
    EXPECT_EQ(traded, c.traded);
  }
}

TEST_F(HandlersTest, OrderQueryThenPolls) {
  const std::string list = ReadTestFile("orders_list.xml");
  Serve({list});
  RunQueryOrder(Session(), states, sink);
  auto orders = sink.RecordsOf<TradeApiOrder>(TRD_ORDER);
  ASSERT_EQ(orders.size(), 5u);  // 1006 has no volume
  struct Expect {
    const char* orderNo;
    char direction, offset, status;
    const char* statusText;
    int traded;
    const char* insertTime;
  } expect[] = {
      {"1001", '0', '0', '3', "已报", 0, "09:01:02"},
      {"1002", '1', '3', '1', "部成", 6, "09:05:00"},
      {"1003", '0', '1', 'a', "", 1, "09:06:00"},  // no state of its own, no close kind
      {"1004", '0', '5', '0', "已成", 2, "09:07:00"},
      {"1005", '0', '0', '5', "部撤", 2, "09:08:00"},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(orders[i].orderNo, expect[i].orderNo);
    EXPECT_STREQ(orders[i].sysOrderNo, expect[i].orderNo);
    EXPECT_EQ(orders[i].direction, expect[i].direction) << i;
    EXPECT_EQ(orders[i].offsetFlag, expect[i].offset) << i;
    EXPECT_EQ(orders[i].status, expect[i].status) << i;
    EXPECT_STREQ(orders[i].statusText, expect[i].statusText) << i;
    EXPECT_EQ(Val(orders[i].volumeTraded), expect[i].traded) << i;
    EXPECT_STREQ(orders[i].insertTime, expect[i].insertTime) << i;
    EXPECT_STREQ(orders[i].code, i == 2 || i == 3 ? "CU200" : "AG100");
  }
  EXPECT_EQ(sink.messages.back().kind, TRD_ORDER);
  EXPECT_TRUE(sink.messages.back().bytes.empty());

  // The state is on disk: a fresh store sees no change in the same list.
  OrderStateStore reloaded;
  reloaded.Load(folder);
  Serve({list});
  RunPollOrders(Session(), reloaded, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).empty());

  // A failed query leaves the state alone; a traded-volume change in state 2 is reported.
  Serve({ReadTestFile("no_retcode.xml")});
  RunQueryOrder(Session(), reloaded, sink);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_TRUE(sink.messages[1].failed);
  EXPECT_EQ(reloaded.OrderState("1002"), "2");
  std::string changed = list;
  changed.replace(changed.find("<BAL>4</BAL>"), 12, "<BAL>2</BAL>");
  Settings().processCloseDay = false;
  Serve({changed});
  RunPollOrders(Session(), reloaded, sink);
  auto updates = sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_STREQ(updates[0].orderNo, "1002");
  EXPECT_EQ(updates[0].offsetFlag, '1');  // close-today handling off
  EXPECT_EQ(reloaded.PartTraded("1002"), 8);
}

TEST_F(HandlersTest, TradeQueryAndPolls) {
  const std::string list = ReadTestFile("trades_list.xml");
  // A failing poll reports nothing and remembers nothing.
  for (const char* bad : {"", "<RETCODE>-1</RETCODE>", "<REC><TR_N>T1</TR_N>"}) {
    Serve({bad});
    RunPollTrades(Session(), states, sink);
    EXPECT_TRUE(sink.messages.empty()) << bad;
    EXPECT_FALSE(states.IsKnownTrade("T1"));
  }
  Serve({list});
  RunPollTrades(Session(), states, sink);
  auto fills = sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].trade.offsetFlag, '3');  // the poller reads the time flag
  EXPECT_DOUBLE_EQ(fills[0].closeProfit, 30.5);
  EXPECT_DOUBLE_EQ(fills[0].commission, 1.2);
  EXPECT_STREQ(fills[0].trade.tradeTime, "09:05:30");
  EXPECT_EQ(fills[1].trade.offsetFlag, '0');
  Serve({list});
  RunPollTrades(Session(), states, sink);
  EXPECT_TRUE(sink.messages.empty());

  // The query reports all again, mapping the close mode.
  Serve({list});
  RunQueryTrade(Session(), states, sink);
  auto trades = sink.RecordsOf<TradeApiTradeBlock>(TRD_TRADE);
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_EQ(trades[0].trade.offsetFlag, '5');
  EXPECT_EQ(trades[2].trade.offsetFlag, '1');
  EXPECT_EQ(Session().tradeCount, 3);
  // A failed trade query keeps the known trades, so the next poll finds no false fills.
  Serve({"", list});
  RunQueryTrade(Session(), states, sink);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_TRUE(sink.messages[1].failed);
  EXPECT_EQ(Session().tradeCount, 3);
  RunPollTrades(Session(), states, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE).empty());
  // Nothing to list is an empty list.
  Serve({"<RETCODE>-202</RETCODE>"});
  RunQueryTrade(Session(), states, sink);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_FALSE(sink.messages[1].failed);
  // "Nothing" and an empty list forget no trade: the polls after them find no fill.
  for (const char* none : {"<RETCODE>-202</RETCODE>", "<RETCODE>0</RETCODE><RESULTLIST>"}) {
    Serve({none, list});
    RunQueryTrade(Session(), states, sink);
    EXPECT_TRUE(states.IsKnownTrade("T1")) << none;
    RunPollTrades(Session(), states, sink);
    EXPECT_TRUE(sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE).empty()) << none;
  }
  // A list that comes back with only its first trade forgets none reported in this session: the
  // poll of the whole list after it finds no fill.
  const size_t firstEnd = list.find("</REC>") + 6;
  const std::string partial = list.substr(0, firstEnd) + list.substr(list.rfind("</REC>") + 6);
  Serve({partial, list});
  RunQueryTrade(Session(), states, sink);
  ASSERT_EQ(sink.RecordsOf<TradeApiTradeBlock>(TRD_TRADE).size(), 1u);
  RunPollTrades(Session(), states, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE).empty()) << "no old trade comes back as a fill";
}

TEST_F(HandlersTest, AFillWhosePostFailedStaysNew) {
  const std::string list = ReadTestFile("trades_list.xml");
  Serve({list});
  sink.failPosts = true;
  RunPollTrades(Session(), states, sink);
  EXPECT_FALSE(states.IsKnownTrade("T1"));
  EXPECT_EQ(Session().tradeCount, 0);
  Serve({list});
  sink.failPosts = false;
  RunPollTrades(Session(), states, sink);
  EXPECT_EQ(sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE).size(), 3u);
  EXPECT_TRUE(states.IsKnownTrade("T1"));
  // Order changes alike.
  const std::string orders = ReadTestFile("orders_list.xml");
  Serve({orders});
  sink.failPosts = true;
  RunPollOrders(Session(), states, sink);
  EXPECT_EQ(states.OrderState("1001"), "");
  Serve({orders});
  sink.failPosts = false;
  RunPollOrders(Session(), states, sink);
  EXPECT_FALSE(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).empty());
  EXPECT_NE(states.OrderState("1001"), "");
}

TEST_F(HandlersTest, KnownTradesThatCannotBeReadAreNeverReportedAsFills) {
  // The known-trades file exists but cannot be read (here: it is a folder).
  ASSERT_TRUE(CreateDirectoryA((folder + "qenttrd.ini").c_str(), nullptr));
  OrderStateStore unreadable;
  unreadable.Load(folder);
  EXPECT_TRUE(unreadable.TradesUnknown());
  Serve({ReadTestFile("trades_list.xml")});
  RunPollTrades(Session(), unreadable, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiTradeBlock>(TRD_RTN_TRADE).empty());
  EXPECT_TRUE(unreadable.IsKnownTrade("T1"));
  // It is never saved over.
  EXPECT_EQ(GetFileAttributesA((folder + "qenttrd.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryA((folder + "qenttrd.ini").c_str());
}

TEST_F(HandlersTest, OrderArgumentsAreCheckedBeforeAnythingIsSent) {
  const struct {
    double price;
    int32_t volume;
    char direction, offset;
    const char* text;
    const char* code = "ag100";
  } cases[] = {
      {10, 0, '0', '0', "委托数量必须大于零"},   {10, -1, '1', '1', "委托数量必须大于零"},
      {10, 1, '2', '0', "买卖方向无效"},         {10, 1, 0, '0', "买卖方向无效"},
      {NAN, 1, '0', '0', "委托价格无效"},        {INFINITY, 1, '0', '0', "委托价格无效"},
      {10, 1, '0', '4', "只能订立、转让或转今"}, {10, 1, '1', '6', "只能订立、转让或转今"},
      {10, 1, '1', '2', "只能订立、转让或转今"},
      {0, 1, '0', '0', "委托价格无效"},          {-5, 1, '0', '0', "委托价格无效"},
      {1e300, 1, '0', '0', "委托价格无效"},      {10, 1, '0', '0', "合约代码为空", ""},
      {10, 1, '0', '0', "合约代码过长", "ag123456789012345678901234567890"},
  };
  for (const auto& c : cases) {
    Serve({"<RETCODE>0</RETCODE>"});
    TradeRequestSlot& slot = Session().slot;
    std::memset(&slot, 0, sizeof slot);
    std::strcpy(slot.firstText, c.code);
    slot.price = c.price;
    slot.volume = c.volume;
    slot.direction = c.direction;
    slot.offsetFlag = c.offset;
    RunOrderInsert(Session(), states, sink);
    EXPECT_EQ(slot.insertOutcome, InsertOutcome::kRefused) << c.text;
    EXPECT_EQ(slot.insertResult, kOrderNotSent) << c.text;
    EXPECT_NE(std::string(slot.insertError).find(c.text), std::string::npos) << c.text;
    EXPECT_TRUE(script.requests.empty()) << c.text;
  }
  for (char offset : {'0', '1', '3'}) EXPECT_EQ(CheckOrderArguments(1, 1, '1', offset), nullptr);
  EXPECT_EQ(CheckOrderCode("ag12345678901234567890123456789"), nullptr) << "31 characters fit";
}

// Nothing left (connect, resolve, TLS): a plain refusal; left without a reply: unknown.
std::string NotSentExchange(const char*, std::string* setCookie) {
  setCookie->clear();
  orvo::testing::SetDelivery(Delivery::kNotSent);
  return "";
}

TEST_F(HandlersTest, NotSentIsARefusalAndOnlyASentOrderIsUnknown) {
  orvo::testing::SetExchange(&NotSentExchange);
  TradeRequestSlot& slot = Session().slot;
  std::memset(&slot, 0, sizeof slot);
  std::strcpy(slot.firstText, "ag100");
  slot.direction = '0';
  slot.offsetFlag = '0';
  slot.volume = 1;
  slot.price = 10;
  RunOrderInsert(Session(), states, sink);
  EXPECT_EQ(slot.insertOutcome, InsertOutcome::kRefused);
  EXPECT_EQ(slot.insertResult, kOrderNotSent);
  EXPECT_NE(std::string(slot.insertError).find("未发出"), std::string::npos);
  // A cancel that never left says so too.
  std::strcpy(slot.cancelRecord.orderNo, "1002");
  sink.messages.clear();
  RunOrderAction(Session(), states, sink);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_NE(std::string(sink.messages[1].bytes.data() + 32).find("未发出"), std::string::npos);
}

TEST_F(HandlersTest, CancelRefusedCarriesTheOrderNumber) {
  TradeRequestSlot& slot = Session().slot;
  std::strcpy(slot.cancelRecord.orderNo, "1002");
  for (std::string reply : {ReadTestFile("refused.xml"), std::string()}) {
    Serve({reply});
    RunOrderAction(Session(), states, sink);
    ASSERT_EQ(sink.messages.size(), 2u);
    ASSERT_TRUE(sink.messages[1].failed);
    EXPECT_EQ(sink.messages[1].kind, TRD_ORDER_ACTION);
    EXPECT_STREQ(sink.messages[1].bytes.data(), "1002");
    // No reply: the cancel left, so its outcome is unknown, and the text says so.
    EXPECT_STREQ(sink.messages[1].bytes.data() + 32,
                 reply.empty() ? "撤单请求已发出，但未收到服务器的应答，撤单结果未知；请查询委托。"
                               : "资金不足");
  }
  Serve({"<RETCODE>0</RETCODE>", ReadTestFile("orders_list.xml")});
  RunOrderAction(Session(), states, sink);
  auto updated = sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER);
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(Val(updated[0].volume), 10);

  // The export hands the whole record over (no worker runs here: the slot is only filled).
  TradeApiOrder order;
  std::memset(&order, 0, sizeof order);
  std::strcpy(order.orderNo, "1099");
  std::strcpy(order.code, "AG100");
  order.volume = 7;
  Session().open = true;
  SetEvent(RequestIdleEvent());
  OrderAction(&order, "");
  Session().open = false;
  ResetEvent(RequestEvent());
  EXPECT_EQ(slot.type, kRequestOrderAction);
  EXPECT_EQ(std::memcmp(&slot.cancelRecord, &order, sizeof order), 0);
  // Accepted but not listed again: the handed order is reported as it was; one without volume
  // is not reported at all, since an update with volume 0 reads as a fill.
  for (int volume : {7, 0}) {
    slot.cancelRecord.volume = volume;
    Serve({"<RETCODE>0</RETCODE>", ""});
    RunOrderAction(Session(), states, sink);
    auto posted = sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER);
    ASSERT_EQ(posted.size(), volume ? 1u : 0u) << volume;
    if (volume) {
      EXPECT_EQ(Val(posted[0].volume), 7);
    }
  }
}

TEST_F(HandlersTest, ContractsAndMarketTable) {
  std::string firm = "<RETCODE>0</RETCODE><CDS><CD>C0123456789ABCDEF</CD><CD>C2</CD></CDS>";
  Serve({ReadTestFile("contracts_list.xml"), firm});
  RunQueryContract(Session(), sink);
  auto contracts = sink.RecordsOf<CKorlanInstrumentField>(TRD_CONTRACT);
  ASSERT_EQ(contracts.size(), 9u);  // state 2 and a missing state are not listed
  EXPECT_STREQ(contracts[0].name, "白银一号");
  EXPECT_DOUBLE_EQ(contracts[0].volumeMultiple, 15);
  EXPECT_DOUBLE_EQ(contracts[0].priceTick, 0.5);
  EXPECT_DOUBLE_EQ(contracts[1].volumeMultiple, 1.0);
  EXPECT_EQ(Val(contracts[1].reserved96), 1);
  const SessionState& s = Session();
  const char* ids[8] = {"m1", "M3", "M4", "M5", "M6", "M7", "M8", "M9"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(s.markets[i].marketId, ids[i]);
  EXPECT_STREQ(s.markets[0].customerCode, "F01C0123456789A");  // cut to its field
  EXPECT_STREQ(FindMarketCustomerCode(s, "M1"), "F01C0123456789A");
  EXPECT_STREQ(FindMarketCustomerCode(s, "M2"), "");
  EXPECT_EQ(sink.messages.back().kind, TRD_CONTRACT);
  EXPECT_FALSE(sink.messages.back().failed);

  Serve({"<RETCODE>0</RETCODE>"});
  RunQueryContract(Session(), sink);
  EXPECT_TRUE(sink.messages.back().failed);  // firm query without reply
  EXPECT_STREQ(s.markets[0].customerCode, "");
}

TEST_F(HandlersTest, PositionsAndMaxVolume) {
  std::string holding =
      "<RETCODE>0</RETCODE><REC><CO_I>99AG100</CO_I><BU_H>2</BU_H><BU_A>11.5</BU_A><SE_H>1</SE_H>"
      "<SE_A>12</SE_A></REC><REC><CO_I>99CU200</CO_I><BU_H>0</BU_H><SE_H>5</SE_H></REC>";
  std::string lines =
      "<RETCODE>0</RETCODE><REC><BS>1</BS><MAR>300</MAR></REC><REC><BS>2</BS><MAR>200</MAR></REC>"
      "<REC><BS>1</BS></REC>";
  Serve({holding, lines, "<RETCODE>0</RETCODE><REC><BS>2</BS><MAR>70</MAR></REC>"});
  RunQueryPositions(Session(), sink, false);
  auto positions = sink.RecordsOf<TradeApiPosition>(TRD_POSITION);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0].direction, '2');
  EXPECT_DOUBLE_EQ(positions[0].margin, 300);
  EXPECT_DOUBLE_EQ(positions[0].holdAvgPrice, 11.5);
  EXPECT_EQ(positions[1].direction, '3');
  EXPECT_DOUBLE_EQ(positions[1].margin, 200);
  EXPECT_STREQ(positions[2].code, "CU200");
  EXPECT_EQ(Val(positions[2].volume), 5);
  EXPECT_NE(script.requests[1].find("<COMMODITY_ID>99AG100</COMMODITY_ID>"), std::string::npos);

  struct Case {
    std::vector<std::string> replies;
    bool single;
    bool failed;
    size_t records;
  } cases[] = {
      {{"<RETCODE>-202</RETCODE>"}, false, false, 0},
      {{"<RETCODE>-202</RETCODE>"}, true, true, 0},
      {{""}, false, true, 0},
      {{holding, ""}, false, false, 3},  // margins unreadable: listed, margin unknown
      {{holding, lines, lines}, true, false, 1},
  };
  std::strcpy(Session().slot.firstText, "ag100");
  Session().slot.secondText[0] = '3';
  for (const Case& c : cases) {
    Serve(c.replies);
    RunQueryPositions(Session(), sink, c.single);
    int kind = c.single ? TRD_SINGLE_POSITION : TRD_POSITION;
    EXPECT_EQ(sink.messages.back().kind, kind);
    EXPECT_EQ(sink.messages.back().failed, c.failed);
    EXPECT_EQ(sink.RecordsOf<TradeApiPosition>(kind).size(), c.records);
    if (c.replies.size() == 2 && c.replies[1].empty()) {
      for (const TradeApiPosition& p : sink.RecordsOf<TradeApiPosition>(kind)) EXPECT_EQ(p.margin, kMarginUnknown);
    }
  }

  std::strcpy(Session().slot.firstText, "AG100");
  Session().slot.direction = '0';
  Session().slot.hedgeFlag = '1';
  Session().slot.price = 12;
  struct VolumeCase {
    const char* reply;
    bool failed;
    int volume;
  } volumes[] = {{"<RETCODE>0</RETCODE><TRADENUM>42</TRADENUM>", false, 42},
                 {"<RETCODE>0</RETCODE><TRADENUM>-3</TRADENUM>", false, 0},
                 {"<RETCODE>0</RETCODE>", true, 0},
                 {"", true, 0}};
  for (const VolumeCase& v : volumes) {
    Serve({v.reply});
    RunQueryMaxOrderVolume(Session(), sink);
    ASSERT_EQ(sink.messages.size(), 2u) << v.reply;
    const Message& m = sink.messages[v.failed ? 1 : 0];
    EXPECT_EQ(m.kind, TRD_MAX_ORDER_VOLUME);
    EXPECT_EQ(m.failed, v.failed) << v.reply;
    if (!v.failed) {
      EXPECT_EQ(Val(sink.RecordsOf<TradeApiMaxVolume>(TRD_MAX_ORDER_VOLUME)[0].volume), v.volume);
    }
  }
}

// The shipped template prints each line's own figure: the closed result under 平仓盈亏 (the
// transferred result), the floating one under 浮动盈亏.
TEST(AccountTemplate, ShippedLinesPrintTheFigureTheirCaptionNames) {
  // By an absolute path: __FILE__ may be relative to the build folder, not the tests' folder.
  const std::string testdata = KORLAN_TESTDATA_DIR;  // <repository>/tradelib/testdata
  std::ifstream in(testdata.substr(0, testdata.rfind("tradelib")) + "install/cfg/AccountTemplate.txt",
                   std::ios::binary);
  ASSERT_TRUE(in.good());
  const AccountFigures f = ReadAccountFigures(
      "<RETCODE>0</RETCODE><EQT>999775</EQT><RM>11239.5</RM><RF>-225</RF><HPF>-225</HPF><PL>150</PL>");
  std::map<std::string, std::string> shown;
  for (std::string line; std::getline(in, line);) {
    const std::string text = FormatAccountLine(line, f);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    std::string value = text.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(" \r") + 1);
    shown[text.substr(0, colon)] = value;
  }
  // The captions in the file's GBK: 平仓盈亏, 浮动盈亏, 占用保证金.
  EXPECT_EQ(shown["\xc6\xbd\xb2\xd6\xd3\xaf\xbf\xf7"], "150.00");
  EXPECT_EQ(shown["\xb8\xa1\xb6\xaf\xd3\xaf\xbf\xf7"], "-225.00");
  EXPECT_EQ(shown["\xd5\xbc\xd3\xc3\xb1\xa3\xd6\xa4\xbd\xf0"], "11239.50");
}

TEST_F(HandlersTest, AccountReportAndPassword) {
  struct LineCase {
    const char* line;
    const char* expected;
  } lines[] = {
      {"CurrentInterests%12.2f|\n", "    20000.50|\n"},
      {"A AvailabFunds%8.1f B\r\n", "A    150.0 B\r\n"},
      {"x BeginBalance%n%s%s y\n", "x 1.00%n%s%s y\n"},  // no float conversion: "%.2f"
      {"fundsafetyrate%6.1f\n", "         999.99%\n"},  // its own width
      {"CurrentMargin%-8.3e;\n", "1.000e+00;\n"},
      {"no fields\n", "no fields\n"},
  };
  AccountFigures f = ReadAccountFigures(
      "<RETCODE>0</RETCODE><EQT>20000.5</EQT><RM>1</RM><IF>1</IF><UF>100</UF><FP>50</FP>");
  EXPECT_EQ(SafetyRateText(f), "999.99%");
  for (const LineCase& c : lines) EXPECT_EQ(FormatAccountLine(c.line, f), c.expected) << c.line;

  std::string templatePath = folder + "AccountTemplate.txt";
  {
    std::ofstream out(Posix(templatePath), std::ios::binary);
    out << "Equity CurrentInterests%10.2f\nFree AvailabFunds%10.2f\n";
  }
  Serve({"<RETCODE>0</RETCODE><EQT>30</EQT><RM>20</RM><UF>5</UF><FP>1.5</FP>"});
  RunQueryTradingAccount(Session(), sink, templatePath.c_str());
  ASSERT_EQ(sink.messages.size(), 2u);
  const std::string& block = sink.messages[1].bytes;
  std::string path = block.c_str();
  EXPECT_EQ(path, folder + "u01Account.txt");
  double available;
  std::memcpy(&available, block.data() + path.size() + 1, sizeof available);
  EXPECT_DOUBLE_EQ(available, 6.5);
  EXPECT_STREQ(block.data() + path.size() + 17, "150.00%");
  std::ifstream report(Posix(path), std::ios::binary);
  std::stringstream text;
  text << report.rdbuf();
  EXPECT_EQ(text.str(), "Equity      30.00\nFree       6.50\n");

  std::strcpy(Session().password, "old");
  std::strcpy(Session().slot.firstText, "old");
  std::strcpy(Session().slot.secondText, "new");
  Session().slot.direction = 0;
  for (const char* reply : {"", "<RETCODE>-1</RETCODE>"}) {
    Serve({reply});
    RunChangePassword(Session(), sink);
    EXPECT_TRUE(sink.messages.back().failed);
    EXPECT_STREQ(Session().password, "old");
  }
  // The export cuts a new password to the session's 40 characters, as the login cuts it.
  const std::string longPassword(45, 'p');
  Session().open = true;
  SetEvent(RequestIdleEvent());
  ChangePassword(0, "old", longPassword.c_str());
  Session().open = false;
  ResetEvent(RequestEvent());
  EXPECT_EQ(Session().slot.type, kRequestChangePassword);
  EXPECT_EQ(std::string(Session().slot.secondText), longPassword.substr(0, 40));

  // Once idle is signalled the next request may fill the slot before the handler posts.
  struct NextRequestSink : RecordingSink {
    void Idle() override {
      RecordingSink::Idle();
      std::memset(&Session().slot, 0, sizeof Session().slot);
      std::strcpy(Session().slot.secondText, "M1");
      Session().slot.direction = '0';
    }
  } next;
  std::strcpy(Session().slot.secondText, "new");
  Session().slot.direction = 0;
  Serve({"<RETCODE>0</RETCODE>"});
  RunChangePassword(Session(), next);
  EXPECT_FALSE(next.messages.back().failed);
  EXPECT_STREQ(Session().password, "new");
}

}  // namespace

namespace orvo {
namespace {

// The update an insert or a cancel posts is not posted again by the next poll of the same list;
// a later change of the order is.
TEST_F(HandlersTest, AnInsertOrCancelUpdateIsPostedOnce) {
  const std::string list = ReadTestFile("orders_list.xml");
  states.ClearOrders();
  // Every other order of the list is already reported.
  Serve({list});
  RunPollOrders(Session(), states, sink);
  states.ClearOrders();
  Serve({list});
  RunPollOrders(Session(), states, sink);
  // Except the one the insert is about to find.
  states.SetOrderState("1001", "", 0);
  sink.messages.clear();
  Serve({"<RETCODE>0</RETCODE>", list});
  TradeRequestSlot& slot = Session().slot;
  std::memset(&slot, 0, sizeof slot);
  std::strcpy(slot.firstText, "ag100");
  slot.direction = '0';
  slot.offsetFlag = '0';
  slot.volume = 3;
  slot.price = 12.345;
  RunOrderInsert(Session(), states, sink);
  ASSERT_EQ(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).size(), 1u);
  sink.messages.clear();
  Serve({list});
  RunPollOrders(Session(), states, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).empty()) << "the insert's update again";

  std::strcpy(slot.cancelRecord.orderNo, "1001");
  std::string cancelled = list;
  cancelled.replace(cancelled.find("<STA>1"), 6, "<STA>5");
  Serve({"<RETCODE>0</RETCODE>", cancelled});
  RunOrderAction(Session(), states, sink);
  ASSERT_EQ(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).size(), 1u);
  sink.messages.clear();
  Serve({cancelled});
  RunPollOrders(Session(), states, sink);
  EXPECT_TRUE(sink.RecordsOf<TradeApiOrder>(TRD_RTN_ORDER).empty()) << "the cancel's update again";
}

}  // namespace
// With the HTTP log on, no secret of any request kind reaches the log: the request and the
// reply of each kind are logged, and every password and the session id are masked there.
TEST_F(HandlersTest, NoSecretOfAnyRequestReachesTheHttpLog) {
  SessionState& s = Session();
  std::strcpy(s.password, "Sess#pw1");
  std::strcpy(s.sessionId, "S3SS10N9");
  const std::string log = Posix(folder) + "HttpTradeLog.txt";
  std::remove(log.c_str());
  const std::vector<std::string> secrets = {"Sess#pw1", "S3SS10N9", "Old#pw11", "N3w#pw22", "Fund#333", "Bank#444"};
  auto bankSlot = [&s] {
    std::memset(&s.slot, 0, sizeof s.slot);
    std::strcpy(s.slot.firstText, "0001");
    std::strcpy(s.slot.secondText, "6222");
    std::strcpy(s.slot.thirdText, "Fund#333");
    std::strcpy(s.slot.thirdText + 64, "Bank#444");
    s.slot.price = 100;
  };
  struct Kind {
    const char* request;  // the request's name in the log
    std::function<void()> run;
  } kinds[] = {
      {"userlogin", [&s] { RequestUserLogin("u01", s.password); }},
      {"change_password",
       [&] {
         std::memset(&s.slot, 0, sizeof s.slot);
         std::strcpy(s.slot.firstText, "Old#pw11");
         std::strcpy(s.slot.secondText, "N3w#pw22");
         RunChangePassword(s, sink);
       }},
      {"bank_list", [&] { RunQueryBank(s, sink); }},
      {"bank_balance", [&] { bankSlot(); RunQueryBankBalance(s, sink); }},
      {"bank_transfer", [&] { bankSlot(); s.slot.direction = 1; RunBankTransfer(s, sink); }},
      {"bank_transfer", [&] { bankSlot(); s.slot.direction = 2; RunBankTransfer(s, sink); }},
      {"bank_transfer_detail", [&] { bankSlot(); RunQueryBankTransferDetail(s, sink); }},
      {"bank_limit", [&] { bankSlot(); RunQueryFutureToBankLimit(s, sink); }},
      {"querytrade", [&] { RunQueryTrade(s, states, sink); }},
  };
  Settings().writeHttpLog = true;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.request);
    // The server echoes every secret element back, as a hostile or careless one may.
    Serve({"<RETCODE>0</RETCODE><MESSAGE></MESSAGE><SESSION_ID>S3SS10N9</SESSION_ID>"
           "<FUND_PASSWORD>Fund#333</FUND_PASSWORD><BANK_PASSWORD>Bank#444</BANK_PASSWORD>"
           "<OLD_PASSWORD>Old#pw11</OLD_PASSWORD><NEW_PASSWORD>N3w#pw22</NEW_PASSWORD>"});
    k.run();
    ASSERT_FALSE(script.requests.empty());
    // Each secret the request carries stands in an element of the list.
    for (const std::string& request : script.requests)
      for (const std::string& secret : secrets) {
        const size_t at = request.find(secret);
        if (at == std::string::npos) continue;
        const std::string before = request.substr(0, at);
        const std::string tag = before.substr(before.rfind('<'));
        bool listed = false;
        for (const char* t : kSecretTags) listed = listed || tag == t;
        EXPECT_TRUE(listed) << tag << " carries a secret but is not one of kSecretTags";
      }
  }
  Settings().writeHttpLog = false;
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  for (const Kind& k : kinds)
    EXPECT_NE(text.str().find(std::string("<REQ name=\"") + k.request + "\">"), std::string::npos) << k.request;
  for (const std::string& secret : secrets) EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
  for (const char* tag : kSecretTags) EXPECT_NE(text.str().find(std::string(tag) + "***"), std::string::npos) << tag;
}

}  // namespace orvo

// The bank requests: the list read into bank records, a transfer's message handed on, the
// passwords gone from the slot, and the platform's answer for a server without banks.
TEST_F(HandlersTest, BankRequests) {
  SessionState& s = Session();
  Serve({"<RETCODE>0</RETCODE><MESSAGE></MESSAGE><RESULTLIST><REC><BANK_ID>0001</BANK_ID><BRANCH_ID>B01</BRANCH_ID>"
         "<BANK_NAME>工商银行</BANK_NAME><BANK_ACCOUNT>6222</BANK_ACCOUNT></REC></RESULTLIST>"});
  RunQueryBank(s, sink);
  auto banks = sink.RecordsOf<CKorlanTransferBankField>(TRD_BANK);
  ASSERT_EQ(banks.size(), 1u);
  EXPECT_EQ(std::string(banks[0].bankId, 4), "0001");
  EXPECT_STREQ(banks[0].bankName, "工商银行");
  EXPECT_STREQ(banks[0].bankAccount, "6222");
  EXPECT_NE(script.requests[0].find("<REQ name=\"bank_list\">"), std::string::npos);

  Serve({"<RETCODE>0</RETCODE><MESSAGE>入金成功</MESSAGE>"});
  std::strcpy(s.slot.firstText, "0001");
  std::strcpy(s.slot.secondText, "6222");
  std::strcpy(s.slot.thirdText, "f<&");
  std::strcpy(s.slot.thirdText + 64, "b");
  s.slot.price = 12.5;
  s.slot.direction = 1;
  RunBankTransfer(s, sink);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[1].kind, TRD_BANK_TO_FUTURE);
  EXPECT_STREQ(sink.messages[1].bytes.c_str(), "入金成功");
  EXPECT_NE(script.requests[0].find("<FUND_PASSWORD>f&lt;&amp;</FUND_PASSWORD>"), std::string::npos);
  EXPECT_NE(script.requests[0].find("<AMOUNT>12.50</AMOUNT>\r\n<DIRECTION>1</DIRECTION>"), std::string::npos);
  EXPECT_EQ(s.slot.thirdText[0], 0);
  EXPECT_EQ(s.slot.thirdText[64], 0);

  Serve({"<RETCODE>-99</RETCODE><MESSAGE>未知请求</MESSAGE>", "<RETCODE>-31</RETCODE><MESSAGE>资金密码错误</MESSAGE>",
         "<RETCODE>-99</RETCODE><MESSAGE>未知请求</MESSAGE>"});
  RunQueryBank(s, sink);
  RunQueryBankBalance(s, sink);
  RunQueryFutureToBankLimit(s, sink);
  ASSERT_EQ(sink.messages.size(), 6u);
  EXPECT_TRUE(sink.messages[1].failed);
  EXPECT_STREQ(sink.messages[1].bytes.c_str(), "暂不支持此功能。");
  EXPECT_STREQ(sink.messages[3].bytes.c_str(), "资金密码错误");
  EXPECT_EQ(sink.RecordsOf<int32_t>(TRD_FUTURE_TO_BANK_LIMIT), std::vector<int32_t>{0});
}
