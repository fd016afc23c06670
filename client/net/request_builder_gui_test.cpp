// Request frames as the server receives them, over a loopback link (the client's socket needs
// the socket window, hence a Qt test).
#include <time.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;
constexpr DWORD kBoundMs = 5000;  // no read of these tests waits longer

// Little-endian body bytes.
struct Le {
  // Each call appends to this string and returns the object, so a chain of calls reads in the
  // order of the bytes on the wire.
  Bytes b;
  Le& u8(int v) { return raw(Bytes(1, static_cast<char>(v))); }
  Le& u16(int v) {
    // The bytes are taken from memory as they lie, which gives little-endian output only on a
    // little-endian machine.
    const uint16_t x = static_cast<uint16_t>(v);
    return raw(Bytes(reinterpret_cast<const char*>(&x), 2));
  }
  Le& u32(uint32_t v) { return raw(Bytes(reinterpret_cast<const char*>(&v), 4)); }
  Le& text(const char* s, size_t width) {
    Bytes t(s);
    // Pads with zeros up to the field width, and would cut a longer text without a terminator.
    t.resize(width, '\0');
    return raw(t);
  }
  Le& zero(size_t n) { return raw(Bytes(n, '\0')); }
  Le& raw(const Bytes& x) {
    b += x;
    return *this;
  }
};

RequestItem Req(BYTE kind, int market = 0, const char* code = "") {
  // Everything not set by the caller stays zero, and the tests rely on it, for example for an open
  // end time or a message type of 0.
  RequestItem item{};
  item.kind = kind;
  item.market = static_cast<WORD>(market);
  std::snprintf(item.code, sizeof item.code, "%s", code);
  return item;
}

// The list must come from the guarded heap, because sending a ranking request checks its size
// there and frees it. Each list can therefore serve one request only.
BYTE* List(std::initializer_list<uint8_t> bytes) {
  BYTE* list = static_cast<BYTE*>(HeapAllocGuarded(static_cast<int>(bytes.size())));
  std::copy(bytes.begin(), bytes.end(), list);
  return list;
}

// Two markets (index 0 id 1000, index 1 id 3000), a few blocks, the files some kinds read, and a
// client connected to a loopback peer.
class RequestLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree.LayOutInstallation();
    // The user path is global, so it is saved here and put back in TearDown for the tests that
    // follow.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");

    // The ids differ from the table indexes, so a body that carried an index where an id belongs
    // would fail the comparison.
    MarketTable[0] = new TMarketData(0, market_records::MakeInfo({1000, 0, "SH", 8, {10}}));
    MarketTable[1] = new TMarketData(1, market_records::MakeInfo({3000, 1, "QH", 8, {100, 101}}));
    MarketCount = 2;
    MarketTable[0]->MarketTime = DateTimeRec(2026, 1, 7, 10, 30, 0);
    // Slot 3 is a type block of market 1 with type 2, slot 4 a block of the whole market 0, and
    // slot 5 a user block, which a ranking request must refuse.
    BlockTable[3] = BLOCKINFO{};
    BlockTable[3].inUse = 1;
    BlockTable[3].kind = kBlockType;
    BlockTable[3].marketIndex = 1;
    BlockTable[3].typeIndex = 2;
    BlockTable[4] = BlockTable[3];
    BlockTable[4].kind = kBlockMarket;
    BlockTable[4].marketIndex = 0;
    BlockTable[5] = BlockTable[3];
    BlockTable[5].kind = kBlockUser;
    BlockSlotCount = 6;

    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    // The port stays 0, so the system picks a free one; getsockname reads it back for the client
    // to connect to.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    ASSERT_TRUE(client.Create());
    // One thread can play both sides: the connection completes in the listener's backlog before
    // accept takes it out.
    ASSERT_TRUE(client.ESock::Connect("127.0.0.1", ntohs(a.sin_port)));
    peer_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(peer_, INVALID_SOCKET);
    // A frame that never comes makes the read fail after the bound instead of hanging the test.
    setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kBoundMs), 4);
    ClearRequestQueue();
  }
  void TearDown() override {
    // The queue is emptied and the global client pointer cleared before the socket closes, so
    // neither refers to this test's client afterwards.
    ClearRequestQueue();
    SetNormalClnt(nullptr);
    client.Close();
    // SetUp can stop at a failed assertion before a peer exists, in which case the member still
    // has its initial value.
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    TBlockGroup::Clear(false);
    DestroyMarketTables();
    ClearMapPriority();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }

  // TCP keeps no frame boundaries and one recv may return only part of a frame, so this reads on
  // until n bytes are there. A closed link, an error or the timeout gives false.
  bool ReadExactly(char* p, int n) {
    for (int got = 0; got < n;) {
      const int r = recv(peer_, p + got, n - got, 0);
      if (r <= 0) return false;
      got += r;
    }
    return true;
  }
  // The next frame the peer received; false when none came.
  bool ReadFrame(FRAMEHEAD* head, Bytes* body) {
    if (!ReadExactly(reinterpret_cast<char*>(head), sizeof *head)) return false;
    // The length from the head sizes the body. With length 0 the second read succeeds at once,
    // without waiting for data.
    body->assign(head->length, '\0');
    return ReadExactly(body->data(), head->length);
  }

  kwin::testing::TempTree tree;
  TNormalClnt client;

 private:
  SOCKET peer_ = INVALID_SOCKET;
  char savedUserPath_[260];
};

