/*
 * Drives a Win32-style menu API from inside its own modal loop and checks the results. A test
 * queues steps in the fixture's script and then calls Track, which blocks in TrackPopupMenu until
 * the menu closes. Meanwhile OwnerProc, reached through the global g_script, runs the steps on
 * idle messages and records the menu messages it receives. Steps must therefore be queued before
 * Track, and whatever exists only while the menu is open, such as rectangles or pixels, must be
 * captured by a step and compared afterwards. Tests of plain item lists skip the loop and call the
 * menu functions directly.
 */
#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/thread.h"
#include "platform/win32/window.h"

namespace {

// The owner of the menus under test. Each WM_ENTERIDLE of the menu loop runs the next step of
// the script with the menu window that is waiting (a step answers false to be asked again);
// a ticking timer keeps the loop waking, and a script that runs dry or too long ends the menu.
struct Script {
  // Steps run only inside Track, so they may capture the test's locals by reference.
  std::vector<std::function<bool(HWND)>> steps;
  // Index of the step to run at the next idle. It advances only after a step answers true, so a
  // step that answers false is called again with whichever menu window is waiting then.
  size_t next = 0;
  // Timer messages since the script was last reset, used both as a time limit and as a clock by
  // the nested loop test.
  int ticks = 0;
  std::vector<MSG> seen;  // the owner's menu messages
};
// Set only between SetUp and TearDown. Outside that span it is null and the window procedure
// records nothing and runs no steps.
Script* g_script = nullptr;

// Steps send messages to the popup, which can send menu messages back here before the step
// returns, so this procedure must tolerate being re-entered while a step is running.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Script* s = g_script;
  switch (message) {
    case WM_ENTERIDLE:
      if (s && s->next < s->steps.size()) {
        if (s->steps[s->next](reinterpret_cast<HWND>(lParam))) ++s->next;
      } else {
        // Reached at the first idle after the last step. A menu where nothing was chosen closes
        // here, and Track then yields 0 under TPM_RETURNCMD.
        EndMenu();
      }
      // The empty message wakes the menu loop so that it goes idle again at once. Without it the
      // next step would have to wait for a timer tick.
      PostMessageA(hwnd, WM_NULL, 0, 0);
      return 0;
    case WM_TIMER:
      // With the 20 ms timer from SetUp, the 251st tick comes after about five seconds, which
      // keeps a step that answers false forever from hanging the run.
      if (s && ++s->ticks > 250) EndMenu();
      return 0;
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_COMMAND:
      if (s) s->seen.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class stays registered for the whole process, and registering the same name twice fails,
    // so only the first test does it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "KwinMenuOwner";
      registered = RegisterClassA(&wc) != 0;
    }
    owner = CreateWindowExA(0, "KwinMenuOwner", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetTimer(owner, 1, 20, nullptr);
    // Connected last, so messages sent while the window is being created do not land in the
    // script's log.
    g_script = &script;
  }
  // The script is disconnected first so that messages caused by the destruction are ignored.
  // Destroying a menu also destroys the submenus still attached to it.
  void TearDown() override {
    g_script = nullptr;
    for (HMENU m : menus) DestroyMenu(m);
    DestroyWindow(owner);
    QCoreApplication::processEvents();
  }
  // Makes a menu that TearDown destroys. Submenus are created with CreatePopupMenu instead,
  // because they die with their parent and must not be listed a second time.
  HMENU Popup() {
    HMENU m = CreatePopupMenu();
    menus.push_back(m);
    return m;
  }
  // Blocks until the menu closes. With the default flag the result is the chosen command id, or 0
  // for none; without TPM_RETURNCMD it is only TRUE or FALSE.
  UINT Track(HMENU menu, int x = 100, int y = 100, UINT flags = TPM_RETURNCMD) {
    return static_cast<UINT>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
  }
  // A step that sends a message to the waiting menu window.
  static std::function<bool(HWND)> Send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
    // Captures by value, since the step runs long after Send has returned.
    return [=](HWND popup) {
      SendMessageA(popup, message, wParam, lParam);
      return true;
    };
  }
  static std::function<bool(HWND)> Key(WORD vk) { return Send(WM_KEYDOWN, vk); }

  HWND owner = nullptr;
  Script script;
  std::vector<HMENU> menus;
};

