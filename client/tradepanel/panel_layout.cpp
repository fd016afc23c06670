#include "client/tradepanel/panel_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_rich_edit.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_tree_view.h"
#include "client/foundation/system_messages.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_order_page.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/bank_page.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/position_commands.h"
#include "client/tradepanel/position_grouping.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TradePanelParts> g_parts;

constexpr int kFrame = 3;        // the floating panel's border on each side
constexpr int kTitle = 24;       // frame and title band above the page
constexpr int kMaxEntryWidth = 287;
constexpr int kStripWidth = 30;  // the push radio strips of the order and position panes
constexpr int kLabelGap = 6;     // between the investor labels and the buttons beside them
constexpr int kPositionPaneMin = 460;
constexpr int kListNoticeHeight = 19;

// The lists' notice stands over the panes' last line, on top of them, in every page and layout
// that shows the list area: it is told where the trader looks, whichever panes are up.
void PlaceListNotice(TradePanelParts* p) {
  TPanel* band = p->PanelListNotice;
  if (!band || !band->Visible()) return;
  const int w = p->Panel4->ClientWidth(), h = p->Panel4->ClientHeight();
  band->SetAlign(alNone);
  band->SetBounds(0, std::max(0, h - kListNoticeHeight), w, std::min(h, kListNoticeHeight));
  band->BringToFront();
}

// The parts go with the container they were built in.
class TPartsKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  ~TPartsKeeper() override { g_parts.reset(); }
};

bool Floating(TWinControl* panel) { return panel && panel->Align() != alBottom; }

// A control's parent chain mapped onto the panel: the offset of its parent's client area.
TPoint OriginIn(TWinControl* panel, TWinControl* parent) {
  TPoint o{0, 0};
  for (TWinControl* p = parent; p && p != panel; p = p->Parent()) {
    o.x += p->Left();
    o.y += p->Top();
  }
  return o;
}

bool Inside(TWinControl* panel, TControl* c) {
  for (TWinControl* p = c ? c->Parent() : nullptr; p; p = p->Parent())
    if (p == panel) return true;
  return false;
}

// Places a control on the panel by the panel's co-ordinates, out of any alignment.
void PlaceIn(TWinControl* panel, TControl* c, int x, int y, int w, int h) {
  if (!c || !Inside(panel, c)) return;
  if (c->Align() != alNone) c->SetAlign(alNone);
  const TPoint o = OriginIn(panel, c->Parent());
  c->SetBounds(x - o.x, y - o.y, std::max(0, w), std::max(0, h));
}

void Show(TControl* c, bool shown) {
  if (c) c->SetVisible(shown);
}

// Runs fn with a control's resize handler detached.
template <class T, class Fn>
void WithoutResize(T* c, Fn fn) {
  if (!c) return;
  auto saved = std::move(c->OnResize);
  c->OnResize = nullptr;
  fn();
  c->OnResize = std::move(saved);
}

// Checks a radio button without its click (the layout only shows the state).
void CheckQuietly(TRadioButton* r) {
  if (!r || r->Checked()) return;
  auto click = std::move(r->OnClick);
  r->OnClick = nullptr;
  r->SetChecked(true);
  r->OnClick = std::move(click);
}

int MinimumHeight(TControl* splitter) {
  if (auto* s = dynamic_cast<TSplitter*>(splitter)) return s->MinSize;
  return 218;
}

TControl* OrderPaneOf(int code) {
  TradePanelParts* p = g_parts.get();
  if (!p) return nullptr;
  switch (code) {
    case 0: return p->OwnerDrawPanel3;
    case 1: return p->OwnerDrawPanel2;
    case 2: return p->Panel14;
    case 3: return p->ConditionPane;
    default: return p->OwnerDrawPanel3;
  }
}

TXPPushRadioButton* PushRadio(TWinControl* parent, const char* caption) {
  auto* b = xpc::Place<TXPPushRadioButton>(parent, 0, 0, kStripWidth, 40);
  b->SetCaption(caption);
  b->OnDrawCaption = [b](TObject*, HDC dc, TRect r) {
    RECT rc{r.left, r.top, r.right, r.bottom};
    XPPushRadioButton1DrawCaption(b, dc, rc);
  };
  return b;
}

TPanel* Holder(TWinControl* parent) {
  auto* p = new TPanel(parent);
  p->SetParent(parent);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  p->SetColor(clWhite);
  return p;
}

// "全部" or "可撤" pressed: only the trading and order pages remember the filter (the pages that
// merely show the strip's state leave it alone), and the list is filled again.
void OrderFilterClick(bool cancellable) {
  const int id = GetTradePanelState().page;
  if (id == kPageTrading || id == 13) SetOrdersCancellableOnly(cancellable);
  OnOrderRadioClick();
}

// Runs fn with a pane's resize handler detached, whatever kind of panel the pane is.
template <class Fn>
void PaneQuietly(TControl* pane, Fn fn) {
  if (auto* panel = dynamic_cast<TPanel*>(pane)) WithoutResize(panel, fn);
  else if (pane) fn();
}

// The page's list that takes the focus when the entry collapses.
TWinControl* MainListOf(int page) {
  switch (page) {
    case kPageTrading:
    case 15: return PositionListView3();
    case 13: return OrderListView();
    case 14: return TradeListView();
    default: return nullptr;
  }
}

}  // namespace

TradePanelGeometry ComputeTradePanelGeometry(int width, int height, bool floating, int treeWidth, int tabHeight,
                                             int commandWidth, int collapseWidth, int minHeight, bool collapsed) {
  TradePanelGeometry g;
  g.floating = floating;
  g.width = width;
  g.height = height;
  g.topY = floating ? tabHeight + kTitle : 0;
  g.avail = floating ? height - tabHeight - 27 : height;
  g.L = floating ? kFrame : treeWidth;
  g.navW = floating ? 2 * kFrame : treeWidth;
  g.W = std::clamp(width - commandWidth - collapseWidth - (floating ? 2 * kFrame : treeWidth + 3), 0, kMaxEntryWidth);
  g.H = std::max(0, std::min(g.avail, minHeight));
  g.C = collapsed ? 0 : g.W;
  return g;
}

