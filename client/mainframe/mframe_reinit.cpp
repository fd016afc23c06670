// Market re-initialisation: a new trading day of a market, and a market whose name table was
// downloaded anew, with everything that holds one of its instruments or a block id.
#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/bonds.h"
#include "client/market/market_data.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/window.h"

namespace {

// The only market whose alerts are saved and loaded again around the rebuild.
constexpr int kAlertMarketId = 2000;
constexpr int kStatusBarSlots = 4;

TMarketData* MarketAt(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount) return nullptr;
  return MarketTable[marketIndex];
}

bool IsChart(const TMultiViewChild* p) { return p->ViewType == kViewIntraday || p->ViewType == kViewKLine; }

// Last pane first; a pane list that shrinks under a call is not read past its end.
template <class F>
void ForEachPaneFromLast(F f) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    if (i < panes.GetCount()) f(panes.GetData()[i]);
  }
}

void ForEachType(const TMarketData& m, int marketIndex) {
  const int types = m.Info.typeCount < kMaxTypeEntries ? m.Info.typeCount : kMaxTypeEntries;
  for (int t = 0; t < types; ++t) CallHook(Hooks().refreshAgents, marketIndex, t);
}

std::string BlockName(const BLOCKINFO* block) {
  return block ? std::string(block->name, strnlen(block->name, sizeof block->name)) : std::string();
}

void SetStripBlock(const std::string& name) {
  QuoteStripBlock = name.empty() ? nullptr : TBlockGroup::FindBlockByName(name.c_str());
  QuoteStripBlockId = QuoteStripBlock ? QuoteStripBlock->blockId : -1;
}

}  // namespace

void TMFrame::ResetMarketViews(int marketIndex) {
  TMarketData* m = MarketAt(marketIndex);
  if (!m) return;
  MFrameHooks& h = Hooks();
  m->ClearDayDataWithTrend();
  ForEachType(*m, marketIndex);
  ForEachPaneFromLast([&](TMultiViewChild* p) {
    if (p->ViewType == kViewQuoteBoard) {
      CallHook(h.repaintBoardGrid, p);
    } else if (IsChart(p) && p->Attr.stk.market == marketIndex) {
      CallHook(h.restoreBoardBlocks, p);
    }
  });
}

void TMFrame::RefreshStatusBarMarket(int marketIndex) {
  if (!MarketAt(marketIndex)) return;
  auto* centre = dynamic_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
  if (!centre) return;
  for (int slot = 0; slot < kStatusBarSlots; ++slot) {
    const STKINFO* stk = centre->GetSlotStock(slot);
    if (stk && stk->market == marketIndex) {
      CallHook(Hooks().reloadStatusBarCenter);
      return;
    }
  }
}

void TMFrame::ReinitMarket(int marketIndex) {
  TMarketData* m = MarketAt(marketIndex);
  if (!m) return;
  MFrameHooks& h = Hooks();
  ConfigureMgr* settings = ConfigureMgr::GetInstance();
  const bool stripVisible = CallHook(h.quoteStripVisible);
  // The strip's block is kept by name: its id and record change with the block table.
  const std::string stripBlock = BlockName(QuoteStripBlock);
  if (stripVisible) settings->SetString(4, "Parameter", "QuoteBlock", stripBlock.c_str());
  const bool alerts = m->MarketId == kAlertMarketId;
  if (alerts) CallHook(h.saveAlerts);

  m->ClearDayDataWithTrend();
  LoadBondsInfo();
  LoadBondValues();
  auto* options = dynamic_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
  if (options && options->MarketHasOptions(static_cast<uint16_t>(m->MarketId))) CallHook(h.reloadOptionsCenter);

  ForEachPaneFromLast([&](TMultiViewChild* p) {
    if (IsChart(p)) CallHook(h.saveBoardBlockNames, p);
  });
  if (BlockGroup) TBlockGroup::Reload();
  CallHook(h.fillPickerTree, -1);
  ForEachType(*m, marketIndex);

  ForEachPaneFromLast([&](TMultiViewChild* p) {
    if (p->ViewType == kViewQuoteBoard) {
      // The board finds its tabs' blocks again by their captions.
      p->OnNotify(kNotifyBlockChanged, STKPTR(), static_cast<int>(p->Attr.blockId), 0);
      CallHook(h.repaintBoardGrid, p);
    } else if (IsChart(p)) {
      CallHook(h.restoreBoardBlocks, p);
    } else if (p->ViewType == kViewOptionBoard) {
      p->OnNotify(kNotifyBlockChanged, STKPTR(), marketIndex, 0);
    }
  });

  if (stripVisible) {
    SetStripBlock(settings->GetString(4, "Parameter", "QuoteBlock", ""));
    CallHook(h.layoutQuoteStrip, 1);
    if (DrawGrid1 && DrawGrid1->HandleAllocated()) InvalidateRect(DrawGrid1->Handle(), nullptr, TRUE);
  } else if (QuoteStripBlock) {
    // A hidden strip would otherwise keep a record that now holds another block.
    SetStripBlock(stripBlock);
  }
  if (alerts) CallHook(h.loadAlerts);
  CallHook(h.updateQuoteSubscription, false);
}
