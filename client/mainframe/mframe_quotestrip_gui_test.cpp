// The quote strip: its rows and columns, the hints of an empty strip, the price split of a card,
// the column commands, the splitter, the repaint of one card and the chart opened by a
// double-click with its paging list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe_panels_fixture.h"
#include "client/mainframe/mframe_quotestrip.h"
#include "client/market/blocks.h"
#include "client/pages/view_attr.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

using kwin::testing::Val;

namespace {

using panels_testing::Picture;

// SetUp puts this colour into entry 23, which the hint is drawn in, so hint pixels can be counted
// by their colour.
constexpr COLORREF kHint = RGB(250, 250, 100);

// A block of the first n instruments of the market, in order.
struct TestBlock {
  // n may be at most 16, the size of items. Member i gets code i, so in the tests below a cell
  // number and the code expected in it are the same.
  explicit TestBlock(int n) {
    std::strcpy(info.name, "测试板块");
    info.blockId = 7;
    info.inUse = 1;
    info.memberCount = static_cast<uint16_t>(n);
    // Points into this same object: a copied TestBlock would still refer to the items of the
    // original.
    info.members = items;
    for (int i = 0; i < n; ++i) items[i] = BLOCKITEM{0, 0, static_cast<uint16_t>(i), static_cast<uint16_t>(i), {}};
  }
  BLOCKINFO info{};
  BLOCKITEM items[16]{};
};

// Replaces the global colour and font tables with known values for each test and puts the old ones
// back afterwards, so that pixels can be told apart by colour.
class QuoteStripTest : public panels_testing::PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    // The tables are saved before the first change; TearDown relies on these copies.
    for (int i = 0; i < kColorTableSize; ++i) savedColors[i] = ColorTable[i];
    for (int i = 0; i < kFontTableSize; ++i) savedFonts[i] = FontTable[i];
    for (FontEntry& f : FontTable) {
      f = FontEntry{0, "宋体", 12};
    }
    FontTable[8].height = FontTable[10].height = 16;  // the price's two parts
    // The entries the card uses get different colours, so a count of one colour shows which part
    // was drawn. Entries 18, 19 and 20 are the ones expected for a falling, level and rising
    // price.
    ColorTable[23] = kHint;
    ColorTable[55] = RGB(0, 0, 40);
    ColorTable[61] = RGB(0, 40, 0);
    ColorTable[17] = RGB(200, 200, 200);
    ColorTable[47] = RGB(255, 255, 255);
    ColorTable[18] = RGB(0, 255, 0);
    ColorTable[19] = RGB(180, 180, 180);
    ColorTable[20] = RGB(255, 0, 0);
    ColorTable[31] = RGB(128, 0, 0);
    form->DrawGrid1->SetVisible(true);
    form->Splitter1->SetVisible(true);
    // Has to follow the font changes, because the cell size is measured from FontTable.
    form->MeasureQuoteStrip();
    for (int row = 0; row < kInstruments; ++row) {
      // With a previous settlement of 1000, instrument 0 starts level and the others start above
      // it. Tests that need other prices set them afterwards.
      Real(row).last = Real(row).high = Real(row).low = 1000 + row;
      Real(row).prevSettle = 1000;
    }
  }
  void TearDown() override {
    // The tables are restored before the base fixture is taken down.
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = savedColors[i];
    for (int i = 0; i < kFontTableSize; ++i) FontTable[i] = savedFonts[i];
    PanelsTest::TearDown();
  }

  // The strip keeps a bare pointer, so the block must live as long as the strip may draw it. A
  // null block stands for none chosen, with the id -1.
  void UseBlock(TestBlock* block) {
    QuoteStripBlock = block ? &block->info : nullptr;
    QuoteStripBlockId = block ? block->info.blockId : -1;
  }

  ktest::Image Strip() { return ktest::Grab(form->DrawGrid1->Handle()); }

  COLORREF savedColors[kColorTableSize];
  FontEntry savedFonts[kFontTableSize];
};

