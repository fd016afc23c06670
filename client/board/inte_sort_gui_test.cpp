// The ranking view in a real page window: result files of each kind turned into ranked lists
// (values, formats, colour flags, missing values), the 3 x 3 keyboard and mouse selection,
// Enter's chart request and Escape, and the font and row layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/board/inte_sort.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/files.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;

template <class T>
void Put(Bytes& b, T v) {
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Records of the result kinds; instrument bytes of zero name no instrument, so they pair by position.
Bytes Prices(int32_t price, int32_t reference) {
  Bytes b(4, '\0');
  Put(b, price);
  Put(b, reference);
  return b;
}
Bytes Pair(double a, double c) {
  Bytes b(4, '\0');
  Put(b, a);
  Put(b, c);
  return b;
}
Bytes Range(int32_t high, int32_t low, int32_t reference) {
  Bytes b(4, '\0');
  Put(b, high);
  Put(b, low);
  Put(b, reference);
  return b;
}
Bytes Amount(double amount) {
  Bytes b(4, '\0');
  Put(b, amount);
  return b;
}
// A record naming its instrument, a code index of market 1000.
Bytes Named(uint16_t code, Bytes record) {
  const int16_t market = 1000;
  std::memcpy(record.data(), &market, 2);
  std::memcpy(record.data() + 2, &code, 2);
  return record;
}

// One stock market of id 1000 whose only type is "SHSE2", its type block, and n instruments
// with previous settlement 10.00.
class RankMarket {
 public:
  explicit RankMarket(int count) {
    MKTINFO info{};
    info.marketId = 1000;
    info.marketKind = 0;
    std::snprintf(info.name, sizeof info.name, "%s", "SH");
    std::snprintf(info.shortName, sizeof info.shortName, "%s", "SH");
    info.capacity = static_cast<uint16_t>(count);
    info.typeCount = 1;
    info.types[0].typeCode = 1;
    std::snprintf(info.types[0].typeName, sizeof info.types[0].typeName, "%s", "SHSE2");
    ClearMapPriority();
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    m.Info.types[0].trendIndex = 9;
    m.Info.types[0].trendPointCount = 240;
    m.InstrumentCount = static_cast<uint16_t>(count);
    for (int row = 0; row < count; ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "60%04d", row);
      std::snprintf(s.name, sizeof s.name, "股票%d", row);
      s.priceDivisor = 100;
      s.volumeUnit = 1;
      s.codeIndex = static_cast<uint16_t>(row);
      std::memset(&m.RealData[row], 0, sizeof(REALDATA));
      m.RealData[row].prevSettle = m.RealData[row].prevClose = 1000;
      m.RealData[row].last = 1000;
    }
    m.IndexRows(0, count);
    TBlockGroup::Clear(true);
    block = TBlockGroup::AddTypeBlock("上证A股", 0, 0);
  }
  ~RankMarket() {
    TBlockGroup::Clear(true);
    DestroyMarketTables();
    ClearMapPriority();
  }
  static REALDATA& Real(int row) { return MarketTable[0]->RealData[row]; }
  int block = -1;
};

class RankingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedColours, ColorTable, sizeof ColorTable);
    RegisterRankingView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 600);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    market.reset();
    RegisterViewFactory(kViewRanking, nullptr);
    std::memcpy(ColorTable, savedColours, sizeof ColorTable);
  }

  TInteSort* Open() {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(static_cast<int16_t>(kViewRanking), &a);
    a.tabs[0] = static_cast<int16_t>(market->block);
    auto* view = dynamic_cast<TInteSort*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!view) return nullptr;
    SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return view;
  }
  // The user's temporary folder is shared by the tests running beside this one: the result
  // files' number is this process's own.
  static int FileNumber() { return 31111 + getpid() % 20000; }
  // A result file of number n in the temporary folder.
  static std::string RankPath(int n) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + std::to_string(n) + ".tmp";
  }
  static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Writes the records as file n and announces it to the view as the result kind.
  static void Deliver(TInteSort* view, int kind, const std::vector<Bytes>& records,
                      int n = FileNumber()) {
    Bytes all;
    for (const Bytes& r : records) all += r;
    HANDLE h = CreateFileA(RankPath(n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
    CloseHandle(h);
    SendMessageA(view->PaneWindow(), UM_RANK_FILE_READY, static_cast<WPARAM>(n), kind);
  }
  static std::vector<int> Codes(const InteSortChild* list) {
    std::vector<int> out;
    for (int i = 0; i < list->Items.GetCount(); ++i) out.push_back(list->Items.GetAt(i).stk.code);
    return out;
  }
  static std::vector<std::string> Texts(const InteSortChild* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items.GetCount(); ++i)
      out.push_back(TInteSort::FormatValue(list->Index, list->Items.GetAt(i).value));
    return out;
  }
  static std::vector<uint32_t> Flags(const InteSortChild* list) {
    std::vector<uint32_t> out;
    for (int i = 0; i < list->Items.GetCount(); ++i) out.push_back(list->Items.GetAt(i).flags);
    return out;
  }

  kwin::testing::TempTree tree;
  std::unique_ptr<RankMarket> market = std::make_unique<RankMarket>(6);
  COLORREF savedColours[kColorTableSize];
  TMultiViewMain* page = nullptr;
};

