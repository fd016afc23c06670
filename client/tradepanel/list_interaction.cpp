/*
 * Turns mouse and selection events on the order, trade and position lists into order-entry input,
 * closes and cancels. Selecting a row hands its contract to whichever entry layout OrderEntryMode
 * names, while a double click closes a position, cancels an order, or prepares the close of a
 * filled one. The double-click handlers find their data through the array index stored in the row,
 * so rows and the arrays in GetTradeLists() must stay in step. Preparing a close only fills the
 * entry and moves the focus or pointer; sending happens solely on the fast-close and cancel paths.
 * The install functions at the end attach the handlers and expect the lists to exist already.
 */
#include "client/tradepanel/list_interaction.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/net/user_rights.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_order_form.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_actions.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "client/foundation/util_data.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

// Replaceable hook with a working default, unlike the four below, which start empty and are tested
// before each call.
std::function<void(InvestorPosition_Lite* position)> OpenPositionStops = [](InvestorPosition_Lite* position) {
  EditPositionStops(position);
};
std::function<void(const char* code)> QuickLayoutTakeContract;
std::function<void(const char* code, bool sell, bool today)> QuickLayoutTakePosition;
std::function<void(int reason)> KbdSetDefaultOrderVolume;
// Returns true when it has filled centre, which is then used as a screen position for the pointer.
std::function<bool(const STKPTR& stk, bool sell, POINT* centre)> ActiveChartClosingButton;

namespace {

// The field may fill its whole array without a terminating zero, so the length is bounded by its
// size.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Column n of a row (0 the caption).
std::string Column(TListItem* item, int n) {
  if (!item) return "";
  if (n == 0) return item->Caption().c_str();
  TStrings* sub = item->SubItems();
  // Sub-items start at column 1, so column 13 reads string 12. A row with fewer columns gives an
  // empty string instead of an index error.
  return n - 1 < sub->Count() ? sub->Strings(n - 1).c_str() : "";
}

// Data holds the row's array index itself, not a pointer to anything. No item gives -1, which the
// callers' range checks turn away.
int RowIndex(TListItem* item) { return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data)) : -1; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The box's items, for the offset word lookup.
std::vector<std::string> Items(TXPComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->Items()->Count(); ++i) items.push_back(box->Items()->Strings(i).c_str());
  return items;
}

// Row 2 is the 套利 choice, which the boxes hold only for some contracts, so the result must be
// checked against the item count before it is selected.
int HedgeRow(char hedgeFlag) { return hedgeFlag == '3' ? 1 : hedgeFlag == '2' ? 2 : 0; }

bool OffersArbitrage(const char* code) {
  // Only the first two letters count, in either case: "if2606" and "TF2606" match, "T2606" does
  // not.
  for (const char* prefix : {"IF", "IH", "TF"})
    if (strncasecmp(code, prefix, 2) == 0) return true;
  return false;
}

// The order entry of the standard or keyboard layout takes a code when it shows another.
void TakeContract(const std::string& code, bool keyboard) {
  if (keyboard) {
    TKbdOrderPanel* k = GetKbdOrderPanel();
    // Stopping on an equal code keeps a repeated selection from running the exit handling again,
    // which would enable order buttons that a prepared close had disabled.
    if (!k || k->ContractText() == code) return;
    k->SetContractText(code.c_str());
    // The focus never entered the box here, so the work done on leaving it has to be started by
    // hand.
    k->ComboBox1Exit(false);
    return;
  }
  TStdOrderPanel* p = GetStdOrderPanel();
  if (!p || p->ContractText() == code) return;
  p->SetContractText(code.c_str());
  p->ComboBox1001Exit(false);
}

void SelectOffsetWord(TStdOrderPanel* p, const char* word) {
  const int item = FindOffsetItem(Items(p->ComboBox1002), word);
  // A word the box does not offer leaves the present choice standing; the buttons are refreshed
  // either way.
  if (item >= 0) p->ComboBox1002->SetItemIndex(item);
  p->UpdateOrderButtons();
}

