#include "client/foundation/menu_bar.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/input.h"

namespace {

const std::string kSkin = std::string(KORLAN_TESTDATA_DIR) + "/../../../install/skin/1/1/";

// The stand-in main form: a top panel holding the bar.
struct StandIn {
  StandIn() {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 640, 200);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, 640, 30);
    menu = new TMainMenu(form);
    for (const char* c : {"File", "", "View", "Help"}) {
      auto* item = new TMenuItem(form);
      item->SetCaption(c);
      menu->Items()->Add(item);
    }
    for (int i = 0; i < 3; ++i) {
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
    bar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 640, 30, panel->Handle());
    bar->Layout();
    bar->Resize(640, 30);
  }
  ~StandIn() {
    delete bar;
    delete form;
  }
  TForm* form;
  TPanel* panel;
  TMainMenu* menu;
  EMenuBar* bar;
};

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
  // Narrowing until the right bitmap covers the second caption leaves one.
  s.bar->Resize(r[1].right + 220, 30);
  EXPECT_EQ(s.bar->visibleItems, 1);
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

TEST(EMenuBar, RightBitmapButtonsPostToTheMainWindow) {
  StandIn s;
  const int w = 640, E = 220;
  struct Case {
    int x, y;
    UINT message;
    WPARAM wParam;
  };
  const Case cases[] = {
      {w - E + 10, 20, UM_MENUBAR_COMMAND, 1},
      {w - E + 90, 20, UM_MENUBAR_COMMAND, 0},
      {w - 5, 5, WM_SYSCOMMAND, SC_CLOSE},
      {w - 5, 20, 0, 0},  // below the window buttons: nothing
  };
  for (const Case& c : cases) {
    MSG m{};
    while (PeekMessageA(&m, s.form->Handle(), 0, 0, PM_REMOVE)) {
    }
    SendMessageA(s.bar->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    bool got = false;
    while (PeekMessageA(&m, s.form->Handle(), 0, 0, PM_REMOVE))
      if (m.message == c.message && m.wParam == c.wParam) got = true;
    EXPECT_EQ(got, c.message != 0) << c.x << "," << c.y;
  }
}

}  // namespace
