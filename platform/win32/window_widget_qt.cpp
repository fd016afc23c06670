// The widget of a shown window: Qt's events become the window's messages, packed as Windows
// packs them, and the backing image is what the widget shows.
#include <algorithm>
#include <cstring>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>

#include "platform/win32/input.h"
#include "platform/win32/time.h"
#include "platform/win32/text.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {
namespace {

struct KeyMapping {
  int qtKey;
  int vk;
};

// Qt keys to virtual keys. Shifted punctuation maps to the key that types it on a US layout,
// as the virtual key names the key, not the character.
constexpr KeyMapping kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},         {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, 0x2C},         {Qt::Key_Insert, VK_INSERT},    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Meta, 0x5B},          {Qt::Key_Menu, 0x5D},           {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, 0xBA},     {Qt::Key_Colon, 0xBA},          {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},   {Qt::Key_Comma, VK_OEM_COMMA},  {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, 0xBF},         {Qt::Key_Question, 0xBF},       {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},    {Qt::Key_BracketLeft, 0xDB},    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},     {Qt::Key_Bar, 0xDC},            {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},    {Qt::Key_Apostrophe, 0xDE},     {Qt::Key_QuoteDbl, 0xDE},
    {Qt::Key_Exclam, '1'},         {Qt::Key_At, '2'},              {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},         {Qt::Key_Percent, '5'},         {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},      {Qt::Key_Asterisk, '8'},        {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// On the keypad: digits and operators have keys of their own.
constexpr KeyMapping kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

bool ExtendedKey(int vk, bool keypad) {
  if (keypad) return vk == VK_RETURN || vk == VK_DIVIDE;
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP:
    case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE:
      return true;
    default:
      return false;
  }
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

LPARAM PackPoint(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

// The modifier keys as the event reports them; the key of the event itself comes after.
void SyncModifiers(Qt::KeyboardModifiers m) {
  SetKeyDown(VK_SHIFT, (m & Qt::ShiftModifier) != 0);
  SetKeyDown(VK_CONTROL, (m & Qt::ControlModifier) != 0);
  SetKeyDown(VK_MENU, (m & Qt::AltModifier) != 0);
}

int ButtonKey(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return VK_LBUTTON;
    case Qt::RightButton: return VK_RBUTTON;
    case Qt::MiddleButton: return VK_MBUTTON;
    default: return 0;
  }
}

// An input window: live, enabled, not being destroyed.
WindowPtr InputTarget(HWND hwnd) {
  if (!hwnd) return nullptr;
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec || rec->destroying || (rec->style & WS_DISABLED)) return nullptr;
  return rec;
}

void SendBytes(const WindowPtr& rec, UINT message, const QString& text, LPARAM lParam) {
  std::string gbk = Utf8ToGbk(text.toStdString());
  for (unsigned char c : gbk) {
    if (c == 0x7F || !rec->alive) continue;  // Delete types nothing on Windows
    DeliverInput(rec->hwnd, message, c, lParam);
  }
}

// The child window being moved or sized by its frame, one at a time.
struct ChildFrameDrag {
  HWND hwnd = nullptr;
  int hit = 0;
  POINT start{};  // screen point of the press
  RECT from{};    // the window's rectangle in its parent's client co-ordinates
  POINT minimum{};
};
ChildFrameDrag g_frameDrag;

