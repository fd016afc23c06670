// The bar series of a K-line chart: the agents behind its instrument and period, the chart's own
// copy of the main bars with the ex-rights adjustment applied, the weights file, and the time
// axis of bar slots shared by the main series and its overlays. The chart view holds one and
// paints from it; the bars themselves are built by the chart data agents. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/chart/kline_text.h"
#include "client/market/kline_files.h"
#include "client/market/market_types.h"
#include "platform/win32/types.h"

class COverlappedStock;
class TMarketData;

enum class ExRightsMode { kNone, kForward, kBackward };

// Whether the head of an overlay list makes an arbitrage chart (a leg without an indicator).
bool IsArbitrageList(const COverlappedStock* head);

// Result of building a path from server-supplied names.
enum class DataPathState { kRefused, kMissing, kFound };

// ..\data\<market>\<sub>\<code><suffix> when the market's short name and the code hold only
// letters, digits, '.', '_' and '-' (never "..") and the path resolves inside the data folder;
// refused and logged otherwise. kMissing: the names are sound but the file is not there.
DataPathState MakeStrictDataPath(const TMarketData& market, const char* code, const char* sub,
                                 const char* suffix, std::string& out);

// Folder and suffix of a stored bar file type (kFileMin1, kFileMin5, kFileMin60, kFileDay).
bool KLineFileLocation(int fileType, const char** sub, const char** suffix);

class KLineSeries {
 public:
  KLineSeries();
  ~KLineSeries();
  KLineSeries(const KLineSeries&) = delete;
  KLineSeries& operator=(const KLineSeries&) = delete;

  // Takes the instrument's record and formula code; mode 0 then opens the trend, recent-tick,
  // tick (big orders only) and main agents for window (and with withOverlays every overlay's
  // agent), mode 1 has every open agent load again from the local files. False when the
  // instrument has no record.
  bool OpenSeriesAgents(int mode, const STKPTR& instrument, COverlappedStock* overlays,
                        bool withOverlays, HWND window, double bigOrderVolume);
  // Releases the view's agents (not the overlays').
  void ReleaseAgents(HWND window);

  // Copies the main series, applies the ex-rights mode, builds the time axis and asks for more
  // history: historyMode 0 for overlays that start later, 1 always, 2 never. False when memory
  // runs out (after the message, owned by owner).
  bool LoadSeries(COverlappedStock* overlays, bool resetView, int historyMode, HWND owner);
  // The slots: the main bars' times, with overlays (not in arbitrage) the union of all.
  bool BuildTimeAxis(const COverlappedStock* overlays, HWND owner);

  // Reads the weights file of a stock (asking the request client for it with requester); false
  // for other instruments, a refused path or no memory (then no weights buffer).
  bool LoadWeights(const STKPTR& instrument, intptr_t requester = 0);
  // The bars from index from on.
  void ApplyForwardAdjust(int from = 0);
  void ApplyBackwardAdjust(int from = 0);
  bool HasWeightInRange(uint32_t from, uint32_t to) const;
  bool FormatWeightTip(char* buffer, int size, uint32_t from, uint32_t to) const;

  // "数据刷新": deletes the local bar, trend and recent-tick files of the instrument (and the
  // overlays') and loads again. False when it did nothing: the same instrument within 2000 ms,
  // or no request client. After true the view recalculates, paints and resubscribes.
  bool ReloadData(COverlappedStock* overlays, HWND window, double bigOrderVolume);

  // The agent series of bar kinds as bars; none for -1.
  static const KLINEREC* AgentBars(int agent, int* count);

  int cycle = kCycleDay;
  int cycleN = 0;
  ExRightsMode exRights = ExRightsMode::kNone;
  STKPTR instrument;
  const STKINFO* stkInfo = nullptr;
  char formulaCode[32] = {};
  char savedCode[32] = {};
  int mainAgent = -1;
  int trendAgent = -1;
  int recentTickAgent = -1;
  int tickAgent = -1;

  KLINEREC* bars = nullptr;
  int barCount = 0;
  uint32_t* timeAxis = nullptr;
  int timeAxisCount = 0;
  WEIGHTREC* weights = nullptr;
  int weightCount = 0;
  int firstBar = -1;
  int cursorBar = -1;
  // The first bar copied afresh by the loads since the view last set it past every bar: a
  // pushed quote's redraw looks for changes from there.
  int freshFrom = 0;

 private:
  bool OutOfMemory(HWND owner);
  // Adds the series' times; ordered: the slots so far ascend without repeats.
  bool MergeTimes(const uint32_t* times, int count, bool ordered, HWND owner);
  bool GrowTimeAxis(int needed, HWND owner);
  // The time axis with its first keptSlots slots taken as they stand.
  bool BuildTimeAxis(const COverlappedStock* overlays, HWND owner, int keptSlots);
  bool DayBased() const;
  int timeAxisCapacity_ = 0;
  int barCapacity_ = 0;
  std::vector<uint32_t> scratch_;
  // The slots are the bars' times and nothing else (no overlay added any).
  bool axisOfBars_ = false;
  // The main agent's change stamp when the bars were copied (0: none known) and the adjustment
  // they were copied with.
  uint64_t copiedStamp_ = 0;
  ExRightsMode copiedMode_ = ExRightsMode::kNone;
};

namespace kline_testing {
// Replaces the allocator of the series buffers (null restores the guarded heap); the previous.
using Allocator = void* (*)(int bytes);
Allocator SetAllocator(Allocator allocator);
// Forgets the last "数据刷新" so the next one runs at once.
void ForgetLastReload();
}  // namespace kline_testing
