// The trading panel's room: the docked or floating panel with its login, order entry, order and
// position lists, quick close, bank transfers and account report.
//
// The trading panel's one layout: the pages on the docked or floating panel by page id,
// order-entry mode and the collapse button; the floating panel's frame, title, hit test, cursors
// and minimum size; the list area's panes (positions, orders, trades, condition orders) with
// their strips, splitter and context menus; and the statement printing of the query page.
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/win32/types.h"

class TConditionOrderPage;
class TObject;
class TOwnerDrawPanel;
class TLabel;
class TSplitter;
class TWinControl;
class TXPButton;
class TXPPushRadioButton;
class TXPRadioButton;
struct tagMINMAXINFO;

// The numbers every page is placed by (pixels, the panel's own co-ordinates).
struct TradePanelGeometry {
  bool floating = false;
  int width = 0, height = 0;
  int topY = 0;   // top of the page body
  int avail = 0;  // height of the page body
  int L = 0;      // left edge of the page body
  int navW = 0;   // width taken by navigation and frame
  int W = 0;      // order-entry width, 0 ... 287
  int H = 0;      // order-entry height, 0 ... the docked panel's minimum height
  int C = 0;      // 0 while collapsed, else W
};
TradePanelGeometry ComputeTradePanelGeometry(int width, int height, bool floating, int treeWidth, int tabHeight,
                                             int commandWidth, int collapseWidth, int minHeight, bool collapsed);

// The parts of the panel this unit builds: the collapse button and the list area with its panes.
struct TradePanelParts {
  TXPButton* XPButton48 = nullptr;  // "<", its Tag the collapse flag
  TPanel* Panel4 = nullptr;         // list area
  TOwnerDrawPanel* OwnerDrawPanel3 = nullptr;  // position pane
  TOwnerDrawPanel* OwnerDrawPanel2 = nullptr;  // order pane
  TPanel* Panel14 = nullptr;                   // trade pane
  TConditionOrderPage* ConditionPane = nullptr;  // XPTabControl4's page
  TSplitter* Splitter3 = nullptr;
  TPanel* Panel8 = nullptr;   // the order list's holder, 30 pixels from the pane's left
  TPanel* Panel16 = nullptr;  // the position list's holder
  TXPPushRadioButton* XPPushRadioButton4 = nullptr;  // "全部"
  TXPPushRadioButton* XPPushRadioButton3 = nullptr;  // "可撤"
  TXPPushRadioButton* XPPushRadioButton1 = nullptr;  // "持仓"
  TXPPushRadioButton* XPPushRadioButton2 = nullptr;  // "套利", arbitrage mode only
  TXPRadioButton* XPRadioButton3 = nullptr;  // "成交明细"
  TXPRadioButton* XPRadioButton4 = nullptr;  // "按委托汇总"
  TXPRadioButton* XPRadioButton5 = nullptr;  // "按商品汇总"
  TLabel* Label15 = nullptr;                 // the trade list's notice
  TPanel* PanelListNotice = nullptr;         // the lists' notice, a band over the list area's foot
};
// Built inside the logged-in pages' container by the login page; null until then and once the
// container is gone.
TradePanelParts* GetTradePanelParts();
void InstallTradePanelParts(TWinControl* tradingPage);

// ---- The panel ----------------------------------------------------------------------------------

// Lays the panel of the login page out for the page id, mode, placement and collapse flag; a null
// sender marks a direct call. Posts UM_RESUBSCRIBE to the main window at its end.
void Panel7Resize(TObject* sender);
// The floating panel's hit code of a screen point; the docked panel's is always the client area.
void Panel7NcHittest(TWinControl* panel, int x, int y, LRESULT* result);
// The cursor of a hit code on the floating panel; false (unhandled) otherwise.
bool Panel7SetCursor(TWinControl* panel, int hitTest, int* cursor);
// The floating panel's minimum tracking size, 320 x 265; nothing when docked.
void Panel7GetMinMaxInfo(TWinControl* panel, tagMINMAXINFO* info);
// Docked: the panel colour; floating: the three frames, the title band and its text (the link
// state in red while lost, else the application's title).
void Panel7Draw(TWinControl* panel, HDC dc, const RECT& rect);
// Hands the panel its resize, paint and non-client handlers.
void InstallPanel7Procs(TOwnerDrawPanel* panel);

