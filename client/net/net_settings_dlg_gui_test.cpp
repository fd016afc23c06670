// The network settings dialog and its add-server dialog driven as the user drives them: servers
// added, modified and deleted, entries refused, the settings files written on OK and left alone
// on cancel, the proxy controls, and the speed-test results in the list.
#include "client/net/net_settings_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/controls/xp_img_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/net/client_right.h"
#include "client/net/sim_test_support.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace {

// Literals in this file are UTF-8 while the controls and settings files hold GBK, so text goes
// through G on its way in and through U before it is compared with a literal.
std::string G(const char* utf8) { return kwin::Utf8ToGbk(utf8); }
std::string U(const std::string& gbk) { return kwin::GbkToUtf8(gbk); }

// Once Pump returns, whatever is still queued for this thread, for any window, is dispatched as
// well, so that a message posted by one step does not run in the middle of the next.
void PumpAll() {
  ktest::Pump(1);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// What the user does in the add-server dialog once it shows.
struct Entry {
  const char* name;  // UTF-8
  const char* address;
  const char* port;
  int network;   // 1 or 2
  bool ok;       // "确定", else "取消"
};

// A timer callback gets no pointer of the test's own, so the dialog, the entry to type and what
// was seen pass through these globals. Open sets g_dialog and TearDown clears it; Edit sets the
// entry and resets the two flags before each run.
TQuoteNetworkDlg* g_dialog = nullptr;
Entry g_entry{};
bool g_shown = false;      // the add-server dialog came up
bool g_stayed = false;     // it stayed open after "确定"
std::string g_caption;     // its caption (UTF-8) and what it showed
std::string g_shownName, g_shownAddress, g_shownPort;
bool g_shownNetwork2 = false;

// Plays the user inside the modal loop of the add-server dialog. The command that opens the dialog
// does not return until it closes, so this timer looks every 10 ms for the dialog, notes what it
// shows, types the entry and presses a button.
void CALLBACK FillAddServer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  TForm_AddSrv* d = g_dialog ? g_dialog->AddServerDialog() : nullptr;
  if (!d) return;  // not shown yet
  // The timer stops before any control is touched, so a message loop nested in a click cannot run
  // the callback a second time on the same dialog.
  KillTimer(hwnd, id);
  g_shown = true;
  g_caption = U(d->Caption().c_str());
  g_shownName = U(d->Edit_Co->Text().c_str());
  g_shownAddress = d->Edit_IP->Text().c_str();
  g_shownPort = d->Edit1->Text().c_str();
  g_shownNetwork2 = d->RadioButton2->Checked();
  d->Edit_Co->SetText(G(g_entry.name).c_str());
  d->Edit_IP->SetText(g_entry.address);
  d->Edit1->SetText(g_entry.port);
  (g_entry.network == 2 ? d->RadioButton2 : d->RadioButton1)->SetChecked(true);
  // OK leaves the modal result at mrNone when the entry is refused. The refused dialog is then
  // cancelled just like an entry with ok false, because otherwise its modal loop would not end and
  // Edit would hang.
  if (g_entry.ok) {
    d->Button1->Click();
    g_stayed = d->ModalResult() == mrNone;
  }
  if (!g_entry.ok || g_stayed) d->Button2->Click();
}

// Three servers that differ where the tests look: only Beta has a login server and a gateway, and
// Gamma has no Network key. Speed3, Speed7 and OldKey belong to no listed server and must vanish
// when [RIGHT] is rewritten, while [Server] and [SpeedTest] must survive.
const char kProgramIni[] =
    "[Server]\r\nAddress=10.0.0.1\r\n"
    "[RIGHT]\r\n"
    "svraddr0=10.1.0.1\r\ncompany0=Alpha\r\nNetwork0=1\r\nsvrport0=13792\r\n"
    "svraddr1=10.1.0.2\r\ncompany1=Beta\r\nNetwork1=2\r\nsvrport1=13793\r\n"
    "login1=login.beta\r\nloginport1=8001\r\nGC1=gw.beta\r\nGCPort1=443\r\n"
    "svraddr2=10.1.0.3\r\ncompany2=Gamma\r\nsvrport2=13794\r\n"
    "lastindex=2\r\nSpeed0=30\r\nSpeed1=120\r\nSpeed2=0\r\nSpeed3=77\r\nSpeed7=12\r\nOldKey=x\r\n"
    "[SpeedTest]\r\nTestTimeout=16\r\n";

class NetSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    // UserPath is a process-wide buffer, so its bytes are kept and put back in TearDown. The
    // relative path starts from korlan/bin, which makes the user's file KorlanUser/SERVER.INI in
    // the test tree.
    std::memcpy(saved_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", kProgramIni));
  }
  void TearDown() override {
    // The dialog is destroyed first, while UserPath still names the test tree.
    dialog_.reset();
    g_dialog = nullptr;
    std::memcpy(UserPath, saved_, sizeof UserPath);
  }
  // Shows the dialog without a modal loop, by calling the form's own steps in order, so the test
  // keeps control. A second call destroys the earlier dialog, and references returned before are
  // then dangling.
  TQuoteNetworkDlg& Open(int selected = -1) {
    dialog_ = std::make_unique<TQuoteNetworkDlg>(nullptr);
    dialog_->DoCreate();
    dialog_->SetSelectedServer(selected);
    dialog_->FormShow(nullptr);
    g_dialog = dialog_.get();
    return *dialog_;
  }
  // Runs an add (or modify) with the entry; whether the add-server dialog showed.
  bool Edit(void (TQuoteNetworkDlg::*command)(TObject*), const Entry& entry) {
    g_entry = entry;
    g_shown = g_stayed = false;
    // A timer without a window fires in whatever message loop the thread runs, here the modal one.
    // Its id is the one SetTimer returns, so that value has to be kept for KillTimer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, FillAddServer);
    (dialog_.get()->*command)(nullptr);
    KillTimer(nullptr, timer);  // when no dialog came, it would fill the next test's
    PumpAll();
    return g_shown;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (int i = 0; i < dialog_->ServerCount(); ++i) v.push_back(dialog_->Server(i).name);
    return v;
  }
  std::string Program(const char* section, const char* key) {
    char v[512];
    // The default "?" tells a missing key from one that is present but empty: the first reads as
    // "?", the second as "".
    GetPrivateProfileStringA(section, key, "?", v, sizeof v, ".\\SERVER.INI");
    return v;
  }
  std::string User(const char* key) {
    char v[512];
    GetPrivateProfileStringA("ProxyServer", key, "?", v, sizeof v,
                             "..\\..\\KorlanUser\\SERVER.INI");
    return v;
  }
  // Every key of [RIGHT], in file order.
  std::vector<std::string> RightKeys() {
    char keys[4096];
    // A null key asks for the names of all keys, each zero-terminated and with one more zero after
    // the last. The loop steps over a name and its zero, and stops at the count returned or at an
    // empty name.
    const DWORD n = GetPrivateProfileStringA("RIGHT", nullptr, "", keys, sizeof keys, ".\\SERVER.INI");
    std::vector<std::string> v;
    for (const char* k = keys; k < keys + n && *k; k += std::strlen(k) + 1) v.push_back(k);
    return v;
  }

  kwin::testing::TempTree tree_;
  char saved_[sizeof UserPath];
  std::unique_ptr<TQuoteNetworkDlg> dialog_;
  // Stands in for the user at message boxes: it records text and caption and gives the queued
  // answers. An answer has to be queued before the call that asks, and the record grows over the
  // whole test unless cleared.
  kwin::testing::MessageBoxRecorder boxes_;
};

