/*
 * Runs the trade panel's query tabs: it lays out the controls, prepares them for the selected tab,
 * sends that tab's query through the g_TradeApi entry points and shows the status or statement
 * that comes back. A tab is known by its caption, which TabKind matches against the Item values
 * read from the ini file, and both the tab change and the query button branch on that kind. One
 * page at most exists, held in g_page; tab captions that arrive earlier wait in g_pendingTabs.
 * InstallQueryPage also sets hooks through which other panel code reaches the page, and
 * RemoveQueryPage clears them before deleting it.
 */
#include "client/tradepanel/query_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_tab_control.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/cfmmc_form.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/funds_result_views.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"

namespace {

constexpr char kUserSettingFile[] = "..\\cfg\\usersetting.ini";
constexpr char kSystemFile[] = "..\\cfg\\Consign.ini";
// Colours are 0x00BBGGRR, so red sits in the low byte and blue in the high one.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr char kDateFormat[] = "日期格式为YYYYMMDD，如20070801。";

// Null until InstallQueryPage and again after RemoveQueryPage, so the hooks and free functions
// test it on each call.
TQueryPage* g_page = nullptr;
std::vector<std::string> g_pendingTabs;

// Dates go to the library as at most 15 characters.
std::string DateText(TXPEdit* edit) { return std::string(edit->Text().c_str()).substr(0, 15); }

// The buffer starts zeroed, so without a GetTradeDate entry the result is an empty string. The cut
// at 15 characters matches DateText.
std::string TradeDateText() {
  char text[64] = {};
  if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(text);
  text[15] = 0;
  return text;
}

// Holds a radio button's click while the program writes it.
struct Detached {
  // Moves the handler out and leaves the button without one; the destructor puts it back, so the
  // button must outlive this object.
  explicit Detached(TXPRadioButton* b) : button(b), saved(std::move(b->OnClick)) { b->OnClick = nullptr; }
  ~Detached() { button->OnClick = std::move(saved); }
  TXPRadioButton* button;
  TNotifyEvent saved;
};

}  // namespace

// The position decides the kind: a caption equal to itemValues[2] gives 3, kQueryPositionDetail.
// With duplicate values the lowest item wins, and entries past the seventh are ignored.
int QueryTabKindOf(const std::string& caption, const std::vector<std::string>& itemValues) {
  for (size_t i = 0; i < itemValues.size() && i < 7; ++i)
    if (itemValues[i] == caption) return static_cast<int>(i) + 1;
  return kQueryNone;
}

// A missing key still adds an empty entry. Skipping it would shift the later items down and give
// their tabs the wrong kind.
std::vector<std::string> ReadQueryItemValues() {
  std::vector<std::string> values;
  for (int i = 1; i <= 7; ++i) {
    char key[16], value[128] = {};
    std::snprintf(key, sizeof key, "Item%d", i);
    GetPrivateProfileStringA("chaxun", key, "", value, sizeof value, kUserSettingFile);
    values.push_back(value);
  }
  return values;
}

