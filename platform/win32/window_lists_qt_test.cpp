// List boxes, combo boxes and scroll bars of the layer: what owner-drawn items are handed, the
// scroll messages a parent receives, subclassed lists and bars, GBK items.
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"
#include "platform/win32/window_lists.h"

namespace {

// Copies what a WM_DRAWITEM handed over, since the structure behind its lParam is only good while
// the message is handled. The device context is left out for the same reason.
struct Drawn {
  UINT type, id, item, state;
  HWND hwnd;
  RECT rc;
};

// One scroll message as the parent received it: code is the low word of wParam and pos the high
// word, so pos means something only for the two thumb codes.
struct Scrolled {
  UINT message;
  int code, pos;
  HWND from;
  int trackPos;  // SIF_TRACKPOS asked back while the message is handled
};

// Collects what reaches the parent in order of arrival. Tests clear a single list just before the
// action they look at, so messages from setting up do not count.
struct Recorder {
  std::vector<Drawn> drawn;
  std::vector<Scrolled> scrolled;
  std::vector<std::pair<WORD, WORD>> commands;  // id, code
  std::vector<UINT> measured;                   // item ids asked for
  // Answers to WM_MEASUREITEM, indexed by item id. They have to be set before a list is created
  // and filled, because that is when the heights are asked for.
  int heights[8] = {18, 18, 18, 18, 18, 18, 18, 18};
  bool followThumb = false;  // set the position where the thumb was let go
};
// ParentProc is a plain function and finds the running test's recorder through this pointer. It is
// null between tests.
Recorder* g_rec = nullptr;

// Two colours that differ clearly, so one pixel of a picture tells whether the owner was told that
// the item is selected.
constexpr COLORREF kSelected = RGB(200, 0, 0);
constexpr COLORREF kPlain = RGB(0, 0, 200);

// Window procedure of the parent: it notes each message of interest, then answers it as an owner
// would, with heights and filled rectangles. Handled messages do not go on to DefWindowProcA.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (!g_rec) return DefWindowProcA(h, m, w, l);
  switch (m) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      g_rec->measured.push_back(mis->itemID);
      // An id of 8 or more is past the end of the table, so its height stays as the control
      // proposed it.
      if (mis->itemID < 8) mis->itemHeight = static_cast<UINT>(g_rec->heights[mis->itemID]);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      // hwndItem is the control itself for a list box and the combo for a combo box, its dropped
      // list included. DrawnFor sorts the records by it.
      g_rec->drawn.push_back({dis->CtlType, dis->CtlID, dis->itemID, dis->itemState, dis->hwndItem, dis->rcItem});
      // Only the selected bit picks the colour: a selected item that is also disabled or focused
      // is still filled with kSelected.
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? kSelected : kPlain);
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      auto from = reinterpret_cast<HWND>(l);
      // The track position is asked for here, inside the handler, because it belongs to the drag
      // in progress and could not be checked after Drag has returned.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(from, SB_CTL, &si);
      g_rec->scrolled.push_back({m, LOWORD(w), static_cast<int>(HIWORD(w)), from, si.nTrackPos});
      // A scroll bar control does not move its own position when it is used; the owner has to set
      // it. With followThumb off the position therefore stays where it was.
      if (g_rec->followThumb && LOWORD(w) == SB_THUMBPOSITION) SetScrollPos(from, SB_CTL, HIWORD(w), TRUE);
      return 0;
    }
    case WM_COMMAND:
      g_rec->commands.emplace_back(LOWORD(w), HIWORD(w));
      return 0;
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

std::string Gbk(const char* utf8) { return kwin::Utf8ToGbk(utf8); }