// The "<" button: toggles the collapse flag and lays the panel out; collapsing by a click gives
// the focus to the page's main list.
void XPButton48Click();
void XPButton48DrawCaption(TXPButton* button, HDC dc, const RECT& rect);
bool TradePanelCollapsed();

// ---- The list area --------------------------------------------------------------------------------

void Panel4Resize();
void SetPositionLeftOrNot();
// Stores the share of the pane the layout reads (the first pane's height when stacked, the
// second pane's width side by side), clamped as the load clamps it, and lays the panes out from
// it, so what is shown is what the next start shows.
void Splitter3Moved();
void OwnerDrawPanel2Resize();
void OwnerDrawPanel3Resize();
void Panel8Resize();
void Panel14Resize();
// The trade pane's notice Label15: the text in the colour (a TColor), shown; an empty text hides
// it. The trade pane is laid out again either way, its list under the notice or in its place.
void SetTradeNotice(const char* text, unsigned colour);
// The lists' notice (a stale list, an order call out): a band along the foot of the list area,
// over whichever panes the page and layout show; an empty text hides it.
void SetListsNotice(const char* text, unsigned colour);
void Panel16Resize();
// The customer name and the user id above the positions, clear of the buttons on their row.
void PlaceInvestorLabels();
void Panel13Resize();
// Keeps the position pane at least 460 pixels wide.
void XPListView2Resize();
void XPPushRadioButton1DrawCaption(TXPPushRadioButton* button, HDC dc, const RECT& rect);
// The filter the order strip shows ("可撤" down); false while the strip is not built.
bool OrderStripFilter(bool* cancellable);
// Puts the strip's button of the filter down without its click (no refill).
void ShowOrderStripFilter(bool cancellable);
// A click in the order strip: the upper half checks "全部", the lower "可撤".
void OwnerDrawPanel2Click(int y);

// ---- Context menus --------------------------------------------------------------------------------

struct PanelMenuItem {
  unsigned id = 0;  // 0: separator
  std::string text;
  bool radioChecked = false;
};
std::vector<PanelMenuItem> OrderStripMenuItems();
std::vector<PanelMenuItem> OrderListMenuItems();
std::vector<PanelMenuItem> PositionListMenuItems();
// What the menus' commands reach; each starts as the panel's own action.
struct PanelMenuActions {
  std::function<void()> refreshOrders, cancel, cancelAll, modify, quickCloseOrders, reverseOrders, lockOrders;
  std::function<void()> refreshPositions, closePositions, reversePositions, lockPositions, positionStops;
  std::function<void(bool cancellable)> checkOrderFilter;
  // Shows a built menu at a screen point and returns the command chosen, 0 when dismissed.
  std::function<unsigned(HMENU menu, int x, int y)> track;
};
PanelMenuActions& GetPanelMenuActions();
void ResetPanelMenuActions();
// The right clicks (screen point); the command runs before they return.
void OwnerDrawPanel2ContextPopup(int x, int y);
void XPListView1ContextPopup(int x, int y);
void XPListView3ContextPopup(int x, int y);

// ---- Printing -------------------------------------------------------------------------------------

// "打印" of the statement page: the memo's lines on the chosen printer, a line that needs more
// room than an empty page on a fresh page of its own.
void XPButton36Click();
// The lines on an open print job: "宋体" 9, from (200, 200) down, each given the room of its
// wrapped rows; a new page when the next line does not fit.
class TPrinter;
void PrintStatementLines(TPrinter* printer, const std::vector<std::string>& lines);
