// The system message window: the quote service's system page in the embedded browser, or one of
// the service's text files (real-time message, update notes, trading advertisement, notice) in a
// rich edit whose first line may carry the address behind the "查看" button. Modeless, on top;
// the opener sets the caption and shows it unless the mode became '0'.
#pragma once

#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_rich_edit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/web_browser.h"

// The system page's address: the base ("http://" put in front unless it names http or https
// already), "/", the page name and "?temp=" with the number, which keeps caches from answering.
std::string SystemPageAddress(const std::string& base, const std::string& page, int number);

// Opens a web address in the desktop's browser the way the service's windows do: as the
// browser's argument first, then as the address alone; only http and https addresses ever open.
// Shows "无法启动浏览器。" over owner when neither works. False then.
bool OpenWebAddress(HWND owner, const std::string& address);

class TSysMsgDlg : public TForm {
 public:
  // mode: 'a' the system page, 'b' .\rtmsg.txt, 'u' .\update.txt (the system page after the first
  // close), 'd' .\tradead.txt, anything else .\notice.txt closed only by its "确定" button.
  TSysMsgDlg(TComponent* owner, int mode);

  // The mode after construction: '0' when the system page could not be shown.
  char Mode() const { return mode_; }
  const std::string& LinkAddress() const { return link_; }
  bool ShowSystemPage();

  void Button1Click(TObject* Sender);
  void XPButton2Click(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void WndProc(TMessage& Message) override;

  TXPRichEdit* XPRichEdit1;
  TWebBrowser* CppWebBrowser1;
  TXPButton* Button1;   // "关闭"
  TXPButton* XPButton2;  // "查看"

 private:
  void ShowBrowser(bool browser);
  void LoadText(const char* path, bool linkLine);
  void OnLinkNotify(const ENLINK& link);

  char mode_;
  std::string link_;
};
