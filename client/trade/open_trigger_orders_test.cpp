// Open-trigger orders waiting in the order list and Pending.dat: sent at their exchange's
// opening with each outcome of the trade library, put back after an order query, cancelled.
#include "client/trade/open_trigger_orders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "client/trade/condition_orders.h"
#include "client/trade/order_engine_test_support.h"

namespace {

using namespace engine_testing;

// Held in a global because the fake below is installed as a plain function pointer and so cannot
// reach the fixture's own members.
std::string g_pendingPath;
// At each OrderInsert, Pending.dat's orders as number and submit status.
std::vector<std::string> g_pendingSeen;

// Records what Pending.dat holds at the moment an order goes out, then passes the call on to the
// usual fake for its answer. This lets a test see the state a crash during sending would leave on
// disk, which the file as it stands after the call no longer shows.
int32_t InsertLookingAtTheFile(const char* code, const char* market, double price, int32_t volume, char d,
                               char o, char h, char priceType, char* orderNoOut, char* errorOut) {
  std::string file;
  if (FILE* f = std::fopen(g_pendingPath.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.append(buffer, n);
    std::fclose(f);
  }
  std::string seen;
  // The records start at offset 6 and lie back to back as raw structures. The bound admits whole
  // records alone, so a missing file, a short one or a cut-off last record yields fewer entries
  // and no read past the end.
  for (size_t at = 6; at + sizeof(CKorlanOrderField) <= file.size(); at += sizeof(CKorlanOrderField)) {
    CKorlanOrderField r;
    std::memcpy(&r, file.data() + at, sizeof r);
    // Number and submit status are joined without a separator: "10000001s 100000020" means order
    // 10000001 with status 's' and order 10000002 with status '0'.
    seen += std::string(seen.empty() ? "" : " ") + r.orderNo + r.submitStatus;
  }
  g_pendingSeen.push_back(seen);
  return FakeOrderInsert(code, market, price, volume, d, o, h, priceType, orderNoOut, errorOut);
}

void FakeExchangeId(int32_t index, char* out) { std::strcpy(out, index == 0 ? "SHFE" : "INE"); }

class OpenTriggerOrdersTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base goes first: the lines below use its directory tree and contract table and replace
    // entries of the trade API table.
    EngineTest::SetUp();
    g_TradeApi.GetExchangeID = FakeExchangeId;
    g_pendingPath = tree.Path(InvestorRel("Pending.dat"));
    g_pendingSeen.clear();
    // Puts ag2606 on INE so that the two test orders belong to different exchanges and one opening
    // must leave the other's order alone. An order's exchange must agree with its contract, or
    // loading sets the record aside.
    std::snprintf(FindContractInfo("ag2606")->exchange, sizeof(CContractInfo::exchange), "%s", "INE");
    g_TradeApi.OrderInsert = InsertLookingAtTheFile;
    refills_ = 0;
    // The hook is a plain function pointer, so the lambda may capture nothing; that is why the
    // counter is static and has to be zeroed for each test.
    g_RefillOrderListView = [] { ++refills_; };
  }
  void TearDown() override {
    g_RefillOrderListView = nullptr;
    EngineTest::TearDown();
  }

