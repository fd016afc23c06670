// Damaged stop, condition-order and open-trigger files: whatever the bytes, every order that a
// loaded record makes reach the trade library is one the market could take: a known contract of
// its exchange, a volume no larger than an order (or the position, for a stop), a finite price
// above 0 on the tick and inside the day's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "client/trade/stored_order_checks.h"

namespace {

using namespace engine_testing;

// Runs damaged order files through the real loaders, lets the market move so that the loaded
// orders trigger, and checks what arrives at the trade library. RecordingInsert takes the
// library's insert entry and keeps each call as one of these records before handing it on. Fault
// then judges a record by the contract table, the position and the day's limits. Loading must come
// before the opening notice and the quotes, because those are what sets the stored orders off.
struct Sent {
  std::string code, market;
  double price;
  int32_t volume;
  char direction, offset;
};
// Emptied in each round after the files are loaded, so it then holds the orders sent by the
// opening and the quotes.
std::vector<Sent> g_sent;

// The call is noted before the fake library answers, so an order is judged whatever the answer is.
// Code and market are copied into strings and need not outlive the call.
int32_t RecordingInsert(const char* code, const char* market, double price, int32_t volume, char d, char o, char h,
                        char type, char* no, char* error) {
  g_sent.push_back({code, market, price, volume, d, o});
  return FakeOrderInsert(code, market, price, volume, d, o, h, type, no, error);
}

// Answers SHFE for any index, and out must have room for five bytes.
void ExchangeId(int32_t, char* out) { std::strcpy(out, "SHFE"); }

class AutomaticOrderFuzzTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CheckPriceConditionOrders = ConditionOrderPricePass;
    g_TradeApi.OrderInsert = RecordingInsert;
    g_TradeApi.GetExchangeID = ExchangeId;
    GetTradingParams().StopTrigger = 1;
    GetTradingParams().StopTriggerP = 1;
    GetTradingParams().StopTriggerMethodL = 0;
    GetTradingParams().StopTriggerMethodP = 0;
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    ASSERT_TRUE(tree.MakeFolder(InvestorRel("stoporder")));
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    EngineTest::TearDown();
  }

  // The length is passed explicitly because records contain zero bytes, at which a plain C string
  // would end.
  static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

  static std::string StopFile() {
    // The length 8 takes in the zero behind the seven letters. The magic is thus eight bytes, and
    // the test passes 8 to Damage for this file but 6 for the others.
    std::string file("qxstop2", 8);
    // The columns are stop price, trail step, take-profit price and trail base. The first record
    // has a stop at 2950 and trails by 5 from 3000, the second only takes profit at 3100, and the
    // third has both, at 2900 and 3200.
    const double prices[][4] = {{2950, 5, 0, 3000}, {0, 0, 3100, 0}, {2900, 0, 3200, 0}};
    for (const auto& p : prices) {
      StopFileRecord r = {};
      // Three entries of two lots add up to the six lots of the position that the test creates.
      r.Volume = 2;
      r.StopPrice = p[0], r.TrailStep = p[1], r.TakePrice = p[2], r.TrailBase = p[3];
      file += Bytes(&r, sizeof r);
    }
    return file;
  }
  static std::string ConditionFile() {
    std::string file = "QXDL30";
    // Undamaged, the first order waits for 3050 or more, the second for 2950 or less and the third
    // for the open, so each is reached by something the test plays.
    const uint8_t kinds[] = {kTriggerPriceAtLeast, kTriggerPriceAtMost, kTriggerAtOpen};
    for (int i = 0; i < 3; ++i) {
      ConditionOrder_Save_14 r = {};
      std::snprintf(r.code, sizeof r.code, "%s", "cu2602");
      r.direction = i == 1 ? '1' : '0';
      r.offsetFlag = '0';
      r.hedgeFlag = '1';
      r.repeatCount = 1;
      r.triggerKind = kinds[i];
      r.orderPriceKind = i == 0 ? 2 : 1;
      r.volume = 3;
      r.priceTicks = 2;
      r.triggerPrice = i == 0 ? 3050 : 2950;
      r.limitPrice = 3050.5;
      file += Bytes(&r, sizeof r);
    }
    return file;
  }
  static std::string PendingFile() {
    std::string file = "QXPO03";
    for (int i = 0; i < 2; ++i) {
      CKorlanOrderField o = {};
      std::snprintf(o.exchange, sizeof o.exchange, "%s", "SHFE");
      std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
      std::snprintf(o.orderNo, sizeof o.orderNo, "%d", 10000001 + i);
      // One buy at 3000 and one sell at 3001, both inside the limits of 2700 and 3300.
      o.direction = i == 0 ? '0' : '1';
      o.offsetFlag = '0';
      o.hedgeFlag = '1';
      o.status = 'p';
      o.submitStatus = '0';
      o.priceType = '2';
      o.price = 3000 + i;
      o.volume = 4;
      file += Bytes(&o, sizeof o);
    }
    return file;
  }

  // Changes a few fields or bytes of the records (never the magic, which only decides between a
  // file read and a file set aside whole), or cuts the file.
  static std::string Damage(std::string file, size_t magic, std::mt19937& random) {
    const size_t body = file.size() - magic;
    auto at = [&](size_t width) { return magic + std::uniform_int_distribution<size_t>(0, body - width)(random) / 4 * 4 % (body - width + 1); };
    // Values that a careless comparison lets through, such as NaN and infinity, stand beside
    // finite ones that are merely unusable: zero, negative, huge, or like 2000 and 9000 outside
    // the day's limits.
    const double doubles[] = {0, -1, 1e300, -1e300, 3000.3, 0.0001, 1e-300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 2000, 9000};
    // The list goes from zero and negative volumes to the ends of the type. Seven is plausible by
    // itself but one lot more than the position.
    const int32_t ints[] = {0, -1, 1, 1526726657, INT32_MAX, INT32_MIN, 100, 20261399, 7};
    const int changes = std::uniform_int_distribution<int>(1, 6)(random);
    for (int c = 0; c < changes; ++c) {
      switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0: {
          const double v = doubles[std::uniform_int_distribution<size_t>(0, std::size(doubles) - 1)(random)];
          std::memcpy(&file[at(8)], &v, 8);
          break;
        }
        case 1: {
          const int32_t v = ints[std::uniform_int_distribution<size_t>(0, std::size(ints) - 1)(random)];
          std::memcpy(&file[at(4)], &v, 4);
          break;
        }
        case 2: file[at(1)] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random)); break;
        default:
          if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
            file.resize(magic + std::uniform_int_distribution<size_t>(0, body)(random));
      }
    }
    return file;
  }

  // Whether an order that reached the library is one the market could take.
  static std::string Fault(const Sent& s, int positionVolume) {
    // The rules are tried in turn and the first one broken is named; an empty text means that the
    // order passes. An unknown contract has to return at once, since the later checks read its
    // row.
    const CContractInfo* row = FindContractInfo(s.code.c_str());
    if (!row) return "unknown contract";
    if (s.market != row->exchange) return "other exchange";
    if (s.volume <= 0 || s.volume > kMaxStoredOrderVolume) return "volume";
    // Offset 0 opens a position and needs none to exist. Other offsets close, so with six lots
    // held an order for seven is reported.
    if (s.offset != '0' && s.volume > positionVolume) return "more than the position";
    // NaN is not less than or equal to 0, so the sign test alone would let it pass; it is ruled
    // out before the tick check.
    if (!std::isfinite(s.price) || s.price <= 0) return "price";
    if (!PriceOnTick(s.price, row->priceTick)) return "off the tick";
    double up = 0, down = 0;
    // An order exactly at a limit is allowed, and the small margin absorbs rounding in the price.
    // Where no limits are known the check is left out.
    if (DayLimits(row->stk, &up, &down) && (s.price > up + 1e-9 || s.price < down - 1e-9)) return "outside the limits";
    return "";
  }
};

