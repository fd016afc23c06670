// TDatePickerDlg ("选择日期"): the day the intraday view's history recall shows, picked on a
// month calendar that opens on the market's current date.
#pragma once

#include "client/foundation/packed_time.h"
#include "platform/vcl/forms.h"

class TMonthCalendar;
class TXPButton;

class TDatePickerDlg : public TForm {
 public:
  TDatePickerDlg(TComponent* owner, const DateTimeRec& today);

  // The date chosen (its time cleared).
  DateTimeRec Chosen() const;
  // Sizes the form around the calendar and puts the buttons below it, right-aligned.
  void FormShow(TObject* Sender);

  TMonthCalendar* MonthCalendar1 = nullptr;
  TXPButton* Button1 = nullptr;
  TXPButton* Button2 = nullptr;

 private:
  DateTimeRec today_;
};

// Runs the picker modally over owner; true with the date on OK.
bool PickRecallDate(TComponent* owner, const DateTimeRec& today, DateTimeRec* chosen);
