/*
 * Keeps a date and time as six separate integers and lets the user edit them piece by piece in a
 * line of text. Parse turns the format into segments, literal text or value parts; Fields lists
 * those that can take the focus, and field_ is a position in that list, not a segment index. Keys
 * go through Step or Type, which change copies of the integers and hand them to Commit, as the
 * date and time setters do. Commit enforces ranges and limits, stores the result and repaints.
 * Paint draws from the segments, so a format change has to run Parse.
 */
#include "platform/vcl/datetimepicker.h"

#include <algorithm>
#include <string>
#include <cstdio>

#include "platform/win32/gdi.h"

namespace {

constexpr int kBoxSize = 13;

// Indexed by DayOfWeek minus one, so Sunday has to stay first.
const char* const kWeekDays[] = {"日", "一", "二", "三", "四", "五", "六"};

// For day -2 at 06:00 the result is -2.25; adding would give -1.75, which reads back as 18:00 on
// day -1.
TDateTime Compose(int y, int mo, int d, int h, int mi, int s) {
  double day = EncodeDate(y, mo, d), time = EncodeTime(h, mi, s, 0);
  // Before the epoch the time of day still counts forwards from midnight.
  return day < 0 ? day - time : day + time;
}

// The width is a minimum: 5 at width 2 gives "05", while 12 at width 1 still gives "12".
AnsiString Number(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return AnsiString(buf);
}

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 186;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  TDateTime now = Now();
  unsigned short y, mo, d, h, mi, s, ms;
  DecodeDate(now, y, mo, d);
  DecodeTime(now, h, mi, s, ms);
  // Stored directly, as there is no earlier value to compare with or report; milliseconds are
  // dropped.
  year_ = y, month_ = mo, day_ = d, hour_ = h, minute_ = mi, second_ = s;
  Parse();
}

void TDateTimePicker::SetKind(TDateTimeKind k) {
  if (k == kind_) return;
  kind_ = k;
  Parse();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
  if (f == dateFormat_) return;
  dateFormat_ = f;
  Parse();
}

void TDateTimePicker::SetFormat(const AnsiString& f) {
  format_ = f;
  Parse();
}

// Rebuilds the segments from format_, or from a default chosen by kind and date format when it is
// empty. "yyyy-MM-dd" becomes year, "-", month, "-", day, so its fields are segments 0, 2 and 4.
void TDateTimePicker::Parse() {
  std::string f = format_.c_str();
  if (f.empty())
    f = kind_ == dtkTime ? "HH:mm:ss" : dateFormat_ == dfLong ? "yyyy'年'M'月'd'日'" : "yyyy-MM-dd";
  segments_.clear();
  // Joins neighbouring literals, so a run of plain text is measured and drawn as one segment.
  auto literal = [&](const std::string& t) {
    if (!segments_.empty() && segments_.back().part == pLiteral)
      segments_.back().text += AnsiString(t.c_str());
    else
      segments_.push_back({pLiteral, 0, AnsiString(t.c_str())});
  };
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '\'') {
      size_t end = f.find('\'', i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      if (end == std::string::npos) end = f.size();
      literal(end == i + 1 ? std::string("'") : f.substr(i + 1, end - i - 1));  // '' is a quote
      // With an unclosed quote end + 1 lies past the end, hence the limit.
      i = std::min(end + 1, f.size());
      continue;
    }
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    Part p = pLiteral;
    int most = 2;
    switch (c) {
      case 'y': p = pYear; most = 4; break;
      case 'M': p = pMonth; most = 4; break;
      // Three or more letters mean the weekday, which is shown but is not a field.
      case 'd': p = n >= 3 ? pWeekDay : pDay; most = 4; break;
      case 'H': p = pHour; break;
      case 'h': p = pHour12; break;
      case 'm': p = pMinute; break;
      case 's': p = pSecond; break;
      case 't': p = pAmPm; break;
      default: break;
    }
    if (p == pLiteral) {
      // Bytes of a GBK character are never letters of the format; take it whole.
      size_t len = static_cast<unsigned char>(c) >= 0x81 && i + 1 < f.size() ? 2 : 1;
      literal(f.substr(i, len));
      i += len;
      continue;
    }
    // The width is capped but the whole run is consumed below, so "HHHH" gives one two-digit hour,
    // not two.
    int w = static_cast<int>(std::min<size_t>(n, most));
    if (p == pYear && w == 3) w = 2;
    segments_.push_back({p, w, AnsiString()});
    i += n;
  }
  std::vector<int> fields = Fields();
  // The new format may have fewer fields than the old one. The inner max keeps the upper bound at
  // 0 when there are none, because std::clamp needs low <= high.
  field_ = std::clamp(field_, 0, std::max(0, static_cast<int>(fields.size()) - 1));
  typedDigits_ = 0;
  Invalidate();
}

