/*
 * Keeps slots for open data series of instruments and tells their subscribers when a series
 * changes. A slot's index is its handle; windows subscribe with mode 0, other slots with a nonzero
 * mode. Kinds 1 and 2 hold ticks, kind 3 the trend, and the bar kinds 5 to 11 subscribe to a kind
 * 3 slot of the same instrument. Pushed quotes therefore reach bars through that slot's Notify,
 * which rebuilds each dependent before telling its windows. Window handlers run inside these calls
 * and adding a slot may move the array, so slots are looked up again by index.
 */
#include "client/market/data_agent.h"

#include <algorithm>

#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/agent_requests.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/messages.h"

EArray<CDataAgent> DataAgentArray(64);

namespace {

AgentRequests* agentRequests = nullptr;

uint32_t nextRequestTag = 1;

bool SameInstrument(const STKPTR& a, const STKPTR& b) {
  return a.market == b.market && a.code == b.code;
}

// Windows only; the counts are read afresh because a handler may release.
void SendToWindows(int agent, int code) {
  for (uint32_t i = 0; i < AgentAt(agent).windowCount; ++i) {
    SendMessageA(AgentAt(agent).windows[i], UM_AGENT_DATA, static_cast<WPARAM>(code), agent);
  }
}

// Whether a history reply of (kind, period) concerns the agent.
bool ReplyConcerns(const CDataAgent& a, int kind, uint32_t period) {
  // Minute replies match by the base period RequestMore would ask for: 120 belongs to 60, 15 to 5,
  // and 3 to 1.
  if (kind == 6) {
    if (a.seriesKind != 6) return false;
    const uint32_t p = a.period;
    if (period == 60) return p % 60 == 0;
    if (period == 5) return p % 5 == 0 && p % 60 != 0;
    if (period == 1) return p % 5 != 0;
    return false;
  }
  // A daily reply concerns the longer bar kinds too, whatever their period.
  if (kind == 7) return a.seriesKind > 6;
  return a.seriesKind == kind && (kind == 1 || kind == 2 || kind == 4 || a.period == period);
}

}  // namespace

AgentRequests* GetAgentRequests() { return agentRequests; }
void SetAgentRequests(AgentRequests* requests) { agentRequests = requests; }

CDataAgent::CDataAgent() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // The zero fill leaves 0 here, which is a valid slot index, so "no source" needs -1.
  sourceAgent = -1;
}

void CDataAgent::Destroy() {
  if (minutes) HeapFreeGuarded(minutes);
  if (series) HeapFreeGuarded(series);
  minutes = nullptr;
  series = nullptr;
}

int CDataAgent::Capacity() const {
  if (!series || recordSize <= 0) return 0;
  // Whole records that fit the heap block, not records in use: 1000 bytes at 32 per record give
  // 31.
  return static_cast<int>(HeapSizeGuarded(series) / static_cast<unsigned>(recordSize));
}

