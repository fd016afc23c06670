// The range statistics dialog over a few day bars of a futures, a stock and a forex market, and
// the spiral calendar's dates and box.
#include "client/chart/zone_stat_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/chart/spiral_calendar.h"
#include "client/chart/tech_form.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_price_edit.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/market/kline_files.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"

using namespace market_records;

namespace {

// Positions in MarketTable, so they must follow the order of infos in SetUp.
enum : int { kQH = 0, kSH = 1, kWH = 2 };
// The dialog treats 7 as day bars, where the settlement can be the base, and 8 as a longer series
// that measures from the close.
constexpr int kDayBars = 7, kWeekBars = 8;

// The view the dialog reports to: it keeps the last range it heard.
class ZoneView : public TForm {
 public:
  ZoneView() : TForm(nullptr) {}
  void WndProc(TMessage& m) override {
    // Records first and last bar index as they arrive, then lets the form handle the message as
    // usual.
    if (m.Msg == UM_ZONE_CHANGED) heard.push_back({static_cast<int>(m.WParam), static_cast<int>(m.LParam)});
    TForm::WndProc(m);
  }
  // One pair per message, oldest first, so a test can check both the ranges and how often the
  // dialog reported.
  std::vector<std::vector<int>> heard;
};

// Prices are raw integers as in the bar files; the instruments' divisor turns 1050 into 10.50.
// Every bar falls in March 2024, so a day number is enough.
KLINEREC Bar(int day, int open, int high, int low, int close, double volume, float amount, int oi, int settle) {
  KLINEREC b{};
  b.time = MakePackedTime(2024, 3, day);
  b.open = open, b.high = high, b.low = low, b.close = close;
  b.volume = volume, b.amount = amount, b.openInterest = oi, b.settle = settle;
  return b;
}

// Gives each test three one-instrument markets of different kinds and the same six bars, so that
// differences in the figures come from the market kind and the series kind.
class ZoneStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    // The second number is the market kind the dialog branches on: futures, stock and forex.
    const std::vector<MKTINFO> infos = {MakeInfo({2100, 1, "QH", 8, {100}}), MakeInfo({1000, 0, "SH", 8, {1}}),
                                        MakeInfo({4000, 2, "WH", 8, {100}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 3)));
    Write("QH", {MakeStk("CU1509", "沪铜", 0)});
    Write("SH", {MakeStk("600000", "浦发", 0)});
    Write("WH", {MakeStk("EURUSD", "欧元", 0)});
    // The market and name files must be written before this call and the table loading after it.
    EXPECT_EQ(LoadMarketInfo(), 1);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
      // The dialog reads this field as the number of decimals, hence texts such as 10.50.
      MarketTable[i]->NameTable[0].reserved1 = 2;
    }
    // Days 4, 5, 6, 8, 11 and 12 of March: no bars on 7, 9 and 10.
    bars = {Bar(4, 1000, 1010, 990, 1000, 10, 1e4f, 500, 950), Bar(5, 1000, 1030, 995, 1020, 20, 2e4f, 520, 0),
            Bar(6, 1020, 1040, 1000, 1010, 30, 3e4f, 530, 0),  Bar(8, 1010, 1060, 1005, 1050, 40, 4e4f, 560, 0),
            Bar(11, 1050, 1070, 1020, 1030, 50, 5e4f, 540, 0), Bar(12, 1030, 1050, 1025, 1045, 60, 6e4f, 580, 0)};
    for (const KLINEREC& b : bars) times.push_back(b.time);
    // The dialog keeps a pointer to this count, so it lives in the fixture and outlasts every
    // dialog of a test.
    count = static_cast<int>(bars.size());
  }
  // Releases the market tables created in SetUp, so the next test starts from its own.
  void TearDown() override { DestroyMarketTables(); }
  void Write(const char* market, const std::vector<STKINFO>& rows) {
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametbl.qx", Bytes(rows)));
  }
  static std::string Text(TXPPriceEdit* e) { return e->Text().c_str(); }

  kwin::testing::TempTree tree;
  std::vector<KLINEREC> bars;
  std::vector<PackedTime> times;
  int count = 0;
};

