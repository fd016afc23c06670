// Menu item trees, the system menus they build, popping them up and firing the chosen item.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/thread.h"

namespace {

// The owner keeps the item in its component list, while the parent gives it a place in the menu.
// With a null parent the item stays loose until it is inserted.
TMenuItem* NewItem(TComponent* owner, const char* caption, TMenuItem* parent) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  if (parent) parent->Add(item);
  return item;
}

struct Entry {
  UINT type = 0, state = 0, id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;
  std::string text;
};

// Reads by position, not by command id, so separators can be read too. A failed call is reported
// with its position and the test goes on.
Entry Read(HMENU menu, UINT pos) {
  char text[64] = {};
  MENUITEMINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
  info.dwTypeData = text;
  // On input cch is the room in the buffer, so text longer than 63 characters would come back cut.
  info.cch = sizeof(text);
  EXPECT_TRUE(GetMenuItemInfoA(menu, pos, TRUE, &info)) << pos;
  return Entry{info.fType, info.fState, info.wID, info.hSubMenu, info.dwItemData, text};
}

TEST(TMenuItem, HandleCarriesEveryPropertyOfTheVisibleChildren) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* save = NewItem(&menu, "&Save", root);
  save->SetShortCut(ShortCut('S', TShiftState() << ssCtrl));
  save->Tag = 42;
  NewItem(&menu, "-", root);
  TMenuItem* hidden = NewItem(&menu, "Hidden", root);
  hidden->SetVisible(false);
  TMenuItem* off = NewItem(&menu, "Off", root);
  off->SetEnabled(false);
  TMenuItem* column = NewItem(&menu, "Column", root);
  column->SetBreak(mbBarBreak);
  TMenuItem* broken = NewItem(&menu, "Broken", root);
  broken->SetBreak(mbBreak);
  TMenuItem* more = NewItem(&menu, "More", root);
  TMenuItem* inner = NewItem(&menu, "Inner", more);
  inner->SetChecked(true);
  inner->SetDefault(true);

  HMENU h = menu.Handle();
  ASSERT_EQ(GetMenuItemCount(h), 6);  // the hidden item is left out
  struct Case {
    UINT pos;
    const char* text;
    UINT type, state;
  };
  // Positions count visible entries, so Off, added fourth, is expected at 2. The shortcut text
  // follows the caption after a tab. Type and state are compared whole, so an extra flag fails as
  // well as a lacking one.
  const Case cases[] = {
      {0, "&Save\tCtrl+S", 0, 0},
      {1, "", MFT_SEPARATOR, 0},
      {2, "Off", 0, MFS_GRAYED},
      {3, "Column", MFT_MENUBARBREAK, 0},
      {4, "Broken", MFT_MENUBREAK, 0},
      {5, "More", 0, 0},
  };
  for (const Case& c : cases) {
    Entry e = Read(h, c.pos);
    EXPECT_EQ(e.text, c.text) << c.pos;
    EXPECT_EQ(e.type, c.type) << c.pos;
    EXPECT_EQ(e.state, c.state) << c.pos;
  }
  EXPECT_EQ(Read(h, 0).id, save->Command());
  EXPECT_EQ(Read(h, 0).data, 42u);
  HMENU sub = Read(h, 5).sub;
  ASSERT_NE(sub, nullptr);
  Entry in = Read(sub, 0);
  EXPECT_EQ(in.state, MFS_CHECKED | MFS_DEFAULT);
  EXPECT_EQ(in.id, inner->Command());

  // A change rebuilds the menu; an unchanged tree keeps its handle.
  EXPECT_EQ(menu.Handle(), h);
  // The renamed item lies below More, so the change has to reach the root's menu. Both handles are
  // fetched again from the top, as a rebuild may replace those held in h and sub.
  inner->SetCaption("Renamed");
  HMENU again = menu.Handle();
  EXPECT_EQ(Read(Read(again, 5).sub, 0).text, "Renamed");
}

