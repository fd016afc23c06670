// Bond and expiry built-ins: BONDYIELD, BONDSINFO, BONDSINFO2, EXPIREDATE, DAYSTOEXPIRED,
// HISEXPDATE and HISEXPDAYS (entries declared by builtin_table.h). They choose the instrument,
// the price and the market service; the calculations are the market model's (bonds.h). A code
// argument must be one quoted text: empty names the calculated instrument, any other text is
// looked up in every market. A contract whose code names no expiry gives 0.
#pragma once

#include <cstdint>

#include "client/market/kline_files.h"
#include "client/market/market_types.h"

// The bar's reference price for the instrument: the settlement for futures-like types (codes
// 100-199 except 130, and 204), else the close, each falling back to the other when 0; 0
// without an instrument.
int32_t GetRefPriceFromQuote(const KLINEREC& bar, const STKINFO* instrument);
