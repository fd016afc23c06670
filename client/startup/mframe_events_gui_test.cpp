// Market events by kind, the request client's follow-up callbacks, the trading updates of the
// panel and the link-port peer, and the version note, through the router into recording panes
// and hooks over three small markets (two of them trading markets with exchange codes).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/util_data.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/qq_msg_dlg.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_queue.h"
#include "client/net/sys_msg_window.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/link_port.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/time.h"

namespace {

using namespace market_records;

// These are positions in the market list that SetUp writes, not the market codes: code 2100 is
// market 1, code 2400 is market 2. They index MarketTable and go into STKPTR, so they must keep
// the order of that list.
constexpr int kSH = 0, kZZ = 1, kDL = 2;

// An empty list gives "", which is how the tests state that nothing was recorded.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// Gives market and index only, so STKPTR(kZZ, 0, 2) reads "1/2"; the middle constructor argument
// does not show in the expected texts.
std::string Stk(STKPTR p) { return std::to_string(p.market) + "/" + std::to_string(p.code); }

// Stands in for a real pane and writes each notification into the fixture's shared list, so calls
// to different panes keep their relative order. The list is borrowed and must outlive the pane.
class RecordingPane : public TMultiViewChild {
 public:
  RecordingPane(TMultiViewMain* page, std::vector<std::string>* calls, std::string name)
      : TMultiViewChild(page), name_(std::move(name)), calls_(calls) {}
  // The fourth argument is dropped, so an expected text says nothing about it.
  int OnNotify(int code, STKPTR stk, int param, intptr_t) override {
    calls_->push_back(name_ + " notify " + std::to_string(code) + " " + Stk(stk) + " " + std::to_string(param));
    return 1;
  }
  // Public because the fixture's Name and PaneNamed read it.
  std::string name_;