// The quick-deal bar's close button for a long (sell) or short (buy) close, today's or older.
void PointAtBarClose(bool sell, bool today) {
  TQuickDealBar* bar = GetQuickDealBar();
  const bool entryLayout = OrderEntryMode == kEntryStandard || OrderEntryMode == kEntryKeyboard;
  // The bar is the target only while the standard or keyboard entry is collapsed; with the entry
  // open, its own buttons serve for the close.
  if (!entryLayout || !GetTradePanelState().entryCollapsed || !bar || !bar->PanelQuickDeal->Visible()) return;
  if (bar->XPPriceEdit2->CanFocus()) bar->XPPriceEdit2->SetFocus();
  // 买转今 2, 卖转今 3, 买转让 4, 卖转让 5.
  PointAtCentre(bar->Buttons[(today ? 2 : 4) + (sell ? 1 : 0)]);
}

void SetDefaultVolume(int reason) {
  // The keyboard layout sets its volume through the hook and the quick layout gets none. The
  // reason is passed on unchanged: 3 from a position close, 4 from an order close.
  if (OrderEntryMode == kEntryKeyboard) {
    if (KbdSetDefaultOrderVolume) KbdSetDefaultOrderVolume(reason);
    return;
  }
  if (TStdOrderPanel* p = GetStdOrderPanel(); p && OrderEntryMode != kEntryQuick) p->SetDefaultOrderVolume(reason);
}

// Keyboard grid keys: 买订立 1, 卖转今 2, 卖转让 3, 卖订立 4, 买转今 5, 买转让 6.
void EnableOneKbdClose(TKbdOrderPanel* k, int key) {
  // Leaves one closing key usable and disables the other five, so a mistyped digit cannot open or
  // close something else. GridButton is used from index 1, matching the key numbers.
  for (int i = 1; i <= 6; ++i) k->GridButton[i]->SetEnabled(i == key);
}

// The standard layout taking the contract of a close, its price left to type as a limit.
void TakeCloseContract(TStdOrderPanel* p, const std::string& code, char hedgeFlag) {
  p->SetContractText(code.c_str());
  SetHedgeChoicesForContract(hedgeFlag, code.c_str());
  p->ComboBox1001Exit(false);
  // Emptied after the exit handling, so a price filled in there would not remain as the limit
  // price of the close.
  p->SetPriceText("");
  p->SetMarket(false);
  p->PriceKindChange();
}

void PreparePositionClose(const InvestorPosition_Lite& pos) {
  const std::string code = Text(pos.code, sizeof pos.code);
  // A long position is closed by selling and a short one by buying, so this flag also serves as
  // the sell flag further down.
  const bool longPosition = pos.direction == '2';
  const bool today = pos.positionDate == 2;
  const bool collapsed = GetTradePanelState().entryCollapsed != 0;
  if (OrderEntryMode == kEntryStandard || OrderEntryMode == kEntryArbitrage) {
    if (TStdOrderPanel* p = GetStdOrderPanel()) {
      GetTradePanelOptions().HedgeFlagChar = pos.hedgeFlag;
      SetHedgeChoicesForContract(pos.hedgeFlag, code.c_str());
      const char* word = pos.positionDate == 2   ? MapOffsetWord("转今")
                         : pos.positionDate == 1 ? MapOffsetWord("转昨")
                                                 : "转让";
      // The offset word goes in before the contract, and the buy and sell buttons are narrowed
      // only after it, because the contract's exit handling may set the buttons anew.
      SelectOffsetWord(p, word);
      TakeCloseContract(p, code, pos.hedgeFlag);
      if (!collapsed) {
        if (p->XPEdit1002->CanFocus()) p->XPEdit1002->SetFocus();
        // Only the closing side stays enabled: for a long position XPButton1033, the sell button,
        // and for a short one XPButton1032.
        p->XPButton1032->SetEnabled(!longPosition);
        p->XPButton1033->SetEnabled(longPosition);
      }
    }
  } else if (OrderEntryMode == kEntryKeyboard) {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
      GetTradePanelOptions().HedgeFlagChar = pos.hedgeFlag;
      SetHedgeChoicesForContract(pos.hedgeFlag, code.c_str());
      k->SetContractText(code.c_str());
      k->SetPriceText("");
      k->ComboBox5->SetItemIndex(0);
      k->PriceKindChange();
      SetHedgeChoicesForContract(pos.hedgeFlag, code.c_str());
      // After the contract's exit, which enables every order button for a new contract.
      k->ComboBox1Exit(false);
      if (!collapsed) {
        if (k->XPEdit2->CanFocus()) k->XPEdit2->SetFocus();
        // Today's long position leaves key 2 (卖转今) enabled, and an older short one key 6 (买转让).
        EnableOneKbdClose(k, today ? (longPosition ? 2 : 5) : (longPosition ? 3 : 6));
      }
    }
  }
  // The volume comes before the sync, so that the quick-deal bar takes over the finished entry,
  // volume included.
  SetDefaultVolume(3);
  SyncQuickDealFromOrderEntry(true, true, true);
  PointAtBarClose(longPosition, today);
  // With prices taken from the charts, the pointer waits on the chart's closing button.
  POINT centre{};
  // Runs after the bar's button was pointed at, so the chart's button wins when both apply. The
  // hook is asked only for a valid instrument, and centre is used only if it answers true.
  if (GrapPriceMode == 1 && pos.stk.IsValid() && ActiveChartClosingButton &&
      ActiveChartClosingButton(pos.stk, longPosition, &centre))
    SetCursorPos(centre.x, centre.y);
}

