// The start-up's checks and the frame's arithmetic, as tables.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "client/mainframe/mframe_display.h"
#include "client/mainframe/mframe_frame.h"
#include "client/mainframe/mframe_skin.h"
#include "client/mainframe/startup_checks.h"
#include "platform/testing/temp_tree.h"

namespace {

TEST(StartupChecks, ClientVersionPacksThreeParts) {
  struct Row { unsigned major, minor, third; DWORD packed; };
  for (Row r : {Row{5, 0, 22, 50000022}, Row{6, 1, 3, 60010003}, Row{1, 0, 0, 10000000},
                Row{0, 9999, 9999, 99999999}})
    EXPECT_EQ(PackClientVersion(r.major, r.minor, r.third), r.packed) << r.major << "." << r.minor << "." << r.third;
  DWORD version = 0;
  EXPECT_TRUE(ReadClientVersion(&version));
  EXPECT_EQ(version, PackClientVersion(KORLAN_VERSION_MAJOR, KORLAN_VERSION_MINOR, KORLAN_VERSION_PATCH));
}

TEST(StartupChecks, DiskSpaceWarnsBelowFiftyMegabytes) {
  EXPECT_FALSE(IsLowDiskSpace(52428800));
  EXPECT_TRUE(IsLowDiskSpace(52428799));
  EXPECT_TRUE(IsLowDiskSpace(0));
  EXPECT_FALSE(IsLowDiskSpace(1ull << 40));
}

TEST(StartupChecks, LoginLogsExpireThirtyDaysAfterTheirDate) {
  struct Row { const char* name; int today; bool expired; };
  for (Row r : {Row{"KSInterB2C20100101.klg", 20100201, true},
                Row{"KSInterB2C20100101.klg", 20100131, false},
                Row{"ksinterb2c20100101.klg", 20100201, true},
                Row{"KSINTERB2C20091215.KLG", 20100114, false},
                Row{"KSINTERB2C20091215.KLG", 20100115, true},
                Row{"KSInterB2C.klg", 20100201, false},
                Row{"KSInterB2C2010x101.klg", 20100201, false},
                Row{"KSInterB2C20100101.log", 20100201, false},
                Row{"Other20100101.klg", 20100201, false}})
    EXPECT_EQ(IsExpiredLoginLog(r.name, r.today), r.expired) << r.name << " on " << r.today;
}

TEST(StartupChecks, PurgeDeletesOnlyExpiredLogsOfTheFolder) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  for (const char* name : {"KSInterB2C20100101.klg", "ksinterb2c20100120.klg", "KSInterB2Cnotes.klg"})
    ASSERT_TRUE(tree.WriteFile(std::string("korlan/bin/") + name, "log"));
  ASSERT_TRUE(tree.MakeFolder("korlan/bin/KSInterB2C20000101.klg"));
  PurgeLoginLogs(20100201);
  EXPECT_FALSE(tree.Exists("korlan/bin/KSInterB2C20100101.klg"));
  EXPECT_TRUE(tree.Exists("korlan/bin/ksinterb2c20100120.klg"));
  EXPECT_TRUE(tree.Exists("korlan/bin/KSInterB2Cnotes.klg"));
  EXPECT_TRUE(tree.Exists("korlan/bin/KSInterB2C20000101.klg"));
}

TEST(StartupChecks, CrashDumpNamesFollowTheProgramFile) {
  struct Row { const char* program; const char* folder; const char* name; };
  for (Row r : {Row{"\\opt\\korlan\\bin\\KorlanClient", "\\opt\\korlan\\bin\\dump",
                    "\\opt\\korlan\\bin\\dump\\KorlanClient_20261215093000.dmp"},
                Row{"D:\\Korlan\\KorlanClient.exe", "D:\\Korlan\\dump",
                    "D:\\Korlan\\dump\\KorlanClient_20261215093000.dmp"},
                Row{"KorlanClient", "dump", "dump\\KorlanClient_20261215093000.dmp"}}) {
    EXPECT_EQ(CrashDumpFolder(r.program, "dump"), r.folder) << r.program;
    EXPECT_EQ(CrashDumpName(r.program, "dump", "20261215093000"), r.name) << r.program;
  }
}

TEST(StartupChecks, UpdateIsPendingOnlyWithResultOneAndTheCopier) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  EXPECT_FALSE(UpdatePending());
  ASSERT_TRUE(tree.WriteFile("korlan/bin/update/update.ini", "[Update]\r\nResult=1\r\n"));
  EXPECT_FALSE(UpdatePending()) << "no copier";
  ASSERT_TRUE(tree.WriteFile("korlan/bin/Corvane", "#!/bin/sh\n"));
  EXPECT_TRUE(UpdatePending());
  ASSERT_TRUE(tree.WriteFile("korlan/bin/update/update.ini", "[Update]\r\nResult=2\r\n"));
  EXPECT_FALSE(UpdatePending());
}

