#include "client/trade/link_port.h"

#include <gtest/gtest.h>

#include <time.h>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messages.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

using kwin::testing::Val;

namespace {

struct Update {
  WPARAM w;
  LPARAM l;
};

class UpdateWindow : public EWnd {
 public:
  UpdateWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg != UM_TRADE_UPDATE) return EWnd::WindowProc(msg, w, l);
    seen.push_back({w, l});
    return 0;
  }
  std::vector<Update> seen;
};

// A companion program: a UDP socket of its own on loopback.
class Peer {
 public:
  Peer() {
    s_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // Every receive here expects a datagram: the bound only ends a failing test.
    DWORD timeout = 60000;
    setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  }
  ~Peer() { closesocket(s_); }
  void Send(uint16_t port, const std::string& tag, const void* body = nullptr, size_t n = 0) {
    std::string d = tag + std::string(static_cast<const char*>(body), body ? n : 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s_, d.data(), static_cast<int>(d.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  void Log(uint16_t port, uint32_t id) { Send(port, "LOG|", &id, 4); }
  // The next datagram, "" after the time-out.
  std::string Receive() {
    char buffer[4096];
    int n = recvfrom(s_, buffer, sizeof buffer, 0, nullptr, nullptr);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  // The next datagram with this tag, skipping others.
  std::string ReceiveTag(const std::string& tag) {
    for (int i = 0; i < 20; ++i) {
      std::string d = Receive();
      if (d.empty() || d.compare(0, 4, tag) == 0) return d;
    }
    return "";
  }

 private:
  SOCKET s_;
};

class LinkPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(0x0202, &data);
    tree.LayOutInstallation();
    // Port 0: the system picks one, so tests running side by side do not meet.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nLinkport=0\r\n"));
    ASSERT_TRUE(port.Start(window.hwnd));
    ASSERT_NE(port.LocalPort(), 0);
  }
  void TearDown() override { port.Stop(); }

  // Serves posted messages until pred holds, within a bound only a failing test reaches.
  template <class Pred>
  bool PumpUntil(Pred pred) {
    for (int i = 0; i < 15000; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (pred()) return true;
      Sleep(2);
    }
    return pred();
  }
  void Register(Peer& peer, uint32_t id) {
    peer.Log(port.LocalPort(), id);
    ASSERT_EQ(peer.ReceiveTag("ACP|").size(), 8u);
  }
  static ChartPositionMark PositionPage(int count, int index, const char* code, int volume) {
    ChartPositionMark m = {};
    m.pageCount = static_cast<uint16_t>(count);
    m.pageIndex = static_cast<uint16_t>(index);
    std::strcpy(m.code, code);
    m.volume = volume;
    return m;
  }
  int CachedPositions(const char* code) {
    ChartPositionMark out[8] = {};
    port.GetPositionsAndOrders(code, "", out, 8, nullptr, 0);
    int n = 0;
    while (n < 8 && out[n].volume > 0) ++n;
    return n;
  }

  kwin::testing::TempTree tree;
  UpdateWindow window;
  LinkPort port;
};

TEST_F(LinkPortTest, OnePeerAtATime) {
  Peer first, second;
  Register(first, 77);
  first.Log(port.LocalPort(), 77);  // the registered peer again
  EXPECT_EQ(first.ReceiveTag("ACP|").size(), 8u);
  second.Log(port.LocalPort(), 78);
  EXPECT_EQ(second.ReceiveTag("ERR|"), "ERR|");
  first.Send(port.LocalPort(), "ERR|");  // the peer leaves
  ASSERT_TRUE(PumpUntil([&] { return port.PeerPort() == 0; }));
  Register(second, 78);
}

TEST_F(LinkPortTest, PositionPagesOrdersAndSubscriptions) {
  Peer peer, stranger;
  Register(peer, 1);
  for (int i = 0; i < 2; ++i) {
    ChartPositionMark m = PositionPage(3, i, "cu2602", 10 + i);
    peer.Send(port.LocalPort(), "POS|", &m, sizeof m);
  }
  // Pages from another sender, and a short page, change nothing.
  ChartPositionMark foreign = PositionPage(1, 0, "cu2602", 5);
  stranger.Send(port.LocalPort(), "POS|", &foreign, sizeof foreign);
  peer.Send(port.LocalPort(), "POS|", &foreign, sizeof foreign - 1);
  // The port answers a registration only after reading everything sent before it.
  Register(peer, 1);
  EXPECT_EQ(CachedPositions("cu2602"), 0);  // the list is not complete yet
  ChartPositionMark last = PositionPage(3, 2, "CU2602", 12);
  peer.Send(port.LocalPort(), "POS|", &last, sizeof last);
  ASSERT_TRUE(PumpUntil([&] { return CachedPositions("cu2602") == 3; }));
  EXPECT_TRUE(PumpUntil([&] { return !window.seen.empty() && window.seen.back().w == 0; }));
  ChartPositionMark again = PositionPage(3, 0, "cu2602", 1);
  peer.Send(port.LocalPort(), "POS|", &again, sizeof again);
  ASSERT_TRUE(PumpUntil([&] { return CachedPositions("cu2602") == 0; }));
  ChartPositionMark empty = PositionPage(0, 0, "", 0);
  peer.Send(port.LocalPort(), "POS|", &empty, sizeof empty);

  const int32_t numbers[] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) {
    ChartOrderMark o = {};
    o.pageCount = 3;
    o.pageIndex = static_cast<uint16_t>(i);
    std::strcpy(o.code, "ag2606");
    o.orderNo = numbers[i];
    o.volume = 1;
    peer.Send(port.LocalPort(), "ODR|", &o, sizeof o);
  }
  ChartOrderMark orders[4] = {};
  ASSERT_TRUE(PumpUntil([&] {
    port.GetPositionsAndOrders("ag", "AG2606", nullptr, 0, orders, 4);  // the alternative code matches
    return orders[2].volume == 1;
  }));
  EXPECT_EQ(Val(orders[0].orderNo), 10);
  EXPECT_EQ(Val(orders[1].orderNo), 20);
  EXPECT_EQ(Val(orders[2].orderNo), 30);
  EXPECT_EQ(Val(orders[3].volume), 0);  // beyond the copied ones: left alone

  std::vector<LinkSubscriptionRecord> wanted(70);
  for (int i = 0; i < 70; ++i) std::snprintf(wanted[i].code, sizeof wanted[i].code, "c%02d", i);
  peer.Send(port.LocalPort(), "SSB|", wanted.data(), wanted.size() * sizeof wanted[0]);
  LinkSubscriptionRecord got[64];
  int count = 0;
  ASSERT_TRUE(PumpUntil([&] {
    port.GetSubscriptions(got, &count);
    return count > 0;
  }));
  EXPECT_EQ(count, 64);
  EXPECT_STREQ(got[63].code, "c63");
  EXPECT_TRUE(PumpUntil([&] { return window.seen.back().w == 2; }));

  LinkContractRecord shown = {};
  std::strcpy(shown.code, "IF2601");
  shown.price = 3650.2;
  peer.Send(port.LocalPort(), "COD|", &shown, sizeof shown);
  ASSERT_TRUE(PumpUntil([&] { return window.seen.back().w == 1; }));
  LinkContractRecord kept;
  port.GetLastContract(&kept);
  EXPECT_NE(window.seen.back().l, 0);
  EXPECT_STREQ(kept.code, "IF2601");
  EXPECT_EQ(Val(kept.price), 3650.2);
}

TEST_F(LinkPortTest, SilenceAsksThenDrops) {
  SYSTEMTIME utc = {2026, 12, 2, 15, 2, 0, 0, 0};
  kwin::testing::TestClock clock(utc, 480);
  Peer peer;
  Register(peer, 9);
  clock.Advance(3000);
  EXPECT_EQ(peer.ReceiveTag("CHK|").size(), 8u);
  peer.Send(port.LocalPort(), "ASR|");
  // The worker reads datagrams in order: once a stranger's registration after the answer is
  // refused, the answer has been heard.
  Peer stranger;
  stranger.Log(port.LocalPort(), 10);
  ASSERT_EQ(stranger.ReceiveTag("ERR|"), "ERR|");
  clock.Advance(14000);  // heard 14 s ago: still registered
  EXPECT_EQ(peer.ReceiveTag("CHK|").size(), 8u);
  EXPECT_NE(port.PeerPort(), 0);
  window.seen.clear();
  clock.Advance(1000);
  ASSERT_TRUE(PumpUntil([&] { return port.PeerPort() == 0 && !window.seen.empty(); }));
  EXPECT_EQ(window.seen.back().w, 0u);
}

TEST_F(LinkPortTest, StopTellsThePeerAndEndsItsWorker) {
  Peer peer;
  Register(peer, 5);
  port.Stop();  // returns once the worker has left (a worker that never leaves hangs the test)
  EXPECT_EQ(peer.ReceiveTag("ERR|"), "ERR|");
  EXPECT_FALSE(port.IsRunning());
  ChartPositionMark m = PositionPage(1, 0, "x", 1);
  peer.Send(port.LocalPort(), "POS|", &m, sizeof m);  // nobody listens: nothing breaks
}

class LinkPortQuotes : public market_testing::GeneratedSetTest {};

TEST_F(LinkPortQuotes, QuoteRecordCarriesTheRealTimeFields) {
  ASSERT_EQ(Load(), 0);
  WSADATA data;
  WSAStartup(0x0202, &data);
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nLinkport=0\r\n"));
  LinkPort port;
  ASSERT_TRUE(port.Start(nullptr));
  Peer peer;
  peer.Log(port.LocalPort(), 3);
  ASSERT_EQ(peer.ReceiveTag("ACP|").size(), 8u);

  const int m = GetMapPriorityMarket(0);
  ASSERT_TRUE(MarketTable[m] && MarketTable[m]->ExchangeCodes);
  REALDATA q = {};
  q.prevClose = 100;
  q.prevSettle = 101;
  q.open = 102;
  q.high = 103;
  q.low = 99;
  q.last = 104;
  q.upperLimit = 110;
  q.lowerLimit = 90;
  q.averagePrice = 105;
  q.volume = 12.95;
  q.openInterest = 7;
  q.prevOpenInterest = 6;
  q.amount = 99999.95;
  for (int k = 0; k < 10; ++k) q.bid[k] = {200 + k, k}, q.ask[k] = {300 + k, 10 + k};
  port.SendQuote(STKPTR(static_cast<uint8_t>(m), 0, 0), &q);
  std::string d = peer.ReceiveTag("QTE|");
  ASSERT_EQ(d.size(), 188u);
  LinkQuoteRecord r;
  std::memcpy(&r, d.data() + 4, sizeof r);
  EXPECT_EQ(r.one, 1);
  EXPECT_EQ(r.three, 3);
  EXPECT_EQ(std::string(r.code), std::string(MarketTable[m]->ExchangeCodes[0].exchangeCode,
                                             strnlen(MarketTable[m]->ExchangeCodes[0].exchangeCode, 21)));
  EXPECT_EQ(Val(r.prevClose), 100);
  EXPECT_EQ(Val(r.prevSettle), 101);
  EXPECT_EQ(Val(r.open), 102);
  EXPECT_EQ(Val(r.high), 103);
  EXPECT_EQ(Val(r.low), 99);
  EXPECT_EQ(Val(r.last), 104);
  EXPECT_EQ(Val(r.upperLimit), 110);
  EXPECT_EQ(Val(r.lowerLimit), 90);
  EXPECT_EQ(Val(r.averagePrice), 105);
  EXPECT_EQ(Val(r.averagePrice2), 105);
  EXPECT_EQ(Val(r.volume), 13);
  EXPECT_EQ(Val(r.openInterest), 7);
  EXPECT_EQ(Val(r.prevOpenInterest), 6);
  EXPECT_EQ(Val(r.amount), 100000.0);
  EXPECT_EQ(Val(r.bid[4].price), 204);
  EXPECT_EQ(Val(r.ask[4].volume), 14);
  EXPECT_EQ(Val(r.marker), -4096);
  port.Stop();
}

}  // namespace