// Joins a matching agent that has room, else takes the first free slot, else adds one. Returns the
// slot's index, or -1 when the array cannot add.
int CDataAgent::Open(const STKPTR& p, int seriesKind, uint32_t period, intptr_t subscriber,
                     int mode) {
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    CDataAgent& a = AgentAt(i);
    if (!a.InUse() || !SameInstrument(a.instrument, p) || a.seriesKind != seriesKind ||
        a.period != period) {
      continue;
    }
    // A match whose list is full is passed over; if no other has room, a further agent is opened
    // for the same series.
    if (mode == 0 && a.windowCount < kAgentMaxWindows) {
      a.windows[a.windowCount++] = reinterpret_cast<HWND>(subscriber);
      return i;
    }
    if (mode != 0 && a.dependentCount < kAgentMaxDependents) {
      a.dependents[a.dependentCount++] = static_cast<int32_t>(subscriber);
      return i;
    }
  }

  int slot = -1;
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    if (!AgentAt(i).InUse()) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    slot = DataAgentArray.Add(CDataAgent());
    if (slot < 0) return -1;
  } else {
    AgentAt(slot) = CDataAgent();
  }

  CDataAgent& a = AgentAt(slot);
  a.instrument = p;
  a.seriesKind = static_cast<int8_t>(seriesKind);
  a.period = period;
  a.requestTag = nextRequestTag++;
  if (mode == 0) {
    a.windows[0] = reinterpret_cast<HWND>(subscriber);
    a.windowCount = 1;
  } else {
    a.dependents[0] = static_cast<int32_t>(subscriber);
    a.dependentCount = 1;
  }

  switch (seriesKind) {
    case 1:
    case 2:
      // Set before loading, because Capacity reports 0 while the record size is 0.
      a.recordSize = sizeof(TICKREC);
      LoadTicks(slot, true);
      break;
    case 3:
      a.recordSize = sizeof(TRENDREC);
      LoadTrend(slot, true);
      break;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: {
      a.recordSize = sizeof(KLINEREC);
      // The bar agent subscribes by its own index. Period 0 is the same for each such request, so
      // bar agents of one instrument share a kind 3 agent while its dependent list has room.
      const int source = Open(p, 3, 0, slot, 1);
      AgentAt(slot).sourceAgent = source;  // the array may have moved
      BuildBars(slot, true, 0, 0);
      break;
    }
    default:
      break;
  }
  return slot;
}

// Removes one subscriber; an unknown one changes nothing. The slot is freed only when both lists
// are empty, so a source outlives its last window while bars still depend on it.
void CDataAgent::Release(int agent, intptr_t subscriber, int mode) {
  CDataAgent& a = AgentAt(agent);
  uint32_t left = 0;
  if (mode == 0) {
    const HWND window = reinterpret_cast<HWND>(subscriber);
    uint32_t i = 0;
    while (i < a.windowCount && a.windows[i] != window) ++i;
    if (i == a.windowCount) return;
    // Closes the gap and keeps the order; memmove because the ranges overlap. With 3 windows and i
    // = 0, two handles move down.
    std::memmove(a.windows + i, a.windows + i + 1, (a.windowCount - i - 1) * sizeof(HWND));
    left = --a.windowCount;
    if (left == 0 && a.dependentCount != 0) return;
  } else {
    const int32_t index = static_cast<int32_t>(subscriber);
    uint32_t i = 0;
    while (i < a.dependentCount && a.dependents[i] != index) ++i;
    if (i == a.dependentCount) return;
    std::memmove(a.dependents + i, a.dependents + i + 1,
                 (a.dependentCount - i - 1) * sizeof(int32_t));
    left = --a.dependentCount;
    if (left == 0 && a.windowCount != 0) return;
  }
  if (left != 0) return;

  if (a.sourceAgent != -1) {
    const int source = a.sourceAgent;
    a.sourceAgent = -1;
    // Takes this slot off the source's dependents, which frees the source too if that was its last
    // subscriber.
    Release(source, agent, 1);
  }
  CDataAgent& freed = AgentAt(agent);
  // Buffers are freed while the slot still holds their pointers; the assignment then resets it for
  // reuse by Open.
  freed.Destroy();
  freed = CDataAgent();
}

void CDataAgent::GetSeries(int agent, const void** records, int* count) {
  const CDataAgent& a = AgentAt(agent);
  const void* r = a.series;
  int n = a.count;
  // Kind 2 shows just the newest ticks: the pointer skips the older ones inside the agent's own
  // buffer, and nothing is copied.
  if (a.seriesKind == 2 && n > kRecentTicksShown && r) {
    r = static_cast<const TICKREC*>(r) + (n - kRecentTicksShown);
    n = kRecentTicksShown;
  }
  if (records) *records = r;
  if (count) *count = n;
}

void CDataAgent::Notify(int agent, int code) {
  SendToWindows(agent, code);
  for (uint32_t i = 0; i < AgentAt(agent).dependentCount; ++i) {
    const int dependent = AgentAt(agent).dependents[i];
    // Bars are rebuilt before their windows hear of the change, so a handler that reads the series
    // at once gets the new bars.
    if (code == kAgentPushed || code == kAgentReloaded) BuildBars(dependent, false, 0, 0);
    SendToWindows(dependent, code);
  }
}

