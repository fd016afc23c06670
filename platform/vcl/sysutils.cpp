/*
 * Converts numbers, dates and times to and from text, takes file names apart and wraps a few Win32
 * file calls. A date is a double whose whole part counts days from 1899-12-30 and whose fraction
 * is the time of day. Decoding goes through Split and CivilFromDays; encoding goes through
 * DaysFromCivil, with Compose joining date and time. Text is mostly built as bytes in a
 * std::string and turned into an AnsiString at the end. The global formats and separators serve
 * both formatting and parsing, so changing one affects both.
 */
#include "platform/vcl/sysutils.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"

namespace {

// Both conversions pass an explicit length instead of relying on a terminating zero.
AnsiString Str(const std::string& s) { return AnsiString(s.data(), static_cast<int>(s.size())); }
std::string Std(const AnsiString& s) { return std::string(s.data(), s.Length()); }

// A GBK character is a lead byte from 0x81 to 0xFE and one more byte. A lead byte at the very end
// has no partner and counts as a single byte, so callers can always take two bytes after a true
// result.
bool IsLeadByte(const std::string& s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  return b >= 0x81 && b <= 0xFE && i + 1 < s.size();
}

// Whether the byte at i (0-based) is a separator and not the trail byte of a GBK character.
bool EndsInSeparator(const AnsiString& path) {
  // Without this an empty path would pass the test below, since LastDelimiter gives 0 for no match
  // and the length is 0 too.
  if (path.IsEmpty()) return false;
  int last = path.LastDelimiter("\\/");
  return last == path.Length();
}

// Folds A to Z only, independent of the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

// ---- Numbers and text ----

AnsiString IntToStr(int value) { return AnsiString(value); }

AnsiString IntToStr(int64_t value) { return Str(std::to_string(value)); }

// The width is held to 0..16, so the result fits the buffer. It is a minimum: 255 with 4 digits
// gives "00FF", with 1 digit "FF". Negative values print as 64-bit two's complement, -1 as sixteen
// F's.
AnsiString IntToHex(int64_t value, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits < 0 ? 0 : digits > 16 ? 16 : digits,
                static_cast<unsigned long long>(value));
  return AnsiString(buffer);
}

int StrToInt(const AnsiString& s) { return s.ToInt(); }
int StrToIntDef(const AnsiString& s, int def) { return s.ToIntDef(def); }
double StrToFloat(const AnsiString& s) { return s.ToDouble(); }

double StrToFloatDef(const AnsiString& s, double def) {
  try {
    return s.ToDouble();
  } catch (const EConvertError&) {
    return def;
  }
}

AnsiString FloatToStr(double value) { return AnsiString(value); }

namespace {

// v >= 0 rounded half away from zero to `decimals` places, through its 18 significant decimal
// digits (so 1.005, stored as 1.00499..., gives 1.00 and 0.125 gives 0.13).
void ToFixed(double v, int decimals, std::string& whole, std::string& fraction) {
  char buffer[64];
  // One digit before the point and 17 after it give the 18 digits; the exponent after 'e' says
  // where the point belongs.
  std::snprintf(buffer, sizeof buffer, "%.17e", v);
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exp10 = *p ? std::atoi(p + 1) : 0;
  if (v == 0) exp10 = 0, digits = "0";
  int point = exp10 + 1;  // digits before the decimal point
  // The number of leading digits to keep. It is negative when even the first digit lies more than
  // one place below the last one shown: 0.001 to one place has point -2 and keep -1, which is
  // plain zero.
  int keep = point + decimals;
  if (keep < 0) {
    digits = "0";
    point = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    // keep may be 0, where the first digit alone decides. For 0.05 to one place nothing is kept,
    // the carry supplies a '1' and the result is 0.1.
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    for (int i = keep - 1; up && i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        up = false;
      }
    }
    // The carry ran past the first digit, so the number gains a place: 9.99 to one place keeps
    // "99", which becomes "00" and then "100" with two digits before the point, that is 10.0.
    if (up) {
      digits.insert(digits.begin(), '1');
      ++point;
    }
    if (digits.empty()) digits = "0", point = 1;
  }
  // Lay the digits out around the point.
  if (point <= 0) {
    // Values below 1 need zeros in front: 0.125 to two places arrives here as "13" with point 0
    // and becomes "013", whole "0" and fraction "13".
    digits.insert(0, static_cast<size_t>(-point) + 1, '0');
    point = 1;
  }
  if (static_cast<int>(digits.size()) < point + decimals)
    digits.append(point + decimals - digits.size(), '0');
  whole = digits.substr(0, point);
  fraction = digits.substr(point, decimals);
  // Leading zeros go, so whole is empty for values below 1. The format's '0' placeholders put back
  // as many as it asks for.
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "" : whole.substr(nz);
}