// The holder starts hidden, and nothing in this class shows it. Handlers are attached near the
// end, once the controls they use exist.
TQueryPage::TQueryPage(TWinControl* parent) {
  Holder = new TPanel(parent);
  Holder->SetParent(parent);
  Holder->SetBevelOuter(bvNone);
  Holder->SetVisible(false);
  XPTabControl2 = new TXPTabControl(Holder);
  XPTabControl2->SetParent(Holder);
  XPTabControl2->SetAlign(alClient);

  // Panel17 and Panel15 take the same rectangle in the tab control, so only one of them is meant
  // to show at a time.
  Panel17 = xpc::Place<TPanel>(XPTabControl2, 5, 24, 400, 160);
  Panel17->SetBevelOuter(bvNone);
  Panel15 = xpc::Place<TPanel>(XPTabControl2, 5, 24, 400, 160);
  Panel15->SetBevelOuter(bvNone);
  Panel15->SetVisible(false);

  TPanel* p = Panel17;
  Label6 = xpc::MakeLabel(p, 8, 8, "查询日期:");
  XPEdit3 = xpc::Place<TXPEdit>(p, 8, 24, 136, 20);
  Label16 = xpc::MakeLabel(p, 8, 50, "结束日期:");
  XPEdit11 = xpc::Place<TXPEdit>(p, 8, 66, 136, 20);
  XPRadioButton6 = xpc::Place<TXPRadioButton>(p, 8, 6, 66, 18);
  XPRadioButton6->SetCaption("日结单");
  XPRadioButton7 = xpc::Place<TXPRadioButton>(p, 76, 6, 66, 18);
  XPRadioButton7->SetCaption("月结单");
  Label22 = xpc::MakeLabel(p, 8, 92, "");
  // Auto-sizing goes off before the bounds are set, so that the label keeps its 140 by 44 box and
  // long messages wrap inside it.
  Label22->SetAutoSize(false);
  Label22->SetWordWrap(true);
  Label22->SetBounds(8, 92, 140, 44);
  XPButton27 = xpc::Place<TXPButton>(p, 8, 138, 66, 22);
  XPButton27->SetCaption("查询");
  XPButton36 = xpc::Place<TXPButton>(p, 78, 138, 66, 22);
  XPButton36->SetCaption("打印");
  XPButtonCFMMC = xpc::Place<TXPButton>(p, 8, 164, 136, 22);
  XPButtonCFMMC->SetCaption("监控中心结算单");
  XPButtonCFMMC->SetVisible(false);
  // The memo and the browser share one place to the right of the fields. The tab change brings the
  // memo back, and OnStatement swaps in the browser when RadizMode is set.
  XPMemo3 = xpc::Place<TXPMemo>(p, 151, 1, 240, 150);
  XPMemo3->SetReadOnly(true);
  XPMemo3->SetScrollBars(ssBoth);
  XPMemo3->SetWordWrap(false);
  CppWebBrowser1 = xpc::Place<TWebBrowser>(p, 151, 1, 240, 150);
  CppWebBrowser1->SetVisible(false);

  XPTabControl2->OnChange = [this](TObject*) { XPTabControl2Change(); };
  XPTabControl2->OnResize = [this](TObject*) { XPTabControl2Resize(); };
  Panel17->OnResize = [this](TObject*) { Panel17Resize(); };
  XPButton27->OnClick = [this](TObject*) { XPButton27Click(); };
  XPButton36->OnClick = [](TObject*) { XPButton36Click(); };
  XPRadioButton6->OnClick = [this](TObject*) { XPRadioButton6Click(false); };
  XPRadioButton7->OnClick = [this](TObject*) { XPRadioButton6Click(true); };
  XPButtonCFMMC->OnClick = [this](TObject*) { XPButtonCFMMCClick(); };
  // Read here so that TabKind has values from the start; SetTabs reads them again when the
  // captions arrive.
  itemValues_ = ReadQueryItemValues();
}

// The first list that is not empty wins. An empty one returns before tabsSet_ is set, so a later
// call can still supply the tabs.
void TQueryPage::SetTabs(const std::vector<std::string>& captions) {
  if (tabsSet_ || captions.empty()) return;
  tabsSet_ = true;
  itemValues_ = ReadQueryItemValues();
  // The change handler is taken off while the tabs are added and the first is selected, so this
  // set-up does not run XPTabControl2Change. The queryPageShown hook prepares the page when it is
  // shown.
  auto change = std::move(XPTabControl2->OnChange);
  for (const std::string& c : captions) XPTabControl2->Tabs()->Add(c.c_str());
  XPTabControl2->SetTabIndex(0);
  XPTabControl2->OnChange = std::move(change);
}

// The caption decides, not the index, so tabs may stand in any order or be left out. The range
// check covers a control with no tab selected.
int TQueryPage::TabKind() const {
  const int i = XPTabControl2->TabIndex();
  if (i < 0 || i >= XPTabControl2->Tabs()->Count()) return kQueryNone;
  return QueryTabKindOf(XPTabControl2->Tabs()->Strings(i).c_str(), itemValues_);
}

void TQueryPage::Status(const char* text, uint32_t color) {
  Label22->Font()->SetColor(static_cast<TColor>(color));
  Label22->SetCaption(text);
}