class ListsTest : public ::testing::Test {
 protected:
  // g_rec is set first because creating the parent already sends messages to ParentProc. The
  // result of RegisterClassA is not looked at, as each test registers the same name again; the
  // window coming into being is what counts.
  void SetUp() override {
    g_rec = &rec;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = "KwinListsTest";
    RegisterClassA(&wc);
    parent = CreateWindowExA(0, "KwinListsTest", "", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override {
    // The parent goes, and its children with it, while the recorder can still be reached. The
    // pointer is cleared afterwards because rec dies with the fixture.
    DestroyWindow(parent);
    g_rec = nullptr;
  }
  // For a child window the menu argument carries the control id, which comes back in WM_COMMAND
  // and WM_DRAWITEM. Tests compare against the default of 7 or pass their own.
  HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id = 7) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Serves list and combo boxes alike: both take the string in lParam, as GBK bytes ending in a
  // null.
  void Add(HWND h, UINT message, const char* gbk) { SendMessageA(h, message, 0, reinterpret_cast<LPARAM>(gbk)); }
  std::vector<Drawn> DrawnFor(HWND hwnd) {
    std::vector<Drawn> out;
    for (const Drawn& d : rec.drawn) {
      if (d.hwnd == hwnd) out.push_back(d);
    }
    return out;
  }
  // Press, moves and release on the window's widget, as the mouse does.
  void Drag(HWND hwnd, QPoint from, QPoint to) {
    QWidget* w = kwin::WindowWidget(hwnd);
    // A failed assertion here leaves only Drag, not the test that called it.
    ASSERT_NE(w, nullptr);
    auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
      // The event needs the position both in the widget and on the screen. The last but one
      // argument holds the buttons down after the event, which is why the release passes none.
      QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b, held, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Multiplies before dividing, so the last step lands exactly on the target. For a way of 50
    // pixels the offsets are 13, 25, 38 and 50, as QPoint rounds its quotients.
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  Recorder rec;
  HWND parent = nullptr;
};

// Each expected top is the sum of the heights above it: heights 10, 20, 30 give 0, 10, 30. The
// focus bit is expected only on the selected item, the disabled bit on all three.
TEST_F(ListsTest, OwnerDrawnListItemsGetTheirRectanglesAndStates) {
  struct Case {
    const char* what;
    DWORD style;
    bool focus, disabled;
    int heights[3];
    UINT states[3];  // item 1 is selected
    int tops[3];
  } cases[] = {
      {"fixed, focused", LBS_OWNERDRAWFIXED, true, false, {18, 18, 18}, {0, ODS_SELECTED | ODS_FOCUS, 0}, {0, 18, 36}},
      {"fixed, not focused", LBS_OWNERDRAWFIXED, false, false, {18, 18, 18}, {0, ODS_SELECTED, 0}, {0, 18, 36}},
      {"fixed, disabled", LBS_OWNERDRAWFIXED, false, true, {18, 18, 18},
       {ODS_DISABLED, ODS_SELECTED | ODS_DISABLED, ODS_DISABLED}, {0, 18, 36}},
      {"variable", LBS_OWNERDRAWVARIABLE, true, false, {10, 20, 30}, {0, ODS_SELECTED | ODS_FOCUS, 0}, {0, 10, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) rec.heights[i] = c.heights[i];
    HWND list = Child("LISTBOX", c.style | LBS_HASSTRINGS | LBS_NOTIFY, 10, 10, 120, 100);
    ASSERT_NE(list, nullptr);
    for (const char* s : {"a", "b", "c"}) Add(list, LB_ADDSTRING, s);
    SendMessageA(list, LB_SETITEMDATA, 2, 0x1234);
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    if (c.focus) SetFocus(list);
    if (c.disabled) EnableWindow(list, FALSE);
    // Drops what was drawn during setup, so the three records expected below come from the one
    // repaint that Grab causes.
    rec.drawn.clear();
    ktest::Image img = ktest::Grab(list);
    std::vector<Drawn> d = DrawnFor(list);
    ASSERT_EQ(d.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(d[i].type, static_cast<UINT>(ODT_LISTBOX));
      EXPECT_EQ(d[i].id, 7u);
      EXPECT_EQ(d[i].item, static_cast<UINT>(i));
      EXPECT_EQ(d[i].state, c.states[i]);
      EXPECT_EQ(d[i].rc.top, c.tops[i]);
      EXPECT_EQ(d[i].rc.bottom - d[i].rc.top, c.heights[i]);
      EXPECT_EQ(d[i].rc.left, 0);
      RECT r{};
      // The rectangle a caller can ask for has to agree with the one the owner was handed, or hits
      // and drawing would drift apart.
      SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      EXPECT_EQ(r.top, d[i].rc.top);
      EXPECT_EQ(r.right, d[i].rc.right);
    }
    // What the owner drew is what shows.
    EXPECT_EQ(img.At(5, c.tops[1] + 2), kSelected);
    EXPECT_EQ(img.At(5, c.tops[0] + 2), kPlain);
    EXPECT_EQ(img.At(5, c.tops[2] + 2), kPlain);
    // Destroying the list also takes its focus away, so the next case starts without any.
    DestroyWindow(list);
  }
}

// With a fixed height one question, for item 0, covers the whole list. With variable heights each
// added item is asked for under the index it gets, so inserting at 1 asks for 1 again.
TEST_F(ListsTest, OwnerHeightsAreAskedOnceForFixedAndPerItemForVariable) {
  HWND fixed = Child("LISTBOX", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 10, 10, 100, 80);
  for (const char* s : {"a", "b", "c"}) Add(fixed, LB_ADDSTRING, s);
  // Painting comes before the check, so a question asked only while drawing would be counted too.
  ktest::Grab(fixed);
  EXPECT_EQ(rec.measured, (std::vector<UINT>{0}));
  rec.measured.clear();
  HWND variable = Child("LISTBOX", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 120, 10, 100, 80);
  for (const char* s : {"a", "b", "c"}) Add(variable, LB_ADDSTRING, s);
  SendMessageA(variable, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(rec.measured, (std::vector<UINT>{0, 1, 2, 1}));
}

TEST_F(ListsTest, ItemsKeepTheirGbkBytesAndSortAndFindWithoutCase) {
  HWND list = Child("LISTBOX", LBS_SORT | LBS_NOTIFY, 10, 10, 150, 100);
  std::string wide = Gbk("成交量 IF2612");
  for (std::string s : {std::string("beta"), wide, std::string("Alpha"), std::string("alpha2")}) {
    Add(list, LB_ADDSTRING, s.c_str());
  }
  std::vector<std::string> order;
  for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    // LB_GETTEXT is not told the size of the buffer, so it must hold the longest item and its
    // closing null.
    char buf[64] = {};
    LRESULT n = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(n, SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    // Built from the returned length rather than up to the first null, so a wrong count shows in
    // the comparison of the order.
    order.emplace_back(buf, static_cast<size_t>(n));
  }
  // Case is ignored: "Alpha" precedes "alpha2" because it is the shorter beginning of it, and the
  // GBK item follows the Latin ones.
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha2", "beta", wide}));
  // LB_FINDSTRING matches the beginning of an item, LB_FINDSTRINGEXACT the whole of it: "ALP"
  // finds item 0 by the first, while "alp" finds nothing by the second.
  struct Find {
    UINT message;
    const char* text;
    LRESULT index;
  } finds[] = {
      {LB_FINDSTRINGEXACT, "ALPHA", 0}, {LB_FINDSTRING, "ALP", 0}, {LB_FINDSTRINGEXACT, "alp", LB_ERR},
      {LB_FINDSTRING, "B", 2},          {LB_FINDSTRING, "zz", LB_ERR},
  };
  for (const Find& f : finds) {
    // A start index of -1 searches from the top of the list.
    EXPECT_EQ(SendMessageA(list, f.message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(f.text)), f.index) << f.text;
  }
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str())), 3);
  // Index 9 is past the four items. The index has to be refused before any text is copied, as the
  // buffer is null.
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(nullptr)), LB_ERR);
}

