/*
 * Drives the dialogs through recorders that stand in for the user: a test queues an answer, runs
 * the dialog, then checks both the result and the request the system dialog received. Answers must
 * be queued before the call that consumes them. The cases cover the mapping of buttons, icons and
 * flags, the conversion of values in both directions, and what a cancel leaves in place.
 */
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_tree.h"
#include "platform/win32/commdlg.h"
#include "platform/win32/messagebox.h"

namespace {

// Rows with answer 0 pin what an unanswered box gives: mrNo for Yes/No and mrOk for a lone OK
// button. The row with mbYesToAll and mbHelp shows that these extra buttons do not change the
// Yes/No box.
TEST(DialogsTest, MessageDlgMapsTypesButtonsAndAnswers) {
  kwin::testing::MessageBoxRecorder boxes;
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int answer;  // 0: nobody answers
    UINT style;
    const char* caption;
    TModalResult result;
  } cases[] = {
      {mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, IDYES, MB_YESNO | MB_ICONQUESTION,
       "确认", mrYes},
      {mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0, MB_YESNO | MB_ICONQUESTION, "确认",
       mrNo},
      {mtWarning, mbYesNoCancel, IDCANCEL, MB_YESNOCANCEL | MB_ICONWARNING, "警告", mrCancel},
      {mtError, TMsgDlgButtons() << mbOK, 0, MB_OK | MB_ICONERROR, "错误", mrOk},
      {mtInformation, mbOKCancel, IDOK, MB_OKCANCEL | MB_ICONINFORMATION, "信息", mrOk},
      {mtError, mbAbortRetryIgnore, IDRETRY, MB_ABORTRETRYIGNORE | MB_ICONERROR, "错误", mrRetry},
      {mtWarning, TMsgDlgButtons() << mbRetry << mbCancel, IDCANCEL,
       MB_RETRYCANCEL | MB_ICONWARNING, "警告", mrCancel},
      {mtWarning, TMsgDlgButtons() << mbYes << mbNo << mbYesToAll << mbHelp, IDNO,
       MB_YESNO | MB_ICONWARNING, "警告", mrNo},
      {mtInformation, TMsgDlgButtons(), 0, MB_OK | MB_ICONINFORMATION, "信息", mrOk},
  };
  for (const Case& c : cases) {
    // Empties the record so that the size check below counts this row's box alone.
    boxes.Clear();
    if (c.answer) boxes.QueueAnswer(c.answer);
    EXPECT_EQ(MessageDlg("登录失败，是否尝试其它服务器？", c.type, c.buttons, 0), c.result);
    auto seen = boxes.Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, c.style);
    EXPECT_EQ(seen[0].caption, c.caption);
    EXPECT_EQ(seen[0].text, "登录失败，是否尝试其它服务器？");
  }
}

TEST(DialogsTest, ShowMessageAndCustomDialogsUseTheApplicationTitle) {
  kwin::testing::MessageBoxRecorder boxes;
  // Holds only while nothing earlier in the process has assigned the title, since the string is
  // shared.
  EXPECT_EQ(kvcl::ApplicationTitle(), AnsiString("vcl_test"));
  AnsiString saved = kvcl::ApplicationTitle();
  kvcl::ApplicationTitle() = "行情终端";
  ShowMessage("最后一台服务器");
  EXPECT_EQ(MessageDlg("x", mtCustom, TMsgDlgButtons() << mbOK, 0), mrOk);
  // Restored before the ASSERT below, which can leave the test early and would otherwise leak the
  // changed title into later tests.
  kvcl::ApplicationTitle() = saved;
  auto seen = boxes.Boxes();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "行情终端");
  EXPECT_EQ(seen[0].text, "最后一台服务器");
  EXPECT_EQ(seen[0].type, MB_OK);
  EXPECT_EQ(seen[1].caption, "行情终端");
  EXPECT_EQ(seen[1].type, MB_OK);
}

}  // namespace

