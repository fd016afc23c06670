// The block, trade-system, page, help and web menus and the commands behind them, through the
// program's own wiring: the menus' structure for fixture settings and blocks, the page commands
// on a page list, the programs the tools start and the trading entry points.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/board/display_settings.h"
#include "client/board/hotkey_dialogs.h"
#include "client/board/report.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/mainframe/mframe_web.h"
#include "client/market/blocks.h"
#include "client/market/user_market.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "client/trade/trade_api_slots.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/program_start.h"
#include "platform/win32/shell_execute.h"

namespace {

using kwin::testing::MessageBoxRecorder;
using kwin::testing::ProgramRecorder;
using kwin::testing::TempTree;

int32_t FakeInitialize(HWND, UINT, int32_t, const char*, const char*, const char*, const char*) { return 0; }

// The captions of a menu's visible items, a submenu's in brackets; "|" before an item that
// starts a column.
std::string Dump(TMenuItem* menu) {
  std::string out;
  for (int i = 0; i < menu->Count(); ++i) {
    TMenuItem* item = menu->Items(i);
    if (!item->Visible()) continue;
    if (!out.empty()) out += ' ';
    if (item->Break() == mbBarBreak) out += '|';
    out += item->Caption().c_str();
    if (item->Count() > 0) out += "[" + Dump(item) + "]";
  }
  return out;
}

std::string Page(const char* name) {
  PageFileTree t;
  std::strncpy(t.name, name, sizeof t.name - 1);
  t.top = std::make_unique<PageTreeNode>();
  t.top->leaf = std::make_unique<PageLeaf>();
  return EncodePageFile(t);
}

class MainMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    LoadHotKeys();
    savedHooks = Hooks();
    Hooks() = ProductionHooks();
    savedInit = g_TradeApi.TradeInitialize;
    g_TradeApi.TradeInitialize = nullptr;
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
  }
  void TearDown() override {
    CallHook(Hooks().deleteKeyboardWizard);
    CloseWebPageWindow();
    SetMainViewContainer(nullptr);
    delete page;
    delete form;
    MFrame = nullptr;
    Hooks() = savedHooks;
    g_TradeApi.TradeInitialize = savedInit;
    TBlockGroup::Clear(false);
    PageCount = 0;
    AskNewPageName = savedAsk;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
  }
  void Write(const std::string& rel, const std::string& text) { ASSERT_TRUE(tree.WriteFile(rel, text)); }
  void Program(const std::string& rel) {
    Write(rel, "#!/bin/sh\n");
    chmod(tree.Path(rel).c_str(), 0755);
  }
  // A block in the table, in the group.
  static void AddBlock(BLOCKGROUP& group, const std::string& name, uint8_t kind) {
    BLOCKINFO& b = BlockTable[BlockSlotCount];
    std::memset(&b, 0, sizeof b);
    std::strncpy(b.name, name.c_str(), sizeof b.name);
    b.blockId = static_cast<uint16_t>(BlockSlotCount);
    b.inUse = 1;
    b.kind = kind;
    b.groupId = group.groupId;
    b.indexInGroup = static_cast<int16_t>(group.blockCount);
    group.blockIds[group.blockCount++] = b.blockId;
    ++BlockSlotCount;
  }
  static BLOCKGROUP& AddGroup(const char* name, uint32_t kind) {
    BLOCKGROUP& g = BlockGroupTable[BlockGroupCount++];
    std::memset(&g, 0, sizeof g);
    std::strncpy(g.name, name, sizeof g.name - 1);
    g.kind = kind;
    g.groupId = static_cast<int16_t>(BlockGroupCount - 1);
    return g;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : boxes.Boxes()) out.push_back(b.caption + ":" + b.text);
    return out;
  }

  TempTree tree;
  MFrameHooks savedHooks;
  decltype(g_TradeApi.TradeInitialize) savedInit = nullptr;
  bool (*savedAsk)(TMultiViewMain*, std::string*) = AskNewPageName;
  char savedUserPath_[sizeof UserPath];
  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  MessageBoxRecorder boxes;
};

