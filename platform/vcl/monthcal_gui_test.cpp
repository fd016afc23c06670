// The month calendar on a form: days picked by clicks (also in the neighbouring months), the
// arrows, the keys, the "今天" line, and which changes are reported.
#include "platform/vcl/monthcal.h"

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/input.h"

namespace {

class MonthCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 260, 220);
    calendar = new TMonthCalendar(form);
    calendar->SetParent(form);
    calendar->SetLeft(10);
    calendar->SetTop(10);
    calendar->OnChange = [this](TObject*) { ++changes; };
    form->Show();
    ktest::Pump(10);
  }
  void TearDown() override { delete form; }
  void Click(TPoint p) {
    ASSERT_GE(p.x, 0);
    ktest::Click(calendar->Handle(), p.x, p.y);
  }
  bool Is(int y, int m, int d) const {
    unsigned short yy = 0, mm = 0, dd = 0;
    DecodeDate(calendar->Date(), yy, mm, dd);
    return yy == y && mm == m && dd == d;
  }
  TForm* form = nullptr;
  TMonthCalendar* calendar = nullptr;
  int changes = 0;
};

TEST_F(MonthCalendarTest, ClicksPickDaysAndTheArrowsTurnTheMonth) {
  calendar->SetDate(EncodeDate(2026, 3, 4) + 0.75);  // the time of day is dropped
  EXPECT_TRUE(Is(2026, 3, 4));
  EXPECT_EQ(changes, 0);  // not the user's change
  // March 2026 starts on a Sunday: the week before is shown, and six weeks reach 4 April.
  EXPECT_GE(calendar->DayPoint(2026, 2, 22).x, 0);
  EXPECT_LT(calendar->DayPoint(2026, 2, 21).x, 0);
  EXPECT_GE(calendar->DayPoint(2026, 4, 4).x, 0);
  EXPECT_LT(calendar->DayPoint(2026, 4, 5).x, 0);

  Click(calendar->DayPoint(2026, 3, 18));
  EXPECT_TRUE(Is(2026, 3, 18));
  EXPECT_EQ(changes, 1);
  Click(calendar->DayPoint(2026, 3, 18));  // the same day again: no change
  EXPECT_EQ(changes, 1);
  Click(calendar->DayPoint(2026, 4, 2));  // a day of the next month shows that month
  EXPECT_TRUE(Is(2026, 4, 2));
  EXPECT_EQ(calendar->ShownMonth(), 4);

  Click(calendar->PrevArrowPoint());
  Click(calendar->PrevArrowPoint());
  Click(calendar->PrevArrowPoint());
  Click(calendar->PrevArrowPoint());
  EXPECT_EQ(calendar->ShownYear(), 2025);
  EXPECT_EQ(calendar->ShownMonth(), 12);
  EXPECT_TRUE(Is(2026, 4, 2));  // turning the month selects nothing
  Click(calendar->NextArrowPoint());
  EXPECT_EQ(calendar->ShownYear(), 2026);
  EXPECT_EQ(calendar->ShownMonth(), 1);
  Click(calendar->DayPoint(2026, 1, 31));
  EXPECT_TRUE(Is(2026, 1, 31));

  Click(calendar->TodayPoint());
  EXPECT_EQ(static_cast<double>(calendar->Date()), static_cast<double>(Date()));
}

TEST_F(MonthCalendarTest, KeysMoveByDaysWeeksAndMonths) {
  calendar->SetDate(EncodeDate(2024, 1, 31));
  calendar->SetFocus();
  const struct {
    WORD key;
    int y, m, d;
  } steps[] = {{VK_RIGHT, 2024, 2, 1},  {VK_LEFT, 2024, 1, 31}, {VK_NEXT, 2024, 2, 29},
               {VK_DOWN, 2024, 3, 7},   {VK_UP, 2024, 2, 29},   {VK_PRIOR, 2024, 1, 29}};
  for (const auto& s : steps) {
    ktest::PressKey(calendar->Handle(), s.key);
    EXPECT_TRUE(Is(s.y, s.m, s.d)) << s.key;
  }
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(calendar->ShownMonth(), 1);
}

}  // namespace
