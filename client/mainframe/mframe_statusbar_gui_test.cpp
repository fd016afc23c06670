// The status-bar panels: the index slots' figures and colours, the scaling of the third figure,
// where a double-click lands, the ticker's double-click rules and the connection glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/guarded_heap.h"
#include "client/mainframe/mframe_panels_fixture.h"
#include "client/mainframe/mframe_statusbar.h"
#include "client/market/data_center.h"
#include "client/market/news_index.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

using panels_testing::kBackground;
using panels_testing::Picture;

constexpr COLORREF kText = RGB(200, 200, 200);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kLine = RGB(0, 0, 255);

class StatusBarTest : public panels_testing::PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    DataCenter::ReleaseInstance();
    SkinColorSet& c = form->SkinColors;
    c.StatusText = kText;
    c.StatusTextRed = kRed;
    c.StatusTextGreen = kGreen;
    c.StatusTextYellow = kYellow;
    c.StatusCol = kLine;
    SolidStatusBackground();
  }
  void TearDown() override {
    for (InfoLine* n = form->InfoLines; n;) {
      InfoLine* next = n->next;
      HeapFreeGuarded(n);
      n = next;
    }
    form->InfoLines = nullptr;
    DataCenter::ReleaseInstance();
    PanelsTest::TearDown();
  }

  // Slot 0 shows row 0 with the figure of the kind (0 volume, 1 open interest, 2 amount).
  void SlotOfRow0(int kind) {
    ConfigureMgr::GetInstance()->SetString(4, "StatusBar", "Stock1",
                                           ("沪,1000,600000," + std::to_string(kind)).c_str());
    DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);
  }

  void AddTickerItem(const char* text, int width) {
    auto* node = static_cast<InfoLine*>(HeapAllocGuarded(static_cast<int>(std::strlen(text)) + 9));
    node->next = nullptr;
    node->width = width;
    std::strcpy(node->text, text);
    InfoLine** tail = &form->InfoLines;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
  }

  void DoubleClick(TOwnerDrawPanel* panel, int x, int y) {
    ktest::PlaceCursor(panel->Handle(), x, y);
    SendMessageA(panel->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  }
};

// The text drawn the way the slot draws it: slot font, from x, or right-aligned to end at -x.
void ExpectedText(HDC dc, const char* text, int x, int panelHeight, const char* name, COLORREF c) {
  HFONT font = CreateFontA(-12, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE nameSize{}, size{};
  GetTextExtentPoint32A(dc, name, static_cast<int>(std::strlen(name)), &nameSize);
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c);
  TextOutA(dc, x < 0 ? -x - size.cx : x, (panelHeight - nameSize.cy) / 2, text, static_cast<int>(std::strlen(text)));
  SelectObject(dc, old);
  DeleteObject(font);
}

