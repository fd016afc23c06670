// The QFont the window layer draws a GDI font of the view with: the face's substitute before
// the CJK font, no kerning, no anti-aliasing. A QPainter yardstick that draws its texts with it
// draws the glyphs the view draws; the default font is anti-aliased and costs about twice as
// much.
#pragma once

#include <QFont>
#include <QString>

#include "platform/win32/gdi.h"

inline QFont ViewFont(const char* gbkFace, int pixelSize) {
  QFont q;
  q.setFamilies({QString::fromLatin1(kwin::SubstituteFaceName(gbkFace)), QStringLiteral("WenQuanYi Micro Hei")});
  q.setPixelSize(pixelSize);
  q.setKerning(false);
  q.setStyleStrategy(QFont::NoAntialias);
  return q;
}
