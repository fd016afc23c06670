/*
 * Checks the SysUtils helpers against known results: date arithmetic and its text forms, number
 * formatting, text folding, file names and files. Most tests walk a table of inputs and expected
 * values and name the failing row in the message. AnsiString results pass through S before they
 * are compared. Two tests need surroundings of their own: one sets a test clock for the functions
 * that read the current time, the other works in a temporary folder tree, where each step relies
 * on what the steps before it left on disk.
 */
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/time.h"

namespace {

// Copies by stored length rather than up to the first zero byte, so the comparison covers the
// whole text.
std::string S(const AnsiString& s) { return std::string(s.c_str(), s.Length()); }

TEST(DateTest, EncodeDateCountsDaysFrom18991230) {
  struct Case {
    int y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0},      {1899, 12, 31, 1},      {1900, 1, 1, 2},
      {1900, 3, 1, 61},       {1970, 1, 1, 25569},    {2000, 2, 29, 36585},
      {2000, 3, 1, 36586},    {2024, 2, 29, 45351},   {1899, 12, 29, -1},
      {1800, 1, 1, -36522},   {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
  };
  // Each row goes both ways: encoded to a day number, then decoded back to the same date. Exact
  // comparison is right here because whole day numbers fit a double without rounding. 1900-03-01
  // must be 61: 1 January is 2, January adds 31 and February 28, since 1900 is no leap year.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    TDateTime t = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(t.Val, c.value);
    unsigned short y, m, d;
    DecodeDate(t, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(TDateTime(c.y, c.m, c.d).Val, c.value);
  }
  struct Bad {
    int y, m, d;
  } bad[] = {{1900, 2, 29}, {2000, 2, 30}, {0, 1, 1}, {2000, 13, 1}, {2000, 4, 31}, {2000, 1, 0}};
  // The same bad dates go to both forms: TryEncodeDate reports them by returning false, EncodeDate
  // by throwing. The rows cover year 0, month 13, day 0 and days past the end of the month.
  for (const Bad& b : bad) {
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, r)) << b.y << "-" << b.m << "-" << b.d;
    EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
  }
  // A century year is a leap year only when 400 divides it, so 2000 and 2400 are and 1900, 2100
  // and 2200 are not.
  for (int y : {1904, 2000, 2024, 2400}) EXPECT_TRUE(IsLeapYear(y)) << y;
  for (int y : {1900, 2023, 2100, 2200}) EXPECT_FALSE(IsLeapYear(y)) << y;
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTest, TimesAndNegativeValues) {
  EXPECT_EQ(EncodeTime(6, 0, 0, 0).Val, 0.25);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0).Val, 0.5);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  struct Case {
    double value;
    int y, m, d, h, n, s, ms, dow;
  } cases[] = {
      {-1.25, 1899, 12, 29, 6, 0, 0, 0, 6},         // the fraction counts from midnight
      {-0.5, 1899, 12, 30, 12, 0, 0, 0, 7},
      {36585.75, 2000, 2, 29, 18, 0, 0, 0, 3},
      {0.999999999999, 1899, 12, 31, 0, 0, 0, 0, 1},  // rounded up to the next day
      {-1.999999999999, 1899, 12, 28, 0, 0, 0, 0, 5},
      {45351 + (3600000.0 * 13 + 61001) / 86400000, 2024, 2, 29, 13, 1, 1, 1, 5},
  };
  // Date and time are decoded separately and must agree on rounding. 0.999999999999 is less than a
  // millisecond short of midnight, so the time becomes 00:00 and the date has to move on to 31
  // December. For -1.999999999999 the carry goes away from zero, to day -2, which is 28 December.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    unsigned short y, m, d, h, n, s, ms;
    DecodeDate(c.value, y, m, d);
    DecodeTime(c.value, h, n, s, ms);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(DayOfWeek(c.value), c.dow);
  }
  EXPECT_EQ(DayOfWeek(EncodeDate(2000, 1, 1)), 7);  // a Saturday
  // Dates before the epoch combine with a time away from zero.
  SYSTEMTIME st{1899, 12, 0, 29, 6, 0, 0, 0};
  // 29 December is day -1 and 06:00 is 0.25, so the time is subtracted to give -1.25. Adding it
  // would give -0.75, which reads as 18:00 on the 30th.
  EXPECT_EQ(SystemTimeToDateTime(st).Val, -1.25);
  SYSTEMTIME back{};
  DateTimeToSystemTime(-1.25, back);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wHour, 6);
  // SYSTEMTIME counts weekdays from Sunday as 0, so this Friday is 5, where DayOfWeek gives 6.
  EXPECT_EQ(back.wDayOfWeek, 5);
}

