#include <QBackingStore>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QEventLoop>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/error.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/thread.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// Fills r of the dc in one colour.
void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Fills r of the window's client area in one colour through a window DC.
void FillWindow(HWND h, const RECT& r, COLORREF c) {
  HDC dc = GetDC(h);
  FillSolid(dc, r, c);
  ReleaseDC(h, dc);
}

// The top-level's backing image the widget is shown through; null where the platform's
// backing store is not an image.
QImage* ShownImage(QWidget* widget) {
  return widget->backingStore() ? dynamic_cast<QImage*>(widget->backingStore()->paintDevice()) : nullptr;
}

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message of the test classes lands here; a test may answer messages itself.
std::vector<Seen> g_seen;
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> g_answer;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message, wParam, lParam});
  LRESULT result = 0;
  if (g_answer && g_answer(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Spins Qt's event loop until done() holds (or a generous bound passes, so a fault fails
// the test instead of hanging it).
bool SpinUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (plainAtom) return;  // classes live for the process
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "KwinTestPlain";
    plainAtom = RegisterClassA(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "KwinTestDbl";
    RegisterClassA(&wc);
  }
  void SetUp() override {
    g_seen.clear();
    g_answer = nullptr;
    kwin::testing::ResetKeyStates();
  }
  void TearDown() override {
    // A test's answers see its own locals: none may run for what the teardown sends.
    g_answer = nullptr;
    for (HWND w : made) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    QCoreApplication::processEvents();
  }
  HWND Make(DWORD style = 0, HWND parent = nullptr, const char* cls = "KwinTestPlain",
            int x = 0, int y = 0, int w = 100, int h = 50) {
    HWND hwnd = CreateWindowExA(0, cls, "t", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    made.push_back(hwnd);
    return hwnd;
  }
  std::vector<UINT> MessagesOf(HWND hwnd, std::initializer_list<UINT> only = {}) const {
    std::vector<UINT> out;
    for (const Seen& s : g_seen) {
      if (s.hwnd != hwnd) continue;
      if (only.size() && std::find(only.begin(), only.end(), s.message) == only.end()) continue;
      out.push_back(s.message);
    }
    return out;
  }
  const Seen* Last(UINT message) const {
    for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it) {
      if (it->message == message) return &*it;
    }
    return nullptr;
  }

  static ATOM plainAtom;
  std::vector<HWND> made;
};
ATOM WindowTest::plainAtom = 0;

TEST_F(WindowTest, CreateDeliversCreateParamsAndDestroyEndsWithNcDestroy) {
  int token = 0;
  const void* createParams = nullptr;
  g_answer = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m == WM_CREATE) createParams = reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams;
    return false;
  };
  HWND parent = CreateWindowExA(0, MAKEINTATOM(plainAtom), "p", 0, 5, 6, 200, 100, nullptr,
                                nullptr, nullptr, &token);
  ASSERT_NE(parent, nullptr);
  made.push_back(parent);
  EXPECT_EQ(createParams, &token);
  EXPECT_EQ(MessagesOf(parent),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(200, 100));
  HWND child = Make(WS_CHILD, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);

  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) order.push_back({s.hwnd, s.message});
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{parent, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {parent, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, StaleAndBogusHandlesAreRefused) {
  HWND gone = Make();
  // Answered while it lives, and the last window this thread sent to when it goes.
  g_answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER) return false;
    *r = 9;
    return true;
  };
  ASSERT_EQ(SendMessageA(gone, WM_USER, 0, 0), 9);
  ASSERT_TRUE(DestroyWindow(gone));
  HWND reused = Make();  // takes the freed slot with a new generation
  ASSERT_NE(reused, gone);
  for (HWND h : {gone, static_cast<HWND>(nullptr), reinterpret_cast<HWND>(0x12345),
                 reinterpret_cast<HWND>(~uintptr_t{0} - 7)}) {
    RECT r;
    POINT p{0, 0};
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 5), 0);
    EXPECT_FALSE(ClientToScreen(h, &p));
    EXPECT_FALSE(InvalidateRect(h ? h : gone, nullptr, TRUE));
    EXPECT_EQ(SetTimer(h ? h : gone, 1, 10, nullptr), 0u);
    EXPECT_EQ(kwin::BackingImage(h), nullptr);
    if (h) {
      EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    }
  }
  EXPECT_TRUE(IsWindow(reused));
}

TEST_F(WindowTest, CreateFailuresLeaveNoWindow) {
  struct Case {
    const char* name;
    UINT refusedAt;
    LRESULT answer;
    std::vector<UINT> expected;
  } cases[] = {
      {"WM_NCCREATE FALSE", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
      {"WM_CREATE -1", WM_CREATE, -1,
       {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    g_answer = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
      if (m != c.refusedAt) return false;
      *r = c.answer;
      return true;
    };
    EXPECT_EQ(Make(), nullptr) << c.name;
    std::vector<UINT> got;
    for (const Seen& s : g_seen) got.push_back(s.message);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  g_answer = nullptr;
  SetLastError(0);
  EXPECT_EQ(Make(0, nullptr, "NoSuchClass"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(Make(WS_CHILD), nullptr) << "a child needs a parent";
}

TEST_F(WindowTest, ClassesRegisterOnceAndUnregisterWithoutWindows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "KwinTestTemp";
  ATOM atom = RegisterClassA(&wc);
  ASSERT_GE(atom, 0xC000);
  wc.lpszClassName = "KWINTESTTEMP";
  EXPECT_EQ(RegisterClassA(&wc), 0) << "names compare without regard to case";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND w = Make(0, nullptr, MAKEINTATOM(atom));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClassA("KwinTestTemp", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA(MAKEINTATOM(atom), nullptr));
  EXPECT_FALSE(UnregisterClassA("KwinTestTemp", nullptr));
}

TEST_F(WindowTest, PostedMessagesFromAnotherThreadArriveInOrder) {
  HWND w = Make(0, HWND_MESSAGE);
  ASSERT_NE(w, nullptr);
  constexpr int kCount = 2000;
  std::vector<WPARAM> got;
  std::vector<DWORD> threads;
  g_answer = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_USER + 1) {
      got.push_back(wp);
      threads.push_back(GetCurrentThreadId());
    }
    return false;
  };
  std::thread worker([w] {
    for (int i = 0; i < kCount; ++i) PostMessageA(w, WM_USER + 1, static_cast<WPARAM>(i), 0);
  });
  worker.join();
  ASSERT_TRUE(SpinUntil([&] { return got.size() == kCount; }));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], static_cast<WPARAM>(i));
  for (DWORD t : threads) ASSERT_EQ(t, GetCurrentThreadId());

  DestroyWindow(w);
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(w, WM_USER + 1, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, SendMessageFromWorkerReturnsTheGuiThreadsResult) {
  HWND w = Make(0, HWND_MESSAGE);
  DWORD gui = GetCurrentThreadId();
  DWORD ranOn = 0;
  g_answer = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_USER + 2) return false;
    ranOn = GetCurrentThreadId();
    *r = static_cast<LRESULT>(wp) * 3 + 1;
    return true;
  };
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = SendMessageA(w, WM_USER + 2, 14, 0);
    done = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(result.load(), 43);
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(SendMessageA(w, WM_USER + 2, 2, 0), 7) << "on its own thread the call is direct";
}