TEST_F(NetSettingsTest, AddModifyAndDeleteFollowTheSelection) {
  using List = std::vector<std::string>;
  TQuoteNetworkDlg& d = Open();
  EXPECT_EQ(U(d.Caption().c_str()), "网络设置");
  EXPECT_EQ(Names(), (List{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(d.ListBox1->ItemIndex(), -1);
  EXPECT_TRUE(d.XPCheckBox1->Visible());  // Beta has a relay gateway

  // No selection: the new server goes to the top and takes Alpha's (empty) login settings.
  ASSERT_TRUE(Edit(&TQuoteNetworkDlg::N2Click, {"Top", "10.2.0.1", "20000", 2, true}));
  EXPECT_EQ(g_caption, "新增服务器");
  // The port field is already filled in for a new server, here with 13792, which is also Alpha's
  // port.
  EXPECT_EQ(g_shownPort, "13792");
  EXPECT_EQ(Names(), (List{"Top", "Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(d.ListBox1->ItemIndex(), 0);
  EXPECT_EQ(d.Server(0).port, 20000);
  EXPECT_EQ(d.Server(0).network, 2);
  EXPECT_EQ(d.Server(0).speed, 0);
  EXPECT_EQ(d.Server(1).speed, 30);  // moved with its entry

  // Above Beta: the new one takes over Beta's login server and relay gateway.
  d.ListBox1->SetItemIndex(2);
  ASSERT_TRUE(Edit(&TQuoteNetworkDlg::N2Click, {"电信二", "10.2.0.2", "13800", 1, true}));
  EXPECT_EQ(Names(), (List{"Top", "Alpha", G("电信二"), "Beta", "Gamma"}));
  EXPECT_STREQ(d.Server(2).loginServer, "login.beta");
  EXPECT_EQ(d.Server(2).loginPort, 8001);
  EXPECT_STREQ(d.Server(2).gateway, "gw.beta");
  EXPECT_EQ(d.Server(2).gatewayPort, 443);
  // The settings were copied: Beta still has its own after the new entry took them over.
  EXPECT_STREQ(d.Server(3).loginServer, "login.beta");

  // Cancel changes nothing.
  ASSERT_TRUE(Edit(&TQuoteNetworkDlg::N2Click, {"Never", "10.9.9.9", "1", 1, false}));
  EXPECT_EQ(d.ServerCount(), 5);

  // Modify Beta: the dialog shows it, and only name, address, port and network change.
  d.ListBox1->SetItemIndex(3);
  ASSERT_TRUE(Edit(&TQuoteNetworkDlg::XPButton1Click, {"Beta2", "10.3.0.2", "65535", 1, true}));
  EXPECT_EQ(g_caption, "修改服务器");
  EXPECT_EQ(g_shownName, "Beta");
  EXPECT_EQ(g_shownAddress, "10.1.0.2");
  EXPECT_EQ(g_shownPort, "13793");
  EXPECT_TRUE(g_shownNetwork2);
  EXPECT_EQ(d.ListBox1->Items()->Strings(3), "Beta2");
  EXPECT_STREQ(d.Server(3).address, "10.3.0.2");
  EXPECT_EQ(d.Server(3).port, 65535);
  EXPECT_EQ(d.Server(3).network, 1);
  // Speed and gateway stay with the entry even though its address and port are now different.
  EXPECT_EQ(d.Server(3).speed, 120);
  EXPECT_STREQ(d.Server(3).gateway, "gw.beta");

  // Delete asks; No keeps the entry, Yes removes it; the last one's removal selects the first.
  d.ListBox1->SetItemIndex(4);
  boxes_.QueueAnswer(IDNO);
  d.N3Click(nullptr);
  EXPECT_EQ(d.ServerCount(), 5);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(U(boxes_.Boxes()[0].text), "删除选中的服务器？  ");
  EXPECT_EQ(U(boxes_.Boxes()[0].caption), "提示");
  boxes_.QueueAnswer(IDYES);
  d.N3Click(nullptr);
  EXPECT_EQ(Names(), (List{"Top", "Alpha", G("电信二"), "Beta2"}));
  EXPECT_EQ(d.ListBox1->ItemIndex(), 0);
  d.ListBox1->SetItemIndex(1);
  boxes_.QueueAnswer(IDYES);
  d.N3Click(nullptr);
  EXPECT_EQ(Names(), (List{"Top", G("电信二"), "Beta2"}));
  EXPECT_EQ(d.ListBox1->ItemIndex(), 1);
  // Four servers became three, so slot 3, where Beta2 stood, must have an empty address again.
  EXPECT_EQ(d.Server(3).address[0], 0);  // the table's end moved up with it
}

TEST_F(NetSettingsTest, AFullListTakesNoMoreServers) {
  std::string ini = "[RIGHT]\r\n";
  // 31 servers leave exactly one free place in a list that takes 32. The file replaces the one
  // from SetUp and must be written before Open, which reads it.
  for (int i = 0; i < 31; ++i) {
    ini += "svraddr" + std::to_string(i) + "=10.0.0." + std::to_string(i + 1) + "\r\n";
    ini += "company" + std::to_string(i) + "=S" + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  TQuoteNetworkDlg& d = Open();
  ASSERT_EQ(d.ServerCount(), 31);
  // Inserting above the last server, S30 at index 30, moves it to 31, the highest index there is,
  // so a shift that stopped one short would lose it.
  d.ListBox1->SetItemIndex(30);
  ASSERT_TRUE(Edit(&TQuoteNetworkDlg::N2Click, {"Last", "10.0.1.1", "13792", 1, true}));
  EXPECT_EQ(d.ServerCount(), 32);
  EXPECT_STREQ(d.Server(30).name, "Last");
  EXPECT_STREQ(d.Server(31).name, "S30");
  // With 32 servers the command ends before the add-server dialog comes up, hence Edit gives false
  // and the entry is not typed anywhere.
  EXPECT_FALSE(Edit(&TQuoteNetworkDlg::N2Click, {"More", "10.0.1.2", "13792", 1, true}));
  EXPECT_EQ(d.ServerCount(), 32);
}

struct Refusal {
  Entry entry;
  const char* message;  // null: accepted
};

TEST_F(NetSettingsTest, TheAddServerDialogRefusesWhatReachesNoServer) {
  // Each refused case has a single bad field, so the message shows which check caught it. For the
  // port, 0 and 65536 lie just outside the range and 1 and 65535 just inside; "8a" shows that
  // leading digits are not enough.
  const Refusal cases[] = {
      {{"", "10.0.0.9", "13792", 1, true}, "服务器名称不能为空。  "},
      {{"N", "", "13792", 1, true}, "服务器地址不能为空。  "},
      {{"N", "10.0.0.9", "0", 1, true}, "服务器端口必须是1到65535之间的数字。  "},
      {{"N", "10.0.0.9", "65536", 1, true}, "服务器端口必须是1到65535之间的数字。  "},
      {{"N", "10.0.0.9", "99999", 1, true}, "服务器端口必须是1到65535之间的数字。  "},
      {{"N", "10.0.0.9", "", 1, true}, "服务器端口必须是1到65535之间的数字。  "},
      {{"N", "10.0.0.9", "8a", 1, true}, "服务器端口必须是1到65535之间的数字。  "},
      {{"N", "10.0.0.9", "1", 1, true}, nullptr},
      {{"N", "10.0.0.9", "65535", 1, true}, nullptr},
  };
  for (const Refusal& c : cases) {
    // A new dialog for each case reads the same unchanged file, as OK is not pressed in the
    // settings dialog. The count therefore starts at 3 each time, and an accepted case gives 4.
    TQuoteNetworkDlg& d = Open();
    boxes_.Clear();
    ASSERT_TRUE(Edit(&TQuoteNetworkDlg::N2Click, c.entry));
    EXPECT_EQ(g_stayed, c.message != nullptr) << c.entry.port;
    if (c.message) {
      ASSERT_EQ(boxes_.Boxes().size(), 1u) << c.entry.port;
      EXPECT_EQ(U(boxes_.Boxes()[0].text), c.message);
      EXPECT_EQ(U(boxes_.Boxes()[0].caption), "错误");
      EXPECT_EQ(d.ServerCount(), 3) << c.entry.port;
    } else {
      EXPECT_TRUE(boxes_.Boxes().empty()) << c.entry.port;
      EXPECT_EQ(d.ServerCount(), 4) << c.entry.port;
      // Nothing is selected after Open, so an accepted server stands at index 0.
      EXPECT_EQ(d.Server(0).port, std::stoi(c.entry.port));
    }
  }
}

TEST_F(NetSettingsTest, OkRewritesTheServerSectionWholeAndCancelTouchesNothing) {
  {
    // The braces end this reference before the second Open destroys the dialog it refers to.
    TQuoteNetworkDlg& d = Open();
    Edit(&TQuoteNetworkDlg::N2Click, {"Top", "10.2.0.1", "20000", 2, true});
    d.XPButton3->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    d.Close();
  }
  // The whole file is compared byte for byte, so even a rewrite with equal values but another
  // layout would be noticed.
  EXPECT_EQ(tree_.ReadFile("korlan/bin/SERVER.INI"), kProgramIni);

  TQuoteNetworkDlg& d = Open(1);
  d.ListBox1->SetItemIndex(0);
  boxes_.QueueAnswer(IDYES);
  d.N3Click(nullptr);  // Alpha goes
  d.XPButton2->Click();
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_TRUE(boxes_.Boxes().size() == 1);  // the question only
  using Keys = std::vector<std::string>;
  // Both remaining servers get all eight keys, also those Gamma lacked in the old file, followed
  // by one speed each: 2 x 8 + 2 = 18 keys. lastindex, OldKey and the surplus speeds are gone.
  EXPECT_EQ(RightKeys(), (Keys{"svraddr0", "company0", "Network0", "svrport0", "login0",
                               "loginport0", "GC0", "GCPort0", "svraddr1", "company1", "Network1",
                               "svrport1", "login1", "loginport1", "GC1", "GCPort1", "Speed0",
                               "Speed1"}));
  EXPECT_EQ(Program("RIGHT", "company0"), "Beta");
  EXPECT_EQ(Program("RIGHT", "Network0"), "2");
  EXPECT_EQ(Program("RIGHT", "svrport0"), "13793");
  EXPECT_EQ(Program("RIGHT", "GC0"), "gw.beta");
  // Gamma has no login server, and its key is written with an empty value; a key left out would
  // read as "?".
  EXPECT_EQ(Program("RIGHT", "login1"), "");
  // Speeds are renumbered with their servers: Beta's 120 moves from Speed1 to Speed0 and Gamma's 0
  // from Speed2 to Speed1.
  EXPECT_EQ(Program("RIGHT", "Speed0"), "120");
  EXPECT_EQ(Program("RIGHT", "Speed1"), "0");
  EXPECT_EQ(Program("Server", "Address"), "10.0.0.1");  // other sections stay
  EXPECT_EQ(Program("SpeedTest", "TestTimeout"), "16");
  d.Close();
  // Deleting Alpha left entry 0, now Beta, selected, and that is the index handed back, not the 1
  // given to Open.
  EXPECT_EQ(d.GetSelectedServer(), 0);
}

TEST_F(NetSettingsTest, AFailedWriteIsReportedAndTheDialogStaysOpen) {
  TQuoteNetworkDlg& d = Open();
  // The read-only mode is what makes the save fail, so the test stops here if it cannot be set.
  ASSERT_EQ(chmod(tree_.Path("korlan/bin/SERVER.INI").c_str(), 0444), 0);
  d.XPButton2->Click();
  EXPECT_EQ(d.ModalResult(), mrNone);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(U(boxes_.Boxes()[0].text), "网络设置保存失败，请检查配置文件是否可写。  ");
  EXPECT_EQ(U(boxes_.Boxes()[0].caption), "错误");
  chmod(tree_.Path("korlan/bin/SERVER.INI").c_str(), 0644);
  EXPECT_EQ(tree_.ReadFile("korlan/bin/SERVER.INI"), kProgramIni);
}

TEST_F(NetSettingsTest, ProxySettingsReadShownAndWrittenBack) {
  std::string stored;
  // The password is protected with UserPath, and the same string is needed to read it back, so
  // this must come after SetUp has changed the path.
  ASSERT_TRUE(kwin::ProtectSecret(UserPath, "old-secret", stored));
  ASSERT_TRUE(tree_.WriteFile("KorlanUser/SERVER.INI",
                              "[ProxyServer]\r\nUseProxy=7\r\nAddress=proxy.lan\r\nPort=3128\r\n"
                              "CertUser=1\r\nUserName=pu\r\nPassword=" + stored + "\r\nGreenWay=1\r\n"));
  TQuoteNetworkDlg& d = Open();
  EXPECT_TRUE(d.CheckBox3->Checked());
  EXPECT_TRUE(d.XPRadioButton2->Checked());  // 7 is HTTP
  EXPECT_EQ(std::string(d.Edit_proxy_add->Text().c_str()), "proxy.lan");
  EXPECT_EQ(std::string(d.Edit_proxy_port->Text().c_str()), "3128");
  EXPECT_EQ(std::string(d.Edit_Proxy_Pass->Text().c_str()), "old-secret");
  EXPECT_TRUE(d.CheckBox2->Checked() && d.CheckBox2->Enabled());
  EXPECT_TRUE(d.Edit_Proxy_user->Enabled() && d.Edit_Proxy_Pass->Enabled());
  EXPECT_TRUE(d.XPCheckBox1->Checked());
  EXPECT_EQ(d.Edit_Proxy_user->MaxLength(), 31);
  EXPECT_EQ(d.Edit_Proxy_Pass->MaxLength(), 31);

  // SOCKS 4 carries no password: the box is cleared and locked with the edits.
  d.XPRadioButton4->SetChecked(true);
  EXPECT_FALSE(d.CheckBox2->Checked());
  EXPECT_FALSE(d.CheckBox2->Enabled());
  EXPECT_FALSE(d.Edit_Proxy_user->Enabled() || d.Edit_Proxy_Pass->Enabled());
  // This kind allows a user name again, so the box is unlocked. SOCKS 4 had cleared it, so the
  // test ticks it itself to unlock the edits.
  d.XPRadioButton3->SetChecked(true);
  EXPECT_TRUE(d.CheckBox2->Enabled());
  d.CheckBox2->SetChecked(true);
  EXPECT_TRUE(d.Edit_Proxy_Pass->Enabled());

  // A port outside 1 to 65535 is refused and nothing is written.
  const std::string before = tree_.ReadFile("KorlanUser/SERVER.INI");
  for (const char* port : {"0", "70000", ""}) {
    boxes_.Clear();
    d.Edit_proxy_port->SetText(port);
    d.XPButton2->Click();
    EXPECT_EQ(d.ModalResult(), mrNone) << port;
    ASSERT_EQ(boxes_.Boxes().size(), 1u) << port;
    EXPECT_EQ(U(boxes_.Boxes()[0].text), "代理服务器端口必须是1到65535之间的数字。  ");
  }
  EXPECT_EQ(tree_.ReadFile("KorlanUser/SERVER.INI"), before);

  d.Edit_proxy_port->SetText("1081");
  d.Edit_Proxy_Pass->SetText("new-secret");
  d.XPButton2->Click();
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_EQ(User("UseProxy"), "1");
  EXPECT_EQ(User("Port"), "1081");
  EXPECT_EQ(User("CertUser"), "1");
  EXPECT_EQ(User("GreenWay"), "1");
  // rfind from position 0 finds the prefix only at the very start, so this is a starts-with test
  // on the protected form of the password.
  EXPECT_EQ(User("Password").rfind("kp1:", 0), 0u);
  std::string plain;
  EXPECT_TRUE(kwin::UnprotectSecret(UserPath, User("Password").c_str(), plain));
  EXPECT_EQ(plain, "new-secret");
  EXPECT_EQ(tree_.ReadFile("KorlanUser/SERVER.INI").find("new-secret"), std::string::npos);

  // HTTP is written as 3; without a proxy only UseProxy and GreenWay change.
  d.SetModalResult(mrNone);
  d.XPRadioButton2->SetChecked(true);
  d.XPButton2->Click();
  EXPECT_EQ(User("UseProxy"), "3");
  // No modal loop resets the result between clicks. Without this line the mrOk expected below
  // could be left over from an earlier save.
  d.SetModalResult(mrNone);
  d.CheckBox3->SetChecked(false);
  EXPECT_FALSE(d.Edit_proxy_add->Enabled() || d.CheckBox2->Enabled() || d.Edit_Proxy_Pass->Enabled());
  d.XPCheckBox1->SetChecked(false);
  d.Edit_proxy_port->SetText("0");  // not looked at without a proxy
  d.XPButton2->Click();
  EXPECT_EQ(d.ModalResult(), mrOk);
  EXPECT_EQ(User("UseProxy"), "0");
  EXPECT_EQ(User("GreenWay"), "0");
  // The edit holds "0" but the file keeps 1081, which shows that the proxy fields were not
  // written.
  EXPECT_EQ(User("Port"), "1081");
  EXPECT_EQ(User("Address"), "proxy.lan");
}

TEST_F(NetSettingsTest, SpeedResultsShowInTheListAndTheFastestIsSelected) {
  TQuoteNetworkDlg& d = Open();
  // The status column ends 26 bytes after the start of the name.
  const struct {
    int elapsed;
    std::string text;
  } results[] = {{30, "Alpha" + std::string(19, ' ') + "30ms  很快"},
                 {2500, "Beta" + std::string(22, ' ') + "测试失败"},
                 {80, "Gamma" + std::string(19, ' ') + "80ms  一般"}};
  for (int i = 0; i < 3; ++i) {
    // Delivers a result the way a speed test reports it, with the elapsed milliseconds in wParam
    // and the server's index in lParam, so no network is needed.
    SendMessageA(d.Handle(), UM_SPEED_TEST, static_cast<WPARAM>(results[i].elapsed), i);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U(d.ListBox1->Items()->Strings(i).c_str()), results[i].text);
  }
  // 2500 is stored as 2000, the value that also stands for a failed test.
  EXPECT_EQ(d.Server(1).speed, 2000);
  EXPECT_EQ(d.ListBox1->ItemIndex(), 0);
  // Beside a scroll bar the column ends two bytes earlier.
  EXPECT_EQ(FormatNetworkItem("A", 120, 6), "A" + std::string(20, ' ') + "120ms  " + G("较慢"));
}

TEST_F(NetSettingsTest, AMeasurementOfUnreachableServersEndsAndStartsAgain) {
  std::string ini = "[RIGHT]\r\n";
  for (int i = 0; i < 2; ++i) {
    // Free ports on the loopback address have no listener, so the connections fail without any
    // outside network.
    ini += "svraddr" + std::to_string(i) + "=127.0.0.1\r\ncompany" + std::to_string(i) + "=L" +
           std::to_string(i) + "\r\nsvrport" + std::to_string(i) + "=" +
           std::to_string(net_testing::FreePort()) + "\r\n";
  }
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  TQuoteNetworkDlg& d = Open();
  d.XPButton4Click(nullptr);
  EXPECT_EQ(U(d.XPButton4->Caption().c_str()), "停止");
  EXPECT_EQ(d.Pending(), 2);
  EXPECT_NE(U(d.ListBox1->Items()->Strings(0).c_str()).find("正在测试"), std::string::npos);
  auto done = [](void* p) { return static_cast<TQuoteNetworkDlg*>(p)->Pending() == 0; };
  // Results come in through the message loop, so the test has to pump while it waits; the limit
  // keeps a lost result from hanging it.
  EXPECT_TRUE(ktest::PumpUntil(done, &d, 10000));
  EXPECT_EQ(U(d.XPButton4->Caption().c_str()), "测速");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(d.Server(i).speed, 2000);
    EXPECT_NE(U(d.ListBox1->Items()->Strings(i).c_str()).find("测试失败"), std::string::npos);
  }
  d.XPButton4Click(nullptr);
  EXPECT_EQ(d.Pending(), 2);
  d.XPButton4Click(nullptr);  // "停止"
  EXPECT_EQ(U(d.XPButton4->Caption().c_str()), "测速");
  // Stopping changes the caption at once, but tests already started may still be pending. They are
  // waited for before the dialog is destroyed.
  EXPECT_TRUE(ktest::PumpUntil(done, &d, 10000));
}

// The dialog the login window opened: the first server deleted, then OK or cancel.
bool g_confirm = false;
// The login window creates this dialog itself, so it is looked up among the open forms. It is used
// only once it is modal, as the closing click is meant to end that loop.
void CALLBACK DeleteFirstServer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TQuoteNetworkDlg*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    d->ListBox1->SetItemIndex(0);
    d->N3Click(nullptr);
    (g_confirm ? d->XPButton2 : d->XPButton3)->Click();
    return;
  }
}

TEST_F(NetSettingsTest, TheLoginWindowReadsTheListAgainAfterOk) {
  // Cancel has to come first: it leaves three servers in the file for the second round. The other
  // way round, OK would have cut the file to two and the count check below would fail.
  for (bool confirm : {false, true}) {
    TClientRight login(nullptr, 0, nullptr);
    login.DoCreate();
    ASSERT_EQ(login.ServerCount(), 3);
    login.ListBox1->SetItemIndex(2);
    login.Edit1->SetText("typed");
    login.Edit2->SetText("secret");
    g_confirm = confirm;
    // The deletion is asked about in both rounds, before OK or cancel is pressed, so each round
    // uses up one answer.
    boxes_.QueueAnswer(IDYES);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, DeleteFirstServer);
    login.Button4Click(nullptr);
    KillTimer(nullptr, timer);
    EXPECT_EQ(login.ServerCount(), confirm ? 2 : 3);
    EXPECT_STREQ(login.Server(0).name, confirm ? "Beta" : "Alpha");
    // After OK the list is read anew and its first server selected; after cancel the earlier
    // choice, index 2, still stands.
    EXPECT_EQ(login.ListBox1->ItemIndex(), confirm ? 0 : 2);
    // The list follows the dialog; the user's typing in the login edits is kept.
    EXPECT_EQ(std::string(login.Edit1->Text().c_str()), "typed");
    EXPECT_EQ(std::string(login.Edit2->Text().c_str()), "secret");
  }
}

}  // namespace
