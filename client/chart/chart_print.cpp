// Printing a chart: the view's picture in black and white, one page, a quarter turned when the
// page and the view lie the other way round.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "client/chart/chart_view.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "platform/vcl/printers.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

// The view's background colours (and unreadable pixels) become paper, everything else ink.
bool IsPaper(COLORREF c) {
  if (c == CLR_INVALID) return true;
  const COLORREF paper[] = {ColorTable[0], GetSysColor(COLOR_BTNFACE), ColorTable[16], ColorTable[33],
                            ColorTable[62], ColorTable[63]};
  return std::find(std::begin(paper), std::end(paper), c) != std::end(paper);
}

}  // namespace

void TDrawView::Print() {
  if (!PrintDialog1) PrintDialog1 = new TPrintDialog(this);
  bool chosen;
  {
    const bool showing = ModalDialogShowing;
    ModalDialogShowing = true;
    chosen = PrintDialog1->Execute();
    ModalDialogShowing = showing;
  }
  if (!chosen) return;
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
    TCanvas* canvas = printer->Canvas();
    canvas->Pen()->SetColor(clBlack);
    const int pw = printer->PageWidth(), ph = printer->PageHeight();
    const int mx = pw / 20, my = ph / 20;
    const int P = pw - 2 * mx, Q = ph - 2 * my;
    HDC page = canvas->Handle();

    HFONT font = CreateFontA(48, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                             DEFAULT_QUALITY, FF_SWISS, "宋体");
    if (font && page) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char line[96];
      std::snprintf(line, sizeof line, "Korlan 行情交易终端  %d", local.tm_year + 1900);
      HGDIOBJ old = SelectObject(page, font);
      SetBkMode(page, TRANSPARENT);
      SetTextColor(page, RGB(0, 0, 0));
      TextOutA(page, mx, my - 56, line, static_cast<int>(std::strlen(line)));
      SelectObject(page, old);
    }
    if (font) DeleteObject(font);

    const bool turned = P != Q && w != h && ((P > Q) != (w > h));
    float scale;
    int iw, ih;
    if (turned) {
      scale = std::min(static_cast<float>(Q) / w, static_cast<float>(P) / h);
      iw = static_cast<int>(h * scale) - 1;
      ih = static_cast<int>(w * scale) - 1;
    } else {
      scale = std::min(static_cast<float>(P) / w, static_cast<float>(Q) / h);
      iw = static_cast<int>(w * scale) - 1;
      ih = static_cast<int>(h * scale) - 1;
    }

    TBitmap shot;
    if (page && w > 0 && h > 0 && iw > 0 && ih > 0 && owner && CopyWindowPicture(owner, &shot)) {
      canvas->Rectangle(mx - 1, my - 1, mx + iw + 2, my + ih + 2);
      std::vector<uint8_t> ink(static_cast<size_t>(w) * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[static_cast<size_t>(y) * w + x] = !IsPaper(shot.PixelAt(x, y));
      // The turned picture is h x w: the view's pixel (x, y) lands on (h - 1 - y, x).
      const int bw = turned ? h : w, bh = turned ? w : h;
      TBitmap image;
      image.SetPixelFormat(pf32bit);
      image.SetSize(iw, ih);
      if (image.Width() == iw && image.Height() == ih) {
        for (int Y = 0; Y < ih; ++Y) {
          auto* row = static_cast<uint32_t*>(image.ScanLine(Y));
          const int v = static_cast<int>(static_cast<int64_t>(Y) * bh / ih);
          for (int X = 0; X < iw; ++X) {
            const int u = static_cast<int>(static_cast<int64_t>(X) * bw / iw);
            const int x = turned ? v : u, y = turned ? h - 1 - u : v;
            row[X] = ink[static_cast<size_t>(y) * w + x] ? 0x000000u : 0xFFFFFFu;
          }
        }
        HDC source = image.Canvas()->Handle();
        resources = source && BitBlt(page, mx, my, iw, ih, source, 0, 0, SRCCOPY);
      }
    }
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
