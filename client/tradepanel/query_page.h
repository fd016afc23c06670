// The trading panel's query page: its tabs (funds, statements, position detail, history trades,
// trade statistics, funds in and out, password change), their date fields and their queries
// under the shared manual-query interval, the statement shown when it arrives, and the
// margin-monitoring centre's statement. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TWebBrowser;
class TWinControl;
class TXPButton;
class TXPEdit;
class TXPMemo;
class TXPRadioButton;
class TXPTabControl;

// What a tab asks: the n of the [chaxun] Itemn of usersetting.ini whose value is its caption.
enum QueryTabKind : int {
  kQueryNone = 0,
  kQueryFunds = 1,
  kQueryStatement = 2,
  kQueryPositionDetail = 3,
  kQueryHistoryTrades = 4,
  kQueryTradeStatistics = 5,
  kQueryMoneyHistory = 6,
  kQueryPassword = 7,
};
// The kind of a caption among the Item1 .. Item7 values given (the first equal one), or
// kQueryNone.
int QueryTabKindOf(const std::string& caption, const std::vector<std::string>& itemValues);
// [chaxun] Item1 .. Item7 of ..\cfg\usersetting.ini.
std::vector<std::string> ReadQueryItemValues();

class TQueryPage {
 public:
  // Builds the page's controls inside parent, filling it.
  explicit TQueryPage(TWinControl* parent);

  // The tabs of the set-up (added once; later calls leave them).
  void SetTabs(const std::vector<std::string>& captions);
  // The kind of the selected tab.
  int TabKind() const;

  // The tab change: the page prepared for the selected tab.
  void XPTabControl2Change();
  // "查询".
  void XPButton27Click();
  // "日结单" and "月结单".
  void XPRadioButton6Click(bool monthly);
  // "监控中心结算单".
  void XPButtonCFMMCClick();
  // A statement result (kind 4) while the page is shown. failed: a failure; text: the block's
  // text (a file path on success), null when there is no block.
  void OnStatement(bool failed, const char* text);

  // The layout handlers.
  void XPTabControl2Resize();
  void Panel17Resize();

  // Page 16 shown without query tabs: the tabs, the password panel and the query panel
  // hidden, the start-date label alone shown.
  void ShowWithoutTabs();
  // The message line Label22 (colour 0x00BBGGRR).
  void ShowMessage(const char* text, uint32_t color);
  // Either date label shows.
  bool DateLabelsVisible() const;
  // The memo emptied and the file loaded into it (an unreadable file leaves it empty).
  void LoadMemo(const char* path);

  // The futures markets trade now (history trades and statistics are refused then); empty: no.
  std::function<bool()> FuturesMarketOpen;

  TPanel* Holder = nullptr;  // the page itself, filling its parent
  TXPTabControl* XPTabControl2 = nullptr;
  TPanel* Panel17 = nullptr;  // the query panel
  TLabel* Label6 = nullptr;
  TXPEdit* XPEdit3 = nullptr;  // start date
  TLabel* Label16 = nullptr;
  TXPEdit* XPEdit11 = nullptr;  // end date
  TXPRadioButton* XPRadioButton6 = nullptr;  // "日结单"
  TXPRadioButton* XPRadioButton7 = nullptr;  // "月结单"
  TLabel* Label22 = nullptr;                 // status
  TXPButton* XPButton27 = nullptr;           // "查询"
  TXPMemo* XPMemo3 = nullptr;
  TWebBrowser* CppWebBrowser1 = nullptr;
  TXPButton* XPButton36 = nullptr;     // "打印"
  TXPButton* XPButtonCFMMC = nullptr;  // "监控中心结算单"
  TPanel* Panel15 = nullptr;           // the password panel's place

 private:
  void Status(const char* text, uint32_t color);
  // The status of a query's return code: the failure format with the code, or the progress text.
  void Outcome(int rc, const char* failure, const char* progress);
  // The start and end dates in order; false (refused in the status) otherwise.
  bool DatesInOrder(int* start, int* end);

  std::vector<std::string> itemValues_;
  bool tabsSet_ = false;
};

// The page in use: made by InstallQueryPage, null before.
TQueryPage* GetQueryPage();
// Builds the query page inside parent (once; a second call moves nothing); the funds result's
// views, the margin centre's failure line and the function tree's page-16 step then reach it.
TQueryPage* InstallQueryPage(TWinControl* parent);
void RemoveQueryPage();
// A statement result (kind 4) while the query page is the panel's page; the block is given back.
class ResultBlock;
void OnQueryPageStatement(bool failed, ResultBlock& block);
// The set-up's tabs for the page, kept until it exists.
void SetQueryPageTabs(const std::vector<std::string>& captions);
