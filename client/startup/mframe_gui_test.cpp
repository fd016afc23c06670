// The main form: its fresh state, the router posted every private message, the first show,
// the close query and the close order against recording hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_list_view.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_frame.h"
#include "client/startup/production_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/net/client_right.h"
#include "client/foundation/system_messages.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_file.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/files.h"
#include "platform/win32/input.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

using kwin::testing::MessageBoxRecorder;
using kwin::testing::TempTree;

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// A pane's window that notes what it is sent.
class PaneWindow : public EWnd {
 public:
  explicit PaneWindow(std::vector<std::string>* calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= 0x0400 || msg == WM_NCMOUSEMOVE)
      calls_->push_back(name_ + " sent " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                        std::to_string(lParam));
    return EWnd::WindowProc(msg, wParam, lParam);
  }

 private:
  std::vector<std::string>* calls_;
  std::string name_;
};

int32_t BoundTradeInitialize(HWND, UINT, int32_t, const char*, const char*, const char*, const char*) { return 0; }

class MFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    Hooks() = MFrameHooks();
    // Creation logs in: the login window answers at once, as after a login without clients.
    previousLoginRun = SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    InstallRecorders();
    form = new TMFrame(nullptr);
    form->HandleNeeded();
  }
  void TearDown() override {
    SetMainViewContainer(nullptr);
    panes.clear();
    delete container;
    delete form;
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousLoginRun);
    g_TradeApi.TradeInitialize = nullptr;
    QuoteStripBlockId = 0;
  }

  std::string Name(TMultiViewChild* p) { return names.count(p) ? names[p] : "?"; }
  void Note(std::string s) { calls.push_back(std::move(s)); }

  void InstallRecorders() {
    MFrameHooks& h = Hooks();
    auto wl = [this](const char* n) {
      return [this, n](WPARAM w, LPARAM l) {
        Note(std::string(n) + " " + std::to_string(w) + " " + std::to_string(l));
      };
    };
    auto plain = [this](const char* n) { return [this, n] { Note(n); }; };
    auto pane = [this](const char* n) { return [this, n](TMultiViewChild* p) { Note(std::string(n) + " " + Name(p)); }; };
    auto paneInt = [this](const char* n) {
      return [this, n](TMultiViewChild* p, int v) { Note(std::string(n) + " " + Name(p) + " " + std::to_string(v)); };
    };
    h.dataNotify = wl("dataNotify");
    h.marketEvent = wl("marketEvent");
    h.clientCallback = wl("clientCallback");
    h.tradeUpdate = wl("tradeUpdate");
    h.tradeEvent = wl("tradeEvent");
    h.applySkin = pane("applySkin");
    h.setBarWidthLevel = paneInt("barWidth");
    h.setTickZoom = paneInt("tickZoom");
    h.applyViewAttr = pane("applyViewAttr");
    h.afterCreate = pane("afterCreate");
    h.blockDeleted = paneInt("blockDeleted");
    h.followFlag = [this](TMultiViewChild* p) { return following.count(p) > 0; };
    h.followInstrument = [this](TMultiViewChild* t, TMultiViewChild* s) { Note("follow " + Name(t) + " from " + Name(s)); };
    h.newsTypeFilter = [this](TMultiViewChild* p) { return newsFilter[p]; };
    h.newsInsertLine = [this](TMultiViewChild* p, const char* line, int id) {
      Note("news " + Name(p) + " [" + line + "] " + std::to_string(id));
    };
    h.measureQuoteStrip = plain("measureStrip");
    h.layoutQuoteStrip = [this](int v) { Note("layoutStrip " + std::to_string(v)); };
    h.updateQuoteSubscription = [this](bool changed) { Note(std::string("subscribe ") + (changed ? "1" : "0")); };
    h.quoteStripVisible = [this] { return stripVisible; };
    h.toolButton17Click = plain("toolButton17");
    h.n64Click = plain("n64");
    h.connectClick = plain("connect");
    h.onReconnected = plain("reconnected");
    h.focusLeft = [this](LPARAM control, HWND) { Note("focusLeft " + std::to_string(control)); };
    h.setLinkState = [this](int tag, const char* hint) { Note("linkState " + std::to_string(tag) + " " + hint); };
    h.alarmPopup = plain("alarmPopup");
    h.activePane = [this] { return activePane; };
  }

  // One pane of each view the router tells apart, and three news views with their filters.
  void MakePage() {
    container = new TMultiViewMain();
    SetMainViewContainer(container);
    struct Spec { const char* name; uint16_t type; int filter; };
    for (Spec s : {Spec{"trend", 0x1001, 0}, Spec{"kline", 0x1002, 0}, Spec{"board", 0x2001, 0},
                   Spec{"news0", 0x2003, 0}, Spec{"news3", 0x2003, 3}, Spec{"news1", 0x2003, 1},
                   Spec{"option", 0x2006, 0}, Spec{"empty", 0, 0}}) {
      auto child = std::make_unique<TMultiViewChild>(container);
      child->ViewType = s.type;
      names[child.get()] = s.name;
      newsFilter[child.get()] = s.filter;
      byName[s.name] = child.get();
      panes.push_back(std::move(child));
    }
    klineWindow = std::make_unique<PaneWindow>(&calls, "kline");
    ASSERT_TRUE(klineWindow->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
    byName["kline"]->StandInWindow = klineWindow->hwnd;
  }

  void Post(UINT msg, WPARAM w, LPARAM l) {
    ASSERT_TRUE(PostMessageA(form->Handle(), msg, w, l));
    ktest::Pump(30);
  }

  TempTree tree;
  TMFrame* form = nullptr;
  LoginWindowRun previousLoginRun;
  TMultiViewMain* container = nullptr;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  std::unique_ptr<PaneWindow> klineWindow;
  std::map<TMultiViewChild*, std::string> names;
  std::map<std::string, TMultiViewChild*> byName;
  std::map<TMultiViewChild*, int> newsFilter;
  std::set<TMultiViewChild*> following;
  TMultiViewChild* activePane = nullptr;
  bool stripVisible = false;
  std::vector<std::string> calls;
};

