// The predefined classes "LISTBOX", "COMBOBOX" (with its list, "ComboLBox") and "SCROLLBAR" as
// wrapped Qt widgets: a hidden, parentless widget per window, rendered into the backing image
// by the class procedure on WM_PAINT and fed the input messages that reach that procedure.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win32/error.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_lists.h"
#include "platform/win32/window_record_qt.h"

namespace kwin {

namespace {

enum class Kind { List, ComboList, Combo, Scroll };

constexpr int kGbkRole = Qt::UserRole;       // the item's GBK bytes, as given
constexpr int kDataRole = Qt::UserRole + 1;  // the item's value
constexpr int kHeightRole = Qt::UserRole + 2;  // a variable owner-drawn item's height
constexpr int kDropCount = 8;                // items a drop-down shows before it scrolls

struct ListControl {
  Kind kind = Kind::List;
  std::unique_ptr<QWidget> widget;
  QListWidget* list = nullptr;
  QComboBox* combo = nullptr;
  QLineEdit* edit = nullptr;  // a simple combo's field
  QScrollBar* bar = nullptr;
  HFONT font = nullptr;
  bool focused = false;
  int quiet = 0;  // the layer itself changes the widget: no notifications
  QPointer<QWidget> mouseTarget;
  unsigned char lead = 0;
  // Lists.
  int itemHeight = 0;  // owner-drawn fixed height (0 until measured)
  int columnWidth = 0;  // of a multi-column list; 0 for a list of one column
  HWND owner = nullptr;  // the combo of a combo's list
  // Combos.
  HWND listHwnd = nullptr;
  int fieldHeight = 0;
  int dropHeight = 0;  // asked for at creation (the window's height past the field)
  int dropWidth = 0;
  bool dropped = false;
  int selAtDrop = -1;  // the selection when the list dropped: a pick that changes it notifies
  bool pressedInList = false;
  // Scroll bars.
  int min = 0, max = 100, page = 0, pos = 0, track = 0;
  bool tracking = false;
  bool pressed = false;
};

using ControlPtr = std::shared_ptr<ListControl>;

std::unordered_map<HWND, ControlPtr>& Controls() {
  static std::unordered_map<HWND, ControlPtr> map;  // GUI thread only
  return map;
}

ControlPtr Find(HWND hwnd) {
  auto it = Controls().find(hwnd);
  return it == Controls().end() ? nullptr : it->second;
}

// The values of a window's own scroll bars (SB_HORZ / SB_VERT).
struct BarValues {
  int min = 0, max = 100, page = 0, pos = 0;
};
std::unordered_map<HWND, BarValues[2]>& WindowBars() {
  static std::unordered_map<HWND, BarValues[2]> map;
  return map;
}

struct QuietScope {
  explicit QuietScope(ListControl& c) : c(c) { ++c.quiet; }
  ~QuietScope() { --c.quiet; }
  ListControl& c;
};

QString FromGbk(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
std::string ToGbk(const QString& s) { return Utf8ToGbk(s.toStdString()); }

int QtKeyFromVk(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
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
    case VK_DELETE: return Qt::Key_Delete;
    default: return 0;
  }
}

Qt::KeyboardModifiers HeldModifiers() {
  Qt::KeyboardModifiers m;
  if (GetKeyState(VK_SHIFT) < 0) m |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) < 0) m |= Qt::ControlModifier;
  return m;
}

QColor FromColorref(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool IsOwnerDraw(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(DWORD style) { return !IsOwnerDraw(style) || (style & LBS_HASSTRINGS); }

// Where a list's owner-draw and notification messages go, and what they name: a combo's list
// speaks for its combo.
struct Speaker {
  HWND target = nullptr;  // receives WM_COMMAND / WM_DRAWITEM / WM_MEASUREITEM
  HWND item = nullptr;    // the window named
  UINT id = 0;
  UINT type = ODT_LISTBOX;
};

Speaker SpeakerOf(const WindowPtr& rec, const ListControl& c) {
  Speaker s;
  if (c.kind == Kind::ComboList) {
    WindowPtr combo = FindWindowRecord(c.owner);
    if (!combo) return s;
    s.target = (combo->style & WS_CHILD) ? combo->parent : combo->owner;
    s.item = combo->hwnd;
    s.id = static_cast<UINT>(combo->id);
    s.type = ODT_COMBOBOX;
    return s;
  }
  s.target = (rec->style & WS_CHILD) ? rec->parent : rec->owner;
  s.item = rec->hwnd;
  s.id = static_cast<UINT>(rec->id);
  s.type = c.kind == Kind::Combo ? ODT_COMBOBOX : ODT_LISTBOX;
  return s;
}

void Notify(const WindowPtr& rec, WORD code) {
  if (!rec || !rec->alive || !(rec->style & WS_CHILD) || !rec->parent) return;
  SendMessageA(rec->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(rec->id), code),
               reinterpret_cast<LPARAM>(rec->hwnd));
}

// ---- Lists ----

// Owner-drawn rows are painted by the owner: the view only lays them out.
class OwnerRows : public QStyledItemDelegate {
 public:
  explicit OwnerRows(HWND hwnd) : hwnd_(hwnd) {}
  void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override;

 private:
  HWND hwnd_;
};

int FixedHeight(const WindowPtr& rec, ListControl& c);

QSize OwnerRows::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  WindowPtr rec = FindWindowRecord(hwnd_);
  ControlPtr c = Find(hwnd_);
  if (!rec || !c) return QSize(1, 16);
  if (rec->style & LBS_OWNERDRAWVARIABLE) {
    int h = index.data(kHeightRole).toInt();
    return QSize(std::max(c->columnWidth, 1), h > 0 ? h : 16);
  }
  return QSize(std::max(c->columnWidth, 1), FixedHeight(rec, *c));
}

int FontHeight(const ListControl& c) { return QFontMetrics(c.widget->font()).height(); }

// Asks the owner for one item's height (itemID -1: a combo's field).
int Measure(const WindowPtr& rec, ListControl& c, int item, ULONG_PTR data, int fallback) {
  MEASUREITEMSTRUCT mis{};
  Speaker s = SpeakerOf(rec, c);
  mis.CtlType = s.type;
  mis.CtlID = s.id;
  mis.itemID = static_cast<UINT>(item);
  mis.itemWidth = static_cast<UINT>(ClientWidth(*rec));
  mis.itemHeight = static_cast<UINT>(fallback);
  mis.itemData = data;
  if (s.target) SendMessageA(s.target, WM_MEASUREITEM, static_cast<WPARAM>(s.id), reinterpret_cast<LPARAM>(&mis));
  return std::clamp(static_cast<int>(mis.itemHeight), 1, 255);
}

int FixedHeight(const WindowPtr& rec, ListControl& c) {
  if (c.itemHeight == 0) c.itemHeight = Measure(rec, c, 0, 0, FontHeight(c) + 2);
  return c.itemHeight;
}

QListWidgetItem* MakeItem(const WindowPtr& rec, LPARAM lParam) {
  auto* item = new QListWidgetItem;
  if (HasStrings(rec->style)) {
    const char* s = lParam ? reinterpret_cast<const char*>(lParam) : "";
    item->setData(kGbkRole, QByteArray(s));
    item->setText(FromGbk(s));
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(0));
  } else {
    item->setData(kGbkRole, QByteArray());
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(lParam)));
  }
  return item;
}

