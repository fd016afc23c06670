// What the board benches share: a microsecond clock, the QPainter twins of a colour and a board
// font they paint against, and the offscreen main they run under.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QString>

#include <chrono>
#include <cstdlib>

#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace board_bench {

inline double NowUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The QFont the platform makes of a board font: same family, pixel size and weight, no
// anti-aliasing, no kerning.
inline QFont QtFont(HFONT font) {
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  QFont q;
  q.setFamilies({QString::fromLatin1(kwin::SubstituteFaceName(lf.lfFaceName)),
                 QStringLiteral("WenQuanYi Micro Hei")});
  q.setPixelSize(lf.lfHeight < 0 ? -lf.lfHeight : 12);
  q.setBold(lf.lfWeight >= 700);
  q.setKerning(false);
  q.setStyleStrategy(QFont::NoAntialias);
  return q;
}

// Offscreen at scale 1; without a GUI application the platform has no fonts and the boards
// write no text.
inline int RunBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace board_bench
