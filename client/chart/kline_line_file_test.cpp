/*
 * Runs the line file functions on real files in a temporary folder and checks both the states they
 * return and the bytes they leave. Record and FileOf build sound images, which the tests damage
 * through the magic, the count or the length. Failed saves are provoked by a null allocator, by
 * file faults, by a folder in the file's place and by killing a child process while it saves. The
 * common demand is that the live file is either the old one or the new one, whole.
 */
#include "client/chart/kline_line_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/files.h"

namespace {

constexpr const char* kFile = "linerec.dat";
constexpr const char* kRefFile = "RefLine.dat";

LKEEPER Record(const char* market, const char* code, int period, uint16_t type, uint32_t t0,
               float v0, const char* pane = "K") {
  // Zeroed first so that text, fontStyle and the tails of the strings are fixed; the tests compare
  // whole files byte by byte.
  LKEEPER r;
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.indicator, sizeof r.indicator, "%s", pane);
  r.period = period;
  std::snprintf(r.market, sizeof r.market, "%s", market);
  std::snprintf(r.code, sizeof r.code, "%s", code);
  r.type = type;
  r.time[0] = t0;
  r.time[1] = t0 + 1;
  r.value[0] = v0;
  r.value[1] = v0 + 1;
  r.fontHeight = 15;
  r.color = 0x123456;
  std::snprintf(r.fontName, sizeof r.fontName, "Tahoma");
  return r;
}

// The default count stands for the real number of records. Any other value goes into the header as
// given, which lets a test promise more records than the file holds.
std::string FileOf(const std::vector<LKEEPER>& records, const char* magic = kLineFileMagic,
                   uint32_t count = 0xFFFFFFFFu) {
  std::string bytes(magic, 4);
  if (count == 0xFFFFFFFFu) count = static_cast<uint32_t>(records.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const LKEEPER& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return bytes;
}

class LineFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name = kFile) const { return tree.WindowsPath(name); }
  // The read would move a damaged file away, so a wrong state here also means the live file is
  // gone for the rest of the test.
  std::vector<LKEEPER> All() {
    std::vector<LKEEPER> records;
    EXPECT_EQ(ReadLineFile(Path(), records), LineFileState::kRead);
    return records;
  }
  // The framework builds a new fixture for each test, so no files carry over from one test to the
  // next.
  kwin::testing::TempTree tree;
  const LineFileKey cu8{"SHFE", "cu2602", 8};
};

TEST_F(LineFileTest, ASaveReplacesTheKeysRecordsAndKeepsTheOthersInOrder) {
  ASSERT_TRUE(tree.WriteFile(kFile, FileOf({Record("SHFE", "ag2606", 8, 1, 10, 1),
                                            Record("SHFE", "cu2602", 8, 2, 20, 2),
                                            Record("SHFE", "cu2602", 9, 3, 30, 3),
                                            Record("DCE", "m2605", 8, 4, 40, 4)})));
  // The key is compared without case; the period is part of it.
  const LineFileKey key{"shfe", "CU2602", 8};
  ASSERT_TRUE(ReplaceLineRecords(Path(), key, {Record("SHFE", "cu2602", 8, 15, 50, 5, "MACD"),
                                               Record("SHFE", "cu2602", 8, 24, 60, 6)}));
  const std::vector<LKEEPER> all = All();
  ASSERT_EQ(all.size(), 5u);
  // Type 2 was the key's own record and is gone. Type 3 differs in period and type 4 in
  // instrument, so both stay, and the new 15 and 24 follow at the end.
  const uint16_t types[] = {1, 3, 4, 15, 24};
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].type, types[i]) << i;
  const std::vector<LKEEPER> mine = LineRecordsOf(Path(), cu8);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_STREQ(mine[0].indicator, "MACD");
  EXPECT_EQ(mine[1].time[0], 60u);
  EXPECT_EQ(LineRecordsOf(Path(), {"SHFE", "cu2602", 9}).size(), 1u);

  // The layout on disk: magic, count, and the record's fields at their offsets.
  const std::string bytes = tree.ReadFile(kFile);
  ASSERT_EQ(bytes.size(), 8u + 5 * 368);
  EXPECT_EQ(bytes.substr(0, 4), "PSL6");
  // The count is stored low byte first, so 5 shows in its first byte; the type at offset 50 is
  // checked in the same way below.
  EXPECT_EQ(bytes[4], 5);
  // The first new record is the fourth in the file, after the three that were kept: 8 + 3 * 368 =
  // 1112.
  const char* r = bytes.data() + 8 + 3 * 368;
  EXPECT_STREQ(r, "MACD");
  int32_t period;
  std::memcpy(&period, r + 16, 4);
  EXPECT_EQ(period, 8);
  EXPECT_STREQ(r + 20, "SHFE");
  EXPECT_STREQ(r + 29, "cu2602");
  EXPECT_EQ(r[50], 15);
  float v;
  std::memcpy(&v, r + 60, 4);
  EXPECT_EQ(v, 5.0f);
  EXPECT_STREQ(r + 336, "Tahoma");
  // The file written beside the live one must be gone once the save is done.
  EXPECT_TRUE(tree.ScratchFiles().empty());
}

