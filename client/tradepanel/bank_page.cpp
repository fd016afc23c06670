/*
 * Builds the bank-transfer page and the funds page on one parent window and keeps them in step
 * with the shared BankPageState. A click or tab change goes through a page's Run: what was typed
 * is captured into the state, a handler that knows nothing of the controls works on that state,
 * Sync shows the result, and the captured passwords are wiped. The hooks set on installing let
 * other code refresh the pages without a click. LayOutBankPages places both pages on the same area
 * and shows at most one of them, chosen by the trading mode.
 */
#include "client/tradepanel/bank_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_tab_control.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/function_tree.h"
#include "client/foundation/configure_mgr.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

std::unique_ptr<TBankTransferPage> g_bankPage;
std::unique_ptr<TFundsPage> g_fundsPage;
// The parent the pages were built on. PagesLifetime and LayOutBankPages compare against it to
// ignore any other window.
TWinControl* g_parent = nullptr;

// The caption is written only when it differs; the colour is set each time.
void SetLine(TLabel* label, const BankLine& line) {
  if (label->Caption() != line.text.c_str()) label->SetCaption(line.text.c_str());
  label->Font()->SetColor(static_cast<TColor>(line.color));
}

// Leaves an edit with the same text alone, so a Sync does not disturb the caret or selection in
// it.
template <class Edit>
void SetText(Edit* edit, const std::string& text) {
  if (edit->Text() != text.c_str()) edit->SetText(text.c_str());
}

// Passwords go one way, from the edit to the state. The state's text is never written back; an
// empty one just clears the edit.
template <class Edit>
void SetSecret(Edit* edit, const SecretText<64>& text) {
  // An edit the handler emptied is emptied; one the handler left keeps what was typed.
  if (text.Empty() && !edit->Text().IsEmpty()) edit->SetText("");
}

template <class Edit>
void CaptureSecret(Edit* edit, SecretText<64>& into) {
  into.Set(edit->Text().c_str());
}

// Null entries are skipped, so a list may name a control that was not created.
void Show(std::initializer_list<TControl*> controls, bool on) {
  for (TControl* c : controls)
    if (c) c->SetVisible(on);
}

// A sunken box for a balance. It starts with the "not asked yet" text, which Sync replaces by the
// state's caption.
TPanel* ValuePanel(TWinControl* parent, int left, int top) {
  auto* p = xpc::Place<TPanel>(parent, left, top, 110, 20);
  p->SetBevelOuter(bvLowered);
  p->SetCaption("待查");
  return p;
}

TXPEdit* PasswordEdit(TWinControl* parent, int left, int top, int maxLength) {
  auto* e = xpc::Place<TXPEdit>(parent, left, top, 120, 20);
  e->SetPasswordChar('*');
  e->SetMaxLength(maxLength);
  return e;
}

TXPButton* Button(TWinControl* parent, int left, int top, int width, const char* caption) {
  auto* b = xpc::Place<TXPButton>(parent, left, top, width, 24);
  b->SetCaption(caption);
  return b;
}

// Wipes the state's copies of what was typed: the edits hold it until the handler empties them.
void WipeCapturedSecrets() {
  // Covers the password edits of both pages, because both Run methods end here. A password edit
  // added to either page needs its entry here too, or its captured copy stays in the state.
  BankPageState& b = GetBankPageState();
  for (SecretText<64>* s : {&b.XPEditBank1, &b.XPEditBank2, &b.XPEdit4, &b.XPEdit7, &b.XPEdit13, &b.XPEdit14, &b.XPEdit15})
    s->Wipe();
}

// Off unless the option is set to something other than 0. The funds page asks once when it builds
// its tabs, while the visibility checks ask again each time.
bool IoFundPasswordAsked() { return ConfigureMgr::GetInstance()->GetInt(8, "Option", "IOfundpwd", 0) != 0; }

