#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_test_records.h"
#include "client/pages/stored_pane_data.h"
#include "client/pages/stored_view_attr.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

using kwin::testing::Val;
using namespace market_records;

namespace {

// Market indexes of the fixture.
constexpr uint8_t kShfe = 0, kDce = 1;
constexpr int kVersions[] = {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A record built byte by byte at the offsets the file layouts give, not through the structs.
struct Image {
  explicit Image(size_t size, uint8_t fill = 0) : bytes(size, fill) {}
  template <class T>
  void Put(size_t offset, T value) {
    ASSERT_LE(offset + sizeof value, bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  }
  void Text(size_t offset, const std::string& text) {
    ASSERT_LE(offset + text.size(), bytes.size());
    std::memcpy(bytes.data() + offset, text.data(), text.size());
  }
  void Stk(size_t offset, uint8_t market, uint8_t kind, uint16_t code) {
    Put(offset, market);
    Put(offset + 1, kind);
    Put(offset + 2, code);
  }
  std::span<const uint8_t> Span() const { return bytes; }
  std::vector<uint8_t> bytes;
};

// Two markets with name tables (SHFE index 0, DCE index 1), three blocks, and settings that
// differ from every value the records store.
class StoredRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini",
                               "[UI]\r\nProperty=4660\r\n[News]\r\nWebURL1=http://setting.test/\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    const std::vector<MKTINFO> infos = {MakeInfo({2200, 1, "SHFE", 20, {100, 101}}),
                                        MakeInfo({2210, 1, "DCE", 20, {100, 102, 103}})};
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 2)));
    const std::vector<STKINFO> shfe = {MakeStk("cu2405", "C", 0), MakeStk("ag2406", "S", 1),
                                       MakeStk("rb2410", "R", 1)};
    const std::vector<STKINFO> dce = {MakeStk("c2409", "C", 0), MakeStk("a2409", "A", 1),
                                      MakeStk("m2409", "M", 2)};
    ASSERT_TRUE(tree.WriteFile("korlan/data/SHFE/nametbl.qx", Bytes(shfe)));
    ASSERT_TRUE(tree.WriteFile("korlan/data/DCE/nametbl.qx", Bytes(dce)));
    ASSERT_EQ(LoadMarketInfo(), 1);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
    TBlockGroup::Clear(true);
    blockA = NewBlock("BLK-A");
    blockB = NewBlock("BLK-B");
    blockC = NewBlock("BLK-C");
  }
  void TearDown() override {
    TBlockGroup::Clear(true);
    DestroyMarketTables();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  static int16_t NewBlock(const char* name) {
    BLOCKINFO* b = TBlockGroup::NewBlock();
    std::strcpy(b->name, name);
    return static_cast<int16_t>(b->blockId);
  }

  kwin::testing::TempTree tree;
  int16_t blockA = 0, blockB = 0, blockC = 0;

 private:
  char savedUserPath_[260] = {};
};

// ---- sizes and spans ----

