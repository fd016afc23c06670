// The trade result dispatcher, the loading after a login and the login button, over a recording
// trade library that answers each request with the results a library posts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <new>

#include "client/foundation/ewnd.h"
#include "client/startup/production_hooks.h"
#include "client/tradepanel/login_page.h"
#include "client/foundation/system_messages.h"
#include "client/net/user_rights.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/win32/files.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "tradelib/trade_api.h"
#include "platform/win32/profile.h"

namespace {
// While not 0, an allocation of exactly this many bytes is refused, as a memory too small for it
// would refuse it.
std::atomic<size_t> g_refusedSize{0};
}  // namespace

void* operator new(size_t size) {
  if (size != 0 && size == g_refusedSize.load()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The library's own nothrow form would hand out blocks these deletes do not own (the sanitizer's
// allocator tells them apart): it is replaced too.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (size != 0 && size == g_refusedSize.load()) return nullptr;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using tradepanel_testing::PanelTest;

// The library: every block it hands out, how often each came back, what it was asked and what
// it (or the panel) posted.
struct RecordingLibrary : tradepanel_testing::FakeLibrary {
  std::vector<orvo::TradeApiContract> contracts;
  std::vector<orvo::TradeApiPosition> positions;
  int32_t loginResult = 0;
  HWND loginWindow = nullptr;

  LPARAM Text(const char* text) { return Block(text, std::strlen(text) + 1); }
  void Post(WPARAM w, LPARAM l) { posted.emplace_back(w, l); }
};
RecordingLibrary* g_lib = nullptr;

int32_t Servers() { return 2; }
int32_t Finalize() {
  g_lib->calls.push_back("TradeFinalize");
  return 0;
}
// Orvotrader's answer to the notice request: a failure without a text.
int32_t BrokerNotice() {
  g_lib->calls.push_back("QueryBrokerNotice");
  g_lib->Post(orvo::TRD_FAILED | 28, 0);
  return 0;
}
int32_t Contracts() {
  g_lib->calls.push_back("QueryContract");
  for (const auto& c : g_lib->contracts) g_lib->Post(8, g_lib->Block(&c, sizeof c));
  g_lib->Post(8, 0);
  return 0;
}
int32_t Orders(int32_t) {
  g_lib->calls.push_back("QueryOrder");
  orvo::TradeApiOrder o = {};
  std::strcpy(o.code, "cu2602");
  g_lib->Post(13, g_lib->Block(&o, sizeof o));
  g_lib->Post(13, 0);
  return 0;
}
int32_t Trades(const char*, const char*, int32_t) {
  g_lib->calls.push_back("QueryTrade");
  orvo::TradeApiTrade t = {};
  std::strcpy(t.code, "cu2602");
  g_lib->Post(12, g_lib->Block(&t, sizeof t));
  g_lib->Post(12, 0);
  return 0;
}
void PostPositions(int kind) {
  for (const auto& p : g_lib->positions) g_lib->Post(kind, g_lib->Block(&p, sizeof p));
  g_lib->Post(kind, 0);
}
int32_t Positions(int32_t) {
  g_lib->calls.push_back("QueryInvestorPosition");
  PostPositions(11);
  return 0;
}
int32_t PositionDetails() {
  g_lib->calls.push_back("QueryInvestorPositionDetail");
  PostPositions(17);
  return 0;
}
int32_t Cfmmc() {
  g_lib->calls.push_back("QueryCFMMC");
  return 0;
}
// The login exchange: the library posts its login result before the call returns.
int32_t Initialize(HWND window, UINT message, int32_t server, const char* user, const char* password,
                   const char* security, const char* ini) {
  g_lib->calls.push_back(std::string("TradeInitialize ") + std::to_string(server) + " " + user + " " +
                         password + " [" + security + "] " + (std::strstr(ini, "Consign.ini") ? "ini" : "?"));
  if (g_lib->loginResult == 0) {
    orvo::TradeApiLogin login = {};
    login.state[0] = '0';
    login.state[1] = '1';
    PostMessageA(window, message, 9, g_lib->Block(&login, sizeof login));
  }
  return g_lib->loginResult;
}
int32_t InvestorWithPassword(char* name, char* user, char* password) {
  trade_testing::FakeGetInvestor(name, user, password);
  if (password) std::strcpy(password, "pw9");
  if (name) std::strcpy(name, "Zhang");
  return 0;
}

// The panel without windows: what it showed, in order.
class RecordingSurface : public TradePanelSurface {
 public:
  HWND MainWindow() override { return window; }
  void PostResult(WPARAM w, LPARAM l) override { g_lib->Post(w, l); }
  void PostTradeUpdate() override { ++tradeUpdates; }
  void SetStatus(const char* text, uint32_t color, int points) override {
    TradePanelSurface::SetStatus(text, color, points);
    if (*text) trace += std::string("'") + text + "' ";
  }
  void LayOut() override { trace += std::to_string(GetTradePanelState().page) + " "; }
  void SetUpPanel() override {
    ++setups;
    GetTradePanelState().page = 0;
  }
  void SetNoticeText(const std::string& text) override { notice = text; }
  void ShowTradePanel() override { trace += "show "; }
  void SetAppTitle(const char* text) override { title = text; }
  void ClearNotice() override { ++clears; }
  void SetNoticeButtons(const char* confirm, const char* exit) override {
    buttons = std::string(confirm) + "/" + exit;
  }
  void ShowLinkState(bool lost) override { links += lost ? "lost " : "shown "; }
  void SetListNotice(const char* text, uint32_t) override { tradeNotice = text; }
  std::string trace, notice, title, buttons, links, tradeNotice;
  int tradeUpdates = 0, setups = 0, clears = 0;
  HWND window = nullptr;
};

// The main window for the login over a message loop: trade results go to the dispatcher.
class ResultWindow : public EWnd {
 public:
  ResultWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == UM_TRADE_RESULT) {
      OnTradeEvent(w, l);
      return 0;
    }
    return EWnd::WindowProc(msg, w, l);
  }
};

class TradeDispatchTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lib = &lib;
    SetTradePanelSurface(&surface);
    g_TradeApi.GetTraderDllVersion = RecordingLibrary::Version;
    g_TradeApi.TraderDllFree = RecordingLibrary::Free;
    g_TradeApi.GetServerCount = Servers;
    g_TradeApi.TradeFinalize = Finalize;
    g_TradeApi.QueryBrokerNotice = BrokerNotice;
    g_TradeApi.QueryContract = Contracts;
    g_TradeApi.QueryOrder = Orders;
    g_TradeApi.QueryTrade = Trades;
    g_TradeApi.QueryInvestorPosition = Positions;
    g_TradeApi.QueryInvestorPositionDetail = PositionDetails;
    g_TradeApi.QueryCFMMC = Cfmmc;
    g_TradeApi.TradeInitialize = Initialize;
    g_TradeApi.GetInvestor = InvestorWithPassword;
    lib.contracts = {Record("cu2602", "SHFE", 5, 10), Record("zz999", "CZCE", 1, 1)};
    orvo::TradeApiPosition p = {};
    std::strcpy(p.code, "cu2602");
    p.direction = '2';
    p.volume = 3;
    lib.positions = {p};
    PositionsByVariety = false;  // the loading by detail
    CreateLoginReturnWindow();
    std::strcpy(TradeSystemShortName, "QENT");
    std::strcpy(VerifyCode, "1234");
  }
  void TearDown() override {
    DestroyLoginReturnWindow();
    SetTradePanelSurface(nullptr);
    PositionsByVariety = true;
    CurrentUserRights.features[0] = 0;
    g_lib = nullptr;
    PanelTest::TearDown();
  }

  LPARAM LoginBlock(const char* notice = "") {
    orvo::TradeApiLogin login = {};
    login.state[0] = '0';
    login.state[1] = '1';
    std::snprintf(login.loginInfoPath, sizeof login.loginInfoPath, "%s", notice);
    return lib.Block(&login, sizeof login);
  }
  std::string UserIni(const char* section, const char* key) {
    char v[64] = {};
    GetPrivateProfileStringA(section, key, "", v, sizeof v, "..\\..\\KorlanUser\\Consign.ini");
    return v;
  }
  void PumpUntilLoginReturned() {
    MSG m;
    while (LoginCallPending() && GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  }

  RecordingLibrary lib;
  RecordingSurface surface;
};

