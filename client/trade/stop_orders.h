// Stop-loss, take-profit and trailing-stop entries of positions: the list shared by the position
// records of one contract, direction and hedge flag, its operations, and the per-investor stop
// files that carry the lists from one run to the next. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "client/trade/trade_log.h"
#include "client/trade/trade_records.h"

// Prices at or below this mean "none".
constexpr double kStopPriceEpsilon = 0.0001;

// What became of an entry's last firing. Kept in the record's last four bytes (zero in files of
// older writers, so they load armed); the fire id lies in its first four.
enum StopFireState : uint32_t {
  kStopArmed = 0,
  kStopSending = 1,        // fired, its closing order not yet answered
  kStopFailedUnknown = 2,  // the order went out but its fate is not known (or the run ended first)
  kStopFailedRefused = 3,  // refused by the trading system
};

// One entry in memory. The file holds it as the 56-byte StopFileRecord; Next is a real pointer
// here and is never read from or written to a file.
struct StopOrder {
  uint32_t FireId;  // names the order of a fired entry while it is sent; 0 otherwise
  CTime32 SetTime;
  int32_t Volume;
  StopOrder* Next;
  double StopPrice;
  double TrailStep;
  double TakePrice;
  double TrailBase;
  uint32_t ValidDate;  // yyyymmdd for a day-only entry, else 0
  uint32_t FireState;  // StopFireState

  bool HasStop() const { return StopPrice > kStopPriceEpsilon; }
  bool HasTake() const { return TakePrice > kStopPriceEpsilon; }
  bool IsValid() const { return Volume > 0 && (HasStop() || HasTake()); }
  // Watched by the monitor: neither on its way out nor failed.
  bool IsArmed() const { return FireState == kStopArmed; }
  bool HasFailed() const { return FireState == kStopFailedUnknown || FireState == kStopFailedRefused; }
};

#pragma pack(push, 1)
// The record of a "qxstop2" file.
struct StopFileRecord {
  uint32_t FireId;
  uint32_t SetTime;
  int32_t Volume;
  uint32_t Next;  // 0 as written, ignored as read
  double StopPrice;
  double TrailStep;
  double TakePrice;
  double TrailBase;
  uint32_t ValidDate;
  uint32_t FireState;
};
// The record of the older "qxstop1" file: the first 48 bytes of the above.
struct StopFileRecord1 {
  uint32_t reserved0;
  uint32_t SetTime;
  int32_t Volume;
  uint32_t Next;
  double StopPrice;
  double TrailStep;
  double TakePrice;
  double TrailBase;
};
#pragma pack(pop)
static_assert(sizeof(StopFileRecord) == 56 && sizeof(StopFileRecord1) == 48);
static_assert(offsetof(StopFileRecord, StopPrice) == 16 && offsetof(StopFileRecord, ValidDate) == 48);
static_assert(sizeof(StopOrder::Next) == sizeof(void*));

// The head of a list; heap blocks of the guarded allocator, like its entries.
struct StopOrderPointer {
  StopOrder* First = nullptr;
  int32_t RefCount = 1;

  StopOrderPointer() = default;
  // RefCount 1 with copies of the valid entries of other (null: empty).
  explicit StopOrderPointer(const StopOrderPointer* other);
  StopOrderPointer(const StopOrderPointer&) = delete;
  StopOrderPointer& operator=(const StopOrderPointer&) = delete;

  // A new empty head (RefCount 1) on the guarded heap; null when it cannot be allocated.
  static StopOrderPointer* Create(const StopOrderPointer* copyFrom = nullptr);
  // Frees a head made by Create, with any entries it still holds; null is ignored.
  static void Destroy(StopOrderPointer* head);

  void Assign(const StopOrderPointer* other);
  void AddRef() { ++RefCount; }
  // True when the last reference went: the entries are freed and the caller frees the head.
  bool Release();
  bool AddEntry(const STKPTR& stk, int volume, double stopPrice, double trailStep,
                double takePrice, double trailBase, int dayOnly);
  // Removes the entries that are not valid, except the one at keepIndex (-1: none kept).
  void PurgeEmptyEntries(int keepIndex);
  void Sort(char direction);
  // Cuts stop, then take-only, volume down to what the positions hold; true when anything was cut.
  bool FitToPositionVolume(const STKPTR& stk, char direction, char hedgeFlag);
  // Appends an entry the caller allocated.
  void Append(StopOrder* entry);
  void FreeEntries();
  int Count() const;

  // Sums in 64 bits: damaged or merged records cannot wrap them round.
  int64_t GetStopVolume() const;
  int64_t GetTakeVolume() const;
  int64_t GetActiveVolume() const;
  int64_t GetTotalVolume() const;
};

// > 0 when a belongs after b in a list of that direction ('2' long, else short).
int CompareStopOrders(char direction, const StopOrder* a, const StopOrder* b);
// The merge key of a price.
int64_t StopPriceKey(double price);

// ---- Per position -----------------------------------------------------------------------------

void SortPositionStops(InvestorPosition_Lite* position);
int CountPositionStops(const InvestorPosition_Lite* position);
void GetPositionStopSummary(const InvestorPosition_Lite* position, double* stopPrice,
                            int* stopVolume, double* takePrice, int* takeVolume);
bool FitPositionStops(InvestorPosition_Lite* position);
bool AddPositionStop(InvestorPosition_Lite* position, int volume, double stopPrice,
                     double trailStep, double takePrice, double trailBase, int dayOnly);
void ReleaseAllStops();

// ---- Stop files -------------------------------------------------------------------------------

// "<investor folder>stoporder\<code><direction><hedge>.sto"; "" when there is no investor folder
// or the code cannot name a file.
std::string StopOrderFilePath(const InvestorPosition_Lite& position);

// Rebuilds every position's list from the stop files; true when something could not be
// allocated. Orphan files are deleted only when positionsQueryOk says the position list came
// from a query that succeeded.
bool LoadStopOrders(int tradeDate, bool positionsQueryOk);
// Writes the file of position (every position when null); true when a write failed. With log,
// the stop settings are dumped to the trade log afterwards.
bool SaveStopOrders(const InvestorPosition_Lite* position, bool log);

// Fired entries whose closing order is on its way. Ids are never given twice in a run and are
// seeded apart from run to run, so an entry of an earlier run is never taken as in flight.
uint32_t NewStopFireId();
void EndStopFire(uint32_t id);
bool StopFireInFlight(uint32_t id);

// Whether a stored record may be loaded: a volume, at least one price, every price a finite
// number, a day it is valid on and a known fire state. Expired day-only records are sound.
bool StopRecordSound(const StopFileRecord& record);

// Event 3006: every stop setting, then the closing empty event.
void LogStopSettings(TradeLogBook& book);

namespace stop_orders_testing {
// Forgets which failures and codes the user was already told about.
void ResetNotices();
}  // namespace stop_orders_testing
