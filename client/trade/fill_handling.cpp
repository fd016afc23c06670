/*
 * Applies one trade to the position list. OnTradeFilled finds the position part that the fill
 * belongs to, then adds lots to it, reduces it, removes it or creates a new one. Opening fills can
 * bring a stop entry through AddFillStops; closing fills take new averages from the day's trades
 * through SumPositionTrades and refit the stops. Parts of one holding share a reference-counted
 * stop list, so removing a part gives up only its own reference. At the end either the one row is
 * redrawn or, when positions came or went, the whole view is refilled.
 */
#include "client/trade/fill_handling.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/profile.h"

void (*g_UpdateQuoteSubscription)() = nullptr;

namespace {

// At most 32 characters count and case does not: "CU2602" is the same code as "cu2602".
bool SameCode(const char* a, const char* b) { return CodeEqualsNoCase(a, 32, b, 32); }

// The part (positionDate) is left out, so today's part and the earlier part of a holding compare
// equal and can share one stop list.
bool SameHolding(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
  return a.stk.market == b.stk.market && a.stk.code == b.stk.code && a.direction == b.direction &&
         a.hedgeFlag == b.hedgeFlag;
}

// The stops the order task stored for the order; false when there are none.
bool AttachedStops(const char* orderNo, double* stop, double* trail, double* take) {
  const std::string ini = InvestorFile("scriptorder.ini");
  if (ini.empty() || !orderNo[0]) return false;
  char key[40];
  std::snprintf(key, sizeof key, "%.32s", orderNo);
  char value[128] = {};
  GetPrivateProfileStringA("Order", key, "", value, sizeof value, ini.c_str());
  // With fewer than two commas nothing is parsed and the outputs stay untouched: "98.000,105.000"
  // gives no stops.
  const char* first = std::strchr(value, ',');
  if (!first || !std::strchr(first + 1, ',')) return false;
  if (std::sscanf(value, "%lf,%lf,%lf", stop, trail, take) != 3) return false;
  // A trailing distance alone is not enough; there must be a stop or a take price.
  return *stop > kStopPriceEpsilon || *take > kStopPriceEpsilon;
}

// Adds the stops of an opening fill to position; true with *made filled when an entry was added.
bool AddFillStops(InvestorPosition_Lite* position, const CContractInfo& row, const Trade_Lite& fill,
                  StopOrder* made) {
  // The index into the contract's automatic distances, 0 for a buy and 1 for a sell. The sign
  // turns the distances round, so that a sell's stop lies above its price and its take below.
  const int side = fill.direction == '0' ? 0 : 1;
  const double sign = side == 0 ? 1 : -1;
  const double tick = row.priceTick;
  const double p = fill.price;
  const int dayOnly = GetTradingParams().StopExpiredDefault;
  double s = 0, w = 0, k = 0;
  double stop = 0, trail = 0, take = 0, base = 0;
  const bool stopRight = (CurrentUserRights.features[0] & 4) != 0;
  // Stops stored for the order come first and need no user right; the right bit guards only the
  // contract's automatic distances in the branches below.
  if (AttachedStops(fill.orderNo, &s, &w, &k)) {
    GetTradeLogBook().TradeLog(kLogStops, "0|条件单");
    stop = s > kStopPriceEpsilon ? s : 0;
    // Trailing needs a stop to move: "0,1.000,105.000" keeps just the take price of 105.
    trail = s > kStopPriceEpsilon && w > kStopPriceEpsilon ? w : 0;
    take = k > kStopPriceEpsilon ? k : 0;
    base = p;
  } else if (stopRight && row.autoStopLoss[side] != 0) {
    // Distances are counted in ticks. A buy at 100 with tick 0.2 and distances 5, 10 and 3 gets
    // stop 99, take 102 and trail 0.6; a sell would get 101 and 98.
    take = row.autoTakeProfit[side] != 0 ? p + sign * row.autoTakeProfit[side] * tick : 0;
    GetTradeLogBook().TradeLog(kLogStops, "0|自动");
    stop = p - sign * row.autoStopLoss[side] * tick;
    trail = row.autoTrailing[side] * tick;
    base = p;
  } else if (stopRight && row.autoTakeProfit[side] != 0) {
    GetTradeLogBook().TradeLog(kLogStops, "0|自动");
    take = p + sign * row.autoTakeProfit[side] * tick;
  } else {
    return false;
  }
  // On a low price the distance can use up the stop: 1 less 5 ticks of 0.2 is 0. With no usable
  // stop or take left, no entry is added.
  if (!(stop > kStopPriceEpsilon || take > kStopPriceEpsilon)) return false;
  AddPositionStop(position, fill.volume, stop, trail, take, base, dayOnly);
  *made = StopOrder{};
  made->Volume = fill.volume;
  made->StopPrice = stop;
  made->TrailStep = stop > kStopPriceEpsilon ? trail : 0;
  made->TakePrice = take;
  made->TrailBase = base;
  return true;
}

// A null entry tells the dialog that the position changed without a new stop entry.
void FeedDialog(InvestorPosition_Lite* position, const StopOrder* entry) {
  if (OpenStopDialog && OpenStopDialog->OnPositionChanged) OpenStopDialog->OnPositionChanged(position, entry);
}

// Binds the open dialog to the first position of its holding, if it still has one.
void RebindDialog() {
  // Growing, sorting or shrinking the array moves positions to other slots, so a pointer the
  // dialog was given earlier may now be at another holding. The match therefore goes by the
  // dialog's own key fields. If no position matches, the dialog is not called.
  if (!OpenStopDialog || !OpenStopDialog->SetPosition) return;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    InvestorPosition_Lite& p = positions.GetData()[i];
    if (p.stk.market == OpenStopDialog->stk.market && p.stk.code == OpenStopDialog->stk.code &&
        p.direction == OpenStopDialog->direction && p.hedgeFlag == OpenStopDialog->hedgeFlag) {
      OpenStopDialog->SetPosition(&p);
      return;
    }
  }
}

