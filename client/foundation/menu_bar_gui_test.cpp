#include "client/foundation/menu_bar.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/input.h"

namespace {

const std::string kSkin = std::string(KORLAN_TESTDATA_DIR) + "/../../../install/skin/1/1/";

// The stand-in main form: a top panel holding the bar.
struct StandIn {
  explicit StandIn(std::vector<const char*> captions = {"File", "", "View", "Help"}, int w = 640,
                   int h = 30) {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, w, 200);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, w, h);
    menu = new TMainMenu(form);
    for (const char* c : captions) {
      auto* item = new TMenuItem(form);
      item->SetCaption(c);
      menu->Items()->Add(item);
    }
    for (int i = 0; i < 3 && menu->Items()->Count() > 2; ++i) {
      auto* child = new TMenuItem(form);
      child->SetCaption(("Item " + std::to_string(i)).c_str());
      menu->Items()->Items(0)->Add(child);
      auto* other = new TMenuItem(form);
      other->SetCaption(("View " + std::to_string(i)).c_str());
      menu->Items()->Items(2)->Add(other);
    }
    form->Show();
    bar = new EMenuBar(menu);
    bar->LoadSkin(kSkin.c_str());
    bar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, w, h, panel->Handle());
    bar->Layout();
    bar->Resize(w, h);
  }
  ~StandIn() {
    delete bar;
    delete form;
  }
  // Messages posted to the main window since the last call.
  std::vector<MSG> Posted() {
    std::vector<MSG> out;
    MSG m{};
    while (PeekMessageA(&m, form->Handle(), 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }
  TForm* form;
  TPanel* panel;
  TMainMenu* menu;
  EMenuBar* bar;
};

// A bitmap `width` pixels wide whose row y is all rows[y].
HBITMAP RowsBitmap(int width, const std::vector<COLORREF>& rows) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, width, static_cast<int>(rows.size()));
  HGDIOBJ old = SelectObject(dc, b);
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < width; ++x) SetPixel(dc, x, y, rows[static_cast<size_t>(y)]);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

// Replaces the skin's pictures: plain left and right ends, no window buttons; the bar is laid
// out again and its background rebuilt at the next paint.
void PlainSkin(EMenuBar& bar, HBITMAP left, HBITMAP right) {
  for (HBITMAP* b : {&bar.leftBitmap, &bar.rightBitmap, &bar.minBitmap, &bar.maxBitmap,
                     &bar.restoreBitmap, &bar.closeBitmap}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  bar.leftBitmap = left;
  bar.rightBitmap = right;
  bar.backgroundWidth = bar.backgroundHeight = 0;
  bar.Layout();
  InvalidateRect(bar.hwnd, nullptr, FALSE);
}

TEST(EMenuBar, LaysOutShownCaptionsFromTheMargin) {
  StandIn s;
  ASSERT_NE(s.bar->leftBitmap, nullptr);  // the shipped skin loaded
  const tagRECT* r = s.bar->itemRects.GetData();
  ASSERT_EQ(s.bar->itemRects.GetCount(), 3);  // the empty caption has no rectangle
  ASSERT_EQ(s.bar->visibleItems, 3);
  EXPECT_EQ(r[0].top, 2);
  EXPECT_EQ(r[0].bottom, 28);
  EXPECT_EQ(r[1].left, r[0].right);
  EXPECT_GT(r[0].right - r[0].left, 24);  // the text measured, not only the padding
  EXPECT_EQ(s.bar->ItemOf(1)->Caption(), "View");
  EXPECT_EQ(s.bar->ItemAt(r[1].left, 2), 1);
  EXPECT_EQ(s.bar->ItemAt(r[1].left, 28), -1);  // bottom exclusive
}

TEST(EMenuBar, PopupNumbersChildrenBeforeTheirParentAndFiresByNumber) {
  TMainMenu menu(nullptr);
  std::vector<std::string> fired;
  auto add = [&](TMenuItem* parent, const char* caption) {
    auto* i = new TMenuItem(&menu);
    i->SetCaption(caption);
    i->OnClick = [&fired, caption](TObject*) { fired.push_back(caption); };
    parent->Add(i);
    return i;
  };
  TMenuItem* top = menu.Items();
  add(top, "a");
  TMenuItem* sub = add(top, "sub");
  add(sub, "s1");
  add(sub, "s2");
  add(top, "b")->SetVisible(false);
  add(top, "c");
  HMENU h = CreatePopupMenu();
  EXPECT_EQ(BuildPopupMenu(h, top, 1), 6);
  EXPECT_EQ(fired, std::vector<std::string>{"sub"});  // filled before it is built
  EXPECT_EQ(GetMenuItemID(h, 0), 1u);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(h, 1), 0), 2u);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(h, 1), 1), 3u);
  EXPECT_EQ(GetMenuItemID(h, 2), 5u);
  DestroyMenu(h);
  struct Case {
    int id;
    const char* caption;
  };
  for (const Case& c : {Case{1, "a"}, Case{3, "s2"}, Case{5, "c"}}) {
    fired.clear();
    EXPECT_EQ(ClickMenuItemById(top, c.id, 1), 0);
    EXPECT_EQ(fired, std::vector<std::string>{c.caption}) << c.id;
  }
  EXPECT_EQ(ClickMenuItemById(top, 9, 1), 6);
}

