/*
 * Loads the status-bar centre from settings and compares every slot, flattened to one "name code
 * column" text, with the expected text. The fixture loads the generated market set and the data
 * registries before each test. Settings go through the shared ConfigureMgr, so a Set shows only
 * after the next Load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/sb_stock_center.h"

namespace {

class SBStockDataCenterTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
  }
  void TearDown() override {
    // ConfigureMgr is not released here, so what a test wrote is overwritten before the next one
    // runs.
    for (const char* key : {"Stock1", "Stock2", "Stock3"}) Set(key, "");
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }
  static void Set(const char* key, const char* text) {
    ConfigureMgr::GetInstance()->SetString(4, "StatusBar", key, text);
  }
  // "name code column" of a slot, "-" for no instrument.
  static std::string Slot(const SBStockDataCenter& c, int slot) {
    const STKINFO* s = c.GetSlotStock(slot);
    return std::string(c.GetSlotName(slot)) + " " + (s ? std::string(s->code, strnlen(s->code, 21)) : "-") + " " +
           std::to_string(c.GetSlotField(slot));
  }
};

TEST_F(SBStockDataCenterTest, SlotsFromTheSettings) {
  struct Case {
    const char* stock1;
    const char* stock2;
    const char* stock3;
    const char* slots[4];
  } cases[] = {
      {"", "", "", {"沪 000001 8", "深 399001 8", "300 000300 8", "300 000300 8"}},
      {"", "中小,1001,399005,0", "", {"沪 000001 8", "中小 399005 7", "300 000300 8", "300 000300 8"}},
      // Two fields fall back to the default; an empty field is dropped, leaving four.
      {"沪,1000", "", "", {"沪 000001 8", "深 399001 8", "300 000300 8", "300 000300 8"}},
      {"上,,1000,000016,2", "", "", {"上 000016 8", "深 399001 8", "300 000300 8", "300 000300 8"}},
      // An unknown market names the slot but finds no instrument; kind 7 shows the amount.
      {"", "", "X,9999,000001,1", {"沪 000001 8", "深 399001 8", "X - 59", "300 000300 8"}},
      {"", "", "Y,1001,399006,7", {"沪 000001 8", "深 399001 8", "Y 399006 8", "300 000300 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stock1) + "/" + c.stock2 + "/" + c.stock3);
    Set("Stock1", c.stock1);
    Set("Stock2", c.stock2);
    Set("Stock3", c.stock3);
    // Each case needs its own centre: a slot that finds no instrument keeps its earlier one, so a
    // shared centre would show the previous case's code where "X - 59" is expected.
    SBStockDataCenter center;
    center.Load(nullptr);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Slot(center, slot), c.slots[slot]) << slot;
  }
}

TEST_F(SBStockDataCenterTest, AnUnresolvedSlotKeepsItsInstrument) {
  SBStockDataCenter center;
  EXPECT_EQ(Slot(center, 0), " - 8");  // nothing before the first load
  Set("Stock3", "Z,1001,399006,0");
  center.Load(nullptr);
  EXPECT_EQ(Slot(center, 2), "Z 399006 7");
  // Market 1001 resolves but code 999999 does not. SetSlot replaces the name and turns kind 1 into
  // column 59, yet leaves the stored handle alone, so W appears beside 399006.
  Set("Stock3", "W,1001,999999,1");
  center.Load(nullptr);
  EXPECT_EQ(Slot(center, 2), "W 399006 59");
}

}  // namespace
