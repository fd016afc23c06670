// The account report on screen: the equity chart against approved pictures (a series of days,
// one point alone, a series that falls below 0), and the dialog driven by the results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "client/controls/xp_button.h"
#include "client/foundation/util_data.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/account_report_chart.h"
#include "client/tradepanel/account_report_tables.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace {

ktest::Image ImageOf(TBitmap& b) {
  ktest::Image image;
  image.width = b.Width();
  image.height = b.Height();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const COLORREF c = b.PixelAt(x, y);
      image.rgb.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  return image;
}

TEST(EquityChart, SeriesAgainstApprovedPictures) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> points;
  };
  const Case cases[] = {
      {"equity_chart_days", {{"", 100000}, {"20261214", 105737.5}, {"20261215", 107237.5}, {"20261216", 104100},
                             {"20261217", 109800}, {"20261218", 108000}}},
      {"equity_chart_one_point", {{"20261214", 52000}}},
      {"equity_chart_below_zero", {{"20261214", 1500}, {"20261215", -2300}, {"20261216", 800}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReportTables();
    for (const auto& [date, value] : c.points) AddPoint(GetReportTables().priceBegin, date, value);
    std::unique_ptr<TBitmap> chart = DrawEquityChart(nullptr);
    ASSERT_TRUE(chart);
    EXPECT_TRUE(ktest::MatchesApproved(ImageOf(*chart), std::string(KORLAN_TESTDATA_DIR) + "/approved/" + c.name + ".png"));
    // Every point inside the plot: the line's colour only there.
    const ktest::Image image = ImageOf(*chart);
    int outside = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y) == RGB(255, 127, 40) && (x < 58 || x > 367 || y < 23 || y > 184)) ++outside;
    EXPECT_EQ(outside, 0);
  }
  ClearReportTables();
}

// Days a damaged statement made infinite, not a number or as large as a double goes: the scale
// is the other days', those days stand at the plot's edge, and nothing leaves the plot.
TEST(EquityChart, DaysBeyondAnyScaleStayInsideThePlot) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<POINT> points;  // where the line must pass
  } cases[] = {
      {"an infinite day", {1000, inf, 2000}, {{60, 181}, {212, 25}, {365, 25}}},
      {"a day below any scale", {1000, -inf, 2000}, {{60, 181}, {212, 181}, {365, 25}}},
      {"a day that is no number", {1000, nan, 2000}, {{60, 181}, {212, 181}, {365, 25}}},
      {"one day, no number", {nan}, {{212, 181}}},
      {"the largest doubles", {1.7e308, -1.7e308, 5}, {{60, 25}, {212, 181}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReportTables();
    for (double v : c.values) AddPoint(GetReportTables().priceBegin, "20261214", v);
    std::unique_ptr<TBitmap> chart = DrawEquityChart(nullptr);
    ASSERT_TRUE(chart);
    const ktest::Image image = ImageOf(*chart);
    auto line = [&](int x, int y) { return image.At(x, y) == RGB(255, 127, 40); };
    int outside = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (line(x, y) && (x < 58 || x > 367 || y < 23 || y > 184)) ++outside;
    EXPECT_EQ(outside, 0);
    for (const POINT& p : c.points) {
      bool near = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) near = near || line(p.x + dx, p.y + dy);
      EXPECT_TRUE(near) << p.x << "," << p.y;
    }
  }
  ClearReportTables();
}

// The .bmp bytes read back as the same picture.
TEST(EquityChart, TheFileBytesAreTheSamePicture) {
  ClearReportTables();
  AddPoint(GetReportTables().priceBegin, "20261214", 1000);
  AddPoint(GetReportTables().priceBegin, "20261215", 1200);
  std::unique_ptr<TBitmap> chart = DrawEquityChart(nullptr);
  const std::string bytes = BitmapFileBytes(*chart);
  char path[] = "/tmp/korlan_chart_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  TBitmap back;
  ASSERT_TRUE(back.LoadFromFile(path));
  unlink(path);
  ASSERT_EQ(back.Width(), chart->Width());
  ASSERT_EQ(back.Height(), chart->Height());
  for (int y = 0; y < back.Height(); y += 7)
    for (int x = 0; x < back.Width(); x += 5) ASSERT_EQ(back.PixelAt(x, y), chart->PixelAt(x, y)) << x << "," << y;
  ClearReportTables();
}

}  // namespace


