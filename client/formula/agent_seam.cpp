#include "client/formula/agent_seam.h"

namespace {

class NoAgentSeam final : public DataAgentSeam {
 public:
  int Open(const STKPTR&, int, int, HWND, int) override { return -1; }
  void Release(int, HWND, int) override {}
  const KLINEREC* GetSeries(int, uint32_t* count) override {
    if (count) *count = 0;
    return nullptr;
  }
};

NoAgentSeam g_noAgent;
DataAgentSeam* g_seam = &g_noAgent;

}  // namespace

DataAgentSeam& GetDataAgentSeam() { return *g_seam; }

void SetDataAgentSeam(DataAgentSeam* seam) { g_seam = seam ? seam : &g_noAgent; }