// ---- The parts ------------------------------------------------------------------------------------

TradePanelParts* GetTradePanelParts() { return g_parts.get(); }

void InstallTradePanelParts(TWinControl* tradingPage) {
  if (!tradingPage) return;
  g_parts = std::make_unique<TradePanelParts>();
  new TPartsKeeper(tradingPage);
  TradePanelParts& p = *g_parts;

  p.XPButton48 = xpc::Place<TXPButton>(tradingPage, 0, 0, 9, 218);
  p.XPButton48->SetCaption("");
  p.XPButton48->SetShowHint(true);
  p.XPButton48->SetHint("隐藏");
  p.XPButton48->SetVisible(false);
  p.XPButton48->Tag = GetTradePanelState().entryCollapsed;
  p.XPButton48->OnClick = [](TObject*) { XPButton48Click(); };
  p.XPButton48->OnDrawCaption = [b = p.XPButton48](TObject*, HDC dc, TRect r) {
    RECT rc{r.left, r.top, r.right, r.bottom};
    XPButton48DrawCaption(b, dc, rc);
  };

  p.Panel4 = xpc::Place<TPanel>(tradingPage, 0, 0, 400, 218);
  p.Panel4->SetBevelOuter(bvNone);
  p.Panel4->SetCaption("");
  p.Panel4->SetVisible(false);

  p.OwnerDrawPanel3 = xpc::Place<TOwnerDrawPanel>(p.Panel4, 0, 0, 400, 100);
  p.OwnerDrawPanel3->SetCaption("持仓");
  p.OwnerDrawPanel2 = xpc::Place<TOwnerDrawPanel>(p.Panel4, 0, 100, 400, 100);
  for (TOwnerDrawPanel* pane : {p.OwnerDrawPanel3, p.OwnerDrawPanel2}) {
    pane->SetColor(clWhite);
    pane->OnDraw = [](TObject*, HDC dc, RECT* r) {
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      FillRect(dc, r, white);
      DeleteObject(white);
    };
  }
  p.Panel14 = Holder(p.Panel4);
  p.Splitter3 = new TSplitter(p.Panel4);
  p.Splitter3->SetParent(p.Panel4);
  p.Splitter3->MinSize = 64;
  p.Splitter3->OnMoved = [](TObject*) { Splitter3Moved(); };
  if (TConditionOrderPage* cond = GetConditionOrderPage()) {
    cond->SetAlign(alNone);
    cond->SetParent(p.Panel4);
    cond->SetVisible(false);
    p.ConditionPane = cond;
  }

  p.XPPushRadioButton4 = PushRadio(p.OwnerDrawPanel2, "全部");
  p.XPPushRadioButton3 = PushRadio(p.OwnerDrawPanel2, "可撤");
  p.XPPushRadioButton1 = PushRadio(p.OwnerDrawPanel3, "持仓");
  p.XPPushRadioButton2 = PushRadio(p.OwnerDrawPanel3, "套利");
  p.XPPushRadioButton2->SetVisible(OrderEntryMode == kEntryArbitrage);
  CheckQuietly(p.XPPushRadioButton4);
  CheckQuietly(p.XPPushRadioButton1);
  p.XPPushRadioButton4->OnClick = [](TObject*) { OrderFilterClick(false); };
  p.XPPushRadioButton3->OnClick = [](TObject*) { OrderFilterClick(true); };
  p.XPPushRadioButton1->OnClick = [](TObject*) {
    GetTradeListModes().showPositions = true;
    XPPushRadioButton1Click();
    Panel16Resize();
  };
  p.XPPushRadioButton2->OnClick = [](TObject*) {
    GetTradeListModes().showPositions = false;
    XPPushRadioButton1Click();
    Panel16Resize();
  };
  p.OwnerDrawPanel2->OnLButtonDown = [](TObject*, int, int y) { OwnerDrawPanel2Click(y); };
  p.OwnerDrawPanel2->OnMouseUp = [pane = p.OwnerDrawPanel2](TObject*, TMouseButton button, TShiftState, int x,
                                                             int y) {
    if (button != mbRight || !pane->HandleAllocated()) return;
    POINT pt{x, y};
    ClientToScreen(pane->Handle(), &pt);
    OwnerDrawPanel2ContextPopup(pt.x, pt.y);
  };

  p.Panel8 = Holder(p.OwnerDrawPanel2);
  p.Panel16 = Holder(p.OwnerDrawPanel3);

  static const char* const kTradeModes[3] = {"成交明细", "按委托汇总", "按商品汇总"};
  TXPRadioButton** modes[3] = {&p.XPRadioButton3, &p.XPRadioButton4, &p.XPRadioButton5};
  for (int i = 0; i < 3; ++i) {
    TXPRadioButton* r = xpc::Place<TXPRadioButton>(p.Panel14, 4 + 96 * i, 4, 92, 18);
    r->SetCaption(kTradeModes[i]);
    r->OnClick = [i](TObject*) {
      GetTradeListModes().tradeMode = i;
      OnTradeRadioClick();
    };
    *modes[i] = r;
  }
  CheckQuietly(p.XPRadioButton3);
  p.Label15 = xpc::MakeLabel(p.Panel14, 4, 27, "");
  p.Label15->SetVisible(false);
  p.PanelListNotice = xpc::Place<TPanel>(p.Panel4, 0, 0, 400, kListNoticeHeight);
  p.PanelListNotice->SetBevelOuter(bvNone);
  p.PanelListNotice->SetAlignment(taLeftJustify);
  p.PanelListNotice->SetCaption("");
  p.PanelListNotice->SetVisible(false);

  p.OwnerDrawPanel2->OnResize = [](TObject*) { OwnerDrawPanel2Resize(); };
  p.OwnerDrawPanel3->OnResize = [](TObject*) { OwnerDrawPanel3Resize(); };
  p.Panel8->OnResize = [](TObject*) { Panel8Resize(); };
  p.Panel14->OnResize = [](TObject*) { Panel14Resize(); };
  p.Panel16->OnResize = [](TObject*) { Panel16Resize(); };
  p.Panel4->OnResize = [](TObject*) { Panel4Resize(); };
}

