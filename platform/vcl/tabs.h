// Tab controls drawn by the layer: TTabControl (a strip of tabs over one page area, the owner
// swaps what the page shows), TPageControl with its TTabSheet pages, and TTabSet (the strip
// of tabs along the foot of a view). A click on a tab of the first two asks OnChanging and,
// when allowed, selects the tab and raises OnChange; setting TabIndex from code raises neither.
// A tab set asks its OnChange(NewTab, AllowChange) before any change of TabIndex, from code
// too, and clicks after it, as in the VCL. The tab-control messages TCM_GETITEMCOUNT, TCM_GETCURSEL,
// TCM_SETCURSEL and TCM_GETITEMRECT answer on the window as the system's control does.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/string_list.h"

#ifndef TCM_FIRST
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#endif

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
class TCustomTabControl;
using TDrawTabEvent = std::function<void(TCustomTabControl* Control, int TabIndex,
                                         const TRect& Rect, bool Active)>;

class TCustomTabControl : public TCustomControl {
 public:
  explicit TCustomTabControl(TComponent* AOwner);
  ~TCustomTabControl() override;

  // -1 when there are no tabs.
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int index);
  int TabCount() const { return tabs_->Count(); }
  // The tab's rectangle in client coordinates (empty outside the tabs), as the system's tab
  // control gives it: the selected tab is drawn 2 pixels larger on each side but the bottom.
  TRect TabRect(int index);
  int IndexOfTabAt(int X, int Y);
  // Where the page goes: inside the frame below the tabs. Aligned children use it.
  TRect DisplayRect();
  TRect ClientRect() override;
  // Fixed tab sizes; 0: from the caption and the font.
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int h);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int w);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool on);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TDrawTabEvent OnDrawTab;

  void WndProc(TMessage& Message) override;

 protected:
  virtual bool CanChange();
  virtual void Change();
  // Selects a tab the user picked: asks CanChange, then raises Change.
  bool UserSelect(int index);
  void Paint() override;
  virtual void DrawTab(int index, const TRect& rect, bool active);
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& key, TShiftState shift) override;
  virtual void TabsChanged();
  void BoundsChanged(bool sized) override;
  int StripHeight();

  std::unique_ptr<TStringList> tabs_;
  int tabIndex_ = -1;
  int tabHeight_ = 0, tabWidth_ = 0;
  bool ownerDraw_ = false;
};

class TTabControl : public TCustomTabControl {
 public:
  explicit TTabControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}
  TStrings* Tabs() { return tabs_.get(); }
};

class TPageControl;

class TTabSheet : public TCustomControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pc);
  // The index among all pages, and among the pages whose tab is shown (-1 when hidden).
  int PageIndex() const;
  void SetPageIndex(int index);
  int TabIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on);
  void SetText(const AnsiString& text) override;

 protected:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
};

class TPageControl : public TCustomTabControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
  void SetActivePageIndex(int index) { SetActivePage(Pages(index)); }
  // The next (or previous) page with a visible tab after current, wrapping.
  TTabSheet* FindNextPage(TTabSheet* current, bool forward);
  void SelectNextPage(bool forward);

 protected:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  // Rebuilds the tabs from the pages and shows the active one.
  void UpdateTabs();
  void Change() override;
  void BoundsChanged(bool sized) override;
  void PlaceActive();

  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
  bool updating_ = false;
};

using TTabChangeEvent = std::function<void(TObject* Sender, int NewTab, bool& AllowChange)>;

// Tabs side by side from StartMargin along a strip, the selected one in SelectedColor joined
// to the view above it; FirstIndex is the first tab shown.
class TTabSet : public TCustomControl {
 public:
  explicit TTabSet(TComponent* AOwner);
  ~TTabSet() override;
  TStrings* Tabs() { return tabs_.get(); }
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int index);
  int FirstIndex() const { return firstIndex_; }
  void SetFirstIndex(int index);
  int StartMargin() const { return startMargin_; }
  void SetStartMargin(int m);
  int EndMargin() const { return endMargin_; }
  void SetEndMargin(int m);
  TColor SelectedColor() const { return selectedColor_; }
  void SetSelectedColor(TColor c);
  TColor UnselectedColor() const { return unselectedColor_; }
  void SetUnselectedColor(TColor c);
  // The shown tab under a client point, -1 for none.
  int ItemAtPos(const TPoint& p);
  // The shown tab's rectangle; empty for a tab not shown.
  TRect ItemRect(int index);

  TTabChangeEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  int TabWidthOf(int index);
  std::unique_ptr<TStringList> tabs_;
  int tabIndex_ = -1;
  int firstIndex_ = 0;
  int startMargin_ = 5, endMargin_ = 15;
  TColor selectedColor_ = clBtnFace;
  TColor unselectedColor_ = clWindow;
};
