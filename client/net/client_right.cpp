#include "client/net/client_right.h"

#include <cstdio>
#include <cstring>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_img_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/market/bonds.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_types.h"
#include "client/net/f10_info.h"
#include "client/net/http_get.h"
#include "client/net/net_settings_dlg.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_account_limits.h"
#include "client/net/server_speed.h"
#include "client/net/srv_speed_dialog.h"
#include "client/net/stored_credentials.h"
#include "client/market/data_center.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

extern MKTINFO MarketInfoImage[kMaxMarkets];

namespace {

constexpr char kServerIni[] = ".\\SERVER.INI";
constexpr char kUserServerIni[] = "SERVER.INI";
constexpr char kLibrary[] = ".\\RUZuviruvEza.dll";

template <class T>
T* Place(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

std::string UserIni() { return std::string(UserPath) + kUserServerIni; }

void CopyCut(char* out, const std::string& s, int n) {
  std::snprintf(out, n + 1, "%s", s.c_str());
}

const char* DownloadStepText(unsigned step) {
  static const char* const kSteps[] = {
      "提示: 更新市场设置",     "提示: 更新mkinfo.cfg",     "提示: 更新配置文件列表",
      "提示: 更新夏令时设置",   "提示: 更新节假日设置",     "提示: 更新非默认工作日设置",
      "提示: 更新国外期货设置", "提示: 更新外汇汇率",       "提示: 更新沪深300指标权重",
      "提示: 更新市场显示列表", "提示: 更新市场扩展设置",   "提示: 更新夜盘周末设置",
      "提示: 更新板块设置",     "提示: 更新债券信息"};
  return step < sizeof kSteps / sizeof kSteps[0] ? kSteps[step] : nullptr;
}

}  // namespace

int TodayYmd() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

TClientRight::TClientRight(TComponent* owner, BYTE reLogin, QuoteLogin* login)
    : TForm(owner), reLogin_(reLogin), login_(login) {
  std::memset(servers_, 0, sizeof servers_);
  SetCaption("连接至服务器");
  SetBorderStyle(bsNone);
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, 730, 410);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  Font()->SetColor(static_cast<TColor>(RGB(68, 68, 68)));

  for (auto*& list : ImgList) list = new TImageList(this);
  ImgList[1]->SetWidth(148), ImgList[1]->SetHeight(42);
  ImgList[2]->SetWidth(92), ImgList[2]->SetHeight(28);
  ImgList[3]->SetWidth(24), ImgList[3]->SetHeight(20);
  ImgList[4]->SetWidth(24), ImgList[4]->SetHeight(20);
  ImgList[5]->SetWidth(14), ImgList[5]->SetHeight(14);

