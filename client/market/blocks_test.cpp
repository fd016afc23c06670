#include "client/market/blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/guarded_heap.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"
#include "tools/market_gen/gen_blocks.h"

using kwin::testing::Val;

namespace {

using market_testing::kDQ;
using market_testing::kQH;
using market_testing::kSH;
using market_testing::kSZ;
using market_testing::kWP;
using market_testing::kZJ;
using market_testing::kZS;

// A generated market set with its block files and an old-layout user blocks file, loaded, and
// the block store built over it.
class BlocksTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateBlocks(kSeed, tree.Path("korlan"), &error)) << error;
    ASSERT_TRUE(korlan::tools::GenerateUserBlocks(kSeed, tree.Path("korlan"), tree.Path("KorlanUser"), &error))
        << error;
    ASSERT_EQ(Load(), 0);
  }
  void TearDown() override {
    store.reset();
    GeneratedSetTest::TearDown();
  }
  void Build() { store = std::make_unique<TBlockGroup>(); }

  // "SH:600000" for each member.
  static std::vector<std::string> Members(const BLOCKINFO* b) {
    std::vector<std::string> out;
    for (int i = 0; b && i < b->memberCount; ++i) {
      const BLOCKITEM& m = b->members[i];
      const STKINFO* s = GetStkInfo(STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
      out.push_back(std::string(MarketTable[m.market]->Info.shortName) + ":" + (s ? s->code : "?"));
      EXPECT_EQ(Val(m.order), i);
      EXPECT_TRUE(s && s->typeIndex == m.type);
    }
    return out;
  }
  // The first n rows of the market (of one type entry when type >= 0), as Members writes them.
  static std::vector<std::string> Rows(int market, int type, size_t n = 100000) {
    std::vector<std::string> out;
    const TMarketData& m = *MarketTable[market];
    for (int r = 0; r < m.InstrumentCount && out.size() < n; ++r)
      if (type < 0 || m.NameTable[r].typeIndex == type)
        out.push_back(std::string(m.Info.shortName) + ":" + m.NameTable[r].code);
    return out;
  }
  static std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static std::string Row(int market, int type, int n) { return Rows(market, type)[n]; }
  static STKPTR Stk(const std::string& member) {
    size_t colon = member.find(':');
    int market = -1;
    for (int i = 0; i < MarketCount; ++i)
      if (member.substr(0, colon) == MarketTable[i]->Info.shortName) market = i;
    STKPTR p;
    p.FromRecord(FindStkInMarket(member.substr(colon + 1).c_str(), market));
    return p;
  }
  std::string UserFile() const { return tree.Path("KorlanUser/blocks.ini"); }
  // Files of the user folder beside blocks.ini whose names start with it.
  int ScratchFiles() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tree.Path("KorlanUser"))) {
      const std::string name = e.path().filename().string();
      if (name != "blocks.ini" && name.rfind("blocks.ini", 0) == 0) ++n;
    }
    return n;
  }
  std::string Ini(const char* section, const char* key) const {
    char buf[128] = {};
    GetPrivateProfileStringA(section, key, "", buf, sizeof buf, "..\\..\\KorlanUser\\blocks.ini");
    return buf;
  }
  static float IndexWeight(int market, const std::string& member) {
    float w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&MarketTable[market]->Finance[Stk(member).code]) + 32, 4);
    return w;
  }

  std::unique_ptr<TBlockGroup> store;
};