// The close of a filled opening order prepared in the order entry.
void PrepareOrderClose(const CKorlanOrderField& o) {
  const std::string code = Text(o.code, sizeof o.code);
  const CContractInfo* c = FindContractInfo(code.c_str());
  // An order row does not say whether its position dates from today, so the exchange decides
  // between the 转今 word and the plain close. A contract not found in the table counts as a plain
  // close.
  const bool closeToday = c && CheckCloseToday(c->exchange);
  // The order opened the position, so a buy here means the close is a sell; the button choices
  // below are therefore the opposite side of the order.
  const bool buy = o.direction == '0';
  const bool collapsed = GetTradePanelState().entryCollapsed != 0;
  if (OrderEntryMode == kEntryStandard) {
    if (TStdOrderPanel* p = GetStdOrderPanel()) {
      SelectOffsetWord(p, closeToday ? MapOffsetWord("转今") : OffsetFlagName('1'));
      TakeCloseContract(p, code, o.hedgeFlag);
      if (!collapsed) {
        if (p->XPEdit1002->CanFocus()) p->XPEdit1002->SetFocus();
        PointAtCentre(buy ? p->XPButton1033 : p->XPButton1032);
      }
    }
  } else if (OrderEntryMode == kEntryKeyboard) {
    if (TKbdOrderPanel* k = GetKbdOrderPanel()) {
      k->SetContractText(code.c_str());
      SetHedgeChoicesForContract(o.hedgeFlag, code.c_str());
      k->ComboBox1Exit(false);
      k->SetPriceText("");
      k->ComboBox5->SetItemIndex(0);
      k->PriceKindChange();
      if (!collapsed) {
        if (k->XPEdit2->CanFocus()) k->XPEdit2->SetFocus();
        // A bought order closed as today's points at key 2 and otherwise at key 3; a sold one at 5
        // or 6. The pointer only waits there, and the other keys keep their state.
        PointAtCentre(k->GridButton[closeToday ? (buy ? 2 : 5) : (buy ? 3 : 6)]);
      }
    }
  }
  SetDefaultVolume(4);
  SyncQuickDealFromOrderEntry(true, true, true);
  PointAtBarClose(buy, closeToday);
}

}  // namespace

// Fits the hedge boxes of both layouts to the contract, then selects the row for the flag. With
// flag '2' and "IF2606" the box grows to three items and row 2 is chosen; with "cu2602" only two
// items remain, row 2 is out of range and the selection is left alone. Either panel may be absent,
// but the keyboard box is given its row only when the standard panel exists.
void SetHedgeChoicesForContract(char hedgeFlag, const char* code) {
  TStdOrderPanel* p = GetStdOrderPanel();
  TKbdOrderPanel* k = GetKbdOrderPanel();
  const int row = HedgeRow(hedgeFlag);
  const bool arbitrage = OffersArbitrage(code ? code : "");
  for (TXPComboBox* box : {k ? k->ComboBoxHedge : nullptr, p ? p->ComboBoxHedge2 : nullptr}) {
    if (!box) continue;
    if (arbitrage && box->Items()->Count() < 3) box->Items()->Add("套利");
    if (!arbitrage && box->Items()->Count() > 2) {
      // The selection moves off the third item before that item is deleted, so it never refers to
      // a removed row.
      if (box->ItemIndex() >= 2) box->SetItemIndex(0);
      box->Items()->Delete(2);
    }
  }
  if (p && row < p->ComboBoxHedge2->Items()->Count()) {
    p->ComboBoxHedge2->SetItemIndex(row);
    if (k && row < k->ComboBoxHedge->Items()->Count()) k->ComboBoxHedge->SetItemIndex(row);
  }
  if (p) {
    p->HedgeChange();
    p->ComboBoxHedge2->Tag = 1;
  }
}

