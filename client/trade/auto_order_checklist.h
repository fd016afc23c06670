// The checklist the trading panel shows after a login while stops, condition orders or
// open-trigger orders wait: the user deletes what should not run, and only the confirmation
// arms the automatic orders. Also what the automatic-order pages ask of the trading panel and
// of the page framework. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "client/market/market_types.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

struct ConditionOrder_Save_14;

// The trading panel as the automatic-order pages use it; silent until the panel sets its own.
class AutoOrderPanel {
 public:
  virtual ~AutoOrderPanel() = default;
  // The panel's pages (the Tag of its page switch): 9 checklist, 12 logged in, 22 condition orders.
  virtual void SetPage(int page) { (void)page; }
  virtual void LayOut() {}
  virtual void ClearAutoRelogin() {}
  // The float command: floats the panel and sets FloatUI again.
  virtual void FloatPanel() {}
  virtual void ShowQuickDealBar() {}
  // The contract box of the active order-entry layout takes code when it differs, and its exit
  // handler loads the contract into the entry.
  virtual void SetOrderEntryContract(const char* code) { (void)code; }
  // The trade system's wording of "订立", "转今", "转昨"; of an offset code.
  virtual const char* MapOffsetWord(const char* word) { return word; }
  virtual const char* OffsetFlagName(char offset) { return offset == '1' ? "转让" : "转今"; }
  // UM_TRADE_UPDATE (0, 0) to the main window.
  virtual void PostTradeUpdate() {}
  // The panel's logout command.
  virtual void Logout() {}
  // A session whose link stands: the automatic orders may be armed over it.
  virtual bool SessionLive() { return true; }
  // A confirmation that armed nothing: the relogin after the session's end asks again.
  virtual void OweChecklist(bool owed) { (void)owed; }
  // The window the checklist's boxes stand over.
  virtual HWND BoxOwner() { return nullptr; }
};
AutoOrderPanel& GetAutoOrderPanel();
void SetAutoOrderPanel(AutoOrderPanel* panel);

// The page framework and the quote board as a selected row reaches them; silent until the board
// fills it in.
class InstrumentSelectLink {
 public:
  virtual ~InstrumentSelectLink() = default;
  // The view type of the page's active pane; 0 when there is none.
  virtual int ActivePaneType() { return 0; }
  // The active pane's block becomes block and the pane shows the instrument.
  virtual void ShowInstrument(const STKPTR& stk, uint16_t block) { (void)stk, (void)block; }
  // The board finds the instrument and selects its row; false when it is not there.
  virtual bool LocateInBoard(const STKPTR& stk) { (void)stk; return false; }
};
InstrumentSelectLink& GetInstrumentSelectLink();
void SetInstrumentSelectLink(InstrumentSelectLink* link);

enum : int { kPaneIntraday = 0x1001, kPaneKLine = 0x1002, kPaneBoard = 0x2001 };

// The offset word of a condition order or an open-trigger order in the trade system's wording.
const char* ConditionOffsetWord(char offset);
// The price decimals of an instrument (2 when it is unknown).
int InstrumentPriceDecimals(const STKPTR& stk);
// The order price of a condition order as the lists show it; ticksGap puts " " before "调整".
void ConditionOrderPriceText(const ConditionOrder_Save_14& o, int decimals, bool ticksGap, char* out, size_t size);

// Whether anything would run once armed: an active, not parked condition order, an open-trigger
// order, or a position with a stop entry.
bool HasPendingAutoOrders();

// Row values of the checklist.
enum : int32_t {
  kChecklistOpenTrigger = 100000000,
  kChecklistStop = 200000000,
  kChecklistCondition = 300000000,
  kChecklistItemStep = 10000,
};

// The checklist page (Panel21) of the trading panel.
class TAutoOrderChecklist : public TPanel {
 public:
  explicit TAutoOrderChecklist(TComponent* owner);

  // The end of the post-login queries: confirmed at once after an automatic re-login or when
  // nothing waits, else the list is filled and shown.
  void AfterLoginQueries(bool autoRelogin);

  void FillAutoOrderChecklist();
  void XPButton50Click(TObject* Sender);
  void XPButton51Click(TObject* Sender);
  void XPListView5MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // A right button released over the list: its context menu.
  void XPListView5MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void XPListView5ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
  void XPListView5SelectItem(TObject* Sender, TListItem* Item, bool Selected);
  void XPListView5CustomDrawItem(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw);
  void PanelResize(TObject* Sender);
  void WndProc(TMessage& Message) override;

  // Deletes the item a row value names; refills and keeps the bottom row of the view in sight.
  void DeleteItem(int32_t value);
  // The value of a row; 0 outside the list.
  static int32_t RowValue(TListItem* item);

  TLabel* Label1;
  TXPListView* XPListView5;
  TImageList* ImageList5;  // its height makes the rows 20 pixels high
  TXPButton* XPButton51;   // "全部删除"
  TXPButton* XPButton50;   // "确认"
  TXPButton* XPButton52;   // "退出"
  TPopupMenu* PopupMenu5;
  TMenuItem* MenuDelete;     // "删除    (&D)"
  TMenuItem* MenuDeleteAll;  // "全部删除(&A)"

  // Shows the context menu at a screen point; tests put a recorder.
  static std::function<void(TPopupMenu* menu, int x, int y)> ShowMenu;

 private:
  void AddRow(int32_t value, const char* kind, const char* code, const char* volume, const char* text);
  // The row under a client point; null when none.
  TListItem* RowAt(int x, int y);
};