  Image2 = Place<TImage>(this, 0, 0, 730, 410);
  Label6 = Place<TLabel>(this, 20, 358, 390, 16);
  Label6->SetTransparent(true);
  Label6->Font()->SetColor(clWhite);
  // The image edits draw their second list (ImgList6) as faces; their size follows it.
  Edit1 = Place<TXPImgEdit>(this, 450, 150, 200, 26);
  Edit1->SetMaxLength(kQuoteUserNameMax);
  Edit2 = Place<TXPImgEdit>(this, 450, 190, 200, 26);
  Edit2->SetMaxLength(kQuotePasswordMax);
  Edit2->SetPasswordChar('*');
  CheckBox1 = Place<TXPCheckBox>(this, 450, 230, 14, 14);
  Label1 = Place<TLabel>(this, 468, 230, 120, 14);
  Label1->SetCaption("记住登录名和密码");
  Label1->SetTransparent(true);
  CheckBox4 = Place<TXPCheckBox>(this, 450, 252, 14, 14);
  Label2 = Place<TLabel>(this, 468, 252, 120, 14);
  Label2->SetCaption("更新证券市场代码");
  Label2->SetTransparent(true);
  ListBox1 = Place<TXPListBox>(this, 40, 150, 300, 150);
  ListBox1->SetColor(static_cast<TColor>(RGB(255, 252, 209)));
  LabelTest = Place<TLabel>(this, 40, 306, 40, 14);
  LabelTest->SetCaption("测速");
  LabelOption = Place<TLabel>(this, 90, 306, 40, 14);
  LabelOption->SetCaption("换台");
  LabelOffline = Place<TLabel>(this, 560, 362, 60, 14);
  LabelOffline->SetCaption("脱机浏览");
  LabelQuit = Place<TLabel>(this, 640, 362, 60, 14);
  LabelQuit->SetCaption("退    出");
  for (TLabel* l : {LabelTest, LabelOption, LabelOffline, LabelQuit}) {
    l->SetTransparent(true);
    l->Font()->SetColor(static_cast<TColor>(RGB(8, 130, 191)));
  }
  XPButton1 = Place<TXPButton>(this, 450, 280, 148, 42);
  XPButton2 = Place<TXPButton>(this, 450, 328, 92, 28);
  XPButton3 = Place<TXPButton>(this, 552, 328, 92, 28);
  XPButton4 = Place<TXPButton>(this, 670, 6, 24, 20);
  XPButton5 = Place<TXPButton>(this, 698, 6, 24, 20);
  XPButton1->SetCaption("联    机");
  XPButton2->SetCaption("脱机浏览");
  XPButton3->SetCaption("配    置");
  XPButton4->SetCaption("_");
  XPButton5->SetCaption("X");
  // The hidden buttons only carry the enabled state of their commands.
  const char* hidden[] = {"联    机", "退    出", "脱机浏览", "配    置", "测    速"};
  TButton** slots[] = {&Button1, &Button2, &Button3, &Button4, &Button5};
  for (int i = 0; i < 5; ++i) {
    *slots[i] = Place<TButton>(this, 0, 0, 10, 10);
    (*slots[i])->SetCaption(hidden[i]);
    (*slots[i])->SetVisible(false);
  }
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer2 = new TTimer(this);
  Timer2->SetEnabled(false);
  Timer3 = new TTimer(this);
  Timer3->SetEnabled(false);
  Timer3->SetInterval(250);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  XPButton1->OnClick = [this](TObject* s) { Button1Click(s); };
  Edit1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit1KeyDown(s, k, sh); };
  Edit2->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit1KeyDown(s, k, sh); };
  ListBox1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) {
    ListBox1KeyDown(s, k, sh);
  };
  CheckBox1->OnClick = [this](TObject* s) { CheckBox1Click(s); };
  // Esc is the quit button's, from any control: the window has no title bar to close it by.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState) {
    if (k != VK_ESCAPE) return;
    k = 0;
    LabelQuitClick(s);
  };
  Label1->OnClick = [this](TObject* s) { Label1Click(s); };
  CheckBox4->OnClick = [this](TObject* s) { CheckBox4Click(s); };
  Label2->OnClick = [this](TObject* s) { Label2Click(s); };
  Button4->OnClick = [this](TObject* s) { Button4Click(s); };
  XPButton3->OnClick = [this](TObject* s) { XPButton3Click(s); };
  Button5->OnClick = [this](TObject* s) { Button5Click(s); };
  LabelTest->OnClick = [this](TObject* s) { LabelTestClick(s); };
  LabelOption->OnClick = [this](TObject* s) { LabelOptionClick(s); };
  LabelOffline->OnClick = [this](TObject* s) { LabelOfflineClick(s); };
  XPButton2->OnClick = [this](TObject* s) { LabelOfflineClick(s); };
  LabelQuit->OnClick = [this](TObject* s) { LabelQuitClick(s); };
  XPButton5->OnClick = [this](TObject* s) { LabelQuitClick(s); };
  XPButton4->OnClick = [this](TObject* s) { XPButton4Click(s); };
  Image2->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Image2MouseDown(s, b, sh, x, y);
  };
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
  LoadSkinImages();
}

// A logged-in window hands its clients on; any other end must not leave a login running.
TClientRight::~TClientRight() { StopLoginThread(ModalResult() != kLoginLoggedIn); }

void TClientRight::SetVerifyEntry(KVVerifyAccountProc verify, bool libraryLoaded) {
  verify_ = verify;
  libraryLoaded_ = libraryLoaded;
  CheckBox1->SetCaption(libraryLoaded ? "保存用户名" : "记住登录名和密码");
  Label1->SetCaption(CheckBox1->Caption());
}

