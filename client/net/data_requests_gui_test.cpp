// The blocking exchanges of the login phase (version check, finance records) against a scripted
// loopback server; the client's sockets need the socket window, hence a Qt test.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "client/net/script_server_test_support.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/winsock.h"

namespace {

using Bytes = std::string;

// Copies the value as it lies in memory, so on the little-endian hosts used here 1000 becomes the
// bytes E8 03, the order the frames carry.
Bytes U16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), 2); }
Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }

// Puts one frame head before the body. The head's size field has 16 bits, so a body must stay
// below 65536 bytes. parts and index describe a split reply: 2, 0 and then 2, 1 are the two halves
// of one answer.
Bytes Frame(uint8_t command, const Bytes& body, uint8_t parts = 1, uint8_t index = 0) {
  FRAMEHEAD h = {'&', command, parts, index, static_cast<uint16_t>(body.size()), 1, 0, 0};
  return Bytes(reinterpret_cast<const char*>(&h), sizeof h) + body;
}

using net_testing::ScriptServer;

class LoginPhaseTest : public ::testing::Test {
 protected:
  // Winsock has to be started before the socket window is created and before a client connects. An
  // ASSERT that fails here ends SetUp, and the test body is then not run.
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    // UserPath is a global that outlives the fixture, so its whole array is saved here and put
    // back in TearDown. savedUserPath_ must be at least as large as UserPath, whose size the copy
    // uses.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  // Undoes SetUp backwards: the socket window goes while Winsock is still running.
  void TearDown() override {
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed connection
  // is therefore reported, but the caller still receives the client and goes on.
  std::unique_ptr<TNormalClnt> Connected(int port) {
    auto client = std::make_unique<TNormalClnt>();
    EXPECT_TRUE(client->Create());
    EXPECT_EQ(client->Connect("127.0.0.1", port), kConnectOk);
    return client;
  }

  kwin::testing::TempTree tree_;
  char savedUserPath_[260];
};

TEST_F(LoginPhaseTest, VersionCheckStartsTheUpdaterOnlyForANewerVersion) {
  const uint32_t server = 10020003;
  const struct {
    const char* name;
    const char* versionTxt;  // nullptr: no file
    bool updater;
    Bytes reply;
    // 2 means the local version is older and no updater is there, 1 that the updater was started,
    // 0 that nothing is to be done, -1 that the connection closed or the version reply was too
    // short.
    int result;
  } cases[] = {
      {"one below, no updater", "10020002", false, Frame('F', U32(server)), 2},
      {"one below, updater there", "10020002\r\n", true, Frame('F', U32(server)), 1},
      {"equal", "10020003", true, Frame('F', U32(server)), 0},
      {"newer", "10020004", true, Frame('F', U32(server)), 0},
      {"no version.txt counts as 0", nullptr, false, Frame('F', U32(server)), 2},
      {"not a version reply", "1", true, Frame(2, Bytes(8, '\0')), 0},
      {"version reply too short", "1", true, Frame('F', Bytes(3, '\1')), -1},
      {"closed without a reply", "1", true, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three files go before a case. A leftover updater.args would end the wait below before
    // this case's updater had written anything.
    std::remove(tree_.Path("korlan/bin/version.txt").c_str());
    std::remove(tree_.Path("korlan/bin/QXUpd").c_str());
    std::remove(tree_.Path("korlan/bin/updater.args").c_str());
    if (c.versionTxt) {
      ASSERT_TRUE(tree_.WriteFile("korlan/bin/version.txt", c.versionTxt));
    }
    if (c.updater) {
      // The line is written aside and renamed: updater.args appears only whole.
      ASSERT_TRUE(tree_.WriteFile("korlan/bin/QXUpd",
                                  "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                                  "echo \"$@\" > updater.tmp\nmv updater.tmp updater.args\n"));
      // A script started by its path needs the execute permission.
      ASSERT_EQ(chmod(tree_.Path("korlan/bin/QXUpd").c_str(), 0755), 0);
    }
    ScriptServer peer({c.reply});
    auto client = Connected(peer.port());
    EXPECT_EQ(client->CheckVersion(), c.result);
    const std::vector<Bytes>& requests = peer.Requests();
    // With no request received this becomes an empty string, so the size check fails instead of an
    // index running out of range.
    const Bytes request = requests.empty() ? Bytes() : requests[0];
    ASSERT_EQ(request.size(), 14u);
    EXPECT_EQ(request[1], 70);
    // The body is four zero bytes even when version.txt holds a number: the local version is not
    // sent, and the comparison happens on the client's side.
    EXPECT_EQ(request.substr(kFrameHeadSize), U32(0));
    if (c.result == 1) {
      // The updater runs on its own; wait for what it leaves (whole once it exists).
      while (!tree_.Exists("korlan/bin/updater.args")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(tree_.ReadFile("korlan/bin/updater.args"), "-Silently -runbykorlan\n");
    }
  }
}

TEST_F(LoginPhaseTest, FinanceRecordsGoToTheirCodeIndex) {
  // The destructor clears the global market tables on every way out of the test, including the
  // early return of a failed ASSERT.
  struct Tables {
    ~Tables() { DestroyMarketTables(); }
  } tables;
  MKTINFO info{};
  info.marketId = 1000;
  std::memcpy(info.shortName, "SH", 2);
  std::memcpy(info.extension, "qx", 2);
  info.capacity = 10;
  info.typeCount = 1;
  MarketTable[0] = new TMarketData(0, info);
  MarketCount = 1;
  TMarketData& sh = *MarketTable[0];
  // Valid rows are 0 to 2, so the record for code 3 in the first part lies one past the last
  // instrument.
  sh.InstrumentCount = 3;

  // One record is a 2-byte code index and eight 32-bit values, 34 bytes in all; record(1, 100)
  // carries 100 to 107 for row 1.
  auto record = [](uint16_t code, uint32_t first) {
    Bytes r = U16(code);
    for (uint32_t i = 0; i < 8; ++i) r += U32(first + i);
    return r;
  };
  // The first part begins with the request's 9 bytes: 1, the market id, ...
  const Bytes part0 = Bytes(1, '\x1') + U16(1000) + Bytes(6, '\x5') + record(1, 100) + record(3, 300) + Bytes(20, '\x9');
  // Later parts have no 9-byte prefix and start directly with a record. The first part also ends
  // in 20 spare bytes, too few for another 34-byte record.
  const Bytes part1 = record(2, 200);
  const struct {
    const char* name;
    Bytes reply;
    int result;
    uint32_t row1, row2;  // first value of rows 1 and 2
  } cases[] = {
      {"two parts", Frame(14, part0, 2, 0) + Frame(14, part1, 2, 1), 0, 100, 200},
      {"another command ends it", Frame(14, part0, 2, 0) + Frame(2, part1, 2, 1), 0, 100, 0},
      {"a part shorter than the head ends it", Frame(14, Bytes(8, '\0')), 0, 0, 0},
      {"closed after the first of two parts", Frame(14, part0, 2, 0), -1, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one table, so it is zeroed first; a 0 found afterwards means the row was not
    // written in this case.
    std::memset(sh.Finance, 0, sh.Capacity * sizeof(FINANCEREC));
    ScriptServer peer({c.reply});
    auto client = Connected(peer.port());
    EXPECT_EQ(client->DownloadFinance(0), c.result);
    // Reads the first three rows as nine 32-bit values each: eight come from the server, the ninth
    // is the locally kept weight.
    uint32_t v[3][9];
    std::memcpy(v, sh.Finance, sizeof v);
    EXPECT_EQ(v[1][0], c.row1);
    EXPECT_EQ(v[1][7], c.row1 ? c.row1 + 7 : 0);
    EXPECT_EQ(v[1][8], 0u) << "the index weight is not the server's";
    EXPECT_EQ(v[2][0], c.row2);
    EXPECT_EQ(v[0][0], 0u);
    const std::vector<Bytes>& requests = peer.Requests();
    const Bytes request = requests.empty() ? Bytes() : requests[0];
    ASSERT_GE(request.size(), 14u);
    EXPECT_EQ(request[1], 14);
    EXPECT_EQ(request.substr(kFrameHeadSize, 3), Bytes("\x01", 1) + U16(1000));
  }
}

}  // namespace