TEST_F(WindowTest, MessageOnlyWindowHasNoWidgetButWorks) {
  HWND w = Make(WS_VISIBLE, HWND_MESSAGE);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(kwin::WindowWidget(w), nullptr);
  EXPECT_EQ(GetParent(w), nullptr);
  HWND plainHidden = Make();
  EXPECT_EQ(kwin::WindowWidget(plainHidden), nullptr) << "never shown: no widget either";
  EXPECT_TRUE(PostMessageA(w, WM_USER + 3, 0, 0));
  ASSERT_TRUE(SpinUntil([&] { return !MessagesOf(w, {WM_USER + 3}).empty(); }));
  ASSERT_EQ(SetTimer(w, 9, 10, nullptr), 9u);
  ASSERT_TRUE(SpinUntil([&] { return MessagesOf(w, {WM_TIMER}).size() >= 2; }));
  EXPECT_EQ(Last(WM_TIMER)->wParam, 9u);
  EXPECT_TRUE(KillTimer(w, 9));
  EXPECT_FALSE(KillTimer(w, 9));
}

TEST_F(WindowTest, TimerIsNotReenteredWhileItsHandlerRuns) {
  HWND w = Make(0, HWND_MESSAGE);
  int depth = 0, maxDepth = 0, ticks = 0, otherTicks = 0;
  g_answer = [&](HWND, UINT m, WPARAM id, LPARAM, LRESULT*) {
    if (m != WM_TIMER) return false;
    if (id == 2) {
      ++otherTicks;
      return true;
    }
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    if (ticks == 1) {
      // A nested loop long enough for several ticks of both timers.
      int until = otherTicks + 5;
      SpinUntil([&] { return otherTicks >= until; });
    }
    --depth;
    return true;
  };
  SetTimer(w, 1, 10, nullptr);
  SetTimer(w, 2, 10, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(maxDepth, 1);

  static int procTicks;
  procTicks = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT m, UINT_PTR, DWORD) {
    if (m == WM_TIMER) ++procTicks;
  });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(SpinUntil([&] { return procTicks >= 2; }));
  EXPECT_TRUE(KillTimer(nullptr, id));
  DestroyWindow(w);
  EXPECT_FALSE(KillTimer(w, 1)) << "a window's timers end with it";
}

LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (message == WM_USER + 5) return 500;
  LRESULT r = CallWindowProcA(previous, hwnd, message, wParam, lParam);
  return message == WM_USER + 6 ? r + 1 : r;
}

TEST_F(WindowTest, SubclassingChainsThroughTheWindowProcedure) {
  HWND w = Make(0, HWND_MESSAGE);
  g_answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER + 6) return false;
    *r = 60;
    return true;
  };
  LONG_PTR original = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(RecordingProc));
  SetWindowLongPtrA(w, GWLP_USERDATA, original);
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 500) << "handled by the subclass";
  EXPECT_TRUE(MessagesOf(w, {WM_USER + 5}).empty());
  EXPECT_EQ(SendMessageA(w, WM_USER + 6, 0, 0), 61) << "chained and adjusted";
  EXPECT_EQ(MessagesOf(w, {WM_USER + 6}).size(), 1u);
  SetWindowLongPtrA(w, GWLP_WNDPROC, original);
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 0);
}

TEST_F(WindowTest, GeometryIsInClientAndScreenCoordinates) {
  HWND top = Make(WS_POPUP, nullptr, "KwinTestPlain", 100, 50, 300, 200);
  HWND child = Make(WS_CHILD, top, "KwinTestPlain", 10, 20, 40, 30);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{110, 70, 150, 100}));
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 40, 30}));
  POINT p{1, 2};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 72);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  POINT q{0, 0};
  int shift = MapWindowPoints(top, child, &q, 1);
  EXPECT_EQ(q.x, -10);
  EXPECT_EQ(q.y, -20);
  EXPECT_EQ(static_cast<SHORT>(LOWORD(shift)), -10);
  EXPECT_EQ(static_cast<SHORT>(HIWORD(shift)), -20);

  g_seen.clear();
  ASSERT_TRUE(SetWindowPos(child, nullptr, 5, 6, 1000, 20, SWP_NOZORDER));
  ASSERT_NE(Last(WM_SIZE), nullptr);
  EXPECT_EQ(LOWORD(Last(WM_SIZE)->lParam), 1000);
  EXPECT_EQ(HIWORD(Last(WM_SIZE)->lParam), 20);
  EXPECT_EQ(Last(WM_MOVE)->lParam, MAKELPARAM(5, 6));
  g_seen.clear();
  SetWindowPos(child, nullptr, 7, 7, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  EXPECT_EQ(MessagesOf(child, {WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_MOVE}));

  HWND other = Make(WS_POPUP);
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_EQ(GetWindowLongPtrA(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(other));
}

TEST_F(WindowTest, FocusMessagesNameTheOtherWindow) {
  HWND a = Make(0, HWND_MESSAGE), b = Make(0, HWND_MESSAGE);
  SetFocus(nullptr);
  g_seen.clear();
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  std::vector<std::tuple<HWND, UINT, WPARAM>> got;
  for (const Seen& s : g_seen) got.emplace_back(s.hwnd, s.message, s.wParam);
  EXPECT_EQ(got, (std::vector<std::tuple<HWND, UINT, WPARAM>>{
                     {a, WM_SETFOCUS, 0},
                     {a, WM_KILLFOCUS, reinterpret_cast<WPARAM>(b)},
                     {b, WM_SETFOCUS, reinterpret_cast<WPARAM>(a)}}));
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr) << "the focus dies with its window";
}

