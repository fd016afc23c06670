/*
 * Checks the column tables from the settings text through to the table picked for a board: reading
 * with fallbacks, list syntax, saving and rereading, the choice by block, and the shipped
 * defaults. ColumnTables, UserPath, the ConfigureMgr singleton and the market tables are
 * process-wide, so the tests build their state on a temporary tree and reset it themselves.
 * LoadColumnTables does nothing while a set exists; a test that wants a fresh read must therefore
 * write its files, clear the caches and free the old set before loading.
 */
#include "client/board/column_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_test_records.h"
#include "client/pages/pane_data.h"
#include "platform/testing/temp_tree.h"

namespace {

// Copies the first n slots so that a failed comparison prints whole lists; asking for one slot
// more than the list holds also shows where the -1 filler starts.
std::vector<int32_t> Slots(int table, int n, bool widths = false) {
  const int32_t* s = widths ? ColumnTables->widths[table] : ColumnTables->ids[table];
  return std::vector<int32_t>(s, s + n);
}

// Gives each test an empty installation, no column set, and a pane of three columns (0, 1 and 6)
// with one fixed. The pane's numbers differ from the built-in defaults, so a result tells which of
// the two sources a table was filled from.
class ColumnTablesTest : public ::testing::Test {
 protected:
  ColumnTablesTest() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    // This relative path has to end in the tree's KorlanUser folder, where the tests put their
    // Setting.ini and where saved tables are looked up.
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    FreeColumnTables();
    pane.columnCount = 3;
    pane.fixedColumns = 1;
    pane.columns[0] = 0, pane.columns[1] = 1, pane.columns[2] = 6;
  }
  ~ColumnTablesTest() override { FreeColumnTables(); }

  std::string UserKey(int table, const char* key) {
    return ConfigureMgr::GetInstance()->ReadProfileString(
        ("TableDef" + std::to_string(table + 1)).c_str(), key, "<none>",
        ConfigureMgr::GetInstance()->GetUserFilePath(0).c_str());
  }

  kwin::testing::TempTree tree;
  MVCDATA_16 pane;
};

TEST_F(ColumnTablesTest, ReadsSettingsWithTheirFallbacks) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/Setting.ini",
                             "[TableDef1]\nCount=200\nFixedCol=1\n"
                             "Id=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\n"
                             "[TableDef2]\nCount=0\nFixedCol=4\nId=7,7,7\nColWidth=3,3,3\n"
                             "[TableDef3]\nCount=4\nId=3,,5,abc,7\nColWidth= 6,-2,+9\n"
                             "[TableDef4]\nFixedCol=2\n"
                             "[TableDef5]\nCount=-3\n"
                             "[TableDef6]\nCount=3\nColWidth=2147483647,-2147483648,256\n"));
  LoadColumnTables(pane);
  ASSERT_NE(nullptr, ColumnTables);
  // The same address after a second load shows that the set was kept, not built anew.
  ColumnTableSet* first = ColumnTables;
  LoadColumnTables(pane);  // a second board reads nothing
  EXPECT_EQ(first, ColumnTables);

  // The ids and the count of 16 expected where the settings give none; the matching widths are
  // sixteen 8s.
  const std::vector<int32_t> defaultIds = {0, 9, 1, 3, 6, 10, 11, 7, 24, 8, 4, 5, 12, 13, 21, 2};
  const std::vector<int32_t> eights(16, 8);
  // The id and width lists are prefixes: as many slots are compared as the case lists. In table 2
  // "3,,5,abc,7" gives 3, 5, 0, 7, since the empty item takes no slot and "abc" reads as 0. Table
  // 5 has a count of 3 yet all sixteen default ids, so the count does not limit how many slots are
  // filled.
  struct Case {
    int table, count, fixed;
    std::vector<int32_t> ids, widths;
  } cases[] = {
      {0, 128, 1, {0, 1, 2, 3}, {8, 8, 8}},  // capped; slots 20 on stay -1
      {1, 3, 1, {0, 1, 6, -1}, {8, 8, 8, -1}},  // the pane's columns; the section's keys unread
      {2, 4, 0, {3, 5, 0, 7, -1}, {6, -2, 9, -1}},
      {3, 16, 2, defaultIds, eights},
      {4, 3, 1, {0, 1, 6, -1}, {8, 8, 8, -1}},
      {5, 3, 0, defaultIds, {255, -255, 255, -1}},  // widths bounded, so pixels cannot overflow
      {14, 16, 0, defaultIds, eights},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.count, ColumnTables->count[c.table]) << c.table;
    EXPECT_EQ(c.fixed, ColumnTables->fixedCol[c.table]) << c.table;
    EXPECT_EQ(0, ColumnTables->ver[c.table]) << c.table;
    EXPECT_EQ(c.ids, Slots(c.table, static_cast<int>(c.ids.size()))) << c.table;
    EXPECT_EQ(c.widths, Slots(c.table, static_cast<int>(c.widths.size()), true)) << c.table;
  }
  // The list of table 0 has twenty items, so slot 19 holds the last one and slot 20 is the first
  // left at -1, although the count is 128.
  EXPECT_EQ(std::vector<int32_t>({17, 18, 19, -1}), std::vector<int32_t>(ColumnTables->ids[0] + 17, ColumnTables->ids[0] + 21));
  EXPECT_EQ(-1, ColumnTables->ids[0][127]);
  // Without a ColWidth key the default list fills slots 0 to 15, whatever the count says.
  EXPECT_EQ(-1, ColumnTables->widths[0][16]);
}

