/*
 * Checks the pane tree's geometry, structure changes and border drags without any windows. A fake
 * host owns the panes and records what the tree asks of it; each test builds a page with one pane,
 * splits it, acts on the tree, and compares node rectangles and recorded calls with worked
 * numbers. Expected sizes follow from two offsets: the page's node is one pixel larger than the
 * client right and bottom, and a window sits 2 pixels inside its node and is 5 smaller each way.
 * Splits need a layout before windows move, and a drag moves them only when it ends.
 */
#include "client/pages/pane_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/pages/multi_view_child.h"

namespace {

struct Rect {
  int x, y, w, h;
  // Lets EXPECT_EQ compare whole rectangles, so a failure in one of the four numbers fails the
  // check.
  bool operator==(const Rect&) const = default;
};

// A page of fake panes: records what the tree does to their windows.
class FakePage : public PaneTreeHost {
 public:
  FakePage() : tree(this, &page.panes) {}
  // Resets here, while the records and the owned panes still exist, because the tree calls back
  // into DestroyPane for its panes. Left to the tree's own destructor, those calls would come
  // after these members are gone.
  ~FakePage() override { tree.Reset(true); }

  TMultiViewChild* CreateEmptyPane(PaneNode*) override { return Make(); }
  void LinkPane(TMultiViewChild* pane, PaneNode* node) override { link[pane] = node; }
  void PlacePane(TMultiViewChild* pane, int x, int y, int w, int h) override {
    // Keeps just the latest rectangle of a pane. Looking up a pane that was never placed gives an
    // all-zero rectangle instead of an error.
    placed[pane] = {x, y, w, h};
    visible[pane] = true;
    steps.push_back("place");
  }
  void EnsureShown(TMultiViewChild* pane) override { shown[pane] = true; }
  void ShowPane(TMultiViewChild* pane, bool show) override { visible[pane] = show; }
  void DestroyPane(TMultiViewChild* pane) override {
    // Only the pointer is kept, for comparison; the pane itself is freed by the erase below, so
    // entries must not be dereferenced.
    destroyed.push_back(pane);
    for (auto it = owned.begin(); it != owned.end(); ++it)
      if (it->get() == pane) {
        // The erase invalidates the iterator, so the loop has to stop right after it.
        owned.erase(it);
        break;
      }
  }
  void SetPaneActive(TMultiViewChild* pane, bool active) override {
    calls.push_back(std::string(active ? "activate " : "deactivate ") + Name(pane));
  }
  void SetPaneZoomed(TMultiViewChild* pane, bool zoomed) override { this->zoomed[pane] = zoomed; }
  // Goes straight to SetActiveChild, the step in which a pane's own activation ends according to
  // the host interface.
  void ActivatePane(TMultiViewChild* pane) override { tree.SetActiveChild(pane, tree.FindNode(pane)); }
  void DrawPaneFrame(PaneNode*, bool) override {}
  void DrawZoomedFrame() override {}
  void FocusPane(TMultiViewChild*) override {}
  void Repaint() override {}
  void XorDragLine(PaneNode*, int edge, int pos) override {
    // Drawing and erasing are the same XOR call, so both are recorded alike; after EndDrag the
    // last entry is the erased line.
    lines.push_back({edge, pos});
    steps.push_back("line");
  }
  void HideDragOverlay() override { steps.push_back("hide"); }

  TMultiViewChild* Make() {
    // Building the pane with the page is what enters it in page.panes; nothing else here adds to
    // that list, yet the tests count it.
    owned.push_back(std::make_unique<TMultiViewChild>(&page));
    return owned.back().get();
  }
  std::string Name(TMultiViewChild* p) const {
    // The name is the pane's position in the page's list at the time of the call, so it can shift
    // once an earlier pane is closed.
    for (int i = 0; i < page.panes.GetCount(); ++i)
      if (page.panes.GetData()[i] == p) return "#" + std::to_string(i);
    return "?";
  }
  // A page of width x height client pixels with one pane.
  TMultiViewChild* Start(int width, int height) {
    // The root holds no pane, so SplitPane takes its empty-node branch: direction and ratio are
    // ignored and the new leaf becomes the top node.
    TMultiViewChild* p = tree.SplitPane(tree.Root(), 0, 1.0f, [&](PaneNode*) { return Make(); });
    tree.LayoutAll(width, height);
    tree.SetActiveChild(p, tree.FindNode(p));
    return p;
  }
  TMultiViewChild* Split(TMultiViewChild* p, int direction, float ratio = 0.5f) {
    // Fetched before the split on purpose: afterwards the pane lives in a new child leaf, and this
    // node is the parent of both parts, which is what has to be laid out.
    PaneNode* node = tree.FindNode(p);
    TMultiViewChild* n = tree.SplitPane(node, direction, ratio, [&](PaneNode*) { return Make(); });
    tree.LayoutNode(node, true, true);
    return n;
  }
  Rect NodeRect(TMultiViewChild* p) {
    PaneNode* n = tree.FindNode(p);
    return {n->x, n->y, n->width, n->height};
  }

