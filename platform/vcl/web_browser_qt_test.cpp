#include "platform/vcl/web_browser.h"

#include <gtest/gtest.h>

#include <link.h>
#include <unistd.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window_internal_qt.h"

// The engine's own code deletes some objects through a base of another size; that is the
// engine's to mend, so a sanitizer build of this program leaves that one check out.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

struct Host {
  Host() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 420, 300);
    browser = new TWebBrowser(form.get());
    browser->SetParent(form.get());
    browser->SetBounds(8, 8, 400, 250);
  }
  std::unique_ptr<TForm> form;
  TWebBrowser* browser;
};

// The page views over a window (found by class name: the test links no engine).
QList<QWidget*> PageViews(QWidget* host) {
  QList<QWidget*> views;
  for (QWidget* w : host->findChildren<QWidget*>())
    if (w->inherits("QWebEngineView")) views.push_back(w);
  return views;
}

// Whether the engine's library is in the process.
bool EngineLoaded() {
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void*) {
               return info->dlpi_name && std::strstr(info->dlpi_name, "libQt6WebEngineCore") ? 1 : 0;
             },
             nullptr) != 0;
}

bool Wait(const std::function<bool()>& done, int ms = 20000) {
  return ktest::PumpUntil([](void* c) { return (*static_cast<const std::function<bool()>*>(c))(); },
                          const_cast<std::function<bool()>*>(&done), ms);
}

// Until a page is shown, the engine is not even loaded. Once loaded it stays for the process:
// after another test of this run has shown a page, only "nothing more is made" can be seen.
TEST(WebBrowserTest, RecorderTakesTheAddressesInsteadOfLoading) {
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  const bool firstOfTheRun = run.successful_test_count() + run.failed_test_count() == 0;
  const bool loadedBefore = EngineLoaded();
  if (firstOfTheRun) { EXPECT_FALSE(loadedBefore); }
  kvcl::testing::BrowserRecorder recorder;
  Host h;
  h.form->Show();
  h.browser->Navigate("http://a.example.com/page?temp=1");
  h.browser->Navigate("");
  h.browser->Navigate("https://b.example.com/\xD0\xC2");
  EXPECT_EQ(recorder.Navigated(), (std::vector<std::string>{"http://a.example.com/page?temp=1",
                                                            "https://b.example.com/\xD0\xC2"}));
  EXPECT_EQ(std::string(h.browser->LocationURL().c_str()), "https://b.example.com/\xD0\xC2");
  // Nothing of the engine was made: no page widget over the window.
  QWidget* host = kwin::WindowWidget(h.browser->Handle());
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(PageViews(host).isEmpty());
  EXPECT_EQ(EngineLoaded(), loadedBefore);
}

// The engine itself, offscreen: a page loads, the view covers the client area, and new windows
// the page asks for reach the handler and then the desktop's browser.
TEST(WebBrowserTest, PageLoadsAndNewWindowsGoToTheDesktopBrowser) {
  kwin::testing::ShellRecorder shell;
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.WriteFile("pages/one.html",
                             "<title>t</title><script>window.open('http://a.example.com/one');"
                             "window.open('https://b.example.com/two');</script>"));
  ASSERT_TRUE(tree.WriteFile("pages/two.html", "<script>window.open('http://a.example.com/two');</script>"));
  Host h;
  h.browser->LocalFolder = tree.WindowsPath("pages").c_str();
  std::vector<std::string> complete, asked;
  bool cancel = false;
  h.browser->OnDocumentComplete = [&](TObject*, const AnsiString& url) { complete.push_back(url.c_str()); };
  h.browser->OnNewWindow = [&](TObject*, const AnsiString& url, bool& Cancel) {
    asked.push_back(url.c_str());
    Cancel = cancel;
  };
  h.form->Show();
  h.browser->Navigate(("file://" + tree.Path("pages/one.html")).c_str());
  EXPECT_TRUE(EngineLoaded());
  ASSERT_TRUE(Wait([&] { return !complete.empty() && asked.size() >= 2; }))
      << complete.size() << " loaded, " << asked.size() << " windows";
  EXPECT_EQ(complete.front(), "file://" + tree.Path("pages/one.html"));
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"http://a.example.com/one", "https://b.example.com/two"}));
  std::vector<std::string> opened = shell.Opened();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, asked);

  QWidget* host = kwin::WindowWidget(h.browser->Handle());
  ASSERT_NE(host, nullptr);
  QList<QWidget*> views = PageViews(host);
  ASSERT_EQ(views.size(), 1);
  EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 400, 250));
  EXPECT_TRUE(views[0]->isVisible());

  // A cancelled request opens nothing.
  cancel = true;
  asked.clear();
  complete.clear();
  shell.Clear();
  h.browser->Navigate(("file://" + tree.Path("pages/two.html")).c_str());
  ASSERT_TRUE(Wait([&] { return !complete.empty() && !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<std::string>{"http://a.example.com/two"});
  ktest::Pump(100);
  EXPECT_TRUE(shell.Opened().empty());

  // Resizing the control resizes the page with it.
  h.browser->SetBounds(8, 8, 300, 200);
  ktest::Pump(50);
  EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 300, 200));
}