void Throw() { throw std::runtime_error("ledger out of step"); }
// Nothing may catch it: the call ends in terminate at the throw.
void ThrowUncaught() noexcept {
  void (*volatile thrower)() = Throw;
  thrower();
}

// A fatal signal leaves a text report under the dump name and ends with the signal's number; an
// exception nothing catches leaves the report of its text and stack, shows the report's path
// through the viewer and ends with SIGABRT's number. One test: both write the same dump folder
// under names that differ only by the second.
TEST(CrashHandler, ASignalAndAnUncaughtExceptionWriteTheirReportsAndExit) {
  // A program folder of this run's own: runs of the program side by side would take each other's
  // reports from a shared one.
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  const std::string dumps = tree.Path("korlan/bin/dump");
  // The reports in the dump folder, removed once read.
  auto takeReports = [&dumps] {
    std::vector<std::string> texts;
    if (DIR* dir = opendir(dumps.c_str())) {
      while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("mainframe_test_", 0) != 0) continue;
        std::ifstream in(dumps + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
        unlink((dumps + "/" + name).c_str());
      }
      closedir(dir);
    }
    return texts;
  };
  EXPECT_EXIT(
      {
        InstallCrashHandler();
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(SIGSEGV), "crash: signal 11, report .*dump.mainframe_test_[0-9]{14}[.]dmp");
  std::vector<std::string> reports = takeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("signal 11", 0), 0u) << reports[0];

  EXPECT_EXIT(
      {
        InstallCrashHandler();
        SetCrashReportViewer([](const char* path) { std::fprintf(stderr, "viewer [%s]\n", path); });
        ThrowUncaught();
      },
      ::testing::ExitedWithCode(SIGABRT), "viewer \\[.*dump.mainframe_test_[0-9]{14}[.]dmp\\]");
  reports = takeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("exception: ledger out of step\n", 0), 0u) << reports[0];
  // The stack is the one at the throw: nothing was unwound before the report.
  EXPECT_NE(reports[0].find("__cxa_throw"), std::string::npos) << reports[0];
}

// The installation ships its first system page, so the start finds it: a page file the page
// list takes (magic, body length), one pane holding a quote board with its columns and tabs.
TEST(Installation, ShipsTheFirstSystemPage) {
  std::ifstream in(KORLAN_INSTALL_DIR "/cfg/qxpage0.ppg", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string page = bytes.str();
  ASSERT_EQ(page.size(), 76u + 20 + 1716 + 5184);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, page.data() + at, 4);
    return v;
  };
  EXPECT_EQ(page.substr(0, 8), "qxpage16");
  EXPECT_EQ(u32(72), page.size() - 76);
  EXPECT_EQ(u32(76), 0u);      // no first child
  EXPECT_EQ(u32(80), 0u);      // no second child
  EXPECT_EQ(u32(84), 1u);      // a leaf
  const size_t attr = 96;
  EXPECT_EQ(u32(attr) & 0xFFFF, 0x2001u);
  EXPECT_EQ(u32(attr + 8), 16u);
  EXPECT_EQ(u32(attr + 148), 4u);
  EXPECT_EQ(static_cast<int32_t>(u32(attr + 396)), -1);
  EXPECT_NE(page[attr + 660], '\0');  // the first tab's block name
}

// The sizing border: the outer 4 pixels of the right and bottom and everything outside.
TEST(FrameGeometry, HitTestGrid) {
  const int W = 800, H = 600;
  struct Row { int x, y, code; };
  for (Row r : {Row{-1, -1, HTTOPLEFT}, Row{-1, 300, HTLEFT}, Row{-1, H - 4, HTBOTTOMLEFT},
                Row{0, -1, HTTOP}, Row{400, 300, 0}, Row{W - 5, H - 5, 0}, Row{0, 0, 0},
                Row{400, H - 4, HTBOTTOM}, Row{W - 4, -1, HTTOPRIGHT}, Row{W - 4, 300, HTRIGHT},
                Row{W - 5, 300, 0}, Row{W + 10, H + 10, HTBOTTOMRIGHT}})
    EXPECT_EQ(FrameHitTest(r.x, r.y, W, H), r.code) << r.x << "," << r.y;
}

