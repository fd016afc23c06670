// Test support of the reply dispatcher: the generated market set loaded, a request client whose
// replies go to a stand-in main window, and bodies handed to HandleReply as the frame layer would,
// each at the very end of a readable page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/foundation/util_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_queue.h"

namespace dispatch_testing {

using namespace market_testing;
using net_testing::EdgeBuffer;
using net_testing::StandInMainWindow;

class ReplyDispatcherTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    sh = MarketTable[kSH];
    sh->MarketTime = DateTimeRec(2026, 1, 7, 10, 0, 0);
    sh->MarketState = 2;
    code = sh->NameTable[0].code;
    savedRights_ = CurrentUserRights;
    // A new client clears the rights; the login would grant these.
    client = std::make_unique<TNormalClnt>();
    client->SetMainWindow(window.hwnd);
    CurrentUserRights.sessionId = 4242;
    for (int m = 0; m < MarketCount; ++m) {
      CurrentUserRights.marketRights[m] = {static_cast<uint16_t>(GetMarketId(m)), 0xFFFFFFFFu};
    }
    SetNormalClnt(client.get());
    ClearRequestQueue();
  }
  void TearDown() override {
    ClearRequestQueue();
    SetNormalClnt(nullptr);
    client.reset();
    CurrentUserRights = savedRights_;
    GeneratedSetTest::TearDown();
  }

  // One frame's body through the dispatcher, then what it posted is dispatched.
  int Feed(uint8_t command, const std::string& body, int index = 0, int parts = 1) {
    client->head = FRAMEHEAD{'&', command, static_cast<uint8_t>(parts),
                             static_cast<uint8_t>(index), static_cast<uint16_t>(body.size()), 1,
                             0, 0};
    EdgeBuffer edge(body);
    const int result = client->HandleReply(edge.data(), static_cast<int>(body.size()));
    window.Pump();
    return result;
  }
  int Handle(int market = kSH, int row = 0) const { return STKPTR(market, 0, row).AsInt(); }
  std::string ShFile(const std::string& rel) const { return "korlan/data/SH/" + rel; }
  // A path of the system's form ("..\\data\\...", from the program folder) in the tree.
  static std::string TreeRel(const std::string& path) {
    std::string rel = path.substr(3);
    for (char& c : rel) c = c == '\\' ? '/' : c;
    return "korlan/" + rel;
  }

  StandInMainWindow window;
  std::unique_ptr<TNormalClnt> client;
  TMarketData* sh = nullptr;
  std::string code;

 private:
  UserRights savedRights_;
};

}  // namespace dispatch_testing