// Goes with the parent: the pages' controls are the parent's, so the pages are forgotten then.
class PagesLifetime : public TComponent {
 public:
  using TComponent::TComponent;
  ~PagesLifetime() override {
    // Pages installed again on another parent have changed g_parent, so the end of the old parent
    // leaves the new pages alone.
    if (owner_ == g_parent) RemoveBankTransferPage();
  }
  TWinControl* owner_ = nullptr;
};

// Serves as the BankPageChanged hook. It refreshes both pages, whichever is showing.
void SyncPages() {
  if (g_bankPage) g_bankPage->Sync();
  if (g_fundsPage) g_fundsPage->Sync();
}

}  // namespace

// ---- The bank-transfer page --------------------------------------------------------------------

TBankTransferPage::TBankTransferPage(TWinControl* parent) {
  XPTabControl3 = xpc::Place<TXPTabControl>(parent, 0, 0, 560, 240);
  XPTabControl3->Tabs()->Add("转帐");
  XPTabControl3->Tabs()->Add("查转帐记录");
  XPTabControl3->SetTabIndex(0);
  // Hidden until LayOutBankPages decides which page is shown.
  XPTabControl3->SetVisible(false);
  // The new tab goes into the state before Run, because the Sync at the end of Run sets the tab
  // from the state and would otherwise turn it back.
  XPTabControl3->OnChange = [this](TObject*) {
    GetBankPageState().XPTabControl3 = XPTabControl3->TabIndex();
    Run(XPTabControl3Change);
  };
  XPTabControl3->OnResize = [this](TObject*) { XPTabControl3Resize(); };

  // Lies on the same spot as PanelBank. Sync shows one or the other by PanelBankShown; this one
  // holds just the notice that points to other software.
  PanelBank1 = xpc::Place<TPanel>(XPTabControl3, 3, 26, 554, 210);
  PanelBank1->SetBevelOuter(bvNone);
  PanelBank1->SetColor(clWhite);
  Label18 = xpc::MakeLabel(PanelBank1, 16, 20, "");
  PanelBank1->SetVisible(false);

  PanelBank = xpc::Place<TPanel>(XPTabControl3, 3, 26, 554, 210);
  PanelBank->SetBevelOuter(bvNone);
  PanelBank->SetColor(clWhite);
  PanelBank->OnResize = [this](TObject*) { PanelBankResize(); };
  TPanel* p = PanelBank;
  // Caption i goes to position i of the table below: caption 4, the futures balance, lands at 300,
  // 40, beside PanelBank2.
  const char* captions[6] = {"转帐银行:", "资金密码:", "银行密码:", "转帐金额:", "期货资金:", "银行资金:"};
  const int at[6][2] = {{10, 12}, {10, 40}, {10, 68}, {10, 96}, {300, 40}, {300, 68}};
  for (int i = 0; i < 6; ++i) TransferLabels[i] = xpc::MakeLabel(p, at[i][0], at[i][1], captions[i]);
  XPComboBoxBank = xpc::Place<TXPComboBox>(p, 80, 8, 200, 20);
  XPComboBoxBank->SetStyle(csDropDownList);
  XPComboBoxBank->OnChange = [this](TObject*) {
    // Refilling the list in Sync can change the selected index. Without this check the passing
    // value would overwrite bankSelection before Sync has restored it.
    if (syncing_) return;
    GetBankPageState().bankSelection = XPComboBoxBank->ItemIndex();
    Run(XPComboBoxBankChange);
  };
  XPEditBank1 = PasswordEdit(p, 80, 36, 63);
  XPEditBank2 = PasswordEdit(p, 80, 64, 63);
  XPPriceEditBank2 = xpc::Place<TXPPriceEdit>(p, 80, 92, 120, 20);
  XPButtonBank1 = Button(p, 80, 122, 56, "入金");
  XPButtonBank2 = Button(p, 144, 122, 56, "出金");
  PanelBank2 = ValuePanel(p, 370, 36);
  PanelBank3 = ValuePanel(p, 370, 64);
  // The button numbers run against the panel numbers: XPButtonBank4 stands beside PanelBank2 and
  // XPButtonBank3 beside PanelBank3.
  XPButtonBank4 = Button(p, 486, 34, 48, "查询");
  XPButtonBank3 = Button(p, 486, 62, 48, "查询");
  LabelBankNotice = xpc::MakeLabel(p, 10, 156, "");
  // The query button and the memo overlap the transfer controls; Sync shows one set or the other
  // by tab.
  XPButtonBankQuery = Button(p, 10, 8, 60, "查询");
  XPMemoBank = xpc::Place<TXPMemo>(p, 8, 40, 538, 162);
  XPMemoBank->SetReadOnly(true);
  XPMemoBank->SetScrollBars(ssVertical);
  // Run takes a plain function pointer, so these lambdas capture nothing and carry the direction
  // as a constant: true for money in, false for money out.
  XPButtonBank1->OnClick = [this](TObject*) { Run([] { XPButtonBankTransferClick(true); }); };
  XPButtonBank2->OnClick = [this](TObject*) { Run([] { XPButtonBankTransferClick(false); }); };
  XPButtonBank3->OnClick = [this](TObject*) { Run(XPButtonBank3Click); };
  XPButtonBank4->OnClick = [this](TObject*) { Run(XPButtonBank4Click); };
  XPButtonBankQuery->OnClick = [this](TObject*) { Run(XPButton53QueryClick); };
}

