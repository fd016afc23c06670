// The command dispatcher and the application message hook against recording views: which view,
// chart command or page message each command code reaches, and which keys, characters and wheel
// turns the hook turns into commands, the keyboard wizard or paging.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/time_recorder.h"
#include "client/foundation/tool_tip.h"
#include "client/mainframe/mframe_commands.h"
#include "client/foundation/util_data.h"
#include "client/board/block_editor.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/stock_picker.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/foundation/system_messages.h"
#include "client/board/report.h"
#include "client/market/main_form_flags.h"
#include "client/market/market_clock.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/net/client_right.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/pane_tree.h"
#include "client/trade/trade_api_slots.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"

namespace {

using kwin::testing::TempTree;

std::vector<std::string>* g_log = nullptr;
void Log(std::string s) {
  if (g_log) g_log->push_back(std::move(s));
}
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "; " + std::string() : "; ") + s;
  return out.empty() ? out : out.substr(2);
}

// A window that notes the messages posted to it.
class NotingWindow : public EWnd {
 public:
  explicit NotingWindow(std::string name) : name_(std::move(name)) {}
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= 0x0400 || msg == WM_KEYDOWN || msg == WM_LBUTTONDOWN)
      Log(name_ + " " + std::to_string(msg) + " " + std::to_string(wParam));
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  std::string name_;
};

// A page without a window whose pane messages go to a noting window.
class NotedPage : public TMultiViewMain {
 public:
  NotedPage() { window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  HWND PageHandle() const override { return window.hwnd; }
  NotingWindow window{"page"};
};

std::map<uint16_t, const char*> kNames = {{kViewIntraday, "trend"}, {kViewKLine, "kline"},
                                          {kViewRanking, "ranking"}, {kViewQuoteBoard, "board"},
                                          {kViewNews, "news"}, {kViewText, "text"},
                                          {kViewExchangeInfo, "exchange"}};

// A content view that notes its notifications and activations.
class RecordingView : public TChildView {
 public:
  RecordingView(TMultiViewMain* c, PaneNode* node, ViewHistory* h, MVCDATA_16* d, const VIEW_ATTR_15* a)
      : TChildView(c, node, h, d, a) {
    if (a) Attr = *a;
    name = kNames.count(Attr.viewType) ? kNames[Attr.viewType] : "view";
  }
  int OnNotify(int code, STKPTR stk, int param, intptr_t) override {
    Log(name + " notify " + std::to_string(code) + " " + std::to_string(param));
    return 1;
  }
  void Activate() override {
    Log(name + " activate");
    TMultiViewChild::Activate();
  }
  HWND PaneWindow() const override { return window ? window->hwnd : nullptr; }
  std::string name;
  std::unique_ptr<NotingWindow> window;
};

TChildView* MakeRecording(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                          PaneNode* node, int) {
  auto* v = new RecordingView(c, node, h, d, a);
  Log("new " + v->name + (a && a->viewType == kViewKLine ? " cycle " + std::to_string(a->cycle) : ""));
  return v;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    LoadHotKeys();
    g_log = &log;
    savedHooks = Hooks();
    Hooks() = MFrameHooks();
    Record();
    for (const auto& [type, name] : kNames) RegisterViewFactory(type, &MakeRecording);
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
    page = new NotedPage();
    SetMainViewContainer(page);
  }
  void TearDown() override {
    SetMainViewContainer(nullptr);
    delete page;
    delete form;
    MFrame = nullptr;
    for (const auto& [type, name] : kNames) RegisterViewFactory(type, nullptr);
    Hooks() = savedHooks;
    ModalDialogOpen = ModalDialogShowing = false;
    OpenInstrumentPicker = nullptr;
    for (int vk : {VK_CONTROL, VK_SHIFT, VK_MENU}) kwin::SetKeyDown(vk, false);
    g_log = nullptr;
  }

  void Record() {
    MFrameHooks& h = Hooks();
    auto name = [](TMultiViewChild* p) {
      auto* v = dynamic_cast<RecordingView*>(p);
      return v ? v->name : std::string("?");
    };
    h.activePane = [this] { return page->ActivePane(); };
    h.changePeriod = [=](TMultiViewChild* p, int c) { Log("period " + name(p) + " " + std::to_string(c)); };
    h.showDetailPage = [=](TMultiViewChild* p, int c) { Log("detail " + name(p) + " " + std::to_string(c)); };
    h.chartCommand = [=](TMultiViewChild* p, ChartCommand c, int arg) {
      Log("chart " + name(p) + " " + std::to_string(static_cast<int>(c)) + " " + std::to_string(arg));
    };
    h.chartState = [this](TMultiViewChild*, ChartState s) { return s == ChartState::kAdjust ? adjust : 0; };
    h.toggleTrendMode = [=](TMultiViewChild* p) {
      p->Attr.modeBits ^= kViewModeTick;
      Log("toggle " + name(p));
    };
    h.newsHeadlines = [=](TMultiViewChild* p) { Log("headlines " + name(p)); };
    h.orderProgramClick = [](int tag) { Log("orderProgram " + std::to_string(tag)); };
    h.showAlertSettings = [] { Log("alertSettings"); };
    h.openPageClick = [] { Log("openPage"); };
    h.pageListCount = [] { return 3; };
    h.setWizardChosenPage = [](int i) { Log("chosenPage " + std::to_string(i)); };
    h.toolButton17Click = [] { Log("trading"); };
    h.runKeyboardWizard = [this](const MSG& m, uint16_t type, KeyboardWizardResult* r) {
      Log("wizard " + std::to_string(m.wParam) + " " + std::to_string(type));
      *r = wizardResult;
    };
  }