// Maps field numbers to segment indexes. It is computed on each call, so it cannot lag behind
// Parse.
std::vector<int> TDateTimePicker::Fields() const {
  std::vector<int> out;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].part != pLiteral && segments_[i].part != pWeekDay) out.push_back(static_cast<int>(i));
  return out;
}

AnsiString TDateTimePicker::SegmentText(const Segment& s) const {
  switch (s.part) {
    case pLiteral: return s.text;
    // Narrow years show the last digits only: 2024 at width 2 gives "24".
    case pYear: return s.width >= 4 ? Number(year_, 4) : Number(year_ % 100, s.width);
    case pMonth:
      return s.width >= 3 ? Number(month_, 1) + AnsiString("月") : Number(month_, s.width);
    case pDay: return Number(day_, s.width);
    case pWeekDay: {
      int wd = DayOfWeek(EncodeDate(year_, month_, day_)) - 1;
      return AnsiString(s.width >= 4 ? "星期" : "周") + AnsiString(kWeekDays[wd]);
    }
    case pHour: return Number(hour_, s.width);
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    case pHour12: return Number(hour_ % 12 == 0 ? 12 : hour_ % 12, s.width);
    case pMinute: return Number(minute_, s.width);
    case pSecond: return Number(second_, s.width);
    case pAmPm: return AnsiString(hour_ < 12 ? "上午" : "下午");
  }
  return AnsiString();
}

AnsiString TDateTimePicker::DisplayText() {
  AnsiString out;
  for (const Segment& s : segments_) out += SegmentText(s);
  return out;
}

TDateTime TDateTimePicker::DateTime() const {
  return Compose(year_, month_, day_, hour_, minute_, second_);
}

void TDateTimePicker::SetDateTime(TDateTime v) {
  unsigned short y, mo, d, h, mi, s, ms;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  // The false marks a change made by the program, which repaints but does not fire OnChange.
  Commit(y, mo, d, h, mi, s, false);
}

TDateTime TDateTimePicker::Date() const { return EncodeDate(year_, month_, day_); }

void TDateTimePicker::SetDate(TDateTime v) {
  unsigned short y, mo, d;
  DecodeDate(v, y, mo, d);
  Commit(y, mo, d, hour_, minute_, second_, false);
}

TDateTime TDateTimePicker::Time() const { return EncodeTime(hour_, minute_, second_, 0); }

void TDateTimePicker::SetTime(TDateTime v) {
  unsigned short h, mi, s, ms;
  DecodeTime(v, h, mi, s, ms);
  Commit(year_, month_, day_, h, mi, s, false);
}

void TDateTimePicker::SetMinDate(TDateTime v) {
  minDate_ = v;
  // Zero means no limit. A minimum above the maximum pulls the maximum along, so the range never
  // turns inside out; the Commit below then moves the current value into it.
  if (maxDate_ != 0 && v != 0 && maxDate_ < v) maxDate_ = v;
  Commit(year_, month_, day_, hour_, minute_, second_, false);
}

void TDateTimePicker::SetMaxDate(TDateTime v) {
  maxDate_ = v;
  if (minDate_ != 0 && v != 0 && minDate_ > v) minDate_ = v;
  Commit(year_, month_, day_, hour_, minute_, second_, false);
}

