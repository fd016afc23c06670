// The trading panel's one layout on the main form with the program's wiring: the pages by id,
// entry mode, placement and collapse; the floating panel's hit test, cursors, size and look; the
// list area's panes and their splitter share; the lists' menus; the statement printing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_tree_view.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_order_page.h"
#include "client/trade/condition_orders.h"
#include "client/trade/order_calls.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/bank_page.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/win32/menu.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

using tradepanel_testing::PanelTest;

struct Box {
  int x, y, w, h;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}

bool Shown(TControl* c) {
  for (; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

// The main form with the program's wiring, its panel 1280 wide and logged in.
class PanelLayoutTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    saved = Hooks();
    Hooks() = ProductionHooks();
    Application->Initialize();
    Application->SetTitle("Korlan");
    form = new TMFrame(nullptr);
    MFrame = form;
    form->SetBounds(0, 0, 1280, 900);
    form->HandleNeeded();
    form->SetClientWidth(1280);
    form->SetClientHeight(900);
    Hooks().installTradePanelProcs();
    page = GetTradeLoginPage();
    ASSERT_NE(page, nullptr);
    parts = GetTradePanelParts();
    ASSERT_NE(parts, nullptr);
    GetTradingParams() = TradingParams();
    panel = form->Panel7;
    panel->SetHeight(218);
    panel->SetVisible(true);
    // Shown for the focus and the pictures, without the first show's login and set-up.
    form->OnCreate = nullptr;
    form->OnShow = nullptr;
    form->OnActivate = nullptr;
    form->Show();
    ktest::Pump(10);
  }
  void TearDown() override {
    ResetPanelMenuActions();
    RemoveTradeLoginPage();
    SetTradeListViews(nullptr, nullptr, nullptr);
    delete form;
    MFrame = nullptr;
    Hooks() = saved;
    OrderInstrument = NoInstrument();
    GetTradingParams() = TradingParams();
    PanelTest::TearDown();
  }
  void Float(int w, int h) {
    panel->SetAlign(alNone);
    panel->SetBounds(100, 100, w, h);
    panel->BringToFront();
  }
  void GoTo(int id, int mode = kEntryStandard, bool collapsed = false) {
    SetOrderEntryMode(mode);
    GetTradePanelState().entryCollapsed = collapsed ? 1 : 0;
    GetTradePanelState().page = id;
    page->LayOut();
  }
  // A control's place in the panel's own co-ordinates.
  Box In(TControl* c) const {
    int x = c->Left(), y = c->Top();
    for (TWinControl* p = c->Parent(); p && p != panel; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    return {x, y, c->Width(), c->Height()};
  }

  MFrameHooks saved;
  TMFrame* form = nullptr;
  TOwnerDrawPanel* panel = nullptr;
  TTradeLoginPage* page = nullptr;
  TradePanelParts* parts = nullptr;
};

TEST(PanelGeometry, ClampsOfTheEntryWidthAndHeight) {
  struct Case {
    int width, height;
    bool floating, collapsed;
    TradePanelGeometry expected;  // topY, avail, L, navW, W, H, C
  } cases[] = {
      {1280, 218, false, false, {false, 1280, 218, 0, 218, 121, 121, 287, 218, 287}},
      {1280, 150, false, false, {false, 1280, 150, 0, 150, 121, 121, 287, 150, 287}},  // avail < 218
      {800, 269, true, false, {true, 800, 269, 47, 219, 3, 6, 287, 218, 287}},
      {800, 269, true, true, {true, 800, 269, 47, 219, 3, 6, 287, 218, 0}},
      {30, 265, true, false, {true, 30, 265, 47, 215, 3, 6, 0, 215, 0}},  // too narrow: no entry
      {400, 20, true, false, {true, 400, 20, 47, -30, 3, 6, 287, 0, 287}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 1000 + c.height);
    const TradePanelGeometry g = ComputeTradePanelGeometry(c.width, c.height, c.floating, 121, 23, 21, 9, 218, c.collapsed);
    const TradePanelGeometry& e = c.expected;
    EXPECT_EQ(g.topY, e.topY);
    EXPECT_EQ(g.avail, e.avail);
    EXPECT_EQ(g.L, e.L);
    EXPECT_EQ(g.navW, e.navW);
    EXPECT_EQ(g.W, e.W);
    EXPECT_EQ(g.H, e.H);
    EXPECT_EQ(g.C, e.C);
  }
}

// Page id x mode x placement x collapse: where the page's parts stand and what is hidden.
TEST_F(PanelLayoutTest, EachPageTakesItsPlaceByModePlacementAndCollapse) {
  ASSERT_EQ(panel->ClientWidth(), 1280);
  TStdOrderPanel* std = GetStdOrderPanel();
  TKbdOrderPanel* kbd = GetKbdOrderPanel();
  TQuickOrderPanel* quick = GetQuickOrderPanel();
  TTradeCommandStrip* strip = GetTradeCommandStrip();
  ASSERT_TRUE(std && kbd && quick && strip && GetQueryPage() && GetBankTransferPage());
  TControl* tree = GetTradeFunctionTree();
  TControl* tabs = GetTradeTabStrip();
  TControl* entry = std->Panel1012;
  TControl* keys = kbd->Panel12;
  TControl* fast = quick->PanelF22;
  TControl* button = parts->XPButton48;
  TControl* lists = parts->Panel4;
  TControl* cmd = strip->PanelCmdBtn;
  TControl* query = GetQueryPage()->Holder;
  TControl* bank = GetBankTransferPage()->XPTabControl3;
  TControl* about = TradePageBody(kPageAbout);
  const int q = quick->PanelHeight();
  struct Case {
    int page, mode;
    bool floating, collapsed;
    std::vector<std::pair<TControl*, Box>> placed;  // shown, at these places
    std::vector<TControl*> hidden;
  } cases[] = {
      {12, 0, false, false,
       {{tree, {0, 0, 121, 218}}, {entry, {122, 0, 287, 218}}, {button, {408, -1, 9, 219}},
        {lists, {418, 0, 840, 218}}, {cmd, {1259, 0, 21, 218}}},
       {tabs, keys, fast, query, bank, about, page->Panel11}},
      {12, 0, false, true, {{button, {121, -1, 9, 219}}, {lists, {131, 0, 1127, 218}}}, {entry, keys, fast}},
      {13, 1, false, false,
       {{lists, {121, 0, 840, 218}}, {keys, {963, 0, 287, 218}}, {button, {1250, -1, 9, 219}}}, {entry, fast}},
      {14, 1, false, true, {{lists, {121, 0, 1127, 218}}, {button, {1250, -1, 9, 219}}}, {entry, keys, fast}},
      {15, 2, false, false, {{fast, {121, 0, 1136, q}}, {lists, {122, q, 1136, 218 - q}}}, {entry, keys, button}},
      {12, 0, true, false,
       {{tabs, {3, 24, 794, 23}}, {entry, {4, 47, 287, 218}}, {button, {290, 46, 9, 219}},
        {lists, {300, 47, 475, 219}}, {cmd, {776, 47, 21, 219}}},
       {tree, keys, fast}},
      {22, 1, true, false, {{lists, {3, 47, 475, 219}}, {keys, {480, 47, 287, 218}}, {button, {767, 46, 9, 219}}},
       {entry, fast}},
      {16, 0, false, false, {{query, {122, 0, 1138, 218}}, {cmd, {1259, 0, 21, 218}}}, {entry, lists, button, bank}},
      {17, 0, false, false, {{bank, {122, 0, 1138, 218}}}, {query, lists, entry}},
      {19, 0, true, false, {{about, {4, 47, 773, 219}}, {cmd, {776, 47, 21, 219}}}, {query, lists, entry, tree}},
      {0, 0, false, false, {{page->Panel11, {0, 0, 1280, 218}}}, {tree, tabs, entry, lists, cmd, page->PanelTrading}},
      {0, 0, true, false, {{page->Panel11, {3, 24, 794, 242}}}, {tree, tabs, entry, lists, cmd}},
      {2, 0, false, false, {{page->Panel13, {0, 0, 1280, 218}}}, {tree, entry, lists, cmd, page->Panel11}},
      {9, 0, false, false, {{static_cast<TControl*>(page->Panel21), {0, 0, 1280, 218}}}, {tree, entry, lists, cmd, page->Panel13}},
      {20, 0, false, false, {{page->Panel13, {1, 0, 1257, 218}}, {cmd, {1259, 0, 21, 218}}}, {tree, entry, lists}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " mode " + std::to_string(c.mode) + (c.floating ? " floating" : " docked") +
                 (c.collapsed ? " collapsed" : ""));
    if (c.floating) Float(800, 269);
    else if (panel->Align() != alBottom) panel->SetAlign(alBottom);
    if (!c.floating) panel->SetHeight(218);
    GoTo(c.page, c.mode, c.collapsed);
    for (const auto& [control, box] : c.placed) {
      EXPECT_TRUE(Shown(control)) << box;
      EXPECT_EQ(In(control), box);
    }
    for (TControl* control : c.hidden) EXPECT_FALSE(Shown(control)) << In(control);
  }
}

TEST_F(PanelLayoutTest, NavigationFollowsThePageAndTheFundsTabsReplaceTheBankTabs) {
  GoTo(14);
  TXPTreeView* tree = GetTradeFunctionTree();
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(2));
  EXPECT_EQ(GetTradeTabStrip()->TabIndex(), 2);
  // FORLINK: page 17 shows the funds in and out tabs in the bank tabs' place.
  ForlinkMode = true;
  GoTo(kPageBank);
  EXPECT_TRUE(Shown(GetFundsPage()->XPTabControl6));
  EXPECT_FALSE(Shown(GetBankTransferPage()->XPTabControl3));
  EXPECT_EQ(In(GetFundsPage()->XPTabControl6), (Box{122, 0, 1138, 218}));
  EXPECT_EQ(GetTradeTabStrip()->TabIndex(), 8);
}

