// The hotkey settings dialog's checks and the description box's toggle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/board/hotkey_dialogs.h"
#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"

namespace {

class HotkeyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedTable, HotKeyTable, sizeof HotKeyTable);
    LoadHotKeys();
    savedBoxes = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
      boxes.push_back(std::string(caption) + ": " + text);
      return answer;
    });
  }
  void TearDown() override {
    kwin::SetMessageBoxHandler(savedBoxes);
    std::memcpy(HotKeyTable, savedTable, sizeof HotKeyTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }
  static int Row(int command) { return HotKeyTable[command - 1].listPos; }

  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  HotKeyEntry savedTable[kHotKeyTableSize];
  kwin::MessageBoxHandler savedBoxes;
  std::vector<std::string> boxes;
  int answer = IDNO;
};

TEST_F(HotkeyDialogTest, OnlyTextsThatChangeInTheirFormatAskAndNoLeavesTheTableAsItWas) {
  TSetHotkeyDlg dialog(nullptr);
  const HotKeyEntry before = HotKeyTable[0];
  const std::string name = dialog.XPStringGrid1->Cells(0, Row(2)).c_str();
  dialog.XPStringGrid1->SetCells(1, Row(1), "ctrl+a");
  dialog.XPStringGrid1->SetCells(1, Row(2), "ALT+CTRL+A");
  dialog.XPStringGrid1->SetCells(1, Row(3), "");
  dialog.XPButton1Click(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "错误: “" + name + "”的快捷键“ALT+CTRL+A”格式不正确。点击“是”将其设置为“CTRL+ALT+A”，点击“否”手工修改。");
  EXPECT_EQ(dialog.ModalResult(), mrNone);
  EXPECT_EQ(dialog.XPStringGrid1->Cells(1, Row(2)), "ALT+CTRL+A");
  EXPECT_EQ(std::memcmp(&HotKeyTable[0], &before, sizeof before), 0);  // parsed into a copy
  EXPECT_FALSE(tree.Exists("KorlanUser/HotKey.ini"));

  answer = IDYES;
  boxes.clear();
  dialog.XPButton1Click(nullptr);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dialog.ModalResult(), mrOk);
  EXPECT_EQ(dialog.XPStringGrid1->Cells(1, Row(2)), "CTRL+ALT+A");
  EXPECT_EQ(HotKeyTable[0].flags, static_cast<uint32_t>(HKF_CTRL));
  EXPECT_STREQ(HotKeyTable[0].key, "A");
  EXPECT_EQ(HotKeyTable[1].flags, static_cast<uint32_t>(HKF_CTRL | HKF_ALT));
  EXPECT_EQ(HotKeyTable[2].flags, 0u);
  EXPECT_STREQ(HotKeyTable[2].key, "");
  const std::string saved = tree.ReadFile("KorlanUser/HotKey.ini");
  EXPECT_NE(saved.find("h1=CTRL+A"), std::string::npos);
  EXPECT_NE(saved.find("h2=CTRL+ALT+A"), std::string::npos);
}

TEST_F(HotkeyDialogTest, TheDescriptionBoxShowsAndThenGoes) {
  ToggleHotkeyDescription();
  ASSERT_NE(HotkeyDescription, nullptr);
  EXPECT_TRUE(HotkeyDescription->Visible());
  EXPECT_EQ(std::string(HotkeyDescription->XPMemo1->Text().c_str()).rfind("系统默认快捷键", 0), 0u);
  ToggleHotkeyDescription();
  EXPECT_EQ(HotkeyDescription, nullptr);
}

}  // namespace
