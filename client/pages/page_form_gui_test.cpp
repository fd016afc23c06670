// The page form with real pane forms: pane messages, command-box clicks, activation, border drags
// with the mouse, swallowed system commands and the hint and frames on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

constexpr COLORREF kBack = RGB(0, 0, 0);
const PageFrameColors kColours{RGB(96, 96, 96), RGB(0, 64, 128), RGB(255, 64, 64)};

// A window that says when a posted marker arrives.
class Marker : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 7 && onMarker) onMarker();
    return EWnd::WindowProc(msg, w, l);
  }
  std::function<void()> onMarker;
};

// A view that only says what reached it.
class FakeView : public TChildView {
 public:
  FakeView(TMultiViewMain* page, const VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
           PaneNode* node, uint16_t type)
      : TChildView(page, node, history, data, attr) {
    if (attr) Attr = *attr;
    Attr.viewType = type;
    OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      keys.push_back(shift.Contains(ssShift) ? key : -key);
    };
  }
  void OnActivate() override { ++activations; }
  void AfterCreate() override { ++afterCreates; }
  std::vector<int> keys;
  int activations = 0;
  int afterCreates = 0;
};

template <uint16_t Type>
TChildView* MakeFake(TMultiViewMain* page, const VIEW_ATTR_15* attr, MVCDATA_16* data,
                     ViewHistory* history, PaneNode* node, int) {
  return new FakeView(page, attr, data, history, node, Type);
}

class PageFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHooks = PaneHooksOf();
    savedBackground = ColorTable[0];
    // These pages start as one empty pane; reopening one reads no page file.
    savedLoad = TMultiViewMain::LoadPageFile;
    TMultiViewMain::LoadPageFile = nullptr;
    ColorTable[0] = kBack;
    RegisterViewFactory(kViewKLine, &MakeFake<kViewKLine>);
    RegisterViewFactory(kViewQuoteBoard, &MakeFake<kViewQuoteBoard>);
    PaneHooks& h = PaneHooksOf();
    h.showViewCommands = [this](int group, bool show) {
      Note("group " + std::to_string(group) + (show ? " on" : " off"));
    };
    h.showLineTools = [this](bool on) { Note(on ? "tools on" : "tools off"); };
    h.resetCycleButtons = [this] { Note("reset"); };
    h.setOrderContract = [this](STKPTR, bool announce) { Note(announce ? "publish" : "quiet"); };
    ASSERT_TRUE(marker.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 800, 600);
    page->frameColors = kColours;
    ktest::Pump(30);
    calls.clear();
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    PaneHooksOf() = savedHooks;
    ColorTable[0] = savedBackground;
    TMultiViewMain::LoadPageFile = savedLoad;
  }
  void Note(const std::string& s) { calls.push_back(s); }

  void Post(UINT msg, TMultiViewChild* pane, WPARAM w = 0) {
    PostMessageA(page->PageHandle(), msg, w, pane->PaneIdentity());
  }
  // Until what was posted so far, and what its handling posted in turn, has been served.
  void Pump() {
    for (int round = 0; round < 3; ++round) {
      bool served = false;
      marker.onMarker = [&] { served = true; };
      PostMessageA(marker.hwnd, WM_USER + 7, 0, 0);
      ktest::PumpUntil([](void* s) { return *static_cast<bool*>(s); }, &served, 30000);
    }
  }
  TMultiViewChild* Pane(int i) const { return page->panes.GetAt(i); }
  static RECT WindowRect(TMultiViewChild* p) {
    RECT r;
    GetWindowRect(p->PaneWindow(), &r);
    return r;
  }
  // The view of the type in the pane's place, made through the page as a view change does.
  TMultiViewChild* Show(TMultiViewChild* pane, uint16_t type) {
    VIEW_ATTR_15 a;
    a.viewType = type;
    return page->ShowView(pane->Node, &a, 1, 1, 0);
  }
  LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

  Marker marker;
  PaneHooks savedHooks;
  COLORREF savedBackground = 0;
  bool (*savedLoad)(TMultiViewMain*) = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<std::string> calls;
};