// Decides whether a fill belongs to a part: positionDate 0 is an undivided position, 1 the lots
// from before today, 2 today's lots. *opening can be written even when the result is false, so it
// means something only after true.
bool FillApplies(const InvestorPosition_Lite& p, const Trade_Lite& t, bool* opening) {
  const bool isLong = p.direction == '2';
  if (p.direction != '2' && p.direction != '3') return false;
  const char openSide = isLong ? '0' : '1';
  if (t.direction == openSide) {
    *opening = true;
    return t.offsetFlag == '0' && (p.positionDate == 0 || p.positionDate == 2);
  }
  *opening = false;
  switch (t.offsetFlag) {
    // A plain close reaches an undivided position or the earlier part, '3' only today's part, and
    // '6' whichever part comes first in the list.
    case '1': return p.positionDate == 0 || p.positionDate == 1;
    case '3': return p.positionDate == 2;
    case '6': return true;
    default: return false;
  }
}

// The buffer must have 32 bytes. Trailing zeros go, so 94.000 is shown as 94.
void FormatPrice(char* out, double value) {
  std::snprintf(out, 32, "%.3f", value);
  TrimPriceZeros(out);
}

// The index serves for the position and for its row alike, so this is right only while the list
// has kept its length and order since the view was last filled.
void RefreshRow(int index) {
  PositionListView& view = GetPositionListView();
  if (!view.ShowsPositions()) return;
  const InvestorPosition_Lite& p = GetTradeLists().positions.GetData()[index];
  char text[32];
  std::snprintf(text, sizeof text, "%i", p.volume);
  view.SetSubItem(index, 2, text);
  // A close fill may arrive before its order's update: never fewer than 0 nor more than held.
  std::snprintf(text, sizeof text, "%i", std::clamp(p.volume - p.frozenVolume, 0, std::max(0, p.volume)));
  view.SetSubItem(index, 3, text);
  if (p.volume > 0) {
    FormatPrice(text, p.openAvgPrice);
    view.SetSubItem(index, 4, text);
    if (p.holdAvgPrice != 0) FormatPrice(text, p.holdAvgPrice);
    else text[0] = 0;
    view.SetSubItem(index, 5, text);
    char floating[32] = {}, marked[32] = {};
    const CContractInfo* row = FindContractByStk(p.stk);
    const TMarketData* market = p.stk.market < MarketCount ? GetMarketData(p.stk.market) : nullptr;
    const STKINFO* info = GetStkInfo(p.stk);
    // The code is checked against the capacity before it indexes RealData. Without a contract,
    // quote or stock info, columns 6 and 7 keep the text they had.
    if (row && market && market->RealData && info && p.stk.code < market->Capacity &&
        PositionProfitTexts(p, *row, market->RealData[p.stk.code], info->priceDivisor, floating, marked)) {
      view.SetSubItem(index, 6, floating);
      view.SetSubItem(index, 7, marked);
    }
  } else {
    for (int c = 4; c <= 7; ++c) view.SetSubItem(index, c, "");
  }
  ShowPositionStops(&p, true, index);
}

}  // namespace

