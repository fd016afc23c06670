// The trade library end to end: loaded by name with LoadLibraryA/GetProcAddress as the terminal
// loads it, posting to a real message-only window, talking HTTP to the simulator on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <dlfcn.h>

#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "tools/trade_sim/trade_sim.h"
#include "tradelib/trade_api.h"

namespace {

using orvo::TradeApiOrder;

constexpr UINT kResultMessage = WM_USER + 301;

struct Result {
  int kind;
  bool failed;
  std::string text;       // a failure's text, when it came with a block
  TradeApiOrder order{};  // kinds 13 and 21
  std::string code;       // contract, trade or order code
  int32_t volume = -1;    // kind 15
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Result> g_results;
void (*g_free)(void*) = nullptr;

// Copies what the block says and gives it back, as the terminal does.
LRESULT CALLBACK ResultWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kResultMessage) return DefWindowProcA(hwnd, message, wParam, lParam);
  Result r{};
  r.kind = static_cast<int>(wParam & 0xFFFF);
  r.failed = (wParam & orvo::TRD_FAILED) != 0;
  r.wParam = wParam;
  r.lParam = lParam;
  const char* block = reinterpret_cast<const char*>(lParam);
  const bool hasBlock = block && r.kind != orvo::TRD_CONNECTING && r.kind != orvo::TRD_MARKET_STATE &&
                        r.kind != orvo::TRD_CONNECTION_STATE;
  if (hasBlock) {
    if (r.failed && r.kind != orvo::TRD_ORDER_ACTION) {
      r.text.assign(block, strnlen(block, orvo::kResultBlockSize));
    } else if (r.kind == orvo::TRD_ORDER || r.kind == orvo::TRD_RTN_ORDER) {
      memcpy(&r.order, block, sizeof r.order);
      r.code.assign(r.order.code, strnlen(r.order.code, sizeof r.order.code));
    } else if (r.kind == orvo::TRD_TRADING_ACCOUNT) {
      r.code.assign(block, strnlen(block, 400));  // the report file's path
    } else if (r.kind == orvo::TRD_CONTRACT || r.kind == orvo::TRD_TRADE ||
               r.kind == orvo::TRD_RTN_TRADE || r.kind == orvo::TRD_POSITION) {
      r.code.assign(block, strnlen(block, 32));
    } else if (r.kind == orvo::TRD_MAX_ORDER_VOLUME) {
      orvo::TradeApiMaxVolume v;
      memcpy(&v, block, sizeof v);
      r.code.assign(v.code, strnlen(v.code, sizeof v.code));
      r.volume = v.volume;
    }
    g_free(const_cast<char*>(block));
  }
  g_results.push_back(r);
  return 0;
}

// The library's entries, found by name.
struct TradeEntries {
  int32_t (*TradeInitialize)(HWND, UINT, int32_t, const char*, const char*, const char*,
                             const char*);
  int32_t (*TradeFinalize)();
  void (*TraderDllFree)(void*);
  int32_t (*QueryContract)();
  int32_t (*QueryTradingAccount)(const char*, int32_t);
  int32_t (*QueryInvestorPosition)(int32_t);
  int32_t (*QueryTrade)(const char*, const char*, int32_t);
  int32_t (*QueryOrder)(int32_t);
  int32_t (*OrderInsert)(const char*, const char*, double, int32_t, char, char, char, char, char*,
                         char*);
  int32_t (*OrderAction)(const TradeApiOrder*, const char*);
  int32_t (*ChangePassword)(int32_t, const char*, const char*);
  int32_t (*QueryMaxOrderVolume)(const char*, const char*, double, char, char, char);
  int32_t (*QuerySinglePosition)(const char*, char, char, int32_t);
  void (*GetExchangeID)(int32_t, char*);
  int32_t (*CheckUserSendHttpReq)(const char*, const char*, int32_t, int32_t, int32_t);
};

template <typename F>
void Find(HMODULE module, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(GetProcAddress(module, name));
  ASSERT_NE(entry, nullptr) << name;
}

// A loopback port with nobody listening.
uint16_t DeadPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

int CountRequests(const trade_sim::TradeSim& sim, const std::string& name) {
  int n = 0;
  for (const auto& r : sim.Requests()) n += r.name == name;
  return n;
}

class TradeHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string binFolder = kwin::ProgramFolder();
    tree_.LayOutInstallation();
    // The installation's files come from the temp tree; the library from the build's bin.
    kwin::testing::SetProgramFolder(binFolder);
    ASSERT_TRUE(sim_.Start()) << sim_.ErrorText();
    sim_.SetClock("2026-01-05", "08:59:00");
    WriteServers({{"死站", "http://127.0.0.1:" + std::to_string(DeadPort()) + "/", 0},
                  {"主站", sim_.Url(), 0}});

    module_ = LoadLibraryA("Orvotrader.dll");
    ASSERT_NE(module_, nullptr);
    Find(module_, "TradeInitialize", api_.TradeInitialize);
    Find(module_, "TradeFinalize", api_.TradeFinalize);
    Find(module_, "TraderDllFree", api_.TraderDllFree);
    Find(module_, "QueryContract", api_.QueryContract);
    Find(module_, "QueryTradingAccount", api_.QueryTradingAccount);
    Find(module_, "QueryInvestorPosition", api_.QueryInvestorPosition);
    Find(module_, "QueryTrade", api_.QueryTrade);
    Find(module_, "QueryOrder", api_.QueryOrder);
    Find(module_, "OrderInsert", api_.OrderInsert);
    Find(module_, "OrderAction", api_.OrderAction);
    Find(module_, "ChangePassword", api_.ChangePassword);
    Find(module_, "QueryMaxOrderVolume", api_.QueryMaxOrderVolume);
    Find(module_, "QuerySinglePosition", api_.QuerySinglePosition);
    Find(module_, "GetExchangeID", api_.GetExchangeID);
    Find(module_, "CheckUserSendHttpReq", api_.CheckUserSendHttpReq);
    g_free = api_.TraderDllFree;

    WNDCLASSA wc{};
    wc.lpfnWndProc = ResultWindowProc;
    wc.lpszClassName = "KorlanTradeHarness";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "KorlanTradeHarness", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_results.clear();
    iniPath_ = tree_.WindowsPath("KorlanUser\\korlan.ini");
  }

  void TearDown() override {
    if (module_) api_.TradeFinalize();
    Pump();
    if (window_) DestroyWindow(window_);
    sim_.Stop();
    if (module_) FreeLibrary(module_);
  }

  struct Server {
    std::string name, address;
    int group;
  };
  void WriteServers(const std::vector<Server>& servers) {
    std::string ini = "[qent]\r\n";
    for (size_t i = 0; i < servers.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      ini += "s" + n + "=" + servers[i].name + "\r\ns" + n + "a=" + servers[i].address +
             "\r\ns" + n + "t=" + std::to_string(servers[i].group) + "\r\n";
    }
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/consign.ini", ini));
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Pumps until `done` holds; the bound only keeps a broken run from hanging.
  static bool PumpUntil(const std::function<bool()>& done, int boundMs = 20000) {
    for (int waited = 0; waited < boundMs; waited += 10) {
      Pump();
      if (done()) return true;
      usleep(10 * 1000);
    }
    Pump();
    return done();
  }

  // Index of the first result of `kind` at or after `from` matching `match`, -1 when none.
  static int FindResult(int kind, size_t from = 0,
                        const std::function<bool(const Result&)>& match = {}) {
    for (size_t i = from; i < g_results.size(); ++i)
      if (g_results[i].kind == kind && (!match || match(g_results[i]))) return static_cast<int>(i);
    return -1;
  }
  // Pumps until a list of `kind` has ended (its closing (kind, 0)) or failed.
  static bool WaitListEnd(int kind, size_t from) {
    return PumpUntil([&] {
      return FindResult(kind, from, [](const Result& r) { return r.failed || r.lParam == 0; }) >= 0;
    });
  }

  int32_t Login(const char* user = "1001", const char* password = "111111") {
    return api_.TradeInitialize(window_, kResultMessage, 1, user, password, "", iniPath_.c_str());
  }

  std::vector<trade_sim::SimOrder> Orders() const { return sim_.Orders("1001"); }

  kwin::testing::TempTree tree_;
  trade_sim::TradeSim sim_;
  HMODULE module_ = nullptr;
  TradeEntries api_{};
  HWND window_ = nullptr;
  std::string iniPath_;
};

// The library starts at a member picked by rand() seeded from the clock's second; the same seed
// here tells which member that is, so the dead server can be put there and must be tried first.
TEST_F(TradeHarness, LogsInPastADeadServerTriedFirst) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/";
  bool deadFirst = false;
  // A second may tick between the guess and the library's own draw; a few attempts cover that.
  for (int attempt = 0; attempt < 3 && !deadFirst; ++attempt) {
    srand(static_cast<unsigned>(time(nullptr)));
    const int start = rand() % 2;
    std::vector<Server> servers = {{"主站", sim_.Url(), 0}, {"主站", sim_.Url(), 0}};
    servers[start] = {"死站", dead, 0};
    WriteServers(servers);
    g_results.clear();
    const int logins = CountRequests(sim_, "userlogin");
    ASSERT_EQ(Login(), orvo::kLoginOk);
    ASSERT_TRUE(PumpUntil([] { return FindResult(orvo::TRD_LOGIN) >= 0; }));
    EXPECT_FALSE(g_results[FindResult(orvo::TRD_LOGIN)].failed);
    EXPECT_EQ(CountRequests(sim_, "userlogin"), logins + 1);
    std::vector<int> tried;
    for (const Result& r : g_results)
      if (r.kind == orvo::TRD_CONNECTING) tried.push_back(static_cast<int>(r.wParam >> 16));
    deadFirst = tried == std::vector<int>{start, 1 - start};
    if (!deadFirst) {
      // Only the live server was tried: the guess missed the second.
      EXPECT_EQ(tried, std::vector<int>{1 - start});
      ASSERT_EQ(api_.TradeFinalize(), 0);
      Pump();
    }
  }
  EXPECT_TRUE(deadFirst);
}