TEST_F(BlocksTest, LoadsEverySourceInOrder) {
  Build();
  struct Expected {
    uint32_t kind;
    const char* group;
    std::vector<std::pair<const char*, std::vector<std::string>>> blocks;
  };
  const std::vector<Expected> expected = {
      {kGroupTreeBlocks, "系统板块",
       {{"上证A股", Rows(kSH, 1)}, {"深证A股", Rows(kSZ, 1)}, {"深证指数", Rows(kSZ, 0)},
        {"上海证券", Rows(kSH, -1)}, {"上海期货交易所", Rows(kQH, -1)}, {"大连商品期交所", Rows(kDQ, -1)},
        {"郑州商品期交所", Rows(kZS, -1)}, {"中国金融期交所", Rows(kZJ, -1)}, {"上证B股", Rows(kSH, 3)},
        {"上证国债", Rows(kSH, 2)}, {"深证B股", Rows(kSZ, 3)}, {"深证国债", Rows(kSZ, 4)}}},
      // Children follow the file order, not their ids; the unknown index adds nothing.
      {kGroupTreeLists, "系统板块",
       {{"指数精选", {"SH:000300", "SZ:399001"}}, {"期货", Cat(Rows(kQH, 0), Rows(kQH, 1))}}},
      {kGroupDownloaded, "行业板块",
       {{"^行业板块", {}}, {"金融", Rows(kSH, 1, 6)}, {"科技", Rows(kSZ, 1, 5)}, {"消费", {}}}},
      {kGroupDownloaded, "指数板块",
       {{"^指数板块", {}}, {"沪深300", Cat(Rows(kSH, 1, 4), Rows(kSZ, 1, 4))}, {"上证50", Rows(kSH, 1, 3)}}},
      // I4 after a missing I3 is not read; an unknown market is skipped and reading goes on.
      {kGroupSystemIni, "系统板块",
       {{"精选", {Row(kSH, 1, 0), Row(kSZ, 1, 0)}}, {"期货", {Row(kQH, -1, 0), Row(kZJ, -1, 0)}}}},
      // Old layout: by short name, by market index, an unknown line skipped.
      {kGroupUser, "用户板块",
       {{"我的板块", {Row(kSH, 1, 2), Row(kSZ, 1, 1), Row(kQH, -1, 1)}}, {"空板块", {}}}},
  };
  ASSERT_EQ(BlockGroupCount, static_cast<int>(expected.size()));
  for (size_t g = 0; g < expected.size(); ++g) {
    const BLOCKGROUP& group = BlockGroupTable[g];
    SCOPED_TRACE(expected[g].group);
    EXPECT_EQ(group.kind, expected[g].kind);
    EXPECT_STREQ(group.name, expected[g].group);
    EXPECT_EQ(group.groupId, static_cast<int>(g));
    ASSERT_EQ(group.blockCount, expected[g].blocks.size());
    for (size_t i = 0; i < expected[g].blocks.size(); ++i) {
      const BLOCKINFO* b = TBlockGroup::GetBlock(group.blockIds[i]);
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(b->name, expected[g].blocks[i].first);
      EXPECT_EQ(b->groupId, static_cast<int>(g));
      EXPECT_EQ(b->indexInGroup, static_cast<int>(i));
      EXPECT_EQ(Members(b), expected[g].blocks[i].second) << b->name;
    }
  }
  EXPECT_EQ(BlockGroupTable[3].downloadTypeId, 2);
  EXPECT_EQ(TBlockGroup::GetBlock(BlockGroupTable[3].blockIds[0])->kind, kBlockSystemIni);
}

TEST_F(BlocksTest, IndexWeightsGoToTheFinanceRecords) {
  std::vector<RECENTTRADES> trades(MarketTable[kSH]->RecentTrades,
                                   MarketTable[kSH]->RecentTrades + MarketTable[kSH]->InstrumentCount);
  Build();
  const auto sh = Rows(kSH, 1, 6), sz = Rows(kSZ, 1, 4);
  const struct {
    int market;
    std::string member;
    float weight;
  } cases[] = {{kSH, sh[0], 0.005f}, {kSH, sh[3], 0.02f}, {kSZ, sz[0], 0.025f},
               {kSZ, sz[2], 0.035f}, {kSZ, sz[3], 0.0f}};  // the last has no key: weight 0
  for (const auto& c : cases) EXPECT_FLOAT_EQ(IndexWeight(c.market, c.member), c.weight) << c.member;
  // Not a member of the index block: its record is left alone.
  EXPECT_EQ(IndexWeight(kSH, sh[5]), 0.0f);
  EXPECT_EQ(std::memcmp(trades.data(), MarketTable[kSH]->RecentTrades, trades.size() * sizeof(RECENTTRADES)), 0);
}

TEST_F(BlocksTest, DownloadedMembersStopAtTheBuffer) {
  // A member count and records beyond the buffer: the block keeps 32768 members.
  std::string dat(7, '\0');
  dat[1] = 'x';
  dat[5] = '\xFF', dat[6] = '\xFF';
  std::string member(23, '\0');
  member[0] = static_cast<char>(1000 & 0xFF), member[1] = static_cast<char>(1000 >> 8);
  std::string code = Row(kSH, 1, 0).substr(3);
  std::memcpy(&member[2], code.data(), code.size());
  for (int i = 0; i < 40000; ++i) dat += member;
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Block/202.dat", dat));
  Build();
  const BLOCKINFO* b = TBlockGroup::FindBlockByName("上证50");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->memberCount, kMaxBlockMembers);
  EXPECT_EQ(HeapSizeGuarded(b->members), kMaxBlockMembers * sizeof(BLOCKITEM));
}

