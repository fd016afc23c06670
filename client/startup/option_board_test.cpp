// The T-board's pure parts: the strike rows built from a series and the shared
// column table read from and written to [OpCTableDef], also through the main window's close hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/board/board_sort.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/startup/production_hooks.h"
#include "client/options/option_board.h"
#include "client/options/option_columns.h"
#include "platform/testing/temp_tree.h"

namespace {

// "strike/dup:C<code>#seq P<code>#seq" per row, "-" for an empty side.
std::string Rows(const std::map<StrikeKey, TStlStk>& rows) {
  std::string out;
  for (const auto& [k, r] : rows) {
    out += std::to_string(k.strike) + "/" + std::to_string(k.dup) + ":";
    out += r.hasCall ? "C" + std::to_string(r.call.code) + "#" + std::to_string(r.call.seq) : "-";
    out += " ";
    out += r.hasPut ? "P" + std::to_string(r.put.code) + "#" + std::to_string(r.put.seq) : "-";
    out += ";";
  }
  return out;
}

ChainOption Opt(uint16_t code, int callPut, int strike) { return {STKPTR(0, 0, code), callPut, strike}; }

TEST(OptionChainTest, StrikeRowsOfASeries) {
  struct Case {
    const char* what;
    std::vector<ChainOption> series;
    const char* rows;
  } cases[] = {
      {"pairs by strike, ascending", {Opt(1, -1, 300), Opt(2, 1, 300), Opt(3, -1, 200), Opt(4, 1, 200)},
       "200/0:C3#2 P4#3;300/0:C1#0 P2#1;"},
      {"a strike with only a put", {Opt(1, -1, 300), Opt(2, 1, 300), Opt(5, 1, 400)}, "300/0:C1#0 P2#1;400/0:- P5#2;"},
      {"an adjusted pair at the same strike shows as its own row",
       {Opt(1, -1, 300), Opt(2, 1, 300), Opt(7, -1, 300), Opt(8, 1, 300)}, "300/0:C1#0 P2#1;300/1:C7#2 P8#3;"},
      {"an option of unknown side is skipped", {Opt(1, 0, 300), Opt(2, 1, 300)}, "300/0:- P2#0;"},
      {"an empty series", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(BuildStrikeRows(c.series)), c.rows) << c.what;
}

class OptionColumnTableTest : public ::testing::Test {
 protected:
  OptionColumnTableTest() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    FreeOptionColumnTables();
  }
  ~OptionColumnTableTest() override { FreeOptionColumnTables(); }

  OptionColumnState Read(const char* section) {
    if (section) { EXPECT_TRUE(tree.WriteFile("KorlanUser/Setting.ini", section)); }
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    FreeOptionColumnTables();
    OptionColumnState s;
    CopyTableToState(*EnsureOptionColumnTables(), s);
    return s;
  }
  std::string UserKey(const char* key) {
    return ConfigureMgr::GetInstance()->ReadProfileString("OpCTableDef", key, "<none>",
                                                          ConfigureMgr::GetInstance()->GetUserFilePath(0).c_str());
  }
  static std::string Ids(const OptionColumnState& s) { return JoinIntList(s.ColumnIds, s.ColumnCount); }
  static std::string Widths(const OptionColumnState& s) { return JoinIntList(s.ColumnWidths, s.ColumnCount); }

  kwin::testing::TempTree tree;
};

TEST_F(OptionColumnTableTest, ReadsTheSectionWithItsDefaultsAndLimits) {
  const OptionColumnState d = Read(nullptr);
  EXPECT_EQ(d.ColumnCount, 11);
  EXPECT_EQ(Ids(d), "6,10,11,7,59,30,24,25,28,26,29");
  EXPECT_EQ(Widths(d), "8,8,8,8,8,6,6,6,6,7,8");
  EXPECT_EQ(d.FixedColumns, 0);
  EXPECT_EQ(d.SortSide, 2);
  EXPECT_EQ(d.SortDescending, 0);

  EXPECT_EQ(Read("[OpCTableDef]\nCount=200\n").ColumnCount, 128);

  // Bytes 6, 1, 2, 0: column 6, descending, the strike side.
  const OptionColumnState v = Read("[OpCTableDef]\nver=131334\n");
  EXPECT_EQ(v.SortColumn, 6);
  EXPECT_EQ(v.SortDescending, 1);
  EXPECT_EQ(v.SortSide, 2);
  EXPECT_EQ(v.LeftColumn, 0);

  struct Case {
    const char* section;
    int sortSide, leftColumn, fixed;
  } cases[] = {
      // Sorted by 最新 on the put side, scrolled to column 3.
      {"[OpCTableDef]\nver=50397190\n", 1, 3, 0},
      // A column that is not shown falls back to the strike.
      {"[OpCTableDef]\nver=65587\n", 2, 0, 0},
      // A side beyond the three, and a first column beyond the table.
      {"[OpCTableDef]\nver=4194310\n", 2, 0, 0},
      {"[OpCTableDef]\nver=1577058310\n", 0, 0, 0},
      // Fixed columns leave one to scroll; the first scrolled one is never fixed.
      {"[OpCTableDef]\nCount=3\nFixedCol=9\nver=65542\n", 1, 2, 2},
      {"[OpCTableDef]\nFixedCol=-4\n", 2, 0, 0},
  };
  for (const Case& c : cases) {
    const OptionColumnState s = Read(c.section);
    EXPECT_EQ(s.SortSide, c.sortSide) << c.section;
    EXPECT_EQ(s.LeftColumn, c.leftColumn) << c.section;
    EXPECT_EQ(s.FixedColumns, c.fixed) << c.section;
  }

  // Short lists leave zeros; no columns leave no ids.
  EXPECT_EQ(Ids(Read("[OpCTableDef]\nCount=4\nId=6,,7\nColWidth=5\n")), "6,0,7,0");
  const OptionColumnState none = Read("[OpCTableDef]\nCount=0\nId=6,7\n");
  EXPECT_EQ(none.ColumnCount, 0);
  EXPECT_EQ(OptionColumnTables->ids[0][0], 0);
}

TEST_F(OptionColumnTableTest, ResizingAndMovingLandInTheSavedTable) {
  OptionColumnState s = Read(nullptr);
  // A 6-character column dragged from its natural 50 pixels to 80 becomes 10 characters.
  EXPECT_EQ(ResizedColumnChars(6, 80, 50), 10);
  EXPECT_EQ(ResizedColumnChars(6, 25, 50), 3);
  uint8_t bytes[kOptionMaxColumns] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  MoveOptionColumn(s, bytes, 4, 1);
  EXPECT_EQ(Ids(s), "6,59,10,11,7,30,24,25,28,26,29");
  EXPECT_EQ(Widths(s), "8,8,8,8,8,6,6,6,6,7,8");
  EXPECT_EQ(bytes[1], 4);
  EXPECT_EQ(bytes[2], 1);
  s.SortColumn = 59;
  s.SortSide = 0;
  s.SortDescending = 1;
  s.ColumnWidths[9] = 10;
  CopyStateToTable(s, *OptionColumnTables);

  // The main window's close writes the table through its production wiring.
  ProductionHooks().saveOptionColumnDefs();
  EXPECT_EQ(UserKey("Id"), "6,59,10,11,7,30,24,25,28,26,29");
  EXPECT_EQ(UserKey("ColWidth"), "8,8,8,8,8,6,6,6,6,10,8");
  EXPECT_EQ(UserKey("Ver"), std::to_string(59 | 0x100 | 0 << 16));
  EXPECT_EQ(UserKey("Count"), "11");

  // The next run reads back what was written.
  const OptionColumnState back = Read(nullptr);
  EXPECT_EQ(Ids(back), "6,59,10,11,7,30,24,25,28,26,29");
  EXPECT_EQ(back.SortColumn, 59);
  EXPECT_EQ(back.SortSide, 0);
  EXPECT_EQ(back.SortDescending, 1);
}

TEST_F(OptionColumnTableTest, NoBoardWritesNothing) {
  FreeOptionColumnTables();
  ProductionHooks().saveOptionColumnDefs();
  EXPECT_EQ(UserKey("Id"), "<none>");
  EXPECT_EQ(UserKey("Ver"), "<none>");
}

}  // namespace