void TClientRight::LoadSkinImages() {
  TBitmap back;
  bool loaded = false;
  const bool skinFolder = DirectoryExists(".\\images\\login");
  for (const char* file : {skinFolder ? ".\\images\\login\\Img1.bmp" : "", ".\\logo.bmp"}) {
    if (loaded || !*file || !FileExists(file)) continue;
    loaded = back.LoadFromFile(file) && back.Width() > 0 && back.Height() > 0;
  }
  if (!loaded) {
    back.SetSize(730, 410);
    back.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(210, 210, 210)));
    back.Canvas()->FillRect(TRect(0, 0, 730, 410));
  }
  // The frame goes into the background: the borderless window has no frame of its own.
  back.Canvas()->Brush()->SetColor(static_cast<TColor>(RGB(38, 102, 138)));
  back.Canvas()->FrameRect(TRect(0, 0, back.Width(), back.Height()));
  Image2->Picture()->SetBitmap(&back);
  Image2->Invalidate();
  if (!skinFolder) return;
  const int counts[] = {0, 3, 6, 3, 3, 4, 4};
  for (int k = 1; k <= 6; ++k) {
    for (int n = 0; n < counts[k]; ++n) {
      char file[64];
      std::snprintf(file, sizeof file, ".\\images\\login\\ImgList%d_%d.bmp", k, n);
      TBitmap b;
      if (!FileExists(file) || !b.LoadFromFile(file) || b.Width() == 0) continue;
      if (k == 6) {
        // The edits' faces: sized from the first picture.
        if (!ImgList[0]->Count()) ImgList[0]->SetWidth(b.Width()), ImgList[0]->SetHeight(b.Height());
        while (ImgList[0]->Count() < n) ImgList[0]->Add(&b, nullptr);
        if (!ImgList[0]->Replace(n, &b, nullptr)) ImgList[0]->Add(&b, nullptr);
        continue;
      }
      TImageList* list = ImgList[k];
      if (list->Count() == 0 && n == 0) list->SetWidth(b.Width()), list->SetHeight(b.Height());
      while (list->Count() < n) list->Add(&b, nullptr);
      if (!list->Replace(n, &b, nullptr)) list->Add(&b, nullptr);
    }
  }
  auto use = [](TXPButton* b, TImageList* list, int first) {
    if (list->Count() < first + 3) return;
    b->SetImages(list);
    b->SetImageNormal(first);
    b->SetImageHover(first + 1);
    b->SetImageDown(first + 2);
    b->SetImageDisable(first);
    b->SetBounds(b->Left(), b->Top(), list->Width(), list->Height());
  };
  use(XPButton1, ImgList[1], 0);
  use(XPButton3, ImgList[2], 0);
  use(XPButton2, ImgList[2], 3);
  use(XPButton4, ImgList[3], 0);
  use(XPButton5, ImgList[4], 0);
  if (ImgList[5]->Count() >= 4) {
    for (TXPCheckBox* c : {CheckBox1, CheckBox4}) {
      c->SetImages(ImgList[5]);
      c->SetImageNormal(0);
      c->SetImageHover(1);
      c->SetImageDown(1);
      c->SetImageDisable(0);
      c->SetImageChecked(2);
      c->SetImageCheckedHover(3);
      c->SetImageCheckedDown(3);
      c->SetImageCheckedDisable(2);
    }
  }
  if (ImgList[0]->Count() >= 4) {
    for (int i = 0; i < 2; ++i) {
      TXPImgEdit* e = i ? Edit2 : Edit1;
      e->SetImages(ImgList[0]);
      e->SetImageNormal(2 * i);
      e->SetImageHover(2 * i + 1);
      e->SetImageEditting(2 * i + 1);
      e->SetImageDisable(2 * i);
      e->SetBounds(e->Left(), e->Top(), ImgList[0]->Width(), ImgList[0]->Height());
    }
  }
}

