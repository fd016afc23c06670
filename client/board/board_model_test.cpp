// The board's rules without windows: flash ages, the tab a new board shows, drops into a user
// block, hidden codes, column widths and the scroll-bar values.
#include "client/board/board_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/board/board_test_market.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;
using board_testing::BoardMarket;

namespace {

TEST(BoardFlashTest, AgesRunAcrossTheWrapAndAFinishedFlashClearsItsFlags) {
  // Stamped five ticks before the wrap: flashes through the eleventh tick after it.
  BoardRow row{};
  row.changeTick = 64995;
  row.changeFlags = kChangeLast | kChangeBid;
  uint16_t now = 64995;
  // Steps through 64996 to 64999 and then to 0, so the wrap itself is part of the test.
  for (int i = 0; i < 5; ++i) now = NextFlashTick(now);
  ASSERT_EQ(now, 0);
  // At tick 0 the age is 5 and at tick 10 it is 15, the last age that flashes. The stamp is never
  // renewed in between.
  for (int tick = 0; tick <= 10; ++tick, now = NextFlashTick(now)) {
    EXPECT_TRUE(RowFlashing(row, now)) << tick;
    EXPECT_TRUE(CellFlashing(row, 6, now)) << tick;
    EXPECT_TRUE(CellFlashing(row, 25, now)) << tick;
    // Column 26 needs kChangeAsk, which was not set, so it stays still although the row flashes.
    EXPECT_FALSE(CellFlashing(row, 26, now)) << tick;
  }
  EXPECT_EQ(now, 11);
  // The loop leaves now at 11, where the age is 16. This call is the one that clears the flags
  // checked next.
  EXPECT_FALSE(RowFlashing(row, now));
  EXPECT_EQ(Val(row.changeFlags), 0u);
  EXPECT_EQ(NextFlashTick(64999), 0);
  EXPECT_EQ(FlashAge(3, 3), 0);
  // 16 is the first age past kFlashLastAge.
  EXPECT_EQ(FlashAge(20, 4), 16);
}

TEST(BoardFlashTest, EachFlagFlashesItsOwnColumn) {
  const struct {
    int id;
    uint32_t bit;
  } cases[] = {{6, 1}, {24, 2}, {25, 8}, {26, 16}, {28, 32}, {29, 64}, {7, 128},
               {2, 0}, {8, 0}, {32, 0}, {88, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FlashBitOfColumn(c.id), c.bit) << c.id;
    BoardRow row{};
    // All the column bits are set at once, and the stamp of 0 against tick 3 gives age 3, so the
    // result depends on the column id alone.
    row.changeFlags = 0xFF;
    EXPECT_EQ(CellFlashing(row, c.id, 3), c.bit != 0) << c.id;
  }
}

class BoardBlocksTest : public ::testing::Test {
 protected:
  // Google Test constructs the fixture anew for each test, so the market of 12 rows is set up
  // again before each body runs.
  BoardMarket market{12};
};

TEST_F(BoardBlocksTest, ANewBoardShowsATabThatHoldsItsInstrument) {
  // Stands for any block that holds the instrument. The lookup may choose among several, so the
  // test asks for membership and not for a fixed id.
  constexpr uint32_t kAnyHolder = 0xFFFF;
  const struct {
    const char* what;
    std::vector<int16_t> tabs;
    uint32_t current;
    int row;
    int wantCount;
    uint32_t wantCurrent;
    int changedTab;  // -1 none
  } cases[] = {
      {"current holds it", {board_testing::kHalfBlock, board_testing::kAllBlock},
       board_testing::kAllBlock, 1, 2, board_testing::kAllBlock, -1},
      {"first other tab", {board_testing::kEmptyBlock, board_testing::kAllBlock, board_testing::kHalfBlock},
       board_testing::kEmptyBlock, 2, 3, board_testing::kAllBlock, -1},
      {"no tab holds it", {board_testing::kEmptyBlock, board_testing::kHalfBlock},
       board_testing::kEmptyBlock, 10, 3, kAnyHolder, 2},
      {"no tabs", {}, board_testing::kEmptyBlock, 3, 0, 0, -1},
  };
  for (const auto& c : cases) {
    // Full size whatever the case holds, because the call may write a tab past those given.
    int16_t tabs[kBoardMaxTabs] = {};
    for (size_t i = 0; i < c.tabs.size(); ++i) tabs[i] = c.tabs[i];
    int32_t count = static_cast<int32_t>(c.tabs.size());
    uint32_t current = c.current;
    ChooseTabForInstrument(count, tabs, current, BoardMarket::Stk(c.row));
    // This case ignores wantCount and wantCurrent; its expectations are written out here.
    if (c.tabs.empty()) {
      // The block that lists it (block 0 lists every instrument) becomes the only tab.
      EXPECT_EQ(count, 1) << c.what;
      EXPECT_EQ(tabs[0], static_cast<int16_t>(current)) << c.what;
      EXPECT_TRUE(BlockHolds(TBlockGroup::GetBlock(static_cast<int>(current)), BoardMarket::Stk(c.row)));
      continue;
    }
    EXPECT_EQ(count, c.wantCount) << c.what;
    if (c.wantCurrent == kAnyHolder) {
      EXPECT_TRUE(BlockHolds(TBlockGroup::GetBlock(static_cast<int>(current)), BoardMarket::Stk(c.row)));
    } else {
      EXPECT_EQ(current, c.wantCurrent) << c.what;
    }
    // The tab that was added must be the one now shown; in the case with two tabs it lands at
    // index 2.
    if (c.changedTab >= 0) { EXPECT_EQ(tabs[c.changedTab], static_cast<int16_t>(current)); }
  }
}

// An instrument no block lists (an option coming back from the option board): the lookup's
// stand-in, the first listed block, is never added a second time, and the tab shown stays.
TEST_F(BoardBlocksTest, AnInstrumentNoBlockListsLeavesTheTabsAsTheyWere) {
  const int last = 11;  // the fixture's last row, in block 0 and the all block only
  // Lowering the counts hides the last member of both blocks without erasing it, so raising them
  // at the end brings it back.
  --BlockTable[0].memberCount;
  --BlockTable[board_testing::kAllBlock].memberCount;
  const STKPTR stk = BoardMarket::Stk(last);
  const uint16_t fallback = TBlockGroup::FindBlockOfStk(stk);
  // Makes sure the lookup really gives a block without the instrument; otherwise the test would
  // pass through a different branch.
  ASSERT_FALSE(BlockHolds(TBlockGroup::GetBlock(fallback), stk));
  // The shown tab has to differ from the fallback, or a wrong switch to the fallback would go
  // unnoticed.
  const int16_t shown = fallback == board_testing::kHalfBlock ? board_testing::kUserBlock : board_testing::kHalfBlock;
  // Both tab orders are tried, so the result cannot depend on whether the shown tab or the
  // fallback comes first.
  for (int16_t first : {shown, static_cast<int16_t>(fallback)}) {
    int16_t tabs[kBoardMaxTabs] = {first, first == shown ? static_cast<int16_t>(fallback) : shown};
    int32_t count = 2;
    uint32_t current = static_cast<uint32_t>(shown);
    ChooseTabForInstrument(count, tabs, current, stk);
    EXPECT_EQ(count, 2) << first;
    EXPECT_EQ(current, static_cast<uint32_t>(shown)) << first;
  }
  ++BlockTable[0].memberCount;
  ++BlockTable[board_testing::kAllBlock].memberCount;
}

TEST_F(BoardBlocksTest, WithSixtyFourTabsTheLastOneIsReplaced) {
  int16_t tabs[kBoardMaxTabs];
  // None of the tabs holds code 4, so the search through them fails and a new tab is needed.
  for (int16_t& t : tabs) t = board_testing::kEmptyBlock;
  int32_t count = kBoardMaxTabs;
  uint32_t current = board_testing::kEmptyBlock;
  ChooseTabForInstrument(count, tabs, current, BoardMarket::Stk(4));
  EXPECT_EQ(count, kBoardMaxTabs);
  EXPECT_EQ(tabs[63], static_cast<int16_t>(current));
  // The neighbour is unchanged: the last tab is overwritten and nothing shifts.
  EXPECT_EQ(tabs[62], board_testing::kEmptyBlock);
  EXPECT_TRUE(BlockHolds(TBlockGroup::GetBlock(static_cast<int>(current)), BoardMarket::Stk(4)));
}

// The user block holds codes 2, 5, 7 in that order.
TEST_F(BoardBlocksTest, DropsMoveOrInsertInBothDirections) {
  // descending true means the block's own order. Reversed, code 2 dropped on row 0 goes to index 3
  // - 0 - 1 = 2, giving 5, 7, 2. Inserting 9 on row 0 also gives index 2, so it lands before 7.
  // Below the rows the reversed index is 0, so 9 comes first. On the sorted board 9 is appended
  // although d is 0.
  const struct {
    const char* what;
    int code;
    int d;
    bool sorted, descending;
    DropOutcome outcome;
    std::vector<int> members;
  } cases[] = {
      {"move to row 0, own order", 7, 0, false, true, DropOutcome::kMoved, {7, 2, 5}},
      {"move to row 0, reversed", 2, 0, false, false, DropOutcome::kMoved, {5, 7, 2}},
      {"move below the rows, own order", 2, -1, false, true, DropOutcome::kMoved, {5, 7, 2}},
      {"move below the rows, reversed", 7, -1, false, false, DropOutcome::kMoved, {7, 2, 5}},
      {"onto its own place", 5, 1, false, true, DropOutcome::kUnchanged, {2, 5, 7}},
      {"sorted board", 7, 0, true, true, DropOutcome::kShownSorted, {2, 5, 7}},
      {"insert at row 1, own order", 9, 1, false, true, DropOutcome::kInserted, {2, 9, 5, 7}},
      {"insert below, own order", 9, -1, false, true, DropOutcome::kInserted, {2, 5, 7, 9}},
      {"insert at row 0, reversed", 9, 0, false, false, DropOutcome::kInserted, {2, 5, 9, 7}},
      {"insert below, reversed", 9, -1, false, false, DropOutcome::kInserted, {9, 2, 5, 7}},
      {"insert into a sorted board", 9, 0, true, false, DropOutcome::kInserted, {2, 5, 7, 9}},
  };
  for (const auto& c : cases) {
    BLOCKINFO& block = BlockTable[board_testing::kUserBlock];
    // Each case starts again from 2, 5, 7, since the case before may have changed the block.
    block.memberCount = 0;
    for (int code : {2, 5, 7}) BoardMarket::Add(board_testing::kUserBlock, code);
    std::vector<BoardRow> rows(kBoardMaxRows);
    int count = CopyMembers(&block, rows.data());
    // A flag set on a row that is not the dropped one, so that the check below proves an insert
    // clears every row and not just its own.
    rows[1].changeFlags = 5;
    const DropResult r =
        DropIntoBlock(&block, rows.data(), count, BoardMarket::Stk(c.code), c.d, c.sorted, c.descending);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(BoardMarket::Codes(board_testing::kUserBlock), c.members) << c.what;
    // Order equals index after every outcome, also when nothing moved.
    for (int i = 0; i < block.memberCount; ++i) EXPECT_EQ(Val(block.members[i].order), i) << c.what;
    EXPECT_EQ(count, block.memberCount) << c.what;
    if (c.outcome == DropOutcome::kInserted) {
      // The new row stands where it was dropped, with its order; every flash is cleared.
      const int at = c.d < 0 ? count - 1 : c.d;
      EXPECT_EQ(Val(rows[at].code), c.code) << c.what;
      // The row's order must name the member's index in the block, which can differ from the
      // display row: reversed at row 0 it is 2.
      EXPECT_EQ(Val(rows[at].order), r.member) << c.what;
      std::vector<int> orders;
      for (int i = 0; i < count; ++i) {
        orders.push_back(rows[i].order);
        EXPECT_EQ(Val(rows[i].changeFlags), 0u) << c.what;
      }
      // Sorted, the orders must be exactly 0 to 3. A later row whose order was not raised would
      // show up as a duplicate and a gap.
      std::sort(orders.begin(), orders.end());
      EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3})) << c.what;
    }
    // After a move the rows are a plain copy of the members, so they follow the block's order even
    // in the reversed cases.
    if (c.outcome == DropOutcome::kMoved) {
      for (int i = 0; i < count; ++i) EXPECT_EQ(Val(rows[i].code), c.members[i]) << c.what;
    }
  }
}