// The drag's answer to a mouse message of its window; false when no drag runs for it.
bool ContinueChildFrameDrag(HWND hwnd, UINT message, QPoint screen) {
  ChildFrameDrag& d = g_frameDrag;
  if (!d.hwnd || d.hwnd != hwnd) return false;
  if (message == WM_LBUTTONUP || GetCapture() != hwnd) {
    d.hwnd = nullptr;
    if (GetCapture() == hwnd) ReleaseCapture();
    return true;
  }
  if (message != WM_MOUSEMOVE) return true;
  const int dx = screen.x() - d.start.x, dy = screen.y() - d.start.y;
  RECT r = d.from;
  if (d.hit == HTCAPTION) {
    r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  } else {
    const bool left = d.hit == HTLEFT || d.hit == HTTOPLEFT || d.hit == HTBOTTOMLEFT;
    const bool right = d.hit == HTRIGHT || d.hit == HTTOPRIGHT || d.hit == HTBOTTOMRIGHT;
    const bool top = d.hit == HTTOP || d.hit == HTTOPLEFT || d.hit == HTTOPRIGHT;
    const bool bottom = d.hit == HTBOTTOM || d.hit == HTBOTTOMLEFT || d.hit == HTBOTTOMRIGHT;
    if (left) r.left = std::min(r.left + dx, r.right - d.minimum.x);
    if (right) r.right = std::max(r.right + dx, r.left + d.minimum.x);
    if (top) r.top = std::min(r.top + dy, r.bottom - d.minimum.y);
    if (bottom) r.bottom = std::max(r.bottom + dy, r.top + d.minimum.y);
  }
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  return true;
}

}  // namespace

void StartChildFrameDrag(HWND hwnd, int hit) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec || !(rec->style & WS_CHILD) || !rec->parent) return;
  ChildFrameDrag d;
  d.hwnd = hwnd;
  d.hit = hit;
  GetCursorPos(&d.start);
  GetWindowRect(hwnd, &d.from);
  POINT corner{d.from.left, d.from.top};
  ScreenToClient(rec->parent, &corner);
  d.from = RECT{corner.x, corner.y, corner.x + (d.from.right - d.from.left), corner.y + (d.from.bottom - d.from.top)};
  MINMAXINFO limits{};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  d.minimum = POINT{std::max<LONG>(0, limits.ptMinTrackSize.x), std::max<LONG>(0, limits.ptMinTrackSize.y)};
  g_frameDrag = d;
  SetCapture(hwnd);
}

void DeliverInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = QueuedMessage(hwnd, message, wParam, lParam);
  // Where the layer last saw the pointer (a mouse message's own place): asking the display
  // server is a round trip for every key.
  m.pt = NotedCursor();
  if (FilterQueuedMessage(&m)) return;
  WindowPtr rec = InputTarget(m.hwnd);
  if (rec) CallWindowRecord(rec, m.message, m.wParam, m.lParam);
}

void DeliverMouse(const WindowPtr& rec, UINT message, QPoint p, QPoint screen, WPARAM keys) {
  if (ContinueChildFrameDrag(rec->hwnd, message, screen)) return;
  // Outside the window only a held button (Qt's grab) or the capture brings the mouse here:
  // that goes to the client area, as captured input does on Windows.
  LRESULT hit = HTCLIENT;
  bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < rec->width && p.y() < rec->height;
  if (inside && GetCapture() != rec->hwnd) {
    RECT w{};
    GetWindowRect(rec->hwnd, &w);
    screen = QPoint(w.left + p.x(), w.top + p.y());
    hit = CallWindowRecord(rec, WM_NCHITTEST, 0, PackPoint(screen.x(), screen.y()));
    if (!rec->alive) return;
  }
  if (hit == HTTRANSPARENT && (rec->style & WS_CHILD)) {
    // Through to the parent, as for a plain static or a group box.
    if (WindowPtr parent = InputTarget(rec->parent)) {
      DeliverMouse(parent, message, p + QPoint(rec->x + parent->ncLeft, rec->y + parent->ncTop),
                   screen, keys);
    }
    return;
  }
  if (message == WM_MOUSEMOVE && GetCapture() != rec->hwnd) {
    // The window (or a parent, through the default procedure) may set the cursor for the spot.
    SendMessageA(rec->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(rec->hwnd),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    if (!rec->alive) return;
  }
  if (hit == HTCLIENT) {
    DeliverInput(rec->hwnd, message, keys, PackPoint(p.x() - rec->ncLeft, p.y() - rec->ncTop));
  } else if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    UINT nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    DeliverInput(rec->hwnd, nc, static_cast<WPARAM>(hit), PackPoint(screen.x(), screen.y()));
  }
}

int VirtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    for (const KeyMapping& k : kKeypad) {
      if (k.qtKey == qtKey) return k.vk;
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  for (const KeyMapping& k : kKeys) {
    if (k.qtKey == qtKey) return k.vk;
  }
  return 0;
}

KWindowWidget::KWindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), hwnd_(hwnd) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);  // as on Windows, a click moves the focus only when asked to
}

namespace {

// The image the painter lands in, when the widget's pixels go into it one for one at a
// whole-pixel offset (returned in at) and a row copy gives what Qt's own drawing gives.
// Qt hands a large image drawing to its thread pool and waits for every worker: on a loaded
// machine a paint then waits for the slowest of them to be scheduled.
QImage* CopyTarget(QPaintDevice* device) {
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* target = static_cast<QImage*>(device);
  // The X backing store's premultiplied image takes a 32-bit RGB pixel as it stands (its
  // fourth byte is opaque), as Qt's own drawing of it does; another alpha format would not.
  if (target->format() != QImage::Format_RGB32 &&
      target->format() != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  return target->devicePixelRatio() == 1.0 ? target : nullptr;
}

QImage* PlainImageTarget(QPainter& painter, QPoint& at) {
  QPaintEngine* engine = painter.paintEngine();
  QImage* target = CopyTarget(engine ? engine->paintDevice() : nullptr);
  if (!target) return nullptr;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != static_cast<int>(t.dx()) ||
      t.dy() != static_cast<int>(t.dy()))
    return nullptr;
  at = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  return target;
}

// The part of the source into the target (both 32-bit RGB) with its top left at to.
void CopyRows(const QImage& source, const QRect& part, QImage& target, QPoint to) {
  const QRect into = QRect(to, part.size()).intersected(target.rect());
  if (into.isEmpty()) return;
  const QPoint from = part.topLeft() + (into.topLeft() - to);
  const size_t bytes = static_cast<size_t>(into.width()) * 4;
  for (int y = 0; y < into.height(); ++y) {
    std::memcpy(target.scanLine(into.top() + y) + into.left() * 4,
                source.constScanLine(from.y() + y) + from.x() * 4, bytes);
  }
}

}  // namespace

void KWindowWidget::paintEvent(QPaintEvent* e) {
  WindowPtr rec = FindWindowRecord(hwnd_);
  if (!rec || !hwnd_) return;
  QRegion shown = DeliverPaint(rec);
  if (!rec->alive || !hwnd_) return;
  if (QImage* image = EnsureWindowImage(*rec); image && !image->isNull()) {
    // Rectangle by rectangle: Qt draws an image through a clip of several rectangles far
    // slower than each rectangle on its own.
    const QRect whole = image->rect();
    QImage* target = nullptr;
    QPoint at;
    std::optional<QPainter> painter;
    if (image->format() == QImage::Format_RGB32) {
      // Qt's paint of the window (or a render of it into an image) sends the widget's drawing
      // to that image at an offset: copied there, no painter need be begun on it.
      QPoint offset;
      target = CopyTarget(redirected(&offset));
      at = -offset;
    }
    if (!target) {
      painter.emplace(this);
      if (image->format() == QImage::Format_RGB32) target = PlainImageTarget(*painter, at);
    }
    for (const QRect& r : e->region()) {
      const QRect part = r.intersected(whole);
      if (part.isEmpty()) continue;
      if (target) {
        CopyRows(*image, part, *target, part.topLeft() + at);
      } else {
        painter->drawImage(part.topLeft(), *image, part);
      }
    }
    paintedOnce_ = true;
  }
  QRegion later = shown - e->region();
  if (!later.isEmpty()) {
    QPointer<QWidget> self(this);
    QMetaObject::invokeMethod(
        this, [self, later] { if (self) self->update(later); }, Qt::QueuedConnection);
  }
}