// The client point at the middle of an item of the shown menu.
LPARAM ItemCentre(HWND popup, HMENU menu, UINT pos) {
  RECT r{};
  GetMenuItemRect(popup, menu, pos, &r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // GetMenuItemRect answers in screen coordinates, while mouse messages carry client ones. An item
  // from x 110 to 210 has its middle at 160 on the screen, which is 60 when the client area starts
  // at 100.
  ScreenToClient(popup, &p);
  return MAKELPARAM(p.x, p.y);
}

TEST_F(MenuTest, ItemListsKeepFlagsTextAndSubmenus) {
  HMENU m = Popup();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(m, MF_STRING, 10, "&Open\tCtrl+O"));
  ASSERT_TRUE(AppendMenuA(m, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More"));
  ASSERT_TRUE(AppendMenuA(sub, MF_STRING | MF_GRAYED, 20, "Deep"));
  // Inserting at position 0 shifts the rest: First is now 0, Open 1, the separator 2 and More 3.
  // The position checks below rely on this order.
  ASSERT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_CHECKED, 5, "First"));
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 5u);
  EXPECT_EQ(GetMenuItemID(m, 3), 0xFFFFFFFFu);  // a submenu item
  EXPECT_EQ(GetSubMenu(m, 3), sub);
  EXPECT_EQ(GetMenuState(m, 5, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // By command the search goes into submenus.
  EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // The return value is the previous state, and an item appended with MF_GRAYED counts as both
  // grayed and disabled.
  EXPECT_EQ(EnableMenuItem(m, 20, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED | MF_DISABLED);
  EXPECT_EQ(GetMenuState(m, 20, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(CheckMenuItem(m, 5, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));

  char text[8];
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  info.dwTypeData = text;
  info.cch = sizeof(text);
  ASSERT_TRUE(GetMenuItemInfoA(m, 1, TRUE, &info));
  EXPECT_STREQ(text, "&Open\tC");  // cut to the buffer
  // The count comes back as the full text length, not the copied one: 5 for "&Open", 1 for the tab
  // and 6 for "Ctrl+O". The buffer of 8 held 7 characters and the terminator.
  EXPECT_EQ(info.cch, 12u);
  EXPECT_EQ(info.wID, 10u);

  MENUITEMINFOA set{};
  set.cbSize = sizeof(set);
  // Only the fields named in the mask change, so the item keeps id 10 and can be looked up by it
  // below.
  set.fMask = MIIM_STRING | MIIM_DATA;
  set.dwTypeData = const_cast<char*>("Renamed");
  set.dwItemData = 77;
  ASSERT_TRUE(SetMenuItemInfoA(m, 10, FALSE, &set));
  EXPECT_EQ(GetMenuStringA(m, 10, text, sizeof(text), MF_BYCOMMAND), 7);
  EXPECT_STREQ(text, "Renamed");
  // Replaces the id as well as the text, so from here the item is found as 11 and no longer as 10.
  ASSERT_TRUE(ModifyMenuA(m, 10, MF_BYCOMMAND | MF_STRING, 11, "Changed"));
  EXPECT_EQ(GetMenuItemID(m, 1), 11u);
  MENUITEMINFOA data{};
  data.cbSize = sizeof(data);
  data.fMask = MIIM_DATA;
  GetMenuItemInfoA(m, 11, FALSE, &data);
  EXPECT_EQ(data.dwItemData, 77u);  // item data survives a modify

  EXPECT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));  // removed, not destroyed
  // Inserts before the item with id 11, so the submenu takes position 1 and that item moves to 2.
  ASSERT_TRUE(InsertMenuA(m, 11, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Back"));
  EXPECT_EQ(GetSubMenu(m, 1), sub);
  EXPECT_TRUE(DeleteMenu(m, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));  // deleted with its item
  EXPECT_FALSE(AppendMenuA(sub, MF_STRING, 1, "x"));
  // A dead handle gives -1, which tells it apart from an empty menu's 0.
  EXPECT_EQ(GetMenuItemCount(sub), -1);
  EXPECT_FALSE(DeleteMenu(m, 99, MF_BYCOMMAND));
}

TEST_F(MenuTest, RadioItemsCheckOneOfTheirRange) {
  HMENU m = Popup();
  for (UINT id : {1u, 2u, 3u, 4u}) AppendMenuA(m, MF_STRING | MF_CHECKED, id, "r");
  // All four items start checked. The call clears 1 and 3 and turns 2 into a radio item, while 4
  // lies outside the range and keeps its ordinary check.
  ASSERT_TRUE(CheckMenuRadioItem(m, 1, 3, 2, MF_BYCOMMAND));
  struct Case {
    UINT id;
    bool checked;
    bool radio;
  };
  for (const Case& c : {Case{1, false, false}, Case{2, true, true}, Case{3, false, false},
                        Case{4, true, false}}) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    GetMenuItemInfoA(m, c.id, FALSE, &info);
    EXPECT_EQ((info.fState & MFS_CHECKED) != 0, c.checked) << c.id;
    EXPECT_EQ((info.fType & MFT_RADIOCHECK) != 0, c.radio) << c.id;
  }
  // Id 9 is neither in the range nor in the menu, so the call must fail.
  EXPECT_FALSE(CheckMenuRadioItem(m, 1, 3, 9, MF_BYCOMMAND));
}

// A block menu of 40 items that starts a new column every 16 items.
TEST_F(MenuTest, BarBreaksLayBlockItemsOutInColumns) {
  HMENU m = Popup();
  for (UINT i = 0; i < 40; ++i) {
    std::string name = "Block " + std::to_string(i);
    // Breaks fall on items 16 and 32, giving columns of 16, 16 and 8 items. Ids start at 100 so
    // that none is 0, the value meaning no choice.
    AppendMenuA(m, MF_STRING | ((i > 0 && i % 16 == 0) ? MF_MENUBARBREAK : 0), 100 + i,
                name.c_str());
  }
  std::vector<RECT> rects(40);
  RECT window{};
  // The rectangles are read while the window exists; the script then runs dry, which closes the
  // menu with result 0.
  script.steps.push_back([&](HWND popup) {
    for (UINT i = 0; i < 40; ++i) GetMenuItemRect(popup, m, i, &rects[i]);
    GetWindowRect(popup, &window);
    return true;
  });
  EXPECT_EQ(Track(m), 0u);
  const int h = rects[0].bottom - rects[0].top;
  ASSERT_GT(h, 0);
  struct Column {
    int first, last;
  };
  const Column columns[] = {{0, 15}, {16, 31}, {32, 39}};
  for (const Column& c : columns) {
    for (int i = c.first; i <= c.last; ++i) {
      EXPECT_EQ(rects[i].left, rects[c.first].left) << i;
      EXPECT_EQ(rects[i].right, rects[c.first].right) << i;
      // Rows restart at the top of each column: item 20 is in the column starting at 16, so it
      // sits 4 heights below the first row.
      EXPECT_EQ(rects[i].top, rects[0].top + (i - c.first) * h) << i;
    }
  }
  EXPECT_GT(rects[16].left, rects[15].right);  // room for the bar between columns
  EXPECT_GT(rects[32].left, rects[31].right);
  // The window holds the two full columns and the short one inside its 3-pixel frame.
  EXPECT_EQ(window.top + 3, rects[0].top);
  // Item 15 ends a full column and so sets the window's height, while the last column sets its
  // right edge.
  EXPECT_EQ(window.bottom - 3, rects[15].bottom);
  EXPECT_EQ(window.left + 3, rects[0].left);
  EXPECT_EQ(window.right - 3, rects[39].right);
  EXPECT_LT(rects[39].bottom, rects[31].bottom);
}

TEST_F(MenuTest, MarksDisabledTextAndAcceleratorsAreDrawn) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "Plain");
  AppendMenuA(m, MF_STRING | MF_CHECKED, 2, "Checked");
  AppendMenuA(m, MF_STRING, 3, "Radio");
  CheckMenuRadioItem(m, 3, 3, 3, MF_BYCOMMAND);
  AppendMenuA(m, MF_STRING | MF_GRAYED, 4, "Disabled");
  AppendMenuA(m, MF_STRING, 5, "Open\tCtrl+O");
  ktest::Image shot;
  std::vector<RECT> rects(5);
  RECT window{};
  script.steps.push_back([&](HWND popup) {
    // The picture and the rectangles must come from the same open window, because the checks below
    // map one onto the other.
    shot = ktest::Grab(popup);
    GetWindowRect(popup, &window);
    for (UINT i = 0; i < 5; ++i) GetMenuItemRect(popup, m, i, &rects[i]);
    return true;
  });
  Track(m);
  ASSERT_GT(shot.width, 0);
  const COLORREF black = RGB(0, 0, 0), gray = RGB(128, 128, 128);
  // Converts an item's screen rectangle to the picture's coordinates by subtracting the window's
  // top left corner.
  auto local = [&](const RECT& r) {
    return RECT{r.left - window.left, r.top - window.top, r.right - window.left,
                r.bottom - window.top};
  };
  // Counts pixels of one colour in the leftmost 22 pixels of an item, where the check and radio
  // marks are drawn. The text starts further right, so an unmarked item counts 0.
  auto inCheckArea = [&](int i, COLORREF c) {
    RECT r = local(rects[i]);
    return shot.Count(r.left, r.top, r.left + 22, r.bottom, c);
  };
  EXPECT_EQ(inCheckArea(0, black), 0);
  EXPECT_GT(inCheckArea(1, black), 0);
  EXPECT_GT(inCheckArea(2, black), 0);
  // The radio mark is a dot: its middle is set, where the tick of a check has a gap.
  RECT radio = local(rects[2]);
  EXPECT_EQ(shot.At(radio.left + 11, (radio.top + radio.bottom) / 2), black);
  RECT dis = local(rects[3]);
  EXPECT_EQ(shot.Count(dis.left, dis.top, dis.right, dis.bottom, black), 0);
  EXPECT_GT(shot.Count(dis.left, dis.top, dis.right, dis.bottom, gray), 0);
  // The accelerator text ends at the right, before the arrow area.
  RECT acc = local(rects[4]);
  EXPECT_GT(shot.Count(acc.right - 50, acc.top, acc.right - 18, acc.bottom, black), 0);
  RECT plain = local(rects[0]);
  // The same right-hand part of an item without an accelerator holds no black, so the pixels
  // counted above belong to the accelerator text.
  EXPECT_EQ(shot.Count(plain.right - 50, plain.top, plain.right, plain.bottom, black), 0);
}

// One run of the menu: a step per key, and the command id Track should return, where 0 means
// closed without a choice.
struct ChoiceCase {
  const char* name;
  std::vector<WORD> keys;
  UINT expected;
};

// In "disabled stays open", three Downs go to One, Two (past the separator) and the grayed Three.
// Return does nothing there, so the next Down reaches Four and the second Return gives 4.
TEST_F(MenuTest, KeyboardChoosesSkippingSeparatorsNotDisabledItems) {
  const ChoiceCase cases[] = {
      {"first", {VK_DOWN, VK_RETURN}, 1},
      {"over the separator", {VK_DOWN, VK_DOWN, VK_RETURN}, 2},
      {"disabled stays open", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN}, 4},
      {"up wraps to the last", {VK_UP, VK_RETURN}, 4},
      {"escape", {VK_DOWN, VK_ESCAPE}, 0},
      {"end then home", {VK_END, VK_HOME, VK_RETURN}, 1},
  };
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "One");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 2, "Two");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 3, "Three");
  AppendMenuA(m, MF_STRING, 4, "Four");
  for (const ChoiceCase& c : cases) {
    // Resets the step index, tick count and message log for the next run. g_script stays valid
    // because the object is assigned to, not replaced.
    script = Script{};
    for (WORD vk : c.keys) script.steps.push_back(Key(vk));
    EXPECT_EQ(Track(m), c.expected) << c.name;
  }
}