// ---- The panel ------------------------------------------------------------------------------------

bool TradePanelCollapsed() { return GetTradePanelState().entryCollapsed != 0; }

void Panel7Resize(TObject*) {
  TTradeLoginPage* page = GetTradeLoginPage();
  if (!page || !page->Panel()) return;
  TWinControl* panel = page->Panel();
  TradePanelParts* parts = g_parts.get();
  TradePanelState& st = GetTradePanelState();
  const int id = st.page;
  const bool floating = Floating(panel);
  const bool collapsed = st.entryCollapsed != 0;
  {
    // The tree and the tab strip are written only by ShowTradePageInNavigation, with their change
    // handlers detached, so no page switch follows a layout.
    TXPButton* collapse = parts ? parts->XPButton48 : nullptr;
    if (collapse) {
      collapse->Tag = collapsed ? 1 : 0;
      collapse->SetHint(collapsed ? "显示" : "隐藏");
    }
    TXPTreeView* tree = GetTradeFunctionTree();
    TXPTabControl* strip = GetTradeTabStrip();
    TTradeCommandStrip* commands = GetTradeCommandStrip();
    TPanel* cmd = commands ? commands->PanelCmdBtn : nullptr;
    const int treeWidth = tree ? tree->Width() : 121;
    const int tabHeight = strip ? strip->Height() : 23;
    const int cmdWidth = cmd ? cmd->Width() : 21;
    const int buttonWidth = collapse ? collapse->Width() : 9;
    const int w7 = panel->ClientWidth(), h7 = panel->ClientHeight();
    const TradePanelGeometry g = ComputeTradePanelGeometry(w7, h7, floating, treeWidth, tabHeight, cmdWidth,
                                                           buttonWidth, MinimumHeight(page->Splitter()), collapsed);

    const bool known = id <= 5 || id == 7 || id == 8 || id == 9 || (id >= kPageTrading && id <= 17) || id == kPageAbout ||
                       id == kPageTaskAbort || id == kPageConditionOrders || id == kPageBrokerTerms;
    if (known) {
      TStdOrderPanel* std = GetStdOrderPanel();
      TKbdOrderPanel* kbd = GetKbdOrderPanel();
      TQuickOrderPanel* quick = GetQuickOrderPanel();
      TQueryPage* query = GetQueryPage();
      TBankTransferPage* bank = GetBankTransferPage();
      TFundsPage* funds = GetFundsPage();
      TPanel* about = TradePageBody(kPageAbout);
      TWinControl* queryBody = query ? static_cast<TWinControl*>(query->Holder) : TradePageBody(kPageQuery);
      // Every page starts from all bodies hidden.
      for (TControl* c : std::initializer_list<TControl*>{
               page->Panel11, page->Panel13, page->Panel21, std ? std->Panel1012 : nullptr,
               kbd ? kbd->Panel12 : nullptr, quick ? quick->PanelF22 : nullptr, collapse,
               parts ? parts->Panel4 : nullptr, queryBody, TradePageBody(kPageQuery), TradePageBody(kPageBank),
               bank ? bank->XPTabControl3 : nullptr, funds ? funds->XPTabControl6 : nullptr, about})
        Show(c, false);
      const int whole[4] = {floating ? kFrame : 0, floating ? kTitle : 0, floating ? w7 - 2 * kFrame : w7,
                            floating ? h7 - 27 : h7};
      const bool loggedIn = (id >= kPageTrading && id <= 17) || id == kPageAbout || id == kPageConditionOrders;
      // The logged-in pages' container is the page body's area: the panel's co-ordinates less its
      // origin apply to everything inside it.
      if (page->PanelTrading) {
        page->PanelTrading->SetVisible(loggedIn);
        if (loggedIn) PlaceIn(panel, page->PanelTrading, g.L, g.topY, w7 - g.navW, g.avail);
      }
      if (tree) {
        tree->SetVisible(loggedIn && !floating);
        if (loggedIn && !floating) {
          PlaceIn(panel, tree, 0, 0, tree->Width(), h7);
          tree->BringToFront();
        }
      }
      if (strip) {
        strip->SetVisible(loggedIn && floating);
        if (loggedIn && floating) {
          PlaceIn(panel, strip, kFrame, kTitle, w7 - 2 * kFrame, strip->Height());
          strip->BringToFront();
        }
      }
      if (!loggedIn) ShowTradeNavigation(false, floating);

      if (id <= 5 && id != 1 && id != 2) {
        PlaceIn(panel, page->Panel11, whole[0], whole[1], whole[2], whole[3]);
        Show(page->Panel11, true);
        page->Panel11Resize();
      } else if (id == 1 || id == 2 || id == 7 || id == 8 || id == kPageBrokerTerms) {
        PlaceIn(panel, page->Panel13, whole[0], whole[1], whole[2], whole[3]);
        Show(page->Panel13, true);
        Panel13Resize();
        if (page->XPButton19 && page->XPButton19->CanFocus()) page->XPButton19->SetFocus();
      } else if (id == kPageChecklist) {
        PlaceIn(panel, page->Panel21, whole[0], whole[1], whole[2], whole[3]);
        Show(page->Panel21, true);
        if (page->Panel21->XPButton50 && page->Panel21->XPButton50->CanFocus()) page->Panel21->XPButton50->SetFocus();
      } else if (id == kPageTaskAbort) {
        PlaceIn(panel, page->Panel13, floating ? kFrame : 1, floating ? kTitle : 0,
                w7 - (floating ? 2 * kFrame : 2) - cmdWidth, floating ? h7 - 27 : h7);
        Show(page->Panel13, true);
        Panel13Resize();
      } else if ((id >= kPageTrading && id <= 15) || id == kPageConditionOrders) {
        const int mode = OrderEntryMode;
        Show(quick ? quick->PanelF22 : nullptr, mode == kEntryQuick);
        Show(collapse, mode != kEntryQuick);
        Show(std ? std->Panel1012 : nullptr, mode == kEntryStandard && !collapsed);
        Show(kbd ? kbd->Panel12 : nullptr, mode == kEntryKeyboard && !collapsed);
        const int listWidth = w7 - g.navW - g.C - buttonWidth - cmdWidth - 2;
        TPanel* lists = parts ? parts->Panel4 : nullptr;
        auto placeLists = [&](int x, int y, int w, int h) {
          WithoutResize(lists, [&] { PlaceIn(panel, lists, x, y, w, h); });
        };
        if (mode == kEntryStandard) {
          if (!collapsed && std) {
            PlaceIn(panel, std->Panel1012, g.L + 1, g.topY, g.W, g.H);
            Show(std->XPEdit1001, true);
          }
          PlaceIn(panel, collapse, g.L + g.C, g.topY - 1, buttonWidth, g.H + 1);
          placeLists(g.L + g.C + buttonWidth + 1, g.topY, listWidth, g.avail);
        } else if (mode == kEntryKeyboard) {
          const int right = w7 - (floating ? kFrame : 0);
          placeLists(g.L, g.topY, listWidth, g.avail);
          if (!collapsed && kbd) PlaceIn(panel, kbd->Panel12, right - g.C - buttonWidth - cmdWidth, g.topY, g.W, g.H);
          PlaceIn(panel, collapse, right - buttonWidth - cmdWidth, g.topY - 1, buttonWidth, g.H + 1);
        } else if (mode == kEntryQuick) {
          const int width = w7 - g.navW - cmdWidth - 2;
          const int quickHeight = quick ? quick->PanelHeightFor(width) : 0;
          if (quick) PlaceIn(panel, quick->PanelF22, g.L, g.topY, width, quickHeight);
          placeLists(g.L + 1, g.topY + quickHeight, width,
                     floating ? h7 - tabHeight - quickHeight - 30 : h7 - quickHeight);
        }
        if (lists) {
          WithoutResize(lists, [] { Panel4Resize(); });
          lists->SetVisible(true);
        }
        if (kbd && kbd->Panel12->Visible()) kbd->Panel12->BringToFront();
        if (quick && quick->PanelF22->Visible()) quick->PanelF22->BringToFront();
        if (collapse && collapse->Visible()) collapse->BringToFront();
        // The orders filter the page shows.
        if (parts) {
          const int digit = id == kPageTrading ? st.ordersFilter / 10 % 10 : st.ordersFilter % 10;
          const bool cancellable = (id == kPageTrading || id == 13 || id == 14) && digit == 1;
          // Checked with its click: the list is filled for the filter it now shows.
          (cancellable ? parts->XPPushRadioButton3 : parts->XPPushRadioButton4)->SetChecked(true);
        }
      } else {
        // Pages 16, 17 and 19: the body beside the navigation.
        TWinControl* body = nullptr;
        if (id == kPageQuery) {
          body = queryBody;
        } else if (id == kPageAbout) {
          body = about;
        } else if (!bank || !funds) {
          body = TradePageBody(kPageBank);
        }
        const int bx = g.L + 1, bw = w7 - g.navW - cmdWidth;
        if (body) {
          const bool cameUp = id == kPageQuery && query && !body->Visible();
          PlaceIn(panel, body, bx, g.topY, bw, g.avail);
          Show(body, true);
          body->BringToFront();
          // Without query tabs the function tree's step has already left only the date label.
          if (cameUp && query->XPTabControl2->TabIndex() >= 0) query->XPTabControl2Change();
        } else {
          const TPoint o = OriginIn(panel, page->PanelTrading);
          LayOutBankPages(page->PanelTrading, TRect(bx - o.x, g.topY - o.y, bx - o.x + bw, g.topY - o.y + g.avail));
        }
      }
      // A password page of its own (no query tabs to hold it) comes with the query page.
      if (TPasswordPage* password = GetPasswordPage(); password && password->Panel15->Parent() == page->PanelTrading) {
        Show(password->Panel15, id == kPageQuery);
        if (id == kPageQuery) password->Panel15->BringToFront();
      }
      // The broker's terms leave the strip as it is.
      if (cmd && id != kPageBrokerTerms) {
        const bool shown = loggedIn || id == kPageTaskAbort;
        if (shown) {
          if (cmd->Align() != alNone) cmd->SetAlign(alNone);
          cmd->SetHeight(std::max(0, g.avail));
          const TPoint o = OriginIn(panel, cmd->Parent());
          const int top = id == kPageTaskAbort ? (floating ? kTitle : 0) : g.topY;
          cmd->SetBounds(w7 - cmd->Width() - (floating ? kFrame : 0) - o.x, top - o.y, cmd->Width(), cmd->Height());
          cmd->BringToFront();
        }
        cmd->SetVisible(shown);
      }
      if (loggedIn) ShowTradePageInNavigation(id);
    }
  }
  if (HWND main = GetTradePanelSurface().MainWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

void Panel7NcHittest(TWinControl* panel, int x, int y, LRESULT* result) {
  if (!result) return;
  *result = HTCLIENT;
  if (!panel || !Floating(panel) || !panel->HandleAllocated()) return;
  POINT p{x, y};
  ScreenToClient(panel->Handle(), &p);
  const int right = panel->Width(), bottom = panel->Height();
  if (p.y < kFrame) {
    *result = p.x < kFrame ? HTTOPLEFT : p.x >= right - kFrame ? HTTOPRIGHT : HTTOP;
  } else if (p.y >= bottom - kFrame) {
    *result = p.x < kFrame ? HTBOTTOMLEFT : p.x >= right - kFrame ? HTBOTTOMRIGHT : HTBOTTOM;
  } else if (p.x < kFrame) {
    *result = HTLEFT;
  } else if (p.x >= right - kFrame) {
    *result = HTRIGHT;
  } else if (p.y < kTitle) {
    *result = HTCAPTION;
  }
}

bool Panel7SetCursor(TWinControl* panel, int hitTest, int* cursor) {
  if (!panel || !Floating(panel)) return false;
  TCursor c = crDefault;
  switch (hitTest) {
    case HTCAPTION: c = crSizeAll; break;
    case HTLEFT:
    case HTRIGHT: c = crSizeWE; break;
    case HTTOP:
    case HTBOTTOM: c = crSizeNS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: c = crSizeNWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: c = crSizeNESW; break;
    default: return false;
  }
  if (cursor) *cursor = c;
  return true;
}

void Panel7GetMinMaxInfo(TWinControl* panel, tagMINMAXINFO* info) {
  if (!panel || !info || !Floating(panel)) return;
  info->ptMinTrackSize.x = 320;
  info->ptMinTrackSize.y = 265;
}

void Panel7Draw(TWinControl* panel, HDC dc, const RECT& rect) {
  if (!panel || !dc) return;
  auto fill = [dc](RECT r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  auto* own = dynamic_cast<TPanel*>(panel);
  const COLORREF face = ColorToRGB(own ? own->Color() : clBtnFace);
  if (!Floating(panel)) {
    fill(rect, face);
    return;
  }
  RECT r = rect;
  for (COLORREF colour : {RGB(0, 19, 140), RGB(0, 30, 160), RGB(0, 72, 241)}) {
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  const char* lost = ConnectionStateText(GetTradePanelState().markers.connectionState);
  RECT band{r.left, r.top, r.right, std::min(r.bottom, r.top + 21)};
  fill(band, lost ? kLinkLostBand : RGB(0, 72, 241));
  fill(RECT{r.left, band.bottom, r.right, r.bottom}, face);
  HFONT font = CreateFontA(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  char title[64] = {};
  if (lost) {
    SetTextColor(dc, kLinkLostText);
    std::snprintf(title, sizeof title, "%s", lost);
  } else {
    SetTextColor(dc, RGB(255, 255, 255));
    if (Application) std::snprintf(title, sizeof title, "%s", Application->Title().c_str());
  }
  // The state texts are longer than a title may be.
  const char* text = lost ? lost : title;
  TextOutA(dc, band.left + 4, band.top + 5, text, static_cast<int>(std::strlen(text)));
  SelectObject(dc, old);
  DeleteObject(font);
}

void InstallPanel7Procs(TOwnerDrawPanel* panel) {
  if (!panel) return;
  panel->OnResize = [](TObject* sender) { Panel7Resize(sender); };
  panel->OnDraw = [panel](TObject*, HDC dc, RECT* r) {
    if (r) Panel7Draw(panel, dc, *r);
  };
  panel->OnNcHittest = [panel](TObject*, int x, int y, LRESULT* result) { Panel7NcHittest(panel, x, y, result); };
  panel->OnSetCursor = [panel](TObject*, int hit, bool* handled) {
    int cursor = crDefault;
    const bool own = Panel7SetCursor(panel, hit, &cursor);
    // The panel's cursor stands for the system's one cursor: back to the default off the frame.
    panel->SetCursor(own ? cursor : crDefault);
    if (handled) *handled = own;
  };
  panel->OnGetMinMaxInfo = [panel](TObject*, MINMAXINFO* info) { Panel7GetMinMaxInfo(panel, info); };
}

void XPButton48Click() {
  TradePanelState& st = GetTradePanelState();
  st.entryCollapsed = st.entryCollapsed ? 0 : 1;
  if (g_parts && g_parts->XPButton48) {
    g_parts->XPButton48->Tag = st.entryCollapsed;
    g_parts->XPButton48->Invalidate();
  }
  Panel7Resize(nullptr);
  if (!st.entryCollapsed) return;
  if (TWinControl* list = MainListOf(st.page); list && list->CanFocus()) list->SetFocus();
}

void XPButton48DrawCaption(TXPButton* button, HDC dc, const RECT& rect) {
  if (!button || !dc) return;
  // Four columns of single pixels growing from the tip (2 pixels) to the back (8 pixels).
  static const COLORREF kShade[4] = {RGB(192, 192, 192), RGB(0, 0, 0), RGB(128, 128, 128), RGB(216, 216, 216)};
  const bool right = button->Tag != 0;
  const int left = (rect.left + rect.right) / 2 - 2, middle = (rect.top + rect.bottom) / 2;
  for (int step = 0; step < 4; ++step) {
    const int x = right ? left + 3 - step : left + step;
    for (int y = middle - step - 1; y < middle + step + 1; ++y) SetPixel(dc, x, y, kShade[step]);
  }
}

// ---- The list area --------------------------------------------------------------------------------

void Panel4Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const int id = GetTradePanelState().page;
  TControl* panes[4] = {p->OwnerDrawPanel3, p->OwnerDrawPanel2, p->Panel14, p->ConditionPane};
  const int w = p->Panel4->ClientWidth(), h = p->Panel4->ClientHeight();
  auto only = [&](TControl* shown) {
    Show(p->Splitter3, false);
    for (TControl* pane : panes) {
      if (!pane) continue;
      if (pane != shown) {
        pane->SetVisible(false);
        continue;
      }
      auto* win = dynamic_cast<TWinControl*>(pane);
      auto place = [&] {
        pane->SetAlign(alNone);
        pane->SetBounds(0, 0, w, h);
        pane->SetVisible(true);
      };
      if (auto* panel = dynamic_cast<TPanel*>(win)) WithoutResize(panel, place);
      else place();
    }
  };
  switch (id) {
    case kPageTrading:
      for (TControl* pane : panes) {
        if (!pane) continue;
        pane->SetVisible(false);
        pane->SetAlign(alNone);
      }
      p->Splitter3->SetVisible(false);
      p->Splitter3->SetAlign(alNone);
      SetPositionLeftOrNot();
      if (p->ConditionPane) {
        p->ConditionPane->XPTabControl4Change(nullptr);
        p->ConditionPane->XPTabControl4Resize(nullptr);
      }
      OwnerDrawPanel2Resize();
      OwnerDrawPanel3Resize();
      Panel14Resize();
      break;
    case 13: only(p->OwnerDrawPanel2); OwnerDrawPanel2Resize(); break;
    case 14: only(p->Panel14); Panel14Resize(); break;
    case 15: only(p->OwnerDrawPanel3); OwnerDrawPanel3Resize(); break;
    case kPageConditionOrders:
      only(p->ConditionPane);
      if (p->ConditionPane) p->ConditionPane->XPTabControl4Resize(nullptr);
      break;
    default: break;
  }
  PlaceListNotice(p);
}

void SetPositionLeftOrNot() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const TradingParams& params = GetTradingParams();
  const TradePanelState& st = GetTradePanelState();
  TControl* first = OrderPaneOf(params.LayOut1);
  TControl* second = OrderPaneOf(params.LayOut2);
  if (!first) return;
  const int w = p->Panel4->ClientWidth(), h = p->Panel4->ClientHeight();
  TSplitter* splitter = p->Splitter3;
  // The panes are placed with their own resize handlers detached: the list area lays their
  // contents out once, after all of them stand.
  auto place = [](TControl* pane, int x, int y, int pw, int ph, TAlign align) {
    PaneQuietly(pane, [&] {
      pane->SetAlign(alNone);
      pane->SetBounds(x, y, std::max(0, pw), std::max(0, ph));
      pane->SetAlign(align);
      pane->SetVisible(true);
    });
  };
  const bool single = second == first || !second;
  if (single) {
    splitter->SetVisible(false);
    PaneQuietly(first, [&] {
      first->SetAlign(alClient);
      first->SetVisible(true);
    });
    return;
  }
  if (params.Left == 0) {
    int secondHeight = h - static_cast<int>(static_cast<long long>(st.pPercent) * h / 1000000) - 3;
    if (secondHeight == 0) secondHeight = 86;
    place(second, 0, h - secondHeight, w, secondHeight, alBottom);
    splitter->SetAlign(alNone);
    splitter->SetBounds(0, h - secondHeight - 3, w, 3);
    splitter->SetAlign(alBottom);
    splitter->MinSize = 64;
    splitter->SetVisible(true);
    // The first pane of a stack fills what the second leaves.
    PaneQuietly(first, [&] {
      first->SetAlign(alClient);
      first->SetVisible(true);
    });
    return;
  }
  int firstWidth = w - static_cast<int>(static_cast<long long>(st.pPercentWidth) * w / 1000000) - 3;
  if (first == p->OwnerDrawPanel3) firstWidth = std::max(firstWidth, kPositionPaneMin);
  else if (firstWidth == 0) firstWidth = 326;
  // The position pane second keeps its minimum too: the first pane gives way.
  if (second == p->OwnerDrawPanel3 && w - firstWidth - 2 < kPositionPaneMin)
    firstWidth = std::max(0, w - 2 - kPositionPaneMin);
  place(first, 0, 0, firstWidth, h, alLeft);
  splitter->SetAlign(alNone);
  splitter->SetBounds(firstWidth, 24, 2, h);
  splitter->SetAlign(alLeft);
  splitter->MinSize = 64;
  splitter->SetVisible(true);
  place(second, firstWidth + 2, 0, w - firstWidth - 2, h, alClient);
}

void Splitter3Moved() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const TradingParams& params = GetTradingParams();
  TradePanelState& st = GetTradePanelState();
  TControl* first = OrderPaneOf(params.LayOut1);
  if (!first) return;
  const long long w = p->Panel4->ClientWidth(), h = p->Panel4->ClientHeight();
  // The share is the inverse of the layout's reading, rounded up so that reading it gives back
  // the same pixels.
  auto share = [](long long part, long long whole) {
    return whole > 0 ? static_cast<int>((std::max(0LL, part) * 1000000 + whole - 1) / whole) : 500000;
  };
  if (params.Left == 0) {
    st.pPercent = ClampPPercent(share(first->Height(), h));
  } else {
    st.pPercentWidth = ClampPPercentWidth(share(w - first->Width() - 3, w));
  }
  WithoutResize(p->Panel4, [] { Panel4Resize(); });
}

void OwnerDrawPanel2Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  TOwnerDrawPanel* pane = p->OwnerDrawPanel2;
  XPListView2Resize();  // the order pane gives the position pane its minimum
  const int w = pane->ClientWidth(), h = pane->ClientHeight();
  if (p->XPPushRadioButton4->Visible()) {
    const int half = h / 2;
    p->XPPushRadioButton4->SetBounds(0, 0, kStripWidth, half);
    p->XPPushRadioButton3->SetBounds(0, h - half, kStripWidth, half);
  } else {
    p->XPPushRadioButton3->SetBounds(0, 0, kStripWidth, h);
  }
  WithoutResize(p->Panel8, [&] { p->Panel8->SetBounds(kStripWidth, 0, std::max(0, w - kStripWidth), h); });
  Panel8Resize();
}

void OwnerDrawPanel3Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  TOwnerDrawPanel* pane = p->OwnerDrawPanel3;
  XPListView2Resize();
  const int w = pane->ClientWidth(), h = pane->ClientHeight();
  if (p->XPPushRadioButton2->Visible()) {
    const int half = h / 2;
    p->XPPushRadioButton1->SetBounds(0, 0, kStripWidth, half);
    p->XPPushRadioButton2->SetBounds(0, half, kStripWidth, h - half);
  } else {
    p->XPPushRadioButton1->SetBounds(0, 0, kStripWidth, h);
  }
  WithoutResize(p->Panel16, [&] { p->Panel16->SetBounds(kStripWidth, 0, std::max(0, w - kStripWidth), h); });
  Panel16Resize();
}

