/*
 * Checks the duration text, the precise clock and the recorder's files under a test clock, so that
 * elapsed times are exact numbers. The fixture's Mark stamps and then advances the clock, while
 * Saved writes every key's file into a temporary folder and reads one back. The recorder is shared
 * by all tests, so each test calls Start to empty it, and TearDown turns it off.
 */
#include "client/foundation/time_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/foundation/stk_info.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/time.h"

namespace {

TEST(Time2, FormatTable) {
  constexpr uint64_t kSecond = 1000000;
  const struct {
    uint64_t us;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {5 * kSecond, "00:00:05"},
      {(86400 + 3600 + 60 + 1) * kSecond + 1, "1d 01:01:01.000"},
      {(59 * 60 + 59) * kSecond + 999999, "00:59:59.999"},
      {(3 * 86400 + 23 * 3600) * kSecond + 250000, "3d 23:00:00.250"},
  };
  // The fraction is cut, not rounded: 999999 microseconds show as .999 and do not carry into the
  // next second.
  for (const auto& c : cases) EXPECT_EQ(Time2::Format(c.us), c.text) << c.us;
}

TEST(Time2, PreciseTimeFollowsThePerformanceCounter) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 0);
  const uint64_t t0 = Time2::Now(true);
  clock.AdvanceMicroseconds(1234);
  // Only the difference is compared, so the counter's starting value does not matter.
  EXPECT_EQ(Time2::Now(true) - t0, 1234u);
}

class TimeRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_.SetTickCount(10000000); }
  void TearDown() override { TimeRecorder::Instance()->Stop(); }
  std::string Saved(int key) {
    TimeRecorder::Instance()->SaveCsv(tree_.path().c_str());
    return tree_.ReadFile("Data_" + std::to_string(key) + ".csv");
  }
  // The advance comes after the stamp, so thenAdvanceUs is the gap printed with the next mark of
  // the same item.
  void Mark(int key, int newItem, int stage, uint64_t thenAdvanceUs) {
    TimeRecorder::Instance()->Mark(key, newItem, stage);
    clock_.AdvanceMicroseconds(thenAdvanceUs);
  }

  kwin::testing::TestClock clock_{SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 0};
  kwin::testing::TempTree tree_;
};

TEST_F(TimeRecorderTest, LinesPerItemWithLabelsAndStages) {
  STKINFO stk{};
  std::strcpy(stk.code, "600000");
  TimeRecorder* r = TimeRecorder::Instance();
  r->Start();
  r->SetStageValue(3, &stk);  // no time stamp of key 3 yet: ignored
  // The clock is not advanced between here and the next mark, so t0 is the very text that mark
  // will print.
  const std::string t0 = Time2::Format(Time2::Now(true));
  Mark(3, 1, 0, 40);  // the first mark is item 0 whatever newItem says
  r->SetStageValue(3, &stk);
  Mark(3, 0, 1, 15);
  Mark(3, 0, 2, 7);
  const std::string t1 = Time2::Format(Time2::Now(true));
  Mark(3, 1, 0, 100);
  Mark(3, 0, 4, 0);
  // A rebuilt name table reuses the row: the line keeps the code it had when labelled.
  std::strcpy(stk.code, "999999");
  // Item 0 has stamps at 0, 40 and 55 microseconds. The 7 after its last stamp appears nowhere,
  // because a new item starts with its full time. The second item was never labelled and has no
  // "(S)".
  EXPECT_EQ(Saved(3), "(S)600000, (0)" + t0 + ", (1)40, (2)15\r\n(0)" + t1 + ", (4)100");

  // Only newItem 0: one line.
  Mark(4, 0, 1, 5);
  Mark(4, 0, 2, 0);
  EXPECT_EQ(Saved(4).find("\r\n"), std::string::npos);

  // Key 0 starts with the legend and an empty line.
  Mark(0, 1, 0, 0);
  const std::string key0 = Saved(0);
  EXPECT_EQ(key0.rfind("\xBD\xDA\xB5\xE3", 0), 0u);  // "节点" in GBK
  // The legend's empty line is followed directly by the first stamp, which adds no line break of
  // its own.
  EXPECT_NE(key0.find("\r\n\r\n(0)"), std::string::npos);
}

TEST_F(TimeRecorderTest, NothingIsRecordedWhileOff) {
  TimeRecorder* r = TimeRecorder::Instance();
  r->Start();
  Mark(3, 0, 1, 10);
  r->Stop();
  STKINFO stk{};
  std::strcpy(stk.code, "X");
  Mark(3, 1, 2, 10);
  Mark(4, 0, 1, 10);
  // The stamp from before Stop is still there to be labelled, so a missing "(S)" shows that the
  // call did nothing.
  r->SetStageValue(3, &stk);
  const std::string key3 = Saved(3);
  EXPECT_EQ(key3.find("(S)"), std::string::npos);
  EXPECT_EQ(key3.find("(2)"), std::string::npos);
  // Key 4 was marked only while recording was off, so it has no list and gets no file.
  EXPECT_FALSE(tree_.Exists("Data_4.csv"));

  // A new start forgets the earlier records.
  r->Start();
  Mark(4, 0, 1, 0);
  TimeRecorder::Instance()->SaveCsv(tree_.path().c_str());
  EXPECT_TRUE(tree_.Exists("Data_4.csv"));
}

}  // namespace