TEST(FrameGeometry, MinMaxInfoByMonitorAndRestore) {
  MonitorFacts primary;
  primary.found = true;
  primary.primaryWork = RECT{0, 0, 1920, 1040};
  MonitorFacts secondary;
  secondary.found = true;
  secondary.primary = false;
  secondary.work = RECT{1920, 0, 3200, 1000};
  MonitorFacts none;
  none.primaryWorkRead = false;
  struct Row {
    const char* name;
    MonitorFacts facts;
    bool restored, first;
    MinMaxOutcome outcome;
    POINT maxPos, maxSize, minTrack;
  };
  const POINT untouched{7, 7};
  for (const Row& r : {Row{"primary", primary, false, false, MinMaxOutcome::Primary, {-2, -2}, {1924, 1044}, {640, 460}},
                       Row{"after restore", primary, true, false, MinMaxOutcome::Primary, {-2, -2}, {1924, 1044}, {250, 275}},
                       Row{"secondary", secondary, false, true, MinMaxOutcome::SecondaryMonitor, {-2, -2}, {1284, 1004}, untouched},
                       Row{"no work area", none, false, true, MinMaxOutcome::NoWorkArea, untouched, untouched, untouched}}) {
    MINMAXINFO info{};
    info.ptMaxPosition = info.ptMaxSize = info.ptMinTrackSize = untouched;
    RECT restored{};
    EXPECT_EQ(FillMinMaxInfo(&info, r.facts, r.restored, r.first, &restored), r.outcome) << r.name;
    EXPECT_EQ(info.ptMaxPosition.x, r.maxPos.x) << r.name;
    EXPECT_EQ(info.ptMaxPosition.y, r.maxPos.y) << r.name;
    EXPECT_EQ(info.ptMaxSize.x, r.maxSize.x) << r.name;
    EXPECT_EQ(info.ptMaxSize.y, r.maxSize.y) << r.name;
    EXPECT_EQ(info.ptMinTrackSize.x, r.minTrack.x) << r.name;
    EXPECT_EQ(info.ptMinTrackSize.y, r.minTrack.y) << r.name;
  }
  MINMAXINFO info{};
  RECT restored{};
  FillMinMaxInfo(&info, primary, false, true, &restored);
  EXPECT_EQ(restored.left, 640);
  EXPECT_EQ(restored.top, 290);
  EXPECT_EQ(restored.right - restored.left, 640);
  EXPECT_EQ(restored.bottom - restored.top, 460);
}

// The gap between the status bar's ends runs from the left end's colour to the right end's
// first column without a step at either end.
TEST(StatusBarSkin, GapColoursAndPanelWidth) {
  const COLORREF c0 = RGB(200, 100, 0), c1 = RGB(0, 100, 200);
  const int x0 = 9, x1 = 20;  // ten gap pixels, 10 to 19
  EXPECT_EQ(StatusGapColor(c0, c1, 10, x0, x1), c0);
  EXPECT_EQ(StatusGapColor(c0, c1, 19, x0, x1), c1);
  EXPECT_EQ(StatusGapColor(c0, c1, 14, x0, x1), RGB(200 - 200 * 4 / 9, 100, 200 * 4 / 9));
  EXPECT_EQ(StatusGapColor(c0, c1, 10, 9, 11), c0) << "one pixel between";
  struct Row { int status, expected; };
  for (Row r : {Row{804, 686}, Row{1200, 686}, Row{803, 803 - 120 - 90}, Row{300, 90}})
    EXPECT_EQ(StatusInstrumentsWidth(r.status, 120, 90), r.expected) << r.status;
}

// The tool bar's and page bar's rows: top colour on the first row, bottom colour on the last,
// products truncated toward zero in either direction of a channel.
TEST(BarSkin, GradientRows) {
  const COLORREF top = RGB(255, 0, 100), bottom = RGB(0, 255, 100);
  struct Row { int y, top, bottom; COLORREF expected; };
  for (Row r : {Row{10, 10, 20, top}, Row{19, 10, 20, bottom},
                // t = 4/9: 255 - trunc(113.33) = 142, 0 - trunc(-113.33) = 113
                Row{14, 10, 20, RGB(142, 113, 100)},
                Row{5, 5, 6, top},    // one row high
                Row{0, 0, 2, top}, Row{1, 0, 2, bottom}})
    EXPECT_EQ(GradientRowColor(top, bottom, r.y, r.top, r.bottom), r.expected)
        << r.y << " in [" << r.top << ", " << r.bottom << ")";
}

// The quote strip's columns at the edges of the width rule, and page cycling's ends.
TEST(DisplayRules, StripColumnsAndPageCycleEnds) {
  struct Strip { int width, colWidth, columns, expected; };
  for (Strip r : {Strip{750, 100, 6, 6}, Strip{749, 100, 6, 5}, Strip{250, 100, 6, 1},
                  Strip{249, 100, 6, 1}, Strip{100, 100, 6, 1}, Strip{500, 0, 6, 6}})
    EXPECT_EQ(FittedQuoteStripColumns(r.width, r.colWidth, r.columns), r.expected) << r.width << " " << r.colWidth;
  struct Cycle { int count, current; bool back; int expected; };
  for (Cycle r : {Cycle{0, -1, false, -1}, Cycle{1, 0, false, 0}, Cycle{1, 0, true, 0},
                  Cycle{4, 3, false, 0}, Cycle{4, 0, true, 3}, Cycle{4, 9, false, 0}, Cycle{4, -1, true, 3}})
    EXPECT_EQ(CyclePageIndex(r.count, r.current, r.back), r.expected) << r.count << " " << r.current << " " << r.back;
  EXPECT_EQ(NextStyleScheme(7, 2), 0);  // a scheme number beyond the menu starts again
}

}  // namespace