// The one way from a control to a handler on this page. The order matters: the handler reads what
// Capture stored, and Sync shows what the handler changed.
void TBankTransferPage::Run(void (*handler)()) {
  // Controls changed by Sync can fire their own events; those stop here instead of starting a
  // handler again.
  if (syncing_) return;
  Capture();
  handler();
  Sync();
  // Has to follow Sync. Wiped first, the passwords would look emptied by the handler and Sync
  // would clear the edits.
  WipeCapturedSecrets();
}

// The amount is taken as the text typed; it is not converted or checked here.
void TBankTransferPage::Capture() {
  BankPageState& b = GetBankPageState();
  CaptureSecret(XPEditBank1, b.XPEditBank1);
  CaptureSecret(XPEditBank2, b.XPEditBank2);
  b.XPPriceEditBank2 = XPPriceEditBank2->Text().c_str();
}

void TBankTransferPage::Sync() {
  // Stays set until the last line of Sync. A return added in between would leave it set, and Run
  // would then ignore the page's controls.
  syncing_ = true;
  const BankPageState& b = GetBankPageState();
  TStrings* items = XPComboBoxBank->Items();
  // The list is refilled only if the count or an item differs. With 2 items shown and 3 in the
  // state, same is false at once and no item is compared.
  bool same = items->Count() == static_cast<int>(b.bankItems.size());
  for (int i = 0; same && i < items->Count(); ++i) same = items->Strings(i) == b.bankItems[static_cast<size_t>(i)].c_str();
  if (!same) {
    items->Clear();
    for (const std::string& item : b.bankItems) items->Add(item.c_str());
  }
  // Comes after the refill, since clearing the items also drops the selection.
  if (XPComboBoxBank->ItemIndex() != b.bankSelection) XPComboBoxBank->SetItemIndex(b.bankSelection);
  SetLine(LabelBankNotice, b.LabelBankNotice);
  PanelBank2->SetCaption(b.PanelBank2.c_str());
  PanelBank3->SetCaption(b.PanelBank3.c_str());
  SetSecret(XPEditBank1, b.XPEditBank1);
  SetSecret(XPEditBank2, b.XPEditBank2);
  SetText(XPPriceEditBank2, b.XPPriceEditBank2);
  // New text puts the caret at its end. Unchanged text is not written again, so the user's place
  // in it is kept.
  if (XPMemoBank->Text() != b.XPMemoBank.c_str()) {
    XPMemoBank->SetText(b.XPMemoBank.c_str());
    XPMemoBank->SetSelStart(static_cast<int>(b.XPMemoBank.size()));
  }
  if (XPTabControl3->TabIndex() != b.XPTabControl3) XPTabControl3->SetTabIndex(b.XPTabControl3);
  PanelBank->SetVisible(b.PanelBankShown);
  PanelBank1->SetVisible(!b.PanelBankShown);
  if (!b.PanelBankShown) {
    // The name starts as zeroes, so without the API function the notice still reads as a sentence,
    // with an empty name. The text is cut at 127 bytes if need be.
    char name[64] = {}, text[128];
    if (g_TradeApi.GetNameOfTradeSystem) g_TradeApi.GetNameOfTradeSystem(name);
    std::snprintf(text, sizeof text, "请使用%s网上交易软件的银期转帐功能。", name);
    Label18->SetCaption(text);
  }
  // Tab 0 is the transfer form, any other tab the record query.
  const bool transfer = b.XPTabControl3 == 0;
  for (TLabel* l : TransferLabels) l->SetVisible(transfer);
  Show({LabelBankNotice, XPComboBoxBank, XPEditBank1, XPEditBank2, XPPriceEditBank2, PanelBank2, PanelBank3,
        XPButtonBank1, XPButtonBank2, XPButtonBank3, XPButtonBank4},
       transfer);
  Show({XPButtonBankQuery, XPMemoBank}, !transfer);
  syncing_ = false;
}

