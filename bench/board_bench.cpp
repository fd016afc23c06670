// The quote board of 5,000 instruments in one block, shown in a page with the shipped colour and
// font scheme (install/cfg), against QPainter drawing the same cells into a QImage (Qt as the
// yardstick), each pair timed side by side in one iteration:
// - a full page of 54 rows x 16 columns painted by the grid against the same cells filled and
//   written with QPainter;
// - one pushed quote repainting its row (the board's notification) against one QPainter row;
// - one pushed quote repainting every visible row through the cell painter (the baseline of the
//   row repaint).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/board_bench_qt.h"
#include "client/board/board_test_market.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace fs = std::filesystem;

namespace {

using board_bench::NowUs;
using board_bench::Q;
using board_bench::QtFont;

using board_testing::BoardMarket;

constexpr int kPageRows = 54, kPageColumns = 16;

// <tmp>/korlan/bin as program folder and current directory, <tmp>/korlan/cfg the shipped
// defaults; the colour and font schemes loaded from them. Removed at the end of the run.
class Installation {
 public:
  Installation() {
    char pattern[] = "/tmp/korlan-board-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = pattern;
    fs::create_directories(root_ / "korlan/bin");
    fs::create_directories(root_ / "KorlanUser");
    fs::copy(KORLAN_INSTALL_CFG_DIR, root_ / "korlan/cfg", fs::copy_options::recursive);
    kwin::testing::SetProgramFolder((root_ / "korlan/bin").string());
    if (chdir((root_ / "korlan/bin").c_str()) != 0) std::exit(1);
    LoadColorScheme(0);
    LoadFontScheme(0);
  }
  ~Installation() {
    kwin::testing::ResetProgramFolder();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

struct BoardFixture {
  BoardFixture() {
    // This file is compiled UTF-8 (Qt's headers need it): the market's names again in GBK.
    for (int i = 0; i < MarketTable[0]->InstrumentCount; ++i)
      std::snprintf(MarketTable[0]->NameTable[i].name, sizeof MarketTable[0]->NameTable[i].name,
                    "\xC6\xB7\xD6\xD6%d", i);  // "品种<n>"
    RegisterQuoteBoardView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 1900, 1200);
    page->Show();
    TMultiViewChild* pane = page->panes.GetAt(0);
    pane->PaneData()->tabCount = 1;
    pane->PaneData()->tabs[0] = board_testing::kAllBlock;
    pane->PaneData()->blockId = board_testing::kAllBlock;
    VIEW_ATTR_15 attr;
    attr.viewType = kViewQuoteBoard;
    attr.stk = BoardMarket::Stk(0);
    board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
    SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    board->Timer1->SetEnabled(false);
    Application->ProcessMessages();
    FitPage();
  }
  // Sizes the page so the grid shows kPageRows data rows and kPageColumns columns.
  void FitPage() {
    TMsgDrawGrid* grid = board->DrawGrid1;
    for (int round = 0; round < 4; ++round) {
      int width = 0;
      for (int c = 0; c < kPageColumns && c < grid->ColCount(); ++c) width += grid->ColWidths(c);
      const int height = (kPageRows + 1) * grid->DefaultRowHeight();
      const int dw = width - grid->ClientWidth(), dh = height - grid->ClientHeight();
      if (dw == 0 && dh == 0) break;
      page->SetBounds(0, 0, page->Width() + dw, page->Height() + dh);
      Application->ProcessMessages();
    }
  }
  // The next visible row's quote moves; its code index. The price walks over a wide range, so
  // most pushes show texts the board has not written before.
  int Push() {
    const int visible = board->DrawGrid1->VisibleRowCount();
    const int row =
        board->DrawGrid1->TopRow() + static_cast<int>(step++ % static_cast<unsigned>(visible));
    const int code = board->Rows[row - 1].code;
    REALDATA& r = BoardMarket::Real(code);
    r.last = r.prevSettle + static_cast<int>((step * 7919u) % 1801u) - 900;
    r.bid[0].price = r.last - 1;
    r.volume += 1 + step % 13;
    return code;
  }
  Installation installation;
  BoardMarket market{5000};
  TMultiViewMain* page = nullptr;
  TReport* board = nullptr;
  unsigned step = 0;
};

BoardFixture& Fixture() {
  static BoardFixture* fixture = new BoardFixture();
  return *fixture;
}

// The same cells with QPainter: each cell's background, its text right-aligned and centred
// vertically in the board's font and colour, the grid lines.
class QtBoard {
 public:
  explicit QtBoard(BoardFixture& f) : grid_(f.board->DrawGrid1) {
    image_ = QImage(grid_->ClientWidth(), grid_->ClientHeight(), QImage::Format_RGB32);
    name_ = QtFont(f.board->NameFont);
    number_ = QtFont(f.board->NumberFont);
    title_ = QtFont(f.board->TitleFont);
    for (int r = 0; r <= kPageRows; ++r) {
      std::vector<QString> row;
      for (int c = 0; c < kPageColumns; ++c) row.push_back(Text(f, r, c));
      texts_.push_back(std::move(row));
    }
  }
  QImage& image() { return image_; }
  int columns() const { return std::min(kPageColumns, grid_->ColCount()); }