TEST_F(LineFileTest, NoLinesRemoveTheKeysRecordsAndAMissingFileStaysMissing) {
  ASSERT_TRUE(ReplaceLineRecords(Path(), cu8, {}));
  EXPECT_FALSE(tree.Exists(kFile));
  ASSERT_TRUE(tree.WriteFile(kFile, FileOf({Record("SHFE", "cu2602", 8, 2, 20, 2)})));
  ASSERT_TRUE(ReplaceLineRecords(Path(), cu8, {}));
  // Removing the last record leaves a file of 8 bytes, the magic and a count of 0, rather than
  // deleting it.
  EXPECT_EQ(tree.ReadFile(kFile), FileOf({}));
}

// Each damaged file is kept whole as ".bad"; what it held whole is kept, the rest is gone from
// the live file, and a save afterwards works on a sound file.
TEST_F(LineFileTest, DamagedFilesAreSetAsideNeverDeleted) {
  LKEEPER open = Record("SHFE", "cu2602", 8, 2, 20, 2);
  std::memset(open.market, 'X', sizeof open.market);  // no terminator anywhere
  std::memset(open.code, 'Y', sizeof open.code);
  std::memset(open.text, 'Z', sizeof open.text);
  std::memset(open.fontName, 'W', sizeof open.fontName);
  const std::vector<LKEEPER> two = {Record("SHFE", "cu2602", 8, 1, 10, 1),
                                    Record("SHFE", "cu2602", 8, 2, 20, 2)};
  // A wrong magic keeps nothing, since the layout behind it is unknown. A count too large keeps
  // what fits: in the record cut short, 468 bytes follow the header and 468 / 368 gives 1. Missing
  // terminators are mended in memory and are no damage, so that file stays in place.
  struct Case {
    const char* name;
    std::string bytes;
    bool setAside;
    size_t kept;
  } cases[] = {
      {"empty file", "", true, 0},
      {"header cut short", std::string("PSL6\2\0", 6), true, 0},
      {"older magic", FileOf(two, "PSL5"), true, 0},
      {"foreign magic", FileOf(two, "XXXX"), true, 0},
      {"count beyond the file", FileOf(two, kLineFileMagic, 3), true, 2},
      {"count near 2^32", FileOf(two, kLineFileMagic, 0xFFFFFFF0u), true, 2},
      {"record cut short", FileOf(two).substr(0, 8 + 368 + 100), true, 1},
      {"fields without terminator", FileOf({open}), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(kFile, c.bytes));
    std::vector<LKEEPER> records;
    EXPECT_EQ(ReadLineFile(Path(), records),
              c.setAside ? LineFileState::kSetAside : LineFileState::kRead);
    EXPECT_EQ(records.size(), c.kept);
    for (const LKEEPER& r : records) {
      EXPECT_LT(strlen(r.market), sizeof r.market);
      EXPECT_LT(strlen(r.code), sizeof r.code);
      EXPECT_LT(strlen(r.text), sizeof r.text);
      EXPECT_LT(strlen(r.fontName), sizeof r.fontName);
    }
    if (c.setAside) {
      EXPECT_EQ(tree.ReadFile(std::string(kFile) + ".bad"), c.bytes);
      EXPECT_FALSE(tree.Exists(kFile));
      // A save starts from what was kept.
      std::remove(tree.Path(std::string(kFile) + ".bad").c_str());
      // The first read moved the file away, so the damaged bytes are put back for the save to meet
      // them itself.
      ASSERT_TRUE(tree.WriteFile(kFile, c.bytes));
      ASSERT_TRUE(ReplaceLineRecords(Path(), {"DCE", "m2605", 8}, {Record("DCE", "m2605", 8, 5, 1, 1)}));
      // The saved key matches none of the kept records, so the save drops nothing and adds one.
      EXPECT_EQ(All().size(), c.kept + 1);
      EXPECT_EQ(tree.ReadFile(std::string(kFile) + ".bad"), c.bytes);
      std::remove(tree.Path(std::string(kFile) + ".bad").c_str());
    }
    std::remove(tree.Path(kFile).c_str());
  }
}