TEST_F(MFrameTest, FreshFormHasNoReconnectionNoToolAndNoOrderContract) {
  EXPECT_EQ(form->ReconnectTries, -1);
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_FALSE(form->OrderContract.IsValid());
  EXPECT_EQ(form->OrderContract.market, 255);
  EXPECT_EQ(Val(form->OrderContract.code), 0xFFFF);
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->MenuBar.menu, form->MainMenu1);
  // The web menus stay off the bar until their settings fill them.
  form->MenuBar.Layout();
  std::vector<std::string> shown;
  for (int i = 0; TMenuItem* item = form->MenuBar.ItemOf(i); ++i) shown.push_back(item->Caption().c_str());
  EXPECT_EQ(Join(shown), "系统; 页面; 板块; 分析; 新闻; 特色功能; 交易; 工具; 帮助");
  form->MenuItem142->SetVisible(false);
  shown.clear();
  for (int i = 0; TMenuItem* item = form->MenuBar.ItemOf(i); ++i) shown.push_back(item->Caption().c_str());
  EXPECT_EQ(Join(shown), "系统; 页面; 板块; 分析; 新闻; 特色功能; 工具; 帮助");
}

// The status bar holds its owner-drawn panels in their places, Panel2 sized from the bar's
// width; the form keeps a two-pixel border of its own where its frames paint.
TEST_F(MFrameTest, StatusPanelsAndOwnBorder) {
  ASSERT_NE(form->Panel2, nullptr);
  for (TControl* p : std::initializer_list<TControl*>{form->Panel1, form->Panel2, form->Panel3,
                                                      form->Panel5, form->Panel6})
    EXPECT_EQ(p->Parent(), form->StatusBar);
  EXPECT_FALSE(form->Panel3->Visible());
  EXPECT_FALSE(form->Panel7->Visible());
  EXPECT_EQ(form->XPListView1->Parent(), form->Panel7);
  for (int formWidth : {1024, 700}) {
    form->SetBounds(0, 0, formWidth, 600);
    ktest::Pump(10);
    const int status = form->StatusBar->Width();
    EXPECT_EQ(status, formWidth - 2 * kFrameMargin);
    EXPECT_EQ(form->Panel2->Width(),
              status >= 804 ? 686 : status - form->Panel6->Width() - form->Panel5->Width())
        << formWidth;
    EXPECT_EQ(form->Panel6->Left() + form->Panel6->Width(), status);
  }
  RECT client{}, window{};
  GetClientRect(form->Handle(), &client);
  GetWindowRect(form->Handle(), &window);
  EXPECT_EQ(client.right, window.right - window.left - 2 * kFrameMargin);
  EXPECT_EQ(client.bottom, window.bottom - window.top - 2 * kFrameMargin);
}

// Shown, the form paints its outer frames in its border, the tool bar and the page bar their
// gradients from the top colour to the bottom one.
TEST_F(MFrameTest, FramesAndBarGradientsPaint) {
  form->Closing = true;  // no page container for this one
  form->FrameColor1 = RGB(10, 20, 30);
  form->FrameColor2 = RGB(40, 50, 60);
  form->SkinColors.ToolBarTop = RGB(250, 0, 0);
  form->SkinColors.ToolBarBottom = RGB(0, 0, 250);
  form->SkinColors.PageBarTop = RGB(0, 200, 0);
  form->SkinColors.PageBarBottom = RGB(200, 0, 200);
  form->Show();
  ktest::Pump(30);
  const ktest::Image whole = ktest::Grab(form->Handle());
  EXPECT_EQ(whole.At(0, whole.height / 2), form->FrameColor1);
  EXPECT_EQ(whole.At(1, whole.height / 2), form->FrameColor2);
  EXPECT_EQ(whole.At(whole.width / 2, whole.height - 2), form->FrameColor2);
  struct Bar { TControl* bar; COLORREF top, bottom; };
  for (Bar b : {Bar{form->ToolBar1, RGB(250, 0, 0), RGB(0, 0, 250)},
                Bar{form->PageBar, RGB(0, 200, 0), RGB(200, 0, 200)}}) {
    const ktest::Image img = ktest::Grab(static_cast<TWinControl*>(b.bar)->Handle());
    ASSERT_GT(img.height, 2) << b.bar->Name.c_str();
    ASSERT_GT(img.width, 2) << b.bar->Name.c_str();
    EXPECT_EQ(img.At(img.width / 2, 0), b.top) << b.bar->Name.c_str();
    EXPECT_EQ(img.At(img.width / 2, img.height - 1), b.bottom) << b.bar->Name.c_str();
  }
  form->Hide();
}

