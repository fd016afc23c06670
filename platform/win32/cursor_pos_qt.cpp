#include "platform/win32/cursor_pos.h"

#include <QCursor>
#include <QGuiApplication>

#include <mutex>

#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace {

std::mutex g_lock;
kwin::CursorPosHandler g_handler;

}  // namespace

BOOL SetCursorPos(int x, int y) {
  kwin::CursorPosHandler handler;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    handler = g_handler;
  }
  if (handler) {
    handler(x, y);
    return TRUE;
  }
  // Without a display GetCursorPos still reports where the pointer was put.
  kwin::NoteCursor(x, y);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && kwin::IsGuiThread())
    QCursor::setPos(x, y);
  return TRUE;
}

namespace kwin {

CursorPosHandler SetCursorPosHandler(CursorPosHandler handler) {
  std::lock_guard<std::mutex> hold(g_lock);
  CursorPosHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace kwin
