// The Qt side of controls and forms: cursors, the screen, the event loop and window icons.
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "platform/vcl/forms.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// The two splitter cursors share the resize shapes, since a bar between side-by-side panes moves
// horizontally. crArrow, crDefault and unlisted values end as the plain arrow.
Qt::CursorShape Shape(TCursor c) {
  switch (c) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: case crVSplit: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: case crHSplit: return Qt::SizeHorCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// True while one override cursor pushed by ApplyScreenCursor is on Qt's stack, so that exactly
// that one is popped.
bool g_override = false;

}  // namespace

namespace kvcl {

void ApplyCursor(HWND hwnd, TCursor cursor) {
  QWidget* w = kwin::WindowWidget(hwnd);
  if (!w) return;
  // Unsetting, rather than setting an arrow, lets the widget show its parent's cursor again.
  if (cursor == crDefault) {
    w->unsetCursor();
  } else {
    w->setCursor(Shape(cursor));
  }
}

void ApplyScreenCursor(TCursor cursor) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Qt stacks override cursors, so the previous one is popped before another is pushed; otherwise
  // a later crDefault would uncover an old cursor instead of the widgets' own.
  if (g_override) {
    QApplication::restoreOverrideCursor();
    g_override = false;
  }
  if (cursor != crDefault) {
    QApplication::setOverrideCursor(QCursor(Shape(cursor)));
    g_override = true;
  }
}

TRect ScreenRect(bool workArea) {
  QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
  if (!s) return TRect(0, 0, 1024, 768);
  QRect r = workArea ? s->availableGeometry() : s->geometry();
  // QRect::right() is left + width - 1, so the exclusive edges are computed here: a 1920 wide
  // screen at 0 gives 1920, not 1919.
  return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

bool ServeEvents(bool wait) {
  if (!QCoreApplication::instance()) return false;
  QEventLoop loop;
  // With wait set this blocks until an event arrives; the result tells whether any event was
  // handled.
  return loop.processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                 : QEventLoop::AllEvents);
}

void ApplyWindowIcon(HWND hwnd, const std::vector<uint32_t>& argb, int width, int height) {
  QWidget* w = kwin::WindowWidget(hwnd);
  if (!w || argb.empty() || width <= 0 || height <= 0) return;
  // The QImage only borrows the pixels of argb, which must hold width * height of them; copy()
  // gives the icon's pixmap a source with memory of its own.
  QImage image(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4,
               QImage::Format_ARGB32);
  w->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
}

}  // namespace kvcl