TEST_F(StoredRecordsTest, RecordSizesPerVersionAndShortSpansRefused) {
  struct Case {
    int version, attr, pane;
  } cases[] = {{5, 268, 3752},    {7, 524, 3776},    {8, 532, 3784},    {9, 532, 3784},
               {10, 564, 4040},   {11, 1396, 4128},  {12, 1432, 4128},  {13, 1560, 4128},
               {14, 2128, 4128},  {15, 1716, 4160},  {16, 1716, 5184},  {6, 0, 0},
               {4, 0, 0},         {17, 0, 0},        {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(StoredViewAttrSize(c.version), c.attr);
    EXPECT_EQ(StoredPaneDataSize(c.version), c.pane);
    if (c.attr == 0) {
      VIEW_ATTR_15 a;
      MVCDATA_16 d;
      const std::vector<uint8_t> plenty(8192);
      EXPECT_FALSE(ReadStoredViewAttr(c.version, plenty, &a));
      EXPECT_FALSE(ReadStoredPaneData(c.version, plenty, &d));
      continue;
    }
    // One byte short is refused and leaves the record alone; the exact size is read.
    VIEW_ATTR_15 a;
    a.viewType = 0x4242;
    const std::vector<uint8_t> attr(c.attr);
    EXPECT_FALSE(ReadStoredViewAttr(c.version, std::span(attr).first(c.attr - 1), &a));
    EXPECT_EQ(a.viewType, 0x4242);
    EXPECT_TRUE(ReadStoredViewAttr(c.version, attr, &a));
    EXPECT_EQ(a.viewType, 0);

    MVCDATA_16 d;
    d.tabCount = 77;
    const std::vector<uint8_t> pane(c.pane);
    EXPECT_FALSE(ReadStoredPaneData(c.version, std::span(pane).first(c.pane - 1), &d));
    EXPECT_EQ(Val(d.tabCount), 77u);
    EXPECT_TRUE(ReadStoredPaneData(c.version, pane, &d));
  }
  // A one-pane page: 76 + 20 + 6900 bytes.
  EXPECT_EQ(76 + 20 + kStoredViewAttrSize16 + kStoredPaneDataSize16, 6996);
}

// ---- view attributes ----

// Where a version keeps each field of the attributes.
struct AttrLayout {
  size_t base;  // of the record part (version 14: the embedded version-13 record)
  bool wide;    // 16-bit tabs at 92 (11 to 14), else 32-bit tabs (5 to 10)
  size_t font, word, detail, property, url, names, text;  // 0: not stored
};

AttrLayout LayoutOf(int version) {
  switch (version) {
    case 5: return {0, false, 0, 0, 0, 0, 0, 0, 0};
    case 7: return {0, false, 0, 0, 0, 0, 0, 268, 0};
    case 8:
    case 9: return {0, false, 268, 272, 0, 0, 0, 276, 0};
    case 10: return {0, false, 268, 272, 0, 0, 0, 276, 532};
    case 11: return {0, true, 332, 336, 0, 0, 0, 340, 1364};
    case 12: return {0, true, 332, 336, 340, 372, 0, 376, 1400};
    case 13: return {0, true, 332, 336, 340, 372, 376, 504, 1528};
    case 14: return {568, true, 332, 336, 340, 372, 376, 504, 1528};
    default: return {};
  }
}

// A quote board whose every field holds a value of its own; stored tab ids 900.. name no block,
// the names say which blocks the tabs were.
Image BoardRecord(int version) {
  Image r(static_cast<size_t>(StoredViewAttrSize(version)));
  const std::vector<std::string> names = {"BLK-B", "GONE", "BLK-A"};
  if (version >= 15) {
    r.Put<uint16_t>(0, kViewQuoteBoard);
    r.Stk(2, kShfe, 9, 2);
    r.Put<uint32_t>(8, 0x11);
    r.Put<uint32_t>(12, 0x22);
    r.Put<uint32_t>(16, 0x33);
    for (int i = 0; i < 128; ++i) r.Put<uint8_t>(20 + i, static_cast<uint8_t>(i + 1));
    r.Put<int32_t>(148, 3);
    r.Put<uint32_t>(152, 0x4455);
    for (int i = 0; i < 3; ++i) r.Put<int16_t>(156 + 2 * i, static_cast<int16_t>(900 + i));
    r.Put<uint32_t>(284, 4);
    for (int i = 0; i < 6; ++i) r.Text(288 + 16 * i, "IND" + std::to_string(i));
    r.Put<uint8_t>(384, 9);
    r.Put<uint32_t>(388, 0x66);
    r.Put<int32_t>(392, 7);
    r.Put<int32_t>(396, 5);
    for (int i = 0; i < 128; ++i) r.Put<uint8_t>(400 + i, static_cast<uint8_t>(200 - i));
    r.Put<uint32_t>(528, 0x77);
    r.Text(532, "http://stored.test/");
    for (size_t i = 0; i < names.size(); ++i) r.Text(660 + 16 * i, names[i]);
    r.Text(1684, "DCE m2409");
    return r;
  }
  const AttrLayout l = LayoutOf(version);
  if (version == 14) {  // the leading record is never read
    for (size_t i = 0; i < 568; ++i) r.Put<uint8_t>(i, 0xEE);
  }
  const size_t b = l.base;
  r.Put<uint16_t>(b + 0, kViewQuoteBoard);
  r.Stk(b + 2, kShfe, 9, 2);
  r.Put<uint32_t>(b + 8, 0x11);
  r.Put<uint32_t>(b + 12, 0x22);
  r.Put<uint32_t>(b + 16, 0x33);
  for (int i = 0; i < 64; ++i) r.Put<uint8_t>(b + 20 + i, static_cast<uint8_t>(i + 1));
  r.Put<int32_t>(b + 84, 3);
  r.Put<uint32_t>(b + 88, 0x4455);
  const size_t after = l.wide ? 220 : 156;  // the word no later layout carries, then the rest
  for (int i = 0; i < 3; ++i) {
    if (l.wide) {
      r.Put<int16_t>(b + 92 + 2 * i, static_cast<int16_t>(900 + i));
    } else {
      r.Put<int32_t>(b + 92 + 4 * i, 900 + i);
    }
  }
  r.Put<uint32_t>(b + after, 0xDEAD);
  r.Put<uint32_t>(b + after + 4, 4);
  for (int i = 0; i < 6; ++i) r.Text(b + after + 8 + 16 * i, "IND" + std::to_string(i));
  r.Put<uint8_t>(b + after + 104, 9);
  r.Put<uint32_t>(b + after + 108, 0x66);
  if (l.font) r.Put<int32_t>(b + l.font, 7);
  if (l.word) r.Put<int32_t>(b + l.word, 5);
  if (l.detail) {
    for (int i = 0; i < 32; ++i) r.Put<uint8_t>(b + l.detail + i, static_cast<uint8_t>(200 - i));
  }
  if (l.property) r.Put<uint32_t>(b + l.property, 0x77);
  if (l.url) r.Text(b + l.url, "http://stored.test/");
  if (l.names) {
    for (size_t i = 0; i < names.size(); ++i) r.Text(b + l.names + 16 * i, names[i]);
  }
  if (l.text) r.Text(b + l.text, "DCE m2409");
  return r;
}

TEST_F(StoredRecordsTest, EveryVersionOfABoardArrivesInTheCurrentRecord) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    const Image stored = BoardRecord(version);
    VIEW_ATTR_15 a;
    ASSERT_TRUE(ReadStoredViewAttr(version, stored.Span(), &a));
    EXPECT_EQ(a.viewType, kViewQuoteBoard);
    // The text names the instrument from version 10 on; before, the handle stays with its kind
    // derived again from the name table (the stored 9 is stale), except in versions 15 and 16
    // where the text alone would correct it.
    if (version >= 10) {
      EXPECT_EQ(a.stk.market, kDce);
      EXPECT_EQ(a.stk.kind, 2);
      EXPECT_EQ(Val(a.stk.code), 2);
    } else {
      EXPECT_EQ(a.stk.market, kShfe);
      EXPECT_EQ(a.stk.kind, 1);
      EXPECT_EQ(Val(a.stk.code), 2);
    }
    EXPECT_EQ(a.columnCount, 0x11u);
    EXPECT_EQ(a.fixedColumns, 0x22u);
    EXPECT_EQ(a.sortColumn, 0x33u);
    EXPECT_EQ(a.columns[0], 1);
    EXPECT_EQ(a.columns[63], 64);
    EXPECT_EQ(a.columns[64], version >= 15 ? 65 : 0);
    EXPECT_EQ(a.blockId, 0x4455u);
    if (version == 5) {  // no names: the ids as stored
      ASSERT_EQ(a.tabCount, 3);
      EXPECT_EQ(a.tabs[0], 900);
      EXPECT_EQ(a.tabs[2], 902);
    } else {  // by name, in order, the vanished block left out
      ASSERT_EQ(a.tabCount, 2);
      EXPECT_EQ(a.tabs[0], blockB);
      EXPECT_EQ(a.tabs[1], blockA);
    }
    EXPECT_EQ(a.indicatorCount, 4u);
    EXPECT_STREQ(a.indicators[0], "IND0");
    EXPECT_STREQ(a.indicators[5], "IND5");
    EXPECT_EQ(a.cycle, 9);
    EXPECT_EQ(a.modeBits, 0x66u);
    EXPECT_EQ(a.fontStep, version <= 7 ? 1 : 7);
    // No first visible row before version 8 and in version 8 itself.
    EXPECT_EQ(a.cycleCountOrFirstRow, version <= 8 ? -1 : 5);
    EXPECT_EQ(a.detailItems[0], version >= 12 ? 200 : 0);
    EXPECT_EQ(a.detailItems[31], version >= 12 ? 169 : 0);
    EXPECT_EQ(a.detailItems[32], version >= 15 ? 168 : 0);
    EXPECT_EQ(a.detailItems[127], version >= 15 ? 73 : 0);
    EXPECT_EQ(a.property, version >= 12 ? 0x77u : 4660u);
    // The stored address of versions 13 and 14 gives way to the setting.
    EXPECT_STREQ(a.webUrl, version >= 15 ? "http://stored.test/" : "http://setting.test/");
    EXPECT_EQ(a.pagingList, nullptr);
  }
}