TEST_F(MainMenusTest, BlockMenuRunsLongGroupsInColumnsAndKeepsOneUserBlockSubmenu) {
  CUserMarketMgr::Instance()->Clear();
  BLOCKGROUP& first = AddGroup("系统板块", kGroupTreeBlocks);
  AddBlock(first, "上海", kBlockMarket);
  BLOCKGROUP& industries = AddGroup("行业", kGroupDownloaded);
  AddBlock(industries, "^行业", kBlockSystemIni);
  for (int i = 1; i <= 40; ++i) AddBlock(industries, "B" + std::to_string(i), kBlockDownloaded);
  BLOCKGROUP& empty = AddGroup("空", kGroupDownloaded);
  AddBlock(empty, "^空", kBlockSystemIni);
  BLOCKGROUP& ini = AddGroup("概念", kGroupSystemIni);
  AddBlock(ini, "C1", kBlockSystemIni);
  AddBlock(ini, "C2", kBlockDownloaded);
  BLOCKGROUP& user = AddGroup("自选", kGroupUser);
  AddBlock(user, "我的板块", kBlockUser);

  CallHook(Hooks().buildBlockMenu);
  std::string columns;
  for (int i = 1; i <= 40; ++i) columns += std::string(i > 1 ? " " : "") + (i == 17 || i == 33 ? "|" : "") + "B" + std::to_string(i);
  EXPECT_EQ(Dump(form->N2), "- 行业[" + columns + "] - 概念[C1 C2] 自选板块[我的板块]");

  // Later calls renew the user blocks only; without one in use the submenu goes.
  BlockTable[BlockSlotCount - 1].inUse = 0;
  CallHook(Hooks().buildBlockMenu);
  EXPECT_EQ(Dump(form->N2), "- 行业[" + columns + "] - 概念[C1 C2]");
  BlockTable[BlockSlotCount - 1].inUse = 1;
  CallHook(Hooks().buildBlockMenu);
  CallHook(Hooks().buildBlockMenu);
  EXPECT_EQ(form->N2->Items(form->N2->Count() - 1)->Caption(), "自选板块");
  EXPECT_EQ(form->N2->Items(form->N2->Count() - 2)->Caption(), "概念");
}

TEST_F(MainMenusTest, ABlockChosenFromTheMenuShowsInANewBoardOfTheActivePane) {
  page = new TMultiViewMain();
  SetMainViewContainer(page);
  VIEW_ATTR_15 none;
  none.viewType = 0;
  TMultiViewChild* pane = page->SplitPane(page->tree.Root(), &none, 2, 1.0f);
  ASSERT_NE(pane, nullptr);
  page->SetActiveChild(pane);
  BLOCKGROUP& first = AddGroup("系统板块", kGroupTreeBlocks);
  AddBlock(first, "上海", kBlockMarket);
  BLOCKGROUP& g = AddGroup("行业", kGroupDownloaded);
  AddBlock(g, "^行业", kBlockSystemIni);
  AddBlock(g, "钢铁", kBlockDownloaded);
  BLOCKGROUP& ini = AddGroup("概念", kGroupSystemIni);
  AddBlock(ini, "煤炭", kBlockSystemIni);
  CallHook(Hooks().buildBlockMenu);
  TMenuItem* steel = form->N2->Items(1)->Items(0);
  ASSERT_EQ(steel->Caption(), "钢铁");
  RegisterQuoteBoardView();
  steel->Click();
  auto* board = dynamic_cast<TReport*>(page->FindChildByType(kViewQuoteBoard, true));
  ASSERT_NE(board, nullptr);
  auto tabs = [board] {
    std::vector<int> out;
    for (int i = 0; i < board->Attr.tabCount; ++i) out.push_back(board->Attr.tabs[i]);
    return out;
  };
  TMenuItem* coal = form->N2->Items(3)->Items(0);
  ASSERT_EQ(coal->Caption(), "煤炭");
  auto holds = [&](intptr_t id) {
    const std::vector<int> t = tabs();
    return std::find(t.begin(), t.end(), static_cast<int>(id)) != t.end();
  };
  EXPECT_TRUE(holds(steel->Tag));
  EXPECT_FALSE(holds(coal->Tag));
  // The board of the page takes the next block as a tab of its own.
  coal->Click();
  EXPECT_EQ(page->FindChildByType(kViewQuoteBoard, true), board);
  EXPECT_TRUE(holds(coal->Tag));
  // The board's own "联动" turned off unchecks the main window's.
  ASSERT_NE(form->N11, nullptr);
  form->N11->SetChecked(true);
  board->Follow = true;
  board->NSyncClick(nullptr);
  EXPECT_FALSE(board->Follow);
  EXPECT_FALSE(form->N11->Checked());
  RegisterViewFactory(kViewQuoteBoard, nullptr);
}

