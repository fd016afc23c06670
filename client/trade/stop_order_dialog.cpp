/*
 * Edits the stops of one holding on a separate list and hands them to the position only on a
 * successful save. EditPositionStops creates the state, runs the window and refreshes the list
 * columns; the state fills lots without a stop with blank rows so that the rows add up to what is
 * held. While it lives, its binding is published through OpenStopDialog, and fills arrive by way
 * of FeedOpen and OnPositionChanged. Warnings and requests to close are stored for the window to
 * pick up. Records are found by key each time, because the position list can be rebuilt meanwhile.
 */
#include "client/trade/stop_order_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace {

StopOrderDialogState* g_open = nullptr;

// The key leaves out whether lots are from today or earlier, so two records of one holding both
// match and Held can add them up.
bool SameHolding(const InvestorPosition_Lite& p, const StopDialogBinding& b) {
  return p.stk.market == b.stk.market && p.stk.code == b.stk.code && p.direction == b.direction &&
         p.hedgeFlag == b.hedgeFlag;
}

// A free function because the binding holds plain function pointers. The window is told through
// OnChanged only after the state has taken the change; false means that no dialog is open or that
// the position belongs to another holding.
bool FeedOpen(InvestorPosition_Lite* position, const StopOrder* entry) {
  if (!g_open || !g_open->OnPositionChanged(position, entry)) return false;
  if (g_open->OnChanged) g_open->OnChanged();
  return true;
}

// The lists may have been rebuilt: the dialog already finds its holding by key each time.
void RebindOpen(InvestorPosition_Lite*) {}

const char* HedgeName(char flag) {
  switch (flag) {
    case '1': return "投机";
    case '2': return "套利";
    default: return "保值";
  }
}

// Text without a leading number gives 0, which the editors treat as no price.
double ParsePrice(const char* text) { return text ? std::atof(text) : 0; }

}  // namespace

StopOrderDialogState* OpenStopDialogState() { return g_open; }

// Needs a long or short position with lots. True means that the dialog ran, whether or not the
// user saved.
bool EditPositionStops(InvestorPosition_Lite* position,
                       const std::function<void(StopOrderDialogState&)>& runModal) {
  if (!position || position->volume <= 0 || (position->direction != '2' && position->direction != '3'))
    return false;
  if (position->stk.market >= MarketCount) {
    MessageBoxA(nullptr, "该商品不存在或不可交易。  ", "提示", MB_ICONINFORMATION | MB_TOPMOST);
    return false;
  }
  // The record may move while the dialog runs: keep what names it.
  char line[96];
  std::snprintf(line, sizeof line, "3|手动修改|%s|%c|%c", position->code, position->direction,
                position->hedgeFlag);
  InvestorPosition_Lite* after = nullptr;
  {
    // The inner scope ends the state, and with it the published binding, before the closing log
    // line and the column refresh.
    StopOrderDialogState state(position);
    GetTradeLogBook().TradeLog(kLogStops, line);
    if (runModal) runModal(state);
    // Looked up while the state still has the key; the pointer passed in may be stale by now. Null
    // when the holding was closed meanwhile.
    after = state.Position();
  }
  // Only the leading mark changes: "3|手动修改|cu2602|2|1" becomes "4|手动修改|cu2602|2|1".
  line[0] = '4';
  GetTradeLogBook().TradeLog(kLogStops, line);
  if (after) ShowPositionStops(after, true);
  return true;
}

