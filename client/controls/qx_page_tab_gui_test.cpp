// The page-tab strip: its layout arithmetic through clicks, keys and the spin buttons, the title
// list's limit, and what it paints.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/controls/qx_page_tab.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

class PageTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 600, 120);
    form->Show();
    tab = new TQXPageTab(form);
    tab->SetParent(form);
    tab->SetBounds(0, 0, 188, 24);
    tab->OnTitleChange = [this](TObject* sender, int index) {
      EXPECT_EQ(sender, tab);
      events.push_back(index);
    };
  }
  void TearDown() override { delete form; }

  void SetTitles(int n, const char* text) {
    TStringList list;
    for (int i = 0; i < n; ++i) list.Add(text);
    tab->SetTitles(&list);
    ktest::Pump(10);
  }

  TForm* form = nullptr;
  TQXPageTab* tab = nullptr;
  std::vector<int> events;
};

TEST_F(PageTabTest, StartsAsTheOwnerExpects) {
  EXPECT_EQ(tab->Width(), 188);
  EXPECT_EQ(tab->Height(), 24);
  EXPECT_EQ(std::string(tab->Font()->Name().c_str()), "Tahoma");
  EXPECT_EQ(tab->Font()->Height(), -12);
  EXPECT_TRUE(tab->Font()->Style().Contains(fsBold));
  EXPECT_EQ(tab->Slope(), 4);
  EXPECT_EQ(SendMessageA(tab->Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  ktest::Pump(10);
  EXPECT_EQ(tab->LeftSpinRect(), TRect(0, 0, 12, 24)) << "as wide as the font is high";
  EXPECT_EQ(tab->RightSpinRect(), TRect(176, 0, 188, 24));
}

// Six equal titles in a strip that shows two and a half of them.
TEST_F(PageTabTest, LayoutScrollsWithClicksKeysAndSpinButtons) {
  SetTitles(6, "成交明细");
  const int S = 4, L = 12, w = tab->TitleWidth(0);
  ASSERT_GT(w, 24) << "the arithmetic below needs titles wider than 24 pixels";
  const int T = w + 4 * S + 8;  // a tab's width
  tab->SetWidth(32 + T * 5 / 2);
  tab->Repaint();
  const int limit = tab->RightSpinRect().left - S;
  EXPECT_EQ(tab->TabRect(0), TRect(L + S, 0, L + S + T, 24));
  EXPECT_EQ(tab->TabRect(1), TRect(L + S + T, 0, L + S + 2 * T, 24));
  EXPECT_EQ(tab->TabRect(2), TRect(L + S + 2 * T, 0, limit, 24)) << "the last one is cut";

  HWND h = tab->Handle();
  const int rightSpin = tab->RightSpinRect().left + 3;
  auto click = [&](int x) { ktest::Click(h, x, 10); };
  auto key = [&](WORD vk) { SendMessageA(h, WM_KEYDOWN, vk, 0); };
  struct Step {
    const char* what;
    std::function<void()> act;
    int first, end, active;
    std::vector<int> events;
  } steps[] = {
      {"laid out", [] {}, 0, 3, 0, {}},
      {"the cut last tab: active and scrolled into view", [&] { click(tab->TabRect(2).left + 3); }, 1, 4, 2, {2}},
      {"SetActiveTabItem on the cut tab: no scrolling", [&] { tab->SetActiveTabItem(3); }, 1, 4, 3, {3}},
      {"SetActiveTabItem: current, -1 and the count do nothing",
       [&] { tab->SetActiveTabItem(3); tab->SetActiveTabItem(-1); tab->SetActiveTabItem(6); }, 1, 4, 3, {}},
      {"right spin", [&] { click(rightSpin); }, 2, 5, 3, {}},
      {"the sliver: active, scrolled one to the left", [&] { click(L + 1); }, 1, 4, 1, {1}},
      {"Left key", [&] { key(VK_LEFT); }, 0, 3, 1, {}},
      {"Left key at the first title", [&] { key(VK_LEFT); }, 0, 3, 1, {}},
      {"left spin at the first title", [&] { click(3); }, 0, 3, 1, {}},
      {"right button on a tab", [&] {
         SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(tab->TabRect(0).left + 5, 10));
         SendMessageA(h, WM_RBUTTONUP, 0, MAKELPARAM(tab->TabRect(0).left + 5, 10));
       }, 0, 3, 1, {}},
      {"the active title again", [&] { click(tab->TabRect(1).left + 5); }, 0, 3, 1, {}},
      {"Right key", [&] { key(VK_RIGHT); }, 1, 4, 1, {}},
      {"Right key: the keys never change the active title", [&] { key(VK_RIGHT); }, 2, 5, 1, {}},
      {"right spin until the last title fits", [&] { for (int i = 0; i < 5; ++i) click(rightSpin); }, 4, 6, 1, {}},
  };
  for (const Step& s : steps) {
    events.clear();
    s.act();
    EXPECT_EQ(tab->FirstTitle(), s.first) << s.what;
    EXPECT_EQ(tab->EndTitle(), s.end) << s.what;
    EXPECT_EQ(tab->ActiveTitle(), s.active) << s.what;
    EXPECT_EQ(events, s.events) << s.what;
    EXPECT_EQ(tab->PressedSpin(), TQXPageTab::psNone) << s.what;
    if (s.first > 0) {
      EXPECT_EQ(tab->TabRect(s.first - 1), TRect(L, 0, L + S, 24)) << "the sliver, " << s.what;
    }
    EXPECT_EQ(tab->TabRect(s.first).left, L + S) << s.what;
  }
}

TEST_F(PageTabTest, SpinButtonsShowTheirPressAndStopAtTheLastTitle) {
  SetTitles(1, "一个放不下的很长很长的标题");
  HWND h = tab->Handle();
  ASSERT_EQ(tab->EndTitle(), 1);
  ASSERT_EQ(tab->TabRect(0).right, tab->RightSpinRect().left - 4) << "cut";
  COLORREF arrow = ktest::Grab(h).At(181, 12);
  for (int i = 0; i < 3; ++i) {
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 10));
    EXPECT_EQ(tab->PressedSpin(), TQXPageTab::psRight);
    EXPECT_EQ(tab->FirstTitle(), 0) << "a title wider than the strip stays the first";
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(180, 10));
    EXPECT_EQ(tab->PressedSpin(), TQXPageTab::psNone);
  }
  EXPECT_EQ(ktest::Grab(h).At(180, 12), RGB(0, 0, 0)) << "the arrow's base";
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 10));
  EXPECT_EQ(ktest::Grab(h).At(180, 12), RGB(192, 192, 192)) << "the pressed arrow moves out";
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(180, 10));
  EXPECT_EQ(ktest::Grab(h).At(181, 12), arrow);
}