TEST_F(LineFileTest, ALoadOfADamagedFileWritesBackWhatItHeldWhole) {
  // The header promises two records and the file holds one, so one is whole and the file counts as
  // damaged.
  const std::string bytes = FileOf({Record("SHFE", "cu2602", 8, 1, 10, 1)}, kLineFileMagic, 2);
  ASSERT_TRUE(tree.WriteFile(kFile, bytes));
  EXPECT_EQ(LineRecordsOf(Path(), cu8).size(), 1u);
  EXPECT_EQ(tree.ReadFile(std::string(kFile) + ".bad"), bytes);
  // A plain kRead shows that the file was written back with a count that now fits its single
  // record.
  EXPECT_EQ(All().size(), 1u);
}

// A save that cannot read the file, get its buffer or write it leaves the file as it was.
TEST_F(LineFileTest, AFailedSaveLeavesTheFileAsItWas) {
  const std::string before = FileOf({Record("SHFE", "cu2602", 8, 1, 10, 1)});
  ASSERT_TRUE(tree.WriteFile(kFile, before));
  const std::vector<LKEEPER> mine = {Record("SHFE", "cu2602", 8, 2, 20, 2)};
  {
    // The pointer is shared by the whole process, so it has to be put back or every later save
    // would fail. EXPECT_FALSE does not leave the block on failure, so the restoring line is
    // reached.
    auto saved = line_file_testing::Allocate;
    line_file_testing::Allocate = [](size_t) -> void* { return nullptr; };
    EXPECT_FALSE(ReplaceLineRecords(Path(), cu8, mine));
    line_file_testing::Allocate = saved;
  }
  EXPECT_EQ(tree.ReadFile(kFile), before);
  // One case for each stage of a save: writing the new file, running out of room, flushing it and
  // renaming it over the old one.
  const struct {
    const char* name;
    kwin::testing::FileFaults faults;
  } cases[] = {
      {"write", [] { kwin::testing::FileFaults f; f.failWrite = 1; return f; }()},
      {"disk full", [] { kwin::testing::FileFaults f; f.diskFullAfter = 100; return f; }()},
      {"flush", [] { kwin::testing::FileFaults f; f.failFlush = 1; return f; }()},
      {"rename", [] { kwin::testing::FileFaults f; f.failRename = 1; return f; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round of the loop, so that the faults of one case do not reach the next.
    kwin::testing::FileFaultScope scope(c.faults);
    EXPECT_FALSE(ReplaceLineRecords(Path(), cu8, mine));
    EXPECT_EQ(tree.ReadFile(kFile), before);
    EXPECT_TRUE(tree.ScratchFiles().empty());
  }
  // A file that cannot be read is not replaced.
  std::remove(tree.Path(kFile).c_str());
  // A folder can't be read as a file, and the error is not that of a missing one, so the state is
  // kUnreadable.
  ASSERT_TRUE(tree.MakeFolder(kFile));
  EXPECT_FALSE(ReplaceLineRecords(Path(), cu8, mine));
  // Setting aside is for content that was read and found damaged, not for a failed read.
  EXPECT_FALSE(tree.Exists(std::string(kFile) + ".bad"));
}

TEST_F(LineFileTest, ReferenceLinesEndWithTheMarkUnlessSixteen) {
  const double values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t flags[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  REFLINEREC five;
  BuildRefLineRecord(cu8, values, flags, 5, five);
  ASSERT_TRUE(ReplaceRefLineRecord(Path(kRefFile), cu8, &five));
  const std::string bytes = tree.ReadFile(kRefFile);
  ASSERT_EQ(bytes.size(), 8u + 176);
  EXPECT_EQ(bytes.substr(0, 4), "PSR1");
  const char* r = bytes.data() + 8;
  EXPECT_STREQ(r, "SHFE");
  EXPECT_STREQ(r + 9, "cu2602");
  // The flags start after market and code, at 9 + 21 = 30.
  EXPECT_EQ(r[30], 1);
  EXPECT_EQ(r[31], 0);
  // The values start at 30 + 16 + 2 = 48. Five lines fill value[0] to value[4], so the mark is
  // value[5], and the ten values after it are zero.
  EXPECT_EQ(std::string(r + 48 + 5 * 8, 8), std::string(8, '\xFF'));
  EXPECT_EQ(std::string(r + 48 + 6 * 8, 80), std::string(80, '\0'));
  REFLINEREC back;
  // The period is 0 here and 8 in the key that saved the record: reference lines are found by
  // instrument alone.
  ASSERT_TRUE(FindRefLineRecord(Path(kRefFile), {"shfe", "CU2602", 0}, back));
  EXPECT_EQ(RefLineCount(back), 5);
  EXPECT_EQ(back.value[4], 5.0);

  REFLINEREC sixteen;
  BuildRefLineRecord(cu8, values, flags, 16, sixteen);
  REFLINEREC other;
  BuildRefLineRecord({"DCE", "m2605", 0}, values, flags, 2, other);
  ASSERT_TRUE(ReplaceRefLineRecord(Path(kRefFile), {"DCE", "m2605", 0}, &other));
  // The older record of this instrument came first in the file. It is removed and the new one
  // appended, which is why m2605 leads afterwards.
  ASSERT_TRUE(ReplaceRefLineRecord(Path(kRefFile), cu8, &sixteen));
  std::vector<REFLINEREC> all;
  ASSERT_EQ(ReadRefLineFile(Path(kRefFile), all), LineFileState::kRead);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_STREQ(all[0].code, "m2605");
  ASSERT_TRUE(FindRefLineRecord(Path(kRefFile), cu8, back));
  EXPECT_EQ(RefLineCount(back), 16);
  // No lines: the instrument's record goes.
  ASSERT_TRUE(ReplaceRefLineRecord(Path(kRefFile), cu8, nullptr));
  EXPECT_FALSE(FindRefLineRecord(Path(kRefFile), cu8, back));
  // A damaged reference file is set aside too.
  ASSERT_TRUE(tree.WriteFile(kRefFile, "PSR0...."));
  // The text has the 8 bytes of a header, so it is the magic that fails. No record is kept, so
  // nothing is written back under the live name.
  EXPECT_FALSE(FindRefLineRecord(Path(kRefFile), cu8, back));
  EXPECT_EQ(tree.ReadFile(std::string(kRefFile) + ".bad"), "PSR0....");
}

// A process killed while it saves leaves the file whole: always a sound file of one state, the
// one before or after the save, and nothing set aside.
TEST_F(LineFileTest, AKillDuringASaveLeavesTheOldFileWhole) {
  // Records of other instruments make every save a rewrite of some size.
  std::vector<LKEEPER> others;
  for (int i = 0; i < 200; ++i) others.push_back(Record("DCE", ("m" + std::to_string(i)).c_str(), 8, 1, i, 1));
  ASSERT_TRUE(tree.WriteFile(kFile, FileOf(others)));
  const std::string path = Path();
  // The fixed seed repeats the delays from run to run, though where the kill lands still depends
  // on the machine.
  std::mt19937 random(63);
  for (int round = 0; round < 12; ++round) {
    // The pipe tells the parent that the child's first save has ended, so the file holds at least
    // one line of the key before the kill.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (int k = 1; k < 1000000; ++k) {
        // State k: k lines, each carrying k.
        std::vector<LKEEPER> mine;
        // State 9, for example, has 1 + 9 % 7 = 3 lines, each with 9 in time[0]. The number of
        // lines and their content can thus be checked against each other.
        for (int n = 0; n < 1 + k % 7; ++n) mine.push_back(Record("SHFE", "cu2602", 8, 2, k, static_cast<float>(k)));
        ReplaceLineRecords(path, cu8, mine);
        if (k == 1 && write(ready[1], "s", 1) != 1) _exit(1);
      }
      // _exit skips the exit handlers and stream buffers copied from the parent, which belong to
      // the parent's test run.
      _exit(0);
    }
    // With this end closed, the read below returns 0 instead of waiting forever if the child dies
    // before its first save.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // A delay of up to 20 ms spreads the kills over different moments of a save.
    usleep(std::uniform_int_distribution<int>(0, 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the file is read, or it could still be changing it.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    std::vector<LKEEPER> all;
    ASSERT_EQ(ReadLineFile(path, all), LineFileState::kRead) << "round " << round;
    ASSERT_GT(all.size(), others.size());
    for (size_t i = 0; i < others.size(); ++i) ASSERT_STREQ(all[i].code, others[i].code);
    // The key's records come after the 200 others, so the first of them names the state. A mixture
    // of two saves would fail the number check or the comparison of times below.
    const uint32_t k = all[others.size()].time[0];
    EXPECT_EQ(all.size() - others.size(), 1 + k % 7) << "round " << round;
    for (size_t i = others.size(); i < all.size(); ++i) EXPECT_EQ(all[i].time[0], k);
    EXPECT_FALSE(tree.Exists(std::string(kFile) + ".bad"));
    // A kill before the rename can leave the half-written file beside the live one; it is cleared
    // so that the next round starts without it.
    kwin::RemoveScratchLeftoversOf(path.c_str());
    EXPECT_TRUE(tree.ScratchFiles().empty()) << "round " << round;
  }
}

}  // namespace