TEST_F(MenuTest, MnemonicCharacterChoosesItsItem) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "&Alpha");
  AppendMenuA(m, MF_STRING, 2, "B&eta");
  // The capital E matches the mnemonic in "B&eta", so case is ignored, and the item is chosen
  // without a Return.
  script.steps.push_back(Send(WM_CHAR, 'E'));
  EXPECT_EQ(Track(m), 2u);
}

TEST_F(MenuTest, MouseChoosesOnReleaseAndOutsideDismisses) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "One");
  AppendMenuA(m, MF_STRING, 2, "Two");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 3, "Three");
  script.steps.push_back([&](HWND p) {
    SendMessageA(p, WM_MOUSEMOVE, 0, ItemCentre(p, m, 1));
    SendMessageA(p, WM_LBUTTONDOWN, MK_LBUTTON, ItemCentre(p, m, 1));
    SendMessageA(p, WM_LBUTTONUP, 0, ItemCentre(p, m, 1));
    return true;
  });
  EXPECT_EQ(Track(m), 2u);

  script = Script{};
  script.steps.push_back([&](HWND p) {
    // A release on a grayed item neither chooses it nor closes the menu, so the next step still
    // finds the menu open.
    SendMessageA(p, WM_LBUTTONUP, 0, ItemCentre(p, m, 2));  // disabled: nothing
    return true;
  });
  // The point lies above and to the left of the client area, so the press counts as outside the
  // menu.
  script.steps.push_back(Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20)));
  EXPECT_EQ(Track(m), 0u);
}

