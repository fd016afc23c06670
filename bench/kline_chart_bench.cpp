// The K-line chart view at 1920 x 1080 over 15,000 day bars (--bars N for others) with K and MA on the main chart and
// VOL and MACD below, in a real page over the real chart data agent. Printed from one timed run:
// - the whole chart repainted (the drawing, straight into the window's picture while nothing is
//   drawn over the chart, and its composition onto the window) against the
//   same primitives drawn with QPainter into a 32-bit QImage of that size (candles, two
//   averages, volume sticks, the MACD lines and sticks, scale lines), the two in turn in every
//   run, and their ratio;
// - one pushed quote to the repainted chart: the view's handling of a live update (the copy of
//   the series, the incremental pass, the redraw of the changed columns) and the paint of the
//   invalidated rectangles, mean and worst, with the load average; against it QPainter's redraw
//   of what the quote changes (the newest bars' column and the title texts) into the same image;
//   the same two in the thread's CPU time, and how many quotes lost the core to another process
//   (a preemption, the cause of single wall times of several milliseconds on a loaded machine);
//   how many quotes changed the window's pixels (each should: the close moves by a quarter of
//   the bar's range and the volume grows);
// - the once-a-second pass the quotes leave (the averages and the panes below, with its
//   redraw) against QPainter's redraw of the same column;
// - the zoom (Down, Up) and page (Ctrl+Left) keys from the key event to the pixels in the window.
// Not a Google Benchmark: each figure is the mean of --runs repetitions (default 20); --zoom N
// measures that level alone.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/generated_set.h"
#include "bench/view_font.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// The bars of the series, --bars (default 15,000).
int kBars = 15000;

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The calling thread's own CPU time: what a drawing cost without the time another process held
// the core.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times the thread lost its core to another process.
long Preemptions() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_nivcsw;
}

void Pump() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

std::vector<KLINEREC> DayBars() {
  std::vector<KLINEREC> bars(kBars);
  // A million weekdays reach past the year 3900, within the packed year's twelve bits.
  DateTimeRec date(kBars > 100000 ? 100 : 1966, 1, 3);
  uint32_t seed = 7;
  int close = 300000;
  for (KLINEREC& b : bars) {
    seed = seed * 1103515245u + 12345u;
    b.time = MakePackedTime(date.year, date.month, date.day);
    b.open = close;
    close = std::max(1000, close + static_cast<int>((seed >> 16) % 2001) - 1000);
    b.close = close;
    b.high = std::max(b.open, b.close) + static_cast<int>((seed >> 8) % 400);
    b.low = std::min(b.open, b.close) - static_cast<int>((seed >> 4) % 400);
    b.volume = 1000 + (seed >> 20) % 5000;
    b.amount = static_cast<float>(b.volume * close);
    do date.NextDay();
    while (date.IsWeekend());
  }
  return bars;
}

void AddIndicator(CQxIndexGroup* group, const char* name, const char* formula, uint32_t placement,
                  std::vector<std::pair<const char*, double>> params) {
  auto* x = new CQxIndex;
  std::snprintf(x->name, sizeof x->name, "%s", name);
  x->SetFormulaText(formula);
  x->flags = placement;
  for (const auto& [n, v] : params) {
    CQxIndexParam p{};
    std::snprintf(p.name, sizeof p.name, "%s", n);
    p.minimum = 1;
    p.maximum = 500;
    p.defaultValue = p.value = v;
    p.step = 1;
    x->AddParam(p);
  }
  group->Add(x);
}

void FillStore() {
  auto* g = new CQxIndexGroup;
  std::snprintf(g->name, sizeof g->name, "bench");
  AddIndicator(g, "K", "K:C,KSTICK;", 2, {});
  AddIndicator(g, "MA", "MA_N1_:MA(C,N1);MA_N2_:MA(C,N2);", 1, {{"N1", 5}, {"N2", 10}});
  AddIndicator(g, "VOL", "V:VOL,VOLSTICK;", 0, {});
  AddIndicator(g, "MACD", "DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,M);MACD:(DIF-DEA)*2,COLORSTICK;", 0,
               {{"SHORT", 12}, {"LONG", 26}, {"M", 9}});
  QxIndexManager.AddGroup(g);
}

