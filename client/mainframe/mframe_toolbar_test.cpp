// Where a tool button's image goes.
#include <gtest/gtest.h>

#include "client/mainframe/mframe_toolbar.h"

namespace {

TEST(ToolButtonImagePosTest, HalvesRoundTowardMinusInfinityAndPressedShiftsByOne) {
  struct Row {
    RECT button;
    int cellWidth, cellHeight;
    bool pressed;
    POINT expected;
  };
  const Row rows[] = {
      {{0, 0, 28, 22}, 16, 16, false, {6, 3}},    // (28 - 16) / 2, (22 - 16 + 1) / 2 = 3.5
      {{0, 0, 28, 22}, 16, 16, true, {7, 4}},
      {{28, 0, 56, 22}, 16, 16, false, {34, 3}},
      {{0, 22, 28, 44}, 16, 16, false, {6, 25}},  // (66 - 15) / 2 = 25.5
      {{0, 0, 27, 21}, 16, 16, false, {5, 3}},    // 5.5, 3
      {{0, 0, 10, 10}, 16, 16, false, {-3, -3}},  // -3, -2.5 down to -3
      {{0, 0, 11, 12}, 16, 16, false, {-3, -2}},  // -2.5 down to -3, -1.5 down to -2
      {{0, 0, 11, 12}, 16, 16, true, {-2, -1}},
  };
  for (const Row& r : rows) {
    const POINT p = ToolButtonImagePos(r.button, r.cellWidth, r.cellHeight, r.pressed);
    EXPECT_EQ(p.x, r.expected.x) << r.button.left << "," << r.button.top << " " << r.button.right;
    EXPECT_EQ(p.y, r.expected.y) << r.button.left << "," << r.button.top << " " << r.button.bottom;
  }
}

}  // namespace