// The unattended relogin runs from login completed to the trading pages without a click; the
// positions come by the detail query and still reach the banks; every block goes back once.
TEST_F(TradeDispatchTest, AutomaticReloginLoadsTheAccountWithoutAClick) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("ordrtime.ini"), "[General]\r\nDate=20261214\r\n[x]\r\na=1\r\n"));
  ASSERT_TRUE(tree.WriteFile(InvestorRel("scriptorder.ini"), "[General]\r\nDate=20261215\r\n[x]\r\na=1\r\n"));
  ASSERT_TRUE(tree.WriteFile(InvestorRel("notice.txt"), "last login"));
  GetTradePanelState().autoRelogin = true;
  OnTradeEvent(9, LoginBlock("..\\..\\KorlanUser\\880001\\notice.txt"));
  lib.Drain();

  EXPECT_EQ(surface.trace,
            "2 '正在查询系统通知...' 0 '更新商品列表...' 0 '更新商品列表...1' '更新商品列表...1' 3 '正在查询当日委托...' "
            "'正在查询当日委托...1' 4 '正在查询当日成交...' '正在查询当日成交...1' 5 '正在查询持仓...' 12 ");
  EXPECT_EQ(lib.Calls(), "QueryCFMMC; QueryBrokerNotice; QueryContract; QueryOrder; QueryTrade; QueryInvestorPositionDetail; ");
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  EXPECT_TRUE(GetTradePanelState().tradingReady);
  EXPECT_FALSE(GetTradePanelState().autoRelogin);
  EXPECT_EQ(surface.notice, "last login");
  EXPECT_FALSE(tree.Exists(InvestorRel("notice.txt")));
  EXPECT_EQ(GetContractTable().GetCount(), 1);
  EXPECT_EQ(ContractRecords().size(), 2u);
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 1);
  EXPECT_EQ(GetTradeLists().trades.GetCount(), 1);
  EXPECT_EQ(GetTradeLists().positions.GetCount(), 1);
  // The day files: another day's is restarted, today's kept; the margin centre once a day.
  EXPECT_EQ(tree.ReadFile(InvestorRel("ordrtime.ini")).find("a=1"), std::string::npos);
  EXPECT_NE(tree.ReadFile(InvestorRel("scriptorder.ini")).find("a=1"), std::string::npos);
  EXPECT_NE(tree.ReadFile(InvestorRel("Consign.ini")).find("LASTCFMMC=20261215"), std::string::npos);
  EXPECT_EQ(lib.Wrong(), 0);
  EXPECT_EQ(lib.frees.size(), lib.blocks.size());
}

// The position step ends with the banks whichever query listed the positions.
TEST_F(TradeDispatchTest, BothPositionListsEndTheLoading) {
  for (bool byVariety : {false, true}) {
    SCOPED_TRACE(byVariety);
    GetTradePanelState() = TradePanelState();
    PositionsByVariety = byVariety;
    GetTradePanelState().page = kPageLoadPositions;
    surface.RefreshPositions();
    lib.Drain();
    EXPECT_EQ(GetTradePanelState().page, kPageTrading);
    EXPECT_EQ(GetTradeLists().positions.GetCount(), 1);
  }
  EXPECT_EQ(lib.Calls(), "QueryInvestorPositionDetail; QueryInvestorPosition; ");
  EXPECT_EQ(lib.Wrong(), 0);
}

