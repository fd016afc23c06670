// The push records over the generated market set: record lists handed to DispatchRecords as the
// frame layer would, the market tables they leave and the messages the stand-in main window gets.
// Every list sits at the very end of a readable page, so reading past it faults.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_update_ring.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_queue.h"
#include "client/net/user_rights.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;
using net_testing::Body;
using net_testing::EdgeBuffer;
using net_testing::StandInMainWindow;


// Head (type in bits 0-5, length in 6-15) and body.
std::string Record(int type, const std::string& body) {
  // The shift binds tighter than the or, so the length moves into the upper ten bits before the
  // type is added: type 11 with a 71-byte body gives 71 * 64 + 11 = 4555. Ten bits hold lengths up
  // to 1023, and the length counts the body without this two-byte head.
  return Body().U16(type | static_cast<int>(body.size()) << 6).b + body;
}


// Price levels a side for each quote type; types 2 and 6 take the default of 5. QuoteRecord uses
// it to size the book it writes, and the field test uses it to tell which stored levels a record
// may overwrite.
int LevelsOf(int type) {
  switch (type) {
    case 1: case 5: return 1;
    case 4: return 3;
    case 3: return 10;
    default: return 5;
  }
}

// The fields of a quote or extended quote record.
struct Quote {
  // Hours, minutes and seconds as decimal digits. Hours run past 24 in a night session, so 253015
  // is 25:30:15 on the session's date.
  uint32_t time = 0;
  // The last price lies exactly midway between bid 999 and ask 1001. A test that only raises the
  // volume therefore gets the direction of a trade at the mid, which counts as sold.
  int32_t high = 1010, low = 990, last = 1000, settle = 0;
  double volume = 5000;
  uint32_t openInterest = 70;
  double amount = 5e6;
  float curVolume = 10;
  int32_t average = 1001;
  // Prices step away from the last price, bids 999 down to 990 and asks 1001 up to 1010. Volumes
  // run from 100 and from 200, so a level copied to the wrong place or side shows up in a
  // comparison.
  PRICEVOL bid[10], ask[10];
  Quote() {
    for (int i = 0; i < 10; ++i) {
      bid[i] = {999 - i, 100 + i};
      ask[i] = {1001 + i, 200 + i};
    }
  }
};

// Builds a quote body in wire order: 63 bytes of fixed fields and code, the average price, then 16
// bytes for each level. Type 1 comes to 83 bytes, type 2 to 147 and type 3 to 227. Types 5 and 6
// are the extended forms, four bytes longer than types 1 and 2.
std::string QuoteRecord(int type, int marketId, const std::string& code, const Quote& q) {
  const bool ex = type == 5 || type == 6;
  Body b;
  b.U16(marketId).U32(q.time).I32(q.high).I32(q.low).I32(q.last);
  // The settlement price sits in the middle of the extended layout, so all fields after it lie
  // four bytes further on than in a plain quote.
  if (ex) b.I32(q.settle);
  b.F64(q.volume).U32(q.openInterest).F64(q.amount).F32(q.curVolume).Text(code, 21).I32(q.average);
  // The whole bid side comes before the ask side; the levels are not interleaved.
  for (int i = 0; i < LevelsOf(type); ++i) b.I32(q.bid[i].price).I32(q.bid[i].volume);
  for (int i = 0; i < LevelsOf(type); ++i) b.I32(q.ask[i].price).I32(q.ask[i].volume);
  return Record(type, b.b);
}

// The stored record that matches a default Quote.
REALDATA StoredLike(const Quote& q) {
  // Starts from zeros, and the settlement price is left at zero on purpose of the comparison: an
  // extended quote carrying 1234 then counts as a change unless the test stores 1234 too.
  REALDATA r{};
  r.high = q.high;
  r.low = q.low;
  r.last = q.last;
  r.volume = q.volume;
  r.openInterest = q.openInterest;
  r.amount = q.amount;
  r.currentVolume = q.curVolume;
  r.averagePrice = q.average;
  // All ten levels are filled even for records that carry fewer, so that a test can alter a deeper
  // stored level and check that the push ignores it.
  for (int i = 0; i < 10; ++i) {
    r.bid[i] = q.bid[i];
    r.ask[i] = q.ask[i];
  }
  return r;
}

// Fields of an index record. The default prices equal those that the IndexQuotes test stores, so
// there only the volume or last price a case names can raise a flag.
struct Index {
  uint32_t time = 0;
  int32_t high = 3010, low = 2990, last = 3000;
  double volume = 1000, amount = 9e8;
  uint16_t counters[3] = {11, 12, 13};
};

// The body is 71 bytes: 34 for market, time, prices, volume and amount, 16 for the counters with
// their zero padding, and 21 for the code. OnPushIndex returns that same 71.
std::string IndexRecord(int marketId, const std::string& code, const Index& x) {
  Body b;
  b.U16(marketId).U32(x.time).I32(x.high).I32(x.low).I32(x.last).F64(x.volume).F64(x.amount);
  b.Zeros(6).U16(x.counters[0]).U16(x.counters[1]).U16(x.counters[2]).Zeros(4).Text(code, 21);
  return Record(10, b.b);
}

// Also a 71-byte body. After the two previous prices come the previous open interest 300, open
// 1005, a value 16, settlement 1007, the limits 1100 and 900, the code and the average daily
// volume 12.5. The fixed numbers all differ, so a swapped field is noticed.
std::string StaticRecord(int marketId, const std::string& code, int32_t prevClose,
                         int32_t prevSettle) {
  Body b;
  b.U16(marketId).I32(prevClose).I32(prevSettle).I32(300).I32(1005).I32(16).I32(1007).I32(1100)
      .I32(900).Text(code, 21).F64(12.5).Zeros(8);
  return Record(11, b.b);
}

// The date is written as decimal year, month and day, the time as decimal hours, minutes and
// seconds; 20260107 and 103005 mean 10:30:05 on 7 January 2026.
std::string TimeRecord(int marketId, uint32_t date, uint32_t time) {
  return Record(31, Body().U16(marketId).U32(date).U32(time).b);
}
// An 11-byte body. Several tests append such a record for market 1001 as a marker, since changing
// kSZ from state 2 to 1 leaves both a visible table value and exactly one message.
std::string StateRecord(int marketId, int state, uint32_t date, uint32_t time) {
  return Record(32, Body().U16(marketId).U8(state).U32(date).U32(time).b);
}
std::string CommandRecord(int code) { return Record(40, Body().U16(code).Zeros(72).b); }

class PushRecordsTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    for (int m = 0; m < MarketCount; ++m) {
      // State 2 is the live state, in which a state record also moves the clock. Tests rely on
      // starting here: a record with state 2 and time 100000 must then count as no change.
      MarketTable[m]->MarketState = 2;
      MarketTable[m]->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
      // Both clock fields start equal, so a record naming 10:00:00 of this day brings nothing new,
      // whichever of them it is compared with.
      MarketTable[m]->LastServerTime = MarketTable[m]->MarketTime;
    }
    savedRights_ = CurrentUserRights;
    client = std::make_unique<TRealDataClnt>();
    client->SetMainWindow(window.hwnd);
    // Command 8 marks a frame whose body is walked as records. Feed sets the command again on each
    // call, because some tests pass other commands.
    client->head.command = 8;
  }
  void TearDown() override {
    // The client goes before the centers and the market tables are taken down, so it is never
    // alive without them.
    client.reset();
    CurrentUserRights = savedRights_;
    // Both centers are single instances shared by the process. Releasing them keeps data loaded by
    // one test from reaching the next.
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }

  // One body through DispatchRecords, then what it posted is dispatched.
  int Feed(const std::string& body, uint8_t command = 8) {
    // Returns what DispatchRecords returns: the full body size for a walked or ignored list, -1
    // when a notice closes the link. The command is stored in the client's head first, since that
    // is where the dispatcher takes it from.
    client->head.command = command;
    EdgeBuffer edge(body);
    const int result = client->DispatchRecords(edge.data(), static_cast<int>(body.size()));
    // Callers look at window.seen right after Feed, so messages still waiting in the queue have to
    // be delivered before it returns.
    window.Pump();
    return result;
  }

  // The first row of the market whose type entry has the type code.
  int RowOfType(int market, int typeCode) {
    // The type code is not stored in the row; the row holds an index into the market's type table.
    // Rewriting one table entry therefore changes the type of every row that points to it, which
    // two tests below make use of.
    const TMarketData* m = MarketTable[market];
    for (int row = 0; row < m->InstrumentCount; ++row) {
      if (m->Info.types[m->NameTable[row].typeIndex].typeCode == typeCode) return row;
    }
    ADD_FAILURE() << "no type " << typeCode << " in market " << market;
    // ADD_FAILURE does not stop the test, so a valid row is returned to let the caller run on
    // without indexing outside the table.
    return 0;
  }
  std::string Code(int market, int row) const { return MarketTable[market]->NameTable[row].code; }
  // A reference into the live table, not a copy: a test can prepare the record through it and see
  // through the same reference what a push wrote.
  REALDATA& Real(int market, int row) { return MarketTable[market]->RealData[row]; }
  // The flags of the update the last message carried, checked to name the instrument.
  uint32_t LastFlags(int market, int row) {
    // The message carries a pointer to a ring slot, and the flags are read from that slot. Read
    // them before another 1024 updates arrive, because by then the slot holds a newer update.
    const std::vector<net_testing::SeenMessage> sent = window.Of(UM_DATA_NOTIFY);
    if (sent.empty()) {
      ADD_FAILURE() << "no update";
      // All bits set equals none of the expected flag values, masked or not, so the caller's own
      // comparison fails as well.
      return 0xFFFFFFFF;
    }
    const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(sent.back().lParam);
    EXPECT_EQ(slot->stk.AsInt(), STKPTR(market, 0, row).AsInt());
    return slot->flags;
  }

  StandInMainWindow window;
  std::unique_ptr<TRealDataClnt> client;

 private:
  // The rights are a process-wide global, and the session notice test overwrites the session id in
  // them.
  UserRights savedRights_;
};