std::string ItemGbk(const QListWidgetItem* item) {
  QByteArray b = item->data(kGbkRole).toByteArray();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 128) x = std::tolower(x);
    if (y < 128) y = std::tolower(y);
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int InsertItem(const WindowPtr& rec, ListControl& c, int at, LPARAM lParam, bool add) {
  QuietScope q(c);
  QListWidgetItem* item = MakeItem(rec, lParam);
  int count = c.list->count();
  if (add && (rec->style & LBS_SORT) && HasStrings(rec->style)) {
    std::string s = ItemGbk(item);
    at = count;
    for (int i = 0; i < count; ++i) {
      if (CompareNoCase(s, ItemGbk(c.list->item(i))) < 0) {
        at = i;
        break;
      }
    }
  } else if (add || at < 0 || at > count) {
    if (!add && at > count) {
      delete item;
      return LB_ERR;
    }
    at = count;
  }
  if (rec->style & LBS_OWNERDRAWVARIABLE) {
    ULONG_PTR data = item->data(kDataRole).toULongLong();
    item->setData(kHeightRole, Measure(rec, c, at, data, FontHeight(c) + 2));
  }
  c.list->insertItem(at, item);
  InvalidateRect(rec->hwnd, nullptr, TRUE);
  return at;
}

bool ValidIndex(const ListControl& c, WPARAM index) {
  auto i = static_cast<intptr_t>(index);
  return i >= 0 && i < c.list->count();
}

int FindString(const ListControl& c, WPARAM startAfter, LPARAM text, bool exact) {
  std::string want = text ? reinterpret_cast<const char*>(text) : "";
  int n = c.list->count();
  if (n == 0) return LB_ERR;
  int start = static_cast<int>(static_cast<intptr_t>(startAfter));
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    std::string s = ItemGbk(c.list->item(i));
    if (exact ? CompareNoCase(s, want) == 0
              : s.size() >= want.size() && CompareNoCase(s.substr(0, want.size()), want) == 0) {
      return i;
    }
  }
  return LB_ERR;
}

bool MultiSelect(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

int CurSel(const ListControl& c) {
  QListWidgetItem* item = c.list->currentItem();
  if (!item || !item->isSelected()) return LB_ERR;
  return c.list->row(item);
}

void SetCurSel(ListControl& c, int index) {
  QuietScope q(c);
  if (index < 0 || index >= c.list->count()) {
    c.list->clearSelection();
    c.list->setCurrentItem(nullptr);
    return;
  }
  c.list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  c.list->scrollToItem(c.list->item(index));
}

// The item rectangle in client coordinates.
QRect ItemRect(const ListControl& c, int index) {
  QRect r = c.list->visualItemRect(c.list->item(index));
  r.translate(c.list->viewport()->pos());
  if (c.columnWidth > 0) {
    r.setWidth(c.columnWidth);
    return r;
  }
  r.setLeft(0);
  r.setRight(c.list->viewport()->pos().x() + c.list->viewport()->width() - 1);
  return r;
}

void SyncListSize(const WindowPtr& rec, ListControl& c) {
  QSize size(ClientWidth(*rec), ClientHeight(*rec));
  if (c.widget->size() != size) c.widget->resize(size);
  // The view lays out rows when it is shown; a hidden widget does it on demand.
  c.list->doItemsLayout();
}

void Create(const WindowPtr& rec, Kind kind);

HBRUSH CtlColor(const WindowPtr& rec, ListControl& c, HDC dc, UINT message) {
  Speaker s = SpeakerOf(rec, c);
  if (!s.target) return nullptr;
  LRESULT r = SendMessageA(s.target, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s.item));
  return reinterpret_cast<HBRUSH>(r);
}

void ApplyColours(const WindowPtr& rec, ListControl& c, HDC dc, UINT message) {
  HBRUSH brush = CtlColor(rec, c, dc, message);
  LOGBRUSH lb{};
  if (!brush || GetObjectA(brush, sizeof lb, &lb) != static_cast<int>(sizeof lb)) return;
  QColor back = FromColorref(lb.lbColor), fore = FromColorref(GetTextColor(dc));
  QPalette pal = c.widget->palette();
  if (pal.color(QPalette::Base) == back && pal.color(QPalette::Text) == fore) return;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Window, back);
    pal.setColor(group, QPalette::Text, fore);
    pal.setColor(group, QPalette::WindowText, fore);
  }
  c.widget->setPalette(pal);
}

void SendDrawItem(const WindowPtr& rec, ListControl& c, HDC dc, int item, const QRect& r, UINT state) {
  Speaker s = SpeakerOf(rec, c);
  if (!s.target) return;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = s.type;
  dis.CtlID = s.id;
  dis.itemID = static_cast<UINT>(item);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hwndItem = s.item;
  dis.hDC = dc;
  dis.rcItem = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  ListControl* list = &c;
  ControlPtr keep;
  if (c.kind == Kind::Combo) {
    keep = Find(c.listHwnd);
    list = keep.get();
  }
  if (list && list->list && item >= 0 && item < list->list->count()) {
    dis.itemData = static_cast<ULONG_PTR>(list->list->item(item)->data(kDataRole).toULongLong());
  }
  SaveDC(dc);  // what the owner selects into the DC stays with its item
  SendMessageA(s.target, WM_DRAWITEM, static_cast<WPARAM>(s.id), reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, -1);
}

void PaintList(const WindowPtr& rec, ListControl& c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(rec->hwnd, &ps);
  if (!dc) return;
  ApplyColours(rec, c, dc, WM_CTLCOLORLISTBOX);
  if (!rec->alive) return;
  SyncListSize(rec, c);
  QImage* image = BackingImage(rec->hwnd);
  if (image && !image->isNull()) {
    c.widget->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  if (IsOwnerDraw(rec->style)) {
    QRect view(c.list->viewport()->pos(), c.list->viewport()->size());
    UINT common = (rec->style & WS_DISABLED) ? ODS_DISABLED : 0;
    bool focused = c.focused || (c.kind == Kind::ComboList && c.owner && GetFocus() == c.owner);
    int current = c.list->currentRow();
    for (int i = 0; i < c.list->count(); ++i) {
      QRect r = ItemRect(c, i);
      if (r.bottom() < view.top()) continue;
      if (r.top() > view.bottom()) break;
      UINT state = common;
      if (c.list->item(i)->isSelected()) state |= ODS_SELECTED;
      if (focused && i == current && c.kind == Kind::List) state |= ODS_FOCUS;
      SendDrawItem(rec, c, dc, i, r, state);
      if (!rec->alive) return;
    }
  }
  EndPaint(rec->hwnd, &ps);
}

QWidget* Target(QWidget* root, QPoint& p) {
  if (QWidget* child = root->childAt(p)) {
    p = child->mapFrom(root, p);
    return child;
  }
  return root;
}

void SendMouse(const WindowPtr& rec, ListControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  QPoint global = p;
  POINT s{p.x(), p.y()};
  if (ClientToScreen(rec->hwnd, &s)) global = QPoint(s.x, s.y);
  Qt::MouseButtons buttons;
  if (wParam & MK_LBUTTON) buttons |= Qt::LeftButton;
  if (wParam & MK_RBUTTON) buttons |= Qt::RightButton;
  Qt::KeyboardModifiers mods;
  if (wParam & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (wParam & MK_CONTROL) mods |= Qt::ControlModifier;
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  switch (message) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    default: break;
  }
  if (button == Qt::LeftButton && type != QEvent::MouseButtonRelease) buttons |= Qt::LeftButton;
  if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::LeftButton;
  QWidget* target = nullptr;
  QPoint local = p;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || !c.mouseTarget) {
    target = Target(c.widget.get(), local);
    if (type != QEvent::MouseMove) c.mouseTarget = target;
  } else {
    target = c.mouseTarget;
    local = target->mapFrom(c.widget.get(), p);
  }
  QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), button, buttons, mods);
  QCoreApplication::sendEvent(target, &e);
  if (type == QEvent::MouseButtonRelease) c.mouseTarget = nullptr;
}