void KWindowWidget::Mouse(QMouseEvent* e, UINT message) {
  NoteUserInput();
  QPoint g = e->globalPosition().toPoint();
  QPoint local = e->position().toPoint();
  // A pointer held by ClipCursor goes back inside, and the window sees it there.
  int x = g.x(), y = g.y();
  if (ClampToCursorClip(x, y)) {
    local += QPoint(x, y) - g;
    g = QPoint(x, y);
    QCursor::setPos(g);
  }
  NoteCursor(g.x(), g.y());
  WindowPtr rec = InputTarget(hwnd_);
  if (!rec) return;
  SyncModifiers(e->modifiers());
  if (int vk = ButtonKey(e->button())) {
    SetKeyDown(vk, message != WM_LBUTTONUP && message != WM_RBUTTONUP && message != WM_MBUTTONUP);
  }
  DeliverMouse(rec, message, local, g, MouseKeys(e->buttons(), e->modifiers()));
}

void KWindowWidget::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: Mouse(e, WM_LBUTTONDOWN); break;
    case Qt::RightButton: Mouse(e, WM_RBUTTONDOWN); break;
    case Qt::MiddleButton: Mouse(e, WM_MBUTTONDOWN); break;
    default: break;
  }
}

void KWindowWidget::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: Mouse(e, WM_LBUTTONUP); break;
    case Qt::RightButton: Mouse(e, WM_RBUTTONUP); break;
    case Qt::MiddleButton: Mouse(e, WM_MBUTTONUP); break;
    default: break;
  }
}

void KWindowWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  WindowPtr rec = FindWindowRecord(hwnd_);
  // Without CS_DBLCLKS the second click is a plain press, as on Windows.
  bool dbl = rec && (rec->cls->style & CS_DBLCLKS);
  switch (e->button()) {
    case Qt::LeftButton: Mouse(e, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN); break;
    case Qt::RightButton: Mouse(e, dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN); break;
    case Qt::MiddleButton: Mouse(e, dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN); break;
    default: break;
  }
}

void KWindowWidget::mouseMoveEvent(QMouseEvent* e) {
  if (WindowPtr rec = FindWindowRecord(hwnd_)) rec->mouseInside = true;
  Mouse(e, WM_MOUSEMOVE);
}

void KWindowWidget::wheelEvent(QWheelEvent* e) {
  NoteUserInput();
  QPoint g = e->globalPosition().toPoint();
  NoteCursor(g.x(), g.y());
  WindowPtr rec = InputTarget(hwnd_);
  int delta = e->angleDelta().y();  // eighths of a degree: 120 a notch, as WHEEL_DELTA
  if (!rec || delta == 0) return;
  WPARAM w = MAKEWPARAM(MouseKeys(e->buttons(), e->modifiers()),
                        static_cast<WORD>(static_cast<SHORT>(delta)));
  DeliverInput(rec->hwnd, WM_MOUSEWHEEL, w, PackPoint(g.x(), g.y()));
}

namespace {

// X reports a held key as release and press pairs, both marked as repeats; Windows has only the
// repeated key-downs. Dropping the releases keeps a held key down (and its toggle state as it
// was) until the key really comes up.
bool RepeatRelease(const QKeyEvent* e, bool down) { return !down && e->isAutoRepeat(); }

KeyRepeatGuess g_repeatGuess;

// Whether a key-down repeats a held key: Qt's mark, the key still down in the table, or a press
// at the time stamp of the key's release just before it.
bool RepeatPress(const QKeyEvent* e, int vk, bool wasDown) {
  const bool sameTime = g_repeatGuess.Press(vk, e->timestamp());
  return e->isAutoRepeat() || wasDown || sameTime;
}

// The window each key's last new press went to. A held key's repeats type nothing into a window
// the focus came to meanwhile: a button that hands the focus to an edit when pressed (an order
// button to the order entry) must not find the edit filled with the held key's characters.
HWND g_pressedIn[256] = {};

}  // namespace

