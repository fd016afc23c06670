// The reply dispatcher over the generated market set: bodies handed to HandleReply as the frame
// layer would, the files they leave and the messages the stand-in main window receives. Every
// body sits at the very end of a readable page, so reading past it faults.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/tick_trend_files.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/reply_dispatcher_test_support.h"
#include "client/net/request_queue.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

using kwin::testing::Val;

namespace {

using kwin::testing::Gbk;
using namespace market_testing;
using net_testing::Body;
using net_testing::EdgeBuffer;
using net_testing::StandInMainWindow;
using dispatch_testing::ReplyDispatcherTest;


template <class T>
T At(const std::string& bytes, size_t offset) {
  T v{};
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}



// ---- Trends ----------------------------------------------------------------------------------

std::string WireTrend(int price) {
  return Body().I32(price).I32(4).F64(1000.5).F64(2000.25).I32(24).I32(28).I32(32).F32(36.5f)
      .I32(40).b;
}

TEST_F(ReplyDispatcherTest, TwoPartTrendRewritesTheHeadAndTheOpenMinuteThenAppends) {
  TRENDHEAD old{};
  old.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
  std::string file(reinterpret_cast<const char*>(&old), sizeof old);
  for (int price : {1, 2, 3}) {
    TRENDREC rec{};
    rec.price = price;
    file.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  ASSERT_TRUE(tree.WriteFile(ShFile("trend/" + code + ".tr4"), file));

  const std::string dayValues = Body().I32(500).I32(600).I32(700).F32(1.5f).F32(2.5f).I32(9).b;
  Body first;
  first.I16(1000).Text(code, 23).U8(0).Raw(dayValues).Raw(WireTrend(10)).Raw(WireTrend(11));
  Body second;
  second.I16(1000).Text(code, 23).U8(0).Raw(WireTrend(12));
  EXPECT_EQ(Feed(10, first.b, 0, 2), 0);
  EXPECT_EQ(Feed(10, second.b, 1, 2), 0);

  const std::string got = tree.ReadFile(ShFile("trend/" + code + ".tr4"));
  ASSERT_EQ(got.size(), sizeof(TRENDHEAD) + 5 * sizeof(TRENDREC));
  const TRENDHEAD head = At<TRENDHEAD>(got, 0);
  EXPECT_EQ(head.date, sh->MarketTime);
  EXPECT_EQ(Val(head.prevClose), 500);
  EXPECT_EQ(Val(head.priceSamples), 9);
  std::vector<int> prices;
  for (int i = 0; i < 5; ++i) prices.push_back(At<TRENDREC>(got, 49 + i * 56).price);
  EXPECT_EQ(prices, (std::vector<int>{1, 2, 10, 11, 12}));
  EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0xA0000 + 50, 0xA0000 + 100}));
  EXPECT_EQ(window.Of(UM_MARKET_EVENT)[0].lParam, Handle());
}

TEST_F(ReplyDispatcherTest, TrendRecordsConvertByLayout) {
  const std::string normal = WireTrend(101);
  const std::string index = Body().I32(201).I32(204).F64(3000.5).F64(4000.25).I16(224).I16(226)
      .I32(228).I32(232).I32(236).I32(240).b;
  struct Field {
    const char* name;
    double (*get)(const TRENDREC&);
    double normal;
    double index;
  } fields[] = {
      {"price", [](const TRENDREC& r) { return double(r.price); }, 101, 201},
      {"volume", [](const TRENDREC& r) { return r.volume; }, 1000.5, 3000.5},
      {"open interest", [](const TRENDREC& r) { return double(r.openInterest); }, 4, 0},
      {"amount", [](const TRENDREC& r) { return r.amount; }, 2000.25, 4000.25},
      {"open", [](const TRENDREC& r) { return double(r.open); }, 24, 228},
      {"high", [](const TRENDREC& r) { return double(r.high); }, 28, 232},
      {"low", [](const TRENDREC& r) { return double(r.low); }, 32, 236},
      {"minute volume", [](const TRENDREC& r) { return double(r.volumeDelta); }, 964, 0},
      {"server volume", [](const TRENDREC& r) { return double(r.serverVolume); }, 36.5, 0},
      {"counter 1", [](const TRENDREC& r) { return double(r.counter1); }, 0, 224},
      {"counter 2", [](const TRENDREC& r) { return double(r.counter2); }, 0, 226},
      {"counter 3", [](const TRENDREC& r) { return double(r.counter3); }, 0, 204},
      {"average", [](const TRENDREC& r) { return double(r.averagePrice); }, 40, 0},
  };
  for (int layout : {0, 2}) {
    std::filesystem::remove(tree.Path(ShFile("trend/" + code + ".tr4")));
    Body b;
    b.I16(1000).Text(code, 23).U8(layout).Zeros(24).Raw(layout == 2 ? index : normal);
    ASSERT_EQ(Feed(10, b.b), 0);
    const TRENDREC rec = At<TRENDREC>(tree.ReadFile(ShFile("trend/" + code + ".tr4")), 49);
    for (const Field& f : fields) {
      EXPECT_EQ(f.get(rec), layout == 2 ? f.index : f.normal) << f.name << ", layout " << layout;
    }
  }
}

