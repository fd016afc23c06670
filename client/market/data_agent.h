// Chart data agents: one series of one instrument held in memory (its ticks, its minute trend of
// the day or its bars of one chart cycle) and shared by every window that shows it. Agents live
// in one array and are addressed by index: opening an agent may grow the array and move them,
// and a window's UM_AGENT_DATA handler may open or release agents. Bar agents rest on the
// minute-trend agent of their instrument and rebuild their newest bars when it changes.
// GUI thread only, no lock.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/foundation/earray.h"
#include "client/foundation/system_messages.h"
#include "client/market/kline_files.h"
#include "client/market/market_types.h"
#include "client/market/tick_trend_files.h"
#include "platform/win32/types.h"

// Codes of UM_AGENT_DATA.
constexpr int kAgentPushed = 0;
constexpr int kAgentReloaded = 100;
constexpr int kAgentPassOn = 255;

// Change flags of a pushed quote.
constexpr uint32_t kQuoteNewTrade = 0x100;
constexpr uint32_t kQuoteBuyTrade = 0x200;
constexpr uint32_t kQuoteSellTrade = 0x400;

constexpr int kAgentMaxWindows = 64;
constexpr int kAgentMaxDependents = 32;
constexpr int kAgentMinuteBars = 1444;
constexpr int kTrendBufferBytes = 84280;  // 1505 points
constexpr int kRecentTickRecords = 566;
constexpr int kRecentTicksShown = 50;
constexpr int kTickMinRecords = 12800;
constexpr int kTickMarginRecords = 516;
// Tick and trend agents load again when they come this close to their capacity.
constexpr int kAgentReloadMargin = 64;

class CDataAgent {
 public:
  // The free state: everything zero, no source agent.
  CDataAgent();

  // ---- The agent array (data_agent.cpp) -----------------------------------------------------
  // Finds the agent of (instrument, kind, period) with room for one more subscriber, or fills a
  // free or new slot and loads it. Mode 0: subscriber is a window handle; mode 1: the index of a
  // dependent agent. The agent index, or -1 when no slot could be added.
  static int Open(const STKPTR& p, int seriesKind, uint32_t period, intptr_t subscriber, int mode);
  // Removes the first such subscription; the agent is destroyed when it was its last one.
  static void Release(int agent, intptr_t subscriber, int mode);
  // The series buffer and its count; recent ticks show their last 50 at most.
  static void GetSeries(int agent, const void** records, int* count);
  // Loads the whole series again with requests (bar agents their source first) and notifies
  // with 100; the load's result.
  static unsigned Reload(int agent);
  // The same, for RefreshAgents.
  static unsigned ReloadAll(int agent);
  // Asks the request client for older bars of a bar agent below MaxDataRecords bars.
  static void RequestMore(int agent);
  // The day's average price divided by factor (price divisor x price sum / volume sum / units
  // per hand / factor); 0 without volume.
  static float GetAvgPrice(int agent, uint32_t factor);
  // Sends code to the windows, then to the dependents (which rebuild their bars on 0 and 100).
  static void Notify(int agent, int code);
  // Records that the series changed from record from on (0: anything may have moved) under a
  // new stamp, so a window that copied the series at the previous stamp copies only from there.
  // Whatever writes a bar agent's series outside BuildBars says so here before notifying.
  static void MarkChanged(int agent, int from);

  // ---- Series loading and bar building (agent_series.cpp); 1 on success, 0 on failure -------
  static int LoadTicks(int agent, bool withRequests);
  static int LoadTrend(int agent, bool withRequests);
  // Kinds 5 to 11. With reload the K-line file is read (and bars requested with the flags);
  // without, only today's part is rebuilt from the source trend or the quote.
  static int BuildBars(int agent, bool reload, int olderHistory, int continuation);

  // ---- Pushed quotes (agent_push.cpp); 1 when handled, 0 outside trading hours or unbuffered -
  static int PushTick(int agent, const REALDATA& quote, uint32_t flags);
  // *code becomes 100 when the trend was loaded again.
  static int PushTrend(int agent, const REALDATA& quote, uint32_t flags, int* code);

  // Frees both buffers.
  void Destroy();
  bool InUse() const { return windowCount > 0 || dependentCount > 0; }
  bool IsBarKind() const { return seriesKind >= 5 && seriesKind <= 11; }
  // Whole records the series buffer can hold.
  int Capacity() const;

  STKPTR instrument;
  int8_t seriesKind;
  uint32_t period;        // ticks: appended from pushes since the last load
  void* series;           // guarded heap
  KLINEREC* minutes;      // bar kinds: 1444 one-minute bars
  int32_t recordSize;
  int32_t count;
  float buyVolume;
  float sellVolume;
  double priceSum;
  double volumeSum;
  int32_t fileBarCount;
  uint8_t lastBarClosed;
  double carriedVolume;
  double carriedAmount;
  uint32_t requestTag;
  int32_t sourceAgent;
  HWND windows[kAgentMaxWindows];
  uint32_t windowCount;
  int32_t dependents[kAgentMaxDependents];
  uint32_t dependentCount;
  // Stamps are unique over all agents and never 0: the last change's, the one before it (0 when
  // none) and the first record the last change touched.
  uint64_t changeStamp;
  uint64_t priorStamp;
  int32_t changedFrom;
};

// Copying an agent into the array assigns its handle, so the kind is derived again.
template <>
struct EArrayTraits<CDataAgent> {
  static void CopyElement(CDataAgent* slot, const CDataAgent* source) {
    std::memcpy(static_cast<void*>(slot), source, sizeof(CDataAgent));
    slot->instrument = source->instrument;
  }
};

// Every agent, in use or free; built at start-up, never shrinks.
extern EArray<CDataAgent> DataAgentArray;
// The agent at an index; valid until the next call that may open an agent.
inline CDataAgent& AgentAt(int index) { return DataAgentArray.GetData()[index]; }

// Applies one pushed quote to every agent in use of the instrument (same market and code index).
void PushQuoteToAgents(const STKPTR& p, const REALDATA* quote, uint32_t flags);
// After a history reply of the instrument: refreshes the agents the reply concerns and
// notifies them with code (flag set: load again with requests).
void RefreshAgentsOfStk(const STKPTR& p, int seriesKind, uint32_t period, int code, int flag);
// Reloads every agent in use of the market index and handle kind; 255 matches any.
void RefreshAgents(int marketIndex, int typeIndex);
// The agent request of a chart cycle code (n: minutes of cycle 3, days of cycle 12).
void CycleToAgentKind(int cycle, int n, int* seriesKind, uint32_t* period);
// Type code 100-199 but not 130, or 204 (futures-like); 0 for a null record.
int IsType100Range(const STKINFO* record);

// One-minute bars of the day from trend points into out (room for kAgentMinuteBars): the bar
// count.
int TrendToMinuteBars(const STKPTR& p, const TRENDREC* points, int n, KLINEREC* out);

namespace agent_testing {
// Frees every agent and empties the array's slots (between tests).
void ResetAgents();
// The next request tag to be handed out.
uint32_t NextRequestTag();
}  // namespace agent_testing