// The session keeps the password for re-login: from the login on, the process writes no core
// file and other processes of the user cannot read its memory.
TEST_F(TradeHarness, ALoginKeepsThePasswordOutOfCoreDumps) {
  ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  core.rlim_cur = core.rlim_max == 0 ? 0 : core.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
  ASSERT_EQ(Login(), orvo::kLoginOk);
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  EXPECT_EQ(core.rlim_cur, 0u);
}

// Whatever the host did before, loading the library makes the process non-dumpable, before a
// login can be asked for: a copy of the library loaded fresh in a child shows it.
TEST(TradeLibraryLoad, MakesTheProcessNonDumpableBeforeAnyLogin) {
  kwin::testing::TempTree tree;
  const std::string copy = tree.Path("libOrvotraderCopy.so");
  std::filesystem::copy_file("libOrvotrader.so", copy);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) _exit(2);
    if (!dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL)) _exit(3);
    _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TradeHarness, WrongPasswordStopsWithoutTryingTheOtherServers) {
  WriteServers({{"甲", sim_.Url(), 0}, {"乙", sim_.Url(), 0}, {"丙", sim_.Url(), 0}});
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_EQ(Login("1001", "999999"), orvo::kLoginRefused);
  EXPECT_EQ(CountRequests(sim_, "userlogin"), 1);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("密码不正确"), std::string::npos);
}

TEST_F(TradeHarness, QueriesEveryListWithoutFailure) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  // One filled order, so the order, trade and position lists each have a record.
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 2, '0', '0', '0', '0', orderNo, error), 0)
      << error;
  sim_.SetPrice("AG01", 3990);

  struct Case {
    int kind;
    std::function<void()> ask;
    const char* expectedCode;  // a record that must be listed, "" none
  };
  const Case cases[] = {
      {orvo::TRD_CONTRACT, [&] { api_.QueryContract(); }, "AG01"},
      {orvo::TRD_ORDER, [&] { api_.QueryOrder(1); }, "AG01"},
      {orvo::TRD_POSITION, [&] { api_.QueryInvestorPosition(1); }, "AG01"},
      {orvo::TRD_TRADE, [&] { api_.QueryTrade(nullptr, nullptr, 1); }, "AG01"},
      {orvo::TRD_TRADING_ACCOUNT, [&] { api_.QueryTradingAccount("", 1); }, ""},
  };
  for (const Case& c : cases) {
    const size_t from = g_results.size();
    c.ask();
    if (c.kind == orvo::TRD_TRADING_ACCOUNT) {
      ASSERT_TRUE(PumpUntil([&] { return FindResult(c.kind, from) >= 0; })) << c.kind;
    } else {
      ASSERT_TRUE(WaitListEnd(c.kind, from)) << c.kind;
    }
    for (size_t i = from; i < g_results.size(); ++i) {
      if (g_results[i].kind == c.kind) {
        EXPECT_FALSE(g_results[i].failed) << c.kind << g_results[i].text;
      }
    }
    if (*c.expectedCode) {
      const int found = FindResult(c.kind, from, [&](const Result& r) {
        return r.code.find(c.expectedCode) != std::string::npos;
      });
      EXPECT_GE(found, 0) << c.kind;
    }
  }
}

TEST_F(TradeHarness, PlacesCancelsAndSeesTheFillAndTheMarketEvents) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0)
      << error;
  ASSERT_EQ(Orders().size(), 1u);
  EXPECT_EQ(std::to_string(Orders()[0].orderNo), orderNo);

  TradeApiOrder cancel{};
  memcpy(cancel.orderNo, orderNo, strnlen(orderNo, sizeof cancel.orderNo - 1));
  // The insert returns before its own notice of the new order is posted: that notice, with the
  // same number, must not be taken for the cancel's answer.
  const auto ours = [&](const Result& r) { return std::string(r.order.orderNo) == orderNo; };
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_RTN_ORDER, 0, ours) >= 0; }));
  size_t from = g_results.size();
  api_.OrderAction(&cancel, "");
  // A cancel is answered with the order's new state, a refusal with a kind-7 failure.
  const auto cancelled = [&](const Result& r) { return ours(r) && r.order.status == '5'; };
  ASSERT_TRUE(PumpUntil([&] {
    return FindResult(orvo::TRD_RTN_ORDER, from, cancelled) >= 0 ||
           FindResult(orvo::TRD_ORDER_ACTION, from) >= 0;
  }));
  EXPECT_EQ(FindResult(orvo::TRD_ORDER_ACTION, from), -1);
  EXPECT_EQ(Orders()[0].state, 6);

  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0)
      << error;
  from = g_results.size();
  sim_.SetPrice("AG01", 3990);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_RTN_TRADE, from) >= 0; }));
  EXPECT_FALSE(g_results[FindResult(orvo::TRD_RTN_TRADE, from)].failed);

  // The poller has sampled 08:59 by now; stepping the server clock crosses the opening and then
  // the midday close.
  const std::pair<const char*, LPARAM> steps[] = {{"09:00:05", orvo::kMarketOpened},
                                                  {"11:30:05", orvo::kMarketClosed}};
  for (const auto& [time, event] : steps) {
    from = g_results.size();
    sim_.SetClock("2026-01-05", time);
    ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_MARKET_STATE, from) >= 0; })) << time;
    EXPECT_EQ(g_results[FindResult(orvo::TRD_MARKET_STATE, from)].lParam, event) << time;
  }
}