// Each row pairs a request with its expected command and exact body. All rows go over the same
// link in turn, so a byte too many or too few in one would also upset the frames after it.
TEST_F(RequestLinkTest, BodyOfEachKind) {
  // A fixed clock makes the clock probe's body predictable.
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 5, 6, 7}, 480);
  std::string stored;
  // Encrypted with the same path that the builder later passes to UnprotectSecret, so the plain
  // text has to come back in the password body.
  ASSERT_TRUE(kwin::ProtectSecret(UserPath, "oldpass", stored));
  ASSERT_TRUE(tree.WriteFile("KorlanUser/Server.ini",
                             "[Server]\r\nUserName=trader01\r\nPassword=" + stored + "\r\n"));
  // The text after the first 4 bytes must not appear in the request.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Block/BlockType.idx", "\x01\x02\x03\x04rest"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Block/Block7.idx", "\x11\x12\x13\x14rest"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/holiday.ini", "12345"));
  tm when = {};
  // Years count from 1900 and months from 0, so this is 4 March 2025, 05:06 UTC, and the expected
  // stamp is 2025030405.
  when.tm_year = 2025 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  const utimbuf times = {timegm(&when), timegm(&when)};
  ASSERT_EQ(utime(tree.Path("korlan/cfg/holiday.ini").c_str(), &times), 0);

  const PackedTime from = MakePackedTime(2025, 1, 2);
  const PackedTime to = MakePackedTime(2025, 6, 30, 15, 0);
  // The explicit length keeps the zero bytes, at which a plain literal would end. The string must
  // outlive the loop below, since the request holds only a pointer to it.
  const Bytes prepared("\x02\x09\0\0\0\0\0", 7);

  struct Row {
    const char* name;
    RequestItem item;
    BYTE command;
    Bytes body;
  };
  std::vector<Row> rows;
  // The item is copied into the row, so r can be changed and added again without touching earlier
  // rows.
  auto add = [&](const char* name, RequestItem item, BYTE command, const Le& body) {
    rows.push_back({name, item, command, body.b});
  };
  {
    RequestItem r = Req(kReqMarketInfo);
    r.valueA = 0x01020304;
    r.valueB = 0x05060708;
    add("market info", r, 60, Le().u32(0x01020304).u32(0x05060708));
  }
  add("market states", Req(kReqMarketStates), 61, Le());
  {
    RequestItem r = Req(kReqNameTable, 1);
    r.valueC = 70000;
    r.valueD = 2;
    r.valueE = 300;
    r.valueF = 400;
    r.valueG = 5;
    add("name table", r, 51, Le().u32(70000).u16(2).u16(3000).u16(300).u16(400).u16(5));
  }
  {
    RequestItem r = Req(kReqBars, 0, "600000");
    r.subKind = 8;
    r.valueA = static_cast<int>(from);
    // With a start and no end, 500 bars are asked for. Each time takes 6 bytes, two zeros before
    // the 4-byte packed time, and the open end is all zero.
    add("bars from a start", r, 12,
        Le().u8(8).u16(1000).text("600000", 21).u32(500).zero(2).u32(from).zero(6));
    // Adding an end makes the range bounded, which lowers the count to 200.
    r.valueB = static_cast<intptr_t>(to);
    add("bars in a range", r, 12,
        Le().u8(8).u16(1000).text("600000", 21).u32(200).zero(2).u32(from).zero(2).u32(to));
  }
  {
    RequestItem r = Req(kReqTrend, 1, "cu2405");
    r.valueE = 42;
    add("trend", r, 10, Le().u16(3000).text("cu2405", 21).u16(42).zero(1));
  }
  {
    RequestItem r = Req(kReqRecentTicks, 1, "cu2405");
    r.valueA = 50;
    add("recent ticks", r, 11, Le().u16(3000).text("cu2405", 21).u32(50));
  }
  add("weights", Req(kReqWeights, 0, "600000"), 18, Le().u16(1000).u32(0).text("600000", 21));
  {
    RequestItem r = Req(kReqTicks, 0, "600000");
    r.valueA = 123;
    add("ticks", r, 20, Le().u16(1000).text("600000", 17).u32(123).u16(2000).zero(8));
  }
  add("version", Req(kReqVersion), 70, Le().u32(0));
  {
    RequestItem r = Req(kReqRanking);
    r.subKind = 6;
    r.valueF = 2;
    // Two pairs of index and code index, (1, 5) and (0, 9). On the wire the market indexes become
    // ids: (3000, 5) and (1000, 9).
    r.valueB = reinterpret_cast<intptr_t>(List({1, 0, 5, 0, 0, 0, 9, 0}));
    add("ranking of a list", r, 101,
        Le().u8(4).u32(0).u16(2).zero(2).u16(3000).u16(5).u16(1000).u16(9));
    // Starting afresh also drops the list pointer; the row above already owns that list, and a
    // second row with the same pointer would free it twice.
    r = Req(kReqRanking);
    r.subKind = 88;
    r.valueF = 3;
    add("ranking of a type block", r, 101, Le().u8(4).u32(1).u16(3000).u16(2));
    r.subKind = 45;
    // Block 4 covers a whole market, so the type index is 0xFFFF. Sub-kind 45 checks that column 0
    // is not taken for a failure.
    r.valueF = 4;
    add("ranking of a market block", r, 101, Le().u8(0).u32(1).u16(1000).u16(0xFFFF));
  }
  add("password", Req(kReqPassword, 0, "newpass"), 30,
      Le().text("trader01", 16).text("oldpass", 12).text("newpass", 12));
  {
    RequestItem r = Req(kReqFile);
    std::snprintf(r.text, sizeof r.text, "holiday.ini");
    // These differ from the local file on purpose: the first row must send the file's own 5 bytes
    // and its stamp, the other two the values given here.
    r.valueA = 9999;
    r.valueC = 2025010100;
    add("file with a local copy", r, 206,
        Le().text("holiday.ini", 32).u32(5).u32(2025030405).u32(0).u32(32768));
    r.subKind = 100;
    add("file resumed", r, 206,
        Le().text("holiday.ini", 32).u32(9999).u32(2025010100).u32(100).u32(32768));
    r.subKind = 0;
    std::snprintf(r.text, sizeof r.text, "none.ini");
    add("file without a local copy", r, 206,
        Le().text("none.ini", 32).u32(9999).u32(2025010100).u32(0).u32(32768));
  }
  add("block types", Req(kReqBlockTypes), 113, Le().raw("\x01\x02\x03\x04"));
  {
    RequestItem r = Req(kReqBlockIndex);
    r.subKind = 7;
    add("block index", r, 114, Le().raw("\x11\x12\x13\x14"));
    // There is no Block8.idx in the tree, so the type's own number is sent in place of a stamp.
    r.subKind = 8;
    add("block index never fetched", r, 114, Le().u32(8));
  }
  {
    RequestItem r = Req(kReqBlockFiles);
    r.subKind = reinterpret_cast<intptr_t>(prepared.data());
    r.valueF = static_cast<WORD>(prepared.size());
    add("block files", r, 111, Le().raw(prepared));
  }
  {
    RequestItem r = Req(kReqHistTrend, 0, "600000");
    r.valueA = static_cast<int>(from);
    add("history trend", r, 31, Le().u16(1000).text("600000", 21).u32(from).zero(1));
  }
  add("exchange codes", Req(kReqExchangeCodes, 1), 34, Le().u16(3000).zero(4));
  add("finance", Req(kReqFinance, 0), 14,
      Le().u8(1).u16(1000).u32(MakePackedTime(2026, 1, 7, 10, 30)).zero(2));
  // SYSTEMTIME puts the day of the week between month and day, so the 3 is Wednesday and the 7
  // after it is the date.
  add("clock probe", Req(kReqClockProbe), 122,
      Le().u16(2026).u16(1).u16(3).u16(7).u16(2).u16(5).u16(6).u16(7).zero(16));
  {
    RequestItem r = Req(kReqBondsInfo);
    r.valueA = 77;
    add("bonds information", r, 121, Le().u8(0).u32(77).zero(23));
    // The market field holds an id here, not an index; the next row reaches the same body from
    // index 1.
    r = Req(kReqBondValues, 3000);
    r.messageType = 1;
    add("bond values by id", r, 123, Le().u8(1).u16(3000).zero(21));
    r = Req(kReqBondValues, 1);
    r.messageType = 2;
    add("bond values by index", r, 123, Le().u8(1).u16(3000).zero(21));
    r.messageType = 0;
    add("bond values of every market", r, 123, Le().u8(0).zero(23));
  }

  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Computed before the send, and cast because the sequence number is 16 bits wide and wraps to
    // 0 after 65535.
    const WORD sequence = static_cast<WORD>(client.sequence + 1);
    EXPECT_EQ(client.SendRequest(row.item), kFrameHeadSize + static_cast<int>(row.body.size()));
    FRAMEHEAD head;
    Bytes body;
    ASSERT_TRUE(ReadFrame(&head, &body));
    EXPECT_EQ(head.marker, '&');
    EXPECT_EQ(head.command, row.command);
    EXPECT_EQ(head.partCount, 1);
    EXPECT_EQ(head.partIndex, 0);
    EXPECT_EQ(Val(head.sequence), sequence);
    EXPECT_EQ(head.flags, 0);
    EXPECT_EQ(body, row.body);
    if (row.item.kind == kReqRanking) {
      EXPECT_EQ(row.item.valueB, 0);  // the list is freed
    }
  }
}