// failure must be a format taking exactly one int. With rc -3 the funds query's format gives
// "查询资金状况失败 (-3) " in red; rc 0 shows progress in blue.
void TQueryPage::Outcome(int rc, const char* failure, const char* progress) {
  if (rc != 0) {
    char text[96];
    std::snprintf(text, sizeof text, failure, rc);
    Status(text, kRed);
  } else {
    Status(progress, kBlue);
  }
}

// First undoes what the previous tab or a shown statement left behind, then lets each kind set its
// own fields. A kind that needs a control hidden or shown must say so itself, because labels and
// edits keep their state between tabs.
void TQueryPage::XPTabControl2Change() {
  XPMemo3->Clear();
  XPMemo3->BringToFront();
  CppWebBrowser1->SetVisible(false);
  XPMemo3->SetVisible(true);
  XPButton36->SetVisible(true);
  XPButtonCFMMC->SetVisible(false);
  const int kind = TabKind();
  if (kind != kQueryPassword) Panel15->SetVisible(false);
  // The password page stands in this page's password place.
  if (TPasswordPage* password = GetPasswordPage(); password && GetTradePanelState().page == kPageQuery) {
    password->Panel15->SetVisible(kind == kQueryPassword);
    if (kind == kQueryPassword) password->Panel15->BringToFront();
  }
  switch (kind) {
    case kQueryFunds: {
      Label6->SetCaption("查询日期:");
      Label6->SetVisible(true);
      XPEdit3->SetText(TradeDateText().c_str());
      // The default of 1 leaves the date editable when the key is absent; only a value of 0 locks
      // it to the trade date and greys it.
      const bool editable = GetPrivateProfileIntA("UI", "QueryDate", 1, kSystemFile) != 0;
      XPEdit3->SetEnabled(editable);
      XPEdit3->SetColor(editable ? clWindow : clSilver);
      XPEdit3->SetVisible(true);
      Label16->SetVisible(false);
      XPEdit11->SetVisible(false);
      XPRadioButton6->SetVisible(false);
      XPRadioButton7->SetVisible(false);
      Label22->SetCaption("");
      break;
    }
    case kQueryStatement: {
      // The centre's button shows only when the library offers the call. The RadizMode step below
      // comes later and overrides this.
      XPButtonCFMMC->SetVisible(g_TradeApi.QueryCFMMC != nullptr);
      Label16->SetCaption("查询日期:");
      Label16->SetVisible(true);
      XPEdit11->SetText("");
      XPEdit11->SetVisible(true);
      Label6->SetVisible(false);
      XPEdit3->SetVisible(false);
      XPRadioButton6->SetTop(6);
      XPRadioButton7->SetTop(6);
      {
        // With both clicks held, setting the pair does not run XPRadioButton6Click. The inner
        // block ends the hold straight after, so the user's own clicks work again.
        Detached d6(XPRadioButton6), d7(XPRadioButton7);
        XPRadioButton7->SetChecked(false);
        XPRadioButton6->SetChecked(true);
      }
      XPRadioButton6->SetVisible(true);
      XPRadioButton7->SetVisible(true);
      Label22->SetCaption(kDateFormat);
      if (RadizMode) {
        XPButtonCFMMC->SetVisible(false);
        XPButton36->SetVisible(false);
      }
      break;
    }
    // This query takes no dates, so both fields and the daily/monthly choice are hidden.
    case kQueryPositionDetail:
      Label6->SetVisible(false);
      XPEdit3->SetVisible(false);
      Label16->SetVisible(false);
      XPEdit11->SetVisible(false);
      XPRadioButton6->SetVisible(false);
      XPRadioButton7->SetVisible(false);
      Label22->SetCaption("");
      break;
    case kQueryHistoryTrades:
    case kQueryTradeStatistics:
    case kQueryMoneyHistory: {
      // The range ends on the trade date and starts 6 days earlier for trades, which makes 7 days
      // counting both ends, or 30 days earlier for statistics and money history.
      const std::string today = TradeDateText();
      XPEdit11->SetText(today.c_str());
      XPEdit3->SetText(DateDaysBefore(today.c_str(), kind == kQueryHistoryTrades ? 6 : 30).c_str());
      // The funds tab may have left the start date disabled.
      XPEdit3->SetEnabled(true);
      XPEdit3->SetColor(clWindow);
      Label6->SetCaption("起始日期:");
      Label16->SetCaption("结束日期:");
      Label6->SetVisible(true);
      XPEdit3->SetVisible(true);
      Label16->SetVisible(true);
      XPEdit11->SetVisible(true);
      XPRadioButton6->SetVisible(false);
      XPRadioButton7->SetVisible(false);
      Label22->SetCaption(kDateFormat);
      break;
    }
    case kQueryPassword:
      Panel17->SetVisible(false);
      Panel15->SetVisible(true);
      if (Panel15->CanFocus()) Panel15->SetFocus();
      // Returns rather than breaks, because the lines after the switch would show Panel17 again
      // over the password place.
      return;
    default:
      break;
  }
  // An earlier refusal may have left the label red, and the captions above are set without a
  // colour.
  Label22->Font()->SetColor(static_cast<TColor>(kBlue));
  Panel17->SetVisible(true);
}

