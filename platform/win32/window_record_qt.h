// The window records, window table and per-thread message queues shared by the window,
// message and timer sources of the layer (not part of any public header).
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/time.h"
#include "platform/win32/window.h"

class QObject;

namespace kwin {

// The widget of a shown window: it shows the backing image and turns Qt's input, focus,
// geometry and close events into the window's messages.
class KWindowWidget : public QWidget {
 public:
  KWindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
  HWND hwnd() const { return hwnd_; }
  void Detach() { hwnd_ = nullptr; }
  // Whether a paint event has put the window's picture into the top-level's backing image.
  bool PaintedOnce() const { return paintedOnce_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

 private:
  void Mouse(QMouseEvent* e, UINT message);
  void Key(QKeyEvent* e, bool down);
  HWND hwnd_;
  bool paintedOnce_ = false;
};

struct WrappedControl;

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windows = 0;  // live windows of the class, under the class table's lock
};

// Fields are used on the window's own thread; `thread` never changes and `alive` is atomic,
// so other threads may post and send by handle.
struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // of a WS_CHILD window
  HWND owner = nullptr;   // of a top-level window
  bool messageOnly = false;
  std::vector<HWND> children;  // bottom of the z-order first
  std::string text;            // GBK
  int x = 0, y = 0, width = 0, height = 0;  // parent's client (child) or screen coordinates
  std::atomic<bool> alive{true};
  bool destroying = false;
  bool active = false;
  KWindowWidget* widget = nullptr;
  QImage backing;
  QRegion update;
  bool erasePending = false;  // WM_ERASEBKGND asked and not yet sent
  bool eraseNeeded = false;   // the background still needs erasing (PAINTSTRUCT.fErase)
  bool painting = false;
  QRegion presented;  // shown while painting, to schedule when outside the paint
  bool trackLeave = false;
  bool mouseInside = false;
  // Non-client margin, as WM_NCCALCSIZE answered. With a margin, `frame` is the image of the
  // whole window and `backing` views its client part.
  int ncLeft = 0, ncTop = 0, ncRight = 0, ncBottom = 0;
  QImage frame;
  bool ncPending = false;  // WM_NCPAINT due with the next paint
  UINT drawCount = 0;      // drawings through the window's DCs that changed pixels
  std::shared_ptr<WrappedControl> wrapped;  // the Qt widget of a predefined class
};

inline bool HasMargin(const WindowRecord& r) {
  return r.ncLeft > 0 || r.ncTop > 0 || r.ncRight > 0 || r.ncBottom > 0;
}
inline int ClientWidth(const WindowRecord& r) { return std::max(r.width - r.ncLeft - r.ncRight, 0); }
inline int ClientHeight(const WindowRecord& r) { return std::max(r.height - r.ncTop - r.ncBottom, 0); }

using WindowPtr = std::shared_ptr<WindowRecord>;

// The record of a live window; null with ERROR_INVALID_WINDOW_HANDLE otherwise.
WindowPtr FindWindowRecord(HWND hwnd);
// Every live window (for owner scans).
std::vector<WindowPtr> AllWindowRecords();
// Calls the window's current procedure.
LRESULT CallWindowRecord(const WindowPtr& rec, UINT message, WPARAM wParam, LPARAM lParam);

struct SentCall {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::condition_variable finished;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  bool quit = false;
  int quitCode = 0;
  QObject* pump = nullptr;  // the GUI thread's pump, set on that thread
  bool pumpPosted = false;
  int loopDepth = 0;  // GetMessageA/PeekMessageA loops of the owner thread taking messages
};