  // Declaration order matters: the tree is built with the address of page.panes, and panes hold
  // the page, so page must be built first and destroyed last.
  TMultiViewMain page;
  PaneTree tree;
  std::vector<std::unique_ptr<TMultiViewChild>> owned;
  std::map<TMultiViewChild*, PaneNode*> link;
  std::map<TMultiViewChild*, Rect> placed;
  std::map<TMultiViewChild*, bool> shown;
  std::map<TMultiViewChild*, bool> visible, zoomed;
  std::vector<TMultiViewChild*> destroyed;
  std::vector<std::string> calls;
  std::vector<std::pair<int, int>> lines;
  std::vector<std::string> steps;  // lines, overlay and placements in order
};

// For example 301 * 0.5 + 0.5 = 151 and 99 * 0.5 + 0.5 = 50, while 1 * 0.4 + 0.5 = 0.9 is cut to
// 0.
TEST(PaneTreeTest, RoundedShareTruncatesAfterAddingHalf) {
  struct Case {
    int size;
    float ratio;
    int share;
  } cases[] = {{800, 0.125f, 100}, {301, 0.5f, 151}, {300, 0.5f, 150}, {99, 0.5f, 50},
               {150, 0.1f, 15}, {1, 0.4f, 0}, {1001, 1.0f, 1001}};
  for (const Case& c : cases) EXPECT_EQ(RoundedShare(c.size, c.ratio), c.share) << c.size;
}

TEST(PaneTreeTest, OnePaneCoversTheClientAreaAndIsNeverClosed) {
  FakePage f;
  TMultiViewChild* p = f.Start(640, 480);
  EXPECT_EQ(f.NodeRect(p), (Rect{0, 0, 641, 481}));
  EXPECT_EQ(f.placed[p], (Rect{2, 2, 636, 476}));
  EXPECT_EQ(f.link[p], f.tree.TopNode());
  EXPECT_FALSE(f.tree.ClosePane(p, f.tree.FindNode(p)));
  EXPECT_TRUE(f.destroyed.empty());
}

TEST(PaneTreeTest, SplitGivesTheOldViewTheTopOrLeftPart) {
  struct Case {
    int direction, width, height;
    Rect old, fresh;
    int oldPlace, freshPlace;
  } cases[] = {
      {1, 400, 299, {0, 0, 401, 150}, {0, 150, 401, 150}, kPlaceTop, kPlaceBottom},
      {2, 399, 300, {0, 0, 200, 301}, {200, 0, 200, 301}, kPlaceLeft, kPlaceRight},
  };
  for (const Case& c : cases) {
    FakePage f;
    TMultiViewChild* a = f.Start(c.width, c.height);
    TMultiViewChild* b = f.Split(a, c.direction);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f.NodeRect(a), c.old);
    EXPECT_EQ(f.NodeRect(b), c.fresh);
    EXPECT_EQ(f.tree.FindNode(a)->place, c.oldPlace);
    EXPECT_EQ(f.tree.FindNode(b)->place, c.freshPlace);
    EXPECT_FLOAT_EQ(f.tree.FindNode(b)->ratio, 0.5f);
    EXPECT_EQ(f.link[a], f.tree.FindNode(a));
    // The split node keeps no pane of its own; both panes now sit in its child leaves.
    EXPECT_EQ(f.tree.TopNode()->pane, nullptr);
  }
}

TEST(PaneTreeTest, SplitWithoutAViewChangesNothing) {
  FakePage f;
  TMultiViewChild* a = f.Start(400, 300);
  PaneNode* node = f.tree.FindNode(a);
  EXPECT_EQ(f.tree.SplitPane(node, 2, 0.5f, [](PaneNode*) -> TMultiViewChild* { return nullptr; }),
            nullptr);
  EXPECT_EQ(node->pane, a);
  EXPECT_EQ(node->first, nullptr);
}

