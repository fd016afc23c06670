// The page manager, as the save-as naming and as the manager, closes with Esc from whichever of
// its controls has the keys, has a close button of its own that closes it, and opens centred on the
// main form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/foundation/util_data.h"
#include "client/pages/page_file.h"
#include "client/pages/page_index.h"
#include "client/pages/page_mngr.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"

namespace {

using dialogs_close_testing::FormCase;

// The encoded bytes of a page with the given name whose tree is a single leaf, written by SetUp as
// a page file.
std::string Page(const char* name) {
  PageFileTree t;
  std::strncpy(t.name, name, sizeof t.name - 1);
  t.top = std::make_unique<PageTreeNode>();
  t.top->leaf = std::make_unique<PageLeaf>();
  return EncodePageFile(t);
}

// The list is built once, but each form is made only when its function is called, after SetUp has
// prepared the files and the index. The manager entry opens the system page file that SetUp writes
// under korlan/cfg.
const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TPageMngr naming", [] { return new TPageMngr(nullptr); }},
      {"TPageMngr manager",
       [] {
         auto* d = new TPageMngr(nullptr);
         d->SetupManagerMode("..\\cfg\\qxpage0.ppg");
         return d;
       }},
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  // The user path is saved before the first assertion, because TearDown runs and restores it even
  // when SetUp fails. The index is loaded last, when both page files and the user path are in
  // place.
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/qxpage0.ppg", Page("行情")));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage1.ppg", Page("自选")));
    LoadPageIndex();
  }
  void TearDown() override {
    // Empties the process-wide page index, so later tests don't see entries for files of this
    // temporary tree.
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;

 private:
  char savedUserPath_[sizeof UserPath] = {};
};

TEST_F(DialogsCloseTest, EscapeFromEveryControlCloses) {
  dialogs_close_testing::ExpectEscapeClosesFromEveryControl(Forms());
}

TEST_F(DialogsCloseTest, EachHasACloseButtonThatCloses) {
  dialogs_close_testing::ExpectACloseControlThatCloses(Forms());
}

TEST_F(DialogsCloseTest, EachOpensCentredOnTheMainForm) {
  dialogs_close_testing::ExpectEachOpensWhereItBelongs(Forms());
}

}  // namespace