TEST_F(PageFormTest, ANewPageIsOneActiveEmptyPaneWithItsHintAndFrame) {
  ASSERT_EQ(page->panes.GetCount(), 1);
  TMultiViewChild* pane = Pane(0);
  EXPECT_EQ(page->ActivePane(), pane);
  EXPECT_TRUE(pane->Shown);
  EXPECT_EQ(GetParent(pane->PaneWindow()), page->PageHandle());
  // A borderless page; a plain child pane that clips its views.
  const LONG_PTR pageStyle = GetWindowLongPtrA(page->PageHandle(), GWL_STYLE);
  EXPECT_EQ(pageStyle & (WS_THICKFRAME | WS_CAPTION), 0);
  const LONG_PTR paneStyle = GetWindowLongPtrA(pane->PaneWindow(), GWL_STYLE);
  const LONG_PTR paneWanted = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  EXPECT_EQ(paneStyle & (paneWanted | WS_THICKFRAME | WS_CAPTION | WS_BORDER), paneWanted);
  RECT client;
  GetClientRect(page->PageHandle(), &client);
  RECT r;
  GetClientRect(pane->PaneWindow(), &r);
  EXPECT_EQ(r.right, client.right - 4);
  EXPECT_EQ(r.bottom, client.bottom - 4);
  ASSERT_NE(pane->CommandBox(), nullptr);
  EXPECT_EQ(pane->CommandBox()->codes[0], kCmdZoom);

  const ktest::Image shot = ktest::Grab(page->PageHandle());
  // Two active rings around the pane, then the pane's own picture: black with the hint framed
  // in white 10 pixels in.
  EXPECT_EQ(shot.At(0, 300), kColours.active);
  EXPECT_EQ(shot.At(1, 300), kColours.active);
  EXPECT_EQ(shot.At(2 + 5, 2 + 5), kBack);
  EXPECT_EQ(shot.At(2 + 10, 2 + 20), RGB(255, 255, 255));
  EXPECT_EQ(shot.At(2 + 40, 2 + 10), RGB(255, 255, 255));
  EXPECT_GT(shot.Count(2 + 15, 2 + 15, 2 + 150, 2 + 30, RGB(255, 255, 255)), 20);  // the text
}

TEST_F(PageFormTest, TheHintWrapsWithin150PixelsOrTheNarrowPaneLess30) {
  struct Case {
    int pageWidth;
    int right;  // the text's right limit in the pane
  } cases[] = {{800, 150}, {170, 166 - 30}, {150, 146 - 30}};
  for (const Case& c : cases) {
    page->SetBounds(0, 0, c.pageWidth, 300);
    Pump();
    TMultiViewChild* pane = Pane(0);
    ASSERT_EQ(pane->ClientWidth(), c.pageWidth - 4);
    const ktest::Image shot = ktest::Grab(pane->PaneWindow());
    // The frame's right edge lies at the widest line + 4, within the limit; nothing beyond.
    int lastWhite = -1, lowestWhite = -1;
    for (int y = 10; y < 150; ++y)
      for (int x = 0; x < c.pageWidth - 4; ++x)
        if (shot.At(x, y) == RGB(255, 255, 255)) {
          lastWhite = std::max(lastWhite, x);
          lowestWhite = std::max(lowestWhite, y);
        }
    EXPECT_LE(lastWhite, c.right + 4) << c.pageWidth;
    EXPECT_GT(lastWhite, c.right - 30) << c.pageWidth;
    // 21 wide characters need at least two lines at these widths.
    EXPECT_GT(lowestWhite, 15 + 2 * 11) << c.pageWidth;
  }
}