// A multi-column list fills a column top to bottom, then the next, each of the set width; drawing,
// item rectangles and hits follow the columns.
TEST_F(ListsTest, AMultiColumnListFlowsItsItemsDownAndAcross) {
  for (int& h : rec.heights) h = 18;
  HWND list = Child("LISTBOX", LBS_MULTICOLUMN | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 10, 10, 200, 80);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, LB_SETCOLUMNWIDTH, 50, 0), LB_OKAY);
  for (const char* s : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) Add(list, LB_ADDSTRING, s);
  rec.drawn.clear();
  ktest::Grab(list);
  std::vector<Drawn> d = DrawnFor(list);
  ASSERT_EQ(d.size(), 10u);
  for (const Drawn& item : d) {
    SCOPED_TRACE(item.item);
    // The list is 80 high, which holds four whole rows of 18 (72 pixels), so four items make a
    // column. Item 9 falls in column 2, row 1, with its corner at 100, 18. Ten items need three
    // columns, 150 of the 200 pixels, so all are drawn.
    const int column = static_cast<int>(item.item) / 4, row = static_cast<int>(item.item) % 4;
    EXPECT_EQ(item.rc.left, column * 50);
    EXPECT_EQ(item.rc.right, column * 50 + 50);
    EXPECT_EQ(item.rc.top, row * 18);
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, item.item, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, item.rc.left);
    EXPECT_EQ(r.top, item.rc.top);
    EXPECT_EQ(r.right, item.rc.right);
  }
  // The point 110, 23 lies in column 2 and row 1, and 2 * 4 + 1 is item 9.
  ktest::Click(list, 2 * 50 + 10, 18 + 5);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 9);
  // A list of one column takes no column width.
  HWND single = Child("LISTBOX", LBS_HASSTRINGS, 10, 100, 200, 80, 8);
  EXPECT_EQ(SendMessageA(single, LB_SETCOLUMNWIDTH, 50, 0), LB_ERR);
}