TEST_F(WindowTest, TextAndWindowLongsRoundTrip) {
  HWND w = Make(0, HWND_MESSAGE);
  char buffer[8];
  const std::string gbk = kwin::Utf8ToGbk("行情数据");  // 8 bytes
  ASSERT_TRUE(SetWindowTextA(w, gbk.c_str()));
  EXPECT_EQ(GetWindowTextLengthA(w), 8);
  EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 7) << "cut to the buffer, zero included";
  EXPECT_EQ(std::string(buffer), gbk.substr(0, 7));
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE, 0);
  SetWindowLongPtrA(w, GWLP_ID, 77);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_ID), 77);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(w, 12), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
}

// A shown top-level window: Qt events become messages packed the Windows way.
class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    plain = Make(WS_POPUP | WS_VISIBLE, nullptr, "KwinTestPlain", 0, 0, 200, 100);
    dbl = Make(WS_POPUP | WS_VISIBLE, nullptr, "KwinTestDbl", 0, 0, 200, 100);
    ASSERT_NE(kwin::WindowWidget(plain), nullptr);
    ASSERT_NE(kwin::WindowWidget(dbl), nullptr);
    g_seen.clear();
  }
  void Send(HWND hwnd, QEvent* e) {
    QCoreApplication::sendEvent(kwin::WindowWidget(hwnd), e);
    delete e;
  }
  static QMouseEvent* Mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
                            Qt::KeyboardModifiers m = Qt::NoModifier) {
    return new QMouseEvent(t, QPointF(p), QPointF(p + QPoint(1000, 2000)), b, bs, m);
  }
  HWND plain = nullptr, dbl = nullptr;
};

TEST_F(InputTest, MouseEventsArePackedAsWindowsPacksThem) {
  struct Case {
    const char* name;
    bool dblClass;
    QMouseEvent* event;
    UINT message;
    WPARAM wParam;
    int x, y;
  } cases[] = {
      {"left press", false,
       Mouse(QEvent::MouseButtonPress, {5, 7}, Qt::LeftButton, Qt::LeftButton), WM_LBUTTONDOWN,
       MK_LBUTTON, 5, 7},
      {"shift-right press", false,
       Mouse(QEvent::MouseButtonPress, {9, 3}, Qt::RightButton, Qt::RightButton,
             Qt::ShiftModifier),
       WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 9, 3},
      {"left release", false,
       Mouse(QEvent::MouseButtonRelease, {5, 7}, Qt::LeftButton, Qt::NoButton), WM_LBUTTONUP, 0,
       5, 7},
      {"captured move left of the window", false,
       Mouse(QEvent::MouseMove, {-3, 300}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier),
       WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, -3, 300},
      {"double click without CS_DBLCLKS", false,
       Mouse(QEvent::MouseButtonDblClick, {1, 1}, Qt::LeftButton, Qt::LeftButton),
       WM_LBUTTONDOWN, MK_LBUTTON, 1, 1},
      {"double click with CS_DBLCLKS", true,
       Mouse(QEvent::MouseButtonDblClick, {1, 1}, Qt::LeftButton, Qt::LeftButton),
       WM_LBUTTONDBLCLK, MK_LBUTTON, 1, 1},
  };
  for (Case& c : cases) {
    g_seen.clear();
    Send(c.dblClass ? dbl : plain, c.event);
    const Seen* s = g_seen.empty() ? nullptr : &g_seen.back();
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->message, c.message) << c.name;
    EXPECT_EQ(s->wParam, c.wParam) << c.name;
    EXPECT_EQ(GET_X_LPARAM(s->lParam), c.x) << c.name;
    EXPECT_EQ(GET_Y_LPARAM(s->lParam), c.y) << c.name;
  }

  g_seen.clear();
  Send(plain, new QWheelEvent(QPointF(4, 4), QPointF(-20, 30), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false));
  ASSERT_NE(Last(WM_MOUSEWHEEL), nullptr);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Last(WM_MOUSEWHEEL)->wParam), -120);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(Last(WM_MOUSEWHEEL)->wParam), MK_CONTROL);
  EXPECT_EQ(GET_X_LPARAM(Last(WM_MOUSEWHEEL)->lParam), -20) << "screen coordinates";
  EXPECT_EQ(GET_Y_LPARAM(Last(WM_MOUSEWHEEL)->lParam), 30);
}