// Pages without a layout move nothing, and every run asks for the subscription check.
TEST_F(PanelLayoutTest, PagesWithoutALayoutMoveNothingAndTheSubscriptionIsAskedForStill) {
  GoTo(kPageTrading);
  const Box lists = In(parts->Panel4), entry = In(GetStdOrderPanel()->Panel1012);
  MSG m;
  while (PeekMessageA(&m, form->Handle(), UM_RESUBSCRIBE, UM_RESUBSCRIBE, PM_REMOVE)) {
  }
  for (int id : {6, 21}) {
    SCOPED_TRACE(id);
    GetTradePanelState().page = id;
    panel->SetHeight(300);  // the resize runs the layout
    Panel7Resize(nullptr);
    EXPECT_EQ(In(parts->Panel4), lists);
    EXPECT_EQ(In(GetStdOrderPanel()->Panel1012), entry);
    ASSERT_TRUE(PeekMessageA(&m, form->Handle(), UM_RESUBSCRIBE, UM_RESUBSCRIBE, PM_REMOVE));
    EXPECT_EQ(m.wParam, 0u);
    panel->SetHeight(218);
  }
}

TEST_F(PanelLayoutTest, TheFloatingFrameAnswersHitTestsCursorsAndMinimumSize) {
  GoTo(kPageTrading);
  // Docked: the client area, the cursor left to others, no limits.
  LRESULT hit = -1;
  POINT corner{0, 0};
  ClientToScreen(panel->Handle(), &corner);
  Panel7NcHittest(panel, corner.x, corner.y, &hit);
  EXPECT_EQ(hit, HTCLIENT);
  int cursor = 0;
  EXPECT_FALSE(Panel7SetCursor(panel, HTCAPTION, &cursor));
  MINMAXINFO limits{};
  Panel7GetMinMaxInfo(panel, &limits);
  EXPECT_EQ(limits.ptMinTrackSize.x, 0);

  Float(400, 300);
  ktest::Pump(5);
  POINT o{0, 0};
  ClientToScreen(panel->Handle(), &o);
  const struct {
    int x, y;
    LRESULT code;
  } hits[] = {{0, 0, HTTOPLEFT},     {200, 2, HTTOP},      {397, 1, HTTOPRIGHT},  {1, 150, HTLEFT},
              {399, 150, HTRIGHT},   {0, 299, HTBOTTOMLEFT}, {200, 297, HTBOTTOM}, {398, 298, HTBOTTOMRIGHT},
              {200, 3, HTCAPTION},   {200, 23, HTCAPTION}, {200, 24, HTCLIENT},  {3, 24, HTCLIENT}};
  for (const auto& h : hits) {
    SCOPED_TRACE(std::to_string(h.x) + "," + std::to_string(h.y));
    Panel7NcHittest(panel, o.x + h.x, o.y + h.y, &hit);
    EXPECT_EQ(hit, h.code);
  }
  const struct {
    int hit;
    bool handled;
    int cursor;
  } cursors[] = {{HTCAPTION, true, crSizeAll},     {HTLEFT, true, crSizeWE},       {HTRIGHT, true, crSizeWE},
                 {HTTOP, true, crSizeNS},          {HTBOTTOM, true, crSizeNS},     {HTTOPLEFT, true, crSizeNWSE},
                 {HTBOTTOMRIGHT, true, crSizeNWSE}, {HTTOPRIGHT, true, crSizeNESW}, {HTBOTTOMLEFT, true, crSizeNESW},
                 {HTCLIENT, false, 0}};
  for (const auto& c : cursors) {
    SCOPED_TRACE(c.hit);
    cursor = 0;
    EXPECT_EQ(Panel7SetCursor(panel, c.hit, &cursor), c.handled);
    EXPECT_EQ(cursor, c.cursor);
  }
  Panel7GetMinMaxInfo(panel, &limits);
  EXPECT_EQ(limits.ptMinTrackSize.x, 320);
  EXPECT_EQ(limits.ptMinTrackSize.y, 265);
  // Through the panel's window: the cursor over the caption and back over the client area, the
  // caption drag moves the panel inside the form, the corner sizes it no smaller than the minimum.
  HWND h = panel->Handle();
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(o.x + 200, o.y + 10)), HTCAPTION);
  ktest::MoveMouse(h, 200, 10);
  EXPECT_EQ(panel->Cursor(), crSizeAll);
  ktest::MoveMouse(GetTradeTabStrip()->Handle(), 5, 5);
  EXPECT_EQ(panel->Cursor(), crDefault);
  ktest::PlaceCursor(h, 200, 10);
  SendMessageA(h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(o.x + 200, o.y + 10));
  ktest::MoveMouse(h, 250, 40);
  ktest::Click(h, 250, 40);  // the release ends the drag
  EXPECT_EQ(panel->BoundsRect(), TRect(150, 130, 550, 430));
  ktest::MoveMouse(h, 300, 80);
  EXPECT_EQ(panel->Left(), 150);  // no drag without the button
  ktest::PlaceCursor(h, 399, 299);
  SendMessageA(h, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, 0);
  ktest::MoveMouse(h, -200, -200);
  ktest::Click(h, -200, -200);
  EXPECT_EQ(panel->BoundsRect(), TRect(150, 130, 150 + 320, 130 + 265));
}

