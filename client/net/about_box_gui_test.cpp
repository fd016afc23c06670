// The user information box and the about box. Compiled as UTF-8: texts from the boxes are GBK.
#include "client/net/about_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"

namespace {

// G turns this file's UTF-8 literals into the GBK the program reads from its settings; U goes the
// other way, so that comparisons are made in UTF-8.
std::string G(const std::string& utf8) { return kwin::Utf8ToGbk(utf8); }
std::string U(const AnsiString& gbk) { return kwin::GbkToUtf8(gbk.c_str()); }

// Gives each test its own installation tree and a recorder for message boxes. UserPath is a global
// shared by the whole process, so it is saved before being redirected and put back afterwards;
// otherwise later tests would inherit this fixture's folder.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override { std::memcpy(UserPath, savedUserPath_, sizeof UserPath); }

  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
  char savedUserPath_[260];
};

TEST(AboutTextTest, VersionAndExpiryDate) {
  EXPECT_EQ(VersionText(5 * 10000000 + 0 * 10000 + 22), "5.0.22");
  EXPECT_EQ(VersionText(12 * 10000000 + 345 * 10000 + 6789), "12.345.6789");
  EXPECT_EQ(VersionText(0), "0.0.0");
  EXPECT_EQ(U(ExpiryDateText(20261231).c_str()), "2026年12月31日");
  EXPECT_EQ(U(ExpiryDateText(20270105).c_str()), "2027年01月05日");
  // A six-digit date has year 99, which is padded to four digits.
  EXPECT_EQ(U(ExpiryDateText(990101).c_str()), "0099年01月01日");
}

TEST_F(AboutTest, UserInformationOfTheLogin) {
  // The telephone key is left out on purpose of the settings here, so Label5 has to fall back to
  // the built-in line.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini",
                             G("[UserInfo]\r\nname=某某期货\r\ncompany=某某公司\r\n")));
  ASSERT_TRUE(tree.WriteFile("korlan/bin/server.ini", "[Server]\r\ndsActual=10.1.2.3\r\n"));
  // The state is a set of bits: 1 and 3 must both count as connected, and only 0 leaves the
  // placeholders.
  for (int connected : {0, 1, 3}) {
    SCOPED_TRACE(connected);
    TAboutBox box(nullptr);
    box.SetConnected(connected);
    // Nineteen characters, four more than the box keeps; the expected text below ends after the
    // fifteenth.
    box.SetUserName("trader0123456789xyz");
    box.SetExpiryDate(20270105);
    box.LoadUserInfo();
    EXPECT_EQ(U(box.Label1->Caption()), "某某期货");
    EXPECT_EQ(U(box.Label3->Caption()), "某某公司");
    EXPECT_NE(box.Label5->Caption().Length(), 0);  // the built-in telephone line
    if (connected) {
      EXPECT_EQ(U(box.Label9->Caption()), "10.1.2.3");
      EXPECT_EQ(U(box.Label7->Caption()), "trader012345678");
      EXPECT_EQ(U(box.Label8->Caption()), "2027年01月05日");
    } else {
      EXPECT_EQ(U(box.Label9->Caption()), "未登录");
      EXPECT_EQ(U(box.Label7->Caption()), "－");
      EXPECT_EQ(U(box.Label8->Caption()), "－");
    }
    for (TLabel* l : {box.Label7, box.Label8, box.Label9}) EXPECT_EQ(l->Enabled(), connected != 0);
  }
}

TEST_F(AboutTest, HeaderBandIsWhiteWithItsLine) {
  TAboutBox box(nullptr);
  box.LoadUserInfo();
  box.Show();
  ktest::Image image = ktest::Grab(box.Handle());
  RECT window{};
  GetWindowRect(box.Handle(), &window);
  POINT client{0, 0};
  ClientToScreen(box.Handle(), &client);
  // The grabbed image is addressed from the window's corner while the drawing is laid out from the
  // client area's, so dx and dy add the width of the frame and the height of the caption to every
  // coordinate.
  const int dx = client.x - window.left, dy = client.y - window.top;
  const int w = box.ClientWidth();
  // Right of the product name, where nothing else is drawn.
  EXPECT_EQ(image.Count(dx + w - 60, dy, dx + w, dy + 52, RGB(255, 255, 255)), 60 * 52);
  // The line is one row high and must span the whole client width, hence exactly w pixels.
  EXPECT_EQ(image.Count(dx, dy + 52, dx + w, dy + 53, RGB(172, 168, 153)), w);
  // Row 60 lies below the 54-pixel band, so the form's own background must show there.
  EXPECT_NE(image.At(dx + w - 10, dy + 60), RGB(255, 255, 255));
  // The product's name is drawn in the band.
  EXPECT_LT(image.Count(dx, dy, dx + 200, dy + 52, RGB(255, 255, 255)), 200 * 52);
}

// Both links of the about box open only web addresses; the update log carries the version.
TEST_F(AboutTest, AboutLinksOpenTheSiteAndTheUpdateLog) {
  // One UpdateLog setting and what a click on the version link should do with it: open the given
  // address, or open nothing and show one message box.
  struct Case {
    const char* setting;  // UpdateLog; nullptr: none
    const char* opened;   // nullptr: refused with the box
  };
  const Case cases[] = {
      {"https://log.example.com/log.htm?v=", "https://log.example.com/log.htm?v=50000022"},
      {"file:///etc/", nullptr},
      {nullptr, "http://www.korlan.example/update.htm?ver=50000022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "built-in");
    // The file is rewritten on every pass, empty when there is no setting, so that no case sees
    // the previous one's address.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/UserSetting.ini",
                               c.setting ? std::string("[UserInfo]\r\nUpdateLog=") + c.setting + "\r\n" : ""));
    kwin::testing::ShellRecorder shell;
    // The message box recorder belongs to the fixture and outlives a pass, unlike the shell
    // recorder, so it has to be emptied by hand.
    boxes.Clear();
    Trighrbox box(nullptr, 5 * 10000000 + 22);
    box.Show();
    EXPECT_EQ(U(box.Label10->Caption()), "5.0.22");
    EXPECT_EQ(box.Image1->Picture()->Width(), 418);  // the built-in picture without about.bmp
    ktest::Click(box.Handle(), box.Label10->Left() + 2, box.Label10->Top() + 2);
    if (c.opened) {
      EXPECT_EQ(shell.Opened(), std::vector<std::string>{c.opened});
    } else {
      EXPECT_TRUE(shell.Opened().empty());
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(U(boxes.Boxes()[0].text.c_str()), "无法启动浏览器。  ");
    }
    // Drops the first click's address, so the check below sees only what the web address link
    // opened.
    shell.Clear();
    ktest::Click(box.Handle(), box.Label8->Left() + 2, box.Label8->Top() + 2);
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{box.Label8->Caption().c_str()});
  }
}

}  // namespace