// ---- History trends --------------------------------------------------------------------------

std::string WireHistNormal(int price, double volume) {
  return Body().I32(price).I32(4).I32(8).F64(volume).I32(20).I32(24).F64(28.5).b;
}
std::string WireHistIndex(int price, double volume) {
  return Body().I32(price).I32(4).F64(volume).I32(16).I32(20).I16(24).I16(26).b;
}

TEST_F(ReplyDispatcherTest, HistoryTrendRecordsConvertByLayout) {
  struct Field {
    const char* name;
    double (*get)(const HTRENDREC&);
    double normal;
    double index;
  } fields[] = {
      {"price", [](const HTRENDREC& r) { return double(r.price); }, 7, 7},
      {"4", [](const HTRENDREC& r) { return double(r.level4); }, 4, 0},
      {"8", [](const HTRENDREC& r) { return double(r.level8); }, 8, 0},
      {"volume", [](const HTRENDREC& r) { return r.volume; }, 100.5, 100.5},
      {"20", [](const HTRENDREC& r) { return double(r.flow20); }, 20, 16},
      {"24", [](const HTRENDREC& r) { return double(r.flow24); }, 24, 20},
      {"28", [](const HTRENDREC& r) { return double(r.indexLevel); }, 0, 4},
      {"32", [](const HTRENDREC& r) { return double(r.count1); }, 0, 24},
      {"34", [](const HTRENDREC& r) { return double(r.count2); }, 0, 26},
      {"minute volume", [](const HTRENDREC& r) { return r.minuteVolume; }, 72, 0},
      {"44", [](const HTRENDREC& r) { return r.flow44; }, 28.5, 0},
  };
  const DateTimeRec day(2026, 1, 5);
  std::string path;
  ASSERT_TRUE(MakeHistTrendDayPath(*sh, 0, day, path));
  for (int layout : {0, 2}) {
    Body b;
    b.I16(1000).Text(code, 21).Put(day.ToPacked()).U8(layout).Zeros(20);
    b.Raw(layout == 2 ? WireHistIndex(7, 100.5) : WireHistNormal(7, 100.5));
    // The first of two parts: the day file is not merged yet.
    ASSERT_EQ(Feed(31, b.b, 0, 2), 0);
    const std::string got = tree.ReadFile(TreeRel(path));
    ASSERT_EQ(got.size(), sizeof(TRENDHEAD) + sizeof(HTRENDREC));
    EXPECT_EQ(At<TRENDHEAD>(got, 0).date, day);
    const HTRENDREC rec = At<HTRENDREC>(got, 49);
    for (const Field& f : fields) {
      EXPECT_EQ(f.get(rec), layout == 2 ? f.index : f.normal) << f.name << ", layout " << layout;
    }
  }
}

