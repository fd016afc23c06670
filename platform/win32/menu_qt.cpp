// Menus: the item lists, the popup menu window "#32768", the menu loop and the thread hooks.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/thread.h"
#include "platform/win32/menu.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_record_qt.h"

namespace {

// ---- Item lists ----

struct Item {
  UINT type = 0;   // MFT_*
  UINT state = 0;  // MFS_*
  UINT id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;
  std::string text;  // GBK
};

// The index of an item in this list is its position for MF_BYPOSITION calls, so inserting or
// erasing one shifts every later position.
struct Menu {
  bool popup = true;
  std::vector<Item> items;
};

// Handles are keys into this map, not pointers, so a stale handle is simply not found. FindMenu,
// FindItem, ValidSub and DestroyTree do not take the lock themselves; their callers hold it for as
// long as they use what those return.
struct MenuTable {
  std::recursive_mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Menu>> menus;
  uintptr_t next = 0x100;  // values are never issued twice
};

// Allocated once and not deleted, so the table can still be used while other static objects are
// being destroyed at exit.
MenuTable& Menus() {
  static MenuTable* table = new MenuTable;
  return *table;
}

HMENU NewMenu(bool popup) {
  MenuTable& t = Menus();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  // The counter is shifted past a fixed low digit of 6: 0x100 gives the handle 0x1006, the next
  // 0x1016. Hook handles end in 9 instead, so the two kinds do not look alike.
  uintptr_t value = (t.next++ << 4) | 0x6;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  t.menus[value] = m;
  return reinterpret_cast<HMENU>(value);
}

// Under the table lock.
Menu* FindMenu(HMENU menu) {
  // The raw pointer returned is good only while the lock is held and the menu stays in the table.
  auto& all = Menus().menus;
  auto it = all.find(reinterpret_cast<uintptr_t>(menu));
  if (it == all.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// The item named by position or (searching submenus depth first) by command; under the lock.
struct Found {
  Menu* menu = nullptr;
  HMENU handle = nullptr;
  int index = -1;
};

// By position only the given menu is looked at; by command the first match in item order wins,
// with a submenu searched at the point where its item stands. With a submenu holding command 5 at
// index 0 and a plain command 5 at index 1, the one in the submenu is found. A miss returns a
// Found whose menu is null.
Found FindItem(HMENU handle, UINT item, bool byPosition, int depth = 0) {
  Menu* m = FindMenu(handle);
  // Menus can be nested in a ring through an intermediate menu, which ValidSub does not detect;
  // the depth limit ends the descent then.
  if (!m || depth > 32) return {};
  if (byPosition) {
    if (item >= m->items.size()) return {};
    return {m, handle, static_cast<int>(item)};
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // An item with a submenu is not matched by its own id, and a separator's id is ignored, so
    // neither can hide a real command.
    if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) return {m, handle, static_cast<int>(i)};
    if (it.sub) {
      // A submenu that is no longer in the table gives an empty result, and the search goes on
      // with the next item.
      Found f = FindItem(it.sub, item, false, depth + 1);
      if (f.menu) return f;
    }
  }
  return {};
}

bool ByPosition(UINT flags) { return (flags & MF_BYPOSITION) != 0; }

Item ItemFromFlags(UINT flags, UINT_PTR newItem, LPCSTR text) {
  Item it;
  if (flags & MF_SEPARATOR) it.type |= MFT_SEPARATOR;
  if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
  if (flags & MF_MENUBARBREAK) it.type |= MFT_MENUBARBREAK;
  if (flags & MF_CHECKED) it.state |= MFS_CHECKED;
  // Grayed and disabled are kept as one state; GetMenuState and EnableMenuItem report both flags
  // for it.
  if (flags & (MF_GRAYED | MF_DISABLED)) it.state |= MFS_GRAYED;
  if (flags & MF_DEFAULT) it.state |= MFS_DEFAULT;
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(newItem);
    // For a submenu the id is the handle cut to the width of a UINT.
    it.id = static_cast<UINT>(newItem);
  } else {
    it.id = static_cast<UINT>(newItem);
  }
  if (text && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

// Null means no submenu and is accepted. Otherwise the handle must be in the table and differ from
// the parent; only this direct self-nesting is refused.
bool ValidSub(HMENU sub, HMENU parent) {
  return !sub || (sub != parent && FindMenu(sub) != nullptr);
}

void DestroyTree(HMENU handle, int depth = 0) {
  MenuTable& t = Menus();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.menus.end() || depth > 32) return;
  // Holds the menu alive after its map entry is erased, so that its items can still be walked.
  std::shared_ptr<Menu> m = it->second;
  // Erased before descending: a submenu that leads back here, or one reached twice, is then not
  // found and the recursion stops.
  t.menus.erase(it);
  for (const Item& item : m->items)
    if (item.sub) DestroyTree(item.sub, depth + 1);
}

// A copy of a menu's items, for laying out and drawing without the lock.
std::vector<Item> Snapshot(HMENU handle) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(handle);
  // An unknown handle gives an empty list, for which LayOut produces a content area of 1 by 1.
  return m ? m->items : std::vector<Item>{};
}

// ---- Hooks of the thread ----

struct Hook {
  HHOOK handle;
  int id;
  HOOKPROC proc;
};
// Initial-exec, as the thread id: every window procedure call looks at it.
__attribute__((tls_model("initial-exec"))) thread_local std::vector<Hook> t_hooks;
// Threads share this counter, hence the atomic, while each thread has its own hook list.
std::atomic<uintptr_t> g_nextHook{1};

// Calls just the first hook of the kind at or after start; later ones run only when that hook
// calls CallNextHookEx. With the list message filter A, window hook B, message filter C, a start
// of 0 runs A, and A's CallNextHookEx starts at 1, passes over B and runs C.
LRESULT CallHookFrom(size_t start, int id, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = start; i < t_hooks.size(); ++i) {
    // The list is not touched again after the call, so a hook may add or remove hooks while it
    // runs.
    if (t_hooks[i].id == id) return t_hooks[i].proc(code, wParam, lParam);
  }
  return 0;
}

bool HasHook(int id) {
  for (const Hook& h : t_hooks)
    if (h.id == id) return true;
  return false;
}

// ---- The popup window and the menu loop ----

