/*
 * Builds login reply bodies byte by byte and checks what ParseLoginReply returns and stores, then
 * checks HasRight, HasMarketRight and MarketIndexesToIds against tables set up by hand. The parser
 * tests prefill the record with a pattern, so a field that was left alone can be told from one
 * that was written. The lookup tests work on the globals CurrentUserRights, MarketTable and
 * MarketCount, so they clear the rights before and after use.
 */
#include "client/net/user_rights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/market/market_data.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;

// Copies the value as it lies in memory, so on a little-endian machine the low byte comes first in
// the body.
Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }
Bytes U16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), 2); }

// The 31 fixed bytes of an accepted reply.
Bytes Fixed(uint8_t flags) {
  Bytes b(1, '\0');
  b += U32(0x0A000001);  // unused by an accepted reply
  // With the lead byte and the four address bytes before them, these 14 bytes put the flags byte
  // at offset 19; 11 zero bytes then complete the 31.
  b += U32(0x11223344) + U32(777) + U16(0x5566) + U32(20271231);
  b.push_back(static_cast<char>(flags));
  b += Bytes(11, '\0');
  return b;
}

// A 32-bit count followed by 6-byte records. Record i has the id 100 + i and a mask of the top bit
// plus i, so record 255 reads back as id 355 and mask 0x800000FF.
Bytes MarketRights(int n) {
  Bytes b = U32(n);
  for (int i = 0; i < n; ++i) b += U16(static_cast<uint16_t>(100 + i)) + U32(0x80000000u | i);
  return b;
}

int Parse(const Bytes& body, LoginRecord* r) {
  return ParseLoginReply(reinterpret_cast<const BYTE*>(body.data()), int(body.size()), r);
}

TEST(ParseLoginReply, SectionsAreKeptUpToTheirMaximum) {
  LoginRecord r;
  std::memset(&r, 0xEE, sizeof r);
  // 300 market rights: 256 kept, the rights mask read from behind all 300.
  Bytes mask = U32(16);
  for (int i = 0; i < 16; ++i) mask.push_back(static_cast<char>(i + 1));
  // All 51 entries must be stepped over, however many are stored, or the 9 of the next table would
  // not be found. Entry 49 holds 1000 + 49 = 1049.
  Bytes extra1 = U32(51);
  for (int i = 0; i < 51; ++i) extra1 += U32(1000 + i);
  Bytes features = U32(2) + "\x05\x06";
  // 0x1F sets five flag bits, one for each section that follows the fixed part.
  ASSERT_EQ(Parse(Fixed(0x1F) + MarketRights(300) + mask + extra1 + U32(1) + U16(9) + features,
                  &r),
            kLoginReplyAccepted);
  EXPECT_EQ(Val(r.value5), 0x11223344u);
  EXPECT_EQ(Val(r.sessionId), 777u);
  EXPECT_EQ(Val(r.value13), 0x5566);
  EXPECT_EQ(Val(r.expiryDate), 20271231u);
  EXPECT_EQ(Val(r.marketRights[0].marketId), 100);
  EXPECT_EQ(Val(r.marketRights[255].marketId), 355);
  EXPECT_EQ(Val(r.marketRights[255].typeMask), 0x800000FFu);
  EXPECT_EQ(r.rightsMask[0], 1);
  EXPECT_EQ(r.rightsMask[15], 16);
  EXPECT_EQ(Val(r.extraTable1[49]), 1049u);
  EXPECT_EQ(Val(r.extraTable2[0]), 9);
  EXPECT_EQ(Val(r.extraTable2[1]), 0xEEEE);  // not filled: kept
  EXPECT_EQ(r.features[1], 6);
  EXPECT_EQ(r.features[2], 0xEE);
  EXPECT_EQ(Val(r.serverAddress), 0xEEEEEEEEu);  // only a redirect sets it
}