TEST_F(TradeHarness, TransportFailureDuringAnOrderIsStateUnknownAndNeverResent) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  const struct {
    trade_sim::FaultKind kind;
    const char* name;
  } faults[] = {{trade_sim::FaultKind::DropAfter, "drop after"},
                {trade_sim::FaultKind::NoRetcode, "no return code"}};
  size_t expectedOrders = 0;
  for (const auto& f : faults) {
    sim_.AddFault({f.kind, "ordersubmit", 1, -1, ""});
    char orderNo[16] = {}, error[260] = {};
    EXPECT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error),
              orvo::kOrderStateUnknown)
        << f.name;
    EXPECT_NE(std::string(error).find("状态未知"), std::string::npos) << f.name;
    // The server took the order once; the library sent it once.
    ++expectedOrders;
    EXPECT_EQ(Orders().size(), expectedOrders) << f.name;
    EXPECT_EQ(CountRequests(sim_, "ordersubmit"), static_cast<int>(expectedOrders)) << f.name;
  }
}

TEST_F(TradeHarness, FailingTradeQueryReportsNoFalseFills) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0);
  sim_.SetPrice("AG01", 3990);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_RTN_TRADE) >= 0; }));

  const struct {
    trade_sim::FaultKind kind;
    const char* name;
  } faults[] = {{trade_sim::FaultKind::ErrorCode, "error code"},
                {trade_sim::FaultKind::NoRetcode, "no return code"},
                {trade_sim::FaultKind::DropBefore, "dropped"}};
  for (const auto& f : faults) {
    const size_t from = g_results.size();
    const int polled = CountRequests(sim_, "querytrade");
    sim_.AddFault({f.kind, "querytrade", 2, -1, "暂时无法查询"});
    // Two failed polls, then a good one that must find nothing new either.
    ASSERT_TRUE(PumpUntil([&] { return CountRequests(sim_, "querytrade") >= polled + 3; }))
        << f.name;
    Pump();
    EXPECT_EQ(FindResult(orvo::TRD_RTN_TRADE, from), -1) << f.name;
  }
}

TEST_F(TradeHarness, FinalisesWhileARequestIsInFlight) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  sim_.AddFault({trade_sim::FaultKind::StallBefore, "querycommodity", 1, -1, ""});
  api_.QueryContract();
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(sim_, "querycommodity") >= 1; }));
  std::thread release([&] {
    usleep(200 * 1000);
    sim_.ReleaseStall();
  });
  EXPECT_EQ(api_.TradeFinalize(), 0);
  release.join();
  // What was posted before the end can still be read and given back.
  Pump();
  // A new session works after the old one ended.
  EXPECT_EQ(Login(), orvo::kLoginOk);
}

// A query that finds the worker busy fails at once with its own text; nothing is queued for it.
TEST_F(TradeHarness, BusyWorkerFailsQueriesThatDoNotWait) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  sim_.AddFault({trade_sim::FaultKind::StallBefore, "querycommodity", 1, -1, ""});
  api_.QueryContract();
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(sim_, "querycommodity") >= 1; }));
  const size_t from = g_results.size();
  api_.QueryInvestorPosition(0);
  api_.QueryOrder(0);
  Pump();
  const auto busy = [](const char* tag) {
    return [tag](const Result& r) { return r.failed && r.text.find(tag) != std::string::npos; };
  };
  EXPECT_GE(FindResult(orvo::TRD_POSITION, from, busy("P4")), 0);
  EXPECT_GE(FindResult(orvo::TRD_ORDER, from, busy("P9")), 0);
  sim_.ReleaseStall();
  ASSERT_TRUE(WaitListEnd(orvo::TRD_CONTRACT, from));
  Pump();
  EXPECT_EQ(CountRequests(sim_, "holding_query"), 0);
}

// History trades are not offered: the caller hears so instead of getting today's list.
TEST_F(TradeHarness, HistoryTradeQueryIsRefused) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  const size_t from = g_results.size();
  api_.QueryTrade("20260101", "20260105", 1);
  Pump();
  ASSERT_GE(FindResult(orvo::TRD_TRADING_ACCOUNT, from, [](const Result& r) { return r.failed; }),
            0);
  EXPECT_EQ(FindResult(orvo::TRD_TRADE, from), -1);
}

TEST_F(TradeHarness, FinalisingTwiceIsHarmless) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  EXPECT_EQ(api_.TradeFinalize(), 0);
  EXPECT_EQ(api_.TradeFinalize(), 0);
  EXPECT_EQ(Login(), orvo::kLoginOk);
}