TEST_F(BoardBlocksTest, AFullBlockTakesNoMore) {
  BLOCKINFO& block = BlockTable[board_testing::kUserBlock];
  // The same code is added over and over; only the number of members matters here.
  for (int i = block.memberCount; i < kMaxBlockMembers; ++i) BoardMarket::Add(board_testing::kUserBlock, 3);
  ASSERT_EQ(block.memberCount, kMaxBlockMembers);
  std::vector<BoardRow> rows(kBoardMaxRows);
  int count = CopyMembers(&block, rows.data());
  // Code 11 is not a member. An instrument already in the block would be moved or left in place
  // before the limit is looked at.
  const DropResult r = DropIntoBlock(&block, rows.data(), count, BoardMarket::Stk(11), 0, false, true);
  EXPECT_EQ(r.outcome, DropOutcome::kBlockFull);
  EXPECT_EQ(block.memberCount, kMaxBlockMembers);
  EXPECT_EQ(count, kMaxBlockMembers);
}

TEST_F(BoardBlocksTest, HiddenCodesAreWholeItemsOfTheList) {
  // In "c00,c0011,xc002" no item is a whole code: the first is too short, c001 inside the second
  // is followed by '1', and c002 inside the third follows 'x'. Empty items from a leading or
  // trailing comma match nothing. The last list removes every row, in an order unlike the rows'
  // own.
  const struct {
    const char* list;
    std::vector<int> left;
  } cases[] = {
      {"", {0, 1, 2, 3}},
      {"c001", {0, 2, 3}},
      {"c003,c000", {1, 2}},
      {"c00,c0011,xc002", {0, 1, 2, 3}},
      {"c002,", {0, 1, 3}},
      {",c001,c002,c003,c000", {}},
  };
  for (const auto& c : cases) {
    std::vector<BoardRow> rows(4);
    for (int i = 0; i < 4; ++i) rows[i] = BoardRow{0, 0, static_cast<uint16_t>(i), 0, 0, 0};
    const int n = RemoveHiddenCodes(rows.data(), 4, c.list);
    std::vector<int> left;
    for (int i = 0; i < n; ++i) left.push_back(rows[i].code);
    EXPECT_EQ(left, c.left) << c.list;
  }
}