TEST_F(BlocksTest, Lookups) {
  Build();
  auto id = [](const char* name) { return TBlockGroup::FindBlockByName(name)->blockId; };
  EXPECT_EQ(TBlockGroup::FindTypeBlockId(1000, "shse2"), id("上证A股"));
  EXPECT_EQ(TBlockGroup::FindTypeBlockByName(1001, "SZSE1"), TBlockGroup::GetBlock(id("深证指数")));
  EXPECT_EQ(TBlockGroup::FindTypeBlock(kSZ, 1), TBlockGroup::GetBlock(id("深证A股")));
  EXPECT_EQ(TBlockGroup::FindTypeBlockId(1001, "SZSE4"), -1);
  EXPECT_EQ(TBlockGroup::FindTypeBlockId(4242, "SHSE2"), -1);
  EXPECT_STREQ(TBlockGroup::FindGroupOfType(2)->name, "指数板块");
  EXPECT_EQ(TBlockGroup::FindGroupOfType(3), nullptr);
  EXPECT_EQ(TBlockGroup::GetUserGroup(), &BlockGroupTable[5]);
  EXPECT_EQ(TBlockGroup::GetBlock(-1), nullptr);
  EXPECT_EQ(TBlockGroup::GetBlock(BlockSlotCount), nullptr);
  EXPECT_EQ(TBlockGroup::FindBlockByName(""), nullptr);
  EXPECT_EQ(TBlockGroup::FindBlockByName(nullptr), nullptr);

  // Names compare exactly: the first of two blocks named alike, and case counts.
  EXPECT_EQ(TBlockGroup::FindBlockByName("期货")->kind, kBlockTreeList);
  BLOCKINFO* fresh = TBlockGroup::NewBlock();
  ASSERT_NE(fresh, nullptr);
  std::strcpy(fresh->name, "Tech");
  EXPECT_EQ(TBlockGroup::FindBlockByName("Tech"), fresh);
  EXPECT_EQ(TBlockGroup::FindBlockByName("tech"), nullptr);

  const struct {
    std::string member;
    const char* block;
  } owners[] = {
      {"SH:000300", "指数精选"},       // a tree list before the whole market
      {Row(kQH, 1, 0), "期货"},         // a tree list; the system file's "期货" comes later
      {Row(kSH, 1, 2), "上海证券"},     // whole market before the user block
      {Row(kSZ, 1, 0), "深证A股"},      // no whole market: the type block, first of the rest
      {Row(kSZ, 2, 0), "上证A股"},      // in no block: the first listed block
      {Row(kWP, -1, 0), "上证A股"},
  };
  for (const auto& o : owners)
    EXPECT_STREQ(TBlockGroup::GetBlock(TBlockGroup::FindBlockOfStk(Stk(o.member)))->name, o.block) << o.member;
}

TEST_F(BlocksTest, NewBlockReusesAFreedSlot) {
  Build();
  BLOCKINFO& seventh = BlockTable[7];
  BLOCKITEM* buffer = seventh.members;
  seventh.inUse = 0;
  const int slots = BlockSlotCount;
  BLOCKINFO* b = TBlockGroup::NewBlock();
  ASSERT_EQ(b, &seventh);
  EXPECT_EQ(b->blockId, 7);
  EXPECT_STREQ(b->name, "板块07");
  EXPECT_EQ(b->kind, kBlockUser);
  EXPECT_EQ(b->memberCount, 0);
  EXPECT_EQ(b->members, buffer);
  EXPECT_EQ(BlockSlotCount, slots);
  // No free slot left: a new one at the end.
  EXPECT_EQ(TBlockGroup::NewBlock()->blockId, slots);
}

TEST_F(BlocksTest, OldUserFileIsRewrittenInTheCurrentLayout) {
  Build();
  EXPECT_EQ(Ini("FileInfo", "Version"), "1");
  const std::vector<std::string> expected = {Row(kSH, 1, 2), Row(kSZ, 1, 1), Row(kQH, -1, 1)};
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string want = expected[i];
    want[want.find(':')] = ' ';
    EXPECT_EQ(Ini("我的板块", ("I" + std::to_string(i + 1)).c_str()), want);
  }
  EXPECT_EQ(Ini("我的板块", "I4"), "");
  char sections[256] = {};
  GetPrivateProfileSectionNamesA(sections, sizeof sections, "..\\..\\KorlanUser\\blocks.ini");
  std::vector<std::string> names;
  for (const char* s = sections; *s; s += std::strlen(s) + 1) names.push_back(s);
  EXPECT_EQ(names, (std::vector<std::string>{"FileInfo", "我的板块", "空板块"}));
  // Read again, the current layout gives the same blocks.
  TBlockGroup::Reload();
  EXPECT_EQ(Members(TBlockGroup::FindBlockByName("我的板块")), expected);
  EXPECT_NE(TBlockGroup::FindBlockByName("空板块"), nullptr);
}