TEST_F(ReplyDispatcherTest, IndexLayoutHistoryTrendRepeatsTheMinuteBeforeAPriceOfZero) {
  const DateTimeRec day(2026, 1, 5);
  auto part = [&](std::initializer_list<std::string> records, bool first) {
    Body b;
    b.I16(1000).Text(code, 21).Put(day.ToPacked()).U8(2);
    if (first) b.I32(3300).I32(3310).Zeros(12);
    for (const std::string& r : records) b.Raw(r);
    return b.b;
  };
  ASSERT_EQ(Feed(31, part({WireHistIndex(3301, 10), WireHistIndex(0, 12),
                           WireHistIndex(3303, 0.5), WireHistIndex(3304, 14)},
                          true),
                 0, 2),
            0);
  std::string path;
  ASSERT_TRUE(MakeHistTrendDayPath(*sh, 0, day, path));
  const std::string received = tree.ReadFile(TreeRel(path));
  ASSERT_EQ(received.size(), sizeof(TRENDHEAD) + 4 * sizeof(HTRENDREC));
  std::vector<int> prices;
  std::vector<double> volumes;
  for (int i = 0; i < 4; ++i) {
    prices.push_back(Val(At<HTRENDREC>(received, 49 + i * 52).price));
    volumes.push_back(Val(At<HTRENDREC>(received, 49 + i * 52).volume));
  }
  EXPECT_EQ(prices, (std::vector<int>{3301, 3301, 3301, 3304}));
  EXPECT_EQ(volumes, (std::vector<double>{10, 10, 10, 14}));

  // The last part merges the day into the multi-day store and drops the day file.
  ASSERT_EQ(Feed(31, part({WireHistIndex(3305, 15)}, false), 1, 2), 0);
  EXPECT_FALSE(tree.Exists(TreeRel(path)));
  int count = 0;
  int32_t ref = 0;
  std::vector<HTRENDREC> stored(2000);
  count = static_cast<int>(stored.size());
  EXPECT_EQ(ReadHistTrendDay(*sh, 0, day, stored.data(), &count, &ref, nullptr), 1);
  EXPECT_EQ(Val(stored[4].price), 3305);
  const auto sent = window.Of(UM_MARKET_EVENT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].wParam, 0x1F0000u);
  EXPECT_EQ(sent[0].event.handle, Handle());
  EXPECT_EQ(sent[0].event.day, day.ToPacked());
}

// ---- Ticks -----------------------------------------------------------------------------------

std::string Tick(int second, int price, double volume) {
  TICKREC t{MakeTickTime(1, 7, 10, 0, second), 1, price, volume, 0};
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

TEST_F(ReplyDispatcherTest, TickReplyBelowTheDayTotalAsksForTheRest) {
  struct Case {
    int total;
    double realVolume;  // before the reply
    WPARAM progress;
    bool requested;
    double volumeAfter;
  } cases[] = {
      {10, 0, 30, true, 30},      // 3 of 10 stored: the same requester asks from tick 3
      {3, 0, 100, false, 30},     // the day is complete
      {0, 0, 100, false, 30},     // a total of 0 counts as complete
      {10, 99, 30, true, 99},     // a real-time record already ahead keeps its volume
  };
  const std::string path = ShFile("tick/" + code + ".tk1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    ClearRequestQueue();
    window.seen.clear();
    std::filesystem::remove(tree.Path(path));
    sh->RealData[0].volume = c.realVolume;
    sh->RealData[0].last = 1;
    // The request being answered, in flight for requester 7.
    RequestItem asked{};
    asked.kind = kReqTicks;
    asked.market = kSH;
    std::snprintf(asked.code, sizeof asked.code, "%s", code.c_str());
    asked.requester = 7;
    SetNormalClnt(nullptr);
    QueueRequest(asked);
    SetNormalClnt(client.get());
    Body b;
    b.I16(1000).Text(code, 27).I32(c.total);
    b.Raw(Tick(1, 501, 10)).Raw(Tick(2, 502, 20)).Raw(Tick(3, 503, 30));
    ASSERT_EQ(Feed(20, b.b), 0);

    const std::string file = tree.ReadFile(path);
    ASSERT_EQ(file.size(), 28u + 3 * 21);
    EXPECT_EQ(At<TICKFILEHEAD>(file, 0).begun, sh->MarketTime);
    EXPECT_EQ(Val(At<TICKFILEHEAD>(file, 0).totalTicks), c.total);
    EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x140000 + c.progress}));
    EXPECT_EQ(Val(sh->RealData[0].volume), c.volumeAfter);
    EXPECT_EQ(Val(sh->RealData[0].last), c.volumeAfter == 30 ? 503 : 1);

    const RequestQueue& q = GetRequestQueue();
    std::vector<std::pair<intptr_t, int>> tickRequests;  // requester, first tick
    for (BYTE i = q.inFlight; i != q.end; ++i) {
      if (q.items[i].kind == kReqTicks && q.items[i].code == code) {
        tickRequests.emplace_back(q.items[i].requester, q.items[i].valueA);
      }
    }
    using Requests = std::vector<std::pair<intptr_t, int>>;
    EXPECT_EQ(tickRequests, (c.requested ? Requests{{7, 3}} : Requests{}));
  }
}

