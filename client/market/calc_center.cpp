/*
 * Creates the registry and its calculators on first use, behind double-checked locking: an acquire
 * load serves later calls without a lock, and a mutex lets one thread at a time create. A release
 * store publishes the finished object. Ownership runs downward: ReleaseInstance deletes the
 * registry, whose destructor clears the calculators.
 */
#include "client/market/calc_center.h"

namespace {

std::atomic<CalcCenter*> instance{nullptr};
std::mutex instanceLock;

}  // namespace

CalcCenter* CalcCenter::GetInstance() {
  if (CalcCenter* center = instance.load(std::memory_order_acquire)) return center;
  std::lock_guard<std::mutex> guard(instanceLock);
  // Checked again under the lock, since another thread may have created the registry after the
  // load above.
  if (!instance.load(std::memory_order_relaxed))
    instance.store(new CalcCenter, std::memory_order_release);
  return instance.load(std::memory_order_relaxed);
}

void CalcCenter::ReleaseInstance() {
  std::lock_guard<std::mutex> guard(instanceLock);
  delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

CalcCenter::~CalcCenter() { Clear(); }

CommonCalculator* CalcCenter::GetCalculator(uint8_t type) {
  if (type >= kTypes) return nullptr;
  if (CommonCalculator* made = made_[type].load(std::memory_order_acquire)) return made;

  std::lock_guard<std::mutex> guard(lock_);
  // Types that get this far are 0 to 2, which sign extension leaves unchanged.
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
  made_[type].store(calculator, std::memory_order_release);
  return calculator;
}

void CalcCenter::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // The lock-free slots are emptied before the deletes, so a later GetCalculator goes through the
  // map and builds anew.
  for (auto& made : made_) made.store(nullptr, std::memory_order_release);
  for (auto& entry : calculators_) {
    delete entry.second;
    entry.second = nullptr;
  }
  calculators_.clear();
}
