#include "client/net/net_settings_dlg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "client/controls/control_pack.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/net/stored_credentials.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

constexpr char kServerIni[] = ".\\SERVER.INI";
constexpr int kFailed = 2000;
constexpr int kMaxCredential = 31;  // what the connect step reads back

std::string UserIni() { return std::string(UserPath) + "SERVER.INI"; }

std::string ReadUser(const char* key, int size) {
  std::string value(static_cast<size_t>(size) + 1, '\0');
  const DWORD n = GetPrivateProfileStringA("ProxyServer", key, "", value.data(),
                                           static_cast<DWORD>(value.size()), UserIni().c_str());
  value.resize(n);
  return value;
}

std::string Cut(const AnsiString& s, size_t n) {
  std::string t = s.c_str();
  if (t.size() > n) t.resize(n);
  return t;
}


}  // namespace

std::string FormatServerItem(const char* name, int speed, int count, int width) {
  if (speed == 0) return name;
  width -= (count > 5 ? 2 : 0) + static_cast<int>(std::strlen(name));
  if (width < 0) width = 0;
  std::string text = name;
  if (speed >= kFailed || speed < 0) return text + std::string(width, ' ') + "测试失败";
  const std::string number = std::to_string(speed);
  if (static_cast<int>(number.size()) < width) text += std::string(width - number.size(), ' ');
  return text + number + "ms  " + (speed < 50 ? "很快" : speed < 100 ? "一般" : "较慢");
}

std::string FormatNetworkItem(const char* name, int speed, int count) {
  if (speed == -1) {
    const int width = (count > 5 ? 24 : 26) - static_cast<int>(std::strlen(name));
    return name + std::string(width > 0 ? width : 0, ' ') + "正在测试";
  }
  return FormatServerItem(name, speed, count, 26);
}

