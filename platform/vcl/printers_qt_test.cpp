// The printer writing PDF files through the test seam: page geometry, what the canvas draws,
// pages, orientation, failures; the print dialog's seam; the picture of a window with children.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/win32/gdi.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width and height in points of every page's media box, in file order.
std::vector<std::pair<double, double>> MediaBoxes(const std::string& pdf) {
  std::vector<std::pair<double, double>> boxes;
  const std::regex box(R"(/MediaBox\s*\[\s*([-0-9.]+)\s+([-0-9.]+)\s+([-0-9.]+)\s+([-0-9.]+)\s*\])");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
    boxes.emplace_back(std::stod((*it)[3]) - std::stod((*it)[1]), std::stod((*it)[4]) - std::stod((*it)[2]));
  return boxes;
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  void TearDown() override { Printer()->SetOrientation(poPortrait); }
  std::string File(const char* name) const { return tree.path() + "/" + name; }
  kwin::testing::TempTree tree;
};

TEST_F(PrinterTest, PagesDrawnOnTheCanvasGoToThePdfInEitherOrientation) {
  for (TPrinterOrientation o : {poPortrait, poLandscape}) {
    SCOPED_TRACE(o == poPortrait ? "portrait" : "landscape");
    const std::string path = File(o == poPortrait ? "p.pdf" : "l.pdf");
    kvcl::testing::PrintToFile seam(path);
    TPrinter* printer = Printer();
    printer->SetOrientation(o);
    printer->Title = "Board";
    const int pw = printer->PageWidth(), ph = printer->PageHeight();
    EXPECT_EQ(printer->Resolution(), 300);
    // An A4 or Letter sheet less its margins, at 300 dots per inch.
    const int shortSide = o == poPortrait ? pw : ph, longSide = o == poPortrait ? ph : pw;
    EXPECT_GT(shortSide, 2000);
    EXPECT_LT(shortSide, longSide);
    EXPECT_LT(longSide, 3600);

    printer->BeginDoc();
    EXPECT_TRUE(printer->Printing());
    EXPECT_EQ(printer->PageWidth(), pw);
    TCanvas* canvas = printer->Canvas();
    canvas->Pen()->SetColor(clBlack);
    canvas->Brush()->SetColor(static_cast<TColor>(RGB(255, 0, 0)));
    canvas->Rectangle(100, 200, 400, 300);
    printer->NewPage();
    canvas->Brush()->SetColor(static_cast<TColor>(RGB(0, 0, 255)));
    canvas->FillRect(TRect(pw - 50, ph - 50, pw, ph));
    printer->EndDoc();
    EXPECT_FALSE(printer->Printing());

    const auto& pages = seam.Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
      EXPECT_EQ(page.width, pw);
      EXPECT_EQ(page.height, ph);
    }
    // Pen outline, brush inside, the rest of a page white; a new page starts blank.
    EXPECT_EQ(pages[0].At(100, 200), RGB(0, 0, 0));
    EXPECT_EQ(pages[0].At(399, 299), RGB(0, 0, 0));
    EXPECT_EQ(pages[0].At(250, 250), RGB(255, 0, 0));
    EXPECT_EQ(pages[0].At(400, 300), RGB(255, 255, 255));
    EXPECT_EQ(pages[1].At(250, 250), RGB(255, 255, 255));
    EXPECT_EQ(pages[1].At(pw - 1, ph - 1), RGB(0, 0, 255));

    const std::string pdf = ReadAll(path);
    ASSERT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    const auto boxes = MediaBoxes(pdf);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& [w, h] : boxes) EXPECT_EQ(w > h, o == poLandscape) << w << " x " << h;
  }
}

TEST_F(PrinterTest, AJobThatCannotStartThrowsAndLeavesThePrinterUsable) {
  {
    kvcl::testing::PrintToFile seam(File("missing/folder/x.pdf"));
    EXPECT_THROW(Printer()->BeginDoc(), EPrinter);
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_EQ(Printer()->Canvas()->Handle(), nullptr);
    EXPECT_THROW(Printer()->EndDoc(), EPrinter);
  }
  kvcl::testing::PrintToFile seam(File("ok.pdf"));
  Printer()->BeginDoc();
  EXPECT_THROW(Printer()->BeginDoc(), EPrinter);
  EXPECT_THROW(Printer()->SetOrientation(poLandscape), EPrinter);
  Printer()->Abort();
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_TRUE(seam.Pages().empty());
  Printer()->BeginDoc();
  Printer()->EndDoc();
  EXPECT_EQ(seam.Pages().size(), 1u);
  EXPECT_EQ(ReadAll(File("ok.pdf")).compare(0, 5, "%PDF-"), 0);
}

TEST_F(PrinterTest, ThePrintDialogAnswersFromTheSeamWithoutShowing) {
  for (bool print : {true, false}) {
    kvcl::testing::PrintToFile seam(File("d.pdf"), print);
    TPrintDialog dialog(nullptr);
    EXPECT_EQ(dialog.Execute(), print);
    EXPECT_EQ(seam.DialogsShown(), 1);
  }
}

TEST_F(PrinterTest, AWindowsPictureHoldsItsChildWindows) {
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(static_cast<TColor>(RGB(0, 0, 200)));
  form->SetBounds(30, 30, 120, 80);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(static_cast<TColor>(RGB(0, 200, 0)));
  panel->SetBounds(60, 40, 30, 20);
  form->Show();
  TBitmap bitmap;
  ASSERT_TRUE(CopyWindowPicture(form->Handle(), &bitmap));
  EXPECT_EQ(bitmap.Width(), 120);
  EXPECT_EQ(bitmap.Height(), 80);
  EXPECT_EQ(bitmap.PixelAt(10, 10), RGB(0, 0, 200));
  EXPECT_EQ(bitmap.PixelAt(70, 50), RGB(0, 200, 0));
  EXPECT_FALSE(CopyWindowPicture(nullptr, &bitmap));
  delete form;
}

}  // namespace