// The same primitives as the chart over the same visible bars and pane rectangles, drawn into
// the window's own format (a 32-bit image) so the ratio is against what the screen would cost.
class QPainterChart {
 public:
  // The texts in the chart's own font (the bench's font table: Tahoma, 12 pixels).
  explicit QPainterChart(const TTechForm& chart)
      : chart_(chart), image_(kWidth, kHeight, QImage::Format_RGB32), font_(ViewFont("Tahoma", 12)) {}
  // One whole drawing, in milliseconds.
  double Draw();
  // What a pushed quote changes, in milliseconds: the newest bars' column (its background, the
  // scale lines crossing it, the candles, volume and MACD sticks and the line segments of the
  // bars in it) and the texts of the title band and the three pane title rows.
  double DrawColumn();

 private:
  const TTechForm& chart_;
  QImage image_;
  QFont font_;
};

double QPainterChart::Draw() {
  const TTechForm& chart = chart_;
  QImage& image = image_;
  const KLineLayout& layout = chart.Layout;
  const KLineSeries& s = chart.Series;
  const uint32_t first = layout.GetFirstVisibleBar(s.timeAxisCount, s.firstBar);
  const uint32_t visible = layout.GetVisibleBarCount(s.timeAxisCount, s.firstBar);
  const BarPitch pitch = BarPitchTable[ClampZoomLevel(layout.zoomLevel)];
  const CQxIndex* main = chart.PaneIndex[0];
  const CQxIndex* ma = main->next;
  const CQxIndex* macd = chart.PaneIndex[2];
  const auto span = [&](int k, double lo, double hi) {
    const RECT r = layout.PlotRect(k);
    return std::pair<double, double>{r.bottom - 3.0, (r.bottom - 3.0 - r.top) / (hi - lo > 0 ? hi - lo : 1)};
  };
  double lo = 1e18, hi = -1e18, vmax = 0, mlo = 1e18, mhi = -1e18;
  for (uint32_t i = first; i < first + visible; ++i) {
    lo = std::min(lo, double(s.bars[i].low));
    hi = std::max(hi, double(s.bars[i].high));
    vmax = std::max(vmax, s.bars[i].volume);
    for (const CQxIndexVariable* v = macd->outputs; v; v = v->next) {
      mlo = std::min(mlo, v->GetValue(i));
      mhi = std::max(mhi, v->GetValue(i));
    }
  }
  const auto [mainBottom, mainScale] = span(0, lo, hi);
  const auto [volBottom, volScale] = span(1, 0, vmax);
  const auto [macdBottom, macdScale] = span(2, mlo, mhi);
  const double start = NowMs();
  {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::black);
    p.setFont(font_);
    p.setPen(QColor(160, 0, 0));
    for (int k = 0; k < 3; ++k) {
      const RECT r = layout.paneRects[k];
      p.drawLine(0, r.bottom, kWidth, r.bottom);
      for (int y = r.top + 20; y < r.bottom; y += 40) {
        p.drawLine(layout.PlotLeft(), y, layout.PlotRight(), y);
        p.drawText(4, y + 4, "1234.56");
      }
    }
    std::vector<QPointF> lines[4];
    for (uint32_t i = first; i < first + visible; ++i) {
      const KLINEREC& b = s.bars[i];
      const double x = layout.PlotLeft() + (i - first) * pitch.Step() + pitch.gap;
      const QColor c = b.close < b.open ? QColor(84, 255, 255) : QColor(255, 60, 60);
      p.setPen(c);
      p.drawLine(QPointF(x, mainBottom - (b.high - lo) * mainScale), QPointF(x, mainBottom - (b.low - lo) * mainScale));
      p.fillRect(QRectF(x, mainBottom - (std::max(b.open, b.close) - lo) * mainScale, std::max(pitch.width, 1.0),
                        std::abs(b.open - b.close) * mainScale + 1), c);
      p.fillRect(QRectF(x, volBottom - b.volume * volScale, std::max(pitch.width, 1.0), b.volume * volScale), c);
      const double stick = macd->outputs->next->next->GetValue(i);
      p.drawLine(QPointF(x, macdBottom - (0 - mlo) * macdScale), QPointF(x, macdBottom - (stick - mlo) * macdScale));
      lines[0].emplace_back(x, mainBottom - (ma->outputs->GetValue(i) - lo) * mainScale);
      lines[1].emplace_back(x, mainBottom - (ma->outputs->next->GetValue(i) - lo) * mainScale);
      lines[2].emplace_back(x, macdBottom - (macd->outputs->GetValue(i) - mlo) * macdScale);
      lines[3].emplace_back(x, macdBottom - (macd->outputs->next->GetValue(i) - mlo) * macdScale);
    }
    for (int k = 0; k < 4; ++k) {
      p.setPen(QColor(255, 255 - 60 * k, 60 * k));
      p.drawPolyline(lines[k].data(), static_cast<int>(lines[k].size()));
    }
    p.end();
  }
  return NowMs() - start;
}

