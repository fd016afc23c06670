#include "platform/win32/gdi_shapes.h"

#include <QPainterPath>

#include <algorithm>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"

using namespace kwin::gdi;

namespace {

QRect Box(int l, int t, int r, int b) {
  return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

Mask RoundedMask(const QRect& r, int w, int h) {
  return Mask::Paint(r, [&](QPainter& painter) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height()), w / 2.0, h / 2.0);
    painter.fillPath(path, Qt::black);
  });
}

}  // namespace

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  QRect r = Box(left, top, right, bottom);
  if (r.isEmpty()) return TRUE;
  Canvas c(*dc);
  if (!c.valid()) return TRUE;
  const DcState& st = dc->st;
  Mask outer = RoundedMask(r, width, height);
  bool pen = st.pen->style != PS_NULL;
  int pw = pen ? std::max(st.pen->width, 1) : 0;
  QRect in = r.adjusted(pw, pw, -pw, -pw);
  Mask inner = in.isEmpty() ? Mask(QRect{}) : RoundedMask(in, std::max(width - 2 * pw, 0),
                                                         std::max(height - 2 * pw, 0));
  if (!st.brush->hollow) c.Stamp(pen ? inner : outer, 1, ToRgb(st.brush->color), st.rop2);
  if (pen) c.Stamp(outer, 1, ToRgb(st.pen->color), st.rop2, &inner);
  return TRUE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount,
                  ULONG mode) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Canvas c(*dc);
  if (!c.valid()) return TRUE;
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  for (ULONG m = 0; m < meshCount; ++m) {
    if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) return FALSE;
    const TRIVERTEX& a = vertices[rects[m].UpperLeft];
    const TRIVERTEX& b = vertices[rects[m].LowerRight];
    QRect r = Box(a.x, a.y, b.x, b.y);
    if (r.isEmpty()) continue;
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    // Which vertex lies first along the gradient decides the direction.
    bool aFirst = vertical ? a.y <= b.y : a.x <= b.x;
    const TRIVERTEX& first = aFirst ? a : b;
    const TRIVERTEX& last = aFirst ? b : a;
    int steps = (vertical ? r.height() : r.width()) - 1;
    auto channel = [&](COLOR16 p, COLOR16 q, int i) {
      int from = p >> 8, to = q >> 8;
      return steps > 0 ? from + (to - from) * i / steps : from;
    };
    int n = steps + 1;
    for (int i = 0; i < n; ++i) {
      uint32_t rgb = (static_cast<uint32_t>(channel(first.Red, last.Red, i)) << 16) |
                     (static_cast<uint32_t>(channel(first.Green, last.Green, i)) << 8) |
                     static_cast<uint32_t>(channel(first.Blue, last.Blue, i));
      if (vertical) c.Span(r.left(), r.right() + 1, r.top() + i, rgb, R2_COPYPEN);
      else c.FillRect(QRect(r.left() + i, r.top(), 1, r.height()), rgb, R2_COPYPEN);
    }
  }
  return TRUE;
}
