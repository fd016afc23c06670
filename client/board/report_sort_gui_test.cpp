// The board's sorting in a real page window: local sorts and where the selection goes, ranking
// result files of each kind as the request client writes them, stale answers, the ranking
// requests (kinds, the block or its listed members, the 320 cut) and the ticks that repeat them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/board/board_page_testing.h"
#include "client/board/board_sort.h"
#include "client/board/board_test_market.h"
#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/system_messages.h"
#include "client/foundation/util_data.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_queue.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

using kwin::testing::Val;
using board_testing::BoardMarket;

namespace {

constexpr int kCount = 340;

template <class T>
void Put(std::string& rec, int at, T v) {
  std::memcpy(rec.data() + at, &v, sizeof v);
}

class BoardSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    // Rows, header, level, rise and fall apart, and real fonts, so that text shows.
    std::memcpy(savedColours, ColorTable, sizeof ColorTable);
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    const std::pair<int, COLORREF> colours[] = {{17, RGB(10, 10, 40)},   {63, RGB(30, 40, 60)},
                                                {34, RGB(50, 50, 50)},   {22, RGB(220, 220, 220)},
                                                {20, RGB(200, 200, 200)}, {21, RGB(255, 0, 0)},
                                                {19, RGB(0, 230, 0)}};
    for (auto [key, colour] : colours) ColorTable[key - 1] = colour;
    for (int i : {11, 12, 13}) FontTable[i] = FontEntry{1, "Arial", 15};
    savedHooks = PaneHooksOf();
    PaneHooksOf().setOrderContract = [this](STKPTR stk, bool) { published.push_back(stk); };
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    ktest::Pump(30);
    ClearRequestQueue();
    savedRights = CurrentUserRights;
  }
  void TearDown() override {
    ClearRequestQueue();
    SetNormalClnt(nullptr);
    CurrentUserRights = savedRights;
    delete page;
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    PaneHooksOf() = savedHooks;
    std::memcpy(ColorTable, savedColours, sizeof ColorTable);
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  TReport* Open(uint16_t block, int row) {
    return board_testing::OpenBoard(page, {static_cast<int16_t>(block)}, block, row);
  }

  // The result file n as the request client leaves it, the board told with sequence seq. The
  // temporary folder is the user's, shared by the tests running beside this one: the number is
  // this process's own.
  std::string Deliver(TReport* board, const std::string& bytes, int seq,
                      int n = 4711 + getpid() % 20000) {
    char folder[MAX_PATH];
    EXPECT_GT(GetTempPathA(sizeof folder, folder), 0u);
    std::string posix;
    EXPECT_TRUE(kwin::MapPath(folder, posix));
    const std::string file = posix + "/" + std::to_string(n) + ".tmp";
    FILE* f = std::fopen(file.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return file;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    SendMessageA(board->PaneWindow(), UM_RANK_FILE_READY, static_cast<WPARAM>(n), seq);
    return file;
  }

  static std::vector<int> Codes(const TReport* board) {
    std::vector<int> codes;
    for (int i = 0; i < board->RowCount; ++i) codes.push_back(board->Rows[i].code);
    return codes;
  }

  static std::vector<RequestItem> Queued() {
    const RequestQueue& q = GetRequestQueue();
    std::vector<RequestItem> out;
    for (BYTE i = q.inFlight; i != q.end; ++i)
      if (q.items[i].kind) out.push_back(q.items[i]);
    return out;
  }
  kwin::testing::TempTree tree;
  BoardMarket market{kCount};
  char savedUserPath[sizeof UserPath];
  COLORREF savedColours[kColorTableSize];
  FontEntry savedFonts[kFontTableSize];
  PaneHooks savedHooks;
  decltype(CurrentUserRights) savedRights;
  TMultiViewMain* page = nullptr;
  std::vector<STKPTR> published;
};

TEST_F(BoardSortTest, LocalSortsKeepTheInstrumentSelectedOrGoToTheTop) {
  TReport* board = Open(board_testing::kHalfBlock, 100);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->RowCount, kCount / 2);
  const struct {
    int column;
    uint8_t descending;
    int first, last;
  } table[] = {{0, 0, 169, 0}, {0, 1, 0, 169}, {1, 0, 169, 0}, {9, 1, 0, 169}, {1, 1, 0, 169}};
  for (const auto& t : table) {
    board->Attr.sortColumn = static_cast<uint32_t>(t.column);
    board->SortDescending = t.descending;
    board->RequestSort(true);
    EXPECT_EQ(Val(board->Rows[0].code), t.first) << t.column << " " << int{t.descending};
    EXPECT_EQ(Val(board->Rows[board->RowCount - 1].code), t.last) << t.column;
    // The instrument stays current and in view.
    const int row = board->DrawGrid1->Row();
    EXPECT_EQ(Val(board->Rows[row - 1].code), 100) << t.column;
    EXPECT_GE(row, board->DrawGrid1->TopRow());
    EXPECT_LE(row, board->DrawGrid1->TopRow() + board->DrawGrid1->VisibleRowCount());
    EXPECT_EQ(Val(board->Attr.stk.code), 100);
  }
  // The user's scroll position stays while the row is in view.
  board->Attr.sortColumn = 0;
  board->SortDescending = 1;
  board->RequestSort(true);
  const int top = board->DrawGrid1->TopRow();
  board->DrawGrid1->SetTopRow(top - 2);
  board->RequestSort(true);
  EXPECT_EQ(board->DrawGrid1->TopRow(), top - 2);
  // After a new sort column the first row is current and the top shows.
  board->GoTopAfterSort = 1;
  board->SortDescending = 0;
  board->RequestSort(true);
  EXPECT_EQ(board->DrawGrid1->Row(), 1);
  EXPECT_EQ(board->DrawGrid1->TopRow(), 1);
  EXPECT_EQ(Val(board->Attr.stk.code), 169);
  EXPECT_EQ(board->GoTopAfterSort, 0);
}