TQuoteNetworkDlg::TQuoteNetworkDlg(TComponent* owner) : TForm(owner) {
  std::memset(servers_, 0, sizeof servers_);
  SetCaption("网络设置");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientWidth(414);
  SetClientHeight(400);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);

  GroupBox1 = Place<TGroupBox>(this, 8, 6, 398, 196);
  GroupBox1->SetCaption(" 行情服务器 ");
  ListBox1 = Place<TListBox>(GroupBox1, 10, 20, 290, 164);
  Button5 = Place<TButton>(GroupBox1, 312, 20, 74, 24);
  Button5->SetCaption("添加");
  XPButton1 = Place<TXPButton>(GroupBox1, 312, 52, 74, 24);
  XPButton1->SetCaption("修改");
  Button7 = Place<TButton>(GroupBox1, 312, 84, 74, 24);
  Button7->SetCaption("删除");
  XPButton4 = Place<TXPButton>(GroupBox1, 312, 160, 74, 24);
  XPButton4->SetCaption("测速");

  GroupBox2 = Place<TGroupBox>(this, 8, 210, 398, 146);
  GroupBox2->SetCaption(" 代理服务器 ");
  CheckBox3 = Place<TCheckBox>(GroupBox2, 12, 20, 120, 17);
  CheckBox3->SetCaption("使用代理服务器");
  XPRadioButton2 = Place<TXPRadioButton>(GroupBox2, 150, 20, 60, 17);
  XPRadioButton2->SetCaption("HTTP");
  XPRadioButton3 = Place<TXPRadioButton>(GroupBox2, 220, 20, 74, 17);
  XPRadioButton3->SetCaption("SOCKS 5");
  XPRadioButton4 = Place<TXPRadioButton>(GroupBox2, 304, 20, 74, 17);
  XPRadioButton4->SetCaption("SOCKS 4");
  MakeLabel(GroupBox2, 12, 51, "地址:");
  Edit_proxy_add = Place<TEdit>(GroupBox2, 60, 48, 200, 21);
  Edit_proxy_add->SetMaxLength(253);
  MakeLabel(GroupBox2, 272, 51, "端口:");
  Edit_proxy_port = Place<TEdit>(GroupBox2, 310, 48, 74, 21);
  Edit_proxy_port->SetMaxLength(5);
  Edit_proxy_port->SetText("1080");
  CheckBox2 = Place<TCheckBox>(GroupBox2, 12, 80, 160, 17);
  CheckBox2->SetCaption("代理需要身份验证");
  MakeLabel(GroupBox2, 12, 111, "用户名:");
  Edit_Proxy_user = Place<TEdit>(GroupBox2, 60, 108, 130, 21);
  MakeLabel(GroupBox2, 206, 111, "密码:");
  Edit_Proxy_Pass = Place<TEdit>(GroupBox2, 244, 108, 140, 21);
  Edit_Proxy_Pass->SetPasswordChar('*');
  // The connect step reads back 31 characters of each; a longer one would not be the one sent.
  Edit_Proxy_user->SetMaxLength(kMaxCredential);
  Edit_Proxy_Pass->SetMaxLength(kMaxCredential);

  XPCheckBox1 = Place<TXPCheckBox>(this, 12, 370, 120, 17);
  XPCheckBox1->SetCaption("使用绿色通道");
  XPCheckBox1->SetVisible(false);
  XPButton2 = Place<TXPButton>(this, 234, 366, 80, 26);
  XPButton2->SetCaption("确定");
  XPButton2->SetModalResult(mrOk);
  XPButton3 = Place<TXPButton>(this, 324, 366, 80, 26);
  XPButton3->SetCaption("取消");
  XPButton3->SetModalResult(mrCancel);
  XPButton3->SetCancel(true);
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  Button5->OnClick = [this](TObject* s) { N2Click(s); };
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  Button7->OnClick = [this](TObject* s) { N3Click(s); };
  XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  CheckBox3->OnClick = [this](TObject* s) { CheckBox3Click(s); };
  for (TXPRadioButton* r : {XPRadioButton2, XPRadioButton3, XPRadioButton4}) {
    r->OnClick = [this](TObject* s) { XPRadioButton4Click(s); };
  }
  CheckBox2->OnClick = [this](TObject* s) { CheckBox2Click(s); };
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
}

TQuoteNetworkDlg::~TQuoteNetworkDlg() {
  for (NetSpeedTestThread* thread : threads_) delete thread;
  threads_.clear();
}

void TQuoteNetworkDlg::SetItemText(int index) {
  ListBox1->Items()->SetStrings(
      index, FormatNetworkItem(servers_[index].name, servers_[index].speed, ServerCount()).c_str());
}

void TQuoteNetworkDlg::FormCreate(TObject*) {
  Timer1->SetInterval(
      GetPrivateProfileIntA("SpeedTest", "TestTimeout", 16, kServerIni) * 1000u);
  const int count = LoadServerTable(servers_);
  ListBox1->Items()->Clear();
  bool relay = false;
  for (int i = 0; i < count; ++i) {
    ListBox1->Items()->Add(servers_[i].name);
    relay = relay || servers_[i].gateway[0] != 0;
  }
  XPCheckBox1->SetVisible(relay);
  LoadServerSpeeds();

  const std::string user = UserIni();
  Edit_proxy_add->SetText(ReadUser("Address", 253).c_str());
  Edit_Proxy_user->SetText(ReadUser("UserName", kMaxCredential).c_str());
  std::string password;
  ReadStoredPassword("ProxyServer", &password);
  if (password.size() > static_cast<size_t>(kMaxCredential)) password.resize(kMaxCredential);
  Edit_Proxy_Pass->SetText(password.c_str());
  char port[16];
  std::snprintf(port, sizeof port, "%d",
                static_cast<int>(GetPrivateProfileIntA("ProxyServer", "Port", 1080, user.c_str())));
  Edit_proxy_port->SetText(port);
  CheckBox2->SetChecked(GetPrivateProfileIntA("ProxyServer", "CertUser", 1, user.c_str()) != 0);
  for (TControl* c : std::initializer_list<TControl*>{CheckBox2, Edit_proxy_add, Edit_proxy_port,
                                                      Edit_Proxy_user, Edit_Proxy_Pass}) {
    c->SetEnabled(false);
  }
  const int kind = static_cast<int>(GetPrivateProfileIntA("ProxyServer", "UseProxy", 0, user.c_str()));
  CheckBox3->SetChecked(kind != 0);
  CheckBox3Click(CheckBox3);
  if (kind == 1) {
    XPRadioButton3->SetChecked(true);
  } else if (kind == 2) {
    XPRadioButton4->SetChecked(true);
  } else if (kind != 0) {
    XPRadioButton2->SetChecked(true);
  }
  XPRadioButton4Click(nullptr);
  XPCheckBox1->SetChecked(GetPrivateProfileIntA("ProxyServer", "GreenWay", 0, user.c_str()) != 0);
}