// ---- Row selection -------------------------------------------------------------------------------

namespace {

void OrderOrTradeSelected(TListItem* item, bool selected) {
  // The event also arrives for the row losing the selection; acting on that would put the old
  // contract back into the entry.
  if (!selected || !item) return;
  const std::string code = Column(item, 1);
  switch (OrderEntryMode) {
    case kEntryStandard: TakeContract(code, false); break;
    case kEntryKeyboard: TakeContract(code, true); break;
    case kEntryQuick:
      if (QuickLayoutTakeContract) QuickLayoutTakeContract(code.c_str());
      break;
    default: break;
  }
}

}  // namespace

void XPListView1SelectItem(TListItem* item, bool selected) { OrderOrTradeSelected(item, selected); }
void XPListView2SelectItem(TListItem* item, bool selected) { OrderOrTradeSelected(item, selected); }

void XPListView3SelectItem(TListItem* item, bool selected) {
  // The columns are read as position columns, so nothing may be taken from the list while it is
  // not showing positions.
  if (!selected || !item || !GetTradeListModes().showPositions) return;
  // The ticket date and number are remembered only from ungrouped rows; in the by-variety view the
  // earlier values stay as they were.
  if (!PositionsByVariety) {
    std::snprintf(SelectedTicketDate, sizeof SelectedTicketDate, "%s", Column(item, 13).c_str());
    std::snprintf(SelectedTicketNo, sizeof SelectedTicketNo, "%s", Column(item, 14).c_str());
  }
  const std::string code = Column(item, 0);
  switch (OrderEntryMode) {
    case kEntryStandard: case kEntryArbitrage: TakeContract(code, false); break;
    case kEntryKeyboard: TakeContract(code, true); break;
    case kEntryQuick:
      // A direction starting with 买 is a long position, which is closed by selling, so that match
      // is passed as the sell flag.
      if (QuickLayoutTakePosition)
        QuickLayoutTakePosition(code.c_str(), StartsWith(Column(item, 1), "买"), StartsWith(Column(item, 2), "今"));
      break;
    default: break;
  }
}

// ---- The position list -----------------------------------------------------------------------------

int PositionColumnAt(int x) {
  TXPListView* view = PositionListView3();
  if (!view || !view->HandleAllocated()) return -1;
  const HWND header = ListView_GetHeader(view->Handle());
  if (!header) return -1;
  // The header's rectangles do not move with the rows: shift them by the first row's left.
  int shift = 0;
  // Scrolled right by 120 pixels, the first row's left is -120, so a header column spanning 300 to
  // 380 is matched at 180 to 260. An empty list has no row to measure and uses no shift.
  if (view->Items()->Count() > 0) shift = view->Items()->Item(0)->DisplayRect(drBounds).left;
  const int count = Header_GetItemCount(header);
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (!Header_GetItemRect(header, i, &r)) continue;
    // The right edge is excluded, so a pixel on a border belongs to one column only.
    if (x >= r.left + shift && x < r.right + shift) return i;
  }
  return -1;
}

