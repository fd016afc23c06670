// Menus: TMenuItem trees over the layer's HMENU popup menus, the form's TMainMenu and the
// TPopupMenu a control shows on a right click (AutoPopup) or that code shows with Popup.
#pragma once

#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/win32/menu.h"

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment { paLeft, paRight, paCenter };

// A key with its shift keys: the virtual-key code in the low byte, scShift, scCtrl, scAlt above.
using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;
TShortCut ShortCut(WORD Key, TShiftState Shift);
// "Ctrl+Shift+F5", "Alt+X"; "" for scNone.
AnsiString ShortCutToText(TShortCut shortCut);

class TMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  // "-" makes a separator line; "&" marks the key of the item.
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  bool IsLine() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the radio items of its GroupIndex under the same parent.
  void SetChecked(bool on);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool on);
  BYTE GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(BYTE index);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  bool Default() const { return default_; }
  void SetDefault(bool on);
  TMenuBreak Break() const { return break_; }
  void SetBreak(TMenuBreak b);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s);
  // The command id the item's menu entry carries (unique in the process).
  WORD Command() const { return command_; }

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr outside 0..Count()-1.
  TMenuItem* Items(int index) const;
  TMenuItem* operator[](int index) const { return Items(index); }
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  int IndexOf(const TMenuItem* item) const;
  // Takes the item over from its previous parent; nullptr is ignored.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out without deleting it (it is the caller's then, unless it has an owner).
  void Delete(int index);
  void Remove(TMenuItem* item);
  // Deletes every child.
  void Clear();

  // The popup menu of the children, rebuilt after a change; owned by the item.
  HMENU Handle();
  // The item (this one or below) whose Command is command, else nullptr.
  TMenuItem* Find(WORD command);
  // Fires OnClick when the item is enabled.
  virtual void Click();

  TNotifyEvent OnClick;

 private:
  friend class TMenu;
  void Changed();
  void Build(HMENU menu);
  void Detach();

  AnsiString caption_;
  bool checked_ = false, radioItem_ = false, enabled_ = true, visible_ = true, default_ = false;
  BYTE groupIndex_ = 0;
  TMenuBreak break_ = mbNone;
  TShortCut shortCut_ = scNone;
  WORD command_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  HMENU handle_ = nullptr;
  bool dirty_ = true;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  // The root item: its children are the menu's items.
  TMenuItem* Items() const { return items_; }
  HMENU Handle() { return items_->Handle(); }
  // Fires the item of a command; false when no item has it.
  bool DispatchCommand(WORD command);

 private:
  TMenuItem* items_;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  // Fires OnPopup, shows the menu at the screen point, and fires the chosen item.
  virtual void Popup(int X, int Y);
  bool AutoPopup = true;
  TPopupAlignment Alignment = paLeft;
  // The control that was right-clicked for the last automatic popup.
  TControl* PopupComponent = nullptr;
  TNotifyEvent OnPopup;
};
