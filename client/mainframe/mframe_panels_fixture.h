// Test fixture of the status-bar and quote-strip tests: a main form without its creation, shown,
// a hand-built market of a few instruments with their quotes, and a solid status-bar background.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/market/market_data.h"
#include "client/market/market_test_records.h"
#include "client/net/client_right.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/gdi.h"

namespace panels_testing {

constexpr COLORREF kBackground = RGB(10, 20, 30);

// Each test gets its own form and market, while the login function and OnlineSrvMode are global
// and are put back afterwards. Tests reach the form through form or MFrame, and the records
// through Stk and Real.
class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    Hooks() = MFrameHooks();
    // The replacement reports a login without showing a window; the function it displaces is kept
    // for TearDown.
    previousLoginRun = SetLoginWindowRun([](TClientRight&) { return kLoginLoggedIn; });
    form = new TMFrame(nullptr);
    MFrame = form;
    form->Closing = true;  // no page container
    // Cleared between construction and Show, along with the other settings that must hold before
    // the form appears.
    form->OnCreate = nullptr;
    savedOnlineSrvMode = OnlineSrvMode;
    OnlineSrvMode = 3;
    form->SetBounds(0, 0, 1000, 600);
    form->Show();

    MarketTable[0] = new TMarketData(0, market_records::MakeInfo({1000, 0, "SH", 16, {10}}));
    MarketCount = 1;
    TMarketData& sh = *MarketTable[0];
    for (int row = 0; row < kInstruments; ++row) {
      // One digit completes the six-digit code, 600000 to 600009, so kInstruments cannot exceed 10
      // without changing this.
      const std::string code = "60000" + std::to_string(row);
      const std::string name = "股票" + std::to_string(row);
      sh.NameTable[row] = market_records::MakeStk(code.c_str(), name.c_str());
      // Set after the assignment above, which replaces the whole record.
      sh.NameTable[row].market = 0;
      sh.NameTable[row].codeIndex = static_cast<uint16_t>(row);
    }
    sh.InstrumentCount = kInstruments;
    // Comes last, once the codes and the count are in place.
    sh.IndexRows(0, kInstruments);
  }
  void TearDown() override {
    // Needs the form's window, so it must precede the deletion. MFrame is cleared only after the
    // form is gone, and the market tables go last, so both are still there while the form is
    // destroyed.
    ktest::PlaceCursor(form->Handle(), -3000, -3000);
    delete form;
    MFrame = nullptr;
    QuoteStripBlock = nullptr;
    QuoteStripBlockId = -1;
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousLoginRun);
    OnlineSrvMode = savedOnlineSrvMode;
    DestroyMarketTables();
  }

  // A reference into the table itself, so a test changes the record in place; SetUp fills the rows
  // below kInstruments.
  STKINFO& Stk(int row) { return MarketTable[0]->NameTable[row]; }
  REALDATA& Real(int row) { return MarketTable[0]->RealData[row]; }

  // The status bar's background in one colour, as wide as the bar.
  void SolidStatusBackground() {
    // The form keeps one bitmap, so the earlier one is deleted before its handle is overwritten.
    if (form->StatusBarBitmap) DeleteObject(form->StatusBarBitmap);
    const int w = form->StatusBar->Width(), h = form->StatusBar->Height();
    HDC dc = CreateCompatibleDC(nullptr);
    form->StatusBarBitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, form->StatusBarBitmap);
    const RECT r{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(kBackground);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // A bitmap can be selected into only one DC at a time; it is released here so that the form
    // can select it for painting.
    SelectObject(dc, old);
    DeleteDC(dc);
  }

  static constexpr int kInstruments = 10;
  kwin::testing::TempTree tree;
  TMFrame* form = nullptr;
  LoginWindowRun previousLoginRun;
  int savedOnlineSrvMode = 0;
};

// An off-screen picture of a given size, filled with one colour.
class Picture {
 public:
  Picture(int width, int height, COLORREF fill) : width_(width), height_(height) {
    bitmap_.SetSize(width, height);
    bitmap_.Canvas()->Brush()->SetColor(static_cast<TColor>(fill));
    bitmap_.Canvas()->FillRect(TRect(0, 0, width, height));
  }
  // The DC belongs to the bitmap's canvas; callers draw on it but must not delete it.
  HDC dc() { return bitmap_.Canvas()->Handle(); }
  COLORREF At(int x, int y) { return GetPixel(dc(), x, y); }
  // Pixels that differ between the two pictures inside the rectangle.
  int Differences(Picture& other, int left, int top, int right, int bottom) {
    // Right and bottom are excluded: 0, 0, 2, 3 compares six pixels. Outside both pictures
    // GetPixel gives CLR_INVALID twice, which counts as equal, so the rectangle should lie inside.
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) != other.At(x, y);
    return n;
  }
  int Count(int left, int top, int right, int bottom, COLORREF c) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == c;
    return n;
  }

 private:
  TBitmap bitmap_;
  int width_, height_;
};

}  // namespace panels_testing