void XPListView2Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  TOwnerDrawPanel* pane = p->OwnerDrawPanel3;
  // A client-aligned pane takes what its parent leaves; the others keep the minimum.
  if (pane->Align() != alClient && pane->Width() < kPositionPaneMin)
    WithoutResize(pane, [pane] { pane->SetWidth(kPositionPaneMin); });
}

void Panel8Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const int w = p->Panel8->ClientWidth(), h = p->Panel8->ClientHeight();
  if (TXPListView* orders = OrderListView(); orders && orders->Parent() == p->Panel8)
    orders->SetBounds(0, 26, w, std::max(0, h - 26));
  if (OrderActionButtons* b = GetOrderActionButtons(); b && b->strip->Parent() == p->Panel8) {
    b->strip->SetVisible(true);
    b->XPButton1->SetVisible(true);
    b->XPButton3->SetVisible(true);
    if (b->XPButton4) b->XPButton4->SetVisible(true);
    b->XPButton30->SetVisible(!RadizMode);  // RADIZ offers no modify
  }
}

void Panel14Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const int w = p->Panel14->ClientWidth(), h = p->Panel14->ClientHeight();
  const bool notice = p->Label15->Visible();
  if (TXPListView* trades = TradeListView(); trades && trades->Parent() == p->Panel14)
    trades->SetBounds(0, notice ? 46 : 27, w, std::max(0, h - 46 + (notice ? 0 : 19)));
}