TEST(DateTest, IncMonthCutsTheDayAndKeepsTheTime) {
  struct Case {
    int y, m, d, months, ey, em, ed;
  } cases[] = {
      {2000, 1, 31, 1, 2000, 2, 29},   {2001, 1, 31, 1, 2001, 2, 28},
      {2000, 3, 31, -1, 2000, 2, 29},  {2000, 12, 15, 1, 2001, 1, 15},
      {2000, 1, 15, -13, 1998, 12, 15}, {2000, 5, 31, 0, 2000, 5, 31},
      {1899, 12, 29, 1, 1900, 1, 29},
  };
  // The rows step over year ends in both directions: 13 months back from January 2000 is December
  // 1998. With 0 months the 31st stays the 31st.
  for (const Case& c : cases)
    EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d), c.months).Val,
              EncodeDate(c.ey, c.em, c.ed).Val)
        << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
  EXPECT_EQ(IncMonth(EncodeDate(2000, 1, 31).Val + 0.25, 1).Val, 36585.25);
  // The result crosses day 0, so the sign of the time part has to change with it: -1.25 is 06:00
  // on 29 December, and a month later 06:00 is 30 plus 0.25.
  EXPECT_EQ(IncMonth(-1.25, 1).Val, EncodeDate(1900, 1, 29).Val + 0.25);
}

TEST(DateTest, FormatDateTimeLetters) {
  // Adding the two values works because the date is after day 0; for a negative date the time
  // would have to be subtracted.
  TDateTime t = EncodeDate(2024, 3, 5).Val + EncodeTime(14, 7, 9, 45).Val;
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
      {"yyyymmdd", "20240305"},
      {"yyyymmddhhnnss", "20240305140709"},
      {"yy/m/d", "24-3-5"},
      {"hh:mm", "14:07"},  // m right after h is the minute
      {"h:n:s.zzz", "14:7:9.045"},
      {"hh:nn am/pm", "02:07 pm"},
      {"h AM/PM", "2 PM"},
      {"c", "2024-03-05 14:07:09"},
      {"dddd", "星期二"},
      {"ddddd", "2024-03-05"},
      {"dddddd", "2024年3月5日"},
      {"mmm", "三月"},
      {"'at' hh", "at 14"},
      {"\"yyyy\"yyyy", "yyyy2024"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"d日", "5日"},
  };
  // Single letters print without padding and doubled ones with it, so the same day gives 5 or 05,
  // and zzz turns 45 milliseconds into 045. The am/pm mark keeps the case it has in the format.
  for (const Case& c : cases) EXPECT_EQ(S(FormatDateTime(c.format, t)), c.text) << c.format;
  EXPECT_EQ(S(DateTimeToStr(EncodeDate(2024, 3, 5))), "2024-03-05");  // midnight: no time
  EXPECT_EQ(S(DateToStr(t)), "2024-03-05");
  EXPECT_EQ(S(TimeToStr(t)), "14:07:09");
  EXPECT_EQ(S(t.FormatString("yyyy")), "2024");
}

TEST(DateTest, StrToDateAndTime) {
  double day = EncodeDate(2024, 3, 5).Val;
  struct Case {
    const char* text;
    double value;
  } dates[] = {{"2024-03-05", day}, {"2024/3/5", day}, {" 24-3-5 ", day},
               {"99-1-1", EncodeDate(1999, 1, 1).Val}};
  // Blanks around the date are accepted. The two-digit years fall on either side of 50: 24 becomes
  // 2024 and 99 becomes 1999.
  for (const Case& c : dates) EXPECT_EQ(StrToDate(c.text).Val, c.value) << c.text;
  for (const char* bad : {"2024-02-30", "abc", "2024-03-05 x", "", "2024-3-5-1"})
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  EXPECT_EQ(StrToDateDef("nonsense", 7).Val, 7);
  {
    // The clock stands at midnight UTC with an offset of 480 minutes, so local time is 08:00 on
    // the same day. The braces end its life before the checks that follow.
    SYSTEMTIME utc{2023, 6, 0, 1, 0, 0, 0, 0};
    kwin::testing::TestClock clock(utc, 480);
    EXPECT_EQ(StrToDate("3-5").Val, EncodeDate(2023, 3, 5).Val);  // the current year
    // A third of a day has no exact binary form, hence the tolerance; 1e-9 days is under a tenth
    // of a millisecond.
    EXPECT_NEAR(Now().Val, EncodeDate(2023, 6, 1).Val + 8.0 / 24, 1e-9);
    EXPECT_EQ(Date().Val, EncodeDate(2023, 6, 1).Val);
    EXPECT_NEAR(Time().Val, 8.0 / 24, 1e-9);
  }
  EXPECT_EQ(StrToTime("14:07:09").Val, EncodeTime(14, 7, 9, 0).Val);
  EXPECT_EQ(StrToTime("2:07 pm").Val, EncodeTime(14, 7, 0, 0).Val);
  EXPECT_EQ(StrToTime("12:00 am").Val, 0);
  EXPECT_EQ(StrToTime("14:07:09.045").Val, EncodeTime(14, 7, 9, 45).Val);
  // In turn: an hour past 23, an hour without minutes, an hour too large for the 12-hour clock,
  // and one field too many.
  for (const char* bad : {"25:00", "14", "13:00 pm", "1:2:3:4"})
    EXPECT_THROW(StrToTime(bad), EConvertError) << bad;
  EXPECT_EQ(StrToDateTime("2024-03-05 14:07:09").Val, day + EncodeTime(14, 7, 9, 0).Val);
  EXPECT_EQ(StrToDateTime("2024-03-05").Val, day);
}

