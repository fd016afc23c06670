// The message pop-up: RTMSG.TMP of whole and broken sizes, paging, the page address, and the
// notice check mark that stops notices for the day.
#include "client/info/qq_msg_dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/net/client_right.h"
#include "platform/testing/temp_tree.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"

namespace {

// Builds n records laid out as ReadRtMsgFile expects: the number in the first 4 bytes and the page
// at 106, the rest zero, which also terminates the page. The first record is number 101 with page
// "rtmsg/101.htm".
std::string Records(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    std::string r(kRtMsgRecordSize, '\0');
    const uint32_t number = 101 + i;
    std::memcpy(r.data(), &number, 4);
    const std::string page = "rtmsg/" + std::to_string(number) + ".htm";
    std::memcpy(r.data() + 106, page.data(), page.size());
    bytes += r;
  }
  return bytes;
}

class QQMsgDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    Settings("[News]\r\nURL=127.0.0.1:8080\r\n");
  }
  void Settings(const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", text));
    // The user's own settings file is removed and the caches are cleared, so that the next read
    // does not return what an earlier block of the same test stored.
    DeleteFileA(ConfigureMgr::GetInstance()->GetUserFilePath(4).c_str());
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
  }
  int Blocked() {
    // Clearing the caches first makes this read what was stored and not a remembered value.
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    return ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "Networkblocked", 0, 0);
  }
  void CloseDialog(TQQMsgDlg& d) {
    // Starts as caFree so that the caHide checked below can only have come from FormClose.
    TCloseAction action = caFree;
    d.FormClose(nullptr, action);
    EXPECT_EQ(action, caHide);
  }
  kwin::testing::TempTree tree;
  // Collects the addresses the dialog navigates to; the tests read them in order.
  kvcl::testing::BrowserRecorder browser;
};

TEST_F(QQMsgDlgTest, SixMessagesPageFromTheFirstToTheLast) {
  ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", Records(6)));
  TQQMsgDlg d(nullptr);
  EXPECT_EQ(d.Counter(), "1/6");
  EXPECT_FALSE(d.XPButton2->Enabled());
  EXPECT_TRUE(d.XPButton1->Enabled());
  // Five steps lead from message 1 to message 6, where the forward button must go grey. The
  // handler is called directly, so it would step even with the button disabled.
  for (int i = 0; i < 5; ++i) d.XPButton1Click(nullptr);
  EXPECT_EQ(d.Counter(), "6/6");
  EXPECT_FALSE(d.XPButton1->Enabled());
  EXPECT_TRUE(d.XPButton2->Enabled());
  EXPECT_EQ(browser.Navigated().front(), "http://127.0.0.1:8080/rtmsg/101.htm");
  EXPECT_EQ(browser.Navigated().back(), "http://127.0.0.1:8080/rtmsg/106.htm");
}

TEST_F(QQMsgDlgTest, AFileOfNoWholeRecordsShowsNoMessage) {
  // 700 lies between two records (468 bytes) and three (702); the empty string covers the file of
  // size zero.
  for (const std::string& bytes : {std::string(700, 'x'), std::string()}) {
    ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", bytes));
    TQQMsgDlg d(nullptr);
    EXPECT_EQ(d.Counter(), "0/0");
    EXPECT_FALSE(d.XPButton1->Enabled());
    EXPECT_FALSE(d.XPButton2->Enabled());
  }
  // An address is configured, so it is the empty message list alone that keeps the browser from
  // navigating.
  EXPECT_TRUE(browser.Navigated().empty());
}

// The upper-case scheme must be recognised and kept. In the paths "@", "?", "#", the space and the
// backslash are escaped, while dots and slashes pass through.
TEST(MessagePageAddressTest, SchemeAddedAndThePathKeptOnTheHost) {
  struct Case {
    const char* base;
    const char* page;
    const char* address;
  } cases[] = {
      {"news.example", "rtmsg/1.htm", "http://news.example/rtmsg/1.htm"},
      {"HTTP://news.example", "a.htm", "HTTP://news.example/a.htm"},
      {"https://news.example", "a.htm", "https://news.example/a.htm"},
      // A page path cannot name another host, a query or a fragment.
      {"news.example", "@evil.example/x?y#z", "http://news.example/%40evil.example/x%3Fy%23z"},
      {"news.example", "a b\\..", "http://news.example/a%20b%5C.."},
      {"", "a.htm", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MessagePageAddress(c.base, c.page), c.address) << c.page;
}

TEST_F(QQMsgDlgTest, TheNoticeCheckMarkStoresTodayOnlyForANotice) {
  ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", Records(1)));
  const int today = TodayYmd();
  {
    Settings("[Parameter]\r\nNetworkblocked=20200101\r\n");
    TQQMsgDlg d(nullptr);
    d.SetMessageType(3);
    EXPECT_FALSE(d.SuppressToday());
    // The point (20, 265) lies inside the check area, x 7 to 94 and y 261 to 273.
    d.Image1Click(20, 265);
    EXPECT_TRUE(d.SuppressToday());
    CloseDialog(d);
    // The stored day was earlier than today, so closing with the mark set replaces it.
    EXPECT_EQ(Blocked(), today);
  }
  {
    // Blocked today already: the mark starts set; clearing it stores nothing.
    TQQMsgDlg d(nullptr);
    d.SetMessageType(3);
    EXPECT_TRUE(d.SuppressToday());
    d.Image1Click(20, 265);
    CloseDialog(d);
    // The day stored by the block above is still there, because closing writes only while the mark
    // is set.
    EXPECT_EQ(Blocked(), today);
  }
  {
    Settings("[Parameter]\r\nNetworkblocked=20200101\r\n");
    TQQMsgDlg d(nullptr);
    d.SetMessageType(2);
    d.Image1Click(20, 265);  // no check mark on real-time messages
    EXPECT_FALSE(d.SuppressToday());
    CloseDialog(d);
    // The click at the same point is ignored for kind 2, so the old day survives the close.
    EXPECT_EQ(Blocked(), 20200101);
  }
}

// The pop-up comes up beside the work: the keys stay in the field the user was typing in.
TEST_F(QQMsgDlgTest, ThePopupLeavesTheFocusWhereItWas) {
  ASSERT_TRUE(tree.WriteFile("korlan/bin/RTMSG.TMP", Records(2)));
  TForm work(nullptr);
  work.SetBounds(0, 0, 400, 300);
  auto* field = new TEdit(&work);
  field->SetParent(&work);
  work.Show();
  field->SetFocus();
  // Makes sure the field really has the focus first; otherwise the comparison after the pop-up
  // would prove nothing.
  ASSERT_EQ(GetFocus(), field->Handle());
  ShowMessagePopup(2);
  ASSERT_NE(CurrentMessagePopup(), nullptr);
  EXPECT_TRUE(CurrentMessagePopup()->Visible());
  EXPECT_EQ(GetFocus(), field->Handle());
  EXPECT_TRUE(GetWindowLongPtrA(CurrentMessagePopup()->Handle(), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  // Hidden, not deleted: g_popup still holds the dialog.
  CurrentMessagePopup()->Hide();
}

}  // namespace