namespace {

// The strikes of the keys after a value sort, e.g. "30 20 10".
std::string SortedStrikes(std::vector<double> values, bool descending) {
  std::vector<StrikeKey> keys;
  for (size_t i = 0; i < values.size(); ++i) keys.push_back({static_cast<int>(i + 1) * 10, 0});
  TReportTStl::SortRowKeys(keys.data(), values.data(), static_cast<int>(keys.size()), descending);
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) out += (i ? " " : "") + std::to_string(keys[i].strike);
  return out;
}

}  // namespace

TEST(OptionValueSortTest, OrdersKeysWithTheirValuesAndPutsPlaceholdersLast) {
  const double down = MissingSortValue(true), up = MissingSortValue(false);
  const struct {
    std::vector<double> values;
    bool descending;
    const char* strikes;
  } cases[] = {
      {{3, 1, 2}, true, "10 30 20"},
      {{3, 1, 2}, false, "20 30 10"},
      // Rows without a value end last in both directions.
      {{down, 5, 7, down, 6}, true, "30 50 20 40 10"},
      {{up, 5, 7, up, 6}, false, "20 50 30 40 10"},
      // Equal values never swap each other: all placeholders keep the key order.
      {{up, up, up, up}, false, "10 20 30 40"},
      {{4, 4, 9, 4}, true, "30 20 10 40"},
      {{}, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SortedStrikes(c.values, c.descending), c.strikes);

  // The values travel with their keys.
  std::vector<StrikeKey> keys{{1, 0}, {2, 0}, {3, 0}};
  std::vector<double> values{2, 3, 1};
  TReportTStl::SortRowKeys(keys.data(), values.data(), 3, true);
  EXPECT_EQ(keys[0].strike, 2);
  EXPECT_EQ(values, (std::vector<double>{3, 2, 1}));
}
