// The request link end to end: the terminal's request client against the simulator on a free
// loopback port, serving a generated folder. Login and rights, redirects and refusals, the
// start-up downloads into a fresh installation, the request queue in asynchronous mode, and
// each reply kind written into the local files and announced to a stand-in main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_update_ring.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
#include "client/net/sim_test_support.h"
#include "client/net/user_rights.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;
using quote_sim::QuoteSimOptions;

enum : int { kSH = 0, kSZ = 1, kQH = 2 };
constexpr int64_t kClockUtc = net_testing::kSimClockUtc;

uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool Exists(const std::string& path) { return std::filesystem::exists(path); }
int Handle(int market, int row) { return STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(row)).AsInt(); }

class QuoteLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp("[Parameter]\r\nEnableWebMsg=1\r\nEnableUpdate=0\r\n", false));
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini", "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n"));
  }
  void TearDown() override {
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    sim_.Stop();
    env_.TearDown();
  }

  // Ends one login against the simulator so that the next case starts afresh: clients, market
  // set and simulator gone, the downloaded files removed.
  void EndRunNow() {
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    DestroyMarketTables();
    ClearRequestQueue();
    sim_.Stop();
    main_->seen.clear();
    std::error_code ec;
    for (const char* folder : {"cfg", "data"}) {
      std::filesystem::remove_all(Local(folder), ec);
      std::filesystem::create_directories(Local(folder), ec);
    }
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\nEnableWebMsg=1\r\nEnableUpdate=0\r\n"));
  }

  std::string Server(const std::string& rel) const { return tree_.Path("server/" + rel); }
  std::string Local(const std::string& rel) const { return tree_.Path("korlan/" + rel); }

  void StartSim(QuoteSimOptions opt = {}) {
    opt.dataRoot = tree_.Path("server");
    if (opt.clockUtc == 0) opt.clockUtc = kClockUtc;
    std::string error;
    ASSERT_TRUE(sim_.Start(opt, &error)) << error;
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini",
                                "[Server]\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(sim_.port()) + "\r\n"));
  }
  // A fresh client as the process-wide one, logged in; the login's result.
  int Login() {
    SetNormalClnt(nullptr);
    client_ = std::make_unique<TNormalClnt>();
    client_->SetMainWindow(main_->hwnd);
    SetNormalClnt(client_.get());
    return client_->ConnectAndLogin(nullptr);
  }
  // The login routine of the first login: login, start-up downloads, the market set through the
  // client, then the asynchronous link.
  void Connect() {
    ASSERT_EQ(Login(), kLoginOk) << client_->errorText;
    ASSERT_NO_FATAL_FAILURE(net_testing::FinishFirstLogin(*client_, markets_));
  }

  // Serves the GUI thread's events (sockets included) until done() or 10 seconds passed.
  bool PumpUntil(const std::function<bool()>& done) {
    SetTimer(main_->hwnd, 1, 20, nullptr);
    const DWORD start = GetTickCount();
    MSG msg;
    while (!done() && GetTickCount() - start < 10000 && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    KillTimer(main_->hwnd, 1);
    main_->Pump();  // what the last frames posted
    return done();
  }
  bool PumpUntilIdle() {
    return PumpUntil([] { return GetRequestQueue().count == 0; });
  }
  std::vector<WPARAM> Events(int command) const {
    std::vector<WPARAM> out;
    for (WPARAM w : main_->WParams(UM_MARKET_EVENT))
      if (static_cast<int>(HIWORD(w)) == command) out.push_back(w);
    return out;
  }
  std::string Code(int market, int row) const { return MarketTable[market]->NameTable[row].code; }

  net_testing::SimInstallation env_;
  kwin::testing::TempTree& tree_ = env_.tree;
  quote_sim::QuoteSim sim_;
  std::unique_ptr<TNormalClnt> client_;
  std::unique_ptr<TDataIO> markets_;
  std::unique_ptr<net_testing::StandInMainWindow>& main_ = env_.main;
};

TEST_F(QuoteLinkTest, LoginGrantsTheServersRights) {
  QuoteSimOptions opt;
  opt.marketRights = {{1000, 0x80000000u | 0x20000000u}, {2100, 0xFFFFFFFFu}};
  opt.rightsMask = {0x80, 0x40};
  opt.sessionId = 0x1234;
  StartSim(opt);
  Connect();
  EXPECT_EQ(CurrentUserRights.sessionId, 0x1234u);
  struct MarketCase {
    int market, type;
    bool granted;
  } marketCases[] = {
      {kSH, 0, true}, {kSH, 1, false}, {kSH, 2, true}, {kSZ, 0, false}, {kQH, 31, true}, {kQH, 32, false},
  };
  for (const auto& c : marketCases) EXPECT_EQ(HasMarketRight(c.market, c.type), c.granted) << c.market << " " << c.type;
  struct RightCase {
    int n;
    bool granted;
  } rightCases[] = {{0, false}, {1, true}, {2, false}, {9, false}, {10, true}, {129, false}};
  for (const auto& c : rightCases) EXPECT_EQ(HasRight(c.n), c.granted) << c.n;
  // Without a right nothing is asked for.
  client_->RequestTrend(kSZ, 0, 1);
  EXPECT_EQ(GetRequestQueue().count, 0);
}