// Blocks of kinds without a handler here, of unknown kinds and of pages that do not take the
// result go back once; numbers and the panel's own fills are never given back.
TEST_F(TradeDispatchTest, EveryBlockGoesBackOnceAndNumbersNever) {
  struct Case {
    WPARAM wParam;
    int page;
    int frees;
  };
  const Case cases[] = {
      {18, 12, 1},       {45, 12, 1},        {31, 12, 1},  {6 | orvo::TRD_FAILED, 12, 1},
      {4, 19, 1},        {4, 16, 1},         {28, 12, 1},  {29, 12, 1},
      {41, 12, 1},       {21, 12, 1},        {10, 12, 1},  {14 | orvo::TRD_FAILED, 12, 1},
      {14, 12, 0},       {0x10016, 12, 0},   {30, 3, 0},   {3 | (1 << 16), 0, 0},
      {2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.wParam << " page " << std::dec << c.page);
    GetTradePanelState().page = c.page;
    const LPARAM l = lib.Text("x");
    OnTradeEvent(c.wParam, l);
    EXPECT_EQ(lib.frees[reinterpret_cast<void*>(l)], c.frees);
  }
  EXPECT_EQ(TradeSystemFlag, 'x');
  // Nothing at all while no library is bound.
  g_TradeApi.GetTraderDllVersion = nullptr;
  const LPARAM l = lib.Text("y");
  OnTradeEvent(18, l);
  EXPECT_EQ(lib.frees.count(reinterpret_cast<void*>(l)), 0u);
}

// A handler's box is shown once its handler has finished: a result that comes while the box is
// up is handled at once (its block given back), and its own box follows when the first closes,
// never over it.
TEST_F(TradeDispatchTest, AResultDuringAHandlersBoxIsHandledAndItsBoxFollows) {
  std::vector<std::string> seen;
  const LPARAM second = lib.Text("second");
  auto previous = kwin::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT) {
    seen.push_back(text);
    if (seen.size() == 1) {
      OnTradeEvent(29, second);  // posted by the library while the first box is up
      EXPECT_EQ(HeldTradeResults(), 0);
      EXPECT_EQ(lib.frees.count(reinterpret_cast<void*>(second)), 1u);
      EXPECT_EQ(seen.size(), 1u) << "no box over the open one";
    }
    return IDOK;
  });
  OnTradeEvent(29, lib.Text("first"));
  kwin::SetMessageBoxHandler(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(HeldTradeResults(), 0);
  EXPECT_EQ(lib.Wrong(), 0);
}

// Files named in result blocks are read and deleted only inside the account folder.
TEST_F(TradeDispatchTest, FilesOutsideTheAccountFolderAreNeitherReadNorDeleted) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/elsewhere.txt", "secret"));
  GetTradePanelState().page = kPageLogin;
  OnTradeEvent(9, LoginBlock("..\\..\\KorlanUser\\880001\\..\\elsewhere.txt"));
  EXPECT_TRUE(tree.Exists("KorlanUser/elsewhere.txt"));
  EXPECT_EQ(surface.notice, "");
  // A statement outside the folder goes on as if it had been confirmed.
  GetTradePanelState().page = kPageLogin;
  OnTradeEvent(4, lib.Text("..\\..\\KorlanUser\\elsewhere.txt"));
  EXPECT_TRUE(tree.Exists("KorlanUser/elsewhere.txt"));
  EXPECT_EQ(surface.statusText, "查询结算单失败，系统内存不足。");
  ASSERT_EQ(lib.posted.size(), 1u);
  EXPECT_EQ(lib.posted.front().first, 5u);
  lib.posted.clear();
  // One inside is shown on the statement page and deleted.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("settle.txt"), "statement"));
  OnTradeEvent(4, lib.Text("..\\..\\KorlanUser\\880001\\settle.txt"));
  EXPECT_EQ(surface.notice, "statement");
  EXPECT_EQ(GetTradePanelState().page, kPageStatement);
  EXPECT_FALSE(tree.Exists(InvestorRel("settle.txt")));
  EXPECT_EQ(lib.Wrong(), 0);
}

