/*
 * Turns a choice in the docked tree or the floating tab strip into either a page change or an
 * action. Both controls send their events through the same two steps: TradePageChanging may run an
 * action or refuse the move, then SelectTradePage sets the page in the panel state and has the
 * panel laid out. Positions as shown are first mapped to fixed full indexes, using the two
 * visibility flags that the last FillTradeFunctionTree stored. In the other direction
 * ShowTradePageInNavigation selects the node and tab of a page without raising those events. The
 * control pointers are shared globals, cleared by keeper components when the owning panel is
 * destroyed.
 */
#include "client/tradepanel/function_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_tree_view.h"
#include "client/foundation/configure_mgr.h"
#include "client/net/user_rights.h"
#include "client/trade/condition_order_page.h"
#include "client/trade/option_dlg.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_procs.h"
#include "client/tradepanel/quick_deal.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/program_start.h"
#include "platform/win32/window.h"

// The position in this table is the full index that the kTree constants and both switches rely on,
// so a node cannot be moved or inserted alone. The image differs from the position from index 6
// on, because image 6 is left free: the parameters node, index 6, uses image 7.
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

// Same order as the first nine tree nodes, since a tab's index is used directly as a full index.
// The bank tab has to stay last: removing it then shifts no other tab.
const char* const kTradeTabTexts[kTradeTabs] = {"F1 交易", "F2 当日委托", "F3 当日成交", "F4 持仓", "F5 条件单",
                                                "F6 查询", "F8 参数设置", "F9 帮助及说明", "￥ 银期转帐"};

namespace {

constexpr char kSystemFile[] = "..\\cfg\\Consign.ini";
constexpr char kUserSettingFile[] = "..\\cfg\\usersetting.ini";
constexpr ConfigFileKind kTrading = 8;
// Runs parallel to g_bodies: entry i here is the page whose panel is g_bodies[i]. A page added
// here needs a larger g_bodies as well.
constexpr int kBodyPages[] = {kPageQuery, kPageBank, kPageAbout};

// What the last set-up left out of the tree, for mapping a shown index back.
bool g_showTransfer = true;
bool g_showStatistics = true;

TXPTreeView* g_tree = nullptr;
TXPTabControl* g_strip = nullptr;
TPanel* g_bodies[3] = {};
TConditionOrderPage* g_conditionPage = nullptr;
// The value -1 stands for "follow again", so the next ShowTradePageInNavigation call selects even
// if the page has not changed.
int g_syncedPage = -1;  // the page the navigation last followed

// Forgets the controls when the panel that owns them goes.
class TNavigationKeeper : public TComponent {
 public:
  // Being owned by the panel, the keeper is destroyed with it, and bodies chooses which group of
  // globals it clears: the page bodies, or the tree and the strip.
  TNavigationKeeper(TComponent* owner, bool bodies) : TComponent(owner), bodies_(bodies) {}
  ~TNavigationKeeper() override {
    if (bodies_) {
      RemoveTradePageBodies();
    } else {
      g_tree = nullptr;
      g_strip = nullptr;
      g_syncedPage = -1;
    }
  }

 private:
  bool bodies_;
};

// Uses the flags of the last fill, so an index is only meaningful against the tree as it was
// filled then.
int FullIndex(int index) { return NormaliseTradeTreeIndex(index, g_showTransfer, g_showStatistics); }

// Takes a real page number: -1 is the table's own mark for nodes without a page.
int FullIndexOfPage(int page) {
  for (int i = 0; i < kTradeTreeFixedNodes; ++i)
    if (kTradeTreeNodes[i].page == page) return i;
  return -1;
}

int ReadSystemInt(const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA("UI", key, def, kSystemFile));
}

// The box has no owner window; the topmost flag keeps it from opening behind the panel or the main
// form.
void Box(const char* text, const char* caption, UINT icon) { MessageBoxA(nullptr, text, caption, icon | MB_TOPMOST); }

void LayOutPanel() {
  if (TTradeLoginPage* page = GetTradeLoginPage()) page->LayOut();
}

