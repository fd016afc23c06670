// The page commands of the menu "页面", its page list "导入页面(&I)", the page bar with its
// system pages and "我的页面" with its popup, the tool button "起始页" and the page chosen in the
// keyboard wizard.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/board/keyboard_wizard.h"
#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/modal_flags.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "client/pages/page_mngr.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

// Shown while no user page has been opened from the list; SysPageClick compares the button's
// caption with this text to decide on the popup.
constexpr char kNewPageCaption[] = "我的页面";

// Treats the thirteen pointers from Page1 on as an array, which holds only while TMFrame declares
// Page1 to Page13 side by side and in order.
TToolButton* const* PageButtons(TMFrame* f) { return &f->Page1; }

// The index counts from 0, while tags and the current page number count from 1. Outside the list
// the result is empty; strnlen keeps the read inside a field filled to its last byte.
std::string ListPath(int i) {
  if (!PageList || i < 0 || i >= PageCount) return std::string();
  return std::string(PageList[i].path, strnlen(PageList[i].path, sizeof PageList[i].path));
}

// Has no range check, unlike ListPath: the caller must keep the index inside the list.
std::string ListName(int i) { return std::string(PageList[i].name, strnlen(PageList[i].name, sizeof PageList[i].name)); }

void ClearMenu(TMenuItem* menu) {
  while (menu->Count() > 0) {
    // The pointer is fetched first, because after Delete the menu no longer leads to the item.
    TMenuItem* item = menu->Items(menu->Count() - 1);
    menu->Delete(menu->Count() - 1);
    delete item;
  }
}

TMenuItem* AddItem(TMenuItem* menu, const char* caption, TNotifyEvent click, int tag = 0) {
  // Created without an owner, so the item lives until ClearMenu or OpenPageClick deletes it.
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  item->Tag = tag;
  item->OnClick = std::move(click);
  menu->Add(item);
  return item;
}

void RepaintBar(TToolBar* bar) {
  // No background erase is asked for, since the bar's own painting covers its area with the
  // gradient.
  if (bar && bar->HandleAllocated()) InvalidateRect(bar->Handle(), nullptr, FALSE);
}

}  // namespace

// Stops at the first pane whose ViewType is 0, tells the user and returns false; with no page open
// it returns true.
bool TMFrame::NoEmptyPane() {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page) return true;
  for (int i = 0; i < page->panes.GetCount(); ++i) {
    if (page->panes.GetData()[i]->ViewType == 0) {
      MessageBoxA(Handle(), "请先指定空白窗口的内容。  ", "提示", MB_ICONINFORMATION | MB_TOPMOST);
      return false;
    }
  }
  return true;
}

// Returns false only when the user wants to save but a pane is still empty. A page that already
// has a path is not asked about, and the answer No lets the caller go on.
bool TMFrame::AskToSaveUnsavedPage() {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page || !page->pagePath.empty()) return true;
  if (MessageBoxA(Handle(), "是否保存当前页面？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
    return true;
  if (!NoEmptyPane()) return false;
  // A cancelled save-as leaves the page as it is and goes on.
  page->SavePage(0);
  return true;
}

void TMFrame::ToolButton4Click(TObject*) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page || !AskToSaveUnsavedPage()) return;
  std::string path = ReadLastPagePath();
  if (path.empty()) path = "..\\cfg\\qxpage0.ppg";
  page->OpenPage(path.c_str(), 1);
  // -1 makes the rebuild find the current page through the stored last path.
  RebuildPageMenus(-1);
}

void TMFrame::N10Click(TObject*) {
  if (!AskToSaveUnsavedPage()) return;
  // The old container is remembered and closed only after the new one is in place, so neither
  // PageContainer nor the main view is left on a deleted object. SendMessageA returns once the
  // close has been handled, which is why delete can follow.
  TMultiViewMain* old = PageContainer;
  PageContainer = new TMultiViewMain(this, 1, nullptr);
  SetMainViewContainer(PageContainer);
  if (old) {
    // Its own close auto-saves it when that is on.
    if (old->HandleAllocated()) SendMessageA(old->Handle(), WM_CLOSE, 0, 0);
    delete old;
  }
  RebuildPageMenus(-2);
}

void TMFrame::N12Click(TObject*) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page || !NoEmptyPane()) return;
  // The default page may be known by its bare name or by its file. Both take the same SavePage(1)
  // as the save-as command N19Click.
  const bool isDefault = page->pagePath == "Default" || strcasecmp(page->pagePath.c_str(), "..\\Cfg\\Default.ppg") == 0;
  page->SavePage(isDefault ? 1 : 0);
}

void TMFrame::N19Click(TObject*) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page || !NoEmptyPane()) return;
  page->SavePage(1);
}