TEST_F(StoredRecordsTest, OtherViewsKeepTheirTabsAndGetTheirOwnDefaults) {
  for (int version : {5, 7, 8, 11, 16}) {
    SCOPED_TRACE(version);
    Image stored = BoardRecord(version);
    stored.Put<uint16_t>(LayoutOf(version).base, kViewRanking);
    VIEW_ATTR_15 a;
    ASSERT_TRUE(ReadStoredViewAttr(version, stored.Span(), &a));
    EXPECT_EQ(a.viewType, kViewRanking);
    ASSERT_EQ(a.tabCount, 3);  // names are a board's only
    EXPECT_EQ(a.tabs[1], 901);
    // The N of the cycles; version 8 clears a board's word only.
    EXPECT_EQ(a.cycleCountOrFirstRow, version <= 7 ? 1 : 5);
  }
}

TEST_F(StoredRecordsTest, TabNamesAreReadOnlyUpToTheSlotsOfTheVersion) {
  struct Case {
    int version;
    int storedCount;
    int slots;
  } cases[] = {{7, 20, 16}, {10, 20, 16}, {11, 70, 64}, {16, 70, 64}, {16, -3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.storedCount);
    Image stored = BoardRecord(c.version);
    const AttrLayout l = LayoutOf(c.version);
    const size_t countAt = c.version >= 15 ? 148 : l.base + 84;
    const size_t namesAt = c.version >= 15 ? 660 : l.base + l.names;
    stored.Put<int32_t>(countAt, c.storedCount);
    for (int i = 0; i < c.slots; ++i) stored.Text(namesAt + 16 * i, "BLK-C");
    // Past the last slot lies the rest of the record or the next one; a name there is not read.
    stored.bytes.resize(stored.bytes.size() + 64 * 16);
    stored.Text(namesAt + 16 * c.slots, "BLK-A");
    VIEW_ATTR_15 a;
    ASSERT_TRUE(ReadStoredViewAttr(c.version, stored.Span(), &a));
    if (c.slots == 0) {  // nothing to look up: block 0
      EXPECT_EQ(a.tabCount, 1);
      EXPECT_EQ(a.tabs[0], 0);
      continue;
    }
    ASSERT_EQ(a.tabCount, c.slots);
    for (int i = 0; i < c.slots; ++i) ASSERT_EQ(a.tabs[i], blockC) << i;
  }
}