// Each private message posted to the form reaches its handler or hook with its arguments;
// pane walks run from the last pane to the first.
TEST_F(MFrameTest, RouterSendsEveryPrivateMessageToItsHandler) {
  CReferMgr zones;  // the reference time zone of the headlines
  MakePage();
  static uint8_t infoRecord[64];
  std::memset(infoRecord, 0, sizeof infoRecord);
  const int32_t kind = 6, itemId = 77;
  const uint32_t when = (930u << 20) | 1215u;  // 12-15 09:30
  std::memcpy(infoRecord, &kind, 4);
  std::memcpy(infoRecord + 4, &when, 4);
  std::memcpy(infoRecord + 8, &itemId, 4);
  std::strcpy(reinterpret_cast<char*>(infoRecord + 12), "headline");

  struct Row {
    UINT msg;
    WPARAM w;
    LPARAM l;
    std::function<void()> before;
    std::string expected;
  };
  TMultiViewChild* kline = byName["kline"];
  TMultiViewChild* trend = byName["trend"];
  const LPARAM klineParam = reinterpret_cast<LPARAM>(kline);
  const std::vector<Row> rows = {
      {UM_DATA_NOTIFY, 1, 5, nullptr, "dataNotify 1 5"},
      {UM_INDEX_CHANGED, 7, 8, nullptr, "kline sent 2125 7 8"},
      {UM_INDEX_PARAM_CHANGED, 9, 10, nullptr, "kline sent 2126 9 10"},
      {UM_OPTIONS_CHANGED, 0, 1, [&] { form->DrawGrid1->SetColor(static_cast<TColor>(0x123456)); },
       "viewFonts; applySkin empty; applySkin option; applySkin news1; applySkin news3; "
       "applySkin news0; applySkin board; applySkin kline; applySkin trend; repaintPages; "
       "measureStrip; layoutStrip 1; subscribe 1"},
      {UM_OPTIONS_CHANGED, 0, 3, nullptr, "barWidth kline 16"},
      {UM_OPTIONS_CHANGED, 0, 5, nullptr, "tickZoom trend 3"},
      {UM_OPTIONS_CHANGED, 0, 2, nullptr, "applySkin kline"},
      {UM_OPTIONS_CHANGED, 0, 4, nullptr, "applySkin kline"},
      {UM_OPEN_TRADE_PANEL, 0, 0, nullptr, ""},
      {UM_OPEN_TRADE_PANEL, 0, 0, [] { g_TradeApi.TradeInitialize = BoundTradeInitialize; }, "toolButton17"},
      {UM_REQUEST_MESSAGES, 0, 0, nullptr, ""},
      {UM_LINK_CLOSED, 0, 1, nullptr, ""},
      {UM_LINK_CLOSED, 2, 0, nullptr, "linkState 0 未联机"},
      {UM_LINK_CLOSED, 1, 0, nullptr, "linkState 0 未联机; connect"},
      {UM_ALARM_POPUP, 0, 0, nullptr, "alarmPopup"},
      {UM_MENUBAR_BUTTON, 0, 0, nullptr, "n64"},
      {UM_MENUBAR_BUTTON, 1, 0, nullptr, "toolButton17"},
      {UM_MENUBAR_BUTTON, 2, 0, nullptr, ""},
      {UM_SERVER_MESSAGE, 0, 0, nullptr, ""},
      {UM_INFO_LINE, 0, reinterpret_cast<LPARAM>(infoRecord), nullptr,
       "news news3 [  12/15  9:30 headline] 77; news news0 [  12/15  9:30 headline] 77"},
      {UM_FOLLOW_INSTRUMENT, 0, klineParam, nullptr, ""},
      {UM_FOLLOW_INSTRUMENT, 0, klineParam,
       [&] { following = {kline, trend, byName["board"]}; }, "follow trend from kline"},
      {UM_OVERLAY_ERROR, 0, 0, nullptr, ""},
      {UM_TRADE_UPDATE, 3, 4, nullptr, "tradeUpdate 3 4"},
      {UM_TRADE_RESULT, 5, 6, nullptr, "tradeEvent 5 6"},
      {UM_FOCUS_LEFT, 0, 42, nullptr, "focusLeft 42"},
      {UM_MARKET_EVENT, 31, 2, nullptr, "marketEvent 31 2"},
      {UM_CLIENT_CALLBACK, 1, 2, nullptr, "clientCallback 1 2"},
      {UM_RESUBSCRIBE, 0, 0, nullptr, "subscribe 1"},
      {UM_RESUBSCRIBE, 1, 0, nullptr, "subscribe 0"},
      {UM_BLOCK_DELETED, 5, 0, nullptr, "blockDeleted board 5"},
      {UM_BLOCK_DELETED, 0x10005, 0, [&] { stripVisible = true; QuoteStripBlockId = 5; },
       "layoutStrip 1; subscribe 1; blockDeleted board 5"},
      {UM_CHART_RELAYOUT, 0, 0, nullptr, ""},
      {UM_CHART_RELAYOUT, 0, 0, [&] { activePane = byName["board"]; }, ""},
      {UM_CHART_RELAYOUT, 0, 0, [&] { activePane = kline; }, "afterCreate kline"},
      {UM_VIEW_PROPERTY_CHANGED, 0, 0, nullptr,
       "applyViewAttr option; applyViewAttr board; applyViewAttr kline; applyViewAttr trend"},
      {UM_RELOGIN_DONE, 0, 0, [&] { form->Timer3->SetEnabled(true); }, "reconnected"},
  };
  Hooks().createViewFonts = [this] { Note("viewFonts"); };
  Hooks().repaintPageContainer = [this] { Note("repaintPages"); };
  MessageBoxRecorder boxes;
  for (const Row& row : rows) {
    calls.clear();
    if (row.before) row.before();
    boxes.QueueAnswer(IDYES);
    Post(row.msg, row.w, row.l);
    EXPECT_EQ(Join(calls), row.expected) << "message " << row.msg << " " << row.w << " " << row.l;
  }
  // The reloaded scheme's colour 17 is the quote strip's background.
  EXPECT_NE(ColorTable[16], 0x123456u);
  EXPECT_EQ(form->DrawGrid1->Color(), static_cast<TColor>(ColorTable[16]));
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_EQ(QuoteStripBlockId, -1);
  ASSERT_NE(form->InfoLines, nullptr);
  EXPECT_STREQ(form->InfoLines->text, "headline");
  EXPECT_GT(form->InfoLines->width, 0);
  EXPECT_EQ(form->InfoLines->next, nullptr);
  std::vector<std::string> texts;
  for (const auto& b : boxes.Boxes()) texts.push_back(b.caption + ": " + b.text);
  EXPECT_EQ(Join(texts),
            "提示: 由于其他同名用户登录，您已被行情服务器断开。  ; "
            "错误: 网络故障，与服务器的连接已断开。是否重新连接？  ; "
            "错误: 叠加品种后时间轴大于1天，无法完成叠加。");
}