TEST(PaneTreeTest, ClosingALeftPaneHandsTheParentToTheRightContent) {
  FakePage f;
  TMultiViewChild* a = f.Start(800, 600);
  TMultiViewChild* b = f.Split(a, 2);
  TMultiViewChild* c = f.Split(b, 1);
  f.tree.SetActiveChild(a, f.tree.FindNode(a));
  ASSERT_TRUE(f.tree.ClosePane(a, f.tree.FindNode(a)));
  PaneNode* top = f.tree.TopNode();
  EXPECT_EQ(f.destroyed, std::vector<TMultiViewChild*>{a});
  EXPECT_EQ(top->first->pane, b);
  EXPECT_EQ(top->second->pane, c);
  EXPECT_EQ(top->first->parent, top);
  EXPECT_EQ(top->second->parent, top);
  // Each part is rounded from its own ratio: 601 * 0.5 gives 301 for both, and the lower one
  // starts at 601 - 301 = 300, so the two share one row.
  EXPECT_EQ(f.NodeRect(b), (Rect{0, 0, 801, 301}));
  EXPECT_EQ(f.NodeRect(c), (Rect{0, 300, 801, 301}));
  // The first pane of the list took over as the active one.
  EXPECT_EQ(f.tree.ActivePane(), b);

  ASSERT_TRUE(f.tree.ClosePane(c, f.tree.FindNode(c)));
  // With one part left, the top node becomes a leaf again and must keep its own place and full
  // ratio, not those of the child it absorbed.
  EXPECT_EQ(top->pane, b);
  EXPECT_EQ(f.link[b], top);
  EXPECT_EQ(top->place, kPlaceLeft);
  EXPECT_FLOAT_EQ(top->ratio, 1.0f);
  EXPECT_EQ(f.placed[b], (Rect{2, 2, 796, 596}));
}

// At ratio 0.1 the leaf is below 100 pixels in all cases. A parent of 199 cannot hold two minimum
// panes, so the leaf goes; one of 200 can, so the leaf grows to 100 and its ratio becomes 100 /
// 200. The sibling takes the rest.
TEST(PaneTreeTest, EmptyLeafBelowTheMinimumIsDroppedOrGrown) {
  struct Case {
    int parentWidth;
    bool dropped;
    float ratio;
    int leafWidth;
  } cases[] = {{150, true, 0, 0}, {199, true, 0, 0}, {300, false, 1.0f / 3, 100},
               {200, false, 0.5f, 100}};
  for (const Case& c : cases) {
    FakePage f;
    // One less than the wanted width, since the page's node comes out one pixel wider than the
    // client right.
    TMultiViewChild* a = f.Start(c.parentWidth - 1, 200);
    PaneNode* top = f.tree.TopNode();
    // An empty right leaf of ratio 0.1, as a border drag leaves it.
    PaneNode* left = new PaneNode{top, nullptr, nullptr, a, 0, 0, 0, 0, kPlaceLeft, 0.9f};
    PaneNode* right = new PaneNode{top, nullptr, nullptr, nullptr, 0, 0, 0, 0, kPlaceRight, 0.1f};
    top->pane = nullptr;
    top->first = left;
    top->second = right;
    f.tree.LayoutAll(c.parentWidth - 1, 200);
    if (c.dropped) {
      EXPECT_EQ(top->pane, a) << c.parentWidth;
      EXPECT_EQ(top->first, nullptr);
      EXPECT_EQ(f.link[a], top);
      EXPECT_EQ(f.page.panes.GetCount(), 1);
    } else {
      ASSERT_EQ(top->second, right) << c.parentWidth;
      EXPECT_FLOAT_EQ(right->ratio, c.ratio);
      EXPECT_EQ(right->width, c.leafWidth);
      EXPECT_EQ(left->width, c.parentWidth - c.leafWidth);
      // A leaf that stays is filled with a pane from CreateEmptyPane during the layout.
      ASSERT_NE(right->pane, nullptr);
      EXPECT_TRUE(f.shown[right->pane]);
      EXPECT_EQ(f.placed[right->pane].w, c.leafWidth - 5);
      EXPECT_EQ(f.placed[a].w, c.parentWidth - c.leafWidth - 5);
    }
  }
}

