#include "client/tradepanel/cfmmc_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "client/controls/close_strip.h"
#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/net/normal_clnt.h"
#include "client/tradepanel/panel_state.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

std::function<void(const char* text, uint32_t color)> CfmmcFailureLine;

namespace {

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool StartsWithHttps(const std::string& url) {
  if (url.size() <= 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != "https://"[i]) return false;
  return true;
}

void WipeBytes(void* p, size_t n) {
  volatile char* v = static_cast<volatile char*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

std::string FormEncode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

CfmmcPost BuildCfmmcPost(const CfmmcLogin& login, const std::string& url, uint32_t version) {
  CfmmcPost post;
  post.contentType = "application/x-www-form-urlencoded";
  // The password travels in the body: only to a secure address.
  if (!StartsWithHttps(url)) return post;
  post.url = url;
  char productVersion[48];
  std::snprintf(productVersion, sizeof productVersion, "V%u.%u.%u", version / 10000000u, version % 10000000u / 10000u,
                version % 10000u);
  std::string password = FieldText(login.password, sizeof login.password);
  post.body = "companyID=" + FormEncode(FieldText(login.companyId, sizeof login.companyId)) +
              "&userid=" + FormEncode(FieldText(login.userId, sizeof login.userId)) +
              "&keyid=" + FormEncode(std::to_string(login.keyId)) + "&passwd=" + FormEncode(password) +
              "&pcompinfo=" + FormEncode("QX") + "&productinfo=" + FormEncode("TVK") +
              "&productversion=" + FormEncode(productVersion);
  WipeBytes(password.data(), password.size());
  return post;
}

std::string CfmmcAddress() {
  return ConfigureMgr::GetInstance()->GetString(4, "CFMMC", "URL", "https://investorservice.cfmmc.com/loginByKey.do");
}

// ---- The margin-monitoring page ----------------------------------------------------------------

TQueryCFMMCForm::TQueryCFMMCForm(TComponent* owner, const CfmmcLogin& login) : TForm(owner), login_(login) {
  SetCaption("保证金监控中心");
  SetBounds(0, 0, 883, 709);
  SetPosition(poMainFormCenter);
  SetBorderIcons(TBorderIcons() << biSystemMenu << biMaximize << biMinimize);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  // The page fills the form above its close button; Esc is its way out wherever the keys are.
  AddCloseStrip(this, [this] { SetModalResult(mrCancel); });
  CppWebBrowser1 = new TWebBrowser(this);
  CppWebBrowser1->SetParent(this);
  CppWebBrowser1->SetAlign(alClient);
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) { WipeLogin(); };
}

TQueryCFMMCForm::~TQueryCFMMCForm() { WipeLogin(); }

void TQueryCFMMCForm::WipeLogin() { WipeBytes(&login_, sizeof login_); }

void TQueryCFMMCForm::FormShow() {
  CfmmcPost post = BuildCfmmcPost(login_, CfmmcAddress(), ClientVersion);
  if (post.url.empty()) {
    kwin::Log("margin centre: the address is not https; nothing is posted");
  } else {
    CppWebBrowser1->NavigatePost(post.url.c_str(), post.body, post.contentType);
  }
  WipeBytes(post.body.data(), post.body.size());
}

void ShowCfmmcPage(const CfmmcLogin& login) {
  TQueryCFMMCForm form(MainForm() ? MainForm()->DialogOwner() : nullptr, login);
  {
    ModalDialogScope modal;
    form.ShowModal();
  }
  form.WipeLogin();
}

// ---- The fund settlement page ------------------------------------------------------------------

std::string FundSettlementAddress(const char* account) {
  const std::string server =
      ConfigureMgr::GetInstance()->GetString(7, "FundSettle", "Server", "127.0.0.1:8443");
  // A host and a port only: nothing the setting holds can change the scheme or the path.
  if (server.empty()) return "";
  for (unsigned char c : server)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':') return "";
  return "https://" + server + "/tradeweb/hq/zjjs.jsp?firmID=" + FormEncode(account ? account : "");
}