// A pointer held by ClipCursor is put back on the nearest point inside when a drag moves it
// out, and the window sees that point; released, it goes anywhere again.
TEST_F(InputTest, AClippedPointerStaysInsideItsRectangleUntilReleased) {
  POINT origin{0, 0};
  ClientToScreen(plain, &origin);
  const RECT clip{origin.x + 10, origin.y + 20, origin.x + 110, origin.y + 70};
  ASSERT_TRUE(ClipCursor(&clip));
  RECT read{};
  ASSERT_TRUE(GetClipCursor(&read));
  EXPECT_EQ((std::vector<LONG>{read.left, read.top, read.right, read.bottom}),
            (std::vector<LONG>{clip.left, clip.top, clip.right, clip.bottom}));
  auto drag = [&](QPoint local) {
    g_seen.clear();
    QCursor::setPos(local + QPoint(origin.x, origin.y));  // the pointer went there
    Send(plain, new QMouseEvent(QEvent::MouseMove, QPointF(local),
                                QPointF(local + QPoint(origin.x, origin.y)), Qt::NoButton,
                                Qt::LeftButton, Qt::NoModifier));
    const Seen* s = Last(WM_MOUSEMOVE);
    POINT at{};
    GetCursorPos(&at);
    return std::vector<int>{s ? GET_X_LPARAM(s->lParam) : -999, s ? GET_Y_LPARAM(s->lParam) : -999,
                            static_cast<int>(at.x - origin.x), static_cast<int>(at.y - origin.y)};
  };
  const struct {
    QPoint moved;
    std::vector<int> seenAndPointer;
  } cases[] = {
      {{50, 40}, {50, 40, 50, 40}},   // inside: as it is
      {{300, 40}, {109, 40, 109, 40}},  // right of it: the last column inside
      {{-30, -5}, {10, 20, 10, 20}},    // above and left: the top-left corner
      {{60, 500}, {60, 69, 60, 69}},    // below: the last row inside
  };
  for (const auto& c : cases) EXPECT_EQ(drag(c.moved), c.seenAndPointer) << c.moved.x() << "," << c.moved.y();
  ASSERT_TRUE(ClipCursor(nullptr));
  EXPECT_EQ(drag({300, 40}), (std::vector<int>{300, 40, 300, 40}));
}

TEST_F(InputTest, KeysGiveVirtualKeysAndGbkCharacters) {
  struct Case {
    const char* name;
    QEvent* event;
    std::vector<std::pair<UINT, WPARAM>> expected;
  } cases[] = {
      {"a", new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"),
       {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}},
      {"F5", new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier), {{WM_KEYDOWN, VK_F5}}},
      {"keypad 3", new QKeyEvent(QEvent::KeyPress, Qt::Key_3, Qt::KeypadModifier, "3"),
       {{WM_KEYDOWN, VK_NUMPAD3}, {WM_CHAR, '3'}}},
      {"shift+1 is the 1 key", new QKeyEvent(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!"),
       {{WM_KEYDOWN, '1'}, {WM_CHAR, '!'}}},
      {"alt+x", new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x"),
       {{WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}}},
      {"delete types nothing", new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, "\x7f"),
       {{WM_KEYDOWN, VK_DELETE}}},
      {"release", new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"),
       {{WM_KEYUP, 'A'}}},
      {"typed Chinese: lead byte, then trail byte", nullptr, {{WM_CHAR, 0xD6}, {WM_CHAR, 0xD0}}},
  };
  for (Case& c : cases) {
    g_seen.clear();
    if (c.event) {
      Send(plain, c.event);
    } else {
      QInputMethodEvent* im = new QInputMethodEvent;
      im->setCommitString(QString::fromUtf8("中"));
      Send(plain, im);
    }
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Seen& s : g_seen) got.emplace_back(s.message, s.wParam);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  Send(plain, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q"));
  EXPECT_LT(GetKeyState('Q'), 0) << "the key-state table follows real input";
  Send(plain, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, "q"));
  EXPECT_GE(GetKeyState('Q'), 0);
}

// Alt+F4 typed anywhere in a window closes its top-level window, as the system menu's close
// does; F4 alone and Alt with another key close nothing.
TEST_F(InputTest, AltF4ClosesTheTopLevelWindowItWasTypedIn) {
  HWND child = Make(WS_CHILD | WS_VISIBLE, plain, "KwinTestPlain", 10, 10, 50, 30);
  ASSERT_NE(kwin::WindowWidget(child), nullptr);
  g_answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CLOSE) return false;
    *r = 0;  // recorded, the window stays for the next case
    return true;
  };
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
  } cases[] = {{Qt::Key_F4, Qt::AltModifier, true}, {Qt::Key_F4, Qt::NoModifier, false},
               {Qt::Key_F5, Qt::AltModifier, false}};
  for (const auto& c : cases) {
    for (HWND target : {plain, child}) {
      g_seen.clear();
      Send(target, new QKeyEvent(QEvent::KeyPress, c.key, c.modifiers));
      Send(target, new QKeyEvent(QEvent::KeyRelease, c.key, c.modifiers));
      EXPECT_EQ(MessagesOf(plain, {WM_CLOSE}).size(), c.closes ? 1u : 0u) << c.key << " " << (target == child);
      EXPECT_TRUE(MessagesOf(child, {WM_CLOSE}).empty());
    }
  }
}

