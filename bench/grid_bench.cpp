// A draw grid of 10,000 rows and 7 columns filled and painted page by page through the layer
// (OnDrawCell writing each cell's price), against the same rows painted directly with QPainter
// into a QImage of the grid's size (Qt as the yardstick).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

constexpr int kRows = 10000, kCols = 7, kColWidth = 82, kRowHeight = 20;
constexpr int kWidth = kCols * (kColWidth + 1) + 20, kHeight = 600;

const std::vector<std::vector<std::string>>& Texts() {
  static const auto texts = [] {
    std::vector<std::vector<std::string>> t(kRows, std::vector<std::string>(kCols));
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        char b[32];
        snprintf(b, sizeof b, "%d.%02d", 3000 + (r * 7 + c * 13) % 997, (r + c) % 100);
        t[r][c] = b;
      }
    return t;
  }();
  return texts;
}

void BM_DrawGridFillAndPaint(benchmark::State& state) {
  Application->Initialize();
  for (auto _ : state) {
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, kWidth, kHeight);
    auto* g = new TDrawGrid(form);
    g->SetParent(form);
    g->SetBorderStyle(bsNone);
    g->SetBounds(0, 0, kWidth, kHeight);
    g->SetColCount(kCols);
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    g->SetDefaultColWidth(kColWidth);
    g->SetDefaultRowHeight(kRowHeight);
    g->SetRowCount(kRows);
    g->SetOptions(g->Options() << goRowSelect);
    g->OnDrawCell = [g](TObject*, int c, int r, TRect rect, TGridDrawState) {
      const std::string& s = Texts()[r][c];
      g->Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, AnsiString(s.c_str()));
    };
    form->Show();
    int painted = 0;
    while (painted < kRows) {
      g->SetTopRow(painted);
      g->Invalidate();
      UpdateWindow(g->Handle());
      painted = g->TopRow() + g->VisibleRowCount();
      if (g->TopRow() + g->VisibleRowCount() >= kRows) break;
    }
    delete form;
  }
}
BENCHMARK(BM_DrawGridFillAndPaint)->Unit(benchmark::kMillisecond);

void BM_QPainterGridRows(benchmark::State& state) {
  const int page = kHeight / (kRowHeight + 1);
  for (auto _ : state) {
    QImage image(kWidth - 16, kHeight - 16, QImage::Format_RGB32);
    for (int top = 0; top < kRows; top += page) {
      QPainter p(&image);
      p.fillRect(image.rect(), Qt::white);
      for (int r = top, y = 0; r < kRows && y < image.height(); ++r, y += kRowHeight + 1) {
        for (int c = 0, x = 0; c < kCols; ++c, x += kColWidth + 1) {
          QRect cell(x, y, kColWidth, kRowHeight);
          p.fillRect(cell, r == 0 ? QColor(0, 0, 128) : QColor(Qt::white));
          p.setPen(Qt::black);
          p.drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(Texts()[r][c]));
          p.setPen(QColor(192, 192, 192));
          p.drawLine(x + kColWidth, y, x + kColWidth, y + kRowHeight);
          p.drawLine(x, y + kRowHeight, x + kColWidth, y + kRowHeight);
        }
      }
    }
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_QPainterGridRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
