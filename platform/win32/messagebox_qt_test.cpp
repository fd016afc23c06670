// The real message box: a key held since before the box opened, or held on in it, answers
// nothing; a new press does; the program's end ends it.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messagebox_end.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// Each event with a time of its own, as the window system stamps them.
void Send(QWidget* w, QEvent::Type type, int key, bool repeat, quint64 at = 0) {
  static quint64 time = 0;
  QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), repeat);
  e.setTimestamp(at ? at : ++time);
  QCoreApplication::sendEvent(w, &e);
}

// Repeats as X gives them: release and press pairs marked as repeats, or (a server that repeats
// with presses alone) unmarked presses of a key that went down before the box opened.
TEST(GuiMessageBox, HeldKeysAnswerNothingUntilANewPress) {
  struct Case {
    int key;
    bool marked;
    bool stampedPairs;  // unmarked: release and press pairs of one time stamp, else presses alone
  } cases[] = {{Qt::Key_Return, true, false}, {Qt::Key_Space, true, false}, {Qt::Key_Return, false, false},
               {Qt::Key_Space, false, false}, {Qt::Key_Return, false, true}, {Qt::Key_Space, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.marked ? " marked" : " unmarked"));
    const int vk = c.key == Qt::Key_Return ? VK_RETURN : VK_SPACE;
    kwin::SetKeyDown(vk, !c.marked);  // held since the press that opened the box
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
        if (c.stampedPairs) {
          Send(target(), QEvent::KeyRelease, c.key, false, 5000 + i);
          if (box) Send(target(), QEvent::KeyPress, c.key, false, 5000 + i);
          continue;
        }
        Send(target(), QEvent::KeyPress, c.key, c.marked);
        if (box && c.marked) Send(target(), QEvent::KeyRelease, c.key, true);
      }
      if (box) Send(target(), QEvent::KeyRelease, c.key, false);
      openAfterRepeats = box && box->isVisible();
      if (box) Send(target(), QEvent::KeyPress, c.key, false);
      if (box) Send(target(), QEvent::KeyRelease, c.key, false);
      if (box && box->isVisible()) box->close();  // never left waiting
    });
    EXPECT_EQ(kwin::GuiMessageBox(nullptr, "send?", "confirm", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_TRUE(openAfterRepeats);
  }
  kwin::testing::ResetKeyStates();
}

// The end of the program ends the boxes that are up, a box shown inside another's loop first,
// each with its Cancel, or its Esc answer where it has none.
TEST(GuiMessageBox, TheEndEndsEveryOpenBoxWithItsCancel) {
  int inner = 0;
  bool endedBoth = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      kwin::EndOpenMessageBoxes();
      endedBoth = QApplication::activeModalWidget() == nullptr;
    });
    inner = kwin::GuiMessageBox(nullptr, "save?", "confirm", MB_YESNOCANCEL | MB_ICONQUESTION);
  });
  EXPECT_EQ(kwin::GuiMessageBox(nullptr, "send?", "confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(inner, IDCANCEL);
  EXPECT_TRUE(endedBoth);
  kwin::EndOpenMessageBoxes();  // none up: nothing happens
}

}  // namespace