TEST_F(MainMenusTest, TradeSystemItemsArePaddedToTheirHotkey) {
  Write("korlan/cfg/Trading.ini", "[CONSIGN]\nName0=四个汉字\nName1=ABCDEFGHIJKLMNOPQRST\nName3=Third\n");
  auto key = [](int command) {
    char text[64] = {};
    for (const HotKeyEntry& e : HotKeyTable)
      if (e.command == command) FormatHotkeyText(&e, text);
    return std::string(text);
  };
  CallHook(Hooks().buildTradeSystemMenu);
  EXPECT_EQ(Dump(form->MenuItem142), "Korlan交易  F12 - 四个汉字    " + key('/') + " ABCDEFGHIJKLMNOPQRST " + key('R') + " Third");
  g_TradeApi.TradeInitialize = &FakeInitialize;
  CallHook(Hooks().buildTradeSystemMenu);
  EXPECT_EQ(Dump(form->MenuItem142), "Korlan交易  F12 - 四个汉字    " + key('R') + " ABCDEFGHIJKLMNOPQRST Third");
  EXPECT_EQ(form->MenuItem142->Items(4)->Tag, 4);
}

TEST_F(MainMenusTest, HelpSeparatorsFollowTheItemsShown) {
  struct Case {
    const char* settings;
    const char* shown;
  } cases[] = {
      {"", "使用说明(&H) 快捷键(&K) - 免责条款(&N) 用户信息(&U) - 意见反馈(&S) 关于(&A)"},
      {"[Help]\nShowDisclaimer=0\nShowUserInfo=0\nShowFAQ=1\n", "使用说明(&H) 常见问题(&F) 快捷键(&K) 意见反馈(&S) 关于(&A)"},
      {"[Parameter]\nOlInfoAndQk=1\n", "快捷键(&K) - 用户信息(&U)"},
  };
  for (const Case& c : cases) {
    delete form;
    Write("KorlanUser/usersetting.ini", c.settings);
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    form = new TMFrame(nullptr);
    MFrame = form;
    form->N64->SetVisible(false);  // online-support mode 3
    CallHook(Hooks().showHelpItems);
    EXPECT_EQ(Dump(form->MenuItem166), c.shown) << c.settings;
  }
}

TEST_F(MainMenusTest, FeedbackOpensTheMailAddressOrPageOfTheSettings) {
  struct Case {
    const char* target;
    const char* opened;  // "" when refused
  } cases[] = {
      {"mailto:support@korlan.example.com?subject=Korlan", "mailto:support@korlan.example.com?subject=Korlan"},
      {"https://korlan.example.com/feedback/", "https://korlan.example.com/feedback/"},
      {"javascript:alert(1)", ""},
  };
  for (const Case& c : cases) {
    Write("KorlanUser/usersetting.ini", std::string("[Help]\nMailURL=") + c.target + "\n");
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    boxes.Clear();
    kwin::testing::ShellRecorder shell;
    form->F1->Click();
    const std::vector<std::string> opened = c.opened[0] ? std::vector<std::string>{c.opened} : std::vector<std::string>{};
    EXPECT_EQ(shell.Opened(), opened) << c.target;
    EXPECT_EQ(Boxes(), c.opened[0] ? std::vector<std::string>{} : std::vector<std::string>{"错误:无法启动邮件编辑程序。  "})
        << c.target;
  }
}

