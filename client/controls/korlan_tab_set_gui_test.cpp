// The foot tab strip: caption-length layout, scroll buttons, hover and painting by the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/korlan_tab_set.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

// One OnDrawItem call as the fixture recorded it. Caption and rectangle are copies, so they can be
// checked after the paint is over.
struct Drawn {
  std::string caption;
  RECT rect;
  bool selected, hot;
};

// Gives each test a fresh borderless form that owns the strips made on it, so deleting the form in
// TearDown frees them too. The paint handlers hold a pointer to the fixture and write to drawn and
// backgrounds.
class TabSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 120);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }

  // With owned false both paint events stay unset and the base class paints. The height of 20 is
  // what the expected rectangle bottoms rest on.
  TKorlanTabSet* Make(int width, std::initializer_list<const char*> captions, bool owned = true) {
    auto* t = new TKorlanTabSet(form);
    t->SetParent(form);
    t->SetBounds(10, 10, width, 20);
    for (const char* c : captions) t->Tabs()->Add(c);
    if (owned) {
      t->OnDrawBackGround = [this](TObject*, HDC dc, RECT* r) {
        ++backgrounds;
        HBRUSH b = CreateSolidBrush(RGB(40, 40, 40));
        FillRect(dc, r, b);
        DeleteObject(b);
      };
      t->OnDrawItem = [this](TObject*, HDC dc, RECT* r, const AnsiString& s, bool sel, bool hot) {
        drawn.push_back({s.c_str(), *r, sel, hot});
        HBRUSH b = CreateSolidBrush(sel ? RGB(255, 255, 255) : hot ? RGB(255, 200, 0) : RGB(90, 90, 90));
        // Leaves a pixel free at the left, right and bottom, so the dark background shows between
        // neighbouring items.
        RECT in{r->left + 1, r->top, r->right - 1, r->bottom - 1};
        FillRect(dc, &in, b);
        DeleteObject(b);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextA(dc, s.c_str(), s.Length(), &in, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      };
    }
    return t;
  }
  // Paints the strip now and keeps what the owner was asked to draw.
  void Paint(TKorlanTabSet* t) {
    // Emptied first so that drawn holds this repaint alone. The paint also settles overflow and
    // the first tab, so tests call this before they check either.
    drawn.clear();
    xpc::RepaintNow(t->Handle());
  }
  // SendMessageA returns only after WndProc has run, so the effect can be checked straight away.
  static LRESULT Send(TKorlanTabSet* t, UINT msg, int x, int y, WPARAM keys = 0) {
    return SendMessageA(t->Handle(), msg, keys, MAKELPARAM(x, y));
  }

  TForm* form = nullptr;
  std::vector<Drawn> drawn;
  // Not reset by Paint; tests compare its value before and after a step.
  int backgrounds = 0;
};

TEST_F(TabSetTest, TabsAreAsWideAsTheirCaptionsAndHitTestByThatLayout) {
  // 5 + 30 + 36 + 48 = 119: everything fits in 200, so no scroll buttons.
  auto* t = Make(200, {"A", "BB", "行情"});
  // A start at 2 shows that a paint in which all tabs fit puts the first tab back to 0.
  t->SetFirstTab(2);
  Paint(t);
  EXPECT_FALSE(t->Overflow());
  EXPECT_EQ(t->FirstTab(), 0) << "tabs that fit always start at the first";
  // Each left edge is the right edge before it: 5 + 30 = 35, 35 + 36 = 71, 71 + 48 = 119. An index
  // past the last tab and a negative one are refused.
  struct {
    int n;
    bool shown;
    int left, right;
  } rects[] = {{0, true, 5, 35}, {1, true, 35, 71}, {2, true, 71, 119}, {3, false, 0, 0}, {-1, false, 0, 0}};
  for (const auto& c : rects) {
    RECT r{};
    EXPECT_EQ(t->GetItemRect(c.n, r), c.shown) << c.n;
    if (c.shown) {
      EXPECT_EQ(r.left, c.left) << c.n;
      EXPECT_EQ(r.right, c.right) << c.n;
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.bottom, 20);
    }
  }
  // The points sit on the edges: 4 is still in the margin, 34 is the last pixel of tab 0 and 35
  // the first of tab 1, while y counts from 0 to 19. The offset at x 5 is 35 - 5 = 30.
  struct {
    int x, y, item, offset;
  } hits[] = {{4, 5, -1, 0},  {5, 5, 0, 30},   {34, 5, 0, 1},    {35, 19, 1, 36}, {118, 0, 2, 1},
              {119, 5, -1, 0}, {195, 5, -1, 0}, {10, -1, -1, 0}, {10, 20, -1, 0}};
  for (const auto& h : hits) {
    int offset = 0;
    EXPECT_EQ(t->ItemAtPosI(h.x, h.y, &offset), h.item) << h.x << "," << h.y;
    if (h.item >= 0) { EXPECT_EQ(offset, h.offset) << h.x; }
  }
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[2].caption, "行情");
  EXPECT_EQ(drawn[2].rect.right - drawn[2].rect.left, 48);
}