TEST_F(RequestLinkTest, MessageRequestModes) {
  // Two records of 234 bytes: the first has id 0, the second starts with 4711. Cutting the file to
  // 234 bytes therefore leaves a last message with id 0, which counts as none.
  Bytes two(2 * 234, '\0');
  const uint32_t last = 4711;
  std::memcpy(two.data() + 234, &last, 4);
  const struct {
    short type;
    int secondMode;
    const char* file;  // RTMSG.TMP, null when missing
    size_t fileSize;
    int mode;
    uint32_t lastId;
  } table[] = {
      {2, 2, two.data(), two.size(), 2, 4711},
      {2, 1, two.data(), two.size(), 1, 0},  // all of them
      {2, 2, two.data(), 235, 1, 0},         // not whole records
      {2, 2, two.data(), 234, 1, 0},         // last id 0
      {2, 2, nullptr, 0, 1, 0},
      {1, 0, two.data(), two.size(), 0, 0},
      {3, 0, two.data(), two.size(), 0, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << row.type << "/" << row.secondMode << "/" << row.fileSize);
    // The file of the previous row must go, or the row with a missing file would still find one.
    std::remove(tree.Path("korlan/bin/RTMSG.TMP").c_str());
    if (row.file) {
      ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", Bytes(row.file, row.fileSize)));
    }
    // The second mode travels in the market field, where 1 asks for all messages.
    RequestItem r = Req(kReqMessages, row.secondMode);
    r.messageType = row.type;
    // A 10-byte head and a 12-byte body.
    ASSERT_EQ(client.SendRequest(r), 22);
    FRAMEHEAD head;
    Bytes body;
    ASSERT_TRUE(ReadFrame(&head, &body));
    EXPECT_EQ(head.command, 120);
    EXPECT_EQ(body, Le().u16(row.type).u16(row.mode).u32(row.lastId).zero(4).b);
  }
}