 private:
  std::vector<std::string>* calls_;
};

class EventsTest : public ::testing::Test {
 protected:
  // Builds the program's global state from the bottom up: files, market list, name tables, hooks,
  // then the form. Each stage reads what the one before it left, so the order matters.
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    // UserPath is a global buffer, so its old content is kept here for TearDown to put back.
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    const std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 10, {10}}), MakeInfo({2100, 1, "ZZ", 10, {100, 101}}),
                                        MakeInfo({2400, 1, "DL", 10, {100}})};
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 3)));
    // A row's place in its list is the instrument's index, which the expected texts rely on:
    // cf1409 is 1/2 in ZZ and 2/2 in DL, jd1405 is 2/3. CF1409 stands in both markets on purpose,
    // so that a lookup has to choose between them.
    Write("SH", {{"600000", "600000"}});
    Write("ZZ", {{"sr1405", "SR1405"}, {"ta105", "TA105"}, {"cf1409", "CF1409"}});
    Write("DL", {{"m2405", "m2405"}, {"sr405", "SR405"}, {"cf1409", "CF1409"}, {"jd1405", "JD1405"}});
    ASSERT_EQ(LoadMarketInfo(), 1);
    // Emptied before the name tables load, so that the count of 2 checked below comes from this
    // set-up alone.
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
    ASSERT_EQ(GetMapPriorityCount(), 2);
    // The hooks are global too: the old set is saved, a blank one installed, and Record fills in
    // the ones the tests watch.
    savedHooks = Hooks();
    Hooks() = MFrameHooks();
    Record();
    form = new TMFrame(nullptr);
    // The routing hooks reach the form through this global, so it is set before the window exists
    // and can receive messages.
    MFrame = form;
    form->HandleNeeded();
    ClearRequestQueue();
  }
  // The production wiring of the login's boxes, with the server's system page and a real-time
  // message as the login's replies leave them, the news server's address, and the version file
  // (empty: a first start of this version).
  bool WireTheLoginsBoxes(const std::string& versionIni) {
    // Three hooks are taken from the production set; the others stay the recording ones, so the
    // rest of the program is still only written down.
    const MFrameHooks production = ProductionHooks();
    Hooks().showSystemMessage = production.showSystemMessage;
    Hooks().systemMessageClick = production.systemMessageClick;
    Hooks().showMessagePopup = production.showMessagePopup;
    std::string page(234, '\0');
    std::memcpy(&page[106], "sys.htm", 7);
    std::string message(234, '\0');
    message[0] = 5;
    const bool written = tree.WriteFile("korlan/bin/SYSMSG.TMP", page) && tree.WriteFile("korlan/bin/RTMSG.TMP", message) &&
                         tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=news.example.com\r\n") &&
                         tree.WriteFile("korlan/cfg/Version.ini", versionIni);
    // The files above were written after SetUp, so cached settings are dropped to have them read
    // again.
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    return written;
  }
  // Takes things down in reverse dependency order. The client is unset globally before it is
  // destroyed, the panes go before the page they were built on, and the page is detached from the
  // form before either is deleted. The recording hooks capture the fixture, so the saved ones must
  // be back before it ends.
  void TearDown() override {
    SetNormalClnt(nullptr);
    client.reset();
    ClearRequestQueue();
    panes.clear();
    SetMainViewContainer(nullptr);
    form->PageContainer = nullptr;
    // Still null in a test that did not call MakePage, which delete accepts.
    delete page;
    delete form;
    MFrame = nullptr;
    Hooks() = savedHooks;
    DataCenter::ReleaseInstance();
    DestroyMarketTables();
    ClearMapPriority();
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  struct Row {
    const char* code;
    const char* exchangeCode;
  };
  // Writes two parallel files for one market: row i of the name table and row i of the
  // exchange-code table describe the same instrument. The extended records start zeroed, and an
  // exchange code has to fit its field with the terminator, since strcpy does not check.
  void Write(const char* market, const std::vector<Row>& rows) {
    std::vector<STKINFO> names;
    std::vector<STKINFOEX> ex(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      names.push_back(MakeStk(rows[i].code, rows[i].code));
      std::strcpy(ex[i].exchangeCode, rows[i].exchangeCode);
    }
    const std::string dir = std::string("korlan/data/") + market;
    ASSERT_TRUE(tree.WriteFile(dir + "/nametbl.qx", Bytes(names)));
    ASSERT_TRUE(tree.WriteFile(dir + "/nametble.qx", Bytes(ex)));
  }

  void Note(std::string s) { calls.push_back(std::move(s)); }
  // Gives "?" for a null pointer or a pane of another type, so an unexpected pane shows up as a
  // text mismatch instead of a crash.
  std::string Name(TMultiViewChild* p) {
    auto* r = dynamic_cast<RecordingPane*>(p);
    return r ? r->name_ : "?";
  }
  // Sets up three sorts of hooks: those that pass a message on to the form's handlers, those that
  // only note the call, and those that feed the form test data (the active pane, the peer's
  // contract and its wanted list).
  void Record() {
    MFrameHooks& h = Hooks();
    // Makes a hook that notes a fixed word and the pane's name. The word is kept as a pointer, so
    // it has to be a string literal or something else that lives as long as the hook.
    auto pane = [this](const char* n) { return [this, n](TMultiViewChild* p) { Note(std::string(n) + " " + Name(p)); }; };
    h.marketEvent = [](WPARAM w, LPARAM l) { MFrame->OnMarketEvent(w, l); };
    h.clientCallback = [](WPARAM w, LPARAM l) { MFrame->OnClientCallback(w, l); };
    h.tradeUpdate = [](WPARAM w, LPARAM l) { MFrame->OnTradeUpdate(w, l); };
    h.refreshAgentsOfStk = [this](STKPTR stk, int kind, uint32_t period, int progress, int flag) {
      Note("agents " + Stk(stk) + " " + std::to_string(kind) + " " + std::to_string(period) + " " +
           std::to_string(progress) + " " + std::to_string(flag));
    };
    h.reloadStatusBarCenter = [this] { Note("statusBar"); };
    h.buildContractTable = [this](int m) { Note("contractTable " + std::to_string(m)); };
    h.updateQuoteSubscription = [this](bool changed) { Note(std::string("subscribe ") + (changed ? "1" : "0")); };
    h.showMessagePopup = [this](int kind) { Note("popup " + std::to_string(kind)); };
    // The mode is a character code and is printed as that character, hence "sysMsg u" in the
    // expected texts.
    h.showSystemMessage = [this](int mode, const char* caption) { Note("sysMsg " + std::string(1, char(mode)) + " " + caption); };
    h.systemMessageClick = [this] { Note("N52"); };
    h.fetchPositionsAndOrders = pane("fetch");
    h.redrawTrend = pane("redrawAll");
    h.redrawKLine = pane("drawChart");
    h.locateInstrument = [this](TMultiViewChild* p, STKPTR stk) { Note("locate " + Name(p) + " " + Stk(stk)); };
    // Reads the field at the time of the call, so a test can change the active pane between
    // messages.
    h.activePane = [this] { return active; };
    // The message parameter is the address of a whole record, so the sender must keep that record
    // alive until the message has been handled.
    h.linkContract = [](LinkContractRecord* out, LPARAM l) { std::memcpy(out, reinterpret_cast<const void*>(l), sizeof *out); };
    // Copies the wanted list into the caller's array and returns the count; the array must have
    // room for all of them, as no size is passed in.
    h.linkSubscriptions = [this](LinkSubscriptionRecord* dest) {
      for (size_t i = 0; i < wanted.size(); ++i) dest[i] = wanted[i];
      return static_cast<int>(wanted.size());
    };
    // Compares addresses, not contents: a quote that was copied, or taken from another instrument,
    // is marked "foreign record" and fails the comparison.
    h.linkSendQuote = [this](STKPTR stk, const REALDATA* quote) {
      const bool own = quote == &MarketTable[stk.market]->RealData[stk.code];
      Note("sendQuote " + Stk(stk) + (own ? "" : " foreign record"));
    };
  }

  // Creates the page, makes it the current one and fills it with five panes. There are two K-line
  // panes so that a message meant for all of them can be told from one meant for the first found.
  // Notifications reach the panes newest first, so kline2 comes before kline in the expected
  // texts.
  void MakePage() {
    page = new TMultiViewMain();
    SetMainViewContainer(page);
    form->PageContainer = page;
    for (auto [name, type] : {std::pair{"trend", kViewIntraday}, std::pair{"kline", kViewKLine}, std::pair{"board", kViewQuoteBoard},
                              std::pair{"news", kViewNews}, std::pair{"kline2", kViewKLine}}) {
      panes.push_back(std::make_unique<RecordingPane>(page, &calls, name));
      panes.back()->ViewType = type;
    }
  }
  RecordingPane* PaneNamed(const char* name) {
    for (auto& p : panes)
      if (p->name_ == name) return p.get();
    return nullptr;
  }
  // Posts as the program's own threads would, then pumps the queue, so the effects can be checked
  // on return and a pointer to a caller's local in l is still valid while the message is handled.
  void Post(UINT msg, WPARAM w, LPARAM l) {
    ASSERT_TRUE(PostMessageA(form->Handle(), msg, w, l));
    ktest::Pump(20);
  }
  // Walks the ring from the entry in flight up to the end mark. The BYTE index wraps by itself:
  // from 254 to an end of 1 it visits 254, 255 and 0. Entries with kind 0 are empty and are
  // skipped.
  std::vector<RequestItem> Queued() const {
    const RequestQueue& q = GetRequestQueue();
    std::vector<RequestItem> out;
    for (BYTE i = q.inFlight; i != q.end; ++i)
      if (q.items[i].kind) out.push_back(q.items[i]);
    return out;
  }
  // The record starts zeroed and the copy is bounded by the field, so a shorter code ends in zeros
  // while one that fills the field has no terminator.
  static LinkContractRecord Contract(const char* code) {
    LinkContractRecord r{};
    std::memcpy(r.code, code, strnlen(code, sizeof r.code));
    return r;
  }
  static LinkSubscriptionRecord Wanted(const char* code) {
    LinkSubscriptionRecord r{};
    std::memcpy(r.code, code, strnlen(code, sizeof r.code));
    return r;
  }

  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath] = {};
  MFrameHooks savedHooks;
  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<std::unique_ptr<RecordingPane>> panes;
  // Borrowed from panes or null; it is not deleted through this pointer.
  TMultiViewChild* active = nullptr;
  std::vector<LinkSubscriptionRecord> wanted;
  std::unique_ptr<TNormalClnt> client;
  std::vector<std::string> calls;
};

