// The layer's report list view filling and painting 10,000 rows of four columns, against the
// same rows kept in plain vectors and painted directly with QPainter into a QImage of the same
// size (Qt as the yardstick). Painting walks the whole list one screen at a time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

constexpr int kRows = 10000, kColumns = 4, kWidth = 640, kHeight = 480, kColumnWidth = 150;

// The texts depend on i alone, so all the benchmarks handle equal rows. Row 3661 gives "01:01:01",
// "IF2001", "Buy" and "3732.2".
std::array<std::string, kColumns> RowTexts(int i) {
  char a[16], b[16], c[16];
  std::snprintf(a, sizeof a, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
  std::snprintf(b, sizeof b, "IF%04d", 2000 + i % 12);
  std::snprintf(c, sizeof c, "%.1f", 3000.0 + i * 0.2);
  return {a, b, i % 2 ? "Buy" : "Sell", c};
}

struct Window {
  HWND frame = nullptr, list = nullptr;
  Window() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ListBenchFrame";
    RegisterClassA(&wc);
    frame = CreateWindowExA(0, "ListBenchFrame", "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, kWidth, kHeight, frame,
                           nullptr, nullptr, nullptr);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < kColumns; ++c) {
      LVCOLUMNA col{};
      col.mask = LVCF_WIDTH | LVCF_TEXT;
      col.cx = kColumnWidth;
      col.pszText = const_cast<char*>("Column");
      SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    ShowWindow(frame, SW_SHOWNA);
  }
  // Destroying the frame also destroys the list, its child.
  ~Window() { DestroyWindow(frame); }
  void Fill() {
    // Redraw stays off until the last row is in, so the inserts do not each cause painting.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    // Rows of the previous iteration go first; otherwise the list would grow by 10,000 on each
    // call.
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < kRows; ++i) {
      auto texts = RowTexts(i);
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = const_cast<char*>(texts[0].c_str());
      it.lParam = i;
      SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
      // An insert carries column 0 only, so the other three texts follow one by one: 4 messages a
      // row, 40,000 a fill. The pointers lead into texts, which lives until the row is done.
      for (int c = 1; c < kColumns; ++c) {
        it.iSubItem = c;
        it.pszText = const_cast<char*>(texts[static_cast<size_t>(c)].c_str());
        SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      }
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  }
};

void BM_ListViewFill(benchmark::State& state) {
  Window w;
  for (auto _ : state) w.Fill();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListViewFill)->Unit(benchmark::kMillisecond);

void BM_VectorFill(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so growing and freeing the vector are timed too.
    std::vector<std::array<std::string, kColumns>> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back(RowTexts(i));
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_VectorFill)->Unit(benchmark::kMillisecond);

void BM_ListViewPaintAll(benchmark::State& state) {
  Window w;
  w.Fill();
  int page = static_cast<int>(SendMessageA(w.list, LVM_GETCOUNTPERPAGE, 0, 0));
  for (auto _ : state) {
    for (int top = 0; top < kRows; top += page) {
      // The position travels in the 16-bit high word of wParam, which the 10,000 rows fit; a list
      // beyond 65,535 rows would wrap.
      SendMessageA(w.list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top), 0);
      QImage shot = kwin::GrabWindow(w.list);
      benchmark::DoNotOptimize(shot.constBits());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ListViewPaintAll)->Unit(benchmark::kMillisecond);

void BM_QPainterPaintAll(benchmark::State& state) {
  // The strings are converted to QString before timing starts, so the loop measures drawing alone.
  std::vector<std::array<QString, kColumns>> rows;
  for (int i = 0; i < kRows; ++i) {
    auto t = RowTexts(i);
    rows.push_back({QString::fromStdString(t[0]), QString::fromStdString(t[1]), QString::fromStdString(t[2]),
                    QString::fromStdString(t[3])});
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QFont font;
  font.setPixelSize(12);
  // One row height at the top and 16 pixels more are kept free of rows. With a font height of 14,
  // rowH is 18 and page is (480 - 18 - 16) / 18 = 24.
  const int rowH = QFontMetrics(font).height() + 4, page = (kHeight - rowH - 16) / rowH;
  for (auto _ : state) {
    for (int top = 0; top < kRows; top += page) {
      QPainter p(&image);
      p.setFont(font);
      p.fillRect(image.rect(), Qt::white);
      // The bound matters on the last page: with 24 rows a page, top reaches 9984 and only 16 rows
      // remain.
      for (int i = top; i < std::min(top + page, kRows); ++i) {
        int y = rowH + (i - top) * rowH;
        for (int c = 0; c < kColumns; ++c) {
          QRect cell(c * kColumnWidth + 4, y, kColumnWidth - 8, rowH);
          p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, rows[static_cast<size_t>(i)][static_cast<size_t>(c)]);
        }
        p.setPen(QColor(212, 208, 200));
        p.drawLine(0, y + rowH - 1, kWidth, y + rowH - 1);
        // The pen goes back to black, or the next row's text would take the grid line's grey.
        p.setPen(Qt::black);
      }
      // Painting ends before the image is copied; the copy gives each page an image of its own, as
      // the grab does for the list view.
      p.end();
      QImage shot = image.copy();
      benchmark::DoNotOptimize(shot.constBits());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QPainterPaintAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both variables must be set before QApplication reads them. The 0 keeps a platform the caller
  // has chosen, while the 1 forces scaling off so that pixel sizes hold.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is reported and ends the run
  // with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
