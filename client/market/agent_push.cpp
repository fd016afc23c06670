// Pushed quotes in tick and trend agents: a tick agent appends the trade, the trend agent
// updates its current point and fills the minutes the push link skipped.
#include <algorithm>
#include <cmath>

#include "client/market/agent_requests.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"

namespace {

// Applies one pushed quote to the series of one agent. PushTick and PushTrend first resolve the
// market and return 0 when it or the series is missing or the market is not trading; 1 means the
// push was accepted, even if it changed nothing. Both carry on the agent's running sums from where
// LoadTicks or LoadTrend left them. When the buffer is nearly full they call that loader, which
// recounts the series and may replace the buffer, so a series pointer taken before the call must
// not be used after it.
TMarketData* MarketOf(const STKPTR& p) {
  if (p.market >= MarketCount || !MarketTable[p.market]) return nullptr;
  TMarketData* m = MarketTable[p.market];
  return p.code < m->InstrumentCount && m->NameTable ? m : nullptr;
}

// A trade with neither flag counts half on each side: 10 of unknown direction adds 5 to both. The
// buy flag wins if both are set.
void SplitTrade(CDataAgent& a, float volume, uint32_t flags) {
  if (flags & kQuoteBuyTrade) a.buyVolume += volume;
  else if (flags & kQuoteSellTrade) a.sellVolume += volume;
  else {
    a.buyVolume += volume / 2;
    a.sellVolume += volume / 2;
  }
}

void CopyCounters(TRENDREC& r, const REALDATA& q) {
  r.counter1 = static_cast<int16_t>(q.counters[1]);
  r.counter2 = static_cast<int16_t>(q.counters[2]);
  r.counter3 = q.counters[0];
}

// The cumulative volume and amount of point e from the quote; false when no rule applies.
bool TakeVolume(TRENDREC* P, int e, const REALDATA& q) {
  // Volumes are running totals, so a quote not below the previous point is taken as it is. Point 0
  // ends here too, which is why PushTrend may read P[e - 1] when this function fails.
  if (e == 0 || P[e - 1].volume <= q.volume) {
    P[e].volume = q.volume;
    P[e].amount = q.amount;
    return true;
  }
  if (e == 1 && P[0].volume > q.volume) {
    P[1].volume = P[0].volume;
    P[1].amount = P[0].amount;
    return true;
  }
  // With totals 100 and 130 and a quote of 120, the previous point falls back to 100 and this one
  // gets 120. A quote below 100 as well matches no rule and leaves the point to the caller.
  if (e > 1 && q.volume < P[e - 1].volume && q.volume >= P[e - 2].volume) {
    // The previous minute ran ahead of the exchange's own total: pull it back.
    P[e - 1].volume = P[e - 2].volume;
    P[e - 1].amount = P[e - 2].amount;
    P[e].volume = q.volume;
    P[e].amount = q.amount;
    return true;
  }
  return false;
}

}  // namespace

int CDataAgent::PushTick(int index, const REALDATA& q, uint32_t flags) {
  CDataAgent& a = AgentAt(index);
  TMarketData* m = MarketOf(a.instrument);
  if (!m || !a.series || !IsTradingNow(*m)) return 0;
  const int capacity = a.Capacity();
  if (a.count >= capacity || !(flags & kQuoteNewTrade)) return 1;

  auto* b = static_cast<TICKREC*>(a.series);
  TICKREC r{};
  DateTimeRec now;
  TradeTimeToCalendar(now, m->MarketTime, GetFridayExValue(*m));
  r.time = now.ToTickTime();
  r.price = q.last;
  // The volume of this trade alone, not the day's total: LoadTicks leaves its ticks in the same
  // form.
  r.volume = q.currentVolume;
  r.openInterest = q.openInterest;
  const bool hadTick = a.count > 0;
  if (m->Info.marketKind == 1 && hadTick) {
    // A move of 50 in open interest with a reported trade of 20 makes the tick count 50, and the
    // history is requested to replace the estimate.
    const double moved = std::fabs(static_cast<double>(q.openInterest) - b[a.count - 1].openInterest);
    if (moved > r.volume) {
      // Trades were lost on the way: the open interest says how much at least.
      r.volume = moved;
      if (AgentRequests* client = GetAgentRequests()) {
        if (a.seriesKind == 1) {
          client->RequestTicks(a.instrument.market, a.instrument.code, a.requestTag);
        } else {
          client->RequestRecentTicks(a.instrument.market, a.instrument.code, kRecentTicksShown,
                                     a.requestTag);
        }
      }
    }
  }
  // The first tick of a series gets no direction and enters no sum.
  if (hadTick && r.volume > 0) {
    const int kind = m->Info.marketKind;
    if (a.seriesKind == 1 && kind != 0 && kind != 6) {
      a.priceSum += r.volume * r.price;
      a.volumeSum += r.volume;
    }
    r.direction = (flags & kQuoteBuyTrade) ? 1 : (flags & kQuoteSellTrade) ? 2 : 3;
    if (a.seriesKind == 1) SplitTrade(a, static_cast<float>(r.volume), flags);
  }
  b[a.count++] = r;
  // Counts the ticks pushed since the last load; LoadTicks uses it to find the ones it must carry
  // over.
  ++a.period;
  if (a.count + 1 >= capacity - kAgentReloadMargin) LoadTicks(index, true);
  return 1;
}