TEST_F(QuoteLinkTest, RedirectsAndRefusals) {
  struct Case {
    const char* name;
    int redirects;
    bool refuse;
    int result, logins;
  } cases[] = {
      {"three redirects then accepted", 3, false, kLoginOk, 4},
      {"a fourth redirect fails", 4, false, kLoginFailed, 4},
      {"refused", 0, true, kLoginRefused, 1},
  };
  for (const auto& c : cases) {
    QuoteSimOptions opt;
    opt.redirects = c.redirects;
    opt.refuseLogin = c.refuse;
    StartSim(opt);
    EXPECT_EQ(Login(), c.result) << c.name;
    EXPECT_EQ(sim_.loginCount(), c.logins) << c.name;
    if (c.refuse) {
      EXPECT_STREQ(client_->errorText, opt.refuseText.c_str()) << c.name;
    }
    SetNormalClnt(nullptr);
    client_.reset();
    sim_.Stop();
  }
}

// A fresh installation gets the server's market information, configuration files, blocks,
// bonds and name tables.
TEST_F(QuoteLinkTest, StartUpDownloadsFillAFreshInstallation) {
  StartSim();
  Connect();
  EXPECT_EQ(ReadFile(Local("cfg/mkinfo.cfg")), ReadFile(Server("cfg/mkinfo.cfg")));
  for (const char* name : {"daylight.ini", "holiday.ini", "exwkday.ini", "hs300w.ini", "usrmkt.dat", "FridayEx.ini",
                           "BondsInfo.dat", "BondValue.dat", "Block/BlockType.idx"})
    EXPECT_EQ(ReadFile(Local("cfg/") + name), ReadFile(Server("cfg/") + name)) << name;
  // Block indexes carry their type id in front; member files the members the server holds.
  for (int type : {1, 2}) {
    Bytes want = ReadFile(Server("cfg/Block/Block" + std::to_string(type) + ".idx"));
    want[0] = static_cast<char>(type);
    EXPECT_EQ(ReadFile(Local("cfg/Block/Block" + std::to_string(type) + ".idx")), want) << type;
  }
  for (const char* number : {"101", "102", "201"}) {
    const Bytes got = ReadFile(Local("cfg/Block/") + number + ".dat");
    const Bytes want = ReadFile(Server("cfg/Block/") + number + ".dat");
    ASSERT_GE(got.size(), 7u) << number;
    EXPECT_EQ(got.substr(5), want.substr(5)) << number;
  }
  EXPECT_EQ(ReadFile(Local("cfg/Block/103.dat")).size(), 7u);
  for (const char* market : {"SH", "SZ", "QH", "WP"}) {
    const std::string folder = std::string("data/") + market + "/";
    EXPECT_EQ(ReadFile(Local(folder + "nametbl.qx")), ReadFile(Server(folder + "nametbl.qx"))) << market;
    // The head of the last part: the server's stamps, market id and total.
    const Bytes head = ReadFile(Local(folder + "ntblhead.qx")), want = ReadFile(Server(folder + "ntblhead.qx"));
    ASSERT_EQ(head.size(), 14u) << market;
    EXPECT_EQ(head.substr(0, 8), want.substr(0, 8)) << market;
    EXPECT_EQ(head.substr(12), want.substr(12)) << market;
  }
  EXPECT_EQ(ReadFile(Local("data/QH/nametble.qx")), ReadFile(Server("data/QH/nametble.qx")));
  // The market states came with the simulator's clock.
  EXPECT_EQ(MarketTable[kSH]->MarketState, 2);
  EXPECT_EQ(MarketTable[kSH]->MarketTime.year, 2026);
  EXPECT_EQ(MarketTable[kSH]->MarketTime.day, 7);
  EXPECT_EQ(MarketTable[kSH]->MarketTime.hour, 10);
}

// The server's own list of files: bare names arrive (an options file moves into its market's
// folder), every other name is refused and nothing lands outside the configuration folder.
TEST_F(QuoteLinkTest, ListedDownloadsRefuseHostileNames) {
  ASSERT_TRUE(tree_.WriteFile("server/cfg/sysdnlst.ini",
                              "[SYSCFG]\r\n4=holiday.ini\r\n20=TimeZone.ini\r\n21=..\\evil.ini\r\n22=sub\\x.ini\r\n"
                              "23=C:evil.ini\r\n24=../evil.ini\r\n25=SH_option.xml\r\n"));
  ASSERT_TRUE(tree_.WriteFile("server/cfg/SH_option.xml", "<options/>"));
  ASSERT_TRUE(tree_.WriteFile("server/evil.ini", "[x]\r\n"));
  StartSim();
  ASSERT_EQ(Login(), kLoginOk);
  ASSERT_EQ(client_->DownloadSystemFiles(nullptr), 0);
  EXPECT_EQ(ReadFile(Local("cfg/holiday.ini")), ReadFile(Server("cfg/holiday.ini")));
  EXPECT_EQ(ReadFile(Local("cfg/TimeZone.ini")), ReadFile(Server("cfg/TimeZone.ini")));
  EXPECT_EQ(ReadFile(Local("data/SH/option.xml")), "<options/>");
  EXPECT_FALSE(Exists(Local("cfg/SH_option.xml")));
  // Not in the list: the fixed files are not fetched when the list exists.
  EXPECT_FALSE(Exists(Local("cfg/daylight.ini")));
  for (const char* rel : {"korlan/evil.ini", "korlan/cfg/sub", "korlan/cfg/C:evil.ini", "evil.ini", "korlan/bin/evil.ini"})
    EXPECT_FALSE(tree_.Exists(rel)) << rel;
}

