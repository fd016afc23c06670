// The data-centre registry: the derived data sets that several views share (1 the option data
// centre, 2 the status-bar instruments), each created on first use and owned here.
//
// Threads: the registry and its centres are created on the GUI thread before any login thread
// starts (the main form asks for them in its creation, as it does for the calculators); a later
// rebuild during a quote login runs on the login thread while the login window is modal, every
// other call on the GUI thread. No lock for that reason.
#pragma once

#include <cstdint>
#include <map>

#include "platform/win32/types.h"

// Base of every data centre.
class CommonDataCenter {
 public:
  CommonDataCenter() = default;
  CommonDataCenter(const CommonDataCenter&) = delete;
  CommonDataCenter& operator=(const CommonDataCenter&) = delete;
  virtual ~CommonDataCenter() = default;
  // Rebuilds the centre; window, when not null, receives its progress message.
  virtual void Load(HWND window) = 0;
};

class DataCenter {
 public:
  // The registry, created empty on the first call; never null.
  static DataCenter* GetInstance();
  // Destroys the registry (deleting its centres) and forgets it; nothing when there is none.
  static void ReleaseInstance();

  DataCenter() = default;
  DataCenter(const DataCenter&) = delete;
  DataCenter& operator=(const DataCenter&) = delete;
  ~DataCenter();

  // The centre of the type, created (empty, not loaded) when the registry holds none; null for a
  // type without a centre. Callers cast it to the class of the type they asked for.
  CommonDataCenter* GetCenter(uint8_t type);
  // A new empty centre of the type in place of an entry without one; null (nothing stored) for
  // a type without a centre.
  CommonDataCenter* CreateCenter(uint32_t type);
  // Deletes every centre and empties the registry.
  void Clear();

 private:
  std::map<uint32_t, CommonDataCenter*> centers_;
};