TEST_F(RequestLinkTest, RefusedRequestsSendNothingButTakeASequenceNumber) {
  std::vector<RequestItem> refused;
  refused.push_back(Req(7));
  refused.push_back(Req(kReqBars, 0, "ABCDEFGHIJKLMNOPQRSTU"));  // 21 characters
  // As long as the tick body's field itself, so there is no room for a terminator, though the
  // 21-byte field of a bar request would take it.
  refused.push_back(Req(kReqTicks, 0, "ABCDEFGHIJKLMNOPQ"));     // 17 characters
  {
    RequestItem r = Req(kReqRanking);
    r.subKind = 1;  // no such column
    r.valueF = 1;
    r.valueB = reinterpret_cast<intptr_t>(List({0, 0, 1, 0}));
    refused.push_back(r);
    r.valueF = 2;  // more pairs than the list holds
    r.subKind = 6;
    // A new list is needed for each row, because each refused request frees its own.
    r.valueB = reinterpret_cast<intptr_t>(List({0, 0, 1, 0}));
    refused.push_back(r);
    // The allocation is large enough, so it is the body that overflows: 9 + 4 * 2046 = 8193 bytes.
    r.valueF = 2046;  // one pair more than a frame holds
    r.valueB = reinterpret_cast<intptr_t>(HeapAllocGuarded(4 * 2046));
    refused.push_back(r);
    r = Req(kReqRanking);
    r.subKind = 6;
    r.valueF = 9;  // no such block
    refused.push_back(r);
    r.valueF = 5;  // a user block
    refused.push_back(r);
  }
  refused.push_back(Req(kReqPassword, 0, "twelve-chars"));
  // The first name would leave the configuration folder; the second has 32 characters, which fill
  // the 32-byte field and leave no terminator.
  for (const char* name : {"..\\x.ini", "abcdefghijklmnopqrstuvwxyz012345"}) {
    RequestItem r = Req(kReqFile);
    std::snprintf(r.text, sizeof r.text, "%s", name);
    refused.push_back(r);
  }
  {
    static const BYTE big[3000] = {};
    RequestItem r = Req(kReqBlockFiles);
    r.subKind = reinterpret_cast<intptr_t>(big);
    r.valueF = sizeof big;  // beyond the send buffer
    refused.push_back(r);
  }
  // Only indexes 0 and 1 exist, so there is no market clock to put in the body.
  refused.push_back(Req(kReqFinance, 5));  // not a loaded market

  const WORD first = static_cast<WORD>(client.sequence + 1);
  for (RequestItem& r : refused) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(r.kind) << " sub-kind " << r.subKind);
    EXPECT_EQ(client.SendRequest(r), kRequestRefused);
    if (r.kind == kReqRanking) {
      EXPECT_EQ(r.valueB, 0);  // the list went with the request
    }
  }
  EXPECT_EQ(client.sendCount, 0);
  // A valid request follows: if any refused one had sent bytes, the peer would read those first
  // instead of command 70.
  RequestItem version = Req(kReqVersion);
  ASSERT_EQ(client.SendRequest(version), 14);
  FRAMEHEAD head;
  Bytes body;
  ASSERT_TRUE(ReadFrame(&head, &body));
  EXPECT_EQ(head.command, 70);
  // Each refusal used up one number, so the first frame that goes out is numbered that many places
  // later.
  EXPECT_EQ(Val(head.sequence), static_cast<WORD>(first + refused.size()));
}

