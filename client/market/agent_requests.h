// What the data agents ask of the quote client: the history a series lacks. The net room's
// request client fills it while it is the process-wide client; without one nothing is asked.
#pragma once

#include <cstdint>

class AgentRequests {
 public:
  // Bars of the cycle (cycleMinutes for the minute cycles) before the series' first one.
  virtual void RequestKLines(int marketIndex, int codeIndex, int force, int cycle,
                             int cycleMinutes, int moreHistory, intptr_t requester) = 0;
  // The day's ticks, the count newest ticks, the day's trend.
  virtual void RequestTicks(int marketIndex, int codeIndex, intptr_t requester) = 0;
  virtual void RequestRecentTicks(int marketIndex, int codeIndex, int count,
                                  intptr_t requester) = 0;
  virtual void RequestTrend(int marketIndex, int codeIndex, intptr_t requester) = 0;

 protected:
  ~AgentRequests() = default;
};

// The requests in use, null when there is no quote client. Not owned.
AgentRequests* GetAgentRequests();
void SetAgentRequests(AgentRequests* requests);
