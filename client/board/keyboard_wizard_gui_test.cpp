#include <gtest/gtest.h>

#include <string>

#include "client/board/keyboard_wizard.h"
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

}  // namespace
