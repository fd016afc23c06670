// The main form's tool bar and page bar: their buttons per layout and skin, what a click runs,
// and how the form draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/net/client_right.h"
#include "client/mainframe/mframe_pagebar.h"
#include "client/mainframe/mframe_skin.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/gdi.h"

namespace {

using kwin::testing::TempTree;

constexpr COLORREF kHot = RGB(255, 230, 150);
constexpr COLORREF kBorder = RGB(0, 0, 128);
constexpr COLORREF kMask = RGB(255, 0, 255);

// Image i of the test strip: a 10 x 10 square of its own colour on the mask colour.
COLORREF CellColor(int i) { return RGB(20 + i * 12, 200 - i * 10, 60 + (i % 3) * 60); }

class BarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    Hooks() = MFrameHooks();
    // Creation logs in: the login window answers at once, as after a login without clients.
    previousLoginRun = SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    // The bars show the form's own texts: no hot key table is loaded, whatever ran before.
    std::memcpy(savedHotKeys, HotKeyTable, sizeof HotKeyTable);
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    form = new TMFrame(nullptr);
    form->Closing = true;  // no page container
    // The bars are drawn at the bounds each test sets: the creation (login, maximising) stays
    // out unless a test runs it itself, and no support command is posted.
    form->OnCreate = nullptr;
    savedOnlineSrvMode = OnlineSrvMode;
    OnlineSrvMode = 3;
    form->HandleNeeded();
  }
  void TearDown() override {
    // Later tests must not find the cursor over a bar.
    ktest::PlaceCursor(form->Handle(), -3000, -3000);
    delete form;
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousLoginRun);
    OnlineSrvMode = savedOnlineSrvMode;
    SkinLayout = 1;
    SkinNumber = 1;
    std::memcpy(HotKeyTable, savedHotKeys, sizeof HotKeyTable);
  }

  void UseLayout(int layout) {
    SkinLayout = layout;
    form->ApplyLayout();
  }

  void Colour() {
    SkinColorSet& c = form->SkinColors;
    c.ToolBarTop = RGB(250, 250, 250);
    c.ToolBarBottom = RGB(200, 210, 230);
    c.ToolBarMask = kMask;
    c.HotBackground = kHot;
    c.CtrlBorder = kBorder;
    c.PageBarTop = RGB(240, 240, 255);
    c.PageBarBottom = RGB(180, 190, 230);
    c.PageBarSelectedTop = RGB(255, 250, 200);
    c.PageBarSelectedBottom = RGB(250, 200, 60);
    c.PageBarNormalTop = RGB(235, 240, 250);
    c.PageBarText = RGB(0, 0, 0);
    c.PageBarHotText = RGB(160, 0, 0);
    // Pinned, so the approved pictures do not follow a changed default.
    form->PageBar->Font()->SetName("宋体");
    form->PageBar->Font()->SetHeight(13);
  }

  // A strip of 16 x 16 cells, each a square of its colour inset by 3 on the mask colour.
  void MakeStrip() {
    TBitmap strip;
    strip.SetSize(16 * 15, 16);
    strip.Canvas()->Brush()->SetColor(static_cast<TColor>(kMask));
    strip.Canvas()->FillRect(TRect(0, 0, 16 * 15, 16));
    for (int i = 0; i < 15; ++i) {
      strip.Canvas()->Brush()->SetColor(static_cast<TColor>(CellColor(i)));
      strip.Canvas()->FillRect(TRect(i * 16 + 3, 3, i * 16 + 13, 13));
    }
    HDC dc = CreateCompatibleDC(nullptr);
    form->ToolBarBitmap = CreateCompatibleBitmap(dc, 16 * 15, 16);
    HGDIOBJ old = SelectObject(dc, form->ToolBarBitmap);
    BitBlt(dc, 0, 0, 16 * 15, 16, strip.Canvas()->Handle(), 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    form->ToolBarImageWidth = form->ToolBarImageHeight = 16;
  }

  void ShowPages(std::vector<const char*> captions) {
    for (size_t i = 0; i < captions.size(); ++i) {
      TToolButton* b = form->PageBar->Buttons(static_cast<int>(i));
      b->SetCaption(captions[i]);
      b->Tag = static_cast<int>(i) + 1;
      b->SetVisible(true);
    }
  }

  TempTree tree;
  TMFrame* form = nullptr;
  LoginWindowRun previousLoginRun;
  int savedOnlineSrvMode = 0;
  HotKeyEntry savedHotKeys[kHotKeyTableSize] = {};
};

