#include "platform/win32/cursor_pos.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <mutex>

#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace {

std::mutex g_lock;
kwin::CursorPosHandler g_handler;
bool g_clipped = false;
RECT g_clip{};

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

BOOL ClipCursor(const RECT* rect) {
  bool moved = false;
  int x = 0, y = 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_clipped = rect && rect->right > rect->left && rect->bottom > rect->top;
    if (g_clipped) g_clip = *rect;
  }
  if (!rect) return TRUE;
  POINT now{};
  if (GetCursorPos(&now)) {
    x = now.x;
    y = now.y;
    moved = kwin::ClampToCursorClip(x, y);
  }
  if (moved) SetCursorPos(x, y);
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_clipped) {
    *rect = g_clip;
  } else {
    *rect = RECT{0, 0, 0, 0};
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect all = screen->virtualGeometry();
        *rect = RECT{all.left(), all.top(), all.right() + 1, all.bottom() + 1};
      }
  }
  return TRUE;
}

namespace kwin {

bool ClampToCursorClip(int& x, int& y) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_clipped) return false;
  const int cx = std::clamp(x, static_cast<int>(g_clip.left), static_cast<int>(g_clip.right) - 1);
  const int cy = std::clamp(y, static_cast<int>(g_clip.top), static_cast<int>(g_clip.bottom) - 1);
  const bool moved = cx != x || cy != y;
  x = cx;
  y = cy;
  return moved;
}

CursorPosHandler SetCursorPosHandler(CursorPosHandler handler) {
  std::lock_guard<std::mutex> hold(g_lock);
  CursorPosHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace kwin