TEST_F(StoredRecordsTest, TheTextFindsTheInstrumentOnlyWhenBothPartsName) {
  struct Case {
    const char* text;
    uint8_t market, kind;
    uint16_t code;
  } cases[] = {
      {"DCE m2409", kDce, 2, 2},
      {"dce M2409", kDce, 2, 2},          // both parts ignore case
      {"SHFE cu2405", kShfe, 0, 0},
      {"DCEm2409", kShfe, 9, 2},          // no blank: the stored handle stays
      {"CZCE m2409", kShfe, 9, 2},        // no such market
      {"SHFE m2409", kShfe, 9, 2},        // no such code in that market
      {"", kShfe, 9, 2},
      {"DCE m2409 extra", kShfe, 9, 2},   // the code is all after the first blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Image stored = BoardRecord(16);
    std::memset(stored.bytes.data() + 1684, 0, 32);
    stored.Text(1684, c.text);
    VIEW_ATTR_15 a;
    ASSERT_TRUE(ReadStoredViewAttr(16, stored.Span(), &a));
    EXPECT_EQ(a.stk.market, c.market);
    EXPECT_EQ(a.stk.kind, c.kind);
    EXPECT_EQ(Val(a.stk.code), c.code);
  }
}

TEST_F(StoredRecordsTest, WrittenAttributesCarryTabNamesAndTextAndReadBack) {
  VIEW_ATTR_15 board;
  InitDefaultViewAttr(kViewQuoteBoard, &board);
  board.tabCount = 3;
  board.tabs[0] = blockA;
  board.tabs[1] = blockB;
  board.tabs[2] = blockC;
  board.stk.market = kShfe;
  board.stk.kind = 1;
  board.stk.code = 1;
  board.cycleCountOrFirstRow = 12;
  std::strcpy(board.webUrl, "http://page.test/");

  VIEW_ATTR_FILE_VERSION_15 file;
  EXPECT_EQ(file.FromViewAttr(board), 11);  // "SHFE ag2406"
  std::vector<uint8_t> bytes(sizeof file);
  std::memcpy(bytes.data(), &file, sizeof file);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[660 + 32]), "BLK-C");
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[1684]), "SHFE ag2406");

  // The third block is deleted and the name table now lists ag2406 at another row.
  TBlockGroup::GetBlock(blockC)->inUse = 0;
  bytes[4] = 0;
  VIEW_ATTR_15 back;
  ASSERT_TRUE(ReadStoredViewAttr(16, bytes, &back));
  ASSERT_EQ(back.tabCount, 2);
  EXPECT_EQ(back.tabs[0], blockA);
  EXPECT_EQ(back.tabs[1], blockB);
  EXPECT_EQ(Val(back.stk.code), 1);
  EXPECT_EQ(back.cycleCountOrFirstRow, 12);
  EXPECT_STREQ(back.webUrl, "http://page.test/");

  // A board tab of a block gone leaves its slot empty; an instrument without a record no text.
  board.stk.code = 40;
  EXPECT_EQ(file.FromViewAttr(board), 0);
  EXPECT_EQ(file.tabNames[2][0], 0);
  EXPECT_EQ(file.stkText[0], 0);

  // Tab names are a board's only.
  board.viewType = kViewRanking;
  file.FromViewAttr(board);
  EXPECT_EQ(file.tabNames[0][0], 0);
}