void Refocus() { GetTradePanelFocus().RefocusTradePanel(); }

// ---- Item 8: bank transfer --------------------------------------------------------------------

void CheckFundsPassword() {
  SecretText<64> password;
  auto& prompt = GetTradePageHooks().promptFundsPassword;
  // A cancelled prompt, an empty password and an unset hook all skip the request and just restore
  // layout and focus.
  if (prompt && prompt(password) && !password.Empty()) {
    // The library only takes the request here; page 17 shows when its result says accepted.
    const int result = g_TradeApi.IOfundPwdValidate ? g_TradeApi.IOfundPwdValidate(password.c_str()) : -1;
    // Wiped before the result is looked at, so the text is gone on the failure path too. A missing
    // library function gives -1 and is reported like any other failure.
    password.Wipe();
    if (result != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "密码验证失败 (%i) 。  ", result);
      Box(text, "错误", MB_ICONERROR);
      return;
    }
  }
  LayOutPanel();
  Refocus();
}

void StartFundsTransfer() {
  TTradeLoginPage* page = GetTradeLoginPage();
  const std::vector<std::string> args =
      FundsTransferArguments(page ? page->MainWindow() : nullptr, GetTradePanelState().login.account);
  if (!StartProgram("Brimsal.exe", args)) Box("Brimsal.exe文件未找到或损坏  ", "错误", MB_ICONERROR);
  Refocus();
}

// Three settings are tried in a fixed order, and the first that is set wins: the funds password,
// the external transfer program, then a web address. With none set the move stays allowed and
// SelectTradePage shows the bank page.
void BankTransferChanging(bool& allowChange) {
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  if (store->GetInt(kTrading, "Option", "IOfundpwd", 0) != 0) {
    allowChange = false;
    CheckFundsPassword();
    return;
  }
  if (ReadSystemInt("FundsTransfer", 0) != 0) {
    // The move is not refused here. SelectTradePage reads the same FundsTransfer setting and
    // leaves the page as it is, so the two checks must stay in step.
    StartFundsTransfer();
    return;
  }
  const std::string web = store->GetString(kTrading, "Option", "BankSecuWeb", "");
  if (!web.empty()) {
    allowChange = false;
    // Through the platform's opener only: an http or https address, never a program.
    if (reinterpret_cast<intptr_t>(ShellOpen(web.c_str())) <= 32) Box("无法启动浏览器。  ", "错误", MB_ICONERROR);
  }
}

// ---- Item 10: the web-trading launcher -----------------------------------------------------------

void StartWebTrading() {
  char item[512] = {};
  GetPrivateProfileStringA("treeView", "treeItem1", "", item, sizeof item, kUserSettingFile);
  // The profile call returns an unsigned number; the cast brings the default back to -1 when the
  // key is absent.
  const int id = static_cast<int>(GetPrivateProfileIntA("treeView", "treeItem1T_M_ID", -1, kUserSettingFile));
  char shortName[9] = {};
  GetTradeSystemShortName(shortName);
  TTradeLoginPage* page = GetTradeLoginPage();
  const int server = page ? page->XPListBox1->ItemIndex() : 0;
  const LoginAccountState& login = GetTradePanelState().login;
  std::vector<std::string> args;
  // Ends silently when the trade system is not one of the supported names or the item has no
  // colon, so choosing the node then does nothing visible.
  if (!WebTradingArguments(shortName, item, login.account, id, server, &args)) return;
  // The password goes over the launcher's standard input: its arguments are readable by
  // every local user.
  if (!StartProgramWithInput("Zanterop.exe", args, login.password.c_str(), std::strlen(login.password.c_str())))
    Box("Zanterop.exe文件未找到或损坏  ", "错误", MB_ICONERROR);
}

// ---- Item 6: the trading parameters ------------------------------------------------------------