// A trade library without this entry point counts as not telling today's lots apart.
bool CheckCloseToday(const char* exchange) {
  return g_TradeApi.ProcessCloseToday && g_TradeApi.ProcessCloseToday(exchange) != 0;
}

void SumPositionTrades(const char* code, char positionDirection, char hedgeFlag, int mode,
                       int32_t positionVolume, int* lots, double* average) {
  *lots = 0;
  *average = 0;
  const char openSide = positionDirection == '2' ? '0' : '1';
  const char closeSide = openSide == '0' ? '1' : '0';
  struct Open { int32_t volume; double price; };
  std::vector<Open> opens;
  int64_t total = 0, closedToday = 0;
  const EArray<Trade_Lite>& trades = GetTradeLists().trades;
  for (int i = 0; i < trades.GetCount(); ++i) {
    const Trade_Lite& t = trades.GetData()[i];
    // Trades are gathered in list order, which the first-in, first-out rule below takes as their
    // order in time.
    if (t.hedgeFlag != hedgeFlag || !SameCode(t.code, code)) continue;
    if (t.offsetFlag == '0' && t.direction == openSide) {
      opens.push_back({t.volume, t.price});
      total += t.volume;
    } else if (t.offsetFlag == '3' && t.direction == closeSide) {
      closedToday += t.volume;
    }
  }
  if (opens.empty() || opens.front().volume == 0 || positionVolume <= 0) return;
  // Today's part loses the lots closed today; a whole position the lots beyond its volume.
  int64_t skip = mode == 1 ? closedToday : std::max<int64_t>(0, total - positionVolume);
  // Opens used up whole are passed over, and the next one loses the remainder. With 4 at 100 and 3
  // at 110 and 5 lots to skip, the first goes, 1 is left to skip, and 2 lots at 110 remain.
  size_t first = 0;
  while (first < opens.size() && opens[first].volume <= skip) skip -= opens[first++].volume;
  // The closes used up all the opens; the outputs stay at 0 lots and average 0.
  if (first == opens.size()) return;
  opens[first].volume -= static_cast<int32_t>(skip);
  int64_t held = 0;
  double amount = 0;
  for (size_t i = first; i < opens.size(); ++i) held += opens[i].volume, amount += opens[i].volume * opens[i].price;
  if (held <= 0) return;
  // Only mode 1 gets here, since mode 0 has already skipped the lots beyond the volume. For 5 lots
  // held out of 4 at 100 and 3 at 110 with no closes, the walk back takes 3 at 110 and 2 at 100,
  // average 106.
  if (held > positionVolume) {
    // More held than the position has: the newest opens are the ones still held.
    held = positionVolume;
    amount = 0;
    int64_t left = held;
    for (size_t i = opens.size(); i > first && left > 0; --i) {
      const int64_t take = std::min<int64_t>(left, opens[i - 1].volume);
      amount += take * opens[i - 1].price;
      left -= take;
    }
  }
  *lots = static_cast<int>(held);
  *average = amount / static_cast<double>(held);
}

