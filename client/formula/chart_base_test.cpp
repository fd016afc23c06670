// The charts' display settings, read from clrfont.ini's user layer over the shipped one.
#include "client/formula/chart_base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"

namespace {

// Runs each case in a fresh installation tree, with a user file only where the case has one. In
// the second case the user's KLineMode=0 wins over the shipped 1, and AntiAlias=2 arrives as 2,
// not reduced to 1.
TEST(KLineDisplaySettings, ReadFromTheParameterSection) {
  char saved[sizeof UserPath];
  std::memcpy(saved, UserPath, sizeof UserPath);
  struct Case {
    const char* shipped;
    const char* user;
    int mode, antialias;
  } cases[] = {
      {"[Parameter]\r\nKLineMode=1\r\nAntiAlias=1\r\n", "", 1, 1},
      {"[Parameter]\r\nKLineMode=1\r\n", "[Parameter]\r\nKLineMode=0\r\nAntiAlias=2\r\n", 0, 2},
      {"[Color1]\r\nCOLOR01=0\r\n", "", 0, 1},  // smoothing is on unless a file turns it off
      {"[Parameter]\r\nAntiAlias=0\r\n", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shipped);
    kwin::testing::TempTree tree;
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/clrfont.ini", c.shipped));
    if (*c.user) { ASSERT_TRUE(tree.WriteFile("KorlanUser/clrfont.ini", c.user)); }
    // No case expects -1, so a load that leaves either setting untouched fails.
    KLineMode = AntiAlias = -1;
    LoadKLineDisplaySettings();
    EXPECT_EQ(KLineMode, c.mode);
    EXPECT_EQ(AntiAlias, c.antialias);
  }
  // UserPath and the two settings are globals, so they are put back for the tests that follow in
  // this process.
  std::memcpy(UserPath, saved, sizeof UserPath);
  KLineMode = AntiAlias = 0;
}

}  // namespace