bool TQueryPage::DatesInOrder(int* start, int* end) {
  *end = std::atoi(XPEdit11->Text().c_str());
  *start = std::atoi(XPEdit3->Text().c_str());
  // YYYYMMDD dates compare correctly as plain numbers, for example 20070731 < 20070801. Equal
  // dates pass as a one-day range. Both outputs are written even when the order is refused.
  if (*end >= *start) return true;
  Status("查询失败，起始日期应小于等于结束日期。", kRed);
  return false;
}

// One interval check stands before the switch and so covers every tab. An accepted query only
// starts here: the status says it is running, and the results arrive through other calls.
void TQueryPage::XPButton27Click() {
  if (!AcceptManualQuery()) {
    char text[96];
    std::snprintf(text, sizeof text, "为减轻对服务器的压力，两次查询之间应间隔 %u 秒。", QueryIntervalSeconds());
    Status(text, kRed);
    return;
  }
  // An empty FuturesMarketOpen counts as closed, so the history queries are then allowed.
  const bool marketOpen = FuturesMarketOpen && FuturesMarketOpen();
  int start = 0, end = 0;
  switch (TabKind()) {
    case kQueryFunds: {
      const std::string date = DateText(XPEdit3);
      // A missing library entry is treated as return code -1, so the user sees the ordinary
      // failure text with (-1). The other queries below do the same.
      const int rc = g_TradeApi.QueryTradingAccount ? g_TradeApi.QueryTradingAccount(date.c_str(), 0) : -1;
      Outcome(rc, "查询资金状况失败 (%i) ", "正在查询资金状况...");
      break;
    }
    case kQueryStatement: {
      const int date = std::atoi(DateText(XPEdit11).c_str());
      // Mode 1 asks for the daily statement and 2 for the monthly one. The same field then holds a
      // day such as 20070801 or a month such as 200708.
      const int mode = XPRadioButton6->Checked() ? 1 : 2;
      const int rc = g_TradeApi.QuerySettlementInfo ? g_TradeApi.QuerySettlementInfo(date, mode, 0) : -1;
      Outcome(rc, "查询结算单失败 (%i) ", "正在查询结算单...");
      break;
    }
    case kQueryPositionDetail: {
      const int rc = g_TradeApi.QueryInvestorPositionDetail ? g_TradeApi.QueryInvestorPositionDetail() : -1;
      Outcome(rc, "查询持仓明细失败 (%i) ", "正在查询持仓明细...");
      break;
    }
    case kQueryHistoryTrades: {
      if (marketOpen) return Status("交易时段内不允许查询历史成交。", kRed);
      if (!DatesInOrder(&start, &end)) return;
      // Nothing after the trade date can have been traded: the range ends there.
      const std::string today = TradeDateText();
      const int tradeDate = std::atoi(today.c_str());
      // With trade date 20070810, the range 20070801 to 20070831 becomes 20070801 to 20070810. If
      // the start is later too, both ends become the trade date. The fields are changed first and
      // read again below, so the user sees the range that is sent.
      if (tradeDate < end) XPEdit11->SetText(today.c_str());
      if (tradeDate < start) XPEdit3->SetText(today.c_str());
      const std::string from = DateText(XPEdit3), to = DateText(XPEdit11);
      const int rc = g_TradeApi.QueryTrade ? g_TradeApi.QueryTrade(from.c_str(), to.c_str(), 0) : -1;
      Outcome(rc, "查询历史成交失败 (%i) ", "正在查询历史成交...");
      break;
    }
    case kQueryTradeStatistics: {
      if (marketOpen) return Status("交易时段内不允许查询交易统计。", kRed);
      if (!DatesInOrder(&start, &end)) return;
      // The dates go as the numbers DatesInOrder read, and unlike the history trades they are not
      // cut back to the trade date.
      const int rc = g_TradeApi.QueryTradeStatistics ? g_TradeApi.QueryTradeStatistics(start, end) : -1;
      Outcome(rc, "查询交易统计失败 (%i) ", "正在查询交易统计...");
      break;
    }
    // Not refused during trading hours, unlike the two history queries above.
    case kQueryMoneyHistory: {
      if (!DatesInOrder(&start, &end)) return;
      const int rc = g_TradeApi.QueryMoneyHistory ? g_TradeApi.QueryMoneyHistory(start, end) : -1;
      Outcome(rc, "查询出入金失败 (%i) ", "正在查询出入金...");
      break;
    }
    default:
      break;
  }
}