StopOrderDialogState::StopOrderDialogState(InvestorPosition_Lite* position) {
  binding_.stk = position->stk;
  binding_.direction = position->direction;
  binding_.hedgeFlag = position->hedgeFlag;
  binding_.OnPositionChanged = FeedOpen;
  binding_.SetPosition = RebindOpen;
  g_open = this;
  OpenStopDialog = &binding_;
  // Edits go to this list of the dialog's own, so leaving without a save keeps the position's
  // stops as they were.
  editList_ = StopOrderPointer::Create(position->stops);
  if (const CContractInfo* row = FindContractByStk(position->stk)) {
    priceTick_ = row->priceTick;
    defaultVolume_ = row->defCloseVol;
  }
  const STKINFO* info = GetStkInfo(position->stk);
  decimals_ = info ? info->reserved1 : 2;
  char text[160];
  const bool speculationOnly =
      GetPrivateProfileIntA("Trade", "OnlySpeculation", 0, "..\\cfg\\usersetting.ini") != 0;
  const char* side = position->direction == '2' ? "买入" : "卖出";
  if (speculationOnly)
    std::snprintf(text, sizeof text, "为 %s （%s）设置止损止盈。", position->code, side);
  else
    std::snprintf(text, sizeof text, "为 %s （%s,%s）设置止损止盈。", position->code, side,
                  HedgeName(position->hedgeFlag));
  caption_ = text;
  // Last, because it needs the key, the list and the default volume set above.
  Refill(false);
}

StopOrderDialogState::~StopOrderDialogState() {
  // Save leaves the pointer null after handing the rows over; otherwise the list is destroyed when
  // its last reference goes.
  if (editList_ && editList_->Release()) StopOrderPointer::Destroy(editList_);
  if (g_open == this) {
    g_open = nullptr;
    OpenStopDialog = nullptr;
  }
}

// The result points into the position array and holds only until that changes, so callers ask
// again instead of keeping it. With two records of the holding the first is returned.
InvestorPosition_Lite* StopOrderDialogState::Position() const {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i)
    if (SameHolding(positions.GetData()[i], binding_)) return &positions.GetData()[i];
  return nullptr;
}

int StopOrderDialogState::Held() const {
  int held = 0;
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    const InvestorPosition_Lite& p = positions.GetData()[i];
    if (p.volume > 0 && SameHolding(p, binding_)) held += p.volume;
  }
  return held;
}

// 0 means no usable price, and callers then skip their comparisons. The raw value is a whole
// number: with a divisor of 10, 995 is 99.5. Testing for more than 0 also drops the negative
// no-value marker.
double StopOrderDialogState::LastPrice() const {
  const STKPTR& stk = binding_.stk;
  if (stk.market >= MarketCount) return 0;
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = GetMarketData(stk.market);
  if (!info || !market || !market->RealData || stk.code >= market->Capacity) return 0;
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  const int32_t last = market->RealData[stk.code].last;
  return last > 0 ? last / divisor : 0;
}

void StopOrderDialogState::SetMode(Mode mode) {
  mode_ = mode;
  Refill(true);
}

// Adds blank rows until the rows cover the holding. For 5 uncovered lots and a default volume of 2
// the rows are 2, 2 and 1; one-lot mode makes five rows, and the remaining mode a single row of 5.
// With fromButton set, existing blank rows go first, so their lots are divided anew.
void StopOrderDialogState::Refill(bool fromButton) {
  if (!editList_) return;
  const int held = Held();
  if (fromButton) editList_->PurgeEmptyEntries(-1);
  int64_t uncovered = held - editList_->GetTotalVolume();
  // Without a default from the contract, the lots uncovered at this moment become the default and
  // stay so for later calls.
  if (defaultVolume_ == 0) defaultVolume_ = static_cast<int>(std::clamp<int64_t>(uncovered, INT32_MIN, INT32_MAX));
  const int dayOnly = GetTradingParams().StopExpiredDefault;
  while (uncovered > 0) {
    int volume = static_cast<int>(std::min<int64_t>(uncovered, INT32_MAX));
    if (mode_ == Mode::OneLot) volume = 1;
    // A default taken while the rows exceeded the holding is below 1: one lot keeps it ending.
    if (mode_ == Mode::DefaultVolume) volume = defaultVolume_ < 1 ? 1 : defaultVolume_;
    if (volume > uncovered) volume = static_cast<int>(uncovered);
    // The remainder shrinks only after a successful add, so carrying on after a failure would loop
    // without end.
    if (!editList_->AddEntry(binding_.stk, volume, 0, 0, 0, 0, dayOnly)) break;
    uncovered -= volume;
  }
}