// A page asked for before the control is on screen (a dialog builds its page before it is shown,
// and some are never shown) waits for it: the engine starts with the first page one can see.
TEST(WebBrowserTest, APageAskedForBeforeTheControlShowsLoadsWhenItShows) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.WriteFile("pages/one.html", "<title>t</title>"));
  const bool loadedBefore = EngineLoaded();
  Host h;
  std::vector<std::string> complete;
  h.browser->OnDocumentComplete = [&](TObject*, const AnsiString& url) { complete.push_back(url.c_str()); };
  const std::string page = "file://" + tree.Path("pages/one.html");
  h.browser->LocalFolder = tree.WindowsPath("pages").c_str();
  h.browser->Navigate("http://a.example.com/first");
  h.browser->Navigate(page.c_str());
  EXPECT_EQ(EngineLoaded(), loadedBefore);
  EXPECT_EQ(std::string(h.browser->LocationURL().c_str()), page);
  h.form->Show();
  ASSERT_TRUE(Wait([&] { return !complete.empty(); }));
  EXPECT_TRUE(EngineLoaded());
  EXPECT_EQ(complete, std::vector<std::string>{page});
  QList<QWidget*> views = PageViews(kwin::WindowWidget(h.browser->Handle()));
  ASSERT_EQ(views.size(), 1);
  EXPECT_TRUE(views[0]->isVisible());
}

// Every frame of a page keeps to the web and the control's local folder: a sub-frame of a file
// outside it (also through a link inside it) or of another scheme is refused, while one of the
// folder loads, and a script reads no local file outside the folder; the page's load event,
// after all its frames and its picture, ends the wait.
TEST(WebBrowserTest, EveryFrameKeepsToTheWebAndTheLocalFolder) {
  kwin::testing::TempTree tree;
  const std::string outside = "file://" + tree.Path("outside/secret.html");
  ASSERT_TRUE(tree.WriteFile("outside/secret.html", "<script>window.open('http://leak.example.com/file');</script>"));
  ASSERT_TRUE(tree.WriteFile("pages/ok.html", "<script>window.open('http://ok.example.com/frame');</script>"));
  ASSERT_TRUE(tree.MakeFolder("pages"));
  ASSERT_EQ(symlink(tree.Path("outside/secret.html").c_str(), tree.Path("pages/link.html").c_str()), 0);
  // A picture of the folder shows, and a script reads the folder's files, no other.
  ASSERT_TRUE(tree.WriteFile("pages/pic.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"));
  ASSERT_TRUE(tree.WriteFile(
      "pages/main.html",
      "<html><body><img src=\"pic.svg\" onload=\"window.open('http://picture.example.com/')\">"
      "<script>"
      "function tryRead(url, name) { var x = new XMLHttpRequest();"
      "  try { x.open('GET', url, false); x.send(); if (x.responseText.length) window.open('http://read.example.com/' + name); }"
      "  catch (e) {} }"
      "tryRead('ok.html', 'inside'); tryRead('" + outside + "', 'outside');"
      "</script>"
      "<iframe src=\"" + outside + "\"></iframe>"
      "<iframe src=\"link.html\"></iframe>"
      "<iframe src=\"data:text/html,<script>window.open('http://leak.example.com/data')</script>\"></iframe>"
      "<iframe src=\"ok.html\"></iframe>"
      "<script>window.onload = function() { window.open('http://done.example.com/'); };</script>"
      "</body></html>"));
  kwin::testing::ShellRecorder shell;
  Host h;
  std::vector<std::string> asked;
  h.browser->OnNewWindow = [&](TObject*, const AnsiString& url, bool& cancel) {
    asked.push_back(url.c_str());
    cancel = true;
  };
  h.browser->LocalFolder = tree.WindowsPath("pages").c_str();
  h.form->Show();
  h.browser->Navigate(("file://" + tree.Path("pages/main.html")).c_str());
  ASSERT_TRUE(Wait([&] {
    return std::find(asked.begin(), asked.end(), "http://done.example.com/") != asked.end();
  })) << asked.size() << " windows";
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"http://done.example.com/", "http://ok.example.com/frame",
                                              "http://picture.example.com/", "http://read.example.com/inside"}));
}

}  // namespace