// ---- Quotes ----------------------------------------------------------------------------------

TEST_F(PushRecordsTest, ChangeFlagsPerField) {
  struct Case {
    // Record and stored row start out equal; stored then edits the row and pushed edits the quote,
    // and an empty function leaves its side alone. The flags are compared as a whole, so an extra
    // bit fails too. In 0x0580, for example, 0x0100 is the trade, 0x0400 its selling side and
    // 0x0080 the changed total volume. The cases from 5000 to 5000.5 show that 0x0080 compares
    // whole numbers while the trade itself does not.
    const char* name;
    int type;
    std::function<void(REALDATA&)> stored;
    std::function<void(Quote&)> pushed;
    uint32_t flags;
  } cases[] = {
      {"nothing changed", 2, {}, {}, 0},
      {"high alone", 2, {}, [](Quote& q) { q.high = 1020; }, 0},
      {"last price", 2, {}, [](Quote& q) { q.last = 1002; }, 0x0001},
      {"current volume", 2, {}, [](Quote& q) { q.curVolume = 11; }, 0x0002},
      {"current volume, same integer", 2, {}, [](Quote& q) { q.curVolume = 10.6f; }, 0},
      {"current volume, stored 0", 2, [](REALDATA& r) { r.currentVolume = 0; },
       [](Quote& q) { q.curVolume = 11; }, 0},
      {"bid 1 price", 2, {}, [](Quote& q) { q.bid[0].price = 998; }, 0x0008},
      {"ask 1 price", 2, {}, [](Quote& q) { q.ask[0].price = 1003; }, 0x0010},
      {"bid 1 volume", 2, {}, [](Quote& q) { q.bid[0].volume = 1; }, 0x0020},
      {"bid 1 volume, stored 0", 2, [](REALDATA& r) { r.bid[0].volume = 0; },
       [](Quote& q) { q.bid[0].volume = 1; }, 0},
      {"ask 1 volume", 2, {}, [](Quote& q) { q.ask[0].volume = 1; }, 0x0040},
      {"ask 1 volume, stored 0", 2, [](REALDATA& r) { r.ask[0].volume = 0; },
       [](Quote& q) { q.ask[0].volume = 1; }, 0},
      // A new trade at 1000 between 999 and 1001 is taken as seller-initiated.
      {"total volume grows", 2, {}, [](Quote& q) { q.volume = 5100; }, 0x0580},
      {"total volume grows, same integer", 2, {}, [](Quote& q) { q.volume = 5000.5; }, 0x0500},
      {"total volume grows, stored 0", 2, [](REALDATA& r) { r.volume = 0; },
       [](Quote& q) { q.volume = 5100; }, 0x0500},
      {"total volume falls", 2, {}, [](Quote& q) { q.volume = 4900; }, 0x0080},
      {"bid level 3 price", 2, {}, [](Quote& q) { q.bid[2].price = 1; }, 0x1000},
      {"ask level 5 price", 2, {}, [](Quote& q) { q.ask[4].price = 1; }, 0x2000},
      {"bid level 2 volume", 2, {}, [](Quote& q) { q.bid[1].volume = 1; }, 0x4000},
      {"bid level 2 volume, stored 0", 2, [](REALDATA& r) { r.bid[1].volume = 0; },
       [](Quote& q) { q.bid[1].volume = 1; }, 0},
      {"ask level 4 volume", 2, {}, [](Quote& q) { q.ask[3].volume = 1; }, 0x8000},
      {"ask level 4 volume, stored 0", 2, [](REALDATA& r) { r.ask[3].volume = 0; },
       [](Quote& q) { q.ask[3].volume = 1; }, 0},
      {"bid level 10 of 10", 3, {}, [](Quote& q) { q.bid[9].price = 1; }, 0x1000},
      {"level 6 is not in a 5-level quote", 2, [](REALDATA& r) { r.bid[5].price = 1; }, {}, 0},
      {"level 2 is not in a 1-level quote", 1, [](REALDATA& r) { r.ask[1].volume = 9; }, {}, 0},
      {"settlement, extended 1 level", 5, {}, [](Quote& q) { q.settle = 1234; }, 0x0800},
      {"settlement, extended 5 levels", 6, {}, [](Quote& q) { q.settle = 1234; }, 0x0800},
      {"settlement unchanged", 6, [](REALDATA& r) { r.settle = 1234; },
       [](Quote& q) { q.settle = 1234; }, 0},
  };
  // Type code 1 is an ordinary type here: it raises book flags, and a price change without volume
  // is not a trade. Other type codes would alter the expected flags.
  const int row = RowOfType(kSH, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quote q;
    // The previous case's push has written its values into the row, so it is rebuilt before each
    // case.
    Real(kSH, row) = StoredLike(q);
    if (c.stored) c.stored(Real(kSH, row));
    if (c.pushed) c.pushed(q);
    window.seen.clear();
    const std::string rec = QuoteRecord(c.type, 1000, Code(kSH, row), q);
    EXPECT_EQ(Feed(rec), static_cast<int>(rec.size()));
    // Exactly one message comes for each quote, even when no flag is set. The upper word 1 says
    // that lParam points to a ring slot, and the lower word is 5 for quotes against 6 for static
    // blocks.
    ASSERT_EQ(window.WParams(UM_DATA_NOTIFY), std::vector<WPARAM>{0x10005});
    EXPECT_EQ(LastFlags(kSH, row), c.flags);
  }
}

TEST_F(PushRecordsTest, TradeDirection) {
  // Stored ask A and bid B, the record's own ask and bid, the traded price P.
  struct Case {
    // The cases agree with filling in only the missing side from the record. With a stored ask
    // 1001 and no bid, the record's bid 995 gives a mid of 998, and 1000 above it is a buy; taking
    // both sides from the record would give mid 1000 and a sell. With ask 0 and bid 999 the mid is
    // 1002, so 1000 is a sell. Bit 0x0100 marks the trade, 0x0200 bought, 0x0400 sold.
    int32_t a, b, ownAsk, ownBid, p;
    uint32_t bits;
  } cases[] = {
      {1001, 999, 1001, 999, 1001, 0x0300},  // at the ask: bought
      {1001, 999, 1001, 999, 1005, 0x0300},
      {1001, 999, 1001, 999, 999, 0x0500},   // at the bid: sold
      {0, 0, 1005, 995, 1005, 0x0300},       // no book stored: the record's own
      {0, 0, 1005, 995, 995, 0x0500},
      {0, 999, 1005, 995, 1000, 0x0500},     // no ask stored
      {1001, 0, 1005, 995, 1000, 0x0300},    // no bid stored
      {1001, 997, 1001, 997, 1000, 0x0300},  // above the mid 999
      {1003, 997, 1003, 997, 1000, 0x0500},  // at the mid 1000
      {1001, 0, 1001, 0, 0, 0x0100},         // no price: undirected
      {0, 0, 0, 0, 0, 0x0100},
  };
  const int row = RowOfType(kQH, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.ownAsk << " " << c.ownBid
                                    << " " << c.p);
    Quote q;
    REALDATA& r = Real(kQH, row);
    r = StoredLike(q);
    // The stored book is set apart from the record's own, so the result shows which of the two
    // decided. The push copies the record's book into the row, so the direction has to be settled
    // from the values held before that.
    r.ask[0].price = c.a;
    r.bid[0].price = c.b;
    q.ask[0].price = c.ownAsk;
    q.bid[0].price = c.ownBid;
    q.last = c.p;
    // 5100 against the stored 5000 makes every case a trade, whatever its price does.
    q.volume = 5100;
    window.seen.clear();
    Feed(QuoteRecord(1, 2100, Code(kQH, row), q));
    // The mask keeps only the trade and direction bits, because price and book changes set other
    // flags that differ from case to case.
    EXPECT_EQ(LastFlags(kQH, row) & 0x0700, c.bits);
  }
}

