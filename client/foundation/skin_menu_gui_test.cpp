/*
 * Runs real popup menus and checks their pixels, positions and attached skins. TrackPopupMenu
 * blocks until the menu closes, so each test hands Run a list of steps, which OwnerProc calls from
 * inside the menu loop through g_steps and g_next. Steps copy what they see into locals, because
 * the windows and their skins are gone when Run returns; the expectations follow after that. The
 * last test needs no window and calls SetMenu directly.
 */
#include "client/foundation/skin_menu.h"


#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/input.h"

namespace {

// Each WM_ENTERIDLE of the menu loop runs the next step with the waiting menu window (a step
// answers false to be asked again); when they run out the menu ends.
std::vector<std::function<bool(HWND)>>* g_steps = nullptr;
size_t g_next = 0;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE) {
    if (g_steps && g_next < g_steps->size()) {
      // A step that answers false stays current and is called again at the next idle.
      if ((*g_steps)[g_next](reinterpret_cast<HWND>(lParam))) ++g_next;
    } else {
      EndMenu();
    }
    // The loop reports idle again only after handling a message, so this one brings on the next
    // step.
    PostMessageA(hwnd, WM_NULL, 0, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class SkinMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool once = false;
    if (!once) {
      // The hook and the window class outlast a single test, so they are set up once for the whole
      // run.
      once = CSkinMenu::InstallHook();
      WNDCLASSA wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "SkinMenuOwner";
      RegisterClassA(&wc);
    }
    owner = CreateWindowExA(0, "SkinMenuOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    // Timer messages keep waking the menu loop, so it goes on reporting idle while no input comes.
    SetTimer(owner, 1, 20, nullptr);
    menu = CreatePopupMenu();
    sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 21, "Inner item");
    AppendMenuA(menu, MF_STRING, 1, "First item");
    AppendMenuA(menu, MF_STRING, 2, "Second item");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    // The colours are static and shared by all skins, so TearDown puts them back for the next
    // test.
    saved[0] = CSkinMenu::MenuDark;
    saved[1] = CSkinMenu::MenuLight;
  }
  void TearDown() override {
    CSkinMenu::MenuDark = saved[0];
    CSkinMenu::MenuLight = saved[1];
    g_steps = nullptr;
    // Destroys sub as well, since it is attached to menu as a submenu.
    DestroyMenu(menu);
    DestroyWindow(owner);
    ktest::Pump(1);
  }
  // Gives the id of the chosen item, or 0 when the menu ends without a choice. g_steps points at
  // the parameter, so it is valid only during this call.
  UINT Run(std::vector<std::function<bool(HWND)>> steps, int x = 100) {
    g_steps = &steps;
    g_next = 0;
    UINT r = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, x, 100, 0, owner, nullptr));
    g_steps = nullptr;
    return r;
  }
  HWND owner = nullptr;
  HMENU menu = nullptr, sub = nullptr;
  COLORREF saved[2];
};

struct Shot {
  ktest::Image image;
  RECT window{};
  POINT client{};  // the client origin in window coordinates
  LRESULT natural = 0;  // the menu window's own size for its items
};

Shot Take(HWND popup) {
  Shot s;
  s.image = ktest::Grab(popup);
  GetWindowRect(popup, &s.window);
  POINT o{0, 0};
  ClientToScreen(popup, &o);
  s.client = POINT{o.x - s.window.left, o.y - s.window.top};
  // A zero wParam only asks for the size. The answer comes from the menu's own procedure and so
  // lacks the 5 pixels of the strip.
  s.natural = SendMessageA(popup, MN_SIZEWINDOW, 0, 0);
  return s;
}