void TBankTransferPage::XPTabControl3Resize() {
  // 3 pixels stay free at the left, right and bottom, and 27 at the top for the tabs: 560 by 240
  // gives a panel of 554 by 210. A control smaller than its margins gives 0, not a negative size.
  PanelBank->SetBounds(3, 27, std::max(0, XPTabControl3->Width() - 6), std::max(0, XPTabControl3->Height() - 30));
  PanelBank1->SetBounds(3, 27, std::max(0, XPTabControl3->Width() - 6), std::max(0, XPTabControl3->Height() - 30));
}

void TBankTransferPage::PanelBankResize() {
  // Margins of 8 with the query button's row of 40 above: a panel of 554 by 210 gives a memo of
  // 538 by 162, the size it is built with.
  XPMemoBank->SetBounds(8, 40, std::max(0, PanelBank->Width() - 16), std::max(0, PanelBank->Height() - 48));
}

// ---- The funds page ----------------------------------------------------------------------------

TFundsPage::TFundsPage(TWinControl* parent) {
  XPTabControl6 = xpc::Place<TXPTabControl>(parent, 0, 0, 560, 240);
  XPTabControl6->Tabs()->Add("出入金操作");
  XPTabControl6->Tabs()->Add("出入金查询");
  // The password tab must stay the last one, because Sync knows the tabs by index and takes 2 for
  // it.
  if (IoFundPasswordAsked()) XPTabControl6->Tabs()->Add("出入金密码修改");
  XPTabControl6->SetTabIndex(0);
  XPTabControl6->SetVisible(false);
  XPTabControl6->OnChange = [this](TObject*) {
    GetBankPageState().XPTabControl6 = XPTabControl6->TabIndex();
    Run(XPTabControl6Change);
  };
  XPTabControl6->OnResize = [this](TObject*) { XPTabControl6Resize(); };
  Panel18 = xpc::Place<TPanel>(XPTabControl6, 3, 27, 554, 210);
  Panel18->SetBevelOuter(bvNone);
  Panel18->SetColor(clWhite);
  Panel18->OnResize = [this](TObject*) { Panel18Resize(); };
  TPanel* p = Panel18;
  Label30 = xpc::MakeLabel(p, 10, 150, "");
  OperationLabels[0] = xpc::MakeLabel(p, 10, 12, "转帐金额:");
  XPPriceEdit1 = xpc::Place<TXPPriceEdit>(p, 80, 8, 120, 20);
  OperationLabels[1] = xpc::MakeLabel(p, 10, 40, "可取资金:");
  Panel20 = ValuePanel(p, 80, 36);
  XPButton55 = Button(p, 196, 34, 48, "查询");
  Label33 = xpc::MakeLabel(p, 10, 68, "资金密码:");
  // 63 characters, one less than the size of the SecretText the edit is captured into.
  XPEdit4 = PasswordEdit(p, 80, 64, 63);
  Label43 = xpc::MakeLabel(p, 10, 96, "银行密码:");
  XPEdit7 = PasswordEdit(p, 80, 92, 63);
  Label45 = xpc::MakeLabel(p, 300, 40, "银行资金:");
  Panel23 = ValuePanel(p, 370, 36);
  XPButton49 = Button(p, 486, 34, 48, "查询");
  XPButton54 = Button(p, 80, 120, 56, "出金");
  XPButton56 = Button(p, 144, 120, 56, "入金");
  // This button and the list below share the panel with the transfer form and the password form,
  // which is why their positions overlap. Sync shows the controls of one tab at a time.
  XPButton53 = Button(p, 10, 8, 60, "查询");
  XPButtonBankCancel = Button(p, 80, 8, 60, "撤销");
  XPButtonBankCancel->SetEnabled(false);
  LabelTransCancel = xpc::MakeLabel(p, 150, 13, "待处理才可撤");
  XPListViewInOut = xpc::Place<TXPListView>(p, 8, 40, 538, 162);
  XPListViewInOut->SetViewStyle(vsReport);
  XPListViewInOut->SetRowSelect(true);
  XPListViewInOut->SetReadOnly(true);
  // Columns of width 0 are unseen but keep their place, as Sync fills a row by position. Dropping
  // one here means dropping its field there.
  const char* columns[9] = {"序号", "出金/入金", "出入金类型", "出入金额", "支付方式", "状态", "申请人", "申请时间", "备注"};
  const int widths[9] = {0, 70, 80, 90, 0, 70, 0, 130, 0};
  for (int i = 0; i < 9; ++i) {
    TListColumn* c = XPListViewInOut->Columns()->Add();
    c->SetCaption(columns[i]);
    c->SetWidth(widths[i]);
  }
  const char* passwordCaptions[3] = {"当前密码:", "新密码:", "再次输入新密码:"};
  // Pointers to the members, so that the loop can store each new edit in its own member. Rows are
  // 28 apart: the third label is at 68 and its edit at 64.
  TXPEdit** edits[3] = {&XPEdit13, &XPEdit14, &XPEdit15};
  for (int i = 0; i < 3; ++i) {
    PasswordLabels[i] = xpc::MakeLabel(p, 10, 12 + 28 * i, passwordCaptions[i]);
    *edits[i] = PasswordEdit(p, 110, 8 + 28 * i, 40);
  }
  XPButton61 = Button(p, 110, 92, 60, "修改");
  XPButton55->OnClick = [this](TObject*) { Run(XPButton55Click); };
  // The direction flag means the same as on the bank page: false takes money out, true brings it
  // in.
  XPButton54->OnClick = [this](TObject*) { Run([] { XPButtonFundsTransferClick(false); }); };
  XPButton56->OnClick = [this](TObject*) { Run([] { XPButtonFundsTransferClick(true); }); };
  XPButton49->OnClick = [this](TObject*) { Run(XPButtonBank3Click); };
  XPButton53->OnClick = [this](TObject*) { Run(XPButton53Click); };
  XPButton61->OnClick = [this](TObject*) { Run(XPButton61Click); };
}

