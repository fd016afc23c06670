// The system message window in each mode, with the browser's and the desktop's recorders
// standing for the page and the browser. This file is compiled as UTF-8: texts go to and come
// from the window as GBK.
#include "client/net/sys_msg_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/text.h"

namespace {

std::string G(const std::string& utf8) { return kwin::Utf8ToGbk(utf8); }
std::string U(const std::string& gbk) { return kwin::GbkToUtf8(gbk); }

// SYSMSG.TMP as the reply dispatcher writes it: message records of 234 bytes, the page name of
// the first at byte 106.
std::string SysMsgRecord(const std::string& page) {
  std::string r(234, '\0');
  std::memcpy(&r[0], "\x05\x00\x00\x00", 4);
  std::memcpy(&r[106], page.data(), std::min<size_t>(page.size(), 128));
  return r;
}

class SysMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    SetBase("news.example.com/sys");
  }
  void TearDown() override { std::memcpy(UserPath, savedUserPath_, sizeof UserPath); }

  void SetBase(const std::string& base) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=" + base + "\r\n"));
  }
  void WriteBin(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("korlan/bin/" + name, bytes));
  }
  std::unique_ptr<TSysMsgDlg> Open(int mode) {
    auto d = std::make_unique<TSysMsgDlg>(nullptr, mode);
    d->Show();
    return d;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.Boxes()) out.push_back(U(b.text));
    return out;
  }
  bool BrowserInView(TSysMsgDlg* d) {
    return d->CppWebBrowser1->Left() == 8 && d->XPRichEdit1->Left() == 800;
  }

  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
  kvcl::testing::BrowserRecorder pages;
  kwin::testing::ShellRecorder shell;
  char savedUserPath_[260];
};

TEST(SystemPageAddressTest, BaseSchemeSlashPageAndNumber) {
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"news.example.com/sys", "http://news.example.com/sys/p1.htm?temp=42"},
      {"http://news.example.com", "http://news.example.com/p1.htm?temp=42"},
      {"HTTP://news.example.com", "HTTP://news.example.com/p1.htm?temp=42"},
      {"hTtP:news.example.com", "hTtP:news.example.com/p1.htm?temp=42"},
      // An https base keeps its scheme rather than becoming http://https://...
      {"https://news.example.com", "https://news.example.com/p1.htm?temp=42"},
      {"httpnews.example.com", "http://httpnews.example.com/p1.htm?temp=42"},
      {"ftp://news.example.com", "http://ftp://news.example.com/p1.htm?temp=42"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemPageAddress(c.base, "p1.htm", 42), c.expected) << c.base;
}

TEST_F(SysMsgTest, SystemPageShownOnlyWithFileNameAndBase) {
  struct Case {
    const char* what;
    bool file;
    std::string page;
    std::string base;
    std::string address;  // before the number; empty: the page is not shown
  };
  const std::string longName(140, 'n');
  const Case cases[] = {
      {"shown", true, "notice1.htm", "news.example.com/sys", "http://news.example.com/sys/notice1.htm?temp="},
      {"https base", true, "a.htm", "https://news.example.com", "https://news.example.com/a.htm?temp="},
      {"name cut at 127", true, longName, "http://n.example.com",
       "http://n.example.com/" + longName.substr(0, 127) + "?temp="},
      {"no file", false, "", "news.example.com", ""},
      {"empty name", true, "", "news.example.com", ""},
      {"empty base", true, "notice1.htm", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pages.Clear();
    std::remove(tree.Path("korlan/bin/SYSMSG.TMP").c_str());
    if (c.file) WriteBin("SYSMSG.TMP", SysMsgRecord(c.page) + SysMsgRecord("second.htm"));
    SetBase(c.base);
    const std::string& expected = c.address;
    auto d = std::make_unique<TSysMsgDlg>(nullptr, 'a');
    std::vector<std::string> seen = pages.Navigated();
    if (expected.empty()) {
      EXPECT_EQ(d->Mode(), '0');
      EXPECT_TRUE(seen.empty());
      continue;
    }
    EXPECT_EQ(d->Mode(), 'a');
    EXPECT_TRUE(BrowserInView(d.get()));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].compare(0, expected.size(), expected), 0) << seen[0];
    const std::string number = seen[0].substr(expected.size());
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  }
}

