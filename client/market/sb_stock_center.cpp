#include "client/market/sb_stock_center.h"

#include <cstdlib>

#include "client/foundation/configure_mgr.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "platform/win32/messages.h"

namespace {

// Slot 3 is not configurable: the contribution column needs the reference of this index.
const char* const kFixedSlot = "300,1000,000300,2";
const char* const kSlotDefaults[3] = {"沪,1000,000001,2", "深,1001,399001,2", kFixedSlot};

// Market index 255 derives kind 255 on every copy, so the handle stays "no instrument".
const STKPTR kNoStock(255, 255, 0xFFFF);

// Decimal text as the settings hold it (blanks, sign, digits; 0 without digits), saturated.
long long Decimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::vector<std::string> SplitFields(const char* text) {
  std::vector<std::string> fields;
  CalcCenter::GetInstance()->GetCalculator(0)->Split(text, ",", fields);
  return fields;
}

}  // namespace

void SBStockDataCenter::Load(HWND window) {
  if (window) PostMessageA(window, UM_DATA_INIT, 2, 0);
  slotCount_ = 4;
  names_.resize(4);
  stocks_.resize(4, kNoStock);
  fields_.resize(4, kAmountColumn);
  for (int slot = 0; slot < 3; ++slot) LoadSlot(slot, kSlotDefaults[slot]);
  SetSlot(3, kFixedSlot);
}

void SBStockDataCenter::LoadSlot(int slot, const char* fallback) {
  const std::string key = "Stock" + std::to_string(slot + 1);
  const std::string text = ConfigureMgr::GetInstance()->GetString(4, "StatusBar", key.c_str(), fallback);
  SetSlot(slot, SplitFields(text.c_str()).size() == 4 ? text.c_str() : fallback);
}

void SBStockDataCenter::SetSlot(int slot, const char* text) {
  const std::vector<std::string> f = SplitFields(text);
  if (f.size() != 4) return;
  names_[slot] = f[0];
  const long long id = Decimal(f[1]);
  TMarketData* market = id >= 0 && id <= 0xFFFF ? FindMarketById(static_cast<int>(id)) : nullptr;
  if (market) {
    if (STKINFO* s = FindStkInMarket(f[2].c_str(), market->MarketIndex)) {
      stocks_[slot] = STKPTR(s->market, 0, s->codeIndex);
    }
  }
  const long long kind = Decimal(f[3]);
  fields_[slot] = kind == 0 ? kVolumeColumn : kind == 1 ? kOpenInterestColumn : kAmountColumn;
}

// Slots outside the loaded ones read as empty rather than past the vectors.
const char* SBStockDataCenter::GetSlotName(int slot) const {
  return slot >= 0 && slot < slotCount_ ? names_[slot].c_str() : "";
}

STKINFO* SBStockDataCenter::GetSlotStock(int slot) const {
  if (slot < 0 || slot >= slotCount_ || !stocks_[slot].IsValid()) return nullptr;
  return GetStkInfo(stocks_[slot]);
}

int32_t SBStockDataCenter::GetSlotField(int slot) const {
  return slot >= 0 && slot < slotCount_ ? fields_[slot] : kAmountColumn;
}
