/*
 * Keeps a selected day and, apart from it, a shown month, and draws that month as 42 day cells.
 * Clicks on days and the keys handled here go through Select, which moves both, repaints and
 * reports a user's change; the title arrows go through TurnMonth, which moves the shown month
 * alone. Painting, DayPoint and the click test count cells from FirstShown with the same layout
 * constants, so a change to one must be made in the others.
 */
#include "platform/vcl/monthcal.h"

#include <cmath>
#include <cstdio>

#include "platform/win32/gdi.h"
#include "platform/win32/input.h"

namespace {

// The columns fill the width exactly: 4 + 7 * 26 + 4 = 190. The rows take 24 + 18 + 6 * 16 + 18 =
// 156 of the 162 pixels of kHeight.
constexpr int kMargin = 4, kTitle = 24, kNames = 18, kCellW = 26, kCellH = 16, kToday = 18;
constexpr int kGridTop = kTitle + kNames;

}  // namespace

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, kWidth, kHeight);
  SetTabStop(true);
  SetColor(clWindow);
  unsigned short y = 2000, m = 1, d = 1;
  // The :: picks the system date; a plain Date() would call the member, which reads the fields
  // being set here.
  DecodeDate(::Date(), y, m, d);
  year_ = shownYear_ = y;
  month_ = shownMonth_ = m;
  day_ = d;
}

TDateTime TMonthCalendar::Date() const {
  TDateTime value;
  TryEncodeDate(static_cast<unsigned short>(year_), static_cast<unsigned short>(month_),
                static_cast<unsigned short>(day_), value);
  return value;
}

// Dropping the fraction removes the time of day. The false keeps OnChange silent for changes made
// by code.
void TMonthCalendar::SetDate(TDateTime value) { Select(std::floor(static_cast<double>(value)), false); }

void TMonthCalendar::Select(TDateTime day, bool user) {
  unsigned short y = 0, m = 0, d = 0;
  DecodeDate(day, y, m, d);
  // Parts left at zero mean there is no usable date; the selection and the shown month then stay
  // as they were.
  if (y < 1 || m < 1) return;
  const bool changed = y != year_ || m != month_ || d != day_;
  year_ = y, month_ = m, day_ = d;
  // Set even when the day is unchanged, so selecting it again brings its month back after the
  // arrows have turned away.
  shownYear_ = y, shownMonth_ = m;
  Invalidate();
  // Comes last, so the handler already reads the new date.
  if (changed && user && OnChange) OnChange(this);
}

void TMonthCalendar::TurnMonth(int months) {
  int m = shownMonth_ - 1 + months;
  // Months count from 0 here, and m - 11 makes the division round down for negative values.
  // January 2026 turned by -1 gives m = -1, so the year gets -12 / 12 = -1 and the month becomes
  // 12: December 2025.
  int y = shownYear_ + (m >= 0 ? m / 12 : (m - 11) / 12);
  m = (m % 12 + 12) % 12 + 1;
  if (y < 1 || y > 9999) return;
  shownYear_ = y, shownMonth_ = m;
  Invalidate();
}

TDateTime TMonthCalendar::FirstShown() const {
  TDateTime first;
  TryEncodeDate(static_cast<unsigned short>(shownYear_), static_cast<unsigned short>(shownMonth_), 1, first);
  // Sunday starts a week; a month starting on a Sunday still shows the week before it.
  const int weekday = DayOfWeek(first) - 1;
  // April 2026 starts on a Wednesday, so weekday is 3 and the grid starts on 29 March. At most 7
  // days come before the month, and 7 + 31 = 38 fits in the 42 cells.
  return static_cast<double>(first) - (weekday == 0 ? 7 : weekday);
}

TPoint TMonthCalendar::DayPoint(int year, int month, int day) const {
  TDateTime value;
  if (!TryEncodeDate(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                     static_cast<unsigned short>(day), value))
    return TPoint(-1, -1);
  const int offset = static_cast<int>(std::lround(static_cast<double>(value) - static_cast<double>(FirstShown())));
  if (offset < 0 || offset >= 42) return TPoint(-1, -1);
  // 18 March 2026 is 24 days after 22 February: row 3, column 3, so the point is (4 + 78 + 13, 42
  // + 48 + 8) = (95, 98).
  return TPoint(kMargin + (offset % 7) * kCellW + kCellW / 2, kGridTop + (offset / 7) * kCellH + kCellH / 2);
}

TPoint TMonthCalendar::PrevArrowPoint() const { return TPoint(kMargin + 10, kTitle / 2); }
TPoint TMonthCalendar::NextArrowPoint() const { return TPoint(kWidth - kMargin - 10, kTitle / 2); }
TPoint TMonthCalendar::TodayPoint() const { return TPoint(kWidth / 2, kGridTop + 6 * kCellH + kToday / 2); }