TEST(BoardGeometryTest, ColumnWidthsTakeTheContentOrTheTitle) {
  // 字 12 x 14 in the title and name fonts, 8 is 7 wide, 9 in the zoom font.
  const BoardMetrics m{12, 14, 7, 12, 12, 14, 9};
  // A title of 4 bytes takes 3 characters, 36 pixels, so the content wins in all cases but the
  // second. Seven digits of a name round up to 4 characters, the same as eight.
  const struct {
    int id, digits, titleBytes, width;
  } cases[] = {
      {6, 8, 4, 8 * 7 + 6},        // content wider
      {6, 8, 16, 9 * 12 + 6},      // title wider: (16 + 3) / 2 characters
      {1, 8, 4, 4 * 12 + 6},       // names count two digits to a character
      {1, 7, 4, 4 * 12 + 6},
      {25, 8, 4, 8 * 9 + 6},       // bid and ask take the zoom font
      {29, 6, 4, 6 * 9 + 6},
      {24, 6, 4, 6 * 7 + 6},
  };
  for (const auto& c : cases) EXPECT_EQ(BoardColumnWidth(m, c.id, c.digits, c.titleBytes), c.width) << c.id;
  // The tallest of the three fonts, 14, plus 6.
  EXPECT_EQ(BoardRowHeight(m), 20);
}

