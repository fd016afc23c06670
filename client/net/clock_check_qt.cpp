// The clock check's one question to Qt, kept apart: Qt's headers need the UTF-8 execution charset.
#include <QApplication>

#include "client/net/clock_check.h"

bool ClockCheckGuiRunning() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
