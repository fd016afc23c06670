/*
 * Checks the market set and its per-market tables by laying binary files in a temporary
 * installation tree, loading them and looking at the rows, handles, prices and paths that result.
 * A fixture test normally writes the configuration first, then the table files, then loads. The
 * market count, table pointers and priority list are globals, so the fixture clears them after
 * each test. Handles read those same globals when they are built, so a test that needs a valid
 * handle must load before making one. The time and path-component tests need no tables and run
 * without the fixture.
 */
#include "client/market/market_data.h"

#include <gtest/gtest.h>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/log.h"

using kwin::testing::Val;
using namespace market_records;
using kwin::testing::LogCapture;
using kwin::testing::TempTree;

namespace {

class MarketFixture : public ::testing::Test {
 protected:
  MarketFixture() {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
  }
  // Destroying the tables writes their real-time files, so it has to happen in this body, while
  // the tree member still exists; members are destroyed after the body ends.
  ~MarketFixture() override {
    DestroyMarketTables();
    ClearMapPriority();
  }

  // The count in the file's head is taken from the same vector as the records, so the two agree. A
  // failed ASSERT in this helper leaves only the helper; the calling test carries on.
  void WriteMarkets(const std::vector<MarketSpec>& specs) {
    std::vector<MKTINFO> infos;
    for (const auto& s : specs) infos.push_back(MakeInfo(s));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg",
                               MarketInfoFile(infos, static_cast<uint16_t>(infos.size()))));
  }
  void WriteTable(const char* shortName, const char* file, const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile(std::string("korlan/data/") + shortName + "/" + file, bytes));
  }
  // What the market-set loader does offline: configuration, tables, local name tables.
  void Load() {
    ASSERT_EQ(LoadMarketInfo(), 1);
    // Building and loading the tables fills the priority list, so it is emptied between reading
    // the configuration and creating the first table.
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      // The global array holds the only pointer to the table; DestroyMarketTables frees it.
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      // A market without a name-table file still returns 1 here and simply stays at zero
      // instruments, which several tests use to get an empty market.
      ASSERT_EQ(MarketTable[i]->LoadNameTable(1, 1), 1);
    }
  }

  TempTree tree;
};

// Two stock markets, a futures market, a kind-1 futures market with exchange codes.
const std::vector<MarketSpec> kMarkets = {
    {1000, 0, "SH", 100, {10, 20}},
    {1001, 0, "SZ", 100, {10}},
    {2200, 1, "SHFE", 100, {100}},
    {2300, 2, "CFFEX", 100, {120}},
};

