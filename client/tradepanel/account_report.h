// The account report dialog "交易及账户报告": a range of days, the run that reads their
// statements, and the report page shown in the dialog's browser. The page, its copy, its style
// sheet, its chart and the working statement lie in the investor's own "report" folder, each
// made anew (never written through a file that was there). GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "client/tradepanel/account_report_run.h"
#include "platform/vcl/forms.h"

class TDateTimePicker;
class TPanel;
class TWebBrowser;
class TXPButton;
class TXPRadioButton;
class ResultBlock;
class ReportPage;  // the page being written (account_report_html.cpp)

constexpr UINT UM_REPORT_READY = 3524;
constexpr UINT UM_REPORT_FAILED = 3525;

class TTongJiDlg : public TForm {
 public:
  explicit TTongJiDlg(TComponent* owner, AccountReportRun::Services services = AccountReportRun::DefaultServices());
  ~TTongJiDlg() override;

  void XPButton1Click();
  // A statement result of the dispatcher: the file the library delivered, or a refusal text.
  void OnSettlementText(const char* fileOrText);
  // A failed statement result, its text copied.
  void OnSettlementFailed(const std::string& text);
  void WndProc(TMessage& Message) override;
  // The report page's writers, called in this order (WriteReportPage); a statistics, positions
  // or closes section whose table is empty is left out.
  static void WriteReportHead(ReportPage& p, const ReportAccount& a, const char* start, const char* end,
                              const char* chart);
  static void WriteTradeStatistics(ReportPage& p);
  static void WriteClosingPositions(ReportPage& p, int layoutCode);
  static void WriteCloseRecords(ReportPage& p);
  static void WriteReportNotes(ReportPage& p);

  TPanel* Panel1 = nullptr;
  TXPRadioButton* XPRadioButton2 = nullptr;
  TXPRadioButton* XPRadioButton3 = nullptr;
  TXPRadioButton* XPRadioButton4 = nullptr;
  TDateTimePicker* DateTimePicker1 = nullptr;
  TDateTimePicker* DateTimePicker2 = nullptr;
  TXPButton* XPButton1 = nullptr;
  TXPButton* XPButton2 = nullptr;  // 关闭
  TWebBrowser* CppWebBrowser1 = nullptr;
  int RangeMode = 2;
  AccountReportRun& Run() { return run_; }
  // Message boxes of the run go here (tests record them); the default shows them.
  std::function<void(const char* text, const char* title, UINT flags)> ShowBox;
  // The page last made ("" before).
  const std::string& PagePath() const { return pagePath_; }

 private:
  void Drive(AccountReportRun::Step step);
  void Idle();
  void MakeReport();

  AccountReportRun run_;
  std::string failure_;
  std::string pagePath_;
};

// The open report dialog, null when none.
extern TTongJiDlg* ReportDialog;

// Opens the dialog modally for the logged-in account (the trading panel's report command).
void ShowAccountReport(TComponent* owner);

// The dispatcher's statement results while the dialog is open: true when the dialog took the
// result (the block is given back by the guard as usual).
bool AccountReportTakesStatement(bool failed, ResultBlock& block);
