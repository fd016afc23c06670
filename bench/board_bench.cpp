// A quote board of 5,000 instruments in one block, shown in a page: one pushed quote repainting
// the changed row's cells directly (the board's notification), against repainting every cell of
// the visible grid through the same painter for the same quote (the baseline).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "client/board/board_test_market.h"
#include "client/board/report.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/forms.h"
#include "platform/win32/window.h"

namespace {

using board_testing::BoardMarket;

struct BoardFixture {
  BoardFixture() {
    RegisterQuoteBoardView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 1000, 700);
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
  }
  // The next visible row's quote moves; its code index.
  int Push() {
    const int visible = board->DrawGrid1->VisibleRowCount();
    const int row = board->DrawGrid1->TopRow() + (step++ % visible);
    const int code = board->Rows[row - 1].code;
    REALDATA& r = BoardMarket::Real(code);
    r.last += (step & 1) ? 1 : -1;
    r.bid[0].price = r.last - 1;
    return code;
  }
  BoardMarket market{5000};
  TMultiViewMain* page = nullptr;
  TReport* board = nullptr;
  unsigned step = 0;
};

BoardFixture& Fixture() {
  static BoardFixture* fixture = new BoardFixture();
  return *fixture;
}

void BM_PushedQuoteRepaintsItsRow(benchmark::State& state) {
  BoardFixture& f = Fixture();
  for (auto _ : state) {
    const int code = f.Push();
    f.board->OnNotify(kNotifyQuote, BoardMarket::Stk(code), 0, kChangeLast | kChangeBid);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushedQuoteRepaintsItsRow);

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
BENCHMARK(BM_PushedQuoteRepaintsTheVisibleGrid);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