TEST(ParseLoginReply, RedirectsAndMalformedBodies) {
  const Bytes redirect = Bytes(1, '\1') + "\x0A\x01\x02\x03";
  // The cut bodies stop one byte short: 30 of the 31 fixed bytes, or 17 of the 18 bytes that three
  // market records take. The huge count must be refused although one byte does follow it.
  const struct {
    const char* name;
    Bytes body;
    int result;
  } cases[] = {
      {"redirect", redirect, kLoginReplyRedirect},
      {"redirect without its address", redirect.substr(0, 4), kLoginReplyMalformed},
      {"empty", "", kLoginReplyMalformed},
      {"fixed part cut", Fixed(0).substr(0, 30), kLoginReplyMalformed},
      {"no sections", Fixed(0), kLoginReplyAccepted},
      {"flagged section missing", Fixed(0x02), kLoginReplyMalformed},
      {"count without its records", Fixed(0x01) + MarketRights(3).substr(0, 4 + 17),
       kLoginReplyMalformed},
      {"huge count", Fixed(0x10) + U32(0xFFFFFFFFu) + "x", kLoginReplyMalformed},
      {"second section missing", Fixed(0x03) + MarketRights(1), kLoginReplyMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginRecord r;
    std::memset(&r, 0x5A, sizeof r);
    LoginRecord before = r;
    EXPECT_EQ(Parse(c.body, &r), c.result);
    if (c.result == kLoginReplyRedirect) {
      // The address bytes 0A 01 02 03 are read low byte first. Putting the old address back lets
      // the comparison below prove that a redirect changes nothing else.
      EXPECT_EQ(Val(r.serverAddress), 0x0302010Au);
      r.serverAddress = before.serverAddress;
    }
    if (c.result != kLoginReplyAccepted) {
      EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    }
  }
}

// Rights are numbered from 1, starting at the top bit of byte 0: right 1 is 0x80 of byte 0, right
// 9 is 0x80 and right 16 is 0x01 of byte 1, right 128 is 0x01 of byte 15. Numbers outside 1 to 128
// are not granted.
TEST(UserRights, HasRightBitOrder) {
  ClearUserRights();
  CurrentUserRights.rightsMask[0] = 0x80;
  CurrentUserRights.rightsMask[1] = 0x81;
  CurrentUserRights.rightsMask[15] = 0x01;
  const struct {
    int n;
    bool granted;
  } cases[] = {{0, false},  {1, true},   {2, false},   {8, false}, {9, true},
               {16, true},  {15, false}, {128, true}, {129, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(HasRight(c.n), c.granted) << c.n;
  ClearUserRights();
  EXPECT_FALSE(HasRight(1));
}

class MarketRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    for (int i = 0; i < 2; ++i) {
      MKTINFO info;
      std::memset(&info, 0, sizeof info);
      // Both bytes of each id are equal, so the expected bytes do not depend on byte order.
      info.marketId = static_cast<int16_t>(i == 0 ? 0x0101 : 0x0202);
      std::snprintf(info.shortName, sizeof info.shortName, "m%d", i);
      std::snprintf(info.extension, sizeof info.extension, "m%d", i);
      MarketTable[i] = new TMarketData(i, info);
    }
    MarketCount = 2;
  }
  void TearDown() override {
    DestroyMarketTables();
    ClearUserRights();
  }
  kwin::testing::TempTree tree_;
};

TEST_F(MarketRightsTest, HasMarketRightTable) {
  ClearUserRights();
  // The first record with the id counts; a later one with the same id is ignored.
  CurrentUserRights.marketRights[3] = {0x0202, 0xA0000001u};
  CurrentUserRights.marketRights[4] = {0x0202, 0xFFFFFFFFu};
  // Types count from 0 at the top bit: 0xA0000001 has bits 31, 29 and 0 set, which grants types 0,
  // 2 and 31. Market 0 has no record, and types -1 and 32 lie outside the mask.
  const struct {
    int market;
    int type;
    bool granted;
  } cases[] = {{1, 0, true},   {1, 1, false},  {1, 2, true},   {1, 31, true}, {1, 30, false},
               {1, 32, false}, {1, -1, false}, {0, 0, false},  {256, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(HasMarketRight(c.market, c.type), c.granted) << c.market << "/" << c.type;
}

TEST_F(MarketRightsTest, MarketIndexesToIdsRewritesTheMarketField) {
  // Two 4-byte entries with the market index in the first two bytes. Index 1 becomes 0x0202 and
  // index 0 becomes 0x0101, while the other two bytes of each entry stay as they are.
  BYTE pairs[] = {1, 0, 7, 0, 0, 0, 0x34, 0x12};
  MarketIndexesToIds(nullptr, pairs, 2);
  const BYTE expected[] = {0x02, 0x02, 7, 0, 0x01, 0x01, 0x34, 0x12};
  EXPECT_EQ(std::memcmp(pairs, expected, sizeof pairs), 0);
}

}  // namespace
