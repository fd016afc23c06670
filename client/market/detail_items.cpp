#include "client/market/detail_items.h"

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

int GetDetailGroupOfStk(const STKPTR& p) {
  if (p.market >= MarketCount || !MarketTable[p.market]) return 0;
  const TMarketData& market = *MarketTable[p.market];
  const STKINFO* record = GetStkInfo(p);
  const MKTTYPE* type = market.GetTypeEntry(record);
  if (!type) return 0;
  const int code = type->typeCode;
  const int kind = market.Info.marketKind;
  if (code == 202) return 7;
  if (code == 102) return 8;
  if (code == 204) return 6;
  if (kind == 6) return 4;
  if (kind == 0 && code != 100 && code != 201) return 1;
  if (code == 201 || kind == 2) return 2;
  if (kind == 3) return 3;
  if (kind == 4) return 5;
  return 0;
}

void GetDetailItemsOfStk(const STKPTR& p, BYTE list[kDetailItemListSize], bool defaultsOnly) {
  LoadDetailItems(GetDetailGroupOfStk(p), list, defaultsOnly);
}

void SaveDetailItemsOfStk(const STKPTR& p, const BYTE list[kDetailItemListSize]) {
  SaveDetailItems(GetDetailGroupOfStk(p), list);
}