void SetTradeNotice(const char* text, unsigned colour) {
  TradePanelParts* p = g_parts.get();
  if (!p || !p->Label15) return;
  const bool shown = text && *text;
  p->Label15->SetCaption(shown ? text : "");
  if (shown) p->Label15->Font()->SetColor(static_cast<TColor>(colour));
  p->Label15->SetVisible(shown);
  Panel14Resize();
}

void SetListsNotice(const char* text, unsigned colour) {
  TradePanelParts* p = g_parts.get();
  if (!p || !p->PanelListNotice) return;
  const bool shown = text && *text;
  p->PanelListNotice->SetCaption(shown ? text : "");
  if (shown) p->PanelListNotice->Font()->SetColor(static_cast<TColor>(colour));
  p->PanelListNotice->SetVisible(shown);
  PlaceListNotice(p);
}

void Panel16Resize() {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const int w = p->Panel16->ClientWidth(), h = p->Panel16->ClientHeight();
  if (TXPListView* positions = PositionListView3(); positions && positions->Parent() == p->Panel16)
    positions->SetBounds(0, 24, w, std::max(0, h - 24));
  LayOutPositionCommands();
  LayOutPositionGroupingButtons(p->Panel16);
  LayOutCloseAllButton();
  PlaceInvestorLabels();
}