// Failures of the loading end the login with their texts and set the panel up again.
TEST_F(TradeDispatchTest, LoadingFailuresEndTheLogin) {
  struct Case {
    int page;
    WPARAM wParam;
    const char* text;  // null: no block
    const char* status;
  };
  const Case cases[] = {
      {0, 9 | orvo::TRD_FAILED, nullptr, "查询投资者信息失败。"},
      {0, 5 | orvo::TRD_FAILED, "拒绝", "拒绝"},
      {0, 8 | orvo::TRD_FAILED, nullptr, "查询商品失败，系统内存不足。"},
      {3, 13 | orvo::TRD_FAILED, nullptr, "查询当日委托失败，系统内存不足。"},
      {5, 17 | orvo::TRD_FAILED, "断开", "断开"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    GetTradePanelState().page = c.page;
    // The session being ended: the customer in the title, a condition order waiting.
    surface.title = "Korlan Zhang";
    GetConditionOrders().Add(ConditionOrder{});
    const int setups = surface.setups, updates = surface.tradeUpdates;
    OnTradeEvent(c.wParam, c.text ? lib.Text(c.text) : 0);
    EXPECT_EQ(surface.statusText, c.status);
    EXPECT_EQ(surface.setups, setups + 1);
    EXPECT_EQ(GetTradePanelState().page, kPageLogin);
    // Closed as the close command closes: the title without the customer, no condition order
    // left, the charts told.
    EXPECT_EQ(surface.title, "Korlan");
    EXPECT_EQ(GetConditionOrders().GetCount(), 0);
    EXPECT_GT(surface.tradeUpdates, updates);
  }
  // A contract list without a contract the quotes know, in the account's folder.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));
  lib.contracts = {Record("zz999", "CZCE", 1, 1)};
  GetTradePanelState().page = kPageLogin;
  OnTradeEvent(5, 0);
  lib.Drain();
  EXPECT_EQ(surface.statusText, "没有可以交易的商品。");
  EXPECT_EQ(lib.Wrong(), 0);
}

// The contract list is collected in the account's Contract.dat and read back from it: the file
// is gone after the list, and each of its failures ends the login with its own text.
TEST_F(TradeDispatchTest, TheContractListGoesThroughTheTemporaryFile) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));
  std::string folder;
  ASSERT_TRUE(kwin::MapPath(InvestorFile("").c_str(), folder));
  struct Case {
    const char* name;
    kwin::testing::FileFaults faults;
    bool atTheEnd;  // the faults only for the list's closing message
    const char* status;
    bool noMemory = false;  // the table read back cannot be had
  };
  kwin::testing::FileFaults none, denied, unwritten, unread;
  denied.createDeniedIn = folder;
  unwritten.failWrite = 1;
  unread.failRead = 1;
  const Case cases[] = {
      {"written and read back", none, false, "正在查询当日委托..."},
      {"not created", denied, false, "查询商品失败，临时文件写入失败。"},
      {"a record not written", unwritten, false, "写入临时文件失败。"},
      {"not read back", unread, true, "读取临时文件失败。"},
      {"no memory for the table", none, true, "内存不足。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib.contracts = {Record("cu2602", "SHFE", 5, 10), Record("zz999", "CZCE", 1, 1)};
    GetContractTable().Clear();
    GetTradePanelState().page = kPageLogin;
    surface.trace.clear();
    {
      std::unique_ptr<kwin::testing::FileFaultScope> scope;
      if (!c.atTheEnd) scope = std::make_unique<kwin::testing::FileFaultScope>(c.faults);
      OnTradeEvent(5, 0);
      while (!lib.posted.empty() && !(lib.posted.front().first == 8 && lib.posted.front().second == 0)) {
        const auto [w, l] = lib.posted.front();
        lib.posted.pop_front();
        OnTradeEvent(w, l);
      }
      if (c.atTheEnd) scope = std::make_unique<kwin::testing::FileFaultScope>(c.faults);
      if (c.noMemory) g_refusedSize = sizeof(CContractInfo);  // the one row of the list the table takes
      lib.Drain();
      g_refusedSize = 0;
    }
    EXPECT_NE(surface.trace.find(std::string("'") + c.status), std::string::npos) << surface.trace;
    EXPECT_FALSE(tree.Exists(InvestorRel("Contract.dat")));
    EXPECT_EQ(GetContractTable().GetCount(), c.faults.createDeniedIn.empty() && c.faults.failWrite == 0 &&
                                                     c.faults.failRead == 0 && !c.noMemory ? 1 : 0);
  }
  EXPECT_EQ(lib.Wrong(), 0);
}