class ParametersHost : public TOptionDlgHost {
 public:
  void ApplyLayout(int left, int, int) override {
    (void)left;  // the layout reads Left itself
    GetTradePanelState().page = kPageTrading;
    LayOutPanel();
  }
  // Any value but 0 counts as 挂单价, and 0 as 对手价. Both entry layouts are updated, whichever is in
  // use, so that they agree after a later switch.
  void ApplyDefaultPrice(int defaultPrice) override {
    TradePanelState& s = GetTradePanelState();
    s.stdPriceKind = s.kbdPriceKind = defaultPrice;
    const char* word = defaultPrice != 0 ? "挂单价" : "对手价";
    if (TStdOrderPanel* entry = GetStdOrderPanel()) entry->SetPriceText(word);
    if (TKbdOrderPanel* entry = GetKbdOrderPanel()) entry->SetPriceText(word);
  }
};

// The keyboard layout takes the entry's contract; the standard one the keyboard's.
void SwitchEntryLayout(int mode) {
  TKbdOrderPanel* kbd = GetKbdOrderPanel();
  TStdOrderPanel* std = GetStdOrderPanel();
  if (mode == kEntryKeyboard && kbd) {
    // Cleared first, so the box stays empty when no instrument is set or the contract table has no
    // row for it. The first row with the same instrument supplies the code.
    kbd->SetContractText("");
    if (OrderInstrument.IsValid()) {
      ContractTable& table = GetContractTable();
      for (int i = 0; i < table.GetCount(); ++i) {
        if (table[i].stk.AsInt() != OrderInstrument.AsInt()) continue;
        kbd->SetContractText(table[i].code);
        break;
      }
    }
    kbd->SetDefaultOrderVolume(1);
    kbd->SetPriceText("");
    kbd->ComboBox5->SetItemIndex(0);
    kbd->PriceKindChange();
  } else if (mode == kEntryStandard && std) {
    std->SetContractText(kbd ? kbd->ContractText().c_str() : "");
    std->Reset();
  }
  // Runs after the entry fields have their new values, since the quick-deal bar takes its own from
  // them.
  SyncQuickDealFromOrderEntry(true, true, true);
  LayOutPanel();
}

// The bar shows only when the panel floats and the quick-deal option is on. Otherwise an existing
// bar is hidden, and none is created just to hide it.
void ShowQuickDealBarByRule() {
  const TradingParams& v = GetTradingParams();
  if (v.FloatUI && v.QuickDeal) {
    ShowQuickDealBar();
  } else if (TQuickDealBar* bar = GetQuickDealBar()) {
    bar->PanelQuickDeal->SetVisible(false);
  }
}

void RunTradingParameters() {
  // The settings are noted before the dialog, because it can change them while it runs; the steps
  // after it act only on differences from these values.
  const bool keyboardBefore = KeyboardEntryActive;
  const int modeBefore = OrderEntryMode;
  const bool floatBefore = GetTradingParams().FloatUI;
  const bool quickDealBefore = GetTradingParams().QuickDeal;
  TTradeLoginPage* page = GetTradeLoginPage();
  ParametersHost host;
  TComponent* owner = page ? page->Panel11->Parent() : nullptr;
  if (RunTradeOptionDialog(owner, host) == mrOk) {
    // The dialog wrote the account's options: the entry reads them again.
    LoadOrderEntryOptions();
    SetOrderEntryMode(ReadOrderEntryMode());
  }
  const int mode = OrderEntryMode;
  // Contract text is carried over only between the standard and keyboard layouts. A change to or
  // from any other mode skips this step.
  if ((modeBefore == kEntryStandard && mode == kEntryKeyboard) ||
      (modeBefore == kEntryKeyboard && mode == kEntryStandard))
    SwitchEntryLayout(mode);
  if (KeyboardEntryActive != keyboardBefore) {
    if (TKbdOrderPanel* kbd = GetKbdOrderPanel())
      for (TXPButton* b : kbd->GridButton)
        if (b && b != kbd->GridButton[8]) b->Invalidate();
    if (KeyboardEntryActive)
      Box("您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  ", "警告",
          MB_ICONWARNING);
  }
  TradingParams& v = GetTradingParams();
  if (v.FloatUI != floatBefore) {
    // The float command flips the setting itself.
    if (v.FloatUI) {
      FloatTradePanel();
    } else {
      DockTradePanel();
    }
    ShowQuickDealBarByRule();
  } else if (v.QuickDeal != quickDealBefore) {
    ShowQuickDealBarByRule();
  }
  if (TStdOrderPanel* entry = GetStdOrderPanel()) entry->Label1005->SetCaption("");
  Refocus();
}

