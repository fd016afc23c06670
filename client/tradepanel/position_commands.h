// The position page's command strip: "刷新", "快捷转让", "快捷反手", "快捷锁仓" above the position
// list; the last two only while the list shows positions. GUI thread only.
#pragma once

class TWinControl;
class TXPButton;

struct PositionCommands {
  TXPButton* Refresh = nullptr;  // the position page's "刷新"
  TXPButton* XPButton22 = nullptr;  // "快捷转让"
  TXPButton* XPButton23 = nullptr;  // "快捷反手"
  TXPButton* XPButton24 = nullptr;  // "快捷锁仓"
};

// Builds the strip inside parent at its top-left (the 24 pixels above the position list).
PositionCommands* InstallPositionCommands(TWinControl* parent);
PositionCommands* GetPositionCommands();
void RemovePositionCommands();
// Shows the strip by the page id and the list's mode: the position page shows it.
void LayOutPositionCommands();
