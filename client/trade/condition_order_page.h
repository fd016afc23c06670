// The trading panel's condition-order page: the waiting orders with their state (pause, enable,
// change, delete, send now) and, on its second tab, the trigger history of Dealed.dat, cut to
// its newest records when it grows long. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_tab_control.h"
#include "client/trade/condition_orders.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"

class TConditionOrderPage : public TPanel {
 public:
  explicit TConditionOrderPage(TComponent* owner);
  ~TConditionOrderPage() override;

  // Fills the list for the selected tab; also the refill after any change of the orders.
  void XPTabControl4Change(TObject* Sender);
  void XPTabControl4Resize(TObject* Sender);
  void PanelConditionOrderResize(TObject* Sender);
  void XPButtonCOPauseClick(TObject* Sender);
  void Button6Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void XPButton29Click(TObject* Sender);
  void XPListViewConditionOrderSelectItem(TObject* Sender, TListItem* Item, bool Selected);

  // The array index a waiting row stands for; -1 for a history row or none.
  static int RowIndex(TListItem* item);

  TXPTabControl* XPTabControl4;  // " 条件单 ", "已触发的条件单"
  TPanel* PanelConditionOrder;
  TXPButton* XPButtonCOPause;  // Tag 0 "暂停", 1 "启用"
  TXPButton* Button6;          // "修改"
  TXPButton* Button5;          // "删除", on the history tab "全部删除"
  TXPButton* XPButton29;       // "立即下单"
  TXPListView* XPListViewConditionOrder;
  TImageList* ImageListCO;  // 0 active, 1 paused

 private:
  void FillWaiting();
  void FillHistory();
  void AddOrderRow(const ConditionOrder_Save_14& o, int decimals, bool history, int index);
  // The ids of the selected rows' orders, newest first: what a command holds across a box's
  // message loop, in which a pass may fire orders and refill the page.
  std::vector<uint32_t> SelectedIds();
  void Tell(const char* text);
};