TEST_F(InputTest, MouseLeaveComesOnceAfterTracking) {
  g_answer = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (h == plain && m == WM_MOUSEMOVE) {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
      TrackMouseEvent(&t);
    }
    return false;
  };
  Send(plain, Mouse(QEvent::MouseMove, {3, 3}, Qt::NoButton, Qt::NoButton));
  g_answer = nullptr;
  TRACKMOUSEEVENT query{sizeof query, TME_QUERY, plain, 0};
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags, TME_LEAVE);
  Send(plain, new QEvent(QEvent::Leave));
  Send(plain, new QEvent(QEvent::Leave));
  QCoreApplication::processEvents();
  EXPECT_EQ(MessagesOf(plain, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(InputTest, PaintingSendsEraseThenPaintWhileTheRegionIsNotEmpty) {
  QImage* image = kwin::BackingImage(plain);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(200, 100));
  UpdateWindow(plain);  // the invalidation of the first show
  ValidateRect(plain, nullptr);
  g_seen.clear();

  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15}, box;
  InvalidateRect(plain, &a, FALSE);
  InvalidateRect(plain, &b, TRUE);
  ASSERT_TRUE(GetUpdateRect(plain, &box, FALSE));
  EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}),
            (std::vector<LONG>{10, 5, 60, 20}));
  bool erase = false;
  EXPECT_EQ(kwin::UpdateRegion(plain, &erase).boundingRect(), QRect(10, 5, 50, 15));
  EXPECT_TRUE(erase);
  RECT eraseBox{};
  g_answer = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (h == plain && m == WM_ERASEBKGND) GetClipBox(reinterpret_cast<HDC>(w), &eraseBox);
    return false;
  };
  ASSERT_TRUE(UpdateWindow(plain));
  g_answer = nullptr;
  EXPECT_EQ(MessagesOf(plain, {WM_ERASEBKGND, WM_PAINT}),
            (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
  EXPECT_EQ((std::vector<LONG>{eraseBox.left, eraseBox.top, eraseBox.right, eraseBox.bottom}),
            (std::vector<LONG>{10, 5, 60, 20}))
      << "the erase draws only inside the update region";
  EXPECT_FALSE(GetUpdateRect(plain, &box, FALSE)) << "WM_PAINT's default validates";

  g_seen.clear();
  RedrawWindow(plain, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(MessagesOf(plain, {WM_ERASEBKGND, WM_PAINT}),
            (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));

  HWND hidden = Make(WS_POPUP);
  g_seen.clear();
  InvalidateRect(hidden, nullptr, TRUE);
  UpdateWindow(hidden);
  EXPECT_TRUE(MessagesOf(hidden, {WM_PAINT}).empty()) << "a window that is not shown is not painted";

  SetWindowPos(plain, nullptr, 0, 0, 30, 40, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(kwin::BackingImage(plain)->size(), QSize(30, 40));
  EXPECT_EQ(kwin::TakeUpdateRegion(plain).boundingRect(), QRect(0, 0, 30, 40))
      << "a resize invalidates the window";
  EXPECT_TRUE(kwin::UpdateRegion(plain).isEmpty());
}

// A hidden window turned into a shown child of a window that has no widget yet, as a form
// becomes a pane: making the parent's widget makes the child's, once. A second, stale widget
// would cover the parent's painting between its children.
TEST_F(WindowTest, AChildAdoptedBeforeItsParentIsShownGetsOneWidget) {
  HWND parent = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 200, 100);
  HWND child = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 150, 80);
  SetWindowLongPtrA(child, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  SetParent(child, parent);
  SetWindowPos(child, nullptr, 20, 10, 50, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(parent, SW_SHOW);
  QWidget* pw = kwin::WindowWidget(parent);
  ASSERT_NE(pw, nullptr);
  std::vector<QWidget*> kids;
  for (QObject* o : pw->children())
    if (auto* w = qobject_cast<QWidget*>(o)) kids.push_back(w);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0], kwin::WindowWidget(child));
  EXPECT_EQ(kids[0]->geometry(), QRect(20, 10, 50, 30));

  // What Qt shows: the parent's pixels around the child, the child's inside it.
  auto fill = [](HWND h, COLORREF c) { FillWindow(h, RECT{0, 0, 200, 100}, c); };
  UpdateWindow(parent);
  fill(parent, RGB(255, 0, 0));
  fill(child, RGB(0, 0, 255));
  QImage shown = pw->grab().toImage();
  EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(100, 60) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(19, 9) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(20, 10) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(69, 39) & 0xFFFFFF, 0x0000FFu);
}

