#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/window_internal_qt.h"

namespace ktest {

COLORREF Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
  uint32_t v = rgb[static_cast<size_t>(y) * width + x];
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

int Image::Count(int left, int top, int right, int bottom, COLORREF color) const {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) n += At(x, y) == color ? 1 : 0;
  }
  return n;
}

Image Grab(HWND hwnd) {
  QCoreApplication::processEvents();
  QImage q = kwin::GrabWindow(hwnd).convertToFormat(QImage::Format_RGB32);
  Image out;
  out.width = q.width();
  out.height = q.height();
  out.rgb.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(q.constScanLine(y));
    for (int x = 0; x < out.width; ++x) out.rgb[static_cast<size_t>(y) * out.width + x] = row[x] & 0xFFFFFF;
  }
  return out;
}

namespace {

int QtKey(WORD vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_SPACE: return Qt::Key_Space;
    default: return 0;
  }
}

QString KeyText(WORD vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') return QString(QChar(shift ? vk : vk - 'A' + 'a'));
  if (vk >= '0' && vk <= '9') return QString(QChar(vk));
  switch (vk) {
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(27));
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QString(QChar(8));
    case VK_SPACE: return QStringLiteral(" ");
    default: return QString();
  }
}

void Send(QWidget* w, QEvent* e) {
  QCoreApplication::sendEvent(w, e);
  delete e;
}

}  // namespace

void PressKey(HWND hwnd, WORD vk, bool shift, bool ctrl) {
  QWidget* w = kwin::WindowWidget(hwnd);
  if (!w) return;
  Qt::KeyboardModifiers m;
  if (shift) m |= Qt::ShiftModifier;
  if (ctrl) m |= Qt::ControlModifier;
  QString text = ctrl ? QString() : KeyText(vk, shift);
  int key = QtKey(vk);
  if (vk == VK_TAB && shift) key = Qt::Key_Backtab;
  Send(w, new QKeyEvent(QEvent::KeyPress, key, m, text));
  if ((w = kwin::WindowWidget(hwnd))) Send(w, new QKeyEvent(QEvent::KeyRelease, key, m, text));
  kwin::SetKeyDown(VK_SHIFT, false);
  kwin::SetKeyDown(VK_CONTROL, false);
}

namespace {
QWidget* KeyboardWidget() {
  QWindow* input = QGuiApplication::focusWindow();
  QWidget* top = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (input && t->windowHandle() == input) top = t;
  if (!top) return nullptr;
  return top->focusWidget() ? top->focusWidget() : top;
}
}  // namespace

HWND KeyboardWindow() {
  QWidget* w = KeyboardWidget();
  return w ? kwin::WindowFromWidget(w) : nullptr;
}