void CDataAgent::MarkChanged(int agent, int from) {
  static uint64_t lastStamp = 0;
  // One counter serves all agents, so no two changes share a stamp. If it stands at 9 and the
  // agent's stamp is 7, the agent gets 10 and keeps 7 as priorStamp.
  ++lastStamp;
  CDataAgent& a = AgentAt(agent);
  a.priorStamp = a.changeStamp;
  a.changeStamp = lastStamp;
  a.changedFrom = std::max(from, 0);
}

unsigned CDataAgent::Reload(int agent) {
  const int kind = AgentAt(agent).seriesKind;
  int result = 0;
  if (kind == 1 || kind == 2) {
    result = LoadTicks(agent, true);
  } else if (kind == 3) {
    result = LoadTrend(agent, true);
  } else if (kind >= 5 && kind <= 11) {
    const int source = AgentAt(agent).sourceAgent;
    // The source goes first. Its Notify already refreshes this agent as a dependent; the build
    // below then runs with its first flag set.
    if (source != -1) Reload(source);
    result = BuildBars(agent, true, 0, 0);
  }
  Notify(agent, kAgentReloaded);
  return static_cast<unsigned>(result);
}

unsigned CDataAgent::ReloadAll(int agent) { return Reload(agent); }

void CDataAgent::RequestMore(int agent) {
  const CDataAgent& a = AgentAt(agent);
  const int kind = a.seriesKind;
  // No request once the series has reached the record limit, nor for kinds 5 and 11.
  if (a.count >= MaxDataRecords || kind == 5 || kind == 11) return;
  int cycle = 0;
  int number = 0;
  const uint32_t p = a.period;
  switch (kind) {
    case 6:
      // Picks the largest base cycle that divides the period, and the number of base bars in one
      // bar: 120 asks for 60 times 2, 15 for 5 times 3, 3 for 1 times 3.
      if (p % 60 == 0) {
        cycle = kCycleMin60;
        number = static_cast<int>(p / 60);
      } else if (p % 5 == 0) {
        cycle = kCycleMin5;
        number = static_cast<int>(p / 5);
      } else {
        cycle = kCycleMin1;
        number = static_cast<int>(p);
      }
      break;
    case 7:
      cycle = kCycleDay;
      number = static_cast<int>(p);
      break;
    case 8: cycle = kCycleWeek; number = 1; break;
    case 9: cycle = kCycleMonth; number = 1; break;
    case 10: cycle = kCycleQuarter; number = 1; break;
    default: break;
  }
  if (AgentRequests* client = GetAgentRequests()) {
    client->RequestKLines(a.instrument.market, a.instrument.code, 0, cycle, number, 1,
                          static_cast<intptr_t>(a.requestTag));
  }
}

float CDataAgent::GetAvgPrice(int agent, uint32_t factor) {
  const CDataAgent& a = AgentAt(agent);
  const STKINFO* info = GetStkInfo(a.instrument);
  // A zero factor or units per hand would divide by zero: no average then.
  if (a.volumeSum <= 0 || !info || factor == 0 || info->multiplier == 0) return 0;
  // For example, divisor 100, priceSum 3000, volumeSum 10, multiplier 10 and factor 1 give 100 x
  // 3000 / 10 / 10 / 1 = 3000.
  return static_cast<float>(info->priceDivisor * a.priceSum / a.volumeSum / info->multiplier /
                            factor);
}

// Bar kinds have no branch of their own here: kinds 5 to 11 are updated when the kind 3 agent they
// depend on notifies them.
void PushQuoteToAgents(const STKPTR& p, const REALDATA* quote, uint32_t flags) {
  if (!quote) return;
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    const CDataAgent& a = AgentAt(i);
    if (!a.InUse() || !SameInstrument(a.instrument, p)) continue;
    const int kind = a.seriesKind;
    if (kind == 0 || kind > 11) {
      CDataAgent::Notify(i, kAgentPushed);
    } else if (kind == 1 || kind == 2) {
      if (CDataAgent::PushTick(i, *quote, flags)) CDataAgent::Notify(i, kAgentPushed);
    } else if (kind == 3) {
      int code = kAgentPushed;
      if (CDataAgent::PushTrend(i, *quote, flags, &code)) {
        CDataAgent::Notify(i, code);
      } else {
        // Without a trend change only this agent's windows are told; the dependent bars are not
        // rebuilt.
        SendToWindows(i, kAgentPushed);
      }
    }
  }
}