// Walks the list to the row; null for a negative row or one past the end, which callers take as
// nothing to do.
StopOrder* StopOrderDialogState::Entry(int row) const {
  if (!editList_ || row < 0) return nullptr;
  StopOrder* e = editList_->First;
  for (int i = 0; e && i < row; ++i) e = e->Next;
  return e;
}

int StopOrderDialogState::RowCount() const { return editList_ ? editList_->Count() : 0; }

std::array<std::string, StopOrderDialogState::kColumns> StopOrderDialogState::RowTexts(int row) const {
  std::array<std::string, kColumns> out;
  const StopOrder* e = Entry(row);
  if (!e) return out;
  char text[64];
  std::snprintf(text, sizeof text, "%u-%02u-%02u %02u:%02u", e->SetTime.Year(), e->SetTime.Month(),
                e->SetTime.Day(), e->SetTime.Hour(), e->SetTime.Minute());
  out[kSetTime] = text;
  std::snprintf(text, sizeof text, "%i", e->Volume);
  out[kVolume] = text;
  // The negated comparison turns zero, tiny and not-a-number values alike into an empty cell.
  auto price = [&](double v) -> std::string {
    if (!(v > kStopPriceEpsilon)) return {};
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", decimals_, v);
    return t;
  };
  out[kStop] = price(e->StopPrice);
  out[kTrail] = e->HasStop() ? price(e->TrailStep) : std::string();
  out[kTake] = price(e->TakePrice);
  out[kValidity] = e->ValidDate != 0 ? "当日" : "永久";
  return out;
}

// The most lots this row may have: its own plus those no active row uses. With 5 held and active
// rows of 2 and 1, the row of 2 may grow to 2 + 5 - 3 = 4, while a blank row may have 5 - 3 = 2.
int StopOrderDialogState::VolumeLimit(int row) const {
  const StopOrder* e = Entry(row);
  if (!e) return 0;
  const int own = (e->HasStop() || e->HasTake()) ? e->Volume : 0;
  return static_cast<int>(std::clamp<int64_t>(own + Held() - editList_->GetActiveVolume(), INT32_MIN, INT32_MAX));
}

void StopOrderDialogState::EditVolume(int row, const char* text) {
  StopOrder* e = Entry(row);
  if (!e) return;
  e->Volume = text ? std::atoi(text) : 0;
  // The edited row may itself still be blank, so it is spared while it has lots. Refill is then
  // called without its own purge for the same reason: a blank row of 5 cut to 2 stays, and a new
  // one of 3 follows. The entry pointer is not used after this, as the purge may have removed it.
  editList_->PurgeEmptyEntries(e->Volume > 0 ? row : -1);
  Refill(false);
}

// A stop must lie on the losing side of the last price; one equal to it is refused too, since it
// would fire at once. A refused price is stored as 0, so the old one does not come back, and the
// warning is queued. With no last price the entry is taken unchecked.
void StopOrderDialogState::EditStop(int row, const char* text) {
  StopOrder* e = Entry(row);
  if (!e) return;
  const double v = ParsePrice(text), last = LastPrice();
  int warning = 0;
  if (v > kStopPriceEpsilon && last != 0) {
    if (IsLong() && v >= last) warning = 1;
    if (!IsLong() && v <= last) warning = 2;
  }
  if (warning) Post(warning);
  e->StopPrice = warning ? 0 : v;
}