constexpr int kFrame = 3;
constexpr int kCheckWidth = 22;
constexpr int kArrowWidth = 18;
constexpr int kAccelGap = 20;
constexpr int kSeparatorHeight = 9;
// Extra space before a column that begins with MFT_MENUBARBREAK; Draw puts a vertical line in it.
constexpr int kBarBreakGap = 7;
constexpr COLORREF kBack = RGB(240, 240, 240);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(49, 106, 197);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kLine = RGB(160, 160, 160);
constexpr COLORREF kFrameColour = RGB(128, 128, 128);
const char kMenuClass[] = "#32768";

struct Loop;

// The state behind one popup window. The Popups map owns it from WM_NCCREATE until WM_NCDESTROY,
// so a pointer to it must not be used once the window is destroyed.
struct Popup {
  HWND hwnd = nullptr;
  HMENU menu = nullptr;
  // A copy taken by LayOut; a later change to the menu shows only after another MN_SIZEWINDOW.
  std::vector<Item> items;
  // Runs parallel to items, one rectangle for each, separators included.
  std::vector<RECT> rects;  // client coordinates
  // The left edge of each column. An item's column is recognised by its rectangle having exactly
  // this left value, which Draw and ColumnStep rely on.
  std::vector<int> columnLefts;
  int accelRight = 0;
  SIZE content{0, 0};
  // An index into items, or -1 for no selection; MN_SELECTITEM is what changes it.
  int selected = -1;
  // Cleared by WM_SETREDRAW with 0; selection changes are then recorded without invalidating the
  // rows.
  bool redraw = true;
  // Points at a local variable of TrackPopupMenuEx, which closes its popups before that variable
  // goes out of scope.
  Loop* loop = nullptr;
  int parentIndex = -1;  // the item of the parent popup that opened this one
};

// There is no lock here: Loop::Open creates these windows, and TrackPopupMenuEx starts a loop only
// on the GUI thread.
std::map<HWND, std::unique_ptr<Popup>>& Popups() {
  static auto* popups = new std::map<HWND, std::unique_ptr<Popup>>;
  return *popups;
}

Popup* PopupOf(HWND hwnd) {
  auto it = Popups().find(hwnd);
  return it == Popups().end() ? nullptr : it->second.get();
}

// A stock object, so it is selected and deselected but not deleted.
HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The text before the tab and the accelerator text after it.
void SplitText(const std::string& text, std::string& label, std::string& accel) {
  // "Open\tCtrl+O" splits into "Open" and "Ctrl+O"; without a tab the whole text is the label. A
  // byte search works for GBK, whose trail bytes start at 0x40, well above the tab.
  size_t tab = text.find('\t');
  label = text.substr(0, tab);
  accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// With prefix set, an ampersand counts as a mnemonic mark and adds no width; accelerator text is
// measured literally. Draw uses the same two modes, so measured and drawn widths agree.
int TextWidth(HDC dc, const std::string& text, bool prefix) {
  if (text.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_CALCRECT | (prefix ? 0u : DT_NOPREFIX));
  return r.right - r.left;
}

// Splits the items into columns at the break flags, stacks each column from y = 0 and makes all
// its rows as wide as its widest label and accelerator need. The results are in client
// coordinates, without the frame.
void LayOut(Popup& p) {
  p.items = Snapshot(p.menu);
  p.rects.assign(p.items.size(), RECT{0, 0, 0, 0});
  p.columnLefts.clear();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, MenuFont());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // A font 13 pixels high gives rows of 21; fonts below 10 are held at the minimum of 18.
  const int itemHeight = std::max<int>(tm.tmHeight + 8, 18);
  int x = 0, height = 0;
  size_t begin = 0;
  while (begin < p.items.size() || (begin == 0 && p.items.empty())) {
    if (p.items.empty()) break;
    // The search for the column's end starts after its first item, so the break flag that opened
    // the column does not close it at once and each pass takes at least one item.
    size_t end = begin + 1;
    while (end < p.items.size() && !(p.items[end].type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) ++end;
    if (begin > 0 && (p.items[begin].type & MFT_MENUBARBREAK)) x += kBarBreakGap;
    int label = 0, accel = 0, y = 0;
    for (size_t i = begin; i < end; ++i) {
      const Item& it = p.items[i];
      int h = (it.type & MFT_SEPARATOR) ? kSeparatorHeight : itemHeight;
      // The right edge is a placeholder until the whole column has been measured.
      p.rects[i] = RECT{x, y, x, y + h};
      y += h;
      if (it.type & MFT_SEPARATOR) continue;
      std::string l, a;
      SplitText(it.text, l, a);
      label = std::max(label, TextWidth(dc, l, true));
      accel = std::max(accel, TextWidth(dc, a, false));
    }
    // A label of 60 and an accelerator of 40 give 22 + 60 + 20 + 40 + 18 = 160; without any
    // accelerator in the column it is 22 + 60 + 18 = 100.
    int width = kCheckWidth + label + (accel ? kAccelGap + accel : 0) + kArrowWidth;
    for (size_t i = begin; i < end; ++i) p.rects[i].right = x + width;
    p.columnLefts.push_back(x);
    p.accelRight = width - kArrowWidth;  // within the column
    x += width;
    height = std::max(height, y);
    begin = end;
  }
  // Kept at 1 or more each way, so an empty menu still gets a window with a client area.
  p.content = SIZE{std::max(x, 1), std::max(height, 1)};
  // The font has to be out of the device context before the context is deleted.
  SelectObject(dc, oldFont);
  DeleteDC(dc);
}

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// LineTo leaves out the end point, so callers pass an end one pixel beyond the last one wanted.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // A pen still selected into a device context must not be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void CheckMark(HDC dc, const RECT& r, COLORREF c, bool radio) {
  int cx = r.left + kCheckWidth / 2, cy = (r.top + r.bottom) / 2;
  if (radio) {
    HBRUSH b = CreateSolidBrush(c);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
    Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(pen);
    return;
  }
  for (int d = 0; d < 2; ++d) {  // a two-pixel tick
    Line(dc, cx - 4, cy - 1 + d, cx - 1, cy + 2 + d, c);
    // Starts on the end point the first stroke left out, so the two strokes join without a gap.
    Line(dc, cx - 1, cy + 2 + d, cx + 5, cy - 4 + d, c);
  }
}

