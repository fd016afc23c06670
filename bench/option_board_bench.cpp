// The option T-board of the generated set's index options, 60 strike rows on one page with the
// shipped colour and font scheme, against QPainter drawing the same cells into a QImage (Qt as
// the yardstick), each pair timed side by side in one iteration: the call grid, the strike column
// and the put grid painted whole against the same cells filled and written with QPainter.
// The rows take the set's options in turn (it holds fewer than 120), each under its own strike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/generated_set.h"
#include "bench/board_bench_qt.h"
#include "bench/side_by_side.h"
#include "client/foundation/display_prefs.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/options/option_board.h"
#include "client/market/options_data_center.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"

namespace fs = std::filesystem;

namespace {

using board_bench::Q;
using board_bench::QtFont;

constexpr int kStrikes = 60;

struct BoardFixture {
  BoardFixture() {
    if (!set.LayOut("option-board-bench")) std::exit(1);
    // The shipped colour and font schemes beside the generated market files.
    fs::copy(KORLAN_INSTALL_CFG_DIR, set.folder + "/korlan/cfg", fs::copy_options::recursive | fs::copy_options::skip_existing);
    LoadColorScheme(0);
    LoadFontScheme(0);
    io = std::make_unique<TDataIO>(nullptr);
    InitDataRegistries();
    static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1))->Load(nullptr);
    auto* calc = dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    std::vector<STKPTR> options;
    for (const std::string& u : calc->GetUnderlyingList())
      for (const std::string& e : calc->GetExpiryList(u))
        for (const STKPTR& o : calc->GetSeries(u, e)) options.push_back(o);
    for (size_t i = 0; i < options.size(); ++i) {
      const STKINFO* info = GetStkInfo(options[i]);
      REALDATA& q = GetMarketData(options[i].market)->RealData[options[i].code];
      const int d = info && info->priceDivisor ? static_cast<int>(info->priceDivisor) : 1;
      q.prevSettle = (50 + static_cast<int>(i)) * d;
      q.last = q.prevSettle + (static_cast<int>(i % 7) - 3) * d;
      q.bid[0] = {q.last - d, 10 + static_cast<int>(i)};
      q.ask[0] = {q.last + d, 20 + static_cast<int>(i)};
      q.volume = 1000 + 37.0 * i;
      q.openInterest = 5000 + 11 * static_cast<int>(i);
      q.prevOpenInterest = 4990 + 11 * static_cast<int>(i);
      q.currentVolume = static_cast<float>(i % 9 + 1);
    }
    RegisterOptionBoardView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 1900, 1400);
    page->Show();
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 attr;
    attr.viewType = kViewOptionBoard;
    attr.stk = options.front();
    board = dynamic_cast<TReportTStl*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
    SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    board->Timer1->SetEnabled(false);
    // Sixty strikes, the set's options in turn.
    const int base = board->RowMap.empty() ? 10000 : board->RowMap.begin()->first.strike;
    std::vector<ChainOption> chain;
    for (int i = 0; i < kStrikes; ++i) {
      chain.push_back({options[(2 * i) % options.size()], -1, base + 100 * i});
      chain.push_back({options[(2 * i + 1) % options.size()], 1, base + 100 * i});
    }
    board->RowMap = BuildStrikeRows(chain);
    board->RowOrder.clear();
    for (const auto& [key, row] : board->RowMap) board->RowOrder.push_back(key);
    board->LayoutGrids();
    // Tall enough for every row, wide enough for every column.
    int width = 0;
    for (int c = 0; c < board->DrawGrid1->ColCount(); ++c) width += board->DrawGrid1->ColWidths(c);
    const int height = (kStrikes + 1) * board->DrawGrid1->DefaultRowHeight() + board->HeaderHeight;
    page->SetBounds(0, 0, 2 * width + board->StrikeColumnWidth + 40, height + 40);
    Application->ProcessMessages();
    board->LayoutGrids();
    board->RefreshAll();
    Application->ProcessMessages();
  }
  GeneratedSet set;
  std::unique_ptr<TDataIO> io;
  TMultiViewMain* page = nullptr;
  TReportTStl* board = nullptr;
};

BoardFixture& Fixture() {
  static BoardFixture* fixture = new BoardFixture();
  return *fixture;
}

// The same cells with QPainter: each cell's background, its text right-aligned (the strike
// centred) in the board's font and colour.
class QtBoard {
 public:
  explicit QtBoard(BoardFixture& f) : b_(f.board) {
    image_ = QImage(b_->ClientWidth(), b_->ClientHeight(), QImage::Format_RGB32);
    number_ = QtFont(b_->NumberFont);
    title_ = QtFont(b_->TitleFont);
    for (int r = 0; r <= kStrikes; ++r) {
      std::vector<QString> row;
      for (int c = 0; c < b_->ColumnCount; ++c) row.push_back(r == 0 ? QString::fromUtf8("\xE6\x9C\x80\xE6\x96\xB0")
                                                                   : QString::number(100.0 + r + c * 0.5, 'f', 1));
      texts_.push_back(std::move(row));
    }
  }
  QImage& image() { return image_; }
  void Paint(QPainter& p) {
    const int h = b_->DrawGrid1->DefaultRowHeight();
    const int side = b_->DrawGrid1->Width();
    for (int r = 0; r <= kStrikes; ++r) {
      const int y = b_->HeaderHeight + r * h;
      p.setFont(r == 0 ? title_ : number_);
      for (int grid = 0; grid < 2; ++grid) {
        int x = grid == 0 ? 0 : side + b_->StrikeColumnWidth;
        const COLORREF back = r == 0 ? ColorTable[33] : ColorTable[64 + r % 3];
        for (int c = 0; c < b_->ColumnCount; ++c) {
          const int w = b_->DrawGrid1->ColWidths(c);
          const QRect cell(x, y, w, h);
          p.fillRect(cell, Q(back));
          p.setPen(Q(ColorTable[19]));
          p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, texts_[r][c]);
          x += w;
        }
      }
      const QRect strike(side, y, b_->StrikeColumnWidth, h);
      p.setFont(title_);
      p.fillRect(strike, Q(ColorTable[33]));
      p.setPen(Q(ColorTable[21]));
      p.drawText(strike, Qt::AlignCenter, QString::number(3000 + 100 * r));
    }
  }

 private:
  TReportTStl* b_;
  QImage image_;
  QFont number_, title_;
  std::vector<std::vector<QString>> texts_;
};

void BM_FullPageOfSixtyStrikesAgainstQPainter(benchmark::State& state) {
  BoardFixture& f = Fixture();
  QtBoard qt(f);
  bench_pair::SideBySide pair;
  for (auto _ : state) {
    pair.Time(
        [&] {
          for (TMsgDrawGrid* g : {f.board->DrawGrid1, f.board->DrawMidGrid1, f.board->DrawGrid2}) {
            InvalidateRect(g->Handle(), nullptr, FALSE);
            UpdateWindow(g->Handle());
          }
        },
        [&] {
          {
            QPainter p(&qt.image());
            qt.Paint(p);
          }
          benchmark::DoNotOptimize(qt.image().constBits());
        });
  }
  pair.Report(state, "board us");
  state.counters["rows"] = f.board->DrawGrid1->VisibleRowCount();
  state.counters["columns"] = f.board->DrawGrid1->VisibleColCount() + f.board->DrawGrid1->FixedCols();
}
BENCHMARK(BM_FullPageOfSixtyStrikesAgainstQPainter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return board_bench::RunBenchmarks(argc, argv); }