void PlaceInvestorLabels() {
  TradePanelParts* p = g_parts.get();
  TTradeLoginPage* page = GetTradeLoginPage();
  if (!p || !page || !page->Label14 || !page->Label28) return;
  if (page->Label14->Parent() != p->Panel16 || page->Label28->Parent() != p->Panel16) return;
  // The buttons are windows over the labels: a label at its half-width place under the last
  // command showed only its tail ("001" of the user id "1001"). The labels keep their places
  // where they are clear of the buttons, else move right of them; one that still meets a button
  // is not shown rather than shown cut.
  int left = 0, right = p->Panel16->ClientWidth();
  if (const PositionCommands* c = GetPositionCommands())
    for (const TXPButton* b : {c->Refresh, c->XPButton22, c->XPButton23, c->XPButton24, c->XPButton31})
      if (b && b->Visible()) left = std::max(left, b->Left() + b->Width() + kLabelGap);
  if (const TXPButton* b = GetCloseAllButton(); b && b->Visible())
    left = std::max(left, b->Left() + b->Width() + kLabelGap);
  if (const PositionGroupingButtons* g = GetPositionGroupingButtons())
    for (const TXPRadioButton* b : {g->XPRadioButton1, g->XPRadioButton2})
      if (b && b->Visible()) right = std::min(right, b->Left() - kLabelGap);
  const int half = p->Panel16->ClientWidth() / 2;
  TLabel* name = page->Label14;
  TLabel* id = page->Label28;
  const int shift = std::max(0, left - (half + 20));
  name->SetLeft(half + 20 + shift);
  int idLeft = half + 60 + shift;
  if (!name->Caption().IsEmpty()) idLeft = std::max(idLeft, name->Left() + name->Width() + kLabelGap);
  id->SetLeft(idLeft);
  for (TLabel* l : {name, id}) l->SetVisible(l->Left() + l->Width() <= right);
}