void Arrow(HDC dc, const RECT& r, COLORREF c) {
  int x = r.right - kArrowWidth / 2 - 2, cy = (r.top + r.bottom) / 2;
  // Four vertical lines of 7, 5, 3 and 1 pixels side by side form a triangle pointing right.
  for (int i = 0; i < 4; ++i) Line(dc, x + i, cy - 3 + i, x + i, cy + 4 - i, c);
}

// Serves both WM_PAINT and WM_PRINTCLIENT, so it depends on nothing but the popup and the given
// device context, and paints the whole client area.
void Draw(Popup& p, HDC dc) {
  RECT client{0, 0, 0, 0};
  GetClientRect(p.hwnd, &client);
  FillSolid(dc, client, kBack);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, MenuFont());
  // Starts at the second column, as the first has nothing to its left to be divided from.
  for (size_t c = 1; c < p.columnLefts.size(); ++c) {
    size_t first = 0;
    while (first < p.rects.size() && p.rects[first].left != p.columnLefts[c]) ++first;
    if (first < p.items.size() && (p.items[first].type & MFT_MENUBARBREAK)) {
      // The middle of the gap: a column before it ending at 100 puts this one at 107, and the line
      // at 107 - 3 - 1 = 103.
      int lx = p.columnLefts[c] - kBarBreakGap / 2 - 1;
      Line(dc, lx, 0, lx, client.bottom, kLine);
    }
  }
  for (size_t i = 0; i < p.items.size(); ++i) {
    const Item& it = p.items[i];
    const RECT& r = p.rects[i];
    if (it.type & MFT_SEPARATOR) {
      int y = (r.top + r.bottom) / 2;
      Line(dc, r.left + 2, y, r.right - 2, y, kLine);
      continue;
    }
    bool selected = static_cast<int>(i) == p.selected;
    bool grayed = (it.state & MFS_GRAYED) != 0;
    if (selected) FillSolid(dc, r, kHighlight);
    // Gray wins over the highlight text colour, so a selected disabled item still looks disabled.
    COLORREF colour = grayed ? kGray : (selected ? kHighlightText : kText);
    SetTextColor(dc, colour);
    std::string label, accel;
    SplitText(it.text, label, accel);
    RECT tr{r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom};
    DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!accel.empty()) {
      RECT ar{r.left + kCheckWidth, r.top, r.right - kArrowWidth, r.bottom};
      DrawTextA(dc, accel.c_str(), static_cast<int>(accel.size()), &ar,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
    if (it.state & MFS_CHECKED) CheckMark(dc, r, colour, (it.type & MFT_RADIOCHECK) != 0);
    if (it.sub) Arrow(dc, r, colour);
  }
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
}

// Works in window coordinates, where 0,0 is the window's corner and not the client's. The four
// strips cover just the border that WM_NCCALCSIZE reserves, and the outline is drawn last, over
// them.
void DrawFrame(HWND hwnd) {
  RECT w{0, 0, 0, 0};
  GetWindowRect(hwnd, &w);
  int width = w.right - w.left, height = w.bottom - w.top;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  RECT all{0, 0, width, height};
  FillSolid(dc, RECT{0, 0, width, kFrame}, kBack);
  FillSolid(dc, RECT{0, height - kFrame, width, height}, kBack);
  FillSolid(dc, RECT{0, 0, kFrame, height}, kBack);
  FillSolid(dc, RECT{width - kFrame, 0, width, height}, kBack);
  HBRUSH b = CreateSolidBrush(kFrameColour);
  FrameRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(hwnd, dc);
}