  void PaintRow(QPainter& p, int r) {
    const int h = grid_->DefaultRowHeight();
    int x = 0;
    const COLORREF back = r == 0 ? ColorTable[33] : r % 2 == 0 ? ColorTable[62] : ColorTable[16];
    p.setFont(r == 0 ? title_ : number_);
    for (int c = 0; c < columns(); ++c) {
      const int w = grid_->ColWidths(c);
      const QRect cell(x, r * h, w, h);
      p.fillRect(cell.adjusted(0, 0, 1, 0), Q(back));
      if (r > 0 && c == 1) p.setFont(name_);
      p.setPen(Q(ColorTable[r == 0 ? 21 : 19]));
      p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, texts_[r][c]);
      if (r > 0 && c == 1) p.setFont(number_);
      p.setPen(Q(ColorTable[25]));
      p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
      p.drawLine(cell.right(), cell.bottom(), cell.right(), cell.top() - 1);
      x += w;
    }
  }

 private:
  // What the board shows in its visible cells, near enough: the row number, the name, prices.
  static QString Text(BoardFixture& f, int r, int c) {
    if (r == 0) return QString::fromUtf8("\xE6\x9C\x80\xE6\x96\xB0");  // a two-character title
    if (c == 0) return QString::number(r);
    const int code = f.board->Rows[f.board->DrawGrid1->TopRow() + r - 2].code;
    const STKINFO& s = MarketTable[0]->NameTable[code];
    if (c == 1) return QString::fromStdString(kwin::GbkToUtf8(s.name));
    if (c == 2) return QString::fromLatin1(s.code);
    const REALDATA& d = BoardMarket::Real(code);
    return QString::number((d.last + c * 7) / 100.0, 'f', 2);
  }
  TMsgDrawGrid* grid_;
  QImage image_;
  QFont name_, number_, title_;
  std::vector<std::vector<QString>> texts_;
};

void Ratio(benchmark::State& state, double gdiUs, double qtUs) {
  const double n = static_cast<double>(state.iterations());
  state.counters["board us"] = gdiUs / n;
  state.counters["qpainter us"] = qtUs / n;
  state.counters["ratio"] = qtUs > 0 ? gdiUs / qtUs : 0;
}

void BM_FullPageAgainstQPainter(benchmark::State& state) {
  BoardFixture& f = Fixture();
  HWND grid = f.board->DrawGrid1->Handle();
  QtBoard qt(f);
  double gdiUs = 0, qtUs = 0;
  for (auto _ : state) {
    const double t0 = NowUs();
    InvalidateRect(grid, nullptr, FALSE);
    UpdateWindow(grid);
    const double t1 = NowUs();
    {
      QPainter p(&qt.image());
      for (int r = 0; r <= kPageRows; ++r) qt.PaintRow(p, r);
    }
    benchmark::DoNotOptimize(qt.image().constBits());
    const double t2 = NowUs();
    gdiUs += t1 - t0;
    qtUs += t2 - t1;
  }
  Ratio(state, gdiUs, qtUs);
  TMsgDrawGrid* shown = f.board->DrawGrid1;
  state.counters["rows"] = shown->VisibleRowCount();
  state.counters["columns"] = shown->VisibleColCount() + shown->FixedCols();
  LOGFONTA number{};
  GetObjectA(f.board->NumberFont, sizeof number, &number);
  state.counters["number font px"] = -number.lfHeight;
}
BENCHMARK(BM_FullPageAgainstQPainter)->Unit(benchmark::kMicrosecond);

void BM_PushedQuoteRepaintsItsRow(benchmark::State& state) {
  BoardFixture& f = Fixture();
  QtBoard qt(f);
  double gdiUs = 0, qtUs = 0;
  int row = 1;
  for (auto _ : state) {
    const double t0 = NowUs();
    const int code = f.Push();
    f.board->OnNotify(kNotifyQuote, BoardMarket::Stk(code), 0, kChangeLast | kChangeBid);
    const double t1 = NowUs();
    {
      QPainter p(&qt.image());
      qt.PaintRow(p, row);
    }
    benchmark::DoNotOptimize(qt.image().constBits());
    const double t2 = NowUs();
    row = row % kPageRows + 1;
    gdiUs += t1 - t0;
    qtUs += t2 - t1;
  }
  Ratio(state, gdiUs, qtUs);
}
BENCHMARK(BM_PushedQuoteRepaintsItsRow)->Unit(benchmark::kMicrosecond);

void BM_PushedQuoteRepaintsTheVisibleGrid(benchmark::State& state) {
  BoardFixture& f = Fixture();
  TMsgDrawGrid* grid = f.board->DrawGrid1;
  for (auto _ : state) {
    f.Push();
    // Every visible row through the same cell painter.
    const int last = grid->TopRow() + grid->VisibleRowCount();
    for (int r = grid->TopRow(); r <= last && r <= f.board->RowCount; ++r) f.board->RepaintRow(r, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushedQuoteRepaintsTheVisibleGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A fixed number of pushed quotes, for instruction counts that compare between builds
  // (callgrind --toggle-collect='TReport::OnNotify*').
  if (const char* quotes = std::getenv("BOARD_BENCH_QUOTES"))
    benchmark::RegisterBenchmark("BM_PushedQuoteRepaintsItsRow/fixed", BM_PushedQuoteRepaintsItsRow)
        ->Iterations(std::atoi(quotes))
        ->Unit(benchmark::kMicrosecond);
  return board_bench::RunBenchmarks(argc, argv);
}
