// Blending and keyed copies, device capabilities, current objects and .bmp pictures.
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/path.h"

using namespace kwin::gdi;

namespace {

// The source rectangle stretched to width x height (nearest pixel), read whole before anything
// is written so that a DC blended onto itself reads what was there; `present` is 0 where the
// source pixel lies outside the source image.
bool ReadStretched(Dc& src, int xSrc, int ySrc, int widthSrc, int heightSrc, int width,
                   int height, std::vector<uint32_t>& pixels, std::vector<uint8_t>& present) {
  // A source with no usable canvas ends here with false, which Compose turns into a TRUE result
  // with nothing drawn.
  Canvas s(src);
  if (!s.valid()) return false;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  present.assign(pixels.size(), 0);
  for (int j = 0; j < height; ++j) {
    // Multiplying before dividing in 64 bits keeps large sizes from overflowing int. Stretching 2
    // source rows to 4 gives offsets 0, 0, 1, 1. The divisor cannot be zero, because Compose
    // returns early for empty rectangles.
    int sy = ySrc + static_cast<int>(static_cast<int64_t>(j) * heightSrc / height);
    for (int i = 0; i < width; ++i) {
      int sx = xSrc + static_cast<int>(static_cast<int64_t>(i) * widthSrc / width);
      if (!s.Inside(sx, sy)) continue;
      size_t k = static_cast<size_t>(j) * width + i;
      pixels[k] = s.Read(sx, sy);
      present[k] = 1;
    }
  }
  return true;
}

// Shared body of both copies. It checks the arguments, samples the source into buffers, then asks
// `combine` for each visible pixel's new value; when `combine` returns false the destination pixel
// stays as it was.
template <class Combine>
BOOL Compose(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
             int widthSrc, int heightSrc, Combine&& combine) {
  auto dc = LookupDc(hdc);
  auto src = LookupDc(hdcSrc);
  if (!dc || !src) return FALSE;
  if (width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An empty rectangle counts as success, and leaving here also protects the divisions in
  // ReadStretched.
  if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0) return TRUE;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> present;
  if (!ReadStretched(*src, xSrc, ySrc, widthSrc, heightSrc, width, height, pixels, present))
    return TRUE;
  Canvas dst(*dc);
  if (!dst.valid()) return TRUE;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      size_t k = static_cast<size_t>(j) * width + i;
      // Visible takes coordinates before the origin is added, while ReadDevice and WriteDevice
      // below take them after it.
      if (!present[k] || !dst.Visible(x + i, y + j)) continue;
      int dx = x + i + dst.org().x(), dy = y + j + dst.org().y();
      uint32_t out;
      if (combine(pixels[k], dst.ReadDevice(dx, dy), out)) dst.WriteDevice(dx, dy, out);
    }
  return TRUE;
}

}  // namespace

BOOL AlphaBlend(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                int widthSrc, int heightSrc, BLENDFUNCTION blend) {
  // One constant alpha for the whole rectangle is the only mode handled; a request for per-pixel
  // alpha is refused before anything is drawn.
  if (blend.BlendOp != AC_SRC_OVER || blend.AlphaFormat != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint32_t a = blend.SourceConstantAlpha;
  return Compose(hdc, x, y, width, height, hdcSrc, xSrc, ySrc, widthSrc, heightSrc,
                 [a](uint32_t s, uint32_t d, uint32_t& out) {
                   out = 0;
                   for (int shift = 0; shift <= 16; shift += 8) {
                     int sc = static_cast<int>((s >> shift) & 0xFF);
                     int dc = static_cast<int>((d >> shift) & 0xFF);
                     // Integer division truncates toward zero, so the 127 takes the sign of the
                     // difference to round both directions alike. With a = 72, going from 0 to 200
                     // gives 14527 / 255 = 56, and from 200 to 0 gives 200 - 56 = 144. Alpha 0
                     // returns d and 255 returns s exactly, and v always lies between the two, so
                     // it fits its byte without masking.
                     int v = dc + ((sc - dc) * static_cast<int>(a) + (sc >= dc ? 127 : -127)) / 255;
                     out |= static_cast<uint32_t>(v) << shift;
                   }
                   return true;
                 });
}

BOOL TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, UINT transparent) {
  // The key is converted once to the pixel layout that Canvas reads. Nearest-pixel sampling never
  // mixes colours, so an exact comparison still works after stretching.
  const uint32_t key = ToRgb(transparent & 0xFFFFFF);
  return Compose(hdc, x, y, width, height, hdcSrc, xSrc, ySrc, widthSrc, heightSrc,
                 [key](uint32_t s, uint32_t, uint32_t& out) {
                   out = s;
                   return s != key;
                 });
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = LookupDc(hdc);
  if (!dc) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case PLANES:
      return 1;
    case BITSPIXEL:
      // Only a DIB selected into a memory DC reports its own depth; everything else answers 32.
      return dc->type == DcType::Memory && dc->bitmap && dc->bitmap->dib ? dc->bitmap->bitsPixel
                                                                        : 32;
    case HORZRES:
    case VERTRES: {
      // The size is that of the surface currently behind the DC, so it changes when another bitmap
      // is selected.
      Canvas c(*dc);
      if (!c.valid()) return 0;
      return index == HORZRES ? c.width() : c.height();
    }
    default:
      return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen->handle;
    case OBJ_BRUSH:
      return dc->st.brush->handle;
    case OBJ_FONT:
      return dc->st.font->handle;
    case OBJ_BITMAP:
      // Other kinds of DC have no selected bitmap to return, so they give null without setting an
      // error.
      return dc->type == DcType::Memory && dc->bitmap ? dc->bitmap->handle : nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  // Only loading a bitmap from a file is supported. A zero cx or cy is allowed and means the
  // picture's own size on that axis.
  if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path;
  // No error is set here, so the caller sees whatever MapPath left.
  if (!kwin::MapPath(name, path)) return nullptr;
  QImageReader reader(QString::fromStdString(path), "bmp");
  // With content detection off the named format is binding: a file that does not decode as a .bmp
  // yields a null image, whatever its extension.
  reader.setDecideFormatFromContent(false);
  QImage picture = reader.read();
  if (picture.isNull()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Each axis is settled separately and proportions are not kept: a 3x2 picture loaded with cx = 6
  // and cy = 0 becomes 6x2.
  if ((cx && cx != picture.width()) || (cy && cy != picture.height()))
    picture = picture.scaled(cx ? cx : picture.width(), cy ? cy : picture.height(),
                             Qt::IgnoreAspectRatio, Qt::FastTransformation);
  auto b = std::make_shared<Bitmap>();
  // Files of any depth end up as 32-bit pixels. A null image, from the scaling above or from this
  // conversion, is reported as lack of memory.
  b->image = picture.convertToFormat(QImage::Format_RGB32);
  if (b->image.isNull()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return Register(b);
}