// The popup drops under its caption; Right moves to the next caption's menu, whose first item
// Return then chooses.
TEST(EMenuBar, PopupOpensUnderItsItemAndRightMovesToTheNext) {
  StandIn s;
  std::vector<RECT> popups;
  std::vector<int> hot;
  static std::vector<std::function<void(HWND)>>* steps = nullptr;
  static size_t next = 0;
  // The bar selects the first item of a menu reached by key once that menu waits, after this
  // hook has seen the wait: the choice comes one wait later.
  std::vector<std::function<void(HWND)>> script = {
      [&](HWND p) {
        RECT r{};
        GetWindowRect(p, &r);
        popups.push_back(r);
        hot.push_back(s.bar->hotItem);
        SendMessageA(p, WM_KEYDOWN, VK_RIGHT, 0);
      },
      [&](HWND p) {
        RECT r{};
        GetWindowRect(p, &r);
        popups.push_back(r);
        hot.push_back(s.bar->hotItem);
      },
      [&](HWND p) { SendMessageA(p, WM_KEYDOWN, VK_RETURN, 0); }};
  steps = &script;
  next = 0;
  HOOKPROC proc = [](int code, WPARAM w, LPARAM l) -> LRESULT {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (cwp->message == WM_ENTERIDLE && steps) {
      HWND p = reinterpret_cast<HWND>(cwp->lParam);
      if (next < steps->size()) (*steps)[next++](p);
      else EndMenu();
      PostMessageA(p, WM_NULL, 0, 0);
    }
    return 0;
  };
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, 0);
  std::string chosen;
  s.menu->Items()->Items(2)->Items(0)->OnClick = [&](TObject*) { chosen = "View 0"; };
  const tagRECT first = s.bar->itemRects.GetData()[0];
  const tagRECT second = s.bar->itemRects.GetData()[1];
  SendMessageA(s.bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 3, 10));
  UnhookWindowsHookEx(hook);
  steps = nullptr;
  ASSERT_EQ(popups.size(), 2u);
  POINT origin{0, 0};
  ClientToScreen(s.bar->hwnd, &origin);
  EXPECT_EQ(popups[0].left, origin.x + first.left);
  EXPECT_EQ(popups[0].top, origin.y + first.bottom);
  EXPECT_EQ(popups[1].left, origin.x + second.left);
  EXPECT_EQ(hot, (std::vector<int>{0, 1}));
  EXPECT_EQ(chosen, "View 0");
  EXPECT_EQ(s.bar->hotItem, -1);
}

