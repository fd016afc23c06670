// A month calendar drawn by the layer: a title with the month and two arrows, the weekday names
// (Sunday first), six weeks of days and a "今天" line. A click on a day (of this month or a
// neighbouring one) selects it, the arrows turn the month, the "今天" line goes to today; the
// arrow keys move the selection a day or a week, Page Up and Page Down a month. OnChange reports
// the user's changes only.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

class TMonthCalendar : public TCustomControl {
 public:
  explicit TMonthCalendar(TComponent* AOwner);

  // The selected day (no time of day). Setting it shows its month.
  TDateTime Date() const;
  void SetDate(TDateTime value);
  // The month shown.
  int ShownYear() const { return shownYear_; }
  int ShownMonth() const { return shownMonth_; }
  // Where the middle of a shown day lies in the client area; (-1, -1) when it is not shown.
  TPoint DayPoint(int year, int month, int day) const;
  TPoint PrevArrowPoint() const;
  TPoint NextArrowPoint() const;
  TPoint TodayPoint() const;

  // The size the calendar is made with.
  static constexpr int kWidth = 190, kHeight = 162;

  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;

 protected:
  void Paint() override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  // The first day of the six weeks shown.
  TDateTime FirstShown() const;
  void Select(TDateTime day, bool user);
  void TurnMonth(int months);

  int year_ = 2000, month_ = 1, day_ = 1;
  int shownYear_ = 2000, shownMonth_ = 1;
};
