#include "client/market/user_market.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/log.h"
#include "tools/market_gen/gen_blocks.h"

using kwin::testing::Val;

namespace {

using market_testing::kQH;
using market_testing::kSH;

std::string NodeRecord(int16_t id, int16_t parent, const std::string& name, uint8_t kind, int16_t marketId,
                       const std::string& payload) {
  USERMKTNODE r{};
  r.nodeId = id;
  r.parentId = parent;
  std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
  r.kind = kind;
  r.marketId = marketId;
  std::memcpy(r.payload, payload.data(), std::min(payload.size(), sizeof r.payload));
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}
const std::string kHead(kUserMarketHeadSize, 'h');

class UserMarketTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
  }
  void TearDown() override {
    CUserMarketMgr::DestroyInstance();
    TBlockGroup::Clear(true);
    GeneratedSetTest::TearDown();
  }
  CUserMarketMgr* LoadTree(const std::string& bytes, int expectedResult = 1) {
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/usrmkt.dat", bytes));
    CUserMarketMgr* mgr = CUserMarketMgr::Instance();
    EXPECT_EQ(mgr->LoadDefault(), expectedResult);
    return mgr;
  }
};

TEST_F(UserMarketTest, LoadCountsWholeRecordsAndSkipsUnknownKinds) {
  const std::string three = NodeRecord(1, -1, "a", 0, 0, "") + NodeRecord(2, 1, "b", 1, 1000, "ALLGRP") +
                            NodeRecord(3, 1, "c", 2, 1000, "000300");
  const struct {
    const char* what;
    std::string bytes;
    int result;
    size_t nodes;
  } cases[] = {
      {"trailing partial record", kHead + three + std::string(50, 'x'), 1, 3},
      {"kind 3 makes no node", kHead + three + NodeRecord(4, 1, "d", 3, 0, ""), 1, 3},
      {"head only", kHead, 1, 0},
      {"head cut", kHead.substr(0, 30), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CUserMarketMgr* mgr = LoadTree(c.bytes, c.result);
    EXPECT_EQ(mgr->Nodes().size(), c.nodes);
  }
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usrmkt.dat", ""));
  std::remove(tree.Path("korlan/cfg/usrmkt.dat").c_str());
  EXPECT_EQ(CUserMarketMgr::Instance()->LoadDefault(), 1);
  EXPECT_TRUE(CUserMarketMgr::Instance()->Nodes().empty());
}

TEST_F(UserMarketTest, BranchKeepsThirtyTwoChildrenInFileOrder) {
  std::string bytes = kHead + NodeRecord(500, -1, "root", 0, 0, std::string(1, '\1'));
  // Ids fall as the file goes on: the order is the file's.
  for (int i = 0; i < 40; ++i) bytes += NodeRecord(static_cast<int16_t>(100 - i), 500, "s", 2, 1000, "000300");
  CUserMarketMgr* mgr = LoadTree(bytes);
  CUserMarketBaseNode* root = mgr->FindNode(500);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetChildCount(), 32);
  EXPECT_EQ(root->GetShownChildCount(), 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(root->GetChildId(i), 100 - i);
  EXPECT_EQ(root->GetChildId(32), -1);
  EXPECT_EQ(mgr->GetRoots().size(), 1u);
  EXPECT_EQ(mgr->GetChildren(500).size(), 40u);
  EXPECT_EQ(mgr->IndexOf(99), 2);
  EXPECT_EQ(mgr->IndexOf(7), -1);
}

TEST_F(UserMarketTest, ShortName) {
  const struct {
    std::string text, shortName;
  } cases[] = {{"abc", "abc"},
               {"fifteen_bytes__", "fifteen_bytes__"},
               {"sixteen_bytes___", "een_bytes___"},
               {"twenty_bytes_long_ab", "ytes_long_ab"}};
  for (const auto& c : cases) EXPECT_EQ(CUserMarketBaseNode::ShortName(c.text.c_str()), c.shortName);
}

TEST_F(UserMarketTest, GeneratedTreeTurnsIntoBlocks) {
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateBlocks(kSeed, tree.Path("korlan"), &error)) << error;
  CUserMarketMgr* mgr = CUserMarketMgr::Instance();
  ASSERT_EQ(mgr->LoadDefault(), 1);
  EXPECT_EQ(mgr->Nodes().size(), 27u);  // the kind-3 record is skipped
  TBlockGroup::Clear(true);
  mgr->BuildBlocks();

  // Instrument nodes: a found code holds its handle, an unknown one -1.
  auto* index = dynamic_cast<CUserMarketStockNode*>(mgr->FindNode(8));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(GetStkInfo(index->GetStkptr()), FindStkInMarket("000300", kSH));
  EXPECT_EQ(mgr->FindNode(10)->Value, -1);
  EXPECT_EQ(mgr->FindNode(10)->CollectStkptrs(nullptr), 0);

  const struct {
    int16_t node;
    const char* block;  // null: the node has no block of its own
  } cases[] = {
      {1, nullptr},      // expanded branch: its children build
      {2, "上证A股"},    // type group
      {6, "上海证券"},   // whole market, named after the parent
      {7, "指数精选"},   // list over instrument nodes
      {11, nullptr},     // expanded
      {12, "期货"},      // "所有品种" takes its parent's name
      {14, "上海期货交易所"},  // the exchanges: whole markets named after their branches
      {16, "大连商品期交所"},
      {18, "郑州商品期交所"},
      {20, "中国金融期交所"},
      {25, nullptr},     // expanded: the other type groups of the exchanges' boards
      {21, "上证B股"},
      {22, "上证国债"},
      {23, "深证B股"},
      {24, "深证国债"},
  };
  for (const auto& c : cases) {
    CUserMarketBaseNode* n = mgr->FindNode(c.node);
    ASSERT_NE(n, nullptr);
    if (!c.block) {
      EXPECT_EQ(n->Value, -1) << c.node;
      continue;
    }
    const BLOCKINFO* b = TBlockGroup::GetBlock(n->Value);
    ASSERT_NE(b, nullptr) << c.node;
    EXPECT_STREQ(b->name, c.block);
    EXPECT_TRUE(b->listed);
  }
  // The type blocks the typed board, sorted-board and ranking commands look up by the feed's
  // type names: each holds the rows of its type, and there are some.
  const struct {
    int marketId;
    const char* type;
  } typed[] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"}, {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.type);
    const BLOCKINFO* b = TBlockGroup::GetBlock(TBlockGroup::FindTypeBlockId(t.marketId, t.type));
    ASSERT_NE(b, nullptr);
    ASSERT_GT(b->memberCount, 2);
    const TMarketData& m = *MarketTable[GetMarketIndex(t.marketId)];
    const int typeIndex = FindTypeIndexByName(GetMarketIndex(t.marketId), t.type);
    for (int i = 0; i < b->memberCount; ++i)
      EXPECT_EQ(m.NameTable[Val(b->members[i].code)].typeIndex, typeIndex) << m.NameTable[Val(b->members[i].code)].code;
  }
  // The list under "所有品种": group 31 (贵金属) comes first in the file, then 30 (有色).
  const BLOCKINFO* futures = TBlockGroup::GetBlock(mgr->FindNode(12)->Value);
  const TMarketData& qh = *MarketTable[kQH];
  std::vector<int> expected;
  for (int type : {0, 1})
    for (int r = 0; r < qh.InstrumentCount; ++r)
      if (qh.NameTable[r].typeIndex == type) expected.push_back(r);
  ASSERT_EQ(futures->memberCount, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Val(futures->members[i].market), kQH);
    EXPECT_EQ(Val(futures->members[i].code), expected[i]);
  }
  EXPECT_EQ(futures->kind, kBlockTreeList);
  EXPECT_EQ(futures->marketIndex, kQH);
}

