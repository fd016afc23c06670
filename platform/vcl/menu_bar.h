// TMenuBar: a form's main menu as a row of captions along the top of its client area. A click
// on a caption drops that item's submenu under it and fires the item chosen; a top-level item
// without children fires itself. GUI thread only.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

class TMenuBar : public TCustomControl {
 public:
  // Aligned to the top, one text line high.
  explicit TMenuBar(TComponent* AOwner);
  ~TMenuBar() override;

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // The visible top-level items in order, and the caption rectangle of each (client points).
  std::vector<TMenuItem*> BarItems() const;
  TRect ItemRect(int index);
  // The index among BarItems under a client point, -1 when none.
  int ItemAt(int x, int y);
  // Drops item index's submenu (or fires the item) as a click on its caption does.
  void DropDown(int index);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Left edges of the captions and the right edge of the last, measured in the control's font.
  std::vector<int> Edges();

  TMainMenu* menu_ = nullptr;
  int open_ = -1;  // the item whose submenu is down
};
