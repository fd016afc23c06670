// The data-centre registry: the derived data sets that several views share (1 the option data
// centre, 2 the status-bar instruments), each created on first use and owned here.
//
// Threads: InitDataRegistries, run by the main routine on the GUI thread before any login thread
// starts, creates the registry and every calculator type, so that later threads only look them
// up; a rebuild during a quote login (ReloadAll) runs on the login thread while the login window
// is modal, every other call on the GUI thread. No lock for that reason.
#pragma once

#include <cstdint>
#include <map>

#include "client/foundation/system_messages.h"
#include "platform/win32/types.h"

// Creates the calculator registry with calculator types 0, 1 and 2, and the data-centre
// registry. Call once on the GUI thread before any thread that uses them starts.
void InitDataRegistries();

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
  // Replaces every centre by a new one of types 1 and 2 and loads them in type order; window,
  // when not null, is first posted UM_DATA_INIT (0, 0), then each centre posts its own step.
  // Always true.
  bool ReloadAll(HWND window);

 private:
  std::map<uint32_t, CommonDataCenter*> centers_;
};
