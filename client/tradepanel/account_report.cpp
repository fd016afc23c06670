#include "client/tradepanel/account_report.h"

#include <cstring>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_radio_button.h"
#include "client/foundation/modal_flags.h"
#include "client/tradepanel/account_report_chart.h"
#include "client/tradepanel/account_report_html.h"
#include "client/tradepanel/account_report_tables.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

TTongJiDlg* ReportDialog = nullptr;

namespace {

DateTimeRec DayOf(TDateTime t) {
  unsigned short y = 0, m = 0, d = 0;
  DecodeDate(t, y, m, d);
  return DateTimeRec(y, m, d);
}

// A file of the run made anew: whatever was at the name is removed first, and the new file must
// not exist when it is created, so nothing planted there is written through.
bool WriteNewFile(const std::string& path, std::string_view bytes) {
  DeleteFileA(path.c_str());
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(f);
  CloseHandle(f);
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

}  // namespace

TTongJiDlg::TTongJiDlg(TComponent* owner, AccountReportRun::Services services)
    : TForm(owner), run_(std::move(services)) {
  SetCaption("交易及账户报告");
  SetBounds(0, 0, 840, 660);
  SetColor(clWhite);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetPosition(poMainFormCenter);
  SetBorderIcons(TBorderIcons() << biSystemMenu << biMaximize);
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(77);
  Panel1->SetBevelInner(bvRaised);
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetCaption("");
  xpc::MakeLabel(Panel1, 16, 16, "时间范围:");
  XPRadioButton2 = xpc::Place<TXPRadioButton>(Panel1, 90, 14, 80, 18);
  XPRadioButton2->SetCaption("最近一周");
  XPRadioButton2->SetChecked(true);
  XPRadioButton2->OnClick = [this](TObject*) { RangeMode = 2; };
  XPRadioButton3 = xpc::Place<TXPRadioButton>(Panel1, 180, 14, 80, 18);
  XPRadioButton3->SetCaption("最近一月");
  XPRadioButton3->OnClick = [this](TObject*) { RangeMode = 3; };
  XPRadioButton4 = xpc::Place<TXPRadioButton>(Panel1, 90, 44, 40, 18);
  XPRadioButton4->SetCaption("从");
  XPRadioButton4->OnClick = [this](TObject*) { RangeMode = 4; };
  DateTimePicker1 = xpc::Place<TDateTimePicker>(Panel1, 132, 42, 130, 22);
  xpc::MakeLabel(Panel1, 270, 46, "到");
  DateTimePicker2 = xpc::Place<TDateTimePicker>(Panel1, 290, 42, 130, 22);
  for (TDateTimePicker* p : {DateTimePicker1, DateTimePicker2}) p->SetDateFormat(dfLong);
  DateTimePicker2->SetDate(TDateTime::CurrentDate());
  DateTimePicker1->SetDate(TDateTime(static_cast<double>(DateTimePicker2->Date()) - 30));
  XPButton1 = xpc::Place<TXPButton>(Panel1, 450, 40, 120, 26);
  XPButton1->SetCaption("生成报告");
  XPButton1->SetDefault(true);
  XPButton1->OnClick = [this](TObject*) { XPButton1Click(); };
  // Its own close, Esc too: without a window manager the frame has no close box.
  XPButton2 = xpc::Place<TXPButton>(Panel1, 590, 40, 90, 26);
  XPButton2->SetCaption("关闭");
  XPButton2->SetCancel(true);
  XPButton2->SetModalResult(mrCancel);
  CppWebBrowser1 = new TWebBrowser(this);
  CppWebBrowser1->SetParent(this);
  CppWebBrowser1->SetAlign(alClient);
  ShowBox = [this](const char* text, const char* title, UINT flags) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, text, title, flags);
  };
}

TTongJiDlg::~TTongJiDlg() {
  if (ReportDialog == this) ReportDialog = nullptr;
}

void TTongJiDlg::Idle() {
  XPButton1->SetCaption("生成报告");
  XPButton1->SetEnabled(true);
}

