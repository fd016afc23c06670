// Damaged page files, page index and LP3.DAT: random damage to good files (bytes and words set,
// cut short, lengthened) and the damaged inputs found so far (testdata/damaged_pages, named by
// the file they stand for). Whatever the bytes, a page opens either whole or as the fallback
// page with the damaged file kept for the user, the page list holds only pages that pass the
// checks, and the last page read opens as a page or as the fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "client/foundation/util_data.h"
#include "client/market/blocks.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "platform/testing/temp_tree.h"

namespace {

std::string UserWin(const std::string& name) { return "..\\..\\KorlanUser\\" + name; }

std::string GoodPage() {
  PageFileTree t;
  std::strcpy(t.name, "左右");
  auto leaf = [](uint16_t type, int32_t place) {
    auto n = std::make_unique<PageTreeNode>();
    n->place = place;
    n->ratio = 0.5f;
    n->leaf = std::make_unique<PageLeaf>();
    n->leaf->attr.Clear();
    n->leaf->attr.viewType = type;
    return n;
  };
  t.top = std::make_unique<PageTreeNode>();
  t.top->place = kPlaceLeft;
  t.top->ratio = 1.0f;
  t.top->first = leaf(kViewKLine, kPlaceLeft);
  t.top->second = leaf(kViewIntraday, kPlaceRight);
  return EncodePageFile(t);
}

std::string GoodIndex() {
  std::string bytes(4, '\0');
  bytes[0] = 1;
  for (const char* path : {"..\\..\\KorlanUser\\qxpage1.ppg", "..\\..\\KorlanUser\\qxpage2.ppg"}) {
    std::string record(260, '\0');
    std::memcpy(record.data(), path, std::strlen(path));
    bytes += record;
  }
  return bytes;
}

// One random damage: a byte, a word or a run set, the file cut short or lengthened.
std::string Damage(std::string bytes, std::mt19937& random) {
  auto at = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n ? n - 1 : 0)(random); };
  const uint32_t words[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FC00000u, 20, 6940};
  for (int k = 1 + static_cast<int>(random() % 3); k > 0 && !bytes.empty(); --k) {
    switch (random() % 5) {
      case 0: bytes[at(bytes.size())] = static_cast<char>(random()); break;
      case 1: {
        const size_t i = at(bytes.size()) & ~size_t{3};
        if (i + 4 <= bytes.size()) std::memcpy(bytes.data() + i, &words[random() % 8], 4);
        break;
      }
      case 2: {
        const size_t i = at(bytes.size());
        std::memset(bytes.data() + i, random() % 2 ? 0xFF : 'A', std::min<size_t>(1 + random() % 8, bytes.size() - i));
        break;
      }
      case 3: bytes.resize(at(bytes.size())); break;
      default: bytes.append(random() % 300, static_cast<char>(random()));
    }
  }
  return bytes;
}

class PageFilesFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    TBlockGroup::Clear(true);
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage1.ppg", GoodPage()));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage2.ppg", GoodPage()));
  }
  void TearDown() override {
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }

  void ExpectPageOpens(const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage5.ppg", bytes));
    TMultiViewMain page;
    LoadPageFileInto(&page, UserWin("qxpage5.ppg").c_str());
    ASSERT_GE(page.panes.GetCount(), 1);
    ASSERT_NE(page.ActivePane(), nullptr);
    if (LastPageLoad().error == PageFileError::kNone) {
      EXPECT_EQ(page.pagePath, UserWin("qxpage5.ppg"));
      return;
    }
    EXPECT_EQ(page.pagePath, "Default");
    EXPECT_EQ(page.panes.GetCount(), 1);
    page.SavePage(0);
    EXPECT_TRUE(tree.ReadFile("KorlanUser/qxpage5.ppg") == bytes) << "the damaged file was not kept";
  }
  void ExpectIndexChecked(const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage.idx", bytes));
    LoadPageIndex();
    ASSERT_GE(PageCount, 0);
    for (int i = 0; i < PageCount; ++i) {
      char name[64] = {};
      EXPECT_TRUE(ReadListablePage(PageList[i].path, name)) << PageList[i].path;
    }
  }
  void ExpectLastPageChecked(const std::string& bytes) {
    ASSERT_TRUE(tree.WriteFile("KorlanUser/LP3.DAT", bytes));
    const std::string last = ReadLastPagePath();
    ASSERT_LT(last.size(), 260u);
    // The start opens the last page by it: whole, or the fallback page.
    TMultiViewMain page;
    LoadPageFileInto(&page, last.c_str());
    ASSERT_GE(page.panes.GetCount(), 1);
  }

  kwin::testing::TempTree tree;
  char savedUserPath_[sizeof UserPath];
};

TEST_F(PageFilesFuzzTest, RandomDamageToEachFile) {
  const std::string page = GoodPage(), index = GoodIndex();
  std::string last(260, '\0');
  std::memcpy(last.data(), "..\\..\\KorlanUser\\qxpage2.ppg", 28);
  std::mt19937 random(1090);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ExpectPageOpens(Damage(page, random)));
    ASSERT_NO_FATAL_FAILURE(ExpectIndexChecked(Damage(index, random)));
    ASSERT_NO_FATAL_FAILURE(ExpectLastPageChecked(Damage(last, random)));
  }
}

TEST_F(PageFilesFuzzTest, TheDamagedInputsFoundSoFar) {
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KORLAN_TESTDATA_DIR) + "/damaged_pages")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (name.rfind("ppg-", 0) == 0) ExpectPageOpens(bytes);
    else if (name.rfind("idx-", 0) == 0) ExpectIndexChecked(bytes);
    else if (name.rfind("lp3-", 0) == 0) ExpectLastPageChecked(bytes);
    else ADD_FAILURE() << "no file kind in the name";
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