void TQuoteNetworkDlg::LoadServerSpeeds() {
  for (int i = 0; i < ServerCount(); ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Speed%d", i);
    servers_[i].speed = static_cast<int>(GetPrivateProfileIntA("RIGHT", key, 0, kServerIni));
    SetItemText(i);
  }
}

void TQuoteNetworkDlg::FormShow(TObject*) {
  ListBox1->SetItemIndex(selected_ >= 0 && selected_ < ServerCount() ? selected_ : -1);
}

void TQuoteNetworkDlg::CheckBox3Click(TObject*) {
  const bool on = CheckBox3->Checked();
  for (TControl* c : std::initializer_list<TControl*>{Edit_proxy_add, Edit_proxy_port, CheckBox2,
                                                      XPRadioButton2, XPRadioButton3,
                                                      XPRadioButton4}) {
    c->SetEnabled(on);
  }
  Edit_Proxy_user->SetEnabled(CheckBox2->Checked());
  Edit_Proxy_Pass->SetEnabled(CheckBox2->Checked());
  if (on && !XPRadioButton2->Checked() && !XPRadioButton3->Checked() &&
      !XPRadioButton4->Checked()) {
    XPRadioButton2->SetChecked(true);
  }
  XPRadioButton4Click(nullptr);
}

void TQuoteNetworkDlg::XPRadioButton4Click(TObject*) {
  // SOCKS 4 carries no password.
  if (XPRadioButton4->Checked()) CheckBox2->SetChecked(false);
  CheckBox2->SetEnabled(CheckBox3->Checked() && !XPRadioButton4->Checked());
  const bool credentials = CheckBox2->Enabled() && CheckBox2->Checked();
  Edit_Proxy_user->SetEnabled(credentials);
  Edit_Proxy_Pass->SetEnabled(credentials);
}

void TQuoteNetworkDlg::CheckBox2Click(TObject*) {
  // Checked by code while the proxy is off, the box still unlocks nothing.
  const bool credentials = CheckBox2->Checked() && CheckBox2->Enabled();
  Edit_Proxy_user->SetEnabled(credentials);
  Edit_Proxy_Pass->SetEnabled(credentials);
}

bool TQuoteNetworkDlg::EditServer(TForm_AddSrv& dialog) {
  addServer_ = &dialog;
  int result;
  {
    ModalDialogScope flags;
    result = dialog.ShowModal();
  }
  addServer_ = nullptr;
  return result == mrOk;
}

void TQuoteNetworkDlg::DropRunningTest() {
  if (pending_ <= 0) return;
  StopSpeedTest();
  stale_ = pending_;
  for (int i = 0; i < ServerCount(); ++i) {
    if (servers_[i].speed == -1) {
      servers_[i].speed = 0;
      SetItemText(i);
    }
  }
}

