// The error-report dialog "程序运行出现错误": made hidden at start-up and shown once, by the
// crash path, with the path of the report it wrote; the process ends behind it.
#pragma once

#include "client/controls/xp_button.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TGlobalErrRptDlg : public TForm {
 public:
  // Builds the form and makes its window top-most.
  explicit TGlobalErrRptDlg(TComponent* AOwner);

  static bool IsAvailable() { return true; }
  // The report's path, shown in Memo1.
  void SetReportText(const char* text);
  void XPButton2Click(TObject* Sender);

  TLabel* Label1;
  TLabel* Label2;
  TMemo* Memo1;
  TLabel* Label3;
  TXPButton* XPButton1;  // "发送报告": shown disabled
  TXPButton* XPButton2;  // "关闭程序"

 protected:
  // A top-level window of its own: no owner window.
  void CreateParams(TCreateParams& Params) override;
};

extern TGlobalErrRptDlg* GlobalErrRptDlg;