struct NumberFormat {
  int intZeros = 0, intPlaces = 0;     // '0' and all placeholders before the point
  int fracZeros = 0, fracPlaces = 0;   // after it
  bool grouping = false;
  bool scientific = false;
  char expSign = '+';
  int expDigits = 0;
};

// Splits a format at semicolons outside quotes, keeping the quote marks for FormatSection to read.
// Bytes can be taken singly because the second byte of a GBK character is at least 0x40, above ';'
// and both quotes. The result has at least one section.
std::vector<std::string> Sections(const std::string& f) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : f) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// A comma goes wherever the digits still to come are a multiple of three: "1234" becomes "1,234".
std::string Group(const std::string& whole) {
  std::string out;
  int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    if (i && (n - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out;
}

// Formats v >= 0 with one section; *digitsShown tells whether a non-zero digit came out.
std::string FormatSection(const std::string& sec, double v, bool* nonZero) {
  NumberFormat nf;
  bool point = false, any = false;
  // first and last bound the placeholders in the section; the second pass puts the finished number
  // in place of that span.
  size_t first = std::string::npos, last = 0;
  char quote = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    // The second byte of a GBK character can equal 'E' or 'e' and must not be read as an exponent
    // mark.
    if (IsLeadByte(sec, i)) {
      ++i;
      continue;
    }
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (nf.scientific) continue;
    if (c == '0' || c == '#') {
      if (first == std::string::npos) first = i;
      last = i;
      any = true;
      if (point) {
        ++nf.fracPlaces;
        // A '0' makes every place up to its own compulsory, so "0.#0" always shows two decimals,
        // while "0.0#" shows one or two.
        if (c == '0') nf.fracZeros = nf.fracPlaces;
      } else {
        ++nf.intPlaces;
        if (c == '0') ++nf.intZeros;
      }
    } else if (c == '.' && !point) {
      point = true;
      if (first == std::string::npos) first = i;
      last = i;
    } else if (c == ',' && first != std::string::npos && !point) {
      nf.grouping = true;
      last = i;
    } else if ((c == 'E' || c == 'e') && any && i + 1 < sec.size() &&
               (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      nf.scientific = true;
      nf.expSign = sec[i + 1];
      size_t j = i + 2;
      while (j < sec.size() && (sec[j] == '0' || sec[j] == '#')) ++nf.expDigits, ++j;
      last = j - 1;
    }
  }
  std::string number;
  *nonZero = false;
  if (any) {
    std::string whole, fraction;
    int exponent = 0;
    if (nf.scientific) {
      int intDigits = std::max(nf.intPlaces, 1);
      if (v != 0) {
        // Scales the value so that the mantissa has as many whole digits as the format has places:
        // 12340 with "##0.0E+0" gets exponent 2 and prints 123.4E+2.
        exponent = static_cast<int>(std::floor(std::log10(v))) - (intDigits - 1);
        ToFixed(v / std::pow(10.0, exponent), nf.fracPlaces, whole, fraction);
        if (static_cast<int>(whole.size()) > intDigits) {  // 9.99 rounded up to 10.0
          ++exponent;
          ToFixed(v / std::pow(10.0, exponent), nf.fracPlaces, whole, fraction);
        }
      } else {
        ToFixed(0, nf.fracPlaces, whole, fraction);
      }
    } else {
      ToFixed(v, nf.fracPlaces, whole, fraction);
    }
    // Optional decimals lose their trailing zeros: with "0.0##", 1.5 prints as 1.5 and 2 as 2.0.
    while (static_cast<int>(fraction.size()) > nf.fracZeros && fraction.back() == '0')
      fraction.pop_back();
    *nonZero = whole.find_first_not_of('0') != std::string::npos ||
               fraction.find_first_not_of('0') != std::string::npos;
    // Padding comes before grouping, so the added zeros are grouped too: 5 with "0,000" gives
    // "0,005".
    if (static_cast<int>(whole.size()) < nf.intZeros)
      whole.insert(0, nf.intZeros - whole.size(), '0');
    number = nf.grouping ? Group(whole) : whole;
    if (!fraction.empty()) number += "." + fraction;
    if (nf.scientific) {
      number += 'E';
      // A negative exponent always shows its sign; a plus sign appears only if the format has
      // "E+".
      if (exponent < 0)
        number += '-';
      else if (nf.expSign == '+')
        number += '+';
      std::string e = std::to_string(std::abs(exponent));
      if (static_cast<int>(e.size()) < nf.expDigits) e.insert(0, nf.expDigits - e.size(), '0');
      number += e;
    }
  }
  // Literal text in place; the number where its placeholders begin.
  std::string out;
  bool placed = false;
  quote = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (IsLeadByte(sec, i) && !(any && i >= first && i <= last)) {
      // Copies both bytes at once, so the second one is not taken for a quote or a placeholder.
      out.append(sec, i++, 2);
      continue;
    }
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (any && i >= first && i <= last) {
      // The first character of the span writes the whole number; the others in it add nothing.
      if (!placed) out += number;
      placed = true;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

AnsiString FormatFloat(const AnsiString& format, double value) {
  std::vector<std::string> sections = Sections(Std(format));
  if (std::isnan(value) || std::isinf(value) || format.IsEmpty()) return FloatToStr(value);
  std::string sec = sections[0];
  bool minus = false;
  if (value < 0) {
    if (sections.size() >= 2 && !sections[1].empty())
      sec = sections[1];
    else
      minus = true;
  } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    sec = sections[2];
  }
  bool nonZero = false;
  std::string out = FormatSection(sec, std::fabs(value), &nonZero);
  if (minus && nonZero) out.insert(0, "-");
  return Str(out);
}

// Measures first, then writes. The first pass uses up its argument list, hence the copy. The extra
// byte holds the terminating zero and is cut off again. A null format, a formatting error or an
// empty result gives an empty string.
AnsiString Format(const char* format, ...) {
  if (!format) return AnsiString();
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return Str(out);
}

AnsiString Trim(const AnsiString& s) { return s.Trim(); }
AnsiString TrimLeft(const AnsiString& s) { return s.TrimLeft(); }
AnsiString TrimRight(const AnsiString& s) { return s.TrimRight(); }
AnsiString UpperCase(const AnsiString& s) { return s.UpperCase(); }
AnsiString LowerCase(const AnsiString& s) { return s.LowerCase(); }

int CompareText(const AnsiString& a, const AnsiString& b) { return a.AnsiCompareIC(b); }

int CompareStr(const AnsiString& a, const AnsiString& b) { return a < b ? -1 : b < a ? 1 : 0; }

bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

// ---- File names ----

AnsiString ExtractFilePath(const AnsiString& fileName) {
  return fileName.SubString(1, fileName.LastDelimiter("\\/:"));
}

AnsiString ExtractFileDir(const AnsiString& fileName) {
  // "C:\a\b" gives "C:\a", while "C:\b" keeps "C:\" because "C:" alone would mean the drive's
  // current folder.
  int i = fileName.LastDelimiter("\\/:");
  // The separator goes unless it follows another separator or a drive colon.
  if (i > 1 && fileName[i] != ':' && fileName.SubString(1, i - 1).LastDelimiter("\\/:") != i - 1)
    --i;
  return fileName.SubString(1, i);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
  return fileName.SubString(fileName.LastDelimiter("\\/:") + 1, fileName.Length());
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
  // Searching for separators along with the dot stops a dot in a folder name from counting:
  // "a.b\c" has no extension. The result includes the dot.
  int i = fileName.LastDelimiter(".\\/:");
  return i > 0 && fileName[i] == '.' ? fileName.SubString(i, fileName.Length()) : AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
  int i = fileName.LastDelimiter(".\\/:");
  // With no extension to replace, i points just past the end, so the whole name is kept and the
  // new extension is appended.
  if (i == 0 || fileName[i] != '.') i = fileName.Length() + 1;
  return fileName.SubString(1, i - 1) + extension;
}

AnsiString IncludeTrailingBackslash(const AnsiString& path) {
  if (path.IsEmpty() || EndsInSeparator(path)) return path;
  return path + "\\";
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
  return IncludeTrailingBackslash(path);
}

AnsiString ExcludeTrailingBackslash(const AnsiString& path) {
  AnsiString out = path;
  // Removes a single separator, and that of a root as well: "C:\" becomes "C:".
  if (EndsInSeparator(out)) out.SetLength(out.Length() - 1);
  return out;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
  return ExcludeTrailingBackslash(path);
}

// ---- Files ----

bool FileExists(const AnsiString& fileName) {
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it has to be ruled out
  // before the bit is tested.
  DWORD a = GetFileAttributesA(fileName.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const AnsiString& directory) {
  if (directory.IsEmpty()) return false;
  DWORD a = GetFileAttributesA(directory.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const AnsiString& directory) {
  AnsiString dir = ExcludeTrailingBackslash(directory);
  // Nothing is left after stripping either an empty argument, which fails, or a lone separator,
  // which is the root and only has to exist.
  if (dir.IsEmpty()) return directory.IsEmpty() ? false : DirectoryExists(directory);
  if (DirectoryExists(dir)) return true;
  // Parents are made first, by recursion. For a bare drive such as "C:" the parent is the same
  // string again, and the comparison below ends the recursion there.
  AnsiString parent = ExtractFilePath(dir);
  if (!parent.IsEmpty() && ExcludeTrailingBackslash(parent) != dir && !ForceDirectories(parent))
    return false;
  // The second test accepts a folder that something else created in the meantime.
  return CreateDir(dir) || DirectoryExists(dir);
}

bool CreateDir(const AnsiString& directory) {
  return CreateDirectoryA(directory.c_str(), nullptr);
}

bool RemoveDir(const AnsiString& directory) { return RemoveDirectoryA(directory.c_str()); }

bool DeleteFile(const AnsiString& fileName) { return DeleteFileA(fileName.c_str()); }

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
  return MoveFileA(oldName.c_str(), newName.c_str());
}

AnsiString GetCurrentDir() {
  char buffer[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // When the buffer is too small the call returns the size it needs, so a count at or above the
  // buffer size means no path was stored.
  return n && n < sizeof buffer ? AnsiString(buffer, static_cast<int>(n)) : AnsiString();
}

// ---- Dates and times ----

AnsiString ShortDateFormat = "yyyy-mm-dd";
// The quotes mark the Chinese characters as literal text; 5 March 2024 reads 2024年3月5日.
AnsiString LongDateFormat = "yyyy'年'm'月'd'日'";
AnsiString ShortTimeFormat = "hh:nn";
AnsiString LongTimeFormat = "hh:nn:ss";
char DateSeparator = '-';
char TimeSeparator = ':';

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int kUnixDays = 25569;  // 1899-12-30 to 1970-01-01

const char* const kShortMonthNames[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                        "七月", "八月", "九月", "十月", "十一月", "十二月"};
const char* const kDayNames[] = {"星期日", "星期一", "星期二", "星期三",
                                 "星期四", "星期五", "星期六"};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last and makes the month lengths
  // follow one formula. January and February therefore belong to the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days, after which the calendar repeats. The adjustment makes the
  // division round down for negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March as 0; (153 * m + 2) / 5 is the days before month m: 0, 31, 61 and so
  // on. The -3 wraps in unsigned arithmetic and still gives the right month.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 gives 584388
  // and doe is 135080, which add up to 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days so that dividing by 365 gives the year of the era. Day 0 has doe
  // 135080 and yields 369, the March-based year 1969; January then brings it to 1970.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// The day (days since 1899-12-30) and the milliseconds of the day of a value.
void Split(double value, int64_t& day, int64_t& ms) {
  double whole = std::trunc(value);
  day = static_cast<int64_t>(whole);
  // The fraction counts forward from midnight even for negative values: -1.25 is day -1 at 06:00,
  // or 21600000 ms. Rounding to the millisecond absorbs the inexactness of the double.
  ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    ms = 0;
    day += value < 0 ? -1 : 1;
  }
}

// A date and a time of day combined: before 1899-12-30 the time counts away from zero.
double Compose(double date, double time) { return date < 0 ? date - time : date + time; }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Gives 0 for a month outside 1..12; February gains a day in leap years.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}

// Accepts years 1 to 9999 and leaves result alone on failure. 1970-01-01 gives 25569 and
// 1899-12-30 gives 0.
bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day,
                   TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kUnixDays));
  return true;
}

TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

// Gives the time as a fraction of a day, noon being 0.5. Hour 24 and second 60 are refused, and
// result is left alone on failure.
bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                   unsigned short msec, TDateTime& result) {
  if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
  int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000LL + msec;
  result = TDateTime(static_cast<double>(ms) / kMsPerDay);
  return true;
}

TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                     unsigned short msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r))
    throw EConvertError("Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month,
                unsigned short& day) {
  int64_t d, ms;
  Split(value.Val, d, ms);
  int y, m, dd;
  CivilFromDays(d - kUnixDays, y, m, dd);
  // A year that does not fit the unsigned short is reported as 0, which TryEncodeDate refuses.
  if (y < 0 || y > 65535) y = 0;
  year = static_cast<unsigned short>(y);
  month = static_cast<unsigned short>(m);
  day = static_cast<unsigned short>(dd);
}

void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& msec) {
  int64_t d, ms;
  Split(value.Val, d, ms);
  hour = static_cast<unsigned short>(ms / 3600000);
  minute = static_cast<unsigned short>(ms / 60000 % 60);
  second = static_cast<unsigned short>(ms / 1000 % 60);
  msec = static_cast<unsigned short>(ms % 1000);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& st) {
  TDateTime d, t;
  if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, d) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, t))
    throw EConvertError("Invalid argument to date encode");
  return TDateTime(Compose(d.Val, t.Val));
}