// After the constructor, every change of the stored value passes here. Out-of-range parts are
// clamped rather than refused, and OnChange fires only for a user edit that really changed
// something.
void TDateTimePicker::Commit(int y, int mo, int d, int h, int mi, int s, bool user) {
  y = std::clamp(y, 1, 9999);
  mo = std::clamp(mo, 1, 12);
  // Has to follow the year and month clamps, as the month's length depends on both: 31 January
  // moved to February becomes the 28th or 29th.
  d = std::clamp(d, 1, DaysInMonth(y, mo));
  h = std::clamp(h, 0, 23);
  mi = std::clamp(mi, 0, 59);
  s = std::clamp(s, 0, 59);
  double v = Compose(y, mo, d, h, mi, s);
  double clamped = v;
  if (minDate_ != 0 && clamped < minDate_) clamped = minDate_;
  if (maxDate_ != 0 && clamped > maxDate_) clamped = maxDate_;
  // The parts are decoded again only when a limit moved the value; otherwise they are kept as
  // given, without a round trip through a double.
  if (clamped != v) {
    unsigned short cy, cmo, cd, ch, cmi, cs, cms;
    DecodeDate(clamped, cy, cmo, cd);
    DecodeTime(clamped, ch, cmi, cs, cms);
    y = cy, mo = cmo, d = cd, h = ch, mi = cmi, s = cs;
  }
  bool changed = y != year_ || mo != month_ || d != day_ || h != hour_ || mi != minute_ || s != second_;
  year_ = y, month_ = mo, day_ = d, hour_ = h, minute_ = mi, second_ = s;
  if (!changed) return;
  Invalidate();
  if (user) Change();
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::SetShowCheckbox(bool on) {
  showCheckbox_ = on;
  Invalidate();
}

void TDateTimePicker::SetChecked(bool on) {
  checked_ = on;
  Invalidate();
}

void TDateTimePicker::SetFocusedField(int index) {
  int n = static_cast<int>(Fields().size());
  field_ = std::clamp(index, 0, std::max(0, n - 1));
  // Digits typed into the previous field must not run on into this one.
  typedDigits_ = 0;
  Invalidate();
}

// Moves the focused field by delta. In wrap, adding the span before the second % handles negative
// remainders: month 1 - 1 gives 1 + (-1 + 12) % 12 = 12, and 12 + 1 gives 1.
void TDateTimePicker::Step(int delta) {
  std::vector<int> fields = Fields();
  if (fields.empty()) return;
  int y = year_, mo = month_, d = day_, h = hour_, mi = minute_, s = second_;
  // A field wraps within its own range and leaves the others alone.
  auto wrap = [](int v, int lo, int hi) { return lo + ((v - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1); };
  switch (segments_[fields[field_]].part) {
    // The year does not wrap; Commit stops it at 1 and 9999.
    case pYear: y += delta; break;
    case pMonth: mo = wrap(mo + delta, 1, 12); break;
    case pDay: d = wrap(d + delta, 1, DaysInMonth(y, mo)); break;
    case pHour: case pHour12: h = wrap(h + delta, 0, 23); break;
    case pMinute: mi = wrap(mi + delta, 0, 59); break;
    case pSecond: s = wrap(s + delta, 0, 59); break;
    // Either direction swaps the halves of the day: 9 becomes 21, and 21 becomes 9.
    case pAmPm: h = (h + 12) % 24; break;
    default: break;
  }
  typedDigits_ = 0;
  Commit(y, mo, d, h, mi, s, true);
}

// Adds a digit to the number being typed in the focused field. In a month, 1 is stored at once and
// waits, since 10 to 12 are possible; a following 3 makes 13, too big, so the field becomes 3 and
// is done.
void TDateTimePicker::Type(int digit) {
  std::vector<int> fields = Fields();
  if (fields.empty()) return;
  Part p = segments_[fields[field_]].part;
  if (p == pAmPm) return;
  typed_ = typedDigits_ == 0 ? digit : typed_ * 10 + digit;
  ++typedDigits_;
  int y = year_, mo = month_, d = day_, h = hour_, mi = minute_, s = second_;
  int digits = 2, most = 59;
  switch (p) {
    case pYear: digits = 4; most = 9999; break;
    case pMonth: most = 12; break;
    case pDay: most = DaysInMonth(y, mo); break;
    case pHour: most = 23; break;
    case pHour12: most = 12; break;
    default: break;
  }
  int v = typed_;
  if (p == pYear) {
    // A year counts once all four digits are in.
    if (typedDigits_ == digits && v >= 1) y = v;
  } else if (v > most) {
    // Too big with the new digit: it starts the field again.
    typed_ = v = digit;
    typedDigits_ = 1;
  }
  // A leading 0 is no valid month, day or 12-hour value, so nothing is stored yet, but it counts
  // as a digit: 0 then 5 gives 5 and fills the field.
  if (p != pYear && v >= (p == pHour || p == pMinute || p == pSecond ? 0 : 1)) {
    switch (p) {
      case pMonth: mo = v; break;
      case pDay: d = v; break;
      case pHour: h = v; break;
      // Keeps the current half of the day: at 15:00, typing 12 gives 12 and typing 4 gives 16.
      case pHour12: h = (v % 12) + (h >= 12 ? 12 : 0); break;
      case pMinute: mi = v; break;
      case pSecond: s = v; break;
      default: break;
    }
  }
  // The field is done when it is full or no further digit could fit.
  bool done = typedDigits_ >= digits || (p != pYear && typed_ * 10 > most);
  Commit(y, mo, d, h, mi, s, true);
  // In a 31-day month a 4 is done at once (40 > 31), while a 3 waits for a second digit. The last
  // field keeps the focus.
  if (done) {
    typedDigits_ = 0;
    if (field_ + 1 < static_cast<int>(fields.size())) ++field_;
    Invalidate();
  }
}

bool TDateTimePicker::DoKeyDown(WORD& key, TShiftState shift) {
  // The inherited handler goes first; a key it consumes does not edit the value.
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  int n = static_cast<int>(Fields().size());
  switch (key) {
    case VK_UP: Step(1); return true;
    case VK_DOWN: Step(-1); return true;
    // Left and Right wrap around the ends. Without fields n - 1 is -1, which SetFocusedField
    // clamps to 0.
    case VK_LEFT: SetFocusedField(field_ > 0 ? field_ - 1 : n - 1); return true;
    case VK_RIGHT: SetFocusedField(field_ + 1 < n ? field_ + 1 : 0); return true;
    case VK_HOME: SetFocusedField(0); return true;
    case VK_END: SetFocusedField(n - 1); return true;
    default: return false;
  }
}

bool TDateTimePicker::DoKeyPress(char& key) {
  if (TCustomControl::DoKeyPress(key)) return true;
  if (key >= '0' && key <= '9') {
    Type(key - '0');
    return true;
  }
  if (key == ' ' && showCheckbox_) {
    SetChecked(!checked_);
    // SetChecked only stores and repaints, so a toggle by the user reports the change itself.
    Change();
    return true;
  }
  return false;
}

// Shared by Paint and the mouse handling, so the drawn box and the clickable box stay the same. At
// height 21 it spans 4 to 17.
TRect TDateTimePicker::CheckboxRect() const {
  int top = (height_ - kBoxSize) / 2;
  return TRect(4, top, 4 + kBoxSize, top + kBoxSize);
}

void TDateTimePicker::Paint() {
  TCanvas* c = canvas_.get();
  c->Brush()->SetColor(enabled_ ? color_ : clBtnFace);
  c->FillRect(TRect(0, 0, width_, height_));
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(TRect(0, 0, width_, height_));
  int x = 4;
  if (showCheckbox_) {
    TRect box = CheckboxRect();
    c->Brush()->SetColor(clWindow);
    c->FillRect(box);
    c->Brush()->SetColor(clWindowText);
    c->FrameRect(box);
    if (checked_) {
      c->Pen()->SetColor(clWindowText);
      // The same stroke drawn twice, one pixel lower the second time, makes the tick thicker.
      for (int i = 0; i < 2; ++i) {
        c->MoveTo(box.left + 3, box.top + 5 + i);
        c->LineTo(box.left + 5, box.top + 7 + i);
        c->LineTo(box.left + 10, box.top + 2 + i);
      }
    }
    x = box.right + 4;
  }
  // An unticked check box greys the text and hides the field highlight, as a disabled control
  // does.
  bool live = enabled_ && (!showCheckbox_ || checked_);
  std::vector<int> fields = Fields();
  // -1 matches no segment, so nothing is highlighted.
  int focusSeg = Focused() && live && !fields.empty() ? fields[field_] : -1;
  int th = c->TextHeight("0");
  int y = (height_ - th) / 2;
  for (size_t i = 0; i < segments_.size(); ++i) {
    AnsiString t = SegmentText(segments_[i]);
    int w = c->TextWidth(t);
    bool focus = static_cast<int>(i) == focusSeg;
    if (focus) {
      c->Brush()->SetColor(clHighlight);
      c->FillRect(TRect(x, y, x + w, y + th));
    }
    // A clear brush keeps the text output from filling over the highlight behind it.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(!live ? clGrayText : focus ? clHighlightText : font_->Color());
    c->TextOut(x, y, t);
    x += w;
  }
}

void TDateTimePicker::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asks for arrows and characters, which dialog navigation would otherwise take before they
      // reach DoKeyDown and DoKeyPress.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling both lets each press
    // toggle the box.
    case WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      if (showCheckbox_ && CheckboxRect().Contains(TPoint(x, y))) {
        SetChecked(!checked_);
        Change();
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A half-typed number is dropped when the focus changes, and the repaint shows or removes
      // the highlight.
      typedDigits_ = 0;
      Invalidate();
      break;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}