// A session that ended on the broker's terms leaves their buttons; the next login's account
// load gives the notice page back its own.
TEST_F(TradeDispatchTest, TheAccountLoadResetsTheNoticePage) {
  surface.SetNoticeButtons("认可", "不认可");
  LoadTradePanelSettings(1);
  EXPECT_EQ(surface.buttons, "确认/退出");
  EXPECT_EQ(surface.clears, 1);
}

// The link states as the library posts them: lost after unanswered polls shows the strip, warns
// once a day, is logged and disarms the automatic orders; back with the same session reloads
// the three lists once and arms them again through the checklist; a state that is not negative
// after no loss changes nothing. On the login page a state only resets the refresh chain.
TEST_F(TradeDispatchTest, ALostLinkIsToldAndDisarmsUntilTheReloadedListsAreConfirmed) {
  WriteAccountIni("[Config]\r\n");
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  GetTradePanelState().page = kPageTrading;
  autoOrdersArmed = 1;
  for (LPARAM state : {orvo::kLinkLost, orvo::kLinkLost}) OnTradeEvent(orvo::TRD_CONNECTION_STATE, state);
  EXPECT_EQ(autoOrdersArmed, 0);
  EXPECT_EQ(surface.links, "lost lost ");
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(tree.ReadFile(InvestorRel("Consign.ini")).find("lndw="), std::string::npos);
  EXPECT_EQ(lib.Calls(), "");

  OnTradeEvent(orvo::TRD_CONNECTION_STATE, orvo::kLinkBack);
  EXPECT_EQ(autoOrdersArmed, 0) << "armed only once the lists are back";
  lib.Drain();
  EXPECT_EQ(lib.Calls(), "QueryOrder; QueryTrade; QueryInvestorPositionDetail; ");
  EXPECT_EQ(surface.links, "lost lost shown ");
  EXPECT_EQ(autoOrdersArmed, 1);
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  lib.calls.clear();
  // A second "back" without a loss reloads nothing.
  OnTradeEvent(orvo::TRD_CONNECTION_STATE, orvo::kLinkBack);
  lib.Drain();
  EXPECT_EQ(lib.Calls(), "");
  EXPECT_EQ(autoOrdersArmed, 1);
  GetTradeLogBook().CloseTradeLog();
  const std::string log = tree.ReadFile(InvestorRel("tradelog/20261215.phl"));
  EXPECT_NE(log.find("3016|3|-1"), std::string::npos) << log;
  EXPECT_EQ(log.find("3016|3|-1"), log.rfind("3016|3|-1")) << "logged once per loss";
  EXPECT_NE(log.find("3016|4|"), std::string::npos) << log;

  // On the login page the state only resets the refresh chain.
  GetTradePanelState().page = kPageLogin;
  GetTradePanelState().markers.refreshChain = 1;
  OnTradeEvent(orvo::TRD_CONNECTION_STATE, orvo::kLinkLost);
  EXPECT_EQ(GetTradePanelState().markers.refreshChain, 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  autoOrdersArmed = 0;
}

// A failed refresh keeps what each list showed and says so; a complete one clears the notice.
TEST_F(TradeDispatchTest, AFailedQueryKeepsTheListMarkedStale) {
  GetTradePanelState().page = kPageTrading;
  CKorlanOrderField order = {};
  std::strcpy(order.orderNo, "100001");
  std::strcpy(order.code, "cu2602");
  GetTradeLists().orders.Add(order);
  InvestorPosition_Lite position = {};
  std::strcpy(position.code, "cu2602");
  position.direction = '2';
  position.volume = 1;
  GetTradeLists().positions.Add(position);
  struct Case {
    WPARAM failure;
    const char* text;
  } cases[] = {
      {orvo::TRD_FAILED | 13, "查询当日委托失败：请求已发出，但交易服务器超时未应答。"},
      {orvo::TRD_FAILED | 17, "查询持仓失败：请求已发出，但交易服务器超时未应答。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if ((c.failure & 0xFFFF) == 13) GetTradePanelSurface().RefreshOrders();
    else GetTradePanelSurface().RefreshPositions();
    lib.posted.clear();
    OnTradeEvent(c.failure, lib.Text("请求已发出，但交易服务器超时未应答。"));
    ASSERT_EQ(GetTradeLists().orders.GetCount(), 1);
    EXPECT_STREQ(GetTradeLists().orders.GetData()[0].orderNo, "100001");
    ASSERT_EQ(GetTradeLists().positions.GetCount(), 1);
    EXPECT_EQ(GetTradeLists().positions.GetData()[0].volume, 1);
    EXPECT_EQ(surface.tradeNotice.find(c.text), 0u) << surface.tradeNotice;
  }
  lib.calls.clear();
}

// The input checks refuse before any library call; a locked panel unlocks without one.
TEST_F(TradeDispatchTest, LoginInputChecksAndUnlock) {
  struct Case {
    int server;
    const char* account;
    const char* password;
    int securityType;
    const char* security;
    int layout;
    const char* status;
  };
  const Case cases[] = {
      {-1, "A", "p", 0, "1234", 0, "请先选择交易服务器。"},
      {0, "", "p", 0, "1234", 0, "登录失败。请填写用户号及交易密码。"},
      {0, "A", "p", 0, "9999", 0, "请填入正确的验证码。"},
      {0, "A", "p", 1, "", 0, "请填入正确的动态密码。"},
      {0, "A", "p", 0, "1234", 2, "登录失败，您没有使用“快单手”的权限。"},
      {0, "A", "p", 0, "1234", 3, "登录失败，您没有使用“套利”的权限。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::strcpy(VerifyCode, "1234");
    GetTradePanelState().autoRelogin = true;
    LoginForm f;
    f.serverIndex = c.server;
    f.account = c.account;
    f.password = c.password;
    f.securityType = c.securityType;
    f.securityText = c.security;
    f.layout = c.layout;
    EXPECT_FALSE(XPButton5Click(f));
    EXPECT_EQ(surface.statusText, c.status);
    EXPECT_FALSE(GetTradePanelState().autoRelogin);
  }
  EXPECT_EQ(lib.Calls(), "");

  GetTradePanelState().tradingLocked = true;
  UnlockPassword.Set("right");
  LoginForm f;
  f.serverIndex = 0;
  f.account = "A";
  f.password = "wrong";
  EXPECT_FALSE(XPButton5Click(f));
  EXPECT_EQ(surface.statusText, "交易密码错误。");
  f.password = "right";
  EXPECT_TRUE(XPButton5Click(f));
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  EXPECT_FALSE(GetTradePanelState().tradingLocked);
  EXPECT_EQ(lib.Calls(), "");
}

// The login call runs on a worker; its result is handled before the login result the library
// posted meanwhile, and the login writes the server, the security type, the layout and the
// remembered accounts.
TEST_F(TradeDispatchTest, LoginCallRunsAsideAndWritesTheSettings) {
  ResultWindow main;
  surface.window = main.hwnd;
  CurrentUserRights.features[0] = 0x10;
  LoginForm f;
  f.serverIndex = 1;
  f.account = "C";
  f.password = "secret";
  f.securityType = 1;
  f.securityText = "778899";
  f.layout = kEntryQuick;
  f.rememberedAccounts = {"A", "B", "C", "D"};
  ASSERT_TRUE(XPButton5Click(f));
  EXPECT_TRUE(LoginCallPending());
  PumpUntilLoginReturned();
  // The login result waited behind the call's own result.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(lib.calls.front(), "TradeInitialize 1 C secret [778899] ini");
  EXPECT_EQ(surface.trace.rfind("'正在连接服务器...' ", 0), 0u) << surface.trace;
  EXPECT_EQ(GetTradePanelState().page, kPageLoginNotice);  // a kind 1 library waits for the user
  EXPECT_EQ(OrderEntryMode, kEntryQuick);
  EXPECT_EQ(UserIni("QENT", "server"), "1");
  EXPECT_EQ(UserIni("UI", "SecType"), "1");
  EXPECT_EQ(UserIni("QENT", "SaveAccount"), "1");
  EXPECT_EQ(UserIni("QENT", "Account0") + UserIni("QENT", "Account1") + UserIni("QENT", "Account2"), "CAB");
  EXPECT_EQ(UserIni("QENT", "AccountCount"), "");
  char simple[8] = {};
  GetPrivateProfileStringA("Script", "SimpleUI", "", simple, sizeof simple, "..\\cfg\\Consign.ini");
  EXPECT_STREQ(simple, "2");
  EXPECT_EQ(lib.Wrong(), 0);

  // A refused call gives the page back with its text.
  lib.loginResult = 0x7FFFFFFC;
  GetTradePanelState().page = kPageLogin;
  f.account = "E";
  f.rememberedAccounts = {"A", "B"};
  ASSERT_TRUE(XPButton5Click(f));
  PumpUntilLoginReturned();
  EXPECT_EQ(surface.statusText, "登录失败。");
}

// The end of the trading day logs out and in again by itself, and loads the account.
TEST_F(TradeDispatchTest, EndOfTradingDayLogsInAgainByItself) {
  ResultWindow main;
  surface.window = main.hwnd;
  trade_testing::g_shortNameResult = 0;  // the login notice passes by itself
  LoginForm first;
  first.serverIndex = 0;
  first.account = "880001";
  first.password = "typed";
  first.securityText = VerifyCode;
  ASSERT_TRUE(XPButton5Click(first));
  PumpUntilLoginReturned();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  lib.Drain();
  ASSERT_EQ(GetTradePanelState().page, kPageTrading);
  lib.calls.clear();
  std::strcpy(VerifyCode, "4321");  // the set-up draws a new code
  GetTradePanelState().page = kPageTrading;
  // The same path ends a session the restarted server forgot: the link was lost before.
  OnTradeEvent(orvo::TRD_CONNECTION_STATE, orvo::kLinkLost);
  autoOrdersArmed = 1;
  OnTradeEvent(orvo::TRD_MARKET_STATE, orvo::kSessionEnded);
  EXPECT_EQ(autoOrdersArmed, 0);
  PumpUntilLoginReturned();
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  lib.Drain();
  EXPECT_EQ(lib.calls.front(), "TradeFinalize");
  // The drawn code was answered by the relogin itself; the library gets no security text.
  EXPECT_EQ(lib.calls.at(1), "TradeInitialize 0 880001 pw9 [] ini");
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  EXPECT_TRUE(GetTradePanelState().tradingReady);
  EXPECT_NE(surface.trace.find("show "), std::string::npos);
  EXPECT_EQ(lib.Wrong(), 0);
  // The dead session's strip is gone; the new session armed the automatic orders again.
  EXPECT_EQ(GetTradePanelState().markers.connectionState, 0);
  EXPECT_EQ(surface.links.substr(0, 11), "lost shown ");
  EXPECT_EQ(autoOrdersArmed, 1);
  autoOrdersArmed = 0;
}

}  // namespace

namespace {

// The main form reaches the dispatcher, the account load and the tick through its wiring.
TEST_F(TradeDispatchTest, MainFormWiringReachesTheDispatcher) {
  const MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.tradeEvent && h.loadTradePanelSettings && h.tradeTimer && h.installTradePanelProcs);
  GetTradePanelState().page = kPageLogin;
  lib.contracts = {Record("cu2602", "SHFE", 5, 10)};
  h.tradeEvent(5, 0);  // a confirmed statement starts the contract query
  EXPECT_EQ(lib.Calls(), "QueryContract; ");
  const LPARAM unknown = lib.Text("x");
  h.tradeEvent(33, unknown);
  EXPECT_EQ(lib.frees[reinterpret_cast<void*>(unknown)], 1);
  WriteAccountIni("[UI]\r\nPPercent=400000\r\n");
  h.loadTradePanelSettings(1);
  EXPECT_EQ(GetTradePanelOptions().PPercent, 400000);
  h.tradeTimer();
  h.installTradePanelProcs();  // no main form: nothing is made
  EXPECT_EQ(GetTradeLoginPage(), nullptr);
}

}  // namespace