// ---- Bars ------------------------------------------------------------------------------------

TEST_F(ReplyDispatcherTest, EveryBarFrameIsAnnouncedAndA500BarRequestOnceMore) {
  struct Case {
    uint32_t asked;
    std::vector<WPARAM> events;
  } cases[] = {
      {500, {0xC0000 + 50 * 256 + 8, 0xC0000 + 100 * 256 + 8, 0xCFF00 + 8}},
      {200, {0xC0000 + 50 * 256 + 8, 0xC0000 + 100 * 256 + 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    window.seen.clear();
    Body b;
    b.U8(8).I16(1000).Text(code, 21).Put(c.asked);
    ASSERT_EQ(Feed(12, b.b, 0, 2), 0);
    ASSERT_EQ(Feed(12, b.b, 1, 2), 0);
    EXPECT_EQ(window.WParams(UM_MARKET_EVENT), c.events);
  }
}

TEST_F(ReplyDispatcherTest, WeightPartsAppendAndTheLastStampsTheFile) {
  const std::string rel = ShFile("weight/" + code + ".wgt");
  ASSERT_TRUE(tree.WriteFile(rel, "old"));
  Body head;
  head.I16(1000).I32(0).Text(code, 21);
  ASSERT_EQ(Feed(18, head.b + "part1", 0, 2), 0);
  EXPECT_TRUE(window.seen.empty());
  ASSERT_EQ(Feed(18, head.b + "part2", 1, 2), 0);
  EXPECT_EQ(tree.ReadFile(rel), "oldpart1part2");
  EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x120000}));
  struct stat st;
  ASSERT_EQ(stat(tree.Path(rel).c_str(), &st), 0);
  struct tm utc = {};
  utc.tm_year = 2026 - 1900;
  utc.tm_mday = 7;
  utc.tm_hour = 2;
  EXPECT_EQ(st.st_mtime, timegm(&utc));  // SystemNow of the fixture
}

// ---- Messages --------------------------------------------------------------------------------

std::string Messages(int type, const std::vector<uint32_t>& ids) {
  Body b;
  b.I16(type).Zeros(6).Put(static_cast<uint32_t>(ids.size()));
  for (uint32_t id : ids) b.Put(id).Text("notice " + std::to_string(id), 230);
  return b.b;
}

TEST_F(ReplyDispatcherTest, MessageRepliesKeepOnlyNewerRealTimeMessages) {
  const std::string stored = Messages(2, {5, 9}).substr(12);
  struct Case {
    const char* name;
    int type;
    std::vector<uint32_t> ids;
    const char* file;
    std::vector<uint32_t> fileIds;  // empty: the file is left as it was
  } cases[] = {
      {"all older", 2, {3, 9}, "RTMSG.TMP", {}},
      {"one newer", 3, {8, 10}, "RTMSG.TMP", {10}},
      {"system", 1, {1, 2}, "SYSMSG.TMP", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.seen.clear();
    ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", stored));
    std::filesystem::remove(tree.Path("korlan/bin/SYSMSG.TMP"));
    ASSERT_EQ(Feed(120, Messages(c.type, c.ids)), 0);
    const std::string file = tree.ReadFile(std::string("korlan/bin/") + c.file);
    if (c.fileIds.empty()) {
      EXPECT_EQ(file, stored);
      EXPECT_TRUE(window.seen.empty());
      continue;
    }
    std::vector<uint32_t> ids;
    for (size_t at = 0; at + 234 <= file.size(); at += 234) ids.push_back(At<uint32_t>(file, at));
    EXPECT_EQ(ids, c.fileIds);
    EXPECT_EQ(file.size() % 234, 0u);
    EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x780000u + c.type}));
  }
}