void TMFrame::N53Click(TObject*) {
  TMultiViewMain* page = GetMainViewContainer();
  // Writes the index and rebuilds the menus itself when the list changed.
  RunPageManager(this, page ? page->pagePath.c_str() : nullptr);
}

void TMFrame::N17Click(TObject*) {
  N17->SetChecked(!N17->Checked());
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "AutoSavePage", N17->Checked() ? 1 : 0);
}

void TMFrame::N11Click(TObject*) {
  N11->SetChecked(!N11->Checked());
  // Reaches the panes open at this moment; the setting is not stored here.
  if (TMultiViewMain* page = GetMainViewContainer())
    for (int i = 0; i < page->panes.GetCount(); ++i) page->panes.GetData()[i]->Follow = N11->Checked();
}

// current is a page number counted from 1; 0 marks no page, -1 looks the page up by the stored
// last path and -2 stands for a new page. The menus, the thirteen system buttons and PageOther are
// all set afresh from PageList.
void TMFrame::RebuildPageMenus(int current) {
  ClearMenu(N8);
  ClearMenu(PopupMenu2->Items());
  if (current == -1) {
    const std::string last = ReadLastPagePath();
    // Short values are not searched for; "Default", which OpenPageClick stores for page 0, has 7
    // characters.
    if (last.size() > 10)
      for (int i = 0; i < PageCount; ++i)
        if (strcasecmp(ListPath(i).c_str(), last.c_str()) == 0) {
          current = i + 1;
          break;
        }
  }
  TMenuItem* popup = PopupMenu2->Items();
  AddItem(popup, "新建页面(&N)", [this](TObject* s) { N10Click(s); });
  AddItem(popup, "另存页面(&E)", [this](TObject* s) { N19Click(s); });
  AddItem(popup, "-", nullptr);
  TToolButton* const* buttons = PageButtons(this);
  int used = 0;
  bool systemCurrent = false;
  for (int i = 0; PageList && i < PageCount; ++i) {
    const std::string path = ListPath(i);
    // A skipped entry still uses up its number: the entry at index 4 has tag 5 whatever was
    // skipped before it, so tag - 1 leads straight back into PageList.
    if (path.empty()) continue;
    const std::string name = ListName(i);
    const bool isCurrent = current == i + 1;
    // Once thirteen buttons are taken, further system pages fall through and are listed in the
    // menus like user pages.
    if (IsSystemPagePath(path.c_str()) && used < 13) {
      TToolButton* b = buttons[used++];
      b->SetCaption(name.c_str());
      b->Tag = i + 1;
      b->SetVisible(true);
      b->SetDown(isCurrent);
      systemCurrent = systemCurrent || isCurrent;
      continue;
    }
    auto open = [this](TObject* s) { OpenPageClick(s); };
    AddItem(N8, name.c_str(), open, i + 1)->SetChecked(isCurrent);
    AddItem(popup, name.c_str(), open, i + 1)->SetChecked(isCurrent);
    if (isCurrent) {
      // Changed only for a current page listed in the menus, so the name outlasts a switch to a
      // system page. Clearing first leaves no rest of a longer name; of a 30-byte name the first
      // 28 bytes are kept.
      std::memset(PageCaption, 0, sizeof PageCaption);
      std::memcpy(PageCaption, name.data(), std::min<size_t>(name.size(), 28));
      if (Panel3->HandleAllocated()) Panel3->Invalidate();
    }
  }
  for (int b = used; b < 13; ++b) {
    buttons[b]->Tag = -1;
    buttons[b]->SetDown(false);
    buttons[b]->SetVisible(false);
  }
  // While a system page is current the caption stays as it was, and SysPageClick uses it to find
  // the way back to the user page.
  if (!systemCurrent) PageOther->SetCaption(current == -2 ? kNewPageCaption : PageCaption);
  PageOther->SetDown(!systemCurrent);
  // Tag 1 means PageOther stands for the page now shown, so a click on it opens the popup; 0 means
  // a click may return to the user page.
  PageOther->Tag = systemCurrent ? 0 : 1;
  RepaintBar(PageBar);
}

