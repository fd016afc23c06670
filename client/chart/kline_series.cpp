#include "client/chart/kline_series.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "client/foundation/display_prefs.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/formula/index_params.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"

namespace {

void* GuardedAlloc(int bytes) { return HeapAllocGuarded(bytes); }
kline_testing::Allocator allocate = GuardedAlloc;

const char kNoMemory[] = "内存不足，无法显示指标。  ";

// "数据刷新" is held back for the same instrument within this time.
constexpr uint32_t kReloadPause = 2000;
bool reloadSeen = false;
STKPTR reloadInstrument;
uint32_t reloadTick = 0;

// Letters, digits, '.', '_', '-'; never empty, "." or "..".
bool IsStrictName(const char* text, size_t maxLength) {
  const size_t n = strnlen(text, maxLength);
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    if (c == '.' && i + 1 < n && text[i + 1] == '.') return false;
  }
  return !(n == 1 && text[0] == '.');
}

bool Inside(const std::string& root, const std::string& path) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

void RealPath(const std::string& posix, std::string& out) {
  out.clear();
  if (char* r = realpath(posix.c_str(), nullptr)) {
    out = r;
    free(r);
  }
}

int32_t ToPrice(double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;  // NaN too
  if (v >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

uint32_t DayOf(uint32_t t) { return t >> 11; }

void DeleteDataFile(const TMarketData& market, const char* code, const char* sub,
                    const char* suffix) {
  std::string path;
  if (MakeStrictDataPath(market, code, sub, suffix, path) == DataPathState::kFound) {
    DeleteFileA(path.c_str());
  }
}

void DeleteBarFile(const TMarketData& market, const char* code, int fileType) {
  const char* sub = nullptr;
  const char* suffix = nullptr;
  if (KLineFileLocation(fileType, &sub, &suffix)) DeleteDataFile(market, code, sub, suffix);
}

}  // namespace

bool IsArbitrageList(const COverlappedStock* head) { return head && !head->indicator; }

bool KLineFileLocation(int fileType, const char** sub, const char** suffix) {
  switch (fileType) {
    case kFileMin1: *sub = "min1"; *suffix = ".m12"; return true;
    case kFileMin5: *sub = "min5"; *suffix = ".mi2"; return true;
    case kFileMin60: *sub = "min60"; *suffix = ".hr2"; return true;
    case kFileDay: *sub = "day"; *suffix = ".da2"; return true;
    default: return false;
  }
}

DataPathState MakeStrictDataPath(const TMarketData& market, const char* code, const char* sub,
                                 const char* suffix, std::string& out) {
  out.clear();
  if (!code || !IsStrictName(market.Info.shortName, sizeof market.Info.shortName) ||
      !IsStrictName(code, sizeof(STKINFO::code))) {
    kwin::Log("market %d: data file name refused (market \"%.9s\", code \"%.21s\")",
              market.MarketId, market.Info.shortName, code ? code : "");
    return DataPathState::kRefused;
  }
  if (!market.MakeFolderPath(sub, out)) return DataPathState::kRefused;
  out += '\\';
  out.append(code, strnlen(code, sizeof(STKINFO::code)));
  if (suffix) out += suffix;
  // Every name is plain now; what remains is a folder or file that links elsewhere.
  std::string dataPosix, posix;
  if (!kwin::MapPath("..\\data", dataPosix) || !kwin::MapPath(out.c_str(), posix)) {
    return DataPathState::kMissing;
  }
  std::string realData, realFile;
  RealPath(dataPosix, realData);
  RealPath(posix, realFile);
  if (realData.empty() || realFile.empty()) return DataPathState::kMissing;
  if (!Inside(realData, realFile)) {
    kwin::Log("market %d: %s lies outside the data folder, refused", market.MarketId, out.c_str());
    out.clear();
    return DataPathState::kRefused;
  }
  return DataPathState::kFound;
}

KLineSeries::KLineSeries() = default;

KLineSeries::~KLineSeries() {
  HeapFreeGuarded(timeAxis);
  HeapFreeGuarded(bars);
  HeapFreeGuarded(weights);
}

bool KLineSeries::DayBased() const { return cycle >= kCycleDay && cycle <= kCycleDayN; }

const KLINEREC* KLineSeries::AgentBars(int agent, int* count) {
  *count = 0;
  if (agent < 0 || agent >= DataAgentArray.GetCount()) return nullptr;
  const void* records = nullptr;
  CDataAgent::GetSeries(agent, &records, count);
  if (!records || *count < 0) *count = 0;
  return static_cast<const KLINEREC*>(records);
}

bool KLineSeries::OpenSeriesAgents(int mode, const STKPTR& p, COverlappedStock* overlays,
                                   bool withOverlays, HWND window, double bigOrderVolume) {
  stkInfo = GetStkInfo(p);
  if (!stkInfo) return false;
  instrument = p;
  UpperContractCode(p, formulaCode, sizeof formulaCode);
  const intptr_t w = reinterpret_cast<intptr_t>(window);

  if (mode == 0) {
    std::memset(savedCode, 0, sizeof savedCode);
    std::memcpy(savedCode, stkInfo->code, strnlen(stkInfo->code, sizeof stkInfo->code));
    ReleaseAgents(window);
    trendAgent = CDataAgent::Open(p, 3, 0, w, 0);
    recentTickAgent = CDataAgent::Open(p, 2, 0, w, 0);
    if (bigOrderVolume > 1) tickAgent = CDataAgent::Open(p, 1, 0, w, 0);
    int kind = 0;
    uint32_t period = 0;
    CycleToAgentKind(cycle, cycleN, &kind, &period);
    mainAgent = CDataAgent::Open(p, kind, period, w, 0);
    if (withOverlays) {
      for (COverlappedStock* e = overlays; e; e = e->next) {
        if (e->agentA != -1) CDataAgent::Release(e->agentA, w, 0);
        e->agentA = CDataAgent::Open(e->instrument, kind, period, w, 0);
      }
    }
    return true;
  }
  if (recentTickAgent != -1) CDataAgent::Reload(recentTickAgent);
  if (tickAgent != -1) CDataAgent::Reload(tickAgent);
  // A bar agent loads its trend source itself.
  if (mainAgent != -1) CDataAgent::Reload(mainAgent);
  else if (trendAgent != -1) CDataAgent::Reload(trendAgent);
  if (withOverlays) {
    for (COverlappedStock* e = overlays; e; e = e->next) {
      if (e->agentA != -1) CDataAgent::Reload(e->agentA);
    }
  }
  return true;
}

void KLineSeries::ReleaseAgents(HWND window) {
  const intptr_t w = reinterpret_cast<intptr_t>(window);
  for (int* agent : {&mainAgent, &trendAgent, &recentTickAgent, &tickAgent}) {
    if (*agent != -1) CDataAgent::Release(*agent, w, 0);
    *agent = -1;
  }
}

bool KLineSeries::OutOfMemory(HWND owner) {
  MessageBoxA(owner, kNoMemory, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
  return false;
}

namespace {

// How many leading bars of a and b are the same, of n.
int EqualBars(const KLINEREC* a, const KLINEREC* b, int n) {
  constexpr int kRun = 256;
  int i = 0;
  while (i < n && std::memcmp(a + i, b + i, std::min(kRun, n - i) * sizeof(KLINEREC)) == 0) i += kRun;
  for (const int end = std::min(n, i + kRun); i < end; ++i)
    if (std::memcmp(a + i, b + i, sizeof(KLINEREC)) != 0) return i;
  return n;
}

}  // namespace

bool KLineSeries::LoadSeries(COverlappedStock* overlays, bool resetView, int historyMode,
                             HWND owner) {
  // The bars of the last copy, none in a new buffer.
  const int previous = bars ? barCount : 0;
  // The agent's stamp when they were copied, and adjusted as they are to be now.
  const uint64_t copied = copiedMode_ == exRights ? copiedStamp_ : 0;
  copiedStamp_ = 0;
  barCount = 0;
  int unchanged = 0;
  if (!bars) {
    bars = static_cast<KLINEREC*>(allocate(MaxDataRecords * static_cast<int>(sizeof(KLINEREC))));
    if (!bars) {
      cursorBar = firstBar = -1;
      return OutOfMemory(owner);
    }
    barCapacity_ = MaxDataRecords;
  }
  if (mainAgent != -1) {
    int n = 0;
    const KLINEREC* source = AgentBars(mainAgent, &n);
    barCount = std::min(n, barCapacity_);
    const CDataAgent& agent = AgentAt(mainAgent);
    if (barCount > 0 && copied != 0 && agent.priorStamp == copied) {
      // The agent changed once since the copy and says from where: a pushed quote costs the
      // bars it moved, however long the series.
      unchanged = std::min({agent.changedFrom, previous, barCount});
    } else if (barCount > 0 && exRights == ExRightsMode::kNone) {
      // Changes it did not announce (or more than one): the bars still as the agent holds them
      // stay and the rest is copied.
      unchanged = EqualBars(bars, source, std::min(previous, barCount));
    }
    if (barCount > 0)
      std::memcpy(bars + unchanged, source + unchanged, static_cast<size_t>(barCount - unchanged) * sizeof(KLINEREC));
    copiedStamp_ = agent.changeStamp;
    copiedMode_ = exRights;
    if (historyMode == 1) CDataAgent::RequestMore(mainAgent);
  }
  freshFrom = std::min(freshFrom, unchanged);
  // Only the bars copied afresh are adjusted, so the adjustment never stacks.
  if (exRights == ExRightsMode::kForward) ApplyForwardAdjust(unchanged);
  else if (exRights == ExRightsMode::kBackward) ApplyBackwardAdjust(unchanged);

  // Asks for older bars of a series that starts after the main one.
  auto askHistory = [&](int agent) {
    if (agent == -1 || historyMode == 2) return;
    if (historyMode == 1) {
      CDataAgent::RequestMore(agent);
      return;
    }
    int n = 0;
    const KLINEREC* other = AgentBars(agent, &n);
    if (n <= 0 || barCount <= 0) return;
    const bool earlier = DayBased() ? DayOf(bars[0].time) < DayOf(other[0].time)
                                    : bars[0].time < other[0].time;
    if (earlier) CDataAgent::RequestMore(agent);
  };
  // Without overlays the slots are the bars' times: those of the bars left as they were stand.
  const int keptSlots = !overlays && axisOfBars_ && timeAxis && timeAxisCount == previous ? unchanged : 0;
  if (IsArbitrageList(overlays)) {
    if (!BuildTimeAxis(overlays, owner)) return false;
    askHistory(overlays->agentA);
  } else {
    for (COverlappedStock* e = overlays; e; e = e->next) askHistory(e->agentA);
    if (!BuildTimeAxis(overlays, owner, keptSlots)) return false;
  }
  if (resetView) {
    firstBar = cursorBar = -1;
  } else {
    if (firstBar >= timeAxisCount) firstBar = -1;
    if (cursorBar >= timeAxisCount) cursorBar = -1;
  }
  return true;
}

bool KLineSeries::GrowTimeAxis(int needed, HWND owner) {
  if (needed <= timeAxisCapacity_) return true;
  int64_t capacity = std::max(timeAxisCapacity_, 1);
  while (capacity < needed) capacity *= 2;
  auto* grown = capacity * 4 <= INT_MAX ? static_cast<uint32_t*>(allocate(static_cast<int>(capacity * 4)))
                                        : nullptr;
  if (!grown) {
    // Nothing half-built stays behind: no slots, no buffer.
    HeapFreeGuarded(timeAxis);
    timeAxis = nullptr;
    timeAxisCapacity_ = 0;
    timeAxisCount = 0;
    return OutOfMemory(owner);
  }
  if (timeAxisCount > 0) std::memcpy(grown, timeAxis, static_cast<size_t>(timeAxisCount) * 4);
  HeapFreeGuarded(timeAxis);
  timeAxis = grown;
  timeAxisCapacity_ = static_cast<int>(capacity);
  return true;
}

bool KLineSeries::MergeTimes(const uint32_t* times, int count, bool ordered, HWND owner) {
  if (!times || count <= 0) return true;
  for (int j = 1; j < count; ++j) ordered &= times[j - 1] < times[j];
  if (!ordered) {
    // Insertion by binary search keeps the slots ascending and unique whatever the order.
    for (int j = 0; j < count; ++j) {
      const uint32_t t = times[j];
      uint32_t* at = std::lower_bound(timeAxis, timeAxis + timeAxisCount, t);
      const int pos = static_cast<int>(at - timeAxis);
      if (pos < timeAxisCount && timeAxis[pos] == t) continue;
      if (timeAxisCount == timeAxisCapacity_ && !GrowTimeAxis(timeAxisCount + 1, owner)) return false;
      std::memmove(timeAxis + pos + 1, timeAxis + pos, static_cast<size_t>(timeAxisCount - pos) * 4);
      timeAxis[pos] = t;
      ++timeAxisCount;
    }
    return true;
  }
  // Both ascending: count the new times, make room once, merge from the back in place.
  int added = 0;
  {
    int i = 0, j = 0;
    while (i < timeAxisCount && j < count) {
      const uint32_t a = timeAxis[i], b = times[j];
      i += a <= b;
      j += b <= a;
      added += b < a;
    }
    added += count - j;
  }
  if (added == 0) return true;
  if (!GrowTimeAxis(timeAxisCount + added, owner)) return false;
  int i = timeAxisCount - 1, j = count - 1, k = timeAxisCount + added - 1;
  while (j >= 0) {
    const uint32_t t = times[j];
    if (i >= 0 && timeAxis[i] >= t) {
      if (timeAxis[i] == t) --j;
      timeAxis[k--] = timeAxis[i--];
    } else {
      timeAxis[k--] = t;
      --j;
    }
  }
  timeAxisCount += added;
  return true;
}

bool KLineSeries::BuildTimeAxis(const COverlappedStock* overlays, HWND owner) {
  return BuildTimeAxis(overlays, owner, 0);
}

bool KLineSeries::BuildTimeAxis(const COverlappedStock* overlays, HWND owner, int keptSlots) {
  axisOfBars_ = false;
  timeAxisCount = 0;
  const bool arbitrage = IsArbitrageList(overlays);
  if (!timeAxis) {
    int capacity = std::max(barCount, MaxDataRecords);
    if (!arbitrage) {
      for (const COverlappedStock* e = overlays; e; e = e->next) {
        int n = 0;
        AgentBars(e->agentA, &n);
        capacity = std::max(capacity, n);
      }
    }
    timeAxis = static_cast<uint32_t*>(allocate(std::max(capacity, 1) * 4));
    if (!timeAxis) {
      timeAxisCapacity_ = 0;
      return OutOfMemory(owner);
    }
    timeAxisCapacity_ = std::max(capacity, 1);
  }
  // A new buffer holds none of the slots.
  if (barCount > timeAxisCapacity_) keptSlots = 0;
  if (!GrowTimeAxis(barCount, owner)) return false;
  bool ordered = true;
  // keptSlots only comes without overlays, where the order is not asked about.
  for (int i = std::clamp(keptSlots, 0, barCount); i < barCount; ++i) {
    timeAxis[i] = bars[i].time;
    if (i > 0 && timeAxis[i] <= timeAxis[i - 1]) ordered = false;
  }
  timeAxisCount = barCount;
  axisOfBars_ = true;
  if (arbitrage) return true;
  for (const COverlappedStock* e = overlays; e; e = e->next) {
    int n = 0;
    const KLINEREC* series = AgentBars(e->agentA, &n);
    if (!series || n <= 0) continue;
    axisOfBars_ = false;
    // The times alone, so that the passes over them stay in the cache.
    try {
      scratch_.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      HeapFreeGuarded(timeAxis);
      timeAxis = nullptr;
      timeAxisCapacity_ = timeAxisCount = 0;
      return OutOfMemory(owner);
    }
    for (int j = 0; j < n; ++j) scratch_[j] = series[j].time;
    if (!MergeTimes(scratch_.data(), n, ordered, owner)) return false;
  }
  return true;
}

bool KLineSeries::LoadWeights(const STKPTR& p, intptr_t requester) {
  weightCount = 0;
  // The adjusted bars were adjusted with the weights before.
  copiedStamp_ = 0;
  TMarketData* market = p.market < MarketCount ? MarketTable[p.market] : nullptr;
  const STKINFO* record = GetStkInfo(p);
  if (!market || !record) return false;
  const MKTTYPE* type = market->GetTypeEntry(record);
  if (market->Info.marketKind != 0 || !type || type->typeCode != 20) return false;
  if (TNormalClnt* client = GetNormalClnt()) client->RequestWeights(p.market, p.code, requester);

  std::string path;
  switch (MakeStrictDataPath(*market, record->code, "weight", ".wgt", path)) {
    case DataPathState::kRefused: return false;
    case DataPathState::kMissing: return true;
    case DataPathState::kFound: break;
  }
  const int f = FileOpen(path.c_str(), "rb", 0);
  if (f <= 0) return true;
  const int count = static_cast<int>(FileGetSize(f) / sizeof(WEIGHTREC));
  if (count > 0) {
    if (!weights || HeapSizeGuarded(weights) < count * sizeof(WEIGHTREC)) {
      HeapFreeGuarded(weights);
      const int64_t rounded = (static_cast<int64_t>(count) + 31) / 32 * 32;
      weights = rounded * 36 <= INT_MAX ? static_cast<WEIGHTREC*>(allocate(static_cast<int>(rounded * 36)))
                                        : nullptr;
      if (!weights) {
        FileClose(f);
        return false;
      }
    }
    weightCount = FileRead(f, weights, sizeof(WEIGHTREC), count) / static_cast<int>(sizeof(WEIGHTREC));
  }
  FileClose(f);
  return true;
}

void KLineSeries::ApplyForwardAdjust(int from) {
  if (weightCount <= 0 || barCount <= 0 || !weights) return;
  for (int i = std::max(from, 0); i < barCount; ++i) {
    KLINEREC& bar = bars[i];
    for (int k = 0; k < weightCount; ++k) {
      const WEIGHTREC& w = weights[k];
      if (ComparePackedDate(w.date, bar.time) <= 0) continue;
      const double b = w.bonus * 0.0001, r = w.rights * 0.0001, c = w.converted * 0.0001;
      const double pr = w.rightsPrice, d = w.dividend;
      const double scale = 10 + b + r + c;
      for (int32_t* price : {&bar.close, &bar.open, &bar.high, &bar.low}) {
        *price = ToPrice((10.0 * *price - d + r * pr) / scale);
      }
    }
  }
}

void KLineSeries::ApplyBackwardAdjust(int from) {
  if (weightCount <= 0 || barCount <= 0 || !weights) return;
  int k = 0;
  for (int i = std::max(from, 0); i < barCount; ++i) {
    KLINEREC& bar = bars[i];
    while (k < weightCount && ComparePackedDate(weights[k].date, bar.time) <= 0) ++k;
    for (int j = k - 1; j >= 0; --j) {
      const WEIGHTREC& w = weights[j];
      if (ComparePackedDate(bar.time, w.date) < 0) continue;
      const double b = w.bonus * 0.0001, r = w.rights * 0.0001, c = w.converted * 0.0001;
      const double pr = w.rightsPrice, d = w.dividend;
      const double scale = 10 + b + r + c;
      for (int32_t* price : {&bar.close, &bar.open, &bar.high, &bar.low}) {
        *price = ToPrice((scale * *price - r * pr + d) * 0.1);
      }
    }
  }
}

bool KLineSeries::HasWeightInRange(uint32_t from, uint32_t to) const {
  return ::HasWeightInRange(weights, weightCount, from, to);
}

bool KLineSeries::FormatWeightTip(char* buffer, int size, uint32_t from, uint32_t to) const {
  return ::FormatWeightTip(weights, weightCount, stkInfo, buffer, size, from, to);
}

bool KLineSeries::ReloadData(COverlappedStock* overlays, HWND window, double bigOrderVolume) {
  const uint32_t now = GetTickCount();
  if (reloadSeen && reloadInstrument.market == instrument.market &&
      reloadInstrument.code == instrument.code && now - reloadTick < kReloadPause) {
    return false;
  }
  reloadSeen = true;
  reloadInstrument = instrument;
  reloadTick = now;
  if (!GetNormalClnt()) return false;

  const int fileType = KLineSourceFile(cycle, cycleN);
  if (instrument.market < MarketCount && MarketTable[instrument.market] && stkInfo) {
    const TMarketData& market = *MarketTable[instrument.market];
    DeleteBarFile(market, stkInfo->code, fileType);
    DeleteDataFile(market, stkInfo->code, "trend", ".tr4");
    DeleteDataFile(market, stkInfo->code, "tick", ".nt2");
  }
  const bool minutes = (cycle >= kCycleMin1 && cycle <= kCycleMin60) || cycle == kCycleMin120 ||
                       cycle == kCycleMin240;
  for (COverlappedStock* e = overlays; e; e = e->next) {
    const STKINFO* record = GetStkInfo(e->instrument);
    if (!record || e->instrument.market >= MarketCount || !MarketTable[e->instrument.market]) continue;
    const TMarketData& market = *MarketTable[e->instrument.market];
    DeleteBarFile(market, record->code, fileType);
    if (minutes) {
      DeleteDataFile(market, record->code, "trend", ".tr4");
      DeleteDataFile(market, record->code, "tick", ".nt2");
    }
  }
  OpenSeriesAgents(0, instrument, overlays, true, window, bigOrderVolume);
  LoadSeries(overlays, true, 2, window);
  return true;
}

namespace kline_testing {
Allocator SetAllocator(Allocator allocator) {
  const Allocator previous = allocate;
  allocate = allocator ? allocator : GuardedAlloc;
  return previous;
}
void ForgetLastReload() { reloadSeen = false; }
}  // namespace kline_testing
