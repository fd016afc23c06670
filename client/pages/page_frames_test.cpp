/*
 * Checks the frame colours and ring rectangles as plain values, so no window is opened and nothing
 * is drawn. The first test reads colours from a temporary skin folder. The second builds a chart
 * and a quote board side by side in a PaneTree with a stub host, then asks PageFrameRings for the
 * rings in three states: nothing active, the board active, the board zoomed. The states build on
 * each other, so their order matters.
 */
#include "client/pages/page_frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/pages/multi_view_child.h"
#include "platform/testing/temp_tree.h"

namespace {

// The first skin.ini leaves out the inner colour and the second folder is never written, which
// covers a missing key and a missing file.
TEST(PageFramesTest, ColoursComeFromTheSkinAndDefaultToBlack) {
  kwin::testing::TempTree tree;
  tree.WriteFile("skin/1/2/skin.ini",
                 "[Color]\r\nSubWndBorder=255\r\nActiveSubWndBorder=65280\r\n");
  const PageFrameColors c = ReadPageFrameColors(tree.WindowsPath("skin\\1\\2\\"));
  EXPECT_EQ(c.inactive, 255u);
  EXPECT_EQ(c.inner, 0u);
  EXPECT_EQ(c.active, 65280u);
  const PageFrameColors none = ReadPageFrameColors(tree.WindowsPath("skin\\9\\9\\"));
  EXPECT_EQ(none.inactive, 0u);
  EXPECT_EQ(none.active, 0u);
}

// Just enough of a host for a split page.
class Host : public PaneTreeHost {
 public:
  // These overrides do nothing because the test reads the rings from the tree, not what the host
  // is told.
  TMultiViewChild* CreateEmptyPane(PaneNode*) override { return nullptr; }
  void LinkPane(TMultiViewChild*, PaneNode*) override {}
  void PlacePane(TMultiViewChild*, int, int, int, int) override {}
  void EnsureShown(TMultiViewChild*) override {}
  void ShowPane(TMultiViewChild*, bool) override {}
  void DestroyPane(TMultiViewChild*) override {}
  void SetPaneActive(TMultiViewChild*, bool) override {}
  void SetPaneZoomed(TMultiViewChild*, bool) override {}
  void ActivatePane(TMultiViewChild*) override {}
  void DrawPaneFrame(PaneNode*, bool) override {}
  void DrawZoomedFrame() override {}
  void FocusPane(TMultiViewChild*) override {}
  void Repaint() override {}
  void XorDragLine(PaneNode*, int, int) override {}
};

// A plain function, since PageFrameRings takes a function pointer.
bool IsBoard(const TMultiViewChild* p) { return p->ViewType == 0x2001; }

TEST(PageFramesTest, ActiveBoardAndOtherPanesGetTheirRings) {
  TMultiViewMain page;
  Host host;
  PaneTree tree(&host, &page.panes);
  // Owns the panes; the tree is handed bare pointers.
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  auto make = [&](uint16_t type) {
    panes.push_back(std::make_unique<TMultiViewChild>(&page));
    panes.back()->ViewType = type;
    return panes.back().get();
  };
  TMultiViewChild* chart = tree.SplitPane(tree.Root(), 0, 1.0f, [&](PaneNode*) { return make(0x1002); });
  tree.LayoutAll(399, 199);
  // Halving 399 columns gives the chart columns 0 to 198 (right 199, exclusive) and starts the
  // board at 200, one column further on.
  TMultiViewChild* board = tree.SplitPane(tree.FindNode(chart), 2, 0.5f, [&](PaneNode*) { return make(0x2001); });
  tree.LayoutAll(399, 199);
  const PageFrameColors c{1, 2, 3};
  const RECT client{0, 0, 399, 199};

  // Nothing active: the chart one inactive ring, the board an inner ring too.
  std::vector<FrameRingPaint> all = PageFrameRings(tree, c, IsBoard, client);
  // The chart's ring 0, then the board's rings 0 and 1; ring 1 starts at 200 + 1 = 201 and ends at
  // 199 - 1 = 198.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].colour, 1u);
  EXPECT_EQ(all[0].rect.right, 199);
  EXPECT_EQ(all[0].rect.bottom, 199);
  EXPECT_EQ(all[1].colour, 1u);
  EXPECT_EQ(all[1].rect.left, 200);
  EXPECT_EQ(all[2].colour, 2u);
  EXPECT_EQ(all[2].rect.left, 201);
  EXPECT_EQ(all[2].rect.bottom, 198);

  // The count stays at three, as the active board swaps its two inactive rings for two active
  // ones.
  tree.SetActiveChild(board, tree.FindNode(board));
  all = PageFrameRings(tree, c, IsBoard, client);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].colour, 3u);
  EXPECT_EQ(all[2].colour, 3u);

  // Zooming drops the chart's ring, and both rings now follow the client area instead of the
  // board's own rectangle.
  tree.ZoomPane(board, tree.FindNode(board), true);
  all = PageFrameRings(tree, c, IsBoard, client);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].rect.right, 399);
  EXPECT_EQ(all[1].rect.left, 1);
  EXPECT_EQ(all[1].rect.bottom, 198);
  EXPECT_EQ(all[1].colour, 3u);
}

}  // namespace
