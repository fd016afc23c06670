// Painting tests: a chart bitmap selected into a memory DC, and its comparison with an approved
// picture in testdata/. Run with KORLAN_APPROVE=1 to write the pictures anew after a change that
// is meant.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "client/foundation/dib_bitmap.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/gdi.h"

namespace plot_testing {

class ChartCanvas {
 public:
  ChartCanvas(int w, int h, COLORREF fill) : dc_(CreateCompatibleDC(nullptr)) {
    bitmap.Create(dc_, w, h);
    old_ = bitmap.SelectInto(dc_);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc_, &r, b);
    DeleteObject(b);
    SetBkMode(dc_, TRANSPARENT);
  }
  ~ChartCanvas() {
    bitmap.Deselect(old_);
    bitmap.Destroy();
    DeleteDC(dc_);
  }
  ChartCanvas(const ChartCanvas&) = delete;
  ChartCanvas& operator=(const ChartCanvas&) = delete;

  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const {
    BYTE r, g, b;
    bitmap.GetPixel(x, y, r, g, b);
    return RGB(r, g, b);
  }
  int Count(int left, int top, int right, int bottom, COLORREF c) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(x, y) == c;
    return n;
  }
  // The picture as a 24-bit .bmp file (pictures the painting loads).
  std::string File() const {
    const int stride = ((bitmap.width * 24 + 31) / 32) * 4;
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER i{};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof i;
    f.bfSize = static_cast<DWORD>(f.bfOffBits + stride * bitmap.height);
    i.biSize = sizeof i;
    i.biWidth = bitmap.width;
    i.biHeight = bitmap.height;
    i.biPlanes = 1;
    i.biBitCount = 24;
    std::string out(reinterpret_cast<const char*>(&f), sizeof f);
    out.append(reinterpret_cast<const char*>(&i), sizeof i);
    for (int y = bitmap.height - 1; y >= 0; --y) {
      std::string row(static_cast<size_t>(stride), '\0');
      for (int x = 0; x < bitmap.width; ++x) {
        BYTE r, g, b;
        bitmap.GetPixel(x, y, r, g, b);
        row[3 * x] = static_cast<char>(b);
        row[3 * x + 1] = static_cast<char>(g);
        row[3 * x + 2] = static_cast<char>(r);
      }
      out += row;
    }
    return out;
  }

  // The picture as the test helpers compare it.
  ktest::Image Picture() const {
    ktest::Image out;
    out.width = bitmap.width;
    out.height = bitmap.height;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        COLORREF c = At(x, y);
        out.rgb[static_cast<size_t>(y) * out.width + x] =
            (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
    }
    return out;
  }

  EDibBitmap bitmap;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Chart pictures are compared exactly: the painting is the layer's own, with no font smoothing
// between runs to allow for.
inline void ExpectApproved(const ChartCanvas& canvas, const std::string& name) {
  EXPECT_TRUE(ktest::MatchesApproved(canvas.Picture(),
                                     std::string(KORLAN_TESTDATA_DIR) + "/" + name + ".png", 0));
}

}  // namespace plot_testing