// A refused request leaves an empty slot behind: the replies to the requests around it still
// find their own.
TEST_F(RequestLinkTest, ARefusedRankingRequestBetweenTwoBarRequests) {
  // Makes the fixture's client the one the request queue sends through.
  SetNormalClnt(&client);
  RequestItem bars = Req(kReqBars, 0, "600000");
  bars.subKind = 8;
  RequestItem ranking = Req(kReqRanking);
  ranking.subKind = 1;
  ranking.valueF = 1;
  ranking.valueB = reinterpret_cast<intptr_t>(List({0, 0, 1, 0}));
  ranking.requester = 2;
  QueueRequest(bars);
  QueueRequest(ranking);
  bars.requester = 3;
  std::snprintf(bars.code, sizeof bars.code, "600001");
  QueueRequest(bars);

  for (const char* code : {"600000", "600001"}) {
    FRAMEHEAD head;
    Bytes body;
    ASSERT_TRUE(ReadFrame(&head, &body));
    EXPECT_EQ(head.command, 12);
    // In a bar request the code follows the one-byte type and two-byte market id, so it starts at
    // byte 3. Only these two frames are expected, with nothing from the ranking request between
    // them.
    EXPECT_STREQ(body.c_str() + 3, code);
  }
  const RequestQueue& q = GetRequestQueue();
  EXPECT_EQ(q.items[1].kind, 0);
  EXPECT_EQ(q.items[1].valueB, 0);
  // A refusal is not a send error and must leave the link open.
  EXPECT_NE(client.handle, INVALID_SOCKET);

  const FRAMEHEAD reply = {'&', 12, 1, 0, 0, 0, 0, 0};
  // The first reply completes the first bar request; the second must step over the empty slot in
  // the middle to reach the other one.
  OnRequestReply(reply);
  EXPECT_FALSE(IsBarRequestPending("600000", 0, 8));
  EXPECT_TRUE(IsBarRequestPending("600001", 0, 8));
  OnRequestReply(reply);
  EXPECT_FALSE(IsBarRequestPending("600001", 0, 8));
  EXPECT_EQ(q.count, 0);
}