// ---- Images ------------------------------------------------------------------------------------

struct Glyph {
  TColor colour;
  const char* mark;
};

// The handlers are moved aside during the selection and put back afterwards. Otherwise following a
// page change would itself run TradePageChanging, which can open dialogs or start programs.
void SelectNoEvents(TXPTreeView* tree, TTreeNode* node) {
  auto changing = std::move(tree->OnChanging);
  auto change = std::move(tree->OnChange);
  tree->SetSelected(node);
  tree->OnChanging = std::move(changing);
  tree->OnChange = std::move(change);
}

void SelectTabNoEvents(TXPTabControl* strip, int index) {
  auto changing = std::move(strip->OnChanging);
  auto change = std::move(strip->OnChange);
  strip->SetTabIndex(index);
  strip->OnChanging = std::move(changing);
  strip->OnChange = std::move(change);
}

}  // namespace

// With both nodes missing, shown index 8 is the first user item: 8 + 2 = 10. With only the
// transfer missing, shown 8 is statistics, 9; with only statistics missing, shown 9 is the first
// user item, 10. Indexes up to 7 never shift.
int NormaliseTradeTreeIndex(int index, bool showTransfer, bool showStatistics) {
  if (!showTransfer && !showStatistics) return index > 7 ? index + 2 : index;
  if (!showTransfer) return index > 7 ? index + 1 : index;
  if (!showStatistics) return index > 8 ? index + 1 : index;
  return index;
}

// The inverse of NormaliseTradeTreeIndex for nodes that are shown. For example, full index 10 with
// both nodes hidden loses one for each and gives 8.
int ShownTradeTreeIndex(int fullIndex, bool showTransfer, bool showStatistics) {
  if ((fullIndex == kTreeBankTransfer && !showTransfer) || (fullIndex == kTreeStatistics && !showStatistics))
    return -1;
  int shown = fullIndex;
  if (fullIndex > kTreeBankTransfer && !showTransfer) --shown;
  if (fullIndex > kTreeStatistics && !showStatistics) --shown;
  return shown;
}

TImageList* MakeTradeTreeImages(TComponent* owner) {
  // One coloured tile per entry, with the entry's first character; 6 is not used by a node.
  const Glyph glyphs[] = {{TColor(RGB(214, 64, 48)), "交"},  {TColor(RGB(40, 110, 200)), "委"},
                          {TColor(RGB(30, 150, 80)), "成"},  {TColor(RGB(200, 120, 20)), "持"},
                          {TColor(RGB(130, 70, 180)), "条"}, {TColor(RGB(20, 140, 160)), "查"},
                          {clWhite, ""},                     {TColor(RGB(100, 100, 110)), "参"},
                          {TColor(RGB(60, 130, 60)), "帮"},  {TColor(RGB(190, 150, 20)), "银"},
                          {TColor(RGB(170, 50, 110)), "统"}};
  auto* images = new TImageList(owner);
  images->SetWidth(16);
  images->SetHeight(16);
  for (const Glyph& g : glyphs) {
    TBitmap bitmap;
    bitmap.SetSize(16, 16);
    TCanvas* c = bitmap.Canvas();
    c->Brush()->SetColor(clWhite);
    // White is the mask colour given to AddMasked, so the border pixel around each tile becomes
    // transparent, and the unused image 6 is transparent throughout.
    c->FillRect(TRect(0, 0, 16, 16));
    if (*g.mark) {
      c->Pen()->SetColor(g.colour);
      c->Brush()->SetColor(g.colour);
      c->Rectangle(1, 1, 15, 15);
      c->Font()->SetName("宋体");
      c->Font()->SetHeight(-12);
      // One step off pure white on purpose: true white would match the mask colour and cut the
      // character out of the tile.
      c->Font()->SetColor(TColor(RGB(255, 255, 254)));
      // Without the clear style the text would be drawn on its own background box instead of
      // directly on the tile.
      c->Brush()->SetStyle(bsClear);
      c->TextOut(2, 2, g.mark);
    }
    images->AddMasked(&bitmap, clWhite);
  }
  return images;
}

