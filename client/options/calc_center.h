// The calculator registry: the one place that hands out the calculators, each type created on
// its first request and kept until the main window closes.
//
// Threads: the registry and the calculator types are created on the GUI thread before any login
// thread starts (the main form asks for them early in its creation, as it does for the data
// centres of DataCenter); afterwards other threads only look calculators up. The registry has no
// lock of its own for that reason.
#pragma once

#include <cstdint>
#include <map>

#include "client/options/calculators.h"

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
  // Keyed by the type byte sign-extended, as the registry has always stored it.
  std::map<uint32_t, CommonCalculator*> calculators_;
};