double QPainterChart::DrawColumn() {
  const TTechForm& chart = chart_;
  QImage& image = image_;
  const KLineLayout& layout = chart.Layout;
  const KLineSeries& s = chart.Series;
  const uint32_t first = layout.GetFirstVisibleBar(s.timeAxisCount, s.firstBar);
  const uint32_t visible = layout.GetVisibleBarCount(s.timeAxisCount, s.firstBar);
  const uint32_t end = std::min<uint32_t>(first + visible, s.timeAxisCount);
  const BarPitch pitch = BarPitchTable[ClampZoomLevel(layout.zoomLevel)];
  const CQxIndex* ma = chart.PaneIndex[0]->next;
  const CQxIndex* macd = chart.PaneIndex[2];
  // The scales as the chart keeps them, the column as its redraw takes it: from the bar before
  // the newest, widened by a step and the smoothing room.
  const auto span = [&](int k) {
    const RECT r = layout.PlotRect(k);
    const ValueRange v = layout.paneRanges[k];
    return std::pair<double, double>{r.bottom - 3.0, (r.bottom - 3.0 - r.top) / (v.maximum - v.minimum > 0 ? v.maximum - v.minimum : 1)};
  };
  const double lo = layout.paneRanges[0].minimum, mlo = layout.paneRanges[2].minimum;
  const auto [mainBottom, mainScale] = span(0);
  const auto [volBottom, volScale] = span(1);
  const auto [macdBottom, macdScale] = span(2);
  const int step = static_cast<int>(pitch.Step()) + 1;
  const int left = layout.SlotCentreX(static_cast<int>(end - 2), first) - step - 4;
  const int right = std::min<int>(chart.ChartRect.right, layout.SlotCentreX(static_cast<int>(end - 1), first) + step + 4);
  const RECT cr = chart.ChartRect;
  char text[96];
  const double start = NowMs();
  {
    QPainter p(&image);
    p.setFont(font_);
    p.fillRect(QRect(left, cr.top, right - left, cr.bottom - kKLineTimeStrip + 2 - cr.top), Qt::black);
    p.setPen(QColor(160, 0, 0));
    for (int k = 0; k < 3; ++k) {
      const RECT r = layout.paneRects[k];
      p.drawLine(left, r.bottom, right, r.bottom);
      for (int y = r.top + 20; y < r.bottom; y += 40) p.drawLine(left, y, right, y);
    }
    for (uint32_t i = end - 2; i < end; ++i) {
      const KLINEREC& b = s.bars[i];
      const double x = layout.PlotLeft() + (i - first) * pitch.Step() + pitch.gap;
      const QColor c = b.close < b.open ? QColor(84, 255, 255) : QColor(255, 60, 60);
      p.setPen(c);
      p.drawLine(QPointF(x, mainBottom - (b.high - lo) * mainScale), QPointF(x, mainBottom - (b.low - lo) * mainScale));
      p.fillRect(QRectF(x, mainBottom - (std::max(b.open, b.close) - lo) * mainScale, std::max(pitch.width, 1.0),
                        std::abs(b.open - b.close) * mainScale + 1), c);
      p.fillRect(QRectF(x, volBottom - b.volume * volScale, std::max(pitch.width, 1.0), b.volume * volScale), c);
      const double stick = macd->outputs->next->next->GetValue(i);
      p.drawLine(QPointF(x, macdBottom - (0 - mlo) * macdScale), QPointF(x, macdBottom - (stick - mlo) * macdScale));
      const double x0 = x - pitch.Step();
      const CQxIndexVariable* lines[4] = {ma->outputs, ma->outputs->next, macd->outputs, macd->outputs->next};
      for (int k = 0; k < 4; ++k) {
        const double base = k < 2 ? lo : mlo, scale = k < 2 ? mainScale : macdScale, bottom = k < 2 ? mainBottom : macdBottom;
        p.setPen(QColor(255, 255 - 60 * k, 60 * k));
        p.drawLine(QPointF(x0, bottom - (lines[k]->GetValue(i - 1) - base) * scale),
                   QPointF(x, bottom - (lines[k]->GetValue(i) - base) * scale));
      }
    }
    // The title band's quote and the pane titles with the newest values.
    const KLINEREC& b = s.bars[end - 1];
    p.fillRect(QRect(cr.left + 180, 3, cr.right - cr.left - 180, kKLineTitleBand - 3), Qt::black);
    p.setPen(QColor(255, 255, 0));
    std::snprintf(text, sizeof text, "[10:21:07] %.2f +0.12%% %.2f %.2f %.2f %.2f", b.close / 100.0, b.open / 100.0,
                  b.high / 100.0, b.low / 100.0, b.open / 100.0);
    p.drawText(cr.left + 180, 15, text);
    for (int k = 0; k < 3; ++k) {
      const RECT r = layout.paneRects[k];
      p.fillRect(QRect(layout.PlotLeft() + 2, r.top + 3, layout.PlotRight() - layout.PlotLeft() - 3, kKLinePaneTitle - 3), Qt::black);
      if (k == 0)
        std::snprintf(text, sizeof text, "MA5:%.2f MA10:%.2f", ma->outputs->GetValue(end - 1), ma->outputs->next->GetValue(end - 1));
      else if (k == 1)
        std::snprintf(text, sizeof text, "VOL V:%.0f", b.volume);
      else
        std::snprintf(text, sizeof text, "MACD(12,26,9) DIF:%.2f DEA:%.2f MACD:%.2f", macd->outputs->GetValue(end - 1),
                      macd->outputs->next->GetValue(end - 1), macd->outputs->next->next->GetValue(end - 1));
      p.drawText(layout.PlotLeft() + 2, r.top + 15, text);
    }
    p.end();
  }
  return NowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  int runs = 20;
  // --zoom N: that level alone (for a profile of one).
  int onlyZoom = -1;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--bars") == 0) kBars = std::max(100, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--zoom") == 0) onlyZoom = std::atoi(argv[i + 1]);

  GeneratedSet set;
  if (!set.LayOut("kline-chart-bench")) {
    std::fprintf(stderr, "cannot lay out the market set\n");
    return 1;
  }
  int status = 0;
  {
    TDataIO io(nullptr);
    TMarketData* market = MarketTable[0];
    if (io.Status != 0 || !market || !market->NameTable) {
      std::fprintf(stderr, "cannot load the market set\n");
      set.TearDown();
      return 1;
    }
    market->MarketState = 1;
    MaxDataRecords = kBars + market->MaxTrendPoints + 64;
    mkdir((set.folder + "/korlan/data/SH/day").c_str(), 0700);
    const std::string path = set.folder + "/korlan/data/SH/day/" + market->NameTable[0].code + ".da2";
    const std::vector<KLINEREC> bars = DayBars();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bars.data(), sizeof(KLINEREC), bars.size(), f);
      std::fclose(f);
    }
    for (FontEntry& f : FontTable) f = FontEntry{0, "Tahoma", 12};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(40 + i, 200 - i, 90 + i);
    ColorTable[0] = 0;
    FillStore();
    RegisterKLineView();

    auto* page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, kWidth, kHeight);
    Pump();
    TMultiViewChild* pane = page->panes.GetAt(0);
    MVCDATA_16* data = pane->PaneData();
    std::memset(data->indicators, 0, sizeof data->indicators);
    std::strcpy(data->indicators[0], "K");
    std::strcpy(data->indicators[1], "VOL");
    std::strcpy(data->indicators[2], "MACD");
    data->indicatorCount = 3;
    VIEW_ATTR_15 attr;
    InitDefaultViewAttr(kViewKLine, &attr);
    attr.stk = STKPTR(0, 0, 0);
    attr.cycle = kCycleDay;
    auto* chart = dynamic_cast<TTechForm*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
    if (chart) {
      SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
      Pump();
    }
    if (!chart || !chart->Loaded || chart->Series.barCount < kBars || !chart->PaneIndex[2]) {
      std::fprintf(stderr, "the chart did not load its %d bars (%d)\n", kBars,
                   chart ? chart->Series.barCount : -1);
      status = 1;
    } else {
      double load[3] = {0, 0, 0};
      std::printf("K-line chart %dx%d, %d bars, K+MA, VOL, MACD; %d runs each\n", kWidth, kHeight,
                  chart->Series.barCount, runs);
      // The newest bar as loaded: every zoom level's quotes start from it.
      int count = 0;
      auto* newest = const_cast<KLINEREC*>(KLineSeries::AgentBars(chart->Series.mainAgent, &count));
      if (newest && count > 0) newest += count - 1;
      else newest = nullptr;
      const KLINEREC loaded = newest ? *newest : KLINEREC{};
      // The narrowest bars (the most of the series in view), then the default width.
      for (int level : {0, kKLineDefaultZoom}) {
        if (onlyZoom >= 0 && level != onlyZoom) continue;
        chart->SetBarWidthLevel(level);
        chart->DrawChart();
        chart->Repaint(1);
        const uint32_t visible = chart->Layout.GetVisibleBarCount(chart->Series.timeAxisCount, -1);
        // Ours and the yardstick in turn in every run, so both meet the same load and caches.
        QPainterChart qt(*chart);
        double draw = 0, yardstick = 0;
        for (int run = 0; run < runs; ++run) {
          const double start = NowMs();
          chart->DrawChart();
          chart->Repaint(1);
          draw += NowMs() - start;
          yardstick += qt.Draw();
        }
        draw /= runs;
        yardstick /= runs;
        double compose = 0;
        for (int run = 0; run < runs; ++run) {
          const double start = NowMs();
          chart->Repaint(1);
          compose += NowMs() - start;
        }
        compose /= runs;
        // A pushed quote moves the newest close inside its bar and adds to its volume, as most
        // quotes do: the close goes between a quarter and three quarters of the bar's range,
        // which moves the body by pixels at every zoom level. Each level starts from the bar as
        // it was loaded.
        const auto tick = [&](int run) {
          if (!newest) return;
          newest->close = run % 2 ? (3 * newest->high + newest->low) / 4 : (newest->high + 3 * newest->low) / 4;
          newest->volume += 7;
          // The agent says which bar it changed, as its build does for a pushed quote.
          CDataAgent::MarkChanged(chart->Series.mainAgent, count - 1);
        };
        if (newest) *newest = loaded;
        SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
        chart->RunDeferredPasses();
        UpdateWindow(chart->Handle());
        // Whether the window's picture changed since the last look (outside the timed parts).
        QImage before = kwin::BackingImage(chart->Handle())->copy();
        const auto changed = [&] {
          const QImage* now = kwin::BackingImage(chart->Handle());
          const bool moved = *now != before;
          before = now->copy();
          return moved;
        };
        const int partialBefore = chart->IncrementalDraws;
        double handle = 0, push = 0, worst = 0, column = 0, pushCpu = 0, columnCpu = 0;
        double pass = 0, passWorst = 0, passColumn = 0;
        // Quotes whose wall time held a preemption, and the worst wall time of the others.
        int preempted = 0, drawnQuotes = 0, passes = 0, drawnPasses = 0;
        double worstKept = 0;
        for (int run = 0; run < runs; ++run) {
          tick(2 * run + 1);
          double start = NowMs();
          SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
          handle += NowMs() - start;
          UpdateWindow(chart->Handle());
          drawnQuotes += changed();
          tick(2 * run);
          const long switches = Preemptions();
          const double cpu = ThreadMs();
          start = NowMs();
          SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
          UpdateWindow(chart->Handle());
          const double ms = NowMs() - start;
          pushCpu += ThreadMs() - cpu;
          push += ms;
          worst = std::max(worst, ms);
          if (Preemptions() != switches) ++preempted;
          else worstKept = std::max(worstKept, ms);
          drawnQuotes += changed();
          const double columnStart = ThreadMs();
          column += qt.DrawColumn();
          columnCpu += ThreadMs() - columnStart;
          // The once-a-second pass the quotes left (the averages and the panes below), with
          // the redraw it makes, against the same column drawn again.
          if (!chart->PendingQuickCalc) continue;
          start = NowMs();
          chart->OnNotify(kNotifySecondTick, chart->Attr.stk, 3, 0);
          UpdateWindow(chart->Handle());
          const double passMs = NowMs() - start;
          pass += passMs;
          passWorst = std::max(passWorst, passMs);
          ++passes;
          drawnPasses += changed();
          passColumn += qt.DrawColumn();
        }
        const int partial = chart->IncrementalDraws - partialBefore;
        // The same quote unannounced: the view compares its whole copy with the agent's bars.
        double unannounced = 0;
        for (int run = 0; run < runs; ++run) {
          if (newest) newest->close = run % 2 ? (3 * newest->high + newest->low) / 4 : (newest->high + 3 * newest->low) / 4;
          const double start = NowMs();
          SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
          unannounced += NowMs() - start;
          UpdateWindow(chart->Handle());
        }
        if (newest) *newest = loaded;
        SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
        chart->RunDeferredPasses();
        unannounced /= runs;
        handle /= runs;
        push /= runs;
        column /= runs;
        pushCpu /= runs;
        columnCpu /= runs;
        if (passes > 0) {
          pass /= passes;
          passColumn /= passes;
        }
        getloadavg(load, 3);
        std::printf(" zoom level %d, %u bars in view:\n", level, visible);
        std::printf("  whole repaint:       %8.2f ms (of which composing onto the window %.2f ms)\n", draw, compose);
        std::printf("  QPainter yardstick:  %8.2f ms\n", yardstick);
        std::printf("  ratio:               %8.2f (target <= 1.0)\n", yardstick > 0 ? draw / yardstick : 0.0);
        std::printf("  one pushed quote:    %8.3f ms handled; with its repaint %.3f ms mean, %.3f ms worst (target <= 0.2 ms)\n",
                    handle, push, worst);
        std::printf("  unannounced quote:   %8.3f ms handled (the whole copy compared)\n", unannounced);
        std::printf("  QPainter's column:   %8.3f ms; ratio %.2f (target <= 1.5)\n", column,
                    column > 0 ? push / column : 0.0);
        std::printf("  in CPU time:         %8.3f ms against %.3f ms; ratio %.2f (the thread's own time)\n", pushCpu,
                    columnCpu, columnCpu > 0 ? pushCpu / columnCpu : 0.0);
        std::printf("  preempted quotes:    %d of %d (another process took the core); worst of the rest %.3f ms\n",
                    preempted, runs, worstKept);
        std::printf("  drawn by columns:    %d of %d quotes; %d of them changed pixels\n", partial, 2 * runs, drawnQuotes);
        std::printf("  once-a-second pass:  %8.3f ms mean, %.3f ms worst, against the column %.3f ms; ratio %.2f (target <= 1.0); %d of %d passes changed pixels\n",
                    pass, passWorst, passColumn, passColumn > 0 ? pass / passColumn : 0.0, drawnPasses, passes);
      }
      // Zoom and page keys as the keyboard gives them (a Qt key event to the view's widget,
      // turned into messages by the window layer), each timed until its pixels are in the
      // window: Down and Up in turn about the default width, then Ctrl+Left pages back and as
      // many Ctrl+Right forward again.
      chart->SetBarWidthLevel(kKLineDefaultZoom);
      chart->DrawChart();
      chart->Repaint(1);
      UpdateWindow(chart->Handle());
      const auto key = [&](int qtKey, bool ctrl) {
        QWidget* w = kwin::WindowWidget(chart->Handle());
        const Qt::KeyboardModifiers m = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        const double start = NowMs();
        QKeyEvent press(QEvent::KeyPress, qtKey, m), release(QEvent::KeyRelease, qtKey, m);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
        UpdateWindow(chart->Handle());
        return NowMs() - start;
      };
      const auto keys = [&](const char* what, int first, int second, bool ctrl, bool paired) {
        double sum = 0, worst = 0;
        const int levelBefore = chart->Layout.zoomLevel, barBefore = chart->Series.firstBar;
        const uint32_t firstBefore = chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar);
        bool moved = false;
        for (int run = 0; run < runs; ++run) {
          const double ms = key(paired && run % 2 ? second : first, ctrl);
          sum += ms;
          worst = std::max(worst, ms);
          if (run == 0)
            moved = chart->Layout.zoomLevel != levelBefore ||
                    chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar) != firstBefore;
        }
        if (!paired)
          for (int run = 0; run < runs; ++run) key(second, ctrl);
        std::printf("  %-20s %8.2f ms mean, %.2f ms worst, key to pixels (target <= 30 ms)%s\n", what,
                    sum / runs, worst,
                    !moved ? " (the key did nothing)"
                    : chart->Layout.zoomLevel == levelBefore && chart->Series.firstBar == barBefore ? ""
                                                                                                    : " (not back where it began)");
      };
      std::printf(" keys at zoom level %d, %d bars:\n", kKLineDefaultZoom, chart->Series.barCount);
      keys("zoom (Down/Up):", Qt::Key_Down, Qt::Key_Up, false, true);
      keys("page (Ctrl+Left):", Qt::Key_Left, Qt::Key_Right, true, false);
      std::printf("  load average:        %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    agent_testing::ResetAgents();
    QxIndexManager.Clear();
    DestroyMarketTables();
  }
  set.TearDown();
  return status;
}