// One file per kind, its records in block order; values that the kind's rule gives, or none.
TEST_F(BoardSortTest, RankingFilesOfEachKindSortTheBlock) {
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  const int n = board->RowCount;
  // Distinct per member, 1 to n.
  auto rank = [n](int m) { return (m * 7) % n + 1; };
  MarketTable[0]->NameTable[2].volumeUnit = 10;
  MarketTable[0]->Info.types[0].trendPointCount = 240;
  MarketTable[0]->Info.types[0].trendIndex = 9;
  using Value = std::optional<double>;
  struct Case {
    int column, size;
    std::function<Value(int m, std::string& rec)> fill;
    int records = -1;  // all members
    bool ranked = false;  // the records in the server's order instead of the block's
  };
  const Case cases[] = {
      {6, 8, [&](int m, std::string& r) -> Value {
         if (m == 3) return std::nullopt;  // price 0
         Put<int32_t>(r, 4, rank(m) * 100 + 1);
         return (rank(m) * 100 + 1) / 100.0;
       }},
      {59, 8, [&](int m, std::string& r) -> Value { Put<int32_t>(r, 4, -rank(m)); return -rank(m); }},
      {88, 8, [&](int m, std::string& r) -> Value { Put<int32_t>(r, 4, rank(m)); return rank(m) / 100.0; }},
      // Column 22 is ranked as kind 7: volumes over the volume unit.
      {22, 12, [&](int m, std::string& r) -> Value {
         Put<double>(r, 4, rank(m) * 10.0);
         return m == 2 ? rank(m) : rank(m) * 10.0;
       }},
      {8, 12, [&](int m, std::string& r) -> Value { Put<double>(r, 4, rank(m) + 0.5); return rank(m) + 0.5; }},
      {10, 12, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 8, 5000);
         if (m == 1) return std::nullopt;  // price 0 sorts last either way
         Put<int32_t>(r, 4, 5000 + rank(m));
         return rank(m) / 100.0;
       }},
      {11, 12, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 4, 1000 + rank(m));
         if (m == 4) return std::nullopt;  // reference 0
         Put<int32_t>(r, 8, 1000);
         return rank(m) * 100.0 / 1000;
       }},
      {30, 12, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 4, 100);
         Put<int32_t>(r, 8, 100 + rank(m));
         return -rank(m);
       }},
      {12, 16, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 4, 2000 + rank(m));
         Put<int32_t>(r, 8, 2000);
         if (m == 2) return std::nullopt;  // reference 0
         Put<int32_t>(r, 12, 4000);
         return rank(m) * 100.0 / 4000;
       }},
      {13, 20, [&](int m, std::string& r) -> Value {
         const double average = m == 1 ? 0.005 : m == 6 ? 2e8 : 50.0;
         Put<double>(r, 4, rank(m) * 1.0);
         Put<double>(r, 12, average);
         if (m == 1 || m == 6) return std::nullopt;
         return 240.0 * rank(m) / average / 10;
       }},
      {20, 20, [&](int m, std::string& r) -> Value {
         if (m == 0) return std::nullopt;  // no volume on either side
         Put<double>(r, 4, rank(m) * 1.0);
         Put<double>(r, 12, 10.0);
         return (rank(m) - 10.0) * 100 / (rank(m) + 10.0);
       }},
      // A short file: the members without a record sort last.
      {6, 8, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 4, rank(m) * 100);
         return m < 5 ? Value(rank(m)) : std::nullopt;
       }, 5},
      // Records listed in another order than the block's still carry their own instrument.
      {6, 8, [&](int m, std::string& r) -> Value {
         Put<int32_t>(r, 4, rank(m) * 100);
         return rank(m);
       }, -1, true},
      // Without options data the option kinds give nothing.
      {84, 12, [&](int, std::string& r) -> Value { Put<double>(r, 4, 1.0); return std::nullopt; }},
  };
  for (const Case& c : cases) {
    for (uint8_t descending : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "column " << c.column << " descending " << int{descending});
      board->Attr.sortColumn = static_cast<uint32_t>(c.column);
      board->SortDescending = descending;
      std::string file;
      std::vector<Value> want(n);
      const int records = c.records < 0 ? n : c.records;
      for (int m = 0; m < n; ++m) {
        std::string rec(c.size, '\0');
        Put<int16_t>(rec, 0, 2100);
        Put<uint16_t>(rec, 2, static_cast<uint16_t>(m));
        want[m] = c.fill(m, rec);
        if (m < records) file = c.ranked ? rec + file : file + rec;
      }
      const std::string path = Deliver(board, file, board->RequestSeq);
      EXPECT_NE(access(path.c_str(), F_OK), 0);
      ASSERT_EQ(board->RowCount, n);
      // Values by instrument; the valued rows first in order, the others after them.
      bool inMissing = false;
      for (int i = 0; i < n; ++i) {
        const int m = board->Rows[i].code;
        if (!want[m]) {
          EXPECT_EQ(board->SortValues[i], MissingSortValue(descending)) << m;
          inMissing = true;
          continue;
        }
        EXPECT_FALSE(inMissing) << "valued row " << m << " after a missing one";
        EXPECT_NEAR(board->SortValues[i], *want[m], 1e-9) << m;
        if (i > 0 && !inMissing) {
          EXPECT_TRUE(descending ? board->SortValues[i - 1] >= board->SortValues[i]
                                 : board->SortValues[i - 1] <= board->SortValues[i])
              << i;
        }
      }
    }
  }
}