TEST_F(TabSetTest, OverflowShowsScrollButtonsAndScrollsOneTabAtATime) {
  // Six 48-pixel tabs in 150: 122 usable, so two show and the third is cut (not shown).
  auto* t = Make(150, {"行一", "行二", "行三", "行四", "行五", "行六"});
  // Set if a press on a scroll button ever reaches the owner's tab event.
  bool asked = false;
  t->OnLButtonDown = [&](TObject*, int, int) { return asked = true; };
  Paint(t);
  ASSERT_TRUE(t->Overflow());
  RECT r{};
  EXPECT_TRUE(t->GetItemRect(1, r));
  EXPECT_FALSE(t->GetItemRect(2, r)) << "cut at the right";
  // The second tab ends at 101, so 110 and 121 hit nothing; the left button covers 122 to 135 and
  // the right one 136 to 149.
  struct {
    int x, item;
  } hits[] = {{110, -1}, {121, -1}, {122, -2}, {135, -2}, {136, -3}, {149, -3}};
  for (const auto& h : hits) EXPECT_EQ(t->ItemAtPosI(h.x, 5, nullptr), h.item) << h.x;
  // Two tabs come first, then the two buttons.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[2].caption, "<");
  EXPECT_EQ(drawn[2].rect.left, 122);
  EXPECT_EQ(drawn[3].caption, ">");
  EXPECT_EQ(drawn[3].rect.right, 150);

  // The steps build on each other, each starting from the tab where the one before stopped. The
  // double click passes through both OnLButtonDblClk and MouseDown, so a first tab of 3 instead of
  // 2 there would mean that it scrolled twice.
  struct {
    const char* what;
    UINT msg;
    int x;
    int first;
  } steps[] = {
      {"left button at the first tab", WM_LBUTTONDOWN, 125, 0},
      {"right button", WM_LBUTTONDOWN, 140, 1},
      {"double click scrolls like a click", WM_LBUTTONDBLCLK, 140, 2},
      {"", WM_LBUTTONDOWN, 140, 3},
      {"the last tab shown: no further", WM_LBUTTONDOWN, 140, 4},
      {"", WM_LBUTTONDOWN, 140, 4},
      {"back", WM_LBUTTONDOWN, 125, 3},
  };
  for (const auto& s : steps) {
    Send(t, s.msg, s.x, 5, MK_LBUTTON);
    Send(t, WM_LBUTTONUP, s.x, 5);
    EXPECT_EQ(t->FirstTab(), s.first) << s.what;
  }
  EXPECT_FALSE(t->GetItemRect(0, r)) << "scrolled out to the left";
  EXPECT_FALSE(asked) << "scroll buttons are not tabs";

  // Room left at the end is filled by taking earlier tabs back in.
  t->SetFirstTab(5);
  // SetFirstTab only stores the index; it is the paint that corrects it. Tabs 4 and 5 end at 101,
  // while starting at 3 would need 149 of the 122 pixels.
  Paint(t);
  EXPECT_EQ(t->FirstTab(), 4);

  // Without OnLButtonDown the scroll buttons still scroll, by a single click.
  t->OnLButtonDown = nullptr;
  // With no event set, the press goes on to the base class and comes back through MouseDown, which
  // scrolls from 4 to 3 and leaves the selection alone.
  Send(t, WM_LBUTTONDOWN, 125, 5, MK_LBUTTON);
  Send(t, WM_LBUTTONUP, 125, 5);
  EXPECT_EQ(t->FirstTab(), 3);
  EXPECT_EQ(t->TabIndex(), -1);
}

