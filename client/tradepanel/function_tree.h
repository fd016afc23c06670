// The trading panel's function tree: the pages of the logged-in panel and the entries that open
// a dialog instead. GUI thread only.
#pragma once

#include <string>
#include <vector>

class TTreeNode;
class TWinControl;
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
  kTreeParameters = 6,
  kTreeBankTransfer = 8,
  kTreeStatistics = 9,
  kTreeFirstUserItem = 10,
};

// A node's index in the tree as shown mapped onto the full node list: the bank transfer and
// statistics nodes may be missing.
int NormaliseTradeTreeIndex(int index, bool showTransfer, bool showStatistics);

// Builds the tree at the left of the docked panel, hidden until a page of the logged-in panel
// shows.
TXPTreeView* MakeTradeFunctionTree(TWinControl* panel);

// Fills the tree from the set-up: the bank transfer and statistics nodes only when shown (the
// first renamed to bankText when not empty), then one node per user item, captioned with the
// text before the item's first colon.
void FillTradeFunctionTree(TXPTreeView* tree, bool showTransfer, bool showStatistics, const std::string& bankText,
                           const std::vector<std::string>& userItems);

// The decision on a pending move: entries that are not pages run here and refuse the move, so
// the selection stays on the page the user came from. Child nodes (parent not null) are left
// alone.
void TradePageChanging(TTreeNode* parent, int index, bool& allowChange);
// The move itself: the page of the node, then the panel laid out again.
void SelectTradePage(TTreeNode* parent, int index);
