// The trading panel's condition-order page: the waiting orders with their state (pause, enable,
// change, delete, send now) and, on its second tab, the trigger history of Dealed.dat, cut to
// its newest records when it grows long. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_tab_control.h"
#include "client/trade/condition_orders.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"

// How a run of the condition-order editor on an existing order ended: whether with OK, and where
// the order stands in the array then (-1 when it has gone meanwhile).
struct ConditionEditOutcome {
  bool ok = false;
  int index = -1;
};
// Runs the editor modally on the order at index of the array, with owner and the order's
// contract row. Empty until the editor exists; tests put their own.
extern std::function<ConditionEditOutcome(TComponent* owner, const CContractInfo& row, int index)>
    RunConditionOrderEditor;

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
  // The orders of the selected rows, newest first, as they stood when the command began.
  std::vector<ConditionOrder> SelectedOrders();
  void Tell(const char* text);
};

// The array index of an order equal to o, trying hint first; -1 when it is no longer there.
int FindConditionOrder(const ConditionOrder& o, int hint);