std::vector<TToolButton*> ToolButtons(TMFrame* f) {
  return {f->ToolButton1, f->ToolButton2, f->ToolButton3, f->ToolButton4, f->ToolButton5,
          f->ToolButton14, f->ToolButton9, f->ToolButton6, f->ToolButton7, f->ToolButton15,
          f->ToolButton23, f->LineBtn, f->ToolButton19, f->ToolButton18, f->ToolButton17};
}

TEST_F(BarsTest, ButtonsAndTheirSizesFollowTheLayoutAndTheSkin) {
  ShowPages({"沪深", "期货"});
  struct Row {
    int layout;
    const char* skinUi;  // [UI] of skin.ini, null: no skin
    bool trendAndKline;
    TRect toolButton4, toolButton17, page2, pageOther;
  };
  const Row rows[] = {
      {1, nullptr, false, TRect(28, 0, 56, 22), TRect(336, 0, 364, 22), TRect(0, 82, 26, 164),
       TRect(0, 164, 26, 246)},
      {0, nullptr, true, TRect(0, 66, 28, 88), TRect(0, 308, 28, 330), TRect(80, 0, 160, 26),
       TRect(160, 0, 240, 26)},
      // Back to layout 1, then 0 again: the trend and K-line buttons come back.
      {1, nullptr, false, TRect(28, 0, 56, 22), TRect(336, 0, 364, 22), TRect(0, 82, 26, 164),
       TRect(0, 164, 26, 246)},
      {0, nullptr, true, TRect(0, 66, 28, 88), TRect(0, 308, 28, 330), TRect(80, 0, 160, 26),
       TRect(160, 0, 240, 26)},
      {0, "ToolBarWidth=32\r\nToolBarButtonWidth=32\r\nToolBarButtonHeight=24\r\nPageBarHeight=30\r\n", true,
       TRect(0, 72, 32, 96), TRect(0, 336, 32, 360), TRect(80, 0, 160, 30), TRect(160, 0, 240, 30)},
      {1, "PageBarWidth=30\r\n", false, TRect(28, 0, 56, 22), TRect(336, 0, 364, 22),
       TRect(0, 82, 30, 164), TRect(0, 164, 30, 246)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.layout) + " " + (row.skinUi ? row.skinUi : "no skin"));
    UseLayout(row.layout);
    if (row.skinUi) {
      SkinNumber = 1;
      tree.WriteFile("korlan/bin/skin/" + std::to_string(row.layout) + "/1/skin.ini",
                     std::string("[UI]\r\n") + row.skinUi);
      form->LoadSkin();
    }
    EXPECT_EQ(form->ToolButton2->Visible(), row.trendAndKline);
    EXPECT_EQ(form->ToolButton3->Visible(), row.trendAndKline);
    EXPECT_EQ(form->ToolButton4->BoundsRect(), row.toolButton4);
    EXPECT_EQ(form->ToolButton17->BoundsRect(), row.toolButton17);
    EXPECT_EQ(form->Page2->BoundsRect(), row.page2);
    EXPECT_EQ(form->PageOther->BoundsRect(), row.pageOther);
    EXPECT_EQ(form->ToolBar1->Align(), row.layout == 0 ? alLeft : alTop);
    // The page bar takes the page panel but for the corner above the tool bar.
    const TRect page = form->PagePanel->ClientRect();
    EXPECT_EQ(form->PageBar->BoundsRect(),
              row.layout == 0 ? TRect(form->ToolBar1->Width(), 0, page.right, page.bottom) : page);
    if (row.skinUi && row.layout == 1) { EXPECT_EQ(form->PagePanel->Width(), 30); }
    if (row.skinUi && row.layout == 0) { EXPECT_EQ(form->PagePanel->Height(), 30); }
  }
  EXPECT_FALSE(form->Page3->Visible()) << "an unused page button stays hidden";
  EXPECT_EQ(form->Page3->Tag, -1);
  EXPECT_EQ(form->PageOther->Caption(), "我的页面");
  EXPECT_EQ(form->ToolButton23->Hint(), "页面循环 Ctrl+S");
  EXPECT_EQ(form->LineBtn->Hint(), "画线工具 Alt+F12");
}