TEST_F(StoredRecordsTest, DefaultRecordsTakeTheSettingsAndTheNotSetMarkers) {
  const VIEW_ATTR_12 v12;
  EXPECT_EQ(Val(v12.head.tabCount), 0);
  EXPECT_EQ(v12.detailItems[31], 0);
  EXPECT_EQ(Val(v12.property), 4660u);
  const VIEW_ATTR_13 v13;
  EXPECT_EQ(Val(v13.head.property), 4660u);
  EXPECT_STREQ(v13.webUrl, "http://setting.test/");

  const MVCDATA_5 v5;
  uint64_t bits = 0;
  EXPECT_EQ(Val(v5.tabCount), 0u);
  EXPECT_EQ(v5.overlayStks[0].market, 0xFF);
  EXPECT_EQ(Val(v5.overlayStks[0].code), 0xFFFF);
  EXPECT_EQ(v5.overlayStks[1].market, 0);
  std::memcpy(&bits, &v5.refLines[5][0].value, sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0});
  std::memcpy(&bits, &v5.refLines[5][1].value, sizeof bits);
  EXPECT_EQ(bits, 0u);
  std::memcpy(&bits, &v5.indicatorParams[5][0], sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0});
  std::memcpy(&bits, &v5.overlayParams[7][0], sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0});
  std::memcpy(&bits, &v5.overlayParams[7][1], sizeof bits);
  EXPECT_EQ(bits, 0u);

  // A web address longer than the field is cut, on the default and on the conversion alike.
  const std::string longUrl = "http://long.test/" + std::string(200, 'x');
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", "[News]\r\nWebURL1=" + longUrl + "\r\n"));
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  EXPECT_EQ(std::string(VIEW_ATTR_13().webUrl), longUrl.substr(0, 127));
  VIEW_ATTR_15 a;
  ASSERT_TRUE(ReadStoredViewAttr(13, BoardRecord(13).Span(), &a));
  EXPECT_EQ(std::string(a.webUrl), longUrl.substr(0, 127));
}