// With bar replies held back: 15 in flight and the rest waiting, equal requests dropped, and
// requests abandoned 20 seconds after they were sent.
TEST_F(QuoteLinkTest, QueueLimitsDuplicatesAndTimeOut) {
  QuoteSimOptions opt;
  opt.fault = quote_sim::ReplyFault::Stall;
  opt.faultCommand = 12;
  StartSim(opt);
  Connect();
  SYSTEMTIME utc{2026, 1, 3, 7, 2, 0, 0, 0};
  kwin::testing::TestClock clock(utc, 480);
  const RequestQueue& q = GetRequestQueue();
  auto inFlight = [&] { return static_cast<BYTE>(q.waiting - q.inFlight); };
  for (int row = 0; row < 20; ++row) client_->RequestKLines(kSH, row, 0, 8, 0, 0, 100 + row);
  EXPECT_EQ(q.count, 20);
  EXPECT_EQ(inFlight(), 15);
  // The same bars again, from the queue's own rules and from the request function.
  RequestItem again = q.items[q.inFlight];
  QueueRequest(again);
  client_->RequestKLines(kSH, 19, 0, 8, 0, 0, 200);
  EXPECT_EQ(q.count, 20);
  clock.Advance(kRequestTimeoutMs);
  client_->RequestKLines(kSZ, 0, 0, 8, 0, 0, 300);
  EXPECT_EQ(q.count, 6);  // the 15 sent were abandoned, the 5 waiting and the new one sent
  EXPECT_EQ(inFlight(), 6);
}

// A ranking request refused by the client between two bar requests: each bar reply completes
// its own request and the link stays up.
TEST_F(QuoteLinkTest, RefusedRankingBetweenBarRequests) {
  StartSim();
  Connect();
  client_->RequestKLines(kSH, 0, 0, 8, 0, 0, 1);
  BYTE* list = static_cast<BYTE*>(HeapAllocGuarded(4));
  list[0] = kSH;
  client_->RequestSortData(7, 1, 1, list, 2, 2);
  client_->RequestKLines(kSH, 1, 0, 8, 0, 0, 3);
  ASSERT_TRUE(PumpUntilIdle());
  EXPECT_NE(client_->handle, INVALID_SOCKET);
  std::vector<LPARAM> handles;
  for (const auto& m : main_->Of(UM_MARKET_EVENT))
    if (HIWORD(m.wParam) == 12 && (LOWORD(m.wParam) >> 8) == 100) handles.push_back(m.lParam);
  EXPECT_EQ(handles, (std::vector<LPARAM>{Handle(kSH, 0), Handle(kSH, 1)}));
  for (int row : {0, 1}) EXPECT_EQ(ReadFile(Local("data/SH/day/" + Code(kSH, row) + ".da2")).size(), 200u * 48) << row;
  EXPECT_TRUE(main_->Of(UM_RANK_FILE_READY).empty());
}