TEST(PaneTreeTest, ZoomMovesBetweenPanesAndRestoreShowsAll) {
  FakePage f;
  TMultiViewChild* a = f.Start(800, 600);
  TMultiViewChild* b = f.Split(a, 2);
  f.tree.ZoomPane(a, f.tree.FindNode(a), true);
  // Zooming a second pane without restoring the first moves the zoom: the first loses its flag and
  // is hidden, and the second also becomes active.
  f.tree.ZoomPane(b, f.tree.FindNode(b), true);
  EXPECT_EQ(f.tree.ZoomedPane(), b);
  EXPECT_FALSE(f.zoomed[a]);
  EXPECT_TRUE(f.zoomed[b]);
  EXPECT_FALSE(f.visible[a]);
  EXPECT_TRUE(f.visible[b]);
  EXPECT_EQ(f.placed[b], (Rect{2, 2, 796, 596}));
  EXPECT_EQ(f.tree.ActivePane(), b);

  f.tree.ZoomPane(a, f.tree.FindNode(a), false);  // not the zoomed one: nothing
  EXPECT_EQ(f.tree.ZoomedPane(), b);
  f.tree.ZoomPane(b, f.tree.FindNode(b), false);
  EXPECT_EQ(f.tree.ZoomedPane(), nullptr);
  EXPECT_FALSE(f.zoomed[b]);
  EXPECT_TRUE(f.visible[a]);
  EXPECT_EQ(f.placed[a], (Rect{2, 2, 396, 596}));
  // Both shares of 801 round to 401, so b's node starts at 400 and its window at 402, 396 wide.
  EXPECT_EQ(f.placed[b], (Rect{402, 2, 396, 596}));
}

TEST(PaneTreeTest, ActivatingTheActivePaneCallsNothing) {
  FakePage f;
  TMultiViewChild* a = f.Start(800, 600);
  TMultiViewChild* b = f.Split(a, 2);
  // Start has already activated the first pane; its record would otherwise show up in the checks
  // below.
  f.calls.clear();
  f.tree.SetActiveChild(a, f.tree.FindNode(a));
  EXPECT_TRUE(f.calls.empty());
  f.tree.SetActiveChild(b, f.tree.FindNode(b));
  // The old pane is told before the new one.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"deactivate #0", "activate #1"}));
}

TEST(PaneTreeTest, TheHundredthPaneHasSerial1585) {
  // The counter is shared by all tests in the process, so it is set back to make the serial
  // independent of what ran earlier.
  PaneSerialCounter = 1;
  FakePage f;
  TMultiViewChild* p = f.Start(800, 600);
  // These panes never enter the tree; the fake's owned list frees them.
  for (int i = 1; i < 100; ++i) p = f.Make();
  EXPECT_EQ(p->PaneSerial, 1585);
}

// The border lies between pixels 399 and 400 and is caught two pixels to each side, with the side
// choosing the node. On the outer edges the root is reported rather than the leaf touching them.
TEST(PaneTreeTest, BorderHitsFindTheHighestNodeWithThatEdge) {
  FakePage f;
  TMultiViewChild* a = f.Start(799, 599);  // 800 x 600
  TMultiViewChild* b = f.Split(a, 2);
  PaneNode* an = f.tree.FindNode(a);
  PaneNode* bn = f.tree.FindNode(b);
  struct Case {
    int x, y;
    PaneNode* node;
    int edge;
  } cases[] = {{0, 300, f.tree.Root(), kEdgeLeft},   {799, 300, f.tree.Root(), kEdgeRight},
               {300, 1, f.tree.Root(), kEdgeTop},    {300, 598, f.tree.Root(), kEdgeBottom},
               {398, 300, an, kEdgeRight},           {399, 300, an, kEdgeRight},
               {400, 300, bn, kEdgeLeft},            {401, 300, bn, kEdgeLeft},
               {397, 300, nullptr, kEdgeNone},       {402, 300, nullptr, kEdgeNone}};
  for (const Case& c : cases) {
    // Starts at a value that is no edge, so a miss must actively write kEdgeNone.
    int edge = -1;
    EXPECT_EQ(f.tree.HitTestBorder(c.x, c.y, &edge), c.node) << c.x << "," << c.y;
    EXPECT_EQ(edge, c.edge) << c.x << "," << c.y;
  }
}