TXPTreeView* MakeTradeFunctionTree(TWinControl* panel) {
  auto* tree = new TXPTreeView(panel);
  tree->SetParent(panel);
  tree->SetAlign(alLeft);
  tree->SetWidth(121);
  tree->SetVisible(false);
  tree->SetImages(MakeTradeTreeImages(tree));
  // Index counts among siblings, which for a top-level node is its position as shown; the parent
  // is passed along so that child nodes can be told apart and ignored.
  tree->OnChanging = [](TObject*, TTreeNode* node, bool& allow) {
    if (node) TradePageChanging(node->Parent(), node->Index(), allow);
  };
  tree->OnChange = [](TObject*, TTreeNode* node) {
    if (node) SelectTradePage(node->Parent(), node->Index());
  };
  g_tree = tree;
  // This one keeper clears g_strip as well as g_tree; MakeTradeTabStrip creates none, so the strip
  // should belong to the same panel.
  new TNavigationKeeper(panel, false);
  FillTradeFunctionTree(tree, true, true, "", {});
  return tree;
}

TXPTabControl* MakeTradeTabStrip(TWinControl* panel) {
  auto* strip = new TXPTabControl(panel);
  strip->SetParent(panel);
  strip->SetBounds(0, 0, panel->Width(), 23);
  strip->SetVisible(false);
  // Starts with all nine tabs. The bank tab is removed by a later FillTradeFunctionTree call that
  // hides the transfer node.
  for (const char* text : kTradeTabTexts) strip->Tabs()->Add(text);
  strip->SetTabIndex(0);
  strip->OnChanging = [strip](TObject*, bool& allow) {
    // While a change is pending TabIndex is still the old tab, so the clicked one is asked for;
    // OnChange can use TabIndex.
    TradePageChanging(nullptr, strip->TabClicking(), allow);
    // The old tab shows as selected again.
    if (!allow) InvalidateRect(strip->Handle(), nullptr, TRUE);
  };
  strip->OnChange = [strip](TObject*) { SelectTradePage(nullptr, strip->TabIndex()); };
  g_strip = strip;
  return strip;
}

TXPTreeView* GetTradeFunctionTree() { return g_tree; }
TXPTabControl* GetTradeTabStrip() { return g_strip; }

void FillTradeFunctionTree(TXPTreeView* tree, bool showTransfer, bool showStatistics, const std::string& bankText,
                           const std::vector<std::string>& userItems) {
  g_showTransfer = showTransfer;
  g_showStatistics = showStatistics;
  // The old nodes are about to go, so the selection must be made again in the new ones even if the
  // page is the same.
  g_syncedPage = -1;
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
    // An item without a colon is shown whole, because substr with npos takes the entire text.
    TTreeNode* node = tree->Items()->Add(nullptr, item.substr(0, item.find(':')).c_str());
    node->SetImageIndex(-1);
    node->SetSelectedIndex(-1);
  }
  tree->OnChanging = std::move(changing);
  tree->OnChange = std::move(change);
  if (TXPTabControl* strip = g_strip) {
    // The count alone tells whether the bank tab is there: nine with it, eight without. Repeated
    // fills therefore neither add it twice nor delete another tab.
    const bool hasBankTab = strip->Tabs()->Count() == kTradeTabs;
    if (hasBankTab && !showTransfer) strip->Tabs()->Delete(kTradeTabs - 1);
    if (!hasBankTab && showTransfer) strip->Tabs()->Add(kTradeTabTexts[kTradeTabs - 1]);
  }
}