// Moves or sizes the popup as a window manager would: WM_WINDOWPOSCHANGING passes the chain
// first, and what it leaves is applied.
void PlaceWindow(HWND hwnd, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{hwnd, HWND_TOPMOST, x, y, cx, cy, flags};
  // Sent synchronously, so whoever handles it can edit pos before it is used below.
  SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // Handling the message may have destroyed the window.
  if (!IsWindow(hwnd)) return;
  // The show flag is held back here and carried out by ShowWindow with SW_SHOWNA, which shows the
  // popup without activating it.
  SetWindowPos(hwnd, HWND_TOPMOST, pos.x, pos.y, pos.cx, pos.cy,
               (pos.flags & ~SWP_SHOWWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER);
  if (pos.flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
}

RECT ScreenArea() {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect g = s->geometry();
    // QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it: a
    // screen 1920 wide at 0 has right() 1919 and gives 1920.
    return RECT{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  }
  // Without a screen the area is 16384 square, large enough that ordinary positions are not moved.
  return RECT{0, 0, 1 << 14, 1 << 14};
}

// One run of a menu, from TrackPopupMenuEx to its return. Input reaches Key and Mouse, which act
// on the popups in the stack; ending the menu only records a result through Finish, and the
// windows are closed later by the function that runs the loop.
struct Loop {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<HWND> stack;  // the root popup first
  // The chosen command, or 0 when the menu was cancelled.
  UINT result = 0;
  bool done = false;
  bool notify = true;
  kwin::QueuedMessageFilter previousFilter = nullptr;

  Popup* Deepest() { return stack.empty() ? nullptr : PopupOf(stack.back()); }

  // The first call decides and later ones are ignored. The wake-up is needed because the loop may
  // be asleep in processEvents, waiting for an event that might not come.
  void Finish(UINT command) {
    if (done) return;
    result = command;
    done = true;
    if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
  }

  // SendMessageA runs the owner's code before it returns, and that code may end the loop or
  // destroy menus and windows. Callers therefore check their state again afterwards.
  void Notify(UINT message, WPARAM wParam, LPARAM lParam) {
    if (notify && IsWindow(owner)) SendMessageA(owner, message, wParam, lParam);
  }

  // Opens the popup of menu; parent is the popup it drops from (NULL for the root).
  HWND Open(HMENU menu, int x, int y, Popup* parent, int parentIndex) {
    // Sent before the items are copied, so the owner can still change the menu in answer to it;
    // the copy is taken at MN_SIZEWINDOW below.
    Notify(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
           MAKELPARAM(parentIndex < 0 ? 0 : parentIndex, 0));
    // The owner may have called EndMenu or destroyed this menu while handling the message.
    if (done || !IsMenu(menu)) return nullptr;
    auto p = std::make_unique<Popup>();
    p->menu = menu;
    p->loop = this;
    p->parentIndex = parentIndex;
    Popup* raw = p.get();
    // Created with no size; the window has to exist before it can lay itself out and be measured.
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass,
                                "", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner, nullptr,
                                nullptr, raw);
    if (!hwnd) return nullptr;
    p.release();  // the window owns it now (WM_NCCREATE took it)
    stack.push_back(hwnd);
    // With wParam 1 the popup lays out its items and resizes itself. This must come before
    // GetWindowRect, which would otherwise give an empty size.
    SendMessageA(hwnd, MN_SIZEWINDOW, 1, 0);
    if (!IsWindow(hwnd)) return nullptr;
    RECT wr{0, 0, 0, 0};
    GetWindowRect(hwnd, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    RECT screen = ScreenArea();
    if (parent) {
      RECT pw{0, 0, 0, 0}, item{0, 0, 0, 0};
      GetWindowRect(parent->hwnd, &pw);
      GetMenuItemRect(parent->hwnd, parent->menu, static_cast<UINT>(parentIndex), &item);
      // Overlaps the parent by one frame width. The top is raised by the same amount, so the first
      // row of the submenu lines up with the item that opened it.
      x = pw.right - kFrame;
      y = item.top - kFrame;
      // No room on the right: the submenu goes to the parent's left. With the parent at 1800 to
      // 1900, a width of 150 and a screen edge at 1920, x goes from 1897 to 1800 - 150 + 3 = 1653.
      if (x + w > screen.right) x = std::max<int>(pw.left - w + kFrame, screen.left);
    } else {
      if (flags & TPM_RIGHTALIGN) x -= w;
      else if (flags & TPM_CENTERALIGN) x -= w / 2;
      if (flags & TPM_BOTTOMALIGN) y -= h;
      else if (flags & TPM_VCENTERALIGN) y -= h / 2;
      if (x + w > screen.right) x = screen.right - w;
      // The left edge is checked last, so a popup wider than the screen shows its beginning.
      if (x < screen.left) x = screen.left;
    }
    // A root popup jumps above the point if it fits there, while a submenu only slides up. With a
    // screen bottom of 1080, y 1000 and height 200, the root goes to 800 and a submenu to 880.
    if (y + h > screen.bottom) y = (y - h >= screen.top && !parent) ? y - h : screen.bottom - h;
    if (y < screen.top) y = screen.top;
    // SWP_NOSIZE makes the zero width and height count for nothing.
    PlaceWindow(hwnd, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    if (!IsWindow(hwnd)) return nullptr;
    UpdateWindow(hwnd);
    return hwnd;
  }

  // Closes the popups above depth `keep` (the number of popups left open).
  void CloseTo(size_t keep) {
    // Closes the deepest first. Each handle leaves the stack before its window is destroyed, so
    // code that runs during the destruction does not find it there.
    while (stack.size() > keep) {
      HWND hwnd = stack.back();
      stack.pop_back();
      if (IsWindow(hwnd)) {
        Popup* p = PopupOf(hwnd);
        // Read beforehand, because DestroyWindow leads to WM_NCDESTROY, which frees the Popup.
        HMENU menu = p ? p->menu : nullptr;
        DestroyWindow(hwnd);
        if (menu) Notify(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
      }
    }
  }

  // The root has depth 0; a window not in the stack gives the stack's size.
  size_t DepthOf(HWND hwnd) {
    for (size_t i = 0; i < stack.size(); ++i)
      if (stack[i] == hwnd) return i;
    return stack.size();
  }

  void Select(Popup& p, int index, bool mouse) {
    if (p.selected == index) return;
    // The change goes through a message to the popup, whose handler stores the index and
    // invalidates the rows, so it passes the same way as a selection sent from elsewhere.
    SendMessageA(p.hwnd, MN_SELECTITEM, static_cast<WPARAM>(index), 0);
    // Clearing the selection is not reported to the owner.
    if (index < 0 || index >= static_cast<int>(p.items.size())) return;
    const Item& it = p.items[index];
    UINT f = MF_HILITE | (it.sub ? MF_POPUP : 0) | ((it.state & MFS_GRAYED) ? MF_GRAYED : 0) |
             ((it.state & MFS_CHECKED) ? MF_CHECKED : 0) | (mouse ? MF_MOUSESELECT : 0);
    // WM_MENUSELECT names an item with a submenu by its position and a plain one by its command.
    UINT idOrIndex = it.sub ? static_cast<UINT>(index) : it.id;
    Notify(WM_MENUSELECT, MAKEWPARAM(idOrIndex, f), reinterpret_cast<LPARAM>(p.menu));
  }

  // A grayed item can be selected but not chosen; a separator can be neither. Step and ColumnStep
  // use this test alone, while Choose and OpenSub also ask for Enabled.
  bool Selectable(const Item& it) const { return !(it.type & MFT_SEPARATOR); }
  bool Enabled(const Item& it) const { return !(it.state & MFS_GRAYED); }

  // Opens the submenu of the selected item of p; selects its first item when asked.
  void OpenSub(Popup& p, bool selectFirst) {
    if (p.selected < 0 || p.selected >= static_cast<int>(p.items.size())) return;
    const Item& it = p.items[p.selected];
    if (!it.sub || !Enabled(it)) return;
    size_t depth = DepthOf(p.hwnd);
    if (depth + 1 < stack.size()) {
      Popup* child = PopupOf(stack[depth + 1]);
      // The submenu of this very item is already open. Keeping it means that mouse moves within
      // the item do not close and reopen it.
      if (child && child->parentIndex == p.selected) {
        if (selectFirst) Step(*child, +1, -1);
        return;
      }
      // Another item's submenu is open: close it and everything below it, but keep p.
      CloseTo(depth + 1);
    }
    // The position 0,0 is not used, since Open places a submenu by its parent item.
    HWND sub = Open(it.sub, 0, 0, &p, p.selected);
    if (sub && selectFirst)
      if (Popup* child = PopupOf(sub)) Step(*child, +1, -1);
  }

  // Moves the selection of p by dir from `from` to the next selectable item, wrapping.
  void Step(Popup& p, int dir, int from) {
    int n = static_cast<int>(p.items.size());
    if (n == 0) return;
    int i = from;
    // At most one full round, so a menu made only of separators ends without a selection.
    for (int k = 0; k < n; ++k) {
      // With 5 items, going down from -1 gives 0 and from 4 wraps to 0; going up from 0 gives 4.
      // Going up from -1 needs its own case, as the formula would give 3 and miss the last item.
      i = (i < 0 && dir < 0) ? n - 1 : (i + dir + n) % n;
      if (Selectable(p.items[i])) {
        Select(p, i, false);
        return;
      }
    }
  }

  // The item of the neighbouring column nearest to the selected row; false when none.
  bool ColumnStep(Popup& p, int dir) {
    if (p.selected < 0 || p.columnLefts.size() < 2) return false;
    const RECT& cur = p.rects[p.selected];
    auto col = std::find(p.columnLefts.begin(), p.columnLefts.end(), cur.left);
    int c = static_cast<int>(col - p.columnLefts.begin()) + dir;
    // Columns do not wrap. The false returned lets VK_LEFT close a submenu instead.
    if (c < 0 || c >= static_cast<int>(p.columnLefts.size())) return false;
    int best = -1;
    for (size_t i = 0; i < p.items.size(); ++i) {
      if (p.rects[i].left != p.columnLefts[c] || !Selectable(p.items[i])) continue;
      // The strict comparison keeps the earlier item on a tie: from a row at 21, items at 0 and 42
      // are equally near and the one at 0 is taken.
      if (best < 0 || std::abs(p.rects[i].top - cur.top) < std::abs(p.rects[best].top - cur.top))
        best = static_cast<int>(i);
    }
    if (best < 0) return false;
    Select(p, best, false);
    return true;
  }

  // A separator or grayed item leaves the menu open, and a submenu item opens its popup; only a
  // plain command ends the loop. A command with id 0 ends it just as a cancel does.
  void Choose(Popup& p, int index) {
    if (index < 0 || index >= static_cast<int>(p.items.size())) return;
    const Item& it = p.items[index];
    if (!Selectable(it) || !Enabled(it)) return;
    if (it.sub) {
      OpenSub(p, true);
      return;
    }
    Finish(it.id);
  }

  // Offers the input to the thread's WH_MSGFILTER hooks first; a nonzero answer means the hook has
  // dealt with it and the menu must leave it alone.
  bool Filter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
    if (!HasHook(WH_MSGFILTER)) return false;
    MSG msg{hwnd, message, wParam, lParam, 0, screen};
    return CallHookFrom(0, WH_MSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&msg)) != 0;
  }

  void Key(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT pt{0, 0};
    GetCursorPos(&pt);
    // The hook may have ended the loop even when it returned 0, so done is checked as well.
    if (Filter(hwnd, message, wParam, lParam, pt) || done) return;
    // Keys act on the deepest popup, whichever window received them.
    Popup* p = Deepest();
    if (!p) return;
    if (message == WM_CHAR) {
      Mnemonic(*p, static_cast<unsigned char>(wParam));
      return;
    }
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return;
    switch (wParam) {
      case VK_DOWN: Step(*p, +1, p->selected); break;
      case VK_UP: Step(*p, -1, p->selected); break;
      case VK_HOME: Step(*p, +1, -1); break;
      case VK_END: Step(*p, -1, -1); break;
      case VK_RIGHT:
        // A submenu takes precedence over moving to the next column.
        if (p->selected >= 0 && p->items[p->selected].sub) OpenSub(*p, true);
        else ColumnStep(*p, +1);
        break;
      case VK_LEFT:
        // Moves a column to the left if there is one, else closes one submenu; the root popup
        // stays open.
        if (!ColumnStep(*p, -1) && stack.size() > 1) CloseTo(stack.size() - 1);
        break;
      case VK_RETURN:
      case VK_SPACE:
        Choose(*p, p->selected);
        break;
      case VK_ESCAPE:
        // Escape goes back one level and cancels only from the root, while VK_MENU below ends
        // everything at once.
        if (stack.size() > 1) CloseTo(stack.size() - 1);
        else Finish(0);
        break;
      case VK_MENU:
        Finish(0);
        break;
      default: break;
    }
  }

  void Mnemonic(Popup& p, unsigned char ch) {
    // Folds ASCII letters only; other bytes must match exactly.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    for (size_t i = 0; i < p.items.size(); ++i) {
      const std::string& t = p.items[i].text;
      // Stops one short of the end, so a final ampersand with nothing after it is ignored.
      // Scanning bytes is sound for GBK, as a trail byte is never as low as the ampersand's 0x26.
      for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k] != '&') continue;
        // A doubled ampersand is a literal one and both are passed over: in "R&&D &Save" the
        // mnemonic is S.
        if (t[k + 1] == '&') {
          ++k;
          continue;
        }
        if (lower(static_cast<unsigned char>(t[k + 1])) == lower(ch)) {
          Select(p, static_cast<int>(i), false);
          Choose(p, static_cast<int>(i));
          return;
        }
        // Only the first mnemonic of an item counts.
        break;
      }
    }
  }

  // The deepest popup holding the screen point and the item there (-1 between items).
  Popup* Hit(POINT pt, int* index) {
    // Submenus overlap their parents, so the search runs from the deepest popup up.
    for (size_t d = stack.size(); d-- > 0;) {
      RECT wr{0, 0, 0, 0};
      GetWindowRect(stack[d], &wr);
      if (pt.x < wr.left || pt.x >= wr.right || pt.y < wr.top || pt.y >= wr.bottom) continue;
      Popup* p = PopupOf(stack[d]);
      if (!p) return nullptr;
      *index = MenuItemFromPoint(p->hwnd, p->menu, pt);
      // On the frame or a separator the popup is returned with index -1, which Mouse treats as
      // inside the menu but on no item.
      return p;
    }
    return nullptr;
  }

  void Mouse(HWND hwnd, UINT message, WPARAM wParam, POINT pt) {
    if (Filter(hwnd, message, wParam, MAKELPARAM(pt.x, pt.y), pt) || done) return;
    int index = -1;
    Popup* p = Hit(pt, &index);
    switch (message) {
      case WM_MOUSEMOVE:
        if (!p || index < 0) return;
        if (index != p->selected) {
          // Moving to another item closes the popups that hang below this one before the selection
          // changes.
          CloseTo(DepthOf(p->hwnd) + 1);
          Select(*p, index, true);
        }
        // Also runs when the item was already selected, so a submenu closed by the keyboard opens
        // again at the next mouse move.
        if (p->items[index].sub && Enabled(p->items[index])) OpenSub(*p, false);
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        // A press outside all popups cancels; inside, nothing happens until the button is
        // released.
        if (!p) Finish(0);
        break;
      case WM_RBUTTONUP:
        // The right button chooses items only when the caller asked for it with TPM_RIGHTBUTTON.
        if (!(flags & TPM_RIGHTBUTTON)) break;
        [[fallthrough]];
      case WM_LBUTTONUP:
        if (p && index >= 0) {
          Select(*p, index, true);
          if (!p->items[index].sub) Choose(*p, index);
          else OpenSub(*p, false);
        }
        break;
      default: break;
    }
  }
};