TFundtableDlg::TFundtableDlg(TComponent* owner) : TForm(owner) {
  SetCaption("资金结算表");
  SetClientWidth(721);
  SetClientHeight(706);
  SetPosition(poMainFormCenter);
  AddCloseStrip(this, [this] { SetModalResult(mrCancel); });
  CppWebBrowser1 = new TWebBrowser(this);
  CppWebBrowser1->SetParent(this);
  OnResize = [this](TObject*) { FormResize(); };
  FormResize();
  // The page fills the dialog above its close button; Esc is its way out wherever the keys are.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
  // Made at start-up no account is logged in yet: the page is opened when it is shown.
  if (GetTradePanelState().login.account[0]) OpenPage();
}

void TFundtableDlg::OpenPage() {
  const std::string address = FundSettlementAddress(GetTradePanelState().login.account);
  if (!address.empty()) CppWebBrowser1->Navigate(address.c_str());
}

void TFundtableDlg::FormResize() {
  CppWebBrowser1->SetBounds(0, 0, ClientWidth(), std::max(0, ClientHeight() - kCloseStripHeight));
}

TFundtableDlg* FundtableDlg = nullptr;
TIOfundsValidateDiag* IOfundsValidateDiag = nullptr;

void CreateTradingDialogs() {
  Application->CreateForm(IOfundsValidateDiag);
  Application->CreateForm(FundtableDlg);
}

void ShowFundSettlement(TComponent* owner) {
  if (FundtableDlg) {
    // The account logged in now, not the one of an earlier showing.
    FundtableDlg->OpenPage();
    ModalDialogScope modal;
    FundtableDlg->ShowModal();
    return;
  }
  TFundtableDlg dialog(owner);
  ModalDialogScope modal;
  dialog.ShowModal();
}

// ---- The funds password prompt -----------------------------------------------------------------

TIOfundsValidateDiag::TIOfundsValidateDiag(TComponent* owner) : TForm(owner) {
  SetCaption("出入金密码验证");
  SetBounds(0, 0, 434, 195);
  SetPosition(poMainFormCenter);
  TLabel* label = xpc::MakeLabel(this, 60, 62, "出入金密码:");
  label->Font()->SetName("宋体");
  label->Font()->SetHeight(-15);
  XPEdit1 = xpc::Place<TXPEdit>(this, 160, 58, 180, 22);
  XPEdit1->SetPasswordChar('*');
  XPEdit1->SetMaxLength(40);
  XPButton1 = xpc::Place<TXPButton>(this, 170, 110, 80, 26);
  XPButton1->SetCaption("确定");
  XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
  // Esc cancels the prompt: the tree then goes on without a password, as for a cancel.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    SetModalResult(mrCancel);
  };
  ShowBox = [this](const char* text, const char* title, UINT flags) { MessageBoxA(Handle(), text, title, flags); };
}

TIOfundsValidateDiag::~TIOfundsValidateDiag() { XPEdit1->SetText(""); }

void TIOfundsValidateDiag::XPButton1Click() {
  if (XPEdit1->Text().IsEmpty()) ShowBox("请输入出入金密码。  ", "错误", MB_TOPMOST | MB_ICONERROR);
  // The prompt closes with OK either way; the tree sends nothing for an empty password.
  SetModalResult(mrOk);
}

bool PromptFundsPassword(TComponent* owner, SecretText<64>& password) {
  std::unique_ptr<TIOfundsValidateDiag> own;
  TIOfundsValidateDiag* prompt = IOfundsValidateDiag;
  if (!prompt) prompt = (own = std::make_unique<TIOfundsValidateDiag>(owner)).get();
  // The start-up's prompt serves every transfer: no password typed for one waits for the next.
  prompt->XPEdit1->SetText("");
  int result = mrCancel;
  {
    ModalDialogScope modal;
    result = prompt->ShowModal();
  }
  const bool ok = result == mrOk;
  if (ok) password.Set(prompt->XPEdit1->Text().c_str());
  prompt->XPEdit1->SetText("");
  return ok;
}
