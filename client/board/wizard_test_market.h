// Markets built from lists of (code, name, exchange code) rows, for the instrument searches'
// tests and benchmark. Replaces the global market set while it lives.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

namespace board_testing {

// The strings are borrowed, but Build copies them, so they need to live only until the
// SearchMarkets constructor returns.
struct SearchRow {
  const char* code;
  const char* name;
  const char* exchangeCode;  // null: none
};

struct SearchMarketSpec {
  int id;
  int kind;
  const char* shortName;
  std::vector<SearchRow> rows;
  bool exchangeCodes = false;
};

// Works on the global tables, so two instances must not overlap: the destructor of either would
// destroy the markets of the other. The set that was there before is not restored.
class SearchMarkets {
 public:
  explicit SearchMarkets(const std::vector<SearchMarketSpec>& specs) {
    DestroyMarketTables();
    ClearMapPriority();
    // The priority marks are all set before the first market is constructed; Build later stores
    // exchange codes just where the market has an ExchangeCodes table.
    for (size_t m = 0; m < specs.size(); ++m)
      if (specs[m].exchangeCodes) AddMapPriorityMarket(static_cast<int>(m));
    for (size_t m = 0; m < specs.size(); ++m) Build(static_cast<int>(m), specs[m]);
    MarketCount = static_cast<int>(specs.size());
  }
  ~SearchMarkets() {
    DestroyMarketTables();
    ClearMapPriority();
  }
  // A copy would tear down the same global tables a second time.
  SearchMarkets(const SearchMarkets&) = delete;
  SearchMarkets& operator=(const SearchMarkets&) = delete;

 private:
  static void Build(int index, const SearchMarketSpec& spec) {
    MKTINFO info{};
    info.marketId = static_cast<int16_t>(spec.id);
    info.marketKind = static_cast<uint8_t>(spec.kind);
    std::snprintf(info.name, sizeof info.name, "%s", spec.shortName);
    std::snprintf(info.shortName, sizeof info.shortName, "%s", spec.shortName);
    const int count = static_cast<int>(spec.rows.size());
    // An empty market still gets room for one row, while its InstrumentCount is 0. Both fields are
    // 16 bits wide, so a spec may hold at most 65535 rows.
    info.capacity = static_cast<uint16_t>(count > 0 ? count : 1);
    info.typeCount = 1;
    info.types[0].typeCode = spec.kind == 1 ? 100 : 1;
    MarketTable[index] = new TMarketData(index, info);
    TMarketData& m = *MarketTable[index];
    m.InstrumentCount = static_cast<uint16_t>(count);
    for (int row = 0; row < count; ++row) {
      STKINFO& s = m.NameTable[row];
      s = STKINFO{};
      std::snprintf(s.code, sizeof s.code, "%s", spec.rows[row].code);
      std::snprintf(s.name, sizeof s.name, "%s", spec.rows[row].name);
      s.priceDivisor = 100;
      s.volumeUnit = 1;
      s.market = static_cast<uint8_t>(index);
      // The index equals the row's position in NameTable, and market equals the position in
      // MarketTable.
      s.codeIndex = static_cast<uint16_t>(row);
      if (m.ExchangeCodes && spec.rows[row].exchangeCode)
        std::snprintf(m.ExchangeCodes[row].exchangeCode, sizeof m.ExchangeCodes[row].exchangeCode, "%s",
                      spec.rows[row].exchangeCode);
    }
    // Indexing has to wait until the rows are filled in.
    m.IndexRows(0, count);
  }
};

}  // namespace board_testing
