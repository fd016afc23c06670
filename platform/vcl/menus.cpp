#include "platform/vcl/menus.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

WORD g_nextCommand = 1;

// Command ids run from 1 to 0xFFFF and then wrap, skipping 0 (which means "nothing chosen").
WORD NextCommand() {
  WORD c = g_nextCommand++;
  if (g_nextCommand == 0) g_nextCommand = 1;
  return c;
}

// The owner window of shown popup menus: a hidden top-level window of its own class, so a
// popup never depends on which control asked for it.
HWND PopupOwner() {
  static HWND owner = nullptr;
  if (owner && IsWindow(owner)) return owner;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TPopupMenuOwner";
  RegisterClassA(&wc);
  owner = CreateWindowExA(WS_EX_TOOLWINDOW, "TPopupMenuOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                          nullptr, nullptr, nullptr);
  return owner;
}

const char* KeyName(WORD vk, char* buffer, size_t size) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
    std::snprintf(buffer, size, "%c", static_cast<char>(vk));
    return buffer;
  }
  if (vk >= VK_F1 && vk <= VK_F1 + 23) {
    std::snprintf(buffer, size, "F%d", vk - VK_F1 + 1);
    return buffer;
  }
  switch (vk) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: break;
  }
  std::snprintf(buffer, size, "#%d", vk);
  return buffer;
}

// Right clicks of controls with a PopupMenu open it when it pops up by itself.
void InstallPopupHandler() {
  if (TControl::PopupHandler) return;
  TControl::PopupHandler = [](TControl* control, TPopupMenu* menu, TPoint screen) {
    if (!menu || !menu->AutoPopup) return;
    menu->PopupComponent = control;
    menu->Popup(screen.x, screen.y);
  };
}

}  // namespace

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  TShortCut s = Key & 0xFF;
  if (Shift.Contains(ssShift)) s |= scShift;
  if (Shift.Contains(ssCtrl)) s |= scCtrl;
  if (Shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

AnsiString ShortCutToText(TShortCut shortCut) {
  if (shortCut == scNone) return "";
  AnsiString text;
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scAlt) text += "Alt+";
  char buffer[8];
  text += KeyName(shortCut & 0xFF, buffer, sizeof buffer);
  return text;
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), command_(NextCommand()) {}

TMenuItem::~TMenuItem() {
  while (!items_.empty()) {
    TMenuItem* child = items_.back();
    items_.pop_back();
    child->parent_ = nullptr;
    delete child;
  }
  Detach();
  if (handle_) DestroyMenu(handle_);
}

void TMenuItem::Changed() {
  for (TMenuItem* i = this; i; i = i->parent_) i->dirty_ = true;
}

void TMenuItem::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  Changed();
}

void TMenuItem::SetChecked(bool on) {
  checked_ = on;
  if (on && radioItem_ && parent_) {
    for (TMenuItem* sibling : parent_->items_) {
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) {
        sibling->checked_ = false;
      }
    }
  }
  Changed();
}

void TMenuItem::SetRadioItem(bool on) {
  radioItem_ = on;
  if (on && checked_) SetChecked(true);
  Changed();
}

void TMenuItem::SetGroupIndex(BYTE index) {
  groupIndex_ = index;
  if (radioItem_ && checked_) SetChecked(true);
  Changed();
}

void TMenuItem::SetEnabled(bool on) {
  enabled_ = on;
  Changed();
}

void TMenuItem::SetVisible(bool on) {
  visible_ = on;
  Changed();
}

void TMenuItem::SetDefault(bool on) {
  default_ = on;
  Changed();
}

void TMenuItem::SetBreak(TMenuBreak b) {
  break_ = b;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut s) {
  shortCut_ = s;
  Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[index];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  for (TMenuItem* a = this; a; a = a->parent_)
    if (a == item) return;  // an item cannot hold its own ancestor
  item->Detach();
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  if (item->radioItem_ && item->checked_) item->SetChecked(true);
  Changed();
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  if (!item) return;
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) { Delete(IndexOf(item)); }

void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* child = items_.back();
    items_.pop_back();
    child->parent_ = nullptr;
    delete child;
  }
  Changed();
}

void TMenuItem::Detach() {
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Build(HMENU menu) {
  for (TMenuItem* child : items_) {
    if (!child->visible_) continue;
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING;
    AnsiString text = child->caption_;
    if (child->IsLine()) {
      info.fType = MFT_SEPARATOR;
    } else {
      if (child->shortCut_ != scNone) text += AnsiString("\t") + ShortCutToText(child->shortCut_);
      info.dwTypeData = const_cast<char*>(text.c_str());
    }
    if (child->break_ == mbBreak) info.fType |= MFT_MENUBREAK;
    if (child->break_ == mbBarBreak) info.fType |= MFT_MENUBARBREAK;
    if (child->radioItem_) info.fType |= MFT_RADIOCHECK;
    if (child->checked_) info.fState |= MFS_CHECKED;
    if (!child->enabled_) info.fState |= MFS_GRAYED;
    if (child->default_) info.fState |= MFS_DEFAULT;
    info.wID = child->command_;
    info.dwItemData = static_cast<ULONG_PTR>(child->Tag);
    if (child->Count() > 0) {
      HMENU sub = CreatePopupMenu();
      child->Build(sub);
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;
    }
    InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  }
}

HMENU TMenuItem::Handle() {
  if (handle_ && !dirty_) return handle_;
  if (handle_) DestroyMenu(handle_);
  handle_ = CreatePopupMenu();
  Build(handle_);
  dirty_ = false;
  return handle_;
}

TMenuItem* TMenuItem::Find(WORD command) {
  if (command_ == command) return this;
  for (TMenuItem* child : items_)
    if (TMenuItem* found = child->Find(command)) return found;
  return nullptr;
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

// ---- TMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(nullptr)) {}

TMenu::~TMenu() { delete items_; }

bool TMenu::DispatchCommand(WORD command) {
  if (command == 0) return false;
  TMenuItem* item = items_->Find(command);
  if (!item || item == items_) return false;
  item->Click();
  return true;
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { InstallPopupHandler(); }

void TPopupMenu::Popup(int X, int Y) {
  if (OnPopup) OnPopup(this);
  HWND owner = PopupOwner();
  HMENU menu = Handle();
  if (!owner || GetMenuItemCount(menu) <= 0) return;
  UINT align = Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN
                                                                              : TPM_LEFTALIGN;
  UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, align | TPM_RIGHTBUTTON | TPM_RETURNCMD, X, Y, 0, owner, nullptr));
  DispatchCommand(static_cast<WORD>(command));
}
