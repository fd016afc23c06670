// The gallery's ranking view (--form ranking): the generated market set in a temporary folder,
// Shanghai's A-share type standing for "SHSE2", and the six result files made from the
// real-time records as the server would rank them, read by a page with one ranking view.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "client/board/inte_sort.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/blocks.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "tools/vcl_gallery/gallery.h"
#include "tools/market_gen/gen_blocks.h"
#include "tools/market_gen/market_gen_lib.h"

namespace {

void RankingColours() {
  const struct {
    int key;
    COLORREF colour;
  } colours[] = {{1, RGB(0, 0, 0)},       {17, RGB(0, 0, 0)},     {21, RGB(255, 60, 60)},
                 {19, RGB(0, 220, 0)},    {20, RGB(220, 220, 220)}, {48, RGB(255, 255, 0)},
                 {47, RGB(0, 255, 255)},  {26, RGB(255, 255, 0)}};
  for (const auto& c : colours) ColorTable[c.key - 1] = c.colour;
}


template <class T>
void Put(std::string& b, T v) {
  b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The result file of a kind over the block's members, as the server lays it out.
std::string ResultFile(const BLOCKINFO& block, int kind) {
  std::string all;
  for (int i = 0; i < block.memberCount; ++i) {
    const BLOCKITEM& m = block.members[i];
    const TMarketData* market = MarketTable[m.market];
    const REALDATA& r = market->RealData[m.code];
    Put<int16_t>(all, market->Info.marketId);
    Put<uint16_t>(all, m.code);
    double bids = 0, asks = 0;
    for (int l = 0; l < 10; ++l) {
      bids += r.bid[l].volume;
      asks += r.ask[l].volume;
    }
    switch (kind) {
      case 1: Put(all, r.last); Put(all, r.prevClose); break;
      // Five minutes earlier: a little off the last price, up or down by the row.
      case 6: Put(all, r.last); Put(all, r.last + (i % 3 - 1) * (i % 7 + 1) * 3); break;
      case 2: Put(all, bids); Put(all, asks); break;
      case 3: Put(all, r.high); Put(all, r.low); Put(all, r.prevClose); break;
      case 4: Put(all, r.volume); Put(all, r.volume * (0.5 + i % 7 * 0.4)); break;
      default: Put(all, r.amount); break;
    }
  }
  return all;
}

}  // namespace

TForm* CreateRankingGallery() {
  RankingColours();
  if (!LoadGeneratedGalleryMarkets("ranking")) std::fprintf(stderr, "vcl_gallery: no generated markets\n");
  RegisterRankingView();
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 960, 640);
  const int sh = GetMarketIndex(korlan::tools::kGenShanghai);
  if (sh == 255) return page;
  std::snprintf(MarketTable[sh]->Info.types[1].typeName, sizeof MarketTable[sh]->Info.types[1].typeName,
                "%s", "SHSE2");
  const int block = TBlockGroup::AddTypeBlock("上证A股", sh, 1);
  if (block < 0) return page;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewRanking), &attr);
  attr.tabs[0] = static_cast<int16_t>(block);
  auto* view = dynamic_cast<TInteSort*>(page->ShowView(page->panes.GetAt(0)->Node, &attr, 0, 1, 0));
  if (!view) return page;
  SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  for (int kind : {1, 6, 2, 3, 4, 5}) {
    const std::string path = std::string(folder) + "korlan-ranking-gallery.tmp";
    const std::string data = ResultFile(BlockTable[block], kind);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
    view->LoadRankFile(kind, path.c_str());
    DeleteFileA(path.c_str());
  }
  // A selection in the middle list, as after a few arrow keys.
  view->Lists[0]->SelectedRow = -1;
  view->CurList = 4;
  view->Lists[4]->SelectedRow = 2;
  view->Lists[0]->Redraw();
  view->Lists[4]->Redraw();
  return page;
}