TEST(SysUtilsTest, NumbersAsText) {
  EXPECT_EQ(S(IntToStr(-42)), "-42");
  EXPECT_EQ(S(IntToStr(int64_t{1} << 40)), "1099511627776");
  EXPECT_EQ(S(IntToHex(255, 4)), "00FF");
  // The digit count is a minimum: five digits stay five when two are asked for. The negative value
  // below is widened to 64 bits first and so gives sixteen digits.
  EXPECT_EQ(S(IntToHex(0x12345, 2)), "12345");
  EXPECT_EQ(S(IntToHex(-1, 2)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(StrToInt(" -12"), -12);
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_THROW(StrToInt("12a"), EConvertError);
  EXPECT_EQ(StrToIntDef("x", 5), 5);
  EXPECT_EQ(StrToFloat("1.5e3"), 1500.0);
  // A comma is not a decimal point here, so the text counts as no number and the default comes
  // back.
  EXPECT_EQ(StrToFloatDef("1,5", -1), -1);
  EXPECT_EQ(S(FloatToStr(0.1)), "0.1");
  EXPECT_EQ(S(Format("%s=%05.1f|%-3d|", "x", 3.14159, 7)), "x=003.1|7  |");
  struct Case {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", 1.005, "1.00"},  // stored below 1.005
      {"0.00", 0.125, "0.13"},  // a true tie rounds away from zero
      {"0.00", -0.125, "-0.13"},
      {"0.00", -0.001, "0.00"},  // no minus sign on a zero
      {"0.##", 2.5, "2.5"},
      {"0.##", 2.0, "2"},
      {"#.##", 0.5, ".5"},
      {"#,##0", 1234567.0, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"000", 7, "007"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00%", 12.3456, "12.35%"},
      {"0.0 \"元\"", 8, "8.0 元"},
      {"0.00;(0.00)", -5.5, "(5.50)"},
      {"0.00;;零", 0, "零"},
      {"0.00;;零", 1, "1.00"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.0E-0", 12345, "1.2E4"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"", 1.5, "1.5"},
  };
  // The scientific rows include a carry: 9.999 rounds to 10.00 at two decimals, so the mantissa
  // becomes 1.00 and the exponent goes up to 1. With "0.00;;零" the third section applies to 0
  // alone, and 1 still uses the first.
  for (const Case& c : cases)
    EXPECT_EQ(S(FormatFloat(c.format, c.value)), c.text) << c.format << " " << c.value;
}

TEST(SysUtilsTest, TextHelpers) {
  EXPECT_EQ(S(Trim("  中文 \t")), "中文");
  EXPECT_EQ(S(TrimLeft("  a ")), "a ");
  EXPECT_EQ(S(TrimRight("  a ")), "  a");
  // The bytes 81 61 are one double-byte character. Folding byte by byte would make it 81 41, a
  // different character.
  EXPECT_EQ(S(UpperCase("abc\x81\x61")), "ABC\x81\x61");  // the trail byte 'a' stays
  EXPECT_EQ(S(LowerCase("ABC")), "abc");
  // Folding decides the sign here: c sorts before D once case is ignored, while a plain byte
  // comparison would put 'a' (97) after 'A' (65).
  EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
  EXPECT_EQ(CompareStr("abc", "ABC") > 0, true);
  EXPECT_TRUE(SameText("Server.INI", "server.ini"));
  EXPECT_FALSE(SameText("a", "b"));
}

TEST(SysUtilsTest, FileNamesWithWindowsSeparatorsAndGbk) {
  struct Case {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
  } cases[] = {
      {"..\\cfg\\mkinfo.cfg", "..\\cfg\\", "..\\cfg", "mkinfo.cfg", ".cfg"},
      {"\\tmp\\a/b.txt", "\\tmp\\a/", "\\tmp\\a", "b.txt", ".txt"},
      {"name", "", "", "name", ""},
      {"dir.d\\name", "dir.d\\", "dir.d", "name", ""},
      {"\\file.tar.gz", "\\", "\\", "file.tar.gz", ".gz"},
      {"C:\\x.ini", "C:\\", "C:\\", "x.ini", ".ini"},
      {"中文\\\x95\x5C.ini", "中文\\", "中文", "\x95\x5C.ini", ".ini"},  // trail byte '\\'
      {"a\\\x95\x5C", "a\\", "a", "\x95\x5C", ""},
      {"a\\\\b", "a\\\\", "a\\\\", "b", ""},
  };
  // In each row path and file put together give the name back. The folder loses its last separator
  // except where that would change its meaning, as for "\" and "C:\". A dot in a folder name, as
  // in "dir.d\name", makes no extension.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S(ExtractFilePath(c.name)), c.path);
    EXPECT_EQ(S(ExtractFileDir(c.name)), c.dir);
    EXPECT_EQ(S(ExtractFileName(c.name)), c.file);
    EXPECT_EQ(S(ExtractFileExt(c.name)), c.ext);
  }
  EXPECT_EQ(S(ChangeFileExt("a\\b.txt", ".bak")), "a\\b.bak");
  EXPECT_EQ(S(ChangeFileExt("a.d\\b", ".bak")), "a.d\\b.bak");
  EXPECT_EQ(S(ChangeFileExt("b.txt", "")), "b");
  EXPECT_EQ(S(IncludeTrailingBackslash("a")), "a\\");
  EXPECT_EQ(S(IncludeTrailingBackslash("a\\")), "a\\");
  EXPECT_EQ(S(IncludeTrailingBackslash("a/")), "a/");
  // The last byte has the value of a backslash but belongs to the character, so a separator must
  // still be added.
  EXPECT_EQ(S(IncludeTrailingBackslash("\x95\x5C")), "\x95\x5C\\");
  // Adding a separator to an empty path would turn a relative name joined to it into one at the
  // root.
  EXPECT_EQ(S(IncludeTrailingBackslash("")), "");
  EXPECT_EQ(S(ExcludeTrailingBackslash("a\\")), "a");
  EXPECT_EQ(S(ExcludeTrailingBackslash("\x95\x5C")), "\x95\x5C");
}

TEST(SysUtilsTest, FilesThroughTheLayersPaths) {
  kwin::testing::TempTree tree;
  std::string root = tree.WindowsPath("") + "\\";
  AnsiString deep = AnsiString(root.c_str()) + "数据\\Sub\\deeper";
  EXPECT_FALSE(DirectoryExists(deep));
  // Three levels are missing at this point, so this one call has to create each of them in turn.
  ASSERT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep + "\\"));
  EXPECT_TRUE(DirectoryExists(AnsiString(root.c_str()) + "数据\\SUB"));  // case folded
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_FALSE(CreateDir(deep));
  EXPECT_FALSE(FileExists(deep));
  ASSERT_TRUE(tree.WriteFile("数据/Sub/a.txt", "x"));
  // Differs in case from the folder and file just written, so the lookups below succeed only if
  // names are matched without regard to case.
  AnsiString a = AnsiString(root.c_str()) + "数据\\sub\\A.TXT";
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(DirectoryExists(a));
  EXPECT_FALSE(ForceDirectories(a + "\\x"));  // a file is in the way
  AnsiString b = AnsiString(root.c_str()) + "数据\\Sub\\b.txt";
  ASSERT_TRUE(RenameFile(a, b));
  EXPECT_FALSE(FileExists(a));
  ASSERT_TRUE(tree.WriteFile("数据/Sub/c.txt", "y"));
  EXPECT_FALSE(RenameFile(AnsiString(root.c_str()) + "数据\\Sub\\c.txt", b));  // b exists
  EXPECT_TRUE(DeleteFile(b));
  EXPECT_FALSE(DeleteFile(b));
  // Sub still holds c.txt and the folder deeper. The latter is empty, so the next call can remove
  // it.
  EXPECT_FALSE(RemoveDir(AnsiString(root.c_str()) + "数据\\Sub"));  // not empty
  EXPECT_TRUE(RemoveDir(deep));
  EXPECT_FALSE(GetCurrentDir().IsEmpty());
}

}  // namespace