// The notice that the mouse left goes to the active pane, and only when there is one.
// No automatic order fires over a lost trade link or after the library ended the session,
// whatever the trading panel does with the result; other results leave the arming alone.
TEST_F(MFrameTest, TradeLinkLostAndSessionEndDisarmTheAutomaticOrders) {
  // Kind 2 is the link state: negative lost, positive back.
  struct Row { WPARAM w; LPARAM l; uint8_t armed; } rows[] = {
      {2, -1, 0}, {2, -2, 0}, {2, 1, 1}, {2, 0, 1}, {30, 0, 0}, {30, 1, 1}, {21, 0, 1}, {3, 0, 1},
  };
  for (const Row& row : rows) {
    autoOrdersArmed = 1;
    calls.clear();
    Post(UM_TRADE_RESULT, row.w, row.l);
    EXPECT_EQ(autoOrdersArmed, row.armed) << row.w << " " << row.l;
    EXPECT_EQ(calls.size(), 1u);  // the trading panel still gets it
  }
  autoOrdersArmed = 0;
}

TEST_F(MFrameTest, NonClientMouseMoveReachesTheActivePane) {
  MakePage();
  Post(WM_NCMOUSEMOVE, 5, 6);
  EXPECT_EQ(Join(calls), "");
  activePane = byName["kline"];
  Post(WM_NCMOUSEMOVE, 5, 6);
  EXPECT_EQ(Join(calls), "kline sent 160 0 0");
}

TEST_F(MFrameTest, ServerNoticeIsShownFromItsRecord) {
  form->ReconnectTries = 5;
  auto* record = static_cast<char*>(HeapAllocGuarded(64));
  std::memset(record, 0, 64);
  std::strcpy(record + 20, "服务器维护");
  MessageBoxRecorder boxes;
  Post(UM_LINK_CLOSED, 2, reinterpret_cast<LPARAM>(record));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "服务器维护");
  EXPECT_EQ(boxes.Boxes()[0].type, 0x40030u);
  EXPECT_EQ(form->ReconnectTries, -1);
}

TEST_F(MFrameTest, FirstShowMakesThePageContainerOnce) {
  form->Closing = true;
  form->FormShow(form);
  EXPECT_EQ(form->PageContainer, nullptr);
  form->Closing = false;
  form->FormShow(form);
  ASSERT_NE(form->PageContainer, nullptr);
  TMultiViewMain* first = form->PageContainer;
  form->FormShow(form);
  EXPECT_EQ(form->PageContainer, first);
  EXPECT_EQ(GetMainViewContainer(), first);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, form->Handle(), UM_REQUEST_MESSAGES, UM_REQUEST_MESSAGES, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, form->Handle(), UM_REQUEST_MESSAGES, UM_REQUEST_MESSAGES, PM_REMOVE));
  SetMainViewContainer(nullptr);
  delete form->PageContainer;
  form->PageContainer = nullptr;
}

TEST_F(MFrameTest, CloseQueryAsksByPageAndSetting) {
  struct Row {
    const char* name;
    bool closing;
    std::string page;
    bool emptyPane;
    int showExitHint;  // -1: not in usersetting.ini
    std::vector<int> answers;
    bool canClose;
    std::string boxes;
    bool saved;
  };
  const std::string save = "对默认页面所作的修改不会被保存，是否另存当前页面？  ";
  // Read through the settings store: a default loses its trailing blanks as the profile reads do.
  const std::string exitQ = "退出金融投资分析系统？";
  const std::vector<Row> rows = {
      {"closing", true, "Default", true, -1, {}, true, "", false},
      {"default no", false, "Default", true, -1, {IDNO}, true, save, false},
      {"default cancel", false, "..\\CFG\\default.PPG", false, -1, {IDCANCEL}, false, save, false},
      {"default yes, empty pane", false, "", true, -1, {IDYES}, false, save + "|请先指定空白窗口的内容。  ", false},
      {"default yes", false, "Default", false, -1, {IDYES}, true, save, true},
      {"named yes", false, "..\\cfg\\mine.ppg", false, -1, {IDYES}, true, exitQ, false},
      {"named no", false, "..\\cfg\\mine.ppg", false, -1, {IDNO}, false, exitQ, false},
      {"no exit hint", false, "..\\cfg\\mine.ppg", false, 0, {}, true, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.showExitHint >= 0)
      tree.WriteFile("KorlanUser/usersetting.ini", "[UI]\r\nShowExitHint=" + std::to_string(row.showExitHint) + "\r\n");
    else
      tree.WriteFile("KorlanUser/usersetting.ini", "");
    container = new TMultiViewMain();
    form->PageContainer = container;
    SetMainViewContainer(container);
    auto full = std::make_unique<TMultiViewChild>(container);
    auto other = std::make_unique<TMultiViewChild>(container);
    full->ViewType = 0x2001;
    other->ViewType = row.emptyPane ? 0 : 0x1002;
    bool saved = false;
    Hooks().pagePath = [&] { return row.page; };
    Hooks().savePageAs = [&] { saved = true; };
    form->Closing = row.closing;
    MessageBoxRecorder boxes;
    for (int a : row.answers) boxes.QueueAnswer(a);
    bool canClose = true;
    form->FormCloseQuery(form, canClose);
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    std::string joined;
    for (const auto& t : texts) joined += (joined.empty() ? "" : "|") + t;
    EXPECT_EQ(canClose, row.canClose);
    EXPECT_EQ(joined, row.boxes);
    EXPECT_EQ(saved, row.saved);
    SetMainViewContainer(nullptr);
    form->PageContainer = nullptr;
    full.reset();
    other.reset();
    delete container;
    container = nullptr;
  }
}