Loop* g_loop = nullptr;  // the running menu loop of the GUI thread

// While a menu loop runs, the keyboard belongs to it, whichever window has the focus.
bool LoopFilter(MSG* msg) {
  Loop* loop = g_loop;
  // Messages for the popups themselves are let through, since MenuWndProc hands their keys to the
  // loop; taking them here too would be a second route for the same key.
  if (loop && msg->hwnd && !PopupOf(msg->hwnd)) {
    switch (msg->message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_CHAR:
        loop->Key(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        return true;
      // Releases are taken as well, so the focused window is not left with a key-up whose key-down
      // it did not get.
      case WM_KEYUP:
      case WM_SYSKEYUP:
        return true;
      default: break;
    }
  }
  return loop && loop->previousFilter ? loop->previousFilter(msg) : false;
}

LRESULT CALLBACK MenuWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Takes ownership of the Popup that Open passed as the creation parameter; from here on
    // PopupOf finds it.
    Popups()[hwnd].reset(static_cast<Popup*>(cs->lpCreateParams));
    Popups()[hwnd]->hwnd = hwnd;
    return TRUE;
  }
  Popup* p = PopupOf(hwnd);
  // Before WM_NCCREATE and after WM_NCDESTROY there is no Popup, and the default procedure
  // answers.
  if (!p) return DefWindowProcA(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCCALCSIZE: {
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      // The first rectangle is at the start of the structure, so this reads correctly also when
      // lParam points to a plain RECT.
      RECT& r = params->rgrc[0];
      r.left += kFrame;
      r.top += kFrame;
      // Keeps the client area from turning inside out: a window created with no size would
      // otherwise get left 3 and right -3.
      r.right = std::max<LONG>(r.left, r.right - kFrame);
      r.bottom = std::max<LONG>(r.top, r.bottom - kFrame);
      return 0;
    }
    case WM_NCPAINT:
      DrawFrame(hwnd);
      return 0;
    case WM_PRINT:
      return 0;
    case WM_ERASEBKGND:
      // Draw fills the background itself, so erasing first would only cause flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Draw(*p, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Draw(*p, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETREDRAW:
      p->redraw = wParam != 0;
      return 0;
    case MN_GETHMENU:
      return reinterpret_cast<LRESULT>(p->menu);
    case MN_SIZEWINDOW: {
      // Lays out on every call; wParam decides only whether the window is resized too. The size
      // returned includes the frame: content of 100 by 60 gives 106 by 66.
      LayOut(*p);
      int w = p->content.cx + 2 * kFrame, h = p->content.cy + 2 * kFrame;
      if (wParam) PlaceWindow(hwnd, 0, 0, w, h, SWP_NOMOVE);
      return MAKELRESULT(w, h);
    }
    case MN_SELECTITEM: {
      // Going through UINT turns the -1 that Select widened to a WPARAM back into -1.
      int index = static_cast<int>(static_cast<UINT>(wParam));
      if (index >= static_cast<int>(p->items.size())) index = -1;
      if (index == p->selected) return 0;
      int old = p->selected;
      p->selected = index;
      if (p->redraw) {
        // Only the row losing the highlight and the one gaining it are repainted; -1 has no row.
        for (int i : {old, index}) {
          if (i >= 0) InvalidateRect(hwnd, &p->rects[i], FALSE);
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      if (!p->loop) return 0;
      // The macros keep the sign, which matters because with the capture held the pointer may be
      // left of or above the window.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &pt);
      // CS_DBLCLKS turns a quick second press into a double-click message; it is treated as an
      // ordinary press so that it is not lost.
      UINT m = message == WM_LBUTTONDBLCLK   ? WM_LBUTTONDOWN
               : message == WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN
                                             : message;
      p->loop->Mouse(hwnd, m, wParam, pt);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      if (p->loop) p->loop->Key(hwnd, message, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_NCDESTROY:
      // Frees the Popup, so p must not be used after this.
      Popups().erase(hwnd);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

void RegisterMenuClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = MenuWndProc;
  wc.lpszClassName = kMenuClass;
  // After a failed registration the flag stays false and the next menu tries again.
  registered = RegisterClassA(&wc) != 0;
}

// If hwnd is a popup it must be showing this menu; with any other window, such as the owner, the
// popup showing the menu is looked up.
Popup* ShownPopup(HWND hwnd, HMENU menu) {
  if (Popup* p = PopupOf(hwnd)) return p->menu == menu ? p : nullptr;
  for (auto& [h, p] : Popups())
    if (p->menu == menu) return p.get();
  return nullptr;
}

}  // namespace

namespace kwin {
void RunCallWndHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (t_hooks.empty() || !HasHook(WH_CALLWNDPROC)) return;
  // CWPSTRUCT lists its fields in the reverse of the usual parameter order. The hook's return
  // value is dropped, so it can watch the message but not stop it.
  CWPSTRUCT cwp{lParam, wParam, message, hwnd};
  CallHookFrom(0, WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
}
}  // namespace kwin

// ---- Item lists ----

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  if (!FindMenu(menu)) return FALSE;
  // Submenus are destroyed along with the menu; one that should survive has to be detached with
  // RemoveMenu first.
  DestroyTree(menu);
  return TRUE;
}

// Unlike FindMenu this leaves the last error alone when the handle is unknown.
BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  return Menus().menus.count(reinterpret_cast<uintptr_t>(menu)) ? TRUE : FALSE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR item) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  Item it = ItemFromFlags(flags, newItem, item);
  if (!ValidSub(it.sub, menu)) return FALSE;
  Menu* target = m;
  // The default is the end: a position past the last item appends, which AppendMenuA uses by
  // passing the largest UINT.
  size_t at = m->items.size();
  if (ByPosition(flags)) {
    if (position < m->items.size()) at = position;
  } else {
    // By command the new item goes in front of the one found, which may be in a submenu; an
    // unknown command fails and does not append.
    Found f = FindItem(menu, position, false);
    if (!f.menu) return FALSE;
    target = f.menu;
    at = static_cast<size_t>(f.index);
  }
  target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR item) {
  return InsertMenuA(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, newItem, item);
}