TEST_F(ListsTest, AClickSelectsAndNotifiesButTheOwnersSelectionDoesNot) {
  HWND list = Child("LISTBOX", LBS_NOTIFY, 10, 10, 150, 120);
  for (const char* s : {"a", "b", "c"}) Add(list, LB_ADDSTRING, s);
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  // Selecting by message is the owner's own doing and must not be reported back to it.
  EXPECT_TRUE(rec.commands.empty());
  RECT r{};
  SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  // The height comes from the item's own rectangle, so the click hits item 2 whatever the row
  // height is.
  ktest::Click(list, 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), list);
  bool changed = false;
  // Looks for the one code among all that arrived, because the click also brings the focus and
  // other notifications may come with it.
  for (auto [id, code] : rec.commands) changed |= id == 7 && code == LBN_SELCHANGE;
  EXPECT_TRUE(changed);
}

TEST_F(ListsTest, KeysMoveTheSelectionAsAListBoxDoes) {
  HWND list = Child("LISTBOX", LBS_NOTIFY, 10, 10, 150, 120);
  for (const char* s : {"apple", "banana", "blueberry", "cherry"}) Add(list, LB_ADDSTRING, s);
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  // The keys build on one another. 'B' searches from below the selection: from 1 it finds
  // "blueberry" at 2, and pressed again it goes round to "banana" at 1. 'Z' matches nothing and
  // leaves the selection alone.
  struct Key {
    WORD vk;
    LRESULT sel;
  } keys[] = {{VK_DOWN, 1}, {VK_SPACE, 1}, {'B', 2}, {'B', 1}, {VK_END, 3}, {VK_UP, 2}, {VK_HOME, 0}, {'Z', 0}};
  for (const Key& k : keys) {
    rec.commands.clear();
    LRESULT before = SendMessageA(list, LB_GETCURSEL, 0, 0);
    ktest::PressKey(list, k.vk);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), k.sel) << k.vk;
    bool changed = false;
    for (auto [id, code] : rec.commands) changed |= code == LBN_SELCHANGE;
    // LBN_SELCHANGE is due only when the selection has moved, so the space key and the unmatched
    // letter must send none.
    EXPECT_EQ(changed, before != k.sel) << k.vk;
  }
}