TEST_F(SysMsgTest, TextModesAndTheirLinkLine) {
  struct Case {
    int mode;
    const char* file;
    std::string text;  // UTF-8
    std::string firstLine;
    const char* link;
    bool titleButtons;
    bool escapeCloses;
    const char* closeCaption;
  };
  const Case cases[] = {
      {'b', "rtmsg.txt", "URL:http://a.example.com/rt\r\n实时消息\r\n", "实时消息", "http://a.example.com/rt", true, true, "关闭"},
      {'u', "update.txt", "URL:\r\n更新说明\r\n", "更新说明", "", true, true, "关闭"},
      {'d', "tradead.txt", "url:http://a.example.com/ad\r\n广告\r\n", "url:http://a.example.com/ad", "", true, true, "关闭"},
      {'c', "notice.txt", "URL:http://a.example.com/n\r\n免责公告\r\n", "URL:http://a.example.com/n", "", false, false, "确定"},
      {'b', nullptr, "", "", "", true, true, "关闭"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.mode)) + (c.file ? c.file : " no file"));
    for (const char* f : {"rtmsg.txt", "update.txt", "tradead.txt", "notice.txt"})
      std::remove(tree.Path(std::string("korlan/bin/") + f).c_str());
    if (c.file) WriteBin(c.file, G(c.text));
    auto d = Open(c.mode);
    EXPECT_EQ(d->Mode(), static_cast<char>(c.mode));
    EXPECT_FALSE(BrowserInView(d.get()));
    TStrings* lines = d->XPRichEdit1->Lines();
    EXPECT_EQ(lines->Count() > 0 ? U(lines->Strings(0).c_str()) : "", c.firstLine);
    EXPECT_EQ(d->LinkAddress(), c.link);
    EXPECT_EQ(d->XPButton2->Visible(), *c.link != 0);
    EXPECT_EQ(U(d->Button1->Caption().c_str()), c.closeCaption);
    EXPECT_EQ(d->BorderIcons().Contains(biSystemMenu), c.titleButtons);
    ktest::PressKey(d->Button1->Handle(), VK_ESCAPE);
    EXPECT_EQ(d->Visible(), !c.escapeCloses);
    if (d->Visible()) {
      ktest::Click(d->Button1->Handle(), 10, 10);
      EXPECT_FALSE(d->Visible());
    }
  }
  EXPECT_TRUE(pages.Navigated().empty());
}