void TClientRight::FormCreate(TObject*) {
  HMODULE library = GetModuleHandleA(kLibrary);
  if (!library && FileExists(kLibrary)) library = LoadLibraryA(kLibrary);
  if (library) {
    SetVerifyEntry(reinterpret_cast<KVVerifyAccountProc>(GetProcAddress(library, "KVVerifyAccount")),
                   true);
  }
  std::memset(servers_, 0, sizeof servers_);
  remember_ = 0;
  userName_[0] = password_[0] = 0;
  CheckBox4->SetChecked(ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "DownEach", 1) == 1);
  MigrateStoredCredentials();
  const std::string user = UserIni();
  char text[64] = {};
  GetPrivateProfileStringA("Server", "UserName", "", text, sizeof text, user.c_str());
  CopyCut(userName_, text, 31);
  if (!libraryLoaded_) {
    std::string stored;
    ReadStoredPassword("Server", &stored);
    CopyCut(password_, stored, 31);
  }
  remember_ = GetPrivateProfileIntA("Server", "SavePass", 1, user.c_str()) != 0;
  ReadServerTable();
  int i = static_cast<int>(GetPrivateProfileIntA("RIGHT", "lastindex", 0, kServerIni));
  if (i < 0 || i >= ListBox1->Items()->Count()) i = 0;
  SelectServer(i);
  LoadServerSpeeds();
}

void TClientRight::ReadServerTable() {
  ListBox1->Items()->Clear();
  std::memset(servers_, 0, sizeof servers_);
  serverCount_ = LoadServerTable(servers_);
  for (int i = 0; i < serverCount_; ++i) ListBox1->Items()->Add(servers_[i].name);
}

void TClientRight::LoadServerSpeeds() {
  for (int i = 0; i < serverCount_; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Speed%d", i);
    servers_[i].speed = static_cast<int>(GetPrivateProfileIntA("RIGHT", key, 0, kServerIni));
    ListBox1->Items()->SetStrings(i, FormatServerItem(servers_[i].name, servers_[i].speed,
                                                      serverCount_, 27).c_str());
  }
}

void TClientRight::SelectServer(int index) {
  if (index < 0 || index >= ListBox1->Items()->Count() || index > 31) return;
  ListBox1->SetItemIndex(index);
  CheckBox1->SetChecked(remember_ != 0);
  Edit1->SetText(CheckBox1->Checked() ? userName_ : "");
  Edit2->SetText(CheckBox1->Checked() && !libraryLoaded_ ? password_ : "");
  Edit1->SetClientRectLeft(2);
  Edit2->SetClientRectLeft(2);
  Edit1->SelectAll();
}

void TClientRight::FormShow(TObject*) {
  const bool show =
      ConfigureMgr::GetInstance()->GetInt(4, "Debug", "ShowServerList", 0) != 0;
  ListBox1->SetVisible(show);
  LabelTest->SetVisible(show);
  LabelOption->SetVisible(show);
  Timer2->SetInterval(1);
  Timer2->SetEnabled(true);
}

void TClientRight::StopLoginThread(bool cancel) {
  if (!loginThread_) return;
  if (cancel) {
    loginThread_->Cancel();
  } else {
    loginThread_->Stop();
  }
  loginThread_.reset();
}

void TClientRight::FormClose(TObject*, TCloseAction&) {
  Timer1->SetEnabled(false);
  Timer3->SetEnabled(false);
  StopLoginThread(ModalResult() == kLoginQuit);
}

void TClientRight::ShowStatus() {
  shown_ = statusText_ + std::string(dotCount_, '.');
  Label6->SetCaption(shown_.c_str());
  Label6->Repaint();
}

void TClientRight::SetStatusText(const std::string& text) {
  statusText_ = text;
  ShowStatus();
}

void TClientRight::EnableLoginControls(bool enable) {
  dotCount_ = 0;
  Timer3->SetEnabled(!enable);
  ShowStatus();
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button3, Button4, XPButton1,
                                                      XPButton2, XPButton3, XPButton4, CheckBox1,
                                                      CheckBox4}) {
    c->SetEnabled(enable);
  }
  Edit1->SetReadOnly(!enable);
  Edit2->SetReadOnly(!enable);
  if (Visible() && Edit1->CanFocus()) Edit1->SetFocus();
  Edit1->SelectAll();
}

