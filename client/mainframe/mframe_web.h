// The web menus' browser window and the address dialog of a web-page pane.
#pragma once

#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TPanel;
class TWebBrowser;

// "设置新闻地址": the address of a web-page pane, at most 127 characters.
class TTSetNewsUrlForm : public TForm {
 public:
  explicit TTSetNewsUrlForm(TComponent* owner);
  void XPButton1Click(TObject* Sender);

  TLabel* Label1;
  TXPEdit* XPEdit1;
  TXPButton* XPButton1;
  char Url[128];
};

// An address typed or read from the settings, made fit for the browser: blanks, control
// characters and bytes above 0x7F percent-encoded, everything else as it stands. "" unless it is
// an http or https address with a host.
std::string WebAddressForBrowser(const char* address);

// The program's one browser window for the web menus, made on first use; it stays on http and
// https pages.
class TWebPageForm : public TForm {
 public:
  explicit TWebPageForm(TComponent* owner);
  // False (nothing loaded) for an address the browser does not take.
  bool Open(const char* address);
  TWebBrowser* Browser;
  TPanel* Bar;
  TXPButton* CloseButton;  // "关闭"
};

TWebPageForm* WebPageWindow();
void CloseWebPageWindow();
