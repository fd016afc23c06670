#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_test_records.h"
#include "client/pages/stored_view_attr.h"
#include "platform/testing/temp_tree.h"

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
    int version, attr;
  } cases[] = {{5, 268},   {7, 524},   {8, 532},   {9, 532},   {10, 564}, {11, 1396},
               {12, 1432}, {13, 1560}, {14, 2128}, {15, 1716}, {16, 1716}, {6, 0},
               {4, 0},     {17, 0},    {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(StoredViewAttrSize(c.version), c.attr);
    if (c.attr == 0) {
      VIEW_ATTR_15 a;
      const std::vector<uint8_t> plenty(8192);
      EXPECT_FALSE(ReadStoredViewAttr(c.version, plenty, &a));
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
  }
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
      EXPECT_EQ(a.stk.code, 2);
    } else {
      EXPECT_EQ(a.stk.market, kShfe);
      EXPECT_EQ(a.stk.kind, 1);
      EXPECT_EQ(a.stk.code, 2);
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
  for (int version : {5, 7, 11, 16}) {
    SCOPED_TRACE(version);
    Image stored = BoardRecord(version);
    stored.Put<uint16_t>(LayoutOf(version).base, kViewRanking);
    VIEW_ATTR_15 a;
    ASSERT_TRUE(ReadStoredViewAttr(version, stored.Span(), &a));
    EXPECT_EQ(a.viewType, kViewRanking);
    ASSERT_EQ(a.tabCount, 3);  // names are a board's only
    EXPECT_EQ(a.tabs[1], 901);
    EXPECT_EQ(a.cycleCountOrFirstRow, version <= 7 ? 1 : 5);  // the N of the cycles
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
    EXPECT_EQ(a.stk.code, c.code);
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
  EXPECT_EQ(back.stk.code, 1);
  EXPECT_EQ(back.cycleCountOrFirstRow, 12);
  EXPECT_STREQ(back.webUrl, "http://page.test/");

  // A board tab of a block gone leaves its slot empty; an instrument without a record no text.
  board.stk.code = 40;
  EXPECT_EQ(file.FromViewAttr(board), 0);
  EXPECT_EQ(file.tabNames[2][0], 0);
  EXPECT_EQ(file.stkText[0], 0);
}

}  // namespace