TEST_F(BoardSortTest, FastChangeAndIndexRelativeKindsAndTheOptionPrices) {
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  const int n = board->RowCount;
  auto file = [&](int size, const std::function<void(int, std::string&)>& fill) {
    std::string bytes;
    for (int m = 0; m < n; ++m) {
      std::string rec(size, '\0');
      fill(m, rec);
      bytes += rec;
    }
    return bytes;
  };
  // Column 21: a zero reference gives 0, and each value lands in the quote record.
  board->Attr.sortColumn = 21;
  for (int m = 0; m < n; ++m) BoardMarket::Real(m).rapidChange = 99;
  Deliver(board, file(12, [](int m, std::string& r) {
            Put<int32_t>(r, 4, 1000 + m);
            Put<int32_t>(r, 8, m == 7 ? 0 : 1000);
          }),
          board->RequestSeq);
  EXPECT_FLOAT_EQ(BoardMarket::Real(7).rapidChange, 0.0f);
  EXPECT_FLOAT_EQ(BoardMarket::Real(20).rapidChange, 2.0f);
  EXPECT_EQ(Val(board->Rows[0].code), n - 1);

  // Column 14 outside markets 1000 and 1001: 0 for every valued row, whatever the index records.
  board->Attr.sortColumn = 14;
  std::string index(24, '\0');
  Put<int32_t>(index, 4, 1100);
  Put<int32_t>(index, 8, 1000);
  Deliver(board, index + file(12, [](int m, std::string& r) {
            Put<int32_t>(r, 4, m == 5 ? 0 : 1000 + 3 * m);
            Put<int32_t>(r, 8, 1000);
          }),
          board->RequestSeq);
  ASSERT_EQ(board->RowCount, n);
  EXPECT_EQ(Val(board->Rows[n - 1].code), 5);
  for (int i = 0; i < n - 1; ++i) EXPECT_EQ(board->SortValues[i], 0.0) << i;

  // Column 75 with price and settlement 0: no value and the quote record as it was.
  board->Attr.sortColumn = 75;
  const REALDATA before = BoardMarket::Real(3);
  Deliver(board, file(12, [](int, std::string&) {}), board->RequestSeq);
  EXPECT_EQ(std::memcmp(&before, &BoardMarket::Real(3), sizeof before), 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(board->SortValues[i], MissingSortValue(true));
}

TEST_F(BoardSortTest, AStaleAnswerIsDeletedUnreadAndAKindWithoutRuleChangesNothing) {
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  const std::vector<int> before = Codes(board);
  std::string bytes;
  for (int m = 0; m < board->RowCount; ++m) {
    std::string rec(8, '\0');
    Put<int32_t>(rec, 4, 100 + m);  // would reverse the block
    bytes += rec;
  }
  board->Attr.sortColumn = 6;
  const std::string path = Deliver(board, bytes, board->RequestSeq - 1);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(Codes(board), before);
  // Column 31 (the update time) has no ranking rule.
  board->Attr.sortColumn = 31;
  EXPECT_FALSE(board->ReadRankingFile(path.c_str()));
  Deliver(board, bytes, board->RequestSeq);
  EXPECT_EQ(Codes(board), before);
  // Read when it answers the newest request.
  board->Attr.sortColumn = 6;
  Deliver(board, bytes, board->RequestSeq);
  EXPECT_EQ(Val(board->Rows[0].code), board->RowCount - 1);

  // Hidden codes leave the ranked market block as they leave its tab.
  ASSERT_TRUE(tree.WriteFile("KorlanUser/HideCode.ini", "[Hide]\r\n半数=c001,c168\r\n"));
  Deliver(board, bytes, board->RequestSeq);
  EXPECT_EQ(board->RowCount, kCount / 2 - 2);
  EXPECT_EQ(Val(board->Rows[0].code), kCount / 2 - 1);
  EXPECT_EQ(Val(board->Rows[1].code), kCount / 2 - 3);
  EXPECT_EQ(Val(board->Rows[board->RowCount - 1].code), 0);
  EXPECT_EQ(board->DrawGrid1->RowCount(), board->RowCount + 1);

  // A board whose buffers could not be had sorts and reads nothing.
  BoardRow* rows = board->Rows;
  double* values = board->SortValues;
  for (int missing = 0; missing < 2; ++missing) {
    board->Rows = missing == 0 ? nullptr : rows;
    board->SortValues = missing == 1 ? nullptr : values;
    board->Attr.sortColumn = 0;
    board->RequestSort(true);
    board->Attr.sortColumn = 6;
    const std::string again = Deliver(board, bytes, board->RequestSeq);
    EXPECT_NE(access(again.c_str(), F_OK), 0);
  }
  board->Rows = rows;
  board->SortValues = values;
  EXPECT_EQ(Val(board->Rows[0].code), kCount / 2 - 1);
}

TEST_F(BoardSortTest, ServerSortsAskForTheKindTheBlockOrItsFirstMembers) {
  TReport* board = Open(board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  // Not logged in: nothing is asked and nothing moves.
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 6, 0);
  EXPECT_TRUE(Queued().empty());
  TNormalClnt client;
  SetNormalClnt(&client);

  const std::vector<int> before = Codes(board);
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 22, 0);
  std::vector<RequestItem> items = Queued();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].subKind, 7);
  EXPECT_EQ(items[0].valueF, board_testing::kAllBlock);
  EXPECT_EQ(items[0].valueB, 0);
  EXPECT_EQ(items[0].valueH, board->RequestSeq);
  EXPECT_EQ(items[0].market, 0);
  EXPECT_EQ(Codes(board), before);
  ClearRequestQueue();

  // A user block sends its first 320 members.
  BlockTable[board_testing::kAllBlock].kind = kBlockUser;
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 55, 0);
  items = Queued();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].subKind, 10);
  // The list itself went with the request when the client tried to send it.
  EXPECT_EQ(items[0].valueF, 320);
  ClearRequestQueue();

  // A local column sorts at once and asks nothing.
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 0, 0);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(Codes(board), before);
}

