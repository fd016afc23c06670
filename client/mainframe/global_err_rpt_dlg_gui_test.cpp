// The error-report dialog: its form, its parts in their places, and the close button.
#include <gtest/gtest.h>

#include <string>

#include "client/mainframe/global_err_rpt_dlg.h"
#include "platform/testing_qt/window_testing.h"

namespace {

TGlobalErrRptDlg* g_dialog = nullptr;

void CALLBACK PressClose(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  ktest::Click(g_dialog->XPButton2->Handle(), 30, 12);
}

TEST(ErrorReportDialog, FormPartsAndClose) {
  TForm owner(nullptr);
  TGlobalErrRptDlg dialog(&owner);
  EXPECT_STREQ(dialog.Caption().c_str(), "程序运行出现错误");
  EXPECT_EQ(dialog.BorderStyle(), bsDialog);
  EXPECT_TRUE(dialog.BorderIcons() == TBorderIcons());
  EXPECT_EQ(dialog.Position(), poScreenCenter);
  EXPECT_EQ(dialog.ClientWidth(), 511);
  EXPECT_EQ(dialog.ClientHeight(), 183);
  EXPECT_EQ(dialog.Font()->Height(), -12);
  EXPECT_FALSE(dialog.Visible());
  // Top-most and owned by no window, whoever owns the object.
  EXPECT_NE(GetWindowLongPtrA(dialog.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetParent(dialog.Handle()), nullptr);

  struct Part { TControl* control; int left, top, width, height; const char* text; };
  for (Part p : {Part{dialog.Label2, 16, 40, -1, -1, "我们已经生成了一个错误报告文件。该文件位于："},
                 Part{dialog.Label1, 16, 16, 481, -1, "Korlan 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。"},
                 Part{dialog.Memo1, 16, 72, 481, 33, ""},
                 Part{dialog.Label3, 16, 120, -1, -1, "您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。"},
                 Part{dialog.XPButton1, 336, 144, 75, 25, "发送报告"},
                 Part{dialog.XPButton2, 424, 144, 75, 25, "关闭程序"}}) {
    EXPECT_EQ(p.control->Left(), p.left) << p.text;
    EXPECT_EQ(p.control->Top(), p.top) << p.text;
    if (p.width >= 0) { EXPECT_EQ(p.control->Width(), p.width) << p.text; }
    if (p.height >= 0) { EXPECT_EQ(p.control->Height(), p.height) << p.text; }
    EXPECT_STREQ(p.control->Caption().c_str(), p.text);
  }
  EXPECT_TRUE(dialog.Label1->WordWrap());
  EXPECT_TRUE(dialog.Memo1->ReadOnly());
  EXPECT_FALSE(dialog.XPButton1->Enabled());
  EXPECT_TRUE(TGlobalErrRptDlg::IsAvailable());

  const char* path = "\\korlan\\bin\\dump\\KorlanClient_20261215093000.dmp";
  dialog.SetReportText(path);
  EXPECT_STREQ(dialog.Memo1->Text().c_str(), path);

  // "关闭程序" ends the modal run with OK.
  g_dialog = &dialog;
  SetTimer(nullptr, 0, 50, PressClose);
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_FALSE(dialog.Visible());
  g_dialog = nullptr;
}

}  // namespace