class MFrameCloseTest : public MFrameTest {
 protected:
  void InstallCloseRecorders(const char* failing = nullptr) {
    MFrameHooks& h = Hooks();
    auto step = [this, failing](const char* n) {
      return [this, n, failing] {
        Note(n);
        if (failing && std::strcmp(n, failing) == 0) throw std::runtime_error("refused");
      };
    };
    h.clearConditionOrders = step("clearConditionOrders");
    h.freeContractTable = step("freeContractTable");
    h.saveTradePanel = [this](const char* investor) { Note(std::string("saveTradePanel ") + investor); };
    h.deleteKeyboardWizard = step("deleteKeyboardWizard");
    h.closeLineToolBox = step("closeLineToolBox");
    h.saveTableDefs = step("saveTableDefs");
    h.saveOptionColumnDefs = step("saveOptionColumnDefs");
    h.closeAlerts = step("closeAlerts");
    h.pagePath = [this] {
      Note("pagePath");
      return std::string("..\\cfg\\mine.ppg");
    };
    h.closeDragOverlay = step("closeDragOverlay");
    h.releaseBlockTree = step("releaseBlockTree");
    h.freeBoardTableBuffer = step("freeBoardTableBuffer");
    h.destroySockWindow = step("destroySockWindow");
    h.tradeLog = [this](int code, const char* text) { Note("tradeLog " + std::to_string(code) + " " + text); };
  }
  void Close() {
    form->SetUpRun = true;  // a run past the login
    form->PageContainer = new TMultiViewMain();
    SetMainViewContainer(form->PageContainer);
    form->LineToolBox = reinterpret_cast<TLineToolBox*>(form);  // only its presence counts here
    form->SetBounds(10, 20, 800, 600);
    calls.clear();  // what the resize asked for is no step of the close
    form->T1->SetChecked(true);
    TCloseAction action = caHide;
    form->FormClose(form, action);
    EXPECT_EQ(action, caHide);
  }
  const std::string order =
      "clearConditionOrders; freeContractTable; deleteKeyboardWizard; closeLineToolBox; "
      "saveTableDefs; saveOptionColumnDefs; closeAlerts; pagePath; closeDragOverlay; "
      "releaseBlockTree; freeBoardTableBuffer; destroySockWindow";
};

TEST_F(MFrameCloseTest, StepsRunInOrderAndWriteTheSettingsAndTheLastPage) {
  InstallCloseRecorders();
  kwin::testing::LogCapture log;
  const int theme = LastTheme;
  LastTheme = 1;  // a display style chosen during the run
  Close();
  LastTheme = theme;
  EXPECT_EQ(Join(calls), order);
  EXPECT_FALSE(log.Contains("close:"));
  EXPECT_EQ(form->PageContainer, nullptr);
  EXPECT_EQ(form->LineToolBox, nullptr);
  EXPECT_EQ(form->ReconnectTries, -1);
  const std::string lp3 = tree.ReadFile("KorlanUser/LP3.DAT");
  ASSERT_EQ(lp3.size(), 260u);
  EXPECT_STREQ(lp3.c_str(), "..\\cfg\\mine.ppg");
  EXPECT_EQ(lp3.find_first_not_of('\0', std::strlen("..\\cfg\\mine.ppg")), std::string::npos);
  const std::string settings = tree.ReadFile("KorlanUser/Setting.ini");
  EXPECT_NE(settings.find("TickFirst=1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WndPos=0,10,20,800,600"), std::string::npos) << settings;
  EXPECT_NE(settings.find("LastTheme=1"), std::string::npos) << settings;
  // Written whole and renamed: no scratch file is left beside them.
  EXPECT_TRUE(tree.ScratchFiles("KorlanUser").empty());
}

// A window left "maximised" that the system never made cover the screen (no window manager)
// is stored with the size it has, as a normal one; one that covers the work area as maximised.
TEST_F(MFrameCloseTest, AMaximisedWindowThatDoesNotCoverTheScreenKeepsItsSize) {
  const TRect work = Screen->WorkAreaRect();
  const struct {
    int width, height;
    const char* stored;
  } cases[] = {{500, 400, "0,10,20,500,400"}, {work.Width(), work.Height(), "2,"}};
  InstallCloseRecorders();
  form->SetUpRun = true;
  for (const auto& c : cases) {
    form->SetBounds(10, 20, c.width, c.height);
    form->SetWindowState(wsMaximized);
    ASSERT_EQ(form->Width(), c.width) << "the form is not shown: nothing maximises it";
    TCloseAction action = caHide;
    form->FormClose(form, action);
    const std::string settings = tree.ReadFile("KorlanUser/Setting.ini");
    EXPECT_NE(settings.find(std::string("WndPos=") + c.stored), std::string::npos) << settings;
  }
  form->SetWindowState(wsNormal);
}

// A page of two empty halves.
std::string TwoEmptyPanes() {
  PageFileTree t;
  std::strcpy(t.name, "左右");
  t.top = std::make_unique<PageTreeNode>();
  for (auto* half : {&t.top->first, &t.top->second}) {
    *half = std::make_unique<PageTreeNode>();
    (*half)->ratio = 0.5f;
    (*half)->leaf = std::make_unique<PageLeaf>();
  }
  t.top->second->place = kPlaceRight;
  return EncodePageFile(t);
}

