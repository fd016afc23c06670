// The intraday view at 1920 x 1080 over a day of one-minute points, in a real page over the real
// trend agent of the generated market set. Printed from one timed run: one pushed minute (the
// agent's notification, the view's timer redraw of the day and its copy to the window), a quote
// within the newest minute and a new minute in turn, against QPainter's redraw of what the view
// paints (the scale lines and labels, the time lines and labels, the price and average lines,
// the volume sticks and the title text, in the view's own font) into a 32-bit QImage of the view's
// size, the two in turn in every run, and their ratio with the load average.
// Not a Google Benchmark: each figure is the mean of --runs repetitions (default 50).
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/generated_set.h"
#include "bench/view_font.h"
#include "client/chart/rend_form.h"
#include "client/foundation/display_prefs.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Pump() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// The primitives of the view's day drawn with QPainter from its own layout.
double QPainterDay(const TRendForm& view, QImage& image, const QFont& font) {
  const _TickData& d = *view.MultiTrend.days.back();
  char text[64];
  const double start = NowMs();
  {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::black);
    p.setFont(font);
    p.setPen(QColor(160, 0, 0));
    for (int k = 0; k < d.priceLineCount; ++k) {
      const ScaleLine& s = d.priceLines[k];
      p.drawLine(s.x0, s.y0, s.x1 + 1, s.y1);
      if (!s.label || k == d.priceLineCount - 1) continue;
      std::snprintf(text, sizeof text, "%6.2f", s.value / 100.0);
      p.drawText(s.x0 - 50, s.y0 + 5, text);
      std::snprintf(text, sizeof text, "%+-.2f%%", s.percent);
      p.drawText(s.x1 + 3, s.y0 + 5, text);
    }
    for (int k = 0; k < d.volumeLineCount; ++k) {
      const ScaleLine& s = d.volumeLines[k];
      p.drawLine(s.x0, s.y0, s.x1 + 1, s.y1);
      if (!s.label || k == d.volumeLineCount - 1) continue;
      std::snprintf(text, sizeof text, "%-.0f", s.value);
      p.drawText(s.x0 - 50, s.y0 + 5, text);
    }
    for (int i = 0; i < d.timeLineCount; ++i) {
      const TimeGridLine& g = d.timeLines[i];
      p.drawLine(g.x0, g.y0, g.x0, g.y1 - 1);
    }
    if (d.volumeBars) {
      p.setPen(QColor(220, 220, 0));
      const int bottom = d.volumeRect.bottom - 2;
      for (int i = 0; i < d.recordCount; ++i) p.drawLine(d.volumeBars[i].x, bottom, d.volumeBars[i].x, d.volumeBars[i].y);
    }
    std::vector<QPoint> line;
    for (const auto& [series, colour] : {std::pair{d.avgLine, QColor(240, 200, 0)}, std::pair{d.points, QColor(255, 255, 255)}}) {
      if (!series || d.recordCount < 2) continue;
      line.clear();
      for (int i = 0; i < d.recordCount; ++i) line.emplace_back(series[i].x, series[i].y);
      p.setPen(colour);
      p.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
    p.setPen(QColor(190, 190, 190));
    for (int i = 0; i < d.timeLabelCount; ++i)
      if (d.timeLabels[i].show) p.drawText(d.timeLabels[i].x, d.timeLabels[i].y + 12, d.timeLabels[i].text);
    const ChartPoint& last = d.points[d.recordCount - 1];
    std::snprintf(text, sizeof text, "600000 %02d:%02d %.2f %.0f", last.hour, last.minute, last.value, last.volume);
    p.drawText(d.priceRect.left + 4, d.priceRect.top + 14, text);
    p.end();
  }
  return NowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication app(argc, argv);
  int runs = 50;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  GeneratedSet set;
  if (!set.LayOut("intraday-bench")) {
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
    for (FontEntry& f : FontTable) f = FontEntry{0, "Tahoma", 12};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(40 + i, 200 - i, 90 + i);
    ColorTable[0] = 0;
    RegisterIntradayView();

    auto* page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, kWidth, kHeight);
    Pump();
    TMultiViewChild* pane = page->panes.GetAt(0);
    pane->PaneData()->infoVisible = 0;
    pane->PaneData()->trendPaneCount = 2;
    VIEW_ATTR_15 attr;
    InitDefaultViewAttr(kViewIntraday, &attr);
    attr.stk = STKPTR(0, 0, 0);
    auto* view = dynamic_cast<TRendForm*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
    if (view) {
      SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
      Pump();
    }
    // The morning's first 120 minutes and room for the rest of the day.
    const int first = 120;
    CDataAgent* agent = view && view->TrendAgent >= 0 ? &AgentAt(view->TrendAgent) : nullptr;
    if (!view || !agent || !agent->series || agent->Capacity() < first + runs + 1) {
      std::fprintf(stderr, "the intraday view did not open its trend agent\n");
      status = 1;
    } else {
      const int32_t ref = market->RealData[0].prevClose > 0 ? market->RealData[0].prevClose : 10000;
      auto* minutes = static_cast<TRENDREC*>(agent->series);
      double volume = 0, amount = 0;
      for (int i = 0; i < first + runs + 1; ++i) {
        const int32_t price = ref + ((i * 37) % 61 - 30) * std::max(ref / 2000, 1);
        volume += 100 + (i * 37) % 300;
        amount += price / 1000.0 * 100;
        TRENDREC& r = minutes[i];
        std::memset(&r, 0, sizeof r);
        r.price = r.open = r.high = r.low = price;
        r.volume = volume;
        r.amount = amount;
        r.averagePrice = ref + i;
      }
      agent->count = first;
      SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentReloaded, view->TrendAgent);
      view->Timer1->OnTimer(view->Timer1);
      Pump();
      QImage image(view->ChartRect.right - view->ChartRect.left, view->ChartRect.bottom - view->ChartRect.top,
                   QImage::Format_RGB32);
      // The view's scale and title font (the bench's font table: Tahoma, 12 pixels).
      const QFont font = ViewFont("Tahoma", 12);
      // A pushed minute as the view takes it: the notification, then its timer's redraw.
      const auto pushed = [&] {
        const double start = NowMs();
        SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->TrendAgent);
        view->Timer1->OnTimer(view->Timer1);
        UpdateWindow(view->Handle());
        return NowMs() - start;
      };
      double within = 0, added = 0, worst = 0, yardstick = 0;
      for (int run = 0; run < runs; ++run) {
        TRENDREC& newest = minutes[agent->count - 1];
        newest.price += run % 2 ? 1 : -1;
        newest.volume += 10;
        double ms = pushed();
        within += ms;
        worst = std::max(worst, ms);
        yardstick += QPainterDay(*view, image, font);
        ++agent->count;
        ms = pushed();
        added += ms;
        worst = std::max(worst, ms);
        yardstick += QPainterDay(*view, image, font);
      }
      within /= runs;
      added /= runs;
      yardstick /= 2 * runs;
      double load[3] = {0, 0, 0};
      getloadavg(load, 3);
      std::printf("Intraday view %dx%d, %d to %d minutes, %d runs each\n",
                  static_cast<int>(view->ChartRect.right - view->ChartRect.left),
                  static_cast<int>(view->ChartRect.bottom - view->ChartRect.top), first, agent->count, runs);
      std::printf("  quote in the minute: %8.3f ms\n", within);
      std::printf("  a new minute:        %8.3f ms (worst of both %.3f ms)\n", added, worst);
      std::printf("  QPainter's redraw:   %8.3f ms\n", yardstick);
      std::printf("  ratio:               %8.2f (target <= 1.0)\n",
                  yardstick > 0 ? (within + added) / 2 / yardstick : 0.0);
      std::printf("  load average:        %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    delete page;
    RegisterViewFactory(kViewIntraday, nullptr);
    agent_testing::ResetAgents();
    DestroyMarketTables();
  }
  set.TearDown();
  return status;
}
