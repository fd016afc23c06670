/*
 * Answers the board's questions about a cell or a column from the quote records and one layout
 * table. BoardFieldValue finds the instrument and its quote, then picks a field by column id. The
 * BoardTable functions ignore the table number, so a BoardTableMove changes what later id and
 * width lookups return for any table.
 */
#include "client/board/board_fields.h"

#include <algorithm>
#include <cstring>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

// Until the catalogue and the column tables are in, the board runs on one built-in table and
// the plain quote fields.
namespace {

struct Column {
  int id, width;
};
// Id, then width in digits; g_count says how many entries are used. Ids 0, 1, 9, 32 and 33 get no
// value from BoardFieldValue.
Column g_table[32] = {{0, 4},  {9, 6},  {1, 8},  {6, 8},  {14, 7}, {25, 8}, {26, 8},
                      {28, 6}, {29, 6}, {7, 10}, {24, 6}, {3, 8},  {4, 8},  {5, 8},
                      {2, 8},  {8, 10}, {32, 14}, {33, 12}};
int g_count = 18;

const char* kTitles[90] = {
    "序", "名称", "昨结", "开盘", "最高", "最低", "最新", "总手", "总额", "代码",
    "", "", "", "", "涨跌幅", "", "", "", "", "",
    "委比", "快速涨跌", "", "", "现手", "买价", "卖价", "结算", "买量", "卖量",
    "持仓", "时间", "买价/卖价", "买量/卖量"};

bool Price(int32_t raw, const STKINFO* info, double* value) {
  // Raw 0 and 0x80000000 mean no price and leave value untouched. Otherwise 12345 with a divisor
  // of 100 gives 123.45.
  if (raw == 0 || raw == static_cast<int32_t>(0x80000000)) return false;
  *value = static_cast<double>(raw) / (info->priceDivisor ? info->priceDivisor : 1);
  return true;
}

}  // namespace

bool BoardFieldValue(const STKPTR& stk, int columnId, double* value) {
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = GetMarketData(stk.market);
  // The code indexes RealData, so it is checked against InstrumentCount before the record is read.
  if (!info || !market || !market->RealData || stk.code >= market->InstrumentCount) return false;
  const REALDATA& r = market->RealData[stk.code];
  switch (columnId) {
    case 2: return Price(r.prevSettle, info, value);
    case 3: return Price(r.open, info, value);
    case 4: return Price(r.high, info, value);
    case 5: return Price(r.low, info, value);
    case 6: return Price(r.last, info, value);
    case 25: return Price(r.bid[0].price, info, value);
    case 26: return Price(r.ask[0].price, info, value);
    case 27: return Price(r.settle, info, value);
    case 7: *value = r.volume; return true;
    case 8: *value = r.amount; return true;
    case 24: *value = r.currentVolume; return true;
    case 28: *value = r.bid[0].volume; return true;
    case 29: *value = r.ask[0].volume; return true;
    case 30: *value = r.openInterest; return true;
    case 14: {
      const int32_t ref = GetRefPrice(info);
      // ref is the divisor below. Both prices are raw, so the scale cancels: 1050 against 1000
      // gives 5.
      if (!r.last || !ref) return false;
      *value = (r.last - ref) * 100.0 / ref;
      return true;
    }
    default: return false;
  }
}

const char* BoardFieldTitle(int columnId) {
  if (columnId < 0 || columnId >= 90 || !kTitles[columnId]) return "";
  return kTitles[columnId];
}

void BoardLoadTables() {}
int BoardTableFor(const BLOCKINFO*) { return 0; }
int BoardTableCount(int) { return g_count; }
int BoardTableId(int, int c) { return c >= 0 && c < g_count ? g_table[c].id : -1; }
int BoardTableWidth(int, int c) { return c >= 0 && c < g_count ? g_table[c].width : -1; }
int BoardTableFixed(int) { return 3; }
int BoardTableVersion(int) { return 0; }
void BoardTableMove(int, int from, int to) {
  if (from < 0 || to < 0 || from >= g_count || to >= g_count || from == to) return;
  // Saved first because the shift overwrites its slot. From 1 to 3, entries 2 and 3 go down one
  // and this one lands in 3.
  const Column moving = g_table[from];
  if (from < to) {
    std::memmove(g_table + from, g_table + from + 1, sizeof(Column) * (to - from));
  } else {
    std::memmove(g_table + to + 1, g_table + to, sizeof(Column) * (from - to));
  }
  g_table[to] = moving;
}
