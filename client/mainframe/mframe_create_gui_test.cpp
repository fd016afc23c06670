// The main form's creation after a login that lets it go on (here without quote clients): what
// the settings decide about the menus, the quote strip, the window position, the support
// command and the user's web page.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/net/client_right.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/trade_api_slots.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"

namespace {

int32_t BoundTradeInitialize(HWND, UINT, int32_t, const char*, const char*, const char*, const char*) { return 0; }

class MFrameCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    Hooks() = MFrameHooks();
    Hooks().n64Click = [this] { calls.push_back("n64"); };
    Hooks().toolButton17Click = [this] { calls.push_back("trading"); };
    previousRun = SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    savedMode = OnlineSrvMode;
    OnlineSrvMode = 3;
  }
  void TearDown() override {
    Destroy();
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousRun);
    OnlineSrvMode = savedMode;
    g_TradeApi.TradeInitialize = nullptr;
    QuoteStripBlockId = 0;
    QuoteStripBlock = nullptr;
  }
  // Setting.ini [Parameter] lines and extra usersetting.ini text, then the creation.
  void Create(const std::string& parameters, const std::string& userSetting = "") {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\n" + parameters));
    // The close of the row before wrote its state into the user layer.
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Setting.ini", ""));
    if (!userSetting.empty()) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", userSetting));
    }
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    calls.clear();
    form = new TMFrame(nullptr);
    form->DoCreate();
    ktest::Pump(10);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  void Destroy() {
    if (!form) return;
    form->Closing = true;
    form->Close();
    delete form;
    form = nullptr;
  }
  static bool Shown(const kwin::testing::MessageBoxRecorder& boxes, const char* text) {
    for (const auto& b : boxes.Boxes())
      if (b.text == text) return true;
    return false;
  }
  std::string Calls() {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }

  kwin::testing::TempTree tree;
  TMFrame* form = nullptr;
  LoginWindowRun previousRun;
  int savedMode = 3;
  std::vector<std::string> calls;
  std::map<TMultiViewChild*, std::string> names;
};

// A stored position on a monitor and of at least 250 x 275 restores the window there; anything
// else, or a maximised or full-screen state, keeps it maximised.
TEST_F(MFrameCreateTest, WindowPositionIsRestoredOnlyWhenItIsUsable) {
  struct Row { const char* pos; bool restored; };
  for (Row r : {Row{"0,100,100,800,600", true}, Row{"0,100,100,250,275", true},
                Row{"0,100,100,240,600", false}, Row{"0,100,100,800,270", false},
                Row{"2,100,100,800,600", false}, Row{"1,100,100,800,600", false},
                Row{"0,-9000,-9000,800,600", false}, Row{"", false}, Row{"0,100", false}}) {
    SCOPED_TRACE(r.pos);
    Create(std::string("WndPos=") + r.pos + "\r\n");
    EXPECT_EQ(form->WindowState(), r.restored ? wsNormal : wsMaximized);
    if (r.restored) {
      int width = 0, height = 0;
      std::sscanf(r.pos, "0,100,100,%d,%d", &width, &height);
      EXPECT_EQ(form->Left(), 100);
      EXPECT_EQ(form->Top(), 100);
      EXPECT_EQ(form->Width(), width);
      EXPECT_EQ(form->Height(), height);
    }
    Destroy();
  }
}

// The trade menu without a trade library: its item and separator hidden, the menu with them;
// with one, the item checked when Directbysell is 0, and the tool button pressed with it. The
// posted trading command runs only with a library.
TEST_F(MFrameCreateTest, TradeMenuFollowsTheBoundLibraryAndDirectbysell) {
  struct Row { bool bound; int directbysell; bool shown, checked; const char* posted; };
  for (Row r : {Row{false, 0, false, false, ""}, Row{true, 0, true, true, "trading"},
                Row{true, 1, true, false, "trading"}}) {
    SCOPED_TRACE(std::to_string(r.bound) + " " + std::to_string(r.directbysell));
    g_TradeApi.TradeInitialize = r.bound ? BoundTradeInitialize : nullptr;
    Create("Directbysell=" + std::to_string(r.directbysell) + "\r\n");
    EXPECT_EQ(form->N37->Visible(), r.shown);
    EXPECT_EQ(form->N61->Visible(), r.shown);
    EXPECT_EQ(form->MenuItem142->Visible(), r.shown);
    EXPECT_EQ(form->N37->Checked(), r.checked);
    EXPECT_EQ(form->ToolButton17->Down(), r.checked);
    EXPECT_EQ(Calls(), r.posted);
    Destroy();
  }
}