  // Builds an order that passes the checks on loading. Its fields return in the expected call
  // "OrderInsert|cu2602|SHFE|3000.000|2|001|2": volume 2, then direction '0', offset '0' and hedge
  // '1' run together, then price type '2'.
  static CKorlanOrderField Local(uint32_t no, const char* exchange, const char* code, double price = 3000) {
    CKorlanOrderField o = {};
    std::snprintf(o.exchange, sizeof o.exchange, "%s", exchange);
    std::snprintf(o.code, sizeof o.code, "%s", code);
    std::snprintf(o.statusText, sizeof o.statusText, "%s", "开盘后自动申报");
    std::snprintf(o.orderNo, sizeof o.orderNo, "%u", no);
    std::snprintf(o.insertTime, sizeof o.insertTime, "%s", "08:55:00");
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.submitStatus = '0';
    o.status = 'p';
    o.priceType = '2';
    o.price = price;
    o.volume = 2;
    return o;
  }
  // Stands for an order that came from an order query. Its status '3' is not 'p', so saving must
  // leave it out of Pending.dat and loading must leave it in the list.
  static CKorlanOrderField Queried(const char* no) {
    CKorlanOrderField o = Local(0, "SHFE", "cu2602");
    std::snprintf(o.orderNo, sizeof o.orderNo, "%s", no);
    o.status = '3';
    o.submitStatus = '3';
    return o;
  }
  // A failed assertion here ends Put but not the test that called it.
  static void Put(const CKorlanOrderField& o) { ASSERT_GE(GetTradeLists().orders.Add(o), 0); }
  // Each entry is the order number followed by the status, so "10000001p" is a waiting local order
  // and "73" is queried order 7.
  static std::vector<std::string> ListNumbers() {
    std::vector<std::string> numbers;
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    for (int i = 0; i < orders.GetCount(); ++i)
      numbers.push_back(std::string(orders.GetData()[i].orderNo) + orders.GetData()[i].status);
    return numbers;
  }
  std::vector<std::string> FileNumbers() {
    const std::string file = tree.ReadFile(InvestorRel("Pending.dat"));
    std::vector<std::string> numbers;
    for (size_t at = 6; at + sizeof(CKorlanOrderField) <= file.size(); at += sizeof(CKorlanOrderField)) {
      CKorlanOrderField o;
      std::memcpy(&o, file.data() + at, sizeof o);
      numbers.push_back(o.orderNo);
    }
    return numbers;
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  static inline int refills_ = 0;
};

// Runs one opening per answer of the trade library. Accepted, refused and unknown outcomes all
// take the order out of the file, as sending it again could double it; a closed market or a
// failure to send keeps it for the next opening.
TEST_F(OpenTriggerOrdersTest, AnExchangesOpeningSendsItsOrdersWithTheirOutcomes) {
  const std::string kError = "开盘触发执行完毕但有错误发生，请至“事件日志”中查看原因。  ";
  const std::string kUnknown = "开盘触发单已发出，但委托状态未知，请在委托列表中查看，切勿重复下单。  ";
  struct Case {
    const char* name;
    InsertAnswer answer;
    bool stays;
    std::vector<std::string> boxes;
    const char* logged;
  } cases[] = {
      {"accepted", {0, "700", ""}, false, {}, "3012|0||700"},
      {"refused", {1, "", "资金不足 Server message: 31"}, false, {kError}, "3012|1|||资金不足 "},
      {"state unknown", {orvo::kOrderStateUnknown, "", "委托状态未知 不是交易时间"}, false, {kUnknown},
       "3012|1|||委托状态未知 不是交易时间"},
      {"market still closed", {1, "", "不是交易时间 Server message: 21"}, true, {},
       "0|0|开盘触发单下单出错，席位仍未开盘"},
      {"not sent", {orvo::kOrderNotSent, "", "网络连接失败"}, true, {}, "0|0|开盘触发单未能发出，保留至下次开盘"},
  };
  for (const Case& c : cases) {
    GetTradeLists().orders.Clear();
    boxes.Clear();
    g_pendingSeen.clear();
    // When an order has left, the answer queued for its second opening goes unused; it must not
    // become the first answer of the next case.
    g_insertAnswers.clear();
    Put(Queried("5"));
    Put(Local(10000001, "SHFE", "cu2602"));
    Put(Local(10000002, "INE", "ag2606", 20));
    SaveOpenTriggerOrders();
    g_insertAnswers.push_back(c.answer);
    // Calls() hands over the recorded calls and starts afresh, so this throws away whatever the
    // preparation recorded.
    Calls();

    OnExchangeOpenNotice(1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|2|001|2"}) << c.name;
    EXPECT_EQ(g_pendingSeen, std::vector<std::string>{"10000001s 100000020"})
        << c.name << ": the order is marked as sending in the file before it goes out";
    const std::vector<std::string> left = c.stays ? std::vector<std::string>{"10000001", "10000002"}
                                                  : std::vector<std::string>{"10000002"};
    EXPECT_EQ(FileNumbers(), left) << c.name;
    // The extra one is the queried order 5, which no outcome may remove: three entries when the
    // order stays, two when it goes.
    EXPECT_EQ(ListNumbers().size(), left.size() + 1) << c.name;
    EXPECT_EQ(BoxTexts(), c.boxes) << c.name;

    // The next opening sends again only what stayed.
    g_insertAnswers.push_back(c.answer);
    OnExchangeOpenNotice(1);
    EXPECT_EQ(Calls().size(), c.stays ? 1u : 0u) << c.name;
  }
  for (const Case& c : cases) EXPECT_TRUE(Logged(c.logged)) << c.name;
  EXPECT_TRUE(Logged("3008|7|自动|10000001|cu2602|3000.000|0|0|1|2"));
  EXPECT_TRUE(Logged("3011|cu2602|0|0|1|3000.000|2|自动"));
}

// A null exchange sends the orders of both exchanges in list order. With the automatic orders
// unarmed, neither this call nor an opening sends anything, and the orders wait unchanged for the
// later call.
TEST_F(OpenTriggerOrdersTest, TheChecklistSendsEveryOrderAndNothingGoesUnlessArmed) {
  Put(Local(10000001, "SHFE", "cu2602"));
  Put(Local(10000002, "INE", "ag2606", 20));
  SaveOpenTriggerOrders();
  autoOrdersArmed = 0;
  SendOpenTriggerOrders(nullptr);
  OnExchangeOpenNotice(1);
  EXPECT_TRUE(Calls().empty());
  autoOrdersArmed = 1;
  SendOpenTriggerOrders(nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|2|001|2",
                                               "OrderInsert|ag2606|INE|20.000|2|001|2"}));
  EXPECT_FALSE(HasOpenTriggerOrders());
  EXPECT_TRUE(FileNumbers().empty());
  EXPECT_GE(refills_, 1);
  // The third field tells the two ways of sending apart: this text marks a send for all exchanges,
  // while an exchange's opening logs "自动".
  EXPECT_TRUE(Logged("3008|7|登录后|10000002|ag2606|20.000|0|0|1|2"));
}