TEST_F(TabSetTest, ClicksOnTabsGoToTheOwnerWhoSelects) {
  auto* t = Make(300, {"A", "BB", "行情"});
  std::vector<std::pair<int, int>> presses;
  t->OnLButtonDown = [&](TObject*, int item, int offset) {
    presses.emplace_back(item, offset);
    return true;
  };
  Send(t, WM_LBUTTONDOWN, 40, 5, MK_LBUTTON);
  Send(t, WM_LBUTTONUP, 40, 5);
  ASSERT_EQ(presses.size(), 1u);
  // Tab 1 runs from 35 to 71, so a press at 40 is 31 pixels short of its right edge.
  EXPECT_EQ(presses[0], std::make_pair(1, 31));
  EXPECT_EQ(t->TabIndex(), -1) << "the owner selects, not the base class";

  // Without OnLButtonDown the click selects the tab under it by the drawn layout.
  t->OnLButtonDown = nullptr;
  Send(t, WM_LBUTTONDOWN, 80, 5, MK_LBUTTON);
  Send(t, WM_LBUTTONUP, 80, 5);
  EXPECT_EQ(t->TabIndex(), 2);
}

TEST_F(TabSetTest, HoverRepaintsOnlyWhenTheHotItemChanges) {
  auto* t = Make(150, {"行一", "行二", "行三", "行四"});
  Paint(t);
  // The tabs need 5 + 4 * 48 = 197 of 150 pixels, so the buttons show; tab 0 ends at 53 and tab 1
  // at 101. Each step starts from the hover state left by the one before.
  struct {
    const char* what;
    UINT msg;
    int x;
    int hot;
    const char* hotCaption;  // the item drawn hot
    bool repaint;
  } steps[] = {
      {"onto tab 0", WM_MOUSEMOVE, 10, 0, "行一", true},
      {"within tab 0", WM_MOUSEMOVE, 40, 0, "", false},
      {"onto tab 1", WM_MOUSEMOVE, 60, 1, "行二", true},
      {"onto the right button", WM_MOUSEMOVE, 140, -3, ">", true},
      {"onto the left button", WM_MOUSEMOVE, 125, -2, "<", true},
      {"leaves", WM_MOUSELEAVE, 0, -1, "", true},
      {"a second leave", WM_MOUSELEAVE, 0, -1, "", false},
  };
  for (const auto& s : steps) {
    int before = backgrounds;
    drawn.clear();
    Send(t, s.msg, s.x, 5);
    EXPECT_EQ(t->HotItem(), s.hot) << s.what;
    // The count can be compared at once because a change of hot item repaints before the message
    // returns.
    EXPECT_EQ(backgrounds > before, s.repaint) << s.what;
    // A paint asks for every shown item, whatever part was marked, so this also catches an old
    // item that stayed hot.
    for (const Drawn& d : drawn) EXPECT_EQ(d.hot, d.caption == s.hotCaption) << s.what << " " << d.caption;
  }
  EXPECT_FALSE(t->Tracking());
  Send(t, WM_MOUSEMOVE, 60, 5);
  EXPECT_TRUE(t->Tracking()) << "armed again after a leave";
}

TEST_F(TabSetTest, OwnerPaintsTheStripAndItsScrollButtons) {
  // Five tabs need 245 of 240 pixels, so four are shown, up to 197, and the right button starts at
  // 226.
  auto* t = Make(240, {"行情", "资讯", "期货", "股票", "债券"});
  // Together with the hot button this puts a selected, a hot and several plain items into one
  // picture.
  t->SetTabIndex(1);
  Paint(t);
  ktest::MoveMouse(t->Handle(), 230, 5);  // the right scroll button is hot
  ktest::Image img = ktest::Grab(t->Handle());
  EXPECT_EQ(t->HotItem(), TKorlanTabSet::kRightButton);
  EXPECT_EQ(img.At(2, 10), RGB(40, 40, 40)) << "background before StartMargin";
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/korlan_tab_set.png"));
}

TEST_F(TabSetTest, WithoutBackgroundEventTheBaseClassPaints) {
  auto* t = Make(200, {"A", "BB"}, false);
  int items = 0;
  // OnDrawItem alone does not take over the painting, since WM_PAINT looks only at
  // OnDrawBackGround.
  t->OnDrawItem = [&](TObject*, HDC, RECT*, const AnsiString&, bool, bool) { ++items; };
  ktest::Image img = ktest::Grab(t->Handle());
  EXPECT_EQ(items, 0);
  // The base class's strip: the joining line along the top in the button-text colour.
  EXPECT_EQ(img.Count(0, 0, 200, 1, ColorToRGB(clBtnText)), 200);
}

}  // namespace
