/*
 * Checks how key states are encoded in the query results and how presses change them. One test
 * writes states directly through the testing hook, the other goes through SetKeyDown as real input
 * would.
 */
#include "platform/win32/input.h"

#include <gtest/gtest.h>

namespace {

class KeyStateTest : public testing::Test {
 protected:
  // The key table is shared by the whole process, so it is cleared on both sides of each test:
  // before, against leftovers, and after, so that nothing leaks into other tests.
  void SetUp() override { kwin::testing::ResetKeyStates(); }
  void TearDown() override { kwin::testing::ResetKeyStates(); }
};

TEST_F(KeyStateTest, HighBitWhenDownLowBitWhenToggled) {
  struct Case {
    int vk;
    bool down, toggled;
    SHORT state, async;
  } cases[] = {
      {VK_SHIFT, true, false, static_cast<SHORT>(0x8000), static_cast<SHORT>(0x8000)},
      {VK_CAPITAL, false, true, 1, 0},
      {VK_NUMLOCK, true, true, static_cast<SHORT>(0x8001), static_cast<SHORT>(0x8000)},
      {'A', false, false, 0, 0},
      {VK_F12, true, false, static_cast<SHORT>(0x8000), static_cast<SHORT>(0x8000)},
      {VK_NUMPAD5, true, false, static_cast<SHORT>(0x8000), static_cast<SHORT>(0x8000)},
  };
  for (const Case& c : cases) {
    kwin::testing::SetKeyState(c.vk, c.down, c.toggled);
    EXPECT_EQ(GetKeyState(c.vk), c.state) << c.vk;
    EXPECT_EQ(GetAsyncKeyState(c.vk), c.async) << c.vk;
    EXPECT_EQ(GetKeyState(c.vk) < 0, c.down) << "the system tests the sign";
  }
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << "other keys untouched";
  // -1 and 256 lie just outside the table on either side. The write must be dropped and the read
  // must give 0, with no index wrapped into a valid key.
  for (int vk : {-1, 256, 100000}) {
    kwin::testing::SetKeyState(vk, true, true);
    EXPECT_EQ(GetKeyState(vk), 0) << vk;
  }
}

TEST_F(KeyStateTest, PressesFlipTheToggledState) {
  // (down?) -> GetKeyState afterwards; a repeated press while down (auto-repeat) flips nothing.
  struct Step {
    // The toggle follows presses alone: the first press sets it (0x8001), the release leaves it
    // (1), and only the second real press clears it (0x8000). The repeated release in between
    // changes nothing.
    bool down;
    SHORT state;
  } steps[] = {
      {true, static_cast<SHORT>(0x8001)}, {true, static_cast<SHORT>(0x8001)}, {false, 1},
      {false, 1}, {true, static_cast<SHORT>(0x8000)}, {false, 0},
  };
  int i = 0;
  for (const Step& s : steps) {
    kwin::SetKeyDown(VK_CAPITAL, s.down);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), s.state) << "step " << i++;
  }
}

}  // namespace