TEST_F(ReplyDispatcherTest, ServerTextsReachTheMainWindow) {
  struct Case {
    uint8_t command;
    std::string body;
    const char* text;  // null: nothing shown
  } cases[] = {
      {2, Body().Zeros(2).U8(20).Raw("服务器忙").U8(0).b, "服务器忙"},
      {2, Body().Zeros(2).U8(19).Raw("ignored").U8(0).b, nullptr},
      // Unterminated text ends with the body.
      {2, Body().Zeros(2).U8(99).Raw("abc").b, "abc"},
      {30, Body().U8(0).b, "用户密码修改成功，下次登录时请使用新密码。  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    window.seen.clear();
    std::strcpy(client->errorText, "before");
    ASSERT_EQ(Feed(c.command, c.body), 0);
    EXPECT_EQ(Gbk(client->errorText), Gbk(c.text ? c.text : "before"));
    EXPECT_EQ(window.Of(UM_SERVER_MESSAGE).size(), c.text ? 1u : 0u);
  }
}

// ---- Name tables -----------------------------------------------------------------------------

std::string NameTablePart(const TMarketData& m, int start, int count, int total) {
  NTBLHEAD head{20260201u, 7, m.MarketId, static_cast<uint16_t>(start),
                static_cast<uint16_t>(count), static_cast<uint16_t>(total)};
  Body b;
  b.Put(head);
  for (int i = start; i < start + count; ++i) {
    STKINFO s{};
    s.typeIndex = 1;
    std::snprintf(s.code, sizeof s.code, "N%05d   ", i);
    std::snprintf(s.name, sizeof s.name, "名称%d  ", i);
    s.priceDivisor = 100;
    b.b.append(reinterpret_cast<const char*>(&s), kServerStkInfoSize);
  }
  return b.b;
}

TEST_F(ReplyDispatcherTest, IncompleteNameTableAsksForTheRestAndKeepsItsParts) {
  // The foreign market: neither bond types nor exchange codes follow its name table.
  TMarketData* wp = MarketTable[kWP];
  const int before = wp->InstrumentCount;
  const std::string temp = "korlan/data/WP/codetemp.qx";
  std::filesystem::remove(tree.Path(temp));
  ASSERT_EQ(Feed(51, NameTablePart(*wp, 0, 2, 5)), 0);
  auto callbacks = window.Of(UM_CLIENT_CALLBACK);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].wParam, WPARAM{kWP} * 65536 + 1);
  EXPECT_EQ(Val(callbacks[0].head.startIndex), 0);
  EXPECT_EQ(Val(callbacks[0].head.partCount), 2);
  EXPECT_EQ(Val(callbacks[0].head.totalCount), 5);
  EXPECT_EQ(wp->InstrumentCount, before);
  EXPECT_EQ(tree.ReadFile(temp).size(), 2u * 55);
  // The stand-in asked for the rest from start + count.
  const RequestQueue& q = GetRequestQueue();
  bool asked = false;
  for (BYTE i = q.inFlight; i != q.end; ++i) {
    asked |= q.items[i].kind == kReqNameTable && q.items[i].market == kWP &&
             q.items[i].valueE == 2;
  }
  EXPECT_TRUE(asked);

  // A leftover record behind the first part does not shift the next one.
  ASSERT_TRUE(tree.WriteFile(temp, tree.ReadFile(temp) + std::string(55, '\xEE')));
  window.seen.clear();
  ASSERT_EQ(Feed(51, NameTablePart(*wp, 2, 3, 5)), 0);
  EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x330000}));
  EXPECT_EQ(window.Of(UM_MARKET_EVENT)[0].lParam, kWP);
  ASSERT_EQ(wp->InstrumentCount, 5);
  for (int row = 0; row < 5; ++row) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "N%05d", row);
    EXPECT_EQ(Gbk(wp->NameTable[row].code), Gbk(expected));
    EXPECT_EQ(Val(wp->NameTable[row].codeIndex), row);
    EXPECT_EQ(wp->NameTable[row].market, kWP);
  }
  EXPECT_EQ(FindStkInMarket("N00004", kWP), &wp->NameTable[4]);
  EXPECT_FALSE(tree.Exists(temp));
  EXPECT_EQ(tree.ReadFile("korlan/data/WP/nametbl.qx").size(), 5u * 55);
}