HWND KeyboardKey(WORD vk) {
  QWidget* w = KeyboardWidget();
  if (!w) return nullptr;
  const HWND reached = kwin::WindowFromWidget(w);
  const int key = QtKey(vk);
  const QString text = KeyText(vk, false);
  QPointer<QWidget> alive = w;
  Send(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  if (alive) Send(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  return reached;
}

void ActivateWindow(HWND hwnd) {
  if (QWidget* w = kwin::WindowWidget(hwnd)) w->activateWindow();
  Pump(20);
}

void HoldKey(HWND hwnd, WORD vk, int repeats, Repeats style) {
  const int key = QtKey(vk);
  const QString text = KeyText(vk, false);
  static quint64 time = 1000;
  // Each event to the window that has the focus by then, as the keyboard's are.
  auto send = [&](QEvent::Type type, bool repeat, quint64 stamp) {
    HWND focus = GetFocus();
    if (QWidget* w = kwin::WindowWidget(focus ? focus : hwnd)) {
      auto* e = new QKeyEvent(type, key, Qt::NoModifier, text, repeat);
      e->setTimestamp(stamp);
      Send(w, e);
    }
  };
  // Only the stamped pairs carry times: the others are told apart by their marks or the key state.
  const bool stamped = style == Repeats::kStampedPairs;
  send(QEvent::KeyPress, false, stamped ? time += 500 : 0);
  for (int i = 0; i < repeats; ++i) {
    time += 30;
    if (style != Repeats::kPresses) send(QEvent::KeyRelease, style == Repeats::kMarkedPairs, stamped ? time : 0);
    send(QEvent::KeyPress, style == Repeats::kMarkedPairs, stamped ? time : 0);
  }
  send(QEvent::KeyRelease, false, stamped ? time += 100 : 0);
}

void TypeText(HWND hwnd, const char* gbk) {
  QString text = QString::fromStdString(kwin::GbkToUtf8(gbk));
  for (QChar c : text) {
    QWidget* w = kwin::WindowWidget(hwnd);
    if (!w) return;
    Send(w, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
  }
}

namespace {

// Presses of the left button at a client point, each followed by its release; the presses after
// the first of kind `again` (the second press of a double-click).
void Presses(HWND hwnd, int x, int y, int count, QEvent::Type again) {
  QWidget* w = kwin::WindowWidget(hwnd);
  if (!w) return;
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  QPoint p(x + (o.x - wr.left), y + (o.y - wr.top));
  QPoint g = w->mapToGlobal(p);
  for (int i = 0; i < count && (w = kwin::WindowWidget(hwnd)); ++i) {
    Send(w, new QMouseEvent(i == 0 ? QEvent::MouseButtonPress : again, QPointF(p), QPointF(g), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier));
    if ((w = kwin::WindowWidget(hwnd))) {
      Send(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p), QPointF(g), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier));
    }
  }
}

}  // namespace

void Click(HWND hwnd, int x, int y) { Presses(hwnd, x, y, 1, QEvent::MouseButtonPress); }

void DoubleClick(HWND hwnd, int x, int y) { Presses(hwnd, x, y, 2, QEvent::MouseButtonDblClick); }

void MoveMouse(HWND hwnd, int x, int y) {
  QWidget* w = kwin::WindowWidget(hwnd);
  if (!w) return;
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  QPoint p(x + (o.x - wr.left), y + (o.y - wr.top));
  Send(w, new QMouseEvent(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier));
}

void Drag(HWND hwnd, int x0, int y0, int x1, int y1, int steps) {
  const auto at = [hwnd](int x, int y) {
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    return QPoint(x + (o.x - wr.left), y + (o.y - wr.top));
  };
  const auto send = [hwnd](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    if (QWidget* w = kwin::WindowWidget(hwnd))
      Send(w, new QMouseEvent(type, QPointF(p), QPointF(w->mapToGlobal(p)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier));
  };
  send(QEvent::MouseButtonPress, at(x0, y0), Qt::LeftButton);
  const int n = steps < 1 ? 1 : steps;
  for (int i = 1; i <= n; ++i)
    send(QEvent::MouseMove, at(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at(x1, y1), Qt::NoButton);
}

void PlaceCursor(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  QCursor::setPos(p.x, p.y);
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

bool PumpUntil(bool (*done)(void*), void* context, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done(context) && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done(context);
}

namespace {
QImage ToQImage(const Image& image) {
  QImage q(image.width, image.height, QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(q.scanLine(y));
    for (int x = 0; x < image.width; ++x) {
      row[x] = 0xFF000000u | image.rgb[static_cast<size_t>(y) * image.width + x];
    }
  }
  return q;
}
}  // namespace

::testing::AssertionResult MatchesApproved(const Image& image, const std::string& pngPath,
                                           int tolerance, int allowed) {
  const QString path = QString::fromStdString(pngPath);
  const char* approve = std::getenv("KORLAN_APPROVE");
  if (approve && std::string(approve) == "1") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!ToQImage(image).save(path, "PNG")) {
      return ::testing::AssertionFailure() << "cannot write " << pngPath;
    }
    return ::testing::AssertionSuccess();
  }
  QImage approved(path);
  // Beside the test program (build/bin), not in the test's current folder: that is often a
  // temporary tree, gone by the time anyone looks.
  const QString actual = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QFileInfo(path).completeBaseName() + ".actual.png");
  if (approved.isNull()) {
    ToQImage(image).save(actual, "PNG");
    return ::testing::AssertionFailure()
           << "no approved picture " << pngPath
           << " (run with KORLAN_APPROVE=1 to write it); the image is in " << actual.toStdString();
  }
  approved = approved.convertToFormat(QImage::Format_RGB32);
  if (approved.width() != image.width || approved.height() != image.height) {
    ToQImage(image).save(actual, "PNG");
    return ::testing::AssertionFailure() << pngPath << " is " << approved.width() << "x"
                                         << approved.height() << ", the image " << image.width
                                         << "x" << image.height << " (in " << actual.toStdString()
                                         << ")";
  }
  int bad = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(approved.constScanLine(y));
    for (int x = 0; x < image.width; ++x) {
      uint32_t a = row[x], b = image.rgb[static_cast<size_t>(y) * image.width + x];
      for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
          if (bad++ == 0) firstX = x, firstY = y;
          break;
        }
      }
    }
  }
  if (bad <= allowed) return ::testing::AssertionSuccess();
  ToQImage(image).save(actual, "PNG");
  return ::testing::AssertionFailure() << bad << " pixels differ from " << pngPath
                                       << " (first at " << firstX << "," << firstY
                                       << "); the image is in " << actual.toStdString();
}

}  // namespace ktest