TEST(TMenuItem, RadioItemsOfAGroupCheckOneAtATime) {
  TMainMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* a = NewItem(&menu, "A", root);
  TMenuItem* b = NewItem(&menu, "B", root);
  TMenuItem* other = NewItem(&menu, "Other group", root);
  TMenuItem* plain = NewItem(&menu, "Plain", root);
  for (TMenuItem* i : {a, b, other}) i->SetRadioItem(true);
  // A and B stay in group 0. Plain is in group 0 too but is no radio item, so checking the others
  // must leave it checked.
  other->SetGroupIndex(1);
  plain->SetChecked(true);
  a->SetChecked(true);
  other->SetChecked(true);
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(other->Checked());
  EXPECT_TRUE(plain->Checked());
  EXPECT_EQ(Read(menu.Handle(), 1).type, MFT_RADIOCHECK);
  EXPECT_EQ(Read(menu.Handle(), 1).state, MFS_CHECKED);
  EXPECT_EQ(Read(menu.Handle(), 0).state, 0u);
}

TEST(TMenuItem, ChildrenMoveInsertDeleteAndClear) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* one = NewItem(&menu, "One", root);
  TMenuItem* two = NewItem(&menu, "Two", root);
  TMenuItem* sub = NewItem(&menu, "Sub", root);
  auto* zero = new TMenuItem(&menu);
  root->Insert(0, zero);
  EXPECT_EQ(root->Count(), 4);
  EXPECT_EQ(root->Items(0), zero);
  EXPECT_EQ(one->MenuIndex(), 1);
  EXPECT_EQ(one->Parent(), root);
  sub->Add(two);  // moves from the root
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(two->Parent(), sub);
  // The root already holds sub, so accepting this would close the tree into a ring.
  sub->Add(root);  // an ancestor is refused
  EXPECT_EQ(root->Parent(), nullptr);
  root->Delete(0);
  EXPECT_EQ(zero->Parent(), nullptr);
  EXPECT_EQ(root->IndexOf(zero), -1);
  delete zero;  // still owned by the menu until deleted: leaves the owner's list
  // The three left are One, Two and Sub; the root item is not in this count.
  EXPECT_EQ(menu.ComponentCount(), 3);
  delete one;  // a deleted child leaves its parent
  EXPECT_EQ(root->Count(), 1);
  // The root holds just Sub by now, with Two under it; both must be deleted for the owner's count
  // to fall to 0.
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(menu.ComponentCount(), 0);
  EXPECT_EQ(root->Items(0), nullptr);
}

