// Test fixture of the indicator files: a temporary installation with the shipped Setting.ini
// (which holds the store and export keys) and the user folder, plus small builders of
// indicators and plain images.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/foundation/util_data.h"
#include "client/formula/index_image.h"
#include "client/formula/index_store.h"
#include "platform/testing/temp_tree.h"

namespace index_testing {

class IndexFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    // The shipped defaults, from the source tree (an absolute path: __FILE__ may be relative to
    // the build folder, which is not the folder the tests run in).
    std::ifstream in(std::filesystem::path(KORLAN_TESTDATA_DIR).parent_path() /
                         "../../install/cfg/Setting.ini",
                     std::ios::binary);
    std::ostringstream settings;
    settings << in.rdbuf();
    ASSERT_FALSE(settings.str().empty());
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", settings.str()));
    ASSERT_FALSE(CQxIndexManager::StoreKey().empty());
  }
  void TearDown() override { std::memcpy(UserPath, savedUserPath_, sizeof UserPath); }

  // Files of the installation, relative to the temporary tree.
  static constexpr const char* kSystemFile = "korlan/cfg/QxIndexS.dat";
  static constexpr const char* kUserFile = "KorlanUser/qxindexu.dat";

  kwin::testing::TempTree tree;

 private:
  char savedUserPath_[sizeof UserPath] = {};
};

inline CQxIndexParam Param(const char* name, double minimum, double maximum, double value) {
  CQxIndexParam p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.minimum = minimum;
  p.maximum = maximum;
  p.defaultValue = value;
  p.step = 1;
  p.value = value;
  return p;
}

// An indicator with its formula text stored as given (not compiled).
inline CQxIndex* MakeIndicator(const char* name, const char* formula, uint32_t flags = 0) {
  auto* x = new CQxIndex;
  std::snprintf(x->name, sizeof x->name, "%s", name);
  std::snprintf(x->description, sizeof x->description, "%s 说明", name);
  x->SetFormulaText(formula);
  x->SetUsage("用法");
  x->flags = flags;
  return x;
}

inline CQxIndexGroup* MakeGroup(CQxIndexManager* manager, const char* name) {
  auto* g = new CQxIndexGroup;
  std::snprintf(g->name, sizeof g->name, "%s", name);
  manager->AddGroup(g);
  return g;
}

inline std::string Record(const CQxIndex& x) {
  std::string r;
  kformula::AppendIndexRecord(&r, x);
  return r;
}

}  // namespace index_testing