TEST_F(MenuTest, ChoiceWithoutReturnCommandPostsCommandToOwner) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 41, "One");
  script.steps.push_back(Key(VK_DOWN));
  script.steps.push_back(Key(VK_RETURN));
  EXPECT_EQ(Track(m, 100, 100, 0), static_cast<UINT>(TRUE));
  // WM_COMMAND is posted rather than sent, so it reaches the owner only when the queue is served
  // after Track has returned.
  QCoreApplication::processEvents();
  std::vector<UINT> order;
  UINT command = 0;
  for (const MSG& msg : script.seen) {
    // Runs of the same message collapse into one entry, so the two WM_MENUSELECT messages appear
    // once in the expected order and are counted separately below.
    if (order.empty() || order.back() != msg.message) order.push_back(msg.message);
    if (msg.message == WM_COMMAND) command = static_cast<UINT>(msg.wParam);
  }
  EXPECT_EQ(command, 41u);
  EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MENUSELECT,
                                      WM_EXITMENULOOP, WM_COMMAND}));
  // The selection names the command; the last select says the menu closed.
  std::vector<MSG> selects;
  for (const MSG& msg : script.seen)
    if (msg.message == WM_MENUSELECT) selects.push_back(msg);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(LOWORD(selects[0].wParam), 41);
  EXPECT_EQ(selects[0].lParam, reinterpret_cast<LPARAM>(m));
  EXPECT_EQ(HIWORD(selects[1].wParam), 0xFFFF);
  EXPECT_EQ(selects[1].lParam, 0);
}