// The quick layout's account row shows whole in the docked and in the floating panel: beside the
// entry row where the width holds both, on a line of its own under it where it does not, with
// the lists below it.
TEST_F(PanelLayoutTest, TheQuickLayoutsAccountRowShowsWholeDockedAndFloating) {
  TQuickOrderPanel* q = GetQuickOrderPanel();
  ASSERT_NE(q, nullptr);
  const char* const amount = "10000000.00";
  const struct {
    bool floating;
    bool beside;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.floating ? "floating" : "docked");
    if (c.floating) Float(800, 269);
    GoTo(kPageTrading, kEntryQuick);
    q->LabelF65->SetCaption(amount);
    q->LabelF66->SetCaption("9999");
    const Box row = In(q->PanelF22);
    EXPECT_EQ(In(q->PanelF29).y == row.y, c.beside) << In(q->PanelF29);
    for (TControl* part : std::initializer_list<TControl*>{q->LabelF65, q->XPButtonF54, q->XPButtonF55}) {
      const Box b = In(part);
      const int width = part == q->LabelF65 ? tradepanel_testing::TextWidthOf(part, amount) : b.w;
      EXPECT_LE(b.x + width, row.x + row.w) << b;
      EXPECT_LE(b.y + b.h, row.y + row.h) << b;
    }
    EXPECT_GE(In(parts->Panel4).y, row.y + row.h);
  }
  GoTo(kPageTrading);
}