TEST_F(PushRecordsTest, RecentTradesKeepTheStoredPricesNewestFirst) {
  const int row = RowOfType(kQH, 100);
  Quote q;
  Real(kQH, row) = StoredLike(q);  // last 1000, bid 999, ask 1001
  // Starts from an empty history, so every value compared at the end was pushed by this test.
  std::memset(&MarketTable[kQH]->RecentTrades[row], 0, sizeof(RECENTTRADES));
  // Each trade pushes what was stored before it; a zero bid or ask stands in as the last price.
  struct Trade {
    // The first trade pushes the stored 1000, 999, 1001. The second pushes 1002 with its zero bid
    // replaced by 1002, the third 1004 with its zero ask replaced by 1004. After six trades the
    // five kept last prices are 1010 down to 1002, while 1012 is in the row but not yet in the
    // history.
    int32_t last, bid, ask;
  } trades[] = {{1002, 0, 1003}, {1004, 1003, 0}, {1006, 1005, 1007},
                {1008, 1007, 1009}, {1010, 1009, 1011}, {1012, 1011, 1013}};
  for (const Trade& t : trades) {
    // The growing volume is what makes each quote a trade; type code 100 is not one of those that
    // trade on price alone.
    q.volume += 10;
    q.last = t.last;
    q.bid[0].price = t.bid;
    q.ask[0].price = t.ask;
    Feed(QuoteRecord(1, 2100, Code(kQH, row), q));
  }
  // A quote without a trade pushes nothing.
  q.last = 1020;
  Feed(QuoteRecord(1, 2100, Code(kQH, row), q));
  const RECENTTRADES& rt = MarketTable[kQH]->RecentTrades[row];
  // The array holds three runs of five: last prices, then bids, then asks, each with the newest
  // first.
  const std::vector<int32_t> got(std::begin(rt.values), std::end(rt.values));
  EXPECT_EQ(got, (std::vector<int32_t>{1010, 1008, 1006, 1004, 1002,    // last prices
                                       1009, 1007, 1005, 1003, 1002,    // bids (0 -> last)
                                       1011, 1009, 1007, 1004, 1003}))  // asks (0 -> last)
      << "the oldest entry (1000, 999, 1001) drops out";
}

TEST_F(PushRecordsTest, PriceTickTypesTradeOnAPriceChangeAlone) {
  struct Case {
    // 0x0301 is the changed last price, the trade and the buying side, since 1002 is above the
    // stored ask 1001. Bit 0x0080 stays out because the total volume did not move. For type code 1
    // the price change remains a plain price change.
    int typeCode;
    uint32_t flags;
    bool pushed;
  } cases[] = {{10, 0x0301, true},  {130, 0x0301, true}, {131, 0x0301, true},
               {200, 0x0301, true}, {201, 0x0301, true}, {1, 0x0001, false}};
  const int row = RowOfType(kSH, 1);
  // Taken by reference so that each case can change the type in place. The row is looked up once
  // beforehand, since RowOfType would no longer find code 1 after the first change.
  MKTTYPE& entry = MarketTable[kSH]->Info.types[MarketTable[kSH]->NameTable[row].typeIndex];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode);
    entry.typeCode = static_cast<uint8_t>(c.typeCode);
    Quote q;
    Real(kSH, row) = StoredLike(q);
    std::memset(&MarketTable[kSH]->RecentTrades[row], 0, sizeof(RECENTTRADES));
    q.last = 1002;  // no new volume
    window.seen.clear();
    Feed(QuoteRecord(2, 1000, Code(kSH, row), q));
    EXPECT_EQ(LastFlags(kSH, row), c.flags);
    // A trade pushes the last price stored before the quote, 1000, and not the new 1002; without a
    // trade the cleared history stays zero.
    EXPECT_EQ(Val(MarketTable[kSH]->RecentTrades[row].values[0]), c.pushed ? 1000 : 0);
  }
}

TEST_F(PushRecordsTest, Types10_40_120GetNoBookFlagsButTheLevelsAreCopied) {
  struct Case {
    // 0xF078 combines the four first-level bits 0x0008 to 0x0040 with the four deeper-level bits
    // 0x1000 to 0x8000. The last price and volume stay as stored, so for type code 10, which
    // trades on a price change, nothing else remains to be flagged.
    int typeCode;
    uint32_t flags;
  } cases[] = {{1, 0xF078}, {10, 0}, {40, 0}, {120, 0}};
  const int row = RowOfType(kSH, 1);
  MKTTYPE& entry = MarketTable[kSH]->Info.types[MarketTable[kSH]->NameTable[row].typeIndex];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode);
    entry.typeCode = static_cast<uint8_t>(c.typeCode);
    Quote q;
    Real(kSH, row) = StoredLike(q);
    for (int i = 0; i < 10; ++i) {
      q.bid[i] = {500 + i, 600 + i};
      q.ask[i] = {1500 + i, 1600 + i};
    }
    window.seen.clear();
    // Type 3 carries all ten levels, so the loop below can check every level for the types that
    // get no flags.
    Feed(QuoteRecord(3, 1000, Code(kSH, row), q));
    EXPECT_EQ(LastFlags(kSH, row), c.flags);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Val(Real(kSH, row).bid[i].price), 500 + i);
      EXPECT_EQ(Val(Real(kSH, row).ask[i].volume), 1600 + i);
    }
  }
}

TEST_F(PushRecordsTest, QuoteFieldsGoToTheRealTimeRecord) {
  const int row = RowOfType(kQH, 100);
  for (int type : {1, 4, 2, 3, 5, 6}) {
    SCOPED_TRACE(type);
    REALDATA& r = Real(kQH, row);
    r = REALDATA{};
    // Sevens mark the levels that the record does not carry. A type 4 quote replaces three levels
    // a side, and the other seven must still hold 7.
    for (int i = 0; i < 10; ++i) r.bid[i] = r.ask[i] = {7, 7};
    // The stored date is 6 January while the session is on the 7th, so the check below can tell a
    // kept date from one taken from the clock.
    r.updateTime = MakeTickTime(1, 6, 9, 0, 0);
    // Set again for each type, because the previous push moved the clock to 25:30:15 and the next
    // one would then bring no new time.
    MarketTable[kQH]->MarketTime = MarketTable[kQH]->LastServerTime = DateTimeRec(2026, 1, 7, 21, 0, 0);
    Quote q;
    q.time = 253015;  // 01:30:15 after midnight, on the session's date
    q.settle = 1003;
    q.volume = 123456.5;
    q.openInterest = 4321;
    q.amount = 7.25e8;
    q.curVolume = 12.5f;
    Feed(QuoteRecord(type, 2100, Code(kQH, row), q));
    EXPECT_EQ(Val(r.high), 1010);
    EXPECT_EQ(Val(r.low), 990);
    EXPECT_EQ(Val(r.last), 1000);
    EXPECT_EQ(Val(r.volume), 123456.5);
    EXPECT_EQ(Val(r.openInterest), 4321);
    EXPECT_EQ(Val(r.amount), 7.25e8);
    EXPECT_EQ(Val(r.currentVolume), 12.5f);
    EXPECT_EQ(Val(r.averagePrice), 1001);
    // Only the extended types carry a settlement price; for the others the zero from the reset
    // must remain.
    EXPECT_EQ(Val(r.settle), type >= 5 ? 1003 : 0);
    EXPECT_EQ(MarketTable[kQH]->MarketTime, DateTimeRec(2026, 1, 7, 25, 30, 15));
    EXPECT_EQ(Val(r.updateTime), MakeTickTime(1, 6, 25, 30, 15)) << "day and month kept";
    const int n = LevelsOf(type);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Val(r.bid[i].price), i < n ? 999 - i : 7) << i;
      EXPECT_EQ(Val(r.bid[i].volume), i < n ? 100 + i : 7) << i;
      EXPECT_EQ(Val(r.ask[i].price), i < n ? 1001 + i : 7) << i;
      EXPECT_EQ(Val(r.ask[i].volume), i < n ? 200 + i : 7) << i;
    }
  }
}