// Each reply kind: its local file against the server's data, and its message.
TEST_F(QuoteLinkTest, ReplyKindsWriteFilesAndAnnounce) {
  StartSim();
  Connect();
  const std::string code = Code(kSH, 0);
  const std::string server = Server("data/SH/");
  const std::string local = Local("data/SH/");
  const Bytes past = ReadFile(server + "htrend/" + code + ".ot4");
  const uint32_t points = U32(past, 0);
  const size_t dayAt = 4 + 3 * (49 + points * 52);  // the fourth stored day
  const PackedTime day = MakePackedTime(U32(past, dayAt + 20), U32(past, dayAt + 16), U32(past, dayAt + 12));
  std::filesystem::remove(Local("data/SH/htrend/" + code + ".ot4"));

  constexpr LPARAM kAnyLParam = -1;
  struct Case {
    const char* name;
    std::function<void()> request;
    UINT message;
    WPARAM wParam;  // the last message of this number
    LPARAM lParam;  // kAnyLParam: an address, not compared
    std::function<void()> check;
  } cases[] = {
      {"day bars", [&] { client_->RequestKLines(kSH, 0, 0, 8, 0, 0, 1); }, UM_MARKET_EVENT, 0xC6408,
       Handle(kSH, 0),
       [&] {
         const Bytes got = ReadFile(local + "day/" + code + ".da2"), all = ReadFile(server + "day/" + code + ".da2");
         ASSERT_EQ(got.size(), 200u * 48);
         for (size_t i = 0; i < 200; ++i)
           EXPECT_EQ(got.substr(i * 48, 44), all.substr(all.size() - (200 - i) * 48, 44)) << i;
       }},
      {"ticks", [&] { client_->RequestTicks(kSH, 0, 1); }, UM_MARKET_EVENT, 0x140064, Handle(kSH, 0),
       [&] {
         const Bytes got = ReadFile(local + "tick/" + code + ".tk1"), want = ReadFile(server + "tick/" + code + ".tk1");
         EXPECT_EQ(got.substr(24), want.substr(24));  // the day's total and every tick
       }},
      {"recent ticks", [&] { client_->RequestRecentTicks(kSH, 0, 5, 1); }, UM_MARKET_EVENT, 0xB0064, Handle(kSH, 0),
       [&] {
         const Bytes got = ReadFile(local + "tick/" + code + ".nt2"), all = ReadFile(server + "tick/" + code + ".tk1");
         EXPECT_EQ(got.substr(28), all.substr(all.size() - 5 * 21));
       }},
      {"trend", [&] { client_->RequestTrend(kSH, 0, 1); }, UM_MARKET_EVENT, 0xA0064, Handle(kSH, 0),
       [&] {
         const Bytes got = ReadFile(local + "trend/" + code + ".tr4"), want = ReadFile(server + "trend/" + code + ".tr4");
         ASSERT_EQ(got.size(), want.size());
         EXPECT_EQ(got.substr(24, 25), want.substr(24, 25));  // layout and day values
         for (size_t at = 49; at < want.size(); at += 56) EXPECT_EQ(got.substr(at, 36), want.substr(at, 36)) << at;
       }},
      {"weights", [&] { client_->RequestWeights(kSH, 0, 1); }, UM_MARKET_EVENT, 0x120000, Handle(kSH, 0),
       [&] {
         const Bytes got = ReadFile(local + "weight/" + code + ".wgt");
         ASSERT_FALSE(got.empty());
         EXPECT_EQ(got.size() % 36, 0u);
       }},
      {"a past day", [&] { client_->RequestHistTrend(kSH, 0, day, 1); }, UM_MARKET_EVENT, 0x1F0000, kAnyLParam,
       [&] {
         const auto sent = main_->Of(UM_MARKET_EVENT).back().event;
         EXPECT_EQ(sent.handle, Handle(kSH, 0));
         EXPECT_EQ(sent.day, day);
         const Bytes got = ReadFile(local + "htrend/" + code + ".ot4");
         ASSERT_EQ(got.size(), 4 + 49 + points * 52);
         for (size_t i = 0; i < points; ++i)  // level and cumulative fields, the minute's volume
           EXPECT_EQ(got.substr(53 + i * 52, 44), past.substr(dayAt + 49 + i * 52, 44)) << i;
       }},
      {"a day the server lacks", [&] { client_->RequestHistTrend(kSH, 0, MakePackedTime(2020, 1, 1), 1); },
       UM_MARKET_EVENT, 0x1F0000, kAnyLParam,
       [&] { EXPECT_EQ(main_->Of(UM_MARKET_EVENT).back().event.day, MakePackedTime(2020, 1, 1)); }},
      {"real-time messages", [&] { client_->RequestRtMessages(true); }, UM_MARKET_EVENT, 0x780002, 0,
       [&] {
         const Bytes got = ReadFile(tree_.Path("korlan/bin/RTMSG.TMP"));
         ASSERT_EQ(got.size(), 3u * 234);
         EXPECT_EQ(U32(got, 2 * 234), 103u);
       }},
      {"system message", [&] { client_->RequestSysMessage(); }, UM_MARKET_EVENT, 0x780001, 0,
       [&] { EXPECT_EQ(ReadFile(tree_.Path("korlan/bin/SYSMSG.TMP")).size(), 234u); }},
      {"network notice", [&] { client_->RequestSlowNetNotice(); }, UM_MARKET_EVENT, 0x780003, 0,
       [&] { EXPECT_EQ(U32(ReadFile(tree_.Path("korlan/bin/RTMSG.TMP")), 0), 201u); }},
      {"bond information",
       [&] {
         RequestItem item{};
         item.kind = kReqBondsInfo;
         QueueRequest(item);
       },
       UM_MARKET_EVENT, 0x790000, 0,
       [&] { EXPECT_EQ(ReadFile(Local("cfg/BondsInfo.dat")), ReadFile(Server("cfg/BondsInfo.dat"))); }},
      {"name table", [&] { client_->RequestCodeTable(kSZ, nullptr); }, UM_MARKET_EVENT, 0x330000, kSZ,
       [&] { EXPECT_EQ(ReadFile(Local("data/SZ/nametbl.qx")), ReadFile(Server("data/SZ/nametbl.qx"))); }},
      {"exchange codes", [&] { client_->RequestNameTableEx(kQH); }, UM_MARKET_EVENT, 0x330000, kQH,
       [&] { EXPECT_EQ(ReadFile(Local("data/QH/nametble.qx")), ReadFile(Server("data/QH/nametble.qx"))); }},
      {"bond values", [&] { client_->RequestBondValues(kSH); }, UM_MARKET_EVENT, 0x330000, kSH,
       [&] { EXPECT_EQ(ReadFile(Local("cfg/BondValue.dat")), ReadFile(Server("cfg/BondValue.dat"))); }},
      {"ranking to a window",
       [&] {
         BYTE* list = static_cast<BYTE*>(HeapAllocGuarded(8));
         std::memset(list, 0, 8);
         list[0] = list[4] = kSH;
         list[6] = 1;  // rows 0 and 1
         client_->RequestSortData(77, 3, 2, list, reinterpret_cast<intptr_t>(main_->hwnd), 2);
       },
       UM_RANK_FILE_READY, 0, 77,
       [&] {
         char folder[MAX_PATH];
         GetTempPathA(sizeof folder, folder);
         const auto ready = main_->Of(UM_RANK_FILE_READY).back();
         std::string path;
         ASSERT_TRUE(kwin::MapPath((folder + std::to_string(ready.wParam) + ".tmp").c_str(), path));
         // 开盘 (column 3) is a price column: 8-byte records.
         EXPECT_EQ(ReadFile(path).size(), 2u * 8);
         std::filesystem::remove(path);
       }},
      {"password", [&] { client_->RequestPassword("fresh"); }, UM_SERVER_MESSAGE, 0, 0,
       [&] { EXPECT_STREQ(client_->errorText, "用户密码修改成功，下次登录时请使用新密码。  "); }},
  };
  for (const auto& c : cases) {
    const size_t before = main_->Of(c.message).size();
    c.request();
    ASSERT_TRUE(PumpUntil([&] { return GetRequestQueue().count == 0 && main_->Of(c.message).size() > before; }))
        << c.name;
    const auto last = main_->Of(c.message).back();
    if (c.wParam) {
      EXPECT_EQ(last.wParam, c.wParam) << c.name;
    }
    if (c.lParam != kAnyLParam) {
      EXPECT_EQ(last.lParam, c.lParam) << c.name;
    }
    c.check();
  }
  // The fast-change column's ranking delivered as rapid-change values: nothing is posted, the
  // real-time records change.
  BYTE* list = static_cast<BYTE*>(HeapAllocGuarded(8));
  std::memset(list, 0, 8);
  list[0] = list[4] = kSH;
  list[6] = 1;
  client_->RequestSortData(5, 21, 2, list, 9, 1);
  ASSERT_TRUE(PumpUntilIdle());
  const Bytes real = ReadFile(Server("data/SH/real.qx"));
  for (int row : {0, 1}) {
    const double last = static_cast<int32_t>(U32(real, row * 254 + 46)), close = static_cast<int32_t>(U32(real, row * 254));
    ASSERT_NE(close, 0);
    EXPECT_NEAR(MarketTable[kSH]->RealData[row].rapidChange, (last - close) * 100 / close, 1e-3) << row;
  }
  EXPECT_NE(client_->handle, INVALID_SOCKET);
}