void TMonthCalendar::Paint() {
  TCanvas* c = canvas_.get();
  const int w = Width(), h = Height();
  c->Brush()->SetColor(color_);
  c->FillRect(TRect(0, 0, w, h));
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(TRect(0, 0, w, h));
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect(1, 1, w - 1, kTitle));

  c->Brush()->SetStyle(bsClear);
  c->Font()->SetColor(clWindowText);
  char text[64];
  std::snprintf(text, sizeof text, "%d年%d月", shownYear_, shownMonth_);
  c->TextOut((w - c->TextWidth(text)) / 2, (kTitle - c->TextHeight(text)) / 2, text);
  // The two arrows as small triangles.
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWindowText);
  c->Pen()->SetColor(clWindowText);
  const TPoint a = PrevArrowPoint(), b = NextArrowPoint();
  // Five upright strokes of 1, 3, 5, 7 and 9 pixels form each triangle. LineTo leaves out its end
  // point, hence the + 1.
  for (int i = 0; i < 5; ++i) {
    c->MoveTo(a.x - 2 + i, a.y - i);
    c->LineTo(a.x - 2 + i, a.y + i + 1);
    c->MoveTo(b.x + 2 - i, b.y - i);
    c->LineTo(b.x + 2 - i, b.y + i + 1);
  }

  static const char* const kNames7[7] = {"日", "一", "二", "三", "四", "五", "六"};
  c->Brush()->SetStyle(bsClear);
  for (int col = 0; col < 7; ++col) {
    const int x = kMargin + col * kCellW;
    c->TextOut(x + (kCellW - c->TextWidth(kNames7[col])) / 2, kTitle + (kNames - c->TextHeight("0")) / 2, kNames7[col]);
  }
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(kMargin, kGridTop - 1);
  c->LineTo(w - kMargin, kGridTop - 1);

  unsigned short ty = 0, tm = 0, td = 0;
  DecodeDate(::Date(), ty, tm, td);
  const double first = FirstShown();
  for (int i = 0; i < 42; ++i) {
    unsigned short y = 0, m = 0, d = 0;
    DecodeDate(first + i, y, m, d);
    const TRect cell(kMargin + (i % 7) * kCellW, kGridTop + (i / 7) * kCellH, kMargin + (i % 7 + 1) * kCellW,
                     kGridTop + (i / 7 + 1) * kCellH);
    const bool selected = y == year_ && m == month_ && d == day_;
    if (selected) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
      c->FillRect(cell);
    }
    // Drawn after the selection's fill, which would otherwise cover the frame when today is
    // selected.
    if (y == ty && m == tm && d == td) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(clRed);
      c->FrameRect(cell);
    }
    c->Brush()->SetStyle(bsClear);
    // Comparing the month alone is enough, as six weeks cannot reach the same month of another
    // year.
    c->Font()->SetColor(selected && Focused() ? clHighlightText : m == shownMonth_ ? clWindowText : clGrayText);
    std::snprintf(text, sizeof text, "%d", d);
    c->TextOut(cell.right - 4 - c->TextWidth(text), cell.top + (kCellH - c->TextHeight(text)) / 2, text);
  }
  c->Font()->SetColor(clWindowText);
  std::snprintf(text, sizeof text, "今天: %04d-%02d-%02d", ty, tm, td);
  const int top = kGridTop + 6 * kCellH;
  c->TextOut((w - c->TextWidth(text)) / 2, top + (kToday - c->TextHeight(text)) / 2, text);
}

bool TMonthCalendar::DoKeyDown(WORD& key, TShiftState shift) {
  double step = 0;
  switch (key) {
    case VK_LEFT: step = -1; break;
    case VK_RIGHT: step = 1; break;
    case VK_UP: step = -7; break;
    case VK_DOWN: step = 7; break;
    case VK_PRIOR:
    case VK_NEXT: {
      // IncMonth keeps the day within the new month: 31 January 2024 goes to 29 February, and Page
      // Up from there gives 29 January, not the 31st.
      TDateTime moved = IncMonth(Date(), key == VK_PRIOR ? -1 : 1);
      Select(moved, true);
      return true;
    }
    default:
      return TCustomControl::DoKeyDown(key, shift);
  }
  Select(static_cast<double>(Date()) + step, true);
  return true;
}

void TMonthCalendar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asks dialog navigation to leave the arrow keys to the calendar instead of moving the focus
      // with them.
      m.Result = DLGC_WANTARROWS;
      return;
    case WM_LBUTTONDOWN: {
      if (CanFocus() && !Focused()) SetFocus();
      const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      if (y < kTitle) {
        if (x < kWidth / 3) TurnMonth(-1);
        if (x > kWidth * 2 / 3) TurnMonth(1);
      } else if (y >= kGridTop && y < kGridTop + 6 * kCellH && x >= kMargin && x < kMargin + 7 * kCellW) {
        // The inverse of DayPoint: (95, 98) gives 56 / 16 = 3 rows and 91 / 26 = 3 columns, so i =
        // 24. The limits checked above keep i within 0 to 41.
        const int i = (y - kGridTop) / kCellH * 7 + (x - kMargin) / kCellW;
        Select(static_cast<double>(FirstShown()) + i, true);
      } else if (y >= kGridTop + 6 * kCellH) {
        Select(::Date(), true);
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selected day's colours depend on the focus, so it must be drawn again.
      Invalidate();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}