TEST_F(PushRecordsTest, AnUnchangedQuoteLeavesClockAndUpdateTime) {
  const int row = RowOfType(kSH, 1);
  Quote q;
  // The quote's time is half an hour ahead of the clock. That alone must not move anything while
  // every other field equals the stored one.
  q.time = 103000;
  Real(kSH, row) = StoredLike(q);
  Real(kSH, row).updateTime = MakeTickTime(1, 7, 9, 59, 0);
  Feed(QuoteRecord(2, 1000, Code(kSH, row), q));
  EXPECT_EQ(MarketTable[kSH]->MarketTime, DateTimeRec(2026, 1, 7, 10, 0, 0));
  EXPECT_EQ(Val(Real(kSH, row).updateTime), MakeTickTime(1, 7, 9, 59, 0));
  // The same quote with a new last price moves both.
  q.last = 1001;
  Feed(QuoteRecord(2, 1000, Code(kSH, row), q));
  EXPECT_EQ(MarketTable[kSH]->MarketTime, DateTimeRec(2026, 1, 7, 10, 30, 0));
  EXPECT_EQ(Val(Real(kSH, row).updateTime), MakeTickTime(1, 7, 10, 30, 0));
}

TEST_F(PushRecordsTest, RingSlotsAreReusedAfter1024Updates) {
  QuoteUpdateRing& ring = QuoteUpdateRing::Instance();
  const int row = RowOfType(kSH, 1);
  Quote q;
  // An unchanged quote still takes a ring slot. This one fixes a starting point: its slot address,
  // and the index that follows it.
  Feed(QuoteRecord(1, 1000, Code(kSH, row), q));
  const LPARAM first = window.Of(UM_DATA_NOTIFY).back().lParam;
  const int next = ring.NextIndex();
  std::string frame;
  // Eight records a frame times 128 frames make 1024 updates, one full round. The next index is
  // then back where it was, and the last update lies in the slot that the first one used.
  for (int i = 0; i < 8; ++i) frame += QuoteRecord(1, 1000, Code(kSH, row), q);
  for (int i = 0; i < 128; ++i) Feed(frame);
  EXPECT_EQ(ring.NextIndex(), next);
  EXPECT_EQ(window.Of(UM_DATA_NOTIFY).back().lParam, first);
}

// ---- Index quotes, static blocks, option figures ---------------------------------------------

TEST_F(PushRecordsTest, IndexQuotes) {
  struct Case {
    // The current volume is derived from the total: 1100 - 1000 = 100. 0x0182 is the trade, the
    // total volume and the changed current volume; index trades carry no direction bits. With a
    // stored total of 0 no increase can be formed, so the current volume drops from 50 to 0, which
    // sets 0x0002. A falling total is no trade and leaves the current volume alone.
    double storedVolume;
    float storedCur;
    double volume;
    int32_t last;
    uint32_t flags;
    float curAfter;
  } cases[] = {
      {1000, 50, 1100, 3000, 0x0182, 100},  // the increase becomes the current volume
      {1000, 100, 1100, 3000, 0x0180, 100},
      {1000, 0, 1100, 3000, 0x0180, 100},   // stored 0: stored, but not flagged
      {1000, 50, 1000, 3001, 0x0001, 50},   // no trade
      {0, 50, 1100, 3000, 0x0102, 0},       // no stored volume: no increase
      {1000, 50, 900, 3000, 0x0080, 50},
  };
  const int row = RowOfType(kSH, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedVolume << " " << c.storedCur << " " << c.volume);
    REALDATA& r = Real(kSH, row);
    r = REALDATA{};
    // High and low match the Index defaults, while amount and counters start at zero and change in
    // every case. They are stored without adding a flag.
    r.high = 3010;
    r.low = 2990;
    r.last = 3000;
    r.volume = c.storedVolume;
    r.currentVolume = c.storedCur;
    Index x;
    x.volume = c.volume;
    x.last = c.last;
    window.seen.clear();
    // The handler is called directly with a pointer past the two-byte head, and it returns the 71
    // body bytes it used. The temporary string lives until the end of this full expression, so the
    // pointer holds for the whole call.
    EXPECT_EQ(client->OnPushIndex(reinterpret_cast<const BYTE*>(IndexRecord(1000, Code(kSH, row), x).data()) + 2), 71);
    EXPECT_EQ(window.WParams(UM_DATA_NOTIFY), std::vector<WPARAM>{0x10005});
    EXPECT_EQ(LastFlags(kSH, row), c.flags);
    EXPECT_EQ(Val(r.currentVolume), c.curAfter);
    EXPECT_EQ(Val(r.volume), c.volume);
    EXPECT_EQ(Val(r.last), c.last);
    EXPECT_EQ(Val(r.amount), 9e8);
    EXPECT_EQ(Val(r.counters[0]), 11);
    EXPECT_EQ(Val(r.counters[2]), 13);
  }
}

TEST_F(PushRecordsTest, StaticBlockAlone) {
  struct Case {
    // A previous settlement of 0 means none was sent, and the previous close 3500 stands in for
    // it; 3400 is stored as it comes.
    int32_t prevSettle, settleAfter;
  } cases[] = {{0, 3500}, {3400, 3400}};
  const int row = RowOfType(kQH, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prevSettle);
    REALDATA& r = Real(kQH, row);
    r = REALDATA{};
    // A static block carries no last price, so this value has to survive the push.
    r.last = 3333;
    window.seen.clear();
    Feed(StaticRecord(2100, Code(kQH, row), 3500, c.prevSettle));
    EXPECT_EQ(window.WParams(UM_DATA_NOTIFY), std::vector<WPARAM>{0x10006});
    // The settlement price goes from 0 to 1007, which is reported with the same bit as in an
    // extended quote.
    EXPECT_EQ(LastFlags(kQH, row), 0x0800u);
    EXPECT_EQ(Val(r.prevClose), 3500);
    EXPECT_EQ(Val(r.prevSettle), c.settleAfter);
    EXPECT_EQ(Val(r.prevOpenInterest), 300);
    EXPECT_EQ(Val(r.open), 1005);
    EXPECT_EQ(Val(r.pushKept16), 16);
    EXPECT_EQ(Val(r.settle), 1007);
    EXPECT_EQ(Val(r.upperLimit), 1100);
    EXPECT_EQ(Val(r.lowerLimit), 900);
    EXPECT_EQ(Val(r.averageDailyVolume), 12.5);
    EXPECT_EQ(Val(r.last), 3333);
  }
}

// Adds a loaded options center and one option that has a record there, so the figure tests can go
// straight to GetOptionsData without checking for null each time.
class PushOptionTest : public PushRecordsTest {
 protected:
  void SetUp() override {
    // The markets must be loaded first: the center is asked for underlyings and options, and these
    // are addressed as rows of the market tables.
    PushRecordsTest::SetUp();
    InitDataRegistries();
    // The cast relies on number 1 being the options center; static_cast does not check it.
    center = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
    center->Load(nullptr);
    const std::vector<STKPTR> unders = center->GetUnderlyingList();
    // The next line takes the first underlying, so an empty list has to end the setup here.
    ASSERT_FALSE(unders.empty());
    option = center->GetOptionsOfUnderlying(unders[0])[0];
    ASSERT_NE(center->GetOptionsData(option), nullptr);
  }
  std::string Figures(const std::vector<std::pair<int, double>>& items, int extra = 0) {
    Body b;
    // These 23 bytes, two for the market and 21 for the code, come before the items. Each item is
    // a two-byte id and an eight-byte double, so one item makes a body of 33 bytes.
    b.U16(GetMarketId(option.market)).Text(Code(option.market, option.code), 21);
    for (const auto& [id, value] : items) b.U16(id).F64(value);
    b.Zeros(extra);
    return Record(12, b.b);
  }
  // Borrowed from the DataCenter instance, which the base TearDown releases; it must not be
  // deleted here.
  OptionsDataCenter* center = nullptr;
  STKPTR option;
};