// Two areas drawn apart reach the screen in one paint of a region of two rectangles: each is
// shown where it lies, and nothing around them changes.
TEST_F(WindowTest, APaintOfSeveralRectanglesShowsEachWhereItLies) {
  HWND w = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 120, 80);
  ShowWindow(w, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(w);
  ASSERT_NE(widget, nullptr);
  auto fill = [w](RECT r, COLORREF c) { FillWindow(w, r, c); };
  fill(RECT{0, 0, 120, 80}, RGB(255, 0, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QImage* shown = ShownImage(widget);
  if (!shown) GTEST_SKIP() << "the platform's backing store is not an image";
  fill(RECT{10, 5, 30, 15}, RGB(0, 0, 255));
  fill(RECT{60, 40, 100, 70}, RGB(0, 255, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
  auto at = [&](int x, int y) { return shown->pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF; };
  EXPECT_EQ(at(10, 5), 0x0000FFu);
  EXPECT_EQ(at(29, 14), 0x0000FFu);
  EXPECT_EQ(at(30, 14), 0xFF0000u);
  EXPECT_EQ(at(60, 40), 0x00FF00u);
  EXPECT_EQ(at(99, 69), 0x00FF00u);
  EXPECT_EQ(at(59, 40), 0xFF0000u);
  EXPECT_EQ(at(99, 70), 0xFF0000u);
  EXPECT_EQ(at(45, 25), 0xFF0000u);
}

// A paint into an image of either format Qt's backing stores use (the X server's is the
// premultiplied one) gives the window's pixels, opaque, at the place asked for.
TEST_F(WindowTest, APaintIntoEitherBackingFormatGivesThePicturesPixels) {
  HWND w = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 60, 40);
  ShowWindow(w, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(w);
  ASSERT_NE(widget, nullptr);
  HDC dc = GetDC(w);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 60, 40}, part{10, 5, 30, 15};
  FillRect(dc, &all, red);
  FillRect(dc, &part, blue);
  DeleteObject(red);
  DeleteObject(blue);
  ReleaseDC(w, dc);
  QCoreApplication::processEvents();
  for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(f);
    QImage target(80, 50, f);
    target.fill(Qt::transparent);
    widget->render(&target, QPoint(7, 3));
    EXPECT_EQ(target.pixel(7, 3), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(17, 8), 0xFF0000FFu);
    EXPECT_EQ(target.pixel(36, 17), 0xFF0000FFu);
    EXPECT_EQ(target.pixel(37, 18), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(66, 42), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(67, 43) >> 24, f == QImage::Format_RGB32 ? 0xFFu : 0u) << "outside";
  }
}

// What a paint puts into the top window's image: a child's pixels at the child's place, and a
// paint of the parent alone leaves the child standing over it as it was.
TEST_F(WindowTest, APaintLandsAtItsWindowsPlaceAndLeavesTheChildrenOverIt) {
  HWND parent = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 200, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, parent, "KwinTestPlain", 20, 10, 50, 30);
  ShowWindow(parent, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(parent);
  ASSERT_NE(widget, nullptr);
  FillWindow(parent, RECT{0, 0, 200, 100}, RGB(255, 0, 0));
  FillWindow(child, RECT{0, 0, 50, 30}, RGB(0, 0, 255));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QImage* shown = ShownImage(widget);
  if (!shown) GTEST_SKIP() << "the platform's backing store is not an image";
  const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
  auto at = [&](int x, int y) { return shown->pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF; };
  EXPECT_EQ(at(19, 10), 0xFF0000u);
  EXPECT_EQ(at(20, 10), 0x0000FFu);
  EXPECT_EQ(at(69, 39), 0x0000FFu);
  EXPECT_EQ(at(70, 39), 0xFF0000u);
  FillWindow(child, RECT{5, 5, 15, 15}, RGB(0, 255, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(at(25, 15), 0x00FF00u);
  EXPECT_EQ(at(34, 24), 0x00FF00u);
  EXPECT_EQ(at(35, 24), 0x0000FFu);
  // The parent's whole area again, drawn under the child: the child's pixels stay.
  FillWindow(parent, RECT{0, 0, 200, 100}, RGB(255, 255, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(at(5, 5), 0xFFFF00u);
  EXPECT_EQ(at(199, 99), 0xFFFF00u);
  EXPECT_EQ(at(20, 10), 0x0000FFu);
  EXPECT_EQ(at(25, 15), 0x00FF00u);
  EXPECT_EQ(at(69, 39), 0x0000FFu);
}

// What a served message draws reaches the screen in the pass that served it, painted once,
// when nothing else waits in the queue; with a message posted meanwhile it still comes, and a
// loop run inside a handler shows what the handler drew before it.
TEST_F(WindowTest, WhatAServedMessageDrawsIsOnTheScreenOnceBeforeTheLoopWaits) {
  HWND w = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 120, 80);
  ShowWindow(w, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(w);
  ASSERT_NE(widget, nullptr);
  auto draw = [&](RECT r, COLORREF c) { FillWindow(w, r, c); };
  draw(RECT{0, 0, 120, 80}, RGB(255, 0, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QImage* shown = ShownImage(widget);
  if (!shown) GTEST_SKIP() << "the platform's backing store is not an image";
  const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
  auto at = [&](int x, int y) { return shown->pixel(origin.x() + x, origin.y() + y) & 0xFFFFFF; };
  constexpr UINT kDraw = WM_USER + 20, kDrawAndPost = WM_USER + 21, kLater = WM_USER + 22,
                 kDrawAndWait = WM_USER + 23;
  int paints = 0;
  bool shownInside = false;
  g_answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (h != w) return false;
    if (m == WM_PAINT) {
      ++paints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      FillSolid(dc, ps.rcPaint, RGB(0, 255, 0));
      EndPaint(h, &ps);
      return true;
    }
    if (m == kDraw || m == kDrawAndPost) {
      const int y = m == kDraw ? 0 : 30;
      draw(RECT{0, y, 20, y + 20}, RGB(0, 0, 255));
      RECT part{40, y, 60, y + 20};
      InvalidateRect(h, &part, FALSE);
      if (m == kDrawAndPost) PostMessageA(h, kLater, 0, 0);
      return true;
    }
    if (m == kLater) {
      draw(RECT{80, 30, 100, 50}, RGB(255, 255, 0));
      return true;
    }
    if (m == kDrawAndWait) {
      draw(RECT{0, 60, 20, 80}, RGB(0, 0, 255));
      shownInside = SpinUntil([&] { return at(5, 65) == 0x0000FFu; });
      return true;
    }
    return false;
  };

  PostMessageA(w, kDraw, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(at(5, 5), 0x0000FFu);
  EXPECT_EQ(at(45, 5), 0x00FF00u);
  EXPECT_EQ(paints, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints, 1) << "painted once";

  paints = 0;
  PostMessageA(w, kDrawAndPost, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return at(45, 35) == 0x00FF00u && at(85, 35) == 0xFFFF00u; }));
  EXPECT_EQ(at(5, 35), 0x0000FFu);
  EXPECT_EQ(paints, 1);

  PostMessageA(w, kDrawAndWait, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return !MessagesOf(w, {kDrawAndWait}).empty(); }));
  EXPECT_TRUE(shownInside) << "a loop inside the handler shows what it drew";
  EXPECT_EQ(at(5, 65), 0x0000FFu);
}

// What is drawn again as it was costs no paint, and what a drawing changed reaches the screen
// wherever it lies: in a top-level window, in a child inside a framed parent, drawn through a
// window DC, a block copy, or a WM_PAINT of UpdateWindow.
TEST_F(WindowTest, ADrawingIsShownWhereItChangedThePicture) {
  HWND top = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 160, 100);
  HWND framed = Make(WS_CHILD | WS_VISIBLE | WS_BORDER, top, "KwinTestPlain", 30, 20, 100, 60);
  HWND child = Make(WS_CHILD | WS_VISIBLE, framed, "KwinTestPlain", 10, 5, 60, 40);
  ShowWindow(top, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(top);
  ASSERT_NE(widget, nullptr);
  int paints = 0;
  struct PaintCount : QObject {
    int* n;
    explicit PaintCount(int* count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  for (HWND h : {top, framed, child}) kwin::WindowWidget(h)->installEventFilter(&counter);
  // The whole client area in c, with one pixel in dot at (x, y) when dot is not c.
  auto draw = [&](HWND h, COLORREF c, int x = 0, int y = 0, COLORREF dot = CLR_INVALID) {
    RECT r;
    GetClientRect(h, &r);
    HDC dc = GetDC(h);
    FillSolid(dc, r, c);
    if (dot != CLR_INVALID) SetPixel(dc, x, y, dot);
    ReleaseDC(h, dc);
  };
  draw(top, RGB(255, 0, 0));
  draw(framed, RGB(0, 255, 0));
  draw(child, RGB(0, 0, 255));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QImage* shown = ShownImage(widget);
  if (!shown) GTEST_SKIP() << "the platform's backing store is not an image";
  // A client point of h on the screen.
  auto at = [&](HWND h, int x, int y) {
    POINT p{x, y};
    MapWindowPoints(h, top, &p, 1);
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    return shown->pixel(origin.x() + p.x, origin.y() + p.y) & 0xFFFFFF;
  };
  ASSERT_EQ(at(child, 0, 0), 0x0000FFu);
  ASSERT_EQ(at(framed, 0, 0), 0x00FF00u);

  struct Case {
    const char* what;
    HWND h;
    int x, y;
  };
  for (const Case& c : {Case{"top-level window", top, 150, 95}, Case{"framed child", framed, 97, 2},
                        Case{"child of the framed child", child, 3, 38}}) {
    SCOPED_TRACE(c.what);
    const COLORREF base =
        c.h == top ? RGB(255, 0, 0) : c.h == framed ? RGB(0, 255, 0) : RGB(0, 0, 255);
    const uint32_t baseRgb = (GetRValue(base) << 16) | (GetGValue(base) << 8) | GetBValue(base);
    paints = 0;
    draw(c.h, base);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0) << "drawn again as it was";
    draw(c.h, base, c.x, c.y, RGB(255, 255, 255));
    QCoreApplication::processEvents();
    EXPECT_EQ(at(c.h, c.x, c.y), 0xFFFFFFu);
    EXPECT_EQ(at(c.h, c.x - 1, c.y), baseRgb);
    EXPECT_GT(paints, 0);
    draw(c.h, base);
    QCoreApplication::processEvents();
    EXPECT_EQ(at(c.h, c.x, c.y), baseRgb) << "the pixel put back";
  }

  // A block copy of a picture over the same one, then of one moved by a pixel.
  HDC screenDc = GetDC(child);
  HDC mem = CreateCompatibleDC(screenDc);
  HBITMAP bitmap = CreateCompatibleBitmap(screenDc, 60, 40);
  HGDIOBJ old = SelectObject(mem, bitmap);
  FillSolid(mem, RECT{0, 0, 60, 40}, RGB(0, 0, 255));
  FillSolid(mem, RECT{20, 10, 30, 20}, RGB(255, 255, 0));
  BitBlt(screenDc, 0, 0, 60, 40, mem, 0, 0, SRCCOPY);
  ReleaseDC(child, screenDc);
  QCoreApplication::processEvents();
  ASSERT_EQ(at(child, 20, 10), 0xFFFF00u);
  paints = 0;
  screenDc = GetDC(child);
  BitBlt(screenDc, 0, 0, 60, 40, mem, 0, 0, SRCCOPY);
  ReleaseDC(child, screenDc);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints, 0) << "the same block again";
  screenDc = GetDC(child);
  BitBlt(screenDc, 1, 0, 59, 40, mem, 0, 0, SRCCOPY);
  ReleaseDC(child, screenDc);
  QCoreApplication::processEvents();
  EXPECT_EQ(at(child, 20, 10), 0x0000FFu);
  EXPECT_EQ(at(child, 30, 19), 0xFFFF00u);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);

  // A served message that invalidates the window and paints it at once with UpdateWindow, as
  // a scrolling ticker does: the same pixels, then a changed one; and a part left invalid.
  constexpr UINT kTick = WM_USER + 30;
  COLORREF paintDot = RGB(0, 0, 255);
  bool validate = true;
  g_answer = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (h != child) return false;
    if (m == kTick) {
      InvalidateRect(h, nullptr, FALSE);
      if (validate) UpdateWindow(h);
      return true;
    }
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    FillSolid(dc, RECT{0, 0, 60, 40}, RGB(0, 0, 255));
    SetPixel(dc, 59, 39, paintDot);
    EndPaint(h, &ps);
    return true;
  };
  PostMessageA(child, kTick, 0, 0);
  QCoreApplication::processEvents();
  paints = 0;
  PostMessageA(child, kTick, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints, 0) << "painted as it was";
  paintDot = RGB(255, 0, 255);
  PostMessageA(child, kTick, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(at(child, 59, 39), 0xFF00FFu);
  EXPECT_EQ(at(child, 58, 39), 0x0000FFu);
  validate = false;
  paintDot = RGB(255, 255, 255);
  PostMessageA(child, kTick, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return at(child, 59, 39) == 0xFFFFFFu; })) << "painted by the loop";
}

// Turns ending within the show period of the last one shown are held and shown together, at
// the period's end or at once after the user's input. A paint a turn leaves to do is done at
// its end, as on an empty queue, and shown with the rest.
TEST_F(WindowTest, TurnsWithinTheShowPeriodAreShownTogether) {
  HWND top = Make(WS_POPUP, nullptr, "KwinTestPlain", 0, 0, 160, 100);
  ShowWindow(top, SW_SHOW);
  QWidget* widget = kwin::WindowWidget(top);
  ASSERT_NE(widget, nullptr);
  FillWindow(top, RECT{0, 0, 160, 100}, RGB(255, 0, 0));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QImage* shown = ShownImage(widget);
  if (!shown) GTEST_SKIP() << "the platform's backing store is not an image";
  // Row n is the client area's band of ten pixels from y = 10n.
  auto at = [&](int row) {
    const QPoint o = widget->mapTo(widget->window(), QPoint(0, 0));
    return shown->pixel(o.x() + 5, o.y() + row * 10 + 5) & 0xFFFFFF;
  };
  struct Period {
    ~Period() { kwin::SetShowPeriod(0); }
  } period;
  constexpr UINT kDraw = WM_USER + 31;        // fills row wParam in colour lParam
  constexpr UINT kInvalidate = WM_USER + 32;  // leaves row wParam to paint
  g_answer = [&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT*) {
    if (h != top) return false;
    const RECT row{0, static_cast<int>(w) * 10, 160, static_cast<int>(w) * 10 + 10};
    if (m == kDraw) FillWindow(top, row, static_cast<COLORREF>(l));
    if (m == kInvalidate) InvalidateRect(top, &row, FALSE);
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      FillSolid(dc, ps.rcPaint, RGB(255, 0, 255));
      EndPaint(h, &ps);
    }
    return m == kDraw || m == kInvalidate || m == WM_PAINT;
  };
  auto turn = [&](UINT m, int row, COLORREF c = 0) {
    PostMessageA(top, m, static_cast<WPARAM>(row), static_cast<LPARAM>(c));
    QCoreApplication::processEvents();
  };
  auto key = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
  };

  kwin::SetShowPeriod(60 * 60 * 1000);  // longer than the test
  key();
  turn(kDraw, 0, RGB(0, 0, 255));
  EXPECT_EQ(at(0), 0x0000FFu) << "the turn after a key";
  turn(kDraw, 1, RGB(0, 255, 0));
  turn(kDraw, 2, RGB(255, 255, 0));
  EXPECT_EQ(at(1), 0xFF0000u) << "held";
  EXPECT_EQ(at(2), 0xFF0000u) << "held";
  key();
  turn(kDraw, 3, RGB(0, 255, 255));
  EXPECT_EQ(at(1), 0x00FF00u);
  EXPECT_EQ(at(2), 0xFFFF00u);
  EXPECT_EQ(at(3), 0x00FFFFu);
  turn(kDraw, 4, RGB(255, 255, 255));
  EXPECT_EQ(at(4), 0xFF0000u) << "held";
  const size_t paints = MessagesOf(top, {WM_PAINT}).size();
  turn(kInvalidate, 5);
  EXPECT_EQ(MessagesOf(top, {WM_PAINT}).size(), paints + 1) << "painted at the turn's end";
  EXPECT_EQ(at(5), 0xFF0000u) << "held";
  turn(kDraw, 6, RGB(0, 0, 255));
  EXPECT_EQ(at(6), 0xFF0000u) << "held";
  kwin::SetShowPeriod(0);
  EXPECT_EQ(at(4), 0xFFFFFFu) << "shown when the pace ends";
  EXPECT_EQ(at(5), 0xFF00FFu);
  EXPECT_EQ(at(6), 0x0000FFu);

  kwin::SetShowPeriod(20);
  key();
  turn(kDraw, 7, RGB(0, 255, 0));
  turn(kDraw, 8, RGB(255, 255, 0));
  EXPECT_TRUE(SpinUntil([&] { return at(8) == 0xFFFF00u; })) << "shown at the period's end";
  EXPECT_EQ(at(7), 0x00FF00u);
}

