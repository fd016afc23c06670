// The news view in a page window: the headline rows (separators, the star, the last row), the
// branch and search filters with the search history, the web face, UM_NEWS_OPEN, the font zoom,
// the key hook held off by the search box and the dialogs, the views' part of the application
// hook, printing, and the main form's news hooks as the program's wiring fills them.
#include "client/info/msg_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/modal_flags.h"
#include "client/info/sel_news_types.h"
#include "client/info/qq_msg_dlg.h"
#include "client/startup/production_hooks.h"
#include "client/market/news_index.h"
#include "client/net/normal_clnt.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"

namespace {

NEWSHEAD Headline(uint32_t id, int type, bool star, int month, int day, int hour, int minute, const char* title) {
  NEWSHEAD h{};
  h.typeAndFlag = static_cast<uint32_t>(type) << 1 | (star ? 1u : 0u);
  h.time = MakePackedTime(2026, month, day, hour, minute);
  h.further = id;
  std::snprintf(h.key, sizeof h.key, "%s", title);
  return h;
}

class MsgFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nWebNews=0\r\n"));
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/NEWSTYPE.INI",
                               "[NEWSTYPE]\r\nID2=期货\r\nID2_BRANCH1=铜,沪铜,伦铜\r\nID2_BRANCH2=铝,沪铝\r\n"
                               "ID3=农产品\r\nFilter=7,0,0,0\r\n[OEMNEWS]\r\nID1=自选\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ResetIndex();
    // The built-in exchange-time reference shows the stored times as they are.
    for (const NEWSHEAD& h : {Headline(11, 2, false, 3, 4, 1, 0, "沪铜 收涨"), Headline(12, 3, false, 3, 4, 2, 5, "大豆到港"),
                              Headline(13, 2, true, 3, 4, 15, 30, "沪铝 持仓"), Headline(14, 2, false, 3, 4, 17, 0, "伦铜 震荡"),
                              Headline(15, 1, false, 3, 5, 1, 9, "央行 操作")})
      NewsIndex.Add(h);
    RegisterNewsView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 600);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewNews, nullptr);
    ResetIndex();
    ModalDialogOpen = ModalDialogShowing = false;
  }
  void ResetIndex() {
    ASSERT_TRUE(tree.WriteFile("empty.ntl", "qxni01"));
    ASSERT_TRUE(NewsIndex.Load(tree.WindowsPath("empty.ntl").c_str()));
    NewsIndex.Completing = 0;
  }
  TMsgForm* Open(int mode = 1) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(static_cast<int16_t>(kViewNews), &a);
    auto* view = dynamic_cast<TMsgForm*>(page->ShowView(pane->Node, &a, 0, 1, mode));
    if (view) view->AfterCreate();
    ktest::Pump(20);
    return view;
  }
  static std::vector<std::string> Rows(TMsgForm* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->NewsList->Count(); ++i) out.push_back(v->NewsList->Items()->Strings(i).c_str());
    return out;
  }
  // The view's part of the application hook, as the layer's loop runs it.
  static bool RunAppHook(HWND target, UINT message, WPARAM wParam = 0) {
    MSG m{};
    m.hwnd = target;
    m.message = message;
    m.wParam = wParam;
    bool handled = false;
    Application->OnMessage(m, handled);
    return handled;
  }
  static bool PaneBackPosted(TMultiViewMain* p) {
    MSG m;
    return PeekMessageA(&m, p->PageHandle(), UM_PANE_BACK, UM_PANE_BACK, PM_REMOVE) != 0;
  }
  static std::vector<intptr_t> Tags(TMsgForm* v) {
    std::vector<intptr_t> out;
    for (int i = 0; i < v->NewsList->Count(); ++i) out.push_back(v->RowTag(i));
    return out;
  }

  kwin::testing::TempTree tree;
  TMultiViewMain* page = nullptr;
};

TEST_F(MsgFormTest, HeadlinesNewestFirstWithDaySeparatorsStarAndTheMoreRow) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->WebMode());
  // "所有类型", the installation's own types, then the standard ones.
  EXPECT_EQ(view->TabTypes(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(view->SearchPageTab->Titles()->Strings(1), AnsiString("自选"));
  EXPECT_EQ(Rows(view), (std::vector<std::string>{
                            "   3/05  1:09 央行 操作",
                            "               --- 3/4 ---",
                            "   3/04 17:00 伦铜 震荡",
                            "★ 3/04 15:30 沪铝 持仓",
                            "   3/04  2:05 大豆到港",
                            "   3/04  1:00 沪铜 收涨",
                            "◇ 查看更多新闻...",
                        }));
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{15, -3, 14, 13, 12, 11, -2}));
}