namespace {

std::map<void*, int> g_frees;
void CountFree(void* block) { ++g_frees[block]; }
int32_t Version() { return 28; }
int32_t Investor(char*, char* user, char*) {
  if (user) std::strcpy(user, "1001");
  return 0;
}

// The dialog driven through the dispatcher as the trade library's results reach it.
class ReportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s/", folder);
    saved = g_TradeApi;
    g_TradeApi.GetTraderDllVersion = Version;
    g_TradeApi.TraderDllFree = CountFree;
    g_TradeApi.GetInvestor = Investor;
    g_frees.clear();
    ClearReportTables();
    AccountReportRun::Services s = AccountReportRun::DefaultServices();
    s.layoutCode = [] { return 2; };
    s.querySettlement = [this](int day) {
      queries.push_back(day);
      return 0;
    };
    s.isTradingDay = [](const DateTimeRec&) { return true; };
    s.lastReportableDay = [] { return DateTimeRec(); };
    dialog = std::make_unique<TTongJiDlg>(nullptr, s);
    dialog->ShowBox = [this](const char* text, const char* title, UINT) {
      boxes += std::string(title) + ": " + text + "\n";
    };
    ReportDialog = dialog.get();
    dialog->RangeMode = 4;
    dialog->DateTimePicker1->SetDate(EncodeDate(2026, 12, 14));
    dialog->DateTimePicker2->SetDate(EncodeDate(2026, 12, 15));
    // The library's statement files lie in the account folder.
    CreateDirectoryA((std::string(folder) + "/1001").c_str(), nullptr);
  }
  void TearDown() override {
    dialog.reset();
    EXPECT_EQ(ReportDialog, nullptr);
    g_TradeApi = saved;
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
    ClearReportTables();
    std::system((std::string("rm -rf ") + folder).c_str());
  }
  // A result block of the library naming a copy of a golden statement in the account folder.
  char* StatementBlock(const char* golden) {
    const std::string path = std::string(folder) + "/1001/" + golden;
    std::ifstream in(std::string(KORLAN_TESTDATA_DIR) + "/statements/" + golden, std::ios::binary);
    std::ofstream(path, std::ios::binary) << in.rdbuf();
    return TextBlock(path.c_str());
  }
  char* TextBlock(const char* text) {
    blocks.emplace_back(576, '\0');
    std::strcpy(blocks.back().data(), text);
    return blocks.back().data();
  }
  void Result(char* block, bool failed = false) {
    OnTradeEvent(4 | (failed ? 0x40000 : 0), reinterpret_cast<LPARAM>(block));
    EXPECT_EQ(g_frees[block], 1) << "given back once";
    ktest::Pump(20);
  }

  char folder[32] = "/tmp/korlan_dlg_XXXXXX";
  char savedUserPath[sizeof UserPath] = {};
  TradeApiSlots saved;
  kvcl::testing::BrowserRecorder browser;
  std::unique_ptr<TTongJiDlg> dialog;
  std::vector<int> queries;
  std::vector<std::vector<char>> blocks;
  std::string boxes;
};

TEST_F(ReportDialogTest, ARunAsksDayByDayShowsFailuresAndMakesThePage) {
  dialog->XPButton1Click();
  EXPECT_EQ(queries, (std::vector<int>{20261214}));
  EXPECT_FALSE(dialog->XPButton1->Enabled());
  EXPECT_STREQ(dialog->XPButton1->Caption().c_str(), "查询中，请稍候...");
  Result(StatementBlock("bill_20261214.txt"));
  EXPECT_EQ(queries, (std::vector<int>{20261214, 20261215}));
  // A failure ends the run with the library's text.
  Result(TextBlock("暂不支持此功能。"), true);
  EXPECT_EQ(boxes, "错误: 暂不支持此功能。\n");
  EXPECT_TRUE(dialog->XPButton1->Enabled());
  // Nothing is pending: a late statement is given back and dropped.
  Result(StatementBlock("futures_bill_20261215.txt"));
  EXPECT_EQ(queries.size(), 2u);

  // Again: the cached day is not asked for; the last day's answer makes the page.
  boxes.clear();
  queries.clear();
  dialog->XPButton1Click();
  EXPECT_EQ(queries, (std::vector<int>{20261215}));
  Result(StatementBlock("futures_bill_20261215.txt"));
  EXPECT_EQ(boxes, "");
  ASSERT_EQ(browser.Navigated().size(), 1u);
  EXPECT_EQ(browser.Navigated()[0], "file://" + dialog->PagePath());
  EXPECT_EQ(dialog->PagePath(), std::string(folder) + "/1001/report/toji.html");
  std::ifstream page(dialog->PagePath(), std::ios::binary);
  std::stringstream text;
  text << page.rdbuf();
  EXPECT_NE(text.str().find("账号: 1001"), std::string::npos);
  EXPECT_NE(text.str().find("统计区间: 20261214-20261215"), std::string::npos);
  for (const char* name : {"toji.txt", "style.css", "Report_05.bmp"})
    EXPECT_EQ(access((std::string(folder) + "/1001/report/" + name).c_str(), F_OK), 0) << name;
  EXPECT_TRUE(dialog->XPButton1->Enabled());
  EXPECT_STREQ(dialog->XPButton1->Caption().c_str(), "生成报告");
  // The rows went once the page was made; the equity series stays.
  EXPECT_EQ(GetReportTables().trades.GetCount(), 0);
  EXPECT_GT(GetReportTables().priceBegin.GetCount(), 0);
}