TEST_F(MenuTest, SubmenuLinesUpWithItsParentItem) {
  HMENU m = Popup();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 21, "Inner one");
  AppendMenuA(sub, MF_STRING, 22, "Inner two");
  AppendMenuA(m, MF_STRING, 1, "One");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  RECT parentWindow{}, parentItem{}, subWindow{}, subItem{};
  HWND root = nullptr;
  script.steps.push_back([&](HWND p) {
    // Remembered so that the next step can tell the submenu's window from this one.
    root = p;
    SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(p, WM_KEYDOWN, VK_RIGHT, 0);
    return true;
  });
  script.steps.push_back([&](HWND p) {
    // The parent may still be the waiting window at this idle, so the step asks to be called again
    // until the submenu is.
    if (p == root) return false;
    GetWindowRect(root, &parentWindow);
    GetMenuItemRect(root, m, 1, &parentItem);
    GetWindowRect(p, &subWindow);
    GetMenuItemRect(p, sub, 0, &subItem);
    SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);  // the first was selected on opening
    SendMessageA(p, WM_KEYDOWN, VK_RETURN, 0);
    return true;
  });
  EXPECT_EQ(Track(m), 22u);
  // The submenu overlaps its parent by the 3-pixel frame.
  EXPECT_EQ(subWindow.left, parentWindow.right - 3);
  EXPECT_EQ(subItem.top, parentItem.top);
  bool initSub = false;
  for (const MSG& msg : script.seen)
    if (msg.message == WM_INITMENUPOPUP && msg.wParam == reinterpret_cast<WPARAM>(sub))
      initSub = LOWORD(msg.lParam) == 1;
  EXPECT_TRUE(initSub);
}

