// The SysUtils helpers: numbers and text, file names and files (through kwin's file calls, so
// Windows paths and GBK names work), and TDateTime with its date functions.
#pragma once

#include <cstdint>

#include "platform/vcl/ansi_string.h"
#include "platform/win32/types.h"

// ---- Numbers and text ----

AnsiString IntToStr(int value);
AnsiString IntToStr(int64_t value);
// Upper-case hexadecimal, at least `digits` digits (a negative value as its 64-bit pattern).
AnsiString IntToHex(int64_t value, int digits);
// As AnsiString::ToInt / ToIntDef / ToDouble: EConvertError for text that is not a number.
int StrToInt(const AnsiString& s);
int StrToIntDef(const AnsiString& s, int def);
double StrToFloat(const AnsiString& s);
double StrToFloatDef(const AnsiString& s, double def);
// 15 significant digits, as AnsiString(double).
AnsiString FloatToStr(double value);
// The VCL's number formats: '0' a digit, '#' a digit when needed, '.' the decimal point, ','
// anywhere in the integer part groups thousands, "E+0" / "E-0" scientific, "..." and '...'
// literal text, up to three sections "positive;negative;zero" (an empty negative section uses
// the positive one with a minus sign). Rounds half away from zero.
AnsiString FormatFloat(const AnsiString& format, double value);
// printf's rules, GBK text passed as char*.
AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
// ASCII letters only; double-byte characters stay as they are.
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
// <0, 0, >0 with ASCII letters folded (CompareText) or byte by byte (CompareStr).
int CompareText(const AnsiString& a, const AnsiString& b);
int CompareStr(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);

// ---- File names ----
// '\\' and '/' both separate; trail bytes of GBK characters never do.

// Up to and including the last separator (or drive colon); "" for a bare name.
AnsiString ExtractFilePath(const AnsiString& fileName);
// ExtractFilePath without its final separator, unless that is the whole folder ("\\").
AnsiString ExtractFileDir(const AnsiString& fileName);
AnsiString ExtractFileName(const AnsiString& fileName);
// From the last '.' of the name on, the dot included; "" without one.
AnsiString ExtractFileExt(const AnsiString& fileName);
// Replaces (or adds) the extension; extension includes its dot.
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
// Adds a '\\' unless the text ends in a separator; "" stays "".
AnsiString IncludeTrailingBackslash(const AnsiString& path);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingBackslash(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);

// ---- Files ----

bool FileExists(const AnsiString& fileName);       // a file, not a folder
bool DirectoryExists(const AnsiString& directory);  // a folder
// Creates the folder and every missing one above it; true when it exists afterwards.
bool ForceDirectories(const AnsiString& directory);
bool CreateDir(const AnsiString& directory);
bool RemoveDir(const AnsiString& directory);
bool DeleteFile(const AnsiString& fileName);
// Fails when newName exists.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
AnsiString GetCurrentDir();

// ---- Dates and times ----

// Days since 1899-12-30 00:00 in the integer part; the time of day is the absolute value of the
// fraction, so -1.25 is 1899-12-29 06:00.
class TDateTime {
 public:
  TDateTime() = default;
  TDateTime(double value) : Val(value) {}  // NOLINT: implicit, as in the VCL
  // EConvertError for an invalid date or time.
  TDateTime(unsigned short year, unsigned short month, unsigned short day);
  TDateTime(unsigned short hour, unsigned short minute, unsigned short second,
            unsigned short msec);

  operator double() const { return Val; }
  TDateTime& operator+=(double days) {
    Val += days;
    return *this;
  }
  TDateTime& operator-=(double days) {
    Val -= days;
    return *this;
  }

  static TDateTime CurrentDate();
  static TDateTime CurrentTime();
  static TDateTime CurrentDateTime();

  void DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const;
  void DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                  unsigned short* msec) const;
  int DayOfWeek() const;  // 1 Sunday .. 7 Saturday
  AnsiString FormatString(const AnsiString& format) const;
  AnsiString DateString() const;
  AnsiString TimeString() const;
  AnsiString DateTimeString() const;

  double Val = 0;
};

// Formats used where no format is given (as the system's locale has them).
extern AnsiString ShortDateFormat;  // "yyyy-mm-dd"
extern AnsiString LongDateFormat;   // "yyyy'年'm'月'd'日'"
extern AnsiString ShortTimeFormat;  // "hh:nn"
extern AnsiString LongTimeFormat;   // "hh:nn:ss"
extern char DateSeparator;          // '-'
extern char TimeSeparator;          // ':'

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day);
bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day,
                   TDateTime& result);
TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                     unsigned short msec);
bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                   unsigned short msec, TDateTime& result);
void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month,
                unsigned short& day);
void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& msec);
// Local time (kwin's clock, so tests can set it).
TDateTime Now();
TDateTime Date();
TDateTime Time();
int DayOfWeek(TDateTime value);  // 1 Sunday .. 7 Saturday
// Months added, the day cut to the length of the new month, the time kept.
TDateTime IncMonth(TDateTime value, int months);

// Format letters: d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm mmmm (minutes
// right after h or hh), yy yyyy, h hh (12-hour with am/pm), n nn, s ss, z zzz, t (short time)
// tt (long time), c (short date and long time, the time left out at midnight), am/pm a/p
// ampm, '/' and ':' the separators, "..." and '...' literal text; other characters as they are.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value);
// Numbers separated by DateSeparator (or '/', '-', '.') in ShortDateFormat's order; two numbers
// are in the current year; years below 100 are 2000 + year below 50, else 1900 + year.
// EConvertError otherwise.
TDateTime StrToDate(const AnsiString& s);
TDateTime StrToDateDef(const AnsiString& s, TDateTime def);
// "h:n", "h:n:s" or "h:n:s.z", optionally followed by am/pm.
TDateTime StrToTime(const AnsiString& s);
// A date, optionally followed by blanks and a time.
TDateTime StrToDateTime(const AnsiString& s);

void DateTimeToSystemTime(TDateTime value, SYSTEMTIME& st);
TDateTime SystemTimeToDateTime(const SYSTEMTIME& st);
