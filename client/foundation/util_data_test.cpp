/*
 * Constructs TUtilData on a temporary installation tree and checks the files and global variables
 * it leaves behind. The constructor does its work once and reads its inputs from disk, so a test
 * puts files, faults and hooks in place first, constructs, then compares. UserPath, SystemNow and
 * the option values are process-wide and keep the last start's result, which is why table cases
 * build a new tree and a new TUtilData in every round. Relative paths such as ..\cfg depend on the
 * current directory that the constructor sets.
 */
#include "client/foundation/util_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace {

using kwin::testing::Gbk;
using kwin::testing::MessageBoxRecorder;
using kwin::testing::TempTree;

// The section name is spelled as eight GBK bytes, so the expectation doesn't depend on how this
// source is encoded. The lengths add up to 12 + 11 + 2 + 12 = 37, the size util_data.cpp asserts
// for its own copy.
const char kBlocks[] = "[FileInfo]\r\nVersion=1\r\n\r\n[\xCE\xD2\xB5\xC4\xB0\xE5\xBF\xE9]\r\n";

// Builds the full 260-byte image that CheckLastPageFile writes: the path, then zeros to the end.
// Replacing as many bytes as the path has keeps the length at 260.
std::string PageRecord(const std::string& path) {
  std::string record(260, '\0');
  record.replace(0, path.size(), path);
  return record;
}

std::string UserPathIni() {
  char value[300];
  GetPrivateProfileStringA("Path", "UserPath", "<none>", value, sizeof value,
                           "..\\CFG\\UserPath.INI");
  return value;
}

TEST(UtilDataTest, FreshInstallation) {
  TempTree tree;
  tree.LayOutInstallation();
  // rmdir succeeds only on an existing empty folder, so the KorlanUser found later must have been
  // created by the start-up.
  ASSERT_EQ(rmdir(tree.Path("KorlanUser").c_str()), 0);
  // SYSTEMTIME holds the weekday third: this is Friday, 17 May 2024, 13:45:30.250. SystemNow is
  // packed to the minute, so 13:45 is expected below.
  SYSTEMTIME utc = {2024, 5, 5, 17, 13, 45, 30, 250};
  kwin::testing::TestClock clock(utc, 480);
  MessageBoxRecorder boxes;

  TUtilData start(tree.WindowsPath("korlan/bin").c_str());

  EXPECT_EQ(Gbk(UserPath), Gbk("..\\..\\KorlanUser\\"));
  EXPECT_TRUE(tree.Exists("KorlanUser"));
  EXPECT_EQ(tree.ReadFile("korlan/cfg/UserPath.ini"),
            "[Path]\r\nUserPath=..\\..\\KorlanUser\\\r\n");
  EXPECT_TRUE(tree.Exists("korlan/cfg/backup"));
  EXPECT_EQ(tree.ReadFile("KorlanUser/blocks.ini"), std::string(kBlocks));
  // The default page is recorded even though it is missing from this tree; its absence shows only
  // in the message box checked next.
  EXPECT_EQ(tree.ReadFile("KorlanUser/LP3.DAT"), PageRecord("..\\cfg\\qxpage0.ppg"));

  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Gbk(shown[0].caption), Gbk("错误"));
  EXPECT_EQ(Gbk(shown[0].text), Gbk("文件 Qxpage0.ppg 不存在，页面无法正常显示。  "));
  EXPECT_EQ(shown[0].type, MB_OK | MB_ICONERROR | MB_TOPMOST);

  EXPECT_EQ(SystemNow, MakePackedTime(2024, 5, 17, 13, 45));
  EXPECT_EQ(OnlineSrvMode, 3);
  EXPECT_EQ(GrapPriceMode, 0);
  EXPECT_TRUE(ResortTrade);
  EXPECT_EQ(BeginMinute, 1200);
}

// Writes cut short by a kill leave scratch files; the next start removes those of ended
// writers from the program, settings and user folders and the investors' folders.
TEST(UtilDataTest, StartRemovesScratchFilesOfEndedWriters) {
  TempTree tree;
  tree.LayOutInstallation();
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // The child must be reaped: until then its id still belongs to a zombie process and would not
  // count as free.
  waitpid(child, nullptr, 0);
  const std::string dead = "." + std::to_string(child) + "-0.tmp";
  // The parent process is still running, so scratch files carrying its id stand for a writer that
  // has not ended.
  const std::string live = "." + std::to_string(getppid()) + "-0.tmp";
  // The last folder lies below the user folder and is reached because the constructor passes true
  // with UserPath; the other two calls leave that argument out.
  const char* folders[] = {"korlan/bin/", "korlan/cfg/", "KorlanUser/", "KorlanUser/80012/"};
  for (const char* folder : folders) {
    ASSERT_TRUE(tree.WriteFile(std::string(folder) + ".Setting.ini" + dead, "x"));
    ASSERT_TRUE(tree.WriteFile(std::string(folder) + ".Setting.ini" + live, "x"));
  }
  MessageBoxRecorder boxes;
  { TUtilData start; }
  for (const char* folder : folders) {
    EXPECT_FALSE(tree.Exists(std::string(folder) + ".Setting.ini" + dead)) << folder;
    EXPECT_TRUE(tree.Exists(std::string(folder) + ".Setting.ini" + live)) << folder;
  }
}