void TClientRight::BuildRetryOrder(int excluded) {
  retryOrder_.clear();
  int order[kMaxServers];
  const int n = ::BuildRetryOrder(servers_, serverCount_, excluded, order);
  retryOrder_.assign(order, order + n);
}

int TClientRight::PopNextServer() {
  if (retryOrder_.empty()) return -1;
  const int n = retryOrder_.front();
  retryOrder_.pop_front();
  return n;
}

void TClientRight::Button1Click(TObject* Sender) {
  const int selected = ListBox1->ItemIndex();
  if (selected < 0 || selected > 31 || selected >= serverCount_) {
    MessageBoxA(Handle(), "请先添加并选择服务器。  ", "提示", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (libraryLoaded_ && !verify_) {
    MessageBoxA(Handle(), "文件 RUZuviruvEza.dll 不正确。  ", "提示", MB_OK | MB_ICONINFORMATION);
    return;
  }
  EnableLoginControls(false);
  if (Sender) {
    chosen_ = selected;
    BuildRetryOrder(chosen_);
  }
  servers_[selected].attempts += 1;
  char number[16];
  std::snprintf(number, sizeof number, "%d", selected);
  WritePrivateProfileStringA("RIGHT", "lastindex", number, kServerIni);
  StartWebNewsProbe();
  const std::string user = UserIni();
  WritePrivateProfileStringA("Server", "SavePass", remember_ ? "1" : "0", user.c_str());
  CopyCut(userName_, Edit1->Text().c_str(), 31);
  CopyCut(password_, Edit2->Text().c_str(), 31);
  WritePrivateProfileStringA("Server", "UserName", userName_, user.c_str());
  // Stored whatever the remember flag says: the request client and every reconnection read it.
  if (libraryLoaded_ || !WriteStoredPassword("Server", password_)) {
    WritePrivateProfileStringA("Server", "Password", "", user.c_str());
  }
  WriteChosenServer(servers_[selected]);
  LoadF10Info(servers_[selected].network);
  if (verify_) {
    if (!VerifyQuoteAccount(verify_, servers_[selected], userName_, password_, Handle())) {
      EnableLoginControls(true);
      return;
    }
  }
  Timer3->SetEnabled(true);
  StopLoginThread(false);
  loginThread_ = std::make_unique<LoginThread>(login_, Handle(), reLogin_);
  if (!loginThread_->Start()) {
    loginThread_.reset();
    PostMessageA(Handle(), UM_LOGIN_ERROR, 0, 1);
  }
}

void TClientRight::Edit1KeyDown(TObject* Sender, WORD& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  if (Sender == Edit1) {
    if (Edit2->CanFocus()) Edit2->SetFocus();
    Edit2->SelectAll();
  } else if (Button1->Enabled()) {
    Button1Click(Button1);
  }
  Key = 0;
}

void TClientRight::ListBox1KeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_RETURN && Button1->Enabled()) Button1Click(Button1);
}

void TClientRight::CheckBox1Click(TObject*) { remember_ = CheckBox1->Checked() ? 1 : 0; }

void TClientRight::Label1Click(TObject* Sender) {
  CheckBox1->SetChecked(!CheckBox1->Checked());
  CheckBox1Click(Sender);
}

void TClientRight::CheckBox4Click(TObject*) {
  ConfigureMgr::GetInstance()->SetInt(4, "Parameter", "DownEach", CheckBox4->Checked() ? 1 : 0);
}

void TClientRight::Label2Click(TObject* Sender) {
  CheckBox4->SetChecked(!CheckBox4->Checked());
  CheckBox4Click(Sender);
}

void TClientRight::Button4Click(TObject*) {
  auto dialog = std::make_unique<TQuoteNetworkDlg>(this);
  dialog->SetSelectedServer(ListBox1->ItemIndex());
  int result;
  {
    ModalDialogScope flags;
    result = dialog->ShowModal();
  }
  if (result != mrOk) return;
  ReadServerTable();
  // Only the list follows the dialog: what the user typed into the login edits stays.
  const int selected = dialog->GetSelectedServer();
  if (selected >= -1 && selected < ListBox1->Items()->Count()) ListBox1->SetItemIndex(selected);
  LoadServerSpeeds();
}