// One scripted step per wait of the menu loop, seen by a call-window hook; the loop ends when
// the script does.
struct MenuScript {
  explicit MenuScript(std::vector<std::function<void(HWND)>> s) : steps(std::move(s)) {
    current = this;
    hook = SetWindowsHookExA(WH_CALLWNDPROC, &MenuScript::Proc, nullptr, 0);
  }
  ~MenuScript() {
    UnhookWindowsHookEx(hook);
    current = nullptr;
  }
  static LRESULT CALLBACK Proc(int, WPARAM, LPARAM l) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (cwp->message == WM_ENTERIDLE && current) {
      HWND p = reinterpret_cast<HWND>(cwp->lParam);
      if (current->next < current->steps.size()) current->steps[current->next++](p);
      else EndMenu();
      PostMessageA(p, WM_NULL, 0, 0);
    }
    return 0;
  }
  static inline MenuScript* current = nullptr;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
  HHOOK hook = nullptr;
};

// What a caption shows: the hot fill inside, the frame on its left edge, and text in the
// frame colour.
struct CaptionLook {
  bool filled, framed, darkText;
  bool operator==(const CaptionLook&) const = default;
};

CaptionLook LookOf(const EMenuBar& bar, int i) {
  const ktest::Image im = ktest::Grab(bar.hwnd);
  const tagRECT r = bar.itemRects.GetData()[i];
  const int mid = (r.top + r.bottom) / 2;
  return {im.At(r.left + 4, mid) == bar.hotBackgroundColour, im.At(r.left, mid) == bar.borderColour,
          im.Count(r.left + 10, r.top + 1, r.right - 10, r.bottom - 1, bar.borderColour) > 0};
}

std::ostream& operator<<(std::ostream& os, const CaptionLook& l) {
  return os << l.filled << l.framed << l.darkText;
}