TEST_F(StatusBarTest, IndexSlotsShowPriceChangeAndFigureInTheirColours) {
  struct Row {
    const char* what;
    uint32_t divisor;
    int32_t last, prevClose;
    int kind;
    uint16_t volumeUnit;
    double volume, amount;
    int32_t openInterest;
    const char* price;
    const char* change;
    COLORREF colour;
    const char* figure;
  };
  const Row rows[] = {
      {"rise", 100, 305025, 300000, 2, 1, 0, 2.5e11, 0, "3050.25", "+50.25", kRed, "2500.00亿"},
      {"no last", 100, 0, 300000, 2, 1, 0, 9999, 0, "0.00", "+0.00", kGreen, "9999"},
      {"divisor 0", 0, 3050250, 3000000, 2, 1, 0, 1.5e12, 0, "3050.25", "+50.25", kRed, "1.50万亿"},
      {"fall", 100, 299000, 300000, 2, 1, 0, 56789, 0, "2990.00", "-10.00", kGreen, "5.68万"},
      {"level", 100, 300000, 300000, 2, 1, 0, -56789, 0, "3000.00", "+0.00", kText, "-5.68万"},
      {"volume in units", 100, 300000, 300000, 0, 100, 5678900, 0, 0, "3000.00", "+0.00", kText, "5.68万"},
      {"volume unit 0", 100, 300000, 300000, 0, 0, 9000, 0, 0, "3000.00", "+0.00", kText, "9000"},
      {"open interest", 100, 300000, 300000, 1, 1, 0, 0, -1, "3000.00", "+0.00", kText, "42.95亿"},
  };
  const int width = form->Panel2->Width(), height = form->Panel2->Height();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Stk(0).priceDivisor = row.divisor;
    Stk(0).volumeUnit = row.volumeUnit;
    Real(0) = REALDATA{};
    Real(0).last = row.last;
    Real(0).prevClose = row.prevClose;
    Real(0).volume = row.volume;
    Real(0).amount = row.amount;
    Real(0).openInterest = row.openInterest;
    SlotOfRow0(row.kind);

    Picture drawn(width, height, kBackground), expected(width, height, kBackground);
    form->DrawIndexSlot(0, drawn.dc());
    ExpectedText(expected.dc(), "沪", 9, height, "沪", kText);
    ExpectedText(expected.dc(), row.price, -86, height, "沪", row.colour);
    ExpectedText(expected.dc(), row.change, -149, height, "沪", row.colour);
    ExpectedText(expected.dc(), row.figure, -219, height, "沪", kYellow);
    // The name, each figure's span and the separator at 227.
    EXPECT_EQ(drawn.Differences(expected, 0, 0, 220, height), 0);
    EXPECT_GT(drawn.Count(0, 0, 220, height, row.colour), 0);
    EXPECT_GT(drawn.Count(227, 0, 228, height, kLine), 0);
    EXPECT_EQ(drawn.Count(0, 0, 227, height, kLine), 0);
  }
}

// Quotes gone stale: the warning with the time of the last record stands in place of the
// status-bar instruments, whose old prices would read as live; fresh quotes bring them back.
TEST_F(StatusBarTest, StaleQuotesShowTheWarningInPlaceOfTheInstruments) {
  Stk(0).priceDivisor = 100;
  Real(0) = REALDATA{};
  Real(0).last = 300000;
  Real(0).prevClose = 300000;
  SlotOfRow0(2);
  const int width = form->Panel2->Width(), height = form->Panel2->Height();
  RECT area{0, 0, width, height};
  const char* warning = "行情停止更新，最后更新于 10:31:05，报价为旧数据";
  for (bool stale : {true, false}) {
    SCOPED_TRACE(stale);
    form->QuotesStale = stale;
    form->QuotesStaleSince = SYSTEMTIME{2026, 1, 3, 7, 10, 31, 5, 0};
    Picture drawn(width, height, kBackground), expected(width, height, kBackground);
    form->Panel2Draw(form->Panel2, drawn.dc(), &area);
    if (stale) {
      ExpectedText(expected.dc(), warning, 9, height, warning, kRed);
      EXPECT_EQ(drawn.Differences(expected, 0, 0, width, height), 0);
      EXPECT_EQ(drawn.Count(0, 0, width, height, kText), 0);
    } else {
      EXPECT_EQ(drawn.Count(0, 0, width, height, kRed), 0);
      EXPECT_GT(drawn.Count(0, 0, 220, height, kText), 0);
    }
  }
}

TEST_F(StatusBarTest, PanelsStandInTheirOrderAcrossTheBar) {
  // Panel5's width changes at creation; the order from the right stays Panel6, Panel5.
  for (int titleWidth : {83, 140, 40}) {
    form->Panel5->SetWidth(titleWidth);
    const int width = form->StatusBar->Width();
    EXPECT_EQ(form->Panel6->Left() + form->Panel6->Width(), width);
    EXPECT_EQ(form->Panel5->Left() + form->Panel5->Width(), form->Panel6->Left());
    EXPECT_EQ(form->Panel2->Left(), 0);
    EXPECT_EQ(form->Panel1->Left(), form->Panel2->Width());
    EXPECT_EQ(form->Panel1->Left() + form->Panel1->Width(), form->Panel5->Left());
  }
}

