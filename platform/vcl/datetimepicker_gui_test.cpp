// Date and time pickers on a form: the text of each format, what the user's keys do to the
// value within its limits, which changes are reported, and the picture.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"

namespace {

class DateTimePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 100);
    picker = new TDateTimePicker(form);
    picker->SetParent(form);
    picker->SetBounds(10, 10, 200, 21);
  }
  void TearDown() override { delete form; }
  // U/D/L/R press the arrow keys; any other character is typed.
  void Keys(const char* script) {
    for (const char* k = script; *k; ++k) {
      switch (*k) {
        case 'U': ktest::PressKey(picker->Handle(), VK_UP); break;
        case 'D': ktest::PressKey(picker->Handle(), VK_DOWN); break;
        case 'L': ktest::PressKey(picker->Handle(), VK_LEFT); break;
        case 'R': ktest::PressKey(picker->Handle(), VK_RIGHT); break;
        default: {
          char s[2] = {*k, 0};
          ktest::TypeText(picker->Handle(), s);
        }
      }
    }
  }
  static TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
  }
  TForm* form = nullptr;
  TDateTimePicker* picker = nullptr;
};

TEST_F(DateTimePickerTest, ShowsTheValueInTheKindsFormatOrItsOwn) {
  struct Case {
    TDateTimeKind kind;
    TDTDateFormat dateFormat;
    const char* format;
    const char* text;
  } cases[] = {
      {dtkDate, dfShort, "", "2024-03-05"},
      {dtkDate, dfLong, "", "2024年3月5日"},
      {dtkTime, dfShort, "", "21:07:03"},
      {dtkDate, dfShort, "yy/M/d", "24/3/5"},
      {dtkDate, dfShort, "dddd yyyy", "星期二 2024"},
      {dtkTime, dfShort, "hh:mm tt", "09:07 下午"},
      {dtkTime, dfShort, "'at' H'h' m", "at 21h 7"},
  };
  picker->SetDateTime(At(2024, 3, 5, 21, 7, 3));
  for (const Case& c : cases) {
    picker->SetKind(c.kind);
    picker->SetDateFormat(c.dateFormat);
    picker->SetFormat(c.format);
    EXPECT_STREQ(picker->DisplayText().c_str(), c.text) << c.format;
  }
}

TEST_F(DateTimePickerTest, KeysStepAndTypeTheFocusedFieldWithinTheLimits) {
  struct Case {
    TDateTime start;
    const char* keys;
    const char* result;
  } cases[] = {
      {At(2024, 1, 31, 12), "RRU", "2024-01-01 12:00:00"},     // the day wraps in its month
      {At(2024, 1, 31), "RU", "2024-02-29 00:00:00"},          // the day is pulled into the month
      {At(2024, 1, 15), "RD", "2024-12-15 00:00:00"},          // the month wraps, the year stays
      {At(2030, 3, 1), "U", "2030-06-30 00:00:00"},            // held at MaxDate
      {At(2000, 5, 1), "D", "2000-01-01 00:00:00"},            // held at MinDate
      {At(2024, 1, 1, 23, 59, 59), "LU", "2024-01-01 23:59:00"},  // no carry into the minute
      {At(2024, 1, 1, 0), "LLLD", "2024-01-01 23:00:00"},
      {At(2024, 1, 15), "2019074", "2019-07-04 00:00:00"},     // each full field moves on
      {At(2024, 1, 31), "R2", "2024-02-29 00:00:00"},
      {At(2024, 1, 15), "R13", "2024-03-15 00:00:00"},         // 13 is no month: 3 starts anew
      {At(2024, 1, 15), "1999", "2000-01-01 00:00:00"},
      {At(2024, 1, 15), "RRR2", "2024-01-15 02:00:00"},       // the hour waits for a second digit
      {At(2024, 1, 15), "RRR25", "2024-01-15 05:00:00"},
      {At(2024, 1, 15), "RRR234", "2024-01-15 23:04:00"},
  };
  picker->SetFormat("yyyy-MM-dd HH:mm:ss");
  picker->SetMinDate(At(2000, 1, 1));
  picker->SetMaxDate(At(2030, 6, 30));
  form->Show();
  picker->SetFocus();
  for (const Case& c : cases) {
    picker->SetDateTime(c.start);
    picker->SetFocusedField(0);
    Keys(c.keys);
    EXPECT_STREQ(picker->DisplayText().c_str(), c.result) << c.keys;
    EXPECT_DOUBLE_EQ(picker->DateTime(), picker->Date() + picker->Time()) << c.keys;
  }
}

TEST_F(DateTimePickerTest, OnChangeReportsTheUsersChangesOnly) {
  int changes = 0;
  picker->OnChange = [&](TObject*) { ++changes; };
  picker->SetShowCheckbox(true);
  form->Show();
  picker->SetFocus();
  // From code: the day and the time of day are set apart and keep each other.
  picker->SetDateTime(At(2024, 5, 6, 7, 8, 9));
  picker->SetDate(At(2025, 1, 2, 23));
  picker->SetTime(At(1999, 9, 9, 10, 11, 12));
  picker->SetMaxDate(At(2025, 1, 2, 10, 11, 12));
  picker->SetChecked(false);
  EXPECT_DOUBLE_EQ(picker->DateTime(), At(2025, 1, 2, 10, 11, 12));
  EXPECT_EQ(changes, 0);
  struct Step {
    const char* keys;
    int changes;
  } steps[] = {{"U", 0}, {"D", 1}, {"R5", 2}, {" ", 3}};  // Up at the limit changes nothing
  for (const Step& s : steps) {
    Keys(s.keys);
    EXPECT_EQ(changes, s.changes) << s.keys;
  }
  EXPECT_TRUE(picker->Checked());
}

TEST_F(DateTimePickerTest, DrawsItsTextAndHighlightsTheFocusedField) {
  picker->SetDateTime(At(2024, 3, 5));
  form->Show();
  COLORREF text = ColorToRGB(clWindowText), mark = ColorToRGB(clHighlight);
  picker->SetFocus();
  ktest::Image img = ktest::Grab(picker->Handle());
  EXPECT_GT(img.Count(2, 2, 198, 19, text), 0);
  int yearMarks = img.Count(2, 2, 20, 19, mark);
  EXPECT_GT(yearMarks, 0);
  ktest::PressKey(picker->Handle(), VK_RIGHT);
  img = ktest::Grab(picker->Handle());
  EXPECT_EQ(img.Count(2, 2, 20, 19, mark), 0) << "the highlight left the year";
  EXPECT_GT(img.Count(20, 2, 198, 19, mark), 0);
  picker->SetFormat("' '");
  img = ktest::Grab(picker->Handle());
  EXPECT_EQ(img.Count(2, 2, 198, 19, text), 0) << "nothing but the text is drawn in text colour";
}

}  // namespace
