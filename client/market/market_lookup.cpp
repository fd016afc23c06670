#include "client/market/market_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/foundation/configure_mgr.h"

namespace {

constexpr ConfigFileKind kTradingIni = 8;
constexpr int kMaxCodeLength = 64;

TMarketData* MarketAt(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount) return nullptr;
  return MarketTable[marketIndex];
}

}  // namespace

TMarketData* GetMarketData(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount) return MarketTable[0];
  return MarketTable[marketIndex];
}

int GetMarketId(int marketIndex) {
  const TMarketData* m = MarketAt(marketIndex);
  return m ? m->Info.marketId : 0;
}

int GetMarketIndex(int marketId) {
  for (int i = 0; i < MarketCount; ++i) {
    if (MarketTable[i] && MarketTable[i]->Info.marketId == marketId) return i;
  }
  return 255;
}

TMarketData* FindMarketById(int marketId) {
  const int i = GetMarketIndex(marketId);
  return i == 255 ? nullptr : MarketAt(i);
}

TMarketData* FindMarketByName(const char* text) {
  if (!text || !*text) return nullptr;
  for (int i = 0; i < MarketCount; ++i) {
    TMarketData* m = MarketTable[i];
    if (m && CodeEqualsNoCase(m->Info.shortName, sizeof m->Info.shortName, text, kMaxCodeLength)) {
      return m;
    }
  }
  return nullptr;
}

int FindTypeIndexByName(int marketIndex, const char* typeName) {
  const TMarketData* m = MarketAt(marketIndex);
  if (!m || !typeName) return -1;
  const int types = std::min<int>(m->Info.typeCount, kMaxTypeEntries);
  for (int t = 0; t < types; ++t) {
    const MKTTYPE& type = m->Info.types[t];
    if (CodeEqualsNoCase(type.typeName, sizeof type.typeName, typeName, kMaxCodeLength)) return t;
  }
  return -1;
}

STKINFO* GetStkInfo(const STKPTR& p) {
  TMarketData* m = MarketAt(p.market);
  if (!m || !m->NameTable || p.code >= m->InstrumentCount) return nullptr;
  return &m->NameTable[p.code];
}

STKINFOEX* GetStkInfoEx(const STKPTR& p) {
  TMarketData* m = MarketAt(p.market);
  if (!m || !m->ExchangeCodes || p.code >= m->InstrumentCount) return nullptr;
  return &m->ExchangeCodes[p.code];
}

void UpperContractCode(const STKPTR& p, char* out, size_t size) {
  if (!out || size == 0) return;
  std::memset(out, 0, size);
  const STKINFO* record = GetStkInfo(p);
  if (!record) return;
  const STKINFOEX* ex = GetStkInfoEx(p);
  const bool exchange = ex && ex->exchangeCode[0];
  const char* code = exchange ? ex->exchangeCode : record->code;
  const size_t length = strnlen(code, std::min(size - 1, exchange ? sizeof ex->exchangeCode : sizeof record->code));
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
}

STKINFO* FindStkByCode(const char* code, TMarketData* market) {
  if (!market || !code || !*code) return nullptr;
  const int row = market->FindCodeIndex(code);
  return row < 0 ? nullptr : &market->NameTable[row];
}

STKINFO* FindStkInMarket(const char* code, int marketIndex) {
  return FindStkByCode(code, MarketAt(marketIndex));
}

STKINFO* FindStkFromMarket(const char* code, int& marketIndex) {
  for (int i = std::max(marketIndex, 0); i < MarketCount; ++i) {
    if (STKINFO* s = FindStkByCode(code, MarketTable[i])) {
      marketIndex = i;
      return s;
    }
  }
  return nullptr;
}