TEST_F(MarketFixture, HandleKindIsAlwaysDerivedFromTheTables) {
  WriteMarkets(kMarkets);
  WriteTable("SH", "nametbl.qx",
             Bytes(std::vector<STKINFO>{MakeStk("600000", "A", 0), MakeStk("600001", "B", 1)}));
  Load();

  struct Case {
    const char* what;
    STKPTR p;
    uint8_t kind;
  };
  // The constructor takes market, kind and row, and the kind passed in is ignored: a handle that
  // names an existing row gets that row's type entry, any other gets 255. In the integer form the
  // market is the low byte, the kind the next and the row the upper 16 bits, so 0x00010300 is
  // market 0, row 1, with a kind of 3 that is thrown away.
  const Case cases[] = {
      {"market index equal to the count", STKPTR(4, 1, 0), 255},
      {"code index equal to the instrument count", STKPTR(0, 0, 2), 255},
      {"last row takes its record's type entry", STKPTR(0, 0, 1), 1},
      {"kind byte of the int is ignored", STKPTR::FromInt(0x00010300), 1},
      {"kind byte of the int is ignored, bad row", STKPTR::FromInt(0x00090300), 255},
      {"empty market", STKPTR(1, 0, 0), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.kind, c.kind) << c.what;

  // Copies derive again: after the row's type entry changes, a copy carries the new kind.
  STKPTR p(0, 0, 0);
  // The row is changed behind p, which was built earlier and keeps kind 0. Only constructing or
  // assigning from it looks at the table again.
  MarketTable[0]->NameTable[0].typeIndex = 1;
  STKPTR copy(p);
  STKPTR assigned;
  assigned = p;
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(copy.kind, 1);
  EXPECT_EQ(assigned.kind, 1);
  EXPECT_EQ(STKPTR(0, 0, 1).AsInt(), 0x00010100);

  STKPTR held(0, 0, 1);
  // A null record leaves the handle as it was.
  held.FromRecord(nullptr);
  EXPECT_EQ(held.AsInt(), 0x00010100);
  STKINFO rec = MakeStk("X", "X", 7);
  rec.market = 3;
  rec.codeIndex = 99;
  // Market 3 has no instruments here, so deriving the kind would give 255. The kind 7 that comes
  // out shows that FromRecord copies the record's three fields without consulting the tables.
  held.FromRecord(&rec);  // taken as it stands
  EXPECT_EQ(held.AsInt(), 3 | 7 << 8 | 99 << 16);
}

TEST_F(MarketFixture, NextAndPrevWrapWithinTheMarket) {
  WriteMarkets(kMarkets);
  std::vector<STKINFO> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(MakeStk(std::to_string(600000 + i).c_str(), "N"));
  WriteTable("SH", "nametbl.qx", Bytes(rows));
  Load();
  const TMarketData& sh = *MarketTable[0];
  const TMarketData& sz = *MarketTable[1];
  EXPECT_EQ(Val(NextStk(sh, STKPTR(0, 0, 9)).code), 0);
  EXPECT_EQ(Val(NextStk(sh, STKPTR(0, 0, 3)).code), 4);
  EXPECT_EQ(Val(PrevStk(sh, STKPTR(0, 0, 0)).code), 9);
  EXPECT_EQ(Val(PrevStk(sh, STKPTR(0, 0, 5)).code), 4);
  // Another market's handle, or an empty market: unchanged.
  EXPECT_EQ(NextStk(sh, STKPTR(1, 0, 3)).AsInt(), STKPTR(1, 0, 3).AsInt());
  // Market 1 has no name-table file, so there is no row to wrap to and the handle must come back
  // untouched.
  EXPECT_EQ(PrevStk(sz, STKPTR(1, 0, 0)).AsInt(), STKPTR(1, 0, 0).AsInt());
}

TEST(MarketTimeStamps, Time48AndRepackedTickTime) {
  EXPECT_EQ(CTime48().Value(), 0u);
  // The 32-bit packed time becomes the upper part of the 48-bit value; the low 16 bits stay zero.
  const PackedTime t = MakePackedTime(2024, 5, 17, 14, 35);
  EXPECT_EQ(CTime48::FromTime32(t).Value(), uint64_t{t} << 16);

  struct Case {
    int hour, expectHour;
  };
  for (const Case c : {Case{25, 1}, Case{24, 24}, Case{9, 9}, Case{47, 23}}) {
    // The hour sits in six bits from bit 12, so values up to 63 fit. Hour 25 becomes 1 with day 17
    // kept, while 24 stays 24 because only hours above it are reduced. The low six bits, 12 here,
    // do not reach the result.
    const TickTime tick = 12 | 30 << 6 | c.hour << 12 | 17 << 18 | 5 << 23;
    // Starting from all ones shows up any bit that the call fails to overwrite.
    PackedTime out = 0xFFFFFFFF;
    RepackTickTime(out, &tick);
    EXPECT_EQ(out, MakePackedTime(0, 5, 17, c.expectHour, 30)) << c.hour;
  }
}

TEST_F(MarketFixture, ConfigurationFileLoadsOrIsRefusedWhole) {
  std::vector<MKTINFO> infos;
  for (int i = 0; i < 256; ++i) {
    infos.push_back(MakeInfo({static_cast<int16_t>(3000 + i), 0, "M", 10, {10}}));
  }
  // The second session runs past midnight, written as hour 26 so that its close stays greater than
  // its open.
  infos[1].types[0].sessionCount = 2;
  infos[1].types[0].sessionOpen[1] = 2100;
  infos[1].types[0].sessionClose[1] = 2630;  // night session to 02:30
  const std::string full = MarketInfoFile(infos, 256);
  const std::string three = MarketInfoFile(infos, 3);

  struct Case {
    const char* what;
    std::string bytes;
    int result;
    int count;
  };
  const Case cases[] = {
      {"256 markets are 256, not 0", full, 1, 256},
      {"3 markets in a file cut after them", three.substr(0, 10 + 3 * 1743), 1, 3},
      {"3 markets, file one byte short", three.substr(0, 10 + 3 * 1743 - 1), 0, 0},
      {"head only", full.substr(0, 9), 0, 0},
      {"count above 256", [&] {
         // The count is a little-endian 16-bit word at offset 8, so 1 and 1 give 1 + 256 = 257,
         // one more than the table can hold.
         std::string b = full;
         b[8] = 1, b[9] = 1;  // 257
         return b;
       }(),
       0, 0},
  };
  // The cases share the globals, so the order matters: the one-byte-short file follows a good load
  // of 3 markets and must bring the count back to 0 rather than leave the old set standing.
  for (const auto& c : cases) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", c.bytes));
    LogCapture log;
    EXPECT_EQ(LoadMarketInfo(), c.result) << c.what;
    EXPECT_EQ(MarketCount, c.count) << c.what;
    EXPECT_EQ(log.Contains("market configuration"), c.result == 0) << c.what;
  }
  // The last case left the set empty, so the full file is loaded again before the converted fields
  // are read.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", full));
  ASSERT_EQ(LoadMarketInfo(), 1);
  EXPECT_EQ(MarketInfoStamp[0], 7u);
  EXPECT_EQ(MarketInfoStamp[1], 9u);
  EXPECT_EQ(Val(MarketInfoImage[255].marketId), 3255);
  // Minutes from midnight: 570 is 09:30 and 900 is 15:00. Below, 2100 becomes 21 x 60 = 1260 and
  // 2630 becomes 26 x 60 + 30 = 1590.
  EXPECT_EQ(Val(MarketInfoImage[1].openMinute), 570);
  EXPECT_EQ(Val(MarketInfoImage[1].closeMinute), 900);
  EXPECT_EQ(Val(MarketInfoImage[1].types[0].sessionOpen[1]), 1260);
  EXPECT_EQ(Val(MarketInfoImage[1].types[0].sessionClose[1]), 1590);

  TMarketData m(1, MarketInfoImage[1]);
  // The night session adds 1590 - 1260 = 330 points to the 330 of the first session.
  EXPECT_EQ(Val(m.Info.types[0].trendPointCount), 330 + 330);
  EXPECT_EQ(m.MaxTrendPoints, 660);
  // The index is kept in one byte, where 300 would otherwise wrap to 44 and pass for another
  // market.
  EXPECT_EQ(TMarketData(300, MarketInfoImage[0]).MarketIndex, 0);
}

