// A process killed while it saves its pages leaves every page whole: each page file, the page
// index and LP3.DAT read afterwards in the state of one save, old or new.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "client/foundation/util_data.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "platform/testing/temp_tree.h"

namespace {

std::string UserWin(int n) { return "..\\..\\KorlanUser\\qxpage" + std::to_string(n) + ".ppg"; }

// State k of a page: 1 + k % 2 panes, each with k as its font step, so that the file's size
// changes from one save to the next and a mixed file shows.
void SetState(TMultiViewMain& page, int k) {
  if (page.panes.GetCount() == 2) page.ClosePane(page.panes.GetAt(1));
  if (k % 2) {
    VIEW_ATTR_15 text;
    text.viewType = kViewText;
    page.SplitPane(page.panes.GetAt(0)->Node, &text, 0, 0.5f);
  }
  for (int i = 0; i < page.panes.GetCount(); ++i) page.panes.GetAt(i)->Attr.fontStep = k;
}

// The state of a page file: k, or -1 when it is damaged or not the picture of one state.
int StateOf(const std::string& path) {
  PageFileTree t;
  if (ReadPageFile(path.c_str(), &t) != PageFileError::kNone || !t.top) return -1;
  std::vector<const PageTreeNode*> leaves;
  std::vector<const PageTreeNode*> open = {t.top.get()};
  while (!open.empty()) {
    const PageTreeNode* n = open.back();
    open.pop_back();
    if (n->leaf) leaves.push_back(n);
    if (n->first) open.push_back(n->first.get());
    if (n->second) open.push_back(n->second.get());
  }
  const int k = leaves[0]->leaf->attr.fontStep;
  if (static_cast<int>(leaves.size()) != 1 + k % 2) return -1;
  for (const PageTreeNode* n : leaves)
    if (n->leaf->attr.fontStep != k) return -1;
  return k;
}

class PageFileKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    for (int n : {1, 2}) {
      TMultiViewMain page;
      page.FormCreate(nullptr);
      page.pagePath = UserWin(n);
      SetState(page, 0);
      ASSERT_TRUE(page.SavePage(0));
    }
    LoadPageIndex();
    ASSERT_EQ(PageCount, 2);
  }
  void TearDown() override {
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  kwin::testing::TempTree tree;
  char savedUserPath_[sizeof UserPath];
};

TEST_F(PageFileKillTest, EveryPageLoadsInItsOldOrNewStateAfterAKill) {
  std::mt19937 random(2718);
  int first = 1;
  int last[2] = {0, 0};
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      TMultiViewMain pages[2];
      for (int i = 0; i < 2; ++i) {
        LoadPageFileInto(&pages[i], UserWin(i + 1).c_str());
        if (pages[i].pagePath != UserWin(i + 1)) _exit(2);
      }
      for (int k = first; k < first + 100000; ++k) {
        for (TMultiViewMain& page : pages) {
          SetState(page, k);
          if (!page.SavePage(0)) _exit(3);
        }
        std::swap(PageList[0], PageList[1]);
        SavePageIndex();
        WriteLastPagePath(UserWin(1 + k % 2));
        if (k == first && write(ready[1], "s", 1) != 1) _exit(1);
      }
      _exit(0);
    }
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (started) usleep(std::uniform_int_distribution<int>(0, 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the child saved nothing (status " << status << ")";

    for (int i = 0; i < 2; ++i) {
      const int k = StateOf(tree.Path("KorlanUser/qxpage" + std::to_string(i + 1) + ".ppg"));
      ASSERT_GE(k, last[i]) << "page " << i + 1 << " is damaged or went back";
      last[i] = k;
      TMultiViewMain page;
      LoadPageFileInto(&page, UserWin(i + 1).c_str());
      EXPECT_EQ(LastPageLoad().error, PageFileError::kNone);
      EXPECT_EQ(page.panes.GetCount(), 1 + k % 2);
    }
    LoadPageIndex();
    EXPECT_EQ(PageCount, 2);
    const std::string lastPage = ReadLastPagePath();
    EXPECT_TRUE(lastPage == UserWin(1) || lastPage == UserWin(2)) << lastPage;
    first = std::max(last[0], last[1]) + 1;
  }
}

}  // namespace