TEST_F(TradeHarness, SessionTakenOverEndsPollingButNotTheWorker) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  sim_.TakeOver("1001");
  const auto takenOver = [](const Result& r) { return r.lParam == orvo::kSessionTakenOver; };
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_MARKET_STATE, 0, takenOver) >= 0; }));
  EXPECT_FALSE(g_results[FindResult(orvo::TRD_MARKET_STATE, 0, takenOver)].failed);
  // The poller has ended: over two more poll periods it asks the server nothing.
  const int polls = CountRequests(sim_, "sys_time_query");
  EXPECT_FALSE(PumpUntil([&] { return CountRequests(sim_, "sys_time_query") > polls; }, 2500));
  // The worker still answers, with the server's refusal as a failure.
  const size_t from = g_results.size();
  api_.QueryOrder(1);
  ASSERT_TRUE(WaitListEnd(orvo::TRD_ORDER, from));
  const int failed =
      FindResult(orvo::TRD_ORDER, from, [](const Result& r) { return r.failed; });
  ASSERT_GE(failed, 0);
  EXPECT_NE(g_results[failed].text.find("别处登录"), std::string::npos);
}

TEST_F(TradeHarness, ChangesThePasswordThroughTheLibrary) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  // In order: each row starts from the password the rows before left.
  const struct {
    int32_t kind;
    const char* oldPassword;
    const char* newPassword;
    trade_sim::FaultKind fault;
    bool ok;
    const char* serverPassword;
    int requests;  // change_password requests the server has seen
  } cases[] = {
      {0, "111111", "654321", trade_sim::FaultKind::None, true, "654321", 1},
      {0, "111111", "777777", trade_sim::FaultKind::None, false, "654321", 1},  // old one stale
      {1, "654321", "777777", trade_sim::FaultKind::None, false, "654321", 1},  // not trading
      {0, "654321", "777777", trade_sim::FaultKind::ErrorCode, false, "654321", 2},
      {0, "654321", "777777", trade_sim::FaultKind::NoRetcode, false, "777777", 3},
      // Unconfirmed, so the library kept the old one, which the server now refuses.
      {0, "654321", "888888", trade_sim::FaultKind::None, false, "777777", 4},
  };
  for (const auto& c : cases) {
    sim_.ClearFaults();
    if (c.fault != trade_sim::FaultKind::None)
      sim_.AddFault({c.fault, "change_password", 1, -3, "旧密码错误"});
    const size_t from = g_results.size();
    api_.ChangePassword(c.kind, c.oldPassword, c.newPassword);
    ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CHANGE_PASSWORD, from) >= 0; }))
        << c.newPassword;
    const Result& r = g_results[FindResult(orvo::TRD_CHANGE_PASSWORD, from)];
    EXPECT_EQ(!r.failed, c.ok) << c.oldPassword << "->" << c.newPassword << r.text;
    if (!c.ok) {
      EXPECT_FALSE(r.text.empty()) << c.newPassword;
    }
    EXPECT_EQ(sim_.Password("1001"), c.serverPassword) << c.newPassword;
    EXPECT_EQ(CountRequests(sim_, "change_password"), c.requests) << c.newPassword;
  }
}

TEST_F(TradeHarness, QueriesTheMaximumVolume) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  // Funds 1,000,000; AG01: size 15, margin 10 %, fee 0.03 %, set price 5000.
  const struct {
    double price;
    trade_sim::FaultKind fault;
    int32_t volume;  // -1: a failure is posted
  } cases[] = {
      {4000, trade_sim::FaultKind::None, 166},  // 1e6 / (4000 * 15 * 0.1003)
      {0, trade_sim::FaultKind::None, 132},     // at the set price
      {4000, trade_sim::FaultKind::NoRetcode, -1},
      {4000, trade_sim::FaultKind::ErrorCode, -1},
  };
  for (const auto& c : cases) {
    sim_.ClearFaults();
    if (c.fault != trade_sim::FaultKind::None)
      sim_.AddFault({c.fault, "tradenum_query", 1, -9, "暂时无法查询"});
    const size_t from = g_results.size();
    api_.QueryMaxOrderVolume("AG01", "M1", c.price, '0', '0', '0');
    ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_MAX_ORDER_VOLUME, from) >= 0; }))
        << c.price;
    const Result& r = g_results[FindResult(orvo::TRD_MAX_ORDER_VOLUME, from)];
    EXPECT_EQ(r.failed, c.volume < 0) << c.price << r.text;
    if (c.volume >= 0) {
      EXPECT_EQ(r.volume, c.volume) << c.price;
      EXPECT_NE(r.code.find("AG01"), std::string::npos);
    } else {
      EXPECT_FALSE(r.text.empty());
    }
  }
}

