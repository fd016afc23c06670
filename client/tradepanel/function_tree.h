// The trading panel's function tree and the floating panel's tab strip: the pages of the
// logged-in panel, the bodies of the pages that are not the lists, and the entries that open a
// dialog, start a companion program or open a web page instead. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/tradepanel/panel_state.h"
#include "platform/win32/types.h"

class TComponent;
class TConditionOrderPage;
class TImageList;
class TPanel;
class TTreeNode;
class TWinControl;
class TXPTabControl;
class TXPTreeView;

// One fixed node of the tree: caption, image of the panel's image list, and the page it shows
// (-1: the node is not a page).
struct TradeTreeNode {
  const char* text;
  int image;
  int page;
};
constexpr int kTradeTreeFixedNodes = 10;
extern const TradeTreeNode kTradeTreeNodes[kTradeTreeFixedNodes];
// Indexes of the fixed nodes that are not plain pages.
enum : int {
  kTreeConditionOrders = 4,
  kTreeQuery = 5,
  kTreeParameters = 6,
  kTreeBankTransfer = 8,
  kTreeStatistics = 9,
  kTreeFirstUserItem = 10,
};
// The tab strip's fixed tabs; the ninth only with the bank node.
constexpr int kTradeTabs = 9;
extern const char* const kTradeTabTexts[kTradeTabs];

// A node's index in the tree as shown mapped onto the full node list: the bank transfer and
// statistics nodes may be missing.
int NormaliseTradeTreeIndex(int index, bool showTransfer, bool showStatistics);
// The index the tree shows for a full index; -1 when that node is left out.
int ShownTradeTreeIndex(int fullIndex, bool showTransfer, bool showStatistics);

// The node images: 16 x 16, by the nodes' image indexes (0 to 10).
TImageList* MakeTradeTreeImages(TComponent* owner);

// Builds the tree at the left of the docked panel, hidden until a page of the logged-in panel
// shows, with its images.
TXPTreeView* MakeTradeFunctionTree(TWinControl* panel);
// Builds the floating panel's tab strip along the panel's top, hidden.
TXPTabControl* MakeTradeTabStrip(TWinControl* panel);
// The tree and the strip in use (null before they are made).
TXPTreeView* GetTradeFunctionTree();
TXPTabControl* GetTradeTabStrip();

// Fills the tree from the set-up: the bank transfer and statistics nodes only when shown (the
// first renamed to bankText when not empty), then one node per user item, captioned with the
// text before the item's first colon. The strip keeps its bank tab exactly when the tree does.
void FillTradeFunctionTree(TXPTreeView* tree, bool showTransfer, bool showStatistics, const std::string& bankText,
                           const std::vector<std::string>& userItems);

// The decision on a pending move: entries that are not pages run here and refuse the move, so
// the selection stays on the page the user came from. Child nodes (parent not null) are left
// alone.
void TradePageChanging(TTreeNode* parent, int index, bool& allowChange);
// The move itself: the page of the node with its steps, then the panel laid out again.
void SelectTradePage(TTreeNode* parent, int index);

// The navigation follows the page shown, however it was changed: the tree's node and the
// strip's tab of the page selected, with no page switch following. Pages without a node leave
// both as they are.
void ShowTradePageInNavigation(int page);
// Docked: the tree beside the pages; floating: the strip above them. Neither off the logged-in
// pages.
void ShowTradeNavigation(bool loggedIn, bool floating);

// ---- The pages' bodies -------------------------------------------------------------------------

// The bodies of pages 16 (queries), 17 (bank transfer and funds) and 19 (about, Panel25) in the
// logged-in pages, and the condition-order page, which the list area takes in. The query and
// bank pages' controls are built by their own installers; the panel's layout places them all.
void InstallTradePageBodies(TWinControl* tradingPage);
void RemoveTradePageBodies();
// The body of a page; null for other pages or before the install.
TPanel* TradePageBody(int page);
TConditionOrderPage* GetConditionOrderPage();

// What the pages' owners add to the tree's steps; each stays empty (nothing runs) until set.
struct TradePageHooks {
  // Page 16 shown: the query tabs' change handler, or the date controls alone when there are
  // no query tabs.
  std::function<void()> queryPageShown;
  // Before page 17 shows: the password and amount edits emptied, the two balances "待查", the
  // bank tabs' change handler.
  std::function<void()> bankPageShown;
  // The modal funds password prompt: true on OK with its text moved into password (its edit
  // emptied); false when cancelled.
  std::function<bool(SecretText<64>& password)> promptFundsPassword;
  // The orders filter's "全部" button shown or hidden: left out of the quick mode's page 12.
  std::function<void(bool shown)> showOrdersAllButton;
};
TradePageHooks& GetTradePageHooks();

// ---- Companion programs ------------------------------------------------------------------------

// The funds-transfer program's one argument, "-H<window>-U<account>".
std::vector<std::string> FundsTransferArguments(HWND mainWindow, const char* account);
// The web-trading launcher's arguments for the first user item (caption:address), without the
// password, which goes over the program's standard input. False when the trade system has no
// launcher or the item has no colon.
bool WebTradingArguments(const char* shortName, const std::string& item, const char* account, int id,
                         int serverIndex, std::vector<std::string>* args);
