// The three chart-data-agent calls that quoted cross-instrument references need, behind one
// settable interface until the real agents exist. The default answers "no agent".
#pragma once

#include <cstdint>

#include "client/market/kline_files.h"
#include "client/market/market_types.h"
#include "platform/win32/types.h"

class DataAgentSeam {
 public:
  virtual ~DataAgentSeam() = default;
  // Finds or opens the agent of (instrument, series kind, period) and subscribes window;
  // the agent index, or -1 when none can be had.
  virtual int Open(const STKPTR& instrument, int seriesKind, int period, HWND window, int mode) = 0;
  // Removes window from the agent's subscribers.
  virtual void Release(int agent, HWND window, int mode) = 0;
  // The agent's bars (oldest first) and their count; null and 0 when it has none.
  virtual const KLINEREC* GetSeries(int agent, uint32_t* count) = 0;
};

// The seam in use; never null (the built-in default opens nothing).
DataAgentSeam& GetDataAgentSeam();
// Installs seam (null restores the default); the caller keeps it alive while installed.
void SetDataAgentSeam(DataAgentSeam* seam);
