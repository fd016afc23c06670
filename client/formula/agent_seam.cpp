/*
 * Passes the formula engine's agent calls on to the chart data agents, through one pointer that
 * decides who answers. The pointer starts at the static chartAgents, and SetDataAgentSeam swaps it
 * or puts it back.
 */
#include "client/formula/agent_seam.h"

#include "client/market/data_agent.h"

namespace {

bool IsSlot(int agent) { return agent >= 0 && agent < DataAgentArray.GetCount(); }

class ChartAgentSeam final : public DataAgentSeam {
 public:
  int Open(const STKPTR& instrument, int seriesKind, int period, HWND window, int mode) override {
    return CDataAgent::Open(instrument, seriesKind, static_cast<uint32_t>(period),
                            reinterpret_cast<intptr_t>(window), mode);
  }
  void Release(int agent, HWND window, int mode) override {
    // An index outside the array, such as the -1 of a failed Open, is ignored.
    if (IsSlot(agent)) CDataAgent::Release(agent, reinterpret_cast<intptr_t>(window), mode);
  }
  const KLINEREC* GetSeries(int agent, uint32_t* count) override {
    // Cleared first, so that each early return below leaves the caller with 0 bars.
    if (count) *count = 0;
    // Formulas read bars only; a tick or trend agent has none to give.
    if (!IsSlot(agent) || !AgentAt(agent).IsBarKind()) return nullptr;
    const void* records = nullptr;
    int n = 0;
    CDataAgent::GetSeries(agent, &records, &n);
    if (!records || n <= 0) return nullptr;
    if (count) *count = static_cast<uint32_t>(n);
    return static_cast<const KLINEREC*>(records);
  }
};

ChartAgentSeam chartAgents;
DataAgentSeam* seam = &chartAgents;

}  // namespace

DataAgentSeam& GetDataAgentSeam() { return *seam; }

void SetDataAgentSeam(DataAgentSeam* stand_in) { seam = stand_in ? stand_in : &chartAgents; }