void SendKey(QWidget* to, bool down, int vk) {
  int key = QtKeyFromVk(vk);
  if (!key || !to) return;
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, HeldModifiers());
  QCoreApplication::sendEvent(to, &e);
}

// A typed byte for an edit field; a double-byte character goes when its second byte comes.
void SendChar(ListControl& c, QWidget* to, unsigned char b) {
  std::string bytes;
  if (c.lead) {
    bytes = {static_cast<char>(c.lead), static_cast<char>(b)};
    c.lead = 0;
  } else if (IsGbkLeadByte(b)) {
    c.lead = b;
    return;
  } else {
    if (b < 0x20) return;
    bytes = std::string(1, static_cast<char>(b));
  }
  QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, FromGbk(bytes));
  QCoreApplication::sendEvent(to, &e);
}

// ---- Combos ----

int ComboKind(const WindowRecord& rec) {
  int k = static_cast<int>(rec.style & CBS_TYPEMASK);
  return k == 0 ? CBS_DROPDOWN : k;
}

QLineEdit* ComboEdit(const ListControl& c) { return c.edit ? c.edit : c.combo ? c.combo->lineEdit() : nullptr; }

QStyleOptionComboBox ComboOption(const ListControl& c) {
  QStyleOptionComboBox opt;
  opt.initFrom(c.combo);
  opt.editable = c.combo->isEditable();
  opt.rect = QRect(0, 0, c.combo->width(), c.combo->height());
  return opt;
}

QRect ComboButton(const ListControl& c) {
  if (!c.combo) return QRect();
  QStyleOptionComboBox opt = ComboOption(c);
  return c.combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, c.combo);
}

QRect ComboField(const ListControl& c) {
  if (!c.combo) return QRect(0, 0, c.edit->width(), c.edit->height());
  QStyleOptionComboBox opt = ComboOption(c);
  return c.combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c.combo);
}

ControlPtr ListOf(const ListControl& c) { return Find(c.listHwnd); }

// Selection changes of a combo's list show in its field.
void ShowSelection(const WindowPtr& rec, ListControl& c) {
  ControlPtr l = ListOf(c);
  if (!l) return;
  int sel = CurSel(*l);
  std::string text = sel >= 0 ? ItemGbk(l->list->item(sel)) : std::string();
  QuietScope q(c);
  rec->text = text;
  if (QLineEdit* e = ComboEdit(c)) {
    e->setText(FromGbk(text));
    e->selectAll();
  }
  if (c.combo && !c.combo->isEditable()) {
    c.combo->setItemText(0, IsOwnerDraw(rec->style) ? QString() : FromGbk(text));
  }
  InvalidateRect(rec->hwnd, nullptr, FALSE);
}