  // The first pane of the page, or a pane beside the last, showing a view of the type.
  RecordingView* AddPane(uint16_t type, uint32_t modeBits = 0) {
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(static_cast<int16_t>(type), &a);
    a.modeBits = modeBits;
    const int n = page->panes.GetCount();
    PaneNode* node = n ? page->panes.GetData()[n - 1]->Node : page->tree.Root();
    auto* v = dynamic_cast<RecordingView*>(page->SplitPane(node, &a, 2, n ? 0.5f : 1.0f));
    if (v) v->Attr.modeBits = modeBits;
    return v;
  }
  void Activate(TMultiViewChild* p) { page->SetActiveChild(p); }
  // Shown for the focus, without the first show's page and set-up.
  void ShowWithoutItsHandlers() {
    form->OnCreate = nullptr;
    form->OnShow = nullptr;
    form->OnActivate = nullptr;
    form->Show();
  }

  TempTree tree;
  MFrameHooks savedHooks;
  TMFrame* form = nullptr;
  NotedPage* page = nullptr;
  std::vector<std::string> log;
  int adjust = 0;
  KeyboardWizardResult wizardResult;
};

// What each command does, from the view that is active (and the panes beside it).
TEST_F(CommandsTest, CommandCodesReachTheirViewsAndCommands) {
  struct Case {
    int code;
    uint16_t active;
    uint16_t other;  // a second pane of the page, 0 none
    uint32_t modeBits;
    int adjust;
    const char* expected;
  } cases[] = {
      {0, kViewKLine, 0, 0, 0, ""},
      {84, kViewKLine, 0, 0, 0, ""},
      {127, kViewKLine, 0, 0, 0, ""},
      {1, kViewKLine, 0, 0, 0, "page 2540 0"},
      {1, kViewIntraday, 0, 0, 0, "toggle trend"},
      {1, kViewIntraday, 0, kViewModeTick, 0, ""},
      {10, kViewKLine, 0, 0, 0, "period kline 8"},
      {10, kViewQuoteBoard, 0, 0, 0, "new kline cycle 8; kline activate"},
      {10, kViewQuoteBoard, kViewKLine, 0, 0, "kline notify 1 0; kline activate"},
      {15, kViewQuoteBoard, 0, 0, 0, "new kline cycle 8; kline activate; period kline 12"},
      {28, kViewIntraday, 0, 0, 0, "detail trend 28"},
      {28, kViewQuoteBoard, 0, 0, 0, ""},
      {36, kViewIntraday, 0, 0, 0, "new kline cycle 8; kline activate"},
      {36, kViewKLine, kViewIntraday, kViewModeTick, 0, "trend notify 1 0; trend activate; toggle trend"},
      {44, kViewQuoteBoard, 0, 0, 0, "new news; news activate; headlines news"},
      {44, kViewQuoteBoard, kViewNews, 0, 0, "news activate; headlines news"},
      {48, kViewQuoteBoard, 0, 0, 0, "trading"},
      {49, kViewQuoteBoard, 0, 0, 0, "board notify 19 0"},
      {60, kViewQuoteBoard, 0, 0, 0, "page 2538 0"},
      {66, kViewIntraday, 0, 0, 0, "chart trend 0 0"},
      {66, kViewQuoteBoard, 0, 0, 0, ""},
      {68, kViewIntraday, 0, 0, 0, ""},
      {68, kViewKLine, 0, 0, 0, "chart kline 2 0"},
      {70, kViewKLine, 0, 0, 0, "chart kline 4 1"},
      {70, kViewKLine, 0, 0, 1, "chart kline 4 0"},
      {71, kViewKLine, 0, 0, 1, "chart kline 4 2"},
      {71, kViewKLine, 0, 0, 2, "chart kline 4 0"},
      {75, kViewQuoteBoard, 0, 0, 0, "chosenPage 0; openPage"},
      {77, kViewKLine, 0, 0, 0, "detail kline 77"},
      {77, kViewIntraday, 0, 0, 0, ""},
      {81, kViewQuoteBoard, 0, 0, 0, "alertSettings"},
      {82, kViewIntraday, 0, kViewModeTick, 0, "toggle trend"},
      {82, kViewIntraday, 0, 0, 0, ""},
      {82, kViewQuoteBoard, 0, 0, 0, "page 2541 0"},
      {83, kViewQuoteBoard, 0, 0, 0, "orderProgram 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " on " + kNames[c.active]);
    page->tree.Reset(true);
    RecordingView* other = c.other ? AddPane(c.other, c.modeBits) : nullptr;
    RecordingView* active = AddPane(c.active, c.other ? 0 : c.modeBits);
    ASSERT_NE(active, nullptr);
    Activate(active);
    if (other) other->Follow = true;
    adjust = c.adjust;
    log.clear();
    form->RunCommand(c.code);
    ktest::Pump(5);
    // The page's messages carry the pane's serial; the log keeps their wParam.
    EXPECT_EQ(Join(log), c.expected);
  }
}

// The user-block commands: "自选品种" makes "我的板块" once when there is no user block and
// shows it; "加入自选" picks a block in the program's block list, under its own caption and the
// modal flags, and hands it to the chart.
TEST_F(CommandsTest, UserBlockCommandsMakeOrPickAUserBlock) {
  TBlockGroup::Clear(true);
  BLOCKGROUP& user = BlockGroupTable[0];
  user = BLOCKGROUP{};
  user.kind = kGroupUser;
  std::snprintf(user.filePath, sizeof user.filePath, "%s", tree.WindowsPath("blocks.ini").c_str());
  BlockGroupCount = 1;
  Hooks().buildBlockMenu = [] { Log("block menu"); };
  Hooks().pickUserBlock = ProductionHooks().pickUserBlock;

  Activate(AddPane(kViewKLine));
  log.clear();
  form->RunCommand(38);
  form->RunCommand(39);
  ASSERT_EQ(user.blockCount, 1);
  const BLOCKINFO* mine = TBlockGroup::GetBlock(user.blockIds[0]);
  ASSERT_NE(mine, nullptr);
  EXPECT_STREQ(mine->name, "我的板块");
  EXPECT_EQ(mine->kind, kBlockUser);
  EXPECT_EQ(Join(log), "block menu; new board; board activate");

  static std::string seen;
  seen.clear();
  page->tree.Reset(true);
  Activate(AddPane(kViewKLine));
  log.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      auto* list = dynamic_cast<TEdtBlk*>(Screen->Forms(i));
      if (!list || !list->Modal()) continue;
      KillTimer(hwnd, id);
      seen = std::string(list->Caption().c_str()) + (ModalDialogOpen && ModalDialogShowing ? " modal" : "");
      list->ListBox1->SetItemIndex(0);
      list->Button1->Click();
      return;
    }
  });
  form->RunCommand(65);
  KillTimer(nullptr, timer);
  EXPECT_EQ(seen, "加入自选板块 modal");
  EXPECT_EQ(Join(log), "chart kline " + std::to_string(static_cast<int>(ChartCommand::kAddToBlock)) + " " +
                           std::to_string(mine->blockId));
  EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
  TBlockGroup::Clear(true);
}