void TClientRight::XPButton3Click(TObject* Sender) {
  if (Button4->Enabled()) Button4Click(Sender);
}

void TClientRight::Button5Click(TObject*) {
  auto dialog = std::make_unique<TSrvSpdTestDlg>(this);
  dialog->SetSelectedServer(ListBox1->ItemIndex());
  int result;
  {
    ModalDialogScope flags;
    result = dialog->ShowModal();
  }
  if (result == mrOk) {
    // As after the network settings: the typed user name and password stay.
    const int selected = dialog->GetSelectedServer();
    if (selected >= -1 && selected < ListBox1->Items()->Count()) ListBox1->SetItemIndex(selected);
    LoadServerSpeeds();
    char today[16];
    std::snprintf(today, sizeof today, "%d", TodayYmd());
    WritePrivateProfileStringA("SpeedTest", "LastSpeedTestData", today, kServerIni);
  }
}

void TClientRight::LabelTestClick(TObject* Sender) {
  if (Button5->Enabled()) Button5Click(Sender);
}

void TClientRight::LabelOptionClick(TObject*) {
  static bool manualSeries = true;
  if (retryOrder_.empty() && manualSeries) {
    chosen_ = ListBox1->ItemIndex();
    BuildRetryOrder(chosen_);
    manualSeries = false;
  }
  const int n = PopNextServer();
  if (n >= 0) {
    ListBox1->SetItemIndex(n);
    return;
  }
  ListBox1->SetItemIndex(chosen_);
  manualSeries = true;
  MessageBoxA(Handle(), "最后一台服务器", "信息", MB_OK);
}

void TClientRight::LabelOfflineClick(TObject*) {
  SetModalResult(!reLogin_ && Button3->Enabled() ? kLoginOffline : kLoginQuit);
}

void TClientRight::LabelQuitClick(TObject*) {
  if (Button2->Enabled()) SetModalResult(kLoginQuit);
}

void TClientRight::XPButton4Click(TObject*) {
  if (!reLogin_ && Application) Application->Minimize();
}

void TClientRight::Image2MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  SendMessageA(Handle(), WM_SYSCOMMAND, 0xF012, 0);
}

void TClientRight::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (loginThread_) DisconnectQuoteClients();
  SetStatusText("连接服务器超时");
}

void TClientRight::Timer2Timer(TObject*) {
  Timer2->SetInterval(65535);
  Timer2->SetEnabled(false);
  // An end already asked for (a signal while the window is up) offers nothing: a speed test
  // opened now would hold the end until someone closed it.
  if (ModalResult() != mrNone || (MainForm() && MainForm()->IsClosing())) return;
  const int last = static_cast<int>(
      GetPrivateProfileIntA("SpeedTest", "LastSpeedTestData", 0, kServerIni));
  const int ask = static_cast<int>(GetPrivateProfileIntA("SpeedTest", "AskSpeedTest", 1, kServerIni));
  if (ask == 0 && last != 0) return;
  const int days = DaysBetweenYmdPacked(static_cast<uint32_t>(last), static_cast<uint32_t>(TodayYmd()));
  const int interval =
      static_cast<int>(GetPrivateProfileIntA("SpeedTest", "TestIntervalDays", 30, kServerIni));
  if (days > interval || days < 0) Button5Click(nullptr);
}

void TClientRight::Timer3Timer(TObject*) {
  ++dotCount_;
  ShowStatus();
  if (dotCount_ > 2) dotCount_ = 0;
}

void TClientRight::OnLoginError(TMessage& m) {
  char* text = reinterpret_cast<char*>(m.WParam);
  StopLoginThread(false);
  Timer1->SetEnabled(false);
  Timer3->SetEnabled(false);
  char line[512];
  std::snprintf(line, sizeof line, "提示: %s", text && *text ? text : "出错");
  delete[] text;
  SetStatusText(line);
  EnableLoginControls(true);
  BringToFront();
  if (m.LParam == 2) PostMessageA(Handle(), UM_TRY_NEXT_SERVER, 0, 0);
}

