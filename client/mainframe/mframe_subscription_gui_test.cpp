// The quote subscription as the push peer receives it: the order of the sources, the 256 cut,
// duplicates, change detection, the treasury-futures codes and the connection state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/mainframe/mframe_live_test_support.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/trade/link_port.h"
#include "platform/win32/log.h"

namespace {

using live_testing::SentSubscription;
using Keys = std::vector<std::pair<int, int>>;

// A chart or board that wants its instruments, keeping the set within 256 as views do.
class WantingPane : public TMultiViewChild {
 public:
  WantingPane(TMultiViewMain* page, std::vector<STKPTR> wanted) : TMultiViewChild(page), wanted_(std::move(wanted)) {
    ViewType = 0x1002;
  }
  void CollectSubscription(EArray<STKMS>* set) override {
    for (const STKPTR& s : wanted_)
      if (set->GetCount() < 256) TMFrame::AddToSubscription(set, s);
  }

 private:
  std::vector<STKPTR> wanted_;
};

class SubscriptionTest : public live_testing::LiveDataFixture {
 protected:
  void TearDown() override {
    LinkPortStop();
    LiveDataFixture::TearDown();
  }
  // SH rows from..from+n-1.
  static std::vector<STKPTR> ShRows(int from, int n) {
    std::vector<STKPTR> out;
    for (int i = 0; i < n; ++i) out.push_back(Stk(0, from + i));
    return out;
  }
  void Position(const STKPTR& s) {
    InvestorPosition_Lite p{};
    p.stk = s;
    GetTradeLists().positions.Add(p);
  }
  void Order(const STKPTR& s) {
    ConditionOrder o{};
    o.stk = s;
    GetConditionOrders().Add(o);
  }
  void Agent(const STKPTR& s) {
    CDataAgent a{};
    a.instrument = s;
    a.windowCount = 1;
    DataAgentArray.Add(a);
  }
  void Pane(std::vector<STKPTR> wanted) { panes.push_back(std::make_unique<WantingPane>(page, std::move(wanted))); }
  void Alerts(std::vector<STKPTR> items) {
    Hooks().pendingAlertInstruments = [items] { return items; };
  }
  void Strip(int members, int cols, int rows) {
    static BLOCKITEM items[64];
    static BLOCKINFO block{};
    for (int i = 0; i < members; ++i) items[i] = BLOCKITEM{0, 0, static_cast<uint16_t>(200 + i), 0, {}};
    block.memberCount = static_cast<uint16_t>(members);
    block.members = items;
    QuoteStripBlock = &block;
    form->DrawGrid1->SetColCount(cols);
    form->DrawGrid1->SetRowCount(rows);
    Hooks().quoteStripVisible = [] { return true; };
  }
  // The link-port peer asks for these contract codes.
  void PeerWants(std::vector<const char*> codes) {
    ASSERT_TRUE(LinkPortStart(form->Handle()));
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(GetLinkPort().LocalPort());
    const uint32_t id = 77;
    std::string login = "LOG|" + std::string(reinterpret_cast<const char*>(&id), 4);
    sendto(s, login.data(), static_cast<int>(login.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<LinkSubscriptionRecord> records(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) std::snprintf(records[i].code, sizeof records[i].code, "%s", codes[i]);
    std::string ssb = "SSB|" + std::string(reinterpret_cast<const char*>(records.data()), records.size() * 44);
    for (int i = 0; i < 6000 && GetLinkPort().PeerPort() == 0; ++i) ktest::Pump(5);
    sendto(s, ssb.data(), static_cast<int>(ssb.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    LinkSubscriptionRecord got[64];
    int count = 0;
    for (int i = 0; i < 400 && count == 0; ++i) {
      ktest::Pump(5);
      LinkPortGetSubscriptions(got, &count);
    }
    closesocket(s);
    ASSERT_EQ(count, static_cast<int>(codes.size()));
  }
  // Sends, and what the peer received from it.
  std::vector<SentSubscription> Update(bool onlyWhenChanged) {
    form->UpdateQuoteSubscription(onlyWhenChanged);
    ktest::Pump(5);
    return Subscriptions();
  }
  static Keys KeysOf(int marketId, const std::vector<STKPTR>& rows) {
    Keys k;
    for (const STKPTR& s : rows) k.emplace_back(marketId, s.code);
    return k;
  }
  static Keys Cat(std::initializer_list<Keys> parts) {
    Keys out;
    for (const Keys& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // The status-bar slots: SH 600010, DL m2409, SH 600011, SH 000300.
  const Keys statusBar = {{1000, 10}, {2400, 1}, {1000, 11}, {1000, 300}};
};

TEST_F(SubscriptionTest, SourcesInTheirOrderOfPriority) {
  // Each source names its own instrument, and each but the status bar also one that an
  // earlier source holds already.
  ASSERT_NO_FATAL_FAILURE(PeerWants({"jd405", "nothing", "m2405"}));  // jd405 maps to jd1405
  Position(Stk(0, 1));
  Position(STKPTR(255, 0, 9));  // none
  Position(Stk(1, 0));
  Order(Stk(0, 2));
  Order(Stk(2, 0));
  Alerts({Stk(0, 3), Stk(0, 1)});
  Pane({Stk(0, 5)});
  Pane({Stk(0, 4), Stk(0, 2)});  // walked from the last pane
  Agent(Stk(0, 6));
  Agent(Stk(0, 7));
  DataAgentArray.GetData()[DataAgentArray.GetCount() - 1].windowCount = 0;  // not in use
  Strip(3, 2, 1);                                                            // room for two

  const auto sent = Update(false);
  ASSERT_EQ(sent.size(), 1u);
  const Keys expected = Cat({{{2400, 2}, {2400, 0}},                 // link-port peer
                             {{1000, 1}},                            // positions
                             {{2300, 1}, {2300, 2}},                 // treasury futures, not granted
                             {{1000, 2}, {2300, 0}},                 // condition orders
                             {{1000, 3}},                            // alerts not yet triggered
                             {{1000, 4}, {1000, 5}},                 // panes, last first
                             {{1000, 6}},                            // agents in use
                             statusBar,                              // unconditionally
                             {{1000, 200}, {1000, 201}}});           // the strip's visible cells
  EXPECT_EQ(sent[0].keys, expected);
  EXPECT_EQ(sent[0].fresh, static_cast<int>(expected.size()));
}

TEST_F(SubscriptionTest, LimitedSourcesStopAt256AndTheCutDropsTheStatusBarBehindThem) {
  for (const STKPTR& s : ShRows(0, 150)) Position(s);
  for (const STKPTR& s : ShRows(150, 80)) Order(s);
  Alerts(ShRows(230, 40));
  Pane(ShRows(270, 5));
  Agent(Stk(0, 280));
  kwin::testing::LogCapture log;

  const auto sent = Update(false);
  ASSERT_EQ(sent.size(), 1u);
  // 150 positions, the two treasury futures, 80 orders, then the alerts up to 256.
  Keys expected = Cat({KeysOf(1000, ShRows(0, 150)), {{2300, 1}, {2300, 2}}, KeysOf(1000, ShRows(150, 80)),
                       KeysOf(1000, ShRows(230, 24))});
  EXPECT_EQ(sent[0].keys, expected);
  EXPECT_TRUE(log.Contains("260 keys collected, the last 4 cut")) << "the status-bar slots were cut";
}

TEST_F(SubscriptionTest, DuplicatesAreAddedOnceExceptTheStatusBarSlots) {
  struct Case {
    const char* what;
    bool asPosition;  // else a condition order
    STKPTR stk;
    Keys expected;
  };
  const Keys withPane = {{2300, 1}, {2300, 2}};
  const Case cases[] = {
      {"a position the chart shows too", true, Stk(0, 40),
       Cat({{{1000, 40}}, withPane, statusBar})},
      {"a condition order the chart shows too", false, Stk(0, 40),
       Cat({withPane, {{1000, 40}}, statusBar})},
  };
  for (const Case& c : cases) {
    GetTradeLists().positions.Clear();
    GetConditionOrders().Clear();
    panes.clear();
    if (c.asPosition) Position(c.stk);
    else Order(c.stk);
    Pane({c.stk});
    const auto sent = Update(false);
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].keys, c.expected) << c.what;
  }
  // The status bar's instrument shown by a chart: the chart's key, then the slot's again.
  panes.clear();
  GetConditionOrders().Clear();
  Pane({Stk(0, 10)});
  const auto sent = Update(false);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].keys, Cat({withPane, {{1000, 10}}, statusBar}));
}

TEST_F(SubscriptionTest, OnlyChangesAreSentAndNewKeysGoFirst) {
  const Keys base = Cat({{{1000, 1}, {1000, 2}}, {{2300, 1}, {2300, 2}}, statusBar});
  struct Step {
    const char* what;
    std::vector<STKPTR> positions;
    bool onlyWhenChanged;
    bool sends;
    Keys keys;
    int fresh;
  };
  const Step steps[] = {
      {"first: no current list, sent whole", {Stk(0, 1), Stk(0, 2)}, true, true, base, 8},
      {"the same set: nothing", {Stk(0, 1), Stk(0, 2)}, true, false, {}, 0},
      {"the same set forced: sent whole", {Stk(0, 1), Stk(0, 2)}, false, true, base, 8},
      {"a key dropped: sent with no new key", {Stk(0, 2)},  true, true,
       Cat({{{1000, 2}}, {{2300, 1}, {2300, 2}}, statusBar}), 0},
      {"a key added: the new key first", {Stk(0, 2), Stk(0, 9)}, true, true,
       Cat({{{1000, 9}, {1000, 2}}, {{2300, 1}, {2300, 2}}, statusBar}), 1},
      {"the same keys in another order: nothing", {Stk(0, 9), Stk(0, 2)}, true, false, {}, 0},
  };
  for (const Step& s : steps) {
    GetTradeLists().positions.Clear();
    for (const STKPTR& p : s.positions) Position(p);
    const auto sent = Update(s.onlyWhenChanged);
    ASSERT_EQ(sent.size(), s.sends ? 1u : 0u) << s.what;
    if (!s.sends) continue;
    EXPECT_EQ(sent[0].keys, s.keys) << s.what;
    EXPECT_EQ(sent[0].fresh, s.fresh) << s.what;
  }
}

TEST_F(SubscriptionTest, RightsAndTheTreasuryFuturesCodes) {
  // 040206 and 040212 are not listed; the listed two come without the right that an order on
  // the same type lacks.
  Order(Stk(2, 1));
  Order(Stk(2, 0));
  Position(Stk(0, 999));  // beyond the table
  const auto sent = Update(false);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].keys, Cat({{{2300, 1}, {2300, 2}}, {{2300, 0}}, statusBar}));
}

TEST_F(SubscriptionTest, NothingIsSentWithoutBothClientsAndThePage) {
  TNormalClnt* request = GetNormalClnt();
  SetNormalClnt(nullptr);
  EXPECT_TRUE(Update(false).empty());
  EXPECT_EQ(GetConnectionState(), 2);
  SetNormalClnt(request);
  EXPECT_EQ(GetConnectionState(), 3);
  SetMainViewContainer(nullptr);
  EXPECT_TRUE(Update(false).empty());
  SetMainViewContainer(page);
  // The router's request: wParam 0 only when changed, anything else in full.
  SendMessageA(form->Handle(), UM_RESUBSCRIBE, 1, 0);
  EXPECT_EQ(Subscriptions().size(), 1u);
  SendMessageA(form->Handle(), UM_RESUBSCRIBE, 0, 0);
  EXPECT_TRUE(Subscriptions().empty());

  TRealDataClnt* push = GetRealDataClnt();
  SetRealDataClnt(nullptr);
  EXPECT_EQ(GetConnectionState(), 1);
  SetNormalClnt(nullptr);
  EXPECT_EQ(GetConnectionState(), 0);
  SetNormalClnt(request);
  SetRealDataClnt(push);
}

}  // namespace