// "第三方交易" starts the first order program with a trade library bound, the second without.
TEST_F(CommandsTest, ThirdPartyTradingChoosesTheOrderProgramByTheBoundLibrary) {
  Hooks().tradeLibraryBound = ProductionHooks().tradeLibraryBound;
  const TradeApiSlots saved = g_TradeApi;
  form->RunCommand(83);
  g_TradeApi.TradeInitialize = [](HWND, UINT, int32_t, const char*, const char*, const char*,
                                  const char*) { return int32_t{0}; };
  form->RunCommand(83);
  g_TradeApi = saved;
  EXPECT_EQ(Join(log), "orderProgram 2; orderProgram 1");
}

// Cycle stepping walks the enabled entries of the user's order, both ways and round the end;
// a K-line whose period is not in the order starts from beyond the end.
TEST_F(CommandsTest, CycleSteppingFollowsTheUsersOrder) {
  const uint8_t enabled[15] = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  struct { int from; bool forward; int expected; } cases[] = {
      {1, true, 4}, {4, true, 8}, {8, true, 1}, {1, false, 8}, {8, false, 4}, {15, true, 1}, {15, false, 8}};
  for (const auto& c : cases) EXPECT_EQ(StepCycleOrder(enabled, c.from, c.forward), c.expected) << c.from;
  const uint8_t none[15] = {};
  EXPECT_EQ(StepCycleOrder(none, 3, true), -1);

  // Through the dispatcher: the day chart (position 9 of the default order) goes to the next
  // enabled period.
  for (int i = 0; i < kCycleCount; ++i) {
    CycleOrderCodes[i] = static_cast<BYTE>(i);
    CycleOrderEnabled[i] = i == 8 || i == 10;
  }
  RecordingView* kline = AddPane(kViewKLine);
  Activate(kline);
  kline->Attr.cycle = 8;
  log.clear();
  form->RunCommand(42);
  form->RunCommand(74);
  EXPECT_EQ(Join(log), "period kline 10; period kline 10");
}