TEST_F(SkinMenuTest, FramesWidensAndOffsetsTheMenuWindow) {
  CSkinMenu::MenuDark = RGB(13, 96, 136);
  CSkinMenu::MenuLight = RGB(159, 192, 208);
  Shot s;
  HMENU known = nullptr;
  Run({[&](HWND p) {
    s = Take(p);
    // A missing skin leaves known null, so the comparison with menu below fails instead of the
    // step crashing.
    if (CSkinMenu* skin = CSkinMenu::Of(p)) known = skin->Menu();
    return true;
  }});
  EXPECT_EQ(known, menu);  // announced before the window existed
  const int w = s.window.right - s.window.left, h = s.window.bottom - s.window.top;
  EXPECT_EQ(w, LOWORD(s.natural) + 5);
  EXPECT_EQ(h, HIWORD(s.natural));
  EXPECT_EQ(s.client.x, 3 + 5);
  EXPECT_EQ(s.client.y, 3);
  const COLORREF white = RGB(255, 255, 255), dark = CSkinMenu::MenuDark;
  struct Pixel {
    int x, y;
    COLORREF colour;
  };
  const Pixel border[] = {
      {0, 0, dark},      {w - 1, h / 2, dark}, {w / 2, h - 1, dark}, {0, h / 2, dark},
      {1, 1, white},     {2, h / 2, white},    {w - 2, h / 2, white}, {w / 2, 2, white},
      {3, 3, dark},      {7, 3, dark},         {8, 3, s.image.At(8, 3)},
  };
  for (const Pixel& p : border) EXPECT_EQ(s.image.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  // The strip darkens from top to bottom towards MenuLight, and stops 3 pixels above the edge.
  COLORREF low = s.image.At(5, h - 4);
  EXPECT_EQ(low, CSkinMenu::MenuLight);
  COLORREF middle = s.image.At(5, h / 2);
  // Red runs from 13 at the top to 159 at the bottom, so halfway down it must lie strictly between
  // them.
  EXPECT_GT(GetRValue(middle), GetRValue(dark));
  EXPECT_LT(GetRValue(middle), GetRValue(low));
  EXPECT_EQ(s.image.At(5, h - 3), white);
  // The items sit in the client area, right of the strip.
  EXPECT_NE(s.image.At(8, s.client.y + 2), dark);
  EXPECT_NE(s.image.At(8, s.client.y + 2), white);
}

TEST_F(SkinMenuTest, EqualColoursMakeASolidStrip) {
  CSkinMenu::MenuDark = CSkinMenu::MenuLight = RGB(200, 30, 40);
  Shot s;
  Run({[&](HWND p) {
    s = Take(p);
    return true;
  }});
  const int h = s.window.bottom - s.window.top;
  // Five columns, 3 to 7, times the rows left between the 3-pixel margins: a height of 66 gives 5
  // x 60 = 300 pixels.
  EXPECT_EQ(s.image.Count(3, 3, 8, h - 3, RGB(200, 30, 40)), 5 * (h - 6));
}

TEST_F(SkinMenuTest, SubmenuTakesItsParentSkinAndTouchesItsClientArea) {
  struct Case {
    int x;
    bool right;
  };
  // At x = 100 the submenu opens to the right and is moved to the parent's client edge; at 2000 it
  // is expected on the left, where the skin leaves its position alone.
  for (const Case& c : {Case{100, true}, Case{2000, false}}) {
    HWND root = nullptr;
    RECT rootWindow{}, subWindow{};
    POINT rootClientRight{0, 0};
    CSkinMenu* parentSkin = nullptr;
    CSkinMenu* rootSkin = nullptr;
    Run({[&](HWND p) {
           root = p;
           // End selects the last item, "More", and Right opens its submenu.
           SendMessageA(p, WM_KEYDOWN, VK_END, 0);
           SendMessageA(p, WM_KEYDOWN, VK_RIGHT, 0);
           return true;
         },
         [&](HWND p) {
           // Until the submenu is up the waiting window is still the root, so the step asks to be
           // called again.
           if (p == root) return false;
           GetWindowRect(root, &rootWindow);
           RECT rc{};
           GetClientRect(root, &rc);
           rootClientRight = POINT{rc.right, 0};
           ClientToScreen(root, &rootClientRight);
           GetWindowRect(p, &subWindow);
           // Both skins are read while both windows are open; after Run the pointers serve only
           // for comparing addresses.
           rootSkin = CSkinMenu::Of(root);
           if (CSkinMenu* s = CSkinMenu::Of(p)) parentSkin = s->Parent();
           return true;
         }},
        c.x);
    ASSERT_NE(rootSkin, nullptr);
    EXPECT_EQ(parentSkin, rootSkin) << c.x;
    if (c.right) EXPECT_EQ(subWindow.left, rootClientRight.x);
    else EXPECT_EQ(subWindow.right, rootWindow.left + 3);  // where the menu put it
  }
}

TEST_F(SkinMenuTest, HidingDetachesAndShowingAttachesANewSkin) {
  // Each flag starts at the value that fails its check, so a step that never ran cannot pass.
  bool skinnedBefore = false, skinnedHidden = true, skinnedAgain = false;
  Run({[&](HWND p) {
    skinnedBefore = CSkinMenu::Of(p) != nullptr;
    ShowWindow(p, SW_HIDE);
    skinnedHidden = CSkinMenu::Of(p) != nullptr;
    ShowWindow(p, SW_SHOWNA);
    skinnedAgain = CSkinMenu::Of(p) != nullptr;
    return true;
  }});
  EXPECT_TRUE(skinnedBefore);
  EXPECT_FALSE(skinnedHidden);
  EXPECT_TRUE(skinnedAgain);
}

TEST_F(SkinMenuTest, SelectionRepaintsTheItemsAndTheMenuStillChooses) {
  ktest::Image before, after;
  RECT item{}, window{};
  EXPECT_EQ(Run({[&](HWND p) {
                   // The first Down selects item 0 and the second item 1, whose id is 2; Return
                   // then makes Run give 2.
                   SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
                   before = ktest::Grab(p);
                   SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
                   after = ktest::Grab(p);
                   GetMenuItemRect(p, menu, 1, &item);
                   GetWindowRect(p, &window);
                   SendMessageA(p, WM_KEYDOWN, VK_RETURN, 0);
                   return true;
                 }}),
            2u);
  // Screen coordinates become window ones by subtracting the window's corner. The point is 2
  // pixels inside the item's left edge, at half its height.
  const int y = (item.top + item.bottom) / 2 - window.top, x = item.left - window.left + 2;
  EXPECT_NE(before.At(x, y), after.At(x, y));  // the second item lit up
  EXPECT_EQ(after.At(0, y), CSkinMenu::MenuDark);  // the frame stays
}

TEST(CSkinMenu, SetMenuKeepsTheFirstMenuAndRefusesStaleHandles) {
  HMENU a = CreatePopupMenu(), b = CreatePopupMenu();
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  CSkinMenu skin, parent;
  skin.SetMenu(gone, &parent);
  EXPECT_EQ(skin.Menu(), nullptr);
  // The stale handle left the menu null, so a valid one is still accepted.
  skin.SetMenu(a, &parent);
  EXPECT_EQ(skin.Menu(), a);
  // Refused as a whole: the null parent is ignored along with the menu.
  skin.SetMenu(b, nullptr);
  EXPECT_EQ(skin.Menu(), a);
  EXPECT_EQ(skin.Parent(), &parent);
  DestroyMenu(a);
  DestroyMenu(b);
}

}  // namespace
