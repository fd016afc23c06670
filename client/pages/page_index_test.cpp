// The page list: built from the index and the page folders, the index rebuilt when it is
// missing or damaged, pages that fail the checks left out.
#include "client/pages/page_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/pages/page_file.h"
#include "platform/testing/temp_tree.h"

namespace {

// A valid page file named name (a one-pane page of the newest version).
std::string Page(const char* name) {
  // Goes through the real encoder, so the magic and the body length are the ones ReadListablePage
  // expects.
  PageFileTree t;
  std::strncpy(t.name, name, sizeof t.name - 1);
  t.top = std::make_unique<PageTreeNode>();
  t.top->leaf = std::make_unique<PageLeaf>();
  return EncodePageFile(t);
}

// Builds the index by hand instead of calling SavePageIndex, so the tests check the format
// independently. A first value other than 1 makes an index that LoadPageIndex ignores. Each path
// must fit its 260-byte record.
std::string Index(const std::vector<std::string>& paths, uint32_t first = 1) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &first, 4);
  for (const std::string& p : paths) {
    std::string record(260, '\0');
    std::memcpy(record.data(), p.data(), p.size());
    bytes += record;
  }
  return bytes;
}

class PageIndexTest : public ::testing::Test {
 protected:
  // UserPath is a global, so it is saved here and put back in TearDown; otherwise later tests
  // would look in this test's folder.
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  // The PageList block stays allocated between tests; setting the count to 0 is enough to empty
  // it.
  void TearDown() override {
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  void System(int n, const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/qxpage" + std::to_string(n) + ".ppg", bytes));
  }
  void User(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/" + name, bytes));
  }
  static std::string UserWin(int n) { return "..\\..\\KorlanUser\\qxpage" + std::to_string(n) + ".ppg"; }
  // Joins name and path, so one comparison covers both as well as the order.
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int i = 0; i < PageCount; ++i) out.push_back(std::string(PageList[i].name) + "|" + PageList[i].path);
    return out;
  }

  kwin::testing::TempTree tree;
  char savedUserPath_[sizeof UserPath];
};

TEST_F(PageIndexTest, WithoutAnIndexTheFolderPagesAreListedInNumberOrderAndIndexed) {
  System(0, Page("系统一"));
  System(1, Page("系统二"));
  User("qxpage3.ppg", Page("我的"));
  LoadPageIndex();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"系统一|..\\cfg\\qxpage0.ppg",
                                                "系统二|..\\cfg\\qxpage1.ppg",
                                                "我的|" + UserWin(3)}));
  const std::string index = tree.ReadFile("KorlanUser/qxpage.idx");
  EXPECT_EQ(index, Index({"..\\cfg\\qxpage0.ppg", "..\\cfg\\qxpage1.ppg", UserWin(3)}));
  // 4 bytes for the first value and 3 records of 260 make 784.
  EXPECT_EQ(index.size(), 784u);
  // Saving must leave no temporary file beside the index.
  EXPECT_TRUE(tree.ScratchFiles("KorlanUser").empty());
}

TEST_F(PageIndexTest, TheIndexKeepsItsOrderAndPagesThatAreGoneOrDamagedAreLeftOut) {
  System(0, Page("系统一"));
  User("qxpage2.ppg", Page("二"));
  User("qxpage4.ppg", Page("四"));
  // The magic stays valid but the sizes disagree: a length of 10 calls for 10 + 76 = 86 bytes and
  // the file has 80. Page 5 is also absent from the index, so it is the folder scan that has to
  // turn it down.
  std::string shortLength = Page("坏");
  shortLength.resize(80);
  std::memcpy(shortLength.data() + 72, "\x0a\0\0\0", 4);
  User("qxpage5.ppg", shortLength);
  // The order differs from the folder order, so a list rebuilt by scanning would not pass. Page 9
  // has no file.
  const std::string index = Index({UserWin(4), "..\\cfg\\qxpage0.ppg", UserWin(2), UserWin(9)});
  User("qxpage.idx", index);
  LoadPageIndex();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"四|" + UserWin(4), "系统一|..\\cfg\\qxpage0.ppg",
                                                "二|" + UserWin(2)}));
  // Nothing was added, so the index stays as it was, the missing page included.
  EXPECT_EQ(tree.ReadFile("KorlanUser/qxpage.idx"), index);
}

TEST_F(PageIndexTest, ADamagedIndexIsRebuiltFromTheFolders) {
  System(0, Page("系统一"));
  User("qxpage1.ppg", Page("一"));
  User("qxpage2.ppg", Page("二"));
  // The order of a pure folder scan: system pages first, then user pages by number.
  const std::vector<std::string> rebuilt = {"系统一|..\\cfg\\qxpage0.ppg", "一|" + UserWin(1),
                                            "二|" + UserWin(2)};
  // In the cut case the index is 364 bytes long, so its first record still counts and page 2 stays
  // in front; the scan then adds the other two behind it. The noise case has a valid first value,
  // but its path leads to no page.
  struct Case {
    const char* what;
    std::string index;
    std::vector<std::string> listed;
  } cases[] = {
      {"first value not 1", Index({UserWin(2)}, 2), rebuilt},
      {"shorter than its first value", std::string("\x01\0", 2), rebuilt},
      {"a path cut short", Index({UserWin(2), UserWin(1)}).substr(0, 4 + 260 + 100),
       {"二|" + UserWin(2), "系统一|..\\cfg\\qxpage0.ppg", "一|" + UserWin(1)}},
      {"a path of noise", Index({std::string(259, '\x7f')}), rebuilt},
  };
  // The page files stay the same through the loop; each case replaces only the index, which the
  // previous case had rebuilt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    User("qxpage.idx", c.index);
    LoadPageIndex();
    EXPECT_EQ(Listed(), c.listed);
    // The list is the index's again on the next start.
    LoadPageIndex();
    EXPECT_EQ(Listed(), c.listed);
    // Shows that the repaired index reached the disk with one record per listed page, 784 bytes
    // for three.
    EXPECT_EQ(tree.ReadFile("KorlanUser/qxpage.idx").size(), 4u + 260 * c.listed.size());
  }
}

TEST_F(PageIndexTest, TheLastPageFileHoldsOnePathOf260Bytes) {
  ASSERT_TRUE(WriteLastPagePath(UserWin(3)));
  const std::string bytes = tree.ReadFile("KorlanUser/LP3.DAT");
  ASSERT_EQ(bytes.size(), 260u);
  EXPECT_STREQ(bytes.c_str(), UserWin(3).c_str());
  EXPECT_EQ(ReadLastPagePath(), UserWin(3));
  // Writes the bare path without padding, which makes the file shorter than one record, so it is
  // refused even though the path itself is good.
  User("LP3.DAT", UserWin(3));
  EXPECT_EQ(ReadLastPagePath(), "");
}

}  // namespace