// The view items, bars and quote strip from Setting.ini; a column count below 1 gives one.
TEST_F(MFrameCreateTest, ViewItemsBarsAndQuoteStripFollowTheSettings) {
  struct Row { const char* parameters; bool on; int columns; };
  for (Row r : {Row{"", false, 2},
                Row{"TickFirst=0\r\nTrendFirst=0\r\nReportGridding=1\r\nToolBar=0\r\nStatusBar=0\r\n"
                    "AutoSavePage=0\r\nQuoteBoard=1\r\nQuoteCol=0\r\n", true, 1},
                Row{"QuoteBoard=1\r\nQuoteCol=-3\r\nTickFirst=0\r\nTrendFirst=0\r\nReportGridding=1\r\n"
                    "ToolBar=0\r\nStatusBar=0\r\nAutoSavePage=0\r\n", true, 1},
                Row{"QuoteCol=5\r\n", false, 5}}) {
    SCOPED_TRACE(r.parameters);
    Create(r.parameters);
    // The defaults check the first group and leave the strip and grid off.
    for (TMenuItem* item : {form->T1, form->MenuItem94, form->MenuItem100, form->MenuItem103, form->N17})
      EXPECT_EQ(item->Checked(), !r.on) << item->Name.c_str();
    EXPECT_EQ(form->N51->Checked(), r.on);
    EXPECT_EQ(form->ToolBar1->Visible(), !r.on);
    EXPECT_EQ(form->StatusBar->Visible(), !r.on);
    EXPECT_EQ(form->Q1->Checked(), r.on);
    EXPECT_EQ(form->DrawGrid1->Visible(), r.on);
    EXPECT_EQ(form->Splitter1->Visible(), r.on);
    EXPECT_EQ(form->DrawGrid1->ColCount(), r.columns);
    EXPECT_EQ(QuoteStripBlockId, -1);  // no block of that name
    Destroy();
  }
}

// The support item by OnlineSrvMode; only mode 0 posts the support command at the end.
TEST_F(MFrameCreateTest, SupportItemAndCommandFollowOnlineSrvMode) {
  struct Row { int mode; bool visible; const char* caption; const char* posted; };
  for (Row r : {Row{0, true, "Lumora服务(&Q)", "n64"}, Row{1, true, "在线支持(&Q)", ""},
                Row{2, true, "Velmor论坛(&Q)", ""}, Row{3, false, "Lumora服务(&Q)", ""},
                Row{7, true, "Lumora服务(&Q)", ""}}) {
    SCOPED_TRACE(r.mode);
    OnlineSrvMode = r.mode;
    Create("");
    EXPECT_EQ(form->N64->Visible(), r.visible);
    EXPECT_STREQ(form->N64->Caption().c_str(), r.caption);
    EXPECT_EQ(Calls(), r.posted);
    Destroy();
  }
}

// The trade menu's caption, the docked panel's height (never below the splitter's minimum),
// the title panel's width from the title, and the menu bar's caption.
TEST_F(MFrameCreateTest, CaptionsAndSizesFromTheUserSettings) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/Consign.ini", "[UI]\r\nWndHeight=10\r\n"));
  Create("", "[TMenu]\r\nMenuItem=\r\n[AppTitle]\r\nTitle1=K\r\n");
  EXPECT_STREQ(form->MenuItem142->Caption().c_str(), "交易");
  EXPECT_EQ(form->Panel7->Height(), form->Splitter2->MinSize);
  EXPECT_EQ(form->TitleText, "K");
  const int narrow = form->Panel5->Width();
  EXPECT_GT(narrow, 51);
  Destroy();

  ASSERT_TRUE(tree.WriteFile("KorlanUser/Consign.ini", "[UI]\r\nWndHeight=240\r\n"));
  Create("", "[TMenu]\r\nMenuItem=期货交易\r\n[AppTitle]\r\nTitle1=KKKKKKKKKK\r\n[Parameter]\r\nCaption=模拟盘\r\n");
  EXPECT_STREQ(form->MenuItem142->Caption().c_str(), "期货交易");
  EXPECT_EQ(form->Panel7->Height(), 240);
  EXPECT_EQ(form->TitleText, "KKKKKKKKKK");
  // Nine more of the same bold letter: about nine times its width more (the text is measured
  // whole, so rounding may differ by a pixel a letter).
  EXPECT_NEAR(form->Panel5->Width() - narrow, 9 * (narrow - 51), 9);
  EXPECT_STREQ(form->MenuBar.caption, "模拟盘");
}