constexpr uint32_t kUp = kIsciPriceRise | kIsciValueRise, kEven = kIsciPriceLevel | kIsciValueLevel,
                   kNone = kIsciNoPrice | kIsciValueNeutral;

TEST_F(RankingTest, TodaysChangeRanksRiseFromTheFileAndFallFromTheCompletedRecords) {
  TInteSort* view = Open();
  ASSERT_NE(view, nullptr);
  const int32_t last[] = {1100, 0, 990, 0, 1200, 1000};
  for (int row = 0; row < 6; ++row) RankMarket::Real(row).last = last[row];
  RankMarket::Real(3).prevSettle = 0;
  // Row 1 has no price, row 3 no reference: both sort last as "---".
  Deliver(view, 1,
          {Prices(1100, 1000), Prices(0, 1000), Prices(990, 1000), Prices(1000, 0), Prices(1200, 1000),
           Prices(1000, 1000)});
  EXPECT_FALSE(Exists(RankPath(FileNumber())));
  const InteSortChild* rise = view->Lists[0];
  EXPECT_EQ(Codes(rise), (std::vector<int>{4, 0, 5, 2, 1, 3}));
  EXPECT_EQ(Texts(rise), (std::vector<std::string>{"20.00", "10.00", "0.00", "-1.00", "---", "---"}));
  // The file filled row 3's empty price, not its empty reference.
  EXPECT_EQ(Val(RankMarket::Real(3).last), 1000);
  EXPECT_EQ(Val(RankMarket::Real(3).prevSettle), 0);
  EXPECT_EQ(Flags(rise), (std::vector<uint32_t>{kUp, kUp, kEven, 0, kNone, kUp}));
  const InteSortChild* fall = view->Lists[3];
  EXPECT_EQ(Codes(fall), (std::vector<int>{2, 5, 0, 4, 1, 3}));
  EXPECT_EQ(Texts(fall), (std::vector<std::string>{"-1.00", "0.00", "10.00", "20.00", "---", "---"}));
  EXPECT_DOUBLE_EQ(rise->Items.GetAt(0).price, 12.0);
  EXPECT_STREQ(rise->Items.GetAt(0).name, "股票4");
}