TEST_F(CommandsTest, SplitFieldCutsBlanksAndKeepsWithinTheBuffer) {
  struct Case { const char* text; size_t size; const char* field; int next; } cases[] = {
      {"  ab |  c", 8, "ab", 6}, {"  ab | c", 2, "", 6}, {"ab|", 2, "a", 3},
      {" c", 8, "c", 2}, {"   ", 8, "", 3}, {"", 8, "", 0}};
  for (const Case& c : cases) {
    char field[16];
    std::memset(field, 'x', sizeof field);
    const char* next = SplitField(c.text, field, c.size);
    EXPECT_STREQ(field, c.field) << c.text;
    EXPECT_EQ(next - c.text, c.next) << c.text;
  }
  const char* text = "  ab | c";
  char field[8];
  const char* next = SplitField(text, field, sizeof field);
  next = SplitField(next, field, sizeof field);
  EXPECT_STREQ(field, "c");
  EXPECT_EQ(*next, '\0');
  EXPECT_EQ(SplitField(next, field, sizeof field), next);
  EXPECT_STREQ(field, "");
}

MSG Message(UINT message, WPARAM wParam, HWND target = nullptr) {
  MSG m{};
  m.hwnd = target;
  m.message = message;
  m.wParam = wParam;
  return m;
}

// Keys and characters through the hook: F-keys and Ctrl combinations run their commands, also
// while an edit has the focus (F-keys only); typing opens the keyboard wizard.
TEST_F(CommandsTest, HookRunsHotkeysAndOpensTheWizard) {
  RecordingView* board = AddPane(kViewQuoteBoard);
  Activate(board);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  ShowWithoutItsHandlers();

  struct Case {
    const char* what;
    UINT message;
    WPARAM key;
    bool ctrl, inEdit, modal, picker;
    bool handled;
    const char* expected;
  } cases[] = {
      {"F9 news", WM_KEYDOWN, VK_F9, false, false, false, false, true, "new news; news activate; headlines news"},
      {"F9 in an edit", WM_KEYDOWN, VK_F9, false, true, false, false, true, "new news; news activate; headlines news"},
      {"Ctrl+F4 in an edit", WM_KEYDOWN, VK_F4, true, true, false, false, true, "page 2538 0"},
      {"Ctrl+L in an edit", WM_KEYDOWN, 'L', true, true, false, false, false, ""},
      {"F9 under a modal dialog", WM_KEYDOWN, VK_F9, false, false, true, false, false, ""},
      {"F9 with the picker open", WM_KEYDOWN, VK_F9, false, false, false, true, false, ""},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, false, false, false, false, true, ""},
      {"a letter", WM_CHAR, 'a', false, false, false, false, true, "wizard 97 8193"},
      {"a letter with the picker open", WM_CHAR, 'a', false, false, false, true, true, "wizard 97 8193"},
      {"a letter in an edit", WM_CHAR, 'a', false, true, false, false, false, ""},
      {"Ctrl+A", WM_CHAR, 1, true, false, false, false, false, ""},
      {"Enter", WM_CHAR, 13, false, false, false, false, true, ""},
      // Esc is no close of the main form: its key goes by, its character is swallowed.
      {"Esc", WM_KEYDOWN, VK_ESCAPE, false, false, false, false, false, ""},
      {"Esc's character", WM_CHAR, 27, false, false, false, false, true, ""},
      {"space", WM_CHAR, ' ', false, false, false, false, false, ""},
      {"a letter under a modal dialog", WM_CHAR, 'a', false, false, true, false, false, ""},
  };
  int closes = 0;
  Hooks().closeKeyboardWizard = [&] { ++closes; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->tree.Reset(true);
    Activate(AddPane(kViewQuoteBoard));
    kwin::SetKeyDown(VK_CONTROL, c.ctrl);
    kwin::SetKeyDown(VK_MENU, c.message == WM_SYSKEYDOWN);
    if (c.inEdit) edit->SetFocus(); else SetFocus(form->Handle());
    ModalDialogOpen = c.modal;
    OpenInstrumentPicker = c.picker ? reinterpret_cast<TSelStockDlg*>(1) : nullptr;
    bool closed = false;
    form->OnCloseQuery = [&](TObject*, bool& can) {
      closed = true;
      can = false;
    };
    log.clear();
    MSG m = Message(c.message, c.key, GetFocus());
    bool handled = false;
    form->AppMessage(m, handled);
    ktest::Pump(5);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(Join(log), c.expected);
    EXPECT_EQ(closed, std::string(c.what) == "Alt+F4");
    ModalDialogOpen = false;
    OpenInstrumentPicker = nullptr;
  }
  EXPECT_EQ(closes, 0) << "no wizard was showing";
  kwin::SetKeyDown(VK_CONTROL, false);
}

