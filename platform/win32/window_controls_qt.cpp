// The predefined classes "EDIT", "BUTTON" and "STATIC" as wrapped Qt widgets. The widget is a
// hidden, parentless Qt widget: it never reaches the screen by itself. The class procedure, the
// last of the window's chain, renders it into the backing image on WM_PAINT and turns the key,
// character and mouse messages that reach it into Qt events for it.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cstring>
#include <mutex>

#include "platform/win32/error.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {

enum class ControlKind { Edit, Memo, Push, Check, Radio, Group, Static };

struct WrappedControl {
  ControlKind kind = ControlKind::Static;
  std::unique_ptr<QWidget> widget;
  QLineEdit* line = nullptr;
  QPlainTextEdit* memo = nullptr;
  QAbstractButton* button = nullptr;
  QGroupBox* group = nullptr;
  QLabel* label = nullptr;
  HFONT font = nullptr;
  unsigned char lead = 0;  // first byte of a double-byte character being typed
  int check = BST_UNCHECKED;
  int limit = 0;  // bytes; 0 = none
  bool focused = false;
  bool quiet = false;  // the layer itself sets the text: no EN_CHANGE from the signal
  QPointer<QWidget> mouseTarget;
  QColor background, foreground;
  bool disabledLook = false;  // the colours above were those of a disabled edit
  unsigned passwordChar = 0;  // set through EM_SETPASSWORDCHAR (a style sheet)
};

namespace {

// Qt keys of the virtual keys the wrapped widgets act on.
int QtKeyFromVk(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    default: return 0;
  }
}

Qt::KeyboardModifiers HeldModifiers() {
  Qt::KeyboardModifiers m;
  if (GetKeyState(VK_SHIFT) < 0) m |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) < 0) m |= Qt::ControlModifier;
  if (GetKeyState(VK_MENU) < 0) m |= Qt::AltModifier;
  return m;
}

QString FromGbk(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
std::string ToGbk(const QString& s) { return Utf8ToGbk(s.toStdString()); }

// Byte positions (as an ANSI edit counts them) to and from character positions.
// A line break counts as its CR LF, as the text the window gives back has it.
int BytesBefore(const QString& text, int chars) {
  QString head = text.left(std::clamp(chars, 0, static_cast<int>(text.size())));
  return static_cast<int>(ToGbk(head).size()) + static_cast<int>(head.count(QLatin1Char('\n')));
}
int CharsBefore(const QString& text, int bytes) {
  int n = 0, b = 0;
  while (n < text.size() && b < bytes) {
    b += text[n] == QLatin1Char('\n') ? 2 : static_cast<int>(ToGbk(text.mid(n, 1)).size());
    ++n;
  }
  return n;
}

// Without SS_NOPREFIX a static shows "&x" as x and "&&" as "&".
QString StaticText(const std::string& gbk, bool prefix) {
  QString t = FromGbk(gbk);
  if (!prefix) return t;
  QString out;
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == u'&' && i + 1 < t.size()) ++i;
    out += t[i];
  }
  return out;
}

WindowPtr Record(HWND hwnd) { return FindWindowRecord(hwnd); }

// A system check box or radio button is pressed anywhere in its window, not only on its mark
// and text.
template <class Button>
class WholeButton : public Button {
 protected:
  bool hitButton(const QPoint& p) const override { return this->rect().contains(p); }
};

void Notify(const WindowPtr& rec, WORD code) {
  if (!(rec->style & WS_CHILD) || !rec->parent || !rec->alive) return;
  SendMessageA(rec->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(rec->id), code),
               reinterpret_cast<LPARAM>(rec->hwnd));
}

QString CurrentText(const WrappedControl& c) {
  if (c.line) return c.line->text();
  if (c.memo) return c.memo->toPlainText();
  if (c.button) return c.button->text();
  if (c.group) return c.group->title();
  if (c.label) return c.label->text();
  return QString();
}