TEST_F(MainMenusTest, WebMenusComeFromTheSettingsAndOpenInTheBrowserWindow) {
  // Menu 2 names no entry and stays hidden; menu 3 has no name and is the last one read.
  Write("KorlanUser/usersetting.ini",
        "[Web]\nMenuName1=资讯\nMenuName2=无项\nWeb11=首页:http://127.0.0.1:8080/a b\n"
        "Web12=行情:https://127.0.0.1/q\nWeb13=只有名字\nWeb14=本地:javascript:alert(1)\n"
        "Web31=三:http://127.0.0.1/3\nMenuName4=四\nWeb41=四:http://127.0.0.1/4\n");
  CallHook(Hooks().buildWebMenus);
  std::string shown;
  for (TMenuItem* m : {form->N92, form->N91, form->N90, form->N50, form->N93, form->N25})
    if (m->Visible()) shown += std::string(m->Caption().c_str()) + "[" + Dump(m) + "] ";
  EXPECT_EQ(shown, "资讯[首页 行情 只有名字 本地] 网站[三] ");

  kvcl::testing::BrowserRecorder browser;
  ASSERT_EQ(form->N92->Count(), 4);
  form->N92->Items(0)->Click();
  form->N92->Items(2)->Click();  // no address: nothing
  form->N92->Items(3)->Click();  // not a web address: refused
  EXPECT_EQ(browser.Navigated(), std::vector<std::string>{"http://127.0.0.1:8080/a%20b"});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"错误:无法启动浏览器。  "});
}

TEST_F(MainMenusTest, TheAddressDialogKeeps127Characters) {
  TTSetNewsUrlForm dialog(form);
  EXPECT_EQ(dialog.XPEdit1->Text(), "http://");
  dialog.XPEdit1->SetText(("http://" + std::string(200, 'x')).c_str());
  dialog.XPButton1Click(nullptr);
  EXPECT_EQ(dialog.ModalResult(), mrOk);
  EXPECT_EQ(std::string(dialog.Url), ("http://" + std::string(200, 'x')).substr(0, 127));
}

TEST_F(MainMenusTest, ToolsStartTheirProgramsWithArgumentVectors) {
  Program("korlan/bin/Nodrek");
  Program("korlan/bin/QXUpd.exe");
  Program("korlan/bin/Yanvel");
  Program("korlan/lumoraclient/lumoraclient.exe");
  Program("korlan/trade/Order Entry.exe");
  Write("korlan/cfg/Trading.ini",
        "[CONSIGN]\nName0=下单\nExe0=..\\trade\\Order Entry.exe\nName1=深\nExe1=" + std::string(260, 'd') +
            "\\x.exe\nName2=空\n");
  ProgramRecorder programs;
  form->N21->Click();
  form->MenuItemNetDetect->Click();  // not installed
  form->N24->Click();
  CallHook(Hooks().toolButton17Click);  // no trade library: order program 0
  CallHook(Hooks().orderProgramClick, 2);
  CallHook(Hooks().orderProgramClick, 3);  // no program: nothing
  std::strcpy(form->QuoteUser, "u1; rm");
  for (int mode : {0, 2}) {
    OnlineSrvMode = mode;
    CallHook(Hooks().n64Click);
  }
  OnlineSrvMode = 3;
  std::vector<std::string> started;
  for (const auto& s : programs.Started()) {
    std::string line = s.program.substr(tree.path().size());
    for (const std::string& a : s.args) line += " <" + a + ">";
    if (!s.workDir.empty()) line += " in " + s.workDir.substr(tree.path().size());
    started.push_back(line);
  }
  // Mode 0 needs a network client: none here.
  EXPECT_EQ(started, (std::vector<std::string>{"/korlan/bin/Nodrek", "/korlan/bin/QXUpd.exe <-runbykorlan>",
                                               "/korlan/trade/Order Entry.exe in /korlan/trade",
                                               "/korlan/bin/Yanvel"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"错误:无法启动网络诊断工具。   ",
                                               "错误:无法运行下单程序 深 ，安装路径太深。  "}));
}