// A thread with a window of its own serves its queue with GetMessageA.
TEST_F(WindowTest, WorkerThreadPumpServesPostsSendsAndQuit) {
  std::atomic<HWND> w{nullptr};
  std::atomic<bool> quitSeen{false};
  std::vector<WPARAM> posted;
  std::atomic<int> exitCode{-1};
  std::thread worker([&] {
    auto proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_USER + 8) return static_cast<LRESULT>(wp) + 100;
      if (m == WM_USER + 9 && wp == 99) PostQuitMessage(5);
      return DefWindowProcA(h, m, wp, lp);
    };
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "KwinTestWorker";
    RegisterClassA(&wc);
    HWND mine = CreateWindowExA(0, "KwinTestWorker", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // Published only now: the empty peek above must not race the sends below.
    w = mine;
    BOOL r;
    while ((r = GetMessageA(&m, nullptr, 0, 0)) > 0) {
      if (m.message == WM_USER + 9) posted.push_back(m.wParam);
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    exitCode = static_cast<int>(m.wParam);
    DestroyWindow(mine);
    quitSeen = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return w.load() != nullptr; }));
  EXPECT_EQ(SendMessageA(w, WM_USER + 8, 11, 0), 111) << "served inside the worker's GetMessageA";
  for (WPARAM i : {1, 2, 3, 99}) PostMessageA(w, WM_USER + 9, i, 0);
  worker.join();
  EXPECT_TRUE(quitSeen);
  EXPECT_EQ(exitCode, 5);
  EXPECT_EQ(posted, (std::vector<WPARAM>{1, 2, 3, 99}));
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace

namespace {

TEST_F(WindowTest, TheActiveWindowIsTheTopLevelWindowLastActivated) {
  HWND first = Make(WS_OVERLAPPEDWINDOW);
  HWND second = Make(WS_OVERLAPPEDWINDOW);
  HWND child = Make(WS_CHILD | WS_VISIBLE, first);
  ShowWindow(first, SW_SHOW);
  ShowWindow(second, SW_SHOW);
  SetActiveWindow(first);
  ASSERT_TRUE(SpinUntil([&] { return GetActiveWindow() == first; }));
  EXPECT_EQ(SetActiveWindow(second), first);
  ASSERT_TRUE(SpinUntil([&] { return GetActiveWindow() == second; }));
  EXPECT_EQ(SetActiveWindow(child), nullptr);  // a child window is never the active one
  EXPECT_EQ(GetActiveWindow(), second);
  DestroyWindow(second);
  EXPECT_NE(GetActiveWindow(), second);
}

}  // namespace
