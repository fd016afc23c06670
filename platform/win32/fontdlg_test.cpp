// The font dialog's structure: what the dialog is asked and what comes back in the LOGFONT.
#include "platform/win32/fontdlg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FontDialogTest, TheLogFontGoesInAndTheChoiceComesBack) {
  kwin::testing::DialogRecorder dialogs;
  LOGFONTA lf{};
  std::strcpy(lf.lfFaceName, "Tahoma");
  lf.lfHeight = -15;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = 0x00102030;
  kwin::FontChoice chosen;
  chosen.face = "宋体";
  chosen.height = 16;
  chosen.underline = true;
  dialogs.QueueFont(chosen, 0x000000FF);
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_STREQ(lf.lfFaceName, "宋体");
  EXPECT_EQ(lf.lfHeight, -16);
  // The queued choice sets no weight, so 400 is FontChoice's default, and it must replace the bold
  // that went in.
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 1);
  // (16 * 720 + 48) / 96 is 120 in integer division, which is 12 points.
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_EQ(cf.rgbColors, 0x000000FFu);

  // Without the flag the dialog starts empty; a cancel leaves everything as it was.
  cf.Flags = 0;
  dialogs.QueueCancel();
  EXPECT_FALSE(ChooseFontA(&cf));
  // ChooseFontA clears the error on entry, and a cancel sets none.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(lf.lfFaceName, "宋体");
  const auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, kwin::DialogKind::Font);
  EXPECT_EQ(seen[0].font.face, "Tahoma");
  // The request carries the magnitude of lfHeight, so -15 arrives as 15.
  EXPECT_EQ(seen[0].font.height, 15);
  EXPECT_EQ(seen[0].font.weight, FW_BOLD);
  EXPECT_TRUE(seen[0].font.italic);
  EXPECT_EQ(seen[0].color, 0x00102030u);
  EXPECT_EQ(seen[1].font.face, "");
  // rgbColors still holds 0xFF from the first call, but without CF_EFFECTS it is not copied into
  // the request.
  EXPECT_EQ(seen[1].color, 0u);
}

TEST(FontDialogTest, BadStructuresAreRefusedWithTheirReason) {
  kwin::testing::DialogRecorder dialogs;
  CHOOSEFONTA cf{};
  // The zeroed structure also lacks a LOGFONT, but the size is checked first and decides the
  // error.
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  cf.lStructSize = sizeof cf;
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
  // Both refusals return before AskDialog, so the recorder sees no request.
  EXPECT_TRUE(dialogs.Requests().empty());
}

}  // namespace
