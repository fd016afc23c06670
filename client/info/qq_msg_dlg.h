// The message pop-up: a small borderless top-most window at the bottom right of the main window
// when the quote server delivered real-time messages (kind 2) or a network notice (kind 3). It
// shows one message at a time as a page of the news web server, with "上一条" / "下一条" and a
// counter; a notice offers a check mark that stops further notices for the rest of the day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/web_browser.h"

constexpr int kRtMsgRecordSize = 234;

struct RtMsgItem {
  uint32_t number;
  char page[127];  // the page path, terminated
};

// The records of .\RTMSG.TMP: none unless its size is a non-zero multiple of the record.
std::vector<RtMsgItem> ReadRtMsgFile(const char* path = ".\\RTMSG.TMP");
// The address of a message page: [News] URL ("http://" put in front unless it names http: or
// https: already), "/" and the page path with every byte outside the URL-safe set
// percent-encoded; cut to 255 characters. "" for an empty URL.
std::string MessagePageAddress(const std::string& base, const char* page);

class TQQMsgDlg : public TForm {
 public:
  explicit TQQMsgDlg(TComponent* owner);
  // The main form deletes the pop-up it owns as it goes: the current one is then none.
  ~TQQMsgDlg() override;

  void SetMessageType(int kind) { kind_ = kind; }
  void FormCreate(TObject* Sender);
  void XPButton1Click(TObject* Sender);  // "下一条"
  void XPButton2Click(TObject* Sender);  // "上一条"
  // A click on the picture at a client point: the close box, or the notice's check mark.
  void Image1Click(int x, int y);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void ShowCurrent();
  void WndProc(TMessage& Message) override;

  int Kind() const { return kind_; }
  int Current() const { return current_; }
  int Count() const { return static_cast<int>(messages_.size()); }
  bool SuppressToday() const { return suppressToday_; }
  std::string Counter() const;

  TImage* Image1;
  TWebBrowser* CppWebBrowser1;
  TXPButton* XPButton1;
  TXPButton* XPButton2;
  TLabel* Label1;

 protected:
  // Never activated: it comes up while the user works elsewhere.
  void CreateParams(TCreateParams& Params) override;

 private:
  void PaintPicture();
  void PaintCheck();

  std::vector<RtMsgItem> messages_;
  int current_ = -1;
  int kind_ = 0;
  int blockedUntil_ = 0;
  bool suppressToday_ = false;
};

// The pop-up the main form holds: the one shown before is destroyed, a new one made for kind.
void ShowMessagePopup(int kind);
TQQMsgDlg* CurrentMessagePopup();
