// The trading panel's event-log page: the day's event texts the logger library keeps beside the
// trade log, all of them or one subject (quick operations, stops, condition orders) per tab.
// GUI thread only.
#pragma once

#include <string>

#include "client/controls/xp_memo.h"
#include "client/controls/xp_tab_control.h"
#include "platform/vcl/extctrls.h"

class TEventLogPage : public TPanel {
 public:
  explicit TEventLogPage(TComponent* owner);

  // Loads the text of the selected tab into the memo.
  void XPTabControl5Change(TObject* Sender);
  void XPTabControl5Resize(TObject* Sender);

  // The file a tab shows for the bound investor and trading date; "" when there is none.
  static std::string EventFilePath(int tab);

  TXPTabControl* XPTabControl5;  // "全部", "快捷操作", "止损止盈", "条件单"
  TXPMemo* XPMemo2;
};