TEST_F(AutomaticOrderFuzzTest, EveryOrderFromALoadedRecordIsOneTheMarketCouldTake) {
  // The seed is fixed, so the same build repeats the same damage, and the round number in a
  // failure message leads back to the same files.
  std::mt19937 random(79);
  const std::string stops = StopFile(), conditions = ConditionFile(), pending = PendingFile();
  int sentInAll = 0;
  for (int round = 0; round < 150; ++round) {
    // Each round starts from empty lists and a rebuilt market, so orders or prices left by one
    // round cannot trigger in the next.
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetTradeLists().orders.Clear();
    GetConditionOrders().Clear();
    GetOrderTaskRunner().Clear();
    BuildMarket();
    Limits(kCu, 3300, 2700);
    SetQuote(kCu, 3000, 2999.5, 3000.5, false);
    // The six lots are the same number that Fault is given below as the most a closing order may
    // have.
    AddPosition("cu2602", kCu, '2', 6);
    // Damage works on its own copy, so the changes of different rounds do not pile up.
    ASSERT_TRUE(tree.WriteFile(InvestorRel("stoporder/cu260221.sto"), Damage(stops, 8, random)));
    ASSERT_TRUE(tree.WriteFile(InvestorRel("DEALLIST.SET"), Damage(conditions, 6, random)));
    ASSERT_TRUE(tree.WriteFile(InvestorRel("Pending.dat"), Damage(pending, 6, random)));
    LoadStopOrders(20261215, true);
    LoadOpenTriggerOrders();
    LoadConditionOrders(20261215);
    g_sent.clear();
    // Everything that waits gets its chance: the opening, then prices across the day's range.
    OnExchangeOpenNotice(0);
    // The fall to 2710 passes the stops at 2950 and 2900, the rise to 3290 passes 3050, 3100 and
    // 3200, and the last two quotes stand on the limits. There one side of the quote lies outside
    // the range, at 2699.5 or 3300.5, and an order priced from it must still be inside.
    for (double last : {3000.0, 2710.0, 3290.0, 2700.0, 3300.0}) Quote(kCu, last, last - 0.5, last + 0.5);
    for (const Sent& s : g_sent) EXPECT_EQ(Fault(s, 6), "") << "round " << round << ": " << s.code << " " << s.volume << " at " << s.price;
    sentInAll += static_cast<int>(g_sent.size());
    // The set-aside files and the trigger history are removed so that each round meets the folder
    // without leftovers of the one before.
    std::remove(tree.Path(InvestorRel("stoporder/cu260221.sto.bad")).c_str());
    std::remove(tree.Path(InvestorRel("DEALLIST.SET.bad")).c_str());
    std::remove(tree.Path(InvestorRel("Pending.dat.bad")).c_str());
    std::remove(tree.Path(InvestorRel("Dealed.dat")).c_str());
  }
  // A loader that refused every record would pass all the checks above. Requiring more than one
  // order per round on average rules that out.
  EXPECT_GT(sentInAll, 150) << "the loop must trade, not only refuse";
}

}  // namespace
