// The gallery's quote board (--form board): the generated market set in a temporary folder, a
// page with one board on the commodity market's block among the block tabs, and a timer that
// moves a few prices every 200 ms so that their cells flash.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "tools/vcl_gallery/gallery.h"
#include "tools/market_gen/gen_blocks.h"
#include "tools/market_gen/market_gen_lib.h"

namespace {

// A dark scheme close to the terminal's default one.
void BoardColours() {
  const struct {
    int key;
    COLORREF colour;
  } colours[] = {{17, RGB(0, 0, 0)},        {63, RGB(16, 16, 32)},     {64, RGB(40, 40, 90)},
                 {34, RGB(48, 48, 48)},     {20, RGB(220, 220, 220)},  {21, RGB(255, 60, 60)},
                 {19, RGB(0, 220, 0)},      {18, RGB(192, 192, 192)},  {47, RGB(255, 255, 0)},
                 {48, RGB(255, 255, 0)},    {49, RGB(0, 200, 255)},    {50, RGB(255, 160, 0)},
                 {25, RGB(0, 0, 180)},      {42, RGB(255, 255, 255)},  {38, RGB(255, 150, 150)},
                 {36, RGB(150, 255, 150)},  {37, RGB(255, 255, 255)},  {39, RGB(255, 0, 255)},
                 {26, RGB(60, 60, 60)},     {22, RGB(200, 200, 200)},  {23, RGB(255, 200, 0)},
                 {1, RGB(0, 0, 0)}};
  // Keys count from one while the table counts from zero, so key 17 fills ColorTable[16]. The font
  // indices below are used as they stand.
  for (const auto& c : colours) ColorTable[c.key - 1] = c.colour;
  for (int i : {11, 12, 13}) FontTable[i] = FontEntry{0, "SimSun", 14};
  FontTable[11].flags = 0;
  BoardTabColors.dark = RGB(20, 20, 20);
  BoardTabColors.light = RGB(90, 90, 90);
  BoardTabColors.hot = RGB(200, 200, 200);
  BoardTabColors.hotLight = RGB(255, 255, 255);
}


// The block that lists the market's first instrument.
int MarketBlock(int marketIndex) {
  // Row 0 of the market stands for the whole market here: the block found is the one that contains
  // that row.
  return TBlockGroup::FindBlockOfStk(STKPTR(static_cast<uint8_t>(marketIndex), 0, 0));
}

}  // namespace

// Generates a market set under a new folder in /tmp, makes its bin folder the current directory
// and builds the shared objects that read it. The order matters, because the paths used later are
// relative to bin. Returns false as soon as a checked step fails, and leaves the folder behind in
// either case. The tag only tells the folders of different pages apart.
bool LoadGeneratedGalleryMarkets(const char* tag) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X's and returns a pointer into this same string, so
  // pattern has to stay alive and unchanged as long as root is used.
  std::string pattern = std::string("/tmp/korlan-") + tag + "-XXXXXX";
  const char* root = mkdtemp(pattern.data());
  if (!root) return false;
  const fs::path install = fs::path(root) / "korlan";
  std::string error;
  // Both generators get the same first argument and the same folder. The second runs only if the
  // first succeeded, so error holds the message of the one that failed.
  if (!korlan::tools::GenerateMarketData(11, install.string(), &error) ||
      !korlan::tools::GenerateBlocks(11, install.string(), &error)) {
    std::fprintf(stderr, "vcl_gallery: %s\n", error.c_str());
    return false;
  }
  std::error_code ec;
  fs::create_directories(install / "bin", ec);
  fs::create_directories(fs::path(root) / "KorlanUser", ec);
  if (!SetCurrentDirectoryA(kwin::ToWindowsPath((install / "bin").string()).c_str())) return false;
  // Relative to bin: two levels up from korlan/bin is the temporary root, where KorlanUser was
  // created above.
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  static std::unique_ptr<CWorkdayMgr> calendar;
  static std::unique_ptr<CReferMgr> zones;
  // A manager is made only when none exists yet, and the static pointer keeps it until the program
  // ends.
  if (!CWorkdayMgr::Instance()) calendar = std::make_unique<CWorkdayMgr>();
  if (!CReferMgr::Instance()) zones = std::make_unique<CReferMgr>();
  UpdateSystemNow();
  // Constructed the first time control arrives here, once the directory, UserPath and both
  // managers are in place. A later call gets the same object and does not load the newly generated
  // folder.
  static TDataIO io(nullptr);
  if (io.Status != 0) return false;
  static TBlockGroup blocks;
  return true;
}