// The keyboard layout's price row reads 报 价: before the price type, whole and clear of every
// other control, and a click on it acts as one on the panel; 价 格: lies under the button that
// offers the price words, which takes the clicks there.
TEST_F(PanelLayoutTest, TheKeyboardLayoutsPriceRowCarriesItsCaptions) {
  TKbdOrderPanel* k = GetKbdOrderPanel();
  ASSERT_NE(k, nullptr);
  GoTo(kPageTrading, kEntryKeyboard);
  ASSERT_TRUE(k->Label17 && k->Label2);
  EXPECT_STREQ(k->Label17->Caption().c_str(), "报 价:");
  EXPECT_STREQ(k->Label2->Caption().c_str(), "价 格:");
  const auto overlaps = [](const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  const auto whole = [&](TLabel* l) {
    const Box b = In(l);
    return Box{b.x, b.y, tradepanel_testing::TextWidthOf(l, l->Caption().c_str()), b.h};
  };
  const Box quote = whole(k->Label17), kind = In(k->ComboBox5), button = In(k->XPButton127);
  EXPECT_TRUE(Shown(k->Label17));
  EXPECT_LE(quote.x + quote.w, kind.x) << quote << kind;
  EXPECT_TRUE(overlaps(quote, Box{quote.x, kind.y, quote.w, kind.h})) << "on the price type's row";
  for (int i = 0; i < k->Panel12->ControlCount(); ++i) {
    TControl* c = k->Panel12->Controls(i);
    if (c != k->Label17 && c->Visible()) {
      EXPECT_FALSE(overlaps(quote, In(c))) << In(c);
    }
  }
  const Box price = whole(k->Label2);
  EXPECT_TRUE(price.x >= button.x && price.x + price.w <= button.x + button.w) << price << button;
  EXPECT_LE(button.x + button.w, In(k->XPEdit2).x);

  // 报 价: takes the focus to the contract box; the button over 价 格: offers the words.
  k->XPEdit1->SetFocus();
  TPanel* host = k->Panel12;
  ktest::Click(host->Handle(), k->Label17->Left() + 4, k->Label17->Top() + 4);
  EXPECT_EQ(GetFocus(), k->ComboBox1->Handle());
  ktest::Click(k->XPButton127->Handle(), price.x - button.x + 4, 4);
  EXPECT_TRUE(k->XPListBox2->Visible());
  k->XPListBox2->SetVisible(false);
  GoTo(kPageTrading);
}

// The panel as the user sees it: docked on page 12, floating with its frame and title band, and
// the link state replacing the title, readable on a red band.
TEST_F(PanelLayoutTest, TheDockedAndFloatingPanelsLook) {
  GoTo(kPageTrading);
  ktest::Pump(10);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(panel->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trade_panel_docked.png"));
  Float(800, 269);
  GoTo(kPageTrading);
  ktest::Pump(10);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(panel->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trade_panel_floating.png"));
  GetTradePanelState().markers.connectionState = -1;
  panel->Invalidate();
  ktest::Pump(10);
  const ktest::Image lost = ktest::Grab(panel->Handle());
  const COLORREF band = lost.At(3, 3);
  EXPECT_GT(GetRValue(band), 2 * (GetGValue(band) + GetBValue(band))) << std::hex << band << " is no red";
  const COLORREF text = tradepanel_testing::MostContrastingIn(lost, 3, 3, 400, 22, band);
  EXPECT_GT(lost.Count(3, 3, 400, 22, text), 20);
  EXPECT_GE(tradepanel_testing::ContrastRatio(text, band), 4.5) << std::hex << text << " on " << band;
  GetTradePanelState().markers.connectionState = 0;
}

TEST_F(PanelLayoutTest, TheCollapseButtonTogglesAndHandsTheFocusToThePagesList) {
  GoTo(13);
  EXPECT_STREQ(parts->XPButton48->Hint().c_str(), "隐藏");
  XPButton48Click();
  EXPECT_EQ(parts->XPButton48->Tag, 1);
  EXPECT_STREQ(parts->XPButton48->Hint().c_str(), "显示");
  EXPECT_FALSE(Shown(GetStdOrderPanel()->Panel1012));
  EXPECT_TRUE(Hooks().tradePanelFolded());
  EXPECT_EQ(GetFocus(), form->XPListView1->Handle());
  XPButton48Click();
  EXPECT_EQ(parts->XPButton48->Tag, 0);
  EXPECT_TRUE(Shown(GetStdOrderPanel()->Panel1012));
  EXPECT_FALSE(Hooks().tradePanelFolded());
}

// The two panes of page 12 by the layout settings in a 400-pixel list area.
TEST_F(PanelLayoutTest, TheTwoPanesStackOrStandSideBySide) {
  GoTo(kPageTrading);
  TradingParams& params = GetTradingParams();
  TradePanelState& st = GetTradePanelState();
  TControl* positions = parts->OwnerDrawPanel3;
  TControl* orders = parts->OwnerDrawPanel2;
  TControl* trades = parts->Panel14;
  struct Case {
    int left, first, second, pPercent, pPercentWidth, width;
    Box positions, orders, splitter;  // w 0: hidden
    bool tradesShown;
  } cases[] = {
      {0, 0, 1, 500000, 500000, 600, {0, 0, 600, 200}, {0, 203, 600, 197}, {0, 200, 600, 3}, false},
      {0, 1, 0, 400000, 500000, 600, {0, 163, 600, 237}, {0, 0, 600, 160}, {0, 160, 600, 3}, false},
      {1, 0, 1, 500000, 465000, 600, {0, 0, 460, 400}, {462, 0, 138, 400}, {460, 0, 2, 400}, false},
      // The position pane second keeps its 460 pixels: the first pane gives way.
      {1, 1, 0, 500000, 300000, 1000, {540, 0, 460, 400}, {0, 0, 538, 400}, {538, 0, 2, 400}, false},
      {0, 0, 0, 500000, 500000, 600, {0, 0, 600, 400}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
      {0, 2, 0, 500000, 500000, 600, {0, 203, 600, 197}, {0, 0, 0, 0}, {0, 200, 600, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + std::to_string(c.first) + std::to_string(c.second));
    params.Left = c.left;
    params.LayOut1 = c.first;
    params.LayOut2 = c.second;
    st.pPercent = c.pPercent;
    st.pPercentWidth = c.pPercentWidth;
    parts->Panel4->SetBounds(0, 0, c.width, 400);
    Panel4Resize();
    const Box p = {positions->Left(), positions->Top(), positions->Width(), positions->Height()};
    EXPECT_TRUE(positions->Visible());
    if (c.left == 1) {
      EXPECT_GE(p.w, 460);
    }
    EXPECT_EQ(p, c.positions);
    EXPECT_EQ(orders->Visible(), c.orders.w > 0);
    if (c.orders.w > 0) {
      EXPECT_EQ((Box{orders->Left(), orders->Top(), orders->Width(), orders->Height()}), c.orders);
    }
    TControl* s = parts->Splitter3;
    EXPECT_EQ(s->Visible(), c.splitter.w > 0);
    if (c.splitter.w > 0) {
      EXPECT_EQ((Box{s->Left(), s->Top(), s->Width(), s->Height()}), c.splitter);
    }
    EXPECT_EQ(trades->Visible(), c.tradesShown);
  }
}

// Each page shows its remembered order filter and the list is filled for it at once; the pages
// that only pass by leave the remembered digits alone.
TEST_F(PanelLayoutTest, ThePagesOrderFilterIsShownAndTheListFollowsIt) {
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  orders.Add(tradepanel_testing::Order("1", '0', '0', '0', 2, 2));  // filled
  orders.Add(tradepanel_testing::Order("2", '1', '0', '3', 3, 0));  // waiting, cancellable
  struct Step {
    int page;
    bool cancellable;
    int rows;
  };
  struct Run {
    int filter;  // tens: page 12, units: pages 13 and 14
    std::vector<Step> steps;
  } runs[] = {
      {10, {{12, true, 1}, {13, false, 2}, {15, false, 2}, {12, true, 1}, {22, false, 2}, {12, true, 1}}},
      {1, {{12, false, 2}, {14, true, 1}, {13, true, 1}, {15, false, 2}, {12, false, 2}, {13, true, 1}}},
  };
  for (const Run& run : runs) {
    GetTradePanelState().ordersFilter = run.filter;
    for (const Step& s : run.steps) {
      SCOPED_TRACE(std::to_string(run.filter) + " page " + std::to_string(s.page));
      GoTo(s.page);
      EXPECT_EQ(parts->XPPushRadioButton3->Checked(), s.cancellable);
      EXPECT_EQ(parts->XPPushRadioButton4->Checked(), !s.cancellable);
      EXPECT_EQ(OrderListView()->Items()->Count(), s.rows);
      EXPECT_EQ(GetTradePanelState().ordersFilter, run.filter);
    }
  }
}

// Page 12's layout fills the condition-order tab again: an order added meanwhile is listed.
TEST_F(PanelLayoutTest, PageTwelvesLayoutRefillsTheConditionOrderTab) {
  ASSERT_NE(parts->ConditionPane, nullptr);
  GoTo(kPageTrading);
  TListView* list = parts->ConditionPane->XPListViewConditionOrder;
  const int before = list->Items()->Count();
  ConditionOrder o{};
  std::snprintf(o.code, sizeof o.code, "cu2602");
  GetConditionOrders().Add(o);
  GoTo(kPageTrading);
  EXPECT_EQ(list->Items()->Count(), before + 1);
  GetConditionOrders().Clear();
}

// The trade pane's notice through the results and refreshes that write it: its text and colour,
// and the trade list under it while shown, in its place while hidden.
TEST_F(PanelLayoutTest, TheTradeNoticeTellsTheTradeListsTroublesAndMakesRoom) {
  g_TradeApi.GetTraderDllVersion = [] { return int32_t{28}; };
  GoTo(14);  // the trade pane fills the list area
  TXPListView* trades = TradeListView();
  ASSERT_TRUE(trades && trades->Parent() == parts->Panel14);
  TLabel* notice = parts->Label15;
  static int32_t rc = 0;
  g_TradeApi.QueryTrade = [](const char*, const char*, int32_t) { return rc; };
  static const char kRefused[] = "断开";
  enum How { kFailure, kFailureNoText, kListEnd, kNoMemory, kRefresh };
  struct Case {
    int page;
    How how;
    int32_t rc;
    const char* text;  // null: hidden
    TColor colour;
    int boxes;
  } cases[] = {
      {kPageTrading, kFailure, 0, "断开", clRed, 1},
      {kPageTrading, kListEnd, 0, nullptr, 0, 0},
      {kPageTrading, kNoMemory, 0, "内存不足，部分成交未能保存，程序可能无法正常运行。", clRed, 0},
      {14, kFailureNoText, 0, "查询订货量失败，系统内存不足.", clRed, 0},
      {14, kListEnd, 0, nullptr, 0, 0},
      {kPageTrading, kRefresh, -3, "查询当日成交失败 (-3) ", clRed, 1},
      {14, kRefresh, 0, "正在查询当日成交...", clBlue, 0},
      {14, kListEnd, 0, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " case " + std::to_string(static_cast<int>(c.how)));
    GetTradePanelState().page = c.page;
    GetTradePanelState().markers.refreshChain = 0;
    boxes.Clear();
    std::vector<char> block(orvo::kResultBlockSize, 0);
    std::memcpy(block.data(), kRefused, sizeof kRefused);
    switch (c.how) {
      case kFailure: OnTradeEvent(orvo::TRD_FAILED | 12, reinterpret_cast<LPARAM>(block.data())); break;
      case kFailureNoText: OnTradeEvent(orvo::TRD_FAILED | 12, 0); break;
      case kListEnd: OnTradeEvent(12, 0); break;
      case kNoMemory: OnTradeEvent(22, 0); break;
      case kRefresh:
        rc = c.rc;
        GetTradePanelSurface().RefreshTrades();
        break;
    }
    EXPECT_EQ(notice->Visible(), c.text != nullptr);
    if (c.text) {
      EXPECT_STREQ(notice->Caption().c_str(), c.text);
      EXPECT_EQ(notice->Font()->Color(), c.colour);
    }
    EXPECT_EQ(trades->Top(), c.text ? 46 : 27);
    EXPECT_EQ(trades->Height(), parts->Panel14->ClientHeight() - (c.text ? 46 : 27));
    EXPECT_EQ(static_cast<int>(boxes.Boxes().size()), c.boxes);
  }
}

// The lists' notice is where the trader looks in each layout, docked and floating: a refused
// order refresh routed to the main window marks the kept list stale, a complete list clears it,
// and an order call held at the server is told until its answer is back.
std::atomic<bool> g_insertEntered{false}, g_insertReleased{false};
int32_t HeldInsert(const char*, const char*, double, int32_t, char, char, char, char, char* orderNo, char*) {
  g_insertEntered = true;
  while (!g_insertReleased) usleep(1000);
  if (orderNo) std::strcpy(orderNo, "1");
  return 0;
}

TEST_F(PanelLayoutTest, TheListsNoticeShowsOverTheListsInEveryLayout) {
  g_TradeApi.GetTraderDllVersion = [] { return int32_t{28}; };
  g_TradeApi.QueryOrder = [](int32_t) { return int32_t{0}; };
  const auto insert = g_TradeApi.OrderInsert;
  g_TradeApi.OrderInsert = HeldInsert;
  order_calls_testing::RunInline(false);
  TPanel* band = parts->PanelListNotice;
  ASSERT_NE(band, nullptr);
  // Shown: visible up to the form, not empty, inside its parent's client area and on top.
  auto shown = [&](const char* text) {
    for (TControl* c = band; c && c != form; c = c->Parent()) EXPECT_TRUE(c->Visible()) << c->ClassName().c_str();
    EXPECT_STREQ(band->Caption().c_str(), text);
    EXPECT_GT(band->Width(), 0);
    EXPECT_GT(band->Height(), 0);
    EXPECT_GE(band->Left(), 0);
    EXPECT_GE(band->Top(), 0);
    EXPECT_LE(band->Left() + band->Width(), parts->Panel4->ClientWidth());
    EXPECT_LE(band->Top() + band->Height(), parts->Panel4->ClientHeight());
    EXPECT_EQ(parts->Panel4->Controls(parts->Panel4->ControlCount() - 1), band) << "a pane stands over it";
  };
  // One order held at the server: its wait is told while it is out.
  auto callOut = [&] {
    g_insertEntered = g_insertReleased = false;
    static bool answered;
    answered = false;
    OrderCallArgs args;
    args.code = "cu2602";
    args.volume = 1;
    SendOrderCall(args, [](const OrderCallResult&) { answered = true; });
    ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_insertEntered.load(); }, nullptr, 5000));
    ktest::Pump(10);
    shown(kOrderCallWaitingText);
    g_insertReleased = true;
    ASSERT_TRUE(ktest::PumpUntil([](void*) { return answered && !OrderCallsPending(); }, nullptr, 5000));
  };
  struct Case {
    const char* name;
    int mode;
    bool floating;
  } cases[] = {
      {"standard, docked", kEntryStandard, false},
      {"keyboard, docked", kEntryKeyboard, false},
      {"quick, docked", kEntryQuick, false},
      {"standard, floating", kEntryStandard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.floating) Float(900, 420);
    GoTo(kPageTrading, c.mode);
    ktest::Pump(10);
    boxes.Clear();

    GetTradePanelSurface().RefreshOrders();
    static char block[orvo::kResultBlockSize];
    std::strcpy(block, "断开");
    PostMessageA(form->Handle(), UM_TRADE_RESULT, orvo::TRD_FAILED | 13, reinterpret_cast<LPARAM>(block));
    ASSERT_TRUE(ktest::PumpUntil([](void* b) { return static_cast<TPanel*>(b)->Visible(); }, band, 5000));
    const std::string stale = trade_results::StaleListText(13, "断开");
    shown(stale.c_str());

    // An order call out while the list is stale: the wait is told, then the list's staleness.
    callOut();
    shown(stale.c_str());
    PostMessageA(form->Handle(), UM_TRADE_RESULT, 13, 0);
    ASSERT_TRUE(ktest::PumpUntil([](void* b) { return !static_cast<TPanel*>(b)->Visible(); }, band, 5000));
    callOut();
    EXPECT_FALSE(band->Visible());
  }
  g_TradeApi.OrderInsert = insert;
}

// What the splitter stores is what the next start shows: the same pane's share, one clamp, and
// a drag beyond the clamp snaps back at once.
TEST_F(PanelLayoutTest, TheSplitterShareComesBackAsStored) {
  GoTo(kPageTrading);
  TradingParams& params = GetTradingParams();
  TradePanelState& st = GetTradePanelState();
  TControl* positions = parts->OwnerDrawPanel3;
  TControl* orders = parts->OwnerDrawPanel2;
  for (int left : {0, 1}) {
    for (int first : {0, 1}) {
      for (int height : {218, 400, 731}) {
        for (int share : {293023, 350000, 465000, 500000, 706977}) {
          SCOPED_TRACE(std::to_string(left) + "/" + std::to_string(first) + "/" + std::to_string(height) + "/" +
                       std::to_string(share));
          params.Left = left;
          params.LayOut1 = first;
          params.LayOut2 = 1 - first;
          st.pPercent = share;
          st.pPercentWidth = ClampPPercentWidth(share);
          parts->Panel4->SetBounds(0, 0, 1100, height);
          Panel4Resize();
          // The user lets go of the splitter where it is: the store, then a restart's load.
          Splitter3Moved();
          const Box shownP = {positions->Left(), positions->Top(), positions->Width(), positions->Height()};
          const Box shownO = {orders->Left(), orders->Top(), orders->Width(), orders->Height()};
          const int stored = left ? st.pPercentWidth : st.pPercent;
          st.pPercent = ClampPPercent(st.pPercent);
          st.pPercentWidth = ClampPPercentWidth(st.pPercentWidth);
          Panel4Resize();
          EXPECT_EQ((Box{positions->Left(), positions->Top(), positions->Width(), positions->Height()}), shownP);
          EXPECT_EQ((Box{orders->Left(), orders->Top(), orders->Width(), orders->Height()}), shownO);
          Splitter3Moved();
          EXPECT_EQ(left ? st.pPercentWidth : st.pPercent, stored);
        }
      }
    }
  }
  // A drag of the stack's splitter to near the bottom keeps the second pane at the clamp.
  params.Left = 0;
  params.LayOut1 = 0;
  params.LayOut2 = 1;
  parts->Panel4->SetBounds(0, 0, 1100, 400);
  Panel4Resize();
  orders->SetHeight(20);
  Splitter3Moved();
  EXPECT_EQ(st.pPercent, 706977);
  EXPECT_EQ(orders->Height(), 400 - 282 - 3);
}

TEST_F(PanelLayoutTest, TheListsMenusOfferTheirItemsAndRunTheChosenCommand) {
  GoTo(kPageTrading);
  std::vector<std::string> calls;
  std::vector<std::string> items;
  unsigned answer = 0;
  PanelMenuActions& a = GetPanelMenuActions();
  auto record = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
  a.refreshOrders = record("refreshOrders");
  a.cancel = record("cancel");
  a.cancelAll = record("cancelAll");
  a.modify = record("modify");
  a.quickCloseOrders = record("quickCloseOrders");
  a.reverseOrders = record("reverseOrders");
  a.lockOrders = record("lockOrders");
  a.refreshPositions = record("refreshPositions");
  a.closePositions = record("closePositions");
  a.reversePositions = record("reversePositions");
  a.lockPositions = record("lockPositions");
  a.positionStops = record("positionStops");
  a.checkOrderFilter = [&calls](bool cancellable) { calls.push_back(cancellable ? "cancellable" : "all"); };
  a.track = [&items, &answer](HMENU menu, int, int) {
    items.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[64] = {};
      GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      const UINT id = GetMenuItemID(menu, i);
      const bool checked = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0;
      items.push_back(id == 0 ? "-" : std::to_string(id) + text + (checked ? "*" : ""));
    }
    return answer;
  };
  using Items = std::vector<std::string>;
  const Items orderList = {"1刷新(&R)", "-", "2撤单(&Q)", "3全部撤单(&A)", "4改单(&M)", "-",
                           "5快捷转让(&C)", "6快捷反手(&O)", "7快捷锁仓(&L)"};
  const Items positionList = {"1刷新(&R)", "-", "2快捷转让(&C)", "3快捷反手(&O)", "4快捷锁仓(&L)", "-", "5止损止盈(&S)"};
  const char* orderCalls[] = {"refreshOrders", "cancel", "cancelAll", "modify",
                              "quickCloseOrders", "reverseOrders", "lockOrders"};
  for (unsigned id = 0; id <= 7; ++id) {
    SCOPED_TRACE(id);
    calls.clear();
    answer = id;
    XPListView1ContextPopup(10, 10);
    EXPECT_EQ(items, orderList);
    EXPECT_EQ(calls, id ? Items{orderCalls[id - 1]} : Items{});
  }
  const char* positionCalls[] = {"refreshPositions", "closePositions", "reversePositions", "lockPositions",
                                 "positionStops"};
  for (unsigned id = 0; id <= 5; ++id) {
    SCOPED_TRACE(id);
    calls.clear();
    answer = id;
    XPListView3ContextPopup(10, 10);
    EXPECT_EQ(items, positionList);
    EXPECT_EQ(calls, id ? Items{positionCalls[id - 1]} : Items{});
  }
  // "套利" checked: only the refresh and the quick close.
  parts->XPPushRadioButton2->OnClick = nullptr;
  parts->XPPushRadioButton2->SetChecked(true);
  answer = 0;
  XPListView3ContextPopup(10, 10);
  EXPECT_EQ(items, (Items{"1刷新(&R)", "-", "2快捷转让(&C)"}));
  // The order strip's two filters, the checked one marked.
  parts->XPPushRadioButton4->OnClick = nullptr;
  parts->XPPushRadioButton4->SetChecked(true);
  for (unsigned id : {0u, 2u, 1u}) {
    calls.clear();
    answer = id;
    OwnerDrawPanel2ContextPopup(10, 10);
    EXPECT_EQ(calls, id == 0 ? Items{} : Items{id == 2 ? "cancellable" : "all"});
  }
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].substr(0, 1), "1");
}