TEST(PaneTreeTest, MinimumsCountThePanesAlongTheDrag) {
  FakePage f;
  TMultiViewChild* a = f.Start(799, 599);
  TMultiViewChild* b = f.Split(a, 2);
  TMultiViewChild* c = f.Split(b, 1);
  f.Split(c, 2);
  PaneNode* right = f.tree.FindNode(b)->parent;  // b over (c beside d)
  // Direction 1 counts across the width here, whereas in SplitPane it stacks the panes. Across,
  // the wider row wins: max(1, 2) = 2; stacked, the rows add up: 1 + 1 = 2.
  EXPECT_EQ(PaneTree::CountPanesAlong(right, 1), 2);
  EXPECT_EQ(PaneTree::CountPanesAlong(right, 2), 2);
  EXPECT_EQ(PaneTree::CountPanesAlong(f.tree.TopNode(), 1), 3);
  EXPECT_EQ(PaneTree::CountPanesAlong(f.tree.TopNode(), 2), 2);
  int size = 150;
  // Two panes across need 2 * 100 = 200 pixels; the stacked check below needs 2 * 50 = 100.
  EXPECT_FALSE(PaneTree::ClampToMinimum(&size, right, 1));
  EXPECT_EQ(size, 200);
  size = 99;
  EXPECT_FALSE(PaneTree::ClampToMinimum(&size, right, 2));
  EXPECT_EQ(size, 100);
  size = 100;
  EXPECT_TRUE(PaneTree::ClampToMinimum(&size, f.tree.FindNode(a), 1));
  PaneNode empty;
  size = -20;
  // An empty leaf has no minimum, so even a negative size passes unchanged; this lets a drag
  // shrink it to nothing.
  EXPECT_TRUE(PaneTree::ClampToMinimum(&size, &empty, 1));
  EXPECT_EQ(size, -20);
}

// A target of 49 stops at 100 of 800, ratio 0.125, or at 200 when the left part holds two panes
// side by side. At 760 it is the right part that shrinks, stopping the border at 700, ratio 0.875.
TEST(PaneTreeTest, DraggingABorderStopsAtTheShrinkingPartsMinimum) {
  struct Case {
    int splitLeft;  // 0 one pane, 2 side by side, 1 stacked
    int target;
    float ratio;
  } cases[] = {{0, 49, 0.125f}, {2, 49, 0.25f}, {1, 49, 0.125f}, {0, 760, 0.875f}};
  for (const Case& c : cases) {
    FakePage f;
    TMultiViewChild* a = f.Start(799, 599);
    TMultiViewChild* b = f.Split(a, 2);
    if (c.splitLeft) f.Split(a, c.splitLeft);
    ASSERT_TRUE(f.tree.BeginDrag(399, 300));
    f.tree.DragSplitter(c.target, 300);
    PaneNode* parent = f.tree.FindNode(b)->parent;
    EXPECT_FLOAT_EQ(parent->first->ratio, c.ratio) << c.splitLeft << " " << c.target;
    EXPECT_FLOAT_EQ(parent->second->ratio, 1.0f - c.ratio);
    const int border = static_cast<int>(800 * c.ratio);
    // The line is drawn on the last pixel of the left part, hence one less than the border.
    EXPECT_EQ(f.lines.back(), (std::pair<int, int>{kEdgeRight, border - 1}));
    // Nothing moves until the button is released.
    EXPECT_EQ(f.placed[b], (Rect{402, 2, 395, 595}));
    if (c.target < 100) {
      // The border already rests at the minimum, so pulling further changes nothing and the step
      // reports false.
      EXPECT_FALSE(f.tree.DragSplitter(c.target - 10, 300));
    }
    f.tree.EndDrag(799, 599);
    EXPECT_FALSE(f.tree.Dragging());
    EXPECT_EQ(f.placed[b].x, border + 2);
    // Only an unsplit left part is covered by a alone.
    if (!c.splitLeft) {
      EXPECT_EQ(f.placed[a].w, border - 5);
    }
  }
}

