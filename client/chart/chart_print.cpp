// Printing a chart: the view's picture in black and white, one page, a quarter turned when the
// page and the view lie the other way round.
#include <algorithm>

#include "client/board/report.h"
#include "client/chart/chart_view.h"
#include "client/foundation/display_prefs.h"
#include "platform/vcl/printers.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

// The view's background colours (and unreadable pixels) become paper, everything else ink.
bool IsPaper(COLORREF c) {
  const COLORREF paper[] = {ColorTable[0], GetSysColor(COLOR_BTNFACE), ColorTable[16], ColorTable[33],
                            ColorTable[62], ColorTable[63]};
  return std::find(std::begin(paper), std::end(paper), c) != std::end(paper);
}

}  // namespace

void TDrawView::Print() {
  if (!RunPrintDialog(this, PrintDialog1)) return;
  const HWND owner = HandleAllocated() ? Handle() : nullptr;
  const int w = Width(), h = Height();
  // The chart paints itself for the printer, then rebuilds its picture at the next paint.
  RedrawFlags = 3;
  Invalidate();
  Update();
  RedrawFlags = 2;

  TPrinter* printer = Printer();
  bool resources = false;
  try {
    printer->BeginDoc();
    resources = PrintWindowPage(printer, owner, w, h, [](COLORREF c, bool) { return IsPaper(c); });
    if (resources) {
      printer->EndDoc();
    } else {
      // A page without the chart is not printed.
      printer->Abort();
      MessageBoxA(owner, "系统资源不足，打印失败。  ", "错误", MB_TOPMOST | MB_ICONERROR);
    }
  } catch (...) {
    if (printer->Printing()) printer->Abort();
    MessageBoxA(owner, "准备打印时出现错误。  ", "错误", MB_TOPMOST | MB_ICONERROR);
  }
  Invalidate();
  Update();
}