TEST(QuoteStripRulesTest, PriceSplitsForItsTwoFonts) {
  // "100" and "0.5" have the shortest length that is cut at all. With one decimal the tail takes
  // all 3 characters of "0.5", which leaves the first part empty just as for a text that is too
  // short.
  const struct {
    const char* text;
    int decimals;
    const char* first;
    const char* second;
  } rows[] = {
      {"123.45", 2, "123.", "45"}, {"1234.5", 1, "123", "4.5"}, {"12345", 0, "123", "45"},
      {"0.5", 1, "", "0.5"},       {"100", 0, "1", "00"},       {"99", 0, "", "99"},
      {"", 2, "", ""},
  };
  for (const auto& row : rows) {
    // Both strings start filled, so a part that the function forgot to set would not pass for an
    // empty one.
    std::string first = "x", second = "x";
    SplitQuotePrice(row.text, row.decimals, first, second);
    EXPECT_EQ(first, row.first) << row.text;
    EXPECT_EQ(second, row.second) << row.text;
  }
}

TEST(QuoteStripRulesTest, RowsFollowTheMembersAndTheRoom) {
  TestBlock seven(7), empty(0);
  // Seven members need 4, 3 or 7 rows in 2, 3 or 1 columns, and the height cuts that down: 399 /
  // 100 leaves 3. A height of 50 has room for 0 rows, and the empty block needs 0; both are raised
  // to 1.
  const struct {
    const BLOCKINFO* block;
    int columns, height, rowHeight, rows;
  } rows[] = {
      {&seven.info, 2, 300, 100, 3},  // 6 of the 7 cards
      {&seven.info, 2, 500, 100, 4},  // all, the last row with one card
      {&seven.info, 2, 399, 100, 3},  {&seven.info, 3, 500, 100, 3}, {&seven.info, 1, 1000, 100, 7},
      {&seven.info, 2, 50, 100, 1},   {&empty.info, 2, 500, 100, 1}, {nullptr, 3, 500, 100, 1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(QuoteStripRows(row.block, row.columns, row.height, row.rowHeight), row.rows)
        << row.columns << " " << row.height;
}

TEST(QuoteStripRulesTest, OnlyShownCardsAreFoundForAQuote) {
  TestBlock block(7);
  // Cell 5 now repeats the code of cell 2, so the search has to stop at the first match.
  block.items[5].code = 2;  // a second card of instrument 2
  // Code 6 sits in the seventh cell: not found with 6 cells shown, found with 7. The 20 shown
  // cells go past the 7 members and must not lead to reading beyond them; code 9 belongs to no
  // member.
  const struct {
    int shown;
    uint16_t code;
    int cell;
  } rows[] = {{6, 2, 2}, {6, 0, 0}, {6, 6, -1}, {7, 6, 6}, {20, 6, 6}, {6, 9, -1}, {0, 0, -1}};
  for (const auto& row : rows)
    EXPECT_EQ(QuoteStripCellOf(&block.info, row.shown, STKPTR(0, 0, row.code)), row.cell)
        << row.shown << " " << row.code;
  EXPECT_EQ(QuoteStripCellOf(&block.info, 6, STKPTR(1, 0, 2)), -1) << "another market";
  EXPECT_EQ(QuoteStripCellOf(nullptr, 6, STKPTR(0, 0, 2)), -1);
}

TEST_F(QuoteStripTest, LayoutFitsTheColumnsAndTheRowsTheGridHolds) {
  TestBlock seven(7);
  UseBlock(&seven);
  TDrawGrid* grid = form->DrawGrid1;
  grid->SetColCount(2);
  const int column = grid->DefaultColWidth();
  // Seven members in 2 columns need 4 rows. With room for 3 the height decides, with room for 5
  // the members do.
  for (int room : {3, 5}) {
    // The row height is chosen so that the grid holds the wanted number of rows: a height of 500
    // gives 166 for 3 rows, and 500 / 166 is 3 again.
    grid->SetDefaultRowHeight(grid->Height() / room);
    form->LayoutQuoteStrip(true);
    EXPECT_EQ(grid->Width(), 2 * column);
    EXPECT_EQ(grid->RowCount(), room == 3 ? 3 : 4) << room;
  }
  // The splitter dragged: columns from the width, at most 3, at least 1.
  const struct {
    int width, columns, widthAfter;
  } drags[] = {{5 * column, 3, 5 * column}, {2 * column + 5, 2, 2 * column + 5}, {column / 2, 1, column}};
  // Five columns of width are capped at 3 without narrowing the grid, and the 5 spare pixels of
  // the second drag stay too. Half a column is the one case where the width is changed.
  for (const auto& d : drags) {
    grid->SetWidth(d.width);
    // The handler is called directly after setting the width, as if a drag had just ended.
    form->Splitter1Moved(form->Splitter1);
    EXPECT_EQ(grid->ColCount(), d.columns) << d.width;
    EXPECT_EQ(grid->Width(), d.widthAfter) << d.width;
  }
  EXPECT_EQ(form->Splitter1->Width(), 2);
  EXPECT_EQ(form->Splitter1->Left() + 2, grid->Left()) << "the splitter stands left of the grid";
}

TEST_F(QuoteStripTest, ColumnCommandsNeedTheRoomOfTheForm) {
  TDrawGrid* grid = form->DrawGrid1;
  const int column = grid->DefaultColWidth();
  // Starts away from both tested counts, so a refused command can be seen by the count staying at
  // 1.
  grid->SetColCount(1);
  int subscriptions = 0;
  Hooks().updateQuoteSubscription = [&](bool onlyChanged) {
    EXPECT_TRUE(onlyChanged);
    ++subscriptions;
  };
  // The limit is the form's width less 30, here exactly 3 * column, and an equal width is already
  // refused.
  form->SetWidth(3 * column + 30);  // 3 columns need more than this
  // Counting starts again after the resize, so only calls made by the commands themselves are
  // expected below.
  subscriptions = 0;
  form->N310->Click();
  EXPECT_EQ(grid->ColCount(), 1);
  EXPECT_EQ(subscriptions, 0);
  form->N210->Click();
  EXPECT_EQ(grid->ColCount(), 2);
  EXPECT_EQ(grid->Width(), 2 * column);
  EXPECT_EQ(subscriptions, 1);
  // One pixel more puts 3 columns just under the limit.
  form->SetWidth(3 * column + 31);
  subscriptions = 0;
  form->N310->Click();
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(subscriptions, 1);
  form->PopupMenu3Popup(form->PopupMenu3);
  EXPECT_TRUE(form->N310->Checked());
  EXPECT_FALSE(form->N210->Checked());
  // Closing from the strip's menu and showing it again from the view menu.
  form->N41->Click();
  EXPECT_FALSE(form->DrawGrid1->Visible());
  EXPECT_FALSE(form->Splitter1->Visible());
  EXPECT_FALSE(form->Q1->Checked());
  form->Q1->Click();
  EXPECT_TRUE(form->DrawGrid1->Visible());
  EXPECT_TRUE(form->Splitter1->Visible());
  EXPECT_TRUE(form->Q1->Checked());
  // One call for the change to 3 columns, one for closing and one for showing again; opening the
  // menu adds none.
  EXPECT_EQ(subscriptions, 3);
}

TEST_F(QuoteStripTest, AnEmptyStripShowsItsHintInTheFirstCell) {
  TestBlock empty(0);
  const struct {
    TestBlock* block;
    const char* hint;
  } rows[] = {{&empty, "请向报价排板块中添加品种。"}, {nullptr, "点击鼠标右键，在弹出的菜单中指定窗口内容。"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hint);
    UseBlock(row.block);
    // Both cases lay out to a single row, so the first cell exists although there is no member.
    form->LayoutQuoteStrip(true);
    form->DrawGrid1->Invalidate();
    const ktest::Image shown = Strip();
    const TRect cell = form->DrawGrid1->CellRect(0, 0);
    // The hint as the cell draws it, on the grid's colour.
    Picture expected(cell.Width(), cell.Height(), static_cast<COLORREF>(form->DrawGrid1->Color()));
    // The font, margins and text flags have to match those in DrawGrid1DrawCell, because the
    // pictures are compared pixel by pixel.
    HFONT font = CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
    HGDIOBJ old = SelectObject(expected.dc(), font);
    SetBkMode(expected.dc(), TRANSPARENT);
    SetTextColor(expected.dc(), kHint);
    RECT r{4, 4, cell.Width() - 4, cell.Height() - 4};
    DrawTextA(expected.dc(), row.hint, static_cast<int>(std::strlen(row.hint)), &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(expected.dc(), old);
    DeleteObject(font);
    // The second count guards the first: if the expected picture held no text, it would equal an
    // empty cell and the comparison would prove nothing.
    int differ = 0, hintPixels = 0;
    for (int y = 0; y < cell.Height(); ++y) {
      for (int x = 0; x < cell.Width(); ++x) {
        differ += shown.At(cell.left + x, cell.top + y) != expected.At(x, y);
        hintPixels += expected.At(x, y) == kHint;
      }
    }
    EXPECT_GT(hintPixels, 20);
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(QuoteStripTest, CardSetsThePriceApartInTheRiseLevelOrFallColour) {
  TestBlock block(3);
  UseBlock(&block);
  // Three members in 3 columns lie in one row, so the column number is also the member's index.
  form->DrawGrid1->SetColCount(3);
  form->LayoutQuoteStrip(true);
  Stk(0).reserved1 = 2;  // decimals
  Stk(1).reserved1 = 2;
  Stk(2).reserved1 = 2;
  // All three are measured against the previous settlement of 1000 from SetUp.
  Real(0).last = 123456;  // 1234.56, rising
  Real(1).last = 1000;    // level
  Real(2).last = 900;     // falling
  form->DrawGrid1->Invalidate();
  const ktest::Image shown = Strip();
  // In column order: rising, level, falling.
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(180, 180, 180), RGB(0, 255, 0)};
  for (int col = 0; col < 3; ++col) {
    SCOPED_TRACE(col);
    const TRect cell = form->DrawGrid1->CellRect(col, 0);
    EXPECT_GT(shown.Count(cell.left, cell.top, cell.right, cell.bottom, colours[col]), 0);
    // A card must not hold the colour of another direction anywhere, so the wrong table entry is
    // noticed even if the right colour is there as well.
    for (int other = 0; other < 3; ++other)
      if (other != col) { EXPECT_EQ(shown.Count(cell.left, cell.top, cell.right, cell.bottom, colours[other]), 0); }
    // The first part in its own colour, the frame around the card.
    EXPECT_GT(shown.Count(cell.left, cell.top, cell.right, cell.bottom, RGB(255, 255, 255)), 0);
    // The frame lies inside the cell, on its last pixel row and column.
    EXPECT_EQ(shown.At(cell.left + cell.Width() / 2, cell.bottom - 1), RGB(128, 0, 0));
    EXPECT_EQ(shown.At(cell.right - 1, cell.top + cell.Height() / 2), RGB(128, 0, 0));
  }
  // The second column's frame takes the first's right edge: one line between the cards.
  const TRect second = form->DrawGrid1->CellRect(1, 0);
  // This pixel is the last column of the first card and also the one the second card's frame
  // reaches back to.
  EXPECT_EQ(shown.At(second.left - 1, second.top + 3), RGB(128, 0, 0));
}

TEST_F(QuoteStripTest, AQuoteRedrawsOnlyAShownCard) {
  TestBlock seven(7);
  UseBlock(&seven);
  TDrawGrid* grid = form->DrawGrid1;
  grid->SetColCount(2);
  // Room for 3 rows of 2 leaves 6 cards for 7 members, so the last member has none.
  grid->SetDefaultRowHeight(grid->Height() / 3);
  form->LayoutQuoteStrip(true);
  // If all 7 members had a card, the first half of the test would check nothing.
  ASSERT_EQ(grid->RowCount(), 3);
  const ktest::Image before = Strip();
  // Counts the pixels that differ from the picture taken before any quote changed.
  auto changed = [&](const ktest::Image& after) {
    int n = 0;
    for (int y = 0; y < before.height; ++y)
      for (int x = 0; x < before.width; ++x) n += before.At(x, y) != after.At(x, y);
    return n;
  };
  // Member 6 has no card among the 6 shown.
  Real(6).last = 5000;
  form->RepaintQuoteStripCell(STKPTR(0, 0, 6));
  EXPECT_EQ(changed(Strip()), 0);
  // Member 3 is shown: its card is drawn at once, without waiting for a paint.
  Real(3).last = 5000;
  form->RepaintQuoteStripCell(STKPTR(0, 0, 3));
  const ktest::Image after = Strip();
  EXPECT_GT(changed(after), 0);
  // Member 3 in 2 columns is at column 3 % 2 = 1 and row 3 / 2 = 1.
  const TRect card = grid->CellRect(1, 1);
  // The redrawn frame also touches one pixel line to the left and above, outside this cell. Those
  // pixels already had the frame colour from the neighbouring cards, so no difference is expected
  // there.
  int outside = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (!(x >= card.left && x < card.right && y >= card.top && y < card.bottom))
        outside += before.At(x, y) != after.At(x, y);
  EXPECT_EQ(outside, 0);
}

// The main form's window with its UM_DATA_NOTIFY noted instead of handled.
struct Noted {
  // A window procedure is a plain function without an object, which is why everything it notes is
  // static.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == UM_DATA_NOTIFY) {
      const auto* attr = reinterpret_cast<const VIEW_ATTR_15*>(l);
      wParams.push_back(w);
      // Copied, because the sender's structure is valid only while the message is handled.
      seen.push_back(*attr);
      if (attr->pagingList) {
        // The codes are copied as well: unless the list is held, the sender releases it once the
        // message returns.
        entries.clear();
        for (uint32_t i = 0; i < attr->pagingList->count; ++i) entries.push_back(attr->pagingList->entries[i].code);
        // Plays a view that takes the list over; the test then has to release it.
        if (keep) {
          HoldPagingList(attr->pagingList);
          kept = attr->pagingList;
        }
      }
      return 0;
    }
    // Other messages go on to the form's own procedure, so the window keeps working while it is
    // watched.
    return CallWindowProcA(previous, hwnd, msg, w, l);
  }
  static inline WNDPROC previous = nullptr;
  static inline std::vector<WPARAM> wParams;
  static inline std::vector<VIEW_ATTR_15> seen;
  static inline std::vector<int> entries;
  static inline bool keep = false;
  static inline PagingList* kept = nullptr;
};

TEST_F(QuoteStripTest, ClicksHandTheCardToTheOrderEntryAndOpenAChartWithThePagingList) {
  TestBlock block(5);
  UseBlock(&block);
  TDrawGrid* grid = form->DrawGrid1;
  grid->SetColCount(2);
  form->LayoutQuoteStrip(true);
  std::vector<int> contracts;
  Hooks().setOrderContract = [&](STKPTR stk, bool announce) {
    EXPECT_TRUE(announce);
    contracts.push_back(stk.code);
  };
  // The form's window procedure is swapped for the length of this test and must be put back at its
  // end.
  Noted::previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Noted::Proc)));
  // The notes are static and could still hold entries from an earlier run.
  Noted::wParams.clear();
  Noted::seen.clear();
  // In 2 columns the cell at column 1, row 1 is member 1 * 2 + 1 = 3, and the one at column 0, row
  // 2 is member 4. One case leaves the list to be released by the sender, the other keeps it.
  const struct {
    int col, row;
    bool trendFirst, keep;
    uint16_t view;
    int member;
  } rows[] = {{1, 1, true, false, kViewIntraday, 3}, {0, 2, false, true, kViewKLine, 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    form->MenuItem94->SetChecked(row.trendFirst);
    Noted::keep = row.keep;
    const TRect cell = grid->CellRect(row.col, row.row);
    const int x = cell.left + 5, y = cell.top + 5;
    // The plain click comes first, as with a real mouse: it selects the cell whose row and column
    // the double-click handler reads, and hands over the contract.
    ktest::Click(grid->Handle(), x, y);
    SendMessageA(grid->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    ASSERT_FALSE(Noted::seen.empty());
    const VIEW_ATTR_15& attr = Noted::seen.back();
    EXPECT_EQ(Noted::wParams.back(), 0u);
    EXPECT_EQ(attr.viewType, row.view);
    EXPECT_EQ(Val(attr.stk.code), row.member);
    EXPECT_EQ(attr.blockId, 7u);
    EXPECT_EQ(attr.pagingPos, row.member);
    // The list holds all members of the block in order, not just the clicked one or those shown.
    EXPECT_EQ(Noted::entries, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(contracts.back(), row.member);
  }
  // A list a view took over stays with it.
  ASSERT_NE(Noted::kept, nullptr);
  // The one holder is Noted itself, and the sender must not have released the list. The release
  // below gives that hold back.
  EXPECT_EQ(Noted::kept->holders, 1);
  EXPECT_EQ(Noted::kept->count, 5u);
  ReleasePagingList(Noted::kept);
  Noted::kept = nullptr;
  // A cell without a card opens nothing.
  const size_t opened = Noted::seen.size(), handed = contracts.size();
  // Column 1, row 2 is index 5, the first one past the 5 members, though the grid does have this
  // cell.
  const TRect empty = grid->CellRect(1, 2);
  ktest::Click(grid->Handle(), empty.left + 5, empty.top + 5);
  SendMessageA(grid->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(empty.left + 5, empty.top + 5));
  EXPECT_EQ(Noted::seen.size(), opened);
  EXPECT_EQ(contracts.size(), handed);
  SetWindowLongPtrA(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Noted::previous));
}

TEST_F(QuoteStripTest, ThePickedBlockBecomesTheStripsBlock) {
  const int id = TBlockGroup::AddMarketBlock("上海", 0);
  ASSERT_GE(id, 0);
  int subscriptions = 0;
  Hooks().updateQuoteSubscription = [&](bool) { ++subscriptions; };
  // Shared with the hook by reference, so each step below changes what the next pick returns.
  struct Pick {
    bool ok;
    int id;
  } pick{false, id};
  bool modalDuringPick = false;
  Hooks().pickQuoteStripBlock = [&](const char* caption, int* picked) {
    EXPECT_STREQ(caption, "选择报价排板块");
    // The flags are read while the hook runs, the only time they are expected to be set.
    modalDuringPick = ModalDialogOpen && ModalDialogShowing;
    *picked = pick.id;
    return pick.ok;
  };
  // The id is valid here, so it is the refusal alone that must keep the block from being taken.
  form->N34->Click();
  EXPECT_TRUE(modalDuringPick);
  EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
  EXPECT_EQ(QuoteStripBlock, nullptr) << "cancelled";
  // This time the pick is confirmed, but GetBlock finds nothing for the id.
  pick = {true, 999};
  form->N34->Click();
  EXPECT_EQ(QuoteStripBlock, nullptr) << "no such block";
  pick = {true, id};
  form->N34->Click();
  EXPECT_EQ(QuoteStripBlock, TBlockGroup::GetBlock(id));
  EXPECT_EQ(QuoteStripBlockId, id);
  // The two earlier attempts returned before reaching the subscription hook, so just this one
  // counts.
  EXPECT_EQ(subscriptions, 1);
  EXPECT_EQ(form->DrawGrid1->RowCount(),
            QuoteStripRows(QuoteStripBlock, form->DrawGrid1->ColCount(), form->DrawGrid1->Height(),
                           form->DrawGrid1->DefaultRowHeight()));
  form->N34->Click();
  EXPECT_EQ(subscriptions, 1) << "the same block again changes nothing";
  // The block was added to the shared block group, so it is cleared for the tests that follow.
  TBlockGroup::Clear(true);
}

}  // namespace
