// Regions and the clip of a DC. The clip stays a list of disjoint rectangles (a QRegion's), so
// the span and row drawing only meets each run with a few rectangles.
#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"

namespace kwin::gdi {

namespace {

int KindOf(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Everything the DC can draw on, device coordinates.
QRect TargetRect(const Dc& dc) {
  switch (dc.type) {
    case DcType::Memory:
      return dc.bitmap ? dc.bitmap->image.rect() : QRect();
    case DcType::Window:
      if (const QImage* img = WindowImage(dc)) return img->rect();
      return QRect();
    case DcType::Screen:
      return QRect(0, 0, 1, 1);
  }
  return QRect();
}

// The device rectangle of a logical [left, right) x [top, bottom), normalised.
QRect DeviceRect(const Dc& dc, int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(QPoint(left, top) + dc.st.org, QPoint(right - 1, bottom - 1) + dc.st.org);
}

// What can be drawn: the paint region and the program's clip met, within the target.
QRegion Effective(const Dc& dc) {
  QRegion r(TargetRect(dc));
  if (dc.paintClip) r &= *dc.paintClip;
  if (dc.st.clipRgn) r &= *dc.st.clipRgn;
  return r;
}

}  // namespace

void UpdateClip(Dc& dc) {
  if (!dc.paintClip && !dc.st.clipRgn) {
    dc.clip.reset();
    return;
  }
  QRegion r = dc.paintClip ? *dc.paintClip : QRegion(TargetRect(dc));
  if (dc.st.clipRgn) r = dc.paintClip ? r & *dc.st.clipRgn : *dc.st.clipRgn;
  dc.clip = std::vector<QRect>(r.begin(), r.end());
}

}  // namespace kwin::gdi

using namespace kwin::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<Region>();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right > left && bottom > top) r->rgn = QRegion(left, top, right - left, bottom - top);
  return static_cast<HRGN>(Register(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int SelectClipRgn(HDC hdc, HRGN region) {
  auto dc = LookupDc(hdc);
  if (!dc) return RGN_ERROR;
  if (!region) {
    dc->st.clipRgn.reset();
  } else {
    auto r = LookupAs<Region>(region, Kind::Region);
    if (!r) {
      SetLastError(ERROR_INVALID_HANDLE);
      return RGN_ERROR;
    }
    dc->st.clipRgn = r->rgn;
  }
  UpdateClip(*dc);
  return KindOf(Effective(*dc));
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDc(hdc);
  if (!dc) return RGN_ERROR;
  QRegion box(DeviceRect(*dc, left, top, right, bottom));
  dc->st.clipRgn = dc->st.clipRgn ? *dc->st.clipRgn & box : box;
  UpdateClip(*dc);
  return KindOf(Effective(*dc));
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDc(hdc);
  if (!dc) return RGN_ERROR;
  QRegion base = dc->st.clipRgn ? *dc->st.clipRgn : QRegion(TargetRect(*dc));
  dc->st.clipRgn = base - QRegion(DeviceRect(*dc, left, top, right, bottom));
  UpdateClip(*dc);
  return KindOf(Effective(*dc));
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = LookupDc(hdc);
  if (!dc || !rect) {
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  QRegion r = Effective(*dc);
  QRect b = r.boundingRect().translated(-dc->st.org);
  *rect = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return KindOf(r);
}
