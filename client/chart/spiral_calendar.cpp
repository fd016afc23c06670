#include "client/chart/spiral_calendar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "platform/win32/gdi.h"

namespace {

constexpr int kFibonacci[kSpiralRows] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
constexpr double kPeriods[kSpiralColumns] = {25.2, 29.53, 87.97, 58.6};
constexpr const char* kPeriodNames[kSpiralColumns] = {"Sun", "Moon", "Mer2", "Mer1"};

// Days since 1970-01-01 of a Gregorian date, and back.
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int* y, int* m, int* d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

void SpiralCalendarDates(int startDate, char out[kSpiralRows][kSpiralColumns][9]) {
  std::memset(out, 0, sizeof(char) * kSpiralRows * kSpiralColumns * 9);
  const int year = startDate / 10000, month = startDate / 100 % 100, day = startDate % 100;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return;
  const long start = DaysFromCivil(year, month, day);
  for (int r = 0; r < kSpiralRows; ++r)
    for (int c = 0; c < kSpiralColumns; ++c) {
      const long offset = static_cast<long>(std::floor(std::sqrt(static_cast<double>(kFibonacci[r])) * kPeriods[c]));
      int y, m, d;
      CivilFromDays(start + offset, &y, &m, &d);
      std::snprintf(out[r][c], 9, "%02d-%02d-%02d", y % 100, m, d);
    }
}

RECT DrawSpiralCalendar(HDC dc, int left, int top, int startDate) {
  const FontEntry& entry = FontTable[9];
  const int s = entry.height > 0 ? entry.height : 12;
  const int q = 4 * s + 5, h = s + 1;
  const RECT box = {left, top, left + 4 * q - 2, top + 11 * h};
  HFONT font = CreateFontA(-s, 0, 0, 0, (entry.flags & 1) ? 700 : 400, (entry.flags & 2) != 0, (entry.flags & 4) != 0,
                           (entry.flags & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0, DEFAULT_QUALITY, 0,
                           entry.faceName[0] ? entry.faceName : "Arial");
  HBRUSH brush = CreateSolidBrush(ColorTable[0]);
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[12]);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorTable[29]);
  auto text = [dc](int x, int y, const char* t) { TextOutA(dc, x, y, t, static_cast<int>(std::strlen(t))); };
  char title[16];
  std::snprintf(title, sizeof title, "%04d-%02d-%02d", startDate / 10000, startDate / 100 % 100, startDate % 100);
  text(left + q * 3 / 2, top + 1, title);
  for (int c = 0; c < kSpiralColumns; ++c) text(left + s + c * q, top + h, kPeriodNames[c]);
  char dates[kSpiralRows][kSpiralColumns][9];
  SpiralCalendarDates(startDate, dates);
  for (int r = 0; r < kSpiralRows; ++r)
    for (int c = 0; c < kSpiralColumns; ++c) text(left + 2 + c * q, top + (2 + r) * h, dates[r][c]);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (oldFont) SelectObject(dc, oldFont);
  DeleteObject(pen);
  DeleteObject(brush);
  if (font) DeleteObject(font);
  return box;
}