TEST_F(MainMenusTest, TheTradingToggleShowsAndPutsAwayThePanelWithItsPlacement) {
  g_TradeApi.TradeInitialize = &FakeInitialize;
  form->Panel7->SetHeight(10);
  form->TradePanelPercent = 300000;
  ASSERT_TRUE(tree.MakeFolder("KorlanUser/inv01"));
  form->ToolButton17Click(form->ToolButton17);
  EXPECT_TRUE(form->N37->Checked());
  EXPECT_TRUE(form->Panel7->Visible());
  EXPECT_TRUE(form->Splitter2->Visible());
  form->ToolButton17Click(form->ToolButton17, "inv01");
  EXPECT_FALSE(form->Panel7->Visible());
  EXPECT_FALSE(form->Splitter2->Visible());
  EXPECT_FALSE(form->ToolButton17->Down());
  const std::string own = tree.ReadFile("KorlanUser/inv01/Consign.ini");
  EXPECT_NE(own.find("WndHeight=218"), std::string::npos) << own;
  EXPECT_NE(own.find("HideTradePanel=0"), std::string::npos);
  EXPECT_NE(own.find("PPercent=300000"), std::string::npos);
  EXPECT_NE(tree.ReadFile("KorlanUser/Consign.ini").find("WndHeight=218"), std::string::npos);
}

TEST_F(MainMenusTest, PageBarShowsThirteenSystemPagesAndListsTheRest) {
  for (int n = 0; n < 15; ++n) Write("korlan/cfg/qxpage" + std::to_string(n) + ".ppg", Page(("系统" + std::to_string(n)).c_str()));
  Write("KorlanUser/qxpage0.ppg", Page("我的看盘页面名字很长很长很长很长"));
  CallHook(Hooks().loadPageIndex);
  ASSERT_EQ(PageCount, 16);
  page = new TMultiViewMain();
  SetMainViewContainer(page);
  page->pagePath = "..\\cfg\\qxpage0.ppg";
  CallHook(Hooks().createKeyboardWizard);
  CallHook(Hooks().rebuildPageMenus, -1);
  std::string bar;
  for (TToolButton* b : {form->Page1, form->Page13}) bar += std::string(b->Caption().c_str()) + " ";
  EXPECT_EQ(bar, "系统0 系统12 ");
  EXPECT_TRUE(form->Page13->Visible());
  EXPECT_EQ(Dump(form->N8), "系统13 系统14 我的看盘页面名字很长很长很长很长");
  EXPECT_EQ(Dump(form->PopupMenu2->Items()), "新建页面(&N) 另存页面(&E) - 系统13 系统14 我的看盘页面名字很长很长很长很长");
  EXPECT_EQ(form->PageOther->Caption(), "");

  // The wizard's page: the user page, its name on 我的页面 and the status bar cut to 28 bytes.
  CallHook(Hooks().setWizardChosenPage, 15);
  CallHook(Hooks().openPageClick);
  EXPECT_EQ(page->pagePath, "..\\..\\KorlanUser\\qxpage0.ppg");
  EXPECT_EQ(std::string(form->PageCaption), std::string("我的看盘页面名字很长很长很长很长").substr(0, 28));
  EXPECT_EQ(form->PageOther->Caption(), form->PageCaption);
  EXPECT_TRUE(form->PageOther->Down());
  EXPECT_EQ(ReadLastPagePath(), "..\\..\\KorlanUser\\qxpage0.ppg");
  // A system page releases 我的页面, which keeps the user page's name.
  form->Page2->Click();
  EXPECT_EQ(page->pagePath, "..\\cfg\\qxpage1.ppg");
  EXPECT_TRUE(form->Page2->Down());
  EXPECT_FALSE(form->PageOther->Down());
  EXPECT_EQ(form->PageOther->Caption(), form->PageCaption);
  // A page gone from the disk is dropped from the list.
  std::remove(tree.Path("korlan/cfg/qxpage14.ppg").c_str());
  form->N8->Items(1)->Click();
  EXPECT_EQ(page->pagePath, "..\\cfg\\qxpage1.ppg");
  EXPECT_EQ(PageCount, 15);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"提示:指定的页面不存在。  "});
}