// The last two cases expect null: table 0 has no title of its own, and neither a user block nor
// table 7 renames column 6.
TEST(BoardGeometryTest, TheLayoutTitleFollowsTheBlockAndTheTable) {
  const struct {
    int id, kind, table;
    const char* title;
  } cases[] = {
      {2, kBlockUser, 0, "昨收/昨结"}, {8, kBlockSystemIni, 0, "额/仓"}, {2, kBlockMarket, 12, "昨收"},
      {8, kBlockMarket, 13, "成交金额"}, {2, kBlockMarket, 4, "昨收"},  {27, kBlockMarket, 7, "均价"},
      {30, kBlockMarket, 7, "订货差"},  {2, kBlockMarket, 0, nullptr}, {6, kBlockUser, 7, nullptr},
  };
  for (const auto& c : cases) {
    const char* got = LayoutTitleOverride(c.id, c.kind, c.table);
    if (!c.title) {
      EXPECT_EQ(got, nullptr) << c.id;
    } else {
      // Stops the test here if no title came back, before the text is compared.
      ASSERT_NE(got, nullptr) << c.id;
      EXPECT_STREQ(got, c.title) << c.id;
    }
  }
}

TEST(BoardGeometryTest, ScrollBarValues) {
  // Fixed 50, then 100, 80, 60, 40 in a grid 200 wide: a = 150; the last two fit (100), so
  // e = 50; max = 50 + 280 - 1; scrolled past the first: position 100.
  const int widths[] = {50, 100, 80, 60, 40};
  // Left column 2 means that column 1, 100 wide, is scrolled off. The furthest position is 329 -
  // 150 + 1 = 180, the widths 100 and 80, which leaves the last two columns in view.
  ScrollValues h = HScrollValues(widths, 5, 1, 2, 200, false);
  EXPECT_TRUE(h.shown);
  EXPECT_EQ(h.max, 50 + 280 - 1);
  EXPECT_EQ(h.page, 150);
  EXPECT_EQ(h.pos, 100);
  // No column from the end fits: e = a - the last width.
  const int wide[] = {50, 300, 200};
  h = HScrollValues(wide, 3, 1, 1, 200, false);
  // This is 449, so the furthest position is 449 - 150 + 1 = 300, the left edge of the last
  // column.
  EXPECT_EQ(h.max, (150 - 200) + 500 - 1);
  EXPECT_FALSE(HScrollValues(widths, 5, 1, 1, 400, true).shown);
  // The fixed column alone is wider than the grid, so nothing is left to scroll.
  EXPECT_FALSE(HScrollValues(widths, 5, 1, 1, 40, false).shown);

  // Rows of 20, the current row 1.5 high, 50 grid rows in 230 pixels: a = 210, c = 10 + 980,
  // d = 200, e = 10.
  ScrollValues v = VScrollValues(20, 1.5, 230, 50, 1, 6, false);
  EXPECT_TRUE(v.shown);
  EXPECT_EQ(v.max, 990 + 10 - 1);
  EXPECT_EQ(v.page, 210);
  // Top row 6 is five rows past the fixed one, at 20 each.
  EXPECT_EQ(v.pos, 100);
  // Fewer rows than the height: d = c.
  v = VScrollValues(20, 1.0, 230, 8, 1, 1, false);
  // max is 209 and the page 210, so the furthest position is 0 and the bar has no travel.
  EXPECT_EQ(v.max, 140 + 70 - 1);
  EXPECT_FALSE(VScrollValues(20, 1.0, 230, 8, 1, 1, true).shown);
  // The fixed row of 20 does not fit into 15, which leaves a negative height for the other rows.
  EXPECT_FALSE(VScrollValues(20, 1.0, 15, 8, 1, 1, false).shown);
}

// Row 40 goes to 40 - 30 / 3 = 30. Row 1 would give -9 and is raised to 1; row 95 would give 85
// and is held at 71, so that rows 71 to 100 fill the view. The last two cases have all rows
// visible, once with room to spare and once exactly.
TEST(BoardGeometryTest, TheCurrentRowSitsAThirdDown) {
  const struct {
    int current, rows, visible, top;
  } cases[] = {{1, 100, 30, 1}, {40, 100, 30, 30}, {95, 100, 30, 71}, {5, 20, 30, 1}, {12, 30, 30, 1}};
  for (const auto& c : cases) EXPECT_EQ(TopRowForCurrent(c.current, c.rows, c.visible), c.top) << c.current;
}

}  // namespace
