// One indicator pane of 1920 x 1080 painted with 15,000 candles, three average lines, volume
// sticks (an overlay on its own scale) and four trade marks, against the same primitives drawn
// with QPainter into a QImage of the same size in the window's own 32-bit format (Qt as the
// yardstick), side by side in every iteration. Calculation is done once beforehand; only
// painting is timed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/side_by_side.h"
#include "client/chart/kline_view.h"
#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/formula/evaluator.h"
#include "client/formula/indicator_def.h"
#include "platform/win32/gdi.h"

namespace {

constexpr int kBars = 15000, kWidth = 1920, kHeight = 1080, kAxis = 70;

struct Scene {
  std::vector<KLINEREC> bars;
  std::vector<uint32_t> times;
  STKINFO info{};
  CQxIndex main, volume;
  KLineTradeMarks marks{};

  Scene() {
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(40 + i, 200 - i, 90 + i);
    ColorTable[0] = 0;
    for (FontEntry& f : FontTable) {
      f = FontEntry{};
      std::snprintf(f.faceName, sizeof f.faceName, "Tahoma");
      f.height = 12;
    }
    uint32_t seed = 11;
    int close = 3500;
    for (int i = 0; i < kBars; ++i) {
      seed = seed * 1103515245u + 12345u;
      KLINEREC b{};
      b.time = static_cast<uint32_t>(MakePackedTime(2000, 1, 1)) + static_cast<uint32_t>(i);
      b.open = close;
      close += static_cast<int>((seed >> 16) % 41) - 20;
      b.close = close;
      b.high = std::max(b.open, b.close) + static_cast<int>((seed >> 8) % 9);
      b.low = std::min(b.open, b.close) - static_cast<int>((seed >> 4) % 9);
      b.volume = 1000 + (seed >> 20) % 5000;
      bars.push_back(b);
      times.push_back(b.time);
    }
    info.priceDivisor = 1;
    main.Compile("K:C,KSTICK;A:MA(C,5);B:MA(C,10);D:MA(C,20);", true);
    main.flags |= 2;
    main.AssignLineColors(3);
    volume.Compile("V:VOL,VOLSTICK;", true);
    volume.flags |= 1 | 0x10;
    volume.AssignLineColors(3);
    main.next = &volume;
    CalculateIndicator(&main, nullptr, "B", 7, 8, &info, bars.data(), kBars, true, false);
    const int last = bars.back().close;
    for (int k = 0; k < 2; ++k) {
      marks.positions[k].side = k ? '1' : '0';
      marks.positions[k].volume = 1 + k;
      marks.positions[k].avgOpenPrice = (last - 50 + 100 * k) * 1000;
      marks.positions[k].contractSize = 10;
      marks.orders[k].direction = k ? '1' : '0';
      marks.orders[k].offsetFlag = '0';
      marks.orders[k].volume = 3;
      marks.orders[k].price = (last - 120 + 240 * k) * 1000;
    }
    marks.lastPrice = last;
  }
  ~Scene() { main.next = nullptr; }
};

Scene& TheScene() {
  static Scene* s = new Scene;
  return *s;
}

// Ours against the same primitives: a body and a shadow per candle, three polylines, a volume
// stick per bar, four dashed lines with labelled boxes.
void BM_IndicatorPaneAgainstQPainter(benchmark::State& state) {
  Scene& s = TheScene();
  HDC dc = CreateCompatibleDC(nullptr);
  EDibBitmap bitmap;
  bitmap.Create(dc, kWidth, kHeight);
  HGDIOBJ old = bitmap.SelectInto(dc);
  SetBkMode(dc, TRANSPARENT);
  KLinePane pane;
  pane.rect = RECT{0, 0, kWidth - kAxis, kHeight};
  pane.axis = RECT{kWidth - kAxis, 0, kWidth, kHeight};
  pane.mainPane = true;
  pane.gap = 0.03;
  pane.width = static_cast<double>(kWidth - kAxis) / kBars - pane.gap;
  HBRUSH background = CreateSolidBrush(0);
  RECT all{0, 0, kWidth, kHeight};

  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const double step = static_cast<double>(kWidth - kAxis) / kBars;
  double lo = 1e18, hi = -1e18, vmax = 0;
  for (const KLINEREC& b : s.bars) {
    lo = std::min(lo, double(b.low));
    hi = std::max(hi, double(b.high));
    vmax = std::max(vmax, b.volume);
  }
  const double scale = (kHeight - 17) / (hi - lo), vscale = (kHeight - 17) * 0.3 / vmax;
  auto row = [&](double v) { return kHeight - static_cast<int>((v - lo) * scale); };
  std::vector<QPointF> lines[3];
  for (int k = 0; k < 3; ++k) {
    const CQxIndexVariable* v = s.main.GetOutput(k + 1);
    for (int i = 0; i < kBars; ++i) lines[k].emplace_back(i * step, row(v->GetValue(i)));
  }
  QFont font;
  font.setPixelSize(12);

  bench_pair::SideBySide pair;
  for (auto _ : state) {
    pair.Time(
        [&] {
          FillRect(dc, &all, background);
          PaintKLinePane(&s.main, bitmap, pane, "B", 7, 8, &s.info, 0, kBars, s.times.data(), kBars,
                         s.bars.data(), kBars, &s.marks, false);
          benchmark::DoNotOptimize(bitmap.bits[0]);
        },
        [&] {
          QPainter p(&image);
          p.fillRect(image.rect(), Qt::black);
          for (int i = 0; i < kBars; ++i) {
            const KLINEREC& b = s.bars[i];
            const int x = static_cast<int>(i * step);
            const QColor c = b.close < b.open ? QColor(0, 200, 0) : QColor(255, 60, 60);
            const int vy = kHeight - static_cast<int>(b.volume * vscale);
            p.fillRect(QRect(x, vy, 1, kHeight - vy), c);
            p.setPen(c);
            p.drawLine(x, row(b.high), x, row(b.low));
            p.fillRect(QRect(x, std::min(row(b.open), row(b.close)), 1,
                             std::abs(row(b.open) - row(b.close)) + 1), c);
          }
          for (int k = 0; k < 3; ++k) {
            p.setPen(QColor(255, 255 - 80 * k, 80 * k));
            p.drawPolyline(lines[k].data(), static_cast<int>(lines[k].size()));
          }
          p.setFont(font);
          for (int k = 0; k < 4; ++k) {
            const int y = 100 + 200 * k;
            p.setPen(QPen(QColor(0, 160, 255), 1, Qt::DotLine));
            p.drawLine(0, y, kWidth - kAxis, y);
            p.setPen(QColor(0, 160, 255));
            p.fillRect(QRect(0, y - 16, 120, 17), Qt::black);
            p.drawRect(QRect(0, y - 16, 120, 17));
            p.drawText(4, y - 3, "3520.00 B 5");
          }
          p.end();
          benchmark::DoNotOptimize(image.constBits());
        });
  }
  pair.Report(state);
  DeleteObject(background);
  bitmap.Deselect(old);
  bitmap.Destroy();
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_IndicatorPaneAgainstQPainter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