// The slots start at 99, a value in none of the lists, so a slot that was skipped can be told from
// one that was set to 0. " 12abc" gives 12 because atol passes over leading blanks and stops at
// the first letter.
TEST_F(ColumnTablesTest, ListSyntax) {
  struct Case {
    const char* text;
    int n;
    std::vector<int32_t> slots;  // starting from five 99s
  } cases[] = {
      {"3,,5", 5, {3, 5, 99, 99, 99}},
      {",,1,,", 5, {1, 99, 99, 99, 99}},
      {"x,7", 5, {0, 7, 99, 99, 99}},
      {" 12abc, -4,+3", 5, {12, -4, 3, 99, 99}},
      {"1,2,3,4,5,6", 3, {1, 2, 3, 99, 99}},
      {"", 5, {99, 99, 99, 99, 99}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> slots(5, 99);
    ParseIntList(slots.data(), c.n, c.text);
    EXPECT_EQ(c.slots, slots) << c.text;
  }
  const int32_t values[] = {0, -1, 42};
  EXPECT_EQ("0,-1,42", JoinIntList(values, 3));
  EXPECT_EQ("", JoinIntList(values, 0));
}

TEST_F(ColumnTablesTest, SaveAndReadBackRoundTrip) {
  LoadColumnTables(pane);
  ColumnTableSet& t = *ColumnTables;
  // Four columns: the lists are cut after the fourth value.
  t.count[0] = 4, t.fixedCol[0] = 2;
  const int32_t ids[] = {9, 1, 6, 31};
  std::memcpy(t.ids[0], ids, sizeof ids);
  // Slots behind the count must be -1 here: a saved list of four values reads back with -1 from
  // slot 4 on, and the comparison below covers all 128 slots.
  for (int c = 4; c < kColumnTableSlots; ++c) t.ids[0][c] = t.widths[0][c] = -1;
  t.widths[0][0] = 12;
  // Every slot in use.
  t.count[5] = 128;
  for (int c = 0; c < 128; ++c) t.ids[5][c] = c % 90, t.widths[5][c] = 5 + c % 3;
  // A hundred columns whose list passes 256 characters before the hundredth comma: all 128
  // slots are written, the unused ones included.
  t.count[7] = 100;
  // Ids run from 10 to 89, so each takes three characters with its comma and the hundredth comma
  // is character 300, beyond the 256.
  for (int c = 0; c < 100; ++c) t.ids[7][c] = 10 + c % 80, t.widths[7][c] = 10;
  // No columns.
  t.count[9] = 0;
  // A copy is needed because FreeColumnTables below destroys the set that t refers to.
  const ColumnTableSet before = t;

  SaveTableDefs();
  // ver is written as 1, while a freshly read board table has 0 in memory; the comparison after
  // the reload leaves ver out.
  EXPECT_EQ("1", UserKey(0, "ver"));
  EXPECT_EQ("4", UserKey(0, "Count"));
  EXPECT_EQ("2", UserKey(0, "FixedCol"));
  EXPECT_EQ("9,1,6,31", UserKey(0, "Id"));
  EXPECT_EQ("12,8,8,8", UserKey(0, "ColWidth"));
  EXPECT_EQ(JoinIntList(before.ids[5], 128), UserKey(5, "Id"));
  EXPECT_EQ(JoinIntList(before.ids[7], 128), UserKey(7, "Id"));
  EXPECT_EQ("<none>", UserKey(9, "Id"));  // empty, as the missing default: no user key
  EXPECT_EQ("0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2", UserKey(14, "Id"));

  // Without freeing the set the next load would return at once, and the comparison would see the
  // old memory instead of the saved file.
  FreeColumnTables();
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  LoadColumnTables(pane);
  for (int i = 0; i < kColumnTableCount; ++i) {
    if (i == 9) continue;  // a count of 0 reads the pane's columns
    EXPECT_EQ(before.count[i], ColumnTables->count[i]) << i;
    EXPECT_EQ(before.fixedCol[i], ColumnTables->fixedCol[i]) << i;
    // Compares all 128 slots, so stray values behind the count fail as well.
    EXPECT_EQ(0, std::memcmp(before.ids[i], ColumnTables->ids[i], sizeof before.ids[i])) << i;
    EXPECT_EQ(0, std::memcmp(before.widths[i], ColumnTables->widths[i], sizeof before.widths[i])) << i;
  }
  EXPECT_EQ(3, ColumnTables->count[9]);
  FreeColumnTables();
  // There is nothing to assert: the call passes by returning with ColumnTables null.
  SaveTableDefs();  // nothing without a set
}

// Sets up ten markets and one downloaded group for the rule table. The cases name a market by its
// position in this list and a type by its position in that market's braces: market 0, type 3 is
// code 110. Inserting an entry in the middle would shift the meaning of the cases after it.
class TableForBlockTest : public ::testing::Test {
 protected:
  TableForBlockTest() {
    tree.LayOutInstallation();
    using market_records::MakeInfo;
    const std::vector<MKTINFO> infos = {
        MakeInfo({1000, 0, "SH", 4, {1, 100, 201, 110, 102, 202, 204, 203, 205}}),
        MakeInfo({2300, 1, "ZJ", 4, {100, 1}}),
        MakeInfo({2100, 1, "QH", 4, {100}}),
        MakeInfo({3000, 6, "HK", 4, {1}}),
        MakeInfo({4000, 2, "FX", 4, {1}}),
        MakeInfo({5000, 3, "GI", 4, {1}}),
        MakeInfo({6000, 4, "WP", 4, {130, 1}}),
        MakeInfo({7000, 5, "XH", 4, {1}}),
        MakeInfo({8000, 7, "BK", 4, {1}}),
        MakeInfo({21004, 1, "ZJ2", 4, {1}}),
    };
    for (size_t i = 0; i < infos.size(); ++i) MarketTable[i] = new TMarketData(int(i), infos[i]);
    MarketCount = static_cast<int>(infos.size());
    // The single group has id 7, so a block of group 7 finds it and gets table 13, while group 8
    // finds none and falls to table 1.
    BlockGroupTable[0] = {};
    BlockGroupTable[0].kind = kGroupDownloaded;
    BlockGroupTable[0].downloadTypeId = 4;
    BlockGroupTable[0].groupId = 7;
    BlockGroupCount = 1;
  }
  ~TableForBlockTest() override {
    DestroyMarketTables();
    ClearMapPriority();
    BlockGroupCount = 0;
  }
  kwin::testing::TempTree tree;
};

// Several cases fix which rule wins. A user block pointing at type 110 still gets table 6, not the
// option table 14, so the block's kind goes before the type. Type 100 gives table 0 in market 1000
// but table 9 in market 2300, so there the market goes before the type. The name must match whole:
// "沪深3000" does not count as "沪深300".
TEST_F(TableForBlockTest, RuleTable) {
  struct Case {
    const char* what;
    uint8_t kind;
    int16_t market;
    uint8_t type;
    const char* name;
    int16_t group;
    int table;
  } cases[] = {
      {"user block", kBlockUser, 0, 3, "", 0, 6},
      {"system list", kBlockSystemIni, 0, 3, "", 0, 6},
      {"option type", kBlockType, 0, 3, "", 0, 14},
      {"notional bonds", kBlockType, 0, 4, "", 0, 12},
      {"bonds", kBlockType, 0, 5, "", 0, 13},
      {"bond download group", kBlockDownloaded, 0, 0, "", 7, 13},
      {"other download group", kBlockDownloaded, 0, 0, "", 8, 1},
      {"spot 204", kBlockType, 0, 6, "", 0, 7},
      {"203", kBlockType, 0, 7, "", 0, 8},
      {"205", kBlockType, 0, 8, "", 0, 8},
      {"hong kong", kBlockMarket, 3, 0, "", 0, 4},
      {"csi 300", kBlockTreeList, 0, 0, "沪深300", 0, 10},
      {"longer name", kBlockTreeList, 0, 0, "沪深3000", 0, 1},
      {"stocks", kBlockMarket, 0, 0, "上证A股", 0, 1},
      {"type 100 in a stock market", kBlockType, 0, 1, "", 0, 0},
      {"index futures 2300", kBlockType, 1, 1, "", 0, 9},
      {"index futures 21004", kBlockMarket, 9, 0, "", 0, 9},
      {"type 100 in 2300", kBlockType, 1, 0, "", 0, 9},
      {"commodity futures", kBlockMarket, 2, 0, "", 0, 0},
      {"201 in a stock market", kBlockType, 0, 2, "", 0, 2},
      {"forex", kBlockMarket, 4, 0, "", 0, 2},
      {"global index", kBlockMarket, 5, 0, "", 0, 3},
      {"foreign futures 130", kBlockType, 6, 0, "", 0, 5},
      {"foreign futures", kBlockType, 6, 1, "", 0, 11},
      {"spot market", kBlockMarket, 7, 0, "", 0, 6},
      {"other kind", kBlockMarket, 8, 0, "", 0, 6},
  };
  for (const Case& c : cases) {
    BLOCKINFO b{};
    b.kind = c.kind, b.marketIndex = c.market, b.typeIndex = c.type, b.groupId = c.group;
    // The block starts zeroed and the copy stops one byte short of the field, so the name always
    // ends in a zero.
    std::strncpy(b.name, c.name, sizeof b.name - 1);
    EXPECT_EQ(c.table, ColumnTableForBlock(&b)) << c.what;
  }
  EXPECT_EQ(6, ColumnTableForBlock(nullptr));
}

}  // namespace

