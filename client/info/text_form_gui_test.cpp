// The company information view against the simulator's information server: titles and pages
// fetched and cached, the current-today rule, the first 16 of 20 titles, the head's columns
// from the width, codes that cannot name a cache folder, and the printed pages.
#include "client/info/text_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "client/foundation/display_prefs.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/f10_info.h"
#include "client/net/normal_clnt.h"
#include "client/pages/multi_view_main.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/printers.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"
#include "tools/quote_sim/news_server.h"

namespace {

class TextFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    tree.LayOutInstallation();
    ASSERT_TRUE(server.Start(0));
    MKTINFO info{};
    info.marketId = 2100;
    info.marketKind = 1;
    std::snprintf(info.shortName, sizeof info.shortName, "%s", "QH");
    info.capacity = 3;
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    m.InstrumentCount = 3;
    const char* codes[] = {"cu2406", "al../x", "zn2406"};
    for (int row = 0; row < 3; ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "%s", codes[row]);
      std::snprintf(s.name, sizeof s.name, "合约%d", row);
      s.codeIndex = static_cast<uint16_t>(row);
    }
    m.IndexRows(0, 3);
    GetF10Option() = F10Option{};
    GetF10Option().mktMap[2100] = 7;
    std::snprintf(GetF10Option().server, sizeof GetF10Option().server, "127.0.0.1:%u", server.port());
    SetNormalClnt(&client);
    RegisterTextView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 600);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewText, nullptr);
    SetNormalClnt(nullptr);
    DestroyMarketTables();
    GetF10Option() = F10Option{};
    WSACleanup();
  }
  TTextForm* Open(int row) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(static_cast<int16_t>(kViewText), &a);
    a.stk = STKPTR(0, 0, static_cast<uint16_t>(row));
    auto* view = dynamic_cast<TTextForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (view) view->AfterCreate();
    return view;
  }
  static int Titles(TTextForm* v) {
    int n = 0;
    while (n < TTextForm::kMaxTitles && v->TitleAt(n).text[0]) ++n;
    return n;
  }
  void BackDate(const std::string& rel) {
    HANDLE h = CreateFileA(tree.WindowsPath(rel).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME old{};
    old.wYear = 2020;
    old.wMonth = 1;
    old.wDay = 2;
    FILETIME t;
    SystemTimeToFileTime(&old, &t);
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
  }

  kwin::testing::TempTree tree;
  quote_sim::NewsServer server;
  TNormalClnt client;
  TMultiViewMain* page = nullptr;
  const std::string titleFile = "korlan/data/QH/base/cu24/F10_tit.ids";
};

TEST_F(TextFormTest, TitlesAndTheFirstPageComeFromTheServerAndTheCache) {
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Titles(view), 16);  // of 20
  EXPECT_STREQ(view->TitleAt(0).text, "公司概况");
  EXPECT_EQ(view->TitleAt(15).id, 16);
  EXPECT_TRUE(tree.Exists(titleFile));
  EXPECT_TRUE(tree.Exists("korlan/data/QH/base/cu24/F10_1.ids"));
  EXPECT_EQ(view->RichEdit1->Lines()->Strings(0), AnsiString("公司概况 cu2406"));
  EXPECT_EQ(server.lastTarget(), "/MsgClient//MsgWebClient.aspx?user=xxx&type=txt&subtype=0&market=7&code=cu2406&no=1");
  // Written today: no request; a head click on another title fetches its page only.
  const int before = server.f10Requests();
  view->AfterCreate();
  EXPECT_EQ(server.f10Requests(), before);
  view->HeadClick(100 + 75, 10);
  EXPECT_EQ(view->CurTitle(), 1);
  EXPECT_EQ(server.f10Requests(), before + 1);
  // Written yesterday: the titles are fetched again, the page written today is not.
  BackDate(titleFile);
  view->AfterCreate();
  EXPECT_EQ(server.f10Requests(), before + 2);
}

TEST_F(TextFormTest, NotLoggedInOrUnmappedShowsNoTitles) {
  SetNormalClnt(nullptr);
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Titles(view), 0);
  EXPECT_EQ(server.f10Requests(), 0);
  SetNormalClnt(&client);
  GetF10Option().mktMap.clear();
  view->AfterCreate();
  EXPECT_EQ(Titles(view), 0);
  EXPECT_EQ(server.f10Requests(), 0);
}

TEST_F(TextFormTest, ACodeThatCannotNameAFolderIsRefused) {
  struct Case {
    const char* code;
    bool kind1;
    const char* folder;
  } cases[] = {{"cu2406", true, "cu24"}, {"600000", false, "600000"}, {"ABCDEFGHIJK", false, "ABCDEFGHI"},
               {"al../x", false, ""},    {"..", false, ""},           {"a\\b", false, ""},
               {"a/b", false, ""},       {"", false, ""},             {"a b", false, ""}};
  for (const Case& c : cases) EXPECT_EQ(F10CodeFolder(c.code, c.kind1), c.folder) << c.code;
  EXPECT_EQ(PercentEncode("a&b=c/d e"), "a%26b%3Dc%2Fd%20e");
  // In a market of kind 1 the folder is the first four characters: "al.." is refused too.
  TTextForm* view = Open(1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Titles(view), 0);
  EXPECT_EQ(server.f10Requests(), 0);
}

