// TPrinter over QPrinter: pages are drawn by the layer's GDI into a 32-bit DIB section of the
// printable area at the printer's resolution and handed to Qt's paint engine when they end.
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cstring>

#include "platform/vcl/printers.h"
#include "platform/win32/gdi.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// Enough for the print-outs of windows and text, and a page image of about 35 MB on A4.
constexpr int kPrinterDpi = 300;

kvcl::testing::PrintToFile* g_printToFile = nullptr;

}  // namespace

struct TPrinter::Impl {
  QPrinter& Device() {
    if (!printer) {
      printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setResolution(kPrinterDpi);
    }
    return *printer;
  }
  // The page geometry a job would have now, in printer pixels.
  QSize PageSize() {
    QPrinter& p = Device();
    if (printing) return QSize(width, height);
    QPageLayout layout = p.pageLayout();
    layout.setOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return layout.paintRectPixels(p.resolution()).size();
  }
  bool MakePage(int w, int h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down, as a QImage
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !bits) {
      ReleasePage();
      return false;
    }
    oldBitmap = SelectObject(dc, bitmap);
    width = w;
    height = h;
    ClearPage();
    canvas.SetHandle(dc);
    return true;
  }
  void ClearPage() { std::memset(bits, 0xFF, static_cast<size_t>(width) * height * 4); }
  void ReleasePage() {
    canvas.SetHandle(nullptr);
    if (dc && oldBitmap) SelectObject(dc, oldBitmap);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    dc = nullptr;
    bitmap = nullptr;
    oldBitmap = nullptr;
    bits = nullptr;
  }
  // The page image to the paint engine (and to a test's record).
  void FlushPage() {
    QImage image(width, height, QImage::Format_RGB32);
    const auto* from = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
      auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
      // B, G, R and an unused byte: the unused one must not reach Qt as transparency.
      for (int x = 0; x < width; ++x) to[x] = 0xFF000000u | (from[static_cast<size_t>(y) * width + x] & 0xFFFFFF);
    }
    painter.drawImage(QRect(0, 0, width, height), image);
    if (g_printToFile) {
      kvcl::testing::PrintToFile::Page page;
      page.width = width;
      page.height = height;
      page.pixels.assign(static_cast<const uint32_t*>(bits),
                         static_cast<const uint32_t*>(bits) + static_cast<size_t>(width) * height);
      for (uint32_t& p : page.pixels) p &= 0xFFFFFF;
      g_printToFile->AddPage(std::move(page));
    }
  }

  std::unique_ptr<QPrinter> printer;
  QPainter painter;
  TCanvas canvas;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  void* bits = nullptr;
  int width = 0, height = 0;
  bool printing = false;
  TPrinterOrientation orientation = poPortrait;
};

TPrinter::TPrinter() : impl_(std::make_unique<Impl>()) {}

TPrinter::~TPrinter() {
  if (impl_->printing) Abort();
}

void TPrinter::BeginDoc() {
  Impl& d = *impl_;
  if (d.printing) throw EPrinter("Printing in progress");
  QPrinter& p = d.Device();
  if (g_printToFile) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(g_printToFile->Path()));
  }
  p.setDocName(QString::fromStdString(kwin::GbkToUtf8(Title.c_str())));
  p.setPageOrientation(d.orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!d.painter.begin(&p)) throw EPrinter("Printer selected is not valid");
  const QRect area = p.pageLayout().paintRectPixels(p.resolution());
  if (area.width() <= 0 || area.height() <= 0 || !d.MakePage(area.width(), area.height())) {
    d.painter.end();
    throw EPrinter("Out of memory for the page");
  }
  d.printing = true;
}

void TPrinter::NewPage() {
  Impl& d = *impl_;
  if (!d.printing) throw EPrinter("Printer is not printing");
  d.FlushPage();
  d.printer->newPage();
  d.ClearPage();
}

void TPrinter::EndDoc() {
  Impl& d = *impl_;
  if (!d.printing) throw EPrinter("Printer is not printing");
  d.FlushPage();
  d.painter.end();
  d.ReleasePage();
  d.printing = false;
}

void TPrinter::Abort() {
  Impl& d = *impl_;
  if (!d.printing) return;
  d.printer->abort();
  d.painter.end();
  d.ReleasePage();
  d.printing = false;
}

bool TPrinter::Printing() const { return impl_->printing; }
TCanvas* TPrinter::Canvas() { return &impl_->canvas; }
int TPrinter::PageWidth() const { return impl_->PageSize().width(); }
int TPrinter::PageHeight() const { return impl_->PageSize().height(); }
int TPrinter::Resolution() const { return impl_->Device().resolution(); }
TPrinterOrientation TPrinter::Orientation() const { return impl_->orientation; }

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
  if (impl_->printing) throw EPrinter("Printing in progress");
  impl_->orientation = orientation;
}

TPrinter* Printer() {
  // Never destroyed: a printer must not go after the platform plugin that serves it.
  static TPrinter* printer = new TPrinter();
  return printer;
}

bool TPrintDialog::Execute() {
  if (g_printToFile) {
    g_printToFile->CountDialog();
    return g_printToFile->Answer();
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  TPrinter* printer = Printer();
  QPrinter& device = printer->impl()->Device();
  device.setPageOrientation(printer->Orientation() == poLandscape ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
  QPrintDialog dialog(&device, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return false;
  // The dialog may turn the page.
  printer->SetOrientation(device.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape
                                                                                       : poPortrait);
  return true;
}

bool CopyWindowPicture(HWND window, TBitmap* bitmap) {
  if (!bitmap || !IsWindow(window)) return false;
  const QImage shot = kwin::GrabWindow(window).convertToFormat(QImage::Format_RGB32);
  if (shot.isNull()) return false;
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(shot.width(), shot.height());
  if (bitmap->Width() != shot.width() || bitmap->Height() != shot.height()) return false;
  for (int y = 0; y < shot.height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    if (!row) return false;
    // Both B, G, R, unused in memory.
    std::memcpy(row, shot.constScanLine(y), static_cast<size_t>(shot.width()) * 4);
  }
  return true;
}

namespace kvcl::testing {

PrintToFile::PrintToFile(std::string path, bool print) : path_(std::move(path)), print_(print) {
  g_printToFile = this;
}

PrintToFile::~PrintToFile() {
  if (Printer()->Printing()) Printer()->Abort();
  // Back to the system's printer for whoever prints next.
  if (QPrinter* p = Printer()->impl()->printer.get()) {
    p->setOutputFileName(QString());
    p->setOutputFormat(QPrinter::NativeFormat);
  }
  g_printToFile = nullptr;
}

PrintToFile* ActivePrintToFile() { return g_printToFile; }

}  // namespace kvcl::testing