// A send that fails on the socket closes the link; the request stays counted until it times out.
TEST_F(RequestLinkTest, ASendErrorClosesTheLink) {
  EWnd window;
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  // Its socket is created but never connected, so the first send fails.
  TNormalClnt unconnected;
  ASSERT_TRUE(unconnected.Create());
  unconnected.SetMainWindow(window.hwnd);
  SetNormalClnt(&unconnected);
  QueueRequest(Req(kReqTrend, 0, "600000"));
  EXPECT_EQ(unconnected.handle, INVALID_SOCKET);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, window.hwnd, UM_LINK_CLOSED, UM_LINK_CLOSED, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM{0});
  const RequestQueue& q = GetRequestQueue();
  EXPECT_EQ(q.count, 1);
  // The subtraction is done in int; the cast brings a wrapped difference back into a byte, so that
  // 0 - 255 also gives 1.
  EXPECT_EQ(static_cast<BYTE>(q.waiting - q.inFlight), 1);
  // The client is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  SetNormalClnt(nullptr);
  DestroyWindow(window.hwnd);
}

// The reply that completes a request lets the next waiting one go out; when that send closes the
// link, the frame being cut from the receive buffer must not be used up a second time.
TEST_F(RequestLinkTest, ALinkClosedByTheNextSendStopsTheFrameCutting) {
  // One request more than may be in flight, so that one is still waiting when the reply arrives.
  for (int i = 0; i <= kMaxRequestsInFlight; ++i) QueueRequest(Req(kReqPassword));
  TNormalClnt unconnected;
  ASSERT_TRUE(unconnected.Create());
  SetNormalClnt(&unconnected);
  // An error reply whose body came in after its header.
  unconnected.head = FRAMEHEAD{'&', 2, 1, 0, 3, 0, 0, 0};
  // State as if the head had been cut already and its 3 body bytes had just arrived.
  unconnected.bodyAwaited = 1;
  std::memset(unconnected.recvBuffer, 0, 3);
  unconnected.recvCount = 3;
  EXPECT_FALSE(unconnected.AnalyzeInfoHead());
  EXPECT_EQ(unconnected.handle, INVALID_SOCKET);
  // Removing the 3 bytes again from a buffer already emptied by the close would not leave 0 here.
  EXPECT_EQ(unconnected.recvCount, 0);
  SetNormalClnt(nullptr);
}

}  // namespace