// The numbers are chosen to tell numeric order from text order: as text "20000000" would come
// before "7", whereas the list must begin with 7.
TEST_F(OpenTriggerOrdersTest, AnOrderQueryGetsTheLocalOrdersBackSortedByNumber) {
  Put(Local(10000002, "SHFE", "cu2602"));
  Put(Local(10000001, "INE", "ag2606"));
  SaveOpenTriggerOrders();
  // The query replaces the list.
  GetTradeLists().orders.Clear();
  Put(Queried("20000000"));
  Put(Queried("7"));
  LoadOpenTriggerOrders();
  EXPECT_EQ(ListNumbers(), (std::vector<std::string>{"7" "3", "10000001p", "10000002p", "20000000" "3"}));
  // A second load does not double them.
  LoadOpenTriggerOrders();
  EXPECT_EQ(ListNumbers().size(), 4u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(OpenTriggerOrdersTest, CancellingALocalOrderDropsItFromTheFileWithOneRecord) {
  Put(Local(10000001, "SHFE", "cu2602"));
  Put(Local(10000002, "SHFE", "cu2602", 3010));
  SaveOpenTriggerOrders();
  // Submit status '1' is the user's request to cancel. The order still has status 'p' until the
  // removal below takes it out of the list and the file.
  GetTradeLists().orders.GetData()[1].submitStatus = '1';
  RemoveCancelledOpenTriggerOrders();
  EXPECT_EQ(FileNumbers(), std::vector<std::string>{"10000001"});
  EXPECT_EQ(refills_, 1);
  std::vector<std::string> removals;
  for (const std::string& l : LogLines()) if (l.rfind("3008|2|", 0) == 0) removals.push_back(l);
  EXPECT_EQ(removals, std::vector<std::string>{"3008|2||10000002|cu2602|3010.000|0|0|1|2"});
}

// The first save dumps one order and the closing empty event; the save of the empty list writes
// the closing event alone, which makes three lines. The queried order appears in neither.
TEST_F(OpenTriggerOrdersTest, TheDumpListsEveryLocalOrderAfterEachSave) {
  Put(Queried("5"));
  Put(Local(10000001, "SHFE", "cu2602", 3000.5));
  SaveOpenTriggerOrders();
  GetTradeLists().orders.Clear();
  SaveOpenTriggerOrders();
  std::vector<std::string> dumps;
  for (const std::string& l : LogLines()) if (l.rfind("3005|", 0) == 0) dumps.push_back(l);
  EXPECT_EQ(dumps, (std::vector<std::string>{"3005|cu2602|3000.500|0|0|2", "3005|", "3005|"}));
}

}  // namespace

namespace {

// A local order still marked as sending was going out when a run ended: it loads, shown once,
// and no opening sends it again; the user may cancel it.
TEST_F(OpenTriggerOrdersTest, AnOrderFoundSendingIsShownAndNotSentAgain) {
  CKorlanOrderField sending = Local(10000001, "SHFE", "cu2602");
  // Submit status 's' is what the file holds while an order is being sent, so saving and reloading
  // it imitates a run that ended in the middle of OrderInsert.
  sending.submitStatus = 's';
  Put(sending);
  Put(Local(10000002, "SHFE", "cu2602", 3001));
  SaveOpenTriggerOrders();
  GetTradeLists().orders.Clear();
  LoadOpenTriggerOrders();
  EXPECT_EQ(ListNumbers(), (std::vector<std::string>{"10000001p", "10000002p"}));
  EXPECT_STREQ(GetTradeLists().orders.GetData()[0].statusText, "发送中断，请核对委托");
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("10000001"), std::string::npos);
  // The interrupted order has the same exchange and contract as its neighbour, so its submit
  // status is what holds it back.
  OnExchangeOpenNotice(0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3001.000|2|001|2"});
  EXPECT_EQ(FileNumbers(), std::vector<std::string>{"10000001"});
  boxes.Clear();
  LoadOpenTriggerOrders();
  EXPECT_TRUE(BoxTexts().empty()) << "told once";
  GetTradeLists().orders.GetData()[0].submitStatus = '1';
  RemoveCancelledOpenTriggerOrders();
  EXPECT_TRUE(FileNumbers().empty());
}

// Records no market can trade are set aside with the file, never sent.
TEST_F(OpenTriggerOrdersTest, RecordsThatCannotBeTradedAreSetAside) {
  struct Case {
    const char* name;
    CKorlanOrderField bad;
  };
  // Alters one field of an otherwise valid order, so each case has a single reason to be rejected.
  // The changes capture nothing and therefore convert to the function pointer.
  auto with = [](void (*change)(CKorlanOrderField&)) {
    CKorlanOrderField o = Local(10000009, "SHFE", "cu2602");
    change(o);
    return o;
  };
  // With the day's range at 2700 to 3300, the price 2500 fails for the range, while 3000.2 lies
  // inside it and can fail for the tick alone.
  Limits(kCu, 3300, 2700);
  const Case cases[] = {
      {"unknown code", with([](CKorlanOrderField& o) { std::snprintf(o.code, sizeof o.code, "%s", "cu2E02"); })},
      {"other exchange", with([](CKorlanOrderField& o) { std::snprintf(o.exchange, sizeof o.exchange, "%s", "DCE"); })},
      {"huge volume", with([](CKorlanOrderField& o) { o.volume = 1526726657; })},
      {"price 0", with([](CKorlanOrderField& o) { o.price = 0; })},
      {"price off the tick", with([](CKorlanOrderField& o) { o.price = 3000.2; })},
      {"price below the day", with([](CKorlanOrderField& o) { o.price = 2500; })},
      {"price not finite", with([](CKorlanOrderField& o) { o.price = NAN; })},
      {"no price type", with([](CKorlanOrderField& o) { o.priceType = 0; })},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    // Without this the file set aside by the previous case would satisfy the check below.
    std::remove(tree.Path(InvestorRel("Pending.dat.bad")).c_str());
    GetTradeLists().orders.Clear();
    Put(Local(10000001, "SHFE", "cu2602"));
    Put(c.bad);
    SaveOpenTriggerOrders();
    LoadOpenTriggerOrders();
    EXPECT_EQ(ListNumbers(), std::vector<std::string>{"10000001p"}) << c.name;
    EXPECT_TRUE(tree.Exists(InvestorRel("Pending.dat.bad"))) << c.name;
    EXPECT_EQ(BoxTexts().size(), 1u) << c.name;
    // The valid order beside the rejected one must still go out, and nothing else with it.
    OnExchangeOpenNotice(0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|2|001|2"}) << c.name;
  }
}

}  // namespace