// The high word of w is the kind and the low word its argument. 0xA0000 + 40 is kind 10 with
// progress 40. In 0x140000 + 256 + 100 the low byte is the progress, 100, and the next bit becomes
// the last number, 1.
TEST_F(EventsTest, MarketEventsByKind) {
  MakePage();
  // Instrument cf1409 of ZZ, packed into one integer as the message carries it.
  const LPARAM stk = STKPTR(kZZ, 0, 2).AsInt();
  const struct {
    WPARAM w;
    LPARAM l;
    // An empty text means the kind or argument must cause no call at all, as for kind 120 with
    // argument 0 or 4.
    const char* expected;
  } cases[] = {
      {0xA0000 + 40, stk, "agents 1/2 3 0 40 0"},
      {0xB0000 + 100, stk, "agents 1/2 2 0 100 0"},
      // Kind 12: the period code in the low byte, the progress in the second.
      {0xC0000 + 30 * 256 + 1, stk, "agents 1/2 6 1 30 0"},
      {0xC0000 + 50 * 256 + 4, stk, "agents 1/2 6 5 50 0"},
      {0xC0000 + 100 * 256 + 7, stk, "agents 1/2 6 60 100 0"},
      {0xC0000 + 100 * 256 + 2, stk, "agents 1/2 7 1 100 0"},
      {0xC0000 + 0 * 256 + 8, stk, "agents 1/2 7 1 0 0"},
      {0xCFF00 + 4, stk, "agents 1/2 6 5 255 0"},
      {0x140000 + 60, stk, "agents 1/2 1 0 60 0"},
      {0x140000 + 256 + 100, stk, "agents 1/2 1 0 100 1"},
      {0x120000, stk, "kline2 notify 17 1/2 0; kline notify 17 1/2 0"},
      {0x780000 + 2, 0, "popup 2"},
      {0x780000 + 3, 0, "popup 3"},
      {0x780000 + 4, 0, ""},
      {0x780000, 0, ""},
      {0x790000, 0, ""},
      {0x130000, stk, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w));
    calls.clear();
    Post(UM_MARKET_EVENT, c.w, c.l);
    EXPECT_EQ(Join(calls), c.expected);
  }
}