// Plain Home and End reach an intraday chart; over other views they stay the indicator keys.
TEST_F(CommandsTest, HomeAndEndGoOnToAnIntradayChart) {
  ShowWithoutItsHandlers();
  const struct {
    uint16_t view;
    WPARAM key;
    bool handled;
  } cases[] = {{kViewIntraday, VK_HOME, false}, {kViewIntraday, VK_END, false},
               {kViewKLine, VK_HOME, true}, {kViewQuoteBoard, VK_END, true}};
  for (const auto& c : cases) {
    page->tree.Reset(true);
    Activate(AddPane(c.view));
    SetFocus(form->Handle());
    MSG m = Message(WM_KEYDOWN, c.key, GetFocus());
    bool handled = false;
    form->AppMessage(m, handled);
    EXPECT_EQ(handled, c.handled) << c.view << " " << c.key;
  }
}

// Ctrl+P goes full screen over the whole screen and back to the former place.
TEST_F(CommandsTest, CtrlPTogglesFullScreen) {
  form->SetBounds(40, 30, 800, 600);
  kwin::SetKeyDown(VK_CONTROL, true);
  for (int round = 0; round < 2; ++round) {
    MSG m = Message(WM_KEYDOWN, 'P', form->Handle());
    bool handled = false;
    form->AppMessage(m, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(form->MenuItem95->Checked(), round == 0);
    EXPECT_EQ(form->N4->Checked(), round == 0);
    if (round == 0) {
      EXPECT_EQ(form->BoundsRect(), TRect(0, 0, Screen->Width(), Screen->Height()));
      // A minimise from the title bar leaves full-screen mode first.
      MSG minimise = Message(WM_SYSCOMMAND, SC_MINIMIZE, form->Handle());
      bool h = false;
      form->AppMessage(minimise, h);
      EXPECT_FALSE(h);
      EXPECT_FALSE(form->MenuItem95->Checked());
      form->MenuItem95Click(nullptr);
    }
  }
  EXPECT_EQ(form->BoundsRect(), TRect(40, 30, 840, 630));
  MSG saver = Message(WM_SYSCOMMAND, SC_SCREENSAVE, form->Handle());
  bool handled = false;
  form->AppMessage(saver, handled);
  EXPECT_TRUE(handled) << "no screen saver while the terminal is in front";
}

// The wizard's choice: an instrument in a chart is shown there, from a board it opens the
// preferred chart, an indicator goes to a K-line chart, a hotkey entry runs its command.
TEST_F(CommandsTest, WizardChoiceGoesToTheActiveChartOrOpensOne) {
  ShowWithoutItsHandlers();
  struct Case { const char* what; uint16_t active; int kind, subKind, hotkey; const char* expected; } cases[] = {
      {"instrument in a chart", kViewKLine, 1, 0, 0, "wizard 55 4098; kline notify 1 0"},
      {"instrument from a board", kViewQuoteBoard, 1, 0, 0, "wizard 55 8193; new kline cycle 8; kline activate"},
      {"indicator", kViewKLine, 2, 0, 0, "wizard 55 4098; indicator MACD"},
      {"hotkey entry", kViewQuoteBoard, 3, 3, 59, "wizard 55 8193; page 2538 0"},
      {"page", kViewQuoteBoard, 3, 2, 0, "wizard 55 8193; openPage"},
  };
  Hooks().addIndicator = [](TMultiViewChild*, const char* name, int) { Log(std::string("indicator ") + name); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->tree.Reset(true);
    Activate(AddPane(c.active));
    SetFocus(form->Handle());
    wizardResult = KeyboardWizardResult{};
    wizardResult.chosen = true;
    wizardResult.kind = c.kind;
    wizardResult.subKind = c.subKind;
    wizardResult.hotkeyIndex = c.hotkey;
    std::strcpy(wizardResult.indicator, "MACD");
    log.clear();
    MSG m = Message(WM_CHAR, '7', form->Handle());
    bool handled = false;
    form->AppMessage(m, handled);
    ktest::Pump(5);
    EXPECT_EQ(Join(log), c.expected);
    EXPECT_FALSE(ModalDialogOpen);
  }
}

// The wheel pages a K-line chart unless it shows a table page, and steps a quote board's grid.
TEST_F(CommandsTest, WheelPagesTheActiveChart) {
  ShowWithoutItsHandlers();
  SetActiveWindow(form->Handle());
  SetFocus(form->Handle());
  ktest::Pump(20);
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  struct Case { uint16_t type; uint32_t property; int delta; const char* expected; } cases[] = {
      {kViewKLine, 0, 120, "pane 256 33"},
      {kViewKLine, 0, -120, "pane 256 34"},
      {kViewKLine, 16, 120, ""},
      {kViewIntraday, 4, -120, "pane 256 34"},
      {kViewIntraday, 16, -120, ""},
      {kViewNews, 0, 120, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kNames[c.type]) + " " + std::to_string(c.property));
    page->tree.Reset(true);
    RecordingView* v = AddPane(c.type);
    v->window = std::make_unique<NotingWindow>("pane");
    ASSERT_TRUE(v->window->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
    v->Attr.property = c.property;
    Activate(v);
    log.clear();
    MSG m = Message(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(c.delta)) << 16, form->Handle());
    bool handled = false;
    form->AppMessage(m, handled);
    ktest::Pump(5);
    EXPECT_EQ(Join(log), c.expected);
    EXPECT_EQ(handled, c.expected[0] != 0);
  }
}