TEST_F(BarsTest, ClicksRunTheButtonsCommands) {
  std::vector<std::string> calls;
  MFrameHooks& h = Hooks();
  auto note = [&calls](const char* n) {
    return [&calls, n](TObject* s) {
      calls.push_back(std::string(n) + " " + (s ? static_cast<TComponent*>(s)->Name.c_str() : "-"));
    };
  };
  h.toolButton1Click = note("toolButton1Click");
  h.cycleTrendClick = note("cycleTrendClick");
  h.toolButton3Click = note("toolButton3Click");
  h.toolButton4Click = note("toolButton4Click");
  h.toolButton5Click = note("toolButton5Click");
  h.toolButton14Click = note("toolButton14Click");
  h.toolButton9Click = note("toolButton9Click");
  h.toolButton6Click = note("toolButton6Click");
  h.toolButton7Click = note("toolButton7Click");
  // The style and page-cycling buttons run the form's own handlers, seen through their hooks.
  h.createViewFonts = [&calls] { calls.push_back("next style"); };
  h.pageListCount = [&calls] {
    calls.push_back("page cycle");
    return 0;
  };
  h.lineBtnClick = note("lineBtnClick");
  h.toolButton19Click = note("toolButton19Click");
  h.n64Click = [&calls] { calls.push_back("n64Click"); };
  h.toolButton17Click = [&calls] { calls.push_back("toolButton17Click"); };
  h.sysPageClick = note("sysPageClick");
  UseLayout(0);
  ShowPages({"沪深"});
  // Two styles, so the style button has one to step to.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/clrfont.ini", "[Color0]\nName=A\n[Color1]\nName=B\n"));
  form->FormCreate(form);
  form->Show();
  ktest::Pump(20);
  for (TToolButton* b : ToolButtons(form))
    ktest::Click(form->ToolBar1->Handle(), b->Left() + 14, b->Top() + 11);
  ktest::Click(form->PageBar->Handle(), form->Page1->Left() + 40, 13);
  ktest::Click(form->PageBar->Handle(), form->PageOther->Left() + 40, 13);
  std::string all;
  for (const std::string& c : calls) all += c + "; ";
  EXPECT_EQ(all,
            "toolButton1Click ToolButton1; cycleTrendClick ToolButton2; toolButton3Click ToolButton3; "
            "toolButton4Click ToolButton4; toolButton5Click ToolButton5; toolButton14Click ToolButton14; "
            "toolButton9Click ToolButton9; toolButton6Click ToolButton6; toolButton7Click ToolButton7; "
            "next style; page cycle; lineBtnClick LineBtn; "
            "toolButton19Click ToolButton19; n64Click; toolButton17Click; sysPageClick Page1; "
            "sysPageClick PageOther; ");
  form->Hide();
}

// Along the top: a pressed, a down and a plain button, one under the cursor and the last one
// beyond the bar's right edge.
TEST_F(BarsTest, ToolBarDrawsHotFillsImagesAndLeavesButtonsThatDoNotFitBlank) {
  UseLayout(1);
  Colour();
  MakeStrip();
  form->SetBounds(0, 0, 350 + 4, 400);
  form->Show();
  ktest::Pump(20);
  TToolBar* bar = form->ToolBar1;
  ASSERT_EQ(bar->Width(), 350);
  HWND h = bar->Handle();
  // ToolButton4 pressed (the mouse held on it, then moved away onto ToolButton9), ToolButton17
  // beyond the edge, ToolButton15 down.
  form->ToolButton15->SetDown(true);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 10));
  ASSERT_TRUE(form->ToolButton4->Pressed());
  ktest::PlaceCursor(h, form->ToolButton9->Left() + 5, 5);
  bar->Invalidate();
  const ktest::Image img = ktest::Grab(h);
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(500, 10));

  auto inside = [&](TToolButton* b, int dx, int dy) { return img.At(b->Left() + dx, b->Top() + dy); };
  for (TToolButton* b : {form->ToolButton4, form->ToolButton9, form->ToolButton15}) {
    SCOPED_TRACE(b->Name.c_str());
    EXPECT_EQ(inside(b, 2, 2), kHot);
    EXPECT_EQ(inside(b, 14, 0), kBorder);
    EXPECT_NE(inside(b, 0, 0), kBorder) << "rounded corner";
  }
  EXPECT_NE(inside(form->ToolButton5, 2, 2), kHot) << "a plain button shows the gradient";
  // Images at ((l + r - 16) / 2, 3), the pressed one a pixel right and down; the mask is
  // transparent.
  EXPECT_EQ(inside(form->ToolButton5, 6 + 3, 3 + 3), CellColor(4));
  EXPECT_EQ(inside(form->ToolButton5, 6 + 2, 3 + 2), inside(form->ToolButton5, 2, 5));
  EXPECT_EQ(inside(form->ToolButton4, 7 + 3, 4 + 3), CellColor(3));
  EXPECT_EQ(inside(form->ToolButton4, 6 + 3, 3 + 3), kHot);
  EXPECT_EQ(inside(form->ToolButton15, 6 + 3, 3 + 3), CellColor(9));
  // ToolButton17 lies from 336 to 364: past 350, so none of it is drawn.
  EXPECT_EQ(form->ToolButton17->Left(), 336);
  for (int y = 0; y < bar->Height(); ++y) {
    const COLORREF row = GradientRowColor(form->SkinColors.ToolBarTop, form->SkinColors.ToolBarBottom, y, 0,
                                          bar->Height());
    EXPECT_EQ(img.Count(336, y, 350, y + 1, row), 14) << y;
  }
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/tool_bar.png"));
  form->Hide();
}