TEST(ShortCut, TextNamesShiftKeysThenTheKey) {
  struct Case {
    TShortCut shortCut;
    const char* text;
  };
  // The shift keys form a set, so the order they are added in does not set the order of the text.
  // Ctrl+Shift+F5 is 0x4000 + 0x2000 + 0x70 = 0x6070.
  const Case cases[] = {
      {ShortCut('S', TShiftState() << ssCtrl), "Ctrl+S"},
      {ShortCut(VK_F5, TShiftState() << ssCtrl << ssShift), "Ctrl+Shift+F5"},
      {ShortCut(VK_DELETE, TShiftState() << ssAlt), "Alt+Del"},
      {ShortCut(VK_RETURN, TShiftState()), "Enter"},
      {scNone, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(ShortCutToText(c.shortCut).c_str(), c.text);
}

// Drives a shown popup menu: each WM_ENTERIDLE its owner gets runs the next step on the menu
// window; when the steps run out the menu is ended.
struct Driver {
  // A hook procedure is given no pointer of its own, so it finds the driver here. This allows one
  // live driver at a time, hence a separate block for each popup below.
  static Driver* current;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
  HHOOK hook = nullptr;
  Driver() {
    current = this;
    // This hook sees messages sent to windows of this thread before they are handled. It must be
    // in place before Popup is called, as the steps have to run while the menu is open.
    hook = SetWindowsHookExA(WH_CALLWNDPROC, &Hook, nullptr, GetCurrentThreadId());
  }
  ~Driver() {
    UnhookWindowsHookEx(hook);
    current = nullptr;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    Driver* d = current;
    if (d && cwp->message == WM_ENTERIDLE) {
      HWND popup = reinterpret_cast<HWND>(cwp->lParam);
      // next is raised before the step runs, so an idle message that arrives during a step gets
      // the following step, not the same one again.
      if (d->next < d->steps.size()) d->steps[d->next++](popup);
      else EndMenu();
      // The menu loop reports idle when its queue runs empty. This empty message wakes it, so that
      // it goes idle again and the next step can run.
      PostMessageA(popup, WM_NULL, 0, 0);
    }
    return CallNextHookEx(d ? d->hook : nullptr, code, w, l);
  }
  void Keys(std::initializer_list<WORD> keys) {
    // k is captured by value because the step runs after this loop has ended.
    for (WORD k : keys) steps.push_back([k](HWND p) { SendMessageA(p, WM_KEYDOWN, k, 0); });
  }
};
Driver* Driver::current = nullptr;

TEST(TPopupMenu, PopupFiresOnPopupAndTheChosenItem) {
  TPopupMenu menu(nullptr);
  std::vector<std::string> fired;
  TMenuItem* one = NewItem(&menu, "One", menu.Items());
  TMenuItem* off = NewItem(&menu, "Off", menu.Items());
  TMenuItem* sub = NewItem(&menu, "Sub", menu.Items());
  TMenuItem* deep = NewItem(&menu, "Deep", sub);
  off->SetEnabled(false);
  for (TMenuItem* i : {one, off, deep})
    i->OnClick = [&fired](TObject* s) { fired.push_back(static_cast<TMenuItem*>(s)->Caption().c_str()); };
  menu.OnPopup = [&](TObject*) {
    fired.push_back("popup");
    one->SetCaption("One again");  // filled just before showing
  };
  {
    Driver d;
    d.Keys({VK_DOWN, VK_RETURN});
    menu.Popup(100, 100);
  }
  {
    Driver d;
    // The second down lands on Off. Escape closes the menu afterwards, so this popup adds nothing
    // but its "popup" entry.
    d.Keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE});  // the disabled item does nothing
    menu.Popup(100, 100);
  }
  {
    Driver d;
    // With nothing selected, up goes to the last entry, Sub, and right opens its submenu on Deep.
    d.Keys({VK_UP, VK_RIGHT});
    d.Keys({VK_RETURN});
    menu.Popup(100, 100);
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"popup", "One again", "popup", "popup", "Deep"}));
  // A disabled item is found by its command but does not fire.
  EXPECT_TRUE(menu.DispatchCommand(off->Command()));
  EXPECT_EQ(fired.size(), 5u);
  EXPECT_FALSE(menu.DispatchCommand(0));
}

TEST(TPopupMenu, RightClickOnTheControlPopsItUpUnlessAutoPopupIsOff) {
  Application->Initialize();
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(20, 20, 200, 150);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 100, 80);
  form->Show();
  TPopupMenu menu(nullptr);
  NewItem(&menu, "One", menu.Items());
  int popups = 0;
  menu.OnPopup = [&](TObject*) { ++popups; };
  panel->SetPopupMenu(&menu);
  for (bool autoPopup : {true, false}) {
    menu.AutoPopup = autoPopup;
    // Cleared on each pass, so the panel left by the first cannot pass for a result of the second.
    menu.PopupComponent = nullptr;
    popups = 0;
    // Without steps the driver ends the menu at the first idle message, which lets the sent mouse
    // messages return.
    Driver d;
    SendMessageA(panel->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(panel->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(popups, autoPopup ? 1 : 0);
    EXPECT_EQ(menu.PopupComponent, autoPopup ? panel : nullptr);
  }
  // The form goes before the local menu does, so the panel never points to a menu that is gone.
  delete form;
}

}  // namespace