// ---- pane data ----

// Where a version keeps each field of the pane data.
struct PaneLayout {
  bool wideTabs;  // 16-bit tabs
  size_t columns, trend, overlayStks, refLines, params, flags, heights, texts, property, names;
  int columnSlots;
};

PaneLayout PaneLayoutOf(int version) {
  if (version <= 10) return {false, 72, 148, 380, 416, 1952, 3744, version >= 7 ? 3752u : 0u,
                             version >= 10 ? 3784u : 0u, 0, 0, 64};
  if (version <= 14) return {true, 136, 212, 444, 480, 2016, 3808, 3812, 3832, 4120, 0, 64};
  return {true, 136, 276, 508, 544, 2080, 3872, 3876, 3896, 4152, version == 16 ? 4160u : 0u, 128};
}

Image PaneRecord(int version, int16_t tab0, int16_t tab1) {
  const PaneLayout l = PaneLayoutOf(version);
  Image r(static_cast<size_t>(StoredPaneDataSize(version)));
  r.Put<uint32_t>(0, 2);
  r.Put<uint32_t>(4, 0x4455);
  if (l.wideTabs) {
    r.Put<int16_t>(8, tab0);
    r.Put<int16_t>(10, tab1);
    r.Put<int16_t>(8 + 2 * 15, 0x1234);
  } else {  // 32-bit ids, cut to 16 bits on the way
    r.Put<int32_t>(8, tab0);
    r.Put<int32_t>(12, tab1);
    r.Put<int32_t>(8 + 4 * 15, 0x51234);
  }
  r.Put<uint32_t>(l.columns, 0x11);
  r.Put<uint32_t>(l.columns + 4, 0x22);
  r.Put<uint32_t>(l.columns + 8, 0x33);
  for (int i = 0; i < l.columnSlots; ++i) r.Put<uint8_t>(l.columns + 12 + i, static_cast<uint8_t>(i + 1));
  r.Put<uint32_t>(l.trend, 0x12);
  r.Put<uint32_t>(l.trend + 4, 3);
  for (int i = 0; i < 6; ++i) r.Text(l.trend + 8 + 16 * i, "I" + std::to_string(i));
  for (int i = 0; i < 8; ++i) r.Text(l.trend + 104 + 16 * i, "O" + std::to_string(i));
  // Overlays: cu2405 with a stale kind, ag2406, rb2410, then the end of the list.
  r.Stk(l.overlayStks, kShfe, 7, 0);
  r.Stk(l.overlayStks + 4, kShfe, 1, 1);
  r.Stk(l.overlayStks + 8, kShfe, 1, 2);
  r.Stk(l.overlayStks + 12, 0xFF, 0xFF, 0xFFFF);
  r.Put<uint32_t>(l.overlayStks + 32, 0x55);
  for (int set = 0; set < 6; ++set) {
    for (int k = 0; k < 16; ++k) {
      r.Put<uint32_t>(l.refLines + 16 * (16 * set + k), static_cast<uint32_t>(16 * set + k));
      r.Put<double>(l.refLines + 16 * (16 * set + k) + 8, set + k / 100.0);
    }
  }
  // Version 5 keeps the six indicator sets and the eight overlay sets apart; they follow each
  // other in every layout, so one walk over 14 sets serves all.
  for (int set = 0; set < 14; ++set) {
    for (int k = 0; k < 16; ++k) r.Put<double>(l.params + 8 * (16 * set + k), set * 100.0 + k);
  }
  for (int i = 0; i < 4; ++i) r.Put<uint8_t>(l.flags + i, static_cast<uint8_t>(i + 1));
  if (l.heights) {
    for (int i = 0; i < 20; ++i) r.Put<uint8_t>(l.heights + i, static_cast<uint8_t>(0xA0 + i));
  }
  if (version == 8 || version == 9) {
    for (int i = 0; i < 8; ++i) r.Put<uint8_t>(3776 + i, 0xCC);
  }
  if (l.texts) {  // the texts name other instruments than the handles; the second ends the list
    r.Text(l.texts, "DCE m2409");
    r.Text(l.texts + 64, "DCE a2409");
  }
  if (version >= 11 && version <= 14) {
    for (int i = 0; i < 32; ++i) r.Put<uint8_t>(4088 + i, 0xCC);
  }
  if (l.property) r.Put<uint32_t>(l.property, 0x99);
  if (l.names) {
    r.Text(l.names, "BLK-B");
    r.Text(l.names + 16, "BLK-A");
  }
  return r;
}

