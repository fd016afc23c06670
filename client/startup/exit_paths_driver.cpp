// The terminal's start as main_qt.cpp makes it, with the login window's answer and the user's
// last act given on the command line, so that the test can end the program each way:
//   quit           the login window's 退 出
//   login-signal   SIGTERM while the login window is up
//   offline-close  脱机浏览, a web page shown on the main window, then the main window's × (the
//                  exit question answered 是)
//   offline-signal 脱机浏览, then SIGTERM while the main window is up
//   relogin-quit   脱机浏览, then 连接主站 and 退 出 at the login window it opens (the terminal goes
//                  on offline), then the main window's ×
//   relogin-signal 脱机浏览, then 连接主站 and SIGTERM while that login window is up
//   box-signal     脱机浏览, the main window's ×, and SIGTERM while the close's question is up:
//                  the question is a real box nobody answers
//   load-error     脱机浏览 without market data: the terminal cannot go on and closes
//   trend-calls    脱机浏览, a past day recalled into the active pane as a K-line's Enter asks,
//                  then that trend switched to its tick chart as the toolbar asks: the view shows
//                  the day, then reads the ticks; the main window's × ends
// What the test must see as a fault is printed to stderr with "fault:".
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/chart/rend_form.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_login.h"
#include "client/mainframe/startup_checks.h"
#include "client/net/client_right.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/view_attr.h"
#include "client/startup/production_hooks.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"

namespace {

QMessageBox* ShownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// 16 bytes, as the main form keeps the quote password.
const char kHeldPassword[16] = {'p', 'w', '-', '5', '1', '7', '3', '-', 'h', 'e', 'l', 'd', '-', 'q', 'l', 0};

// What the views posted to themselves (their first show, a follow-up switch) is handled.
void Settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// A K-line of the first instrument of the first market (it has the generated intraday files)
// asks for a past day's trend, then the toolbar for the tick chart.
void CheckTrendCalls() {
  TMultiViewMain* page = MFrame->PageContainer;
  TMultiViewChild* pane = page->ActivePane();
  if (!pane) return (void)std::fprintf(stderr, "fault: no active pane\n");
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewKLine), &attr);
  attr.stk = STKPTR(0, 0, 0);
  TChildView* kline = page->ShowView(pane->Node, &attr, 1, 1, 1);
  if (!kline) return (void)std::fprintf(stderr, "fault: no K-line view\n");
  const PackedTime day = MakePackedTime(2026, 1, 6);
  SendMessageA(page->PageHandle(), UM_PANE_SHOW_TREND, day, kline->PaneIdentity());
  Settle();
  auto* trend = dynamic_cast<TRendForm*>(page->ActivePane());
  if (!trend || trend->MultiTrend.days.empty()) return (void)std::fprintf(stderr, "fault: no trend view\n");
  const _TickData& shown = *trend->MultiTrend.days.back();
  if (!shown.isHistory || !shown.tradeDate.SameDate(DateTimeRec(2026, 1, 6)))
    std::fprintf(stderr, "fault: the recalled day is not shown\n");
  SendMessageA(page->PageHandle(), UM_PANE_SHOW_TICK, 0, trend->PaneIdentity());
  Settle();
  if (page->ActivePane() != trend || !(trend->ModeBits & kTrendModeTickTrend))
    return (void)std::fprintf(stderr, "fault: the trend did not switch to its tick chart\n");
  // Offline the day's ticks depend on the machine's date; the chart must at least ask for them.
  if (trend->FullTickAgent < 0) std::fprintf(stderr, "fault: the tick chart holds no tick series\n");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  const std::string way = argc > 1 ? argv[1] : "";
  QApplication app(argc, argv);
  InstallProductionHooks();
  // Nobody sees the boxes: the exit question is answered 是, the default page's 否 (close
  // without saving it), every notice taken. The start's offers to change the machine's time
  // zone or clock are declined: a test never changes the machine it runs on.
  kwin::MessageBoxHandler shown;
  shown = kwin::SetMessageBoxHandler([&](HWND owner, const char* text, const char* caption, UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    // "时区" and "系统时间" in the terminal's GBK (this file is compiled as UTF-8).
    const bool machine = text && (std::strstr(text, "\xca\xb1\xc7\xf8") ||
                                  std::strstr(text, "\xcf\xb5\xcd\xb3\xca\xb1\xbc\xe4"));
    if (machine) return IDNO;
    // The exit question, up as a real box when the end is asked for.
    if (way == "box-signal" && (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) && shown && MFrame &&
        MFrame->Visible()) {
      std::raise(SIGTERM);
      return shown(owner, text, caption, type);
    }
    if (buttons == MB_YESNO) return IDYES;
    if (buttons == MB_YESNOCANCEL) return IDNO;
    return kwin::DefaultMessageBoxAnswer(type);
  });
  int logins = 0;
  SetLoginWindowRun([way, &logins](TClientRight& window) {
    ++logins;
    if (way == "quit") return kLoginQuit;
    if (way == "login-signal" || (way == "relogin-signal" && logins == 2)) {
      std::raise(SIGTERM);
      return static_cast<int>(window.ShowModal());
    }
    if (logins == 2) return kLoginQuit;
    return kLoginOffline;
  });
  // The last act comes once the main window is up.
  QTimer act;
  act.setInterval(20);
  QObject::connect(&act, &QTimer::timeout, [&] {
    if (!MFrame || !MFrame->Visible() || !MFrame->PageContainer) return;
    act.stop();
    if (way == "offline-close") {
      // A page, as the news and information views show them: it must end with its window.
      auto* browser = new TWebBrowser(MFrame);
      browser->SetParent(MFrame);
      browser->SetBounds(0, 0, 200, 100);
      browser->Navigate("about:blank");
      PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
    }
    if (way == "offline-signal") std::raise(SIGTERM);
    if (way == "relogin-quit" || way == "relogin-signal") {
      MFrame->C1->Click();
      if (way == "relogin-quit") {
        PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
      } else if (!MFrame->Closing) {
        std::fprintf(stderr, "fault: the end asked for at the login again was lost\n");
        PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
      }
    }
    if (way == "box-signal") PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
    if (way == "trend-calls") {
      CheckTrendCalls();
      PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
    }
    if (way == "crash") {
      // A quote password in memory, as the login leaves it, then a fault.
      std::memcpy(MFrame->QuotePassword, kHeldPassword, sizeof MFrame->QuotePassword);
      std::abort();
    }
  });
  act.start();
  // Once the end is under way no box may wait for an answer; one that does is noted and taken
  // away, so that the program still ends.
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!MFrame || !MFrame->Closing) return;
    if (QMessageBox* box = ShownBox()) {
      std::fprintf(stderr, "fault: a box stayed up through the end\n");
      box->done(QDialog::Rejected);
    }
  });
  if (way == "box-signal") watch.start();
  char empty[] = "";
  return WinMain(nullptr, nullptr, empty, 1);
}