TEST_F(PageFormTest, SplitZoomAndCloseThroughThePaneMessages) {
  TMultiViewChild* a = Pane(0);
  a->NVMVCSplit->Click();  // the pane menu posts the split
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 2);
  TMultiViewChild* b = Pane(1);
  EXPECT_EQ(page->ActivePane(), a);  // the old pane stays active
  EXPECT_EQ(a->Node->place, kPlaceLeft);
  EXPECT_EQ(b->Node->place, kPlaceRight);
  EXPECT_EQ(b->Node->width, a->Node->width);
  EXPECT_TRUE(b->Shown);

  Post(UM_PANE_SPLIT_H, b);
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 3);
  TMultiViewChild* c = Pane(2);
  EXPECT_EQ(c->Node->place, kPlaceBottom);

  Post(UM_PANE_ZOOM, c);
  Pump();
  EXPECT_EQ(page->ZoomedPane(), c);
  EXPECT_EQ(page->ActivePane(), c);
  EXPECT_FALSE(IsWindowVisible(a->PaneWindow()));
  EXPECT_FALSE(IsWindowVisible(b->PaneWindow()));
  EXPECT_EQ(c->CommandBox()->codes[0], kCmdRestore);
  // While zoomed: no split, and the zoomed pane is not closed.
  Post(UM_PANE_SPLIT_V, c);
  Post(UM_PANE_CLOSE, c);
  Pump();
  EXPECT_EQ(page->panes.GetCount(), 3);

  Post(UM_PANE_RESTORE, c);
  Pump();
  EXPECT_EQ(page->ZoomedPane(), nullptr);
  EXPECT_TRUE(IsWindowVisible(a->PaneWindow()));
  EXPECT_EQ(c->CommandBox()->codes[0], kCmdZoom);

  c->NMVCClose->Click();
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 2);
  EXPECT_EQ(b->Node->place, kPlaceRight);  // b took its parent's place again
  EXPECT_EQ(page->ActivePane(), a);
}

TEST_F(PageFormTest, AMessageForAPaneClosedMeanwhileIsIgnored) {
  TMultiViewChild* a = Pane(0);
  Post(UM_PANE_SPLIT_V, a);
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 2);
  TMultiViewChild* b = Pane(1);
  // Both are queued before either runs: the split finds b gone.
  Post(UM_PANE_CLOSE, b);
  Post(UM_PANE_SPLIT_H, b);
  Post(UM_PANE_ZOOM, b);
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 1);
  EXPECT_EQ(Pane(0), a);
  EXPECT_EQ(page->ZoomedPane(), nullptr);
  EXPECT_EQ(a->Node, page->tree.TopNode());
}

TEST_F(PageFormTest, CommandBoxClicksZoomAndRestore) {
  TMultiViewChild* a = Pane(0);
  Post(UM_PANE_SPLIT_V, a);
  Pump();
  TMultiViewChild* b = Pane(1);
  HWND box = b->CommandBox()->hwnd;
  ktest::Click(box, 8, 7);
  Pump();
  EXPECT_EQ(page->ZoomedPane(), b);
  ktest::Click(box, 8, 7);
  Pump();
  EXPECT_EQ(page->ZoomedPane(), nullptr);
  EXPECT_TRUE(IsWindowVisible(a->PaneWindow()));
}