TEST_F(ReplyDispatcherTest, CompleteNameTableAsksForWhatTheMarketStillNeeds) {
  struct Case {
    int market;
    WPARAM callback;  // 0: the market is complete
  } cases[] = {
      {kSH, 3},  // bond types: bond values next
      {kQH, 2},  // exchange codes next
      {kSZ, 3},
      {kWP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.market);
    window.seen.clear();
    ASSERT_EQ(Feed(51, NameTablePart(*MarketTable[c.market], 0, 3, 3)), 0);
    if (c.callback) {
      EXPECT_EQ(window.WParams(UM_CLIENT_CALLBACK),
                (std::vector<WPARAM>{WPARAM(c.market) * 65536 + c.callback}));
      EXPECT_TRUE(window.Of(UM_MARKET_EVENT).empty());
    } else {
      EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x330000}));
    }
    EXPECT_EQ(MarketTable[c.market]->InstrumentCount, 3);
  }
}

// ---- Bonds -----------------------------------------------------------------------------------

std::string BondRecord(int marketId, const char* code, uint8_t fill) {
  return Body().I16(marketId).Text(code, 21).Raw(std::string(94, static_cast<char>(fill))).b;
}

TEST_F(ReplyDispatcherTest, BondInformationChangesBondsInfoOnly) {
  const std::string a = BondRecord(1000, "019610", 1);
  const std::string b = BondRecord(1000, "019613", 2);
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/BondsInfo.dat", a + b));
  const std::string values = tree.ReadFile("korlan/cfg/BondValue.dat");
  const std::string bondsInMemory(reinterpret_cast<const char*>(sh->Bonds),
                                  sizeof(BONDREC) * sh->Capacity);
  const std::string b2 = BondRecord(1000, "019613", 7);
  const std::string c = BondRecord(1001, "019613", 8);  // same code, other market
  ASSERT_EQ(Feed(121, Body().Zeros(28).Raw(b2).Raw(c).b), 0);
  EXPECT_EQ(tree.ReadFile("korlan/cfg/BondsInfo.dat"), a + b2 + c);
  EXPECT_EQ(tree.ReadFile("korlan/cfg/BondValue.dat"), values);
  EXPECT_EQ(std::memcmp(bondsInMemory.data(), sh->Bonds, bondsInMemory.size()), 0);
  EXPECT_EQ(window.WParams(UM_MARKET_EVENT), (std::vector<WPARAM>{0x790000}));
}

// The writers that rewrite a whole file (messages, bonds) replace it whole or leave it: a
// failing, short or full-disk write, or a failed rename, keeps the old file.
TEST_F(ReplyDispatcherTest, RewrittenFilesStayWholeUnderWriteFaults) {
  using kwin::testing::FileFaults;
  FileFaults failFirst, shortWrite, fullDisk, noRename;
  failFirst.failWrite = 1;
  shortWrite.diskFullAfter = 5;
  fullDisk.diskFullAfter = 0;
  noRename.failRename = 1;
  const std::string bonds = BondRecord(1000, "019610", 1) + BondRecord(1000, "019613", 2);
  const struct {
    const char* name;
    const char* file;
    std::string old;
    uint8_t command;
    std::string body;
  } writers[] = {
      {"system messages", "korlan/bin/SYSMSG.TMP", Messages(1, {1}).substr(12), 120,
       Messages(1, {2, 3})},
      {"real-time messages", "korlan/bin/RTMSG.TMP", Messages(2, {5}).substr(12), 120,
       Messages(2, {6, 7})},
      {"bond information", "korlan/cfg/BondsInfo.dat", bonds, 121,
       Body().Zeros(28).Raw(BondRecord(1000, "019613", 7)).Raw(BondRecord(1001, "1", 8)).b},
  };
  for (const auto& w : writers) {
    for (const FileFaults& f : {failFirst, shortWrite, fullDisk, noRename}) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(f.failWrite) + "/" +
                   std::to_string(f.diskFullAfter) + "/" + std::to_string(f.failRename));
      ASSERT_TRUE(tree.WriteFile(w.file, w.old));
      {
        kwin::testing::FileFaultScope scope(f);
        Feed(w.command, w.body);
      }
      EXPECT_EQ(tree.ReadFile(w.file), w.old);
    }
    Feed(w.command, w.body);
    EXPECT_NE(tree.ReadFile(w.file), w.old) << w.name << ": the reply rewrites the file";
  }
}

// ---- Protocol errors and truncated bodies ----------------------------------------------------