TEST_F(StatusBarTest, ASlotWithoutInstrumentOrMarketIsBlank) {
  ConfigureMgr::GetInstance()->SetString(4, "StatusBar", "Stock1", "沪,1000,999999,2");
  ConfigureMgr::GetInstance()->SetString(4, "StatusBar", "Stock2", "深,1001,399001,2");
  DataCenter::GetInstance()->GetCenter(2)->Load(nullptr);
  const int width = form->Panel2->Width(), height = form->Panel2->Height();
  Picture drawn(width, height, kBackground);
  for (int slot = 0; slot < 3; ++slot) form->DrawIndexSlot(slot, drawn.dc());
  EXPECT_EQ(drawn.Count(0, 0, width, height, kBackground), width * height);
}

TEST(StatusFigureTest, ScalesByTheAbsoluteValueAndKeepsTheSign) {
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {2.5e11, "2500.00亿"}, {1.5e12, "1.50万亿"}, {56789, "5.68万"}, {9999, "9999"},
      {10000, "1.00万"},     {1e8, "1.00亿"},     {1e12, "1.00万亿"}, {0, "0"},
      {-56789, "-5.68万"},   {-2.5e11, "-2500.00亿"}, {-9999, "-9999"}, {-1.5e12, "-1.50万亿"},
  };
  for (const auto& row : rows) EXPECT_EQ(FormatStatusFigure(row.value), row.text) << row.value;
}

TEST(StatusSlotTest, DoubleClickBordersLieAt220And448) {
  const struct {
    int x, slot;
  } rows[] = {{0, 0}, {219, 0}, {220, 1}, {227, 1}, {228, 1}, {447, 1}, {448, 2}, {685, 2}};
  for (const auto& row : rows) EXPECT_EQ(StatusSlotAt(row.x), row.slot) << row.x;
}

TEST(TickerHitTest, ItemsAreHitWithTheirMarginsAndGaps) {
  // Two items of 100 and 50 pixels in a 400-pixel panel scrolled by 450: the first starts at
  // -50, the second at 80.
  InfoLine second{nullptr, 50, {0}};
  InfoLine first{&second, 100, {0}};
  const struct {
    int x;
    const InfoLine* hit;
  } rows[] = {
      {-66, nullptr}, {-65, &first}, {0, &first}, {64, &first}, {65, &second},
      {144, &second}, {145, nullptr}, {400, nullptr},
  };
  for (const auto& row : rows) EXPECT_EQ(TickerItemAt(&first, row.x, 450, 400), row.hit) << row.x;
  EXPECT_EQ(TickerItemAt(nullptr, 200, 450, 400), nullptr);
}

TEST_F(StatusBarTest, TickerDoubleClickRunsTheNewsCommandOnlyWhenNewsCanOpen) {
  int newsCommands = 0;
  Hooks().toolButton5Click = [&](TObject* s) {
    EXPECT_EQ(s, form->ToolButton5);
    ++newsCommands;
  };
  AddTickerItem("新闻一", 60);
  form->TickerOffset = 10;  // the item starts 10 pixels before the panel's right edge
  const int width = form->Panel1->Width();
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  const struct {
    int webNews;
    const char* url;
    int x;
    int commands;
  } rows[] = {
      {1, "", 5, 0},                      // web news without an address: nothing at all
      {1, "http://news.example/", 5, 1},  // left of the item: the news command
      {0, "", 5, 1},
      {0, "", width - 5, 0},  // on the item: it opens in the news view instead
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.webNews) + " '" + row.url + "' " + std::to_string(row.x));
    config->SetInt(4, "News", "WebNews", row.webNews);
    config->SetString(4, "News", "URL", row.url);
    newsCommands = 0;
    DoubleClick(form->Panel1, row.x, 10);
    EXPECT_EQ(newsCommands, row.commands);
  }
}