TEST_F(MarketFixture, NameTableAndRealTimeFilesLoad) {
  std::vector<MarketSpec> specs = kMarkets;
  specs[0].capacity = 800;
  specs[1].capacity = 800;
  WriteMarkets(specs);
  // More rows than the capacity of 800: the surplus is dropped. The repeated code does not merge
  // rows.
  std::vector<STKINFO> thousand(1000, MakeStk("600000", "N"));
  WriteTable("SH", "nametbl.qx", Bytes(thousand));
  std::vector<STKINFO> hundred(100, MakeStk("000001", "N"));
  hundred[0] = MakeStk("000001   ", "Name  ");
  WriteTable("SZ", "nametbl.qx", Bytes(hundred));
  WriteTable("SHFE", "nametbl.qx",
             Bytes(std::vector<STKINFO>{MakeStk("cu2405", "C"), MakeStk("al2405", "A"),
                                        MakeStk("zn2405", "Z")}));
  // Five real-time rows for three instruments: the size is a whole number of records, so the file
  // is accepted, but only the first three rows are read.
  std::vector<REALDATA> five(5, REALDATA{});
  for (int i = 0; i < 5; ++i) five[i].last = 100 + i;
  WriteTable("SHFE", "real.qx", Bytes(five));
  std::vector<REALDATA> three(3, REALDATA{});
  three[0].last = 7;
  WriteTable("CFFEX", "nametbl.qx", Bytes(std::vector<STKINFO>(3, MakeStk("IF2405", "I"))));
  WriteTable("CFFEX", "real.qx", Bytes(three) + "x");
  Load();

  EXPECT_EQ(MarketTable[0]->InstrumentCount, 800);
  EXPECT_EQ(MarketTable[1]->InstrumentCount, 100);
  const STKINFO& s = MarketTable[1]->NameTable[0];
  // Trailing blanks in the file's code and name are cut on loading.
  EXPECT_STREQ(s.code, "000001");
  EXPECT_STREQ(s.name, "Name");
  EXPECT_EQ(MarketTable[1]->NameTable[42].market, 1);
  // The hundred records were copies of one, so the row number 42 can only have been set by the
  // loader.
  EXPECT_EQ(Val(MarketTable[1]->NameTable[42].codeIndex), 42);
  EXPECT_EQ(Val(MarketTable[2]->RealData[2].last), 102);
  EXPECT_EQ(Val(MarketTable[2]->RealData[3].last), 0);  // beyond the instrument count
  EXPECT_EQ(Val(MarketTable[3]->RealData[0].last), 0);  // 254 x 3 + 1 bytes: ignored
  EXPECT_EQ(MarketTable[1]->NameTableChanged, 0);
  // Only the stock markets get finance records; only the priority list gets exchange codes.
  EXPECT_NE(MarketTable[0]->Finance, nullptr);
  EXPECT_EQ(MarketTable[2]->Finance, nullptr);
  EXPECT_NE(MarketTable[2]->ExchangeCodes, nullptr);
  EXPECT_EQ(MarketTable[3]->ExchangeCodes, nullptr);
  EXPECT_EQ(GetMapPriorityCount(), 1);
  EXPECT_EQ(GetMapPriorityMarket(0), 2);
  // An out-of-range position also gives 0, which is a valid market index, so callers have to check
  // against the count.
  EXPECT_EQ(GetMapPriorityMarket(5), 0);

  // Destroying the tables writes real.<ext> with exactly the rows in use.
  MarketTable[2]->RealData[1].last = 555;
  DestroyMarketTables();
  const std::string real = tree.ReadFile("korlan/data/SHFE/real.qx");
  // The file held five rows before; saving cuts it to the three in use.
  ASSERT_EQ(real.size(), 3 * sizeof(REALDATA));
  REALDATA r1;
  memcpy(&r1, real.data() + sizeof(REALDATA), sizeof r1);
  EXPECT_EQ(Val(r1.last), 555);
}