void StopOrderDialogState::EditTrail(int row, const char* text) {
  StopOrder* e = Entry(row);
  if (!e) return;
  const double v = ParsePrice(text), last = LastPrice();
  int warning = 0;
  if (v > kStopPriceEpsilon) {
    // The distance is followed from the current price, so without one there is no base to start
    // from and the step is refused.
    if (last != 0)
      e->TrailBase = last;
    else
      warning = 5;
  }
  if (warning) Post(warning);
  e->TrailStep = warning ? 0 : v;
}

// The mirror of EditStop: a long take must be above the last price, a short one below it.
void StopOrderDialogState::EditTake(int row, const char* text) {
  StopOrder* e = Entry(row);
  if (!e) return;
  const double v = ParsePrice(text), last = LastPrice();
  int warning = 0;
  if (v > kStopPriceEpsilon && last != 0) {
    if (IsLong() && v <= last) warning = 3;
    if (!IsLong() && v >= last) warning = 4;
  }
  if (warning) Post(warning);
  e->TakePrice = warning ? 0 : v;
}

// Only choice 1 ties the entry to the current trade date; 0 stands for no expiry.
void StopOrderDialogState::EditValidity(int row, int choice) {
  StopOrder* e = Entry(row);
  if (!e) return;
  e->ValidDate = choice == 1 ? static_cast<uint32_t>(GetTradeDateNumber()) : 0;
}

double StopOrderDialogState::StepPrice(double v, bool up, bool trailing) const {
  const double tick = priceTick_;
  if (tick <= 0) return v;
  if (!trailing && v < 0.01) {
    // An empty price starts one tick to the other side of the last price, so that the first step
    // lands on it: with last 100 and tick 0.5, up starts from 99.5 and gives 100.
    const double last = LastPrice();
    v = last != 0 ? (up ? last - tick : last + tick) : 0;
  }
  // Cutting to whole ticks brings a price back to the grid: 99.8 with tick 0.5 goes up to 100 and
  // down to 99. The small addend keeps a quotient that falls just short of a whole number from
  // losing a tick.
  return std::trunc((up ? v + tick : v - tick) / tick + 0.000001) * tick;
}

