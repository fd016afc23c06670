// Painting tests: a chart bitmap selected into a memory DC, and its comparison with an approved
// picture in testdata/ (24-bit .bmp). Run with KORLAN_APPROVE=1 to write the pictures anew after
// a change that is meant; a mismatch leaves the picture received beside the test binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/foundation/dib_bitmap.h"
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
  // The picture as a .bmp file.
  std::string File() const {
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER i{};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof i;
    f.bfSize = static_cast<DWORD>(f.bfOffBits + bitmap.size);
    i.biSize = sizeof i;
    i.biWidth = bitmap.width;
    i.biHeight = bitmap.height;
    i.biPlanes = 1;
    i.biBitCount = 24;
    std::string out(reinterpret_cast<const char*>(&f), sizeof f);
    out.append(reinterpret_cast<const char*>(&i), sizeof i);
    out.append(reinterpret_cast<const char*>(bitmap.bits), static_cast<size_t>(bitmap.size));
    return out;
  }

  EDibBitmap bitmap;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

inline void ExpectApproved(const ChartCanvas& canvas, const std::string& name) {
  const std::string path = std::string(KORLAN_TESTDATA_DIR) + "/" + name + ".bmp";
  const std::string received = canvas.File();
  const char* approve = std::getenv("KORLAN_APPROVE");
  if (approve && *approve == '1') {
    std::ofstream(path, std::ios::binary) << received;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream approved;
  approved << in.rdbuf();
  if (approved.str() == received) return;
  std::ofstream(name + ".received.bmp", std::ios::binary) << received;
  size_t differing = 0;
  const std::string& a = approved.str();
  for (size_t k = 0; k < received.size(); ++k) differing += k >= a.size() || a[k] != received[k];
  ADD_FAILURE() << name << ": " << differing << " bytes differ from " << path
                << " (the picture received is " << name << ".received.bmp)";
}

}  // namespace plot_testing