TEST_F(MarketFixture, ClearDayDataKeepsOpenInterestOnlyInKinds1And5) {
  std::vector<MarketSpec> specs = {{2200, 1, "K1", 10, {100}}, {2400, 2, "K2", 10, {100}},
                                   {2500, 5, "K5", 10, {204}}};
  WriteMarkets(specs);
  for (const char* m : {"K1", "K2", "K5"}) {
    WriteTable(m, "nametbl.qx", Bytes(std::vector<STKINFO>{MakeStk("a1", "A")}));
    tree.MakeFolder(std::string("korlan/data/") + m + "/trend");
  }
  Load();
  for (int i = 0; i < 3; ++i) {
    TMarketData& m = *MarketTable[i];
    m.RealData[0].openInterest = 321;
    m.RealData[0].last = 9;
    m.RecentTrades[0].values[0] = 5;
    tree.MakeFolder(std::string("korlan/data/") + m.Info.shortName + "/tick");
    // Only the first market passes the trend flag, so its trend folder goes and the other two keep
    // theirs, while the tick folder goes in all three.
    m.ClearDayData(i == 0 ? 1 : 0);
    EXPECT_EQ(Val(m.RealData[0].openInterest), i == 1 ? 0 : 321) << m.Info.shortName;
    EXPECT_EQ(Val(m.RealData[0].last), 0);
    EXPECT_EQ(Val(m.RecentTrades[0].values[0]), 0);
    EXPECT_FALSE(tree.Exists(std::string("korlan/data/") + m.Info.shortName + "/tick"));
    EXPECT_EQ(tree.Exists(std::string("korlan/data/") + m.Info.shortName + "/trend"), i != 0);
    // The real-time file is rewritten at once, with one record for the single instrument.
    EXPECT_EQ(tree.ReadFile(std::string("korlan/data/") + m.Info.shortName + "/real.qx").size(),
              sizeof(REALDATA));
  }
}