TEST_F(ListsTest, OwnerDrawnComboDrawsItsFieldAndListInTheParent) {
  struct Case {
    const char* what;
    bool focus, disabled;
    // State expected for the field. Without the focus the field is not marked selected, although
    // item 1 is the current one.
    UINT field;
  } cases[] = {
      {"focused", true, false, ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS},
      {"not focused", false, false, ODS_COMBOBOXEDIT},
      {"disabled", false, true, ODS_COMBOBOXEDIT | ODS_DISABLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The height of 200 takes in the dropped list. The window itself reports only the field's
    // height, which is checked next.
    HWND combo = Child("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 200, 9);
    ASSERT_NE(combo, nullptr);
    RECT wr{};
    GetWindowRect(combo, &wr);
    EXPECT_LT(wr.bottom - wr.top, 40) << "the window keeps only the field";
    for (const char* s : {"IF2612", "IC2612", "IH2612"}) Add(combo, CB_ADDSTRING, s);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    if (c.focus) SetFocus(combo);
    if (c.disabled) EnableWindow(combo, FALSE);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    rec.drawn.clear();
    ktest::Image img = ktest::Grab(combo);
    std::vector<Drawn> d = DrawnFor(combo);
    // The list is closed, so the field is the only thing drawn, and it shows the current item.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].type, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(d[0].id, 9u);
    EXPECT_EQ(d[0].item, 1u);
    EXPECT_EQ(d[0].state, c.field);
    EXPECT_EQ(d[0].rc.left, info.rcItem.left);
    EXPECT_EQ(d[0].rc.top, info.rcItem.top);
    EXPECT_EQ(d[0].rc.right, info.rcItem.right);
    EXPECT_EQ(d[0].rc.bottom, info.rcItem.bottom);
    EXPECT_LE(info.rcItem.right, info.rcButton.left);
    // The middle of the field lies inside what the owner filled, clear of the border and the drop
    // button.
    EXPECT_EQ(img.At((info.rcItem.left + info.rcItem.right) / 2, (info.rcItem.top + info.rcItem.bottom) / 2),
              (c.field & ODS_SELECTED) ? kSelected : kPlain);
    DestroyWindow(combo);
  }
}

TEST_F(ListsTest, TheDropDownIsASubclassableWindowOfItsOwn) {
  HWND combo = Child("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 10, 10, 150, 200, 9);
  COMBOBOXINFO info{};
    info.cbSize = sizeof info;
  ASSERT_TRUE(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
  ASSERT_NE(info.hwndList, nullptr);
  // A lambda can become a window procedure only if it captures nothing, so what it needs is
  // static. Statics outlive the test, hence the clearing before use.
  static std::vector<UINT> seen;
  static WNDPROC old = nullptr;
  seen.clear();
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      info.hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == LB_ADDSTRING || m == LB_GETCOUNT) seen.push_back(m);
        return CallWindowProcA(old, h, m, w, l);
      })));
  for (const char* s : {"a", "b", "c"}) Add(combo, CB_ADDSTRING, s);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
  // The combo passes its additions and its count on as messages to the list window, so a subclass
  // of that window sees them.
  EXPECT_EQ(seen, (std::vector<UINT>{LB_ADDSTRING, LB_ADDSTRING, LB_ADDSTRING, LB_GETCOUNT}));
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SetFocus(combo);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  rec.drawn.clear();
  ktest::Grab(info.hwndList);
  std::vector<Drawn> d;
  // The dropped list's items are reported under the combo's handle, so field and list are told
  // apart by ODS_COMBOBOXEDIT.
  for (const Drawn& x : DrawnFor(combo)) {
    if (!(x.state & ODS_COMBOBOXEDIT)) d.push_back(x);
  }
  ASSERT_EQ(d.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].type, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(d[i].item, static_cast<UINT>(i));
    // In the dropped list the selected item carries no ODS_FOCUS, although the combo has the
    // focus.
    EXPECT_EQ(d[i].state, i == 2 ? static_cast<UINT>(ODS_SELECTED) : 0u);
    EXPECT_EQ(d[i].rc.top, i * 18);
  }
  // Picking an item in the list closes it and tells the parent.
  rec.commands.clear();
  // Rows are 18 high, so y = 27 is the middle of row 1, which is "b".
  ktest::Click(info.hwndList, 5, 18 + 9);
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  char text[16] = {};
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "b");
  std::vector<WORD> codes;
  for (auto [id, code] : rec.commands) {
    // The focus notifications are left out, so the comparison below covers just the picking and
    // its order.
    if (id == 9 && code != CBN_SETFOCUS && code != CBN_KILLFOCUS) codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<WORD>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  // The list gets its own procedure back before it is destroyed, which happens together with the
  // combo.
  SetWindowLongPtrA(info.hwndList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  DestroyWindow(combo);
  EXPECT_FALSE(IsWindow(info.hwndList));
}

TEST_F(ListsTest, ComboItemsAndTextRoundTripGbk) {
  std::string a = Gbk("永久"), b = Gbk("当日");
  struct Case {
    const char* what;
    DWORD style;
  } cases[] = {{"drop-down list", CBS_DROPDOWNLIST}, {"drop-down", CBS_DROPDOWN}, {"simple", CBS_SIMPLE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND combo = Child("COMBOBOX", c.style | WS_VSCROLL, 10, 10, 150, 120);
    Add(combo, CB_ADDSTRING, a.c_str());
    Add(combo, CB_ADDSTRING, b.c_str());
    char buf[32] = {};
    // The result counts bytes, not characters: two characters of two bytes each give 4.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf)), static_cast<LRESULT>(b.size()));
    EXPECT_EQ(std::string(buf), b);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    GetWindowTextA(combo, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), b);
    // An index past the two items is refused; the selection is then set anew so that the key test
    // starts from item 0.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    // The down key moves the selection and tells the parent.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    rec.commands.clear();
    SetFocus(combo);
    ktest::PressKey(combo, VK_DOWN);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    bool changed = false;
    for (auto [id, code] : rec.commands) changed |= code == CBN_SELCHANGE;
    EXPECT_TRUE(changed);
    // A drop-down list has no edit field, so typing is tried only with the other two styles.
    if (c.style != CBS_DROPDOWNLIST) {
      SetWindowTextA(combo, a.c_str());
      ktest::TypeText(combo, Gbk("量").c_str());
      GetWindowTextA(combo, buf, sizeof buf);
      // The typed character has to land after the text just set, with both its bytes intact.
      EXPECT_EQ(std::string(buf), a + Gbk("量"));
    }
    DestroyWindow(combo);
  }
}

// The field shows its text selected only while the combo has the focus, as the system's does;
// without it the selection is kept, only not shown.
TEST_F(ListsTest, ComboTextIsSelectedOnlyWithTheFocus) {
  // Forces a full repaint at once, then copies the image, since the backing image is painted over
  // by the next call.
  auto picture = [](HWND combo) {
    InvalidateRect(combo, nullptr, TRUE);
    UpdateWindow(combo);
    return kwin::BackingImage(combo)->copy();
  };
  // Whether the field looks other than with nothing selected.
  auto showsSelection = [&](HWND combo) {
    const QImage shown = picture(combo);
    DWORD from = 0, to = 0;
    SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
    const QImage plain = picture(combo);
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(from, to));
    return shown != plain;
  };
  struct Case {
    const char* what;
    DWORD style;
    // These are applied in this order: take the focus, give it up to the other edit, disable.
    bool focused, leaves, disabled;
    bool shown;
  } cases[] = {
      {"drop-down, focused", CBS_DROPDOWN, true, false, false, true},
      {"drop-down, unfocused", CBS_DROPDOWN, false, false, false, false},
      {"drop-down, focus gone", CBS_DROPDOWN, true, true, false, false},
      {"drop-down, disabled", CBS_DROPDOWN, false, false, true, false},
      {"drop-down list, disabled", CBS_DROPDOWNLIST, false, false, true, false},
  };
  HWND other = Child("EDIT", 0, 200, 10, 100, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND combo = Child("COMBOBOX", c.style | WS_VSCROLL, 10, 10, 150, 120);
    Add(combo, CB_ADDSTRING, "WWWW");
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    if (c.focused) SetFocus(combo);
    if (c.leaves) SetFocus(other);
    if (c.disabled) EnableWindow(combo, FALSE);
    EXPECT_EQ(showsSelection(combo), c.shown);
    if (c.style == CBS_DROPDOWN) {
      // Starts from 9, a value the text of four characters cannot give, so a message that writes
      // nothing would fail the check.
      DWORD from = 9, to = 9;
      SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      EXPECT_EQ(from, 0u);
      EXPECT_EQ(to, 4u) << "the selection is kept";
    }
    DestroyWindow(combo);
  }
}