TEST_F(PageFormTest, ActivationAdaptsTheMainFormOnceAndAnActiveChartRepublishes) {
  TMultiViewChild* first = Pane(0);
  Post(UM_PANE_SPLIT_V, first);
  Pump();
  TMultiViewChild* kline = Show(Pane(0), kViewKLine);
  TMultiViewChild* board = Show(Pane(0) == kline ? Pane(1) : Pane(0), kViewQuoteBoard);
  ASSERT_NE(kline, nullptr);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(page->ActivePane(), kline);  // the view took the active pane's place
  struct Step {
    TMultiViewChild* pane;
    std::vector<std::string> calls;
  } steps[] = {
      {board,
       {"group 0 off", "group 3 on", "tools off", "group 2 on", "reset", "publish"}},
      {board, {}},  // an active board: nothing again
      {kline, {"group 0 on", "group 3 off", "tools on", "group 2 on", "reset", "publish"}},
      {kline, {"publish"}},  // an active chart only republishes and takes the keys
  };
  for (const Step& s : steps) {
    calls.clear();
    ModalDialogOpen = true;
    SendMessageA(s.pane->PaneWindow(), WM_LBUTTONDOWN, MK_LBUTTON, At(20, 30));
    SendMessageA(s.pane->PaneWindow(), WM_LBUTTONUP, 0, At(20, 30));
    EXPECT_EQ(calls, s.calls);
    EXPECT_EQ(page->ActivePane(), s.pane);
    EXPECT_FALSE(ModalDialogOpen);
  }
  EXPECT_EQ(GetFocus(), kline->PaneWindow());
  EXPECT_EQ(static_cast<FakeView*>(kline)->activations, 2);
}

TEST_F(PageFormTest, TheFirstShowRunsOnce) {
  auto* kline = static_cast<FakeView*>(Show(Pane(0), kViewKLine));
  ASSERT_NE(kline, nullptr);
  Pump();
  EXPECT_TRUE(kline->Shown);
  EXPECT_EQ(kline->afterCreates, 1);
  SendMessageA(kline->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  SendMessageA(kline->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  EXPECT_EQ(kline->afterCreates, 1);
}

TEST_F(PageFormTest, ArrowMessagesReachAChartWithShift) {
  TMultiViewChild* kline = Show(Pane(0), kViewKLine);
  ASSERT_NE(kline, nullptr);
  Post(UM_PANE_NEXT, kline);
  Post(UM_PANE_PREV, kline);
  Pump();
  EXPECT_EQ(static_cast<FakeView*>(kline)->keys, (std::vector<int>{39, 37}));
}

TEST_F(PageFormTest, ABorderDraggedWithTheMouseMovesTheSplit) {
  TMultiViewChild* a = Pane(0);
  Post(UM_PANE_SPLIT_V, a);
  Pump();
  TMultiViewChild* b = Pane(1);
  const int border = a->Node->x + a->Node->width - 1;  // the left part's right edge
  const int before = a->Node->width;
  HWND w = page->PageHandle();
  SendMessageA(w, WM_MOUSEMOVE, 0, At(border, 300));
  EXPECT_EQ(page->Cursor(), crHSplit);
  SendMessageA(w, WM_MOUSEMOVE, 0, At(300, 300));
  EXPECT_EQ(page->Cursor(), crDefault);

  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(border, 300));
  EXPECT_TRUE(page->tree.Dragging());
  ASSERT_NE(DragOverlay(), nullptr);
  EXPECT_TRUE(IsWindowVisible(DragOverlay()->Handle()));
  {
    // The overlay shows the page and its panes beneath the XOR line; the page keeps its pixels.
    const ktest::Image over = ktest::Grab(DragOverlay()->Handle());
    const ktest::Image under = ktest::Grab(w);
    EXPECT_EQ(over.At(2 + 10, 2 + 20), RGB(255, 255, 255));  // the left pane's hint frame
    EXPECT_EQ(under.At(border, 300), kColours.inactive);     // the right pane's ring 0
    EXPECT_EQ(over.At(border, 300), kColours.inactive ^ 0xFFFFFF);
    EXPECT_EQ(over.At(border - 2, 300), kColours.active);    // beside the line, untouched
  }
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(border - 150, 300));
  EXPECT_EQ(a->Node->width, before);  // with a key held the border stays
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, At(border - 150, 300));
  SendMessageA(w, WM_LBUTTONUP, 0, At(border - 150, 300));
  EXPECT_FALSE(page->tree.Dragging());
  EXPECT_FALSE(IsWindowVisible(DragOverlay()->Handle()));
  EXPECT_EQ(a->Node->width, before - 150);
  EXPECT_EQ(WindowRect(b).left - WindowRect(a).right, 5);  // the panes moved with it

  // While a pane is zoomed no drag starts and the cursor stays the default one.
  Post(UM_PANE_ZOOM, b);
  Pump();
  const int edge = a->Node->x + a->Node->width - 1;
  SendMessageA(w, WM_MOUSEMOVE, 0, At(edge, 300));
  EXPECT_EQ(page->Cursor(), crDefault);
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, At(edge, 300));
  EXPECT_FALSE(page->tree.Dragging());
}