TEST_F(StatusBarTest, TickerScrollsItemsThirtyPixelsApart) {
  AddTickerItem("AAAA", 40);
  AddTickerItem("BBBB", 40);
  const int width = form->Panel1->Width(), height = form->Panel1->Height();
  form->TickerOffset = 100;
  Picture drawn(width, height, 0);
  RECT area{0, 0, width, height};
  form->Panel1Draw(form->Panel1, drawn.dc(), &area);
  auto textIn = [&](int left, int right) { return drawn.Count(left, 0, right, height, kText) > 0; };
  EXPECT_FALSE(textIn(0, width - 100));
  EXPECT_TRUE(textIn(width - 100, width - 60));
  EXPECT_FALSE(textIn(width - 59, width - 30)) << "the gap between the items";
  EXPECT_TRUE(textIn(width - 30, width));
}

class IndicatorTest : public StatusBarTest {
 protected:
  struct Layout {
    std::vector<int> byteX;  // start of each byte of the title
    int glyphX, y;
  };
  Layout Measure() {
    Layout l;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(16, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    int x = 11;
    SIZE s{};
    for (char& c : form->TitleText) {
      l.byteX.push_back(x);
      GetTextExtentPoint32A(dc, &c, 1, &s);
      x += s.cx;
    }
    l.byteX.push_back(x);
    l.glyphX = x + 10;
    l.y = (form->Panel5->Height() - s.cy) / 2;
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return l;
  }
};

TEST_F(IndicatorTest, TagChoosesTheHighlightedByteAndTheGlyph) {
  form->TitleText = "korlan";
  form->Panel5->SetWidth(160);
  const int height = form->Panel5->Height();
  const Layout l = Measure();
  struct Point {
    int dx, dy;
  };
  const struct {
    int tag;
    int highlighted;  // -1 none
    COLORREF pen;
    std::vector<Point> drawn, blank;
    bool stale = false;
  } rows[] = {
      // Aerial, then the cross; no bars. A line's last point is not drawn.
      {0, -1, kText, {{0, 1}, {9, 2}, {4, 11}, {3, 5}, {12, 6}, {11, 12}, {17, 12}}, {{10, 1}, {20, 2}, {10, 12}}},
      // Four bars.
      {3, 2, kText, {{0, 1}, {10, 11}, {13, 8}, {16, 5}, {19, 2}, {20, 12}}, {{12, 6}, {10, 13}, {19, 1}}},
      // Congested: the two lowest bars only, in red.
      {-1, 0, kRed, {{0, 1}, {5, 5}, {10, 11}, {14, 8}}, {{16, 5}, {19, 2}, {12, 6}}},
      // Stale quotes: the aerial alone, in red, whatever the network state.
      {3, 2, kRed, {{0, 1}, {9, 2}, {4, 11}, {3, 5}}, {{10, 11}, {13, 8}, {16, 5}, {19, 2}, {12, 6}}, true},
      {-2, 1, kRed, {{0, 1}, {9, 2}, {4, 11}, {3, 5}}, {{10, 11}, {13, 8}, {12, 6}}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    form->Panel5->Tag = row.tag;
    form->QuotesStale = row.stale;
    Picture drawn(160, height, kBackground);
    RECT area{0, 0, 160, height};
    form->Panel5Draw(form->Panel5, drawn.dc(), &area);
    for (const Point& p : row.drawn)
      EXPECT_EQ(drawn.At(l.glyphX + p.dx, l.y + p.dy), row.pen) << p.dx << "," << p.dy;
    for (const Point& p : row.blank)
      EXPECT_EQ(drawn.At(l.glyphX + p.dx, l.y + p.dy), kBackground) << p.dx << "," << p.dy;
    for (int i = 0; i < 6; ++i) {
      // A bold glyph may reach a pixel into its neighbour's cell.
      const int red = drawn.Count(l.byteX[i] + 1, 0, l.byteX[i + 1], height, kRed);
      if (i == row.highlighted) EXPECT_GT(red, 0) << "byte " << i;
      else EXPECT_EQ(red, 0) << "byte " << i;
    }
  }
}

// A pane's stand-in window noting the messages posted to it.
class NotedWindow : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= 0x0400) seen.push_back({msg, wParam, lParam});
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  struct Message {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Message> seen;
};

class StatusBarPageTest : public StatusBarTest {
 protected:
  void SetUp() override {
    StatusBarTest::SetUp();
    SetMainViewContainer(&page);
    for (uint16_t type : {kViewQuoteBoard, kViewIntraday, kViewNews}) {
      auto pane = std::make_unique<TMultiViewChild>(&page);
      pane->ViewType = type;
      pane->Follow = true;
      panes.push_back(std::move(pane));
    }
    Hooks().toggleTrendMode = [](TMultiViewChild* trend) { trend->Attr.modeBits ^= kViewModeTick; };
    ASSERT_TRUE(newsWindow.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
    News()->StandInWindow = newsWindow.hwnd;
  }
  void TearDown() override {
    panes.clear();
    SetMainViewContainer(nullptr);
    StatusBarTest::TearDown();
  }
  TMultiViewChild* Trend() { return panes[1].get(); }
  TMultiViewChild* News() { return panes[2].get(); }

  TMultiViewMain page;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  NotedWindow newsWindow;
};

TEST_F(StatusBarPageTest, SlotDoubleClickActivatesTheTrendInTheModeT1Asks) {
  SlotOfRow0(2);
  const struct {
    bool tickFirst, showsTick, tickAfter;
  } rows[] = {{false, true, false}, {false, false, false}, {true, false, true}, {true, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.tickFirst) + " " + std::to_string(row.showsTick));
    form->T1->SetChecked(row.tickFirst);
    Trend()->Attr.modeBits = row.showsTick ? kViewModeTick : 0;
    page.SetActiveChild(panes[0].get());
    DoubleClick(form->Panel2, 10, 5);
    EXPECT_EQ(page.ActivePane(), Trend());
    EXPECT_EQ((Trend()->Attr.modeBits & kViewModeTick) != 0, row.tickAfter);
  }
  // A slot without an instrument opens nothing.
  page.SetActiveChild(panes[0].get());
  DoubleClick(form->Panel2, 300, 5);
  EXPECT_EQ(page.ActivePane(), panes[0].get());
}

TEST_F(StatusBarPageTest, TickerItemOpensItsHeadlineInTheNewsPane) {
  ConfigureMgr::GetInstance()->SetInt(4, "News", "WebNews", 0);
  AddTickerItem("新闻一", 60);
  AddTickerItem("新闻二", 60);
  form->TickerOffset = 200;  // the first item starts 200 pixels before the right edge
  std::vector<std::string> looked;
  Hooks().findNewsHeadline = [&](const char* key, NEWSHEAD* out) {
    looked.push_back(key);
    if (std::strcmp(key, "新闻二") != 0) return false;
    out->typeAndFlag = (5u << 1) | 1u;
    out->further = 77;
    return true;
  };
  const int width = form->Panel1->Width();
  page.SetActiveChild(panes[0].get());
  DoubleClick(form->Panel1, width - 200 + 10, 5);  // on the first item: no headline
  EXPECT_EQ(page.ActivePane(), News());
  DoubleClick(form->Panel1, width - 200 + 90 + 5, 5);  // on the second
  ktest::Pump(20);
  EXPECT_EQ(looked, (std::vector<std::string>{"新闻一", "新闻二"}));
  ASSERT_EQ(newsWindow.seen.size(), 1u);
  EXPECT_EQ(newsWindow.seen[0].msg, 1025u);
  EXPECT_EQ(newsWindow.seen[0].w, 5u);
  EXPECT_EQ(newsWindow.seen[0].l, 77);
}

}  // namespace