// A reply cut off or a frame that is not one closes the link (and the main window hears of it).
TEST_F(QuoteLinkTest, BrokenRepliesCloseTheLink) {
  for (auto fault : {quote_sim::ReplyFault::CloseMidReply, quote_sim::ReplyFault::MalformedFrame}) {
    QuoteSimOptions opt;
    opt.fault = fault;
    opt.faultCommand = 12;
    StartSim(opt);
    Connect();
    client_->RequestKLines(kSH, 0, 0, 8, 0, 0, 1);
    EXPECT_TRUE(PumpUntil([&] { return client_->handle == INVALID_SOCKET; })) << int(fault);
    EXPECT_EQ(main_->WParams(UM_LINK_CLOSED), std::vector<WPARAM>{0}) << int(fault);
    main_->seen.clear();
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    DestroyMarketTables();
    ClearRequestQueue();
    sim_.Stop();
  }
}

// A notice arriving between the replies of the start-up is passed over: every file is saved
// under its own name, every table is the server's.
TEST_F(QuoteLinkTest, NoticeDuringTheStartUpIsPassedOver) {
  for (int after : {2, 16}) {
    SCOPED_TRACE(after);
    QuoteSimOptions opt;
    opt.noticeAfterReplies = after;
    StartSim(opt);
    Connect();
    for (const char* name : {"mkinfo.cfg", "daylight.ini", "holiday.ini", "exwkday.ini", "hs300w.ini",
                             "usrmkt.dat", "FridayEx.ini", "BondsInfo.dat", "Block/BlockType.idx"})
      EXPECT_EQ(ReadFile(Local("cfg/") + name), ReadFile(Server("cfg/") + name)) << name;
    for (const char* market : {"SH", "SZ", "QH", "WP"}) {
      const std::string table = std::string("data/") + market + "/nametbl.qx";
      EXPECT_EQ(ReadFile(Local(table)), ReadFile(Server(table))) << market;
    }
    EndRunNow();
  }
}