void LayoutSimpleList(const WindowPtr& rec, ListControl& c) {
  if (ComboKind(*rec) != CBS_SIMPLE || !c.listHwnd) return;
  int h = std::max(ClientHeight(*rec) - c.fieldHeight, 0);
  SetWindowPos(c.listHwnd, nullptr, 0, c.fieldHeight, ClientWidth(*rec), h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowSelection(const WindowPtr& rec, ListControl& c);

void CloseUp(const WindowPtr& rec, ListControl& c, bool accept) {
  if (!c.dropped) return;
  c.dropped = false;
  if (!accept) {
    // The mouse moved the list's selection only while it was open.
    if (ControlPtr l = Find(c.listHwnd); l && CurSel(*l) != c.selAtDrop) {
      SetCurSel(*l, c.selAtDrop);
      ShowSelection(rec, c);
    }
  }
  ShowWindow(c.listHwnd, SW_HIDE);
  InvalidateRect(rec->hwnd, nullptr, FALSE);
  Notify(rec, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(rec, CBN_CLOSEUP);
}

void DropDown(const WindowPtr& rec, ListControl& c) {
  if (c.dropped || ComboKind(*rec) == CBS_SIMPLE || !c.listHwnd) return;
  Notify(rec, CBN_DROPDOWN);  // the owner may fill the list now
  if (!rec->alive) return;
  ControlPtr l = ListOf(c);
  WindowPtr lrec = FindWindowRecord(c.listHwnd);
  if (!l || !lrec) return;
  int count = std::max(l->list->count(), 1);
  int rows = 0;
  if (lrec->style & LBS_OWNERDRAWVARIABLE) {
    for (int i = 0; i < std::min(count, kDropCount) && i < l->list->count(); ++i) {
      rows += l->list->item(i)->data(kHeightRole).toInt();
    }
    if (rows == 0) rows = FontHeight(*l) + 2;
  } else {
    int each = IsOwnerDraw(lrec->style) ? FixedHeight(lrec, *l) : QFontMetrics(l->widget->font()).height() + 2;
    rows = std::min(count, kDropCount) * each;
  }
  int height = c.dropHeight > 0 && l->list->count() == 0 ? c.dropHeight : rows + 2;
  int width = std::max(c.dropWidth, rec->width);
  POINT at{-rec->ncLeft, ClientHeight(*rec) + rec->ncBottom};
  ClientToScreen(rec->hwnd, &at);
  c.dropped = true;
  c.selAtDrop = CurSel(*l);
  SetWindowPos(c.listHwnd, HWND_TOPMOST, at.x, at.y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (int sel = CurSel(*l); sel >= 0) l->list->scrollToItem(l->list->item(sel));
  InvalidateRect(rec->hwnd, nullptr, FALSE);
}

// A list item was picked with the mouse (or Enter) in the drop-down.
void Pick(const WindowPtr& rec, ListControl& c, int index) {
  ControlPtr l = ListOf(c);
  if (!l) return;
  int before = c.dropped ? c.selAtDrop : CurSel(*l);
  if (index >= 0) SetCurSel(*l, index);
  ShowSelection(rec, c);
  CloseUp(rec, c, true);
  if (rec->alive && index >= 0 && index != before) Notify(rec, CBN_SELCHANGE);
}

void PaintCombo(const WindowPtr& rec, ListControl& c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(rec->hwnd, &ps);
  if (!dc) return;
  bool editable = ComboKind(*rec) != CBS_DROPDOWNLIST;
  ApplyColours(rec, c, dc, editable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  if (!rec->alive) return;
  QWidget* w = c.combo ? static_cast<QWidget*>(c.combo) : c.edit;
  w->resize(ClientWidth(*rec), c.combo ? ClientHeight(*rec) : c.fieldHeight);
  QImage* image = BackingImage(rec->hwnd);
  if (image && !image->isNull()) {
    if (ComboKind(*rec) == CBS_SIMPLE) {
      QPainter p(image);
      p.fillRect(image->rect(), c.widget->palette().color(QPalette::Window));
    }
    QLineEdit* e = ComboEdit(c);
    // Without the focus the field keeps its selection but does not show it.
    const bool hide = e && !c.focused && e->hasSelectedText();
    const int selStart = hide ? e->selectionStart() : 0, selLength = hide ? e->selectionLength() : 0;
    const bool backwards = hide && e->cursorPosition() == selStart;
    if (hide) {
      QSignalBlocker quiet(e);
      e->deselect();
    }
    w->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (hide) {
      QSignalBlocker quiet(e);
      if (backwards) e->setSelection(selStart + selLength, -selLength);
      else e->setSelection(selStart, selLength);
    }
    if (c.focused && e && !c.dropped) {
      // A line edit pads its cursor rectangle by 5 pixels on the left.
      QRect caret = e->inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(e->mapTo(w, QPoint()));
      QPainter p(image);
      p.fillRect(QRect(caret.left() + 5, caret.top(), 1, std::max(caret.height(), 1)),
                 e->palette().color(QPalette::Text));
    }
  }
  if (!editable && IsOwnerDraw(rec->style)) {
    ControlPtr l = ListOf(c);
    int sel = l ? CurSel(*l) : -1;
    UINT state = ODS_COMBOBOXEDIT;
    if (c.focused && !c.dropped) state |= ODS_SELECTED | ODS_FOCUS;
    if (rec->style & WS_DISABLED) state |= ODS_DISABLED;
    SendDrawItem(rec, c, dc, sel, ComboField(c), state);
    if (!rec->alive) return;
  }
  EndPaint(rec->hwnd, &ps);
}

// ---- Scroll bars ----

int MaxPos(const ListControl& c) { return std::max(c.min, c.max - std::max(c.page - 1, 0)); }

void ShowBar(ListControl& c) {
  QuietScope q(c);
  c.bar->setRange(c.min, MaxPos(c));
  c.bar->setPageStep(std::max(c.page, 1));
  if (!c.tracking) c.bar->setSliderPosition(c.pos);
}

void SendScroll(const WindowPtr& rec, int code, int pos) {
  HWND to = (rec->style & WS_CHILD) ? rec->parent : rec->owner;
  if (!to) return;
  UINT message = (rec->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(to, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(rec->hwnd));
}

int ApplyInfo(ListControl& c, const SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    c.min = si.nMin;
    c.max = std::max(si.nMax, si.nMin);
  }
  if (si.fMask & SIF_PAGE) c.page = static_cast<int>(std::min<UINT>(si.nPage, static_cast<UINT>(c.max - c.min + 1)));
  if (si.fMask & SIF_POS) c.pos = si.nPos;
  c.pos = std::clamp(c.pos, c.min, MaxPos(c));
  return c.pos;
}

void FillInfo(const ListControl& c, SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    si.nMin = c.min;
    si.nMax = c.max;
  }
  if (si.fMask & SIF_PAGE) si.nPage = static_cast<UINT>(c.page);
  if (si.fMask & SIF_POS) si.nPos = c.pos;
  if (si.fMask & SIF_TRACKPOS) si.nTrackPos = c.tracking ? c.track : c.pos;
}

int ScrollKeyCode(WPARAM vk) {
  switch (vk) {
    case VK_UP: case VK_LEFT: return SB_LINEUP;
    case VK_DOWN: case VK_RIGHT: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: return -1;
  }
}

// ---- Creation ----

void Create(const WindowPtr& rec, Kind kind) {
  if (!IsGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto c = std::make_shared<ListControl>();
  c->kind = kind;
  HWND hwnd = rec->hwnd;
  DWORD style = rec->style;
  switch (kind) {
    case Kind::List:
    case Kind::ComboList: {
      auto* l = new QListWidget;
      l->setFrameShape(QFrame::NoFrame);  // the frame is the window's margin
      l->setSelectionMode((style & LBS_NOSEL)          ? QAbstractItemView::NoSelection
                          : (style & LBS_EXTENDEDSEL)  ? QAbstractItemView::ExtendedSelection
                          : (style & LBS_MULTIPLESEL)  ? QAbstractItemView::MultiSelection
                                                       : QAbstractItemView::SingleSelection);
      l->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      if (style & LBS_DISABLENOSCROLL) l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      l->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      l->setUniformItemSizes(!(style & LBS_OWNERDRAWVARIABLE));
      l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
      if (IsOwnerDraw(style)) l->setItemDelegate(new OwnerRows(hwnd));
      if (kind == Kind::List && (style & LBS_MULTICOLUMN)) {
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        c->columnWidth = 120;
        if (!IsOwnerDraw(style)) l->setGridSize(QSize(c->columnWidth, QFontMetrics(l->font()).height() + 2));
      }
      c->list = l;
      c->widget.reset(l);
      break;
    }
    case Kind::Combo: {
      if (ComboKind(*rec) == CBS_SIMPLE) {
        auto* e = new QLineEdit;
        c->edit = e;
        c->widget.reset(e);
      } else {
        auto* cb = new QComboBox;
        cb->setEditable(ComboKind(*rec) == CBS_DROPDOWN);
        cb->addItem(QString());  // the field's text; the items live in the list window
        cb->setFrame(true);
        c->combo = cb;
        c->widget.reset(cb);
      }
      break;
    }
    case Kind::Scroll: {
      auto* b = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
      c->bar = b;
      c->widget.reset(b);
      break;
    }
  }
  c->widget->setAttribute(Qt::WA_DontShowOnScreen);
  c->widget->resize(ClientWidth(*rec), ClientHeight(*rec));
  c->widget->setEnabled(!(style & WS_DISABLED));
  Controls()[hwnd] = c;
  if (QLineEdit* e = ComboEdit(*c)) e->setText(FromGbk(rec->text));

  if (c->list) {
    QObject::connect(c->list, &QListWidget::itemSelectionChanged, c->list, [hwnd] {
      WindowPtr r = FindWindowRecord(hwnd);
      ControlPtr k = Find(hwnd);
      if (!r || !k) return;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (k->quiet) return;
      if (k->kind == Kind::List && (r->style & LBS_NOTIFY)) Notify(r, LBN_SELCHANGE);
    });
    QObject::connect(c->list, &QListWidget::currentRowChanged, c->list, [hwnd](int) {
      if (FindWindowRecord(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
    });
    QObject::connect(c->list->verticalScrollBar(), &QScrollBar::valueChanged, c->list, [hwnd](int) {
      if (FindWindowRecord(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
    });
  }
  if (QLineEdit* e = ComboEdit(*c)) {
    QObject::connect(e, &QLineEdit::textChanged, e, [hwnd](const QString& t) {
      WindowPtr r = FindWindowRecord(hwnd);
      ControlPtr k = Find(hwnd);
      if (!r || !k) return;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (k->quiet) return;
      r->text = ToGbk(t);
      Notify(r, CBN_EDITUPDATE);
      Notify(r, CBN_EDITCHANGE);
    });
    auto repaint = [hwnd] {
      if (FindWindowRecord(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
    };
    QObject::connect(e, &QLineEdit::cursorPositionChanged, e, repaint);
    QObject::connect(e, &QLineEdit::selectionChanged, e, repaint);
  }
  if (c->bar) {
    QScrollBar* b = c->bar;
    ShowBar(*c);
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [hwnd, b](int action) {
      WindowPtr r = FindWindowRecord(hwnd);
      ControlPtr k = Find(hwnd);
      if (!r || !k || k->quiet) return;
      int code = -1;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove:
          if (b->isSliderDown()) {
            k->tracking = true;
            k->track = b->sliderPosition();
            InvalidateRect(hwnd, nullptr, FALSE);
            SendScroll(r, SB_THUMBTRACK, k->track);
            return;
          }
          break;
        default: break;
      }
      // The bar moves only when its owner sets the position.
      if (code >= 0) SendScroll(r, code, k->pos);
      if (ControlPtr again = Find(hwnd); again && !again->tracking) {
        QuietScope q(*again);
        b->setSliderPosition(again->pos);
      }
    });
    QObject::connect(b, &QAbstractSlider::sliderReleased, b, [hwnd, b] {
      WindowPtr r = FindWindowRecord(hwnd);
      ControlPtr k = Find(hwnd);
      if (!r || !k || !k->tracking) return;
      int at = k->track;
      SendScroll(r, SB_THUMBPOSITION, at);
      if (ControlPtr again = Find(hwnd)) {
        again->tracking = false;
        QuietScope q(*again);
        b->setSliderPosition(again->pos);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
    });
  }
}

// ---- Procedures ----

LRESULT CommonMessage(const WindowPtr& rec, ListControl& c, UINT message, WPARAM wParam, LPARAM lParam, bool* done) {
  *done = true;
  HWND hwnd = rec->hwnd;
  switch (message) {
    case WM_SETFONT:
      c.font = reinterpret_cast<HFONT>(wParam);
      if (auto f = gdi::LookupAs<gdi::Font>(c.font, gdi::Kind::Font); f && gdi::ResolveFont(*f)) {
        c.widget->setFont(*f->qfont);
      } else {
        c.widget->setFont(QApplication::font());
      }
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c.font);
    case WM_ENABLE:
      c.widget->setEnabled(wParam != 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      *done = false;
      return 0;
  }
}

LRESULT ListMessage(const WindowPtr& rec, ListControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = rec->hwnd;
  switch (message) {
    case WM_PAINT:
      PaintList(rec, c);
      return 0;
    case WM_SIZE:
      SyncListSize(rec, c);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c.focused = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (c.kind == Kind::List && (rec->style & LBS_NOTIFY)) Notify(rec, c.focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_KEYUP:
      SyncListSize(rec, c);
      if (wParam == VK_SPACE) {
        // The space toggles the caret item of a multiple-selection list, nothing else.
        QListWidgetItem* item = c.list->currentItem();
        if (message == WM_KEYDOWN && item && (rec->style & LBS_MULTIPLESEL) && !(rec->style & LBS_EXTENDEDSEL)) {
          item->setSelected(!item->isSelected());
        }
        return 0;
      }
      // Only the moving keys go to the view (Home, End, arrows, pages).
      if (int key = QtKeyFromVk(static_cast<int>(wParam)); key >= Qt::Key_Home && key <= Qt::Key_PageDown) {
        SendKey(c.list, message == WM_KEYDOWN, static_cast<int>(wParam));
      }
      return 0;
    case WM_CHAR: {
      // A typed character selects the next item it begins.
      if (wParam < 0x21 || wParam >= 0x80 || MultiSelect(rec->style) || c.kind != Kind::List) return 0;
      char s[2] = {static_cast<char>(wParam), 0};
      int i = FindString(c, static_cast<WPARAM>(c.list->currentRow()), reinterpret_cast<LPARAM>(s), false);
      if (i >= 0 && i != c.list->currentRow()) {
        c.list->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);  // notifies as a click does
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SyncListSize(rec, c);
      if (c.kind == Kind::ComboList) {
        c.pressedInList = true;
        SetCapture(hwnd);
        SendMouse(rec, c, WM_LBUTTONDOWN, wParam, lParam);
        return 0;
      }
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!FindWindowRecord(hwnd)) return 0;
      SetCapture(hwnd);
      SendMouse(rec, c, message, wParam, lParam);
      if (message == WM_LBUTTONDBLCLK && (rec->style & LBS_NOTIFY)) {
        QPoint p = c.list->viewport()->mapFrom(c.widget.get(), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        if (c.list->itemAt(p)) Notify(rec, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() == hwnd) ReleaseCapture();
      SendMouse(rec, c, message, wParam, lParam);
      if (c.kind == Kind::ComboList && c.pressedInList) {
        c.pressedInList = false;
        QPoint p = c.list->viewport()->mapFrom(c.widget.get(), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        QListWidgetItem* item = c.list->itemAt(p);
        WindowPtr combo = FindWindowRecord(c.owner);
        ControlPtr cc = Find(c.owner);
        if (combo && cc && item) Pick(combo, *cc, c.list->row(item));
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (c.kind == Kind::ComboList && c.list) {
        // The drop-down's selection follows the mouse.
        QPoint p = c.list->viewport()->mapFrom(c.widget.get(), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        if (QListWidgetItem* item = c.list->itemAt(p); item && !item->isSelected()) SetCurSel(c, c.list->row(item));
        return 0;
      }
      SendMouse(rec, c, message, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL: {
      QPointF origin(0, 0);
      QWheelEvent e(origin, origin, QPoint(), QPoint(0, GET_WHEEL_DELTA_WPARAM(wParam)), Qt::NoButton,
                    HeldModifiers(), Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(c.list->viewport(), &e);
      return 0;
    }
    case LB_ADDSTRING:
      return InsertItem(rec, c, -1, lParam, true);
    case LB_INSERTSTRING:
      return InsertItem(rec, c, static_cast<int>(static_cast<intptr_t>(wParam)), lParam, false);
    case LB_DELETESTRING: {
      if (!ValidIndex(c, wParam)) return LB_ERR;
      QuietScope q(c);
      delete c.list->takeItem(static_cast<int>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return c.list->count();
    }
    case LB_RESETCONTENT: {
      QuietScope q(c);
      c.list->clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETCOUNT:
      return c.list->count();
    case LB_GETTEXTLEN:
      if (!ValidIndex(c, wParam)) return LB_ERR;
      if (!HasStrings(rec->style)) return static_cast<LRESULT>(sizeof(ULONG_PTR));
      return static_cast<LRESULT>(ItemGbk(c.list->item(static_cast<int>(wParam))).size());
    case LB_GETTEXT: {
      if (!ValidIndex(c, wParam) || !lParam) return LB_ERR;
      QListWidgetItem* item = c.list->item(static_cast<int>(wParam));
      if (!HasStrings(rec->style)) {
        ULONG_PTR data = item->data(kDataRole).toULongLong();
        std::memcpy(reinterpret_cast<void*>(lParam), &data, sizeof data);
        return static_cast<LRESULT>(sizeof data);
      }
      std::string s = ItemGbk(item);
      std::memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
      return static_cast<LRESULT>(s.size());
    }
    case LB_GETITEMDATA:
      if (!ValidIndex(c, wParam)) return LB_ERR;
      return static_cast<LRESULT>(c.list->item(static_cast<int>(wParam))->data(kDataRole).toULongLong());
    case LB_SETITEMDATA:
      if (!ValidIndex(c, wParam)) return LB_ERR;
      c.list->item(static_cast<int>(wParam))->setData(kDataRole, QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(lParam)));
      return LB_OKAY;
    case LB_GETCURSEL:
      if (MultiSelect(rec->style)) return c.list->currentRow() >= 0 ? c.list->currentRow() : LB_ERR;
      return CurSel(c);
    case LB_SETCURSEL: {
      if (MultiSelect(rec->style)) return LB_ERR;
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      SetCurSel(c, i);
      return ValidIndex(c, wParam) ? i : LB_ERR;
    }
    case LB_GETSEL:
      if (!ValidIndex(c, wParam)) return LB_ERR;
      return c.list->item(static_cast<int>(wParam))->isSelected() ? 1 : 0;
    case LB_SETSEL: {
      if (!MultiSelect(rec->style)) return LB_ERR;
      QuietScope q(c);
      int i = static_cast<int>(static_cast<intptr_t>(lParam));
      if (i == -1) {
        for (int k = 0; k < c.list->count(); ++k) c.list->item(k)->setSelected(wParam != 0);
        return LB_OKAY;
      }
      if (i < 0 || i >= c.list->count()) return LB_ERR;
      c.list->item(i)->setSelected(wParam != 0);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSelect(rec->style)) return LB_ERR;
      int n = 0;
      for (int k = 0; k < c.list->count(); ++k) n += c.list->item(k)->isSelected() ? 1 : 0;
      return n;
    }
    case LB_GETSELITEMS: {
      if (!MultiSelect(rec->style)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      for (int k = 0; k < c.list->count() && n < static_cast<int>(wParam); ++k) {
        if (c.list->item(k)->isSelected()) out[n++] = k;
      }
      return n;
    }
    case LB_GETCARETINDEX:
      return c.list->currentRow() >= 0 ? c.list->currentRow() : 0;
    case LB_SETCARETINDEX: {
      if (!ValidIndex(c, wParam)) return LB_ERR;
      QuietScope q(c);
      c.list->setCurrentRow(static_cast<int>(wParam), QItemSelectionModel::NoUpdate);
      return LB_OKAY;
    }
    case LB_GETTOPINDEX: {
      SyncListSize(rec, c);
      QModelIndex top = c.list->indexAt(QPoint(1, 1));
      return top.isValid() ? top.row() : 0;
    }
    case LB_SETTOPINDEX: {
      if (!ValidIndex(c, wParam)) return LB_ERR;
      SyncListSize(rec, c);
      c.list->scrollToItem(c.list->item(static_cast<int>(wParam)), QAbstractItemView::PositionAtTop);
      return LB_OKAY;
    }
    case LB_SETCOLUMNWIDTH: {
      if (!(rec->style & LBS_MULTICOLUMN)) return LB_ERR;
      c.columnWidth = std::max(static_cast<int>(wParam), 1);
      if (!IsOwnerDraw(rec->style)) c.list->setGridSize(QSize(c.columnWidth, FontHeight(c) + 2));
      c.list->doItemsLayout();
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      if (!ValidIndex(c, wParam) || !lParam) return LB_ERR;
      SyncListSize(rec, c);
      QRect r = ItemRect(c, static_cast<int>(wParam));
      *reinterpret_cast<RECT*>(lParam) = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      SyncListSize(rec, c);
      QPoint p = c.list->viewport()->mapFrom(c.widget.get(), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      QListWidgetItem* item = c.list->itemAt(p);
      if (item) return MAKELRESULT(c.list->row(item), 0);
      return MAKELRESULT(std::max(c.list->count() - 1, 0), 1);
    }
    case LB_SETITEMHEIGHT: {
      int h = std::clamp(static_cast<int>(LOWORD(lParam)), 1, 255);
      if (rec->style & LBS_OWNERDRAWVARIABLE) {
        if (!ValidIndex(c, wParam)) return LB_ERR;
        c.list->item(static_cast<int>(wParam))->setData(kHeightRole, h);
      } else {
        c.itemHeight = h;
      }
      c.list->doItemsLayout();
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      if (rec->style & LBS_OWNERDRAWVARIABLE) {
        if (!ValidIndex(c, wParam)) return LB_ERR;
        return c.list->item(static_cast<int>(wParam))->data(kHeightRole).toInt();
      }
      if (IsOwnerDraw(rec->style)) return FixedHeight(rec, c);
      SyncListSize(rec, c);
      if (c.list->count() > 0) return c.list->visualItemRect(c.list->item(0)).height();
      return FontHeight(c) + 2;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return FindString(c, wParam, lParam, message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = FindString(c, wParam, lParam, false);
      if (i >= 0) SetCurSel(c, i);
      return i;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// The combo's CB_* item messages are its list's LB_* ones (sent, so a subclass of the list sees them).
UINT ListMessageOf(UINT cb) {
  switch (cb) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    default: return 0;
  }
}

bool OnButton(const ListControl& c, LPARAM lParam) {
  return ComboButton(c).contains(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
}

LRESULT ComboMessage(const WindowPtr& rec, ListControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = rec->hwnd;
  int kind = ComboKind(*rec);
  if (UINT lb = ListMessageOf(message)) {
    LRESULT r = c.listHwnd ? SendMessageA(c.listHwnd, lb, wParam, lParam) : CB_ERR;
    if (message == CB_RESETCONTENT || message == CB_DELETESTRING) {
      if (WindowPtr again = FindWindowRecord(hwnd); again && kind == CBS_DROPDOWNLIST) ShowSelection(again, c);
    }
    return r;
  }
  switch (message) {
    case WM_CREATE: {
      // The window's height past the field is the drop-down's; the window keeps the field.
      QFontMetrics fm(c.widget->font());
      int field = fm.height() + 8;
      if (IsOwnerDraw(rec->style) && kind == CBS_DROPDOWNLIST) field = Measure(rec, c, -1, 0, fm.height() + 2) + 6;
      c.fieldHeight = field;
      DWORD ls = WS_VSCROLL | LBS_NOTIFY | (rec->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
      if (rec->style & CBS_HASSTRINGS) ls |= LBS_HASSTRINGS;
      if (rec->style & CBS_SORT) ls |= LBS_SORT;
      if (kind == CBS_SIMPLE) {
        ls |= WS_CHILD | WS_VISIBLE | WS_BORDER;
        c.listHwnd = CreateWindowExA(0, "ComboLBox", "", ls, 0, field, rec->width, std::max(rec->height - field, 0),
                                     hwnd, nullptr, nullptr, hwnd);
      } else {
        c.dropHeight = std::max(rec->height - field, 0);
        ls |= WS_POPUP | WS_BORDER;
        c.listHwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, "ComboLBox", "", ls, 0, 0,
                                     rec->width, std::max(c.dropHeight, 20), hwnd, nullptr, nullptr, hwnd);
        if (rec->height != field) SetWindowPos(hwnd, nullptr, 0, 0, rec->width, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return c.listHwnd ? 0 : -1;
    }
    case WM_DESTROY:
      if (c.listHwnd && IsWindow(c.listHwnd)) DestroyWindow(c.listHwnd);
      c.listHwnd = nullptr;
      return 0;
    case WM_SIZE:
      LayoutSimpleList(rec, c);
      return 0;
    case WM_PAINT:
      PaintCombo(rec, c);
      return 0;
    case WM_SETTEXT: {
      const char* t = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (kind == CBS_DROPDOWNLIST) {
        // Only an item's text can show: the item is selected.
        ControlPtr l = ListOf(c);
        int i = l ? FindString(*l, static_cast<WPARAM>(-1), lParam, true) : -1;
        if (i < 0) return CB_ERR;
        SetCurSel(*l, i);
        ShowSelection(rec, c);
        return TRUE;
      }
      rec->text = t;
      {
        QuietScope q(c);
        ComboEdit(c)->setText(FromGbk(t));
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c.focused = message == WM_SETFOCUS;
      if (!c.focused && reinterpret_cast<HWND>(wParam) != c.listHwnd) CloseUp(rec, c, false);
      if (QLineEdit* e = ComboEdit(c); e && c.focused) e->selectAll();
      InvalidateRect(hwnd, nullptr, FALSE);
      if (c.listHwnd) InvalidateRect(c.listHwnd, nullptr, FALSE);
      Notify(rec, c.focused ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (c.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!FindWindowRecord(hwnd)) return 0;
      if (kind == CBS_DROPDOWNLIST || (kind == CBS_DROPDOWN && OnButton(c, lParam))) {
        // A list drops only for the box that has the keyboard: the focus change may have been
        // turned away (a box opened as the last field lost it took the focus elsewhere).
        if (GetFocus() != hwnd) return 0;
        if (c.dropped) {
          CloseUp(rec, c, false);
        } else {
          DropDown(rec, c);
        }
        return 0;
      }
      SetCapture(hwnd);
      SendMouse(rec, c, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      if (c.mouseTarget) SendMouse(rec, c, message, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (c.mouseTarget) SendMouse(rec, c, message, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        if (c.dropped) {
          ControlPtr l = ListOf(c);
          Pick(rec, c, l ? CurSel(*l) : -1);
        } else {
          DropDown(rec, c);
        }
        return 0;
      }
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN: {
      ControlPtr l = ListOf(c);
      if (wParam == VK_F4) {
        if (c.dropped) {
          Pick(rec, c, l ? CurSel(*l) : -1);
        } else {
          DropDown(rec, c);
        }
        return 0;
      }
      if (c.dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        if (wParam == VK_RETURN) {
          Pick(rec, c, l ? CurSel(*l) : -1);
        } else {
          CloseUp(rec, c, false);
        }
        return 0;
      }
      if (l && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT ||
                (kind == CBS_DROPDOWNLIST && (wParam == VK_HOME || wParam == VK_END)))) {
        int n = l->list->count();
        if (n == 0) return 0;
        int sel = CurSel(*l);
        int step = wParam == VK_PRIOR || wParam == VK_NEXT ? kDropCount - 1 : 1;
        int next = wParam == VK_HOME ? 0 : wParam == VK_END ? n - 1
                   : (wParam == VK_UP || wParam == VK_PRIOR) ? std::max(sel < 0 ? 0 : sel - step, 0)
                                                             : std::min(sel + step, n - 1);
        if (next != sel) {
          SetCurSel(*l, next);
          c.selAtDrop = next;
          ShowSelection(rec, c);
          Notify(rec, CBN_SELCHANGE);
        }
        return 0;
      }
      if (QLineEdit* e = ComboEdit(c)) SendKey(e, true, static_cast<int>(wParam));
      return 0;
    }
    case WM_KEYUP:
      if (QLineEdit* e = ComboEdit(c)) SendKey(e, false, static_cast<int>(wParam));
      return 0;
    case WM_CHAR:
      if (QLineEdit* e = ComboEdit(c)) {
        SendChar(c, e, static_cast<unsigned char>(wParam));
      } else if (ControlPtr l = ListOf(c); l && wParam >= 0x20) {
        // A typed letter selects the next item it begins.
        char s[2] = {static_cast<char>(wParam), 0};
        int i = FindString(*l, static_cast<WPARAM>(CurSel(*l)), reinterpret_cast<LPARAM>(s), false);
        if (i >= 0 && i != CurSel(*l)) {
          SetCurSel(*l, i);
          ShowSelection(rec, c);
          Notify(rec, CBN_SELCHANGE);
        }
      }
      return 0;
    case CB_GETCURSEL: {
      ControlPtr l = ListOf(c);
      return l ? CurSel(*l) : CB_ERR;
    }
    case CB_SETCURSEL: {
      ControlPtr l = ListOf(c);
      if (!l) return CB_ERR;
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      SetCurSel(*l, i);
      ShowSelection(rec, c);
      return ValidIndex(*l, wParam) ? i : CB_ERR;
    }
    case CB_SELECTSTRING: {
      ControlPtr l = ListOf(c);
      int i = l ? FindString(*l, wParam, lParam, false) : CB_ERR;
      if (i >= 0) {
        SetCurSel(*l, i);
        ShowSelection(rec, c);
      }
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) {
        DropDown(rec, c);
      } else {
        CloseUp(rec, c, false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r{};
      GetWindowRect(c.listHwnd, &r);
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
      c.dropWidth = static_cast<int>(wParam);
      return c.dropWidth;
    case CB_GETDROPPEDWIDTH:
      return std::max(c.dropWidth, rec->width);
    case CB_SETITEMHEIGHT:
      if (static_cast<intptr_t>(wParam) == -1) {
        c.fieldHeight = std::clamp(static_cast<int>(lParam), 1, 255) + 6;
        if (kind != CBS_SIMPLE) SetWindowPos(hwnd, nullptr, 0, 0, rec->width, c.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return CB_OKAY;
      }
      return c.listHwnd ? SendMessageA(c.listHwnd, LB_SETITEMHEIGHT, wParam, lParam) : CB_ERR;
    case CB_GETITEMHEIGHT:
      if (static_cast<intptr_t>(wParam) == -1) return c.fieldHeight - 6;
      return c.listHwnd ? SendMessageA(c.listHwnd, LB_GETITEMHEIGHT, wParam, lParam) : CB_ERR;
    case CB_LIMITTEXT:
      if (QLineEdit* e = ComboEdit(c)) e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
      return TRUE;
    case CB_GETEDITSEL: {
      QLineEdit* e = ComboEdit(c);
      if (!e) return CB_ERR;
      QString t = e->text();
      int from = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
      int to = e->hasSelectedText() ? e->selectionEnd() : from;
      DWORD a = static_cast<DWORD>(ToGbk(t.left(from)).size()), b = static_cast<DWORD>(ToGbk(t.left(to)).size());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELRESULT(a, b);
    }
    case CB_SETEDITSEL: {
      QLineEdit* e = ComboEdit(c);
      if (!e) return CB_ERR;
      auto start = static_cast<SHORT>(LOWORD(lParam)), end = static_cast<SHORT>(HIWORD(lParam));
      QString t = e->text();
      auto chars = [&](int bytes) {
        int n = 0;
        while (n < t.size() && static_cast<int>(ToGbk(t.left(n + 1)).size()) <= bytes) ++n;
        return n;
      };
      if (start < 0) {
        e->deselect();
      } else {
        int from = chars(start), to = end < 0 ? static_cast<int>(t.size()) : chars(end);
        e->setSelection(from, to - from);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case CB_GETCOMBOBOXINFO:
      return GetComboBoxInfo(hwnd, reinterpret_cast<PCOMBOBOXINFO>(lParam));
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT ScrollMessage(const WindowPtr& rec, ListControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = rec->hwnd;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (!dc) return 0;
      c.widget->resize(ClientWidth(*rec), ClientHeight(*rec));
      QImage* image = BackingImage(hwnd);
      if (image && !image->isNull()) {
        c.widget->render(image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c.focused = message == WM_SETFOCUS;
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!c.widget->isEnabled()) return 0;
      if ((rec->style & WS_TABSTOP) && GetFocus() != hwnd) SetFocus(hwnd);
      if (!FindWindowRecord(hwnd)) return 0;
      c.widget->resize(ClientWidth(*rec), ClientHeight(*rec));
      c.pressed = true;
      SetCapture(hwnd);
      SendMouse(rec, c, WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (c.pressed) SendMouse(rec, c, message, wParam, lParam);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() == hwnd) ReleaseCapture();
      if (!c.pressed) return 0;
      c.pressed = false;
      SendMouse(rec, c, message, wParam, lParam);
      if (WindowPtr again = FindWindowRecord(hwnd)) SendScroll(again, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_KEYDOWN: {
      int code = ScrollKeyCode(wParam);
      if (code >= 0) SendScroll(rec, code, c.pos);
      return 0;
    }
    case WM_KEYUP:
      if (ScrollKeyCode(wParam) >= 0) SendScroll(rec, SB_ENDSCROLL, 0);
      return 0;
    case SBM_SETPOS: {
      int old = c.pos;
      SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(static_cast<intptr_t>(wParam)), 0};
      ApplyInfo(c, si);
      ShowBar(c);
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS:
      return c.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = c.pos;
      SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(static_cast<intptr_t>(wParam)),
                    static_cast<int>(lParam), 0, 0, 0};
      ApplyInfo(c, si);
      ShowBar(c);
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = c.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = c.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return c.pos;
      int pos = ApplyInfo(c, *si);
      ShowBar(c);
      if (wParam) InvalidateRect(hwnd, nullptr, FALSE);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return FALSE;
      FillInfo(c, *si);
      return TRUE;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Kind base) {
  WindowPtr rec = FindWindowRecord(hwnd);
  if (!rec) return 0;
  if (message == WM_NCCREATE) {
    LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
    Create(rec, base);
    if (ControlPtr c = Find(hwnd); c && base == Kind::ComboList) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      c->owner = cs ? static_cast<HWND>(cs->lpCreateParams) : nullptr;
    }
    return r;
  }
  if (message == WM_NCDESTROY) {
    Controls().erase(hwnd);
    WindowBars().erase(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  ControlPtr keep = Find(hwnd);
  if (!keep) return DefWindowProcA(hwnd, message, wParam, lParam);
  ListControl& c = *keep;
  bool done = false;
  LRESULT r = CommonMessage(rec, c, message, wParam, lParam, &done);
  if (done) {
    if (message == WM_SETFONT && c.kind == Kind::Combo && c.listHwnd) SendMessageA(c.listHwnd, WM_SETFONT, wParam, lParam);
    return r;
  }
  switch (c.kind) {
    case Kind::List:
    case Kind::ComboList: return ListMessage(rec, c, message, wParam, lParam);
    case Kind::Combo: return ComboMessage(rec, c, message, wParam, lParam);
    case Kind::Scroll: return ScrollMessage(rec, c, message, wParam, lParam);
  }
  return 0;
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return Procedure(h, m, w, l, Kind::List); }
LRESULT CALLBACK ComboListProc(HWND h, UINT m, WPARAM w, LPARAM l) { return Procedure(h, m, w, l, Kind::ComboList); }
LRESULT CALLBACK ComboBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return Procedure(h, m, w, l, Kind::Combo); }
LRESULT CALLBACK ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) { return Procedure(h, m, w, l, Kind::Scroll); }

bool IsScrollBarWindow(HWND hwnd) {
  ControlPtr c = Find(hwnd);
  return c && c->kind == Kind::Scroll;
}

BarValues* WindowBar(HWND hwnd, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  if (!FindWindowRecord(hwnd)) return nullptr;
  return &WindowBars()[hwnd][bar];
}

}  // namespace

void RegisterListClasses() {
  struct Entry {
    const char* name;
    WNDPROC proc;
  };
  for (const Entry& e : {Entry{"LISTBOX", ListBoxProc}, Entry{"ComboLBox", ComboListProc},
                         Entry{"COMBOBOX", ComboBoxProc}, Entry{"SCROLLBAR", ScrollBarProc}}) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS | CS_PARENTDC;
    wc.lpfnWndProc = e.proc;
    wc.lpszClassName = e.name;
    RegisterClassA(&wc);
  }
}

void ForgetListControl(HWND hwnd) {
  auto it = Controls().find(hwnd);
  if (it != Controls().end()) {
    ControlPtr c = std::move(it->second);
    Controls().erase(it);
    // Its own signal handlers may be running: the widget goes once they have returned.
    if (QWidget* w = c->widget.release()) w->deleteLater();
  }
  WindowBars().erase(hwnd);
}

}  // namespace kwin

using kwin::ControlPtr;

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  kwin::WindowPtr rec = kwin::FindWindowRecord(combo);
  ControlPtr c = kwin::Find(combo);
  if (!rec || !c || c->kind != kwin::Kind::Combo || !info) {
    if (rec) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kwin::QuietScope q(*c);
  QWidget* w = c->combo ? static_cast<QWidget*>(c->combo) : c->edit;
  w->resize(kwin::ClientWidth(*rec), c->combo ? kwin::ClientHeight(*rec) : c->fieldHeight);
  QRect field = kwin::ComboField(*c), button = kwin::ComboButton(*c);
  info->rcItem = RECT{field.left(), field.top(), field.right() + 1, field.bottom() + 1};
  info->rcButton = button.isValid() ? RECT{button.left(), button.top(), button.right() + 1, button.bottom() + 1} : RECT{0, 0, 0, 0};
  info->stateButton = c->combo ? (c->dropped ? STATE_SYSTEM_PRESSED : 0) : STATE_SYSTEM_INVISIBLE;
  info->hwndCombo = combo;
  info->hwndItem = combo;
  info->hwndList = c->listHwnd;
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL) {
    return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  }
  kwin::BarValues* v = kwin::WindowBar(hwnd, bar);
  if (!v) return 0;
  kwin::ListControl tmp;
  tmp.min = v->min, tmp.max = v->max, tmp.page = v->page, tmp.pos = v->pos;
  kwin::ApplyInfo(tmp, *info);
  v->min = tmp.min, v->max = tmp.max, v->page = tmp.page, v->pos = tmp.pos;
  return v->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  kwin::BarValues* v = kwin::WindowBar(hwnd, bar);
  if (!v) return FALSE;
  kwin::ListControl tmp;
  tmp.min = v->min, tmp.max = v->max, tmp.page = v->page, tmp.pos = v->pos;
  kwin::FillInfo(tmp, *info);
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &si);
  int old = si.nPos;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  if (bar == SB_CTL && !kwin::IsScrollBarWindow(hwnd)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}