TEST_F(ReplyDispatcherTest, UnlistedCommandsAndOurOwnNoticeCloseTheLink) {
  const std::string notice = Body().Put(uint32_t{4242}).Zeros(16).Raw(std::string(128, 'x')).b;
  const std::string otherSession = Body().Put(uint32_t{4243}).Zeros(144).b;
  struct Case {
    const char* name;
    uint8_t command;
    std::string body;
    int result;
    int closedNotices;
  } cases[] = {
      {"command 61 in asynchronous mode", 61, std::string(8, '\0'), -1, 0},
      {"market information", 60, std::string(8, '\0'), -1, 0},
      {"notice for this session", 52, notice, -1, 1},
      {"notice for another session", 52, otherSession, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.seen.clear();
    EXPECT_EQ(Feed(c.command, c.body), c.result);
    const auto closed = window.Of(UM_LINK_CLOSED);
    ASSERT_EQ(static_cast<int>(closed.size()), c.closedNotices);
    if (c.closedNotices) {
      EXPECT_EQ(closed[0].wParam, 2u);
      EXPECT_EQ(At<uint32_t>(std::string(reinterpret_cast<const char*>(closed[0].notice), 148), 0),
                4242u);
      // The text is cut to its field and terminated.
      EXPECT_EQ(closed[0].notice[146], 'x');
      EXPECT_EQ(closed[0].notice[147], 0);
    }
  }
}

TEST_F(ReplyDispatcherTest, AnUnknownMarketIdTouchesNoMarketWhenAll256AreLoaded) {
  // The market lookup answers 255 for an unknown id, which is a real index with 256 markets.
  const int savedCount = MarketCount;
  TMarketData* const savedLast = MarketTable[255];
  MarketCount = 256;
  MarketTable[255] = sh;
  const std::string path = ShFile("trend/" + code + ".tr4");
  const bool existed = tree.Exists(path);
  Body trend;
  trend.I16(4321).Text(code, 23).U8(0).Zeros(24).Raw(WireTrend(10));
  const int result = Feed(10, trend.b);
  MarketTable[255] = savedLast;
  MarketCount = savedCount;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(window.seen.empty());
  EXPECT_EQ(tree.Exists(path), existed);
}

TEST_F(ReplyDispatcherTest, TruncatedBodiesAreDroppedWithoutReadingPastThem) {
  struct Case {
    const char* name;
    uint8_t command;
    int part;  // of two
    std::string body;  // exactly long enough; the test cuts its last byte
  } cases[] = {
      {"error", 2, 0, Body().Zeros(2).U8(20).b},
      {"trend, first part", 10, 0, Body().I16(1000).Text(code, 23).U8(0).Zeros(24).b},
      {"trend, later part", 10, 1, Body().I16(1000).Text(code, 23).U8(0).b},
      {"recent ticks", 11, 1, Body().I16(1000).Text(code, 25).b},
      {"bars", 12, 1, Body().U8(8).I16(1000).Text(code, 21).I32(500).b},
      {"weights", 18, 1, Body().I16(1000).I32(0).Text(code, 21).b},
      {"ticks", 20, 1, Body().I16(1000).Text(code, 27).I32(5).b},
      {"history trend, first part", 31, 0,
       Body().I16(1000).Text(code, 21).I32(0).U8(0).Zeros(20).b},
      {"history trend, later part", 31, 1, Body().I16(1000).Text(code, 21).I32(0).U8(0).b},
      {"exchange codes", 34, 1, Body().I16(2100).Zeros(4).b},
      {"name-table head", 51, 1, NameTablePart(*sh, 0, 0, 0)},
      {"name-table records", 51, 1, NameTablePart(*sh, 0, 2, 2)},
      {"notice", 52, 1, Body().Put(uint32_t{4242}).b},
      {"messages", 120, 1, Body().I16(1).Zeros(10).b},
      {"bond information", 121, 1, Body().Zeros(28).b},
      {"bond values", 123, 1, Body().U8(0).I16(1000).Zeros(21).b},
  };
  auto snapshot = [this] {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path())) {
      if (e.is_regular_file()) files[e.path().string()] = e.file_size();
    }
    return files;
  };
  const auto files = snapshot();
  const int count = sh->InstrumentCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.seen.clear();
    EXPECT_EQ(Feed(c.command, c.body.substr(0, c.body.size() - 1), c.part, 2), 0);
    EXPECT_TRUE(window.seen.empty());
    EXPECT_EQ(snapshot(), files);
  }
  EXPECT_EQ(sh->InstrumentCount, count);
}

}  // namespace