TEST_F(StoredRecordsTest, EveryVersionOfThePaneDataArrivesInTheCurrentRecord) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    // Version 16 brings its tabs back by name; the stored ids there are stale.
    const Image stored = version == 16 ? PaneRecord(version, 900, 901) : PaneRecord(version, blockA, blockB);
    MVCDATA_16 d;
    ASSERT_TRUE(ReadStoredPaneData(version, stored.Span(), &d));
    ASSERT_EQ(Val(d.tabCount), 2u);
    EXPECT_EQ(Val(d.tabs[0]), version == 16 ? blockB : blockA);
    EXPECT_EQ(Val(d.tabs[1]), version == 16 ? blockA : blockB);
    EXPECT_EQ(Val(d.tabs[15]), 0x1234);  // past the count, still carried
    EXPECT_EQ(Val(d.tabs[16]), 0);
    EXPECT_STREQ(d.tabBlockNames[0], version == 16 ? "BLK-B" : "BLK-A");
    EXPECT_STREQ(d.tabBlockNames[1], version == 16 ? "BLK-A" : "BLK-B");
    EXPECT_EQ(Val(d.blockId), 0x4455u);
    EXPECT_EQ(Val(d.columnCount), 0x11u);
    EXPECT_EQ(Val(d.fixedColumns), 0x22u);
    EXPECT_EQ(Val(d.sortColumn), 0x33u);
    EXPECT_EQ(d.columns[63], 64);
    EXPECT_EQ(d.columns[64], version >= 15 ? 65 : 0);
    EXPECT_EQ(Val(d.trendPaneCount), 0x12u);
    EXPECT_EQ(Val(d.indicatorCount), 3u);
    EXPECT_STREQ(d.indicators[5], "I5");
    EXPECT_STREQ(d.overlayIndicators[0], "O0");
    EXPECT_STREQ(d.overlayIndicators[7], "O7");
    EXPECT_EQ(Val(d.klineSetting), 0x55u);
    EXPECT_EQ(Val(d.refLines[0][0].flag), 0u);
    EXPECT_EQ(Val(d.refLines[5][15].flag), 95u);
    EXPECT_DOUBLE_EQ(d.refLines[5][15].value, 5.15);
    EXPECT_DOUBLE_EQ(d.params[5][15], 515);
    EXPECT_DOUBLE_EQ(d.params[6][0], 600);  // the first overlay set
    EXPECT_DOUBLE_EQ(d.params[13][15], 1315);
    EXPECT_EQ(d.klineFlag1, 1);
    EXPECT_EQ(d.klineFlag2, 2);
    EXPECT_EQ(d.follow, 3);
    EXPECT_EQ(d.infoVisible, 4);
    uint8_t heights[20];
    std::memcpy(heights, d.paneHeights, sizeof heights);
    EXPECT_EQ(heights[0], version == 5 ? 0 : 0xA0);
    EXPECT_EQ(heights[19], version == 5 ? 0 : 0xB3);
    EXPECT_EQ(Val(d.property), version >= 11 ? 0x99u : 4660u);

    const uint8_t* o = &d.overlayStks[0][0];
    auto stk = [o](int i) {
      return std::vector<int>{o[4 * i], o[4 * i + 1], o[4 * i + 2] | o[4 * i + 3] << 8};
    };
    if (version <= 9) {  // the texts are written from the handles, kinds derived again
      EXPECT_EQ(stk(0), (std::vector<int>{kShfe, 0, 0}));
      EXPECT_EQ(stk(2), (std::vector<int>{kShfe, 1, 2}));
      EXPECT_STREQ(d.overlayNames[0], "SHFE cu2405");
      EXPECT_STREQ(d.overlayNames[2], "SHFE rb2410");
      EXPECT_STREQ(d.overlayNames[3], "");
      EXPECT_STREQ(d.overlayNames[4], "");  // the zero handle after the end names cu2405
    } else {  // the handles follow the texts up to the first that names nothing
      EXPECT_EQ(stk(0), (std::vector<int>{kDce, 2, 2}));
      EXPECT_EQ(stk(1), (std::vector<int>{0xFF, 0xFF, 0xFFFF}));
      EXPECT_EQ(stk(2), (std::vector<int>{kShfe, 1, 2}));
      EXPECT_STREQ(d.overlayNames[0], "DCE m2409");
      EXPECT_STREQ(d.overlayNames[2], "DCE a2409");
    }
  }
}