TEST(EMenuBar, CaptionUnderTheMouseIsHotUntilItLeaves) {
  StandIn s;
  const CaptionLook hot{true, true, true}, plain{false, false, false};
  const tagRECT view = s.bar->itemRects.GetData()[1];
  ASSERT_EQ(LookOf(*s.bar, 1), plain);
  SendMessageA(s.bar->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(view.left + 5, 10));
  EXPECT_EQ(LookOf(*s.bar, 1), hot);
  EXPECT_EQ(LookOf(*s.bar, 0), plain);
  // Below the captions, then off the bar.
  SendMessageA(s.bar->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(view.left + 5, view.bottom));
  EXPECT_EQ(LookOf(*s.bar, 1), plain);
  SendMessageA(s.bar->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(view.left + 5, 10));
  SendMessageA(s.bar->hwnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(LookOf(*s.bar, 1), plain);
}

// The popup takes the mouse, so the bar is told the mouse left; the open caption stays hot.
TEST(EMenuBar, CaptionStaysHotWhileItsPopupIsOpen) {
  StandIn s;
  const tagRECT file = s.bar->itemRects.GetData()[0];
  std::vector<CaptionLook> seen;
  MenuScript script({[&](HWND) {
    SendMessageA(s.bar->hwnd, WM_MOUSELEAVE, 0, 0);
    seen.push_back(LookOf(*s.bar, 0));
    seen.push_back(LookOf(*s.bar, 1));
  }});
  SendMessageA(s.bar->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(file.left + 3, 10));
  SendMessageA(s.bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(file.left + 3, 10));
  const CaptionLook hot{true, true, true}, plain{false, false, false};
  EXPECT_EQ(seen, (std::vector<CaptionLook>{hot, plain}));
  EXPECT_EQ(LookOf(*s.bar, 0), plain);  // closed
}

// With a menu open, the mouse over its own caption keeps it; over another caption it closes
// the menu and opens that caption's under it, nothing selected.
TEST(EMenuBar, MouseOverAnotherCaptionMovesTheOpenMenu) {
  StandIn s;
  const tagRECT first = s.bar->itemRects.GetData()[0];
  const tagRECT second = s.bar->itemRects.GetData()[1];
  POINT origin{0, 0};
  ClientToScreen(s.bar->hwnd, &origin);
  // The loop's popup holds the mouse: moves arrive there in its client coordinates.
  auto moveTo = [&](HWND popup, const tagRECT& caption) {
    POINT p{origin.x + caption.left + 5, origin.y + 10};
    ScreenToClient(popup, &p);
    SendMessageA(popup, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  };
  struct Seen {
    HWND popup;
    RECT rect;
    int hot;
    std::string firstText;
  };
  std::vector<Seen> seen;
  bool firstStillOpen = true;
  auto look = [&](HWND p) {
    Seen v{p, {}, s.bar->hotItem, ""};
    GetWindowRect(p, &v.rect);
    HMENU m = reinterpret_cast<HMENU>(SendMessageA(p, MN_GETHMENU, 0, 0));
    char text[32] = {};
    GetMenuStringA(m, 0, text, sizeof text, MF_BYPOSITION);
    v.firstText = text;
    seen.push_back(v);
  };
  MenuScript script({[&](HWND p) {
                       look(p);
                       moveTo(p, first);
                     },
                     [&](HWND p) {
                       look(p);
                       moveTo(p, second);
                     },
                     [&](HWND p) {
                       look(p);
                       firstStillOpen = p != seen[0].popup && IsWindow(seen[0].popup);
                     },
                     // A menu reached by key would have its first item selected by now.
                     [&](HWND p) { SendMessageA(p, WM_KEYDOWN, VK_RETURN, 0); }});
  std::string chosen;
  s.menu->Items()->Items(2)->Items(0)->OnClick = [&](TObject*) { chosen = "View 0"; };
  SendMessageA(s.bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 3, 10));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].popup, seen[0].popup);  // its own caption: the same menu
  EXPECT_FALSE(firstStillOpen);
  EXPECT_EQ(seen[2].firstText, "View 0");
  EXPECT_EQ(seen[2].rect.left, origin.x + second.left);
  EXPECT_EQ(seen[2].rect.top, origin.y + second.bottom);
  EXPECT_EQ(seen[2].hot, 1);
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(s.bar->hotItem, -1);
}

TEST(EMenuBar, CaptionsStartAtTheSkinsMargin) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  ASSERT_TRUE(tree.WriteFile("korlan/bin/skin/1/1/skin.ini", "[UI]\r\nMenuBarMargin=10\r\n"));
  StandIn s({"文件", "查看"}, 640, 30);
  ASSERT_EQ(SkinLayout, 1);
  ASSERT_EQ(SkinNumber, 1);
  s.bar->fontSize = -12;  // two characters of 12 pixels: 24 wide
  s.bar->Layout();
  ASSERT_EQ(s.bar->itemRects.GetCount(), 2);
  const tagRECT* r = s.bar->itemRects.GetData();
  const tagRECT want[] = {{10, 2, 58, 28}, {58, 2, 106, 28}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r[i].left, want[i].left) << i;
    EXPECT_EQ(r[i].top, want[i].top) << i;
    EXPECT_EQ(r[i].right, want[i].right) << i;
    EXPECT_EQ(r[i].bottom, want[i].bottom) << i;
  }
}