TEST_F(PageTabTest, AtMost128Titles) {
  TStringList list;
  for (int i = 0; i < 130; ++i) list.Add(AnsiString(std::to_string(i).c_str()));
  tab->SetTitles(&list);
  EXPECT_EQ(tab->Titles()->Count(), 128) << "SetTitles keeps the first 128";
  EXPECT_EQ(std::string(tab->Titles()->Strings(127).c_str()), "127");
  tab->AddTitle("one more");
  EXPECT_EQ(tab->Titles()->Count(), 128) << "the 129th AddTitle is ignored";
  tab->SetActiveTabItem(127);
  EXPECT_EQ(tab->ActiveTitle(), 127);
  EXPECT_EQ(tab->EndTitle(), 128) << "the last title is brought into view";
  tab->SetTitles(nullptr);
  EXPECT_EQ(tab->Titles()->Count(), 128);
  tab->ClearTitle();
  EXPECT_EQ(tab->Titles()->Count(), 0);
  EXPECT_EQ(tab->ActiveTitle(), 0);
  tab->AddTitle(nullptr);
  tab->AddTitle("行情");
  EXPECT_EQ(tab->Titles()->Count(), 1);
  EXPECT_TRUE(events.size() == 1 && events[0] == 127) << "only SetActiveTabItem told the owner";
}