void SortPositions() {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  InvestorPosition_Lite* first = positions.GetData();
  if (!first) return;
  // Positions change slots here, so callers must not go on using pointers or indexes taken before
  // the sort. Each stop list moves with its position, and no reference count changes.
  std::stable_sort(first, first + positions.GetCount(),
                   [](const InvestorPosition_Lite& a, const InvestorPosition_Lite& b) {
                     const int c = strncasecmp(a.code, b.code, sizeof a.code);
                     if (c != 0) return c < 0;
                     if (a.direction != b.direction) return a.direction < b.direction;
                     if (a.hedgeFlag != b.hedgeFlag) return a.hedgeFlag < b.hedgeFlag;
                     return a.positionDate < b.positionDate;
                   });
}

void OnTradeFilled(const Trade_Lite& fill) {
  const CContractInfo* found = FindContractInfo(fill.code);
  if (!found) return;
  const CContractInfo row = *found;
  // One byte more than the field, so a name that fills the field still ends in a zero.
  char exchange[sizeof row.exchange + 1] = {};
  std::memcpy(exchange, row.exchange, sizeof row.exchange);
  const bool closeTodayTold = CheckCloseToday(exchange);
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;

  int index = -1;
  bool opening = false;
  // The first part that accepts the fill takes all of it; a fill is not divided between parts.
  for (int i = 0; i < positions.GetCount() && index < 0; ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (SameCode(p.code, fill.code) && p.hedgeFlag == fill.hedgeFlag && FillApplies(p, fill, &opening))
      index = i;
  }
  const double v = fill.volume, price = fill.price;
  bool listChanged = false;

  if (index >= 0 && opening) {
    InvestorPosition_Lite* p = &positions.GetData()[index];
    // The averages are weighted with the old volume, so they must be worked out before the volume
    // grows: 3 lots at 90 and 2 at 100 give 470 / 5 = 94.
    p->openAvgPrice = (p->volume * p->openAvgPrice + v * price) / (p->volume + v);
    p->holdAvgPrice = (p->volume * p->holdAvgPrice + v * price) / (p->volume + v);
    // The server's volumes are summed wide: a huge fill holds the most lots, never wraps.
    p->volume = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{p->volume} + fill.volume));
    p->fillTouched = 1;
    StopOrder made;
    if (AddFillStops(p, row, fill, &made)) {
      SortPositionStops(p);
      FitPositionStops(p);
      SaveStopOrders(p, true);
      FeedDialog(p, &made);
    }
  } else if (index >= 0) {
    InvestorPosition_Lite* p = &positions.GetData()[index];
    p->volume -= fill.volume;
    p->fillTouched = 1;
    if (p->volume > 0) {
      // The averages of lots from before today cannot be worked out from the day's trades, so they
      // are left alone and marked stale.
      if (p->positionDate == 1) {
        p->pricesStale = 1;
      } else {
        int t = 0;
        double a = 0;
        SumPositionTrades(p->code, p->direction, p->hedgeFlag, p->positionDate == 2 ? 1 : 0, p->volume, &t, &a);
        if (p->positionDate == 2) {
          p->openAvgPrice = p->holdAvgPrice = a;
        } else {
          // Lots not covered by today's opens are priced at the second averages, the rest at
          // today's average. With 3 lots left, 2 of them today's at 102 and the older one at 90,
          // the result is (90 + 204) / 3 = 98. It is marked stale unless today's lots make up the
          // whole position.
          p->openAvgPrice = ((p->volume - t) * p->openAvgPrice2 + t * a) / p->volume;
          p->holdAvgPrice = ((p->volume - t) * p->holdAvgPrice2 + t * a) / p->volume;
          if (t < p->volume) p->pricesStale = 1;
        }
      }
      // The file is written only if the fit returns true, but the dialog hears of the smaller
      // volume either way.
      if (FitPositionStops(p)) SaveStopOrders(p, true);
      FeedDialog(p, nullptr);
    } else {
      // Set to exactly 0, even if the fill was larger than the position, before the stops are
      // fitted: this part is still in the list at that point and must not count with any lots.
      p->volume = 0;
      // Counted before the reference goes, because afterwards the list may no longer exist; the
      // count decides how the stop file is saved below.
      const int n = CountPositionStops(p);
      StopOrderPointer* list = p->stops;
      int sharer = -1;
      for (int i = 0; i < positions.GetCount() && list; ++i)
        if (i != index && positions.GetData()[i].stops == list) sharer = i;
      // Release is true for the last reference, and then the list is destroyed. Otherwise another
      // part still uses it, and it is fitted to the lots the holding has left.
      if (list && list->Release()) StopOrderPointer::Destroy(list);
      else if (list) list->FitToPositionVolume(p->stk, p->direction, p->hedgeFlag);
      p->stops = nullptr;
      // The dialog must hear of the empty position while p is still an element of the array;
      // RemoveAt then puts another position in its slot or ends the array there.
      FeedDialog(p, nullptr);
      // The file is the holding's: while another part still shares the list, it is written from
      // that part, not emptied.
      SaveStopOrders(sharer >= 0 ? &positions.GetData()[sharer] : p, n > 0);
      positions.RemoveAt(index, 1);
      RebindDialog();
      listChanged = true;
    }
  } else if (fill.offsetFlag == '0') {
    InvestorPosition_Lite p = {};
    std::memcpy(p.code, fill.code, sizeof p.code);
    p.direction = fill.direction == '0' ? '2' : '3';
    p.hedgeFlag = fill.hedgeFlag;
    // Where today's lots are told apart the fill starts a today part, otherwise an undivided
    // position.
    p.positionDate = closeTodayTold ? 2 : 0;
    p.volume = fill.volume;
    p.openAvgPrice = p.holdAvgPrice = p.openAvgPrice2 = p.holdAvgPrice2 = price;
    p.fillTouched = 1;
    p.stk = ResolveContractStk(p.code);
    for (int i = 0; i < positions.GetCount(); ++i) {
      InvestorPosition_Lite& other = positions.GetData()[i];
      // The new part joins the stop list of another part of the same holding and takes a reference
      // of its own, which its removal gives back.
      if (!SameHolding(other, p)) continue;
      p.stops = other.stops;
      if (p.stops) p.stops->AddRef();
      break;
    }
    StopOrder made;
    const bool added = AddFillStops(&p, row, fill, &made);
    const int at = positions.GetCount();
    positions.SetSize(at + 1);
    if (positions.GetCount() != at + 1) {
      positions.SetSize(at);
      // No room for the position: its reference goes, the next position query brings it back.
      if (p.stops && p.stops->Release()) StopOrderPointer::Destroy(p.stops);
      return;
    }
    InvestorPosition_Lite* stored = &positions.GetData()[at];
    *stored = p;
    // A shared list is fitted and saved even when this fill added no entry, because the holding
    // now has more lots.
    if (stored->stops) {
      SortPositionStops(stored);
      FitPositionStops(stored);
      SaveStopOrders(stored, true);
      FeedDialog(stored, added ? &made : nullptr);
    }
    // From here on neither stored nor at can be relied on, as the sort may have moved the new
    // position.
    SortPositions();
    RebindDialog();
    listChanged = true;
  } else {
    return;  // a closing fill without its position
  }

  // The index still names the right row only if no position came or went; otherwise all rows are
  // filled again and the quote subscription is renewed.
  if (listChanged) {
    GetPositionListView().Refill();
    if (g_UpdateQuoteSubscription) g_UpdateQuoteSubscription();
  } else {
    RefreshRow(index);
  }
}
