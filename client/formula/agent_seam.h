// The chart-data-agent calls of the formula engine (quoted cross-instrument references and
// overlaid instruments), behind one interface so that tests can stand in a fixed series. By
// default the calls go to the chart data agents.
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

// The seam in use; never null.
DataAgentSeam& GetDataAgentSeam();
// Test hook: installs a stand-in (null restores the chart data agents); the caller keeps it
// alive while installed.
void SetDataAgentSeam(DataAgentSeam* seam);