TEST_F(TradeHarness, HttpsWorksOnlyWithTheSimulatorsCertificateTrusted) {
  trade_sim::SimOptions options;
  options.https = true;
  trade_sim::TradeSim secure(options);
  ASSERT_TRUE(secure.Start()) << secure.ErrorText();
  secure.SetClock("2026-01-05", "08:59:00");
  WriteServers({{"加密", secure.Url(), 0}});
  // The library's own copy of the internet layer is told which CA to trust.
  void (*trustOnly)(const char*) = nullptr;
  Find(module_, "KorlanTestingTrustOnlyCaFile", trustOnly);
  ASSERT_NE(trustOnly, nullptr);
  for (const bool trusted : {false, true}) {
    trustOnly(trusted ? secure.CertFile().c_str() : nullptr);
    kwin::testing::MessageBoxRecorder boxes;
    const int logins = CountRequests(secure, "userlogin");
    EXPECT_EQ(Login(), trusted ? orvo::kLoginOk : orvo::kLoginRefused) << trusted;
    EXPECT_EQ(CountRequests(secure, "userlogin"), logins + (trusted ? 1 : 0)) << trusted;
    EXPECT_EQ(boxes.Boxes().size(), trusted ? 0u : 1u) << trusted;
  }
  const size_t from = g_results.size();
  api_.QueryContract();
  EXPECT_TRUE(WaitListEnd(orvo::TRD_CONTRACT, from));
  EXPECT_GE(FindResult(orvo::TRD_CONTRACT, from, [](const Result& r) {
              return !r.failed && r.code.find("AG01") != std::string::npos;
            }),
            0);
  api_.TradeFinalize();
  Pump();
  trustOnly(nullptr);
  secure.Stop();
}


// A server that takes every request and never answers holds no call of the terminal's thread:
// each returns with the library's own verdict while the server is still frozen, and an order
// that never left is told apart from one that did.
TEST_F(TradeHarness, AFrozenServerHoldsNoCallOfTheTerminal) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  const size_t from = g_results.size();
  api_.QueryContract();
  ASSERT_TRUE(WaitListEnd(orvo::TRD_CONTRACT, from));
  sim_.AddFault({trade_sim::FaultKind::StallBefore, "", -1, -1, ""});
  // The poller is inside an exchange with the frozen server.
  const int polls = CountRequests(sim_, "sys_time_query");
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(sim_, "sys_time_query") > polls; }));

  // The stall lasts until the end of the test: a call that returns at all was not held by the
  // frozen server.
  char exchange[16] = {};
  api_.GetExchangeID(0, exchange);  // from what the login kept
  EXPECT_STREQ(exchange, "M1");

  char orderNo[16] = {}, error[260] = {};
  const int32_t result =
      api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error);
  // Either it never left (the poller's exchange held the line too long) or it left unanswered.
  if (result == orvo::kOrderNotSent) {
    EXPECT_TRUE(std::string(error) == "交易服务器没有响应，委托未发出。" ||
                std::string(error) == "前一请求尚未完成，委托未发出，请稍后重试。")
        << error;
  } else {
    EXPECT_EQ(result, orvo::kOrderStateUnknown);
    EXPECT_STREQ(error, "委托已发出，但未收到服务器的确认，委托状态未知；请查询委托，切勿重复下单。");
  }
  // The queries are queued behind the worker's exchange or turned away busy; neither waits for
  // the frozen server, and no answer comes from it.
  const size_t queries = g_results.size();
  api_.QueryContract();
  api_.QuerySinglePosition("AG01", '2', '1', 1);
  Pump();
  const auto answered = [](const Result& r) { return !r.failed; };
  EXPECT_EQ(FindResult(orvo::TRD_CONTRACT, queries, answered), -1);
  EXPECT_EQ(FindResult(orvo::TRD_SINGLE_POSITION, queries, answered), -1);
  // The session ends with the server still frozen.
  api_.TradeFinalize();
  EXPECT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), -1);
  EXPECT_STREQ(error, "交易尚未登录。");
  sim_.ClearFaults();
  sim_.ReleaseStall();
  Pump();
}

// A query the frozen server never answers fails with a text that says it timed out, not that
// the reply could not be read.
TEST_F(TradeHarness, AQueryThatTimedOutSaysSo) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  sim_.AddFault({trade_sim::FaultKind::StallBefore, "holding_query", -1, -1, ""});
  const size_t from = g_results.size();
  ASSERT_EQ(api_.QueryInvestorPosition(1), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return FindResult(orvo::TRD_POSITION, from, [](const Result& r) { return r.failed; }) >= 0;
  }));
  const Result& failure = g_results[FindResult(orvo::TRD_POSITION, from, [](const Result& r) { return r.failed; })];
  EXPECT_NE(failure.text.find("超时"), std::string::npos) << failure.text;
  EXPECT_EQ(failure.text.find("无法识别"), std::string::npos) << failure.text;
  sim_.ClearFaults();
  sim_.ReleaseStall();
}