namespace {

// The queued path is in the host's form while FileName() is expected in Windows form, so the test
// also covers that conversion.
TEST(DialogsTest, OpenAndSaveDialogsAskTheSystemDialogAndKeepTheAnswer) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.MakeFolder("导出"));
  kwin::testing::DialogRecorder dialogs;
  TOpenDialog open(nullptr);
  // Four parts make two filters, and the queued index 2 picks the second, counting from 1.
  open.SetFilter("声音波形文件(*.wav)|*.wav|全部|*.*");
  open.SetInitialDir(tree.WindowsPath("导出").c_str());
  open.SetTitle("选择提示声音");
  // Replaces the default set, so ofEnableSizing is gone and the exact flag comparison below has no
  // OFN_ENABLESIZING. OFN_EXPLORER appears without being asked for.
  open.SetOptions(TOpenOptions{ofHideReadOnly, ofFileMustExist, ofNoChangeDir});
  open.SetFileName("旧.wav");
  dialogs.QueueFile(tree.Path("导出/提示.wav"), 2);
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), AnsiString(tree.WindowsPath("导出\\提示.wav").c_str()));
  EXPECT_EQ(open.FilterIndex(), 2);
  ASSERT_EQ(open.Files()->Count(), 1);
  auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, kwin::DialogKind::Open);
  EXPECT_EQ(seen[0].title, "选择提示声音");
  ASSERT_EQ(seen[0].filters.size(), 2u);
  EXPECT_EQ(seen[0].filters[0].second, "*.wav");
  EXPECT_EQ(seen[0].filters[1].first, "全部");
  EXPECT_EQ(seen[0].initialFolder, tree.Path("导出"));
  EXPECT_EQ(seen[0].fileName, "旧.wav");
  EXPECT_EQ(seen[0].flags,
            OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);

  TSaveDialog save(nullptr);
  save.SetDefaultExt("txt");
  // Adds to the default options, which is why the check below looks for a single bit instead of
  // comparing the whole value.
  save.SetOptions(save.Options() << ofOverwritePrompt << ofNoChangeDir);
  // Queued without an extension; the default "txt" is what makes the result end in .txt.
  dialogs.QueueFile(tree.Path("导出/消息"));
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), AnsiString(tree.WindowsPath("导出\\消息.txt").c_str()));
  EXPECT_EQ(dialogs.Requests().back().kind, kwin::DialogKind::Save);
  EXPECT_TRUE(dialogs.Requests().back().flags & OFN_OVERWRITEPROMPT);
  // No filter was set, so the dialog received a null list.
  EXPECT_TRUE(dialogs.Requests().back().filters.empty());
  dialogs.QueueCancel();
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName(), AnsiString(tree.WindowsPath("导出\\消息.txt").c_str()))
      << "a cancel keeps the last name";
}

TEST(DialogsTest, ColorDialogStartsFromItsColour) {
  kwin::testing::DialogRecorder dialogs;
  TColorDialog d(nullptr);
  d.SetColor(clRed);
  dialogs.QueueColor(0x00112233);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.Color(), 0x00112233);
  d.SetColor(clBtnFace);  // a system colour goes in as its RGB value
  dialogs.QueueCancel();
  EXPECT_FALSE(d.Execute());
  // The cancelled dialog must leave the system colour itself, not the RGB value that was passed
  // in.
  EXPECT_EQ(d.Color(), clBtnFace);
  auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].color, ColorToRGB(clRed));
  EXPECT_EQ(seen[1].color, ColorToRGB(clBtnFace));
}

// Heights change sign on the way: -15 is recorded as 15, and the chosen 18 comes back as -18. The
// chosen weight of 700 is the lowest that sets fsBold.
TEST(DialogsTest, FontDialogStartsFromItsFontAndTakesTheChoice) {
  kwin::testing::DialogRecorder dialogs;
  TFontDialog d(nullptr);
  d.Font()->SetName("Tahoma");
  d.Font()->SetHeight(-15);
  d.Font()->SetColor(clRed);
  kwin::FontChoice chosen;
  chosen.face = "宋体";
  chosen.height = 18;
  chosen.weight = 700;
  chosen.italic = true;
  dialogs.QueueFont(chosen, 0x00008000);
  ASSERT_TRUE(d.Execute());
  EXPECT_STREQ(d.Font()->Name().c_str(), "宋体");
  EXPECT_EQ(d.Font()->Height(), -18);
  EXPECT_TRUE(d.Font()->Style().Contains(fsBold));
  EXPECT_TRUE(d.Font()->Style().Contains(fsItalic));
  EXPECT_EQ(d.Font()->Color(), static_cast<TColor>(0x00008000));
  dialogs.QueueCancel();
  EXPECT_FALSE(d.Execute());
  EXPECT_STREQ(d.Font()->Name().c_str(), "宋体");
  auto seen = dialogs.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].font.face, "Tahoma");
  EXPECT_EQ(seen[0].font.height, 15);
  EXPECT_EQ(seen[0].color, ColorToRGB(clRed));
  // The second dialog opens with the first one's choice, which shows that the answer was stored in
  // the font.
  EXPECT_EQ(seen[1].font.face, "宋体");
  EXPECT_TRUE(seen[1].font.italic);
}

}  // namespace