// "查看" and clicks on links in the text open only http and https addresses, as one argument to
// the desktop's URL handler; anything else gets the browser error box.
TEST_F(SysMsgTest, AddressesOpenOnlyAsWebUrls) {
  struct Case {
    std::string address;
    bool opens;
  };
  const Case cases[] = {
      {"http://a.example.com/notes?v=1", true},
      {"https://a.example.com/notes", true},
      {"file:///etc/passwd", false},
      {"calc.exe", false},
      {"http://a.example.com/a b", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    shell.Clear();
    boxes.Clear();
    WriteBin("rtmsg.txt", "URL:" + c.address + "\r\nx\r\n");
    auto d = Open('b');
    ASSERT_TRUE(d->XPButton2->Visible());
    ktest::Click(d->XPButton2->Handle(), 10, 10);
    if (c.opens) {
      EXPECT_EQ(shell.Opened(), std::vector<std::string>{c.address});
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      EXPECT_TRUE(shell.Opened().empty());
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法启动浏览器。  "});
      // The opener of the news and company information panes too: its box stays on top.
      ASSERT_FALSE(boxes.Boxes().empty());
      EXPECT_EQ(boxes.Boxes()[0].type & (MB_ICONERROR | MB_TOPMOST), UINT(MB_ICONERROR | MB_TOPMOST));
    }
  }

  // Links detected in the text: a click on one opens it; one of 512 characters or more only warns.
  struct LinkCase {
    std::string text;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
  };
  const std::string longLink = "http://a.example.com/" + std::string(491, 'a');  // 512
  const LinkCase links[] = {
      {"http://a.example.com/msg 详情", {"http://a.example.com/msg"}, {}},
      {longLink.substr(0, 511) + " x", {longLink.substr(0, 511)}, {}},
      {longLink + " x", {}, {"链接地址太长。  "}},
      {"www.example.com/msg", {}, {"无法启动浏览器。  "}},
  };
  for (const LinkCase& c : links) {
    SCOPED_TRACE(c.text.substr(0, 40));
    shell.Clear();
    boxes.Clear();
    WriteBin("rtmsg.txt", G(c.text) + "\r\n");
    auto d = Open('b');
    ASSERT_FALSE(d->XPRichEdit1->Links().empty());
    ktest::Click(d->XPRichEdit1->Handle(), 6, 6);
    EXPECT_EQ(shell.Opened(), c.opened);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
}

TEST_F(SysMsgTest, UpdateNotesTurnIntoTheSystemPageAtTheFirstClose) {
  for (bool sysMsg : {true, false}) {
    SCOPED_TRACE(sysMsg ? "system page" : "no system page");
    pages.Clear();
    std::remove(tree.Path("korlan/bin/SYSMSG.TMP").c_str());
    if (sysMsg) WriteBin("SYSMSG.TMP", SysMsgRecord("n.htm"));
    WriteBin("update.txt", "URL:http://a.example.com/u\r\nnotes\r\n");
    auto d = Open('u');
    d->SetCaption("update");
    ASSERT_TRUE(d->XPButton2->Visible());
    EXPECT_TRUE(pages.Navigated().empty());

    // Without a system page the notes have nothing to turn into and close at once.
    d->Close();
    EXPECT_EQ(d->Visible(), sysMsg);
    EXPECT_EQ(U(d->Caption().c_str()), "系统消息");
    EXPECT_FALSE(d->XPButton2->Visible());
    EXPECT_EQ(d->LinkAddress(), "");
    EXPECT_EQ(d->Mode(), sysMsg ? '0' : 'a');
    EXPECT_EQ(pages.Navigated().size(), sysMsg ? 1u : 0u);
    EXPECT_EQ(BrowserInView(d.get()), sysMsg);

    d->Close();
    EXPECT_FALSE(d->Visible());
    EXPECT_EQ(pages.Navigated().size(), sysMsg ? 1u : 0u);
  }
}

// Esc closes the window from whichever of its controls has the keys, and the close button is
// there in every mode; the notice alone waits for its "确定". The update notes without a system
// page behind them have nothing to turn into and close at the first Esc.
TEST_F(SysMsgTest, EscapeClosesFromEveryControlAndACloseButtonIsThere) {
  struct Case {
    int mode;
    bool sysMsg;
    int escapesToClose;  // 0: Esc leaves it open
  };
  const Case cases[] = {
      {'a', true, 1}, {'b', false, 1}, {'d', false, 1}, {'u', false, 1}, {'u', true, 2}, {'c', false, 0},
  };
  enum Target { kButton, kText, kBrowser };
  for (const Case& c : cases) {
    for (Target target : {kButton, kText, kBrowser}) {
      SCOPED_TRACE(std::string(1, static_cast<char>(c.mode)) + (c.sysMsg ? " page" : "") + " target " +
                   std::to_string(target));
      std::remove(tree.Path("korlan/bin/SYSMSG.TMP").c_str());
      if (c.sysMsg) WriteBin("SYSMSG.TMP", SysMsgRecord("n.htm"));
      WriteBin("update.txt", "notes\r\n");
      auto d = Open(c.mode);
      ASSERT_TRUE(d->Visible());
      EXPECT_TRUE(d->Button1->Visible());
      EXPECT_TRUE(d->Button1->Enabled());
      const auto keys = [&] {
        switch (target) {
          case kButton: return d->Button1->Handle();
          case kText: return d->XPRichEdit1->Handle();
          default: return d->CppWebBrowser1->Handle();
        }
      };
      const int presses = c.escapesToClose ? c.escapesToClose : 2;
      for (int i = 0; i < presses; ++i) {
        EXPECT_TRUE(d->Visible()) << "after " << i << " Esc";
        SetFocus(keys());
        ktest::PressKey(keys(), VK_ESCAPE);
      }
      EXPECT_EQ(d->Visible(), c.escapesToClose == 0);
      if (d->Visible()) {
        ktest::Click(d->Button1->Handle(), 10, 10);
        EXPECT_FALSE(d->Visible());
      }
    }
  }
}

}  // namespace