TEST_F(PushOptionTest, FiguresGoToTheOptionRecord) {
  // A start date is planted so that the zero expected later shows it was cleared, not merely never
  // set.
  center->GetOptionsData(option)->exerciseStartDate = MakePackedTime(2020, 1, 1);
  const OptionsData before = *center->GetOptionsData(option);
  // Every value arrives as a double, even the style and the date. 1.9 becomes style 1 by
  // truncation, and 20261218 is split into year, month and day and gives both the expiry and the
  // end of exercise.
  Feed(Figures({{6, 0.21}, {3003, 1.9}, {3005, 20261218}, {3008, 0.3}, {3009, 0.5}, {3010, 0.04},
                {3011, -0.1}, {3012, -0.02}, {3013, 0.15}, {3004, 77}}));
  const OptionsData& d = *center->GetOptionsData(option);
  EXPECT_EQ(Val(d.historicalVolatility), 0.21);
  EXPECT_EQ(Val(d.exerciseStyle), 1) << "truncated";
  EXPECT_EQ(Val(d.expiryDate), MakePackedTime(2026, 12, 18));
  EXPECT_EQ(Val(d.exerciseStartDate), 0u) << "American: no start";
  EXPECT_EQ(Val(d.exerciseEndDate), MakePackedTime(2026, 12, 18));
  EXPECT_EQ(d.expiryReceived, 1);
  EXPECT_EQ(Val(d.impliedVolatility), 0.3);
  EXPECT_EQ(Val(d.delta), 0.5);
  EXPECT_EQ(Val(d.gamma), 0.04);
  EXPECT_EQ(Val(d.rho), -0.1);
  EXPECT_EQ(Val(d.theta), -0.02);
  EXPECT_EQ(Val(d.vega), 0.15);
  // The unknown id 3004 touched nothing else.
  EXPECT_EQ(Val(d.callPut), Val(before.callPut));
  EXPECT_EQ(Val(d.strikePrice), Val(before.strikePrice));
  EXPECT_EQ(Val(d.exerciseRatio), Val(before.exerciseRatio));
  EXPECT_EQ(Val(d.typeCode), Val(before.typeCode));
  // Ten items still make a single message: the update is reported for the record as a whole, with
  // a flag of its own.
  EXPECT_EQ(window.WParams(UM_DATA_NOTIFY), std::vector<WPARAM>{0x10005});
  EXPECT_EQ(LastFlags(option.market, option.code), 0x10000u);
}