TEST_F(MainMenusTest, UnsavedPageQuestionStopsOnAnEmptyPaneAndACancelledSaveAsKeepsThePage) {
  page = new TMultiViewMain();
  SetMainViewContainer(page);
  VIEW_ATTR_15 none;
  none.viewType = 0;
  page->SplitPane(page->tree.Root(), &none, 2, 1.0f);
  TMultiViewMain* before = form->PageContainer;
  boxes.QueueAnswer(IDYES);
  form->N10Click(nullptr);
  EXPECT_EQ(form->PageContainer, before);
  EXPECT_EQ(GetMainViewContainer(), page);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"确认:是否保存当前页面？  ", "提示:请先指定空白窗口的内容。  "}));
  boxes.Clear();
  form->N12Click(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"提示:请先指定空白窗口的内容。  "});

  // Save-as on a page of a board, cancelled: nothing written, the page as it was.
  page->panes.GetData()[0]->ViewType = kViewQuoteBoard;
  int asked = 0;
  static int* askedCount;
  askedCount = &asked;
  AskNewPageName = [](TMultiViewMain*, std::string*) { ++*askedCount; return false; };
  form->N19Click(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(page->pagePath, "");
  EXPECT_EQ(page->panes.GetCount(), 1);
  EXPECT_TRUE(tree.Names("KorlanUser").empty() || tree.ReadFile("KorlanUser/qxpage0.ppg").empty());
}

TEST_F(MainMenusTest, TheDockedTradingPanelTakesItsHeightAndTheSplittersFromThePage) {
  form->OnCreate = nullptr;
  form->Show();
  form->FormShow(form);
  form->Panel7->SetHeight(40);
  auto pageHeight = [&] {
    RECT r{};
    GetWindowRect(form->PageContainer->Handle(), &r);
    return static_cast<int>(r.bottom - r.top);
  };
  ktest::Pump(20);
  const int before = pageHeight();
  g_TradeApi.TradeInitialize = &FakeInitialize;
  form->ToolButton17Click(form->ToolButton17);
  ktest::Pump(20);
  EXPECT_EQ(pageHeight(), before - 40 - form->Splitter2->Height());
  EXPECT_EQ(form->Splitter2->Height(), 3);
  form->ToolButton17Click(form->ToolButton17);
  ktest::Pump(20);
  EXPECT_EQ(pageHeight(), before);
}

}  // namespace

namespace {

TEST_F(MainMenusTest, TheHelpMenusHotkeyItemShowsTheDescriptionAndClosesItAgain) {
  ASSERT_EQ(HotkeyDescription, nullptr);
  form->N47Click(nullptr);
  ASSERT_NE(HotkeyDescription, nullptr);
  EXPECT_TRUE(HotkeyDescription->Visible());
  form->N47Click(nullptr);
  EXPECT_EQ(HotkeyDescription, nullptr);
}

}  // namespace

namespace {

TEST_F(MainMenusTest, AnActiveQuoteBoardPressesTheBoardButtonAndRaisesThePeriods) {
  ASSERT_TRUE(form->CycleReport && form->CycleTrend && form->CycleButtons[1] && form->N28);
  form->CycleTrend->SetDown(true);
  form->CycleButtons[1]->SetDown(true);
  form->N28->SetChecked(true);
  CallHook(Hooks().showBoardCycle);
  EXPECT_TRUE(form->CycleReport->Down());
  EXPECT_FALSE(form->CycleTrend->Down());
  EXPECT_FALSE(form->CycleButtons[1]->Down());
  EXPECT_FALSE(form->N28->Checked());
}

}  // namespace

namespace {

std::string g_statusPage;

TEST_F(MainMenusTest, TheStatusBarSettingsOpenOnTheirPageAloneAndCancelWritesNothing) {
  g_statusPage.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      auto* dialog = dynamic_cast<TQuoteOptionDlg*>(Screen->Forms(i));
      if (!dialog || !dialog->Modal()) continue;
      KillTimer(hwnd, id);
      g_statusPage = std::string(dialog->IsPageListVisible() ? "list" : "alone") +
                     (ModalDialogOpen ? " modal" : "");
      dialog->SetModalResult(mrCancel);
      return;
    }
  });
  EXPECT_FALSE(CallHook(Hooks().runStatusBarSettings));
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_statusPage, "alone modal");
  EXPECT_FALSE(ModalDialogOpen);
}

}  // namespace