// A pane closed on the page open at the close is there again at the next start when pages are
// saved automatically: the user's page is saved as it was left, a system page is never written.
TEST_F(MFrameCloseTest, TheNextStartOpensTheLastPageAsTheCloseLeftIt) {
  const struct {
    const char* file;  // in the installation
    const char* path;  // as the page list names it
    int panesAfterRestart;
  } cases[] = {{"KorlanUser/mine.ppg", "..\\..\\KorlanUser\\mine.ppg", 1},
               {"korlan/cfg/qxpage0.ppg", "..\\cfg\\qxpage0.ppg", 2}};
  InstallCloseRecorders();
  Hooks().pagePath = ProductionHooks().pagePath;
  TMFrame* savedMain = MFrame;
  MFrame = form;
  form->N17->SetChecked(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(tree.WriteFile(c.file, TwoEmptyPanes()));
    std::string last(260, '\0');
    std::memcpy(last.data(), c.path, std::strlen(c.path));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/LP3.DAT", last));
    form->FormShow(form);
    ASSERT_NE(form->PageContainer, nullptr);
    ASSERT_EQ(form->PageContainer->pagePath, c.path);
    ASSERT_EQ(form->PageContainer->panes.GetCount(), 2);
    form->PageContainer->ClosePane(form->PageContainer->panes.GetAt(1));
    TCloseAction action = caHide;
    form->FormClose(form, action);
    ASSERT_EQ(form->PageContainer, nullptr);
    form->FormShow(form);  // as the next start's first show
    ASSERT_NE(form->PageContainer, nullptr);
    EXPECT_EQ(form->PageContainer->pagePath, c.path);
    EXPECT_EQ(form->PageContainer->panes.GetCount(), c.panesAfterRestart);
    SetMainViewContainer(nullptr);
    delete form->PageContainer;
    form->PageContainer = nullptr;
  }
  MFrame = savedMain;
}

int32_t InvestorOf8001(char*, char* user, char*) {
  std::strcpy(user, "8001");
  return 0;
}

// The trading panel's keys are saved for a session's investor, and only while the panel shows.
TEST_F(MFrameCloseTest, TradingPanelKeysNeedAnInvestorAndAVisiblePanel) {
  struct Row { bool investor, visible; const char* expected; };
  for (Row row : {Row{false, true, ""}, Row{true, false, ""}, Row{true, true, "saveTradePanel 8001"}}) {
    InstallCloseRecorders();
    g_TradeApi.GetInvestor = row.investor ? InvestorOf8001 : nullptr;
    form->Panel7->SetVisible(row.visible);
    Close();
    std::string saved;
    for (const std::string& c : calls)
      if (c.rfind("saveTradePanel", 0) == 0) saved = c;
    EXPECT_EQ(saved, row.expected) << row.investor << row.visible;
  }
  g_TradeApi.GetInvestor = nullptr;
}

TEST_F(MFrameCloseTest, AFailingStepIsLoggedAndTheRestStillRun) {
  tree.WriteFile("KorlanUser/LP3.DAT", "old");
  InstallCloseRecorders("closeAlerts");
  kwin::testing::LogCapture log;
  {
    kwin::testing::FileFaults faults;
    faults.createDeniedIn = tree.Path("KorlanUser");
    kwin::testing::FileFaultScope scope(faults);
    Close();
  }
  EXPECT_EQ(Join(calls), order);
  EXPECT_TRUE(log.Contains("close: alerts failed"));
  EXPECT_TRUE(log.Contains("close: last page failed"));
  EXPECT_EQ(tree.ReadFile("KorlanUser/LP3.DAT"), "old");
  EXPECT_EQ(form->PageContainer, nullptr);
}

// The menu bar's window is a visible child of Panel9 at its size, and follows it.
TEST_F(MFrameTest, MenuBarWindowLiesInPanel9AndFollowsItsSize) {
  g_TradeApi.TradeInitialize = BoundTradeInitialize;  // the trade menu stays: all nine items
  form->DoCreate();
  HWND bar = form->MenuBar.hwnd;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetParent(bar), form->Panel9->Handle());
  EXPECT_NE(GetWindowLongPtrA(bar, GWL_STYLE) & WS_VISIBLE, 0);
  for (int width : {1024, 760}) {
    form->SetBounds(0, 0, width, 600);
    ktest::Pump(10);
    RECT r{};
    GetClientRect(bar, &r);
    EXPECT_EQ(r.right, form->Panel9->ClientWidth()) << width;
    EXPECT_EQ(r.bottom, form->Panel9->ClientHeight()) << width;
    EXPECT_EQ(form->MenuBar.width, form->Panel9->ClientWidth()) << width;
  }
  EXPECT_EQ(form->MenuBar.itemRects.GetCount(), 9);
}

