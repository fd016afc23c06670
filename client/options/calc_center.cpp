/*
 * Keeps one calculator per type in a map that owns them, creating each when GetCalculator first
 * misses it and deleting all of them in Clear, which the destructor also runs.
 */
#include "client/options/calc_center.h"

namespace {

CalcCenter* instance = nullptr;

}  // namespace

CalcCenter* CalcCenter::GetInstance() {
  if (!instance) instance = new CalcCenter;
  return instance;
}

void CalcCenter::ReleaseInstance() {
  delete instance;
  // Without this the next GetInstance would return the deleted registry.
  instance = nullptr;
}

CalcCenter::~CalcCenter() { Clear(); }

CommonCalculator* CalcCenter::GetCalculator(uint8_t type) {
  // Type 128 gives the key 0xFFFFFF80, not 128; types 0 to 2 keep their value.
  const uint32_t key = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(type)));
  auto found = calculators_.find(key);
  if (found != calculators_.end() && found->second) return found->second;

  CommonCalculator* calculator = nullptr;
  switch (type) {
    case 0:
      calculator = new CommonCalculator;
      break;
    case 1:
      calculator = new OptionsCalculator;
      break;
    case 2:
      calculator = new ArbitrageCalculator;
      break;
    default:
      return nullptr;
  }
  calculators_[key] = calculator;
  return calculator;
}

void CalcCenter::Clear() {
  for (auto& entry : calculators_) {
    delete entry.second;
    entry.second = nullptr;
  }
  calculators_.clear();
}
