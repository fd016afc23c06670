// The option screening's dialogs close with Esc from whichever of their controls has the keys,
// each has a close button of its own that closes it, and each opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/market/blocks.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/options/option_filter.h"
#include "client/market/options_data_center.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"

namespace {

using dialogs_close_testing::FormCase;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      // Its way out is "放弃".
      {"TOptionFilterForm", [] { return new TOptionFilterForm(nullptr); },
       [](TForm* f) { ktest::Click(static_cast<TOptionFilterForm*>(f)->XPButton2->Handle(), 5, 5); }},
      {"TQXProgressForm", [] { return new TQXProgressForm(nullptr); }},
  };
  return forms;
}

class DialogsCloseTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    InitDataRegistries();
    static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1))->Load(nullptr);
    TBlockGroup::Clear(true);
  }
  void TearDown() override {
    TBlockGroup::Clear(true);
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }
  kwin::testing::MessageBoxRecorder boxes;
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