// Same order as on the bank page, for the same reasons: the handler needs the captured values, and
// the wipe must wait for Sync.
void TFundsPage::Run(void (*handler)()) {
  if (syncing_) return;
  Capture();
  handler();
  Sync();
  WipeCapturedSecrets();
}

// Takes the edits of all tabs, also those hidden at the moment, so a handler finds the current
// text whichever tab it belongs to.
void TFundsPage::Capture() {
  BankPageState& b = GetBankPageState();
  CaptureSecret(XPEdit4, b.XPEdit4);
  CaptureSecret(XPEdit7, b.XPEdit7);
  CaptureSecret(XPEdit13, b.XPEdit13);
  CaptureSecret(XPEdit14, b.XPEdit14);
  CaptureSecret(XPEdit15, b.XPEdit15);
  b.XPPriceEdit1 = XPPriceEdit1->Text().c_str();
}

void TFundsPage::Sync() {
  syncing_ = true;
  const BankPageState& b = GetBankPageState();
  SetLine(Label30, b.Label30);
  Panel20->SetCaption(b.Panel20.c_str());
  Panel23->SetCaption(b.Panel23.c_str());
  SetSecret(XPEdit4, b.XPEdit4);
  SetSecret(XPEdit7, b.XPEdit7);
  SetSecret(XPEdit13, b.XPEdit13);
  SetSecret(XPEdit14, b.XPEdit14);
  SetSecret(XPEdit15, b.XPEdit15);
  SetText(XPPriceEdit1, b.XPPriceEdit1);
  // The rows are built anew on each Sync, so a selected row does not stay selected. The update
  // bracket holds back redrawing until the list is complete.
  XPListViewInOut->Items()->BeginUpdate();
  XPListViewInOut->Items()->Clear();
  for (const CKorlanTransferDetailField& r : b.listRows) {
    TListItem* row = XPListViewInOut->Items()->Add();
    // The fields are fixed arrays that may be filled to the last byte, so the length is bounded by
    // the array and does not rely on a closing zero.
    auto text = [](const char* f, size_t n) { return AnsiString(f, static_cast<int>(strnlen(f, n))); };
    row->SetCaption(text(r.serialNo, sizeof r.serialNo));
    // The row also keeps its serial number as a number in Data: "12" is stored as 12, and a text
    // that does not start with a number as 0.
    row->Data = reinterpret_cast<void*>(static_cast<intptr_t>(std::atol(text(r.serialNo, sizeof r.serialNo).c_str())));
    for (auto [f, n] : {std::pair{r.direction, sizeof r.direction}, {r.kindText, sizeof r.kindText}, {r.amount, sizeof r.amount},
                        {r.payment, sizeof r.payment}, {r.status, sizeof r.status}, {r.applicant, sizeof r.applicant},
                        {r.applyTime, sizeof r.applyTime}, {r.remark, sizeof r.remark}})
      row->SubItems()->Add(text(f, n));
  }
  XPListViewInOut->Items()->EndUpdate();
  const int tab = b.XPTabControl6;
  // Set only when different. The event this can raise writes the same index back and is then
  // stopped in Run.
  if (XPTabControl6->TabIndex() != tab) XPTabControl6->SetTabIndex(tab);
  // A refused funds password hides the page at once, not at the next layout.
  if (!b.XPTabControl6Visible && IoFundPasswordAsked()) XPTabControl6->SetVisible(false);
  // From here on the tab decides what is seen: 0 the transfer form, 1 the list of requests, 2 the
  // password change. A new control has to join one of these lists, or it shows on all tabs.
  Show({Label30, OperationLabels[0], OperationLabels[1], XPPriceEdit1, Panel20, XPButton54, XPButton56, XPButton55},
       tab == 0);
  // The two passwords are asked for on the transfer tab in RadizMode alone; in ForlinkMode the
  // form goes without them.
  Show({Label33, XPEdit4, Label43, XPEdit7}, tab == 0 && RadizMode);
  Show({Label45, XPButton49, Panel23}, false);
  Show({XPButton53, XPButtonBankCancel, XPListViewInOut, LabelTransCancel}, tab == 1);
  Show({PasswordLabels[0], PasswordLabels[1], PasswordLabels[2], XPEdit13, XPEdit14, XPEdit15, XPButton61}, tab == 2);
  syncing_ = false;
}

