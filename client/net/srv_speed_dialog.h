// The speed-test dialog "服务器测速": the configured servers with their last results, a test
// started when it is shown, the fastest server selected, the speeds stored when it closes with
// OK. The measurement itself is SpeedTestSession's.
#pragma once

#include <memory>

#include "client/controls/xp_button.h"
#include "client/net/server_speed.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TSrvSpdTestDlg : public TForm {
 public:
  explicit TSrvSpdTestDlg(TComponent* owner);
  ~TSrvSpdTestDlg() override;

  // The list index to select when shown (-1 none); after closing, the one selected then.
  void SetSelectedServer(int index) { selectedIndex_ = index; }
  int GetSelectedServer() const { return selectedIndex_; }

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void XPButton2Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void WndProc(TMessage& Message) override;

  TListBox* ListBox1;
  TXPButton* XPButton1;  // "确定", modal result OK
  TXPButton* XPButton2;  // "开始测速"
  TTimer* Timer1;

 private:
  SpeedTestSession& Session();
  void StartTest();
  void StopTest();
  void ShowRemaining();
  void RefreshItem(int index);

  std::unique_ptr<SpeedTestSession> session_;
  int selectedIndex_ = -1;
};