// The typed date is cleared because a day and a month have different lengths, and one left over
// would not fit the new format.
void TQueryPage::XPRadioButton6Click(bool monthly) {
  XPEdit11->SetText("");
  Label16->SetCaption(monthly ? "查询月份:" : "查询日期:");
  Status(monthly ? "月份格式为YYYYMM，如200708。" : kDateFormat, kBlue);
}

void TQueryPage::XPButtonCFMMCClick() {
  if (!g_TradeApi.QueryCFMMC) return;
  const int rc = g_TradeApi.QueryCFMMC();
  // Success leaves the status line as it was; only a refused call is reported here.
  if (rc == 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "查监控中心结算单失败 (%i)", rc);
  Status(text, kRed);
}

// text has two meanings: the message to show when failed is true, otherwise the path of the
// statement file. A null text gives the out-of-memory message in either case.
void TQueryPage::OnStatement(bool failed, const char* text) {
  if (failed || !text) {
    Status(failed && text ? text : "查询结算单失败，系统内存不足。", kRed);
    return;
  }
  if (RadizMode) {
    // The library names the file from the current folder on (".\...").
    char folder[260] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    // Skipping the first character drops the dot: with the folder C:\app, ".\a\b.htm" becomes
    // "C:\app\a\b.htm". An empty text adds nothing.
    const std::string path = std::string(folder) + (text[0] ? text + 1 : "");
    std::string posix;
    // Both tests must pass before the view changes; otherwise the memo stays as it is.
    if (trade_results::IsLibraryFile(path.c_str()) && kwin::MapPath(path.c_str(), posix)) {
      XPMemo3->SetVisible(false);
      // LocalFolder is set before Navigate so that the limit is in place when the page loads.
      CppWebBrowser1->SetVisible(true);
      // The page may show the account folder's files besides the web, nothing else.
      CppWebBrowser1->LocalFolder = InvestorFolder().c_str();
      CppWebBrowser1->Navigate(("file://" + kwin::Utf8ToGbk(posix)).c_str());
    }
  } else {
    // Cleared before the path is tested, so a refused path leaves an empty memo rather than the
    // previous statement.
    XPMemo3->Clear();
    // Only a file of the account folder, where the library writes its results, is read.
    if (trade_results::IsLibraryFile(text)) XPMemo3->Lines()->LoadFromFile(text);
  }
  XPRadioButton6Click(false);
}

void TQueryPage::XPTabControl2Resize() {
  // 11 and 29 are the offsets 5 and 24 plus a margin of 6 and 5. A 300 by 200 control gives panels
  // of 289 by 171, and a very small one gives 0 instead of a negative size.
  const int w = std::max(0, XPTabControl2->Width() - 11), h = std::max(0, XPTabControl2->Height() - 29);
  Panel17->SetBounds(5, 24, w, h);
  Panel15->SetBounds(5, 24, w, h);
}