TEST_F(EventsTest, AHistoricalTrendDayGoesToEveryTrendPaneWhileThereIsAPage) {
  // Lives on the stack, which is enough because SendMessageA returns only after the handler has
  // finished with it.
  HistTrendEvent event{STKPTR(kDL, 0, 3).AsInt(), MakePackedTime(2026, 1, 5, 0, 0)};
  SendMessageA(form->Handle(), UM_MARKET_EVENT, 0x1F0000, reinterpret_cast<LPARAM>(&event));
  EXPECT_EQ(Join(calls), "") << "no page";
  MakePage();
  // Added after the page's own panes, so it is notified first; the K-line, board and news panes
  // must stay silent.
  panes.push_back(std::make_unique<RecordingPane>(page, &calls, "trend2"));
  panes.back()->ViewType = kViewIntraday;
  SendMessageA(form->Handle(), UM_MARKET_EVENT, 0x1F0000, reinterpret_cast<LPARAM>(&event));
  const std::string day = std::to_string(static_cast<int>(event.day));
  EXPECT_EQ(Join(calls), "trend2 notify 18 2/3 " + day + "; trend notify 18 2/3 " + day);
}

TEST_F(EventsTest, ARebuiltNameTableRunsTheStatusBarTheRebuildAndTheContractTableInOrder) {
  // Puts ta105 of market code 2100, that is ZZ, into a status-bar slot, so that only a rebuild of
  // ZZ concerns the status bar.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[StatusBar]\r\nStock1=a,2100,ta105,1\r\n"));
  DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);
  // The low byte of the parameter carries the market: 0x101 still gives contract table 1.
  Post(UM_MARKET_EVENT, 0x330000, 0x100 + kZZ);
  EXPECT_EQ(Join(calls), "statusBar; subscribe 0; contractTable 1");
  calls.clear();
  Post(UM_MARKET_EVENT, 0x330000, kDL);
  EXPECT_EQ(Join(calls), "subscribe 0; contractTable 2") << "no status-bar slot in the market";
}