// The hotkey texts follow the table: a redefined key changes both the menu caption and the
// tool-button hint of its command.
TEST_F(CommandsTest, HotkeyCaptionsFollowTheTable) {
  EXPECT_STREQ(form->MenuItem95->Caption().c_str(), "全屏显示      CTRL+P");
  EXPECT_STREQ(form->N22->Caption().c_str(), "数据刷新      ");
  char key[] = "CTRL+G";
  ParseHotKey(&HotKeyTable[61], key);
  form->UpdateHotkeyCaptions();
  EXPECT_STREQ(form->N22->Caption().c_str(), "数据刷新      CTRL+G");
  EXPECT_STREQ(form->ToolButton9->Hint().c_str(), "数据刷新 CTRL+G");
  // A typed code shows without its ENTER.
  EXPECT_STREQ(form->N29->Caption().c_str(), "任意分    M");
  EXPECT_STREQ(form->MenuItem119->Caption().c_str(), "日线      6");
  LoadHotKeys();
}

}  // namespace

namespace {

// The test tools' latency recorder: started, stopped (later marks are dropped) and saved into
// the program folder's SpeedTest folder, one file per key.
TEST_F(CommandsTest, LatencyRecorderRunsFromTheTestToolsMenu) {
  form->S3->Click();
  TimeRecorder::Instance()->Mark(7, 1, 0);
  TimeRecorder::Instance()->Mark(7, 0, 1);
  form->T4->Click();
  EXPECT_FALSE(TimeRecorder::Instance()->IsRecording());
  TimeRecorder::Instance()->Mark(8, 1, 0);
  form->V2->Click();
  EXPECT_TRUE(tree.Exists("korlan/bin/SpeedTest/Data_7.csv"));
  EXPECT_FALSE(tree.Exists("korlan/bin/SpeedTest/Data_8.csv"));
}

// The program's wiring: the alert switch decides whether quotes are checked, the alert commands
// show their windows, the picker takes the wizard's instrument, and a hotkey chosen in the keyboard
// wizard runs its command.
TEST_F(CommandsTest, TheProgramsWiringReachesTheAlertsTheWizardsHotkeysAndThePicker) {
  Hooks() = ProductionHooks();
  Hooks().createAlarm();
  ASSERT_NE(Alarm, nullptr);
  EXPECT_TRUE(Hooks().alertsOn()) << "the switch is checked in the form";
  form->O1->Click();
  EXPECT_FALSE(Hooks().alertsOn());
  form->O1->Click();
  EXPECT_TRUE(Hooks().alertsOn());
  form->L1->Click();
  ASSERT_NE(AlarmListWin, nullptr);
  EXPECT_TRUE(AlarmListWin->Visible());
  form->S1->Click();
  ASSERT_NE(AlarmSettingsWin, nullptr);
  EXPECT_TRUE(AlarmSettingsWin->Visible());
  Hooks().closeAlerts();
  EXPECT_EQ(Alarm, nullptr);

  // An instrument chosen in the wizard while a picker is shown goes into the picker, as its OK.
  {
    TSelStockDlg picker(form, -1, 0);
    ActiveInstrumentPicker = &picker;
    Hooks().pickerChoose(STKPTR(0, 0, 3));
    ActiveInstrumentPicker = nullptr;
    EXPECT_EQ(+picker.instrument.code, 3);
    EXPECT_EQ(picker.ModalResult(), mrOk);
  }

  // Command 59 is the full-screen switch.
  ASSERT_TRUE(WizardCommandRunner);
  WizardCommandRunner(59);
  EXPECT_TRUE(form->MenuItem95->Checked());
  WizardCommandRunner(59);
  EXPECT_FALSE(form->MenuItem95->Checked());
}

// The view switches keep the bar, its twin item of the bars' pop-up and the setting together;
// the test tools' checks follow their rules.
TEST_F(CommandsTest, ViewAndTestSwitchesKeepTheirChecksAndSettings) {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  struct Bar { const char* key; TMenuItem *item, *twin; TControl* bar; } bars[] = {
      {"ToolBar", form->MenuItem100, form->N5, form->ToolBar1},
      {"StatusBar", form->MenuItem103, form->N6, form->StatusBar},
  };
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.key);
    b.item->SetChecked(true);
    b.item->Click();
    EXPECT_FALSE(b.twin->Checked());
    EXPECT_FALSE(b.bar->Visible());
    EXPECT_EQ(config->GetInt(4, "Parameter", b.key, 1), 0);
    b.twin->Click();
    EXPECT_TRUE(b.item->Checked());
    EXPECT_TRUE(b.bar->Visible());
    EXPECT_EQ(config->GetInt(4, "Parameter", b.key, 0), 1);
  }
  form->N51->SetChecked(false);
  form->N51->Click();
  EXPECT_TRUE(BoardGridLinesChecked);
  EXPECT_EQ(config->GetInt(4, "Parameter", "ReportGridding", 0), 1);
  form->N51->Click();
  EXPECT_FALSE(BoardGridLinesChecked);

  // "服务端优先" checked: the three rules are off and clicks on them change nothing.
  auto rules = [&] {
    std::string out;
    for (TMenuItem* r : {form->N86, form->N87, form->N88})
      out += std::string(r->Enabled() ? "e" : "-") + (r->Checked() ? "x" : ".");
    return out;
  };
  EXPECT_EQ(rules(), "-x-.-.");
  form->N84->Click();
  EXPECT_EQ(rules(), "exe.e.");
  form->N87->Click();
  EXPECT_EQ(rules(), "e.exe.");
  form->N84->Click();
  form->N88->Click();
  EXPECT_EQ(rules(), "-.-x-.");

  form->KH1->Click();
  form->T2->Click();
  EXPECT_TRUE(MainFormKH1Checked && MainFormT2Checked);
  form->KH1->Click();
  form->T2->Click();
  EXPECT_FALSE(MainFormKH1Checked || MainFormT2Checked);
}

