// The monitor facts of the frame from Qt's screens.
#include <QGuiApplication>
#include <QScreen>

#include "client/mainframe/mframe_frame.h"

namespace {

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

MonitorFacts MonitorAt(POINT p) {
  MonitorFacts facts;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) {
    facts.primaryWorkRead = false;
    return facts;
  }
  facts.primaryWork = ToRect(primary->availableGeometry());
  if (QScreen* s = QGuiApplication::screenAt(QPoint(p.x, p.y))) {
    facts.found = true;
    facts.primary = s == primary;
    facts.work = ToRect(s->availableGeometry());
  }
  return facts;
}