ThreadQueue& QueueOfThread(DWORD thread);
ThreadQueue& CurrentQueue();
// A message as the queue holds it, stamped with the time it was made.
inline MSG QueuedMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}
// Appends a message and wakes the queue's thread.
void PostToQueue(ThreadQueue& queue, const MSG& msg);
// Runs the calls sent to the calling thread.
void ServeSentCalls(ThreadQueue& queue);
// Makes sure the GUI thread's queue has its pump (call on the GUI thread).
void EnsurePump();
// PostMessageA from the GUI thread's own event handling (a socket's readiness), serving the
// queue at once instead of waking the pump: the wake-up costs the loop another pass and three
// system calls. Inside a running turn, a GetMessageA loop or on another thread it only posts.
BOOL PostAndServe(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Turns of the GUI thread's loop: serving the queue or a timer. What the windows ask Qt to
// show meanwhile is held, and the outermost turn's end paints it at once (paintNow: one
// paint and flush per top-level window) or hands it to Qt's own update request. An event
// loop run inside a turn gets what was held before it waits.
void BeginShowTurn();
void EndShowTurn(bool paintNow);
bool ShowTurnRunning();
// Shows part of a widget (its coordinates): held in a turn, else Qt's update.
void ShowWidgetPart(QWidget* widget, const QRegion& part);
// Shows what was drawn into part of the window's picture (widget coordinates): only where it
// differs from what the top-level's backing image holds there (the rows of each rectangle
// that differ); all of it when the backing image cannot be read. Not for an invalidated part:
// that is drawn later.
void ShowDrawnPart(WindowRecord& rec, const QRegion& part);
// Shows an invalidated part of the window (widget coordinates) through Qt's paint event; held
// in a turn, where what UpdateWindow paints of it meanwhile is shown as a drawn part.
void ShowInvalidatedPart(WindowRecord& rec, const QRegion& part);

// Painting of a shown window: WM_ERASEBKGND when asked, WM_PAINT while the region is not
// empty. Returns the client region to show.
QRegion DeliverPaint(const WindowPtr& rec);
// The backing image at the window's client size.
QImage* EnsureBacking(WindowRecord& rec);
// A size or place the widget got from outside (the user, the window manager).
void WidgetGeometryChanged(const WindowPtr& rec, const QRect& geometry);
// Focus moved between windows (from SetFocus or from Qt); sends WM_KILLFOCUS/WM_SETFOCUS.
void ChangeFocus(HWND hwnd, bool fromQt);
HWND CurrentFocus();
// Remembers the last cursor position seen, for GetCursorPos without a display.
void NoteCursor(int x, int y);
// The last cursor position seen, in screen coordinates.
POINT NotedCursor();

// The image of the whole window (the frame image with a margin, else the backing image).
QImage* EnsureWindowImage(WindowRecord& rec);
// The client origin of a window in its parent's client (child) or screen coordinates.
POINT ClientOrigin(const WindowRecord& rec);
// The widget geometry of a window: a child's in its parent widget (margin included), a top
// level's on the screen.
QRect WidgetGeometry(const WindowRecord& rec);
// Mouse input from Qt at a point of the window's widget (window coordinates): WM_NCHITTEST,
// then the client message or its WM_NC* counterpart; through the queued-message filter.
void DeliverMouse(const WindowPtr& rec, UINT clientMessage, QPoint windowPoint, QPoint screen,
                  WPARAM keys);
// Sends an input message through the queued-message filter to the window's procedure.
void DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A press on the caption or an edge of a child window (hit code HTCAPTION or HTLEFT ...
// HTBOTTOMRIGHT) moves or sizes it inside its parent until the button is released, the mouse
// captured meanwhile and the window's WM_GETMINMAXINFO minimum tracking size kept.
void StartChildFrameDrag(HWND hwnd, int hit);

// Predefined classes (window_controls_qt.cpp): registered on first use.
void RegisterPredefinedClasses();
// The list view, header and tree view classes (window_listview.cpp).
void RegisterViewClasses();
// Drops the Qt widget of a wrapped control with its window.
void ForgetWrapped(WindowRecord& rec);
// "LISTBOX", "COMBOBOX", "ComboLBox" and "SCROLLBAR" (window_lists_qt.cpp).
void RegisterListClasses();
void ForgetListControl(HWND hwnd);

// Timers: the window's timers end with it; a WM_TIMER taken from the queue fires its timer.
void KillWindowTimers(HWND hwnd);
bool FireQueuedTimer(const MSG& msg, LRESULT* result);

}  // namespace kwin