// The 151 pixels on the left stay reserved for the fields; the memo and browser share the rest,
// less 2 for the edge. A panel 289 wide leaves them 136.
void TQueryPage::Panel17Resize() {
  const int w = std::max(0, Panel17->Width() - 153), h = std::max(0, Panel17->Height() - 2);
  XPMemo3->SetBounds(151, 1, w, h);
  CppWebBrowser1->SetBounds(151, 1, w, h);
}

void TQueryPage::ShowWithoutTabs() {
  XPTabControl2->SetVisible(false);
  Panel15->SetVisible(false);
  Label6->SetCaption("起始日期:");
  Label6->SetVisible(true);
  for (TControl* c : std::initializer_list<TControl*>{XPEdit3, Label16, XPEdit11, XPRadioButton6, XPRadioButton7, Panel17})
    c->SetVisible(false);
}

void TQueryPage::ShowMessage(const char* text, uint32_t color) { Status(text, color); }

bool TQueryPage::DateLabelsVisible() const { return Label6->Visible() || Label16->Visible(); }

void TQueryPage::LoadMemo(const char* path) {
  XPMemo3->Clear();
  // A file that cannot be read leaves the memo empty; the caller deletes it either way.
  try {
    XPMemo3->Lines()->LoadFromFile(path);
  } catch (...) {
  }
}

TQueryPage* GetQueryPage() { return g_page; }

// A second call, or one without a parent, changes nothing and returns the page there is, which may
// be null.
TQueryPage* InstallQueryPage(TWinControl* parent) {
  if (g_page || !parent) return g_page;
  g_page = new TQueryPage(parent);
  // Takes the captions that came before the page existed; if none came, SetTabs returns and a
  // later SetQueryPageTabs can still add them.
  g_page->SetTabs(g_pendingTabs);
  // The funds result and the margin centre's failure write into this page's views.
  FundsResultViews& views = GetFundsResultViews();
  views.queryMessage = [](const char* text, uint32_t color) {
    if (g_page) g_page->ShowMessage(text, color);
  };
  views.queryDateLabelsVisible = [] { return g_page && g_page->DateLabelsVisible(); };
  views.loadQueryMemo = [](const char* path) {
    if (g_page) g_page->LoadMemo(path);
  };
  // Only the statement tab (the second) shows the centre's failure.
  CfmmcFailureLine = [](const char* text, uint32_t color) {
    if (g_page && g_page->XPTabControl2->TabIndex() == 1) g_page->ShowMessage(text, color);
  };
  GetTradePageHooks().queryPageShown = [] {
    if (!g_page) return;
    // Without a selected tab there is no kind to prepare for, so the reduced view is shown
    // instead.
    if (g_page->XPTabControl2->TabIndex() < 0)
      g_page->ShowWithoutTabs();
    else
      g_page->XPTabControl2Change();
  };
  return g_page;
}

void RemoveQueryPage() {
  // The hooks go first, so none of them can reach the page while it is being deleted. Assigning a
  // fresh FundsResultViews empties all of its views, not just the three set above.
  GetFundsResultViews() = FundsResultViews();
  CfmmcFailureLine = nullptr;
  GetTradePageHooks().queryPageShown = nullptr;
  // The controls belong to their parent, which frees them.
  delete g_page;
  g_page = nullptr;
}

void OnQueryPageStatement(bool failed, ResultBlock& block) {
  // The text is copied before the block is given back, since it belongs to the block. hasText is
  // kept apart so that an empty block reaches OnStatement as null. The block is returned even when
  // there is no page.
  const bool hasText = !block.Empty();
  const std::string text = hasText ? std::string(block.Text()) : std::string();
  block.GiveBack();
  if (g_page) g_page->OnStatement(failed, hasText ? text.c_str() : nullptr);
}


void SetQueryPageTabs(const std::vector<std::string>& captions) {
  if (captions.empty()) return;
  // Kept even when a page exists, since a page installed after RemoveQueryPage starts from this
  // list. The present page ignores it once it has tabs.
  g_pendingTabs = captions;
  if (g_page) g_page->SetTabs(captions);
}