TEST_F(MenuTest, LeftAndEscapeCloseOnlyTheSubmenu) {
  HMENU m = Popup();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 21, "Inner");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  AppendMenuA(m, MF_STRING, 2, "Two");
  // Both keys must close one level only. The third step proves the parent is still open with
  // "More" selected: Down moves to "Two" and Return gives 2.
  for (WORD closer : {VK_LEFT, VK_ESCAPE}) {
    script = Script{};
    HWND root = nullptr;
    script.steps.push_back([&](HWND p) {
      root = p;
      SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
      SendMessageA(p, WM_KEYDOWN, VK_RIGHT, 0);
      return true;
    });
    script.steps.push_back([&, closer](HWND p) {
      if (p == root) return false;
      SendMessageA(p, WM_KEYDOWN, closer, 0);
      return true;
    });
    script.steps.push_back([&](HWND p) {
      // Waits until the submenu is gone and the root menu is the waiting window again.
      if (p != root) return false;
      SendMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
      SendMessageA(p, WM_KEYDOWN, VK_RETURN, 0);
      return true;
    });
    EXPECT_EQ(Track(m), 2u) << closer;
  }
}

TEST_F(MenuTest, MouseOverSubmenuItemOpensItAlignedToTheRightOrLeft) {
  HMENU m = Popup();
  HMENU sub = CreatePopupMenu();
  // The long text makes the submenu wide, so it needs much room beside its parent.
  AppendMenuA(sub, MF_STRING, 21, "Inner item with a long enough text");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
  struct Case {
    int x;
    bool right;
  };
  // At 100 the submenu fits on the right. At 2000 it is expected to flip to the left, overlapping
  // the parent's left frame by the same 3 pixels.
  for (const Case& c : {Case{100, true}, Case{2000, false}}) {
    script = Script{};
    HWND root = nullptr;
    RECT rootWindow{}, subWindow{};
    script.steps.push_back([&](HWND p) {
      root = p;
      // Hovering alone must open the submenu; no button is pressed.
      SendMessageA(p, WM_MOUSEMOVE, 0, ItemCentre(p, m, 0));
      return true;
    });
    script.steps.push_back([&](HWND p) {
      if (p == root) return false;
      GetWindowRect(root, &rootWindow);
      GetWindowRect(p, &subWindow);
      SendMessageA(p, WM_MOUSEMOVE, 0, ItemCentre(p, sub, 0));
      SendMessageA(p, WM_LBUTTONUP, 0, ItemCentre(p, sub, 0));
      return true;
    });
    EXPECT_EQ(Track(m, c.x, 100), 21u) << c.x;
    if (c.right) EXPECT_EQ(subWindow.left, rootWindow.right - 3);
    else EXPECT_EQ(subWindow.right, rootWindow.left + 3);
  }
}

