// The indicator store and the user's rights the K-line chart tests build their charts over.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/formula_types.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"

namespace tech_form_testing {

struct StoredIndicator {
  const char* name;
  const char* formula;
  uint32_t flags;  // placement bits and kIndexPasswordProtected
  std::vector<CQxIndexParam> params;
};

// A protected indicator is stored with the password "Secret".
inline void FillStore(const std::vector<StoredIndicator>& all) {
  QxIndexManager.Clear();
  CQxIndexGroup* g = index_testing::MakeGroup(&QxIndexManager, "常用");
  for (const StoredIndicator& s : all) {
    CQxIndex* x = index_testing::MakeIndicator(s.name, s.formula, s.flags);
    for (const CQxIndexParam& p : s.params) x->AddParam(p);
    if (s.flags & kIndexPasswordProtected) std::strcpy(x->password, "Secret");
    g->Add(x);
  }
}

inline void GrantAll(bool right20) {
  for (int i = 0; i < MarketCount; ++i)
    CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(GetMarketId(i)), 0xFFFFFFFFu};
  std::memset(CurrentUserRights.rightsMask, right20 ? 0xFF : 0, sizeof CurrentUserRights.rightsMask);
}

inline std::vector<std::string> Chain(const CQxIndex* head) {
  std::vector<std::string> names;
  for (const CQxIndex* p = head; p; p = p->next) names.push_back(p->name);
  return names;
}

}  // namespace tech_form_testing
