// Setting the clock and the zone through the recorder: the machine is never touched.
#include "platform/win32/system_clock.h"

#include <gtest/gtest.h>

#include "platform/win32/error.h"

namespace {

// Fields not given, such as minutes and seconds, stay zero.
SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h;
  return t;
}

// Asks for both changes twice, first refused and then permitted, with one recorder in place
// throughout.
TEST(SystemClockTest, ChangesAreRecordedAndAnsweredAsTheRecorderSays) {
  kwin::testing::SystemTimeRecorder recorder;
  const SYSTEMTIME t = At(2026, 12, 16, 1);
  SetLastError(0);
  EXPECT_FALSE(SetSystemTime(&t));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_FALSE(kwin::SetSystemTimeZone("China Standard Time"));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);

  recorder.SetPermitted(true);
  EXPECT_TRUE(SetSystemTime(&t));
  EXPECT_TRUE(kwin::SetSystemTimeZone("China Standard Time"));

  const auto changes = recorder.Changes();
  // Refused requests are kept too: entries 0 and 1 are the refused pair, 2 and 3 the permitted
  // one.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_FALSE(changes[2].zone);
  EXPECT_EQ(changes[2].utc.wDay, 16);
  EXPECT_EQ(changes[2].utc.wHour, 1);
  EXPECT_TRUE(changes[3].zone);
  EXPECT_EQ(changes[3].zoneName, "China Standard Time");
}

// The recorder permits everything, so each FALSE here must come from the argument checks, which
// run before it is asked.
TEST(SystemClockTest, BadArgumentsFailBeforeAnythingIsAsked) {
  kwin::testing::SystemTimeRecorder recorder(true);
  // 30 February: each field is within its own range, but the date does not exist.
  const SYSTEMTIME bad = At(2026, 2, 30, 0);
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetSystemTime(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(kwin::SetSystemTimeZone("Atlantis Standard Time"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(kwin::SetSystemTimeZone(nullptr));
  EXPECT_TRUE(recorder.Changes().empty());
}

// The inner recorder takes the first change alone; once its scope closes, the outer one refuses
// the second and holds just that one.
TEST(SystemClockTest, AnInnerRecorderAnswersUntilItEnds) {
  kwin::testing::SystemTimeRecorder outer(false);
  const SYSTEMTIME t = At(2026, 1, 1, 0);
  {
    kwin::testing::SystemTimeRecorder inner(true);
    EXPECT_TRUE(SetSystemTime(&t));
    EXPECT_EQ(inner.Changes().size(), 1u);
  }
  EXPECT_FALSE(SetSystemTime(&t));
  EXPECT_EQ(outer.Changes().size(), 1u);
}

}  // namespace