// The simulator's faults in the start-up end in a login or in a failure that says what failed;
// a file whose reply lost a part is not saved.
TEST_F(QuoteLinkTest, StartUpFaultsEndCleanly) {
  const char* files[] = {"daylight.ini", "holiday.ini", "exwkday.ini", "hs300w.ini", "usrmkt.dat",
                         "FridayEx.ini"};
  {
    SCOPED_TRACE("file replies lose a part");
    QuoteSimOptions opt;
    opt.fault = quote_sim::ReplyFault::DropPart;
    opt.faultCommand = 206;
    opt.partBody = 64;
    StartSim(opt);
    Connect();
    int saved = 0;
    for (const char* name : files) {
      if (!Exists(Local("cfg/") + name)) continue;
      ++saved;
      EXPECT_EQ(ReadFile(Local("cfg/") + name), ReadFile(Server("cfg/") + name)) << name;
    }
    EXPECT_LT(saved, 6) << "the fault took effect";
    EndRunNow();
  }
  {
    SCOPED_TRACE("the market information loses a part");
    QuoteSimOptions opt;
    opt.fault = quote_sim::ReplyFault::DropPart;
    opt.faultCommand = 60;
    opt.partBody = 64;
    StartSim(opt);
    ASSERT_EQ(Login(), kLoginOk);
    EXPECT_EQ(client_->DownloadSystemFiles(nullptr), 2);
    EXPECT_STREQ(client_->errorText, "市场信息下载失败");
    EXPECT_FALSE(Exists(Local("cfg/mkinfo.cfg")));
    EndRunNow();
  }
  {
    SCOPED_TRACE("file requests stall");
    korlan::testing::SetBlockingTimeoutMs(300);
    QuoteSimOptions opt;
    opt.fault = quote_sim::ReplyFault::Stall;
    opt.faultCommand = 206;
    StartSim(opt);
    ASSERT_EQ(Login(), kLoginOk);
    EXPECT_EQ(client_->DownloadSystemFiles(nullptr), 2);
    const std::vector<uint8_t> asked = sim_.receivedCommands();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 206), 1) << "one time-out, not one per file";
    korlan::testing::SetBlockingTimeoutMs(0);
    EXPECT_EQ(std::string(client_->errorText),
              "服务器 127.0.0.1:" + std::to_string(sim_.port()) + " 在1秒内没有回应。");
    EndRunNow();
  }
}

// A notice naming this session closes the link and hands the notice to the main window.
TEST_F(QuoteLinkTest, NoticeForThisSessionClosesTheLink) {
  QuoteSimOptions opt;
  opt.noticeAfterReplies = 1;
  StartSim(opt);
  ASSERT_EQ(Login(), kLoginOk);
  ASSERT_TRUE(client_->SelectAsync());
  RequestItem item{};
  item.kind = kReqMessages;
  item.messageType = 1;
  QueueRequest(item);
  ASSERT_TRUE(PumpUntil([&] { return client_->handle == INVALID_SOCKET; }));
  const auto closed = main_->Of(UM_LINK_CLOSED);
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed[0].wParam, 2u);
  uint32_t session;
  std::memcpy(&session, closed[0].notice, 4);
  EXPECT_EQ(session, opt.sessionId);
  EXPECT_STREQ(reinterpret_cast<const char*>(closed[0].notice + 20), opt.noticeText.c_str());
}

// ---- The push link ---------------------------------------------------------------------------

// A stand-in main window that also keeps each quote notification's ring slot as it arrived.
class PushMainWindow : public net_testing::StandInMainWindow {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == UM_DATA_NOTIFY && (wParam == 0x10005 || wParam == 0x10006) && lParam) {
      const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(lParam);
      updates.push_back({wParam, slot->stk.AsInt(), slot->flags});
    }
    return StandInMainWindow::WindowProc(msg, wParam, lParam);
  }
  struct Update {
    WPARAM kind;
    int stk;
    uint32_t flags;
  };
  std::vector<Update> updates;
};