// Resizing cuts the quote strip's columns to what the width less 150 holds (at least one),
// places the drawing palette and asks for the subscription; a hidden strip only the latter.
TEST_F(MFrameTest, ResizeFitsTheQuoteStripAndPlacesThePalette) {
  form->DrawGrid1->SetDefaultColWidth(100);
  struct Row { bool visible; int columns, width, expectedColumns; const char* expected; };
  for (Row r : {Row{true, 6, 1000, 6, "layoutStrip 1; subscribe 1"},
                Row{true, 6, 500, 3, "layoutStrip 1; subscribe 1"},
                Row{true, 6, 200, 1, "layoutStrip 1; subscribe 1"},
                Row{false, 6, 200, 6, "subscribe 1"}}) {
    form->DrawGrid1->SetVisible(r.visible);
    form->DrawGrid1->SetColCount(r.columns);
    form->SetBounds(0, 0, r.width, 600);
    ktest::Pump(10);
    calls.clear();
    form->FormResize(form);
    EXPECT_EQ(form->DrawGrid1->ColCount(), r.expectedColumns) << r.width;
    EXPECT_EQ(Join(calls), r.expected) << r.width;
  }
  Hooks().placeLineToolBox = [this](int left, int top, int width) {
    Note("palette " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(width));
  };
  form->LineToolBox = reinterpret_cast<TLineToolBox*>(form);  // only its presence counts here
  calls.clear();
  form->SetBounds(0, 0, 900, 600);  // the form's own OnResize
  ktest::Pump(10);
  form->LineToolBox = nullptr;
  EXPECT_EQ(Join(calls), "palette 696 52 83; subscribe 1");
}

class MFrameStyleTest : public MFrameTest {
 protected:
  void SetUp() override {
    MFrameTest::SetUp();
    savedTheme = LastTheme;
    LastTheme = 0;
    h().createViewFonts = [this] { Note("viewFonts"); };
    h().repaintPageContainer = [this] { Note("repaintPages"); };
    h().repaintBoardGrid = [this](TMultiViewChild* p) { Note("repaintGrid " + Name(p)); };
  }
  void TearDown() override {
    LastTheme = savedTheme;
    MFrameTest::TearDown();
  }
  static MFrameHooks& h() { return Hooks(); }
  // Schemes named 0 .. count - 1; scheme n has COLOR17 = 1000 + n and FONT01 height 10 + n.
  void WriteSchemes(int count, bool gap = false) {
    std::string ini;
    for (int n = 0; n < count + (gap ? 1 : 0); ++n) {
      if (gap && n == count - 1) continue;  // a scheme without a name ends the menu here
      ini += "[Color" + std::to_string(n) + "]\nName=方案" + std::to_string(n) + "\nCOLOR17=" +
             std::to_string(1000 + n) + "\n[Font" + std::to_string(n) + "]\nFONT01=0," +
             std::to_string(10 + n) + ",黑体\n";
    }
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/clrfont.ini", ini));
  }
  std::string Checked(TMenuItem* menu) {
    std::string out;
    for (int i = 0; i < menu->Count(); ++i) out += menu->Items(i)->Checked() ? "x" : "-";
    return out;
  }
  int savedTheme = 0;
};

// The style menu lists the named schemes up to the first without a name, the zone menu the
// reference zones; each checks the current one.
TEST_F(MFrameStyleTest, CreationBuildsTheStyleAndZoneMenus) {
  WriteSchemes(3, true);  // Color0, Color1, no Color2, Color3
  LastTheme = 1;
  CReferMgr zones;
  zones.refs = {CReferInfo{8, "北京时间", {}}, CReferInfo{-5, "纽约时间", {}}, CReferInfo{0, "伦敦时间", {}}};
  zones.current = 2;
  form->DoCreate();
  std::vector<std::string> styles, places;
  for (int i = 0; i < form->N33->Count(); ++i)
    styles.push_back(std::string(form->N33->Items(i)->Caption().c_str()) + "/" + std::to_string(form->N33->Items(i)->Tag));
  for (int i = 0; i < form->N49->Count(); ++i) {
    TMenuItem* item = form->N49->Items(i);
    places.push_back(std::string(item->Caption().c_str()) + "/" + std::to_string(item->Tag));
    EXPECT_TRUE(item->RadioItem());
    EXPECT_EQ(item->GroupIndex(), 2);
  }
  EXPECT_EQ(Join(styles), "方案0/0; 方案1/1");
  EXPECT_EQ(Checked(form->N33), "-x");
  EXPECT_EQ(Join(places), "北京时间/0; 纽约时间/1; 伦敦时间/2");
  EXPECT_EQ(Checked(form->N49), "--x");

  // Choosing a zone selects it and refreshes the charts and boards, last pane first.
  MakePage();
  calls.clear();
  form->N49->Items(0)->Click();
  EXPECT_EQ(zones.GetCurrent(), 0);
  EXPECT_EQ(Checked(form->N49), "x--");
  EXPECT_EQ(Join(calls), "repaintGrid board; afterCreate kline; afterCreate trend");
}

// Choosing the current style changes only the check; another one loads its colours and fonts
// and redraws every pane and the quote strip, with a full subscription.
TEST_F(MFrameStyleTest, ChoosingAStyleAppliesItUnlessItIsCurrent) {
  WriteSchemes(3);
  form->DoCreate();
  MakePage();
  calls.clear();
  form->N33->Items(2)->SetChecked(true);
  form->N33->Items(0)->Click();
  EXPECT_EQ(Join(calls), "");
  EXPECT_EQ(Checked(form->N33), "x--");
  EXPECT_EQ(LastTheme, 0);

  form->N33->Items(2)->Click();
  EXPECT_EQ(LastTheme, 2);
  EXPECT_EQ(Checked(form->N33), "--x");
  EXPECT_EQ(ColorTable[16], 1002u);
  EXPECT_EQ(FontTable[0].height, 12);
  EXPECT_EQ(form->DrawGrid1->Color(), static_cast<TColor>(1002));
  EXPECT_EQ(Join(calls),
            "viewFonts; applySkin empty; applySkin option; applySkin news1; applySkin news3; "
            "applySkin news0; applySkin board; applySkin kline; applySkin trend; repaintPages; "
            "measureStrip; layoutStrip 1; subscribe 0");
}