// The drawing-tool items act on the active K-line chart's palette: one tool pressed at a time
// (the same one twice stays pressed), "全部删除" after a question, "螺历" as a switch.
TEST_F(CommandsTest, DrawingToolItemsPressThePalettesButtons) {
  bool shown = false;
  int down = -1;
  MFrameHooks& h = Hooks();
  h.makeLineToolBox = [] { return true; };
  h.lineToolBoxVisible = [&] { return shown; };
  h.showLineToolBox = [&](bool show) { shown = show; Log(std::string("palette ") + (show ? "shown" : "hidden")); };
  h.lineToolButton = [](int n, bool d) { Log("button " + std::to_string(n) + (d ? " down" : " up")); };
  h.lineToolButtonDown = [&](int n) { return down < 0 ? -1 : n == down ? 1 : 0; };
  kwin::testing::MessageBoxRecorder boxes;
  Activate(AddPane(kViewQuoteBoard));
  log.clear();
  form->LineItems[1]->Click();
  EXPECT_EQ(Join(log), "") << "no K-line chart";
  Activate(AddPane(kViewKLine));
  const int deleteAll = static_cast<int>(ChartCommand::kDeleteAllLines);
  const int spiral = static_cast<int>(ChartCommand::kSpiralCalendar);
  const int lineMenu = static_cast<int>(ChartCommand::kDrawingLineMenu);
  struct Step { int item; int answer; std::string expected; } steps[] = {
      {1, 0, "palette shown; chart kline " + std::to_string(lineMenu) + " 1; button 1 down"},
      {5, 0, "button 1 up; button 5 down"},
      {5, 0, "button 5 up; button 5 down"},
      {19, IDNO, "button 5 up"},
      {19, IDYES, "chart kline " + std::to_string(deleteAll) + " 0"},
      {28, 0, "button 28 down; chart kline " + std::to_string(spiral) + " 1"},
      {28, 0, "button 28 up; chart kline " + std::to_string(spiral) + " 0"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.item);
    log.clear();
    boxes.Clear();
    if (st.answer) boxes.QueueAnswer(st.answer);
    form->LineItems[st.item]->Click();
    EXPECT_EQ(Join(log), st.expected);
    EXPECT_EQ(boxes.Boxes().size(), st.item == 19 ? 1u : 0u);
  }
  EXPECT_EQ(form->LineToolIndex, -1);
  // The menu shows the palette's pressed button, and keeps its marks without a palette.
  down = 7;
  form->MenuItem128Click(nullptr);
  for (int n = 1; n <= 29; ++n) EXPECT_EQ(form->LineItems[n]->Checked(), n == 7) << n;
  down = -1;
  form->MenuItem128Click(nullptr);
  EXPECT_TRUE(form->LineItems[7]->Checked());
}