TEST_F(BoardSortTest, RefreshAndFastChangeTicksAskWhatTheirColumnsNeed) {
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  TNormalClnt client;
  SetNormalClnt(&client);
  // A new client starts without rights.
  CurrentUserRights.marketRights[0] = {2100, 0xFFFFFFFFu};
  const int c = board->DrawGrid1->FixedCols();
  board->Attr.columns[c] = 21;
  const struct {
    int param;
    uint32_t sort;
    int kind;  // 0: nothing asked
    int mode;
    bool newSeq;
  } table[] = {{1, 6, 6, 0, true}, {1, 9, 0, 0, false}, {1, 0, 0, 0, false},
               {2, 6, 21, 1, false}, {2, 21, 0, 0, false}};
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "param " << t.param << " sort " << t.sort);
    board->Attr.sortColumn = t.sort;
    const int seq = board->RequestSeq;
    board->OnNotify(kNotifySecondTick, STKPTR(), t.param, 0);
    const std::vector<RequestItem> items = Queued();
    EXPECT_EQ(board->RequestSeq, t.newSeq ? seq + 1 : seq);
    if (t.kind == 0) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subKind, t.kind);
    EXPECT_EQ(items[0].market, t.mode);
    if (t.param == 2) {
      // The visible rows.
      EXPECT_GT(items[0].valueF, 0);
      EXPECT_LE(items[0].valueF, board->DrawGrid1->VisibleRowCount() + 1);
      EXPECT_EQ(items[0].valueH, 0);
    }
    ClearRequestQueue();
  }
}