TEST_F(EventsTest, TheVersionNoteWelcomesUpgradesOrOpensTheSystemMessages) {
  // The third field of SYSTEMTIME is the day of the week, so this is Wednesday 7 January 2026, the
  // date the note must end with.
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  const unsigned version = ClientVersion;
  char dotted[32];
  // The version packs three parts in decimal digits: 50123456 would give 5.12.3456, that is
  // 50123456 / 10000000, then 123456 / 10000, then the last four digits without leading zeros.
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u", version / 10000000, version % 10000000 / 10000, version % 10000);
  const struct {
    const char* name;
    std::string recorded;  // empty: no key
    std::string host;      // the setting, empty for the default
    const char* expected;
    // Null where no note may be written; the loop also uses it to choose which set of checks
    // applies.
    const char* greeting;
  } cases[] = {
      {"this version", std::to_string(version), "", "N52", nullptr},
      {"a newer version", std::to_string(version + 1), "", "N52", nullptr},
      {"first run", "", "", "sysMsg u 欢迎使用", "欢迎使用"},
      {"first run, zero recorded", "0", "", "sysMsg u 欢迎使用", "欢迎使用"},
      {"upgrade", "10000", "https://help.example.org", "sysMsg u 软件更新提示", "已更新"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // Removes the note of the previous case, so that finding or missing the file says something
    // about this one.
    std::remove(tree.Path("korlan/bin/update.txt").c_str());
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Version.ini",
                               c.recorded.empty() ? "[General]\r\n" : "[General]\r\nAppVersion=" + c.recorded + "\r\n"));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini",
                               c.host.empty() ? "" : "[UserInfo]\r\nUpdateLogHost=" + c.host + "\r\n"));
    Post(UM_MARKET_EVENT, 0x780001, 0);
    EXPECT_EQ(Join(calls), c.expected);
    // Read back after the message: without a greeting the file must be unchanged, so a newer
    // recorded version is not lowered; with one, the running version must have been recorded.
    const std::string ini = tree.ReadFile("korlan/cfg/Version.ini");
    if (!c.greeting) {
      EXPECT_FALSE(tree.Exists("korlan/bin/update.txt"));
      EXPECT_EQ(ini, "[General]\r\nAppVersion=" + c.recorded + "\r\n");
      continue;
    }
    EXPECT_NE(ini.find("AppVersion=" + std::to_string(version) + "\r\n"), std::string::npos) << ini;
    const std::string note = tree.ReadFile("korlan/bin/update.txt");
    const std::string address =
        (c.host.empty() ? std::string("http://www.korlan.example") : c.host) + "/helponline5/sjsm/updatelog.htm#v" +
        std::to_string(version);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(note.rfind("URL:" + address + "\r\n", 0), 0u) << note;
    // The first copy follows the four characters of "URL:" and so ends at address.size() + 4;
    // starting there finds only a second copy.
    EXPECT_NE(note.find(address, address.size() + 4), std::string::npos) << "the address again in the greeting";
    EXPECT_NE(note.find(dotted), std::string::npos);
    EXPECT_NE(note.find(c.greeting), std::string::npos);
    EXPECT_NE(note.find("帮助"), std::string::npos);
    const std::string date = "2026-01-07\r\n";
    // Guards the subtraction below, which would wrap around for a note shorter than the 12
    // characters of the date line.
    ASSERT_GE(note.size(), date.size());
    EXPECT_EQ(note.substr(note.size() - date.size()), date);
  }
}

TEST_F(EventsTest, TheSystemMessageDialogShowsTheNoteAndStaysOne) {
  // The form's own dialog, as the default hook shows it (other tests may have cleared defaults).
  Hooks().showSystemMessage = [](int mode, const char* caption) { ShowSystemMessageDialog(mode, caption); };
  // The first message finds an older version and the second finds none, so the one dialog must end
  // with the welcome caption in place of the upgrade one.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Version.ini", "[General]\r\nAppVersion=10000\r\n"));
  Post(UM_MARKET_EVENT, 0x780001, 0);
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Version.ini", ""));
  Post(UM_MARKET_EVENT, 0x780001, 0);
  std::vector<TSysMsgDlg*> dialogs;
  // The dialogs are looked for among the form's components; a second one made by the second
  // message would be counted here.
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i))) dialogs.push_back(d);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_STREQ(dialogs[0]->Caption().c_str(), "欢迎使用");
  EXPECT_TRUE(dialogs[0]->Visible());
  EXPECT_EQ(dialogs[0]->LinkAddress(),
            "http://www.korlan.example/helponline5/sjsm/updatelog.htm#v" + std::to_string(ClientVersion));
}