void KWindowWidget::Key(QKeyEvent* e, bool down) {
  NoteUserInput();
  if (RepeatRelease(e, down)) return;
  WindowPtr rec = InputTarget(hwnd_);
  if (!rec) return;
  bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  int vk = VirtualKeyFromQtKey(e->key(), e->modifiers());
  SyncModifiers(e->modifiers());
  const bool repeat = down ? RepeatPress(e, vk, vk && GetKeyState(vk) < 0) : true;
  if (!down) g_repeatGuess.Release(vk, e->timestamp());
  if (vk) SetKeyDown(vk, down);
  bool alt = (e->modifiers() & Qt::AltModifier) || vk == VK_MENU;
  bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  bool sys = (alt && !ctrl) || vk == VK_F10;
  DWORD lp = 1 | ((e->nativeScanCode() & 0xFF) << 16);
  if (ExtendedKey(vk, keypad)) lp |= 1u << 24;
  if (alt) lp |= 1u << 29;
  // The previous key state, as Windows gives it: X servers that report repeats as presses
  // alone leave Qt's repeat mark unset.
  if (repeat) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  LPARAM lParam = static_cast<LPARAM>(static_cast<LONG>(lp));
  if (vk) {
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DeliverInput(rec->hwnd, message, static_cast<WPARAM>(vk), lParam);
  }
  bool types = true;
  if (down && vk > 0 && vk < 256) {
    if (!repeat) g_pressedIn[vk] = rec->hwnd;
    else types = g_pressedIn[vk] == rec->hwnd;
  }
  if (down && types && !e->text().isEmpty() && rec->alive) {
    SendBytes(rec, sys ? WM_SYSCHAR : WM_CHAR, e->text(), lParam);
  }
}

void KWindowWidget::keyPressEvent(QKeyEvent* e) { Key(e, true); }
void KWindowWidget::keyReleaseEvent(QKeyEvent* e) { Key(e, false); }

void KWindowWidget::inputMethodEvent(QInputMethodEvent* e) {
  WindowPtr rec = InputTarget(hwnd_);
  if (rec && !e->commitString().isEmpty()) SendBytes(rec, WM_CHAR, e->commitString(), 1);
  e->accept();
}

QVariant KWindowWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  return QWidget::inputMethodQuery(query);
}

void KWindowWidget::focusInEvent(QFocusEvent*) {
  if (hwnd_ && FindWindowRecord(hwnd_)) ChangeFocus(hwnd_, true);
}

void KWindowWidget::focusOutEvent(QFocusEvent*) {
  // Focus that moves to another window of ours arrives through that window's focus-in.
  if (!hwnd_ || CurrentFocus() != hwnd_) return;
  if (WindowFromWidget(QApplication::focusWidget())) return;
  ChangeFocus(nullptr, true);
}

void KWindowWidget::resizeEvent(QResizeEvent*) {
  if (WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr) {
    WidgetGeometryChanged(rec, geometry());
  }
}

void KWindowWidget::moveEvent(QMoveEvent*) {
  if (WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr) {
    WidgetGeometryChanged(rec, geometry());
  }
}

void KWindowWidget::closeEvent(QCloseEvent* e) {
  e->ignore();  // the window decides: DefWindowProcA destroys it
  if (WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr) {
    if (!rec->destroying) CallWindowRecord(rec, WM_CLOSE, 0, 0);
  }
}

void KWindowWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || !isWindow()) return;
  WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr;
  if (!rec || rec->destroying) return;
  bool active = isActiveWindow();
  if (active == rec->active) return;
  rec->active = active;
  CallWindowRecord(rec, WM_ACTIVATE,
                   MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, isMinimized() ? 1 : 0), 0);
  // Activated while disabled under a box of its own (a click on it does that without a window
  // manager), the window hands the activation to the box, as on Windows, so the keys stay there.
  if (active && rec->alive && (rec->style & WS_DISABLED)) SetActiveWindow(hwnd_);
}

void KWindowWidget::enterEvent(QEnterEvent*) {
  if (WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr) rec->mouseInside = true;
}

void KWindowWidget::leaveEvent(QEvent*) {
  WindowPtr rec = hwnd_ ? FindWindowRecord(hwnd_) : nullptr;
  if (!rec) return;
  rec->mouseInside = false;
  if (rec->trackLeave) {
    rec->trackLeave = false;
    CallWindowRecord(rec, WM_MOUSELEAVE, 0, 0);
  }
}

}  // namespace kwin
