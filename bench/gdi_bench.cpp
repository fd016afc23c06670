// Drawing through the platform's GDI calls against QPainter drawing the same primitives into a
// QImage of the same size (Qt as the yardstick): a 15,000-bar candle chart at 1920 x 1080, a
// FillRect of the whole background against QImage::fill, and a SRCCOPY BitBlt of a whole
// window from its memory DC against drawImage; a chart's compose of its 24-bit picture onto the
// window against the same with QPainter; twenty rows drawn into a shown window and painted to
// the screen against QPainter; 80 board labels written with TextOutA against
// QPainter::drawText of the same texts in the same font, timed side by side: the same texts
// again, new figures, and new texts of every kind (names in Chinese and codes in letters, each
// with a new contract month, beside new figures).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/view_font.h"
#include "platform/win32/gdi.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBars = 15000;
constexpr COLORREF kBack = RGB(0, 0, 0), kUp = RGB(255, 80, 80), kDown = RGB(84, 255, 255),
                   kWick = RGB(192, 192, 192);

struct Bar {
  int x, high, low, top, bottom;  // pixels; top < bottom
  bool up;
};

// A random walk scaled into the chart; bars packed as the chart does when zoomed out.
const std::vector<Bar>& Bars() {
  static const std::vector<Bar> bars = [] {
    std::vector<Bar> out;
    uint32_t seed = 2024;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    int price = kHeight / 2;
    for (int i = 0; i < kBars; ++i) {
      int open = price;
      int close = std::clamp(open + static_cast<int>(next() % 41) - 20, 60, kHeight - 60);
      int high = std::max(open, close) + static_cast<int>(next() % 30);
      int low = std::min(open, close) - static_cast<int>(next() % 30);
      Bar b;
      b.x = 4 + static_cast<int>(int64_t{i} * (kWidth - 8) / kBars);
      // Screen y grows downwards: a high price is a small y.
      b.high = kHeight - high;
      b.low = kHeight - low;
      b.top = kHeight - std::max(open, close);
      b.bottom = kHeight - std::min(open, close) + 1;
      b.up = close >= open;
      out.push_back(b);
      price = close;
    }
    return out;
  }();
  return bars;
}

// A memory DC with a 1920 x 1080 bitmap selected.
struct MemoryDc {
  MemoryDc() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    old = SelectObject(dc, bitmap);
  }
  ~MemoryDc() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

void BM_GdiCandleChart(benchmark::State& state) {
  MemoryDc m;
  HBRUSH back = CreateSolidBrush(kBack), down = CreateSolidBrush(kDown);
  HPEN upPen = CreatePen(PS_SOLID, 1, kUp), downPen = CreatePen(PS_SOLID, 1, kDown),
       wickPen = CreatePen(PS_SOLID, 1, kWick);
  HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    FillRect(m.dc, &all, back);
    for (const Bar& b : Bars()) {
      SelectObject(m.dc, wickPen);
      MoveToEx(m.dc, b.x, b.high, nullptr);
      LineTo(m.dc, b.x, b.low);
      SelectObject(m.dc, b.up ? upPen : downPen);
      SelectObject(m.dc, b.up ? hollow : static_cast<HGDIOBJ>(down));
      Rectangle(m.dc, b.x - 1, b.top, b.x + 2, b.bottom);
    }
    benchmark::DoNotOptimize(GetPixel(m.dc, 10, 10));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
  DeleteObject(back);
  DeleteObject(down);
  DeleteObject(upPen);
  DeleteObject(downPen);
  DeleteObject(wickPen);
}
BENCHMARK(BM_GdiCandleChart)->Unit(benchmark::kMillisecond);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The same primitives with QPainter: a line without its end point, a 1-pixel outline on the
// rectangle's inside edges and a fill of the rest.
void BM_QPainterCandleChart(benchmark::State& state) {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  const QPen upPen(Q(kUp), 0), downPen(Q(kDown), 0), wickPen(Q(kWick), 0);
  const QBrush downBrush(Q(kDown));
  for (auto _ : state) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(img.rect(), Q(kBack));
    for (const Bar& b : Bars()) {
      p.setPen(wickPen);
      p.drawLine(b.x, b.high, b.x, b.low - 1);
      p.setPen(b.up ? upPen : downPen);
      p.setBrush(b.up ? QBrush() : downBrush);
      p.drawRect(b.x - 1, b.top, 2, b.bottom - b.top - 1);
    }
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBars);
}
BENCHMARK(BM_QPainterCandleChart)->Unit(benchmark::kMillisecond);