// The statement's lines on paper; a line that needs more than an empty page goes on a fresh
// page of its own, and the printing ends.
TEST(StatementPrinting, LinesGoDownThePagesAndAnOverlongLineEnds) {
  kwin::testing::TempTree folder;  // a folder of this run's own
  const std::filesystem::path dir = folder.path();
  const std::string pdf = (dir / "statement.pdf").string();
  kvcl::testing::PrintToFile sink(pdf);
  TPrinter* printer = Printer();
  printer->BeginDoc();
  TCanvas* canvas = printer->Canvas();
  canvas->Font()->SetName("宋体");
  canvas->Font()->SetSize(9);
  const int perPage = (printer->PageHeight() - 400) / canvas->TextHeight("字");
  // Wide enough to need more rows than a page holds.
  const int wide = (perPage + 2) * (printer->PageWidth() - 200) / std::max(1, canvas->TextWidth("x")) + 1;
  std::vector<std::string> lines = {"第一行", std::string(static_cast<size_t>(wide), 'x'), "末行"};
  PrintStatementLines(printer, lines);
  printer->EndDoc();
  EXPECT_EQ(sink.Pages().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(pdf));
  // Ordinary lines share a page.
  {
    kvcl::testing::PrintToFile second((dir / "short.pdf").string());
    printer->BeginDoc();
    PrintStatementLines(printer, {"一", "二", "三"});
    printer->EndDoc();
    EXPECT_EQ(second.Pages().size(), 1u);
  }
}

}  // namespace