namespace {
// Changes only the fields named in the mask, so SetMenuItemInfoA keeps the rest and
// InsertMenuItemA keeps the defaults.
void ApplyInfo(Item& it, const MENUITEMINFOA& info) {
  if (info.fMask & MIIM_FTYPE) it.type = info.fType & ~MFT_BITMAP;
  if (info.fMask & MIIM_TYPE) {
    it.type = info.fType & ~MFT_BITMAP;
    // For a separator or bitmap type dwTypeData is not a string and must not be read as one.
    if (!(info.fType & (MFT_SEPARATOR | MFT_BITMAP)) && info.dwTypeData) it.text = info.dwTypeData;
  }
  // A null pointer clears the text here, whereas under MIIM_TYPE it leaves the text as it was.
  if (info.fMask & MIIM_STRING) it.text = info.dwTypeData ? info.dwTypeData : "";
  if (info.fMask & MIIM_STATE) {
    // The state is replaced as a whole: a flag the caller leaves out is cleared.
    it.state = info.fState & (MFS_CHECKED | MFS_DEFAULT | MFS_HILITE);
    if (info.fState & MFS_GRAYED) it.state |= MFS_GRAYED;
  }
  if (info.fMask & MIIM_ID) it.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) it.sub = info.hSubMenu;
  if (info.fMask & MIIM_DATA) it.data = info.dwItemData;
}
}  // namespace

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  Item it;
  ApplyInfo(it, *info);
  if (!ValidSub(it.sub, menu)) return FALSE;
  Menu* target = m;
  size_t at = m->items.size();
  if (byPosition) {
    if (item < m->items.size()) at = item;
  } else {
    Found f = FindItem(menu, item, false);
    if (!f.menu) return FALSE;
    target = f.menu;
    at = static_cast<size_t>(f.index);
  }
  target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (!info) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, item, byPosition != 0);
  if (!f.menu) return FALSE;
  // The changes are made on a copy and stored only after the submenu has been checked, so a
  // refused call leaves the item untouched. A replaced submenu is not destroyed here, unlike in
  // ModifyMenuA.
  Item copy = f.menu->items[f.index];
  ApplyInfo(copy, *info);
  if (!ValidSub(copy.sub, f.handle)) return FALSE;
  f.menu->items[f.index] = std::move(copy);
  return TRUE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  if (!info) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, item, byPosition != 0);
  if (!f.menu) return FALSE;
  const Item& it = f.menu->items[f.index];
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if ((info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(it.type & MFT_SEPARATOR))) {
    if (info->dwTypeData && info->cch > 0) {
      // On entry cch is the buffer size with the terminator, on return the full text length
      // without it. For a text of 10 and a cch of 5, 4 bytes and the terminator are copied and cch
      // becomes 10.
      size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, it.text.data(), n);
      info->dwTypeData[n] = '\0';
    }
    info->cch = static_cast<UINT>(it.text.size());
  }
  return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCSTR item) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, position, ByPosition(flags));
  if (!f.menu) return FALSE;
  Item it = ItemFromFlags(flags, newItem, item);
  if (!ValidSub(it.sub, f.handle)) return FALSE;
  Item& old = f.menu->items[f.index];
  // The flags of this call cannot carry the item's data or radio mark, so both are taken over from
  // the old item.
  it.data = old.data;
  if (old.type & MFT_RADIOCHECK) it.type |= MFT_RADIOCHECK;
  // A replaced submenu is destroyed, but not when the same handle is being set again.
  if (old.sub && old.sub != it.sub) DestroyTree(old.sub);
  old = std::move(it);
  return TRUE;
}

