// Window classes, the window table and the window calls.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/text.h"
#include "platform/win32/thread.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

// The drawing half may be missing from a partial build; WM_ERASEBKGND then carries no DC.
KWIN_API HDC GetDC(HWND hwnd) __attribute__((weak));
KWIN_API int ReleaseDC(HWND hwnd, HDC hdc) __attribute__((weak));
KWIN_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) __attribute__((weak));
namespace kwin::gdi {
// A window DC that draws only inside the region (client coordinates), as the DC of
// WM_ERASEBKGND must: erasing outside the update region wipes what no WM_PAINT redraws.
HDC GetClippedDC(HWND hwnd, const QRegion& clip) __attribute__((weak));
}  // namespace kwin::gdi

namespace kwin {
namespace {

// ---- Classes ----

struct ClassTable {
  std::mutex lock;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;
  return *table;
}

bool IsAtomName(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Under the class table's lock.
std::vector<std::shared_ptr<WindowClass>>::iterator FindClassLocked(ClassTable& t, LPCSTR name) {
  return std::find_if(t.classes.begin(), t.classes.end(), [&](const auto& c) {
    if (IsAtomName(name)) return c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return _stricmp(c->name.c_str(), name) == 0;
  });
}

ATOM Register(const WindowClass& wc) {
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> guard(t.lock);
  if (FindClassLocked(t, wc.name.c_str()) != t.classes.end()) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (t.nextAtom == 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>(wc);
  c->atom = t.nextAtom++;
  t.classes.push_back(c);
  return c->atom;
}

// ---- The window table: a handle is a 20-bit slot index plus one and an 11-bit generation ----

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7FF;

struct WindowSlot {
  uint32_t generation = 1;
  WindowPtr record;
};

struct WindowTable {
  std::mutex lock;
  std::vector<WindowSlot> entries;
  std::vector<uint32_t> free;
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;
  return *table;
}

HWND RegisterWindow(const WindowPtr& rec) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    if (t.entries.size() >= kIndexMask) return nullptr;
    index = static_cast<uint32_t>(t.entries.size());
    t.entries.emplace_back();
  }
  WindowSlot& s = t.entries[index];
  s.record = rec;
  uintptr_t value = (static_cast<uintptr_t>(s.generation) << kIndexBits) | (index + 1);
  return reinterpret_cast<HWND>(value);
}

void RetireWindow(HWND hwnd) {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
  uint32_t index = static_cast<uint32_t>(value & kIndexMask) - 1;
  WindowSlot& s = t.entries[index];
  s.record.reset();
  s.generation = (s.generation % kGenerationMask) + 1;
  t.free.push_back(index);
}

// ---- Per-thread focus and capture ----

thread_local HWND t_focus = nullptr;
thread_local HWND t_capture = nullptr;
std::atomic<int> g_cursorX{0}, g_cursorY{0};
// Moves on whenever a window's picture is made again, moved or dropped, on any thread.
std::atomic<uint64_t> g_picturesGeneration{1};
void PicturesChanged() { g_picturesGeneration.fetch_add(1, std::memory_order_relaxed); }
std::atomic<kwin::testing::SystemMoveHook> g_systemMoveHook{nullptr};

bool OnOwnThread(const WindowRecord& rec) { return rec.thread == GetCurrentThreadId(); }

bool Visible(const WindowRecord& rec) { return (rec.style & WS_VISIBLE) != 0; }

// A window can have a widget when it is shown on the GUI thread of a widget application and
// all its parents can have one; message-only windows never do.
bool CanHaveWidget(const WindowRecord& rec) {
  if (rec.messageOnly || !OnOwnThread(rec) || !IsGuiThread()) return false;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  if (rec.style & WS_CHILD) {
    WindowPtr parent = FindWindowRecord(rec.parent);
    return parent && CanHaveWidget(*parent);
  }
  return true;
}

Qt::WindowFlags TopLevelFlags(const WindowRecord& rec) {
  Qt::WindowFlags flags = (rec.exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  if ((rec.style & WS_POPUP) && (rec.style & WS_CAPTION) != WS_CAPTION) {
    flags |= Qt::FramelessWindowHint;
  }
  if (rec.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (rec.exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
  if (!(flags & Qt::FramelessWindowHint)) {
    // The desktop's title bar gets the buttons the styles ask for, and no others.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (rec.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((rec.style & WS_SYSMENU) && (rec.style & WS_MINIMIZEBOX)) flags |= Qt::WindowMinimizeButtonHint;
    if ((rec.style & WS_SYSMENU) && (rec.style & WS_MAXIMIZEBOX)) flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

bool DesktopFramed(const WindowRecord& rec);

// A top-level window the desktop frames can be sized by the user only with WS_THICKFRAME;
// without it the widget keeps the size the program gives it (maximised, it takes the screen's).
void ApplySizing(const WindowRecord& rec, QWidget* w) {
  if (!w || !w->isWindow()) return;
  if (DesktopFramed(rec) && !(rec.style & WS_THICKFRAME) && !w->isMaximized()) {
    w->setFixedSize(std::max(rec.width, 0), std::max(rec.height, 0));
  } else if (w->minimumSize() != QSize(0, 0) || w->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

KWindowWidget* EnsureWidget(const WindowPtr& rec) {
  if (rec->widget) return rec->widget;
  if (!CanHaveWidget(*rec)) return nullptr;
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags;
  if (rec->style & WS_CHILD) {
    parentWidget = EnsureWidget(FindWindowRecord(rec->parent));
    if (!parentWidget) return nullptr;
  } else {
    if (WindowPtr owner = FindWindowRecord(rec->owner)) parentWidget = EnsureWidget(owner);
    flags = TopLevelFlags(*rec);
    SetLastError(0);
  }
  // Making the parent's widget makes the widgets of its shown children, this one among them.
  if (rec->widget) return rec->widget;
  auto* w = new KWindowWidget(rec->hwnd, parentWidget, flags);
  rec->widget = w;
  if (rec->exStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
  if (!(rec->style & WS_CHILD) && !rec->text.empty()) {
    w->setWindowTitle(QString::fromStdString(GbkToUtf8(rec->text)));
  }
  ApplySizing(*rec, w);
  w->setGeometry(WidgetGeometry(*rec));
  // Children shown before this window had a widget appear with it.
  for (HWND child : std::vector<HWND>(rec->children)) {
    WindowPtr c = FindWindowRecord(child);
    if (c && Visible(*c)) EnsureWidget(c);
  }
  SetLastError(0);
  w->setVisible(Visible(*rec));
  return w;
}

QRect ClientRect(const WindowRecord& rec) {
  return QRect(0, 0, ClientWidth(rec), ClientHeight(rec));
}

// A top-level window whose frame the desktop draws has no margin of ours.
bool DesktopFramed(const WindowRecord& rec) {
  if (rec.style & WS_CHILD) return false;
  return !((rec.style & WS_POPUP) && (rec.style & WS_CAPTION) != WS_CAPTION);
}

struct Margin {
  int left = 0, top = 0, right = 0, bottom = 0;
};

Margin DefaultMargin(const WindowRecord& rec) {
  Margin m;
  if (DesktopFramed(rec)) return m;
  int b = 0;
  if (rec.style & WS_BORDER) b += 1;
  if (rec.exStyle & WS_EX_STATICEDGE) b += 1;
  if (rec.exStyle & WS_EX_CLIENTEDGE) b += 2;
  m.left = m.right = m.bottom = b;
  m.top = b + ((rec.style & WS_CAPTION) == WS_CAPTION ? KWIN_CAPTION_HEIGHT : 0);
  return m;
}

// The default frame: the border, the caption band, then the edges, from the outside in.
void PaintDefaultFrame(WindowRecord& rec) {
  if (!HasMargin(rec)) return;
  QImage* image = EnsureWindowImage(rec);
  if (!image || image->isNull()) return;
  QPainter p(image);
  QRect r(0, 0, rec.width, rec.height);
  auto edge = [&](const QColor& topLeft, const QColor& bottomRight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    r.adjust(1, 1, -1, -1);
  };
  bool caption = (rec.style & WS_CAPTION) == WS_CAPTION;
  if (rec.style & WS_BORDER) edge(caption ? QColor(128, 128, 128) : Qt::black,
                                  caption ? QColor(64, 64, 64) : Qt::black);
  if (caption) {
    QRect band(r.left(), r.top(), r.width(), KWIN_CAPTION_HEIGHT);
    p.fillRect(band, QColor(10, 36, 106));
    p.setPen(Qt::white);
    p.drawText(band.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(GbkToUtf8(rec.text)));
    r.setTop(r.top() + KWIN_CAPTION_HEIGHT);
  }
  if (rec.exStyle & WS_EX_STATICEDGE) edge(QColor(128, 128, 128), Qt::white);
  if (rec.exStyle & WS_EX_CLIENTEDGE) {
    edge(QColor(128, 128, 128), Qt::white);
    edge(QColor(64, 64, 64), QColor(212, 208, 200));
  }
}

int DefaultHitTest(const WindowRecord& rec, POINT screen);

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void Invalidate(WindowRecord& rec, const QRect& area, bool erase) {
  QRect r = area.intersected(ClientRect(rec));
  if (r.isEmpty()) return;
  rec.update += r;
  if (erase) rec.erasePending = rec.eraseNeeded = true;
  if (rec.widget) ShowInvalidatedPart(rec, r.translated(rec.ncLeft, rec.ncTop));
}

void Validate(WindowRecord& rec, const QRect* area) {
  if (area) {
    rec.update -= *area;
  } else {
    rec.update = QRegion();
  }
  if (rec.update.isEmpty()) rec.erasePending = rec.eraseNeeded = false;
}

void SendErase(const WindowPtr& rec) {
  rec->erasePending = false;
  HDC dc = gdi::GetClippedDC ? gdi::GetClippedDC(rec->hwnd, rec->update) : nullptr;
  LRESULT erased = CallWindowRecord(rec, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  if (dc && ::ReleaseDC) ::ReleaseDC(rec->hwnd, dc);
  rec->eraseNeeded = erased == 0;
}

// The window's top-left corner on the screen.
POINT ScreenOrigin(const WindowRecord& rec) {
  POINT p{rec.x, rec.y};
  if (rec.style & WS_CHILD) {
    if (WindowPtr parent = FindWindowRecord(rec.parent)) {
      POINT o = ScreenOrigin(*parent);
      p.x += o.x + parent->ncLeft;
      p.y += o.y + parent->ncTop;
    }
  }
  return p;
}

// The client area's top-left corner on the screen.
POINT ClientScreenOrigin(const WindowRecord& rec) {
  POINT p = ScreenOrigin(rec);
  p.x += rec.ncLeft;
  p.y += rec.ncTop;
  return p;
}

int DefaultHitTest(const WindowRecord& rec, POINT screen) {
  POINT o = ScreenOrigin(rec);
  int x = screen.x - o.x, y = screen.y - o.y;
  if (x < 0 || y < 0 || x >= rec.width || y >= rec.height) return HTNOWHERE;
  if (ClientRect(rec).contains(x - rec.ncLeft, y - rec.ncTop)) return HTCLIENT;
  int border = (rec.style & WS_BORDER) ? 1 : 0;
  if ((rec.style & WS_CAPTION) == WS_CAPTION && y >= border && y < border + KWIN_CAPTION_HEIGHT) {
    return HTCAPTION;
  }
  return HTBORDER;
}

// Asks the procedure for the margin (WM_NCCALCSIZE); a change re-lays the images and asks for
// WM_NCPAINT.
void RecalcFrame(const WindowPtr& rec) {
  RECT w{rec->x, rec->y, rec->x + rec->width, rec->y + rec->height};
  NCCALCSIZE_PARAMS params{};
  WINDOWPOS pos{rec->hwnd, nullptr, rec->x, rec->y, rec->width, rec->height, 0};
  params.rgrc[0] = w;
  params.rgrc[1] = w;
  params.rgrc[2] = RECT{w.left + rec->ncLeft, w.top + rec->ncTop, w.right - rec->ncRight,
                        w.bottom - rec->ncBottom};
  params.lppos = &pos;
  CallWindowRecord(rec, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  if (!rec->alive) return;
  const RECT& c = params.rgrc[0];
  int left = std::clamp<int>(c.left - w.left, 0, rec->width);
  int top = std::clamp<int>(c.top - w.top, 0, rec->height);
  int right = std::clamp<int>(w.right - c.right, 0, rec->width);
  int bottom = std::clamp<int>(w.bottom - c.bottom, 0, rec->height);
  if (left != rec->ncLeft || top != rec->ncTop || right != rec->ncRight ||
      bottom != rec->ncBottom) {
    rec->ncLeft = left;
    rec->ncTop = top;
    rec->ncRight = right;
    rec->ncBottom = bottom;
    rec->frame = QImage();
    rec->backing = QImage();
    PicturesChanged();
    rec->update = QRegion();
    Invalidate(*rec, ClientRect(*rec), true);
    if (rec->widget) rec->widget->update();
  }
  rec->ncPending = HasMargin(*rec);
}

bool IsAncestor(HWND ancestor, HWND hwnd) {
  while (hwnd) {
    if (hwnd == ancestor) return true;
    WindowPtr rec = FindWindowRecord(hwnd);
    if (!rec || !(rec->style & WS_CHILD)) return false;
    hwnd = rec->parent;
  }
  return false;
}

std::vector<HWND>* Siblings(const WindowRecord& rec) {
  if (!(rec.style & WS_CHILD)) return nullptr;
  WindowPtr parent = FindWindowRecord(rec.parent);
  return parent ? &parent->children : nullptr;
}

void Unlink(WindowRecord& rec) {
  if (std::vector<HWND>* s = Siblings(rec)) s->erase(std::remove(s->begin(), s->end(), rec.hwnd), s->end());
}

void SendSizeAndMove(const WindowPtr& rec, bool sized, bool moved) {
  if (sized && rec->alive) {
    WPARAM kind = SIZE_RESTORED;
    if (rec->widget && rec->widget->isWindow()) {
      if (rec->widget->isMinimized()) kind = SIZE_MINIMIZED;
      if (rec->widget->isMaximized()) kind = SIZE_MAXIMIZED;
    }
    CallWindowRecord(rec, WM_SIZE, kind, MAKELPARAM(ClientWidth(*rec), ClientHeight(*rec)));
  }
  if (moved && rec->alive) {
    CallWindowRecord(rec, WM_MOVE, 0, MAKELPARAM(rec->x + rec->ncLeft, rec->y + rec->ncTop));
  }
}

void Resized(const WindowPtr& rec) {
  RecalcFrame(rec);
  if (!rec->alive) return;
  EnsureBacking(*rec);
  rec->update &= ClientRect(*rec);
}

void ForgetWindow(const WindowPtr& rec) {
  HWND hwnd = rec->hwnd;
  KillWindowTimers(hwnd);
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_capture == hwnd) {
    t_capture = nullptr;
    if (rec->widget) rec->widget->releaseMouse();
  }
  Unlink(*rec);
  if (KWindowWidget* w = rec->widget) {
    rec->widget = nullptr;
    w->Detach();
    w->hide();
    w->deleteLater();  // we may be inside one of its own event handlers
  }
  rec->backing = QImage();
  rec->frame = QImage();
  PicturesChanged();
  ForgetWrapped(*rec);
  rec->update = QRegion();
  rec->alive = false;
  {
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> guard(t.lock);
    --rec->cls->windows;
  }
  RetireWindow(hwnd);
}

void DestroyTree(const WindowPtr& rec, bool sendDestroy);

void DestroyOwned(HWND owner) {
  for (const WindowPtr& w : AllWindowRecords()) {
    if (w->owner == owner && !(w->style & WS_CHILD) && !w->destroying && OnOwnThread(*w)) {
      DestroyTree(w, true);
    }
  }
}

void DestroyTree(const WindowPtr& rec, bool sendDestroy) {
  rec->destroying = true;
  if (rec->widget) rec->widget->hide();
  DestroyOwned(rec->hwnd);
  if (sendDestroy) CallWindowRecord(rec, WM_DESTROY, 0, 0);
  // Children first: every one leaves the list when its own destruction ends.
  while (!rec->children.empty()) {
    HWND child = rec->children.back();
    WindowPtr c = FindWindowRecord(child);
    if (!c || c->destroying) {
      rec->children.pop_back();
      continue;
    }
    DestroyTree(c, sendDestroy);
  }
  CallWindowRecord(rec, WM_NCDESTROY, 0, 0);
  ForgetWindow(rec);
}

WindowPtr OwnWindow(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (rec && !OnOwnThread(*rec)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return rec;
}

bool ApplyShow(const WindowPtr& rec, int command) {
  bool was = Visible(*rec);
  bool show = command != SW_HIDE;
  if (show != was) {
    if (show) {
      rec->style |= WS_VISIBLE;
    } else {
      rec->style &= ~WS_VISIBLE;
    }
    CallWindowRecord(rec, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!rec->alive) return was;
  }
  KWindowWidget* w = show ? EnsureWidget(rec) : rec->widget;
  if (w) {
    bool noActivate = command == SW_SHOWNA || command == SW_SHOWNOACTIVATE ||
                      command == SW_SHOWMINNOACTIVE || (rec->exStyle & WS_EX_NOACTIVATE);
    w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    if (!show) {
      w->hide();
    } else if (w->isWindow() && (command == SW_SHOWMAXIMIZED)) {
      w->setMinimumSize(0, 0);
      w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      w->showMaximized();
    } else if (w->isWindow() && (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                                 command == SW_SHOWMINNOACTIVE)) {
      w->showMinimized();
    } else if (w->isWindow() && (command == SW_RESTORE || command == SW_SHOWNORMAL) &&
               (w->isMinimized() || w->isMaximized())) {
      w->showNormal();
    } else {
      w->show();
    }
    // As on Windows, a top-level window shown without a no-activate command becomes the active
    // one: keys go to it even where no window manager hands it the input focus.
    if (show && !was && !noActivate && w->isWindow() && command != SW_MINIMIZE &&
        command != SW_SHOWMINIMIZED)
      w->activateWindow();
  }
  if (show && !was) {
    Invalidate(*rec, ClientRect(*rec), true);
    rec->ncPending = HasMargin(*rec);
  }
  return was;
}

}  // namespace

// ---- Shared with the message and timer sources ----

WindowPtr FindWindowRecord(HWND hwnd) {
  uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
  uint32_t index = static_cast<uint32_t>(value & kIndexMask);
  uintptr_t generation = value >> kIndexBits;
  if (index != 0 && generation <= kGenerationMask) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (index - 1 < t.entries.size()) {
      const WindowSlot& s = t.entries[index - 1];
      if (s.generation == generation && s.record) return s.record;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

std::vector<WindowPtr> AllWindowRecords() {
  WindowTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<WindowPtr> all;
  for (const WindowSlot& s : t.entries) {
    if (s.record) all.push_back(s.record);
  }
  return all;
}

LRESULT CallWindowRecord(const WindowPtr& rec, UINT message, WPARAM wParam, LPARAM lParam) {
  RunCallWndHooks(rec->hwnd, message, wParam, lParam);
  WNDPROC proc = rec->proc;
  if (!proc) return DefWindowProcA(rec->hwnd, message, wParam, lParam);
  return proc(rec->hwnd, message, wParam, lParam);
}

QImage* EnsureBacking(WindowRecord& rec) {
  if (HasMargin(rec)) {
    QSize whole(rec.width, rec.height);
    if (rec.frame.size() != whole) {
      QImage next(whole, QImage::Format_RGB32);
      next.fill(Qt::white);
      if (!rec.frame.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, rec.frame);
      }
      rec.frame = std::move(next);
      PicturesChanged();
    }
    int cw = ClientWidth(rec), ch = ClientHeight(rec);
    if (cw == 0 || ch == 0) {
      if (!rec.backing.isNull()) PicturesChanged();
      rec.backing = QImage();
      return &rec.backing;
    }
    // The view must keep pointing into the frame: rebuilt when the frame moved or was shared.
    const uchar* want = rec.frame.constBits() + rec.ncTop * rec.frame.bytesPerLine() + rec.ncLeft * 4;
    if (rec.backing.constBits() != want || rec.backing.width() != cw ||
        rec.backing.height() != ch || !rec.frame.isDetached()) {
      uchar* bits = rec.frame.bits() + rec.ncTop * rec.frame.bytesPerLine() + rec.ncLeft * 4;
      rec.backing = QImage(bits, cw, ch, rec.frame.bytesPerLine(), QImage::Format_RGB32);
      PicturesChanged();
    }
    return &rec.backing;
  }
  if (!rec.frame.isNull()) {
    rec.frame = QImage();
    rec.backing = QImage();
    PicturesChanged();
  }
  QSize size(ClientWidth(rec), ClientHeight(rec));
  if (rec.backing.size() != size) {
    PicturesChanged();
    if (size.isEmpty()) {
      rec.backing = QImage();
    } else {
      QImage next(size, QImage::Format_RGB32);
      next.fill(Qt::white);
      if (!rec.backing.isNull()) {
        int w = std::min(next.width(), rec.backing.width());
        int h = std::min(next.height(), rec.backing.height());
        for (int y = 0; y < h; ++y) {
          std::memcpy(next.scanLine(y), rec.backing.constScanLine(y), static_cast<size_t>(w) * 4);
        }
      }
      rec.backing = std::move(next);
    }
  }
  return &rec.backing;
}

QImage* EnsureWindowImage(WindowRecord& rec) {
  QImage* client = EnsureBacking(rec);
  return HasMargin(rec) ? &rec.frame : client;
}

POINT ClientOrigin(const WindowRecord& rec) {
  return POINT{rec.x + rec.ncLeft, rec.y + rec.ncTop};
}

QRect WidgetGeometry(const WindowRecord& rec) {
  QRect g(rec.x, rec.y, rec.width, rec.height);
  if (rec.style & WS_CHILD) {
    if (WindowPtr parent = FindWindowRecord(rec.parent)) g.translate(parent->ncLeft, parent->ncTop);
  }
  return g;
}

namespace {

// Shows held through a turn of the loop (GUI thread only). A pushed quote paints a row or two:
// an update request of Qt's own for each costs the loop another pass, a wake-up of three
// system calls, and a paint and flush.
struct HeldShow {
  QPointer<QWidget> widget;
  QRegion part;
  // Of the window hwnd. Invalidated meanwhile: what UpdateWindow painted within the turn is
  // shown only where it changed, the rest needs Qt's paint event. Drawn: shown where it
  // changed the picture, found when it is shown (a row drawn again and again within a frame
  // is compared once).
  HWND hwnd = nullptr;
  QRegion invalidated;
  QRegion drawn;
};
using ShowClock = std::chrono::steady_clock;
struct ShowTurns {
  int depth = 0;         // turns running, nested ones included
  bool holding = false;  // shows are held (the outermost turn, until a loop runs inside it)
  bool watching = false;
  std::vector<HeldShow> held;
  // The pace of what turns show (SetShowPeriod).
  ShowClock::duration period{};
  ShowClock::time_point lastShown;
  unsigned long long inputSeen = 0;  // UserInputCount when the last was shown
  QTimer* frame = nullptr;           // shows what is held at the period's end
};
ShowTurns g_turns;
int g_delivering = 0;  // paints being delivered: Qt refuses a repaint inside its own paint

QRegion ChangedPart(WindowRecord& rec, const QRegion& drawn);
HeldShow* HeldFor(QWidget* widget);

// The window record a held show's parts of hwnd belong to, while the widget still shows it.
WindowPtr HeldWindow(const HeldShow& h) {
  WindowPtr rec = FindWindowRecord(h.hwnd);
  return rec && rec->widget == h.widget.data() ? rec : nullptr;
}

// The invalidated part of a held show, at the end of its turn: where what was painted of it
// meanwhile changed the picture is shown; what the window still has to paint is returned.
QRegion SettleInvalidated(HeldShow& h) {
  if (h.invalidated.isEmpty()) return QRegion();
  WindowPtr rec = HeldWindow(h);
  QRegion left = h.invalidated;
  if (rec && !rec->ncPending) {
    left &= rec->update.translated(rec->ncLeft, rec->ncTop);
    h.part += ChangedPart(*rec, h.invalidated - left);
  }
  h.invalidated = QRegion();
  return left;
}

// What of a held show still needs showing: its parts, what the window still has to paint
// (Qt's paint event paints it), and where its drawn part changed the picture.
void Settle(HeldShow& h) {
  h.part += SettleInvalidated(h);
  if (h.drawn.isEmpty()) return;
  if (WindowPtr rec = HeldWindow(h)) {
    h.part += ChangedPart(*rec, h.drawn);
  } else {
    h.part += h.drawn;
  }
  h.drawn = QRegion();
}

void HandHeldShowsToQt() {
  std::vector<HeldShow> held;
  held.swap(g_turns.held);
  for (HeldShow& h : held) {
    if (!h.widget) continue;
    Settle(h);
    if (!h.part.isEmpty()) h.widget->update(h.part);
  }
}

// Each top-level window is painted and flushed once: its other widgets are marked first and
// the last one's repaint paints them all.
void PaintHeldShows() {
  std::vector<HeldShow> held;
  held.swap(g_turns.held);
  for (HeldShow& h : held) {
    if (h.widget) Settle(h);
    if (h.part.isEmpty()) h.widget = nullptr;
  }
  for (size_t i = 0; i < held.size(); ++i) {
    QWidget* w = held[i].widget;
    if (!w) continue;
    const QWidget* top = w->window();
    bool last = true;
    for (size_t j = i + 1; j < held.size() && last; ++j) last = !held[j].widget || held[j].widget->window() != top;
    if (last) {
      w->repaint(held[i].part);
    } else {
      w->update(held[i].part);
    }
  }
}

// An event loop run inside a turn (a modal dialog, ProcessMessages) shows what was held
// before it waits or serves, and the rest of the turn holds nothing.
void WatchNestedLoops() {
  if (g_turns.watching) return;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  if (!d) return;
  g_turns.watching = true;
  auto release = [] {
    if (g_turns.depth == 0 || !g_turns.holding) return;
    g_turns.holding = false;
    HandHeldShowsToQt();
  };
  QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, release);
  QObject::connect(d, &QAbstractEventDispatcher::awake, release);
}

}  // namespace

void BeginShowTurn() {
  if (g_turns.depth++ > 0) return;
  WatchNestedLoops();
  g_turns.holding = true;
}

namespace {

void ShowHeldFrame() {
  PaintHeldShows();
  g_turns.lastShown = ShowClock::now();
  g_turns.inputSeen = UserInputCount();
}

// Whether the turn's shows wait for the period's end; a timer then shows them.
bool HoldForNextFrame() {
  if (g_turns.period <= ShowClock::duration::zero()) return false;
  const ShowClock::time_point now = ShowClock::now();
  const ShowClock::time_point due = g_turns.lastShown + g_turns.period;
  // The user waits on the answer to a key or a click.
  if (now >= due || UserInputCount() != g_turns.inputSeen) return false;
  // A window left to paint is painted now, as Windows paints once the queue is empty; what it
  // painted waits for the frame with the rest. Its frame, or a paint running, goes to Qt now.
  // By index: a paint may run a loop whose turns add to the held shows, or show them.
  bool showNow = false;
  for (size_t i = 0; i < g_turns.held.size(); ++i) {
    if (!g_turns.held[i].widget) continue;
    const QRegion left = SettleInvalidated(g_turns.held[i]);
    if (left.isEmpty()) continue;
    WindowPtr rec = HeldWindow(g_turns.held[i]);
    if (!rec || rec->ncPending || rec->painting) {
      g_turns.held[i].part += left;
      showNow = true;
    } else if (!IsWindowVisible(rec->hwnd)) {
      g_turns.held[i].part += left;
    } else {
      const QRegion painted = DeliverPaint(rec);
      if (rec->alive && rec->widget && !painted.isEmpty()) {
        HeldShow* h = HeldFor(rec->widget);
        h->hwnd = rec->hwnd;
        h->drawn += painted;
      }
    }
  }
  if (showNow) return false;
  if (!g_turns.frame) {
    g_turns.frame = new QTimer(qApp);
    g_turns.frame->setSingleShot(true);
    g_turns.frame->setTimerType(Qt::PreciseTimer);
    QObject::connect(g_turns.frame, &QTimer::timeout, [] {
      // A turn running now shows what is held at its end.
      if (g_turns.depth > 0 || g_turns.held.empty()) return;
      if (g_delivering > 0) {
        HandHeldShowsToQt();
      } else {
        ShowHeldFrame();
      }
    });
  }
  const int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
  // A shorter period set meanwhile brings the frame forward.
  if (!g_turns.frame->isActive() || g_turns.frame->remainingTime() > wait) g_turns.frame->start(wait);
  return true;
}

}  // namespace

void EndShowTurn(bool paintNow) {
  if (g_turns.depth == 0 || --g_turns.depth > 0) return;
  g_turns.holding = false;
  if (g_turns.held.empty()) return;
  if (paintNow && g_delivering == 0) {
    if (!HoldForNextFrame()) ShowHeldFrame();
  } else {
    HandHeldShowsToQt();
  }
}

void SetShowPeriod(int milliseconds) {
  g_turns.period = std::chrono::milliseconds(std::max(milliseconds, 0));
  if (g_turns.depth == 0 && !g_turns.held.empty() && g_delivering == 0) ShowHeldFrame();
}

bool ShowTurnRunning() { return g_turns.depth > 0; }

namespace {

HeldShow* HeldFor(QWidget* widget) {
  for (HeldShow& h : g_turns.held) {
    if (h.widget == widget) return &h;
  }
  g_turns.held.push_back(HeldShow{widget, QRegion(), nullptr, QRegion(), QRegion()});
  return &g_turns.held.back();
}

}  // namespace

void ShowWidgetPart(QWidget* widget, const QRegion& part) {
  if (!g_turns.holding || !IsGuiThread()) {
    widget->update(part);
    return;
  }
  HeldFor(widget)->part += part;
}

void ShowInvalidatedPart(WindowRecord& rec, const QRegion& part) {
  if (!g_turns.holding || !IsGuiThread()) {
    rec.widget->update(part);
    return;
  }
  HeldShow* h = HeldFor(rec.widget);
  h->hwnd = rec.hwnd;
  h->invalidated += part;
}

namespace {

// The rows of `within` (window coordinates) where the window's picture differs from the same
// place of the top-level's backing image, found from the top and the bottom: a changed area
// costs a compare or two, an unchanged one a pass. The rows keep the whole width, so rows
// shown together stay one rectangle for the paint and the flush.
QRect ChangedRows(const QImage& mine, const QImage& shown, const QRect& within, QPoint at) {
  const QRect r = within.intersected(mine.rect()).intersected(shown.rect().translated(-at));
  if (r.isEmpty()) return QRect();
  const size_t bytes = static_cast<size_t>(r.width()) * 4;
  auto differs = [&](int y) {
    return std::memcmp(mine.constScanLine(y) + r.left() * 4,
                       shown.constScanLine(y + at.y()) + (r.left() + at.x()) * 4, bytes) != 0;
  };
  int top = r.top(), bottom = r.bottom();
  while (top <= bottom && !differs(top)) ++top;
  if (top > bottom) return QRect();
  while (!differs(bottom)) --bottom;
  return QRect(r.left(), top, r.width(), bottom - top + 1);
}

// The backing image of the widget's top-level when the widget's pixels lie in it one for one,
// with the widget's place in it; null when it cannot be read so (the part is then shown whole).
const QImage* ShownImage(KWindowWidget* widget, QPoint& at) {
  if (!IsGuiThread() || !widget->PaintedOnce() || !widget->isVisible()) return nullptr;
  QBackingStore* store = widget->backingStore();
  if (!store || !store->handle()) return nullptr;
  QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  const auto* image = static_cast<const QImage*>(device);
  // The paint event copies the picture's pixels into either format as they stand.
  const QImage::Format f = image->format();
  if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
      image->devicePixelRatio() != 1.0)
    return nullptr;
  at = widget->mapTo(widget->window(), QPoint(0, 0));
  return image;
}

QRegion ChangedPart(WindowRecord& rec, const QRegion& drawn) {
  if (!rec.widget || drawn.isEmpty()) return QRegion();
  QPoint at;
  const QImage* shown = ShownImage(rec.widget, at);
  const QImage* mine = shown ? EnsureWindowImage(rec) : nullptr;
  if (!mine || mine->isNull() || mine->format() != QImage::Format_RGB32) return drawn;
  // The window's own pixels under a shown child window are not on the screen.
  QRegion part = drawn;
  for (HWND child : rec.children) {
    WindowPtr c = FindWindowRecord(child);
    if (c && c->widget && Visible(*c))
      part -= QRect(rec.ncLeft + c->x, rec.ncTop + c->y, c->width, c->height);
  }
  if (part.rectCount() == 1) return QRegion(ChangedRows(*mine, *shown, part.boundingRect(), at));
  QRegion changed;
  for (const QRect& r : part) {
    const QRect rows = ChangedRows(*mine, *shown, r, at);
    if (!rows.isEmpty()) changed += rows;
  }
  return changed;
}

}  // namespace

void ShowDrawnPart(WindowRecord& rec, const QRegion& part) {
  if (g_turns.holding && IsGuiThread()) {
    HeldShow* h = HeldFor(rec.widget);
    h->hwnd = rec.hwnd;
    h->drawn += part;
    return;
  }
  QRegion changed = ChangedPart(rec, part);
  if (!changed.isEmpty()) ShowWidgetPart(rec.widget, changed);
}

QRegion DeliverPaint(const WindowPtr& rec) {
  QPoint offset(rec->ncLeft, rec->ncTop);
  QRegion shown = rec->update.translated(offset);
  if (rec->painting) return shown;
  ++g_delivering;
  rec->painting = true;
  rec->presented = QRegion();
  if (rec->ncPending && HasMargin(*rec)) {
    rec->ncPending = false;
    CallWindowRecord(rec, WM_NCPAINT, 1, 0);
    shown += QRect(0, 0, rec->width, rec->height);
  }
  if (rec->erasePending && !rec->update.isEmpty()) SendErase(rec);
  // A procedure that never validates would be asked forever; two rounds are enough.
  for (int round = 0; round < 2 && rec->alive && !rec->update.isEmpty(); ++round) {
    CallWindowRecord(rec, WM_PAINT, 0, 0);
  }
  if (!rec->update.isEmpty()) Validate(*rec, nullptr);
  rec->painting = false;
  --g_delivering;
  shown += rec->presented;
  rec->presented = QRegion();
  return shown;
}

void WidgetGeometryChanged(const WindowPtr& rec, const QRect& given) {
  QRect g = given;
  if (rec->style & WS_CHILD) {
    if (WindowPtr parent = FindWindowRecord(rec->parent)) g.translate(-parent->ncLeft, -parent->ncTop);
  }
  bool sized = g.width() != rec->width || g.height() != rec->height;
  bool moved = !(rec->style & WS_CHILD) && (g.x() != rec->x || g.y() != rec->y);
  if (!sized && !moved) return;
  if (moved) {
    rec->x = g.x();
    rec->y = g.y();
  }
  if (sized) {
    rec->width = g.width();
    rec->height = g.height();
    if (rec->widget && !rec->widget->isMinimized()) ApplySizing(*rec, rec->widget);
    Resized(rec);
    if (!rec->alive) return;
    Invalidate(*rec, ClientRect(*rec), true);
    rec->ncPending = HasMargin(*rec);
  }
  SendSizeAndMove(rec, sized, moved);
}

HWND CurrentFocus() { return t_focus; }

void ChangeFocus(HWND hwnd, bool fromQt) {
  HWND old = t_focus;
  if (old == hwnd) return;
  t_focus = hwnd;
  if (WindowPtr o = old ? FindWindowRecord(old) : nullptr) {
    CallWindowRecord(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (t_focus != hwnd || !hwnd) return;
  WindowPtr n = FindWindowRecord(hwnd);
  if (!n) return;
  if (!fromQt && n->widget && !n->widget->hasFocus()) n->widget->setFocus(Qt::OtherFocusReason);
  CallWindowRecord(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void NoteCursor(int x, int y) {
  g_cursorX = x;
  g_cursorY = y;
}

POINT NotedCursor() { return POINT{g_cursorX, g_cursorY}; }

// ---- What the drawing half uses ----

QImage* BackingImage(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  return rec ? EnsureBacking(*rec) : nullptr;
}

QRegion UpdateRegion(HWND hwnd, bool* erase) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (erase) *erase = rec && rec->eraseNeeded;
  return rec ? rec->update : QRegion();
}

QRegion TakeUpdateRegion(HWND hwnd, bool* erase) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (erase) *erase = rec && rec->eraseNeeded;
  if (!rec) return QRegion();
  QRegion r = rec->update;
  Validate(*rec, nullptr);
  return r;
}

void PresentBackingImage(HWND hwnd, const QRect& rect) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec || !rec->widget) return;
  QRect r = rect.intersected(ClientRect(*rec));
  if (r.isEmpty()) return;
  r.translate(rec->ncLeft, rec->ncTop);
  if (rec->painting) {
    rec->presented += r;  // the running paint shows it, or schedules it when it is outside
  } else {
    ShowDrawnPart(*rec, r);
  }
}

void PresentWindowImage(HWND hwnd, const QRect& rect) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec || !rec->widget) return;
  QRect r = rect.intersected(QRect(0, 0, rec->width, rec->height));
  if (r.isEmpty()) return;
  if (rec->painting) {
    rec->presented += r;
  } else {
    ShowDrawnPart(*rec, r);
  }
}

QImage* WindowFrameImage(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  return rec ? EnsureWindowImage(*rec) : nullptr;
}

WindowPicture PictureOfWindow(HWND hwnd, bool whole) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec) return WindowPicture{};
  QImage* image = whole ? EnsureWindowImage(*rec) : EnsureBacking(*rec);
  return WindowPicture{image, &rec->drawCount};
}

uint64_t WindowPicturesGeneration() { return g_picturesGeneration.load(std::memory_order_relaxed); }

void NoteWindowPictureMoved() { PicturesChanged(); }

UINT WindowDrawings(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  return rec ? rec->drawCount : 0;
}

QImage GrabWindow(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec) return QImage();
  if (rec->widget && IsWindowVisible(hwnd)) {
    QRegion shown = DeliverPaint(rec);
    (void)shown;
  }
  QImage out = EnsureWindowImage(*rec)->copy();
  if (out.isNull()) return out;
  QPainter p(&out);
  for (HWND child : std::vector<HWND>(rec->children)) {
    WindowPtr c = FindWindowRecord(child);
    if (!c || !Visible(*c)) continue;
    QImage part = GrabWindow(child);
    if (!part.isNull()) p.drawImage(rec->ncLeft + c->x, rec->ncTop + c->y, part);
  }
  return out;
}

QWidget* WindowWidget(HWND hwnd) {
  WindowPtr rec = FindWindowRecord(hwnd);
  return rec ? rec->widget : nullptr;
}

HWND WindowFromWidget(const QWidget* widget) {
  auto* w = dynamic_cast<const KWindowWidget*>(widget);
  return w ? w->hwnd() : nullptr;
}

}  // namespace kwin

using kwin::WindowPtr;

// ---- Classes ----

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || kwin::IsAtomName(wc->lpszClassName) ||
      !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  kwin::WindowClass c;
  c.name = wc->lpszClassName;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.instance = wc->hInstance;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  return kwin::Register(c);
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  kwin::ClassTable& t = kwin::Classes();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = kwin::FindClassLocked(t, className);
  if (it == t.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  t.classes.erase(it);
  return TRUE;
}

// ---- Windows ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  kwin::RegisterPredefinedClasses();
  std::shared_ptr<kwin::WindowClass> cls;
  if (className) {
    kwin::ClassTable& t = kwin::Classes();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = kwin::FindClassLocked(t, className);
    if (it != t.classes.end()) {
      cls = *it;
      ++cls->windows;
    }
  }
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto giveBack = [&] {
    kwin::ClassTable& t = kwin::Classes();
    std::lock_guard<std::mutex> guard(t.lock);
    --cls->windows;
  };
  auto rec = std::make_shared<kwin::WindowRecord>();
  rec->messageOnly = parent == HWND_MESSAGE;
  WindowPtr parentRec;
  if (parent && !rec->messageOnly) {
    parentRec = kwin::FindWindowRecord(parent);
    if (!parentRec) {
      giveBack();
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parentRec) {
    giveBack();
    SetLastError(rec->messageOnly ? ERROR_INVALID_PARAMETER : ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  bool child = (style & WS_CHILD) != 0;
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 100;
    y = child ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  rec->thread = GetCurrentThreadId();
  rec->cls = cls;
  rec->proc = cls->proc;
  rec->style = style & ~WS_VISIBLE;  // shown after WM_CREATE
  rec->exStyle = exStyle;
  rec->instance = instance;
  rec->x = x;
  rec->y = y;
  rec->width = std::max(width, 0);
  rec->height = std::max(height, 0);
  if (child) {
    rec->parent = parent;
    rec->id = reinterpret_cast<LONG_PTR>(menu);
    rec->messageOnly = parentRec->messageOnly;
  } else if (parentRec) {
    // The owner of a top-level window is the top-level window of the parent given.
    WindowPtr top = parentRec;
    while (top && (top->style & WS_CHILD)) top = kwin::FindWindowRecord(top->parent);
    rec->owner = top ? top->hwnd : nullptr;
  }
  HWND hwnd = kwin::RegisterWindow(rec);
  if (!hwnd) {
    giveBack();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  rec->hwnd = hwnd;
  if (child) parentRec->children.push_back(hwnd);
  kwin::EnsurePump();

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = rec->height;
  cs.cx = rec->width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
  if (!kwin::CallWindowRecord(rec, WM_NCCREATE, 0, csParam)) {
    if (rec->alive) kwin::DestroyTree(rec, false);
    return nullptr;
  }
  if (rec->alive) kwin::RecalcFrame(rec);
  if (rec->alive && kwin::CallWindowRecord(rec, WM_CREATE, 0, csParam) == -1) {
    if (rec->alive) kwin::DestroyTree(rec, true);
    return nullptr;
  }
  if (!rec->alive) return nullptr;
  kwin::SendSizeAndMove(rec, true, true);
  if (rec->alive && (style & WS_VISIBLE)) {
    kwin::ApplyShow(rec, (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                         : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                                 : SW_SHOW);
  }
  if (!rec->alive) return nullptr;
  SetLastError(0);
  return hwnd;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !kwin::IsAtomName(cs->lpszName)) rec->text = cs->lpszName;
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      kwin::Validate(*rec, nullptr);
      return 0;
    case WM_NCCALCSIZE: {
      kwin::Margin m = kwin::DefaultMargin(*rec);
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                       : reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      r->left += m.left;
      r->top += m.top;
      r->right = std::max(r->left, r->right - m.right);
      r->bottom = std::max(r->top, r->bottom - m.bottom);
      return 0;
    }
    case WM_NCPAINT:
      kwin::PaintDefaultFrame(*rec);
      kwin::PresentWindowImage(hwnd, QRect(0, 0, rec->width, rec->height));
      return 0;
    case WM_NCHITTEST:
      return kwin::DefaultHitTest(*rec, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN: {
      // A press on the caption or an edge moves or sizes a child inside its parent.
      if ((rec->style & WS_CHILD) && (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT))) {
        kwin::StartChildFrameDrag(hwnd, static_cast<int>(wParam));
        return 0;
      }
      if (rec->style & WS_CHILD) return 0;
      // A press on the caption or an edge moves or sizes a top-level window.
      if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
        if (auto hook = kwin::g_systemMoveHook.load()) {
          hook(hwnd, wParam);
          return 0;
        }
      }
      QWidget* top = rec->widget ? rec->widget->window() : nullptr;
      QWindow* handle = top ? top->windowHandle() : nullptr;
      if (!handle) return 0;
      Qt::Edges edges;
      switch (wParam) {
        case HTCAPTION: handle->startSystemMove(); return 0;
        case HTLEFT: edges = Qt::LeftEdge; break;
        case HTRIGHT: edges = Qt::RightEdge; break;
        case HTTOP: edges = Qt::TopEdge; break;
        case HTBOTTOM: edges = Qt::BottomEdge; break;
        case HTTOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
        case HTTOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
        case HTBOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
        case HTBOTTOMRIGHT: edges = Qt::BottomEdge | Qt::RightEdge; break;
        default: return 0;
      }
      handle->startSystemResize(edges);
      return 0;
    }
    case WM_SYSKEYDOWN: {
      // Alt+F4 closes the top-level window the key was typed in, as the system menu's close.
      if (wParam != VK_F4) return 0;
      WindowPtr root = rec;
      while (root && (root->style & WS_CHILD)) root = kwin::FindWindowRecord(root->parent);
      if (root) SendMessageA(root->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE: return DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        default: return 0;
      }
    case WM_ERASEBKGND: {
      HBRUSH brush = rec->cls->background;
      if (!brush || !wParam || !::FillRect) return 0;
      RECT rc{0, 0, kwin::ClientWidth(*rec), kwin::ClientHeight(*rec)};
      ::FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const char*>(lParam);
      rec->text = text ? text : "";
      if (rec->widget && rec->widget->isWindow()) {
        rec->widget->setWindowTitle(QString::fromStdString(kwin::GbkToUtf8(rec->text)));
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min(rec->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, rec->text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(rec->text.size());
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) &&
          !kwin::IsAncestor(hwnd, kwin::CurrentFocus())) {
        SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if ((rec->style & WS_CHILD) && rec->parent) {
        return SendMessageA(rec->parent, message, wParam, lParam);
      }
      return 0;
    case WM_SETCURSOR:
      // The parent is asked first about the cursor over its children.
      if ((rec->style & WS_CHILD) && rec->parent) return SendMessageA(rec->parent, message, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  if (!rec->destroying) kwin::DestroyTree(rec, true);
  return TRUE;
}

namespace {
std::atomic<bool> g_threadWindowsEnding{false};
}  // namespace

bool kwin::ThreadWindowsEnding() { return g_threadWindowsEnding.load(); }

void kwin::DestroyThreadWindows() {
  g_threadWindowsEnding.store(true);
  // Two rounds: the first takes the roots with their trees, the second any child whose parent
  // was not a window of this thread.
  for (int round = 0; round < 2; ++round) {
    for (const WindowPtr& w : AllWindowRecords()) {
      if (!OnOwnThread(*w) || w->destroying || !FindWindowRecord(w->hwnd)) continue;
      if (round == 0 && (w->style & WS_CHILD) && FindWindowRecord(w->parent)) continue;
      DestroyTree(w, true);
    }
  }
}

BOOL IsWindow(HWND hwnd) { return kwin::FindWindowRecord(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  while (rec) {
    if (!kwin::Visible(*rec)) return FALSE;
    if (!(rec->style & WS_CHILD)) return TRUE;
    rec = kwin::FindWindowRecord(rec->parent);
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  return rec && !(rec->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  return kwin::ApplyShow(rec, command) ? TRUE : FALSE;
}

namespace {

// The shown top-level windows a window owns, raised above it as on Windows, where an owned window
// is never below its owner; the last one raised that takes input, or null.
WindowPtr RaiseOwned(const kwin::WindowRecord& owner, int depth = 0) {
  WindowPtr taker;
  if (depth > 8) return taker;
  for (const WindowPtr& w : kwin::AllWindowRecords()) {
    if (!w->alive || w->owner != owner.hwnd || (w->style & WS_CHILD) || !w->widget) continue;
    // A hidden one (a closed wizard) may still own a shown box.
    if (kwin::Visible(*w)) {
      w->widget->raise();
      if (!(w->style & WS_DISABLED)) taker = w;
    }
    if (WindowPtr inner = RaiseOwned(*w, depth + 1)) taker = inner;
  }
  return taker;
}

// The box a disabled window waits on when it owns none: the newest shown top-level window that
// takes input (every other form is disabled under a modal one), as Windows finds the enabled
// popup of the windows' common owner.
WindowPtr EnabledBoxOver(const kwin::WindowRecord& disabled) {
  WindowPtr box;
  for (const WindowPtr& w : kwin::AllWindowRecords()) {
    if (!w->alive || w->hwnd == disabled.hwnd || (w->style & WS_CHILD) || (w->style & WS_DISABLED) ||
        !kwin::Visible(*w) || !w->widget || !w->widget->isWindow() || w->widget->windowType() == Qt::Popup ||
        w->widget->windowType() == Qt::ToolTip)
      continue;
    if (!box || reinterpret_cast<uintptr_t>(w->hwnd) > reinterpret_cast<uintptr_t>(box->hwnd)) box = w;
  }
  return box;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  width = std::max(width, 0);
  height = std::max(height, 0);
  bool moved = !(flags & SWP_NOMOVE) && (x != rec->x || y != rec->y);
  bool sized = !(flags & SWP_NOSIZE) && (width != rec->width || height != rec->height);
  if (moved) {
    rec->x = x;
    rec->y = y;
  }
  if (sized) {
    rec->width = width;
    rec->height = height;
    kwin::Resized(rec);
  }
  if (sized && rec->widget) kwin::ApplySizing(*rec, rec->widget);
  if ((moved || sized) && rec->widget) rec->widget->setGeometry(kwin::WidgetGeometry(*rec));
  if ((flags & SWP_FRAMECHANGED) && rec->widget && rec->widget->isWindow()) {
    // The styles may have changed the title bar's buttons or whether the user can size it.
    Qt::WindowFlags want = kwin::TopLevelFlags(*rec);
    if (rec->widget->windowFlags() != want) {
      rec->widget->setWindowFlags(want);
      rec->widget->setVisible(kwin::Visible(*rec));
    }
    kwin::ApplySizing(*rec, rec->widget);
  }
  if ((flags & SWP_FRAMECHANGED) && !sized) {
    kwin::RecalcFrame(rec);
    if (!rec->alive) return TRUE;
    if (rec->widget) rec->widget->update();
  }
  if (!(flags & SWP_NOZORDER)) {
    bool topmost = insertAfter == HWND_TOPMOST, notTopmost = insertAfter == HWND_NOTOPMOST;
    if (!(rec->style & WS_CHILD) && (topmost || notTopmost)) {
      DWORD before = rec->exStyle;
      rec->exStyle = topmost ? (before | WS_EX_TOPMOST) : (before & ~WS_EX_TOPMOST);
      if (rec->widget && before != rec->exStyle) {
        rec->widget->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        if (kwin::Visible(*rec)) rec->widget->show();  // changing flags hides a window
      }
    }
    std::vector<HWND>* siblings = kwin::Siblings(*rec);
    WindowPtr above = (insertAfter == HWND_TOP || topmost || notTopmost ||
                       insertAfter == HWND_BOTTOM)
                          ? nullptr
                          : kwin::FindWindowRecord(insertAfter);
    if (siblings) {
      siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
      auto at = siblings->end();
      if (insertAfter == HWND_BOTTOM) at = siblings->begin();
      if (above) {
        auto it = std::find(siblings->begin(), siblings->end(), above->hwnd);
        if (it != siblings->end()) at = it;
      }
      siblings->insert(at, hwnd);
    }
    if (rec->widget) {
      if (insertAfter == HWND_BOTTOM) {
        rec->widget->lower();
      } else if (above && above->widget) {
        rec->widget->stackUnder(above->widget);
      } else if (!above) {
        rec->widget->raise();
        if (!(rec->style & WS_CHILD) && !RaiseOwned(*rec) && (rec->style & WS_DISABLED))
          if (WindowPtr box = EnabledBoxOver(*rec)) box->widget->raise();
      }
    }
  }
  if (sized && !(flags & SWP_NOREDRAW)) kwin::Invalidate(*rec, kwin::ClientRect(*rec), true);
  kwin::SendSizeAndMove(rec, sized, moved);
  if (!rec->alive) return TRUE;
  if (flags & SWP_SHOWWINDOW) {
    kwin::ApplyShow(rec, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    kwin::ApplyShow(rec, SW_HIDE);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

HWND SetParent(HWND hwnd, HWND newParent) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return nullptr;
  WindowPtr parentRec;
  bool messageOnly = newParent == HWND_MESSAGE;
  if (newParent && !messageOnly) {
    parentRec = kwin::FindWindowRecord(newParent);
    if (!parentRec) return nullptr;
    if (kwin::IsAncestor(hwnd, newParent)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  HWND old = (rec->style & WS_CHILD) ? rec->parent : nullptr;
  if (old == newParent && parentRec) {
    SetLastError(0);
    return old;
  }
  kwin::Unlink(*rec);
  rec->messageOnly = messageOnly || (parentRec && parentRec->messageOnly);
  if (parentRec) {
    rec->style |= WS_CHILD;  // kept as WS_CHILD: the system only moves child windows
    rec->parent = newParent;
    rec->owner = nullptr;
    parentRec->children.push_back(hwnd);
  } else {
    rec->style &= ~WS_CHILD;
    rec->parent = nullptr;
  }
  if (kwin::KWindowWidget* w = rec->widget) {
    QWidget* target = parentRec ? kwin::EnsureWidget(parentRec) : nullptr;
    if (parentRec && !target) {
      // The new parent cannot show it: the widget goes, the window stays.
      rec->widget = nullptr;
      w->Detach();
      w->hide();
      w->deleteLater();
    } else {
      w->setParent(target, target ? Qt::WindowFlags() : kwin::TopLevelFlags(*rec));
      if (!target) {
        kwin::ApplySizing(*rec, w);
      } else {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      }
      w->setGeometry(kwin::WidgetGeometry(*rec));
      w->setVisible(kwin::Visible(*rec));
    }
  } else if (kwin::Visible(*rec)) {
    kwin::EnsureWidget(rec);
  }
  SetLastError(0);
  return old;
}

HWND GetParent(HWND hwnd) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return nullptr;
  SetLastError(0);
  return (rec->style & WS_CHILD) ? rec->parent : rec->owner;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !rect) return FALSE;
  *rect = RECT{0, 0, kwin::ClientWidth(*rec), kwin::ClientHeight(*rec)};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !rect) return FALSE;
  POINT o = kwin::ScreenOrigin(*rec);
  *rect = RECT{o.x, o.y, o.x + rec->width, o.y + rec->height};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !point) return FALSE;
  POINT o = kwin::ClientScreenOrigin(*rec);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !point) return FALSE;
  POINT o = kwin::ClientScreenOrigin(*rec);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    WindowPtr rec = kwin::FindWindowRecord(from);
    if (!rec) return 0;
    a = kwin::ClientScreenOrigin(*rec);
  }
  if (to) {
    WindowPtr rec = kwin::FindWindowRecord(to);
    if (!rec) return 0;
    b = kwin::ClientScreenOrigin(*rec);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(dx, dy);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  bool wasDisabled = (rec->style & WS_DISABLED) != 0;
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable) {
    rec->style &= ~WS_DISABLED;
  } else {
    rec->style |= WS_DISABLED;
    if (kwin::CurrentFocus() == hwnd) kwin::ChangeFocus(nullptr, false);
  }
  kwin::CallWindowRecord(rec, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

HWND SetFocus(HWND hwnd) {
  HWND old = kwin::CurrentFocus();
  if (hwnd && !kwin::OwnWindow(hwnd)) return nullptr;
  kwin::ChangeFocus(hwnd, false);
  SetLastError(0);
  return old;
}

HWND GetFocus() { return kwin::CurrentFocus(); }

HWND GetActiveWindow() {
  const DWORD thread = GetCurrentThreadId();
  for (const WindowPtr& rec : kwin::AllWindowRecords()) {
    if (rec->active && rec->alive && !(rec->style & WS_CHILD) && rec->thread == thread) return rec->hwnd;
  }
  return nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || (rec->style & WS_CHILD)) return nullptr;
  HWND previous = GetActiveWindow();
  if (rec->widget) {
    rec->widget->raise();
    // Disabled under a box it owns (a modal form's opener), the window gives the activation to
    // that box, which stays in front.
    WindowPtr taker = RaiseOwned(*rec);
    if ((rec->style & WS_DISABLED) && !taker) {
      taker = EnabledBoxOver(*rec);
      if (taker) {
        taker->widget->raise();
        RaiseOwned(*taker);
      }
    }
    if ((rec->style & WS_DISABLED) && taker) taker->widget->activateWindow();
    else rec->widget->activateWindow();
  }
  return previous;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return 0;
  LONG_PTR value;
  switch (index) {
    case GWLP_WNDPROC: value = reinterpret_cast<LONG_PTR>(rec->proc); break;
    case GWLP_USERDATA: value = rec->userData; break;
    case GWLP_ID: value = rec->id; break;
    case GWL_STYLE: value = static_cast<LONG_PTR>(static_cast<LONG>(rec->style)); break;
    case GWL_EXSTYLE: value = static_cast<LONG_PTR>(static_cast<LONG>(rec->exStyle)); break;
    case GWLP_HINSTANCE: value = reinterpret_cast<LONG_PTR>(rec->instance); break;
    case GWLP_HWNDPARENT:
      value = reinterpret_cast<LONG_PTR>((rec->style & WS_CHILD) ? rec->parent : rec->owner);
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  SetLastError(0);
  return value;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return 0;
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC: rec->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_USERDATA: rec->userData = value; break;
    case GWLP_ID: rec->id = value; break;
    case GWL_STYLE: rec->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: rec->exStyle = static_cast<DWORD>(value); break;
    case GWLP_HINSTANCE: rec->instance = reinterpret_cast<HINSTANCE>(value); break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  SetLastError(0);
  return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!kwin::FindWindowRecord(hwnd)) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !buffer || size <= 0) return 0;
  if (kwin::OnOwnThread(*rec)) {
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
  }
  size_t n = std::min(rec->text.size(), static_cast<size_t>(size) - 1);  // no waiting on it
  std::memcpy(buffer, rec->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int GetWindowTextLengthA(HWND hwnd) {
  WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec) return 0;
  if (kwin::OnOwnThread(*rec)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(rec->text.size());
}

// ---- Painting ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) return TRUE;
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  kwin::Invalidate(*rec, rect ? kwin::ToQRect(*rect) : kwin::ClientRect(*rec), erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  QRect r = rect ? kwin::ToQRect(*rect) : QRect();
  kwin::Validate(*rec, rect ? &r : nullptr);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  if (!rec->widget || !IsWindowVisible(hwnd) || rec->update.isEmpty()) return TRUE;
  QRegion shown = kwin::DeliverPaint(rec);
  if (rec->widget && !shown.isEmpty()) kwin::ShowDrawnPart(*rec, shown);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (region) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  QRect r = rect ? kwin::ToQRect(*rect) : kwin::ClientRect(*rec);
  if (flags & RDW_INVALIDATE) kwin::Invalidate(*rec, r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) kwin::Validate(*rec, rect ? &r : nullptr);
  if (flags & RDW_NOERASE) rec->erasePending = rec->eraseNeeded = false;
  if ((flags & RDW_FRAME) && kwin::HasMargin(*rec)) {
    rec->ncPending = true;
    if (rec->widget) rec->widget->update();
  }
  if (flags & RDW_ALLCHILDREN) {
    for (HWND child : std::vector<HWND>(rec->children)) {
      RedrawWindow(child, nullptr, nullptr, flags);
    }
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return FALSE;
  QRect box = rec->update.boundingRect();
  if (rect) *rect = box.isEmpty() ? RECT{0, 0, 0, 0}
                                  : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  if (erase && rec->erasePending && !rec->update.isEmpty()) kwin::SendErase(rec);
  return box.isEmpty() ? FALSE : TRUE;
}

// ---- Mouse ----

HWND SetCapture(HWND hwnd) {
  WindowPtr rec = kwin::OwnWindow(hwnd);
  if (!rec) return nullptr;
  HWND old = kwin::t_capture;
  kwin::t_capture = hwnd;
  if (old && old != hwnd) {
    if (WindowPtr o = kwin::FindWindowRecord(old)) {
      if (o->widget) o->widget->releaseMouse();
      kwin::CallWindowRecord(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
  }
  if (rec->widget && rec->widget->isVisible()) rec->widget->grabMouse();
  SetLastError(0);
  return old;
}

BOOL ReleaseCapture() {
  HWND old = kwin::t_capture;
  kwin::t_capture = nullptr;
  if (WindowPtr o = old ? kwin::FindWindowRecord(old) : nullptr) {
    if (o->widget) o->widget->releaseMouse();
    kwin::CallWindowRecord(o, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() { return kwin::t_capture; }

kwin::testing::SystemMoveHook kwin::testing::SetSystemMoveHook(SystemMoveHook hook) {
  return kwin::g_systemMoveHook.exchange(hook);
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowPtr rec = kwin::OwnWindow(track->hwndTrack);
  if (!rec) return FALSE;
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = rec->trackLeave ? TME_LEAVE : 0;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (track->dwFlags & TME_CANCEL) {
    rec->trackLeave = false;
  } else if (rec->mouseInside) {
    rec->trackLeave = true;
  } else {
    PostMessageA(rec->hwnd, WM_MOUSELEAVE, 0, 0);  // not over it: leaves at once
  }
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && kwin::IsGuiThread()) {
    QPoint p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
  } else {
    point->x = kwin::g_cursorX;
    point->y = kwin::g_cursorY;
  }
  return TRUE;
}