void TTongJiDlg::XPButton1Click() {
  using Step = AccountReportRun::Step;
  const Step step = run_.Start(RangeMode, DayOf(DateTimePicker1->Date()), DayOf(DateTimePicker2->Date()));
  switch (step) {
    case Step::kBadRange: ShowBox("开始日期必须早于结束日期。  ", "提示", MB_OK); return;
    case Step::kNoDays: ShowBox("当前日期区间内没有结算信息", "提示", MB_OK); return;
    case Step::kQueryRefused: ShowBox("查询交易日失败，请稍后重试", "提示", MB_OK); return;
    case Step::kReady: PostMessageA(Handle(), UM_REPORT_READY, 0, 0); break;
    case Step::kWaiting: break;
  }
  XPButton1->SetCaption("查询中，请稍候...");
  XPButton1->SetEnabled(false);
}

void TTongJiDlg::Drive(AccountReportRun::Step step) {
  using Step = AccountReportRun::Step;
  if (step == Step::kReady) {
    PostMessageA(Handle(), UM_REPORT_READY, 0, 0);
  } else if (step == Step::kQueryRefused) {
    ShowBox("查询交易日失败，请稍后重试", "提示", MB_OK);
    Idle();
  }
}

void TTongJiDlg::OnSettlementText(const char* fileOrText) {
  AccountReportRun::Step step;
  if (run_.OnStatement(fileOrText, &step)) Drive(step);
}

void TTongJiDlg::OnSettlementFailed(const std::string& text) {
  if (!run_.Running()) return;  // not asked for: dropped
  run_.OnFailed();
  failure_ = text;
  PostMessageA(Handle(), UM_REPORT_FAILED, 0, 0);
}

void TTongJiDlg::MakeReport() {
  SortCloseRecords();
  BuildCloseStatistics(run_.LayoutCode());
  ComputeMarkToMarketSummary();
  const std::string folder = run_.WorkFolder();
  std::unique_ptr<TBitmap> chart = DrawEquityChart(".\\images\\Sample.bmp");
  const std::string page =
      WriteReportPage(run_.Account(), run_.StartDate(), run_.EndDate(), run_.LayoutCode(), "Report_05.bmp");
  const bool ok = WriteNewFile(folder + "\\Report_05.bmp", BitmapFileBytes(*chart)) &&
                  WriteNewFile(folder + "\\style.css", ReportStyleSheet()) &&
                  WriteNewFile(folder + "\\toji.txt", page) && WriteNewFile(folder + "\\toji.html", page);
  if (!ok) {
    ShowBox("创建交易成交报告出错，请检查磁盘空间是否足够", "提示", MB_OK);
    Idle();
    return;
  }
  std::string posix;
  if (kwin::MapPath((folder + "\\toji.html").c_str(), posix)) {
    pagePath_ = posix;
    CppWebBrowser1->LocalFolder = folder.c_str();  // the report's page and its picture
    CppWebBrowser1->Navigate(("file://" + kwin::Utf8ToGbk(posix)).c_str());
  }
  ClearReportRows();
  Idle();
}

void TTongJiDlg::WndProc(TMessage& Message) {
  if (Message.Msg == UM_REPORT_READY) {
    MakeReport();
  } else if (Message.Msg == UM_REPORT_FAILED) {
    const std::string text = failure_.empty() ? "查询结算单失败，系统内存不足。" : failure_;
    failure_.clear();
    ShowBox(text.c_str(), "错误", MB_OK | MB_ICONERROR);
    Idle();
  }
  TForm::WndProc(Message);
}

void ShowAccountReport(TComponent* owner) {
  if (ReportDialog) return;
  TTongJiDlg dialog(owner);
  ReportDialog = &dialog;
  {
    ModalDialogScope modal;
    dialog.ShowModal();
  }
  ReportDialog = nullptr;
}

bool AccountReportTakesStatement(bool failed, ResultBlock& block) {
  if (!ReportDialog) return false;
  const char* text = block.Empty() ? nullptr : block.Text();
  const bool refusal = text && (std::strstr(text, "未发布") || std::strstr(text, "未生成"));
  if (refusal) {
    // Not published or not generated yet, whether or not the result says it failed: the day is
    // skipped.
    ReportDialog->OnSettlementText(text);
  } else if (!failed && text && !trade_results::IsLibraryFile(text)) {
    // A file outside the library's folder is not read.
    kwin::Log("report: statement file outside the account folder is not read");
    ReportDialog->OnSettlementFailed("查询结算单失败，系统内存不足。");
  } else if (!failed && text) {
    ReportDialog->OnSettlementText(text);
  } else {
    ReportDialog->OnSettlementFailed(text ? text : "");
  }
  block.GiveBack();
  return true;
}