// The form's title bar offers the system menu and maximise only.
TEST_F(ReportDialogTest, TheFormOffersSystemMenuAndMaximise) {
  EXPECT_EQ(dialog->BorderIcons(), TBorderIcons() << biSystemMenu << biMaximize);
  EXPECT_STREQ(dialog->Caption().c_str(), "交易及账户报告");
}

// Without a window manager the form still closes: by its own 关闭 button, by Esc and by Alt+F4,
// each typed into the form while it runs.
TEST_F(ReportDialogTest, ItsCloseButtonEscAndAltF4CloseIt) {
  ASSERT_TRUE(dialog->XPButton2);
  EXPECT_STREQ(dialog->XPButton2->Caption().c_str(), "关闭");
  EXPECT_TRUE(dialog->XPButton2->Visible());
  static TTongJiDlg* running;
  static int way;
  running = dialog.get();
  for (way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    static bool acted;
    acted = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (!running->Visible()) return;
      // Still open a tick after the act: ended as aborted, so the test fails instead of waiting.
      if (acted) {
        KillTimer(nullptr, id);
        running->SetModalResult(mrAbort);
        return;
      }
      acted = true;
      if (way == 0) ktest::Click(running->XPButton2->Handle(), 5, 5);
      if (way == 1) ktest::PressKey(running->XPButton1->Handle(), VK_ESCAPE);
      if (way == 2) {
        SendMessageA(running->XPButton1->Handle(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
      }
    });
    const TModalResult result = dialog->ShowModal();
    KillTimer(nullptr, timer);
    EXPECT_NE(result, mrAbort);
    EXPECT_FALSE(dialog->Visible());
  }
}

// A day not generated yet is skipped, whether the library reports it as a failure or as a
// result: the run goes on with the next day, and nothing is cached for it.
TEST_F(ReportDialogTest, ADayNotGeneratedYetIsSkippedEitherWay) {
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    queries.clear();
    boxes.clear();
    dialog->XPButton1Click();
    ASSERT_EQ(queries, (std::vector<int>{20261214}));
    Result(TextBlock("20261214 结算单未生成"), failed);
    EXPECT_EQ(queries, (std::vector<int>{20261214, 20261215}));
    EXPECT_EQ(boxes, "");
    Result(TextBlock("20261215 结算单未发布"), failed);
    EXPECT_EQ(boxes, "");
    EXPECT_TRUE(dialog->XPButton1->Enabled());
    EXPECT_EQ(access((std::string(folder) + "/1001/settle/20261214").c_str(), F_OK), -1);
  }
}

// The run's files are made anew in the investor's folder: a link planted at a page or at the
// working statement is replaced, and the file it points to is left as it was.
TEST_F(ReportDialogTest, LinksPlantedAtTheRunsFilesAreNotWrittenThrough) {
  const std::string report = std::string(folder) + "/1001/report", victim = std::string(folder) + "/victim";
  std::ofstream(victim, std::ios::binary) << "keep";
  ASSERT_EQ(std::system(("mkdir -p " + report).c_str()), 0);
  for (const char* name : {"toji.html", "toji.txt", "style.css", "Report_05.bmp", "temp"})
    ASSERT_EQ(symlink(victim.c_str(), (report + "/" + name).c_str()), 0) << name;
  // First run from the library, second from the cache through the working statement.
  dialog->XPButton1Click();
  Result(StatementBlock("bill_20261214.txt"));
  Result(StatementBlock("futures_bill_20261215.txt"));
  queries.clear();
  dialog->XPButton1Click();
  ktest::Pump(20);
  EXPECT_TRUE(queries.empty());
  EXPECT_EQ(browser.Navigated().size(), 2u);
  std::ifstream in(victim, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "keep");
  for (const char* name : {"toji.html", "toji.txt", "style.css", "Report_05.bmp", "temp"}) {
    struct stat st{};
    ASSERT_EQ(lstat((report + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
}

// A statement the library names outside its own folder is not read.
TEST_F(ReportDialogTest, AStatementOutsideTheAccountFolderIsNotRead) {
  dialog->XPButton1Click();
  const std::string outside = std::string(KORLAN_TESTDATA_DIR) + "/statements/bill_20261214.txt";
  Result(TextBlock(outside.c_str()));
  EXPECT_EQ(boxes, "错误: 查询结算单失败，系统内存不足。\n");
  EXPECT_EQ(GetReportTables().trades.GetCount(), 0);
}

// Closed, the dialog takes nothing: the result goes to the login chain as before.
TEST_F(ReportDialogTest, NoDialogNoReport) {
  dialog.reset();
  ResultBlock none(0);
  EXPECT_FALSE(AccountReportTakesStatement(false, none));
}

}  // namespace