TEST_F(PushOptionTest, BodiesBelow23BytesAreSkippedAndPartialItemsIgnored) {
  struct Case {
    // Out of 33 bytes, a cut of 11 leaves 22, too short for market and code, so nothing is
    // reported. A cut of 10 leaves 23: no items, but the option is named and a message goes out. A
    // cut of 1 leaves an item without its last byte, which must not reach delta.
    int cut;  // bytes taken from the end of a record with one item
    bool notified;
    double delta;
  } cases[] = {{11, false, 0}, {10, true, 0}, {1, true, 0}, {0, true, 0.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(33 - c.cut);
    // The last case stores 0.7 and the others expect 0, so each starts from a known value.
    center->GetOptionsData(option)->delta = 0;
    std::string rec = Figures({{3009, 0.7}});
    std::string body = rec.substr(2, rec.size() - 2 - c.cut);
    window.seen.clear();
    // Record writes a new head for the shortened body. The walk thus sees a well-formed record,
    // and only the option handler has to cope with the length.
    Feed(Record(12, body));
    EXPECT_EQ(window.Of(UM_DATA_NOTIFY).size(), c.notified ? 1u : 0u);
    EXPECT_EQ(Val(center->GetOptionsData(option)->delta), c.delta);
  }
}

// ---- Market time, market state, server command, message notice --------------------------------

TEST_F(PushRecordsTest, MarketTime) {
  TMarketData& sh = *MarketTable[kSH];
  // Cleared first, so that the 1 expected after the day change can only come from the time record.
  sh.NameTableChanged = 0;
  const PackedTime now = SystemNow;
  // The clock's own time: nothing changes, nothing is posted.
  Feed(TimeRecord(1000, 20260107, 100000));
  EXPECT_TRUE(window.seen.empty());
  EXPECT_EQ(SystemNow, now);

  // A new time of the same day: the clock, its session date and SystemNow (UTC).
  Feed(TimeRecord(1000, 20260107, 103005));
  EXPECT_EQ(sh.MarketTime, DateTimeRec(2026, 1, 7, 10, 30, 5));
  EXPECT_EQ(sh.LastServerTime, sh.MarketTime);
  // SystemNow is kept in UTC and in whole minutes: 10:30:05 in the market is 02:30, eight hours
  // earlier. The message gives the same time as minutes after midnight, 150.
  EXPECT_EQ(SystemNow, MakePackedTime(2026, 1, 7, 2, 30));
  EXPECT_EQ(sh.NameTableChanged, 0);
  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_EQ(window.seen[0].wParam, 2u);
  EXPECT_EQ(window.seen[0].lParam, 2 * 60 + 30);

  // A new day: the market is live again (state message first), then the clock.
  sh.MarketState = 1;
  window.seen.clear();
  Feed(TimeRecord(1000, 20260108, 91500));
  EXPECT_EQ(sh.MarketState, 2);
  EXPECT_EQ(sh.NameTableChanged, 1);
  // The clock already shows the 8th at 09:15, but the session date stays on the 7th until the
  // market opens.
  EXPECT_EQ(sh.SessionDate, DateTimeRec(2026, 1, 7)) << "before the 09:30 open";
  EXPECT_EQ(SystemNow, MakePackedTime(2026, 1, 8, 1, 15));
  ASSERT_EQ(window.seen.size(), 2u);
  EXPECT_EQ(window.seen[0].message, UINT{UM_DATA_NOTIFY});
  EXPECT_EQ(window.seen[0].wParam, 3u);
  // The state message packs three values: the market index times 256, the new state 2 in the low
  // bits and the old state 1 in the upper word.
  EXPECT_EQ(window.seen[0].lParam, kSH * 256 + 2 + 1 * 65536);
  EXPECT_EQ(window.seen[1].wParam, 2u);
  EXPECT_EQ(window.seen[1].lParam, 75);
}

TEST_F(PushRecordsTest, MarketState) {
  TMarketData& sz = *MarketTable[kSZ];
  struct Step {
    // The steps build on each other: each starts from the state and clock the one before it left,
    // so they cannot be reordered. At 11:00 the change to state 1 reports only the state and
    // leaves the clock at 10:00. The return to state 2 at the same time also moves the clock,
    // reported as 3 * 60 minutes in UTC. The last step leaves state 2, so its 12:00 is not taken
    // over.
    int state;
    uint32_t time;
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    DateTimeRec clock;
  } steps[] = {
      {2, 100000, {}, DateTimeRec(2026, 1, 7, 10, 0, 0)},  // same state, same time
      {1, 110000, {{3, kSZ * 256 + 1 + 2 * 65536}}, DateTimeRec(2026, 1, 7, 10, 0, 0)},
      {1, 110000, {}, DateTimeRec(2026, 1, 7, 10, 0, 0)},
      {2, 110000, {{3, kSZ * 256 + 2 + 1 * 65536}, {2, 3 * 60}}, DateTimeRec(2026, 1, 7, 11, 0, 0)},
      {2, 113000, {{2, 3 * 60 + 30}}, DateTimeRec(2026, 1, 7, 11, 30, 0)},  // live: the clock too
      {0, 120000, {{3, kSZ * 256 + 0 + 2 * 65536}}, DateTimeRec(2026, 1, 7, 11, 30, 0)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.state << " " << s.time);
    window.seen.clear();
    Feed(StateRecord(1001, s.state, 20260107, s.time));
    // Messages are compared as a list of pairs, which checks their number and order as well: the
    // state comes before the clock.
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    for (const auto& m : window.seen) posted.emplace_back(m.wParam, m.lParam);
    EXPECT_EQ(posted, s.posted);
    EXPECT_EQ(sz.MarketState, s.state);
    EXPECT_EQ(sz.MarketTime, s.clock);
  }
}

TEST_F(PushRecordsTest, ServerCommandOnlyRestart) {
  struct Case {
    // Only 12230 is passed on, with 2 in the upper word of wParam so that it cannot be taken for a
    // market update, and with no lParam. The neighbouring code and both ends of the range stay
    // silent.
    int code;
    std::vector<WPARAM> posted;
  } cases[] = {{12230, {(2u << 16) | 12230u}}, {12231, {}}, {0, {}}, {0xFFFF, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    window.seen.clear();
    Feed(CommandRecord(c.code));
    EXPECT_EQ(window.WParams(UM_DATA_NOTIFY), c.posted);
    for (const auto& m : window.seen) EXPECT_EQ(m.lParam, 0);
  }
}

TEST_F(PushRecordsTest, MessageNoticeAsksForNewerMessages) {
  // Web messages are switched on in the settings for this test, so that the notice can lead to a
  // request.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\nEnableWebMsg=1\r\n"));
  TNormalClnt normal;
  SetNormalClnt(&normal);
  // Empties the queue so that the items found below come from this notice alone.
  ClearRequestQueue();
  Feed(Record(30, std::string(86, '\x55')));
  const RequestQueue& queue = GetRequestQueue();
  std::vector<RequestItem> items;
  // The index is a byte and wraps from 255 to 0, so the loop also works when the waiting items run
  // over the end of the ring. Entries of kind 0 are passed over.
  for (BYTE i = queue.inFlight; i != queue.end; ++i) {
    if (queue.items[i].kind) items.push_back(queue.items[i]);
  }
  ClearRequestQueue();
  // The client is a local object, so the global pointer is cleared before it goes out of scope. It
  // also sets up the last check, where no request client exists.
  SetNormalClnt(nullptr);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, kReqMessages);
  EXPECT_EQ(items[0].messageType, 2);
  EXPECT_EQ(items[0].market, 2) << "only messages newer than the last stored";
  // Without a request client the notice is dropped.
  Feed(Record(30, std::string(86, '\x55')));
  // Both positions being equal means the queue is still empty.
  EXPECT_EQ(GetRequestQueue().inFlight, GetRequestQueue().end);
}

// ---- Unknown instruments and hostile lists ---------------------------------------------------

TEST_F(PushRecordsTest, UnknownMarketOrInstrumentGivesMinus2) {
  // A code that does exist, so the records with market 9999 fail on the market alone.
  const std::string sh = Code(kSH, RowOfType(kSH, 1));
  Quote q;
  const std::string bodies[] = {
      QuoteRecord(2, 9999, sh, q),    QuoteRecord(2, 1000, "NOSUCH", q),
      QuoteRecord(6, 9999, sh, q),    QuoteRecord(6, 1000, "NOSUCH", q),
      IndexRecord(9999, sh, Index()), IndexRecord(1000, "NOSUCH", Index()),
      StaticRecord(9999, sh, 1, 1),   StaticRecord(1000, "NOSUCH", 1, 1),
      TimeRecord(9999, 20260108, 90000), StateRecord(9999, 1, 20260108, 90000),
      Record(12, Body().U16(1000).Text("NOSUCH", 21).U16(3009).F64(1).b),
      Record(12, Body().U16(9999).Text(sh, 21).U16(3009).F64(1).b),
  };
  const int next = QuoteUpdateRing::Instance().NextIndex();
  for (const std::string& rec : bodies) {
    const BYTE* body = reinterpret_cast<const BYTE*>(rec.data()) + 2;
    int result = 0;
    // The handlers are called directly because -2 is their own result; the walk skips such a
    // record and does not pass the value on.
    switch (rec[0] & 0x3F) {
      case 2: result = client->OnPushQuote(2, body); break;
      case 6: result = client->OnPushQuoteEx(6, body); break;
      case 10: result = client->OnPushIndex(body); break;
      case 11: result = client->OnPushStatic(body); break;
      // The option handler alone needs the length, since its number of items varies.
      case 12: result = client->OnPushOptionFields(body, static_cast<int>(rec.size()) - 2); break;
      case 31: result = client->OnPushMarketTime(body); break;
      case 32: result = client->OnPushMarketState(body); break;
    }
    EXPECT_EQ(result, -2) << (rec[0] & 0x3F);
    // Through the walk the record is skipped and the next one still applies.
    Feed(rec + StateRecord(1001, 1, 20260107, 100000));
    EXPECT_EQ(MarketTable[kSZ]->MarketState, 1);
    MarketTable[kSZ]->MarketState = 2;
  }
  window.Pump();
  // An unknown instrument must not use up a ring slot, even though no message would show it.
  EXPECT_EQ(QuoteUpdateRing::Instance().NextIndex(), next);
  EXPECT_EQ(MarketTable[kSH]->MarketTime, DateTimeRec(2026, 1, 7, 10, 0, 0));
  EXPECT_EQ(window.Of(UM_DATA_NOTIFY).size(), std::size(bodies)) << "only the markers' posts";
}

TEST_F(PushRecordsTest, HostileListsAreWalkedWithinTheFrame) {
  const int row = RowOfType(kSH, 1);
  const std::string sh = Code(kSH, row);
  Quote q;
  q.last = 1111;
  // A marker after the case's bytes shows whether the walk went on.
  const std::string marker = StateRecord(1001, 1, 20260107, 100000);
  // Shortens the body and lets Record write a matching head. The walk can step over such a record,
  // but its fields are incomplete for its type.
  auto cut = [](const std::string& rec, int n) {
    std::string body = rec.substr(2, rec.size() - 2 - n);
    return Record(rec[0] & 0x3F, body);
  };
  // Does the opposite of cut: the bytes stay and only the length in the head changes, so head and
  // contents disagree.
  auto lying = [](const std::string& rec, int length) {
    std::string out = rec;
    const uint16_t head = static_cast<uint16_t>((rec[0] & 0x3F) | length << 6);
    std::memcpy(out.data(), &head, 2);
    return out;
  };
  // Each record has the least length its type accepts, such as 23 bytes for an option record
  // without items. Taking away one byte is therefore enough to make it too short.
  const std::string full[] = {
      QuoteRecord(1, 1000, sh, q), QuoteRecord(4, 1000, sh, q), QuoteRecord(2, 1000, sh, q),
      QuoteRecord(3, 1000, sh, q), QuoteRecord(5, 1000, sh, q), QuoteRecord(6, 1000, sh, q),
      IndexRecord(1000, sh, Index()), StaticRecord(1000, sh, 1, 1),
      Record(12, Body().U16(1000).Text(sh, 21).b), Record(30, std::string(86, 0)),
      TimeRecord(1000, 20260108, 90000), StateRecord(1000, 0, 20260108, 90000), CommandRecord(12230),
  };
  struct Case {
    std::string name, bytes;
    bool markerApplies;
  };
  std::vector<Case> cases;
  for (const std::string& rec : full) {
    // A short record is skipped by its head, so the marker behind it has to apply.
    cases.push_back({"one byte short, type " + std::to_string(rec[0] & 0x3F),
                     cut(rec, 1) + marker, true});
    // Here the head promises one byte more than the frame holds. The marker goes first, because
    // the walk cannot continue past such a record.
    cases.push_back({"one byte beyond the frame, type " + std::to_string(rec[0] & 0x3F),
                     marker + rec.substr(0, rec.size() - 1), true});
  }
  cases.push_back({"head claims more than is left", lying(marker, 40), false});
  cases.push_back({"head claims the maximum", marker + lying(QuoteRecord(3, 1000, sh, q), 1023), true});
  cases.push_back({"one byte left", marker + "\x21", true});
  cases.push_back({"a lone head byte", "\x21", false});
  cases.push_back({"no handler for type 7", Record(7, std::string(30, '\x7F')) + marker, true});
  // An empty record still moves the walk on by its two-byte head; without that the walk would stay
  // on the same spot.
  cases.push_back({"empty record of type 0", Record(0, "") + marker, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Real(kSH, row) = REALDATA{};
    MarketTable[kSZ]->MarketState = 2;
    const int next = QuoteUpdateRing::Instance().NextIndex();
    window.seen.clear();
    // The whole size is returned even where the walk stops early, so what is left of the body
    // counts as used up.
    EXPECT_EQ(Feed(c.bytes), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(MarketTable[kSZ]->MarketState, c.markerApplies ? 1 : 2);
    EXPECT_EQ(window.seen.size(), c.markerApplies ? 1u : 0u) << "only the marker's post";
    // No ring slot taken and a last price still at 0 show that the bad record had no effect, not
    // just that it sent nothing.
    EXPECT_EQ(QuoteUpdateRing::Instance().NextIndex(), next);
    EXPECT_EQ(Val(Real(kSH, row).last), 0);
    EXPECT_EQ(MarketTable[kSH]->MarketState, 2);
  }
}

TEST_F(PushRecordsTest, LongerRecordsAreSkippedByTheirHead) {
  const int row = RowOfType(kSH, 1);
  Quote q;
  q.last = 1234;
  std::string rec = QuoteRecord(2, 1000, Code(kSH, row), q);
  // The body grows from 147 to 152 bytes and the head says so. Stepping on by the known size of a
  // type 2 quote would read the five extra bytes as records, and the marker behind them would be
  // missed.
  rec = Record(2, rec.substr(2) + std::string(5, '\x02'));
  Feed(rec + StateRecord(1001, 1, 20260107, 100000));
  EXPECT_EQ(Val(Real(kSH, row).last), 1234);
  EXPECT_EQ(MarketTable[kSZ]->MarketState, 1);
}

// ---- Commands --------------------------------------------------------------------------------

TEST_F(PushRecordsTest, NoticeForThisSessionClosesTheLink) {
  CurrentUserRights.sessionId = 0x01020304;
  struct Case {
    // The text begins after the four-byte session id and 16 zero bytes. With 128 text bytes the
    // notice block is full, and the copy gives up the last one for the closing zero, leaving 127.
    // A notice for another session returns 0 and posts nothing.
    uint32_t session;
    int textBytes;  // of 'A', from offset 20
    int result;
    size_t textLength;  // of the text the main form gets; -1 when nothing is posted
  } cases[] = {
      {0x01020304, 10, -1, 10},
      {0x01020304, 128, -1, 127},  // unterminated: the block still ends in a zero
      {0x01020304, 0, -1, 0},
      {0x05060708, 10, 0, size_t(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textBytes);
    window.seen.clear();
    const std::string body = Body().U32(c.session).Zeros(16).b + std::string(c.textBytes, 'A');
    EXPECT_EQ(Feed(body, '4'), c.result);
    const auto closed = window.Of(UM_LINK_CLOSED);
    if (c.textLength == size_t(-1)) {
      EXPECT_TRUE(closed.empty());
      continue;
    }
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].wParam, 2u);
    // The length search is bounded by the 128 bytes of the text field, so a missing terminator
    // gives 128 and fails the comparison without reading on.
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(closed[0].notice + 20), 128), c.textLength);
    EXPECT_EQ(std::memcmp(closed[0].notice, body.data(), 4), 0);
  }
  // Shorter than a session id: ignored.
  EXPECT_EQ(Feed("\x04\x03\x02", '4'), 0);
}

