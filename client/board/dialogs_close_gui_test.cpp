// Every dialog the main window opens over the board closes with Esc from whichever of its
// controls has the keys, has a close button of its own that closes it, and opens centred on the main
// form. This file is compiled as UTF-8: captions come from the windows as GBK.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/dialogs_close_test_support.h"
#include "client/board/block_editor.h"
#include "client/board/column_editor.h"
#include "client/board/display_settings.h"
#include "client/board/hotkey_dialogs.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/market_list.h"
#include "client/board/stock_picker.h"
#include "client/board/wizard_test_market.h"
#include "client/market/blocks.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/text.h"

namespace {

using dialogs_close_testing::FormCase;
using dialogs_close_testing::Placement;

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"TModiBk", [] { return new TModiBk(); }},
      {"TEdtBlk", [] { return new TEdtBlk(nullptr, 0, kBlockUser, kBlockUser); }},
      {"TSelStockDlg", [] { return new TSelStockDlg(nullptr, -1, 0); }},
      {"TAdjTitle", [] { return new TAdjTitle(nullptr); }},
      {"TQuoteOptionDlg", [] { return new TQuoteOptionDlg(nullptr); }},
      {"TSetHotkeyDlg", [] { return new TSetHotkeyDlg(nullptr); }},
      {"Thotkeydlg", [] { return new Thotkeydlg(nullptr); }},
      {"TMarketSelectDlg", [] { return new TMarketSelectDlg(nullptr); }},
      // The wizard is the typed keys' own popup: a choice or Esc ends it; it opens by the board
      // the keys were typed in.
      {"TSmartKB", [] { return new TSmartKB(nullptr); }, nullptr, false, Placement::kOwn},
  };
  return forms;
}

class DialogsCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    markets = std::make_unique<board_testing::SearchMarkets>(std::vector<board_testing::SearchMarketSpec>{
        {2100, 1, "QH", {{"a01", "中国银河", nullptr}, {"b02", "青岛啤酒", nullptr}}}});
    TBlockGroup::Clear(true);
  }
  void TearDown() override {
    TBlockGroup::Clear(true);
    markets.reset();
  }
  kwin::testing::TempTree tree;
  kwin::testing::MessageBoxRecorder boxes;
  std::unique_ptr<board_testing::SearchMarkets> markets;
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