// Only the dialog's list is replaced; the position keeps its stops until Save.
void StopOrderDialogState::DeleteAll() {
  if (MessageBoxA(nullptr, "删除所有的止损止盈设置？  ", "确认",
                  MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
    return;
  if (editList_ && editList_->Release()) StopOrderPointer::Destroy(editList_);
  editList_ = StopOrderPointer::Create();
  Refill(false);
}

bool StopOrderDialogState::Save() {
  if (!editList_) return false;
  editList_->PurgeEmptyEntries(-1);
  const double last = LastPrice();
  bool wrong = false;
  if (last != 0) {
    for (StopOrder* e = editList_->First; e; e = e->Next) {
      if (IsLong())
        wrong |= (e->HasStop() && e->StopPrice >= last) || (e->HasTake() && e->TakePrice <= last);
      else
        wrong |= (e->HasStop() && e->StopPrice <= last) || (e->HasTake() && e->TakePrice >= last);
      // A trailing entry starts again from the price at saving, not from the one when it was
      // typed; without a stop to move, its step is cleared.
      if (e->TrailStep > kStopPriceEpsilon) {
        if (e->HasStop())
          e->TrailBase = last;
        else
          e->TrailStep = 0;
      }
    }
  }
  if (wrong) {
    MessageBoxA(nullptr,
                IsLong() ? "止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  "
                         : "止损止盈设置有误：\n\n止损价必须高于该商品的最新价，止盈价必须低于该商品的最新价。  ",
                "警告", MB_ICONWARNING | MB_TOPMOST);
    return false;
  }
  // Found again now: the list may have been rebuilt while the dialog was open.
  InvestorPosition_Lite* position = Position();
  // The holding is gone, so there is nothing to store, and true lets the dialog end.
  if (!position) return true;
  if (!position->stops) {
    // Makes the position a list to assign to; the placeholder entry gives way to the edited rows
    // below.
    AddPositionStop(position, 1, 1.0, 0, 0, 0, 0);
    position = Position();
  }
  if (position && position->stops) {
    // Saving the holding's stops is the user's answer to a failed one: it watches the price again.
    for (StopOrder* e = editList_->First; e; e = e->Next)
      if (e->HasFailed()) e->FireState = kStopArmed, e->FireId = 0;
    // The entries go into the existing list object, so another record of the holding that shares
    // it sees them as well.
    position->stops->Assign(editList_);
    if (editList_->Release()) StopOrderPointer::Destroy(editList_);
    editList_ = nullptr;
    GetTradeLogBook().TradeLog(kLogStops, "1|");
    // The file is written last, so it holds the entries as sorted and cut to the position's
    // volume.
    SortPositionStops(position);
    FitPositionStops(position);
    SaveStopOrders(position, true);
  }
  return true;
}

bool StopOrderDialogState::OnPositionChanged(InvestorPosition_Lite* position, const StopOrder* entry) {
  if (!position || !SameHolding(*position, binding_) || !editList_) return false;
  // True when rows had to be cut to the smaller holding. With none left the dialog asks to close;
  // otherwise open cell editors are dropped before the rows are rebuilt, and the user is warned.
  if (editList_->FitToPositionVolume(binding_.stk, binding_.direction, binding_.hedgeFlag)) {
    if (!editList_->First) {
      closeRequested_ = true;
    } else {
      editorsClosed_ = true;
      Refill(true);
      Post(6);
    }
    return true;
  }
  const int held = Held();
  if (held <= 0) {
    closeRequested_ = true;
  } else if (held < editList_->GetTotalVolume()) {
    // Only blank rows can be over: make them again for what is held.
    editorsClosed_ = true;
    Refill(true);
  }
  // A fill that brought its own stop adds it to the edited rows, since a later save replaces the
  // position's list and would lose it otherwise. The final Refill then divides the blank lots
  // again.
  if (entry && entry->Volume > 0) {
    editList_->AddEntry(binding_.stk, entry->Volume, entry->StopPrice, entry->TrailStep,
                        entry->TakePrice, entry->TrailBase, static_cast<int>(entry->ValidDate));
    editList_->Sort(binding_.direction);
    editList_->FitToPositionVolume(binding_.stk, binding_.direction, binding_.hedgeFlag);
    editorsClosed_ = true;
    Refill(true);
    Post(8);
  }
  return true;
}

// The swap hands each code out once and leaves the queue free for warnings that arrive while a
// message box is running its own message loop.
std::vector<int> StopOrderDialogState::TakePostedWarnings() {
  std::vector<int> out;
  out.swap(posted_);
  return out;
}

// Reading clears the flag, so one change closes the editors once.
bool StopOrderDialogState::TakeEditorsClosed() {
  bool was = editorsClosed_;
  editorsClosed_ = false;
  return was;
}

// The code is the index into the texts: 1 to 4 for prices on the wrong side, 5 for a trail without
// a price, 6 and 8 for fills. Codes without a text show nothing.
void StopOrderDialogState::ShowWarning(int code) {
  static const char* const kTexts[] = {
      nullptr,
      "止损价必须低于该商品的最新价，请重新设置。  ",
      "止损价必须高于该商品的最新价，请重新设置。  ",
      "止盈价必须高于该商品的最新价，请重新设置。  ",
      "止盈价必须低于该商品的最新价，请重新设置。  ",
      "最新价为 0 时，浮动止损无效。  ",
      "转让成交导致持仓数量变化，最接近现价的止损止盈已被修改数量或删除。  ",
      nullptr,
      "订立成交，已自动添加止损止盈设置。  ",
  };
  if (code < 1 || code > 8 || !kTexts[code]) return;
  MessageBoxA(nullptr, kTexts[code], "警告", MB_ICONWARNING | MB_TOPMOST);
}