// The boxes a login brings, through the program's own wiring, on the main form at its default
// size: the first login welcomes (once a version), the next shows the system messages (every
// login), and with the new real-time messages' pop-up in the form's corner either box lies over
// the form and clear of the pop-up, whichever reply comes first.
TEST_F(EventsTest, TheLoginsBoxesLieOverTheMainFormClearOfThePopup) {
  kvcl::testing::BrowserRecorder browsers;
  ASSERT_TRUE(WireTheLoginsBoxes(""));
  // Shown without its set-up and login or a page: the boxes need only the form's place.
  form->OnCreate = nullptr;
  form->Closing = true;
  form->SetBounds(40, 30, 1024, 720);
  form->Show();
  ASSERT_TRUE(form->Visible());
  const TRect main = form->BoundsRect();
  // Edges may coincide: a window as large as the form still counts as inside.
  auto inside = [&](const TRect& r) {
    return r.left >= main.left && r.top >= main.top && r.right <= main.right && r.bottom <= main.bottom;
  };
  const struct {
    const char* what;
    std::vector<WPARAM> replies;
    const char* caption;
  } logins[] = {
      {"first login, the welcome first", {0x780001, 0x780002}, "欢迎使用"},
      {"next login, the pop-up first", {0x780002, 0x780001}, "系统消息"},
      {"a login after that", {0x780001, 0x780002}, "系统消息"},
  };
  // The logins build on one another: the welcome records the version in the file, so the second
  // and third find the current version and get the system messages. Their order cannot be changed.
  for (const auto& login : logins) {
    SCOPED_TRACE(login.what);
    for (WPARAM w : login.replies) Post(UM_MARKET_EVENT, w, 0);
    std::vector<TSysMsgDlg*> boxes;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i)); d && d->Visible()) boxes.push_back(d);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0]->Caption().c_str(), login.caption);
    TQQMsgDlg* popup = CurrentMessagePopup();
    ASSERT_TRUE(popup && popup->Visible());
    const TRect box = boxes[0]->BoundsRect(), corner = popup->BoundsRect();
    EXPECT_TRUE(inside(box)) << box.left << "," << box.top << " " << box.Width() << "x" << box.Height();
    EXPECT_TRUE(inside(corner)) << corner.left << "," << corner.top;
    EXPECT_EQ(corner.right, main.right - 1);  // the pop-up keeps its corner
    // Two rectangles are apart when one ends at or before the other's start on either axis;
    // sharing an edge is allowed, since right and bottom lie just outside the window.
    const bool apart = box.right <= corner.left || corner.right <= box.left || box.bottom <= corner.top ||
                       corner.bottom <= box.top;
    EXPECT_TRUE(apart) << "box " << box.left << "," << box.top << "-" << box.right << "," << box.bottom
                       << " pop-up " << corner.left << "," << corner.top;
    // Still over the middle of the form, as far as the pop-up lets it.
    EXPECT_EQ(box.top + box.Height() / 2, main.top + main.Height() / 2);
  }
}

