// The block menu "板块" and the trade-system items of the trade menu, both built from data once
// the login has loaded the blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "client/board/market_list.h"
#include "client/board/report.h"
#include "client/foundation/hotkey_table.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/user_market.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "tradelib/trade_api.h"
#include "client/trade/trade_api_slots.h"

namespace {

constexpr char kUserBlocksCaption[] = "自选板块";

std::string Name16(const char* name) { return std::string(name, strnlen(name, 16)); }

TMenuItem* NewItem(TMenuItem* parent, const std::string& caption) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption.c_str());
  parent->Add(item);
  return item;
}

void RemoveAndFree(TMenuItem* parent, TMenuItem* item) {
  parent->Remove(item);
  delete item;
}

}  // namespace

void TMFrame::BuildBlockMenu() {
  // Later calls (block editor, dispatcher) only renew the user blocks: the rest of the menu
  // refers to the market tree, which lives as long as the block store.
  if (BlockMenuBuilt) {
    BuildUserBlockMenu();
    return;
  }
  BlockMenuBuilt = true;
  {
    TMenuItem templ(nullptr);
    templ.OnClick = [this](TObject* s) { OnBlockTreeClick(s); };
    CBlockTreeMgr::Instance()->BuildMenu(N2, &templ);
  }
  // A submenu's own click runs as it opens: only the leaves choose.
  std::function<void(TMenuItem*)> leavesOnly = [&](TMenuItem* item) {
    if (item->Count() == 0) return;
    item->OnClick = nullptr;
    for (int i = 0; i < item->Count(); ++i) leavesOnly(item->Items(i));
  };
  for (int i = 0; i < N2->Count(); ++i) leavesOnly(N2->Items(i));
  NewItem(N2, "-");

  auto addGroups = [this](uint32_t groupKind, bool downloadedOnly) {
    bool kept = false;
    for (int g = 0; g < BlockGroupCount; ++g) {
      const BLOCKGROUP& group = BlockGroupTable[g];
      if (group.kind != groupKind) continue;
      TMenuItem* sub = NewItem(N2, Name16(group.name));
      for (int i = 0; i < group.blockCount; ++i) {
        const int id = group.blockIds[i];
        if (id < 0 || id >= kMaxBlocks) continue;
        const BLOCKINFO& block = BlockTable[id];
        if (downloadedOnly && block.kind != kBlockDownloaded) continue;
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(Name16(block.name).c_str());
        item->Tag = block.blockId;
        item->OnClick = [this](TObject* s) { NClick(s); };
        // Long groups run in columns of 16.
        if (downloadedOnly && sub->Count() > 0 && sub->Count() % 16 == 0) item->SetBreak(mbBarBreak);
        sub->Add(item);
      }
      if (sub->Count() == 0) {
        RemoveAndFree(N2, sub);
      } else {
        kept = true;
      }
    }
    return kept;
  };
  if (addGroups(kGroupDownloaded, true)) NewItem(N2, "-");
  addGroups(kGroupSystemIni, false);
  BuildUserBlockMenu();
}

void TMFrame::BuildUserBlockMenu() {
  if (N2->Count() > 0) {
    TMenuItem* last = N2->Items(N2->Count() - 1);
    if (std::strcmp(last->Caption().c_str(), kUserBlocksCaption) == 0) RemoveAndFree(N2, last);
  }
  TMenuItem* sub = NewItem(N2, kUserBlocksCaption);
  // The user blocks follow the blocks of the first group in the table.
  const int first = BlockGroupCount > 0 ? BlockGroupTable[0].blockCount : 0;
  for (int i = first; i < BlockSlotCount; ++i) {
    const BLOCKINFO& block = BlockTable[i];
    if (block.kind < kBlockUser || !block.inUse) continue;
    TMenuItem* item = NewItem(sub, Name16(block.name));
    item->Tag = block.blockId;
    item->OnClick = [this](TObject* s) { NClick(s); };
  }
  if (sub->Count() == 0) RemoveAndFree(N2, sub);
}

void TMFrame::NClick(TObject* Sender) {
  auto* item = dynamic_cast<TComponent*>(Sender);
  if (item) ShowBlockOnBoard(static_cast<int>(item->Tag));
}

void TMFrame::ShowBlockOnBoard(int blockId) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page) return;
  if (TMultiViewChild* board = page->FindChildByType(kViewQuoteBoard, true)) {
    board->Activate();
    auto* report = dynamic_cast<TReport*>(board);
    if (report && !report->ShowBlock(blockId))
      MessageBoxA(Handle(), "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ", "提示",
                  MB_ICONINFORMATION);
    return;
  }
  TMultiViewChild* active = page->ActivePane();
  if (!active || !active->Node) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &attr);
  attr.tabCount = 1;
  attr.tabs[0] = static_cast<int16_t>(blockId);
  if (MVCDATA_16* data = active->PaneData()) {
    data->tabCount = 1;
    data->tabs[0] = static_cast<int16_t>(blockId);
    data->blockId = 0;
  }
  page->ShowView(active->Node, &attr, 1, 1, 0);
}

void TMFrame::OnBlockTreeClick(TObject* Sender) {
  auto* item = dynamic_cast<TComponent*>(Sender);
  auto* node = item ? reinterpret_cast<CUserMarketBaseNode*>(item->Tag) : nullptr;
  if (!node) return;
  if (node->Kind() != kNodeStock) {
    if (node->Value >= 0) ShowBlockOnBoard(node->Value);
    return;
  }
  TMultiViewMain* page = GetMainViewContainer();
  if (!page) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewIntraday), &attr);
  attr.stk = static_cast<CUserMarketStockNode*>(node)->GetStkptr();
  attr.blockId = TBlockGroup::FindBlockOfStk(attr.stk);
  page->BroadcastInstrument(&attr, page->ZoomedPane() != nullptr);
  if (TMultiViewChild* trend = page->FindChildByType(kViewIntraday, false)) {
    trend->Activate();
    MoveZoomTo(trend);
    AlignTrendTicks(trend);
    return;
  }
  TMultiViewChild* active = page->ActivePane();
  if (!active || !active->Node) return;
  TMultiViewChild* shown = page->ShowView(active->Node, &attr, 1, 1, 1);
  if (shown && !T1->Checked() && (shown->Attr.modeBits & kViewModeTick))
    CallHook(Hooks().toggleTrendMode, shown);
}

void TMFrame::BuildTradeSystemMenu() {
  while (MenuItem142->Count() > 2) RemoveAndFree(MenuItem142, MenuItem142->Items(2));
  const bool bound = g_TradeApi.TradeInitialize != nullptr;
  for (int i = 0; i < 4; ++i) {
    char key[16], name[260] = {};
    std::snprintf(key, sizeof key, "Name%d", i);
    GetPrivateProfileStringA("CONSIGN", key, "", name, sizeof name, "..\\cfg\\Trading.ini");
    if (!name[0]) continue;
    std::string caption = name;
    if (i == 0 || (i == 1 && !bound)) {
      const int code = i == 0 && !bound ? '/' : 'R';
      char text[64] = {};
      for (const HotKeyEntry& entry : HotKeyTable)
        if (entry.command == code) {
          FormatHotkeyText(&entry, text);
          break;
        }
      char padded[96];
      std::snprintf(padded, sizeof padded, "            %s", text);
      // Names of up to 11 bytes are padded to 12 before the key.
      caption += padded + std::min<size_t>(std::strlen(name), 11);
    }
    TMenuItem* item = NewItem(MenuItem142, caption);
    item->Tag = i + 1;
    item->OnClick = [this](TObject* s) { MenuItem142Click(s); };
  }
}