// Commands that end in a dialog, a pane message or a program: what each reaches, and the
// message of the failures.
TEST_F(CommandsTest, ToolCommandsReachTheirDialogsOrSayWhyNot) {
  MFrameHooks& h = Hooks();
  bool settingsOk = false;
  h.runBlockEditor = [] { Log(std::string("block editor") + (ModalDialogOpen ? " modal" : "")); };
  h.buildBlockMenu = [] { Log("block menu"); };
  h.runStatusBarSettings = [&] { Log(std::string("status settings") + (ModalDialogShowing ? " showing" : "")); return settingsOk; };
  h.reloadStatusBarCenter = [] { Log("reload status"); };
  h.updateQuoteSubscription = [](bool only) { Log(std::string("subscribe ") + (only ? "1" : "0")); };
  h.showOptionFilter = [] { Log("option filter"); };
  kwin::testing::MessageBoxRecorder boxes;
  struct Case { const char* what; std::function<void()> run; bool ok; const char* expected; const char* box; } cases[] = {
      {"block settings", [&] { form->MenuItem144->Click(); }, false, "block editor modal; block menu", ""},
      {"status bar cancelled", [&] { form->C3->Click(); }, false, "status settings showing", ""},
      {"status bar OK", [&] { form->C3->Click(); }, true, "status settings showing; reload status; subscribe 1", ""},
      {"option screening", [&] { form->OptionFilt->Click(); }, false, "option filter", ""},
      {"option board", [&] { form->T5->Click(); }, false, "page 2849 0", ""},
      {"no configuration program", [&] { form->N67->Click(); }, false, "", "启动配置程序失败。  "},
      {"user folder", [&] { form->N30->Click(); }, false, "", "无法打开用户配置文件所在的目录。  "},
  };
  Activate(AddPane(kViewQuoteBoard));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settingsOk = c.ok;
    log.clear();
    boxes.Clear();
    c.run();
    ktest::Pump(5);
    EXPECT_EQ(Join(log), c.expected);
    const auto shown = boxes.Boxes();
    EXPECT_EQ(shown.empty() ? std::string() : shown[0].text, c.box);
  }
  EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
}

// The simulated opening makes the chosen market live and tells the main form; the clock command
// puts the market's server time one day back. Both hurry the next name-table refresh.
TEST_F(CommandsTest, TheMarketTestToolsActOnTheChosenMarket) {
  MKTINFO info{};
  info.marketId = 2000;
  std::strcpy(info.shortName, "TF");
  std::strcpy(info.extension, "qx");
  info.capacity = 1;
  info.typeCount = 1;
  const int savedCount = MarketCount;
  TMarketData* saved = MarketTable[0];
  auto market = std::make_unique<TMarketData>(0, info);
  MarketTable[0] = market.get();
  MarketCount = 1;
  int chosen = -1;
  Hooks().runMarketSelect = [&] { return chosen; };
  form->O3->Click();
  EXPECT_FALSE(form->ForceNameTableRefresh) << "nothing chosen";
  chosen = 0;
  market->MarketState = 1;
  MSG posted{};
  form->O3->Click();
  EXPECT_EQ(market->MarketState, 2);
  EXPECT_TRUE(form->ForceNameTableRefresh);
  EXPECT_TRUE(PeekMessageA(&posted, form->Handle(), UM_DATA_NOTIFY, UM_DATA_NOTIFY, PM_REMOVE));
  EXPECT_EQ(posted.wParam, 3u);
  EXPECT_EQ(posted.lParam, 0x10002);
  form->ForceNameTableRefresh = false;
  SetServerTime(*market, DateTimeRec(2026, 3, 1, 10, 0, 0));
  form->N111->Click();
  EXPECT_EQ(market->LastServerTime, DateTimeRec(2026, 2, 28, 10, 0, 0));
  EXPECT_TRUE(form->ForceNameTableRefresh);
  MarketTable[0] = saved;
  MarketCount = savedCount;
}

// The hint tip stays inside the main form: above the cursor near the bottom, against the right
// edge near it, never off the screen's top or left; key marks of the trading buttons show none.
TEST_F(CommandsTest, TheHintTipStaysInsideTheMainForm) {
  const RECT frame{100, 50, 900, 650};
  struct Case { POINT cursor; SIZE tip; POINT at; } cases[] = {
      {{300, 300}, {80, 20}, {300, 300}},
      {{300, 640}, {80, 20}, {300, 588}},
      {{860, 300}, {80, 20}, {820, 300}},
      {{860, 640}, {80, 20}, {820, 588}},
      {{10, 20}, {80, 700}, {10, 0}},
      {{50, 300}, {950, 20}, {0, 300}},
  };
  for (const Case& c : cases) {
    const POINT at = HintTipPlace(c.cursor, c.tip, frame);
    EXPECT_EQ(at.x, c.at.x) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(at.y, c.at.y) << c.cursor.x << "," << c.cursor.y;
  }
  ShowWithoutItsHandlers();
  Application->SetHint("^0");
  form->AppHint(nullptr);
  EXPECT_EQ(form->HintTip, nullptr);
  Application->SetHint("数据刷新");
  form->AppHint(nullptr);
  ASSERT_NE(form->HintTip, nullptr);
  EXPECT_STREQ(form->HintTip->text, "数据刷新");
  EXPECT_TRUE(IsWindowVisible(form->HintTip->hwnd));
  Application->SetHint("");
  form->AppHint(nullptr);
  EXPECT_FALSE(IsWindowVisible(form->HintTip->hwnd));
  delete form->HintTip;
  form->HintTip = nullptr;
}

}  // namespace
