// SetTimer/KillTimer as Qt timers of the GUI thread.
#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "platform/win32/error.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {
namespace {

constexpr UINT kMinimumElapse = 10;  // as Windows: shorter intervals are raised to this

// One SetTimer registration. It is held by shared pointer because a handler may kill its own timer
// while Fire is still using it.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
  int qtId = 0;
  bool running = false;  // its handler is running: ticks meanwhile are dropped
  bool queued = false;   // a WM_TIMER of it waits in the queue
};
using TimerPtr = std::shared_ptr<Timer>;

class TimerHost : public QObject {
 public:
  void timerEvent(QTimerEvent* e) override;
};

// GUI thread only.
struct TimerTable {
  TimerHost* host = nullptr;
  // Ordered by window first, so the timers of one window lie next to each other and
  // KillWindowTimers can walk them as a range.
  std::map<std::pair<HWND, UINT_PTR>, TimerPtr> byKey;
  std::map<int, TimerPtr> byQtId;
  UINT_PTR nextId = 1;
};

TimerTable& Timers() {
  static TimerTable* table = new TimerTable;
  return *table;
}

// Pass a pointer of your own, not a reference to a map entry, since both entries are erased here.
// qtId is cleared last because it is the key for the first two steps.
void Remove(TimerTable& t, const TimerPtr& timer) {
  if (t.host && timer->qtId) t.host->killTimer(timer->qtId);
  t.byQtId.erase(timer->qtId);
  t.byKey.erase({timer->hwnd, timer->id});
  timer->qtId = 0;
}

LRESULT Fire(const TimerPtr& timer, bool filter) {
  if (timer->running) return 0;
  if (filter) {
    MSG m = QueuedMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
    if (FilterQueuedMessage(&m)) return 0;
  }
  // Set around the handler because it may run a nested event loop; further ticks of this timer
  // then return early instead of entering the handler again.
  timer->running = true;
  LRESULT result = 0;
  if (timer->proc) {
    timer->proc(timer->hwnd, WM_TIMER, timer->id, GetTickCount());
  } else if (WindowPtr rec = FindWindowRecord(timer->hwnd)) {
    result = CallWindowRecord(rec, WM_TIMER, timer->id, 0);
  }
  timer->running = false;
  return result;
}

void TimerHost::timerEvent(QTimerEvent* e) {
  TimerTable& t = Timers();
  auto it = t.byQtId.find(e->timerId());
  // A tick is looked up by its Qt id, so one that belongs to a removed or replaced Qt timer finds
  // nothing and is ignored.
  if (it == t.byQtId.end()) return;
  TimerPtr timer = it->second;
  if (timer->running) return;
  ThreadQueue& q = CurrentQueue();
  if (q.loopDepth > 0) {
    // A GetMessageA loop runs: hand it the tick, once, as a queued WM_TIMER.
    if (timer->queued) return;
    // Stays set until FireQueuedTimer takes the message, so a slow loop holds one WM_TIMER per
    // timer and not a growing backlog.
    timer->queued = true;
    MSG m = QueuedMessage(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
    PostToQueue(q, m);
    return;
  }
  BeginShowTurn();
  Fire(timer, true);
  bool idle;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Read after the handler, which may itself have posted messages; the lock is released again
    // before EndShowTurn is called.
    idle = q.posted.empty() && q.sent.empty();
  }
  EndShowTurn(idle);
}

}  // namespace

void KillWindowTimers(HWND hwnd) {
  if (!IsGuiThread()) return;
  TimerTable& t = Timers();
  for (auto it = t.byKey.lower_bound({hwnd, 0}); it != t.byKey.end() && it->first.first == hwnd;) {
    // The iterator moves on before Remove erases the entry it pointed to.
    TimerPtr timer = (it++)->second;
    Remove(t, timer);
  }
}

bool FireQueuedTimer(const MSG& msg, LRESULT* result) {
  if (!IsGuiThread()) return false;
  TimerTable& t = Timers();
  auto it = t.byKey.find({msg.hwnd, msg.wParam});
  // With a procedure in lParam the message counts as handled and *result stays unset; without one,
  // false leaves it to the caller.
  if (it == t.byKey.end()) return msg.lParam != 0;  // a killed timer's procedure is not called
  TimerPtr timer = it->second;
  timer->queued = false;
  *result = Fire(timer, false);
  return true;
}

}  // namespace kwin

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (!kwin::IsGuiThread()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (hwnd) {
    kwin::WindowPtr rec = kwin::FindWindowRecord(hwnd);
    if (!rec) return 0;
    if (rec->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  kwin::EnsurePump();
  kwin::TimerTable& t = kwin::Timers();
  if (!t.host) t.host = new kwin::TimerHost;
  // Without a window, an id is kept only if it names an existing timer, which is then replaced.
  // Otherwise a free one is chosen: asking for 7 on an empty table yields 1.
  if (!hwnd && (id == 0 || !t.byKey.count({nullptr, id}))) {
    while (t.byKey.count({nullptr, t.nextId})) ++t.nextId;
    id = t.nextId++;
  }
  kwin::TimerPtr timer;
  auto it = t.byKey.find({hwnd, id});
  if (it != t.byKey.end()) {
    timer = it->second;
    // Setting an existing timer again restarts its interval under a new Qt id. The Timer object is
    // reused, so its running and queued flags carry over.
    t.host->killTimer(timer->qtId);
    t.byQtId.erase(timer->qtId);
  } else {
    timer = std::make_shared<kwin::Timer>();
    timer->hwnd = hwnd;
    timer->id = id;
    t.byKey[{hwnd, id}] = timer;
  }
  timer->proc = proc;
  // startTimer takes an int, hence the upper bound; an elapse of 0 becomes 10 ms.
  timer->qtId = t.host->startTimer(static_cast<int>(std::clamp<UINT>(elapse, kwin::kMinimumElapse, 0x7FFFFFFF)));
  if (!timer->qtId) {
    // The old Qt entry is already gone at this point, so a failed restart leaves the timer in
    // neither map.
    t.byKey.erase({hwnd, id});
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  t.byQtId[timer->qtId] = timer;
  // A window's timer may have id 0, but a result of 0 means failure, so 1 is returned while the
  // key stays 0.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!kwin::IsGuiThread()) return FALSE;
  kwin::TimerTable& t = kwin::Timers();
  auto it = t.byKey.find({hwnd, id});
  if (it == t.byKey.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This copy keeps the Timer alive while Remove erases the references held by the maps.
  kwin::TimerPtr timer = it->second;
  kwin::Remove(t, timer);
  return TRUE;
}
