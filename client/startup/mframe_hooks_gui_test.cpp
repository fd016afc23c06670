// Hooks of the main form whose production targets live in other subsystems.
#include "client/startup/production_hooks.h"

#include <gtest/gtest.h>

#include "client/mainframe/mframe.h"
#include "client/net/esock.h"

namespace {

// The close's last step takes the quote clients' socket window away; with none it does nothing.
TEST(ProductionHooks, TheCloseDestroysTheSocketWindow) {
  const MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.destroySockWindow);
  CreateSockWnd();
  ASSERT_NE(korlan::testing::SockWindowHandle(), nullptr);
  const HWND window = korlan::testing::SockWindowHandle();
  h.destroySockWindow();
  EXPECT_EQ(korlan::testing::SockWindowHandle(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  h.destroySockWindow();
}

}  // namespace
