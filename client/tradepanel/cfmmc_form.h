// The margin-monitoring centre's page ("保证金监控中心"): the investor's page at the centre,
// opened in the browser by posting the login the trade library delivered; the fund settlement
// page ("资金结算表") of the post-login sequence; and the funds-transfer password prompt
// ("出入金密码验证") that the function tree asks before the funds page. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/tradepanel/panel_state.h"
#include "platform/vcl/forms.h"

class TWebBrowser;
class TXPButton;
class TXPEdit;

#pragma pack(push, 1)
// The centre's login as result kind 35 delivers it; every text ends within its field.
struct CfmmcLogin {
  char companyId[11];
  char userId[13];
  int32_t keyId;
  char password[24];
};
#pragma pack(pop)
static_assert(sizeof(CfmmcLogin) == 52);

// The form the centre's page is posted with.
struct CfmmcPost {
  std::string url;          // "" when the address is not https: nothing is sent
  std::string body;         // application/x-www-form-urlencoded, every value percent-encoded
  std::string contentType;  // "application/x-www-form-urlencoded"
};
// A value percent-encoded for a form body: letters, digits and "-._~" stay, every other byte is
// %XX (a blank too), so no value can add a field of its own.
std::string FormEncode(const std::string& value);
// The post of a login to the address, with the program's version (major x 10,000,000 + minor x
// 10,000 + third part).
CfmmcPost BuildCfmmcPost(const CfmmcLogin& login, const std::string& url, uint32_t version);
// [CFMMC] URL of Setting.ini, its default the centre's investor service.
std::string CfmmcAddress();

class TQueryCFMMCForm : public TForm {
 public:
  TQueryCFMMCForm(TComponent* owner, const CfmmcLogin& login);
  ~TQueryCFMMCForm() override;
  // Posts the login to the centre; the browser shows its answer.
  void FormShow();
  TWebBrowser* CppWebBrowser1 = nullptr;
  // The form's own copy; wiped when the form closes.
  const CfmmcLogin& Login() const { return login_; }
  void WipeLogin();

 private:
  CfmmcLogin login_;
};

// Result kind 35: the page shown modally between the modal flags, then destroyed.
void ShowCfmmcPage(const CfmmcLogin& login);
// The query page's message line for a failed kind 35 (it shows it only on its statement tab);
// empty until the query page sets it.
extern std::function<void(const char* text, uint32_t color)> CfmmcFailureLine;

class TFundtableDlg : public TForm {
 public:
  explicit TFundtableDlg(TComponent* owner);
  void FormResize();
  // Opens the logged-in account's settlement page.
  void OpenPage();
  TWebBrowser* CppWebBrowser1 = nullptr;
};
// "https://host:port/tradeweb/hq/zjjs.jsp?firmID=<account>", the host and port from [FundSettle]
// Server of usersetting.ini ("" when it holds more than a host and a port); the account
// percent-encoded.
std::string FundSettlementAddress(const char* account);
// The post-login sequence's page, shown modally: the start-up's dialog when there is one (kept
// hidden for the next time), else one made for the call.
void ShowFundSettlement(TComponent* owner);

class TIOfundsValidateDiag : public TForm {
 public:
  explicit TIOfundsValidateDiag(TComponent* owner);
  ~TIOfundsValidateDiag() override;
  void XPButton1Click();
  TXPEdit* XPEdit1 = nullptr;
  TXPButton* XPButton1 = nullptr;
  // Message boxes of the prompt go here (tests record them); the default shows them.
  std::function<void(const char* text, const char* title, UINT flags)> ShowBox;
};
// The prompt run modally between the modal flags (the start-up's when there is one): true on OK
// with its text (at most 63 characters) moved into password; its edit is empty before and after
// every use. false when it was closed otherwise.
bool PromptFundsPassword(TComponent* owner, SecretText<64>& password);

// The two dialogs the start-up makes hidden, after the main form; null until then.
extern TFundtableDlg* FundtableDlg;
extern TIOfundsValidateDiag* IOfundsValidateDiag;
void CreateTradingDialogs();
