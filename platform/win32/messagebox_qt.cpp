// The real message box: with a widget application, MessageBoxA shows a top-most QMessageBox on
// the GUI thread (a call from another thread waits for it there). Without one, the box is
// logged and answered as before.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messagebox_end.h"
#include "platform/win32/text.h"
#include "platform/win32/window_internal_qt.h"

namespace kwin {
namespace {

struct Choice {
  int answer;
  const char* label;  // UTF-8
};

std::vector<Choice> Buttons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "确定"}, {IDCANCEL, "取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止"}, {IDRETRY, "重试"}, {IDIGNORE, "忽略"}};
    case MB_YESNOCANCEL: return {{IDYES, "是"}, {IDNO, "否"}, {IDCANCEL, "取消"}};
    case MB_YESNO: return {{IDYES, "是"}, {IDNO, "否"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "重试"}, {IDCANCEL, "取消"}};
    case MB_CANCELTRYCONTINUE:
      return {{IDCANCEL, "取消"}, {IDTRYAGAIN, "重试"}, {IDCONTINUE, "继续"}};
    default: return {{IDOK, "确定"}};
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// A key held since before the box opened, or held on in it, answers nothing: only a new press
// chooses a button. A press is new when Qt does not mark it as a repeat and the key is up in the
// layer's key table and does not follow a release of the key at its own time (X servers can
// repeat without the mark: with presses alone, or release and press pairs); a key
// event that goes on to the parents keeps the verdict of its first receiver.
class HeldKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* target, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* w = qobject_cast<QWidget*>(target);
    if (!w || WindowFromWidget(w)) return false;  // the layer's windows keep the table themselves
    auto* k = static_cast<QKeyEvent*>(e);
    if (k == last_ && k->type() == lastType_ && k->timestamp() == lastTime_ && k->isAutoRepeat() == lastRepeat_)
      return lastEaten_;
    const int vk = VirtualKeyFromQtKey(k->key(), k->modifiers());
    bool eat = false;
    if (e->type() == QEvent::KeyPress) {
      const bool sameTime = guess_.Press(vk, k->timestamp());
      eat = k->isAutoRepeat() || (vk && GetKeyState(vk) < 0) || sameTime;
      if (vk) SetKeyDown(vk, true);
    } else if (!k->isAutoRepeat() && vk) {
      guess_.Release(vk, k->timestamp());
      SetKeyDown(vk, false);
    }
    last_ = k;
    lastType_ = k->type();
    lastRepeat_ = k->isAutoRepeat();
    lastTime_ = k->timestamp();
    lastEaten_ = eat;
    return eat;
  }

 private:
  KeyRepeatGuess guess_;
  const QKeyEvent* last_ = nullptr;
  QEvent::Type lastType_ = QEvent::None;
  quint64 lastTime_ = 0;
  bool lastRepeat_ = false;
  bool lastEaten_ = false;
};

// The boxes in their modal loops on the GUI thread, the innermost last.
struct OpenBox {
  QMessageBox* box;
  bool* ended;
};
std::vector<OpenBox>& OpenBoxes() {
  static std::vector<OpenBox> boxes;
  return boxes;
}

int ShowBox(HWND owner, const char* text, const char* caption, UINT type) {
  QWidget* parent = WindowWidget(owner);
  if (parent) parent = parent->window();
  QMessageBox box(IconOf(type), QString::fromStdString(GbkToUtf8(caption)),
                  QString::fromStdString(GbkToUtf8(text)), QMessageBox::NoButton, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<Choice> choices = Buttons(type);
  std::vector<QPushButton*> buttons;
  for (const Choice& c : choices) {
    buttons.push_back(box.addButton(QString::fromUtf8(c.label), QMessageBox::AcceptRole));
  }
  size_t defaultIndex = (type >> 8) & 0x3;
  if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex]);
  int escape = DefaultMessageBoxAnswer(type);
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].answer == escape) box.setEscapeButton(buttons[i]);
  }
  // On the application: the box's buttons take the keys before the box does.
  HeldKeyFilter held;
  qApp->installEventFilter(&held);
  bool ended = false;
  // The window that had the keys has them again when the box goes, as on Windows: without a
  // window manager no other part would activate it.
  QPointer<QWidget> before = QApplication::activeWindow();
  OpenBoxes().push_back({&box, &ended});
  box.exec();
  if (before && before != &box && before->isVisible()) before->activateWindow();
  std::erase_if(OpenBoxes(), [&](const OpenBox& b) { return b.box == &box; });
  qApp->removeEventFilter(&held);
  // Ended unanswered: its Cancel where it has one, the answer that does the least.
  if (ended) {
    for (const Choice& c : choices)
      if (c.answer == IDCANCEL) return IDCANCEL;
    return escape;
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return choices[i].answer;
  }
  return escape;
}

}  // namespace

void EndOpenMessageBoxes() {
  // A copy: each box leaves the list only when its own loop returns.
  const std::vector<OpenBox> boxes = OpenBoxes();
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    *it->ended = true;
    it->box->done(QDialog::Rejected);
  }
}

int GuiMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    int answer = DefaultMessageBoxAnswer(type);
    Log("message box [%s] %s (type 0x%X, answered %d)", caption, text, type, answer);
    return answer;
  }
  int answer;
  if (QThread::currentThread() == app->thread()) {
    answer = ShowBox(owner, text, caption, type);
  } else {
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(owner, text, caption, type); },
        Qt::BlockingQueuedConnection);
  }
  Log("message box [%s] %s (type 0x%X, answered %d)", caption, text, type, answer);
  return answer;
}

namespace {

// Installed when the library loads; a test's recorder goes in front of it.
const bool g_installed = [] {
  SetMessageBoxHandler(GuiMessageBox);
  return true;
}();

}  // namespace
}  // namespace kwin
