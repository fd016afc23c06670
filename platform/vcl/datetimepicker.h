// A date or time field drawn by the layer: the value shown in a format of field letters, one
// field focused at a time; Up/Down step it, digits type into it, Left/Right move between fields.
// The value stays within MinDate..MaxDate. OnChange reports the user's changes only.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };

class TDateTimePicker : public TCustomControl {
 public:
  explicit TDateTimePicker(TComponent* AOwner);

  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat f);
  // Field letters: y yy yyyy, M MM MMM MMMM, d dd ddd dddd, H HH (24 h), h hh (12 h), m mm,
  // s ss, t tt (AM/PM); text in single quotes as it stands. Empty: the kind's own format.
  AnsiString Format() const { return format_; }
  void SetFormat(const AnsiString& f);

  TDateTime DateTime() const;
  void SetDateTime(TDateTime v);
  // The day only; setting it keeps the time of day.
  TDateTime Date() const;
  void SetDate(TDateTime v);
  // The time of day only; setting it keeps the day.
  TDateTime Time() const;
  void SetTime(TDateTime v);
  // 0 is no limit.
  TDateTime MinDate() const { return minDate_; }
  void SetMinDate(TDateTime v);
  TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(TDateTime v);

  bool ShowCheckbox() const { return showCheckbox_; }
  void SetShowCheckbox(bool on);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);

  // What the field shows, and which of its fields has the keys (0 the first).
  AnsiString DisplayText();
  int FocusedField() const { return field_; }
  void SetFocusedField(int index);

  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;

 protected:
  enum Part { pLiteral, pYear, pMonth, pDay, pWeekDay, pHour, pHour12, pMinute, pSecond, pAmPm };
  struct Segment {
    Part part;
    int width;     // letters in the format
    AnsiString text;  // a literal's text
  };
  void Paint() override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  bool DoKeyPress(char& key) override;
  void Parse();
  AnsiString SegmentText(const Segment& s) const;
  std::vector<int> Fields() const;  // indexes of the segments a user can edit
  void Step(int delta);
  void Type(int digit);
  // Takes the new fields (clamped) and reports a user change.
  void Commit(int y, int mo, int d, int h, int mi, int s, bool user);
  TRect CheckboxRect() const;
  virtual void Change();

  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat dateFormat_ = dfShort;
  AnsiString format_;
  std::vector<Segment> segments_;
  int year_ = 1899, month_ = 12, day_ = 30, hour_ = 0, minute_ = 0, second_ = 0;
  TDateTime minDate_ = 0, maxDate_ = 0;
  bool showCheckbox_ = false, checked_ = true;
  int field_ = 0;
  int typed_ = 0, typedDigits_ = 0;  // digits typed into the focused field so far
};
