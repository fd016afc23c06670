// Pictures written by the window layer read back by an independent reader.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/picture_encode.h"

namespace {

struct Case {
  const char* name;
  int width, height;
  uint32_t (*pixel)(int x, int y, std::mt19937& rng);  // 0xRRGGBB
};

uint32_t Flat(int, int, std::mt19937&) { return 0xFF0000; }
uint32_t Stripes(int x, int, std::mt19937&) { return (x / 3) % 2 ? 0x00FFFF : 0x000000; }
uint32_t Checks(int x, int y, std::mt19937&) { return ((x + y) % 2) ? 0xFFFFFF : 0x0000FF; }
// Every cube colour in turn: the table fills and starts again many times over.
uint32_t Cube(int x, int y, std::mt19937&) {
  const int i = (x * 7 + y * 13) % 216;
  const int r = i / 36, g = (i / 6) % 6, b = i % 6;
  return static_cast<uint32_t>((r * 51) << 16 | (g * 51) << 8 | b * 51);
}
uint32_t Noise(int, int, std::mt19937& rng) {
  static const uint32_t pure[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  return pure[rng() % 6];
}

// Colours the fixed palette holds exactly: the cube's steps of 51 (its inner greys go to the finer
// grey ramp instead), black and white.
bool Exact(uint32_t c) {
  const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  if (r == g && g == b) return r == 0 || r == 255;
  return r % 51 == 0 && g % 51 == 0 && b % 51 == 0;
}

TEST(PictureEncode, GifReadsBackPixelForPixel) {
  const Case cases[] = {
      {"one pixel", 1, 1, Flat},         {"flat", 64, 48, Flat},        {"stripes", 301, 7, Stripes},
      {"checks", 97, 131, Checks},       {"cube", 640, 480, Cube},      {"noise", 300, 200, Noise},
      {"noise wide", 1203, 911, Noise},
  };
  ASSERT_TRUE(kwin::CanEncodePicture("gif"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    const int stride = c.width * 4 + 8;  // rows padded: the stride is honoured
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * c.height, 0xAB);
    std::vector<uint32_t> want(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint32_t rgb = c.pixel(x, y, rng);
        want[static_cast<size_t>(y) * c.width + x] = rgb;
        uint8_t* p = &pixels[static_cast<size_t>(y) * stride + x * 4];
        p[0] = rgb & 0xFF, p[1] = rgb >> 8 & 0xFF, p[2] = rgb >> 16 & 0xFF;
      }
    std::string gif;
    ASSERT_TRUE(kwin::EncodePicture("gif", pixels.data(), c.width, c.height, stride, &gif));
    ASSERT_EQ(gif.substr(0, 6), "GIF89a");
    const QImage image = QImage::fromData(QByteArray(gif.data(), static_cast<qsizetype>(gif.size())), "GIF");
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint32_t w = want[static_cast<size_t>(y) * c.width + x];
        if (!Exact(w)) continue;
        if ((image.pixel(x, y) & 0xFFFFFF) != w && wrong++ < 3)
          ADD_FAILURE() << "at " << x << "," << y << std::hex << " want " << w << " got " << image.pixel(x, y);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A colour between palette entries takes a near one, and a grey stays grey.
TEST(PictureEncode, GifTakesTheNearestPaletteColour) {
  const uint32_t colours[] = {0x336699, 0x7F7F7F, 0xC0C0C0, 0x1E90FF, 0xFFA07A, 0x010203};
  for (uint32_t rgb : colours) {
    SCOPED_TRACE(rgb);
    const uint8_t px[4] = {static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                           static_cast<uint8_t>(rgb >> 16 & 0xFF), 0};
    std::string gif;
    ASSERT_TRUE(kwin::EncodePicture("gif", px, 1, 1, 4, &gif));
    const QImage image = QImage::fromData(QByteArray(gif.data(), static_cast<qsizetype>(gif.size())), "GIF");
    ASSERT_FALSE(image.isNull());
    const QRgb got = image.pixel(0, 0);
    for (int shift : {16, 8, 0})
      EXPECT_LE(std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(rgb >> shift & 0xFF)), 26);
    const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    if (r == g && g == b) {
      EXPECT_TRUE(qRed(got) == qGreen(got) && qGreen(got) == qBlue(got));
    }
  }
}

}  // namespace