// The field's caret stands right of the text's last glyph when it is at the end.
TEST_F(ListsTest, ComboFieldCaretStandsAtTheInsertionPoint) {
  HWND combo = Child("COMBOBOX", CBS_DROPDOWN | WS_VSCROLL, 10, 10, 150, 120);
  Add(combo, CB_ADDSTRING, "WWWW");
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  // Put at the end before the first picture, so that picture holds the text with neither selection
  // nor caret and can serve as the plain one.
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(4, 4));
  auto picture = [&] {
    InvalidateRect(combo, nullptr, TRUE);
    UpdateWindow(combo);
    return kwin::BackingImage(combo)->copy();
  };
  const QImage text = picture();
  SetFocus(combo);  // which selects the text: back to the end
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(4, 4));
  const QImage withCaret = picture();
  // The text's last column: the field's white ends where the drop button begins.
  const QRgb white = 0xFFFFFFu;
  const int y0 = 4, y1 = text.height() - 4;
  int lastInk = -1, caret = -1, caretColumns = 0;
  // Scans column by column and stops 24 pixels short of the right edge, to keep the drop button
  // out of the comparison.
  for (int x = 0; x < text.width() - 24; ++x) {
    bool ink = false, changed = false;
    for (int y = y0; y < y1; ++y) {
      // The first columns are passed over, as the field's border would otherwise count as ink.
      ink |= x > 4 && (text.pixel(x, y) & 0xFFFFFFu) != white;
      changed |= text.pixel(x, y) != withCaret.pixel(x, y);
    }
    if (ink) lastInk = x;
    if (changed) {
      caret = x;
      ++caretColumns;
    }
  }
  ASSERT_GT(lastInk, 0);
  // A single changed column shows that the caret is one pixel wide and that no selection was left
  // showing, which would have changed many.
  EXPECT_EQ(caretColumns, 1);
  EXPECT_GE(caret, lastInk + 1);
  // One blank column is allowed between glyph and caret: with the last ink in column 50 the caret
  // may stand in 51 or 52.
  EXPECT_LE(caret, lastInk + 2);
  DestroyWindow(combo);
}