TEST_F(MsgFormTest, WhileLoggedInOnlyGrantedTypesAreListed) {
  TNormalClnt client;
  SetNormalClnt(&client);
  ClearUserRights();
  // Right n is bit 7 - (n - 1) % 8 of byte (n - 1) / 8: types 2 and 3 granted.
  CurrentUserRights.rightsMask[0] = 0x60;
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{14, 13, 12, 11, -2}));
  // No quote client: every type.
  SetNormalClnt(nullptr);
  view->FillHeadlines();
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{15, -3, 14, 13, 12, 11, -2}));
  ClearUserRights();
}

TEST_F(MsgFormTest, TheTypeAndBranchTabsFilterAndEachTypeHasItsBranches) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->SearchPageTab->SetActiveTabItem(2);  // "期货" (type 2)
  EXPECT_EQ(view->CurType(), 2);
  ASSERT_EQ(view->BranchPageTab->Titles()->Count(), 3);
  EXPECT_EQ(view->BranchPageTab->Titles()->Strings(1), AnsiString(" 铜 "));
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{14, 13, 11, -2}));
  view->BranchPageTab->SetActiveTabItem(1);
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{14, 11, -2}));
  // A type of the installation's own has no branches.
  view->SearchPageTab->SetActiveTabItem(1);
  EXPECT_EQ(view->CurType(), 1);
  EXPECT_EQ(view->BranchPageTab->Titles()->Count(), 1);
  EXPECT_EQ(view->CurBranch(), nullptr);
}

TEST_F(MsgFormTest, SearchFiltersWithoutTheMoreRowAndRotatesTheHistory) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  auto search = [&](const char* text) {
    view->ComboBox1->SetText(text);
    view->Search();
  };
  search("铜");
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{14, 11}));
  for (const char* t : {"b", "c", "d", "e"}) search(t);
  // Already third: it moves first, the others keep their order.
  search("c");
  const char* expected[] = {"c", "e", "d", "b", "铜"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view->SearchHistory(i), expected[i]) << i;
  search("f");  // a sixth distinct text drops the oldest
  EXPECT_EQ(view->SearchHistory(4), "b");
  char saved[64];
  GetPrivateProfileStringA("MRU", "NewsSearch1", "", saved, sizeof saved,
                           ConfigureMgr::GetInstance()->GetUserFilePath(4).c_str());
  EXPECT_STREQ(saved, "f");
  // An empty text searches nothing.
  const std::vector<intptr_t> before = Tags(view);
  search("");
  EXPECT_EQ(Tags(view), before);
}

// A saved index whose keys fill all 80 bytes, no terminator: every row and every search
// reads the key within its record (the sanitizer run reads past the buffer otherwise).
TEST_F(MsgFormTest, KeysFillingTheirWholeRecordAreListedAndSearchedWithinIt) {
  std::string file = "qxni01";
  for (int i = 0; i < TNewsIndex::kMaxSaved; ++i) {
    NEWSHEAD h = Headline(static_cast<uint32_t>(i + 1), 2, false, 3, 4, 9, i % 60, "");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", i);
    std::memset(h.key, 'x', sizeof h.key);
    std::memcpy(h.key + sizeof h.key - 4, digits, 4);
    file.append(reinterpret_cast<const char*>(&h), sizeof h);
  }
  ASSERT_TRUE(tree.WriteFile("full.ntl", file));
  ASSERT_TRUE(NewsIndex.Load(tree.WindowsPath("full.ntl").c_str()));
  ASSERT_EQ(NewsIndex.Count(), TNewsIndex::kMaxSaved);
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> rows = Rows(view);
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[0], "   3/04  9:19 " + std::string(76, 'x') + "4999");
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i].find("---") != std::string::npos) continue;
    EXPECT_EQ(rows[i].size(), 14u + 80) << i;
  }
  view->ComboBox1->SetText("4999");
  view->Search();
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{5000}));
  view->ComboBox1->SetText("0000");  // the oldest saved record
  view->Search();
  EXPECT_EQ(Tags(view), (std::vector<intptr_t>{1}));
}

TEST_F(MsgFormTest, TheIndexBeingCompletedShowsOneRowAndIgnoresOpen) {
  NewsIndex.Completing = 1;
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"◇ 正在补全新闻，请稍候..."}));
  SendMessageA(view->PaneWindow(), UM_NEWS_OPEN, 2, 13);
  EXPECT_EQ(view->NewsList->ItemIndex(), -1);
}