// The right bitmap counts a caption out once the caption's right edge reaches it: such a caption
// is neither painted nor pressed.
TEST(EMenuBar, ACaptionReachingTheRightBitmapIsNeitherPaintedNorPressed) {
  StandIn s;
  s.bar->menuTextColour = RGB(250, 0, 250);
  const tagRECT view = s.bar->itemRects.GetData()[1];
  const int E = 220;
  struct Case {
    int width, visible;
  } cases[] = {{view.right + E, 1}, {view.right + E + 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SetWindowPos(s.bar->hwnd, nullptr, 0, 0, c.width, 30, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(s.bar->width, c.width);
    EXPECT_EQ(s.bar->visibleItems, c.visible);
    const ktest::Image im = ktest::Grab(s.bar->hwnd);
    EXPECT_EQ(im.Count(view.left, view.top, view.right, view.bottom, s.bar->menuTextColour) > 0,
              c.visible == 2);
    EXPECT_EQ(s.bar->ItemAt(view.left + 3, 10), c.visible == 2 ? 1 : -1);
    if (c.visible == 1) {  // a press there drags the window instead of opening "View"
      SendMessageA(s.bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(view.left + 3, 10));
      EXPECT_EQ(GetCapture(), s.bar->hwnd);
      ReleaseCapture();
    }
  }
}

// Presses and double-clicks by where they land. The shipped skin: right bitmap 220 wide; the
// captions start at x 0.
TEST(EMenuBar, PressesAndDoubleClicksByWhereTheyLand) {
  StandIn s;
  const int w = 640, h = 30, E = 220;
  const tagRECT view = s.bar->itemRects.GetData()[1];
  ASSERT_LT(view.right, 100);
  enum Expect { kNothing, kDrag, kClose, kMaximise, kRestore, kTrading, kSupport };
  struct Case {
    const char* what;
    UINT message;
    int x, y;
    bool maximised;
    Expect expect;
  } cases[] = {
      {"press left of the right bitmap's edge zone", WM_LBUTTONDOWN, w - E + 5, 10, false, kDrag},
      {"press on the right bitmap", WM_LBUTTONDOWN, w - E + 6, 10, false, kTrading},
      {"press on the trading button's last pixel", WM_LBUTTONDOWN, w - E + 78, 10, false, kTrading},
      {"press between the two buttons", WM_LBUTTONDOWN, w - E + 80, 10, false, kNothing},
      {"press on the support button", WM_LBUTTONDOWN, w - E + 83, 10, false, kSupport},
      {"press right of the support button", WM_LBUTTONDOWN, w - E + 156, 10, false, kNothing},
      {"press on the close button", WM_LBUTTONDOWN, w - 5, 5, false, kClose},
      {"press below the window buttons", WM_LBUTTONDOWN, w - 5, 16, false, kNothing},
      {"double-click in the close zone over a caption", WM_LBUTTONDBLCLK, 10, 5, false, kClose},
      {"double-click at the close zone's last column", WM_LBUTTONDBLCLK, 19, 5, false, kClose},
      {"double-click on the first column", WM_LBUTTONDBLCLK, 0, 5, false, kNothing},
      {"double-click right of the close zone, on a caption", WM_LBUTTONDBLCLK, 20, 5, false, kNothing},
      {"double-click on the top row, off the captions", WM_LBUTTONDBLCLK, 10, 0, false, kMaximise},
      {"double-click on the last row", WM_LBUTTONDBLCLK, 10, h - 1, false, kClose},
      {"double-click on an empty part", WM_LBUTTONDBLCLK, 300, 10, false, kMaximise},
      {"double-click on an empty part, maximised", WM_LBUTTONDBLCLK, 300, 10, true, kRestore},
      {"double-click at the right bitmap's edge zone", WM_LBUTTONDBLCLK, w - E + 6, 10, false, kMaximise},
      {"double-click past it", WM_LBUTTONDBLCLK, w - E + 7, 10, false, kNothing},
      {"double-click on a caption", WM_LBUTTONDBLCLK, view.left + 3, 10, false, kNothing},
  };
  HWND main = s.form->Handle();
  const LONG_PTR style = GetWindowLongPtrA(main, GWL_STYLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWindowLongPtrA(main, GWL_STYLE, c.maximised ? style | WS_MAXIMIZE : style & ~LONG_PTR{WS_MAXIMIZE});
    s.Posted();
    s.bar->dragX = s.bar->dragY = -1;
    SendMessageA(s.bar->hwnd, c.message, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    Expect got = kNothing;
    if (GetCapture() == s.bar->hwnd) {
      got = kDrag;
      EXPECT_EQ(s.bar->dragX, c.x);
      EXPECT_EQ(s.bar->dragY, c.y);
      ReleaseCapture();
    }
    for (const MSG& m : s.Posted()) {
      if (m.message == WM_SYSCOMMAND && m.wParam == SC_CLOSE) got = kClose;
      if (m.message == WM_SYSCOMMAND && m.wParam == SC_MAXIMIZE) got = kMaximise;
      if (m.message == WM_SYSCOMMAND && m.wParam == SC_RESTORE) got = kRestore;
      if (m.message == UM_MENUBAR_COMMAND) got = m.wParam == 1 ? kTrading : kSupport;
    }
    EXPECT_EQ(got, c.expect);
  }
  SetWindowLongPtrA(main, GWL_STYLE, style);
}

// Plain ends of the background: 40 pixels of light grey on the left, 220 of dark grey on the
// right, as high as the bar.
void PlainGreySkin(EMenuBar& bar, int height) {
  PlainSkin(bar, RowsBitmap(40, std::vector<COLORREF>(static_cast<size_t>(height), RGB(200, 200, 200))),
            RowsBitmap(220, std::vector<COLORREF>(static_cast<size_t>(height), RGB(90, 90, 90))));
}

// The caption colours: the hot one in the border colour, the others in the menu text colour,
// "特色功能" always in the highlight colour.
TEST(EMenuBar, CaptionColoursByHotnessAndName) {
  StandIn s({"文件", "特色功能", "查看"});
  PlainGreySkin(*s.bar, 30);
  const COLORREF text = RGB(250, 0, 0), highlight = RGB(0, 160, 0), border = RGB(0, 0, 250);
  s.bar->menuTextColour = text;
  s.bar->highlightTextColour = highlight;
  s.bar->borderColour = border;
  s.bar->hotBackgroundColour = RGB(255, 255, 255);
  struct Case {
    int hot;
    COLORREF want[3];
  } cases[] = {
      {-1, {text, highlight, text}},
      {0, {border, highlight, text}},
      {1, {text, highlight, text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hot);
    s.bar->hotItem = c.hot;
    InvalidateRect(s.bar->hwnd, nullptr, FALSE);
    const ktest::Image im = ktest::Grab(s.bar->hwnd);
    for (int i = 0; i < 3; ++i) {
      const tagRECT r = s.bar->itemRects.GetData()[i];
      // Inside the hot frame's outline.
      const int l = r.left + 3, t = r.top + 3, rr = r.right - 3, b = r.bottom - 3;
      for (COLORREF colour : {text, highlight, border})
        EXPECT_EQ(im.Count(l, t, rr, b, colour) > 0, colour == c.want[i])
            << "caption " << i << " colour " << std::hex << colour;
    }
  }
}

// First and last rows holding the colour within columns [left, right); -1 when none.
std::pair<int, int> RowsOf(const ktest::Image& im, int left, int right, COLORREF colour) {
  int first = -1, last = -1;
  for (int y = 0; y < im.height; ++y)
    if (im.Count(left, y, right, y + 1, colour) > 0) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

// The text rectangle is the item's from one pixel down; from 32 pixels high it keeps its top
// 7/9. The caption is centred in it: compared with the same text drawn in the expected rectangle.
TEST(EMenuBar, CaptionTextRectangleKeepsSevenNinthsFrom32Pixels) {
  const COLORREF text = RGB(250, 0, 0);
  struct Case {
    int barHeight;
    int textTop, textBottom;
  } cases[] = {
      {36, 3, 34},  // 31 high: whole
      {37, 3, 27},  // 32 high: 3 + 32 x 7 / 9
      {44, 3, 33},  // a 40-pixel item: 3 + 39 x 7 / 9
      // 7/9 of the text rectangle, not of the item: the bottom would be one higher (two
      // heights, so that centring shows it whatever the parity of the cell).
      {41, 3, 31},
      {50, 3, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barHeight);
    StandIn s({"文件"}, 640, c.barHeight);
    PlainGreySkin(*s.bar, c.barHeight);
    s.bar->menuTextColour = text;
    const tagRECT item = s.bar->itemRects.GetData()[0];
    ASSERT_EQ(item.bottom, c.barHeight - 2);
    const auto got = RowsOf(ktest::Grab(s.bar->hwnd), item.left, item.right, text);
    // The reference: the caption drawn alone in the expected rectangle.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(dc, 640, c.barHeight);
    HGDIOBJ oldBitmap = SelectObject(dc, b);
    RECT all{0, 0, 640, c.barHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontA(s.bar->fontSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, s.bar->fontName);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    RECT tr{item.left, c.textTop, item.right, c.textBottom};
    DrawTextA(dc, "文件", -1, &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    ktest::Image want;
    want.width = 640;
    want.height = c.barHeight;
    for (int y = 0; y < c.barHeight; ++y)
      for (int x = 0; x < 640; ++x) {
        const COLORREF p = GetPixel(dc, x, y);
        want.rgb.push_back((GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p));
      }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(b);
    DeleteDC(dc);
    const auto expected = RowsOf(want, item.left, item.right, text);
    ASSERT_GE(expected.first, 0);
    EXPECT_EQ(got, expected);
  }
}

// Between the two bitmaps each row runs from the left bitmap's last column L to the right
// bitmap's first column R: L - (L - R) x t, t from 0 to 1 across the gap, truncated.
TEST(EMenuBar, BackgroundGradientJoinsTheBitmapsRowByRow) {
  struct Case {
    const char* what;
    int gap;
    COLORREF left[2], right[2];
    std::vector<COLORREF> want[2];  // the gap's pixels of each row
  } cases[] = {
      {"falling and flat channels, and a rising row", 4,
       {RGB(200, 10, 90), RGB(0, 0, 0)},
       {RGB(100, 20, 90), RGB(255, 255, 255)},
       {{RGB(200, 10, 90), RGB(166, 13, 90), RGB(133, 16, 90), RGB(100, 20, 90)},
        {RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)}}},
      {"a one-pixel gap takes the left colour", 1,
       {RGB(200, 10, 90), RGB(7, 8, 9)},
       {RGB(100, 20, 90), RGB(255, 255, 255)},
       {{RGB(200, 10, 90)}, {RGB(7, 8, 9)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int leftWidth = 3, rightWidth = 2, w = leftWidth + c.gap + rightWidth;
    StandIn s({}, w, 2);
    // The left bitmap's columns before the last and the right one's after the first differ,
    // so only the edge columns can give the colours.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP left = RowsBitmap(leftWidth, {RGB(1, 1, 1), RGB(1, 1, 1)});
    HBITMAP right = RowsBitmap(rightWidth, {RGB(2, 2, 2), RGB(2, 2, 2)});
    HGDIOBJ old = SelectObject(dc, left);
    for (int y = 0; y < 2; ++y) SetPixel(dc, leftWidth - 1, y, c.left[y]);
    SelectObject(dc, right);
    for (int y = 0; y < 2; ++y) SetPixel(dc, 0, y, c.right[y]);
    SelectObject(dc, old);
    DeleteDC(dc);
    PlainSkin(*s.bar, left, right);
    const ktest::Image im = ktest::Grab(s.bar->hwnd);
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < c.gap; ++i)
        EXPECT_EQ(im.At(leftWidth + i, y), c.want[y][static_cast<size_t>(i)]) << "row " << y << " pixel " << i;
    EXPECT_EQ(im.At(leftWidth - 1, 0), c.left[0]);
    EXPECT_EQ(im.At(leftWidth + c.gap, 1), c.right[1]);
  }
}

}  // namespace