TEST_F(TradeHarness, ALostLinkIsReportedAndOrdersAreNotSentThroughIt) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  // Sent, then dropped unanswered: state unknown, the server has it once.
  sim_.AddFault({trade_sim::FaultKind::DropAfter, "ordersubmit", 1, -1, ""});
  char orderNo[16] = {}, error[260] = {};
  EXPECT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error),
            orvo::kOrderStateUnknown);
  EXPECT_EQ(Orders().size(), 1u);
  // Accepted and named in the answer: the number stands though the list then fails.
  sim_.AddFault({trade_sim::FaultKind::ErrorCode, "my_weekorder_query", -1, -9, "忙"});
  EXPECT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0)
      << error;
  ASSERT_EQ(Orders().size(), 2u);
  EXPECT_EQ(std::to_string(Orders()[1].orderNo), orderNo);
  sim_.ClearFaults();
  // Checked before anything leaves.
  const struct {
    double price;
    int32_t volume;
    char direction, offset;
  } bad[] = {{4000, 0, '0', '0'}, {4000, -2, '0', '0'}, {4000, 1, '2', '0'},
             {std::nan(""), 1, '0', '0'}, {4000, 1, '0', '4'}, {4000, 1, '0', '6'}};
  const int submits = CountRequests(sim_, "ordersubmit");
  for (const auto& b : bad) {
    error[0] = '\0';
    EXPECT_EQ(api_.OrderInsert("AG01", "M1", b.price, b.volume, b.direction, b.offset, '0', '0',
                               orderNo, error),
              orvo::kOrderNotSent)
        << b.volume << b.direction << b.offset;
    EXPECT_NE(std::string(error).find("委托未发出"), std::string::npos);
  }
  EXPECT_EQ(CountRequests(sim_, "ordersubmit"), submits);

  // The server goes away: after a few polls without an answer the link counts as lost, once.
  const size_t from = g_results.size();
  sim_.Stop();
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CONNECTION_STATE, from) >= 0; }));
  EXPECT_EQ(g_results[FindResult(orvo::TRD_CONNECTION_STATE, from)].lParam, orvo::kLinkLost);
  EXPECT_FALSE(g_results[FindResult(orvo::TRD_CONNECTION_STATE, from)].failed);
  // A closed port: nothing left, a plain refusal with a true text.
  error[0] = '\0';
  EXPECT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error),
            orvo::kOrderNotSent);
  EXPECT_NE(std::string(error).find("无法连接交易服务器"), std::string::npos) << error;
}

// The link states the library posts: lost after unanswered polls, back when the same session is
// answered again, and a session the restarted server no longer knows ends it, so the terminal
// logs in again instead of showing a dead session as live.
TEST_F(TradeHarness, TheLinkIsReportedLostBackAndEndedByAServerRestart) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_LOGIN) >= 0; }));
  // Frozen: every request is dropped unanswered.
  size_t from = g_results.size();
  sim_.AddFault({trade_sim::FaultKind::DropBefore, "", -1});
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CONNECTION_STATE, from) >= 0; }));
  EXPECT_EQ(g_results[FindResult(orvo::TRD_CONNECTION_STATE, from)].lParam, orvo::kLinkLost);
  // Resumed: the same session answers again.
  from = g_results.size();
  sim_.ClearFaults();
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CONNECTION_STATE, from) >= 0; }));
  EXPECT_EQ(g_results[FindResult(orvo::TRD_CONNECTION_STATE, from)].lParam, orvo::kLinkBack);
  EXPECT_EQ(FindResult(orvo::TRD_MARKET_STATE, from,
                       [](const Result& r) { return r.lParam == orvo::kSessionEnded; }),
            -1);
  // Killed and started again on the same address: a server without the session.
  from = g_results.size();
  const uint16_t port = sim_.Port();
  sim_.Stop();
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CONNECTION_STATE, from) >= 0; }));
  EXPECT_EQ(g_results[FindResult(orvo::TRD_CONNECTION_STATE, from)].lParam, orvo::kLinkLost);
  trade_sim::SimOptions options;
  options.port = port;
  trade_sim::TradeSim again(options);
  ASSERT_TRUE(again.Start()) << again.ErrorText();
  from = g_results.size();
  ASSERT_TRUE(PumpUntil([&] {
    return FindResult(orvo::TRD_MARKET_STATE, from,
                      [](const Result& r) { return r.lParam == orvo::kSessionEnded; }) >= 0;
  }));
  // Not reported back as if the old session were live.
  EXPECT_EQ(FindResult(orvo::TRD_CONNECTION_STATE, from), -1);
  api_.TradeFinalize();
  again.Stop();
}

TEST_F(TradeHarness, SessionTakenOverAlsoReportsTheLinkLost) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  sim_.TakeOver("1001");
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_CONNECTION_STATE) >= 0; }));
  const int takenOver = FindResult(orvo::TRD_MARKET_STATE, 0, [](const Result& r) {
    return r.lParam == orvo::kSessionTakenOver;
  });
  ASSERT_GE(takenOver, 0);
  EXPECT_LT(takenOver, FindResult(orvo::TRD_CONNECTION_STATE));
  EXPECT_EQ(g_results[FindResult(orvo::TRD_CONNECTION_STATE)].lParam, orvo::kLinkTakenOver);
}

TEST_F(TradeHarness, NothingToListForgetsNoTradeSoNoFillComesBack) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0);
  sim_.SetPrice("AG01", 3990);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_RTN_TRADE) >= 0; }));
  // The trade query answers "nothing"; the polls after it list the old trade again.
  sim_.AddFault({trade_sim::FaultKind::ErrorCode, "querytrade", -1, -202, "没有成交记录"});
  size_t from = g_results.size();
  api_.QueryTrade(nullptr, nullptr, 1);
  ASSERT_TRUE(WaitListEnd(orvo::TRD_TRADE, from));
  sim_.ClearFaults();
  from = g_results.size();
  const int polled = CountRequests(sim_, "querytrade");
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(sim_, "querytrade") >= polled + 2; }));
  Pump();
  EXPECT_EQ(FindResult(orvo::TRD_RTN_TRADE, from), -1);
}