// The page number comes from the tag of the clicked button or menu item. Any other sender, null
// included, takes the keyboard wizard's result, which counts from 0 and is raised by one. Number 0
// is the default page.
void TMFrame::OpenPageClick(TObject* Sender) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page) return;
  auto* button = dynamic_cast<TToolButton*>(Sender);
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  int k = 0;
  if (button) k = static_cast<int>(button->Tag);
  else if (item) k = static_cast<int>(item->Tag);
  else k = SmartKB ? SmartKB->resultIndex + 1 : 0;
  // Choosing the page that is already open ends here, before the save question and the rebuild of
  // the menus.
  if (k > 0 && k <= PageCount && strcasecmp(page->pagePath.c_str(), ListPath(k - 1).c_str()) == 0) {
    const std::string path = ListPath(k - 1);
    if (strncasecmp(path.c_str(), "..\\cfg\\qxpage", 12) == 0) {
      // The page again from its file: its changes are dropped.
      page->OpenPage(path.c_str(), 0);
      if (item) PageOther->SetDown(true);
      if (button && !button->Down()) button->SetDown(true);
      RepaintBar(PageBar);
    }
    return;
  }
  if (k == 0 && page->pagePath == "Default") {
    PageOther->SetDown(true);
    RepaintBar(PageBar);
    return;
  }
  // Asked before any button changes, so that a refusal leaves the bar's state alone.
  if (!AskToSaveUnsavedPage()) return;
  TToolButton* const* buttons = PageButtons(this);
  bool anyDown = false;
  for (int b = 0; b < 13; ++b) {
    // The -1 of unused buttons matches no page number, and neither does 0 for the default page;
    // then PageOther is the one pressed.
    buttons[b]->SetDown(buttons[b]->Tag == k);
    anyDown = anyDown || buttons[b]->Down();
  }
  PageOther->SetDown(!anyDown);
  PageOther->Tag = anyDown ? 0 : 1;
  RepaintBar(PageBar);
  if (k == 0) {
    page->OpenPage(nullptr, 2);
    RebuildPageMenus(0);
    WriteLastPagePath("Default");
  } else if (char name[64] = {}; k > PageCount || !ReadListablePage(ListPath(k - 1).c_str(), name)) {
    // The page is past the end of the list or cannot be read: its entry leaves N8 and the index is
    // loaded again. The loop must end after the deletion, as the later items have moved up.
    for (int i = 0; i < N8->Count(); ++i)
      if (N8->Items(i)->Tag == k) {
        TMenuItem* gone = N8->Items(i);
        N8->Delete(i);
        delete gone;
        break;
      }
    LoadPageIndex();
    MessageBoxA(Handle(), "指定的页面不存在。  ", "提示", MB_ICONERROR | MB_TOPMOST);
  } else {
    const std::string path = ListPath(k - 1);
    page->OpenPage(path.c_str(), 0);
    RebuildPageMenus(k);
    WriteLastPagePath(path);
  }
  // The buttons are read again because RebuildPageMenus may have set them anew.
  bool pressed = false;
  for (int b = 0; b < 13; ++b) pressed = pressed || buttons[b]->Down();
  if (!pressed) PageOther->SetCaption(PageCaption);
  RepaintBar(PageBar);
}

void TMFrame::SysPageClick(TObject* Sender) {
  if (Sender != PageOther) {
    OpenPageClick(Sender);
    return;
  }
  const TRect r = PageOther->BoundsRect();
  const bool horizontal = r.Width() > r.Height();
  POINT mouse{};
  GetCursorPos(&mouse);
  if (PageBar->HandleAllocated()) ::ScreenToClient(PageBar->Handle(), &mouse);
  // The arrow is easier to hit than it looks. On a flat button with right edge 100 it is painted
  // from x 87 to 93 but answers from 82; upright with bottom 90 it is painted from y 70 to 76 and
  // answers from 66.
  const bool inArrow = r.Contains(TPoint(mouse.x, mouse.y)) &&
                       (horizontal ? mouse.x >= r.right - 18 : mouse.y >= r.bottom - 24);
  // Apart from the arrow, the popup opens when the user's page is already showing or when the
  // caption names no page to return to.
  if (inArrow || PageOther->Tag == 1 || std::strcmp(PageOther->Caption().c_str(), kNewPageCaption) == 0) {
    HMENU menu = CreatePopupMenu();
    BuildPopupMenu(menu, PopupMenu2->Items(), 1);
    POINT at = horizontal ? POINT{r.left, r.bottom} : POINT{PageBar->Width(), r.top};
    if (PageBar->HandleAllocated()) ::ClientToScreen(PageBar->Handle(), &at);
    // TPM_RETURNCMD gives 0 when nothing is chosen, so usable ids start above it. The building and
    // the click are given the same starting number 1 and must stay in step.
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, 0, Handle(), nullptr);
    DestroyMenu(menu);
    if (chosen > 0) {
      ClickMenuItemById(PopupMenu2->Items(), chosen, 1);
    } else {
      // Without a choice the pressed state is put back to what the tag says.
      PageOther->SetDown(PageOther->Tag == 1);
      RepaintBar(PageBar);
    }
    return;
  }
  // The user page opened last, by the name the button shows.
  for (int i = 0; i < PageCount; ++i) {
    if (IsSystemPagePath(ListPath(i).c_str())) continue;
    if (strcasecmp(ListName(i).c_str(), PageOther->Caption().c_str()) == 0) {
      // OpenPageClick gets no sender and reads the page from here, so the index must be stored
      // before the call.
      if (SmartKB) SmartKB->resultIndex = i;
      OpenPageClick(nullptr);
      return;
    }
  }
}