// Column 21 repainted in place, without a grid repaint: the new values change that column's
// cells of the visible rows and nothing else, with the columns scrolled or not and the current
// row framed or not, and the grid then shows what a whole paint shows.
TEST_F(BoardSortTest, TheFastChangeColumnRepaintsItsOwnCellsOnly) {
  const int savedStyle = SelectedRowStyle;
  for (int32_t& f : ColumnTables->fixedCol) f = 2;
  // Narrow enough for the columns to scroll.
  page->SetBounds(0, 0, 420, 500);
  ktest::Pump(20);
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  const int fixed = board->DrawGrid1->FixedCols();
  const int at = fixed + 2;
  ASSERT_LT(at, static_cast<int>(board->Attr.columnCount));
  board->Attr.columns[at] = 21;
  ASSERT_EQ(fixed, 2);
  for (int style : {1, 3})
  for (int left : {fixed, fixed + 1}) {
    SCOPED_TRACE(testing::Message() << "style " << style << ", left column " << left);
    SelectedRowStyle = style;
    for (int m = 0; m < board->RowCount; ++m) BoardMarket::Real(m).rapidChange = 0;
    board->DrawGrid1->SetLeftCol(left);
    ASSERT_EQ(board->DrawGrid1->LeftCol(), left);
    board->DrawGrid1->Invalidate();
    ktest::Pump(20);
    const ktest::Image before = ktest::Grab(board->DrawGrid1->Handle());
    for (int m = 0; m < board->RowCount; ++m) BoardMarket::Real(m).rapidChange = -3.5f;
    board->RepaintColumn21();
    const ktest::Image after = ktest::Grab(board->DrawGrid1->Handle());
    auto changedIn = [&](const RECT& r) {
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += before.At(x, y) != after.At(x, y);
      return n;
    };
    RECT all{};
    GetClientRect(board->DrawGrid1->Handle(), &all);
    const int top = board->DrawGrid1->TopRow();
    for (int r = top; r < top + board->DrawGrid1->VisibleRowCount(); ++r) {
      const TRect cell = board->DrawGrid1->CellRect(at, r);
      EXPECT_GT(changedIn(RECT{cell.left, cell.top, cell.right, cell.bottom}), 0) << r;
    }
    // Below the header, within the column (its fill reaches one pixel further), down to a
    // partly shown last row.
    const TRect first = board->DrawGrid1->CellRect(at, top);
    EXPECT_EQ(changedIn(all), changedIn(RECT{first.left, first.top, first.right + 1, all.bottom}));
    board->DrawGrid1->Invalidate();
    ktest::Pump(20);
    const ktest::Image whole = ktest::Grab(board->DrawGrid1->Handle());
    int differ = 0;
    for (int y = all.top; y < all.bottom; ++y)
      for (int x = all.left; x < all.right; ++x) differ += after.At(x, y) != whole.At(x, y);
    EXPECT_EQ(differ, 0) << "pixels the repaint left otherwise than a whole paint";
  }
  SelectedRowStyle = savedStyle;
}