TEST_F(ListsTest, ScrollBarSendsWhatAMouseDoesAndStaysWhereItsOwnerPutsIt) {
  HWND bar = Child("SCROLLBAR", SBS_VERT, 10, 10, 17, 200);
  ASSERT_NE(bar, nullptr);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 50, 10, 0};
  // SetScrollInfo returns the position after clamping. With a page of 50 the highest is 100 - 50 +
  // 1 = 51, so 10 is kept.
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 10);
  ktest::Grab(bar);

  ktest::Click(bar, 8, 195);  // the down arrow
  ASSERT_EQ(rec.scrolled.size(), 2u);
  EXPECT_EQ(rec.scrolled[0].message, static_cast<UINT>(WM_VSCROLL));
  EXPECT_EQ(rec.scrolled[0].code, SB_LINEDOWN);
  EXPECT_EQ(rec.scrolled[0].from, bar);
  EXPECT_EQ(rec.scrolled[1].code, SB_ENDSCROLL);
  // The owner did nothing about the message, so the position has not moved.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10);

  rec.scrolled.clear();
  ktest::Click(bar, 8, 5);  // the up arrow
  ASSERT_EQ(rec.scrolled.size(), 2u);
  EXPECT_EQ(rec.scrolled[0].code, SB_LINEUP);
  EXPECT_EQ(rec.scrolled[1].code, SB_ENDSCROLL);

  rec.scrolled.clear();
  rec.followThumb = true;
  // The press has to land on the thumb; beside it, it would page instead of dragging.
  Drag(bar, QPoint(8, 60), QPoint(8, 110));  // the thumb, downwards
  // At least one track message, the final position and the end. This also keeps n - 2 below from
  // wrapping round.
  ASSERT_GE(rec.scrolled.size(), 3u);
  size_t n = rec.scrolled.size();
  int last = 10;
  for (size_t i = 0; i + 2 < n; ++i) {
    EXPECT_EQ(rec.scrolled[i].code, SB_THUMBTRACK);
    // Each move goes further down, so each message must report a higher position than the one
    // before, starting from 10.
    EXPECT_GT(rec.scrolled[i].pos, last);
    EXPECT_EQ(rec.scrolled[i].trackPos, rec.scrolled[i].pos);
    last = rec.scrolled[i].pos;
  }
  EXPECT_EQ(rec.scrolled[n - 2].code, SB_THUMBPOSITION);
  EXPECT_EQ(rec.scrolled[n - 2].pos, last);
  EXPECT_EQ(rec.scrolled[n - 1].code, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), last);  // the owner took the thumb's place
}

