#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <map>

#include "platform/win32/error.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {
namespace {

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x6B77);

std::atomic<QueuedMessageFilter> g_filter{nullptr};
std::atomic<QuitHandler> g_quit{nullptr};

// Wakes the GUI thread's queue inside Qt's event loop and serves it there.
class Pump : public QObject {
 public:
  explicit Pump(ThreadQueue* queue) : queue_(queue) {}
  bool event(QEvent* e) override;

 private:
  ThreadQueue* queue_;
};

struct QueueTable {
  std::mutex lock;
  std::map<DWORD, ThreadQueue*> queues;  // never freed: thread ids are not reused
};

QueueTable& Queues() {
  static QueueTable* table = new QueueTable;  // posts may come from threads during exit
  return *table;
}

// Under queue.lock.
void WakeLocked(ThreadQueue& q) {
  if (q.pump) {
    if (!q.pumpPosted) {
      q.pumpPosted = true;
      QCoreApplication::postEvent(q.pump, new QEvent(kPumpEvent));
    }
  } else {
    q.wake.notify_all();
  }
}

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool RangeTakesQuit(UINT first, UINT last) {
  return (first == 0 && last == 0) || (first <= WM_QUIT && WM_QUIT <= last);
}

// Takes (or peeks) the first matching message, WM_QUIT once nothing else matches.
// 1: a message, 0: WM_QUIT, -1: nothing.
int TakeMessage(ThreadQueue& q, MSG* out, HWND hwnd, UINT first, UINT last, bool remove) {
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, hwnd, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return 1;
  }
  if (q.quit && RangeTakesQuit(first, last)) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(q.quitCode);
    out->time = GetTickCount();
    if (remove) q.quit = false;
    return 0;
  }
  return -1;
}

bool StaleFilter(HWND hwnd) {
  if (!hwnd || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return false;
  return !FindWindowRecord(hwnd);
}

// Serves what is queued now: a handler that posts again yields to Qt first. The shows of the
// turn are painted at its end when nothing is left to serve, as a window is painted once its
// queue is empty.
void ServeTurn(ThreadQueue& q) {
  BeginShowTurn();
  ServeSentCalls(q);
  size_t count;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    count = q.posted.size();
  }
  for (size_t i = 0; i < count && q.loopDepth == 0; ++i) {
    MSG m;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.posted.empty()) break;
      m = q.posted.front();
      q.posted.pop_front();
    }
    if (!FilterQueuedMessage(&m)) DispatchMessageA(&m);
    ServeSentCalls(q);
  }
  int exitCode = 0;
  bool exitLoop = false;
  bool idle;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.loopDepth == 0 && q.quit && q.posted.empty()) {
      q.quit = false;
      exitCode = q.quitCode;
      exitLoop = true;
    }
    idle = q.posted.empty() && q.sent.empty();
    if (!idle) WakeLocked(q);
  }
  EndShowTurn(idle);
  if (exitLoop) {
    if (QuitHandler h = g_quit.load()) {
      h(exitCode);
    } else {
      QCoreApplication::exit(exitCode);
    }
  }
}

void ServeGuiQueue(ThreadQueue& q) {
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.pumpPosted = false;
  }
  ServeTurn(q);
}

bool Pump::event(QEvent* e) {
  if (e->type() != kPumpEvent) return QObject::event(e);
  ServeGuiQueue(*queue_);
  return true;
}


}  // namespace

QueuedMessageFilter SetQueuedMessageFilter(QueuedMessageFilter filter) {
  return g_filter.exchange(filter);
}

void SetQuitHandler(QuitHandler handler) { g_quit = handler; }

bool FilterQueuedMessage(MSG* msg) {
  QueuedMessageFilter f = g_filter.load();
  return f && IsGuiThread() && f(msg);
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

ThreadQueue& QueueOfThread(DWORD thread) {
  QueueTable& t = Queues();
  std::lock_guard<std::mutex> guard(t.lock);
  ThreadQueue*& q = t.queues[thread];
  if (!q) {
    q = new ThreadQueue;
    q->thread = thread;
  }
  return *q;
}

ThreadQueue& CurrentQueue() {
  thread_local ThreadQueue* mine = nullptr;
  if (!mine) mine = &QueueOfThread(GetCurrentThreadId());
  return *mine;
}

void EnsurePump() {
  if (!IsGuiThread()) return;
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  if (q.pump) return;
  q.pump = new Pump(&q);  // lives as long as the process: posts may arrive at any time
  if (!q.posted.empty() || !q.sent.empty()) WakeLocked(q);
}

void PostToQueue(ThreadQueue& q, const MSG& msg) {
  std::lock_guard<std::mutex> guard(q.lock);
  q.posted.push_back(msg);
  WakeLocked(q);
}

BOOL PostAndServe(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec) return FALSE;
  if (rec->thread != GetCurrentThreadId() || !IsGuiThread() || ShowTurnRunning())
    return PostMessageA(hwnd, message, wParam, lParam);
  ThreadQueue& q = QueueOfThread(rec->thread);
  MSG m = QueuedMessage(hwnd, message, wParam, lParam);
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // A GetMessageA loop takes its messages itself; without a pump nothing serves the queue.
    if (!q.pump || q.loopDepth > 0) {
      q.posted.push_back(m);
      WakeLocked(q);
      return TRUE;
    }
    q.posted.push_back(m);
  }
  ServeTurn(q);
  return TRUE;
}

