// Tab controls, page controls and tab sets: selection by click and key with the changing veto,
// no events for changes from code, tab rectangles through the system's messages, pages shown
// and placed, owner-drawn tabs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/tabs.h"

namespace {

// Each test hands its controls to the form as owner and leaves their release to the delete in
// TearDown. Nothing is visible until a test calls Show itself, so tabs can be set up before the
// window appears.
class TabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
  }
  void TearDown() override { delete form; }
  // Integer midpoint, used as a click target: edges 10 and 31 give 20. An empty rectangle at the
  // origin gives (0, 0), so ask for a tab that is really there.
  static TPoint Middle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  TForm* form = nullptr;
};

// The one events list is checked at the end, so the order of the steps below matters: a new click
// or key in between changes the expected strings.
TEST_F(TabsTest, TabControlClickKeysAndTheChangingVeto) {
  auto* t = new TTabControl(form);
  t->SetParent(form);
  t->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(t->TabIndex(), -1);
  t->Tabs()->Add("分组");
  t->Tabs()->Add("全部");
  t->Tabs()->Add("自编");
  EXPECT_EQ(t->TabIndex(), 0) << "the first tab added is selected";
  form->Show();
  std::vector<std::string> events;
  bool allow = true;
  t->OnChanging = [&](TObject*, bool& a) {
    // TabIndex still gives the old tab while OnChanging runs, hence "changing from"; in OnChange
    // it already gives the new one.
    events.push_back("changing from " + std::to_string(t->TabIndex()));
    a = allow;
  };
  t->OnChange = [&](TObject*) { events.push_back("change to " + std::to_string(t->TabIndex())); };

  TPoint p = Middle(t->TabRect(2));
  ktest::Click(t->Handle(), p.x, p.y);
  EXPECT_EQ(t->TabIndex(), 2);
  allow = false;
  p = Middle(t->TabRect(0));
  ktest::Click(t->Handle(), p.x, p.y);
  EXPECT_EQ(t->TabIndex(), 2) << "vetoed";
  allow = true;
  // Still inside the 200-pixel-high control but below the strip; it must add no entry to events.
  ktest::Click(t->Handle(), p.x, p.y + 100);  // on the page, not a tab
  ktest::PressKey(t->Handle(), VK_LEFT);
  EXPECT_EQ(t->TabIndex(), 1);
  ktest::PressKey(t->Handle(), VK_LEFT);
  ktest::PressKey(t->Handle(), VK_LEFT);  // nothing before the first tab
  EXPECT_EQ(t->TabIndex(), 0);
  // Leaves tab 2 selected, which the TCM_GETCURSEL check below relies on.
  t->SetTabIndex(2);  // from code: no events
  EXPECT_EQ(events, (std::vector<std::string>{"changing from 0", "change to 2", "changing from 2",
                                              "changing from 2", "change to 1", "changing from 1",
                                              "change to 0"}));

  // The system's tab messages answer as the control's own calls do.
  RECT r{};
  EXPECT_EQ(SendMessageA(t->Handle(), TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(t->Handle(), TCM_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(SendMessageA(t->Handle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(TRect(r), t->TabRect(1));
  EXPECT_EQ(t->TabRect(0).right, t->TabRect(1).left);
  // Index 3 is one past the last of three tabs, so the message reports failure.
  EXPECT_FALSE(SendMessageA(t->Handle(), TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(t->IndexOfTabAt(Middle(t->TabRect(1)).x, Middle(t->TabRect(1)).y), 1);
  EXPECT_EQ(t->IndexOfTabAt(150, 150), -1);
  EXPECT_GE(t->DisplayRect().top, t->TabRect(0).bottom);

  // Deletes the selected tab, which is also the last: with two tabs left, index 2 has to drop to
  // 1.
  t->Tabs()->Delete(2);
  EXPECT_EQ(t->TabIndex(), 1) << "the selection stays inside the tabs";
  t->Tabs()->Clear();
  EXPECT_EQ(t->TabIndex(), -1);
}

TEST_F(TabsTest, OwnerDrawnTabsGetTheirRectanglesAndState) {
  auto* t = new TTabControl(form);
  t->SetParent(form);
  t->SetBounds(0, 0, 300, 100);
  // With a fixed width the longer second caption does not widen its tab.
  t->SetTabWidth(60);
  t->Tabs()->Add("条件单");
  t->Tabs()->Add("已触发的条件单");
  t->SetTabIndex(1);
  t->SetOwnerDraw(true);
  struct Drawn {
    int index;
    TRect rect;
    bool active;
  };
  std::vector<Drawn> drawn;
  t->OnDrawTab = [&](TCustomTabControl*, int i, const TRect& r, bool active) {
    drawn.push_back({i, r, active});
  };
  form->Show();
  ktest::Grab(t->Handle());
  // The list is not cleared between Show and Grab, so exactly two entries means each tab was drawn
  // just once.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].index, 0);
  EXPECT_FALSE(drawn[0].active);
  EXPECT_EQ(drawn[0].rect, t->TabRect(0));
  EXPECT_EQ(drawn[0].rect.Width(), 60);
  EXPECT_EQ(drawn[1].index, 1);
  EXPECT_TRUE(drawn[1].active);
  TRect sel = t->TabRect(1);
  // The selected tab's handler rectangle is TabRect grown by 2 at the left, top and right and by 1
  // at the bottom, so a tab 60 wide arrives 64 wide. An unselected tab gets TabRect unchanged.
  EXPECT_EQ(drawn[1].rect, TRect(sel.left - 2, sel.top - 2, sel.right + 2, sel.bottom + 1));
}

TEST_F(TabsTest, PageControlShowsAndPlacesTheActivePage) {
  auto* pc = new TPageControl(form);
  pc->SetParent(form);
  pc->SetBounds(0, 0, 300, 200);
  TTabSheet* sheets[3];
  const char* captions[] = {"转帐", "查转帐记录", "出入金密码修改"};
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new TTabSheet(form);
    sheets[i]->SetCaption(captions[i]);
    sheets[i]->SetPageControl(pc);
  }
  form->Show();
  EXPECT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePage(), sheets[0]) << "the first page inserted";
  EXPECT_EQ(pc->TabCount(), 3);
  // Kept for later: a page that becomes active must fill this same rectangle.
  TRect d = pc->DisplayRect();
  EXPECT_EQ(sheets[0]->BoundsRect(), d);
  std::vector<int> changes;
  // Records page indexes, not tab indexes; the two part once a tab is hidden below.
  pc->OnChange = [&](TObject*) { changes.push_back(pc->ActivePageIndex()); };
  TPoint p = Middle(pc->TabRect(1));
  ktest::Click(pc->Handle(), p.x, p.y);
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  struct Shown {
    int sheet;
    bool visible;
  } shown[] = {{0, false}, {1, true}, {2, false}};
  for (const Shown& s : shown) EXPECT_EQ(sheets[s.sheet]->Visible(), s.visible) << s.sheet;
  EXPECT_EQ(sheets[1]->BoundsRect(), d);

  // A hidden tab drops out of the strip; tab indexes skip it, page indexes do not.
  sheets[1]->SetTabVisible(false);
  // Hiding the tab of the active page does not deactivate the page: sheets[1] stays active with no
  // tab of its own, and tab 1 now belongs to sheets[2].
  EXPECT_EQ(pc->TabCount(), 2);
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  EXPECT_EQ(sheets[2]->PageIndex(), 2);
  // Refuses any change while sheets[1] is active, so the click on tab 1 must not reach sheets[2].
  pc->OnChanging = [&](TObject*, bool& allow) { allow = pc->ActivePage() != sheets[1]; };
  p = Middle(pc->TabRect(1));
  ktest::Click(pc->Handle(), p.x, p.y);
  EXPECT_EQ(pc->ActivePage(), sheets[1]) << "the changing handler kept the page";
  pc->OnChanging = nullptr;
  pc->SetActivePage(sheets[0]);  // from code: no OnChange
  ktest::Click(pc->Handle(), p.x, p.y);
  EXPECT_EQ(pc->ActivePage(), sheets[2]);
  EXPECT_TRUE(sheets[2]->Visible());
  // The 2 is the page index of sheets[2], whose tab index is 1. The vetoed click and SetActivePage
  // added nothing.
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));
  // sheets[1] takes over although its tab is still hidden, so the choice goes by page order and
  // not by visible tabs.
  delete sheets[2];  // the active page goes: the one before it takes over
  EXPECT_EQ(pc->PageCount(), 2);
  EXPECT_EQ(pc->ActivePage(), sheets[1]);
  EXPECT_TRUE(sheets[1]->Visible());
}

TEST_F(TabsTest, TabSetAsksBeforeEveryChangeAndCutsTabsAtTheEnd) {
  auto* ts = new TTabSet(form);
  ts->SetParent(form);
  ts->SetBounds(0, 0, 200, 20);
  for (const char* s : {"沪深", "期货", "期权", "债券", "外汇", "港股", "美股"}) ts->Tabs()->Add(s);
  form->Show();
  std::vector<int> asked;
  int clicks = 0;
  ts->OnClick = [&](TObject*) { ++clicks; };
  ts->OnChange = [&](TObject*, int newTab, bool& allow) {
    asked.push_back(newTab);
    // Only tab 3 is refused; asked still records it, since the handler runs before the decision.
    allow = newTab != 3;
  };
  ts->SetTabIndex(1);
  ts->SetTabIndex(3);
  EXPECT_EQ(ts->TabIndex(), 1);
  EXPECT_EQ(clicks, 1) << "a change clicks, a refused one does not";
  TRect r2 = ts->ItemRect(2);
  ktest::Click(ts->Handle(), r2.left + 2, 10);
  EXPECT_EQ(ts->TabIndex(), 2);
  EXPECT_EQ(asked, (std::vector<int>{1, 3, 2}));

  EXPECT_EQ(ts->ItemRect(0).left, ts->StartMargin());
  // Counts up to the last tab shown, relying on ItemRect being empty for the first tab that no
  // longer fits.
  int last = 0;
  while (!ts->ItemRect(last + 1).IsEmpty()) ++last;
  EXPECT_LT(last, 6) << "the strip is too narrow for every tab";
  // With the default end margin of 15 the tabs must stop at 185.
  EXPECT_LE(ts->ItemRect(last).right, 200 - ts->EndMargin());
  EXPECT_EQ(ts->ItemAtPos(TPoint(ts->ItemRect(last).right + 1, 10)), -1);
  ts->SetFirstIndex(2);
  EXPECT_TRUE(ts->ItemRect(1).IsEmpty()) << "scrolled out to the left";
  EXPECT_EQ(ts->ItemRect(2).left, ts->StartMargin());
}

}  // namespace
