#include "platform/win32/picture_encode.h"

#include "platform/win32/gif_encode.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace kwin {

bool CanEncodePicture(const char* format) {
  if (format && std::string(format) == "gif") return true;  // written here, Qt only reads it
  return format && QImageWriter::supportedImageFormats().contains(QByteArray(format));
}

bool EncodePicture(const char* format, const uint8_t* pixels, int width, int height, int stride, std::string* out) {
  if (!out || !pixels || width <= 0 || height <= 0 || !CanEncodePicture(format)) return false;
  if (std::string(format) == "gif") {
    *out = EncodeGif(pixels, width, height, stride);
    return true;
  }
  const QImage image(pixels, width, height, stride, QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) return false;
  out->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

}  // namespace kwin