namespace {
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySub) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, position, ByPosition(flags));
  if (!f.menu) return FALSE;
  // Read before the erase, which destroys the item holding it.
  HMENU sub = f.menu->items[f.index].sub;
  f.menu->items.erase(f.menu->items.begin() + f.index);
  if (destroySub && sub) DestroyTree(sub);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
// The submenu stays in the table, and the caller must reuse it or destroy it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  const Item& it = m->items[position];
  // An item with a submenu has no command to report and gives the same value as a bad position.
  return it.sub ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[position].sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, id, ByPosition(flags));
  if (!f.menu) return 0xFFFFFFFFu;
  const Item& it = f.menu->items[f.index];
  // These type flags have the same values as their MF_ counterparts, so they can be passed on
  // directly.
  UINT s = it.type & (MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK);
  if (it.state & MFS_CHECKED) s |= MF_CHECKED;
  if (it.state & MFS_GRAYED) s |= MF_GRAYED | MF_DISABLED;
  if (it.state & MFS_DEFAULT) s |= MF_DEFAULT;
  if (it.sub) s |= MF_POPUP;
  return s;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, item, ByPosition(flags));
  if (!f.menu) return 0;
  const std::string& t = f.menu->items[f.index].text;
  // Without a buffer the full length is returned; with one, the number of bytes copied. A text of
  // 10 in a buffer of 5 gives 4.
  if (!buffer || size <= 0) return static_cast<int>(t.size());
  size_t n = std::min<size_t>(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, item, ByPosition(check));
  if (!f.menu) return 0xFFFFFFFFu;
  Item& it = f.menu->items[f.index];
  DWORD before = (it.state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  if (check & MF_CHECKED) it.state |= MFS_CHECKED;
  else it.state &= ~MFS_CHECKED;
  return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, item, ByPosition(enable));
  // MF_ENABLED is 0, so a missing item needs -1 to be told apart from an enabled one.
  if (!f.menu) return -1;
  Item& it = f.menu->items[f.index];
  BOOL before = (it.state & MFS_GRAYED) ? (MF_GRAYED | MF_DISABLED) : MF_ENABLED;
  if (enable & (MF_GRAYED | MF_DISABLED)) it.state |= MFS_GRAYED;
  else it.state &= ~MFS_GRAYED;
  return before;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::recursive_mutex> guard(Menus().lock);
  Found f = FindItem(menu, check, ByPosition(flags));
  if (!f.menu) return FALSE;
  bool byPos = ByPosition(flags);
  bool found = false;
  for (size_t i = 0; i < f.menu->items.size(); ++i) {
    Item& it = f.menu->items[i];
    // The range is in positions or in commands, according to the flags. With first 10, last 12 and
    // check 11, item 11 gets the mark, 10 and 12 lose theirs, and items outside the range are left
    // as they are.
    UINT key = byPos ? static_cast<UINT>(i) : it.id;
    if (it.sub || (it.type & MFT_SEPARATOR) || key < first || key > last) continue;
    // Compared by index, so of several items with the same id only the one found is marked.
    if (static_cast<int>(i) == f.index) {
      it.state |= MFS_CHECKED;
      it.type |= MFT_RADIOCHECK;
      found = true;
    } else {
      it.state &= ~MFS_CHECKED;
    }
  }
  return found ? TRUE : FALSE;
}

