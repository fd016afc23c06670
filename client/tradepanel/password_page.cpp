/*
 * Builds the password form, checks what was typed, passes a change to the bound trade library and
 * shows the answer that comes later. XPButton25Click reads the edits into secrets and calls the
 * ChangePassword slot. A zero return means only that the request was taken; its outcome arrives
 * separately as a Result. The single page in g_page lives exactly as long as its panel, so it is
 * removed by deleting the panel. g_fundsPassword keeps the last offered types, so they may be set
 * before or after the page is built.
 */
#include "client/tradepanel/password_page.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <string.h>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"

namespace {

std::unique_ptr<TPasswordPage> g_page;

// The page's panel; the page goes with it.
class TPasswordPanel : public TPanel {
 public:
  using TPanel::TPanel;
  ~TPasswordPanel() override {
    // The comparison keeps a panel that is not the current page's from freeing the page.
    if (g_page && g_page->Panel15 == this) g_page.reset();
  }
};
bool g_fundsPassword = false;  // the last set-up offered the funds password

using Secret = SecretText<64>;

// The edit's text straight into a secret, through a buffer that is wiped after.
void ReadSecret(TXPEdit* edit, Secret& out) {
  char buffer[64] = {};
  GetWindowTextA(edit->Handle(), buffer, sizeof buffer);
  out.Set(buffer);
  // A plain memset on a buffer about to go out of scope may be optimised away; explicit_bzero is
  // not.
  explicit_bzero(buffer, sizeof buffer);
}

TXPEdit* PasswordEdit(TWinControl* parent, int left, int top) {
  auto* e = xpc::Place<TXPEdit>(parent, left, top, 140, 20);
  e->SetPasswordChar('*');
  // 63 characters plus the terminating null exactly fill the 64-byte buffer of ReadSecret, so a
  // typed password is not cut short there.
  e->SetMaxLength(63);
  return e;
}

}  // namespace

TPasswordPage::TPasswordPage(TWinControl* parent) {
  Panel15 = new TPasswordPanel(parent);
  Panel15->SetParent(parent);
  Panel15->SetBounds(8, 30, 320, 150);
  Panel15->SetBevelOuter(bvNone);
  TPanel* p = Panel15;
  xpc::MakeLabel(p, 10, 13, "密码类型:");
  XPComboBox2 = xpc::Place<TXPComboBox>(p, 110, 10, 140, 20);
  XPComboBox2->SetStyle(csDropDownList);
  xpc::MakeLabel(p, 10, 41, "当前密码:");
  XPEdit8 = PasswordEdit(p, 110, 38);
  xpc::MakeLabel(p, 10, 69, "新密码:");
  XPEdit9 = PasswordEdit(p, 110, 66);
  xpc::MakeLabel(p, 10, 97, "再次输入新密码:");
  XPEdit10 = PasswordEdit(p, 110, 94);
  XPButton25 = xpc::Place<TXPButton>(p, 110, 122, 75, 22);
  XPButton25->SetCaption("修改");
  XPButton25->OnClick = [this](TObject*) { XPButton25Click(); };
  FillPasswordTypes(g_fundsPassword);
}

// The order of the items matters: XPButton25Click passes the index on as the kind, 0 for the
// trading password and 1 for the funds password. Refilling puts the choice back to 0.
void TPasswordPage::FillPasswordTypes(bool fundsPassword) {
  XPComboBox2->Items()->Clear();
  XPComboBox2->Items()->Add("交易密码");
  if (fundsPassword) XPComboBox2->Items()->Add("资金密码");
  XPComboBox2->SetItemIndex(0);
}

void TPasswordPage::Fail(const char* text) {
  MessageBoxA(nullptr, text, "错误", MB_TOPMOST | MB_ICONERROR);
  GetTradePanelFocus().RefocusTradePanel();
  if (XPEdit8->CanFocus()) XPEdit8->SetFocus();
}