class PushLinkTest : public QuoteLinkTest {
 protected:
  void SetUp() override {
    QuoteLinkTest::SetUp();
    auto window = std::make_unique<PushMainWindow>();
    window_ = window.get();
    main_ = std::move(window);
  }
  void TearDown() override {
    push_.reset();
    QuoteLinkTest::TearDown();
  }
  // The request link as at the first login, then the push link logged in with its session.
  void ConnectBoth(QuoteSimOptions opt = {}) {
    StartSim(opt);
    Connect();
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini",
                                "[Server]\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(sim_.port()) +
                                    "\r\ndsAddr=127.0.0.1\r\nPort2=" + std::to_string(sim_.pushPort()) + "\r\n"));
    push_ = std::make_unique<TRealDataClnt>();
    push_->SetMainWindow(main_->hwnd);
    ASSERT_EQ(push_->ConnectAndLogin("demo"), 1) << push_->errorText;
    ASSERT_TRUE(PumpUntil([&] { return sim_.push().loginCount() == 1; }));
  }
  // Subscribes the keys, all new, and waits for the snapshot of each.
  void Subscribe(const std::vector<std::pair<int, int>>& keys) {
    auto* list = new EArray<STKMS>(256);
    for (auto [market, row] : keys) list->Add(STKMS(static_cast<uint16_t>(market), static_cast<uint16_t>(row)));
    const size_t before = window_->updates.size();
    ASSERT_EQ(push_->Subscribe(list, static_cast<int>(keys.size())), 0);
    ASSERT_TRUE(PumpUntil([&] { return window_->updates.size() >= before + 2 * keys.size(); }));
  }
  // Quote notifications of one instrument so far.
  std::vector<PushMainWindow::Update> UpdatesOf(int market, int row) const {
    std::vector<PushMainWindow::Update> out;
    for (const auto& u : window_->updates)
      if (u.kind == 0x10005 && u.stk == Handle(market, row)) out.push_back(u);
    return out;
  }
  // The simulator's image of an instrument against the terminal's real-time record (index
  // quotes carry no book).
  void ExpectSameQuote(int market, int row, bool book = true) {
    const std::vector<uint8_t> image = sim_.push().Quote(static_cast<uint16_t>(GetMarketId(market)), static_cast<uint16_t>(row));
    ASSERT_EQ(image.size(), sizeof(REALDATA)) << market << " " << row;
    REALDATA want;
    std::memcpy(&want, image.data(), sizeof want);
    const REALDATA& got = MarketTable[market]->RealData[row];
    EXPECT_EQ(Val(got.prevClose), Val(want.prevClose)) << market << " " << row;
    EXPECT_EQ(Val(got.last), Val(want.last)) << market << " " << row;
    EXPECT_EQ(Val(got.high), Val(want.high)) << market << " " << row;
    EXPECT_EQ(Val(got.volume), Val(want.volume)) << market << " " << row;
    if (book) {
      EXPECT_EQ(Val(got.bid[0].price), Val(want.bid[0].price)) << market << " " << row;
      EXPECT_EQ(Val(got.ask[0].volume), Val(want.ask[0].volume)) << market << " " << row;
    }
  }
  bool PushOpen() const { return push_->handle != INVALID_SOCKET; }

  PushMainWindow* window_ = nullptr;
  std::unique_ptr<TRealDataClnt> push_;
};

// Up to the limit of 256 keys: the snapshots fill the real-time records; then every round's
// quote carries the change flags and the trade direction of its move.
TEST_F(PushLinkTest, QuotesChangeTheRealTimeRecords) {
  ConnectBoth();
  std::vector<std::pair<int, int>> keys;
  for (int market = 0; market < MarketCount && keys.size() < 256; ++market)
    for (int row = 0; row < MarketTable[market]->InstrumentCount && keys.size() < 256; ++row) keys.emplace_back(market, row);
  ASSERT_EQ(keys.size(), 256u);
  Subscribe(keys);
  EXPECT_EQ(sim_.push().subscribedKeys(), 256);
  ExpectSameQuote(keys[0].first, keys[0].second, false);
  for (int i : {5, 100, 255}) ExpectSameQuote(keys[i].first, keys[i].second);

  const int stock = 5;  // a stock of the first market: 5-level quotes
  int buys = 0, sells = 0, still = 0;
  for (int round = 0; round < 24; ++round) {
    const REALDATA before = MarketTable[kSH]->RealData[stock];
    const size_t seen = UpdatesOf(kSH, stock).size();
    ASSERT_EQ(sim_.push().PushRound(), 256);
    ASSERT_TRUE(PumpUntil([&] { return UpdatesOf(kSH, stock).size() > seen; })) << round;
    const REALDATA& after = MarketTable[kSH]->RealData[stock];
    const uint32_t flags = UpdatesOf(kSH, stock).back().flags;
    EXPECT_EQ((flags & 0x0001) != 0, after.last != before.last) << round;
    if (after.volume > before.volume) {
      EXPECT_EQ(flags & 0x0100, 0x0100u) << round;
      if (after.last >= before.ask[0].price) {
        EXPECT_EQ(flags & 0x0600, 0x0200u) << round;
        ++buys;
      } else {
        EXPECT_LE(Val(after.last), Val(before.bid[0].price)) << round;
        EXPECT_EQ(flags & 0x0600, 0x0400u) << round;
        ++sells;
      }
      EXPECT_EQ(Val(MarketTable[kSH]->RecentTrades[stock].values[0]), Val(before.last)) << round;
    } else {
      EXPECT_EQ(flags & 0x0700, 0u) << round;
      ++still;
    }
  }
  EXPECT_GT(buys, 0);
  EXPECT_GT(sells, 0);
  EXPECT_GT(still, 0);
  ExpectSameQuote(keys[0].first, keys[0].second, false);
  for (int i : {5, 100, 255}) ExpectSameQuote(keys[i].first, keys[i].second);
  EXPECT_TRUE(PushOpen());
}