// The tool button steps through the styles and wraps; with one style it does nothing.
TEST_F(MFrameStyleTest, NextStyleCyclesAndOneStyleDoesNothing) {
  struct Row { int schemes; const char* themes; const char* checks; };
  for (Row r : {Row{3, "1 2 0 1", "-x- --x x-- -x-"}, Row{1, "0 0 0 0", "x x x x"}}) {
    WriteSchemes(r.schemes);
    LastTheme = 0;
    TMFrame other(nullptr);
    other.DoCreate();
    std::string themes, checks;
    for (int i = 0; i < 4; ++i) {
      other.ToolButton15Click(&other);
      themes += (i ? " " : "") + std::to_string(LastTheme);
      checks += (i ? " " : "") + Checked(other.N33);
    }
    EXPECT_EQ(themes, r.themes) << r.schemes;
    EXPECT_EQ(checks, r.checks) << r.schemes;
  }
}

// Page cycling finds the current page ignoring case and opens the next one (the previous with
// Shift), wrapping; without a current page the first (the last); an empty list does nothing.
TEST_F(MFrameTest, PageCyclingStepsThroughThePageList) {
  std::vector<std::string> pages;
  std::string current;
  MFrameHooks& h = Hooks();
  h.pageListCount = [&] { return static_cast<int>(pages.size()); };
  h.pageListPath = [&](int i) { return pages[static_cast<size_t>(i)]; };
  h.pagePath = [&] { return current; };
  h.setWizardChosenPage = [this](int i) { Note("wizard " + std::to_string(i)); };
  h.openPageClick = [this] { Note("open"); };
  const std::vector<std::string> three = {"..\\cfg\\qxpage0.ppg", "..\\cfg\\qxpage1.ppg", "..\\..\\KorlanUser\\qxpage0.ppg"};
  TMultiViewMain page;
  struct Row { std::vector<std::string> list; const char* current; bool container, shift; const char* expected; };
  for (const Row& r : {Row{{}, "", true, false, ""},
                       Row{three, "..\\CFG\\QXPAGE1.PPG", true, false, "wizard 2; open"},
                       Row{three, "..\\CFG\\QXPAGE1.PPG", true, true, "wizard 0; open"},
                       Row{three, "..\\..\\KorlanUser\\qxpage0.ppg", true, false, "wizard 0; open"},
                       Row{three, "..\\cfg\\qxpage0.ppg", true, true, "wizard 2; open"},
                       Row{three, "..\\cfg\\gone.ppg", true, false, "wizard 0; open"},
                       Row{three, "..\\cfg\\gone.ppg", true, true, "wizard 2; open"},
                       Row{three, "..\\cfg\\qxpage0.ppg", false, false, "wizard 0; open"}}) {
    pages = r.list;
    current = r.current;
    form->PageContainer = r.container ? &page : nullptr;
    kwin::testing::SetKeyState(VK_SHIFT, r.shift);
    calls.clear();
    form->ToolButton23Click(form);
    EXPECT_EQ(Join(calls), r.expected) << r.current << (r.shift ? " shift" : "") << (r.container ? "" : " no page");
  }
  kwin::testing::ResetKeyStates();
  form->PageContainer = nullptr;
}

// A new layout shows the period commands only for a view with periods, and a skin repaints
// the page.
TEST_F(MFrameTest, LayoutShowsPeriodsByTheActiveViewAndSkinRepaintsThePage) {
  MakePage();
  Hooks().showViewCommands = [this](int group, bool show) {
    Note("viewCommands " + std::to_string(group) + (show ? " shown" : " hidden"));
  };
  Hooks().repaintPageContainer = [this] { Note("repaintPages"); };
  const std::pair<const char*, const char*> rows[] = {
      {"kline", "shown"}, {"trend", "shown"}, {"board", "shown"}, {"option", "shown"},
      {"news0", "hidden"}, {"empty", "hidden"}, {nullptr, "hidden"}};
  for (const auto& [pane, shown] : rows) {
    activePane = pane ? byName[pane] : nullptr;
    calls.clear();
    form->ApplyLayout();
    EXPECT_EQ(Join(calls), std::string("viewCommands 2 ") + shown) << (pane ? pane : "none");
  }
  calls.clear();
  form->LoadSkin();
  EXPECT_EQ(Join(calls), "repaintPages");
}

// OK in the display settings reloads the pane settings, the status-bar instruments and the
// subscription, and lays the bars out again only for another layout or skin.
TEST_F(MFrameTest, OptionsDialogAppliesANewLayoutOrSkinOnly) {
  MakePage();
  const int savedLayout = SkinLayout, savedSkin = SkinNumber;
  bool ok = false;
  Hooks().runOptionsDialog = [&] { return ok; };
  form->O2Click(form);
  EXPECT_EQ(Join(calls), "");
  ok = true;
  SkinLayout = SkinNumber = 0;
  form->ApplyLayout();
  ASSERT_TRUE(tree.WriteFile("KorlanUser/defui.ini", "[UI]\nLayout=0\nSkin=0\n"));
  form->O2Click(form);
  EXPECT_EQ(Join(calls), "applyViewAttr option; applyViewAttr board; applyViewAttr kline; applyViewAttr trend; subscribe 1");
  EXPECT_EQ(form->ToolBar1->Align(), alLeft);
  ASSERT_TRUE(tree.WriteFile("KorlanUser/defui.ini", "[UI]\nLayout=1\nSkin=1\n"));
  form->O2Click(form);
  EXPECT_EQ(SkinLayout, 1);
  EXPECT_EQ(SkinNumber, 1);
  EXPECT_EQ(form->ToolBar1->Align(), alTop);
  EXPECT_EQ(form->PagePanel->Align(), alLeft);
  SkinLayout = savedLayout;
  SkinNumber = savedSkin;
}

}  // namespace
