// The board's side of the view protocol: what the page framework and the main form ask of every
// content view (subscription, printing, hotkey captions, the instrument broadcast), the board's
// close, and its reactions to deleted blocks and changed view properties.
#include <set>

#include "client/board/report.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/options/data_center.h"
#include "client/options/options_data_center.h"
#include "client/pages/multi_view_main.h"

namespace {

// Adds the instrument unless the set holds it already; recent additions are the likely
// duplicates, so the search runs from the end.
void AddOnce(EArray<STKMS>* set, const STKMS& stk) {
  for (int i = set->GetCount() - 1; i >= 0; --i)
    if (set->GetAt(i) == stk) return;
  set->Add(stk);  // -1 when memory runs out: the instrument stays out
}

}  // namespace

// ---- Subscription ------------------------------------------------------------------------------

void TReport::CollectSubscription(EArray<STKMS>* subscription) {
  if (!subscription) return;
  if (TMultiViewChild* zoomed = Container() ? Container()->ZoomedPane() : nullptr; zoomed && zoomed != this)
    return;
  // A screenful, the partly visible last row included, so that a board of thousands of
  // instruments never floods the subscription.
  const int top = DrawGrid1->TopRow(), last = top + DrawGrid1->VisibleRowCount();
  for (int r = top; r <= last && r <= RowCount && subscription->GetCount() < 256; ++r) {
    if (r < 1) continue;
    const BoardRow& row = Rows[r - 1];
    if (HasMarketRight(row.market, row.type)) AddOnce(subscription, STKMS(row.market, row.code));
  }
  // Option rows show figures of their underlyings, wherever the rows stand.
  OptionsDataCenter* options = nullptr;
  bool looked = false;
  std::set<STKPTR, StkptrLess> underlyings;
  for (int i = 0; i < RowCount; ++i) {
    const BoardRow& row = Rows[i];
    const TMarketData* market = row.market < MarketCount ? GetMarketData(row.market) : nullptr;
    const STKINFO* info = market ? GetStkInfo(RowInstrument(row)) : nullptr;
    if (!info || !market->IsOptionType(info->typeIndex)) continue;
    if (!looked) {
      DataCenter* centers = DataCenter::GetInstance();
      options = centers ? dynamic_cast<OptionsDataCenter*>(centers->GetCenter(1)) : nullptr;
      looked = true;
    }
    if (!options) break;
    if (const STKINFO* u = options->GetUnderlying(RowInstrument(row))) {
      STKPTR stk;
      stk.FromRecord(u);
      underlyings.insert(stk);
    }
  }
  for (const STKPTR& u : underlyings) {
    const STKINFO* info = GetStkInfo(u);
    if (info && HasMarketRight(u.market, info->typeIndex)) AddOnce(subscription, STKMS(u.market, u.code));
  }
}