void BM_GdiFillBackground(benchmark::State& state) {
  MemoryDc m;
  HBRUSH back = CreateSolidBrush(RGB(16, 16, 32));
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    FillRect(m.dc, &all, back);
    benchmark::ClobberMemory();
  }
  DeleteObject(back);
}
BENCHMARK(BM_GdiFillBackground)->Unit(benchmark::kMicrosecond);

void BM_QImageFillBackground(benchmark::State& state) {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(QColor(16, 16, 32));
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_QImageFillBackground)->Unit(benchmark::kMicrosecond);

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A plain popup window of the chart's size, of its own class.
HWND BenchWindow(const char* className) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
}

// A double-buffered repaint's last step: the memory image onto the window's backing image.
void BM_GdiBlitWindow(benchmark::State& state) {
  HWND hwnd = BenchWindow("GdiBenchWindow");
  HDC window = hwnd ? GetDC(hwnd) : nullptr;
  if (!window) {
    state.SkipWithError("no window DC");
    return;
  }
  MemoryDc m;
  HBRUSH gray = CreateSolidBrush(RGB(40, 40, 40));
  const RECT all{0, 0, kWidth, kHeight};
  FillRect(m.dc, &all, gray);
  for (auto _ : state) {
    BitBlt(window, 0, 0, kWidth, kHeight, m.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  DeleteObject(gray);
  ReleaseDC(hwnd, window);
  DestroyWindow(hwnd);
}
BENCHMARK(BM_GdiBlitWindow)->Unit(benchmark::kMicrosecond);

void BM_QPainterDrawImage(benchmark::State& state) {
  QImage src(kWidth, kHeight, QImage::Format_RGB32), dst(kWidth, kHeight, QImage::Format_RGB32);
  src.fill(QColor(40, 40, 40));
  for (auto _ : state) {
    QPainter p(&dst);
    p.drawImage(0, 0, src);
    p.end();
    benchmark::DoNotOptimize(dst.constBits());
  }
}
BENCHMARK(BM_QPainterDrawImage)->Unit(benchmark::kMicrosecond);

// A chart's repaint as the K-line view composes it, side by side in one run: its 24-bit
// bottom-up DIB copied into a new compatible bitmap, then onto the window; against QPainter
// drawing a 24-bit image into a new 32-bit one and that onto a window-sized image.
void BM_ChartComposeAgainstDrawImage(benchmark::State& state) {
  HWND hwnd = BenchWindow("GdiBenchComposeWindow");
  HDC window = hwnd ? GetDC(hwnd) : nullptr;
  if (!window) {
    state.SkipWithError("no window DC");
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC source = CreateCompatibleDC(window);
  HGDIOBJ oldSource = SelectObject(source, dib);
  HBRUSH gray = CreateSolidBrush(RGB(40, 50, 60));
  const RECT all{0, 0, kWidth, kHeight};
  FillRect(source, &all, gray);
  QImage chart(kWidth, kHeight, QImage::Format_BGR888), shown(kWidth, kHeight, QImage::Format_RGB32);
  chart.fill(QColor(60, 50, 40));
  bench_pair::SideBySide pair;
  for (auto _ : state) {
    pair.Time(
        [&] {
          HDC temp = CreateCompatibleDC(window);
          HBITMAP tempBitmap = CreateCompatibleBitmap(window, kWidth, kHeight);
          HGDIOBJ oldTemp = SelectObject(temp, tempBitmap);
          BitBlt(temp, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
          BitBlt(window, 0, 0, kWidth, kHeight, temp, 0, 0, SRCCOPY);
          SelectObject(temp, oldTemp);
          DeleteObject(tempBitmap);
          DeleteDC(temp);
          benchmark::DoNotOptimize(GetPixel(window, 10, 10));
        },
        [&] {
          {
            QImage temp(kWidth, kHeight, QImage::Format_RGB32);
            temp.fill(0);
            QPainter t(&temp);
            t.drawImage(0, 0, chart);
            t.end();
            QPainter p(&shown);
            p.drawImage(0, 0, temp);
          }
          benchmark::DoNotOptimize(shown.constBits());
        });
  }
  pair.Report(state);
  DeleteObject(gray);
  SelectObject(source, oldSource);
  DeleteDC(source);
  DeleteObject(dib);
  ReleaseDC(hwnd, window);
  DestroyWindow(hwnd);
}
BENCHMARK(BM_ChartComposeAgainstDrawImage)->Unit(benchmark::kMicrosecond);

// Twenty board rows drawn into a shown window and brought to the screen by one paint, side by
// side in one run: the drawing through GetDC and the window's paint, against QPainter drawing
// the same rows into an image and that image through the same rows onto a window-sized one.
void BM_RowsShownAgainstDrawImage(benchmark::State& state) {
  HWND hwnd = BenchWindow("GdiBenchRowsWindow");
  if (!hwnd) {
    state.SkipWithError("no window");
    return;
  }
  ShowWindow(hwnd, SW_SHOW);
  QApplication::processEvents();
  HBRUSH brushes[2] = {CreateSolidBrush(RGB(40, 40, 60)), CreateSolidBrush(RGB(60, 40, 40))};
  QImage drawn(kWidth, kHeight, QImage::Format_RGB32), shown(kWidth, kHeight, QImage::Format_RGB32);
  QRegion rows;
  for (int k = 0; k < 20; ++k) rows += QRect(0, 20 + k * 50, kWidth, 20);
  bench_pair::SideBySide pair;
  int round = 0;
  for (auto _ : state) {
    ++round;
    pair.Time(
        [&] {
          for (const QRect& r : rows) {
            HDC dc = GetDC(hwnd);
            const RECT row{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            FillRect(dc, &row, brushes[round & 1]);
            ReleaseDC(hwnd, dc);
          }
          QApplication::processEvents();
        },
        [&] {
          {
            QPainter d(&drawn);
            for (const QRect& r : rows) d.fillRect(r, round & 1 ? QColor(60, 40, 40) : QColor(40, 40, 60));
            d.end();
            QPainter p(&shown);
            for (const QRect& r : rows) p.drawImage(r.topLeft(), drawn, r);
          }
          benchmark::DoNotOptimize(shown.constBits());
        });
  }
  pair.Report(state);
  for (HBRUSH b : brushes) DeleteObject(b);
  DestroyWindow(hwnd);
}
BENCHMARK(BM_RowsShownAgainstDrawImage)->Unit(benchmark::kMicrosecond);

// 80 labels as a board writes them: 16 rows of a name, a code and three prices, in GBK.
struct Label {
  int x, y;
  std::string gbk;
  QString text;
};
const std::vector<Label>& Labels() {
  static const std::vector<Label> labels = [] {
    std::vector<Label> out;
    for (int row = 0; row < 16; ++row) {
      const int y = 4 + row * 20;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "\xC6\xB7\xD6\xD6%d", row);  // "品种<n>"
      out.push_back({8, y, buffer, {}});
      std::snprintf(buffer, sizeof buffer, "c%03d", row);
      out.push_back({90, y, buffer, {}});
      for (int k = 0; k < 3; ++k) {
        std::snprintf(buffer, sizeof buffer, "%.2f", 3520.0 + row * 13.5 + k * 0.37);
        out.push_back({160 + k * 80, y, buffer, {}});
      }
    }
    for (Label& l : out) l.text = QString::fromStdString(kwin::GbkToUtf8(l.gbk));
    return out;
  }();
  return labels;
}

// The same labels each time (a repaint), with new prices each time (quotes moving: every price
// text is one the font has not written before), or with every label new each time: a name and
// a code with another contract month, and new prices.
enum class NewTexts { kNone, kFigures, kAll };

// Instrument names (GBK) and codes as a board or an order list writes them.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char* utf8 : {"沪铜", "沪铝", "沪锌", "沪金", "沪银", "螺纹钢", "热轧卷板", "铁矿石", "焦炭", "玉米",
                             "豆粕", "白糖", "棉花", "原油", "燃料油", "天然橡胶"})
      out.push_back(kwin::Utf8ToGbk(utf8));
    return out;
  }();
  return names;
}
constexpr const char* kCodes[] = {"cu", "al", "zn", "au", "ag", "rb", "hc", "i", "j", "c", "m", "SR", "CF", "sc", "fu", "ru"};