TEST_F(ZoneStatTest, EndsBetweenBarsMoveInsideAndFuturesDayBarsMeasureFromTheSettlement) {
  ZoneView view;
  // The dialog posts its range only to a view whose window handle exists, so the handle is forced
  // before the dialog is built.
  view.HandleNeeded();
  // The end is passed before the start: the range asked for is the 4th to the 10th.
  TZoneStatDlg dialog(&view, STKPTR(kQH, 0, 0), &count, MakePackedTime(2024, 3, 10), MakePackedTime(2024, 3, 4),
                      bars.data(), times.data(), kDayBars);
  EXPECT_STREQ(dialog.Caption().c_str(), "沪铜 区间统计");
  EXPECT_EQ(dialog.StartIndex, 0);
  EXPECT_EQ(dialog.EndIndex, 3);  // the 10th falls between the 8th and the 11th
  EXPECT_EQ(dialog.EndBarTime, MakePackedTime(2024, 3, 8));
  EXPECT_STREQ(dialog.Label14->Caption().c_str(), "共4个");
  EXPECT_STREQ(dialog.XPEdit1->Text().c_str(), "2024-03-04");
  EXPECT_STREQ(dialog.Label8->Caption().c_str(), "仓差");
  // In field order: first open, high, low, last close, volume 10 + 20 + 30 + 40, open interest 560
  // - 500, average, change, swing and turnover. The swing is (1060 - 990) / 950.
  const std::vector<std::string> expected = {"10.00", "10.60", "9.90", "10.50", "100", "60",
                                             "10.27",  // (10*10 + 20*10.2 + 30*10.1 + 40*10.5) / 100
                                             "+10.53%",  // (1050 - 950) / 950, the first bar's settlement
                                             "7.37%", ""};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Text(dialog.XPPriceEdit[i]), expected[i]) << i;
  EXPECT_FALSE(dialog.XPPriceEdit[9]->Visible());  // no finance records
  // The range is posted, not sent, so the view hears nothing until messages are pumped.
  ktest::Pump(20);
  // A single entry shows that building the dialog reports the range once.
  EXPECT_EQ(view.heard, (std::vector<std::vector<int>>{{0, 3}}));

  // Week bars measure from the first close; a start between bars moves to the next one.
  TZoneStatDlg weeks(&view, STKPTR(kQH, 0, 0), &count, MakePackedTime(2024, 3, 12), MakePackedTime(2024, 3, 7),
                     bars.data(), times.data(), kWeekBars);
  // The 7th has no bar, so the start moves on to the 8th, which is index 3.
  EXPECT_EQ(weeks.StartIndex, 3);
  EXPECT_EQ(weeks.EndIndex, 5);
  EXPECT_EQ(Text(weeks.XPPriceEdit[7]), "-0.48%");  // (1045 - 1050) / 1050
}

TEST_F(ZoneStatTest, SpinnersStopShortOfTheOtherEndAndTheSeriesEdges) {
  // Without a view nothing is posted, and the handlers can still be driven directly.
  TZoneStatDlg dialog(nullptr, STKPTR(kSH, 0, 0), &count, MakePackedTime(2024, 3, 5), MakePackedTime(2024, 3, 4),
                      bars.data(), times.data(), kDayBars);
  // Calls a handler as a click would and returns both indexes, so each step also shows that the
  // other end stayed put.
  auto spin = [&](int which, TUpDownDirection d) {
    bool allow = true;
    if (which == 1)
      dialog.XPUpDown1ChangingEx(nullptr, allow, 0, d);
    else
      dialog.XPUpDown2ChangingEx(nullptr, allow, 0, d);
    EXPECT_FALSE(allow);  // the spinners' own positions never move
    return std::vector<int>{dialog.StartIndex, dialog.EndIndex};
  };
  const struct {
    int spinner;
    TUpDownDirection direction;
    std::vector<int> range;
  } steps[] = {
      {1, updUp, {0, 1}},    // the start bar is right before the end bar
      {2, updDown, {0, 1}},  // the same from the other side
      {1, updDown, {0, 1}},  // the first bar
      {2, updUp, {0, 2}},    {2, updUp, {0, 3}}, {2, updUp, {0, 4}}, {2, updUp, {0, 5}},
      {2, updUp, {0, 5}},    // the last bar
      {1, updUp, {1, 5}},    {2, updDown, {1, 4}},
  };
  // The steps build on each other: each starts from the range the previous one left, so their
  // order matters.
  for (const auto& s : steps) EXPECT_EQ(spin(s.spinner, s.direction), s.range);
  // The last range is bars 1 to 4, and the boxes now show those bars' own dates.
  EXPECT_STREQ(dialog.XPEdit1->Text().c_str(), "2024-03-05");
  EXPECT_STREQ(dialog.XPEdit2->Text().c_str(), "2024-03-11");
  EXPECT_STREQ(dialog.Label14->Caption().c_str(), "共4个");
  // A stock's amounts: 2e4 + 3e4 + 4e4 + 5e4.
  EXPECT_EQ(Text(dialog.XPPriceEdit[5]), "14.00万");
  EXPECT_STREQ(dialog.Label8->Caption().c_str(), "成交额");
}

