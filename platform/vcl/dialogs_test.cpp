#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include "platform/win32/messagebox.h"

namespace {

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
  EXPECT_EQ(kvcl::ApplicationTitle(), AnsiString("vcl_test"));
  AnsiString saved = kvcl::ApplicationTitle();
  kvcl::ApplicationTitle() = "行情终端";
  ShowMessage("最后一台服务器");
  EXPECT_EQ(MessageDlg("x", mtCustom, TMsgDlgButtons() << mbOK, 0), mrOk);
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