void DateTimeToSystemTime(TDateTime value, SYSTEMTIME& st) {
  DecodeDate(value, st.wYear, st.wMonth, st.wDay);
  DecodeTime(value, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  // SYSTEMTIME counts Sunday as 0, DayOfWeek as 1.
  st.wDayOfWeek = static_cast<WORD>(DayOfWeek(value) - 1);
}

TDateTime Now() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return SystemTimeToDateTime(st);
}

TDateTime Date() { return TDateTime(std::trunc(Now().Val)); }

TDateTime Time() {
  // Reads the clock once, so both parts of the subtraction belong to the same moment.
  double v = Now().Val;
  return TDateTime(v - std::trunc(v));
}

int DayOfWeek(TDateTime value) {
  int64_t d, ms;
  Split(value.Val, d, ms);
  // 1899-12-30 was a Saturday.
  int64_t r = (d + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime IncMonth(TDateTime value, int months) {
  unsigned short y, m, d;
  DecodeDate(value, y, m, d);
  // Counts months from year 0, so the carry over years is plain division: January 2024 is 24288,
  // and one month less gives 24287, December 2023.
  int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
  int ny = static_cast<int>(total / 12), nm = static_cast<int>(total % 12) + 1;
  if (ny < 1 || ny > 9999) throw EConvertError("Invalid argument to date encode");
  // The day is cut to the length of the new month, so 31 January plus one month is the last day of
  // February.
  int nd = std::min<int>(d, DaysInMonth(ny, nm));
  double date = EncodeDate(static_cast<unsigned short>(ny), static_cast<unsigned short>(nm),
                           static_cast<unsigned short>(nd))
                    .Val;
  double time = std::fabs(value.Val - std::trunc(value.Val));
  return TDateTime(Compose(date, time));
}

namespace {

// width is a minimum; longer numbers are not cut.
void Pad(std::string& out, int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  out += s;
}

// word has to be in lower case, as only the text is folded.
bool StartsWithIC(const std::string& s, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (at + i >= s.size() || Lower(s[at + i]) != word[i]) return false;
  return true;
}

// Appends value to out as the format f directs. Codes that stand for a whole format (c, t, ddddd)
// call it again with one of the global formats; depth counts those calls, so formats that name
// each other end without output instead of recursing forever.
void AppendDateTime(std::string& out, const std::string& f, double value, int depth) {
  if (depth > 2) return;  // a format naming itself
  unsigned short year, month, day, hour, minute, second, msec;
  TDateTime v(value);
  DecodeDate(v, year, month, day);
  DecodeTime(v, hour, minute, second, msec);
  bool twelve = false;
  // The whole format is searched first because the marker normally follows the hour that it
  // affects.
  for (size_t i = 0; i < f.size(); ++i)
    if (StartsWithIC(f, i, "am/pm") || StartsWithIC(f, i, "a/p") || StartsWithIC(f, i, "ampm"))
      twelve = true;
  char lastLetter = 0;
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (IsLeadByte(f, i)) {
      out.append(f, i, 2);
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      // An unclosed quote makes the rest of the format literal.
      size_t end = f.find(c, i + 1);
      if (end == std::string::npos) end = f.size();
      out.append(f, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    char l = Lower(c);
    // A code is a run of the same letter in either case, and its length selects the form.
    size_t run = 1;
    while (i + run < f.size() && Lower(f[i + run]) == l) ++run;
    switch (l) {
      case 'y':
        if (run <= 2)
          Pad(out, year % 100, 2);
        else
          Pad(out, year, 4);
        break;
      case 'm':
        // After an hour, 'm' means minutes: "hh:mm" prints the time, while "yyyy-mm" prints the
        // month.
        if (lastLetter == 'h') {
          Pad(out, minute, run >= 2 ? 2 : 1);
        } else if (run <= 2) {
          Pad(out, month, static_cast<int>(run));
        } else {
          out += kShortMonthNames[month - 1];
        }
        break;
      case 'd':
        if (run <= 2) {
          Pad(out, day, static_cast<int>(run));
        } else if (run <= 4) {
          out += kDayNames[DayOfWeek(v) - 1];
        } else {
          AppendDateTime(out, Std(run == 5 ? ShortDateFormat : LongDateFormat), value, depth + 1);
        }
        break;
      case 'h': {
        int h = hour;
        // Midnight and noon both show as 12, and 13 shows as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        Pad(out, h, run >= 2 ? 2 : 1);
        break;
      }
      case 'n':
        Pad(out, minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        Pad(out, second, run >= 2 ? 2 : 1);
        break;
      case 'z':
        Pad(out, msec, run >= 3 ? 3 : 1);
        break;
      case 't':
        AppendDateTime(out, Std(run >= 2 ? LongTimeFormat : ShortTimeFormat), value, depth + 1);
        break;
      case 'c':
        AppendDateTime(out, Std(ShortDateFormat), value, depth + 1);
        // Exactly at midnight the time is left out and the date stands alone.
        if (hour || minute || second || msec) {
          out += ' ';
          AppendDateTime(out, Std(LongTimeFormat), value, depth + 1);
        }
        // Handles one 'c' at a time, so a repeated one prints the value again.
        run = 1;
        break;
      case 'a':
        if (StartsWithIC(f, i, "am/pm")) {
          bool upper = c == 'A';
          out += hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
          // The run covered just the first letter; this skips the whole marker.
          run = 5;
        } else if (StartsWithIC(f, i, "a/p")) {
          out += hour < 12 ? (c == 'A' ? 'A' : 'a') : (c == 'A' ? 'P' : 'p');
          run = 3;
        } else if (StartsWithIC(f, i, "ampm")) {
          out += hour < 12 ? "上午" : "下午";
          run = 4;
        } else {
          out.append(f, i, run);
        }
        break;
      case '/':
        out.append(run, DateSeparator);
        break;
      case ':':
        out.append(run, TimeSeparator);
        break;
      default:
        out.append(f, i, run);
        break;
    }
    if (l >= 'a' && l <= 'z') lastLetter = l;  // separators keep "hh:mm" reading as minutes
    i += run;
  }
}

// Numbers of a date or time text; false for anything else.
bool Numbers(const std::string& s, size_t& at, std::vector<int>& out, const char* seps,
             size_t max) {
  out.clear();
  while (at < s.size() && s[at] == ' ') ++at;
  while (at < s.size() && out.size() < max) {
    size_t start = at;
    int v = 0;
    // Six digits at most keep the int from overflowing. A seventh is left unread, and the caller
    // then finds text it cannot use.
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 6)
      v = v * 10 + (s[at++] - '0');
    if (at == start) return false;
    out.push_back(v);
    // A blank is never taken as a separator, because it ends the date and the time may follow.
    if (at < s.size() && std::strchr(seps, s[at]) && s[at] != ' ')
      ++at;
    else
      break;
  }
  return !out.empty();
}

bool ParseDate(const std::string& s, size_t& at, double& result) {
  char seps[8] = {DateSeparator, '/', '-', '.', 0};
  std::vector<int> n;
  if (!Numbers(s, at, n, seps, 3) || n.size() < 2) return false;
  // Order from the short date format: the first of y, m, d seen.
  std::string order;
  for (char c : Std(ShortDateFormat)) {
    // "yyyy-mm-dd" gives "ymd" and "d/m/yy" gives "dmy". A format lacking one of the three falls
    // back to "ymd".
    char l = Lower(c);
    if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos) order += l;
  }
  if (order.size() != 3) order = "ymd";
  int y = 0, m = 0, d = 0;
  // Two numbers are a month and a day of the current year, in the order the format gives them.
  if (n.size() == 2) {
    unsigned short cy, cm, cd;
    DecodeDate(Now(), cy, cm, cd);
    y = cy;
    order.erase(order.find('y'), 1);
  }
  for (size_t k = 0; k < order.size(); ++k) {
    int v = n[k];
    if (order[k] == 'y')
      y = v;
    else if (order[k] == 'm')
      m = v;
    else
      d = v;
  }
  // Two-digit years: 49 becomes 2049 and 50 becomes 1950.
  if (n.size() == 3 && y < 100) y += y < 50 ? 2000 : 1900;
  TDateTime r;
  // Checked before the casts, which would otherwise wrap a value such as 65537 to a valid-looking
  // 1.
  if (y > 9999 || m > 65535 || d > 65535 ||
      !TryEncodeDate(static_cast<unsigned short>(y), static_cast<unsigned short>(m),
                     static_cast<unsigned short>(d), r))
    return false;
  result = r.Val;
  return true;
}

bool ParseTime(const std::string& s, size_t& at, double& result) {
  char seps[4] = {TimeSeparator, ':', 0};
  std::vector<int> n;
  if (!Numbers(s, at, n, seps, 3) || n.size() < 2) return false;
  int ms = 0;
  // A fraction is read only after seconds. Its first three digits count and the rest are skipped:
  // ".5" is 500 ms, ".1239" is 123 ms.
  if (n.size() == 3 && at < s.size() && s[at] == '.') {
    ++at;
    int digits = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (digits < 3) ms = ms * 10 + (s[at] - '0'), ++digits;
      ++at;
    }
    while (digits > 0 && digits < 3) ms *= 10, ++digits;
  }
  while (at < s.size() && s[at] == ' ') ++at;
  int h = n[0];
  if (StartsWithIC(s, at, "am") || StartsWithIC(s, at, "pm")) {
    if (h < 1 || h > 12) return false;
    bool pm = Lower(s[at]) == 'p';
    // 12 am becomes 0 and 12 pm stays 12; 1 pm becomes 13.
    h = h % 12 + (pm ? 12 : 0);
    at += 2;
  }
  TDateTime r;
  if (h > 65535 || n[1] > 65535 || (n.size() > 2 && n[2] > 65535) ||
      !TryEncodeTime(static_cast<unsigned short>(h), static_cast<unsigned short>(n[1]),
                     static_cast<unsigned short>(n.size() > 2 ? n[2] : 0),
                     static_cast<unsigned short>(ms), r))
    return false;
  result = r.Val;
  return true;
}

bool AtEnd(const std::string& s, size_t at) {
  while (at < s.size() && s[at] == ' ') ++at;
  return at == s.size();
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
  std::string out;
  AppendDateTime(out, format.IsEmpty() ? std::string("c") : Std(format), value.Val, 0);
  return Str(out);
}

AnsiString DateToStr(TDateTime value) { return FormatDateTime(ShortDateFormat, value); }
AnsiString TimeToStr(TDateTime value) { return FormatDateTime(LongTimeFormat, value); }
AnsiString DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

TDateTime StrToDate(const AnsiString& s) {
  std::string t = Std(s);
  size_t at = 0;
  double r = 0;
  // Anything but blanks after the date is an error, a time included.
  if (!ParseDate(t, at, r) || !AtEnd(t, at))
    throw EConvertError("'" + t + "' is not a valid date");
  return TDateTime(r);
}

TDateTime StrToDateDef(const AnsiString& s, TDateTime def) {
  std::string t = Std(s);
  size_t at = 0;
  double r = 0;
  return ParseDate(t, at, r) && AtEnd(t, at) ? TDateTime(r) : def;
}

TDateTime StrToTime(const AnsiString& s) {
  std::string t = Std(s);
  size_t at = 0;
  double r = 0;
  if (!ParseTime(t, at, r) || !AtEnd(t, at))
    throw EConvertError("'" + t + "' is not a valid time");
  return TDateTime(r);
}

TDateTime StrToDateTime(const AnsiString& s) {
  std::string t = Std(s);
  size_t at = 0;
  double date = 0, time = 0;
  if (!ParseDate(t, at, date)) throw EConvertError("'" + t + "' is not a valid date and time");
  // The time is optional; a date alone means midnight. Whatever follows the date must be a
  // complete time with nothing but blanks after it.
  if (!AtEnd(t, at) && (!ParseTime(t, at, time) || !AtEnd(t, at)))
    throw EConvertError("'" + t + "' is not a valid date and time");
  return TDateTime(Compose(date, time));
}

// ---- TDateTime members ----

TDateTime::TDateTime(unsigned short year, unsigned short month, unsigned short day)
    : Val(EncodeDate(year, month, day).Val) {}

// The number of arguments tells the two constructors apart: three make a date, four a time of day.
// Both throw EConvertError for values out of range.
TDateTime::TDateTime(unsigned short hour, unsigned short minute, unsigned short second,
                     unsigned short msec)
    : Val(EncodeTime(hour, minute, second, msec).Val) {}

TDateTime TDateTime::CurrentDate() { return ::Date(); }
TDateTime TDateTime::CurrentTime() { return ::Time(); }
TDateTime TDateTime::CurrentDateTime() { return ::Now(); }

// Outputs the caller does not need may be null. The :: picks the free function, since the plain
// name would find this member.
void TDateTime::DecodeDate(unsigned short* year, unsigned short* month,
                           unsigned short* day) const {
  unsigned short y, m, d;
  ::DecodeDate(*this, y, m, d);
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
}

void TDateTime::DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                           unsigned short* msec) const {
  unsigned short h, m, s, ms;
  ::DecodeTime(*this, h, m, s, ms);
  if (hour) *hour = h;
  if (minute) *minute = m;
  if (second) *second = s;
  if (msec) *msec = ms;
}

int TDateTime::DayOfWeek() const { return ::DayOfWeek(*this); }
AnsiString TDateTime::FormatString(const AnsiString& format) const {
  return FormatDateTime(format, *this);
}
AnsiString TDateTime::DateString() const { return DateToStr(*this); }
AnsiString TDateTime::TimeString() const { return TimeToStr(*this); }
AnsiString TDateTime::DateTimeString() const { return DateTimeToStr(*this); }