// Repeated ids make a cycle: the root's children (id 1) list nodes of id 0, which is the root's
// own id. Each walk visits a node once, so the 784-byte file loads and builds at once.
TEST_F(UserMarketTest, RepeatedIdsAndCyclesAreWalkedOnce) {
  const std::string expanded(1, '\1');
  for (const bool rootExpanded : {false, true}) {
    SCOPED_TRACE(rootExpanded ? "expanded root" : "root with a list block");
    std::string bytes = kHead + NodeRecord(0, -1, "root", 0, 0, rootExpanded ? expanded : "");
    for (int i = 0; i < 3; ++i) bytes += NodeRecord(1, 0, "mid", 0, 0, expanded);
    for (int i = 0; i < 3; ++i) bytes += NodeRecord(0, 1, "loop", 0, 0, "");
    bytes += NodeRecord(2, 1, "leaf", 2, 1000, "000300");
    ASSERT_EQ(bytes.size(), 784u);
    kwin::testing::LogCapture log;
    CUserMarketMgr* mgr = LoadTree(bytes);
    ASSERT_EQ(mgr->Nodes().size(), 8u);
    TBlockGroup::Clear(true);
    mgr->BuildBlocks();
    EXPECT_TRUE(log.Contains("reached twice"));
    if (!rootExpanded) {
      EXPECT_EQ(mgr->FindNode(0)->CollectStkptrs(nullptr), 1);
      const BLOCKINFO* b = TBlockGroup::GetBlock(mgr->FindNode(0)->Value);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->memberCount, 1);
    }
    CUserMarketMgr::DestroyInstance();
  }
}

}  // namespace