void TQuoteNetworkDlg::N2Click(TObject*) {
  if (ServerCount() >= kMaxServers) return;
  int p = ListBox1->ItemIndex();
  if (p < 0) p = 0;
  auto dialog = std::make_unique<TForm_AddSrv>(this);
  if (!EditServer(*dialog)) return;
  DropRunningTest();
  // The entry below keeps its copy; the new one inherits its login server and relay gateway.
  std::memmove(&servers_[p + 1], &servers_[p], sizeof(SERVERINFO) * (kMaxServers - 1 - p));
  SERVERINFO& e = servers_[p];
  dialog->GetEntry(e.name, e.address, &e.port, &e.network);
  e.speed = 0;
  ListBox1->Items()->Insert(p, e.name);
  ListBox1->SetItemIndex(p);
}

void TQuoteNetworkDlg::XPButton1Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= ServerCount()) return;
  SERVERINFO& e = servers_[i];
  auto dialog = std::make_unique<TForm_AddSrv>(this);
  dialog->SetCaption("修改服务器");
  dialog->Edit_Co->SetText(e.name);
  dialog->Edit_IP->SetText(e.address);
  char port[16];
  std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(e.port));
  dialog->Edit1->SetText(port);
  if (e.network == 2) dialog->RadioButton2->SetChecked(true);
  if (!EditServer(*dialog)) return;
  dialog->GetEntry(e.name, e.address, &e.port, &e.network);
  ListBox1->Items()->SetStrings(i, e.name);
}

void TQuoteNetworkDlg::N3Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= ServerCount()) return;
  if (MessageBoxA(Handle(), "删除选中的服务器？  ", "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) !=
      IDYES) {
    return;
  }
  DropRunningTest();
  std::memmove(&servers_[i], &servers_[i + 1], sizeof(SERVERINFO) * (kMaxServers - 1 - i));
  std::memset(&servers_[kMaxServers - 1], 0, sizeof(SERVERINFO));
  ListBox1->Items()->Delete(i);
  const int n = ServerCount();
  if (n > 0) ListBox1->SetItemIndex(i < n ? i : 0);
}

void TQuoteNetworkDlg::XPButton4Click(TObject*) {
  StopSpeedTest();
  if (pending_ > 0) return;  // it was running: the button stopped it
  StartSpeedTest();
  XPButton4->SetCaption("停止");
}

void TQuoteNetworkDlg::StartSpeedTest() {
  const int n = ServerCount();
  fastest_ = kFailed;
  pending_ = n;
  stale_ = 0;
  for (int i = 0; i < n; ++i) {
    servers_[i].speed = -1;
    SetItemText(i);
  }
  for (int i = 0; i < n; ++i) {
    auto* thread = new NetSpeedTestThread(Handle(), i, servers_[i]);
    threads_.push_back(thread);
    if (!thread->Start()) PostMessageA(Handle(), UM_SPEED_TEST, static_cast<WPARAM>(-1), i);
  }
  if (n > 0) Timer1->SetEnabled(true);
}

void TQuoteNetworkDlg::StopSpeedTest() {
  Timer1->SetEnabled(false);
  for (NetSpeedTestThread* thread : threads_) delete thread;  // stops and joins it
  threads_.clear();
  XPButton4->SetCaption("测速");
}

void TQuoteNetworkDlg::Timer1Timer(TObject*) { StopSpeedTest(); }

void TQuoteNetworkDlg::WndProc(TMessage& Message) {
  if (Message.Msg == UM_SPEED_TEST && Timer1) {
    int elapsed = static_cast<int>(Message.WParam);
    const int i = static_cast<int>(Message.LParam);
    if (elapsed >= kFailed || elapsed < 0) elapsed = kFailed;
    if (pending_ > 0) --pending_;
    if (stale_ > 0) {
      --stale_;  // its index names a place the table no longer has
    } else if (i >= 0 && i < ServerCount()) {
      servers_[i].speed = elapsed;
      SetItemText(i);
      if (elapsed < fastest_) {
        fastest_ = elapsed;
        ListBox1->SetItemIndex(i);
      }
    }
    if (pending_ == 0) StopSpeedTest();
  }
  TForm::WndProc(Message);
}