void TextOutAgainstDrawText(benchmark::State& state, NewTexts newTexts) {
  MemoryDc m;
  const char kFace[] = "\xCB\xCE\xCC\xE5";  // "宋体"
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                           DEFAULT_QUALITY, FF_SWISS, kFace);
  HGDIOBJ oldFont = SelectObject(m.dc, font);
  SetBkMode(m.dc, TRANSPARENT);
  SetTextColor(m.dc, RGB(255, 255, 0));
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  const QFont q = ViewFont(kFace, 12);
  const int ascent = QFontMetrics(q).ascent();
  bench_pair::SideBySide pair;
  std::vector<Label> labels = Labels();
  int serial = 0;
  for (auto _ : state) {
    if (newTexts != NewTexts::kNone) {
      state.PauseTiming();
      for (size_t i = 0; i < labels.size(); ++i) {
        Label& l = labels[i];
        const size_t row = i / 5, column = i % 5;
        const int month = 2501 + (serial / 7 + static_cast<int>(row) * 5) % 1200;
        if (column >= 2) {
          l.gbk = std::to_string(1000 + serial / 100) + "." + std::to_string(10 + serial % 90);
        } else if (newTexts == NewTexts::kAll) {
          l.gbk = (column == 0 ? Names()[row % Names().size()] : std::string(kCodes[row % std::size(kCodes)])) +
                  std::to_string(month);
        } else {
          continue;
        }
        l.text = QString::fromStdString(kwin::GbkToUtf8(l.gbk));
        ++serial;
      }
      state.ResumeTiming();
    }
    pair.Time(
        [&] {
          for (const Label& l : labels) TextOutA(m.dc, l.x, l.y, l.gbk.data(), static_cast<int>(l.gbk.size()));
          benchmark::DoNotOptimize(GetPixel(m.dc, 10, 10));
        },
        [&] {
          {
            QPainter p(&img);
            p.setFont(q);
            p.setPen(QColor(255, 255, 0));
            for (const Label& l : labels) p.drawText(QPoint(l.x, l.y + ascent), l.text);
          }
          benchmark::DoNotOptimize(img.constBits());
        });
  }
  pair.Report(state);
  SelectObject(m.dc, oldFont);
  DeleteObject(font);
}
void BM_TextOutAgainstDrawText(benchmark::State& state) { TextOutAgainstDrawText(state, NewTexts::kNone); }
BENCHMARK(BM_TextOutAgainstDrawText)->Unit(benchmark::kMicrosecond);
void BM_NewTextsAgainstDrawText(benchmark::State& state) { TextOutAgainstDrawText(state, NewTexts::kFigures); }
BENCHMARK(BM_NewTextsAgainstDrawText)->Unit(benchmark::kMicrosecond);
void BM_NewWordsAgainstDrawText(benchmark::State& state) { TextOutAgainstDrawText(state, NewTexts::kAll); }
BENCHMARK(BM_NewWordsAgainstDrawText)->Unit(benchmark::kMicrosecond);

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
