/*
 * Checks pane lookup, instrument broadcast, pane identities and the decisions taken on pane
 * messages. The lookup tests build a Page, whose panes enter its TMultiViewMain list as they are
 * constructed; the message tests run plain functions over tables of cases.
 */
#include "client/pages/pane_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "client/pages/multi_view_child.h"
#include "client/pages/page_messages.h"

namespace {

// A page of fake panes with a view type and a follow flag each.
struct Page {
  TMultiViewChild* Add(uint16_t type, bool follows) {
    panes.push_back(std::make_unique<TMultiViewChild>(&page));
    panes.back()->ViewType = type;
    follow[panes.back().get()] = follows;
    return panes.back().get();
  }
  // The second lambda keeps a pointer to this Page, which must outlive the returned access.
  PaneAccess Access() {
    return {[](const TMultiViewChild* p) { return p->ViewType; },
            [this](const TMultiViewChild* p) { return follow[p]; }};
  }
  TMultiViewMain page;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  std::map<const TMultiViewChild*, bool> follow;
};

TEST(PaneLookupTest, FindChildByTypePrefersTheActivePane) {
  Page p;
  TMultiViewChild* board = p.Add(0x2001, false);
  TMultiViewChild* k1 = p.Add(0x1002, true);
  TMultiViewChild* k2 = p.Add(0x1002, true);
  TMultiViewChild* k3 = p.Add(0x1002, false);
  // k2 is active and beats the earlier k1. k3 does not follow, so it is passed over for k1 unless
  // any is set; the board does not follow either and is likewise found just with any.
  struct Case {
    TMultiViewChild* active;
    uint16_t type;
    bool any;
    TMultiViewChild* found;
  } cases[] = {
      {k2, 0x1002, false, k2},     {board, 0x1002, false, k1}, {k3, 0x1002, false, k1},
      {k3, 0x1002, true, k3},      {board, 0x1001, true, nullptr},
      {k1, 0x2001, false, nullptr}, {k1, 0x2001, true, board},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindChildByType(p.page.panes, c.active, c.type, c.any, p.Access()), c.found);
}

TEST(PaneLookupTest, BroadcastReachesFollowingChartsAndTextsInListOrder) {
  // A board is not notified even when it follows, so the third case ends with pane 0, a chart, and
  // gives 1. With nobody notified the result is 0.
  struct Case {
    std::vector<std::pair<uint16_t, bool>> panes;
    int result;
    std::vector<int> notified;
  } cases[] = {
      {{{0x1002, true}, {0x2004, true}}, 0, {0, 1}},
      {{{0x2004, true}, {0x1001, true}}, 1, {0, 1}},
      {{{0x1002, true}, {0x2004, false}, {0x2001, true}}, 1, {0}},
      {{{0x2001, true}, {0x1002, false}}, 0, {}},
  };
  for (const Case& c : cases) {
    Page p;
    for (auto [type, follows] : c.panes) p.Add(type, follows);
    std::vector<int> notified;
    int holds = 0;
    const int result = BroadcastInstrument(
        p.page.panes, nullptr, false, p.Access(),
        [&](TMultiViewChild* pane) {
          for (size_t i = 0; i < p.panes.size(); ++i)
            if (p.panes[i].get() == pane) notified.push_back(static_cast<int>(i));
        },
        [&] { ++holds; }, [](TMultiViewChild*) { ADD_FAILURE() << "no zoom asked"; });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(notified, c.notified);
    EXPECT_EQ(holds, static_cast<int>(c.notified.size()));
  }
}

TEST(PaneLookupTest, BroadcastMovesTheZoomToTheFirstOtherFollowingPane) {
  Page p;
  TMultiViewChild* zoomed = p.Add(0x1002, true);
  TMultiViewChild* next = p.Add(0x1001, true);
  p.Add(0x1002, true);
  std::vector<TMultiViewChild*> zooms;
  // The zoomed pane heads the list and is passed over, next gets the zoom, and the third pane gets
  // none because one is sent per broadcast. The null callbacks are simply not called.
  BroadcastInstrument(p.page.panes, zoomed, true, p.Access(), nullptr, nullptr,
                      [&](TMultiViewChild* pane) { zooms.push_back(pane); });
  EXPECT_EQ(zooms, std::vector<TMultiViewChild*>{next});
}

TEST(PaneLookupTest, APostedPaneClosedMeanwhileIsNotFound) {
  Page p;
  TMultiViewChild* a = p.Add(0x2001, false);
  TMultiViewChild* b = p.Add(0x1002, false);
  // Taken as a value while b is alive; after pop_back has deleted the pane, b must not be
  // dereferenced.
  const LPARAM posted = b->PaneIdentity();
  EXPECT_EQ(FindPaneByIdentity(&p.page, posted), b);
  p.panes.pop_back();  // closed before the message is handled
  EXPECT_EQ(FindPaneByIdentity(&p.page, posted), nullptr);
  EXPECT_EQ(FindPaneByIdentity(&p.page, a->PaneIdentity()), a);
  EXPECT_EQ(FindPaneByIdentity(&p.page, 0), nullptr);
}

TEST(PageMessagesTest, SplitsAreRefusedBelowTheirMinimum) {
  // UM_PANE_SPLIT_H looks at the height alone and UM_PANE_SPLIT_V at the width alone: 50 by 100
  // and 200 by 10 both pass.
  struct Case {
    UINT msg;
    int width, height;
    bool refused;
  } cases[] = {
      {UM_PANE_SPLIT_H, 800, 99, true},  {UM_PANE_SPLIT_H, 800, 100, false},
      {UM_PANE_SPLIT_V, 199, 600, true}, {UM_PANE_SPLIT_V, 200, 600, false},
      {UM_PANE_SPLIT_H, 50, 100, false}, {UM_PANE_SPLIT_V, 200, 10, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitTooSmall(c.msg, c.width, c.height), c.refused) << c.msg << " " << c.width;
}

TEST(PageMessagesTest, ViewChangesAndTrendModeToggles) {
  // Type 0x1001 serves both the tick and the trend message: when tick already matches the request
  // nothing happens, otherwise the mode is toggled. The board, being of another type, gets a new
  // view for the tick message.
  struct Case {
    UINT msg;
    uint16_t paneType;
    bool tick;
    ViewChange change;
  } cases[] = {
      {UM_PANE_SHOW_KLINE, 0x1002, false, ViewChange::Nothing},
      {UM_PANE_SHOW_KLINE, 0x2001, false, ViewChange::NewView},
      {UM_PANE_SHOW_TICK, 0x1001, false, ViewChange::ToggleTrendMode},
      {UM_PANE_SHOW_TICK, 0x1001, true, ViewChange::Nothing},
      {UM_PANE_SHOW_TREND, 0x1001, true, ViewChange::ToggleTrendMode},
      {UM_PANE_SHOW_TREND, 0x1001, false, ViewChange::Nothing},
      {UM_PANE_SHOW_TICK, 0x2001, false, ViewChange::NewView},
      {UM_PANE_SHOW_WEB, 0x2003, false, ViewChange::Nothing},
      {UM_PANE_SHOW_OPTIONBOARD, 0x2001, false, ViewChange::NewView},
      {UM_PANE_SHOW_BOARD, 0, false, ViewChange::NewView},
      {UM_PANE_BACK, 0x2001, false, ViewChange::Nothing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideViewChange(c.msg, c.paneType, c.tick), c.change) << c.msg << " " << c.paneType;
}

TEST(PageMessagesTest, ArrowKeysOfChartPanes) {
  // The keys are Windows virtual-key codes: 37 left, 38 up, 39 right, 40 down. Type 0x1001 steps
  // with up and down when tick is false. The last two cases, a board and a message that is no
  // step, give 0.
  struct Case {
    UINT msg;
    uint16_t type;
    bool tick;
    int key;
  } cases[] = {
      {UM_PANE_NEXT, 0x1002, false, 39}, {UM_PANE_PREV, 0x1002, false, 37},
      {UM_PANE_NEXT, 0x1001, true, 39},  {UM_PANE_PREV, 0x1001, true, 37},
      {UM_PANE_NEXT, 0x1001, false, 38}, {UM_PANE_PREV, 0x1001, false, 40},
      {UM_PANE_NEXT, 0x2001, false, 0},  {UM_PANE_ZOOM, 0x1002, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PaneArrowKey(c.msg, c.type, c.tick), c.key) << c.msg;
}

}  // namespace