void TFundsPage::XPTabControl6Resize() {
  // Same margins as on the bank page: 560 by 240 gives 554 by 210.
  Panel18->SetBounds(3, 27, std::max(0, XPTabControl6->Width() - 6), std::max(0, XPTabControl6->Height() - 30));
}

void TFundsPage::Panel18Resize() {
  // Keeps 8 free at the sides and bottom and 40 at the top for the buttons.
  XPListViewInOut->SetBounds(8, 40, std::max(0, Panel18->Width() - 16), std::max(0, Panel18->Height() - 16 - 40));
}

// ---- Installing -----------------------------------------------------------------------------------

void InstallBankTransferPage(TWinControl* parent) {
  if (!parent) return;
  // Must come before g_parent is set, because it clears g_parent along with the old pages and
  // hooks.
  RemoveBankTransferPage();
  g_parent = parent;
  g_bankPage = std::make_unique<TBankTransferPage>(parent);
  g_fundsPage = std::make_unique<TFundsPage>(parent);
  (new PagesLifetime(parent))->owner_ = parent;
  // From now on a change of the state made outside a click can reach the controls.
  BankPageChanged = SyncPages;
  FocusFundsPassword = [] {
    // A hidden or disabled edit cannot take the focus, and VCL raises an exception on trying,
    // hence the question first.
    if (g_fundsPage && g_fundsPage->XPEdit13->CanFocus()) g_fundsPage->XPEdit13->SetFocus();
  };
  // Page 17 comes up with nothing typed before and both balances to be asked for again.
  GetTradePageHooks().bankPageShown = [] {
    BankPageState& b = GetBankPageState();
    b.XPEditBank1.Wipe();
    b.XPEditBank2.Wipe();
    b.XPPriceEditBank2.clear();
    b.PanelBank2 = b.PanelBank3 = "待查";
    // Called directly and not through Run, whose Capture would copy the old typed text back into
    // the state just emptied.
    XPTabControl3Change();
  };
  XPTabControl3Change();
}