TEST_F(MenuTest, AlignmentFlagsPlaceTheMenuAroundThePoint) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "One");
  struct Case {
    UINT flags;
    bool right, bottom;
  };
  for (const Case& c : {Case{TPM_LEFTALIGN | TPM_TOPALIGN, false, false},
                        Case{TPM_RIGHTALIGN | TPM_BOTTOMALIGN, true, true}}) {
    script = Script{};
    RECT w{};
    script.steps.push_back([&](HWND p) {
      GetWindowRect(p, &w);
      return true;
    });
    Track(m, 300, 300, TPM_RETURNCMD | c.flags);
    // The flags pick which window edge lands on the point: with right and bottom alignment, the
    // right and bottom edges are both at 300.
    EXPECT_EQ(c.right ? w.right : w.left, 300) << c.flags;
    EXPECT_EQ(c.bottom ? w.bottom : w.top, 300) << c.flags;
  }
}

// Timers and posted messages keep being served while the menu is open.
TEST_F(MenuTest, NestedLoopServesTimersAndPostedMessages) {
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "One");
  int ticksAtOpen = -1;
  script.steps.push_back([&](HWND) {
    ticksAtOpen = script.ticks;
    return true;
  });
  script.steps.push_back([&](HWND p) {
    // Three more ticks can arrive only if the menu's loop dispatches timers, so this step would
    // never finish if it did not.
    if (script.ticks < ticksAtOpen + 3) return false;
    // Posted rather than sent, so the keys must pass through the message queue and be fetched by
    // the menu's loop.
    PostMessageA(p, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(p, WM_KEYDOWN, VK_RETURN, 0);
    return true;
  });
  // Keeps the script from running dry, which would end the menu before the posted keys were
  // handled. If they never arrive, the tick limit closes the menu.
  script.steps.push_back([](HWND) { return false; });  // wait for the posted keys
  EXPECT_EQ(Track(m), 1u);
}

TEST_F(MenuTest, MenuWindowMessagesPassTheCallWndProcHook) {
  // A hook procedure is a plain function pointer, so the lambda cannot capture the log and reaches
  // it through this static pointer.
  static std::vector<std::pair<std::string, UINT>>* seen = nullptr;
  std::vector<std::pair<std::string, UINT>> log;
  seen = &log;
  HOOKPROC proc = [](int code, WPARAM w, LPARAM l) -> LRESULT {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    char name[16];
    GetClassNameA(cwp->hwnd, name, sizeof(name));
    if (code == HC_ACTION && seen) seen->push_back({name, cwp->message});
    return CallNextHookEx(nullptr, code, w, l);
  };
  // Limited to the current thread, on which both the owner and the menu windows run.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  HMENU m = Popup();
  AppendMenuA(m, MF_STRING, 1, "One");
  script.steps.push_back(Key(VK_DOWN));
  Track(m);
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // The log is a local, so the static pointer is cleared before it goes out of scope.
  seen = nullptr;
  auto has = [&](const char* cls, UINT message) {
    for (auto& [c, msg] : log)
      if (c == cls && msg == message) return true;
    return false;
  };
  EXPECT_TRUE(has("KwinMenuOwner", WM_INITMENUPOPUP));
  // "#32768" is the system's window class for menus. The list spans the window's life from
  // creation through sizing, showing and selection to destruction, the selection coming from the
  // Down key.
  for (UINT message : {WM_CREATE, MN_SIZEWINDOW, WM_WINDOWPOSCHANGING, WM_SHOWWINDOW,
                       MN_SELECTITEM, WM_DESTROY})
    EXPECT_TRUE(has("#32768", message)) << message;
  // The handle was already released above, so a second removal must fail.
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
}

TEST_F(MenuTest, RefusesEmptyMenusAndStaleHandles) {
  HMENU empty = Popup();
  EXPECT_FALSE(TrackPopupMenu(empty, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
  // Not made through Popup, since the test destroys it itself and TearDown must not do so again.
  HMENU gone = CreatePopupMenu();
  AppendMenuA(gone, MF_STRING, 1, "x");
  DestroyMenu(gone);
  EXPECT_FALSE(TrackPopupMenu(gone, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(IsMenu(gone));
  // Neither refused call may leave a menu active, so there is nothing to end.
  EXPECT_FALSE(EndMenu());
}

}  // namespace
