// What the list panes' menus reach, and the statement printing of the query page.
#include <string>
#include <vector>

#include "client/controls/xp_memo.h"
#include "client/foundation/modal_flags.h"
#include "client/trade/stop_order_form.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_actions.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "client/controls/xp_push_radio_button.h"
#include "platform/vcl/printers.h"
#include "platform/win32/menu.h"

namespace {

// Binds the list panes' menu commands to the panel's click handlers, and prints the statement
// memo. The menu commands sit in one shared table of callables, which callers get by reference and
// may overwrite entry by entry until a reset restores the defaults. Printing copies the memo's
// lines once the print dialog is accepted, then opens the job, places the lines page by page and
// closes it.
PanelMenuActions DefaultMenuActions() {
  PanelMenuActions a;
  a.refreshOrders = [] { XPButton4Click(true); };
  a.cancel = [] { OnOrderCancelClick(); };
  a.cancelAll = [] { OnOrderCancelAllClick(); };
  a.modify = [] { XPButton30Click(); };
  a.quickCloseOrders = [] { XPButton40Click(); };
  a.reverseOrders = [] { XPButton26Click(); };
  a.lockOrders = [] { XPButton41Click(); };
  a.refreshPositions = [] { OnPositionRefreshClick(true); };
  a.closePositions = [] { OnPositionCloseClick(); };
  a.reversePositions = [] { OnPositionReverseClick(); };
  a.lockPositions = [] { OnPositionLockClick(); };
  a.positionStops = [] { XPButton31Click(); };
  a.checkOrderFilter = [](bool cancellable) {
    // Looked up on each call, not captured, because the parts are null until the page is built and
    // again once its container is gone.
    TradePanelParts* p = GetTradePanelParts();
    if (!p) return;
    (cancellable ? p->XPPushRadioButton3 : p->XPPushRadioButton4)->SetChecked(true);
  };
  a.track = [](HMENU menu, int x, int y) {
    HWND owner = GetTradePanelSurface().MainWindow();
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, so the
    // caller can run the command itself; 0 means nothing was chosen.
    return static_cast<unsigned>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, 0,
                                                owner, nullptr));
  };
  return a;
}

}  // namespace

PanelMenuActions& GetPanelMenuActions() {
  static PanelMenuActions actions = DefaultMenuActions();
  return actions;
}

// Assigns into the same static object, so references already handed out stay valid and see the
// defaults.
void ResetPanelMenuActions() { GetPanelMenuActions() = DefaultMenuActions(); }

void PrintStatementLines(TPrinter* printer, const std::vector<std::string>& lines) {
  constexpr int kMargin = 200;
  TCanvas* canvas = printer->Canvas();
  canvas->Font()->SetName("宋体");
  canvas->Font()->SetSize(9);
  canvas->Font()->SetColor(clBlack);
  canvas->Brush()->SetStyle(bsClear);
  const int width = printer->PageWidth() - kMargin, bottom = printer->PageHeight() - kMargin;
  int y = kMargin;
  for (const std::string& line : lines) {
    const int textWidth = canvas->TextWidth(line.c_str());
    // An empty line has no height of its own, so a sample character is measured to keep blank
    // lines on paper.
    const int lineHeight = canvas->TextHeight(line.empty() ? "字" : line.c_str());
    const int n = width > 0 ? textWidth / width : 0;
    // With a width of 1000 and a height of 100, text 2500 wide gives n = 2 and room 320; a short
    // line gets 120, the extra fifth being line spacing.
    const double room = (n + 1.2) * lineHeight;
    // A line that an empty page cannot hold goes on the fresh page all the same: waiting for
    // more room would begin pages without end.
    if (bottom < y + room && y > kMargin) {
      printer->NewPage();
      y = kMargin;
    }
    canvas->TextOut(kMargin, y, line.c_str());
    y += static_cast<int>(room);
  }
}

void XPButton36Click() {
  TQueryPage* q = GetQueryPage();
  if (!q || !q->XPMemo3) return;
  static TPrintDialog* dialog = nullptr;
  if (!dialog) dialog = new TPrintDialog(nullptr);
  bool chosen = false;
  {
    // The scope closes before printing starts, so the modal state covers the dialog alone.
    ModalDialogScope modal;
    chosen = dialog->Execute();
  }
  if (!chosen) return;
  std::vector<std::string> lines;
  TStrings* memo = q->XPMemo3->Lines();
  for (int i = 0; i < memo->Count(); ++i) lines.push_back(memo->Strings(i).c_str());
  TPrinter* printer = Printer();
  try {
    printer->BeginDoc();
    PrintStatementLines(printer, lines);
    printer->EndDoc();
  } catch (...) {
    // BeginDoc itself may have thrown, so the job is aborted only if one is open.
    if (printer->Printing()) printer->Abort();
  }
}
