// Test support of the main form's live data path: a small market set built by hand, the main
// form with empty hooks but its own quote handling and subscription, a page of recording panes,
// a request client that only exists, and a real push client logged in to a loopback peer that
// the test plays (it pushes records and reads the subscription frames).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_records.h"
#include "client/net/client_right.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/user_rights.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/trade/condition_orders.h"
#include "client/trade/trade_lists.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/winsock.h"

namespace live_testing {

using Bytes = std::string;

inline Bytes U16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), 2); }
inline Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }
template <class T>
Bytes Raw(T v) {
  return Bytes(reinterpret_cast<const char*>(&v), sizeof v);
}
inline Bytes Text(const std::string& s, size_t width) {
  Bytes f = s.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// A push frame of record lists (command 8).
inline Bytes PushFrame(const Bytes& records) {
  return Bytes{'&', 8, 1, 0} + U16(static_cast<uint16_t>(records.size())) + U16(0) + Bytes(2, '\0') +
         records;
}
inline Bytes Record(int type, const Bytes& body) {
  return U16(static_cast<uint16_t>(type | body.size() << 6)) + body;
}
// A five-level extended quote (type 6) of the instrument with this last price.
inline Bytes QuoteRecord(int marketId, const std::string& code, int32_t last) {
  Bytes b = U16(static_cast<uint16_t>(marketId)) + U32(0) + Raw<int32_t>(last + 10) +
            Raw<int32_t>(last - 10) + Raw<int32_t>(last) + Raw<int32_t>(0) + Raw<double>(5000) +
            U32(70) + Raw<double>(5e6) + Raw<float>(10) + Text(code, 21) + Raw<int32_t>(last);
  for (int i = 0; i < 5; ++i) b += Raw<int32_t>(last - 1 - i) + Raw<int32_t>(100 + i);
  for (int i = 0; i < 5; ++i) b += Raw<int32_t>(last + 1 + i) + Raw<int32_t>(200 + i);
  return Record(6, b);
}
// The static block (type 11): the form's sub-kind 6.
inline Bytes StaticRecord(int marketId, const std::string& code) {
  Bytes b = U16(static_cast<uint16_t>(marketId)) + Raw<int32_t>(1000) + Raw<int32_t>(1000) +
            Bytes(24, '\0') + Text(code, 21) + Bytes(16, '\0');
  return Record(11, b);
}

// One subscription frame as the peer read it.
struct SentSubscription {
  std::vector<std::pair<int, int>> keys;  // (market id, code index)
  int fresh = 0;
};

// Markets, by index: 0 SH (1000, stocks, 300 rows "6%05d" and the index 000300), 1 DL (2400, a
// trading market with exchange codes), 2 CF (2300, treasury futures 040203 and 040209 of a type
// the user is not granted).
class LiveDataFixture : public ::testing::Test {
 public:
  static constexpr int kShRows = 300;

 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                               "[StatusBar]\r\nStock1=A,1000,600010,0\r\nStock2=B,2400,m2409,1\r\n"
                               "Stock3=C,1000,600011,2\r\n"));
    // The link port binds a port the system picks.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nLinkport=0\r\n"));
    BuildMarkets();
    LoadFlexibilityCodes();

    Hooks() = MFrameHooks();
    InstallLiveDataHooks(Hooks());
    previousLoginRun = SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    form = new TMFrame(nullptr);
    form->HandleNeeded();
    MFrame = form;  // as the main routine makes it; the hooks' defaults call it

    page = new TMultiViewMain();
    SetMainViewContainer(page);

    SetNormalClnt(new TNormalClnt);  // present, never connected
    GrantAllBut(2300, 1);
    ASSERT_NO_FATAL_FAILURE(ConnectPush());
    DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);
    agentsBefore = DataAgentArray.GetCount();
  }

  void TearDown() override {
    DataAgentArray.SetSize(agentsBefore);
    GetTradeLists().positions.Clear();
    GetConditionOrders().Clear();
    QuoteStripBlock = nullptr;
    QuoteStripBlockId = 0;
    TRealDataClnt* push = GetRealDataClnt();
    SetRealDataClnt(nullptr);
    delete push;
    TNormalClnt* request = GetNormalClnt();
    SetNormalClnt(nullptr);
    delete request;
    if (server != INVALID_SOCKET) closesocket(server);
    closesocket(listener);
    SetMainViewContainer(nullptr);
    panes.clear();
    delete page;
    delete form;
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousLoginRun);
    DataCenter::GetInstance()->Clear();
    DestroyMarketTables();
    ClearMapPriority();
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }

  void BuildMarkets() {
    using market_records::MakeInfo;
    using market_records::MakeStk;
    using market_records::MarketInfoFile;
    std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 400, {10, 12}}),
                                  MakeInfo({2400, 1, "DL", 20, {100}}),
                                  MakeInfo({2300, 2, "CF", 20, {120, 121}})};
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 3)));
    std::vector<STKINFO> sh;
    for (int i = 0; i < kShRows; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "6%05d", i);
      sh.push_back(MakeStk(code, code));
    }
    sh.push_back(MakeStk("000300", "index", 1));
    ASSERT_TRUE(tree.WriteFile("korlan/data/SH/nametbl.qx", market_records::Bytes(sh)));
    const char* dl[] = {"m2405", "m2409", "jd1405", "c2405"};
    std::vector<STKINFO> dlRows;
    std::vector<STKINFOEX> dlEx(4);
    for (int i = 0; i < 4; ++i) {
      dlRows.push_back(MakeStk(dl[i], dl[i]));
      std::strcpy(dlEx[i].exchangeCode, dl[i]);
    }
    ASSERT_TRUE(tree.WriteFile("korlan/data/DL/nametbl.qx", market_records::Bytes(dlRows)));
    ASSERT_TRUE(tree.WriteFile("korlan/data/DL/nametble.qx", market_records::Bytes(dlEx)));
    ASSERT_TRUE(tree.WriteFile("korlan/data/CF/nametbl.qx",
                               market_records::Bytes(std::vector<STKINFO>{MakeStk("IF2405", "IF", 0),
                                                          MakeStk("040203", "T03", 1),
                                                          MakeStk("040209", "T09", 1)})));
    ASSERT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
      MarketTable[i]->MarketState = 2;
    }
  }

  // Every type of every market, except one type of one market.
  static void GrantAllBut(int marketId, int type) {
    std::memset(CurrentUserRights.marketRights, 0, sizeof CurrentUserRights.marketRights);
    for (int i = 0; i < MarketCount; ++i) {
      uint32_t mask = 0xFFFFFFFFu;
      if (MarketTable[i]->MarketId == marketId) mask &= ~(1u << (31 - type));
      CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(MarketTable[i]->MarketId), mask};
    }
    CurrentUserRights.sessionId = 4242;
  }

  void ConnectPush() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 2), 0);
    int len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(tree.WriteFile("korlan/bin/server.ini", "[Server]\r\ndsAddr=127.0.0.1\r\nPort2=" +
                                                           std::to_string(ntohs(a.sin_port)) + "\r\n"));
    auto* push = new TRealDataClnt;
    push->SetMainWindow(form->Handle());
    ASSERT_EQ(push->ConnectAndLogin("trader"), 1) << push->errorText;
    SetRealDataClnt(push);
    server = accept(listener, nullptr, nullptr);
    const DWORD bound = 3000;
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 4);
    ASSERT_EQ(Receive(96).size(), 96u);  // the login frame
  }

  std::string Receive(size_t n) {
    std::string got;
    char buffer[2048];
    while (got.size() < n) {
      const int r = recv(server, buffer, static_cast<int>(std::min(n - got.size(), sizeof buffer)), 0);
      if (r <= 0) break;
      got.append(buffer, r);
    }
    return got;
  }
  size_t Waiting() {
    ULONG pending = 0;
    ioctlsocket(server, FIONREAD, &pending);
    return pending;
  }
  // The subscription frames the peer has received so far.
  std::vector<SentSubscription> Subscriptions() {
    std::vector<SentSubscription> out;
    while (Waiting() > 0) {
      const std::string frame = Receive(10 + 1030);
      if (frame.size() != 1040 || frame[1] != 'd') {
        ADD_FAILURE() << "not a subscription frame";
        break;
      }
      SentSubscription s;
      uint16_t used, fresh;
      std::memcpy(&used, frame.data() + 10 + 1024, 2);
      std::memcpy(&fresh, frame.data() + 10 + 1026, 2);
      s.fresh = fresh;
      for (int i = 0; i < used; ++i) {
        uint16_t id, code;
        std::memcpy(&id, frame.data() + 10 + 4 * i, 2);
        std::memcpy(&code, frame.data() + 10 + 4 * i + 2, 2);
        s.keys.emplace_back(id, code);
      }
      out.push_back(s);
    }
    return out;
  }

  // The peer pushes bytes; the form's window serves them before this returns.
  void Push(const std::string& bytes) {
    ASSERT_EQ(send(server, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
    for (int i = 0; i < 400; ++i) {
      ktest::Pump(5);
      // What the form does with a record may close it and its clients.
      TRealDataClnt* push = GetRealDataClnt();
      ULONG pending = 1;
      if (!push || (ioctlsocket(push->handle, FIONREAD, &pending) == 0 && pending == 0)) break;
    }
    ktest::Pump(10);
  }

  static STKPTR Stk(int market, int row) { return STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(row)); }

  kwin::testing::TempTree tree;
  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  LoginWindowRun previousLoginRun;
  SOCKET listener = INVALID_SOCKET;
  SOCKET server = INVALID_SOCKET;
  int agentsBefore = 0;
};

}  // namespace live_testing