void Panel13Resize() {
  TTradeLoginPage* page = GetTradeLoginPage();
  if (!page || !page->Panel13) return;
  const int id = GetTradePanelState().page;
  const int w = page->Panel13->ClientWidth(), h = page->Panel13->ClientHeight();
  TXPButton* confirm = page->XPButton19;
  TXPButton* exit = page->XPButton18;
  if (id == kPageTaskAbort) {
    confirm->SetVisible(true);
    exit->SetVisible(false);
    confirm->SetBounds((w - confirm->Width()) / 2, h - 27, confirm->Width(), confirm->Height());
    page->XPRichEdit1->SetBounds(0, 0, w, std::max(0, h - 31));
  } else if (id == kPageAbout || id == 21) {
    confirm->SetVisible(false);
    exit->SetVisible(false);
    page->XPRichEdit1->SetBounds(0, 0, w, h);
  } else {
    confirm->SetVisible(true);
    exit->SetVisible(true);
    const int left = (w - 141) / 2;
    confirm->SetBounds(left, h - 27, confirm->Width(), confirm->Height());
    exit->SetBounds(left + 71, h - 27, exit->Width(), exit->Height());
    page->XPRichEdit1->SetBounds(0, 0, w, std::max(0, h - 31));
  }
}

void XPPushRadioButton1DrawCaption(TXPPushRadioButton* button, HDC dc, const RECT& rect) {
  if (!button || !dc) return;
  // The position tab reads "持仓" whatever its caption.
  std::string caption = button == (g_parts ? g_parts->XPPushRadioButton1 : nullptr) ? "持仓"
                                                                                   : button->Caption().c_str();
  // Two characters of three bytes each (UTF-8) or two (GBK): split at the middle character.
  const size_t half = caption.size() / 2;
  const std::string top = caption.substr(0, half), bottom = caption.substr(half);
  HFONT font = CreateFontA(12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // The pressed one must read at a glance: blue against the light grey of the other.
  SetTextColor(dc, button->Checked() ? RGB(0, 0, 255) : RGB(160, 160, 160));
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int x = rect.left + (width - 12) / 2, y = (height - 26) / 2 + 5;
  TextOutA(dc, x, y, top.c_str(), static_cast<int>(top.size()));
  TextOutA(dc, x, y + 14, bottom.c_str(), static_cast<int>(bottom.size()));
  SelectObject(dc, old);
  DeleteObject(font);
}

bool OrderStripFilter(bool* cancellable) {
  TradePanelParts* p = g_parts.get();
  if (!p || !p->XPPushRadioButton3) return false;
  if (cancellable) *cancellable = p->XPPushRadioButton3->Checked();
  return true;
}

void ShowOrderStripFilter(bool cancellable) {
  if (TradePanelParts* p = g_parts.get())
    CheckQuietly(cancellable ? p->XPPushRadioButton3 : p->XPPushRadioButton4);
}

void OwnerDrawPanel2Click(int y) {
  TradePanelParts* p = g_parts.get();
  if (!p) return;
  const bool upper = y < p->OwnerDrawPanel2->Height() / 2;
  TXPPushRadioButton* b = upper && p->XPPushRadioButton4->Visible() ? p->XPPushRadioButton4 : p->XPPushRadioButton3;
  b->SetChecked(true);
  p->OwnerDrawPanel2->Invalidate();
}

// ---- Context menus --------------------------------------------------------------------------------

namespace {

bool OrdersAllChecked() { return g_parts && g_parts->XPPushRadioButton4->Checked(); }
bool PositionsShown() { return !g_parts || g_parts->XPPushRadioButton1->Checked(); }

// Builds, shows and destroys the menu; the chosen command, 0 when dismissed or not built.
unsigned RunMenu(const std::vector<PanelMenuItem>& items, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  for (const PanelMenuItem& item : items) {
    if (item.id == 0) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING, item.id, item.text.c_str());
      if (item.radioChecked) CheckMenuRadioItem(menu, item.id, item.id, item.id, MF_BYCOMMAND);
    }
  }
  PanelMenuActions& a = GetPanelMenuActions();
  const unsigned command = a.track ? a.track(menu, x, y) : 0;
  DestroyMenu(menu);
  return command;
}

