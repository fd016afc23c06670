// The system pages shipped in install/cfg read as page files and are listed in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/foundation/util_data.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "platform/testing/temp_tree.h"

namespace {

std::string Shipped(const char* name) {
  std::ifstream in(std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path() / "../../install/cfg" / name,
                   std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(ShippedPages, BothReadAndAreListedAsSystemPages) {
  const struct {
    const char* file;
    const char* name;
  } pages[] = {{"qxpage0.ppg", "行情报价"}, {"qxpage1.ppg", "期货分类"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.file);
    PageFileTree tree;
    ASSERT_EQ(ParsePageFile(Shipped(p.file), &tree), PageFileError::kNone);
    EXPECT_STREQ(tree.name, p.name);
    ASSERT_TRUE(tree.top);
  }
  // The second: the commodity exchanges' board above the financial exchange's.
  PageFileTree split;
  ASSERT_EQ(ParsePageFile(Shipped("qxpage1.ppg"), &split), PageFileError::kNone);
  ASSERT_FALSE(split.top->leaf);
  ASSERT_TRUE(split.top->first && split.top->first->leaf && split.top->second && split.top->second->leaf);
  EXPECT_EQ(split.top->first->place, 3);
  EXPECT_EQ(split.top->second->place, 4);
  EXPECT_FLOAT_EQ(split.top->first->ratio + split.top->second->ratio, 1.0f);
  EXPECT_EQ(split.top->first->leaf->attr.viewType, 0x2001);
  EXPECT_EQ(split.top->second->leaf->attr.viewType, 0x2001);
  // The tabs are stored by block name (16 bytes each from byte 660 of a leaf's attributes), so
  // that the terminal finds the blocks again: the commodity exchanges above, the financial below.
  const std::string bytes = Shipped("qxpage1.ppg");
  constexpr size_t kBody = 76, kNode = 20, kLeaf = kNode + 1716 + 5184, kNames = 660;
  const size_t above = kBody + kNode + kNode + kNames, below = kBody + kNode + kLeaf + kNode + kNames;
  ASSERT_GT(bytes.size(), below + 64);
  EXPECT_STREQ(bytes.c_str() + above, "上海期货交易所");
  EXPECT_STREQ(bytes.c_str() + above + 16, "大连商品期交所");
  EXPECT_STREQ(bytes.c_str() + above + 32, "郑州商品期交所");
  EXPECT_STREQ(bytes.c_str() + above + 48, "");
  EXPECT_STREQ(bytes.c_str() + below, "中国金融期交所");
  EXPECT_STREQ(bytes.c_str() + below + 16, "");

  char saved[sizeof UserPath];
  std::memcpy(saved, UserPath, sizeof UserPath);
  {
    kwin::testing::TempTree installation;
    installation.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    for (const auto& p : pages) ASSERT_TRUE(installation.WriteFile(std::string("korlan/cfg/") + p.file, Shipped(p.file)));
    LoadPageIndex();
    ASSERT_EQ(PageCount, 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_STREQ(PageList[i].name, pages[i].name);
      EXPECT_EQ(std::string(PageList[i].path), SystemPagePath(i));
    }
    PageCount = 0;
  }
  std::memcpy(UserPath, saved, sizeof UserPath);
}

}  // namespace