TEST_F(MsgFormTest, OpenSelectsTheTypeTabAndTheRecordsRow) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  SendMessageA(view->PaneWindow(), UM_NEWS_OPEN, 3, 12);
  EXPECT_EQ(view->CurType(), 3);
  EXPECT_EQ(view->RowTag(view->NewsList->ItemIndex()), 12);
  // A type without a tab: "所有类型"; the row is the record's, below the separators.
  SendMessageA(view->PaneWindow(), UM_NEWS_OPEN, 4, 13);
  EXPECT_EQ(view->CurType(), 0);
  EXPECT_EQ(view->NewsList->ItemIndex(), 3);
}

TEST_F(MsgFormTest, WebNewsByDefaultOpensTheNewsPage) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=127.0.0.1:8080\r\n"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[News]\r\nOEM=qx\r\n"));
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  kvcl::testing::BrowserRecorder browser;
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->WebMode());
  EXPECT_EQ(view->WebAddress(), "127.0.0.1:8080/Index/qxIndex.html");
  EXPECT_EQ(browser.Navigated(), (std::vector<std::string>{"127.0.0.1:8080/Index/qxIndex.html"}));
  EXPECT_FALSE(view->Panel1->Visible());
  // The ticker's open leaves the web face as it is.
  SendMessageA(view->PaneWindow(), UM_NEWS_OPEN, 2, 13);
  EXPECT_FALSE(view->NewsList->Visible());
  EXPECT_TRUE(view->NewsBrowserPanel->Visible());
}

TEST_F(MsgFormTest, TheSearchBoxAndTheTypeDialogHoldOffTheKeyHook) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(ModalDialogOpen);
  view->ComboBox1->SetFocus();
  ktest::Pump(20);
  EXPECT_TRUE(ModalDialogOpen);
  view->NewsList->SetFocus();
  ktest::Pump(20);
  EXPECT_FALSE(ModalDialogOpen);
  // A search gives the keys back once its rows are listed.
  view->ComboBox1->SetFocus();
  view->ComboBox1->SetText("沪铜");
  ktest::PressKey(view->ComboBox1->Handle(), VK_RETURN);
  ktest::Pump(20);
  EXPECT_EQ(Rows(view).size(), 1u);
  EXPECT_FALSE(ModalDialogOpen);

  // The type dialog runs between both flags, also when opened from the search box; the focus
  // goes back to the search box, which holds the keys again; cancelled, it changes nothing.
  view->ComboBox1->SetFocus();
  ktest::Pump(20);
  TTimer close(nullptr);
  close.SetInterval(20);
  std::string during;
  close.OnTimer = [&](TObject*) {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* dialog = dynamic_cast<TSelNewsTypes*>(Screen->Forms(i))) {
        close.SetEnabled(false);
        during = std::string(ModalDialogOpen ? "1" : "0") + (ModalDialogShowing ? "1" : "0");
        dialog->SetModalResult(mrCancel);
      }
  };
  view->ChooseTypesClick(nullptr);
  EXPECT_EQ(during, "11");
  EXPECT_FALSE(ModalDialogShowing);
  EXPECT_EQ(view->TabTypes(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(GetFocus(), view->ComboBox1->Handle());
  EXPECT_TRUE(ModalDialogOpen);

  // A view closed while its search box holds the keys gives them back.
  view->NewsList->SetFocus();
  view->ComboBox1->SetFocus();
  ktest::Pump(20);
  ASSERT_TRUE(ModalDialogOpen);
  delete page;
  page = nullptr;
  EXPECT_FALSE(ModalDialogOpen);
}

TEST_F(MsgFormTest, TheWebFaceTakesClicksAndEscThroughTheApplicationHook) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=127.0.0.1:8080\r\n"));
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  kvcl::testing::BrowserRecorder browser;
  const TMessageEvent before = Application->OnMessage;
  std::vector<UINT> passed, passedFirst;
  auto recorder = [](std::vector<UINT>* into) {
    return [into](MSG& m, bool&) {
      if (m.message == WM_KEYDOWN || m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN)
        into->push_back(m.message);
    };
  };
  Application->OnMessage = recorder(&passedFirst);

  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->WebMode());
  // A hook installed over the news views' (as the main form's is at its creation): the next
  // news view chains in front of it.
  Application->OnMessage = recorder(&passed);
  auto* other = new TMultiViewMain(nullptr, 1, nullptr);
  other->SetBounds(0, 0, 600, 400);
  VIEW_ATTR_15 a;
  InitDefaultViewAttr(static_cast<int16_t>(kViewNews), &a);
  auto* second = dynamic_cast<TMsgForm*>(other->ShowView(other->panes.GetAt(0)->Node, &a, 0, 1, 1));
  ASSERT_NE(second, nullptr);
  ktest::Pump(20);
  const HWND web = view->WebNewsBrowser->Handle();

  // Closing one of two news views keeps the other's part of the hook.
  delete other;
  EXPECT_TRUE(RunAppHook(web, WM_KEYDOWN, VK_ESCAPE));
  EXPECT_TRUE(PaneBackPosted(page));
  EXPECT_TRUE(passed.empty());
  // Another pane taking over gives the keys back; a click in the page holds them off again.
  view->OnDeactivate();
  EXPECT_FALSE(ModalDialogOpen);
  EXPECT_TRUE(RunAppHook(web, WM_RBUTTONDOWN));
  EXPECT_TRUE(ModalDialogOpen) << "the page takes the keys";
  EXPECT_TRUE(passed.empty());
  EXPECT_FALSE(RunAppHook(web, WM_LBUTTONDOWN));
  EXPECT_FALSE(RunAppHook(web, WM_KEYDOWN, 'A'));
  EXPECT_FALSE(RunAppHook(page->PageHandle(), WM_KEYDOWN, VK_ESCAPE));
  EXPECT_FALSE(PaneBackPosted(page));
  EXPECT_EQ(passed, (std::vector<UINT>{WM_LBUTTONDOWN, WM_KEYDOWN, WM_KEYDOWN}));

  // With the last news view gone the hook found is the application's again.
  delete page;
  page = nullptr;
  passed.clear();
  RunAppHook(web, WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(passed, (std::vector<UINT>{WM_KEYDOWN}));
  EXPECT_TRUE(passedFirst.empty());
  Application->OnMessage = before;
}