TEST_F(StoredRecordsTest, TabNamesOfAVersion16PaneWithoutMatchesGiveBlockZero) {
  Image stored = PaneRecord(16, blockA, blockB);
  std::memset(stored.bytes.data() + 4160, 0, 64 * 16);
  stored.Text(4160, "GONE");
  stored.Text(4160 + 16 * 2, "BLK-C");  // past the stored count of 2
  MVCDATA_16 d;
  ASSERT_TRUE(ReadStoredPaneData(16, stored.Span(), &d));
  EXPECT_EQ(Val(d.tabCount), 1u);
  EXPECT_EQ(Val(d.tabs[0]), 0);
}

TEST_F(StoredRecordsTest, WrittenPaneDataNamesItsBlocksAndOverlaysAndReadsBack) {
  MVCDATA_16 d;
  d.tabCount = 2;
  d.tabs[0] = blockC;
  d.tabs[1] = blockA;
  const uint8_t overlays[4][4] = {{kShfe, 1, 40, 0},  // no longer in the name table
                                  {kDce, 2, 2, 0},
                                  {kShfe, 0, 0, 0},
                                  {0xFF, 0xFF, 0xFF, 0xFF}};
  std::memcpy(d.overlayStks, overlays, sizeof overlays);
  uint8_t image[kStoredPaneDataSize16];
  StorePaneData(&d, image);
  EXPECT_STREQ(d.tabBlockNames[0], "BLK-C");
  EXPECT_STREQ(d.tabBlockNames[1], "BLK-A");
  EXPECT_STREQ(d.overlayNames[0], "");
  EXPECT_STREQ(d.overlayNames[1], "DCE m2409");
  EXPECT_STREQ(d.overlayNames[2], "SHFE cu2405");
  EXPECT_STREQ(d.overlayNames[4], "");  // past the invalid handle, though its bytes name cu2405
  EXPECT_EQ(std::memcmp(image, &d, sizeof image), 0);

  // The empty first text ends the list on reading; the block names bring the tabs back.
  MVCDATA_16 back;
  ASSERT_TRUE(ReadStoredPaneData(16, std::span<const uint8_t>(image, sizeof image), &back));
  EXPECT_EQ(back.overlayStks[0][0], 0xFF);
  EXPECT_EQ(back.overlayStks[0][2], 0xFF);
  EXPECT_EQ(back.overlayStks[1][0], kDce);
  ASSERT_EQ(Val(back.tabCount), 2u);
  EXPECT_EQ(Val(back.tabs[0]), blockC);
  EXPECT_EQ(Val(back.tabs[1]), blockA);
}

}  // namespace