void TQuoteNetworkDlg::Report(const char* text) {
  MessageBoxA(Handle(), text, "错误", MB_OK | MB_ICONERROR);
}

bool TQuoteNetworkDlg::WriteServerSection() {
  // One replacement of the whole section: the old keys (lastindex, Speed%d of servers that are
  // gone) go with it, and a failure leaves the old list in place.
  std::string lines;
  auto add = [&lines](const char* key, int i, const std::string& value) {
    char name[32];
    std::snprintf(name, sizeof name, key, i);
    lines += name;
    lines += '=';
    lines += value;
    lines += '\0';
  };
  for (int i = 0; i < ServerCount(); ++i) {
    const SERVERINFO& e = servers_[i];
    if (!e.address[0] || !e.name[0]) break;
    add("svraddr%d", i, e.address);
    add("company%d", i, e.name);
    add("Network%d", i, std::to_string(e.network));
    add("svrport%d", i, std::to_string(e.port));
    add("login%d", i, e.loginServer);
    add("loginport%d", i, std::to_string(e.loginPort));
    add("GC%d", i, e.gateway);
    add("GCPort%d", i, std::to_string(e.gatewayPort));
  }
  // The speeds go into the same replacement; one still being measured keeps no key.
  for (int i = 0; i < ServerCount(); ++i) {
    if (!servers_[i].address[0] || !servers_[i].name[0]) break;
    if (servers_[i].speed >= 0) add("Speed%d", i, std::to_string(servers_[i].speed));
  }
  lines += '\0';
  return WritePrivateProfileSectionA("RIGHT", lines.c_str(), kServerIni) != FALSE;
}

bool TQuoteNetworkDlg::WriteProxySettings() {
  std::vector<std::pair<std::string, std::string>> keys;
  keys.emplace_back("GreenWay", XPCheckBox1->Checked() ? "1" : "0");
  if (!CheckBox3->Checked()) {
    keys.emplace_back("UseProxy", "0");
  } else {
    const int kind = XPRadioButton3->Checked() ? 1 : XPRadioButton4->Checked() ? 2 : 3;
    keys.emplace_back("UseProxy", std::to_string(kind));
    keys.emplace_back("Address", Cut(Edit_proxy_add->Text(), 127));
    keys.emplace_back("UserName", Cut(Edit_Proxy_user->Text(), 127));
    std::string stored;
    const std::string password = Cut(Edit_Proxy_Pass->Text(), 127);
    if (!password.empty() && !kwin::ProtectSecret(UserPath, password, stored)) return false;
    keys.emplace_back("Password", stored);
    keys.emplace_back("Port", std::to_string(ParsePort(Edit_proxy_port->Text().c_str())));
    keys.emplace_back("CertUser", CheckBox2->Checked() ? "1" : "0");
  }
  return kwin::WriteProfileKeys("ProxyServer", keys, UserIni().c_str()) != FALSE;
}

void TQuoteNetworkDlg::XPButton2Click(TObject*) {
  if (CheckBox3->Checked() && ParsePort(Edit_proxy_port->Text().c_str()) == 0) {
    SetModalResult(mrNone);
    Report("代理服务器端口必须是1到65535之间的数字。  ");
    return;
  }
  if (!WriteServerSection() || !WriteProxySettings()) {
    SetModalResult(mrNone);
    Report("网络设置保存失败，请检查配置文件是否可写。  ");
  }
}

void TQuoteNetworkDlg::FormClose(TObject*, TCloseAction&) {
  StopSpeedTest();
  selected_ = ListBox1->ItemIndex();
}
