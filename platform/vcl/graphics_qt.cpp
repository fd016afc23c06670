// Image files that the layer does not parse itself (icons) are read through Qt's readers.
#include <QImage>
#include <QString>

#include <string>

#include "platform/vcl/graphics.h"
#include "platform/win32/path.h"

namespace kvcl {

bool ReadImageFile(const AnsiString& fileName, int& width, int& height,
                   std::vector<uint32_t>& pixels) {
  std::string posix;
  if (!kwin::MapPath(fileName.c_str(), posix)) return false;
  QImage image(QString::fromUtf8(posix.c_str()));
  if (image.isNull()) return false;
  image = image.convertToFormat(QImage::Format_ARGB32);
  width = image.width();
  height = image.height();
  pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  return true;
}

}  // namespace kvcl
