// The tab strip at the foot of the quote boards and chart views. Tabs are as wide as their
// captions are long (6 pixels a byte, 24 more), two scroll buttons appear when they overflow,
// and once OnDrawBackGround is set the owner paints the whole strip through its two events.
#pragma once

#include <functional>

#include "platform/vcl/tabs.h"

using TTabSetDrawBackEvent = std::function<void(TObject* Sender, HDC hDC, RECT* pRect)>;
using TTabSetDrawItemEvent = std::function<void(TObject* Sender, HDC hDC, RECT* pRect,
                                                const AnsiString& strCaption, bool bSelected,
                                                bool bHot)>;
// True when the press was handled.
using TTabSetLButtonDownEvent = std::function<bool(TObject* Sender, int iItem, int ixOffset)>;

class TKorlanTabSet : public TTabSet {
 public:
  // HotItem values besides a tab index.
  static constexpr int kNone = -1;
  static constexpr int kLeftButton = -2;
  static constexpr int kRightButton = -3;
  static constexpr int kButtonWidth = 14;

  explicit TKorlanTabSet(TComponent* AOwner) : TTabSet(AOwner) {}
  void WndProc(TMessage& Message) override;

  // Tab n's rectangle (left, 0, right, H) when it is shown.
  bool GetItemRect(int n, RECT& rect);
  // The shown tab under the point, offset its right edge minus x; -2 / -3 the scroll buttons
  // while they show; -1 nothing.
  int ItemAtPosI(int x, int y, int* offset);
  // Caption length in bytes, so a double-byte character counts two.
  int TabWidth(int index);

  bool Tracking() const { return tracking_; }
  int HotItem() const { return hotItem_; }
  bool Overflow() const { return overflow_; }
  int FirstTab() const { return firstTab_; }
  void SetFirstTab(int index) { firstTab_ = index < 0 ? 0 : index; }

  TTabSetDrawBackEvent OnDrawBackGround;
  TTabSetDrawItemEvent OnDrawItem;
  TTabSetLButtonDownEvent OnLButtonDown;

 protected:
  void OnCreate() {}
  bool OnLButtonDownI(int x, int y);
  void OnLButtonUpI(int, int) {}
  bool OnLButtonDblClk(int x, int y);
  void OnMouseMoveI(WPARAM keys, int x, int y);
  void OnMouseLeaveI();
  void OnPaint(HDC dc);
  // The owner paints the tabs by this geometry, so a click that the owner does not take selects
  // and scrolls by it too.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  // The tabs from first laid from StartMargin within limit: one past the last shown, and whether
  // one that does not fit follows.
  int LastShown(int first, int limit, bool* cut);
  int UsableWidth() const;
  void Scroll(int item);
  void InvalidateItem(int item);

  bool tracking_ = false;
  int hotItem_ = kNone;
  bool overflow_ = false;
  int firstTab_ = 0;
};

void RegisterKorlanTabSet();
