// The K-line view's hover tip: resting the mouse on the foot of the main chart over bars whose
// span holds an ex-rights date shows the weight records of that span in the main window's
// shared tooltip. The view times the rest itself: the platform reports the mouse leaving a
// window but not its resting.
#include <cstdio>
#include <cstring>

#include "client/chart/drawn_line.h"
#include "client/chart/tech_form.h"
#include "client/foundation/chart_utils.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/tool_tip.h"
#include "platform/win32/window.h"

namespace {

constexpr UINT_PTR kHoverTimer = 0x4B81;
constexpr UINT kHoverMs = 400;

PackedTime DateOf(PackedTime t) { return t & ~0x7FFu; }

// One minute on: 59 minutes carry into the hour, 23:59 into the next day.
PackedTime MinuteAfter(PackedTime t) {
  const int minute = PackedMinute(t) + 1, hour = PackedHour(t);
  if (minute < 60) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, minute);
  if (hour + 1 < 24) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour + 1, 0);
  PackedTime day = DateOf(t);
  IncPackedTimeDay(day);
  return day;
}

// Names of the drawn-line types in their tips, by type code.
const char* const kLineTypeNames[28] = {
    "",         "两点直线", "两点线段", "平行线",   "正弦线",   "黄金分割线", "百分比线",
    "圆弧",     "股票箱",   "甘氏线",   "费波拉契周期线", "周期线", "速阻线", "线性回归带",
    "线性回归通道", "文字", "上箭头",   "下箭头",   "",         "",         "右下箭头",
    "左下箭头", "右上箭头", "左上箭头", "横线",     "竖线",     "上45度",   "下45度"};

}  // namespace

void KLineLineTipText(char* out, int size, int type, double value, double paneMaximum) {
  int d = CountDecimals(paneMaximum);
  d = d < 0 ? 0 : d > 4 ? 4 : d;
  const char* name = type >= 1 && type <= 27 ? kLineTypeNames[type] : "";
  std::snprintf(out, size, "%s（点击右键修改属性）\r\n%.*f", name, d, value);
}

void TTechForm::TrackHover() {
  if (!HandleAllocated()) return;
  if (!LeaveTracking) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = Handle();
    LeaveTracking = TrackMouseEvent(&track) != 0;
  }
  HoverTracking = true;
  SetTimer(Handle(), kHoverTimer, kHoverMs, nullptr);
}

bool TTechForm::OnHoverTimer(WPARAM id) {
  if (id != kHoverTimer) return false;
  KillTimer(Handle(), kHoverTimer);
  if (HoverTracking) SendMessageA(Handle(), kMouseHoverMessage, 0, MAKELPARAM(MousePoint.x, MousePoint.y));
  return true;
}

void TTechForm::HideTip() {
  if (TipPoint.x == -1 && TipPoint.y == -1) return;
  if (MainFormPort* main = MainForm()) main->HideHintTip();
  TipPoint = {-1, -1};
}

void TTechForm::ShowTip(POINT at, const char* text) {
  MainFormPort* form = MainForm();
  const HWND main = MainFormWindow();
  if (!form || !main || !HandleAllocated()) return;
  EToolTip* tip = form->MadeHintTip();
  const SIZE size = tip->MeasureText(text);
  POINT p{at.x, at.y + 21};
  ::ClientToScreen(Handle(), &p);
  ::ScreenToClient(main, &p);
  RECT frame{};
  GetClientRect(main, &frame);
  if (p.x + size.cx > frame.right) p.x = frame.right - size.cx;
  if (p.y + size.cy > frame.bottom) p.y = frame.bottom - size.cy;
  if (p.x < 0) p.x = 0;
  if (p.y < 0) p.y = 0;
  tip->Show(p, text, main);
  TipPoint = at;
}

void TTechForm::OnMouseHover(int x, int y) {
  if (!HoverTracking) return;
  HoverTracking = false;
  bool shown = false;
  const int count = Series.timeAxisCount;
  const RECT& main = Layout.paneRects[0];
  if (count > 0 && Series.timeAxis && y > main.bottom - 9 && y <= main.bottom - 3) {
    const uint32_t firstVisible = Layout.GetFirstVisibleBar(count, Series.firstBar);
    const int slot = Layout.SlotAtX(x, firstVisible, count);
    if (slot >= 0) {
      const double pitch = BarPitchTable[ClampZoomLevel(Layout.zoomLevel)].Step();
      const int k = static_cast<int>(3 / pitch);
      const int first = slot <= k ? 0 : slot - k;
      const int last = std::min(slot + k, std::max(Series.barCount - 1, 0));
      PackedTime from = Series.timeAxis[first == 0 ? 0 : first - 1];
      PackedTime to = Series.timeAxis[std::min(last, count - 1)];
      if (Series.cycle >= kCycleDay && Series.cycle <= kCycleDayN) {
        from = DateOf(from);
        to = DateOf(to);
        if (first != 0) IncPackedTimeDay(from);
        to |= MakePackedTime(0, 0, 0, 23, 59);
      } else if (first != 0 && IsPackedTimeValid(from)) {
        from = MinuteAfter(from);
      }
      char text[1024];
      if (Series.FormatWeightTip(text, sizeof text, from, to) && text[0]) {
        ShowTip(POINT{x, y}, text);
        shown = true;
      }
    }
  }
  // A drawn line under the mouse names its type and the main chart's value there.
  if (!shown && LineEditState == 0) {
    const int i = LineAt(x, y);
    if (i >= 0 && Lines[i]->type >= 1 && Lines[i]->type <= 27) {
      const ValueRange r = Layout.paneRanges[0];
      const int height = main.bottom - main.top - 20;
      const double value = height ? r.minimum + (main.bottom - y - 3) * (r.maximum - r.minimum) / height : r.minimum;
      char text[256];
      KLineLineTipText(text, sizeof text, Lines[i]->type, value, r.maximum);
      ShowTip(POINT{x, y}, text);
      shown = true;
    }
  }
  if (!shown) HideTip();
}

void TTechForm::OnMouseLeft() {
  if (!LeaveTracking) return;
  LeaveTracking = false;
  HoverTracking = false;
  if (HandleAllocated()) KillTimer(Handle(), kHoverTimer);
  HideTip();
  MousePoint = {-1, -1};
  CursorIndex = 0;
  if (CrossHairOn) {
    CrossHairPoint = {-1, -1};
    Repaint(1);
  }
}