// Market states and times move the market tables; the restart command reaches the main window.
TEST_F(PushLinkTest, StatesClockAndRestart) {
  ConnectBoth();
  Subscribe({{kSH, 5}});
  const int id = GetMarketId(kSH);
  sim_.push().SetMarketState(static_cast<uint16_t>(id), 0);
  ASSERT_TRUE(PumpUntil([&] { return MarketTable[kSH]->MarketState == 0; }));
  std::vector<LPARAM> states;
  for (const auto& m : main_->Of(UM_DATA_NOTIFY))
    if (m.wParam == 3) states.push_back(m.lParam);
  EXPECT_EQ(states, (std::vector<LPARAM>{kSH * 256 + 0 + (2 << 16)}));
  // Dormant: no quotes move.
  EXPECT_EQ(sim_.push().PushRound(), 0);
  sim_.push().SetMarketState(static_cast<uint16_t>(id), 2);
  ASSERT_TRUE(PumpUntil([&] { return MarketTable[kSH]->MarketState == 2; }));
  EXPECT_EQ(MarketTable[kSH]->MarketTime.day, 7);
  EXPECT_EQ(MarketTable[kSH]->MarketTime.hour, 10);

  sim_.push().PushServerCommand(12230);
  const WPARAM restart = (2 << 16) | 12230;
  ASSERT_TRUE(PumpUntil([&] {
    const auto w = main_->WParams(UM_DATA_NOTIFY);
    return std::find(w.begin(), w.end(), restart) != w.end();
  }));
  sim_.push().PushServerCommand(12231);  // another code is no restart
  sim_.push().PushServerCommand(12230);
  ASSERT_TRUE(PumpUntil([&] {
    const auto w = main_->WParams(UM_DATA_NOTIFY);
    return std::count(w.begin(), w.end(), restart) == 2;
  }));
  for (WPARAM w : main_->WParams(UM_DATA_NOTIFY)) EXPECT_NE(w, WPARAM{(2 << 16) | 12231});
  EXPECT_TRUE(PushOpen());
}

// Faults the link survives: a frame whose record heads lie, the slow-network marker, a flood.
TEST_F(PushLinkTest, SurvivesLyingRecordsSlowMarkerAndFlood) {
  ConnectBoth();
  Subscribe({{kSH, 5}, {kQH, 0}});
  {
    const size_t seen = UpdatesOf(kSH, 5).size();
    sim_.push().ApplyFault(quote_sim::PushFault::LyingLength);
    ASSERT_TRUE(PumpUntil([&] { return UpdatesOf(kSH, 5).size() >= seen + 2; }));
    ExpectSameQuote(kSH, 5);  // the whole records applied, the lying ones skipped
    EXPECT_EQ(UpdatesOf(kSH, 5).size(), seen + 2);
  }
  {
    sim_.push().ApplyFault(quote_sim::PushFault::SlowMarker);
    ASSERT_TRUE(PumpUntil([&] { return push_->slowNetwork == 1; }));
    sim_.push().PushRound();
    ASSERT_TRUE(PumpUntil([&] { return push_->slowNetwork == 0; }));
  }
  {
    const size_t seen = UpdatesOf(kQH, 0).size();
    sim_.push().ApplyFault(quote_sim::PushFault::Flood, 400);
    ASSERT_TRUE(PumpUntil([&] { return UpdatesOf(kQH, 0).size() == seen + 400; }));
    ExpectSameQuote(kQH, 0);
  }
  EXPECT_TRUE(PushOpen());
  EXPECT_TRUE(main_->Of(UM_LINK_CLOSED).empty());
}

// Either compression the server chooses is expanded.
TEST_F(PushLinkTest, ZlibBodies) {
  QuoteSimOptions opt;
  opt.pushCompression = quote_sim::PushCompression::Zlib;
  opt.compressFrom = 64;
  ConnectBoth(opt);
  Subscribe({{kSH, 5}, {kSH, 6}, {kQH, 0}, {kQH, 1}});
  const size_t seen = UpdatesOf(kQH, 1).size();
  sim_.push().PushRound();
  ASSERT_TRUE(PumpUntil([&] { return UpdatesOf(kQH, 1).size() > seen; }));
  ExpectSameQuote(kQH, 1);
  EXPECT_TRUE(PushOpen());
}

TEST_F(PushLinkTest, DroppedLinkAndNoticeReachTheMainWindow) {
  struct Case {
    const char* name;
    std::function<void(quote_sim::PushLink&)> fault;
    std::vector<WPARAM> closed;
  } cases[] = {
      {"dropped", [](quote_sim::PushLink& p) { p.ApplyFault(quote_sim::PushFault::DropLink); }, {0}},
      {"notice for this session", [](quote_sim::PushLink& p) { p.PushNotice("您的账号已在其他地方登录"); }, {2, 0}},
  };
  for (const auto& c : cases) {
    ConnectBoth();
    c.fault(sim_.push());
    ASSERT_TRUE(PumpUntil([&] { return !PushOpen() && main_->Of(UM_LINK_CLOSED).size() >= c.closed.size(); })) << c.name;
    EXPECT_EQ(main_->WParams(UM_LINK_CLOSED), c.closed) << c.name;
    const auto closed = main_->Of(UM_LINK_CLOSED);
    if (c.closed[0] == 2) {
      EXPECT_STREQ(reinterpret_cast<const char*>(closed[0].notice + 20), "您的账号已在其他地方登录") << c.name;
    } else {
      EXPECT_EQ(closed[0].lParam, 1) << c.name;
    }
    push_.reset();
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    DestroyMarketTables();
    ClearRequestQueue();
    sim_.Stop();
    main_->Pump();  // the request link's own close
    main_->seen.clear();
  }
}

}  // namespace