TEST_F(PageTabTest, WithoutTitlesOnlyTheSpinButtonsReact) {
  ktest::Pump(10);
  HWND h = tab->Handle();
  ktest::Image img = ktest::Grab(h);
  COLORREF background = GetSysColor(COLOR_BACKGROUND);
  EXPECT_EQ(img.Count(12, 0, 176, 24, background), 164 * 24);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
  EXPECT_EQ(tab->PressedSpin(), TQXPageTab::psLeft);
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 10));
  ktest::Click(h, 180, 10);
  ktest::Click(h, 90, 10);
  SendMessageA(h, WM_KEYDOWN, VK_RIGHT, 0);
  tab->SetActiveTabItem(0);
  EXPECT_EQ(tab->FirstTitle(), 0);
  EXPECT_EQ(tab->EndTitle(), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(PageTabTest, PaintsTabsSpinButtonsAndTheActiveTitle) {
  SetTitles(4, "行情");
  tab->SetActiveTabItem(1);
  tab->SetActiveTabItem(0);
  ktest::Pump(10);
  ktest::Image img = ktest::Grab(tab->Handle());
  const TRect t0 = tab->TabRect(0), t1 = tab->TabRect(1);
  const COLORREF silver = RGB(192, 192, 192);
  EXPECT_EQ(img.At(0, 0), RGB(128, 128, 128)) << "spin button outline";
  EXPECT_EQ(img.At(6, 3), silver) << "spin button face";
  EXPECT_EQ(img.At(6, 12), RGB(0, 0, 0)) << "left arrow";
  EXPECT_EQ(img.At(t0.left + 1, 2), RGB(0, 0, 0)) << "the active tab";
  EXPECT_EQ(img.At(t1.left + 8, 2), silver) << "an inactive tab";
  EXPECT_EQ(img.At(t1.left + 8, 0), RGB(128, 128, 128)) << "its outline";
  int blue = img.Count(t0.left, 0, t0.right, 24, RGB(0, 0, 255));
  int white = img.Count(t1.left + 4, 0, t1.right, 24, RGB(255, 255, 255));
  EXPECT_GT(blue, 10) << "the active title's text";
  EXPECT_GT(white, 10) << "an inactive title's text";
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/qx_page_tab.png"));

  // The setters draw at once, without waiting for a paint.
  tab->SetActiveButtonColor(clGreen);
  tab->SetButtonColor(clYellow);
  tab->SetColor(clMaroon);
  img = ktest::Grab(tab->Handle());
  EXPECT_EQ(img.At(t0.left + 1, 2), RGB(0, 128, 0));
  EXPECT_EQ(img.At(t1.left + 8, 2), RGB(255, 255, 0));
  EXPECT_EQ(img.At(6, 3), RGB(255, 255, 0));
  EXPECT_EQ(img.At(tab->TabRect(3).right + 2, 22), RGB(128, 0, 0)) << "the strip's background";
}

TEST_F(PageTabTest, FlatTabsShadeTheActiveOne) {
  tab->SetSlope(0);
  SetTitles(8, "资讯");
  tab->SetActiveTabItem(7);
  ASSERT_GT(tab->FirstTitle(), 0);
  tab->SetActiveTabItem(6);  // shown whole
  ktest::Pump(10);
  ktest::Image img = ktest::Grab(tab->Handle());
  const TRect a = tab->TabRect(6);
  ASSERT_LT(a.right, tab->RightSpinRect().left);
  // Middle row plain, lightened toward the edges: (12 - 1) * 80 / 24 = 36 percent at the top.
  EXPECT_EQ(img.At(a.left + 1, 12), RGB(192, 192, 192));
  EXPECT_EQ(img.At(a.left + 1, 1), RGB(214, 214, 214));
  EXPECT_EQ(img.At(a.left + 1, 23), RGB(214, 214, 214));
  EXPECT_EQ(img.At(a.left + 2, 0), RGB(0, 0, 0)) << "the outline stays along the top";
  EXPECT_EQ(img.At(a.right, 10), RGB(0, 0, 0)) << "and the right edge";
  EXPECT_EQ(tab->TabRect(tab->FirstTitle()).left, 12) << "plain rectangles from the spin button";
}

TEST(PageTabShade, ShadeColorTable) {
  struct Case {
    COLORREF colour;
    int percent;
    bool lighten;
    COLORREF expected;
  } cases[] = {
      {0x808080, 50, true, 0xBFBFBF},   {0x808080, 50, false, 0x404040},
      {0x102030, 150, true, 0xFFFFFF},  {0x102030, 150, false, 0x000000},
      {0x102030, -5, true, 0x102030},   {0xFF112233, 0, true, 0x112233},
      {0x00FF0000, 40, true, 0xFF6666},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TQXPageTab::ShadeColor(c.colour, c.percent, c.lighten), c.expected)
        << std::hex << c.colour << " " << std::dec << c.percent;
  }
}

}  // namespace
