#include "client/chart/spiral_calendar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/display_prefs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/gdi.h"

namespace {

constexpr int kFibonacci[kSpiralRows] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
constexpr double kPeriods[kSpiralColumns] = {25.2, 29.53, 87.97, 58.6};
constexpr const char* kPeriodNames[kSpiralColumns] = {"Sun", "Moon", "Mer2", "Mer1"};

}  // namespace

void SpiralCalendarDates(int startDate, char out[kSpiralRows][kSpiralColumns][9]) {
  std::memset(out, 0, sizeof(char) * kSpiralRows * kSpiralColumns * 9);
  const int year = startDate / 10000, month = startDate / 100 % 100, day = startDate % 100;
  TDateTime start;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      !TryEncodeDate(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day), start))
    return;
  for (int r = 0; r < kSpiralRows; ++r)
    for (int c = 0; c < kSpiralColumns; ++c) {
      const double offset = std::floor(std::sqrt(static_cast<double>(kFibonacci[r])) * kPeriods[c]);
      unsigned short y = 0, m = 0, d = 0;
      DecodeDate(TDateTime(static_cast<double>(start) + offset), y, m, d);
      char text[24];
      std::snprintf(text, sizeof text, "%02d-%02d-%02d", y % 100, m, d);
      std::memcpy(out[r][c], text, 8);  // months and days have two digits
      out[r][c][8] = 0;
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