TEST_F(PushRecordsTest, OtherCommandsAreIgnoredAndTheReplyToASubscriptionIsWalked) {
  const std::string marker = StateRecord(1001, 1, 20260107, 100000);
  // These commands report the full size as used although no record is applied, so the return value
  // alone does not tell whether a body was walked.
  for (uint8_t command : {uint8_t{1}, uint8_t{'g'}, uint8_t{9}}) {
    EXPECT_EQ(Feed(marker, command), static_cast<int>(marker.size()));
    EXPECT_EQ(MarketTable[kSZ]->MarketState, 2);
  }
  EXPECT_EQ(Feed(marker, 'd'), static_cast<int>(marker.size()));
  EXPECT_EQ(MarketTable[kSZ]->MarketState, 1);
}

// ---- A recorded stream -----------------------------------------------------------------------

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, so the callers' checks have to catch that.
  // Binary mode keeps the bytes as they are.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fields the stream touches, one instrument a line.
std::string DumpReal(int market, int row) {
  const TMarketData& m = *MarketTable[market];
  const REALDATA& r = m.RealData[row];
  std::ostringstream out;
  // Numbers are written with the stream's default six significant digits, so 1234567.8 appears as
  // 1.23457e+06. The expected text has the same rounding, and smaller differences do not show.
  out << m.Info.shortName << " " << m.NameTable[row].code << ": pc " << r.prevClose << " ps "
      << r.prevSettle << " hlc " << r.high << " " << r.low << " " << r.last << " vol " << r.volume
      << " oi " << r.openInterest << " amt " << r.amount << " cur " << r.currentVolume << " avg "
      << r.averagePrice << " settle " << r.settle << " upd " << TickHour(r.updateTime) << ":"
      << TickMinute(r.updateTime) << ":" << TickSecond(r.updateTime) << " bid";
  for (int i = 0; i < 5; ++i) out << " " << r.bid[i].price << "x" << r.bid[i].volume;
  out << " ask";
  for (int i = 0; i < 5; ++i) out << " " << r.ask[i].price << "x" << r.ask[i].volume;
  out << " trades";
  const RECENTTRADES& trades = m.RecentTrades[row];
  for (size_t i = 0; i < std::size(trades.values); ++i) out << " " << trades.values[i];
  out << "\n";
  return out.str();
}

TEST_F(PushRecordsTest, RecordedStreamReplays) {
  // Frames as the server sent them: 10-byte head, body. The instruments are rows of the
  // generated set; their records start from zero.
  const std::string stream = ReadFile(KORLAN_TESTDATA_DIR "/push_stream.bin");
  ASSERT_FALSE(stream.empty());
  const int rows[][2] = {{kSH, 0}, {kSH, 5}, {kQH, 0}, {kQH, 1}};
  for (const auto& [m, row] : rows) {
    Real(m, row) = REALDATA{};
    std::memset(&MarketTable[m]->RecentTrades[row], 0, sizeof(RECENTTRADES));
  }
  MarketTable[kQH]->MarketTime = MarketTable[kQH]->LastServerTime = DateTimeRec(2026, 1, 7, 21, 0, 0);
  std::ostringstream flags;
  // Each round needs a complete 10-byte head; fewer bytes at the end of the file finish the loop.
  for (size_t pos = 0; pos + 10 <= stream.size();) {
    FRAMEHEAD head;
    std::memcpy(&head, stream.data() + pos, 10);
    // Without this check substr would quietly return a shorter body, and a damaged file would look
    // like a difference in behaviour.
    ASSERT_LE(pos + 10 + head.length, stream.size());
    window.seen.clear();
    Feed(stream.substr(pos + 10, head.length), head.command);
    for (const auto& msg : window.seen) {
      // For market updates lParam is a slot address, which may differ from run to run, so the
      // instrument and flags in the slot are written instead. Other messages are written with
      // their plain values.
      if (msg.wParam >> 16 == 1) {
        const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(msg.lParam);
        flags << std::hex << slot->stk.AsInt() << "/" << slot->flags << std::dec << " ";
      } else {
        flags << msg.wParam << ":" << msg.lParam << " ";
      }
    }
    // One line for each frame, empty when it sent nothing, so a difference can be traced to its
    // frame.
    flags << "\n";
    pos += 10 + head.length;
  }
  std::string got = flags.str();
  for (const auto& [m, row] : rows) got += DumpReal(m, row);
  got += "clock " + std::to_string(MarketTable[kQH]->MarketTime.hour) + ":" +
         std::to_string(MarketTable[kQH]->MarketTime.minute) + ":" +
         std::to_string(MarketTable[kQH]->MarketTime.second) + "\n";
  EXPECT_EQ(got, ReadFile(KORLAN_TESTDATA_DIR "/push_stream_expected.txt")) << got;
}

// Pushed records find their instrument through remembered rows; whatever the name tables do in
// between (codes rewritten, indexed again or not, duplicates, case variants), each record updates
// the row the code index names, or none.
TEST_F(PushRecordsTest, RememberedRowsAnswerAsTheCodeIndex) {
  // A fixed seed makes every run take the same steps, so a step number from a failure message can
  // be reached again.
  uint32_t seed = 7;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low eight bits are dropped because the lowest bits of such a generator repeat after very
    // few steps; bit 0 simply alternates.
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const int markets[] = {kSH, kQH};
  for (int step = 0; step < 3000; ++step) {
    const int m = markets[rnd(2)];
    TMarketData& market = *MarketTable[m];
    const int rows = market.InstrumentCount;
    // Of 100 steps about 15 rewrite and index one row, 3 index the whole table again, 3 rewrite a
    // row without indexing it, and the other 79 push a record and check where it went.
    const int kind = rnd(100);
    if (kind < 15) {
      // A row takes another row's code, a case variant of it or a new code, and is indexed.
      const int row = rnd(rows);
      std::string code = market.NameTable[rnd(rows)].code;
      if (rnd(3) == 0) {
        for (char& ch : code) ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
      } else if (rnd(4) == 0) {
        code = "N" + std::to_string(rnd(50));
      }
      std::snprintf(market.NameTable[row].code, sizeof market.NameTable[row].code, "%s", code.c_str());
      market.IndexRows(row, 1);
      continue;
    }
    if (kind < 18) {
      market.IndexRows(0, rows);
      continue;
    }
    if (kind < 21) {
      // A row rewritten in place and not indexed again: remembered rows must notice.
      const int row = rnd(rows);
      std::string code = rnd(2) ? std::string(market.NameTable[rnd(rows)].code) : "N" + std::to_string(rnd(50));
      if (rnd(3) == 0) {
        for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      std::snprintf(market.NameTable[row].code, sizeof market.NameTable[row].code, "%s", code.c_str());
      continue;
    }
    std::string code = rnd(10) ? std::string(market.NameTable[rnd(rows)].code) : "N" + std::to_string(rnd(50));
    if (rnd(4) == 0) {
      for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // The answer is looked up before the push and against the same tables. With duplicates or
    // stale index entries it may be null or another row than the one the code was copied from, and
    // the push has to agree.
    const STKINFO* expected = FindStkByCode(code.c_str(), &market);
    window.seen.clear();
    const bool quote = rnd(3) != 0;
    const std::string rec = quote ? QuoteRecord(2, market.Info.marketId, code, Quote())
                                  : StaticRecord(market.Info.marketId, code, 1000, 1000);
    const BYTE* body = reinterpret_cast<const BYTE*>(rec.data()) + 2;
    const int result = quote ? client->OnPushQuote(2, body) : client->OnPushStatic(body);
    SCOPED_TRACE(::testing::Message() << "step " << step << ", code " << code);
    if (!expected) {
      ASSERT_EQ(result, -2);
      continue;
    }
    ASSERT_NE(result, -2);
    const std::vector<net_testing::SeenMessage> sent = window.Of(UM_DATA_NOTIFY);
    ASSERT_FALSE(sent.empty());
    const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(sent.back().lParam);
    // The expected row number is the distance of the found entry from the start of the name table.
    ASSERT_EQ(slot->stk.AsInt(), STKPTR(m, 0, static_cast<uint16_t>(expected - market.NameTable)).AsInt());
  }
}


// Every row of the largest market pushed twice, the remembered rows growing on the way, each
// record finding its own row.
TEST_F(PushRecordsTest, EveryRowOfAMarketIsFoundAsTheRememberedRowsGrow) {
  int m = 0;
  // On equal counts the first market stays chosen.
  for (int i = 1; i < MarketCount; ++i)
    if (MarketTable[i]->InstrumentCount > MarketTable[m]->InstrumentCount) m = i;
  TMarketData& market = *MarketTable[m];
  ASSERT_GT(market.InstrumentCount, 100);  // twice beyond the table's first size
  // The first pass meets each code while the table of remembered rows is still growing; the second
  // checks that nothing was lost or mixed up by the growth.
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = 0; row < market.InstrumentCount; ++row) {
      // Codes may occur twice in a market, so the row is compared with the index's answer and not
      // with the loop counter.
      const STKINFO* expected = FindStkByCode(market.NameTable[row].code, &market);
      window.seen.clear();
      const std::string rec = StaticRecord(market.Info.marketId, market.NameTable[row].code, 1000, 1000);
      ASSERT_EQ(client->OnPushStatic(reinterpret_cast<const BYTE*>(rec.data()) + 2), 71) << row;
      const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(window.Of(UM_DATA_NOTIFY).back().lParam);
      ASSERT_EQ(Val(slot->stk.code), expected - market.NameTable) << pass << " " << row;
    }
  }
}