TEST_F(PageFormTest, RestoreAndMinimiseAreSwallowedAndKeysGoToTheActivePane) {
  HWND w = page->PageHandle();
  for (WPARAM command : {WPARAM{SC_MINIMIZE}, WPARAM{SC_RESTORE}}) {
    SendMessageA(w, WM_SYSCOMMAND, command, 0);
    Pump();
    EXPECT_TRUE(IsWindowVisible(w)) << command;
    EXPECT_NE(page->WindowState(), wsMinimized) << command;
  }
  TMultiViewChild* kline = Show(Pane(0), kViewKLine);
  ASSERT_NE(kline, nullptr);
  SendMessageA(w, WM_KEYDOWN, VK_LEFT, 0);
  Pump();
  EXPECT_EQ(static_cast<FakeView*>(kline)->keys, (std::vector<int>{-VK_LEFT}));
}

TEST_F(PageFormTest, TheRingsBetweenPanesShowOnThePage) {
  TMultiViewChild* a = Pane(0);
  Post(UM_PANE_SPLIT_V, a);
  Pump();
  TMultiViewChild* b = Pane(1);
  Show(b, kViewQuoteBoard);
  Pump();
  const ktest::Image shot = ktest::Grab(page->PageHandle());
  const int x = page->tree.TopNode()->second->x;  // the board's left edge
  // The halves of 801 pixels both round to 401 and meet in one column: the active left pane's
  // two rings end just before the board's ring 0 and inner ring 1.
  EXPECT_EQ(page->tree.TopNode()->first->width, 401);
  EXPECT_EQ(shot.At(x - 1, 300), kColours.active);
  EXPECT_EQ(shot.At(x - 2, 300), kColours.active);
  EXPECT_EQ(shot.At(x, 300), kColours.inactive);
  EXPECT_EQ(shot.At(x + 1, 300), kColours.inner);
}

TEST_F(PageFormTest, TheWebItemAndAWebPageOnlyWithTheSettingAtOne) {
  char savedUserPath[sizeof UserPath];
  std::memcpy(savedUserPath, UserPath, sizeof UserPath);
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  int asked = 0;
  TMultiViewMain::AskWebAddress = [&](TMultiViewChild*, char* url, int size) {
    ++asked;
    std::snprintf(url, size, "%s", "http://127.0.0.1/notice");
    return true;
  };
  struct Case {
    const char* setting;
    bool shown;
  } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
  for (const Case& c : cases) {
    if (c.setting) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                                 std::string("[Option]\r\nEnableCreateWebPage=") + c.setting));
    }
    page->OpenPage(nullptr, 1);
    TMultiViewChild* pane = Pane(0);
    // A news entry in the history: the entered address still wins.
    VIEW_ATTR_15 older;
    older.viewType = kViewNews;
    std::snprintf(older.webUrl, sizeof older.webUrl, "%s", "http://127.0.0.1/old");
    pane->History()->Add(older);
    pane->MVCPM1Popup(pane->MVCPM1);
    EXPECT_EQ(pane->NMVCWeb->Visible(), c.shown) << c.setting;
    EXPECT_FALSE(pane->NMVCZoom->Visible());
    asked = 0;
    Post(UM_PANE_SHOW_WEB, pane);
    Pump();
    EXPECT_EQ(asked, c.shown ? 1 : 0);
    TMultiViewChild* now = Pane(0);
    EXPECT_EQ(now->ViewType, c.shown ? kViewNews : 0) << c.setting;
    if (c.shown) { EXPECT_STREQ(now->Attr.webUrl, "http://127.0.0.1/notice"); }
  }
  TMultiViewMain::AskWebAddress = nullptr;
  std::memcpy(UserPath, savedUserPath, sizeof UserPath);
}

