// The network settings dialog "网络设置" of the login window: the quote-server list of the
// program folder's SERVER.INI (add, modify, delete), a speed test of every server at once, and
// the proxy and relay settings of the user's SERVER.INI that the quote clients connect by.
#pragma once

#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_radio_button.h"
#include "client/net/add_server_dlg.h"
#include "client/net/server_info.h"
#include "client/net/server_speed.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TQuoteNetworkDlg : public TForm {
 public:
  explicit TQuoteNetworkDlg(TComponent* owner);
  ~TQuoteNetworkDlg() override;

  // The list index to select when shown (-1 none); after closing, the one selected then.
  void SetSelectedServer(int index) { selected_ = index; }
  int GetSelectedServer() const { return selected_; }

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void N2Click(TObject* Sender);         // add
  void XPButton1Click(TObject* Sender);  // modify
  void N3Click(TObject* Sender);         // delete
  void XPButton4Click(TObject* Sender);  // measure, or stop measuring
  void Timer1Timer(TObject* Sender);
  void CheckBox3Click(TObject* Sender);
  void XPRadioButton4Click(TObject* Sender);
  void CheckBox2Click(TObject* Sender);
  void XPButton2Click(TObject* Sender);  // OK: writes the settings
  void FormClose(TObject* Sender, TCloseAction& Action);
  void WndProc(TMessage& Message) override;

  void LoadServerSpeeds();
  void StartSpeedTest();
  void StopSpeedTest();

  int ServerCount() const { return ListBox1->Items()->Count(); }
  const SERVERINFO& Server(int i) const { return servers_[i]; }
  int Pending() const { return pending_; }
  // The add-server dialog while it is shown, else null.
  TForm_AddSrv* AddServerDialog() const { return addServer_; }

  TGroupBox* GroupBox1;  // " 行情服务器 "
  TListBox* ListBox1;
  TButton* Button5;      // "添加"
  TXPButton* XPButton1;  // "修改"
  TButton* Button7;      // "删除"
  TXPButton* XPButton4;  // "测速" / "停止"
  TGroupBox* GroupBox2;  // the proxy
  TCheckBox* CheckBox3;  // "使用代理服务器"
  TXPRadioButton* XPRadioButton2;  // HTTP
  TXPRadioButton* XPRadioButton3;  // SOCKS 5
  TXPRadioButton* XPRadioButton4;  // SOCKS 4
  TEdit* Edit_proxy_add;
  TEdit* Edit_proxy_port;
  TCheckBox* CheckBox2;  // "代理需要身份验证"
  TEdit* Edit_Proxy_user;
  TEdit* Edit_Proxy_Pass;
  TXPCheckBox* XPCheckBox1;  // "使用绿色通道"
  TXPButton* XPButton2;  // "确定"
  TXPButton* XPButton3;  // "取消"
  TTimer* Timer1;

 private:
  bool EditServer(TForm_AddSrv& dialog);
  void SetItemText(int index);
  // The table changes under a running test: its results to come name old places.
  void DropRunningTest();
  void Report(const char* text);
  bool WriteServerSection();
  bool WriteProxySettings();

  SERVERINFO servers_[kMaxServers];
  std::vector<NetSpeedTestThread*> threads_;
  int fastest_ = 2000;
  int pending_ = 0;
  int stale_ = 0;  // results still to come from a test whose table changed
  int selected_ = -1;
  TForm_AddSrv* addServer_ = nullptr;
};

// A list line: the name, then the speed right-aligned with "很快", "一般" or "较慢", "测试失败"
// or "正在测试" in the status column; the name alone when never measured. The columns end
// two characters earlier when a scroll bar shows (more than 5 servers).
std::string FormatNetworkItem(const char* name, int speed, int count);
// The same line without the measuring state (a negative speed failed), its status column
// ending at width (width - 2 beside a scroll bar): 27 in the login window's list.
std::string FormatServerItem(const char* name, int speed, int count, int width);