// Rows found by code are remembered across the records of a frame. A main window that renames
// and re-indexes rows while it handles the notices must see, record for record, what it sees
// when each record comes in a frame of its own, and the tables must end the same.
class RenamingMainWindow : public EWnd {
 public:
  // Created under HWND_MESSAGE, so it only receives messages and is never shown.
  RenamingMainWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != UM_DATA_NOTIFY) return EWnd::WindowProc(msg, wParam, lParam);
    const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(lParam);
    // Writes the contents of the slot and not its address, because the ring stands at a different
    // position in each run.
    log << std::hex << wParam << ":" << (slot ? slot->stk.AsInt() : 0) << "/"
        << (slot ? slot->flags : 0) << " ";
    // About every fourth notice renames a row. The draws depend on the number of notices so far,
    // so a single missing or extra one shifts all later renames and makes the runs differ clearly.
    if (Next(4) == 0) {
      TMarketData& m = *MarketTable[Next(2) ? kSH : kQH];
      const int row = Next(m.InstrumentCount);
      std::string code = m.NameTable[Next(m.InstrumentCount)].code;
      if (Next(3) == 0) code = "N" + std::to_string(Next(20));
      std::snprintf(m.NameTable[row].code, sizeof m.NameTable[row].code, "%s", code.c_str());
      // One rename in three is left out of the index, so the remembered rows must also cope with a
      // name that changed under them.
      if (Next(3)) m.IndexRows(row, 1);
    }
    return 0;
  }
  int Next(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  }
  // Each run creates a new window, so both start from the same seed and draw the same renames.
  uint32_t seed = 1;
  std::ostringstream log;
};

TEST_F(PushRecordsTest, FramesApplyAsTheirRecordsOneByOne) {
  const int markets[] = {kSH, kQH};
  uint32_t seed = 99;
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Frames of mixed records: known, case-changed, unknown and empty codes, unknown markets, and
  // heads that promise too little.
  std::vector<std::vector<std::string>> frames(25);
  for (auto& frame : frames) {
    const int records = 1 + rnd(60);
    for (int r = 0; r < records; ++r) {
      const int m = markets[rnd(2)];
      const TMarketData& market = *MarketTable[m];
      std::string code = market.NameTable[rnd(market.InstrumentCount)].code;
      // One record in 20 gets a new code, one an empty code, one a lower-case code and one an
      // unknown market id; the other 16 stay regular.
      const int odd = rnd(20);
      if (odd == 0) code = "N" + std::to_string(rnd(20));
      if (odd == 1) code.clear();
      if (odd == 2) {
        for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      const int id = odd == 3 ? 4321 : market.Info.marketId;
      Quote q;
      q.time = 100000 + static_cast<uint32_t>(rnd(3000));
      // Narrow ranges make successive records of a row sometimes equal and sometimes different.
      // Bid or ask can also equal the last price, which gives trades on either side.
      q.last = 990 + rnd(20);
      q.volume = 5000 + rnd(100);
      q.curVolume = static_cast<float>(rnd(30));
      q.bid[0].price = q.last - rnd(3);
      q.ask[0].price = q.last + rnd(3);
      Index x;
      x.time = q.time;
      x.last = 2990 + rnd(20);
      x.volume = 1000 + rnd(100);
      const int types[] = {1, 2, 3, 4, 5, 6};
      std::string rec;
      switch (rnd(8)) {
        case 6: rec = IndexRecord(id, code, x); break;
        case 7: rec = StaticRecord(id, code, 1000 + rnd(9), 1000); break;
        default: rec = QuoteRecord(types[rnd(6)], id, code, q); break;
      }
      // 30 bytes are too few for every type built here, the shortest being 71. The head matches
      // the cut body, so the walk goes on behind it.
      if (rnd(25) == 0) rec = Record(rec[0] & 0x3F, rec.substr(2, 30));
      frame.push_back(rec);
    }
  }

  // What the pushes and the renaming window change in each of the two markets; both runs start
  // from these copies.
  struct Saved {
    std::vector<STKINFO> names;
    std::vector<REALDATA> real;
    std::vector<RECENTTRADES> recent;
    DateTimeRec time, serverTime;
  } saved[2];
  for (int i = 0; i < 2; ++i) {
    const TMarketData& m = *MarketTable[markets[i]];
    saved[i].names.assign(m.NameTable, m.NameTable + m.InstrumentCount);
    saved[i].real.assign(m.RealData, m.RealData + m.InstrumentCount);
    saved[i].recent.assign(m.RecentTrades, m.RecentTrades + m.InstrumentCount);
    saved[i].time = m.MarketTime;
    saved[i].serverTime = m.LastServerTime;
  }
  // Restores the tables, plays all frames into a new renaming window, whole or one record at a
  // time, and returns the window's log followed by the raw tables. Equal strings thus mean equal
  // notices in equal order and the same final tables.
  auto run = [&](bool whole) {
    for (int i = 0; i < 2; ++i) {
      TMarketData& m = *MarketTable[markets[i]];
      std::copy(saved[i].names.begin(), saved[i].names.end(), m.NameTable);
      std::copy(saved[i].real.begin(), saved[i].real.end(), m.RealData);
      std::copy(saved[i].recent.begin(), saved[i].recent.end(), m.RecentTrades);
      m.MarketTime = saved[i].time;
      m.LastServerTime = saved[i].serverTime;
      // The names were just copied over the table directly, so the code index has to be rebuilt to
      // match them.
      m.IndexRows(0, m.InstrumentCount);
    }
    RenamingMainWindow renaming;
    client->SetMainWindow(renaming.hwnd);
    for (const auto& frame : frames) {
      if (whole) {
        std::string body;
        for (const std::string& rec : frame) body += rec;
        Feed(body);
      } else {
        for (const std::string& rec : frame) Feed(rec);
      }
    }
    // The renaming window ends with this call, so the client is pointed back to the fixture's
    // window first.
    client->SetMainWindow(window.hwnd);
    std::string got = renaming.log.str();
    for (const int m : markets) {
      const TMarketData& market = *MarketTable[m];
      // The raw bytes take in every field of the rows, including those that no flag or notice
      // mentions.
      got.append(reinterpret_cast<const char*>(market.RealData), market.InstrumentCount * sizeof(REALDATA));
      got.append(reinterpret_cast<const char*>(market.RecentTrades), market.InstrumentCount * sizeof(RECENTTRADES));
      got.append(reinterpret_cast<const char*>(market.NameTable), market.InstrumentCount * sizeof(STKINFO));
    }
    return got;
  };
  const std::string fast = run(true);
  const std::string simple = run(false);
  // Guards against two empty logs comparing equal: at least one static block must have reached the
  // renaming window. The log is in hex, so 0x10006 appears as these digits.
  EXPECT_NE(fast.find("10006:"), std::string::npos);
  // Compared as a truth value because the strings hold whole tables in binary, which EXPECT_EQ
  // would print on a failure.
  EXPECT_TRUE(fast == simple);
  // With rows fetched ahead in markets of any size, the same.
  korlan::testing::SetPushPrefetchRows(0);
  const std::string ahead = run(true);
  // The setting is global to the process, so it is put back before the check and does not stay in
  // force for later tests.
  korlan::testing::SetPushPrefetchRows(-1);
  EXPECT_TRUE(ahead == simple);
}

}  // namespace