TEST_F(PageFormTest, ViewChangesKeepThePaneAndStepThroughItsHistory) {
  char savedUserPath[sizeof UserPath];
  std::memcpy(savedUserPath, UserPath, sizeof UserPath);
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  auto shown = [&] { return page->tree.TopNode()->pane; };
  auto types = [&] {
    std::vector<int> out;
    ViewHistory* h = shown()->History();
    for (int i = 0; i < h->GetCount(); ++i) out.push_back(h->GetAt(i).viewType);
    return out;
  };
  TMultiViewChild* first = shown();
  const int32_t serial = first->PaneSerial;
  first->Follow = true;

  Post(UM_PANE_SHOW_BOARD, first);
  Pump();
  Post(UM_PANE_SHOW_TREND, shown());
  Pump();
  TMultiViewChild* trend = shown();
  ASSERT_EQ(trend->ViewType, kViewIntraday);
  EXPECT_EQ(trend->Attr.modeBits & kViewModeTick, 0u);
  trend->Attr.modeBits |= 0x10;  // cleared again on the next new trend
  Post(UM_PANE_SHOW_BOARD, trend);
  Pump();
  EXPECT_EQ(types(), (std::vector<int>{0, kViewQuoteBoard, kViewIntraday}));

  // The minute trend comes back from the history and the posted-again request makes it a tick
  // chart; the board left is the only board entry after the empty pane.
  Post(UM_PANE_SHOW_TICK, shown());
  Pump();
  TMultiViewChild* tick = shown();
  ASSERT_EQ(tick->ViewType, kViewIntraday);
  EXPECT_NE(tick->Attr.modeBits & kViewModeTick, 0u);
  EXPECT_EQ(tick->Attr.modeBits & 0x10, 0u);
  EXPECT_EQ(types(), (std::vector<int>{0, kViewIntraday, kViewQuoteBoard}));
  // One pane all along: same serial, follow flag, active, one pane in the list.
  EXPECT_EQ(tick->PaneSerial, serial);
  EXPECT_TRUE(tick->Follow);
  EXPECT_EQ(page->ActivePane(), tick);
  EXPECT_EQ(page->panes.GetCount(), 1);
  Post(UM_PANE_SHOW_TICK, tick);
  Pump();
  EXPECT_EQ(shown(), tick);

  // Back: the board shown, it and the tick chart left leave the history.
  Post(UM_PANE_BACK, tick);
  Pump();
  EXPECT_EQ(shown()->ViewType, kViewQuoteBoard);
  EXPECT_EQ(types(), (std::vector<int>{0, kViewIntraday}));

  // A K-line on a K-line pane is no change; a zoomed pane's zoom goes to its new view.
  Post(UM_PANE_SHOW_KLINE, shown());
  Pump();
  TMultiViewChild* kline = shown();
  ASSERT_EQ(kline->ViewType, kViewKLine);
  Post(UM_PANE_SHOW_KLINE, kline);
  Post(UM_PANE_ZOOM, kline);
  Pump();
  EXPECT_EQ(shown(), kline);
  ASSERT_EQ(page->ZoomedPane(), kline);
  Post(UM_PANE_SHOW_BOARD, kline);
  Pump();
  TMultiViewChild* board = shown();
  EXPECT_EQ(page->ZoomedPane(), board);
  EXPECT_TRUE(board->Zoomed);
  EXPECT_EQ(board->CommandBox()->codes[0], kCmdRestore);
  EXPECT_TRUE(IsWindowVisible(board->PaneWindow()));
  std::memcpy(UserPath, savedUserPath, sizeof UserPath);
}

}  // namespace