int CDataAgent::PushTrend(int index, const REALDATA& q, uint32_t flags, int* code) {
  if (code) *code = kAgentPushed;
  CDataAgent& a = AgentAt(index);
  TMarketData* m = MarketOf(a.instrument);
  if (!m || !a.series || !IsTradingNow(*m)) return 0;
  const STKINFO* info = &m->NameTable[a.instrument.code];
  const MKTTYPE* type = m->GetTypeEntry(info);
  const int typeIndex = info->typeIndex;
  const int capacity = a.Capacity();
  if (capacity < 1) return 0;

  int e = 0;
  if (m->MarketState == 2) {
    // Point 0 stands for the time before the open, so the minute with index 0 goes to point 1.
    e = IsBeforeTypeOpen(*m, typeIndex) ? 0 : MinuteToIndex(*m, m->MinuteOfDay, typeIndex) + 1;
  } else if (m->MarketState == 0) {
    e = type->trendPointCount;
  }
  e = std::min(e, capacity - 1);

  auto* P = static_cast<TRENDREC*>(a.series);
  const bool priceTick = m->IsPriceTickType(typeIndex) != 0;
  const int n = a.count;
  // A quote whose total has not grown is skipped unless the type is a price tick one. Points
  // before the last are not touched: with n = 5, a push for e = 3 is ignored.
  if ((flags & kQuoteNewTrade) && (n == 0 || P[n - 1].volume < q.volume || priceTick) &&
      e >= n - 1) {
    double interestMoved = 0;
    if (e == n - 1) {
      TRENDREC& r = P[e];
      interestMoved = static_cast<double>(q.openInterest) - r.openInterest;
      r.price = q.last;
      r.openInterest = q.openInterest;
      CopyCounters(r, q);
      // Seeded before TakeVolume, which leaves the amount alone when no rule applies.
      if (e > 0 && r.amount <= 1e-6) r.amount = P[e - 1].amount;
      TakeVolume(P, e, q);
      if (r.open == 0) r.open = q.last;
      const int32_t last = q.last, high = r.high, low = r.low;
      r.high = high == 0 || last > high ? last : high;
      r.low = low == 0 || last < low ? last : low;
    } else {
      const bool stockLike = m->Info.marketKind == 0 || m->Info.marketKind == 6;
      for (int k = n; k < e; ++k) {
        TRENDREC& f = P[k];
        f = TRENDREC{};
        if (k > 0) {
          const TRENDREC& prev = P[k - 1];
          f.price = prev.price;
          f.volume = prev.volume;
          f.amount = prev.amount;
          f.openInterest = stockLike ? 0 : prev.openInterest;
          f.counter1 = prev.counter1;
          f.counter2 = prev.counter2;
          f.counter3 = prev.counter3;
          f.averagePrice = prev.averagePrice;
        } else {
          // Without a reference price the divisor itself serves as price, which is 1 once scaled;
          // a zero would make the point look empty.
          int32_t price = e == 1 && q.open != 0 ? q.open : GetRefPrice(info);
          if (price == 0) price = static_cast<int32_t>(info->priceDivisor);
          f.price = price;
          f.openInterest = stockLike ? 0 : q.prevOpenInterest;
          f.averagePrice = price;
        }
        f.open = f.high = f.low = f.price;
      }
      TRENDREC& r = P[e];
      r = TRENDREC{};
      // Read after the gap is filled, so P[e - 1] exists even when several minutes were skipped.
      interestMoved = e > 0 ? static_cast<double>(q.openInterest) - P[e - 1].openInterest : 0;
      r.price = q.last;
      r.openInterest = q.openInterest;
      CopyCounters(r, q);
      if (!TakeVolume(P, e, q)) {
        r.volume = P[e - 1].volume;
        r.amount = P[e - 1].amount;
      }
      r.open = r.high = r.low = q.last;
      a.count = e + 1;
    }

    if (m->Info.marketKind == 1 && e > 0 && std::fabs(interestMoved) > q.currentVolume) {
      if (AgentRequests* client = GetAgentRequests()) {
        client->RequestTrend(a.instrument.market, a.instrument.code, a.requestTag);
      }
    }
    if (q.currentVolume > 0) SplitTrade(a, q.currentVolume, flags);
    const double units = info->multiplier;
    const double divisor = info->priceDivisor ? info->priceDivisor : 1;
    switch (m->GetAvgPriceMode()) {
      case 1:
        a.priceSum = q.amount;
        a.volumeSum = q.volume;
        break;
      // Only the growth in volume is weighted with the last price. With last 1050, units 10,
      // divisor 100 and 4 added, priceSum grows by 420; for those 4 alone the average is 100 * 420
      // / (10 * 4) = 1050.
      case 2: {
        const double added = q.volume - a.volumeSum;
        if (added > 0) {
          a.priceSum += q.last * units * added / divisor;
          a.volumeSum = q.volume;
        }
        break;
      }
      default:
        a.priceSum += q.last * units / divisor;
        a.volumeSum += 1;
        break;
    }
    if (a.volumeSum > 0 && units > 0) {
      P[e].averagePrice = static_cast<int32_t>(divisor * a.priceSum / (units * a.volumeSum));
    } else {
      P[e].averagePrice = e == 0 ? P[0].price : P[e - 1].averagePrice;
    }
    if (a.count >= capacity - kAgentReloadMargin) LoadTrend(index, true);
  }

  // A trend loaded before the first trade has no opening price: load it again once the
  // instrument trades and its reference price is known.
  const CDataAgent& now = AgentAt(index);
  // The pointer is read anew because the reload above may have replaced the buffer behind P.
  const auto* points = static_cast<const TRENDREC*>(now.series);
  if (now.count > 0 && points && points[0].price == 0 && (q.volume > 0 || priceTick) &&
      (q.prevClose != 0 || q.prevSettle != 0)) {
    LoadTrend(index, false);
    if (code) *code = kAgentReloaded;
  }
  return 1;
}