int FindStkptrByCode(const char* code, int& marketIndex, STKPTR& p, int searchAll) {
  if (marketIndex < 0 || marketIndex >= MarketCount) return 0;
  STKINFO* s = FindStkByCode(code, MarketTable[marketIndex]);
  int found = marketIndex;
  for (int i = 0; !s && searchAll && i < MarketCount; ++i) {
    if (i == marketIndex) continue;
    s = FindStkByCode(code, MarketTable[i]);
    found = i;
  }
  if (!s) return 0;
  p = STKPTR(s->market, s->typeIndex, s->codeIndex);
  marketIndex = found;
  return 1;
}

STKINFO* FindStkInfoByCode(const char* code, int& marketIndex, int searchAll) {
  STKPTR p;
  if (!FindStkptrByCode(code, marketIndex, p, searchAll)) return nullptr;
  return GetStkInfo(p);
}

int MatchMonthCode(const char* a, const char* b, int four, int k) {
  if (!a || !b) return 0;
  const int drop = four - k;
  std::string la(a), lb(b);
  if (la.size() < lb.size()) std::swap(la, lb);
  if (drop <= 0 || la.size() != lb.size() + drop || la.size() < static_cast<size_t>(four)) {
    return 0;
  }
  la.erase(la.size() - four, drop);
  return CodeEqualsNoCase(la.c_str(), kMaxCodeLength, lb.c_str(), kMaxCodeLength) ? 1 : 0;
}

int MatchCodeByRules(const char* a, const char* b, const std::vector<int>& rules) {
  if (!a || !b) return 0;
  for (int rule : rules) {
    if (rule == 0 && CodeEqualsNoCase(a, kMaxCodeLength, b, kMaxCodeLength)) return 1;
    if (rule == 1 && MatchMonthCode(a, b, 4, 3)) return 1;
    if (rule == 2 && MatchMonthCode(a, b, 4, 2)) return 1;
  }
  return 0;
}

// Runs for every order, trade and position record of the trade interface: the settings it reads
// come from the store's read-once caches.
STKINFO* MapContractCode(const char* code, int marketIndex) {
  TMarketData* m = MarketAt(marketIndex);
  if (!code || !*code || !m || !m->ExchangeCodes || !m->NameTable) return nullptr;
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();

  std::string target = cfg->GetCachedString(kTradingIni, "CodeMapping", code, "");
  if (target.empty()) {
    target = code;
  } else if (target.size() > 31) {
    target.resize(31);
  }

  char key[16];
  snprintf(key, sizeof key, "%d", m->MarketId);
  const char* defaultRules = (m->MarketId == 2200 || m->MarketId == 2201) ? "0,1" : "0";
  // Whether any listed rule matches does not depend on the order of the list.
  std::vector<int> rules;
  for (int rule = 0; rule <= 2; ++rule) {
    if (cfg->IntListContains(kTradingIni, "MarketCodeMapRule", key, defaultRules, rule, ",")) {
      rules.push_back(rule);
    }
  }
  const bool byQuoteCode =
      cfg->IntListContains(kTradingIni, "Option", "ContractMapByQXCode", "", m->MarketId, ",");

  for (int row = 0; row < m->InstrumentCount; ++row) {
    char exchange[sizeof(STKINFOEX) + 1] = {};
    memcpy(exchange, m->ExchangeCodes[row].exchangeCode, sizeof(STKINFOEX));
    if (MatchCodeByRules(exchange, target.c_str(), rules)) return &m->NameTable[row];
    if (byQuoteCode) {
      char quote[sizeof m->NameTable[row].code + 1] = {};
      memcpy(quote, m->NameTable[row].code, sizeof m->NameTable[row].code);
      if (MatchCodeByRules(quote, target.c_str(), rules)) return &m->NameTable[row];
    }
  }
  return nullptr;
}

STKINFO* MapContractCodeAnyMarket(const char* code) {
  if (!code || !*code) return nullptr;
  for (int i = 0; i < MarketCount; ++i) {
    if (STKINFO* s = MapContractCode(code, i)) return s;
  }
  return nullptr;
}