TEST_F(MsgFormTest, PrintingTheReaderBreaksPagesAndTheListPrintsItsFirstPageOnly) {
  ResetIndex();
  for (int i = 0; i < 300; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "快讯 %d", i);
    NewsIndex.Add(Headline(100 + i, 2, false, 3, 4, 9, i % 60, title));
  }
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->NewsList->Count(), 301);
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "第" + std::to_string(i) + "行\r\n";
  view->RichEdit1->SetText(lines.c_str());
  struct Case {
    const char* name;
    bool reader;
    bool print;
    bool severalPages;
  } cases[] = {{"list", false, true, false}, {"reader", true, true, true}, {"cancelled", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->ShowReader(c.reader);
    kvcl::testing::PrintToFile printed(tree.path() + "/" + c.name + ".pdf", c.print);
    view->Print();
    EXPECT_EQ(printed.DialogsShown(), 1);
    EXPECT_FALSE(ModalDialogOpen);
    if (!c.print) {
      EXPECT_TRUE(printed.Pages().empty());
      continue;
    }
    if (c.severalPages) {
      EXPECT_GT(printed.Pages().size(), 1u);
    } else {
      EXPECT_EQ(printed.Pages().size(), 1u);
    }
  }
  view->ShowReader(false);
}

TEST_F(MsgFormTest, ElevenZoomStepsChangeTheFontTenTimes) {
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  std::vector<int> heights;
  for (int i = 0; i < 11; ++i) {
    view->OnNotify(15, STKPTR{}, 1, 0);
    heights.push_back(view->ZoomStep());
  }
  EXPECT_EQ(heights.back(), 10);
  EXPECT_EQ(heights[9], 10);
  view->OnNotify(15, STKPTR{}, -1, 0);
  EXPECT_EQ(view->ZoomStep(), 9);
}

TEST_F(MsgFormTest, TheProgramsWiringServesTheTickerAndTheNewsPanes) {
  const MFrameHooks h = ProductionHooks();
  TMsgForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->SearchPageTab->SetActiveTabItem(3);
  EXPECT_EQ(h.newsTypeFilter(view), 3);
  h.newsInsertLine(view, "   3/06 10:00 新的", 77);
  EXPECT_EQ(Rows(view)[0], "   3/06 10:00 新的");
  EXPECT_EQ(view->RowTag(0), 77);
  NEWSHEAD found{};
  ASSERT_TRUE(h.findNewsHeadline("伦铜 震荡", &found));
  EXPECT_EQ(found.further, 14u);
  EXPECT_FALSE(h.findNewsHeadline("没有", &found));
  // The message pop-up is made anew for each reply.
  h.showMessagePopup(2);
  TQQMsgDlg* first = CurrentMessagePopup();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind(), 2);
  h.showMessagePopup(3);
  ASSERT_NE(CurrentMessagePopup(), nullptr);
  EXPECT_EQ(CurrentMessagePopup()->Kind(), 3);
}

}  // namespace
