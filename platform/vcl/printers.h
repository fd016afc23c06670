// Printing: the program's one printer (TPrinter, over QPrinter) and the print dialog that picks
// it. A page is drawn through the layer's device contexts: the printer canvas is a DC on a page
// image at the printer's resolution, handed to the printer when the page ends. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/graphics.h"

enum TPrinterOrientation { poPortrait, poLandscape };

class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Starts a job on the chosen printer with a blank first page; EPrinter when the printer
  // cannot be opened or a job is running already.
  void BeginDoc();
  // Hands the last page to the printer and ends the job.
  void EndDoc();
  // Hands the page to the printer and starts a blank one.
  void NewPage();
  // Ends the job without printing the page in progress.
  void Abort();
  bool Printing() const;

  // The canvas of the current page; its DC exists only while a job runs.
  TCanvas* Canvas();
  // The printable area in printer pixels.
  int PageWidth() const;
  int PageHeight() const;
  // Dots per inch of the printer pixels.
  int Resolution() const;
  TPrinterOrientation Orientation() const;
  // Only between jobs.
  void SetOrientation(TPrinterOrientation orientation);
  // The job's name (GBK).
  AnsiString Title;

  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// The program's printer, made on first use.
TPrinter* Printer();

class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  // The system's print dialog on Printer(); true when the user chose to print.
  bool Execute() override;
};

// The window as the screen shows it (its visible child windows drawn over it), its whole
// Width x Height, into a 32-bit bitmap of that size. False for a window without a picture.
bool CopyWindowPicture(HWND window, TBitmap* bitmap);

namespace kvcl::testing {

// While it exists, TPrintDialog::Execute answers `print` without showing, and every job is
// written to the PDF file `path` (a POSIX path) instead of a printer; each finished page is kept
// as an image. Not nested.
class PrintToFile {
 public:
  struct Page {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top
    COLORREF At(int x, int y) const {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
  };
  PrintToFile(std::string path, bool print = true);
  ~PrintToFile();
  PrintToFile(const PrintToFile&) = delete;
  PrintToFile& operator=(const PrintToFile&) = delete;

  const std::string& Path() const { return path_; }
  bool Answer() const { return print_; }
  int DialogsShown() const { return dialogs_; }
  const std::vector<Page>& Pages() const { return pages_; }

  // Called by the layer.
  void CountDialog() { ++dialogs_; }
  void AddPage(Page page) { pages_.push_back(std::move(page)); }

 private:
  std::string path_;
  bool print_;
  int dialogs_ = 0;
  std::vector<Page> pages_;
};

// The active one, null outside tests.
PrintToFile* ActivePrintToFile();

}  // namespace kvcl::testing