// Also fine with nothing installed, and when called twice. The hooks are taken away first, so
// nothing calls into pages that are going.
void RemoveBankTransferPage() {
  BankPageChanged = nullptr;
  FocusFundsPassword = nullptr;
  GetTradePageHooks().bankPageShown = nullptr;
  g_bankPage.reset();
  g_fundsPage.reset();
  g_parent = nullptr;
}

// Null before installing and after removal.
TBankTransferPage* GetBankTransferPage() { return g_bankPage.get(); }
TFundsPage* GetFundsPage() { return g_fundsPage.get(); }

void LayOutBankPages(TWinControl* parent, const TRect& body) {
  // Calls for another window, or before the pages exist, change nothing.
  if (!g_bankPage || parent != g_parent) return;
  const bool shown = GetTradePanelState().page == kPageBank;
  // Either mode brings up the funds page; without both, the bank-transfer page is shown.
  const bool funds = ForlinkMode || RadizMode;
  const int w = std::max(0, body.Width()), h = std::max(0, body.Height());
  g_bankPage->XPTabControl3->SetBounds(body.left, body.top, w, h);
  g_fundsPage->XPTabControl6->SetBounds(body.left, body.top, w, h);
  g_bankPage->XPTabControl3->SetVisible(shown && !funds);
  // With the password option on, a refused password keeps the page hidden through
  // XPTabControl6Visible. With it off, that flag is ignored and the page shows.
  g_fundsPage->XPTabControl6->SetVisible(shown && funds && (GetBankPageState().XPTabControl6Visible || !IoFundPasswordAsked()));
  if (shown) {
    // Both are raised above the parent's other controls; the hidden one does not cover the other.
    g_bankPage->XPTabControl3->BringToFront();
    g_fundsPage->XPTabControl6->BringToFront();
  }
}
