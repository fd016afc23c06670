// The common dialogs' structures: what the dialog is asked, what comes back in the caller's
// buffers, the errors, and the current folder.
#include "platform/win32/commdlg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/temp_tree.h"
#include "platform/win32/path.h"

namespace {

// The remaining members are zero, so optional pointers are null and no flag is set until a test
// fills them in.
OPENFILENAMEA Ofn(char* buffer, DWORD size) {
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.lpstrFile = buffer;
  o.nMaxFile = size;
  return o;
}

// Checks one save request field by field on its way to the handler and back, then runs a table of
// default-extension cases.
TEST(CommonDialogTest, FileDialogsPassTheRequestAndReturnWindowsPaths) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.MakeFolder("指标"));
  kwin::testing::DialogRecorder dialogs;
  // The same buffer carries the initial name in and the chosen path out, so the old name must be
  // seen in the request and replaced afterwards.
  char file[260] = "旧.qio";
  char title[64] = {};
  OPENFILENAMEA o = Ofn(file, sizeof file);
  // The literal's own terminator follows the last written one and forms the empty description that
  // ends the list.
  o.lpstrFilter = "指标导出文件(*.qio)\0*.qio\0全部文件\0*.*\0";
  o.nFilterIndex = 1;
  std::string initial = tree.WindowsPath("指标");
  o.lpstrInitialDir = initial.c_str();
  o.lpstrTitle = "指标导出";
  o.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  o.lpstrFileTitle = title;
  o.nMaxFileTitle = sizeof title;
  // Filter 2 differs from the 1 passed in, so the later check on nFilterIndex fails if the input
  // is merely left in place.
  dialogs.QueueFile(tree.Path("指标/导出"), 2);
  ASSERT_TRUE(GetSaveFileNameA(&o));
  auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, kwin::DialogKind::Save);
  EXPECT_EQ(seen[0].title, "指标导出");
  ASSERT_EQ(seen[0].filters.size(), 2u);
  EXPECT_EQ(seen[0].filters[0].first, "指标导出文件(*.qio)");
  EXPECT_EQ(seen[0].filters[1].second, "*.*");
  EXPECT_EQ(seen[0].initialFolder, tree.Path("指标"));
  EXPECT_EQ(seen[0].fileName, "旧.qio");
  EXPECT_EQ(seen[0].flags, o.Flags);
  std::string expected = tree.WindowsPath("指标\\导出");
  EXPECT_EQ(std::string(file), expected) << "no default extension asked for: the name as chosen";
  // Offsets count bytes, not characters, hence strlen of the two-character name.
  EXPECT_EQ(o.nFileOffset, expected.size() - strlen("导出"));
  EXPECT_EQ(o.nFileExtension, expected.size()) << "no extension: the terminator";
  EXPECT_STREQ(title, "导出");
  EXPECT_EQ(o.nFilterIndex, 2u);

  struct Case {
    const char* defExt;
    const char* chosen;
    const char* result;
  } cases[] = {
      {"txt", "a", "a.txt"},
      {"txt", "a.log", "a.log"},
      {"txt", "v1.2/a", "v1.2\\a.txt"},  // a dot in a folder is no extension
  };
  ASSERT_TRUE(tree.MakeFolder("v1.2"));
  for (const Case& c : cases) {
    // Rebuilt for each case because the previous call wrote its offsets and filter index into the
    // structure. The buffer is not cleared, so the last chosen path goes in as the initial name.
    o = Ofn(file, sizeof file);
    o.lpstrDefExt = c.defExt;
    o.Flags = OFN_NOCHANGEDIR;
    dialogs.QueueFile(tree.Path(c.chosen));
    ASSERT_TRUE(GetSaveFileNameA(&o)) << c.chosen;
    EXPECT_EQ(std::string(file), tree.WindowsPath(c.result));
    // nFileExtension points just after the dot, so the character before it must be the dot,
    // whether it was chosen or added.
    EXPECT_EQ(std::string(file).substr(o.nFileExtension - 1, 1), ".");
  }
}

TEST(CommonDialogTest, CancelErrorsAndTheCurrentFolder) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.MakeFolder("sound"));
  kwin::testing::DialogRecorder dialogs;
  char before[1024], after[1024];
  // The current folder belongs to the whole process, so it is saved here and restored at the end.
  GetCurrentDirectoryA(sizeof before, before);
  char file[260] = {};
  OPENFILENAMEA o = Ofn(file, sizeof file);

  // Cancelled (also by nobody answering): FALSE with no error, the buffer untouched.
  strcpy(file, "keep");
  dialogs.QueueCancel();
  EXPECT_FALSE(GetOpenFileNameA(&o));
  // The queued cancel is used up by now; this call finds the queue empty and must look the same to
  // the caller.
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "keep");

  // A buffer too small for the answer.
  char small[8] = {};
  OPENFILENAMEA s = Ofn(small, sizeof small);
  // "sound\alarm.wav" alone is 15 bytes, so the full path cannot fit in 8 whatever the tree's
  // location.
  dialogs.QueueFile(tree.Path("sound/alarm.wav"));
  EXPECT_FALSE(GetOpenFileNameA(&s));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The size is checked before the handler is asked, so no answer is queued. One left over would
  // be taken by the next dialog.
  s.lStructSize = 10;
  EXPECT_FALSE(GetOpenFileNameA(&s));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

  // The older structure size is taken.
  o = Ofn(file, sizeof file);
  o.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  o.Flags = OFN_NOCHANGEDIR;
  dialogs.QueueFile(tree.Path("sound/alarm.wav"));
  EXPECT_TRUE(GetOpenFileNameA(&o));
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before) << "OFN_NOCHANGEDIR";
  // Without it the chosen file's folder becomes the current one, as on Windows.
  o.Flags = 0;
  dialogs.QueueFile(tree.Path("sound/alarm.wav"));
  EXPECT_TRUE(GetOpenFileNameA(&o));
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_EQ(std::string(after), tree.WindowsPath("sound"));
  // The checks since the folder changed are EXPECTs, which carry on after a failure, so this
  // restore is still reached.
  SetCurrentDirectoryA(before);
}

TEST(CommonDialogTest, ChooseColorStartsFromTheGivenColour) {
  kwin::testing::DialogRecorder dialogs;
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  // Three different bytes, so swapped channels would show up.
  cc.rgbResult = 0x00336699;
  cc.Flags = CC_RGBINIT;
  dialogs.QueueColor(0x00FF8000);
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, 0x00FF8000u);
  // rgbResult still holds 0x00FF8000 here, so the 0 expected in the second request shows that the
  // flag decides, not the field. The cancel must also leave that earlier result in place.
  cc.Flags = 0;
  dialogs.QueueCancel();
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, 0x00FF8000u);
  auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].color, 0x00336699u);
  EXPECT_EQ(seen[1].color, 0u) << "without CC_RGBINIT the dialog starts from black";
}

}  // namespace
