// The login window "连接至服务器": the user picks a quote server, enters the account and follows
// the login thread's progress; a server that cannot be reached hands over to the next one of a
// retry order built from the measured speeds.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "client/net/account_relay.h"
#include "client/net/login_threads.h"
#include "client/net/server_info.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPCheckBox;
class TXPImgEdit;
class TXPListBox;

// Modal results of the window.
constexpr int kLoginLoggedIn = 1;
constexpr int kLoginQuit = 2;
constexpr int kLoginOffline = 3;

class TClientRight : public TForm {
 public:
  // login: the main window's login steps the login thread runs (kept, not owned).
  TClientRight(TComponent* owner, BYTE reLogin, QuoteLogin* login);
  ~TClientRight() override;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void ListBox1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void CheckBox1Click(TObject* Sender);
  void Label1Click(TObject* Sender);
  void CheckBox4Click(TObject* Sender);
  void Label2Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void XPButton3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void LabelTestClick(TObject* Sender);
  void LabelOptionClick(TObject* Sender);
  void LabelOfflineClick(TObject* Sender);
  void LabelQuitClick(TObject* Sender);
  void XPButton4Click(TObject* Sender);
  void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Timer3Timer(TObject* Sender);
  void WndProc(TMessage& Message) override;

  void SetStatusText(const std::string& text);
  void EnableLoginControls(bool enable);
  void SelectServer(int index);
  void BuildRetryOrder(int excluded);
  int PopNextServer();
  void LoadServerSpeeds();
  void LoadSkinImages();

  // The status line as shown (text and dots).
  const std::string& StatusLine() const { return shown_; }
  int ServerCount() const { return serverCount_; }
  const SERVERINFO& Server(int i) const { return servers_[i]; }
  const std::deque<int>& RetryOrder() const { return retryOrder_; }
  bool LoginRunning() const { return loginThread_ != nullptr; }
  // 0 first login, 1 connecting again from the running terminal; fixed at construction.
  BYTE ReLoginMode() const { return reLogin_; }
  // For an account library that is loaded without the process's module search.
  void SetVerifyEntry(KVVerifyAccountProc verify, bool libraryLoaded);

  TImage* Image2 = nullptr;
  TLabel* Label6 = nullptr;
  TXPImgEdit* Edit1 = nullptr;
  TXPImgEdit* Edit2 = nullptr;
  TXPCheckBox* CheckBox1 = nullptr;
  TLabel* Label1 = nullptr;
  TXPCheckBox* CheckBox4 = nullptr;
  TLabel* Label2 = nullptr;
  TXPListBox* ListBox1 = nullptr;
  TLabel* LabelTest = nullptr;
  TLabel* LabelOption = nullptr;
  TLabel* LabelOffline = nullptr;
  TLabel* LabelQuit = nullptr;
  TXPButton* XPButton1 = nullptr;
  TXPButton* XPButton2 = nullptr;
  TXPButton* XPButton3 = nullptr;
  TXPButton* XPButton4 = nullptr;
  TXPButton* XPButton5 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TButton* Button5 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;
  TTimer* Timer3 = nullptr;
  TImageList* ImgList[6] = {};  // 1 to 5 used, as the skin files number them

 private:
  void ReadServerTable();
  void StopLoginThread(bool cancel);
  void OnLoginError(TMessage& m);
  void TryNextServer();
  void EndSeries();
  void ShowStatus();

  BYTE reLogin_;
  QuoteLogin* login_;
  SERVERINFO servers_[kMaxServers];
  int serverCount_ = 0;
  BYTE remember_ = 1;
  char userName_[32] = {};
  char password_[32] = {};
  int chosen_ = 0;
  std::string statusText_;
  std::string shown_;
  int dotCount_ = 0;
  std::deque<int> retryOrder_;
  std::unique_ptr<LoginThread> loginThread_;
  bool libraryLoaded_ = false;
  KVVerifyAccountProc verify_ = nullptr;
};

// Today's local date as yyyymmdd.
int TodayYmd();