// ---- Popup menus ----

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
  // Only one menu loop may run at a time. The count is -1 for an unknown handle and 0 for an empty
  // menu; both are refused before WM_INITMENUPOPUP is sent, so the owner cannot start from an
  // empty menu and fill it then.
  if (!kwin::IsGuiThread() || g_loop || !IsWindow(owner) || GetMenuItemCount(menu) <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RegisterMenuClass();
  Loop loop;
  loop.owner = owner;
  loop.flags = flags;
  loop.notify = !(flags & TPM_NONOTIFY);
  // Set before the filter is installed, as LoopFilter finds the loop through it.
  g_loop = &loop;
  loop.previousFilter = kwin::SetQueuedMessageFilter(LoopFilter);
  loop.Notify(WM_ENTERMENULOOP, TRUE, 0);
  HWND root = loop.Open(menu, x, y, nullptr, -1);
  // With the capture on the root, presses outside the popups arrive here too, and Mouse can cancel
  // on them. Mouse finds the right popup by screen position, so the root may receive input meant
  // for a submenu.
  if (root) SetCapture(root);
  else loop.done = true;
  while (!loop.done) {
    // The owner or the root popup may have been destroyed by code run during the last pass.
    if (!IsWindow(owner) || loop.stack.empty() || !IsWindow(loop.stack.front())) {
      loop.Finish(0);
      break;
    }
    Popup* deepest = loop.Deepest();
    loop.Notify(WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(deepest ? deepest->hwnd : root));
    // The owner may have ended the menu while handling WM_ENTERIDLE; going on would wait for one
    // more event.
    if (loop.done) break;
    QEventLoop events;
    events.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // Someone else may have taken the capture meanwhile, and theirs must not be released.
  if (GetCapture() == root && root) ReleaseCapture();
  // The popups point to the local loop, so they have to be gone before this function returns.
  loop.CloseTo(0);
  kwin::SetQueuedMessageFilter(loop.previousFilter);
  g_loop = nullptr;
  // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
  loop.Notify(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  loop.Notify(WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(loop.result);
  // Posted, not sent, so the owner handles the command after this function has returned. Without
  // TPM_RETURNCMD a cancelled menu returns TRUE as well.
  if (loop.result && IsWindow(owner)) PostMessageA(owner, WM_COMMAND, loop.result, 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
  if (!g_loop) return FALSE;
  // Only marks the loop as done; the popups are closed once TrackPopupMenuEx gets control back.
  g_loop->Finish(0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect) {
  Popup* p = ShownPopup(hwnd, menu);
  if (!p || !rect || position >= p->rects.size()) return FALSE;
  *rect = p->rects[position];
  // The stored rectangles are in client coordinates; adding the client origin turns them into
  // screen coordinates.
  POINT o{0, 0};
  ClientToScreen(p->hwnd, &o);
  rect->left += o.x;
  rect->right += o.x;
  rect->top += o.y;
  rect->bottom += o.y;
  return TRUE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point) {
  Popup* p = ShownPopup(hwnd, menu);
  if (!p) return -1;
  ScreenToClient(p->hwnd, &point);
  for (size_t i = 0; i < p->rects.size(); ++i) {
    const RECT& r = p->rects[i];
    // Right and bottom edges are excluded, so a point on the border of two rows belongs to the
    // lower one only.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
      return (p->items[i].type & MFT_SEPARATOR) ? -1 : static_cast<int>(i);
  }
  return -1;
}

// ---- Hooks ----

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  // Only these two kinds are supported, and only for the calling thread, since the hook list is
  // thread-local.
  if (!proc || (idHook != WH_CALLWNDPROC && idHook != WH_MSGFILTER) ||
      (threadId != 0 && threadId != GetCurrentThreadId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The first handle is (1 << 4) | 9 = 0x19, the next 0x29.
  HHOOK handle = reinterpret_cast<HHOOK>((g_nextHook++ << 4) | 0x9);
  // The newest hook is called first.
  t_hooks.insert(t_hooks.begin(), Hook{handle, idHook, proc});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  // Searches only the calling thread's list, so a hook has to be removed on the thread that set
  // it.
  for (auto it = t_hooks.begin(); it != t_hooks.end(); ++it) {
    if (it->handle == hook) {
      t_hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = 0; i < t_hooks.size(); ++i) {
    // The calling hook's own place in the list marks where to go on. If it has removed itself
    // already, its handle is not found and 0 is returned.
    if (t_hooks[i].handle == hook) return CallHookFrom(i + 1, t_hooks[i].id, code, wParam, lParam);
  }
  return 0;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  kwin::WindowPtr rec = kwin::FindWindowRecord(hwnd);
  if (!rec || !buffer || size <= 0) return 0;
  const std::string& name = rec->cls->name;
  // Leaves room for the terminator, which the returned length does not count.
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
