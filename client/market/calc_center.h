// The calculator registry: the one place that hands out the calculators, each type created on
// its first request and kept until the main window closes.
//
// Threads: the registry is created on the GUI thread before any login thread starts, but a
// calculator type may first be asked for on the login thread while the GUI thread looks others
// up; GetCalculator is safe from any thread. Clear and ReleaseInstance run at the main window's
// close, when no other thread asks any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "client/market/calculators.h"

class CalcCenter {
 public:
  // The registry, created empty on the first call; never null.
  static CalcCenter* GetInstance();
  // Destroys the registry (clearing it) and forgets it; nothing when there is none.
  static void ReleaseInstance();

  CalcCenter() = default;
  CalcCenter(const CalcCenter&) = delete;
  CalcCenter& operator=(const CalcCenter&) = delete;
  ~CalcCenter();

  // The calculator of a type, created on the first request: 0 CommonCalculator, 1
  // OptionsCalculator, 2 ArbitrageCalculator; null, with nothing stored, for any other type.
  // The registry owns it: callers keep it no longer than the main window lives.
  CommonCalculator* GetCalculator(uint8_t type);

  // Deletes every calculator and empties the registry; later requests create new ones.
  void Clear();

 private:
  friend struct OptionsTestPeer;
  static constexpr int kTypes = 3;
  // Keyed by the type byte sign-extended, as the registry has always stored it; changed only
  // under lock_.
  std::map<uint32_t, CommonCalculator*> calculators_;
  std::mutex lock_;
  // The made calculators by type, read without the lock once set.
  std::atomic<CommonCalculator*> made_[kTypes] = {};
};