// An alert fired at a login brings its list beside the login's boxes, whichever comes first:
// the system message box and the list side by side over the middle of the form at its default
// size, clear of the pop-up in its corner, each wholly over the form.
TEST_F(EventsTest, TheAlertListLiesBesideTheLoginsBoxes) {
  kvcl::testing::BrowserRecorder browsers;
  // The running version is already recorded, so each case gets the system messages and not the
  // welcome.
  ASSERT_TRUE(WireTheLoginsBoxes("[General]\r\nAppVersion=" + std::to_string(ClientVersion) + "\r\n"));
  Hooks().alarmPopup = ProductionHooks().alarmPopup;
  form->OnCreate = nullptr;
  form->Closing = true;
  form->SetBounds(40, 30, 1024, 720);
  form->Show();
  const TRect main = form->BoundsRect();
  const struct {
    const char* what;
    // The values 1 and 2 are added to 0x780000 to form a market event; UM_ALARM_POPUP is a message
    // of its own, and the loop below tells them apart.
    std::vector<UINT> order;  // 1: the system messages' reply, 2: the pop-up's, or UM_ALARM_POPUP
  } cases[] = {
      {"the alert last", {1, 2, UM_ALARM_POPUP}},
      {"the alert first", {UM_ALARM_POPUP, 2, 1}},
      {"the alert between", {2, UM_ALARM_POPUP, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Alarm = new TAlarm(nullptr, false);
    AlarmData item = MakeAlarmItem(STKPTR(kZZ, 0, 1));
    // The lower limit lies far above an ordinary price, so the item counts as an alert on the low
    // side.
    item.low = 1e9f;
    item.flags = ALARM_LOW;
    Alarm->items.push_back(item);
    for (UINT m : c.order) {
      if (m == UM_ALARM_POPUP) Post(UM_ALARM_POPUP, 0, 0);
      else Post(UM_MARKET_EVENT, 0x780000 + m, 0);
    }
    // The order in this list is fixed, whatever order the messages came in: 0 is the system
    // message box, 1 the alert list, 2 the pop-up. The checks below use these indices.
    std::vector<TRect> shown;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i)); d && d->Visible()) shown.push_back(d->BoundsRect());
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(AlarmListWin && AlarmListWin->Visible());
    shown.push_back(AlarmListWin->BoundsRect());
    TQQMsgDlg* popup = CurrentMessagePopup();
    ASSERT_TRUE(popup && popup->Visible());
    shown.push_back(popup->BoundsRect());
    EXPECT_EQ(shown[2].right, main.right - 1);  // the pop-up keeps its corner
    for (size_t i = 0; i < shown.size(); ++i) {
      const TRect& r = shown[i];
      EXPECT_TRUE(r.left >= main.left && r.top >= main.top && r.right <= main.right && r.bottom <= main.bottom)
          << i << ": " << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
      // Starting at i + 1 compares each pair once and no window with itself.
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const TRect& o = shown[j];
        EXPECT_TRUE(r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top)
            << i << " " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " over " << j << " "
            << o.left << "," << o.top << "-" << o.right << "," << o.bottom;
      }
    }
    EXPECT_LT(shown[0].right, shown[1].left) << "the box left of the list";
    // The alarm windows go before the alarm object, and the pointer is cleared so that the next
    // case starts with neither.
    FreeAlarmWindows();
    delete Alarm;
    Alarm = nullptr;
  }
}

