// Every dialog of the formulas closes with Esc from whichever of its controls has the keys, has
// a close button of its own that closes it, and opens centred on the main form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/formula/index_editor_dlg.h"
#include "client/formula/index_function_dlg.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_param_dlg.h"
#include "client/formula/index_test_support.h"
#include "client/formula/input_text_dlg.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;

// An indicator with a parameter and a reference line, as a chart holds it.
CQxIndex& Indicator() {
  static CQxIndex* x = [] {
    CQxIndex* i = index_testing::MakeIndicator("MA", "MA1:MA(CLOSE,N);");
    i->AddParam(index_testing::Param("N", 1, 100, 5));
    i->AddRefLine(20, 0);
    return i;
  }();
  return *x;
}

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TIndexEditorDlg", [] { return new TIndexEditorDlg(nullptr); }, nullptr},
      {"TIndexFunctionDlg", [] { return new TIndexFunctionDlg(nullptr); }, nullptr},
      {"TIndexManagerDlg", [] { return new TIndexManagerDlg(nullptr); }, nullptr},
      {"TInputTextDlg", [] { return new TInputTextDlg(nullptr); }, nullptr},
      // The same box as the charts' 任意分 and 任意天 ask their count with it.
      {"TInputTextDlg count",
       [] {
         auto* d = new TInputTextDlg(nullptr);
         d->Setup("任意分钟技术分析", "请输入分钟数:", nullptr, TInputTextDlg::kPlain, 10);
         return d;
       }},
      {"TIndexParamDlg", [] { return new TIndexParamDlg(&Indicator(), nullptr, 8); }},
      {"TIndexRefLineDlg", [] { return new TIndexRefLineDlg(&Indicator(), nullptr); }},
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.LayOutInstallation(); }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
};

TEST_F(DialogsCloseTest, EscapeFromEveryControlCloses) {
  dialogs_close_testing::ExpectEscapeClosesFromEveryControl(Forms(),
      // A formula being typed keeps its Esc, so a stray key loses nothing typed.
      [](TWinControl* w) {
        auto* m = dynamic_cast<TMemo*>(w);
        return m && !m->ReadOnly() && m->WantReturns;
      });
}

TEST_F(DialogsCloseTest, EachHasACloseButtonThatCloses) {
  dialogs_close_testing::ExpectACloseControlThatCloses(Forms());
}

TEST_F(DialogsCloseTest, EachOpensCentredOnTheMainForm) {
  dialogs_close_testing::ExpectEachOpensWhereItBelongs(Forms());
}

}  // namespace