// The shipped default layer gives every kind of board its own columns: a futures board the
// bid and ask, open interest, its change and the settlement, a stock board none of those.
TEST(ShippedColumnTables, EachKindOfBoardHasItsColumns) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  // Copies the real shipped file into the temporary tree, so the test reads it through the normal
  // loading path without touching the installation.
  std::ifstream in(KORLAN_INSTALL_DIR "/cfg/Setting.ini", std::ios::binary);
  std::stringstream shipped;
  shipped << in.rdbuf();
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", shipped.str()));
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
  FreeColumnTables();
  MVCDATA_16 pane{};
  LoadColumnTables(pane);
  // Takes the slots within the count, so ids left behind it do not count as columns.
  auto ids = [](int table) {
    return std::set<int32_t>(ColumnTables->ids[table], ColumnTables->ids[table] + ColumnTables->count[table]);
  };
  const std::set<int32_t> futuresOnly = {25, 26, 28, 29, 59, 30, 27};  // 买价 卖价 买量 卖量 持仓量 仓差 结算价
  for (int table : {0, 5, 7, 9, 11, 12, 14}) {
    SCOPED_TRACE(table);
    for (int32_t id : futuresOnly) EXPECT_TRUE(ids(table).count(id)) << id;
  }
  // Bid and ask ids are not tested here, just open interest, its change and settlement. Table 6,
  // which serves user blocks, is in neither list and gets just the general checks below.
  for (int table : {1, 2, 3, 4, 8, 10, 13}) {
    SCOPED_TRACE(table);
    for (int32_t id : {59, 30, 27}) EXPECT_FALSE(ids(table).count(id)) << id;
  }
  for (int table = 0; table < kColumnTableCount; ++table) {
    SCOPED_TRACE(table);
    EXPECT_GT(ColumnTables->count[table], 3);
    // At least one column must remain that is not fixed.
    EXPECT_LT(ColumnTables->fixedCol[table], ColumnTables->count[table]);
    // The name and the code always, each id one of the catalogue's.
    EXPECT_TRUE(ids(table).count(1));
    EXPECT_TRUE(ids(table).count(9));
    for (int c = 0; c < ColumnTables->count[table]; ++c) {
      EXPECT_LT(ColumnTables->ids[table][c], 90);
      EXPECT_GT(ColumnTables->widths[table][c], 0);
    }
    EXPECT_NE(ConfigureMgr::GetInstance()->GetString(0, ("TableDef" + std::to_string(table + 1)).c_str(), "Name", ""),
              "");
  }
  FreeColumnTables();
}