TEST_F(ListsTest, ScrollBarKeysAndAHorizontalBar) {
  HWND bar = Child("SCROLLBAR", SBS_HORZ | WS_TABSTOP, 10, 10, 200, 17);
  SetScrollRange(bar, SB_CTL, 0, 50, TRUE);
  SetFocus(bar);
  struct Key {
    WORD vk;
    int code;
  } keys[] = {{VK_RIGHT, SB_LINERIGHT}, {VK_LEFT, SB_LINELEFT}, {VK_NEXT, SB_PAGERIGHT},
              {VK_PRIOR, SB_PAGELEFT},  {VK_HOME, SB_LEFT},     {VK_END, SB_RIGHT}};
  // The parent does not move the bar in answer, so the position is the same for each key, and each
  // must send its code all the same.
  for (const Key& k : keys) {
    rec.scrolled.clear();
    ktest::PressKey(bar, k.vk);
    ASSERT_EQ(rec.scrolled.size(), 2u) << k.vk;
    EXPECT_EQ(rec.scrolled[0].message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(rec.scrolled[0].code, k.code);
    EXPECT_EQ(rec.scrolled[1].code, SB_ENDSCROLL);
  }
}

TEST_F(ListsTest, ASubclassOfTheScrollBarSeesItsInputFirst) {
  HWND bar = Child("SCROLLBAR", SBS_VERT, 10, 10, 17, 200);
  SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
  static std::vector<UINT> seen;
  static WNDPROC old = nullptr;
  static bool swallow = false;
  seen.clear();
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // SBM_SETSCROLLINFO is recorded to show that SetScrollPos reaches the bar through its
        // window procedure, where a subclass can see it.
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == SBM_SETSCROLLINFO) seen.push_back(m);
        if (swallow && (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP)) return 0;
        return CallWindowProcA(old, h, m, w, l);
      })));
  ktest::Click(bar, 8, 195);
  SetScrollPos(bar, SB_CTL, 30, TRUE);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, SBM_SETSCROLLINFO}));
  // Passing the click on to the old procedure still yields the line message and the end of
  // scrolling.
  EXPECT_EQ(rec.scrolled.size(), 2u);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30);
  swallow = true;
  rec.scrolled.clear();
  ktest::Click(bar, 8, 195);
  // With press and release kept from the old procedure, the bar has nothing to act on and the
  // parent hears nothing.
  EXPECT_TRUE(rec.scrolled.empty());
  swallow = false;
}

TEST_F(ListsTest, ScrollPositionsAreClampedToRangeAndPage) {
  struct Case {
    int min, max;
    UINT page;
    int pos, want;
  } cases[] = {
      {0, 100, 10, 95, 91}, {0, 100, 0, 150, 100}, {0, 100, 0, -5, 0}, {10, 20, 0, 5, 10},
      {0, 100, 200, 50, 0},  // a page past the range leaves nowhere to go
  };
  HWND bar = Child("SCROLLBAR", SBS_VERT, 10, 10, 17, 200);
  HWND plain = Child("KwinListsTest", WS_VSCROLL, 40, 10, 50, 50);
  for (const Case& c : cases) {
    for (auto [h, which] : {std::pair{bar, SB_CTL}, std::pair{plain, SB_VERT}}) {
      SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
      EXPECT_EQ(SetScrollInfo(h, which, &si, TRUE), c.want) << c.pos;
      SCROLLINFO back{sizeof back, SIF_ALL, 0, 0, 0, 0, 0};
      ASSERT_TRUE(GetScrollInfo(h, which, &back));
      EXPECT_EQ(back.nPos, c.want);
      EXPECT_EQ(back.nMin, c.min);
      EXPECT_EQ(back.nMax, c.max);
    }
  }
}

}  // namespace