TEST_F(TradeHarness, AModuleCheckDuringASessionKeepsTheSession) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  const int logins = CountRequests(sim_, "userlogin");
  EXPECT_EQ(api_.CheckUserSendHttpReq("1001", "111111", 7, 0, 1), 1);
  EXPECT_EQ(api_.CheckUserSendHttpReq("1002", "222222", 7, 0, 1), 1);
  // Only the other user logged in; the session's own login was not taken over.
  EXPECT_EQ(CountRequests(sim_, "userlogin"), logins + 1);
  const size_t from = g_results.size();
  api_.QueryOrder(1);
  ASSERT_TRUE(WaitListEnd(orvo::TRD_ORDER, from));
  EXPECT_EQ(FindResult(orvo::TRD_ORDER, from, [](const Result& r) { return r.failed; }), -1);
  EXPECT_EQ(FindResult(orvo::TRD_CONNECTION_STATE), -1);
}

TEST_F(TradeHarness, EveryFileTheLibraryWritesIsOwnerOnly) {
  // A user folder that already exists with a wide mode, and a process that creates files for
  // everyone.
  const std::string folder = tree_.Path("KorlanUser/1001");
  ASSERT_EQ(system(("mkdir -p '" + folder + "/tradelog' && chmod 0777 '" + folder + "'").c_str()),
            0);
  const mode_t mask = umask(0);
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 4000, 1, '0', '0', '0', '0', orderNo, error), 0);
  size_t from = g_results.size();
  api_.QueryTradingAccount("", 1);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_TRADING_ACCOUNT, from) >= 0; }));
  from = g_results.size();
  api_.QueryOrder(1);
  ASSERT_TRUE(WaitListEnd(orvo::TRD_ORDER, from));
  api_.TradeFinalize();
  umask(mask);
  int files = 0;
  for (const char* name : {"qentodr.ini", "qentodr1.ini", "1001Account.txt", "1001.txt",
                           "FilesCop.ied"}) {
    struct stat st;
    if (stat((folder + "/" + name).c_str(), &st) != 0) continue;
    ++files;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(files, 5);
}


// The shipped funds report prints each figure where the server's field means it: the day's
// close profit under 平仓盈亏, the floating result of what is held under 浮动盈亏, the day's
// transfers under 出入金.
TEST_F(TradeHarness, TheShippedFundsReportShowsEachFigureUnderItsOwnCaption) {
  const std::string repo =
      std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path().parent_path().parent_path().string();
  std::string shipped;
  {
    std::FILE* f = std::fopen((repo + "/install/cfg/AccountTemplate.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) shipped.append(buffer, n);
    std::fclose(f);
  }
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/AccountTemplate.txt", shipped));
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  sim_.SetPrice("AG01", 5000);
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 5000, 2, '0', '0', '1', '0', orderNo, error), 0) << error;
  sim_.SetPrice("AG01", 5100);
  ASSERT_EQ(api_.OrderInsert("AG01", "M1", 5100, 1, '1', '1', '1', '0', orderNo, error), 0) << error;
  sim_.SetPrice("AG01", 5050);
  ASSERT_EQ(sim_.Trades("1001").size(), 2u);
  const size_t from = g_results.size();
  api_.QueryTradingAccount("", 1);
  ASSERT_TRUE(PumpUntil([&] { return FindResult(orvo::TRD_TRADING_ACCOUNT, from) >= 0; }));
  const Result& r = g_results[FindResult(orvo::TRD_TRADING_ACCOUNT, from)];
  ASSERT_FALSE(r.failed) << r.text;
  // The report file the block names.
  std::string report, path;
  ASSERT_TRUE(kwin::MapPath(r.code.c_str(), path)) << r.code;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) report.append(buffer, n);
    std::fclose(f);
  }
  auto figure = [&](const std::string& caption) {
    const size_t at = report.find(caption);
    if (at == std::string::npos) return std::string("(no line)");
    const size_t end = report.find('\n', at);
    std::string line = report.substr(at + caption.size(), end == std::string::npos ? std::string::npos : end - at - caption.size());
    line.erase(0, line.find_first_not_of(" :\t"));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
  };
  EXPECT_EQ(figure("平仓盈亏"), "1500.00") << report;  // (5100 - 5000) x 15 on the lot closed
  EXPECT_EQ(figure("浮动盈亏"), "750.00") << report;   // (5050 - 5000) x 15 on the lot held
  EXPECT_EQ(figure("出入金"), "0.00") << report;
}

// The server's texts are GBK, as the library reads them: a refused order's reason comes back
// whole, and so does the account's name.
TEST_F(TradeHarness, ARefusalsTextComesBackInTheServersOwnWords) {
  ASSERT_EQ(Login(), orvo::kLoginOk);
  char orderNo[16] = {}, error[260] = {};
  sim_.SetPrice("AG01", 5000);
  EXPECT_NE(api_.OrderInsert("AG01", "M1", 5000, 99999, '0', '0', '1', '0', orderNo, error), 0);
  EXPECT_NE(std::string(error).find("可用资金不足"), std::string::npos) << error;
  EXPECT_TRUE(sim_.Orders("1001").empty());
}

}  // namespace
