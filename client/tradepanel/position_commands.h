// The position pane's command strip: "刷新", "快捷转让", "快捷反手", "快捷锁仓", "止损止盈" above the
// position list; the last three only while the list shows positions. GUI thread only.
#pragma once

class TWinControl;
class TXPButton;

struct PositionCommands {
  TXPButton* Refresh = nullptr;  // the position page's "刷新"
  TXPButton* XPButton22 = nullptr;  // "快捷转让"
  TXPButton* XPButton23 = nullptr;  // "快捷反手"
  TXPButton* XPButton24 = nullptr;  // "快捷锁仓"
  TXPButton* XPButton31 = nullptr;  // "止损止盈"
};

// Builds the strip inside parent at its top-left (the 24 pixels above the position list).
PositionCommands* InstallPositionCommands(TWinControl* parent);
PositionCommands* GetPositionCommands();
void RemovePositionCommands();
// Shows the strip's buttons by the list's mode.
void LayOutPositionCommands();