void TPasswordPage::XPButton25Click() {
  // A missing key reads as 1, so only an explicit 0 forbids the change. The edits are then left as
  // typed.
  if (GetPrivateProfileIntA("UI", "ChangeP", 1, "..\\cfg\\Consign.ini") == 0) {
    MessageBoxA(nullptr, "修改密码失败。  ", "错误", MB_TOPMOST | MB_ICONERROR);
    return;
  }
  const int kind = XPComboBox2->ItemIndex();
  // With nothing chosen the index is -1, which must not reach the library as a kind.
  if (kind != 0 && kind != 1) return Fail("请选择要修改的密码的类型。  ");
  Secret current, fresh, again;
  ReadSecret(XPEdit8, current);
  ReadSecret(XPEdit9, fresh);
  ReadSecret(XPEdit10, again);
  if (current.Empty()) return Fail("请输入当前密码。  ");
  if (fresh.Empty()) return Fail("请输入新密码。  ");
  // The comparison is case-sensitive: "Abc123" against "abc123" fails. Only the two new entries
  // are emptied; the current password stays for the next try.
  if (!fresh.Matches(again.c_str())) {
    XPEdit9->SetText("");
    XPEdit10->SetText("");
    return Fail("两次输入的新密码不一致，请重新输入。  ");
  }
  // An unbound slot counts as a refusal with -1. The edits are emptied before rc is looked at, so
  // no password stays on screen either way.
  const int rc = g_TradeApi.ChangePassword ? g_TradeApi.ChangePassword(kind, current.c_str(), fresh.c_str()) : -1;
  XPEdit8->SetText("");
  XPEdit9->SetText("");
  XPEdit10->SetText("");
  if (rc != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "修改密码失败 (%i) 。  ", rc);
    return Fail(text);
  }
  GetTradePanelFocus().RefocusTradePanel();
  if (XPEdit8->CanFocus()) XPEdit8->SetFocus();
}

TPasswordPage* GetPasswordPage() { return g_page.get(); }

void InstallPasswordPage(TWinControl* parent) {
  if (!parent) return;
  RemovePasswordPage();
  g_page = std::make_unique<TPasswordPage>(parent);
  g_page->Panel15->SetVisible(false);
}

void RemovePasswordPage() {
  // The panel's destructor resets g_page, so nothing may touch the page after this delete.
  if (g_page) delete g_page->Panel15;  // takes the page with it
}

void FillPasswordTypes(bool fundsPassword) {
  g_fundsPassword = fundsPassword;
  if (g_page) g_page->FillPasswordTypes(fundsPassword);
}

// ---- The library's answers ----------------------------------------------------------------------

namespace trade_results {

void OnPasswordChanged(Result& r) {
  if (!r.failed) {
    MessageBoxA(GetTradePanelSurface().MainWindow(),
                r.lParam != 0 ? "修改资金密码成功，下次请使用新密码。" : "修改交易密码成功，下次登录请使用新密码。  ",
                "修改密码成功", MB_TOPMOST | MB_ICONINFORMATION);
  } else {
    // The text is copied out before the block goes back, and the block goes back before the modal
    // box opens, so it is not held while the user reads.
    const std::string text = r.FailureText();
    r.block.GiveBack();
    MessageBoxA(GetTradePanelSurface().MainWindow(), text.c_str(), "修改密码失败", MB_TOPMOST | MB_ICONERROR);
  }
  GetTradePanelFocus().RefocusTradePanel();
}

// Follows the same steps as OnPasswordChanged; here the two success texts differ only in trailing
// spaces.
void OnFundsTransferPasswordChanged(Result& r) {
  if (!r.failed) {
    MessageBoxA(GetTradePanelSurface().MainWindow(),
                r.lParam != 0 ? "修改出入金密码成功，下次请使用新密码。" : "修改出入金密码成功，下次请使用新密码。  ",
                "修改密码成功", MB_TOPMOST | MB_ICONINFORMATION);
  } else {
    const std::string text = r.FailureText();
    r.block.GiveBack();
    MessageBoxA(GetTradePanelSurface().MainWindow(), text.c_str(), "修改出入金密码失败", MB_TOPMOST | MB_ICONERROR);
  }
  GetTradePanelFocus().RefocusTradePanel();
}

}  // namespace trade_results