TEST_F(ZoneStatTest, ARangeWithoutBarsAndAForexRangeLeaveFiguresEmpty) {
  // Neither the 9th nor the 10th has a bar: the start walks forward to the 10th, the end back to
  // the 9th, and both searches fail.
  TZoneStatDlg empty(nullptr, STKPTR(kQH, 0, 0), &count, MakePackedTime(2024, 3, 10), MakePackedTime(2024, 3, 9),
                     bars.data(), times.data(), kDayBars);
  EXPECT_STREQ(empty.Label14->Caption().c_str(), "共0个");
  // All ten fields must be blank, not zero.
  for (TXPPriceEdit* e : empty.XPPriceEdit) EXPECT_EQ(Text(e), "");

  TZoneStatDlg forex(nullptr, STKPTR(kWH, 0, 0), &count, MakePackedTime(2024, 3, 6), MakePackedTime(2024, 3, 4),
                     bars.data(), times.data(), kDayBars);
  // The bars of the 4th, 5th and 6th. Prices are still filled for forex, and only the fields built
  // on volume or amount stay blank.
  EXPECT_STREQ(forex.Label14->Caption().c_str(), "共3个");
  EXPECT_EQ(Text(forex.XPPriceEdit[4]), "");  // volume
  EXPECT_EQ(Text(forex.XPPriceEdit[5]), "");  // amount
  EXPECT_EQ(Text(forex.XPPriceEdit[6]), "");  // weighted average
  EXPECT_EQ(Text(forex.XPPriceEdit[3]), "10.10");
}

// Covers each unit and the plain form, whose width of eight accounts for the leading spaces.
TEST(ZoneAmountTextTest, UnitsByMagnitude) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {{123456789, "1.23亿"}, {9999, " 9999.00"}, {12345, "1.23万"}, {2.5e12, "2.50万亿"}, {0, "    0.00"}};
  for (const auto& c : cases) EXPECT_EQ(ZoneAmountText(c.amount), c.text) << c.amount;
}

// ---- Spiral calendar -----------------------------------------------------------------------------

TEST(SpiralCalendarTest, DatesFromTheFifteenthOfApril2013) {
  // Nine characters hold a date such as 13-05-10 and its terminator.
  char dates[kSpiralRows][kSpiralColumns][9];
  SpiralCalendarDates(20130415, dates);
  // The first row: 15 April plus 25 days is 10 May, and plus 29 days is 14 May.
  const char* first[4] = {"13-05-10", "13-05-14", "13-07-11", "13-06-12"};
  const char* last[4] = {"13-10-18", "13-11-20", "15-01-27", "14-06-23"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_STREQ(dates[0][c], first[c]) << c;
    EXPECT_STREQ(dates[8][c], last[c]) << c;
  }
  // Across a leap day: 2024-02-20 plus 25 days.
  SpiralCalendarDates(20240220, dates);
  // Nine days lead to 29 February and sixteen more to 16 March; without the leap day the result
  // would be the 17th.
  EXPECT_STREQ(dates[0][0], "24-03-16");
  // 31 February is no calendar date, and the table then holds empty texts.
  SpiralCalendarDates(20130231, dates);
  EXPECT_STREQ(dates[0][0], "");
}

TEST(SpiralCalendarTest, TheBoxIsFramedAtItsSize) {
  // The font and colour tables are global, so the changed entries are saved here and put back at
  // the end for later tests.
  const FontEntry saved = FontTable[9];
  const COLORREF savedColors[3] = {ColorTable[0], ColorTable[12], ColorTable[29]};
  // A known font height of 12 makes the box size predictable.
  FontTable[9] = FontEntry{0, "Arial", 12};
  ColorTable[0] = RGB(0, 0, 0);
  ColorTable[12] = RGB(255, 0, 0);
  ColorTable[29] = RGB(255, 255, 255);
  HDC dc = CreateCompatibleDC(nullptr);
  // Large enough for the whole box, which reaches x 220 and y 163 from its corner at 10, 20.
  HBITMAP bm = CreateCompatibleBitmap(dc, 300, 200);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT box = DrawSpiralCalendar(dc, 10, 20, 20130415);
  // Column width and row height that follow from the font height: 53 and 13, so the box measures
  // 210 by 143.
  const int q = 4 * 12 + 5, h = 13;
  EXPECT_EQ(box.right - box.left, 4 * q - 2);
  EXPECT_EQ(box.bottom - box.top, 11 * h);
  // Samples the left edge, then the right edge and the bottom edge, each of which must have the
  // red set in entry 12. Height 60 lies well inside the box, away from its corners.
  EXPECT_EQ(GetPixel(dc, 10, 60), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, box.right - 1, 60), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10 + q, box.bottom - 1), RGB(255, 0, 0));
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  FontTable[9] = saved;
  ColorTable[0] = savedColors[0];
  ColorTable[12] = savedColors[1];
  ColorTable[29] = savedColors[2];
}

}  // namespace
