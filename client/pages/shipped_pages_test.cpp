// The system pages shipped in install/cfg read as page files, are listed in their order and
// name blocks of the market set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_test_support.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

namespace {

using kwin::testing::Val;

std::string Shipped(const char* name) {
  std::ifstream in(std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path() / "../../install/cfg" / name,
                   std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(ShippedPages, BothReadAndAreListedAsSystemPages) {
  const struct {
    const char* file;
    const char* name;
  } pages[] = {{"qxpage0.ppg", "行情报价"}, {"qxpage1.ppg", "期货分类"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.file);
    PageFileTree tree;
    ASSERT_EQ(ParsePageFile(Shipped(p.file), &tree), PageFileError::kNone);
    EXPECT_STREQ(tree.name, p.name);
    ASSERT_TRUE(tree.top);
  }
  // The second: the commodity exchanges' board above the financial exchange's.
  PageFileTree split;
  ASSERT_EQ(ParsePageFile(Shipped("qxpage1.ppg"), &split), PageFileError::kNone);
  ASSERT_FALSE(split.top->leaf);
  ASSERT_TRUE(split.top->first && split.top->first->leaf && split.top->second && split.top->second->leaf);
  EXPECT_EQ(split.top->first->place, 3);
  EXPECT_EQ(split.top->second->place, 4);
  EXPECT_FLOAT_EQ(split.top->first->ratio + split.top->second->ratio, 1.0f);
  EXPECT_EQ(split.top->first->leaf->attr.viewType, 0x2001);
  EXPECT_EQ(split.top->second->leaf->attr.viewType, 0x2001);
  // The tabs are stored by block name (16 bytes each from byte 660 of a leaf's attributes), so
  // that the terminal finds the blocks again: the commodity exchanges above, the financial below.
  const std::string bytes = Shipped("qxpage1.ppg");
  constexpr size_t kBody = 76, kNode = 20, kLeaf = kNode + 1716 + 5184, kNames = 660;
  const size_t above = kBody + kNode + kNode + kNames, below = kBody + kNode + kLeaf + kNode + kNames;
  ASSERT_GT(bytes.size(), below + 64);
  EXPECT_STREQ(bytes.c_str() + above, "上海期货交易所");
  EXPECT_STREQ(bytes.c_str() + above + 16, "大连商品期交所");
  EXPECT_STREQ(bytes.c_str() + above + 32, "郑州商品期交所");
  EXPECT_STREQ(bytes.c_str() + above + 48, "");
  EXPECT_STREQ(bytes.c_str() + below, "中国金融期交所");
  EXPECT_STREQ(bytes.c_str() + below + 16, "");

  char saved[sizeof UserPath];
  std::memcpy(saved, UserPath, sizeof UserPath);
  {
    kwin::testing::TempTree installation;
    installation.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    for (const auto& p : pages) ASSERT_TRUE(installation.WriteFile(std::string("korlan/cfg/") + p.file, Shipped(p.file)));
    LoadPageIndex();
    ASSERT_EQ(PageCount, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_STREQ(PageList[i].name, pages[i].name);
      EXPECT_EQ(std::string(PageList[i].path), SystemPagePath(i));
    }
    PageCount = 0;
  }
  std::memcpy(UserPath, saved, sizeof UserPath);
}

// The generated market set loaded, with the block store the login makes from it.
class UserMarketTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
  }
  void TearDown() override {
    TBlockGroup::Clear(true);
    GeneratedSetTest::TearDown();
  }
};

// The shipped system pages store their boards' tabs by block name: each name is a block of the
// market set, so no board falls back to the first block, and each is a futures exchange's whole
// market, so the board shows futures.
TEST_F(UserMarketTest, ShippedPagesNameBlocksOfTheMarketSet) {
  // The block store as the login makes it.
  TBlockGroup store;
  const struct {
    const char* file;
    std::vector<std::vector<std::string>> boards;  // each leaf's tabs, in tree order
  } pages[] = {
      {"qxpage0.ppg", {{"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"}}},
      {"qxpage1.ppg", {{"上海期货交易所", "大连商品期交所", "郑州商品期交所"}, {"中国金融期交所"}}},
  };
  const std::filesystem::path shipped =
      std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path() / "../../install/cfg";
  for (const auto& p : pages) {
    SCOPED_TRACE(p.file);
    std::ifstream in(shipped / p.file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    PageFileTree page;
    ASSERT_EQ(ParsePageFile(all.str(), &page), PageFileError::kNone);
    std::vector<const PageLeaf*> leaves;
    std::function<void(const PageTreeNode*)> walk = [&](const PageTreeNode* n) {
      if (!n) return;
      if (n->leaf) leaves.push_back(n->leaf.get());
      walk(n->first.get());
      walk(n->second.get());
    };
    walk(page.top.get());
    ASSERT_EQ(leaves.size(), p.boards.size());
    for (size_t l = 0; l < leaves.size(); ++l) {
      const VIEW_ATTR_15& a = leaves[l]->attr;
      ASSERT_EQ(a.tabCount, static_cast<int>(p.boards[l].size()));
      // The board opens on its first tab: the current block id is kept as stored.
      EXPECT_EQ(a.blockId, static_cast<uint32_t>(a.tabs[0])) << a.tabs[0] << " " << a.tabs[1];
      EXPECT_EQ(leaves[l]->data.blockId, static_cast<uint32_t>(a.tabs[0]));
      // Its instrument is a member of that block, or the board would show the instrument's block.
      const BLOCKINFO* first = TBlockGroup::GetBlock(a.tabs[0]);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(a.stk.market, first->marketIndex);
      bool member = false;
      for (int m = 0; m < first->memberCount; ++m)
        member |= Val(first->members[m].market) == a.stk.market && Val(first->members[m].code) == a.stk.code;
      EXPECT_TRUE(member) << first->name;
      for (int t = 0; t < a.tabCount; ++t) {
        const BLOCKINFO* b = TBlockGroup::GetBlock(a.tabs[t]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->name, p.boards[l][t]);
        EXPECT_EQ(b->kind, kBlockMarket);
        ASSERT_GE(b->marketIndex, 0);
        EXPECT_NE(MarketTable[b->marketIndex]->Info.marketKind, 0) << b->name;  // not a stock market
        EXPECT_GT(b->memberCount, 0u) << b->name;
      }
    }
  }
}

}  // namespace