TEST_F(EventsTest, ClientCallbacksQueueTheFollowUpRequests) {
  client = std::make_unique<TNormalClnt>();
  SetNormalClnt(client.get());
  // Builds a name-table head on the guarded heap, because ownership passes to the callback's
  // handler, which releases it. A head on the stack, or one shared by two messages, would break
  // that.
  auto head = [](uint16_t start, uint16_t part) {
    NTBLHEAD h{0x01020304u, 0x0506, 2100, start, part, 300};
    auto* copy = static_cast<BYTE*>(HeapAllocGuarded(sizeof h));
    std::memcpy(copy, &h, sizeof h);
    return reinterpret_cast<LPARAM>(copy);
  };
  // The high word of w is the market and the low word the sub-kind. The next part starts where the
  // last one ended: start 100 plus part 40 gives 140. 0xFFFF in the low word is -1 as a signed
  // 16-bit number.
  const struct {
    const char* name;
    WPARAM w;
    LPARAM l;
    const char* expected;  // kind market resume-start
  } cases[] = {
      {"next name-table part", kZZ * 65536 + 1, head(100, 40), "5 1 140"},
      {"name table without a head", kZZ * 65536 + 1, 0, ""},
      {"exchange codes", kDL * 65536 + 2, 0, "31 2 0"},
      {"bond values", kSH * 65536 + 3, 0, "35 0 0"},
      {"sub-kind 0", kZZ * 65536 + 0, 0, ""},
      {"sub-kind 4", kZZ * 65536 + 4, 0, ""},
      {"sub-kind -1", kZZ * 65536 + 0xFFFF, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Post(UM_CLIENT_CALLBACK, c.w, c.l);
    std::string got;
    // The entries are joined without a separator, so a second request would also spoil the match.
    for (const RequestItem& r : Queued())
      got += std::to_string(r.kind) + " " + std::to_string(r.market) + " " + std::to_string(r.valueE);
    EXPECT_EQ(got, c.expected);
    ClearRequestQueue();
  }
  // Without a request client nothing is asked, and the head is still released.
  SetNormalClnt(nullptr);
  Post(UM_CLIENT_CALLBACK, kZZ * 65536 + 1, head(0, 10));
  Post(UM_CLIENT_CALLBACK, kZZ * 65536 + 2, 0);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(EventsTest, PositionsChangedRedrawEveryChart) {
  MakePage();
  Post(UM_TRADE_UPDATE, 0, 0);
  // For each chart the positions are fetched before it is redrawn; the board and news panes get
  // neither call.
  EXPECT_EQ(Join(calls), "fetch trend; redrawAll trend; fetch kline2; drawChart kline2; fetch kline; drawChart kline");
  calls.clear();
  Post(UM_TRADE_UPDATE, 3, 0);
  EXPECT_EQ(Join(calls), "");
}

TEST_F(EventsTest, TheContractThePeerNamesIsShownInTheActivePane) {
  MakePage();
  // CF1409 is listed in both trading markets, and ZZ's 1/2 is expected over DL's 2/2. JD405 is
  // found as JD1405, at 2/3. A chart is notified directly, while the board goes through the locate
  // hook.
  const struct {
    const char* name;
    const char* active;
    const char* code;
    const char* expected;
  } cases[] = {
      {"kline, listed code", "kline", "CF1409", "kline notify 1 1/2 0"},
      {"trend, five characters gain the '1'", "trend", "JD405", "trend notify 1 2/3 0"},
      {"board", "board", "TA105", "locate board 1/1"},
      {"news pane", "news", "CF1409", ""},
      {"unknown code", "kline", "XX999", ""},
      {"no active pane", nullptr, "CF1409", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    active = c.active ? PaneNamed(c.active) : nullptr;
    // A value other than 0, so that the reset checked below can be seen to have happened.
    if (active) active->Attr.blockId = 77;
    LinkContractRecord record = Contract(c.code);
    Post(UM_TRADE_UPDATE, 1, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(Join(calls), c.expected);
    if (active && (active->ViewType == kViewKLine || active->ViewType == kViewIntraday) && *c.expected) {
      EXPECT_EQ(active->Attr.blockId, 0u) << "the block that holds it (none here)";
    }
  }
  calls.clear();
  // Without a page nothing is shown.
  SetMainViewContainer(nullptr);
  // Both references to the page are dropped, but the page itself stays with the fixture, and
  // TearDown deletes it.
  form->PageContainer = nullptr;
  LinkContractRecord record = Contract("CF1409");
  Post(UM_TRADE_UPDATE, 1, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(Join(calls), "");
}

TEST_F(EventsTest, ThePeersInstrumentsGetTheirQuotesThenTheSubscription) {
  // SR405 is listed literally in DL at 2/1, yet the expected quote is ZZ's SR1405 at 1/0: market
  // priority counts before an exact match. The unknown XX999 is passed over without stopping the
  // rest.
  wanted = {Wanted("CF1409"), Wanted("XX999"), Wanted("SR405"), Wanted("m2405")};
  Post(UM_TRADE_UPDATE, 2, 0);
  // CF1409 and SR405 from the first priority market (SR405 through its widened code).
  EXPECT_EQ(Join(calls), "sendQuote 1/2; sendQuote 1/0; sendQuote 2/0; subscribe 1");
  calls.clear();
  wanted.clear();
  Post(UM_TRADE_UPDATE, 2, 0);
  // An empty wanted list sends no quotes but must still renew the subscription, so that
  // instruments the peer has dropped can leave it.
  EXPECT_EQ(Join(calls), "subscribe 1");
}

}  // namespace