void XPListView3MouseDown(int x, int y) {
  TXPListView* view = PositionListView3();
  if (!view || view->Items()->Count() == 0) return;
  const int column = PositionColumnAt(x);
  // Only a click in columns 9 and 10 opens the stops; elsewhere the click merely selects the row.
  if (column != 9 && column != 10) return;
  const int index = RowIndex(view->GetItemAt(x, y));
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (index < 0 || index >= positions.GetCount()) return;
  // Checked after the row and column, so the warning appears only for a click that would really
  // have opened the stops.
  if ((CurrentUserRights.features[0] & 4) == 0) {
    MessageBoxA(nullptr, "您没有使用止损止盈的权限。  ", "警告", MB_TOPMOST | MB_ICONWARNING);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  // The hook receives a pointer into the live position array, which is good only until that array
  // changes.
  if (OpenPositionStops) OpenPositionStops(&positions.GetData()[index]);
}

void XPListView3LButtonDblClk(int x, int y) {
  TXPListView* view = PositionListView3();
  if (!view) return;
  const int index = RowIndex(view->GetItemAt(x, y));
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (index < 0 || index >= positions.GetCount()) return;
  // Taken as a copy, so a list refresh during the steps below cannot change the position being
  // closed.
  const InvestorPosition_Lite pos = positions.GetData()[index];
  // Lots already tied up in pending closes are left out: 5 held with 3 frozen leaves 2 to close,
  // and 5 with 5 frozen is refused.
  const int available = pos.volume - pos.frozenVolume;
  if (available < 1) {
    MessageBoxA(nullptr, "现有的转让委托还未成交，持仓被冻结，不可转让。", "提示", MB_TOPMOST | MB_ICONINFORMATION);
    GetTradePanelFocus().RefocusTradePanel();
    return;
  }
  if (pos.direction != '2' && pos.direction != '3') return;
  const bool longPosition = pos.direction == '2';
  if (GetTradingParams().FastClosePosition) {
    // Sent as an order task of the automatic orders, which prices it from the live quote.
    OrderScript task;
    // Clears every field not set below, so the runner sees zeros there and not stack contents.
    std::memset(&task, 0, sizeof task);
    std::memcpy(task.code, pos.code, sizeof task.code);
    task.code[sizeof task.code - 1] = 0;
    std::snprintf(task.description, sizeof task.description, "对 %s(%s) 快捷转让", task.code,
                  longPosition ? "买" : "卖");
    task.direction = longPosition ? '1' : '0';
    // Offset '3' closes today's position and '1' any other, in line with the direction above,
    // where '1' sells a long position.
    task.offsetFlag = pos.positionDate == 2 ? '3' : '1';
    task.hedgeFlag = pos.hedgeFlag;
    task.volume = available;
    // A yes here ends the double click with a notice, and no second task is queued.
    if (PositionOrdersOut(task)) {
      TellOrderCallWaiting();
      return;
    }
    // A negative result means the task was not taken, and the runner is then not started.
    if (GetOrderTaskRunner().Add(task) >= 0) GetOrderTaskRunner().StartOrderTasks();
    return;
  }
  PreparePositionClose(pos);
}

// ---- The order list -----------------------------------------------------------------------------

void XPListView1LButtonDblClk(int x, int y) {
  TXPListView* view = OrderListView();
  if (!view) return;
  const int index = RowIndex(view->GetItemAt(x, y));
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  if (index < 0 || index >= orders.GetCount()) return;
  const CKorlanOrderField o = orders.GetData()[index];
  TradePanelFocus& focus = GetTradePanelFocus();
  // Orders with status 'p' are the locally kept trigger orders, which may have no number yet; any
  // other order needs at least one of the two numbers to be cancelled.
  if (o.status != 'p' && o.orderNo[0] == 0 && o.sysOrderNo[0] == 0) {
    MessageBoxA(nullptr, "由于委托号为空，撤单失败。  ", "失败", MB_TOPMOST | MB_ICONERROR);
    focus.RefocusTradePanel();
    return;
  }
  // Status '5' counts only with some volume traded, since with none there is no position to close.
  const bool filled = o.status == '0' || (o.status == '5' && o.volumeTraded > 0);
  // Tested before the cancel check, which would otherwise answer a filled order with a refusal. It
  // applies to opening orders only, and only with the option switched on.
  if (GetTradingParams().ClickOrderToClose && o.offsetFlag == '0' && filled) {
    PrepareOrderClose(o);
    return;
  }
  if (!IsOrderCancellable(o)) {
    MessageBoxA(nullptr, "撤单失败，委托处于不可撤状态。  ", "失败", MB_TOPMOST | MB_ICONERROR);
    focus.RefocusTradePanel();
    return;
  }
  // With DirectCancelOrder set the question is skipped entirely; otherwise anything but Yes leaves
  // the order untouched.
  if (!GetTradingParams().DirectCancelOrder &&
      MessageBoxA(nullptr, "撤销选中的委托吗？  ", "确认", MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) != IDYES) {
    focus.RefocusTradePanel();
    return;
  }
  if (o.status == 'p') {
    char text[160];
    // An order without a number, for 2 lots of cu2602 at 71000 with the flags 0, 0 and 1, is
    // logged as "2|||cu2602|71000.000|0|0|1|2".
    std::snprintf(text, sizeof text, "2||%s|%s|%.3f|%c|%c|%c|%i", Text(o.orderNo, sizeof o.orderNo).c_str(),
                  Text(o.code, sizeof o.code).c_str(), o.price, o.direction, o.offsetFlag, o.hedgeFlag, o.volume);
    GetTradeLogBook().TradeLog(kLogOpenTriggerOrders, text);
    // Rows behind the removed one now hold an index one too high, so the list has to be refreshed
    // straight away. The save comes last, so that the stored trigger orders no longer include this
    // one.
    orders.RemoveAt(index, 1);
    OnOrderRadioClick();
    SaveOpenTriggerOrders();
  } else {
    // The cancel reports through the callback, which captures nothing and so does not depend on
    // this call's locals; only a nonzero error is shown.
    RequestManualCancel(o, "手动", [](int error) {
      if (error != 0) {
        ShowCancelRefusal(error);
        GetTradePanelFocus().RefocusTradePanel();
      }
    });
  }
  focus.RefocusTradePanel();
}

// Each list may be null and is then skipped. Assigning a handler replaces the one the list had for
// that event.
void InstallListInteraction(TXPListView* orders, TXPListView* trades, TXPListView* positions) {
  if (orders) {
    orders->OnSelectItem = [](TObject*, TListItem* item, bool selected) { XPListView1SelectItem(item, selected); };
    orders->OnLButtonDblClk = [](int x, int y) { XPListView1LButtonDblClk(x, y); };
  }
  if (trades)
    trades->OnSelectItem = [](TObject*, TListItem* item, bool selected) { XPListView2SelectItem(item, selected); };
  if (positions) {
    positions->OnSelectItem = [](TObject*, TListItem* item, bool selected) { XPListView3SelectItem(item, selected); };
    positions->OnLButtonDblClk = [](int x, int y) { XPListView3LButtonDblClk(x, y); };
    positions->OnMouseDown = [](TObject*, TMouseButton button, TShiftState, int x, int y) {
      // Limited to the left button, because the right one opens the list's menu.
      if (button == mbLeft) XPListView3MouseDown(x, y);
    };
  }
}

// Call once for a set of lists, after the panel parts and the query page are built: their presence
// at this moment decides where the order buttons and the password page go.
void InstallListActions(TWinControl* tradingPage, TXPListView* orders, TXPListView* trades, TXPListView* positions) {
  if (!tradingPage) return;
  InstallListInteraction(orders, trades, positions);
  // The buttons above the order list in its pane; the right clicks open the lists' menus.
  TradePanelParts* parts = GetTradePanelParts();
  InstallOrderActionButtons(parts ? parts->Panel8 : tradingPage, 4, 2);
  // The password change is a tab of the query page where there is one.
  if (TQueryPage* query = GetQueryPage()) {
    InstallPasswordPage(query->Panel15);
    if (TPasswordPage* password = GetPasswordPage()) {
      password->Panel15->SetAlign(alClient);
      password->Panel15->SetVisible(true);
    }
  } else {
    InstallPasswordPage(tradingPage);
  }
  auto popup = [](TXPListView* list, void (*open)(int, int)) {
    if (!list) return;
    // The handler already on the list is kept and runs first. A second call would wrap this
    // wrapper too and open the menu twice for one right click.
    list->OnMouseUp = [list, open, up = std::move(list->OnMouseUp)](TObject* s, TMouseButton button, TShiftState shift,
                                                                    int x, int y) {
      if (up) up(s, button, shift, x, y);
      if (button != mbRight || !list->HandleAllocated()) return;
      // The event gives client coordinates, while the menu functions are handed screen
      // coordinates.
      POINT pt{x, y};
      ClientToScreen(list->Handle(), &pt);
      open(pt.x, pt.y);
    };
  };
  popup(orders, XPListView1ContextPopup);
  popup(positions, XPListView3ContextPopup);
  // Comes last, so the layout of the pane takes in the buttons just added.
  Panel8Resize();
}