void TClientRight::EndSeries() {
  SetStatusText("所有服务器的连接尝试均已失败");
  MessageBoxA(Handle(), "无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  ",
              "错误", MB_OK | MB_ICONERROR);
  EnableLoginControls(true);
}

void TClientRight::TryNextServer() {
  if (GetPrivateProfileIntA("Option", "AutoChangeServer", 1, kServerIni) == 0 &&
      MessageBoxA(Handle(), "登录失败，是否尝试其它服务器？", "错误",
                  MB_YESNO | MB_ICONQUESTION) != IDYES) {
    EndSeries();
    return;
  }
  const int n = PopNextServer();
  if (n < 0) {
    ListBox1->SetItemIndex(chosen_);
    EndSeries();
    return;
  }
  ListBox1->SetItemIndex(n);
  char line[128];
  std::snprintf(line, sizeof line, "尝试连接服务器 %s", servers_[n].name);
  SetStatusText(line);
  Button1Click(nullptr);
}

void TClientRight::WndProc(TMessage& Message) {
  char line[128];
  // Messages arrive while the constructor is still placing the controls.
  if (!Timer3) {
    TForm::WndProc(Message);
    return;
  }
  const int selected = ListBox1->ItemIndex();
  const char* name = selected >= 0 && selected < serverCount_ ? servers_[selected].name : "";
  switch (Message.Msg) {
    case WM_NCPAINT:
      Message.Result = 0;
      return;
    case UM_TRY_NEXT_SERVER:
      TryNextServer();
      Message.Result = 0;
      return;
    case UM_LOGIN_ERROR:
      OnLoginError(Message);
      break;
    case UM_LOGIN_SYNC: {
      const auto i = static_cast<unsigned>(Message.LParam);
      std::snprintf(line, sizeof line, "提示: 同步 %s 信息",
                    i < static_cast<unsigned>(kMaxMarkets) ? MarketInfoImage[i].name : "");
      SetStatusText(line);
      break;
    }
    case UM_LOGIN_DONE:
      Timer3->SetEnabled(false);
      SetModalResult(kLoginLoggedIn);
      break;
    case UM_LOGIN_CONNECTING:
      Timer1->SetEnabled(false);
      Timer1->SetInterval(
          static_cast<unsigned>(GetPrivateProfileIntA("Option", "LoginTimeout", 5000, kServerIni)));
      Timer1->SetEnabled(true);
      std::snprintf(line, sizeof line, Message.WParam == 1 ? "尝试连接服务器 %s 的缓存IP"
                                                           : "尝试连接服务器 %s",
                    name);
      SetStatusText(line);
      break;
    case UM_LOGIN_CONNECTED:
      SetStatusText("提示: 服务器连接中");
      break;
    case UM_LOGIN_VERSION:
      if (Message.WParam == 0) SetStatusText("提示: 检查版本信息");
      if (Message.WParam == 1 || Message.WParam == 2) SetStatusText("提示: 版本需要升级");
      if (Message.WParam == 2) {
        MessageBoxA(Owner() ? static_cast<TWinControl*>(Owner())->Handle() : Handle(),
                    "客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  ", "提示",
                    MB_OK | MB_ICONERROR);
      }
      break;
    case UM_LOGIN_DOWNLOAD: {
      const auto step = static_cast<unsigned>(Message.LParam);
      if (const char* text = DownloadStepText(step)) {
        SetStatusText(text);
      } else {
        std::snprintf(line, sizeof line, "提示: 更新配置文件 %d", static_cast<int>(step - 14));
        SetStatusText(line);
      }
      break;
    }
    case UM_RELOGIN_DONE:
      Timer1->SetEnabled(false);
      break;
    case UM_LOGIN_ABORT:
      Timer1->SetEnabled(false);
      if (loginThread_) DisconnectQuoteClients();
      break;
    case UM_DATA_INIT:
      if (Message.WParam == 0) SetStatusText("提示: 开始数据初始化");
      if (Message.WParam == 1) SetStatusText("提示: 初始化期权数据");
      break;
    default:
      break;
  }
  TForm::WndProc(Message);
}
