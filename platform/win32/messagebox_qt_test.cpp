// The real message box: a key held since before the box opened, or held on in it, answers
// nothing; a new press does.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win32/messagebox.h"
#include "platform/win32/window_internal_qt.h"

namespace {

void Send(QWidget* w, QEvent::Type type, int key, bool repeat) {
  QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), repeat);
  QCoreApplication::sendEvent(w, &e);
}

TEST(GuiMessageBox, HeldKeysAnswerNothingUntilANewPress) {
  for (int key : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    bool openAfterRepeats = false;
    QTimer::singleShot(0, [&] {
      QPointer<QWidget> box = QApplication::activeModalWidget();
      if (!box) {
        ADD_FAILURE() << "no box";
        return;
      }
      // Where X sends the keys: the focused button, else the box.
      auto target = [&]() -> QWidget* { return box->focusWidget() ? box->focusWidget() : box.data(); };
      for (int i = 0; i < 6 && box; ++i) {
        Send(target(), QEvent::KeyPress, key, true);
        if (box) Send(target(), QEvent::KeyRelease, key, true);
      }
      openAfterRepeats = box && box->isVisible();
      if (box) Send(target(), QEvent::KeyPress, key, false);
      if (box) Send(target(), QEvent::KeyRelease, key, false);
      if (box && box->isVisible()) box->close();  // never left waiting
    });
    EXPECT_EQ(kwin::GuiMessageBox(nullptr, "send?", "confirm", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_TRUE(openAfterRepeats);
  }
}

}  // namespace