TForm* CreateBoardGallery() {
  BoardColours();
  if (!LoadGeneratedGalleryMarkets("board")) std::fprintf(stderr, "vcl_gallery: no generated markets\n");
  SelectedRowStyle = 1 | 2 | 4;
  BoardGridLinesChecked = true;
  RegisterQuoteBoardView();
  // The default schemes, with room for the generated names and amounts.
  LoadColumnTables(MVCDATA_16());
  // Columns are matched by id and not by position, so ids 1 and 8 are widened wherever a table
  // places them.
  for (int t = 0; t < kColumnTableCount; ++t)
    for (int c = 0; c < ColumnTables->count[t]; ++c)
      if (ColumnTables->ids[t][c] == 1 || ColumnTables->ids[t][c] == 8) ColumnTables->widths[t][c] = 13;
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 960, 520);
  const int commodity = GetMarketIndex(korlan::tools::kGenCommodity);
  TMultiViewChild* pane = page->panes.GetAt(0);
  MVCDATA_16* data = pane->PaneData();
  data->tabCount = 0;
  for (int id : {korlan::tools::kGenShanghai, korlan::tools::kGenCommodity,
                 korlan::tools::kGenIndexFutures, korlan::tools::kGenForeign}) {
    const int index = GetMarketIndex(id);
    // 255 means the market was not found. Such a market is skipped without using up a slot, so the
    // tabs stay contiguous and tabCount matches the entries written.
    if (index != 255) data->tabs[data->tabCount++] = static_cast<int16_t>(MarketBlock(index));
  }
  // Block and instrument both fall back to market 0 when the commodity market is missing, so the
  // two still name the same market.
  data->blockId = static_cast<uint32_t>(MarketBlock(commodity == 255 ? 0 : commodity));
  VIEW_ATTR_15 attr;
  attr.viewType = kViewQuoteBoard;
  attr.stk = STKPTR(static_cast<uint8_t>(commodity == 255 ? 0 : commodity), 0, 2);
  // The cast gives null when the view is not a quote board; the page is then returned without a
  // ticker.
  auto* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
  if (!board) return page;
  // SendMessage returns only after the pane has handled the message, so that work is done before
  // the rows are read below.
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  // A limit-up row among the moving prices.
  if (board->RowCount > 3) {
    const BoardRow& row = board->Rows[3];
    REALDATA& r = MarketTable[row.market]->RealData[row.code];
    // The high is raised together with the last price so that it is not left below it. A zero
    // limit means there is none to show.
    if (r.upperLimit) r.last = r.high = r.upperLimit;
  }
  // The page owns the timer, so the timer is destroyed with the page.
  auto* ticker = new TTimer(page);
  ticker->SetInterval(200);
  ticker->OnTimer = [board](TObject*) {
    static unsigned step = 0;
    ++step;
    // Only the first 20 rows take part. An empty board gives 0, and the loop condition then keeps
    // the modulo below from dividing by zero.
    const int visible = board->RowCount < 20 ? board->RowCount : 20;
    for (int k = 0; k < 3 && visible > 0; ++k) {
      // Spreads the changes over the board: with 20 rows, step 1 picks rows 7, 12 and 17, and step
      // 2 picks 14, 19 and 4.
      const BoardRow& row = board->Rows[(step * 7 + k * 5) % visible];
      TMarketData* m = MarketTable[row.market];
      if (!m || !m->RealData || row.code >= m->InstrumentCount) continue;
      REALDATA& r = m->RealData[row.code];
      // The added 1 keeps the move from rounding down to nothing: a divisor of 10 gives 1, a
      // divisor of 1000 gives 11.
      const int32_t tick = static_cast<int32_t>(m->NameTable[row.code].priceDivisor / 100 + 1);
      // An instrument without a last price starts from the previous settlement, or from the
      // previous close if that is zero too.
      const int32_t base = r.last ? r.last : (r.prevSettle ? r.prevSettle : r.prevClose);
      // One of the three passes goes down and two go up; at step 1 it is k = 2 that falls.
      r.last = base + ((step + k) % 3 == 0 ? -tick : tick);
      r.bid[0].price = r.last - tick;
      r.ask[0].price = r.last + tick;
      r.volume += 3;
      r.currentVolume = 3;
      // The values were written straight into the market table, so the board has to be told. The
      // flags name the fields changed above.
      board->OnNotify(0, STKPTR(static_cast<uint8_t>(row.market), 0, row.code), 0,
                      kChangeLast | kChangeBid | kChangeAsk | kChangeCurVol | kChangeVolume);
    }
  };
  return page;
}
