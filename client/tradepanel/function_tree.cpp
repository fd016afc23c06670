#include "client/tradepanel/function_tree.h"

#include "client/controls/xp_tree_view.h"
#include "client/net/user_rights.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/panel_state.h"
#include "platform/win32/messagebox.h"

const TradeTreeNode kTradeTreeNodes[kTradeTreeFixedNodes] = {
    {"交易", 0, kPageTrading},
    {"当日委托", 1, 13},
    {"当日成交", 2, 14},
    {"持仓", 3, 15},
    {"条件单", 4, kPageConditionOrders},
    {"查询", 5, kPageQuery},
    {"参数设置", 7, -1},
    {"帮助及说明", 8, kPageAbout},
    {"银期转帐", 9, kPageBank},
    {"交易统计", 10, -1},
};

namespace {

// What the last set-up left out of the tree, for mapping a shown index back.
bool g_showTransfer = true;
bool g_showStatistics = true;

int FullIndex(int index) { return NormaliseTradeTreeIndex(index, g_showTransfer, g_showStatistics); }

}  // namespace

int NormaliseTradeTreeIndex(int index, bool showTransfer, bool showStatistics) {
  if (!showTransfer && !showStatistics) return index > 7 ? index + 2 : index;
  if (!showTransfer) return index > 7 ? index + 1 : index;
  if (!showStatistics) return index > 8 ? index + 1 : index;
  return index;
}

TXPTreeView* MakeTradeFunctionTree(TWinControl* panel) {
  auto* tree = new TXPTreeView(panel);
  tree->SetParent(panel);
  tree->SetAlign(alLeft);
  tree->SetWidth(121);
  tree->SetVisible(false);
  tree->OnChanging = [](TObject*, TTreeNode* node, bool& allow) {
    if (node) TradePageChanging(node->Parent(), node->Index(), allow);
  };
  tree->OnChange = [](TObject*, TTreeNode* node) {
    if (node) SelectTradePage(node->Parent(), node->Index());
  };
  FillTradeFunctionTree(tree, true, true, "", {});
  return tree;
}

void FillTradeFunctionTree(TXPTreeView* tree, bool showTransfer, bool showStatistics, const std::string& bankText,
                           const std::vector<std::string>& userItems) {
  g_showTransfer = showTransfer;
  g_showStatistics = showStatistics;
  // Filling moves no page: the handlers wait until the nodes stand.
  auto changing = std::move(tree->OnChanging);
  auto change = std::move(tree->OnChange);
  tree->Items()->Clear();
  for (int i = 0; i < kTradeTreeFixedNodes; ++i) {
    if ((i == kTreeBankTransfer && !showTransfer) || (i == kTreeStatistics && !showStatistics)) continue;
    const char* text = i == kTreeBankTransfer && !bankText.empty() ? bankText.c_str() : kTradeTreeNodes[i].text;
    TTreeNode* node = tree->Items()->Add(nullptr, text);
    node->SetImageIndex(kTradeTreeNodes[i].image);
    node->SetSelectedIndex(kTradeTreeNodes[i].image);
  }
  for (const std::string& item : userItems) {
    TTreeNode* node = tree->Items()->Add(nullptr, item.substr(0, item.find(':')).c_str());
    node->SetImageIndex(-1);
    node->SetSelectedIndex(-1);
  }
  tree->OnChanging = std::move(changing);
  tree->OnChange = std::move(change);
}

void TradePageChanging(TTreeNode* parent, int index, bool& allowChange) {
  if (parent) return;
  switch (FullIndex(index)) {
    case kTreeConditionOrders:
      if ((CurrentUserRights.features[0] & 8) == 0) {
        allowChange = false;
        MessageBoxA(nullptr, "您没有使用条件单的权限。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
        GetTradePanelFocus().RefocusTradePanel();
      }
      return;
    case kTreeStatistics: {
      allowChange = false;
      TTradeLoginPage* page = GetTradeLoginPage();
      ShowAccountReport(page ? page->Panel11->Parent() : nullptr);
      return;
    }
    case kTreeParameters:
      // The trading-parameters dialog is not part of the panel yet: the page stays.
      allowChange = false;
      return;
    default:
      // The web-trading launcher has no command line of its own here: the user items stay
      // selectable and do nothing.
      return;
  }
}

void SelectTradePage(TTreeNode* parent, int index) {
  if (parent) return;
  const int full = FullIndex(index);
  if (full >= 0 && full < kTradeTreeFixedNodes && kTradeTreeNodes[full].page >= 0)
    GetTradePanelState().page = kTradeTreeNodes[full].page;
  if (TTradeLoginPage* page = GetTradeLoginPage()) page->LayOut();
}