TEST_F(MarketFixture, ReferencePriceAndTypeTests) {
  // The rows below select these type entries by position: row 0 is type 10, row 1 is 100, row 2 is
  // 130 and row 3 is 204. Entry 4, type 202, has no row and serves the bond tests.
  WriteMarkets({{1000, 0, "SH", 10, {10, 100, 130, 204, 202}}});
  WriteTable("SH", "nametbl.qx",
             Bytes(std::vector<STKINFO>{MakeStk("s", "", 0), MakeStk("f", "", 1),
                                        MakeStk("t", "", 2), MakeStk("b", "", 3)}));
  Load();
  TMarketData& m = *MarketTable[0];
  struct Case {
    int row;
    int32_t prevClose, prevSettle, expected;
  };
  const Case cases[] = {
      {1, 3500, 0, 3500},     // futures, no settlement: the close
      {1, 3500, 3400, 3400},  // futures: the settlement
      {0, 0, 1200, 1200},     // stock, no close: the settlement
      {0, 1100, 1200, 1100},
      {2, 1100, 1200, 1100},  // 130 is not futures-like
      {3, 1100, 1200, 1200},  // 204 is
  };
  for (const auto& c : cases) {
    m.RealData[c.row].prevClose = c.prevClose;
    m.RealData[c.row].prevSettle = c.prevSettle;
    EXPECT_EQ(GetRefPrice(&m.NameTable[c.row]), c.expected) << c.row;
    EXPECT_EQ(GetRefPriceOfStk(STKPTR(0, 0, c.row)), c.expected) << c.row;
  }
  EXPECT_EQ(GetRefPrice(nullptr), 0);
  // Row 9 does not exist, so the handle is invalid and the price is 0.
  EXPECT_EQ(GetRefPriceOfStk(STKPTR(0, 0, 9)), 0);

  EXPECT_EQ(m.IsPriceTickType(0), 1);
  EXPECT_EQ(m.IsType10_40_120(0), 1);
  EXPECT_EQ(m.IsBondType(4), 1);
  // Entry 31 lies beyond the five entries in use.
  EXPECT_EQ(m.IsBondType(31), 0);
  EXPECT_EQ(m.HasBondTypes(), 1);
  EXPECT_EQ(m.IsStockMarket(), 1);
  EXPECT_EQ(IsMainIndexCode(0, "000300"), 1);
  EXPECT_EQ(IsMainIndexCode(0, "399001"), 0);
}

TEST(SafePathComponent, HostileNamesAreRefused) {
  struct Case {
    const char* text;
    bool safe;
  };
  const Case cases[] = {
      {"600000", true},   {"IF2405", true},  {"a.b", true},
      {"\xD6\xD0\xB9\xFA", true},  // two GBK characters
      {"\x81\\", true},            // the trail byte 0x5C is part of the character
      {"", false},        {".", false},      {"..", false},    {"a..b", false},
      {"a\\b", false},    {"a/b", false},    {"c:x", false},   {"a\tb", false},
      {"a\x7F", false},   {"\x81", false},   {"\x81\x20", false},
  };
  // The length limit of 21 is longer than every text here, so each check ends at the terminating
  // zero.
  for (const auto& c : cases) EXPECT_EQ(IsSafePathComponent(c.text, 21), c.safe) << c.text;
}

TEST_F(MarketFixture, HostileCodesAndNamesKeepTheirRowsButNoFileAccess) {
  WriteMarkets({{1000, 0, "SH", 10, {10}}, {3000, 0, "..", 10, {10}}});
  WriteTable("SH", "nametbl.qx",
             Bytes(std::vector<STKINFO>{MakeStk("600000", "A"), MakeStk("..\\..\\x", "B"),
                                        MakeStk("600001", "C")}));
  LogCapture log;
  Load();
  const TMarketData& sh = *MarketTable[0];
  ASSERT_EQ(sh.InstrumentCount, 3);
  EXPECT_TRUE(sh.RowHasFileAccess(0));
  EXPECT_FALSE(sh.RowHasFileAccess(1));
  // Lookup by code does not depend on file access; only building a path for the row is refused.
  EXPECT_EQ(FindStkInMarket("..\\..\\x", 0), &sh.NameTable[1]);  // still an instrument

  std::string path;
  EXPECT_TRUE(sh.MakeStkFilePath(2, "tick", ".tk1", path));
  EXPECT_EQ(path, "..\\data\\SH\\tick\\600001.tk1");
  EXPECT_TRUE(sh.MakeTablePath("nametbl", path));
  EXPECT_EQ(path, "..\\data\\SH\\nametbl.qx");
  // Loading may have logged refusals already, so the log is emptied to tie the message to the next
  // call.
  log.Clear();
  EXPECT_FALSE(sh.MakeStkFilePath(1, "tick", ".tk1", path));
  // The string still held the previous path; a refused call must empty it so that a caller cannot
  // go on to use a stale one.
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(log.Contains("no file access"));

  const TMarketData& bad = *MarketTable[1];
  EXPECT_FALSE(bad.HasFileAccess());
  // The market can still be found by its name, though nothing of it can be read from or written to
  // disk.
  EXPECT_EQ(FindMarketByName(".."), &bad);
  log.Clear();
  EXPECT_FALSE(bad.MakeTablePath("real", path));
  EXPECT_FALSE(bad.MakeFolderPath("tick", path));
  EXPECT_TRUE(log.Contains("no file access"));
}

}  // namespace