void SetWidgetText(WrappedControl& c, const WindowRecord& rec) {
  c.quiet = true;
  QString t = FromGbk(rec.text);
  if (c.line) c.line->setText(t);
  if (c.memo) c.memo->setPlainText(t);
  if (c.button) c.button->setText(t);
  if (c.group) c.group->setTitle(t);
  if (c.label) c.label->setText(StaticText(rec.text, !(rec.style & SS_NOPREFIX)));
  c.quiet = false;
}

// Button styles that check themselves.
bool AutoCheck(DWORD style) {
  DWORD t = style & BS_TYPEMASK;
  return t == BS_AUTOCHECKBOX || t == BS_AUTO3STATE || t == BS_AUTORADIOBUTTON;
}

void SetCheck(WrappedControl& c, int state) {
  c.check = state;
  if (auto* box = qobject_cast<QCheckBox*>(c.button)) {
    box->setCheckState(state == BST_CHECKED         ? Qt::Checked
                       : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
  } else if (c.button) {
    c.button->setChecked(state == BST_CHECKED);
  }
}

// An automatic radio button unchecks the other automatic radio buttons of its group: the
// siblings between the WS_GROUP marks around it.
void UncheckGroup(const WindowPtr& rec) {
  WindowPtr parent = FindWindowRecord(rec->parent);
  if (!parent) return;
  const std::vector<HWND>& kids = parent->children;
  auto at = std::find(kids.begin(), kids.end(), rec->hwnd);
  if (at == kids.end()) return;
  auto first = at;
  while (first != kids.begin()) {
    WindowPtr r = FindWindowRecord(*first);
    if (r && (r->style & WS_GROUP)) break;
    --first;
  }
  for (auto it = first; it != kids.end(); ++it) {
    WindowPtr r = FindWindowRecord(*it);
    if (!r) continue;
    if (it != first && (r->style & WS_GROUP)) break;
    if (r == rec || !r->wrapped || r->wrapped->kind != ControlKind::Radio) continue;
    if ((r->style & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
    if (r->wrapped->check != BST_UNCHECKED) {
      SetCheck(*r->wrapped, BST_UNCHECKED);
      InvalidateRect(r->hwnd, nullptr, FALSE);
    }
  }
}

void Create(const WindowPtr& rec, ControlKind kind) {
  if (!IsGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto c = std::make_shared<WrappedControl>();
  c->kind = kind;
  HWND hwnd = rec->hwnd;
  DWORD style = rec->style;
  switch (kind) {
    case ControlKind::Edit: {
      auto* e = new QLineEdit;
      e->setFrame(false);  // the frame is the window's margin
      if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
      e->setReadOnly((style & ES_READONLY) != 0);
      e->setAlignment((style & ES_RIGHT)    ? Qt::AlignRight | Qt::AlignVCenter
                      : (style & ES_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter);
      c->line = e;
      c->widget.reset(e);
      break;
    }
    case ControlKind::Memo: {
      auto* m = new QPlainTextEdit;
      m->setFrameShape(QFrame::NoFrame);
      m->setReadOnly((style & ES_READONLY) != 0);
      m->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      m->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      m->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                 : QPlainTextEdit::WidgetWidth);
      c->memo = m;
      c->widget.reset(m);
      break;
    }
    case ControlKind::Push: {
      auto* b = new QPushButton;
      b->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      b->setAutoDefault(false);
      c->button = b;
      c->widget.reset(b);
      break;
    }
    case ControlKind::Check: {
      auto* b = new WholeButton<QCheckBox>;
      DWORD t = style & BS_TYPEMASK;
      b->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
      c->button = b;
      c->widget.reset(b);
      break;
    }
    case ControlKind::Radio: {
      auto* b = new WholeButton<QRadioButton>;
      b->setAutoExclusive(false);  // the group is the sibling windows, handled here
      c->button = b;
      c->widget.reset(b);
      break;
    }
    case ControlKind::Group: {
      auto* g = new QGroupBox;
      c->group = g;
      c->widget.reset(g);
      break;
    }
    case ControlKind::Static: {
      auto* l = new QLabel;
      DWORD t = style & SS_TYPEMASK;
      Qt::Alignment v = (style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
      l->setAlignment((t == SS_RIGHT ? Qt::AlignRight : t == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | v);
      l->setWordWrap(t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT);
      l->setTextFormat(Qt::PlainText);
      c->label = l;
      c->widget.reset(l);
      break;
    }
  }
  c->widget->setAttribute(Qt::WA_DontShowOnScreen);
  c->widget->resize(ClientWidth(*rec), ClientHeight(*rec));
  c->widget->setEnabled(!(rec->style & WS_DISABLED));
  rec->wrapped = c;
  SetWidgetText(*c, *rec);
  auto changed = [hwnd] {
    WindowPtr r = Record(hwnd);
    if (!r || !r->wrapped || r->wrapped->quiet) return;
    WrappedControl& w = *r->wrapped;
    std::string gbk = ToGbk(CurrentText(w));
    if (w.limit > 0 && static_cast<int>(gbk.size()) > w.limit) {
      // Pasted past the limit: cut back at a character boundary.
      QString t = CurrentText(w);
      while (!t.isEmpty() && static_cast<int>(ToGbk(t).size()) > w.limit) t.chop(1);
      w.quiet = true;
      if (w.line) w.line->setText(t);
      if (w.memo) w.memo->setPlainText(t);
      w.quiet = false;
      gbk = ToGbk(t);
    }
    r->text = gbk;
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(r, EN_CHANGE);
  };
  auto repaint = [hwnd] {
    if (Record(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
  };
  if (c->line) {
    QObject::connect(c->line, &QLineEdit::textChanged, c->line, changed);
    QObject::connect(c->line, &QLineEdit::cursorPositionChanged, c->line, repaint);
    QObject::connect(c->line, &QLineEdit::selectionChanged, c->line, repaint);
  }
  if (c->memo) {
    QObject::connect(c->memo, &QPlainTextEdit::textChanged, c->memo, changed);
    QObject::connect(c->memo, &QPlainTextEdit::cursorPositionChanged, c->memo, repaint);
    QObject::connect(c->memo, &QPlainTextEdit::selectionChanged, c->memo, repaint);
    QObject::connect(c->memo->verticalScrollBar(), &QScrollBar::valueChanged, c->memo, repaint);
  }
  if (c->button) {
    QObject::connect(c->button, &QAbstractButton::pressed, c->button, repaint);
    QObject::connect(c->button, &QAbstractButton::released, c->button, repaint);
    QObject::connect(c->button, &QAbstractButton::clicked, c->button, [hwnd] {
      WindowPtr r = Record(hwnd);
      if (!r || !r->wrapped) return;
      WrappedControl& w = *r->wrapped;
      if (w.kind == ControlKind::Check || w.kind == ControlKind::Radio) {
        if (!AutoCheck(r->style)) {
          SetCheck(w, w.check);  // the owner decides, through BM_SETCHECK
        } else if (w.kind == ControlKind::Radio) {
          SetCheck(w, BST_CHECKED);
          UncheckGroup(r);
        } else if (auto* box = qobject_cast<QCheckBox*>(w.button)) {
          Qt::CheckState s = box->checkState();
          w.check = s == Qt::Checked ? BST_CHECKED : s == Qt::PartiallyChecked ? BST_INDETERMINATE : BST_UNCHECKED;
        }
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(r, BN_CLICKED);
    });
  }
}

QWidget* Target(WrappedControl& c, QPoint& p) {
  QWidget* w = c.widget.get();
  if (QWidget* child = w->childAt(p)) {
    p = child->mapTo(w, QPoint(0, 0)) * -1 + p;
    return child;
  }
  return w;
}

void SendMouse(const WindowPtr& rec, UINT message, WPARAM wParam, LPARAM lParam) {
  WrappedControl& c = *rec->wrapped;
  c.widget->resize(ClientWidth(*rec), ClientHeight(*rec));
  QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  QPoint global = p;
  POINT s{p.x(), p.y()};
  if (ClientToScreen(rec->hwnd, &s)) global = QPoint(s.x, s.y);
  Qt::MouseButtons buttons;
  if (wParam & MK_LBUTTON) buttons |= Qt::LeftButton;
  if (wParam & MK_RBUTTON) buttons |= Qt::RightButton;
  if (wParam & MK_MBUTTON) buttons |= Qt::MiddleButton;
  Qt::KeyboardModifiers mods;
  if (wParam & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (wParam & MK_CONTROL) mods |= Qt::ControlModifier;
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (message) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_RBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::RightButton; break;
    case WM_RBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::RightButton; break;
    default: break;
  }
  if (button == Qt::LeftButton && type != QEvent::MouseButtonRelease) buttons |= Qt::LeftButton;
  if (button == Qt::LeftButton && type == QEvent::MouseButtonRelease) buttons &= ~Qt::LeftButton;
  QWidget* target = nullptr;
  QPoint local = p;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || !c.mouseTarget) {
    target = Target(c, local);
    if (type != QEvent::MouseMove) c.mouseTarget = target;
  } else {
    target = c.mouseTarget;
    local = target->mapFrom(c.widget.get(), p);
  }
  QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), button, buttons, mods);
  QCoreApplication::sendEvent(target, &e);
  if (type == QEvent::MouseButtonRelease) c.mouseTarget = nullptr;
}

void SendKey(WrappedControl& c, bool down, int vk) {
  int key = QtKeyFromVk(vk);
  if (!key) return;
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, HeldModifiers());
  QWidget* w = c.memo ? c.memo->viewport() : c.widget.get();
  QCoreApplication::sendEvent(c.memo ? static_cast<QWidget*>(c.memo) : w, &e);
}

// A typed byte; a double-byte character goes to the widget when its second byte comes.
void SendChar(const WindowPtr& rec, unsigned char b) {
  WrappedControl& c = *rec->wrapped;
  std::string bytes;
  if (c.lead) {
    bytes = {static_cast<char>(c.lead), static_cast<char>(b)};
    c.lead = 0;
  } else if (IsGbkLeadByte(b)) {
    c.lead = b;
    return;
  } else {
    if (b < 0x20) return;  // control characters come as keys
    bytes = std::string(1, static_cast<char>(b));
  }
  if (c.kind != ControlKind::Edit && c.kind != ControlKind::Memo) return;
  if ((rec->style & ES_NUMBER) && !(bytes.size() == 1 && bytes[0] >= '0' && bytes[0] <= '9')) {
    return;
  }
  if (c.limit > 0) {
    QString text = CurrentText(c);
    int selected = 0;
    if (c.line) selected = static_cast<int>(ToGbk(c.line->selectedText()).size());
    if (c.memo) selected = static_cast<int>(ToGbk(c.memo->textCursor().selectedText()).size());
    if (static_cast<int>(ToGbk(text).size()) - selected + static_cast<int>(bytes.size()) > c.limit) {
      Notify(rec, EN_MAXTEXT);
      return;
    }
  }
  QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, FromGbk(bytes));
  QCoreApplication::sendEvent(c.widget.get(), &e);
}

COLORREF BrushColor(HBRUSH brush, bool* ok) {
  LOGBRUSH lb{};
  *ok = brush && GetObjectA(brush, sizeof lb, &lb) == static_cast<int>(sizeof lb);
  return lb.lbColor;
}

QColor FromColorref(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The password character needs a style sheet, and a style sheet hides the palette's disabled
// colours: such an edit takes its colours through the sheet too.
void ApplyEditStyleSheet(WrappedControl& c) {
  if (!c.line) return;
  if (!c.passwordChar) {
    c.line->setStyleSheet(QString());
    return;
  }
  QString sheet = QStringLiteral("QLineEdit { lineedit-password-character: %1; ").arg(c.passwordChar);
  if (c.background.isValid()) {
    sheet += QStringLiteral("background-color: %1; color: %2; ")
                 .arg(c.background.name(), c.foreground.name());
  }
  c.line->setStyleSheet(sheet + QLatin1Char('}'));
}

// The classic scheme's colours the edit defaults need (kvcl's GetSysColor table has the same).
constexpr COLORREF kWindowColour = RGB(255, 255, 255);
constexpr COLORREF kWindowTextColour = RGB(0, 0, 0);
constexpr COLORREF kBtnFaceColour = RGB(212, 208, 200);
constexpr COLORREF kGrayTextColour = RGB(128, 128, 128);

// The parent's colours for the control (WM_CTLCOLOR*), applied to the widget's palette. As on
// Windows, a read-only or disabled edit asks with WM_CTLCOLORSTATIC, whose default is the
// button face; a disabled edit shows the button face and grey text whatever the parent says.
void ApplyColours(const WindowPtr& rec, HDC dc) {
  WrappedControl& c = *rec->wrapped;
  if (c.kind == ControlKind::Push || !(rec->style & WS_CHILD)) return;
  bool edit = c.kind == ControlKind::Edit || c.kind == ControlKind::Memo;
  bool disabled = edit && (rec->style & WS_DISABLED);
  bool plainEdit = edit && !disabled && !(rec->style & ES_READONLY);
  UINT message = plainEdit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
  if (edit) {
    SetTextColor(dc, kWindowTextColour);
    SetBkColor(dc, plainEdit ? kWindowColour : kBtnFaceColour);
  }
  LRESULT r = SendMessageA(rec->parent, message, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(rec->hwnd));
  if (!rec->alive || !rec->wrapped) return;
  bool ok = false;
  COLORREF bk = BrushColor(reinterpret_cast<HBRUSH>(r), &ok);
  COLORREF text = GetTextColor(dc);
  if (!ok && edit && !plainEdit) {
    bk = kBtnFaceColour;
    ok = true;
  }
  if (disabled) {
    bk = kBtnFaceColour;
    text = kGrayTextColour;
    ok = true;
  }
  if (!ok) return;
  QColor back = FromColorref(bk), fore = FromColorref(text);
  if (back == c.background && fore == c.foreground && disabled == c.disabledLook) return;
  c.background = back;
  c.foreground = fore;
  c.disabledLook = disabled;
  QPalette pal = c.widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Window, back);
    pal.setColor(group, QPalette::Text, fore);
    pal.setColor(group, QPalette::WindowText, fore);
  }
  if (edit) {
    // Not Qt's disabled look: the colours chosen above.
    pal.setColor(QPalette::Disabled, QPalette::Base, back);
    pal.setColor(QPalette::Disabled, QPalette::Window, back);
    pal.setColor(QPalette::Disabled, QPalette::Text, fore);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, fore);
  }
  c.widget->setPalette(pal);
  if (c.passwordChar) ApplyEditStyleSheet(c);
}

constexpr int kLineCursorPadding = 5;

// Without the focus an edit keeps its selection but does not show it (unless ES_NOHIDESEL):
// the line edit is drawn deselected, quietly, and gets its selection back.
class HiddenSelection {
 public:
  explicit HiddenSelection(QLineEdit* e) : e_(e && e->hasSelectedText() ? e : nullptr) {
    if (!e_) return;
    start_ = e_->selectionStart();
    length_ = e_->selectionLength();
    backwards_ = e_->cursorPosition() == start_;
    QSignalBlocker quiet(e_);
    e_->deselect();
  }
  ~HiddenSelection() {
    if (!e_) return;
    QSignalBlocker quiet(e_);
    if (backwards_) e_->setSelection(start_ + length_, -length_);
    else e_->setSelection(start_, length_);
  }
  HiddenSelection(const HiddenSelection&) = delete;
  HiddenSelection& operator=(const HiddenSelection&) = delete;

 private:
  QLineEdit* e_;
  int start_ = 0, length_ = 0;
  bool backwards_ = false;
};

void Paint(const WindowPtr& rec) {
  WrappedControl& c = *rec->wrapped;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(rec->hwnd, &ps);
  if (!dc) return;
  RECT client{0, 0, ClientWidth(*rec), ClientHeight(*rec)};
  if (c.kind == ControlKind::Push && (rec->style & BS_TYPEMASK) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(rec->id);
    dis.itemAction = ODA_DRAWENTIRE;
    if (c.button->isDown()) dis.itemState |= ODS_SELECTED;
    if (rec->style & WS_DISABLED) dis.itemState |= ODS_DISABLED;
    if (c.focused) dis.itemState |= ODS_FOCUS;
    dis.hwndItem = rec->hwnd;
    dis.hDC = dc;
    dis.rcItem = client;
    if (rec->style & WS_CHILD) {
      SendMessageA(rec->parent, WM_DRAWITEM, static_cast<WPARAM>(rec->id), reinterpret_cast<LPARAM>(&dis));
    }
    EndPaint(rec->hwnd, &ps);
    return;
  }
  ApplyColours(rec, dc);
  if (!rec->alive || !rec->wrapped) return;
  c.widget->resize(client.right, client.bottom);
  QImage* image = BackingImage(rec->hwnd);
  if (image && !image->isNull()) {
    {
      const bool hide = !c.focused && !(rec->style & ES_NOHIDESEL);
      HiddenSelection hidden(hide ? c.line : nullptr);
      c.widget->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    if (c.focused && (c.line || c.memo) && !(rec->style & ES_READONLY)) {
      // The widget is never focused itself: the layer draws the caret.
      QRect caret = c.widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      if (c.memo) caret.translate(c.memo->viewport()->pos());
      // A line edit pads its cursor rectangle by 5 pixels on the left; the insertion point is
      // past the padding.
      const int x = caret.left() + (c.line ? kLineCursorPadding : 0);
      QPainter p(image);
      p.fillRect(QRect(x, caret.top(), 1, std::max(caret.height(), 1)),
                 c.foreground.isValid() ? c.foreground : QColor(Qt::black));
    }
  }
  EndPaint(rec->hwnd, &ps);
}

LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, ControlKind base) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec) return 0;
  if (message == WM_NCCREATE) {
    LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
    ControlKind kind = base;
    if (base == ControlKind::Edit && (rec->style & ES_MULTILINE)) kind = ControlKind::Memo;
    if (base == ControlKind::Push) {
      DWORD t = rec->style & BS_TYPEMASK;
      if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE) kind = ControlKind::Check;
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) kind = ControlKind::Radio;
      if (t == BS_GROUPBOX) kind = ControlKind::Group;
    }
    Create(rec, kind);
    return r;
  }
  std::shared_ptr<WrappedControl> keep = rec->wrapped;
  if (!keep) {
    switch (message) {
      case WM_GETDLGCODE: return 0;
      case EM_GETLINECOUNT: return 1;
      default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
  }
  WrappedControl& c = *keep;
  switch (message) {
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const char*>(lParam);
      rec->text = text ? text : "";
      SetWidgetText(c, *rec);
      InvalidateRect(hwnd, nullptr, TRUE);
      if (c.kind == ControlKind::Edit || c.kind == ControlKind::Memo) Notify(rec, EN_CHANGE);
      return TRUE;
    }
    case WM_SETFONT: {
      c.font = reinterpret_cast<HFONT>(wParam);
      if (auto f = gdi::LookupAs<gdi::Font>(c.font, gdi::Kind::Font); f && gdi::ResolveFont(*f)) {
        c.widget->setFont(*f->qfont);
      } else {
        c.widget->setFont(QApplication::font());
      }
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c.font);
    case WM_ENABLE:
      c.widget->setEnabled(wParam != 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the widget paints all of it
    case WM_PAINT:
      Paint(rec);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c.focused = message == WM_SETFOCUS;
      if (c.button) c.button->setDown(false);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (c.kind == ControlKind::Edit || c.kind == ControlKind::Memo) {
        Notify(rec, c.focused ? EN_SETFOCUS : EN_KILLFOCUS);
      }
      return 0;
    case WM_GETDLGCODE:
      switch (c.kind) {
        case ControlKind::Edit: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
        case ControlKind::Memo: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTALLKEYS;
        case ControlKind::Push:
          return DLGC_BUTTON | ((rec->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        case ControlKind::Radio: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case ControlKind::Check: return DLGC_BUTTON;
        default: return DLGC_STATIC;
      }
    case WM_NCHITTEST:
      // Group boxes and plain statics let the mouse through to the parent.
      if (c.kind == ControlKind::Group || (c.kind == ControlKind::Static && !(rec->style & SS_NOTIFY))) {
        LRESULT hit = DefWindowProcA(hwnd, message, wParam, lParam);
        return hit == HTCLIENT ? HTTRANSPARENT : hit;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
      // A held key presses a button once: its repeats (bit 30 of a key-down) never do.
      if (c.button && message == WM_KEYDOWN && (lParam & (1 << 30))) return 0;
      if (c.kind != ControlKind::Static && c.kind != ControlKind::Group) {
        SendKey(c, message == WM_KEYDOWN, static_cast<int>(wParam));
      }
      return 0;
    case WM_CHAR:
      SendChar(rec, static_cast<unsigned char>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (c.kind == ControlKind::Static || c.kind == ControlKind::Group) {
        if (rec->style & SS_NOTIFY) Notify(rec, message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        return 0;
      }
      if (GetFocus() != hwnd) SetFocus(hwnd);
      SetCapture(hwnd);
      SendMouse(rec, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (c.kind == ControlKind::Static || c.kind == ControlKind::Group) return 0;
      if (GetCapture() == hwnd) ReleaseCapture();
      SendMouse(rec, message, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (c.kind != ControlKind::Static && c.kind != ControlKind::Group) SendMouse(rec, message, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (c.memo) {
        QPointF origin(0, 0);
        QWheelEvent e(origin, origin, QPoint(), QPoint(0, GET_WHEEL_DELTA_WPARAM(wParam)),
                      Qt::NoButton, HeldModifiers(), Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c.memo->viewport(), &e);
        return 0;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    // ---- Edits ----
    case EM_GETSEL: {
      QString t = CurrentText(c);
      int from = 0, to = 0;
      if (c.line) {
        from = c.line->hasSelectedText() ? c.line->selectionStart() : c.line->cursorPosition();
        to = c.line->hasSelectedText() ? c.line->selectionEnd() : from;
      } else if (c.memo) {
        from = c.memo->textCursor().selectionStart();
        to = c.memo->textCursor().selectionEnd();
      }
      DWORD a = static_cast<DWORD>(BytesBefore(t, from)), b = static_cast<DWORD>(BytesBefore(t, to));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
      QString t = CurrentText(c);
      int start = static_cast<int>(static_cast<intptr_t>(wParam));
      int end = static_cast<int>(static_cast<intptr_t>(lParam));
      int n = static_cast<int>(t.size());
      int from, to;
      if (start < 0) {  // no selection: the caret stays
        from = to = c.line ? c.line->cursorPosition() : c.memo ? c.memo->textCursor().position() : 0;
      } else {
        from = CharsBefore(t, start);
        to = end < 0 ? n : CharsBefore(t, end);
      }
      if (c.line) {
        c.line->setSelection(from, to - from);
      } else if (c.memo) {
        QTextCursor cur = c.memo->textCursor();
        cur.setPosition(from);
        cur.setPosition(to, QTextCursor::KeepAnchor);
        c.memo->setTextCursor(cur);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      QString t = FromGbk(lParam ? reinterpret_cast<const char*>(lParam) : "");
      if (c.line) c.line->insert(t);
      if (c.memo) c.memo->insertPlainText(t);
      return 0;
    }
    case EM_LIMITTEXT:
      c.limit = static_cast<int>(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return c.limit > 0 ? c.limit : 0x7FFFFFFE;
    case EM_SETPASSWORDCHAR:
      if (c.line) {
        c.line->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
        c.passwordChar = static_cast<unsigned>(wParam & 0xFF);
        ApplyEditStyleSheet(c);
        if (wParam) {
          rec->style |= ES_PASSWORD;
        } else {
          rec->style &= ~ES_PASSWORD;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case EM_GETPASSWORDCHAR:
      return (c.line && c.line->echoMode() == QLineEdit::Password) ? '*' : 0;
    case EM_SETREADONLY:
      if (c.line) c.line->setReadOnly(wParam != 0);
      if (c.memo) c.memo->setReadOnly(wParam != 0);
      if (wParam) {
        rec->style |= ES_READONLY;
      } else {
        rec->style &= ~ES_READONLY;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case EM_GETLINECOUNT:
      if (c.memo) return std::max(c.memo->document()->blockCount(), 1);
      return (c.kind == ControlKind::Edit) ? 1 : 0;
    case EM_CANUNDO:
      return c.line ? c.line->isUndoAvailable() : c.memo ? c.memo->document()->isUndoAvailable() : 0;
    case EM_UNDO:
    case WM_UNDO:
      if (c.line && c.line->isUndoAvailable()) c.line->undo();
      else if (c.memo && c.memo->document()->isUndoAvailable()) c.memo->undo();
      else return FALSE;
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      if (c.memo) c.memo->document()->clearUndoRedoStacks();
      return 0;
    case WM_CUT:
      if (c.line && !c.line->isReadOnly()) c.line->cut();
      if (c.memo && !c.memo->isReadOnly()) c.memo->cut();
      return 0;
    case WM_COPY:
      if (c.line && c.line->echoMode() == QLineEdit::Normal) c.line->copy();
      if (c.memo) c.memo->copy();
      return 0;
    case WM_PASTE:
      if (c.line && !c.line->isReadOnly()) c.line->paste();
      if (c.memo && !c.memo->isReadOnly()) c.memo->paste();
      return 0;
    case WM_CLEAR:
      if (c.line && !c.line->isReadOnly() && c.line->hasSelectedText()) c.line->del();
      if (c.memo && !c.memo->isReadOnly()) c.memo->textCursor().removeSelectedText();
      return 0;
    case EM_GETMODIFY:
      return c.line ? c.line->isModified() : c.memo ? c.memo->document()->isModified() : 0;
    case EM_SETMODIFY:
      if (c.line) c.line->setModified(wParam != 0);
      if (c.memo) c.memo->document()->setModified(wParam != 0);
      return 0;
    // ---- Buttons ----
    case BM_GETCHECK:
      return c.check;
    case BM_SETCHECK:
      if (c.kind == ControlKind::Check || c.kind == ControlKind::Radio) {
        SetCheck(c, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case BM_GETSTATE:
      return c.check | (c.button && c.button->isDown() ? BST_PUSHED : 0) | (c.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      if (c.button) c.button->setDown(wParam != 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE:
      rec->style = (rec->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      if (auto* push = qobject_cast<QPushButton*>(c.button)) {
        push->setDefault((rec->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      }
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case BM_CLICK:
      if (c.button && !(rec->style & WS_DISABLED)) c.button->click();
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc(h, m, w, l, ControlKind::Edit); }
LRESULT CALLBACK ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc(h, m, w, l, ControlKind::Push); }
LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc(h, m, w, l, ControlKind::Static); }

}  // namespace

void RegisterPredefinedClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const char* name;
      WNDPROC proc;
    };
    for (const Entry& e : {Entry{"EDIT", EditProc}, Entry{"BUTTON", ButtonProc}, Entry{"STATIC", StaticProc}}) {
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS | CS_GLOBALCLASS | CS_PARENTDC;
      wc.lpfnWndProc = e.proc;
      wc.lpszClassName = e.name;
      RegisterClassA(&wc);
    }
    RegisterListClasses();
    RegisterViewClasses();
  });
}

void ForgetWrapped(WindowRecord& rec) {
  ForgetListControl(rec.hwnd);
  if (std::shared_ptr<WrappedControl> c = std::move(rec.wrapped)) {
    // Its own signal handlers may be running: the widget goes once they have returned.
    if (QWidget* w = c->widget.release()) w->deleteLater();
  }
}

}  // namespace kwin
