#include "client/net/sys_msg_window.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "client/controls/control_pack.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/file_access.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"

namespace {

constexpr int kMaxLink = 511;
constexpr int kMaxBase = 255;
// SYSMSG.TMP: the first message record; its page name lies at byte 106.
constexpr int kRecordSize = 234;
constexpr int kPageNameAt = 106;
constexpr int kMaxPageName = 127;
constexpr int kInView = 8;
constexpr int kOutOfView = 800;

bool Opened(HINSTANCE h) { return reinterpret_cast<uintptr_t>(h) > 32; }

}  // namespace

std::string SystemPageAddress(const std::string& base, const std::string& page, int number) {
  std::string address = base;
  // An https base is a scheme already; only a base without one gets http.
  if (strncasecmp(base.c_str(), "http:", 5) != 0 && strncasecmp(base.c_str(), "https:", 6) != 0)
    address = "http://" + base;
  char tail[32];
  std::snprintf(tail, sizeof tail, "?temp=%d", number);
  return address + "/" + page + tail;
}

bool OpenWebAddress(HWND owner, const std::string& address) {
  // The layer starts no program: the browser's name fails and the address alone goes to the
  // desktop's URL handler, as one argument, when it is an http or https URL.
  if (Opened(ShellExecuteA(owner, "open", "IEXPLORE.EXE", address.c_str(), nullptr, SW_SHOWNORMAL)) ||
      Opened(ShellExecuteA(owner, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL)))
    return true;
  MessageBoxA(owner, "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
  return false;
}

TSysMsgDlg::TSysMsgDlg(TComponent* owner, int mode) : TForm(owner), mode_(static_cast<char>(mode)) {
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(512);
  SetClientHeight(356);

  XPRichEdit1 = xpc::Place<TXPRichEdit>(this, kInView, 8, 496, 306);
  XPRichEdit1->SetReadOnly(true);
  XPRichEdit1->SetScrollBars(ssVertical);
  CppWebBrowser1 = xpc::Place<TWebBrowser>(this, kOutOfView, 8, 496, 306);
  XPButton2 = xpc::Place<TXPButton>(this, 336, 324, 80, 24);
  XPButton2->SetCaption("查看");
  XPButton2->SetVisible(false);
  Button1 = xpc::Place<TXPButton>(this, 424, 324, 80, 24);
  Button1->SetCaption("关闭");
  Button1->SetDefault(true);
  Button1->SetCancel(true);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
  // The rich edit takes every key for itself, so with the text focused Esc would never reach the
  // cancel button: the form answers it first.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE || !Button1->Cancel()) return;
    key = 0;
    Button1Click(Button1);
  };

  XPRichEdit1->SetAutoUrlDetect(true);
  XPRichEdit1->SetEventMask(XPRichEdit1->EventMask() | ENM_LINK);
  ShowBrowser(false);
  switch (mode_) {
    case 'a':
      mode_ = '0';
      if (ShowSystemPage()) mode_ = 'a';
      break;
    case 'b': LoadText(".\\rtmsg.txt", true); break;
    case 'u': LoadText(".\\update.txt", true); break;
    case 'd': LoadText(".\\tradead.txt", true); break;
    default:
      LoadText(".\\notice.txt", false);
      SetBorderIcons(TBorderIcons());
      Button1->SetCancel(false);
      Button1->SetCaption("确定");
      break;
  }
}

void TSysMsgDlg::ShowBrowser(bool browser) {
  CppWebBrowser1->SetLeft(browser ? kInView : kOutOfView);
  XPRichEdit1->SetLeft(browser ? kOutOfView : kInView);
}

void TSysMsgDlg::LoadText(const char* path, bool linkLine) {
  TStrings* lines = XPRichEdit1->Lines();
  if (!lines->LoadFromFile(path)) return;
  if (!linkLine || lines->Count() == 0) return;
  AnsiString first = lines->Strings(0);
  if (first.Length() > 3 && std::strncmp(first.c_str(), "URL:", 4) == 0) {
    link_.assign(first.c_str() + 4, std::min(first.Length() - 4, kMaxLink));
    lines->Delete(0);
  }
  XPButton2->SetVisible(!link_.empty());
}

bool TSysMsgDlg::ShowSystemPage() {
  const int file = FileOpen(".\\SYSMSG.TMP", "rb", 0);
  if (file <= 0) return false;
  ShowBrowser(true);
  char record[kRecordSize + 1] = {};
  FileRead(file, record, 1, kRecordSize);
  FileClose(file);
  const std::string page(record + kPageNameAt, strnlen(record + kPageNameAt, kMaxPageName));
  if (page.empty()) return false;
  std::string base = ConfigureMgr::GetInstance()->GetString(0, "News", "URL", "");
  if (base.size() > kMaxBase) base.resize(kMaxBase);
  if (base.empty()) return false;
  // A new number at every display, so no cache answers for the page.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::minstd_rand random(static_cast<unsigned>(now.tv_sec * 1000003 + now.tv_nsec));
  const int number = std::uniform_int_distribution<int>(0, 32767)(random);
  CppWebBrowser1->Navigate(SystemPageAddress(base, page, number).c_str());
  return true;
}

void TSysMsgDlg::Button1Click(TObject*) { Close(); }

void TSysMsgDlg::XPButton2Click(TObject*) {
  if (!link_.empty()) OpenWebAddress(Handle(), link_);
}

void TSysMsgDlg::FormCloseQuery(TObject*, bool& CanClose) {
  if (mode_ != 'u') return;
  mode_ = 'a';
  link_.clear();
  XPButton2->SetVisible(false);
  SetCaption("系统消息");
  // With no system page there is nothing to turn into: the close goes through at once rather
  // than leaving the notes up under a new caption.
  if (!ShowSystemPage()) return;
  mode_ = '0';
  CanClose = false;
}

void TSysMsgDlg::OnLinkNotify(const ENLINK& link) {
  if (link.msg != WM_LBUTTONDOWN) return;
  const AnsiString text = XPRichEdit1->GetText();
  const int from = std::max(0, static_cast<int>(link.chrg.cpMin));
  const int to = link.chrg.cpMax < 0 ? text.Length() : std::min(text.Length(), static_cast<int>(link.chrg.cpMax));
  if (to <= from) return;
  if (to - from > kMaxLink) {
    MessageBoxA(Handle(), "链接地址太长。  ", "错误", MB_ICONWARNING);
    return;
  }
  OpenWebAddress(Handle(), std::string(text.c_str() + from, to - from));
}

void TSysMsgDlg::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NOTIFY && Message.LParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(Message.LParam);
    if (header->code == EN_LINK && XPRichEdit1->HandleAllocated() &&
        header->hwndFrom == XPRichEdit1->Handle()) {
      OnLinkNotify(*reinterpret_cast<const ENLINK*>(Message.LParam));
      Message.Result = 0;
      return;
    }
  }
  TForm::WndProc(Message);
}