// Expects the index as shown. The flag is only ever set to false here, so a node that needs no
// decision keeps the caller's value.
void TradePageChanging(TTreeNode* parent, int index, bool& allowChange) {
  if (parent) return;
  switch (FullIndex(index)) {
    case kTreeConditionOrders:
      // Tests a single bit of the first feature byte: 0x0A passes because it contains 8, while
      // 0x07 does not.
      if ((CurrentUserRights.features[0] & 8) == 0) {
        allowChange = false;
        Box("您没有使用条件单的权限。  ", "警告", MB_ICONWARNING);
        Refocus();
      }
      return;
    case kTreeBankTransfer:
      BankTransferChanging(allowChange);
      return;
    case kTreeStatistics: {
      allowChange = false;
      TTradeLoginPage* page = GetTradeLoginPage();
      ShowAccountReport(page ? page->Panel11->Parent() : nullptr);
      return;
    }
    case kTreeParameters:
      allowChange = false;
      RunTradingParameters();
      return;
    case kTreeFirstUserItem:
      allowChange = false;
      StartWebTrading();
      return;
    default:
      // The user items after the first stay selectable and do nothing.
      return;
  }
}

// Nodes without a page of their own fall to the default case: the page is kept, and only the
// layout runs again.
void SelectTradePage(TTreeNode* parent, int index) {
  if (parent) return;
  TradePanelState& s = GetTradePanelState();
  const TradePageHooks& hooks = GetTradePageHooks();
  switch (FullIndex(index)) {
    case 0:
      s.page = kPageTrading;
      // Hidden in the quick mode only: a session in another mode finds it back.
      if (hooks.showOrdersAllButton) hooks.showOrdersAllButton(OrderEntryMode != kEntryQuick);
      break;
    case 1:
      s.page = 13;
      if (hooks.showOrdersAllButton) hooks.showOrdersAllButton(true);
      break;
    case 2:
      s.page = 14;
      break;
    case 3:
      s.page = 15;
      break;
    case kTreeConditionOrders:
      if (TConditionOrderPage* orders = g_conditionPage) {
        // The page reopens on its first tab, and the change handler is called directly so that its
        // contents follow.
        orders->XPTabControl4->SetTabIndex(0);
        orders->XPTabControl4Change(nullptr);
      }
      s.page = kPageConditionOrders;
      break;
    case kTreeQuery:
      s.page = kPageQuery;
      if (hooks.queryPageShown) hooks.queryPageShown();
      break;
    case 7:
      s.page = kPageAbout;
      break;
    case kTreeBankTransfer:
      // With the funds-transfer program the page stays: that program does the transfers.
      if (ReadSystemInt("FundsTransfer", 0) == 0) {
        // The hook runs before the page number changes, so the page's fields are prepared by the
        // time the layout shows it.
        if (hooks.bankPageShown) hooks.bankPageShown();
        s.page = kPageBank;
      }
      break;
    default:
      break;
  }
  LayOutPanel();
}

void ShowTradePageInNavigation(int page) {
  // Repeated calls for the same page stop here, which also leaves alone a user item selected while
  // the page stayed the same.
  if (page == g_syncedPage) return;
  const int full = FullIndexOfPage(page);
  if (full < 0) return;
  g_syncedPage = page;
  if (TXPTreeView* tree = g_tree) {
    const int shown = ShownTradeTreeIndex(full, g_showTransfer, g_showStatistics);
    if (shown >= 0 && shown < tree->Items()->Count()) {
      // Looking a node up by shown index works because the fill adds top-level nodes only; child
      // nodes would shift the positions.
      TTreeNode* node = tree->Items()->Item(shown);
      if (tree->Selected() != node) SelectNoEvents(tree, node);
    }
  }
  // The strip's tabs are the tree's first nine nodes.
  if (TXPTabControl* strip = g_strip)
    if (full < strip->Tabs()->Count() && strip->TabIndex() != full) SelectTabNoEvents(strip, full);
}