// A header title of the user's own, keyed by market id and column id in usersetting.ini.
TEST_F(BoardSortTest, TheUserTitleOfAMarketsColumnReplacesTheCatalogues) {
  TReport* board = Open(board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  const int id = board->Attr.columns[1];
  const TRect h = board->DrawGrid1->CellRect(1, 0);
  const RECT header{h.left, h.top, h.right, h.bottom};
  auto picture = [&](const std::string& ini) {
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", ini));
    board->DrawGrid1->Invalidate();
    ktest::Pump(20);
    const ktest::Image image = ktest::Grab(board->DrawGrid1->Handle());
    std::vector<COLORREF> pixels;
    for (int y = header.top; y < header.bottom; ++y)
      for (int x = header.left; x < header.right; ++x) pixels.push_back(image.At(x, y));
    return pixels;
  };
  const std::vector<COLORREF> catalogue = picture("");
  const std::string key = std::to_string(id);
  // The market index (0) is not the key; the market id is.
  EXPECT_EQ(picture("[MARKET]\r\n0_" + key + "=XYZ\r\n"), catalogue);
  const std::vector<COLORREF> own = picture("[MARKET]\r\n2100_" + key + "=XYZ\r\n");
  EXPECT_NE(own, catalogue);
  EXPECT_EQ(picture("[MARKET]\r\n2100_" + key + "=XYZ\r\n2100_" + std::to_string(id + 1) + "=Q\r\n"), own);
}

}  // namespace
