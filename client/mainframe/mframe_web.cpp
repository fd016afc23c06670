// The six web menus of the menu bar, filled from the user settings, their browser window, and
// the address dialog of a web-page pane.
#include "client/mainframe/mframe_web.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/controls/close_strip.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/string_helpers.h"
#include "client/mainframe/mframe.h"
#include "client/controls/xp_button.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/program_start.h"

namespace {

constexpr char kDefaultMenuName[] = "网站";

std::string Setting(const char* section, const char* key, const char* def, size_t size) {
  std::string v = ConfigureMgr::GetInstance()->GetString(7, section, key, def);
  if (v.size() > size - 1) v.resize(size - 1);
  return v;
}

TWebPageForm* g_webWindow = nullptr;

}  // namespace

TTSetNewsUrlForm::TTSetNewsUrlForm(TComponent* owner) : TForm(owner) {
  Name = "TSetNewsUrlForm";
  SetCaption("设置新闻地址");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(360);
  SetClientHeight(96);
  std::memset(Url, 0, sizeof Url);
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(14, 12, 330, 14);
  Label1->SetCaption("新闻窗口地址：");
  XPEdit1 = new TXPEdit(this);
  XPEdit1->SetBounds(14, 32, 330, 21);
  XPEdit1->SetParent(this);
  XPEdit1->SetText("http://");
  XPButton1 = new TXPButton(this);
  XPButton1->SetBounds(269, 62, 75, 25);
  XPButton1->SetParent(this);
  XPButton1->SetCaption("确定");
  XPButton1->SetDefault(true);
  XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
  // Esc cancels: the caller keeps what it had.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
}

void TTSetNewsUrlForm::XPButton1Click(TObject*) {
  AnsiStringToBuffer(XPEdit1->Text(), Url, sizeof Url);
  SetModalResult(mrOk);
}

std::string WebAddressForBrowser(const char* address) {
  if (!address) return std::string();
  size_t scheme = 0;
  if (strncasecmp(address, "http://", 7) == 0) scheme = 7;
  else if (strncasecmp(address, "https://", 8) == 0) scheme = 8;
  else return std::string();
  const char first = address[scheme];
  if (!first || first == '/' || first == '?' || first == '#' || first == '@' || first == ':' ||
      first == ' ')
    return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
    if (*p <= 0x20 || *p >= 0x7F || *p == '"' || *p == '<' || *p == '>' || *p == '\\' || *p == '^' ||
        *p == '`' || *p == '{' || *p == '|' || *p == '}') {
      out += '%';
      out += kHex[*p >> 4];
      out += kHex[*p & 15];
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

TWebPageForm::TWebPageForm(TComponent* owner) : TForm(owner) {
  Name = "WebPageForm";
  TCustomForm::SetPosition(poMainFormCenter);
  SetBounds(0, 0, 900, 640);
  // Closes without a window manager too, and with Esc wherever the keys are.
  const CloseStrip strip = AddCloseStrip(this, [this] { Close(); });
  Bar = strip.bar;
  CloseButton = strip.button;
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  Browser = new TWebBrowser(this);
  Browser->SetParent(this);
  Browser->SetAlign(alClient);
  // Links that ask for a window of their own stay in this one, on the web only.
  Browser->OnNewWindow = [this](TObject*, const AnsiString& url, bool& cancel) {
    cancel = true;
    Open(url.c_str());
  };
}

bool TWebPageForm::Open(const char* address) {
  const std::string url = WebAddressForBrowser(address);
  if (url.empty()) return false;
  SetCaption(url.c_str());
  Browser->Navigate(url.c_str());
  Show();
  BringToFront();
  return true;
}

TWebPageForm* WebPageWindow() {
  if (!g_webWindow) g_webWindow = new TWebPageForm(MFrame);
  return g_webWindow;
}

void CloseWebPageWindow() {
  delete g_webWindow;
  g_webWindow = nullptr;
}

void TMFrame::OpenWebAddress(const char* address) {
  // The web in the program's browser; a local document with the desktop's handler.
  if (WebAddressForBrowser(address).empty() ? OpenLinkOrDocument(address) : WebPageWindow()->Open(address)) return;
  MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::BuildWebMenus() {
  TMenuItem* const menus[6] = {N92, N91, N90, N50, N93, N25};
  for (TMenuItem* m : menus) {
    m->SetCaption("");
    m->SetVisible(false);
  }
  for (int i = 1;; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "MenuName%d", i);
    const std::string name = Setting("Web", key, kDefaultMenuName, 512);
    if (i <= 6) {
      TMenuItem* menu = menus[i - 1];
      using Click = void (TMFrame::*)(TObject*);
      static constexpr Click kClicks[6] = {&TMFrame::N92Click, &TMFrame::N91Click, &TMFrame::N90Click,
                                           &TMFrame::N50Click, &TMFrame::N93Click, &TMFrame::N25Click};
      menu->OnClick = [this, click = kClicks[i - 1]](TObject* s) { (this->*click)(s); };
      if (!name.empty()) {
        menu->SetVisible(true);
        menu->SetCaption(name.c_str());
        for (int j = 1;; ++j) {
          char entryKey[32];
          std::snprintf(entryKey, sizeof entryKey, "%s%d%d", "Web", i, j);
          const std::string value = Setting("WEB", entryKey, "", 256);
          if (value.empty()) break;
          auto* item = new TMenuItem(nullptr);
          item->Tag = j - 1;
          item->SetCaption(value.substr(0, value.find(':')).c_str());
          item->OnClick = [this](TObject* s) { WebClick(s); };
          menu->Add(item);
        }
        if (i == 6 && !Setting("Web", "Wap", "", 512).empty()) {
          if (menu->Count() > 0) {
            auto* line = new TMenuItem(nullptr);
            line->SetCaption("-");
            menu->Add(line);
          }
          auto* extra = new TMenuItem(nullptr);
          extra->SetCaption("Tirenzo");
          extra->OnClick = [this](TObject*) { WebMenuClick(4); };
          menu->Add(extra);
        }
        if (menu->Count() == 0) menu->SetVisible(false);
      }
    }
    if (name == kDefaultMenuName) break;
  }
}

void TMFrame::WebClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item || !item->Parent()) return;
  TMenuItem* const menus[6] = {N92, N91, N90, N50, N93, N25};
  int n = 0;
  for (int i = 0; i < 6; ++i)
    if (item->Parent() == menus[i]) n = i + 1;
  if (n == 0) return;
  char number[16], key[32];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(item->Tag) + 1);
  std::snprintf(key, sizeof key, "Web%d%s", n, number);
  const std::string value = Setting("WEB", key, "", 512);
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return;
  OpenWebAddress(value.c_str() + colon + 1);
}

void TMFrame::N92Click(TObject*) { WebMenuClick(1); }
void TMFrame::N91Click(TObject*) { WebMenuClick(2); }
void TMFrame::N90Click(TObject*) { WebMenuClick(3); }
void TMFrame::N50Click(TObject*) { WebMenuClick(4); }
void TMFrame::N93Click(TObject*) { WebMenuClick(5); }
void TMFrame::N25Click(TObject*) { WebMenuClick(6); }

void TMFrame::WebMenuClick(int number) {
  TMenuItem* const menus[6] = {N92, N91, N90, N50, N93, N25};
  if (number < 1 || number > 6) return;
  char key[8];
  std::snprintf(key, sizeof key, "Wap%d", number);
  const std::string value = Setting("Web", key, "", 512);
  if (value.empty()) return;
  menus[number - 1]->Clear();
  OpenWebAddress(value.c_str());
}