// The user's web page opens minimised through the shell; an address the shell refuses gives
// the message after both attempts.
TEST_F(MFrameCreateTest, UserWebPageOpensOrReportsTheBrowser) {
  kwin::testing::ShellRecorder shell;
  kwin::testing::MessageBoxRecorder boxes;
  Create("", "[UserInfo]\r\nUserWeb=http://korlan.example/start\r\n");
  EXPECT_EQ(shell.Opened(), std::vector<std::string>{"http://korlan.example/start"});
  EXPECT_FALSE(Shown(boxes, "无法启动浏览器。  "));
  Destroy();
  shell.Clear();
  Create("", "[UserInfo]\r\nUserWeb=file:///etc/passwd\r\n");
  EXPECT_TRUE(shell.Opened().empty());
  EXPECT_TRUE(Shown(boxes, "无法启动浏览器。  "));
}

// After a reconnection: a board sorted by a column the server ranks asks for its sort again and
// its reply leads to the subscription; otherwise the subscription is rebuilt at once; the charts
// map their block names back; panes last first.
TEST_F(MFrameCreateTest, ReconnectionRenewsBoardSortsChartBlocksOrTheSubscription) {
  Create("");
  MFrameHooks& h = Hooks();
  h.requestBoardSort = [this](TMultiViewChild* p) { calls.push_back("sort " + names[p]); };
  h.restoreBoardBlocks = [this](TMultiViewChild* p) { calls.push_back("blocks " + names[p]); };
  h.updateQuoteSubscription = [this](bool changed) { calls.push_back(changed ? "subscribe 1" : "subscribe 0"); };
  h.tradeLog = [this](int code, const char* text) { calls.push_back(std::to_string(code) + " " + text); };
  auto* page = new TMultiViewMain();
  SetMainViewContainer(page);
  form->PageContainer = page;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  TMultiViewChild* board = nullptr;
  for (auto [name, type] : {std::pair{"trend", 0x1001}, std::pair{"board", 0x2001}, std::pair{"kline", 0x1002},
                            std::pair{"option", 0x2006}}) {
    panes.push_back(std::make_unique<TMultiViewChild>(page));
    panes.back()->ViewType = static_cast<uint16_t>(type);
    names[panes.back().get()] = name;
    if (type == 0x2001) board = panes.back().get();
  }
  form->TradeLogHandle = 1;
  struct Row { uint32_t column; const char* expected; };
  for (Row r : {Row{0, "3072 1|1|; blocks kline; blocks trend; subscribe 0"},
                Row{1, "3072 1|1|; blocks kline; blocks trend; subscribe 0"},
                Row{9, "3072 1|1|; blocks kline; blocks trend; subscribe 0"},
                Row{30, "3072 1|1|; blocks kline; blocks trend; subscribe 0"},
                Row{31, "3072 1|1|; blocks kline; blocks trend; subscribe 0"},
                Row{2, "3072 1|1|; blocks kline; sort board; blocks trend"},
                Row{14, "3072 1|1|; blocks kline; sort board; blocks trend"}}) {
    board->Attr.sortColumn = r.column;
    calls.clear();
    form->ReconnectTries = -1;
    form->OnReconnected();
    std::string got;
    for (const std::string& c : calls) got += (got.empty() ? "" : "; ") + c;
    EXPECT_EQ(got, r.expected) << r.column;
    EXPECT_EQ(form->ReconnectTries, 12);
  }
  form->PageContainer = nullptr;
  SetMainViewContainer(nullptr);
  panes.clear();
  delete page;
}

}  // namespace
