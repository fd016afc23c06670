#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "client/board/keyboard_wizard.h"
#include "client/board/wizard_test_market.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/window.h"

namespace {

std::string SeenText;

// What the wizard's edit holds once it is shown, then Escape.
void CALLBACK ReadAndEscape(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  if (!SmartKB || !SmartKB->Visible() || SmartKB->Edit1->Text().Length() == 0) return;
  KillTimer(hwnd, id);
  SeenText = SmartKB->Edit1->Text().c_str();
  ktest::PressKey(SmartKB->Edit1->Handle(), VK_ESCAPE);
}

// A two-byte character arrives as two characters; the wizard opens once, on the whole of it.
TEST(KeyboardWizardTest, OpensOnAWholeTwoByteCharacter) {
  CreateKeyboardWizard(nullptr);
  SeenText.clear();
  EXPECT_TRUE(RunKeyboardWizard('\xD6'));  // held
  EXPECT_FALSE(SmartKB->Visible());
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, ReadAndEscape);
  EXPECT_TRUE(RunKeyboardWizard('\xD0'));
  KillTimer(nullptr, timer);
  EXPECT_EQ(SeenText, "中");
  EXPECT_FALSE(SmartKB->chosen);
  // Enter, Escape and blanks never open it.
  for (char c : {'\r', '\x1b', ' '}) EXPECT_FALSE(RunKeyboardWizard(c));
  DeleteKeyboardWizard();
  EXPECT_EQ(SmartKB, nullptr);
}

// Each column is as wide as its widest text among the rows shown: a long code and a long name
// are drawn whole, with room to spare at the cell's right edge.
TEST(KeyboardWizardTest, ColumnsFitTheLongestTextShown) {
  board_testing::SearchMarkets markets({{2100, 1, "QH",
                                         {{"CU2701", "沪铜2701", nullptr},
                                          {"CU2701-C-75000", "沪铜2701购75000期权", nullptr},
                                          {"CU2702", "沪铜2702", nullptr}}}});
  CreateKeyboardWizard(nullptr);
  SmartKB->Show();
  ktest::TypeText(SmartKB->Edit1->Handle(), "cu");
  ktest::Pump(30);
  ASSERT_EQ(SmartKB->search.entryCount, 3);
  TDrawGrid* grid = SmartKB->DrawGrid1;
  const ktest::Image shown = ktest::Grab(grid->Handle());
  for (int row = 1; row < 3; ++row) {
    for (const auto& [col, ink] : {std::pair{0, RGB(0, 0, 0)}, std::pair{1, RGB(0, 0, 255)}}) {
      const TRect cell = grid->CellRect(col, row);
      SCOPED_TRACE(std::string(SmartKB->CellText(col, row).c_str()));
      EXPECT_GT(shown.Count(cell.left, cell.top, cell.right, cell.bottom, ink), 0);
      EXPECT_EQ(shown.Count(cell.right - 5, cell.top, cell.right, cell.bottom, ink), 0) << "cut at the cell's edge";
    }
  }
  SmartKB->Hide();
  DeleteKeyboardWizard();
}

}  // namespace