TEST_F(RankingTest, EachKindRanksItsValueWithItsFormatAndFlags) {
  TInteSort* view = Open();
  ASSERT_NE(view, nullptr);
  // Every price is level with its reference, so only the value flags differ.
  const uint32_t level = kIsciPriceLevel;
  struct Case {
    const char* name;
    int kind;
    std::vector<Bytes> records;
    int list;
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<uint32_t> flags;
  } cases[] = {
      {"5-minute rise", 6, {Prices(1010, 1000), Prices(999, 1000), Prices(5, 0), Prices(10000, 10001)}, 1,
       {0, 2, 4, 5, 3, 1}, {"1.00", "0.00", "0.00", "0.00", "-0.01", "-0.10"},
       {level | kIsciValueRise, level | kIsciValueLevel, level | kIsciValueLevel, level | kIsciValueLevel, level, level}},
      {"5-minute fall", 6, {Prices(1010, 1000), Prices(999, 1000)}, 4, {1, 2, 3, 4, 5, 0},
       {"-0.10", "0.00", "0.00", "0.00", "0.00", "1.00"}, {}},
      {"bid-ask ratio", 2, {Pair(3, 1), Pair(1, 3), Pair(1, 1), Pair(0, 0)}, 2, {0, 2, 3, 4, 5, 1},
       {"50.000", "0.000", "0.000", "0.000", "0.000", "-50.000"},
       {level | kIsciValueRise, level | kIsciValueLevel, level | kIsciValueLevel, level | kIsciValueLevel,
        level | kIsciValueLevel, level}},
      {"bid-ask ratio from the bottom", 2, {Pair(3, 1), Pair(1, 3)}, 5, {1, 2, 3, 4, 5, 0},
       {"-50.000", "0.000", "0.000", "0.000", "0.000", "50.000"}, {}},
      // Rows 2 to 5: a short file leaves the starting value.
      {"amplitude", 3, {Range(1100, 1000, 1000), Range(1100, 1000, 0)}, 6, {0, 1, 2, 3, 4, 5},
       {"10.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, std::vector<uint32_t>(6, level | kIsciValueRise)},
      // 240 points over 10 elapsed minutes: 24 x volume / average; an average of 0.005 keeps 1.
      {"volume ratio", 4, {Pair(12.3456, 24), Pair(100, 0.005), Pair(1, 2e8), Pair(1, 48)}, 7, {0, 1, 2, 4, 5, 3},
       {"12.346", "1.000", "1.000", "1.000", "1.000", "0.500"}, std::vector<uint32_t>(6, level | kIsciValueNeutral)},
      {"amount", 5, {Amount(123456), Amount(5e4), Amount(-1)}, 8, {0, 1, 3, 4, 5, 2},
       {"12.35", "5.00", "0.00", "0.00", "0.00", "-0.00"}, std::vector<uint32_t>(6, level | kIsciValueNeutral)},
      // A server listing in its own order: records go to the members they name; one naming no
      // member pairs by position.
      {"amount, ranked records", 5, {Named(3, Amount(3e4)), Named(0, Amount(1e4)), Named(9, Amount(9e9))}, 8,
       {2, 3, 0, 1, 4, 5}, {"900000.00", "3.00", "1.00", "0.00", "0.00", "0.00"}, {}},
  };
  for (const Case& c : cases) {
    Deliver(view, c.kind, c.records);
    const InteSortChild* list = view->Lists[c.list];
    EXPECT_EQ(Codes(list), c.codes) << c.name;
    EXPECT_EQ(Texts(list), c.texts) << c.name;
    if (!c.flags.empty()) {
      EXPECT_EQ(Flags(list), c.flags) << c.name;
    }
    EXPECT_FALSE(Exists(RankPath(FileNumber()))) << c.name;
  }
  // A kind the view does not know changes nothing and its file goes.
  const std::vector<int> before = Codes(view->Lists[8]);
  Deliver(view, 7, {Amount(9e9)});
  EXPECT_FALSE(Exists(RankPath(FileNumber())));
  EXPECT_EQ(Codes(view->Lists[8]), before);
  // An answer for the block shown before (every record names an instrument of the market that is
  // no member) is dropped whole: the lists and the members' empty prices stay as they were.
  const std::vector<std::string> texts = Texts(view->Lists[8]);
  Deliver(view, 5, {Named(40, Amount(4e9)), Named(41, Amount(5e9)), Named(42, Amount(6e9))});
  EXPECT_FALSE(Exists(RankPath(FileNumber())));
  EXPECT_EQ(Texts(view->Lists[8]), texts);
  RankMarket::Real(1).last = 0;
  Deliver(view, 1, {Named(40, Prices(1500, 1000)), Named(41, Prices(1500, 1000))});
  EXPECT_EQ(Val(RankMarket::Real(1).last), 0);
  // No list of the first row took the other kinds' results.
  EXPECT_EQ(view->Lists[0]->Items.GetCount(), 0);
}

TEST_F(RankingTest, ArrowsWrapAroundTheThreeByThreeGrid) {
  TInteSort* view = Open();
  ASSERT_NE(view, nullptr);
  const int R = view->Layout.rows;
  ASSERT_GT(R, 3);
  struct Case {
    int list, row;
    WORD key;
    int toList, toRow;
  } cases[] = {
      {0, 0, VK_RIGHT, 1, 0},  {3, 2, VK_LEFT, 5, 2},       {5, 2, VK_RIGHT, 3, 2},
      {1, 0, VK_UP, 7, R - 1}, {8, R - 1, VK_DOWN, 2, 0},   {4, 1, VK_UP, 4, 0},
      {4, 1, VK_DOWN, 4, 2},   {6, R - 1, VK_DOWN, 0, 0},   {2, 0, VK_UP, 8, R - 1},
  };
  for (const Case& c : cases) {
    for (InteSortChild* list : view->Lists) list->SelectedRow = -1;
    view->CurList = c.list;
    view->Lists[c.list]->SelectedRow = c.row;
    SendMessageA(view->PaneWindow(), WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(view->CurList, c.toList) << c.list << " key " << c.key;
    EXPECT_EQ(view->Lists[c.toList]->SelectedRow, c.toRow) << c.list << " key " << c.key;
    int selected = 0;
    for (InteSortChild* list : view->Lists) selected += list->SelectedRow >= 0;
    EXPECT_EQ(selected, 1) << c.list << " key " << c.key;
  }
}

TEST_F(RankingTest, ClicksSelectRowsAndEnterAsksForTheChartOfTheRankedBlock) {
  TInteSort* view = Open();
  ASSERT_NE(view, nullptr);
  Deliver(view, 5, {Amount(1e4), Amount(3e4), Amount(2e4)});
  const int h = view->Layout.rowHeight;
  InteSortChild* amount = view->Lists[8];
  SendMessageA(amount->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, h * 3 + 1));
  EXPECT_EQ(view->CurList, 8);
  EXPECT_EQ(amount->SelectedRow, 2);
  EXPECT_EQ(view->Lists[0]->SelectedRow, -1);
  // The title line selects the first row.
  SendMessageA(amount->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 1));
  EXPECT_EQ(amount->SelectedRow, 0);
  EXPECT_EQ(amount->HitRow(100000), view->Layout.rows - 1);

  SendMessageA(view->PaneWindow(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(view->PaneWindow(), WM_KEYDOWN, VK_RETURN, 0);
  // No main window's "走势图优先(&M)": the K-line chart, paging through the ranked block.
  EXPECT_EQ(view->ChartRequest.viewType, kViewKLine);
  EXPECT_EQ(Val(view->ChartRequest.stk.code), 2);
  EXPECT_EQ(view->ChartRequest.blockId, static_cast<uint32_t>(market->block));

  // A list whose result has not come: the row number carries over, Enter does nothing.
  view->ChartRequest.viewType = 0;
  SendMessageA(view->PaneWindow(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(view->CurList, 7);
  EXPECT_EQ(view->Lists[7]->SelectedRow, 1);
  SendMessageA(view->PaneWindow(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(view->ChartRequest.viewType, 0);

  // Escape asks the page for the pane's previous view.
  SendMessageA(view->PaneWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, page->PageHandle(), UM_PANE_BACK, UM_PANE_BACK, PM_REMOVE));
  EXPECT_EQ(msg.lParam, view->PaneIdentity());
}

TEST_F(RankingTest, TheFontFollowsTheWidthAndListsKeepTwentyEntries) {
  market.reset();
  market = std::make_unique<RankMarket>(30);
  TInteSort* view = Open();
  ASSERT_NE(view, nullptr);
  struct Case {
    int width, fontHeight;
  } cases[] = {{60, 15}, {1000, 25}, {600, 15}, {840, 21}};
  for (const Case& c : cases) {
    page->SetBounds(0, 0, c.width, 400);
    ktest::Pump(20);
    const int W = view->ClientWidth();
    int expected = (W / 3 - 4) / 13;
    expected = expected < 15 ? 15 : expected > 25 ? 25 : expected;
    EXPECT_EQ(view->FontHeight, expected) << c.width;
    if (W == c.width) {
      EXPECT_EQ(view->FontHeight, c.fontHeight) << c.width;
    }
  }
  ASSERT_LT(view->Layout.rows, 20);
  std::vector<Bytes> records;
  for (int i = 0; i < 30; ++i) records.push_back(Amount(1e4 * i));
  Deliver(view, 5, records);
  ASSERT_EQ(view->Lists[8]->Items.GetCount(), 20);
  EXPECT_EQ(Val(view->Lists[8]->Items.GetAt(0).stk.code), 29);
  EXPECT_EQ(Val(view->Lists[8]->Items.GetAt(19).stk.code), 10);
}

}  // namespace
