// The application-wide watch of the user's input: the idle time the program measures must end
// with every key, click, move or wheel turn, wherever Qt delivers it.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/win32/input.h"
#include "platform/win32/window_internal_qt.h"

namespace kwin {
namespace {

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

class InputWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* target, QEvent* e) override {
    if (!IsInput(e->type())) return false;
    // Hidden wrapped widgets get the layer's copies of input, or of the program's own messages.
    auto* w = qobject_cast<QWidget*>(target);
    if (e->spontaneous() || (w && !w->window()->testAttribute(Qt::WA_DontShowOnScreen))) NoteUserInput();
    return false;
  }
};

}  // namespace

void WatchApplicationInput() {
  static InputWatch* watch = nullptr;
  if (watch || !IsGuiThread()) return;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  watch = new InputWatch(app);
  app->installEventFilter(watch);
}

}  // namespace kwin
