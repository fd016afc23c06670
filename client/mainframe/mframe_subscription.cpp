// The push subscription: every instrument some part of the terminal needs live, collected in a
// fixed order of priority, at most 256, sent only when it changed unless a full send is asked.
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/mainframe/contract_code_map.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/user_rights.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/condition_orders.h"
#include "client/trade/link_port.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/log.h"

namespace {

constexpr int kLimit = kPushSubscriptionMax;
constexpr int kTreasuryFuturesMarketId = 2300;
constexpr int kLinkPortMaxSubscriptions = 64;

bool Full(const EArray<STKMS>* set) { return set->GetCount() >= kLimit; }

// The rights-tested add of every limited source; an instrument the tables do not hold is skipped.
void AddGranted(EArray<STKMS>* set, const STKPTR& stk) {
  const STKINFO* record = GetStkInfo(stk);
  if (!record || !HasMarketRight(stk.market, record->typeIndex)) return;
  TMFrame::AddToSubscription(set, stk);
}

bool Holds(const EArray<STKMS>* list, const STKMS& key) {
  for (int i = list->GetCount() - 1; i >= 0; --i)
    if (list->GetData()[i] == key) return true;
  return false;
}

void Collect(const TMFrame& form, EArray<STKMS>* set) {
  MFrameHooks& h = Hooks();

  LinkSubscriptionRecord peer[kLinkPortMaxSubscriptions];
  int peerCount = 0;
  LinkPortGetSubscriptions(peer, &peerCount);
  for (int i = 0; i < peerCount && !Full(set); ++i) {
    char code[sizeof peer[i].code + 1] = {};
    std::memcpy(code, peer[i].code, sizeof peer[i].code);
    STKPTR stk;
    if (MapContractToInstrument(code, stk)) AddGranted(set, stk);
  }

  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount() && !Full(set); ++i) {
    const STKPTR stk = positions.GetData()[i].stk;
    if (stk.market != 255) AddGranted(set, stk);
  }

  const int treasuryMarket = GetMarketIndex(kTreasuryFuturesMarketId);
  for (int i = 0; i < 4; ++i) TMFrame::AddCodeToSubscription(set, treasuryMarket, GetFlexibilityCode(i));

  const EArray<ConditionOrder>& orders = GetConditionOrders();
  for (int i = 0; i < orders.GetCount() && !Full(set); ++i) AddGranted(set, orders.GetData()[i].stk);

  if (h.pendingAlertInstruments) {
    for (const STKPTR& stk : h.pendingAlertInstruments()) {
      if (Full(set)) break;
      AddGranted(set, stk);
    }
  }

  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) panes.GetData()[i]->CollectSubscription(set);

  for (int i = 0; i < DataAgentArray.GetCount() && !Full(set); ++i) {
    const CDataAgent& agent = AgentAt(i);
    if (agent.InUse()) AddGranted(set, agent.instrument);
  }

  // The status-bar instruments always stream, behind everything else and before the cut.
  if (auto* centre = static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2))) {
    for (int i = 0; i < 4; ++i) {
      if (const STKINFO* record = centre->GetSlotStock(i)) set->Add(STKMS(record->market, record->codeIndex));
    }
  }

  if (CallHook(h.quoteStripVisible) && QuoteStripBlock) {
    const int shown = form.DrawGrid1->ColCount() * form.DrawGrid1->RowCount();
    const int n = std::min<int>(QuoteStripBlock->memberCount, shown);
    for (int i = 0; i < n && !Full(set); ++i) {
      const BLOCKITEM& m = QuoteStripBlock->members[i];
      AddGranted(set, STKPTR(static_cast<uint8_t>(m.market), 0, m.code));
    }
  }
}

}  // namespace

int GetConnectionState() {
  return (GetNormalClnt() ? 1 : 0) | (GetRealDataClnt() ? 2 : 0);
}

void TMFrame::AddToSubscription(EArray<STKMS>* set, const STKPTR& stk) {
  const STKMS key = STKMS::FromStkptr(stk);
  // The latest additions are the likeliest duplicates.
  if (!Holds(set, key)) set->Add(key);
}

void TMFrame::AddCodeToSubscription(EArray<STKMS>* set, int marketIndex, const char* code) {
  if (marketIndex < 0 || marketIndex >= MarketCount) return;
  if (const STKINFO* record = FindStkInMarket(code, marketIndex)) {
    STKPTR stk;
    stk.FromRecord(record);
    AddToSubscription(set, stk);
  }
}

void TMFrame::UpdateQuoteSubscription(bool onlyWhenChanged) {
  TRealDataClnt* push = GetRealDataClnt();
  if (!GetNormalClnt() || !push || !GetMainViewContainer()) return;

  auto* set = new EArray<STKMS>(384);
  Collect(*this, set);
  if (set->GetCount() > kLimit) {
    kwin::Log("subscription: %d keys collected, the last %d cut to keep %d", set->GetCount(),
              set->GetCount() - kLimit, kLimit);
    set->SetSize(kLimit);
  }

  int newCount = set->GetCount();
  const EArray<STKMS>* current = push->subscription;
  if (onlyWhenChanged && current) {
    std::vector<STKMS> fresh, kept;
    for (int i = 0; i < set->GetCount(); ++i) {
      const STKMS& key = set->GetData()[i];
      (Holds(current, key) ? kept : fresh).push_back(key);
    }
    if (fresh.empty() && static_cast<int>(kept.size()) >= current->GetCount()) {
      delete set;
      return;
    }
    // New keys first: the server sends their snapshots at once.
    int k = 0;
    for (const STKMS& key : fresh) set->GetData()[k++] = key;
    for (const STKMS& key : kept) set->GetData()[k++] = key;
    newCount = static_cast<int>(fresh.size());
  }
  // A send refused before the client took the set leaves it to us.
  if (push->Subscribe(set, newCount) != 0 && push->subscription != set) delete set;
}