void RefreshAgentsOfStk(const STKPTR& p, int seriesKind, uint32_t period, int code, int flag) {
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    const CDataAgent& a = AgentAt(i);
    if (!a.InUse() || !SameInstrument(a.instrument, p) || !ReplyConcerns(a, seriesKind, period)) {
      continue;
    }
    const int kind = a.seriesKind;
    int sent = code;
    // A nonzero flag forces a load whatever the code, and is passed on to the loaders.
    if (code == kAgentReloaded || flag) {
      if (kind == 1 || kind == 2) CDataAgent::LoadTicks(i, flag != 0);
      else if (kind == 3) CDataAgent::LoadTrend(i, flag != 0);
      else if (a.IsBarKind()) CDataAgent::BuildBars(i, true, flag, 0);
    } else if (code == kAgentPassOn && a.IsBarKind()) {
      // Ask for the next chunk of bars.
      CDataAgent::BuildBars(i, true, 0, 1);
      // Passed on as a push, a code on which Notify also rebuilds dependents.
      sent = kAgentPushed;
    }
    CDataAgent::Notify(i, sent);
  }
}

void RefreshAgents(int marketIndex, int typeIndex) {
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    const CDataAgent& a = AgentAt(i);
    if (!a.InUse()) continue;
    // 255 stands for any market here, and for any type in the next test.
    if (marketIndex != 255 && a.instrument.market != marketIndex) continue;
    if (typeIndex != 255 && a.instrument.kind != typeIndex) continue;
    CDataAgent::ReloadAll(i);
  }
}

void CycleToAgentKind(int cycle, int n, int* seriesKind, uint32_t* period) {
  // The defaults, one-day bars, also serve cycles the switch does not list; week, month and
  // quarter keep the period 1.
  int kind = 7;
  int p = 1;
  switch (cycle) {
    case kCycleMin1: kind = 6; p = 1; break;
    case kCycleMin3: kind = 6; p = 3; break;
    case kCycleMinN: kind = 6; p = n; break;
    case kCycleMin5: kind = 6; p = 5; break;
    case kCycleMin15: kind = 6; p = 15; break;
    case kCycleMin30: kind = 6; p = 30; break;
    case kCycleMin60: kind = 6; p = 60; break;
    case kCycleMin120: kind = 6; p = 120; break;
    case kCycleMin240: kind = 6; p = 240; break;
    case kCycleWeek: kind = 8; break;
    case kCycleMonth: kind = 9; break;
    case kCycleQuarter: kind = 10; break;
    case kCycleDayN: kind = 7; p = n; break;
    default: break;
  }
  if (seriesKind) *seriesKind = kind;
  if (period) *period = static_cast<uint32_t>(p);
}

int IsType100Range(const STKINFO* record) {
  if (!record || record->market >= MarketCount || !MarketTable[record->market]) return 0;
  const MKTTYPE* type = MarketTable[record->market]->GetTypeEntry(record);
  if (!type) return 0;
  const int code = type->typeCode;
  // && binds before ||, so 204 counts although it lies outside the range: 110 and 204 give 1, 130
  // and 200 give 0.
  return (code >= 100 && code <= 199 && code != 130) || code == 204 ? 1 : 0;
}

namespace agent_testing {

// Empties the slots but keeps them in the array, so Open fills them again from index 0.
void ResetAgents() {
  for (int i = 0; i < DataAgentArray.GetCount(); ++i) {
    AgentAt(i).Destroy();
    AgentAt(i) = CDataAgent();
  }
}

// ResetAgents leaves the counter running, so a test reads the coming tag here. A bar agent takes
// its own tag before any new source takes the next.
uint32_t NextRequestTag() { return nextRequestTag; }

}  // namespace agent_testing
