#include "client/mainframe/contract_code_map.h"

#include <cstring>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

namespace {

const STKINFO* MapInMarket(const char* code, int marketIndex) {
  if (const STKINFO* hit = MapContractCode(code, marketIndex)) return hit;
  if (strlen(code) != 5) return nullptr;
  // Exchanges that list a one-digit year: the peer drops the decade digit.
  char widened[7] = {code[0], code[1], '1', code[2], code[3], code[4], 0};
  return MapContractCode(widened, marketIndex);
}

}  // namespace

bool MapContractToInstrument(const char* code, STKPTR& out) {
  if (!code || !*code) return false;
  const int n = GetMapPriorityCount();
  for (int i = 0; i < n; ++i) {
    if (const STKINFO* hit = MapInMarket(code, GetMapPriorityMarket(i))) {
      out.FromRecord(hit);
      return true;
    }
  }
  return false;
}