// The new part starts as an empty leaf and is settled by the layout in EndDrag: grown to 100 wide
// or 50 high, or dropped when the page, here 150 wide, cannot hold two minimums. In the kEdgeRight
// case 290 is 789 - 499, the travel after the first step.
TEST(PaneTreeTest, DraggingThePageBorderInwardMakesANewPane) {
  struct Case {
    int edge;
    int width, height;
    int fromX, fromY, midX, midY, toX, toY;
    bool created;
    int newPlace, newSize;
  } cases[] = {
      {kEdgeLeft, 800, 600, 0, 300, 30, 300, 30, 300, true, kPlaceLeft, 100},
      {kEdgeLeft, 150, 600, 0, 300, 30, 300, 30, 300, false, 0, 0},
      {kEdgeBottom, 800, 600, 300, 599, 300, 580, 300, 580, true, kPlaceBottom, 50},
      // The first step only opens the new part; later steps move its inner border.
      {kEdgeRight, 800, 600, 799, 300, 789, 300, 499, 300, true, kPlaceRight, 290},
      {kEdgeLeft, 800, 600, 0, 300, 0, 300, 0, 300, false, 0, 0},
  };
  for (const Case& c : cases) {
    FakePage f;
    TMultiViewChild* a = f.Start(c.width - 1, c.height - 1);
    ASSERT_TRUE(f.tree.BeginDrag(c.fromX, c.fromY));
    EXPECT_EQ(f.tree.DragEdge(), c.edge);
    // Outward: nothing happens.
    EXPECT_FALSE(f.tree.DragSplitter(2 * c.fromX - c.midX, 2 * c.fromY - c.midY));
    EXPECT_EQ(f.tree.TopNode()->pane, a);
    f.tree.DragSplitter(c.midX, c.midY);
    f.tree.DragSplitter(c.toX, c.toY);
    f.tree.EndDrag(c.width - 1, c.height - 1);
    PaneNode* top = f.tree.TopNode();
    if (!c.created) {
      EXPECT_EQ(top->pane, a) << c.edge << " " << c.width;
      EXPECT_EQ(f.page.panes.GetCount(), 1);
      continue;
    }
    ASSERT_NE(top->first, nullptr);
    // The new leaf may be either child, depending on the edge dragged, so it is found as the one
    // not holding a.
    PaneNode* made = top->first->pane == a ? top->second : top->first;
    EXPECT_EQ(made->place, c.newPlace);
    ASSERT_NE(made->pane, nullptr);
    const bool alongX = c.newPlace <= kPlaceRight;
    EXPECT_EQ(alongX ? made->width : made->height, c.newSize) << c.edge;
    PaneNode* old = f.tree.FindNode(a);
    EXPECT_EQ(alongX ? old->width : old->height, (alongX ? c.width : c.height) - c.newSize);
    EXPECT_EQ(f.page.panes.GetCount(), 2);
  }
}

TEST(PaneTreeTest, EndingADragErasesTheLineThenHidesTheOverlayThenLaysOut) {
  // The line must go while the overlay is still up, or it lands on the page itself.
  FakePage f;
  TMultiViewChild* a = f.Start(799, 599);
  f.Split(a, 2);
  ASSERT_TRUE(f.tree.BeginDrag(399, 300));
  ASSERT_TRUE(f.tree.DragSplitter(350, 300));
  // Drops the line drawn by the step above, leaving only what EndDrag does.
  f.steps.clear();
  f.tree.EndDrag(799, 599);
  // One line, one hide and a placement for each of the two panes.
  ASSERT_GE(f.steps.size(), 4u);
  EXPECT_EQ(f.steps[0], "line");
  EXPECT_EQ(f.steps[1], "hide");
  for (size_t i = 2; i < f.steps.size(); ++i) EXPECT_EQ(f.steps[i], "place") << i;
  EXPECT_EQ(f.lines.back(), (std::pair<int, int>{kEdgeRight, 350}));
  // The line at 350 marks the left part's last pixel, so that part is 351 wide.
  EXPECT_EQ(f.NodeRect(a).w, 351);
}

TEST(PaneTreeTest, NoDragWhileAPaneIsZoomed) {
  FakePage f;
  TMultiViewChild* a = f.Start(799, 599);
  f.Split(a, 2);
  f.tree.ZoomPane(a, f.tree.FindNode(a), true);
  // Neither the inner border nor the page border may start a drag while one pane covers the page.
  EXPECT_FALSE(f.tree.BeginDrag(399, 300));
  EXPECT_FALSE(f.tree.BeginDrag(0, 300));
}

}  // namespace