void ServeSentCalls(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.sent.empty()) return;
      call = q.sent.front();
      q.sent.pop_front();
    }
    LRESULT result = 0;
    if (WindowPtr rec = FindWindowRecord(call->hwnd)) {
      result = CallWindowRecord(rec, call->message, call->wParam, call->lParam);
    }
    std::lock_guard<std::mutex> guard(q.lock);
    call->result = result;
    call->done = true;
    call->finished.notify_all();
  }
}

}  // namespace kwin

using kwin::ThreadQueue;
using kwin::WindowPtr;

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = kwin::QueuedMessage(hwnd, message, wParam, lParam);
  if (!hwnd) {
    kwin::EnsurePump();
    kwin::PostToQueue(kwin::CurrentQueue(), m);
    return TRUE;
  }
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return FALSE;
  kwin::PostToQueue(kwin::QueueOfThread(rec->thread), m);
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window this thread sent to last, found again without the window table's lock: pushed
  // quotes send their messages to the same window one after another. A handle names one
  // window only (its generation is never reused), so a live record is that window's.
  thread_local HWND lastHwnd = nullptr;
  thread_local std::weak_ptr<kwin::WindowRecord> lastRec;
  WindowPtr rec;
  if (hwnd && hwnd == lastHwnd) rec = lastRec.lock();
  if (!rec || !rec->alive.load()) {
    rec = kwin::FindWindowRecord(hwnd);
    if (!rec) return 0;
    lastHwnd = hwnd;
    lastRec = rec;
  }
  if (rec->thread == GetCurrentThreadId()) {
    return kwin::CallWindowRecord(rec, message, wParam, lParam);
  }
  auto call = std::make_shared<kwin::SentCall>();
  call->hwnd = hwnd;
  call->message = message;
  call->wParam = wParam;
  call->lParam = lParam;
  ThreadQueue& q = kwin::QueueOfThread(rec->thread);
  rec.reset();  // the window may die while we wait
  std::unique_lock<std::mutex> lock(q.lock);
  q.sent.push_back(call);
  kwin::WakeLocked(q);
  call->finished.wait(lock, [&] { return call->done; });
  if (!kwin::FindWindowRecord(hwnd) && call->result == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  return call->result;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (kwin::StaleFilter(hwnd)) return -1;
  kwin::EnsurePump();
  ThreadQueue& q = kwin::CurrentQueue();
  bool gui = kwin::IsGuiThread();
  ++q.loopDepth;
  int got;
  for (;;) {
    kwin::ServeSentCalls(q);
    got = kwin::TakeMessage(q, msg, hwnd, filterMin, filterMax, true);
    if (got >= 0) break;
    if (gui) {
      QEventLoop loop;
      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
      std::unique_lock<std::mutex> lock(q.lock);
      q.wake.wait(lock, [&] { return !q.posted.empty() || !q.sent.empty() || q.quit; });
    }
  }
  --q.loopDepth;
  return got == 1 ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  if (kwin::StaleFilter(hwnd)) return FALSE;
  kwin::EnsurePump();
  ThreadQueue& q = kwin::CurrentQueue();
  kwin::ServeSentCalls(q);
  return kwin::TakeMessage(q, msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) >= 0
             ? TRUE
             : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER) {
    LRESULT result = 0;
    if (kwin::FireQueuedTimer(*msg, &result)) return result;
  }
  WindowPtr rec = kwin::FindWindowRecord(msg->hwnd);
  if (!rec) return 0;
  return kwin::CallWindowRecord(rec, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  kwin::EnsurePump();
  ThreadQueue& q = kwin::CurrentQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.quit = true;
  q.quitCode = exitCode;
  kwin::WakeLocked(q);
}