// Once the user folder is known the log lines go to its Korlan.log too, until the end.
TEST(UtilDataTest, LogLinesGoToTheUserFolder) {
  TempTree tree;
  tree.LayOutInstallation();
  MessageBoxRecorder boxes;
  {
    TUtilData start(tree.WindowsPath("korlan/bin").c_str());
    kwin::Log("行情 %d", 1);
  }
  // The inner block has ended, so the destructor has already detached the log file and this line
  // must not reach it.
  kwin::Log("after the end");
  const std::string file = tree.ReadFile("KorlanUser/Korlan.log");
  // The message is passed to Log in GBK, but the file is expected to hold UTF-8.
  EXPECT_NE(file.find(kwin::GbkToUtf8("行情 1") + "\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("after the end"), std::string::npos) << file;
}

// The folder named by UserPath.INI, its write probe and the fallback of an unwritable one.
TEST(UtilDataTest, UserFolderFromUserPathIni) {
  struct Case {
    const char* name;
    std::string value;      // as written in UserPath.INI; "@" stands for the tree's path
    std::string expected;   // UserPath afterwards, "@" likewise
    std::string folder;     // the folder that must exist, below the tree
    bool rewritten;         // UserPath.INI now holds the expected value
    bool readOnly = false;  // "@/ro" is made read-only first
  } cases[] = {
      {"POSIX, no separator", "@/Trader", "@/Trader\\", "Trader", false},
      {"POSIX, trailing /", "@/Trader/", "@/Trader/", "Trader", false},
      {"rooted Windows form", "@\\deep\\Trader\\", "@\\deep\\Trader\\", "deep/Trader", false},
      {"a file in the way", "@/file/Trader", "..\\..\\Trader\\", "Trader", true},
      {"drive letter", "D:\\Users\\Trader", "..\\..\\Trader\\", "Trader", true},
      {"drive root", "D:\\", "..\\..\\", "", true},
      {"GBK last component", "D:\\Users\\\x95\x5C", "..\\..\\\x95\x5C\\", "\x95\x5C", true},
      {"read-only folder", "@/ro/", "..\\..\\ro\\", "ro", true, true},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.LayOutInstallation();
    auto expand = [&tree](std::string s) {
      size_t at = s.find('@');
      return at == std::string::npos ? s : s.replace(at, 1, tree.path());
    };
    // An ordinary file sits where @/file/Trader needs a folder, so the write probe fails and the
    // fallback is taken.
    ASSERT_TRUE(tree.WriteFile("file", "x"));
    // The fault makes the folder read-only for root too.
    kwin::testing::FileFaults faults;
    if (c.readOnly) {
      ASSERT_TRUE(tree.MakeFolder("ro"));
      chmod(tree.Path("ro").c_str(), 0555);
      faults.createDeniedIn = tree.Path("ro");
    }
    const std::string ini = "[Path]\r\nUserPath=" + expand(c.value) + "\r\n";
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/UserPath.INI", ini));

    // The faults take effect only here, after the fixture files have been written.
    kwin::testing::FileFaultScope scope(faults);
    TUtilData start;

    EXPECT_EQ(Gbk(UserPath), Gbk(expand(c.expected))) << c.name;
    EXPECT_TRUE(tree.Exists(c.folder)) << c.name;
    EXPECT_FALSE(tree.Exists(c.folder + "/___wt___.dat")) << c.name;
    if (c.rewritten) {
      EXPECT_EQ(Gbk(UserPathIni()), Gbk(expand(c.expected))) << c.name;
      EXPECT_TRUE(tree.Exists("korlan/cfg/UserPath.INI")) << c.name;  // one file, not two
      EXPECT_FALSE(tree.Exists("korlan/cfg/UserPath.ini")) << c.name;
    } else {
      // A folder that passes the probe makes ResolveUserPath return before any write, so the ini
      // must be unchanged byte for byte.
      EXPECT_EQ(tree.ReadFile("korlan/cfg/UserPath.INI"), ini) << c.name;
      EXPECT_EQ(tree.ReadFile(c.folder + "/blocks.ini"), std::string(kBlocks)) << c.name;
    }
    if (c.readOnly) chmod(tree.Path("ro").c_str(), 0755);
  }
}

TEST(UtilDataTest, PerUserFilesAreCreatedOnlyWhenMissingOrStale) {
  struct Case {
    const char* name;
    const char* lp3;  // LP3.DAT before, null for none
    size_t lp3Size;
    bool pageExists;  // ..\cfg\other.ppg exists
    bool lp3Kept;
  } cases[] = {
      {"no LP3.DAT", nullptr, 0, false, false},
      {"empty LP3.DAT", "", 0, false, false},
      {"names an existing page", "..\\cfg\\other.ppg", 260, true, true},
      {"short record of an existing page", "..\\cfg\\other.ppg", 16, true, true},
      {"names a deleted page", "..\\cfg\\other.ppg", 300, false, false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.LayOutInstallation();
    MessageBoxRecorder boxes;
    // With the default page present no message box may appear, which the last check of the loop
    // relies on.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/qxpage0.ppg", "page"));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/blocks.ini", "[mine]\r\n"));
    if (c.pageExists) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/other.ppg", "page"));
    }
    std::string before;
    if (c.lp3) {
      before = std::string(c.lp3);
      // Sixteen is exactly the length of the path, so that file holds no terminator and the
      // reader's zeroed buffer supplies it. At 300 the record is longer than the 260 bytes read,
      // and the replacement must come out at exactly 260.
      before.resize(c.lp3Size, '\0');
      ASSERT_TRUE(tree.WriteFile("KorlanUser/LP3.DAT", before));
    }

    TUtilData start;

    EXPECT_EQ(tree.ReadFile("KorlanUser/blocks.ini"), "[mine]\r\n") << c.name;
    EXPECT_EQ(tree.ReadFile("KorlanUser/LP3.DAT"),
              c.lp3Kept ? before : PageRecord("..\\cfg\\qxpage0.ppg"))
        << c.name;
    EXPECT_TRUE(boxes.Boxes().empty()) << c.name;
  }

  // 300 bytes without a terminator: the record's last byte ends the path, which names nothing.
  TempTree tree;
  tree.LayOutInstallation();
  ASSERT_TRUE(tree.WriteFile("KorlanUser/LP3.DAT", std::string(300, 'x')));
  TUtilData start;
  EXPECT_EQ(tree.ReadFile("KorlanUser/LP3.DAT"), PageRecord("..\\cfg\\qxpage0.ppg"));
}

TEST(UtilDataTest, OptionsReadAtStartUp) {
  struct Case {
    const char* name;
    const char* nightTrade;  // ..\cfg\NightTrade.ini, null for none
    const char* trading;     // ..\cfg\Trading.ini, null for none
    bool resortTrade;
    int beginMinute;
    int grapPriceMode;
  } cases[] = {
      {"no files", nullptr, nullptr, true, 1200, 0},
      {"ResortTrade=5", "[Option]\r\nResortTrade=5\r\n", nullptr, true, 1200, 0},
      {"ResortTrade=0", "[Option]\r\nResortTrade=0\r\nBeginMinute=1260\r\n", nullptr, false, 1260,
       0},
      {"GrapPriceMode in ..\\cfg", nullptr, "[Option]\r\nGrapPriceMode=2\r\n", true, 1200, 2},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.LayOutInstallation();
    if (c.nightTrade) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/NightTrade.ini", c.nightTrade));
    }
    if (c.trading) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/Trading.ini", c.trading));
    }
    // The user folder's copies are never read for these.
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Trading.ini", "[Option]\r\nGrapPriceMode=1\r\n"));
    // GrapPriceMode=1 and BeginMinute=1 match no expected value in the table, so reading either
    // from the user folder would fail a case.
    ASSERT_TRUE(tree.WriteFile("KorlanUser/NightTrade.ini",
                               "[Option]\r\nResortTrade=0\r\nBeginMinute=1\r\n"));
    // OnlineSrvMode goes through both layers.
    ASSERT_TRUE(tree.WriteFile("KorlanUser/usersetting.ini", "[Parameter]\r\nOnlineSrvMode=0\r\n"));

    TUtilData start;

    EXPECT_EQ(ResortTrade, c.resortTrade) << c.name;
    EXPECT_EQ(BeginMinute, c.beginMinute) << c.name;
    EXPECT_EQ(GrapPriceMode, c.grapPriceMode) << c.name;
    // Zero differs from the default of 3, so this passes only if the user folder's file was taken
    // into account.
    EXPECT_EQ(OnlineSrvMode, 0) << c.name;
  }
}

// Global because the hook is a plain function pointer and the constructor passes the thread a null
// argument.
HANDLE clockCheckRan = nullptr;

unsigned SignalClockCheck(void*) {
  SetEvent(clockCheckRan);
  return 0;
}

TEST(UtilDataTest, ClockCheckHookStartsItsThread) {
  TempTree tree;
  tree.LayOutInstallation();
  // Manual reset, initially unsignalled: the event stays set even when the thread signals before
  // the wait begins.
  clockCheckRan = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(clockCheckRan, nullptr);
  ClockCheckThreadRoutine = SignalClockCheck;
  { TUtilData start; }
  // Cleared so that a later TUtilData does not start a thread that would signal a closed event.
  ClockCheckThreadRoutine = nullptr;
  // The TUtilData is already gone; its constructor closed the thread handle without waiting, so
  // the event is the one sign that the routine ran. The handle may be closed only after this wait,
  // since the thread uses it.
  EXPECT_EQ(WaitForSingleObject(clockCheckRan, 30000), WAIT_OBJECT_0);
  CloseHandle(clockCheckRan);
}

}  // namespace
