// The status-bar instrument centre (data-centre type 2): three instruments the user picks for
// the status bar (Setting.ini [StatusBar] Stock1 to Stock3) and a fourth slot fixed to index
// 000300 of market 1000. A slot text is "name,market id,code,kind"; the kind picks the quote
// column shown (0 volume, 1 open interest, other amount).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/market/market_types.h"
#include "client/market/data_center.h"

class SBStockDataCenter : public CommonDataCenter {
 public:
  // Quote-board column ids a slot shows.
  static constexpr int32_t kVolumeColumn = 7;
  static constexpr int32_t kOpenInterestColumn = 59;
  static constexpr int32_t kAmountColumn = 8;

  SBStockDataCenter() = default;
  ~SBStockDataCenter() override = default;

  // Reads the three settings again and resolves the four slots; window, when not null, is first
  // posted UM_DATA_INIT (2, 0). A slot whose instrument cannot be found keeps its earlier one.
  void Load(HWND window) override;

  // Slot 0 to 3; before the first load, or for another slot, "", null and the amount column.
  // The name is owned by the centre.
  const char* GetSlotName(int slot) const;
  // The slot instrument's record; null when the slot has none.
  STKINFO* GetSlotStock(int slot) const;
  int32_t GetSlotField(int slot) const;

 private:
  // Applies the setting "Stock<slot + 1>", or fallback when it does not have four fields.
  void LoadSlot(int slot, const char* fallback);
  // Applies a four-field slot text; any other text changes nothing.
  void SetSlot(int slot, const char* text);

  int32_t slotCount_ = 0;
  std::vector<std::string> names_;
  std::vector<STKPTR> stocks_;
  std::vector<int32_t> fields_;
};