// The period buttons carry captions, not images: each is wide enough for its caption in the
// bar's font, and they follow each other without overlapping, at the default width too.
TEST_F(BarsTest, PeriodButtonsHoldTheirWholeCaptions) {
  UseLayout(1);
  form->SetBounds(0, 0, 1024, 720);
  form->ShowViewCommands(true, 2);
  TToolBar* bar = form->ToolBar1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bar->Font()->Handle());
  std::vector<TToolButton*> periods = {form->CycleReport, form->CycleTrend, form->CycleTick};
  for (int i = 1; i <= 14; ++i) periods.push_back(form->CycleButtons[i]);
  std::sort(periods.begin(), periods.end(), [](TToolButton* a, TToolButton* b) { return a->Left() < b->Left(); });
  for (size_t i = 0; i < periods.size(); ++i) {
    TToolButton* b = periods[i];
    SCOPED_TRACE(b->Caption().c_str());
    ASSERT_TRUE(b->Visible());
    SIZE size{};
    GetTextExtentPoint32A(dc, b->Caption().c_str(), b->Caption().Length(), &size);
    EXPECT_GE(b->Width(), size.cx + 4);
    if (i > 0) { EXPECT_GE(b->Left(), periods[i - 1]->Left() + periods[i - 1]->Width()); }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(BarsTest, HorizontalPageBarHighlightsCutsLongNamesAndShowsTheUserPagesArrow) {
  UseLayout(0);
  Colour();
  ShowPages({"沪深A股", "上海证券交易所全部股票"});
  form->Page1->SetDown(true);
  form->Show();
  ktest::Pump(20);
  TToolBar* bar = form->PageBar;
  form->PageBar->Invalidate();
  const ktest::Image img = ktest::Grab(bar->Handle());
  const SkinColorSet& c = form->SkinColors;
  EXPECT_EQ(img.At(2, 0), c.PageBarSelectedTop) << "the down page: the selected gradient";
  EXPECT_EQ(img.At(2, 25), c.PageBarSelectedBottom);
  EXPECT_EQ(img.At(82, 0), c.PageBarTop) << "a plain page: the bar shows through";
  EXPECT_EQ(img.At(300, 25), c.PageBarBottom);
  EXPECT_GT(img.Count(0, 0, 80, 26, c.PageBarHotText), 10) << "highlighted caption";
  EXPECT_GT(img.Count(80, 0, 160, 26, c.PageBarText), 10);
  EXPECT_EQ(img.Count(160, 0, 166, 26, c.PageBarText), 0) << "the long name is cut, not spilled";
  // The arrow of "我的页面": rows of 7, 5, 3 and 1 around x = right - 10, tip on row 13 + 2.
  const int ax = form->PageOther->Left() + 80 - 10;
  for (int k = 0; k < 4; ++k) {
    const int y = 15 - 3 + k, half = 3 - k;
    EXPECT_EQ(img.Count(ax - half, y, ax + half + 1, y + 1, c.PageBarText), 2 * half + 1) << y;
    EXPECT_NE(img.At(ax - half - 1, y), c.PageBarText) << y;
  }
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/page_bar_top.png"));
  // The corner above the tool bar, left of the page bar: the tool bar's top colour.
  const ktest::Image corner = ktest::Grab(form->PageLeftPanel->Handle());
  EXPECT_EQ(corner.width, form->ToolBar1->Width());
  EXPECT_EQ(corner.height, 26);
  EXPECT_EQ(corner.Count(0, 0, corner.width, corner.height, c.ToolBarTop), corner.width * corner.height);
  form->Hide();
}

TEST_F(BarsTest, UprightPageBarDrawsTabsWithCaptionsTopToBottom) {
  UseLayout(1);
  Colour();
  ShowPages({"沪深", "期货"});
  form->Show();
  ktest::Pump(20);
  TToolBar* bar = form->PageBar;
  // The mouse over "我的页面" highlights it.
  ktest::PlaceCursor(bar->Handle(), 13, form->PageOther->Top() + 40);
  bar->Invalidate();
  const ktest::Image img = ktest::Grab(bar->Handle());
  const SkinColorSet& c = form->SkinColors;
  const int top = form->Page1->Top(), bottom = form->Page1->Top() + 82;
  EXPECT_EQ(img.At(10, top), c.CtrlBorder) << "top edge";
  EXPECT_EQ(img.At(3, top + 1), c.CtrlBorder) << "corner";
  EXPECT_EQ(img.At(2, top + 30), c.CtrlBorder) << "left side";
  EXPECT_EQ(img.At(25, top + 30), c.PageBarNormalTop) << "the right side stays open";
  EXPECT_EQ(img.At(10, top + 5), c.PageBarNormalTop);
  EXPECT_EQ(img.At(3, bottom - 3), GradientRowColor(c.PageBarTop, c.PageBarBottom, bottom - 3, 0, bar->Height()))
      << "below the slanted edge: the bar";
  const int otherTop = form->PageOther->Top();
  EXPECT_EQ(img.At(10, otherTop + 5), c.PageBarSelectedBottom) << "highlighted tab";
  // "我的页面": four characters one below the other, then the arrow with its tip on bottom - 17.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bar->Font()->Handle());
  SIZE ch{};
  GetTextExtentPoint32A(dc, "沪", 2, &ch);
  SelectObject(dc, old);
  DeleteDC(dc);
  int lines = 0;
  for (int k = 0; k < 4; ++k) {
    const int y = otherTop + 10 + k * ch.cy;
    if (img.Count(0, y, 26, y + ch.cy, c.PageBarHotText) > 3) ++lines;
  }
  const int column = (26 - ch.cx - 2) / 2 + 3, tipX = column + ch.cx / 2 + 1, tipY = otherTop + 82 - 17;
  EXPECT_EQ(lines, 4) << "character height " << ch.cy;
  EXPECT_LE(otherTop + 10 + 4 * ch.cy, tipY - 3) << "the characters end above the arrow";
  EXPECT_EQ(img.At(tipX, tipY), c.PageBarHotText);
  EXPECT_EQ(img.Count(tipX - 3, tipY - 3, tipX - 2, tipY + 4, c.PageBarHotText), 7);
  EXPECT_NE(img.At(tipX + 1, tipY), c.PageBarHotText);
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/page_bar_side.png"));
  form->Hide();
}

// Characters go one per line where the rectangle is one character wide, side by side where
// there is room, and stop at the first line that would reach past the bottom.
TEST_F(BarsTest, VerticalTextBreaksLinesAndStopsAtTheBottom) {
  TBitmap picture;
  picture.SetSize(100, 100);
  TCanvas* canvas = picture.Canvas();
  canvas->Font()->SetName("宋体");
  canvas->Font()->SetHeight(-12);
  const SIZE ch{canvas->TextWidth("沪"), canvas->TextHeight("沪")};
  const int ab = canvas->TextWidth("a") + canvas->TextWidth("b");
  struct Row {
    const char* text;
    int width, height;
    int lines, widest;  // lines with ink, the last inked column + 1
  };
  const Row rows[] = {
      {"我的页面", ch.cx, 200, 4, ch.cx},
      {"我的页面", ch.cx, 3 * ch.cy - 1, 2, ch.cx},  // the third line would reach past the bottom
      {"我的页面", 2 * ch.cx, 200, 2, 2 * ch.cx},
      {"ab我", ab, 200, 2, std::max<int>(ab, ch.cx)},  // "ab" side by side, "我" below
      {"我", 1, 200, 1, ch.cx},                      // the first character of a line always goes
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, 100, 100));
    canvas->Font()->SetColor(clBlack);
    HDC dc = canvas->Handle();
    SelectObject(dc, canvas->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    RECT rect{0, 0, r.width, r.height};
    DrawVerticalText(dc, r.text, static_cast<int>(std::strlen(r.text)), &rect);
    int lines = 0, widest = 0;
    for (int y = 0; y + ch.cy <= 100; y += ch.cy) {
      bool ink = false;
      for (int yy = y; yy < y + ch.cy; ++yy)
        for (int x = 0; x < 100; ++x)
          if (canvas->Pixels(x, yy) != clWhite) {
            ink = true;
            widest = std::max(widest, x + 1);
          }
      lines += ink;
    }
    EXPECT_EQ(lines, r.lines);
    EXPECT_LE(widest, r.widest);
    EXPECT_GT(widest, r.widest - ch.cx / 2);
  }
}

}  // namespace