TEST_F(BlocksTest, UserBlocksSaveAndReload) {
  Build();
  BLOCKGROUP* user = TBlockGroup::GetUserGroup();
  BLOCKINFO* b = TBlockGroup::NewBlock();
  ASSERT_NE(b, nullptr);
  b->groupId = user->groupId;
  std::strcpy(b->name, "新建");
  user->blockIds[user->blockCount++] = b->blockId;
  const std::vector<std::string> members = {Row(kZJ, -1, 1), Row(kSZ, 0, 0), Row(kSH, 2, 0)};
  for (const auto& m : members) AppendBlockMember(b, GetStkInfo(Stk(m)));
  // The second member's instrument is gone: it is dropped and the keys stay without gaps.
  b->members[1].code = MarketTable[kSZ]->InstrumentCount;
  ASSERT_EQ(TBlockGroup::SaveUserBlocks(), 1);
  EXPECT_EQ(ScratchFiles(), 0);
  EXPECT_NE(Ini("新建", "I2"), "");
  EXPECT_EQ(Ini("新建", "I3"), "");

  TBlockGroup::Reload();
  EXPECT_EQ(Members(TBlockGroup::FindBlockByName("新建")), (std::vector<std::string>{members[0], members[2]}));
  EXPECT_EQ(Members(TBlockGroup::FindBlockByName("我的板块")).size(), 3u);
  EXPECT_EQ(TBlockGroup::FindBlockByName("新建")->kind, kBlockUser);
}

TEST_F(BlocksTest, UserBlocksSurviveAFailedSave) {
  Build();
  const std::string before = tree.ReadFile("KorlanUser/blocks.ini");
  ASSERT_FALSE(before.empty());
  BLOCKINFO* mine = TBlockGroup::FindBlockByName("我的板块");
  AppendBlockMember(mine, GetStkInfo(Stk(Row(kSH, 1, 5))));
  const struct {
    const char* what;
    kwin::testing::FileFaults faults;
  } cases[] = {{"write fails", {1, -1, 0}}, {"disk full", {0, 20, 0}}, {"rename fails", {0, -1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      kwin::testing::FileFaultScope scope(c.faults);
      EXPECT_EQ(TBlockGroup::SaveUserBlocks(), 0);
    }
    EXPECT_EQ(tree.ReadFile("KorlanUser/blocks.ini"), before);
    EXPECT_EQ(ScratchFiles(), 0);
  }
  ASSERT_EQ(TBlockGroup::SaveUserBlocks(), 1);
  TBlockGroup::Reload();
  EXPECT_EQ(TBlockGroup::FindBlockByName("我的板块")->memberCount, 4);
}

// Another terminal sharing the user folder may be writing its own scratch file beside the
// blocks file: a save neither uses nor removes it.
TEST_F(BlocksTest, SaveLeavesAnotherWritersScratchFileAlone) {
  Build();
  ASSERT_TRUE(tree.WriteFile("KorlanUser/blocks.ini.tmp", "another terminal's save"));
  ASSERT_EQ(TBlockGroup::SaveUserBlocks(), 1);
  EXPECT_EQ(tree.ReadFile("KorlanUser/blocks.ini.tmp"), "another terminal's save");
  EXPECT_EQ(ScratchFiles(), 1);
  TBlockGroup::Reload();
  EXPECT_NE(TBlockGroup::FindBlockByName("我的板块"), nullptr);
}

// A block without a name, or named as the file's own section, is saved under its default name,
// and the blocks after it come back on reload.
TEST_F(BlocksTest, BlocksNamedNothingOrFileInfoAreRenamedWhenSaved) {
  Build();
  BLOCKGROUP* user = TBlockGroup::GetUserGroup();
  std::vector<int> ids;
  for (const char* name : {"", "fileinfo", " ", "后来"}) {
    BLOCKINFO* b = TBlockGroup::NewBlock();
    ASSERT_NE(b, nullptr);
    b->groupId = user->groupId;
    std::snprintf(b->name, sizeof b->name, "%s", name);
    AppendBlockMember(b, GetStkInfo(Stk(Row(kSH, 0, static_cast<int>(ids.size())))));
    user->blockIds[user->blockCount++] = b->blockId;
    ids.push_back(b->blockId);
  }
  ASSERT_EQ(TBlockGroup::SaveUserBlocks(), 1);
  TBlockGroup::Reload();
  for (size_t i = 0; i < ids.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "板块%02d", ids[i]);
    const BLOCKINFO* b = TBlockGroup::FindBlockByName(i == 3 ? "后来" : name);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(Members(b), std::vector<std::string>{Row(kSH, 0, static_cast<int>(i))}) << i;
  }
  EXPECT_EQ(Members(TBlockGroup::FindBlockByName("我的板块")).size(), 3u);
}

}  // namespace