void Run(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

std::vector<PanelMenuItem> OrderStripMenuItems() {
  const bool cancellable = g_parts && g_parts->XPPushRadioButton3->Checked();
  return {{1, "当日委托(&O)", OrdersAllChecked()}, {2, "可撤单(&C)", cancellable}};
}

std::vector<PanelMenuItem> OrderListMenuItems() {
  return {{1, "刷新(&R)"},     {0, ""},           {2, "撤单(&Q)"},     {3, "全部撤单(&A)"}, {4, "改单(&M)"},
          {0, ""},             {5, "快捷转让(&C)"}, {6, "快捷反手(&O)"}, {7, "快捷锁仓(&L)"}};
}

std::vector<PanelMenuItem> PositionListMenuItems() {
  std::vector<PanelMenuItem> items = {{1, "刷新(&R)"}, {0, ""}, {2, "快捷转让(&C)"}};
  if (PositionsShown()) {
    items.push_back({3, "快捷反手(&O)"});
    items.push_back({4, "快捷锁仓(&L)"});
    items.push_back({0, ""});
    items.push_back({5, "止损止盈(&S)"});
  }
  return items;
}

void OwnerDrawPanel2ContextPopup(int x, int y) {
  const unsigned command = RunMenu(OrderStripMenuItems(), x, y);
  PanelMenuActions& a = GetPanelMenuActions();
  if ((command == 1 || command == 2) && a.checkOrderFilter) a.checkOrderFilter(command == 2);
  if (g_parts) g_parts->OwnerDrawPanel2->Invalidate();
}

void XPListView1ContextPopup(int x, int y) {
  const unsigned command = RunMenu(OrderListMenuItems(), x, y);
  PanelMenuActions& a = GetPanelMenuActions();
  switch (command) {
    case 1: Run(a.refreshOrders); break;
    case 2: Run(a.cancel); break;
    case 3: Run(a.cancelAll); break;
    case 4: Run(a.modify); break;
    case 5: Run(a.quickCloseOrders); break;
    case 6: Run(a.reverseOrders); break;
    case 7: Run(a.lockOrders); break;
    default: break;
  }
}

void XPListView3ContextPopup(int x, int y) {
  const bool positions = PositionsShown();
  const unsigned command = RunMenu(PositionListMenuItems(), x, y);
  PanelMenuActions& a = GetPanelMenuActions();
  switch (command) {
    case 1: Run(a.refreshPositions); break;
    case 2: Run(a.closePositions); break;
    case 3: if (positions) Run(a.reversePositions); break;
    case 4: if (positions) Run(a.lockPositions); break;
    case 5: if (positions) Run(a.positionStops); break;
    default: break;
  }
}
