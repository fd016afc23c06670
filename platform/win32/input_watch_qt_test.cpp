// The idle time ends with input to any widget of the application, Qt's own dialogs included,
// and not with the layer's copies of input to its hidden wrapped widgets.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/win32/input.h"

namespace {

DWORD LastInput() {
  LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
  EXPECT_TRUE(GetLastInputInfo(&info));
  return info.dwTime;
}

TEST(InputWatch, EveryWidgetsInputCountsButTheLayersHiddenCopiesDoNot) {
  LastInput();  // the first query starts the watch
  QPushButton button;  // a button of a box or dialog that Qt shows itself
  QLineEdit hidden;    // as the layer keeps a wrapped edit
  hidden.setAttribute(Qt::WA_DontShowOnScreen);
  struct Case {
    const char* what;
    QWidget* target;
    QEvent* event;
    bool counts;
  } cases[] = {
      {"click on a dialog's button", &button,
       new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier),
       true},
      {"key to a dialog's button", &button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "), true},
      {"the layer's key to its hidden edit", &hidden, new QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1"),
       false},
      {"a paint is no input", &button, new QEvent(QEvent::UpdateRequest), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwin::testing::SetLastInputTick(1);
    QCoreApplication::sendEvent(c.target, c.event);
    delete c.event;
    EXPECT_EQ(LastInput() != 1, c.counts);
  }
}

}  // namespace