void ShowTradeNavigation(bool loggedIn, bool floating) {
  if (TXPTreeView* tree = g_tree) tree->SetVisible(loggedIn && !floating);
  if (TXPTabControl* strip = g_strip) {
    strip->SetVisible(loggedIn && floating);
    if (loggedIn && floating && strip->Parent()) {
      // The width is taken again at each showing, as the panel may have been resized since the
      // strip was made.
      strip->SetBounds(0, 0, strip->Parent()->ClientWidth(), 23);
      strip->BringToFront();
    }
  }
  // After a logout the next login selects the node and tab afresh, even if it opens on the page
  // followed last.
  if (!loggedIn) g_syncedPage = -1;
}

// ---- The pages' bodies -------------------------------------------------------------------------

void InstallTradePageBodies(TWinControl* tradingPage) {
  // The panels belong to tradingPage, which frees them; the globals only refer to them.
  for (size_t i = 0; i < std::size(kBodyPages); ++i) {
    auto* body = new TPanel(tradingPage);
    body->SetParent(tradingPage);
    body->SetBevelOuter(bvNone);
    body->SetCaption("");
    body->SetVisible(false);
    g_bodies[i] = body;
  }
  // The condition orders are a pane of the list area, which takes them in.
  g_conditionPage = new TConditionOrderPage(tradingPage);
  g_conditionPage->SetParent(tradingPage);
  g_conditionPage->SetVisible(false);
  new TNavigationKeeper(tradingPage, true);
}

void RemoveTradePageBodies() {
  // Deletes nothing: the owner does that. Clearing the pointers makes TradePageBody and
  // GetConditionOrderPage return null from here on.
  for (TPanel*& body : g_bodies) body = nullptr;
  g_conditionPage = nullptr;
}

TPanel* TradePageBody(int page) {
  for (size_t i = 0; i < std::size(kBodyPages); ++i)
    if (kBodyPages[i] == page) return g_bodies[i];
  return nullptr;
}

TConditionOrderPage* GetConditionOrderPage() { return g_conditionPage; }

TradePageHooks& GetTradePageHooks() {
  // Created at first use with empty hooks, which is why callers test each one before running it.
  static TradePageHooks hooks;
  return hooks;
}

// ---- Companion programs ------------------------------------------------------------------------

std::vector<std::string> FundsTransferArguments(HWND mainWindow, const char* account) {
  // Window 1234 and account 88001 give "-H1234-U88001", the handle in decimal. The number takes at
  // most 20 characters, which leaves room for at least 71 of the account; snprintf cuts off more.
  char text[96];
  std::snprintf(text, sizeof text, "-H%lld-U%s", static_cast<long long>(reinterpret_cast<intptr_t>(mainWindow)),
                account ? account : "");
  return {text};
}

bool WebTradingArguments(const char* shortName, const std::string& item, const char* account, int id,
                         int serverIndex, std::vector<std::string>* args) {
  const std::string name = shortName ? shortName : "";
  if (name != "QENT" && name != "ZHENGDA" && name != "FORLINK") return false;
  // Only the first colon separates caption and address, so later ones stay part of the address.
  // Both early exits come before args is cleared and leave the caller's list untouched.
  const size_t colon = item.find(':');
  if (colon == std::string::npos) return false;
  char number[32];
  args->clear();
  // Caption and address are limited to 99 and 199 characters. Item "Web:host" gives "-LWeb" and
  // "-Ahost".
  args->push_back("-L" + item.substr(0, std::min<size_t>(colon, 99)));
  args->push_back("-A" + item.substr(colon + 1, 199));
  args->push_back(std::string("-U") + (account ? account : ""));
  std::snprintf(number, sizeof number, "-M%i", id);
  args->push_back(number);
  // At least two digits: server 3 becomes "-I03". A negative index, as when no server is selected,
  // is raised to 0 and gives "-I00".
  std::snprintf(number, sizeof number, "-I%02u", static_cast<unsigned>(std::max(serverIndex, 0)));
  args->push_back(number);
  return true;
}