TEST_F(TextFormTest, PrintingTheTextBreaksItIntoPages) {
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "第" + std::to_string(i) + "行\r\n";
  view->RichEdit1->SetText(lines.c_str());
  {
    kvcl::testing::PrintToFile printed(tree.path() + "/f10.pdf");
    view->Print();
    EXPECT_GT(printed.Pages().size(), 1u);
  }
  kvcl::testing::PrintToFile cancelled(tree.path() + "/none.pdf", false);
  view->Print();
  EXPECT_EQ(cancelled.DialogsShown(), 1);
  EXPECT_TRUE(cancelled.Pages().empty());
}

TEST_F(TextFormTest, TheHeadHasColumnsFromTheWidth) {
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  struct Case {
    int width;
    int columns;
  } cases[] = {{500, 3}, {810, 8}, {1200, 8}, {200, 0}};
  for (const Case& c : cases) {
    view->SetClientWidth(c.width);
    EXPECT_EQ(view->Columns(), c.columns) << c.width;
  }
}

// On a wide pane the lines stop about 780 pixels in; a narrow one uses its whole width again.
TEST_F(TextFormTest, AWidePanesLinesStopShortOfItsRightEdge) {
  const COLORREF paper = ColorTable[26], ink = ColorTable[45];
  const FontEntry font = FontTable[1];
  ColorTable[26] = RGB(255, 255, 255);
  ColorTable[45] = RGB(0, 0, 0);
  FontTable[1] = FontEntry{0, "宋体", 14};
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  ktest::Pump(100);  // the server's first page is in: it is replaced below
  std::string words;
  for (int i = 0; i < 300; ++i) words += "trade ";
  view->RichEdit1->SetText(words.c_str());
  struct Case {
    int width, leftMost, rightMost;  // of the text's rightmost pixel in the edit
  } cases[] = {{1500, 700, 800}, {900, 700, 800}, {700, 600, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    view->SetClientWidth(c.width);
    ktest::Pump(30);
    const ktest::Image shot = ktest::Grab(view->RichEdit1->Handle());
    int right = -1;
    for (int x = 4; x < shot.width - 40; ++x)  // inside the frame, clear of the scroll bar
      for (int y = 4; y < shot.height - 4 && right < x; ++y)
        if (shot.At(x, y) != RGB(255, 255, 255)) right = x;
    EXPECT_GT(right, c.leftMost);
    EXPECT_LT(right, c.rightMost);
  }
  ColorTable[26] = paper;
  ColorTable[45] = ink;
  FontTable[1] = font;
}

// The shown page takes the skin's font style and follows the font buttons, ten steps at most.
TEST_F(TextFormTest, ThePageTextTakesTheSkinsFontAndTheFontButtons) {
  const FontEntry saved = FontTable[1];
  FontTable[1] = FontEntry{1, "宋体", 14};  // bold
  TTextForm* view = Open(0);
  ASSERT_NE(view, nullptr);
  TXPRichEdit* text = view->RichEdit1;
  ASSERT_FALSE(text->GetText().IsEmpty());
  auto shown = [text] {
    text->SelectAll();
    return std::make_pair(text->SelAttributes()->Style().Contains(fsBold), text->SelAttributes()->Size());
  };
  auto sizeAt = [](int zoom) {
    TFont f;
    f.SetHeight(-(FontTable[1].height - 1 + zoom));
    return f.Size();
  };
  EXPECT_EQ(shown(), std::make_pair(true, sizeAt(0)));
  text->SetSelStart(0);
  for (int i = 0; i < 11; ++i) view->OnNotify(15, view->Instrument(), 1, 0);
  EXPECT_EQ(shown(), std::make_pair(true, sizeAt(10)));
  FontTable[1] = saved;
}

}  // namespace

namespace {

TEST_F(TextFormTest, PageDownAtTheLastEntryOfTheBrowseListWrapsToTheFirst) {
  PagingList* list = NewPagingList(3);
  ASSERT_NE(list, nullptr);
  for (uint16_t i = 0; i < 3; ++i) list->entries[i] = STKPTR(0, 0, static_cast<uint16_t>(2 - i));
  TMultiViewChild* pane = page->panes.GetAt(0);
  VIEW_ATTR_15 a;
  InitDefaultViewAttr(static_cast<int16_t>(kViewText), &a);
  a.stk = list->entries[2];
  a.pagingList = list;
  a.pagingPos = 2;
  auto* view = dynamic_cast<TTextForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  ASSERT_NE(view, nullptr);
  view->StepInstrument(1);
  EXPECT_EQ(view->Attr.pagingPos, 0);
  EXPECT_EQ(view->Instrument().code, 2);
  view->StepInstrument(-1);
  EXPECT_EQ(view->Attr.pagingPos, 2);
  EXPECT_EQ(view->Instrument().code, 0);
}

}  // namespace
