/*
 * Turns the trade API's orders, trades and positions into the terminal's fixed-layout records and
 * interprets their one-character codes. A converter zeroes its target and then fills it field by
 * field, cutting texts to fit; a trade goes on from the full record into the trade list's element,
 * whether it came from the API or from a fill notice. Positions also get an instrument handle,
 * looked up through the market priority list, and may then have their prices converted with the
 * multiple of their contract table row. That table is one shared object, searched by code.
 */
#include "client/trade/trade_records.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

namespace {

// Copies a zero-terminated text of at most width bytes into a wider field, always terminated.
void CopyText(char* dest, size_t destSize, const char* source, size_t sourceWidth) {
  // strnlen keeps the read inside a source field that has no terminator. The cut to destSize - 1
  // leaves room for the zero, so 32 characters without a terminator become 31 in a 32-byte field.
  // destSize must be at least 1.
  size_t n = strnlen(source, sourceWidth);
  if (n >= destSize) n = destSize - 1;
  std::memcpy(dest, source, n);
  std::memset(dest + n, 0, destSize - n);
}

template <size_t D, size_t S>
void CopyField(char (&dest)[D], const char (&source)[S]) {
  CopyText(dest, D, source, S);
}

}  // namespace

// ---- Codes ------------------------------------------------------------------------------------

const char* OrderStatusText(const CKorlanOrderField& order) {
  switch (order.status) {
    case '0': return "已成交";
    case '1':
      switch (order.submitStatus) {
        case '1': return "部分成交，申请撤单";
        case '2': return "部分成交，申请修改";
        case '5': return "部分成交，拒绝撤单";
        case '6': return "部分成交，拒绝修改";
        default: return "部分成交";
      }
    case '2': return "部分成交 (NQ)";
    case '3':
      switch (order.submitStatus) {
        case '0': return "正在申报";
        case '1': return "未成交，申请撤单";
        case '2': return "未成交，申请修改";
        case '3': return "已申报，未成交";
        case '5': return "未成交，拒绝撤单";
        case '6': return "未成交，拒绝修改";
        default: return "未成交 (Q)";
      }
    case '4': return order.submitStatus == '4' ? "拒绝申报" : "未成交 (NQ)";
    case '5': return order.volumeTraded > 0 ? "部分成交，已撤单" : "未成交，已撤单";
    case 'a': return "正在申报";
    case 'p': return "等待申报";
    default: return "未知";
  }
}

// Filled, cancelled and rejected orders are closed; any other state counts as open, an unknown one
// included. Status '4' alone is not a rejection: it needs submit status '4' as well.
bool IsOrderOpen(const CKorlanOrderField& order) {
  if (order.status == '0' || order.status == '5') return false;
  return !(order.status == '4' && order.submitStatus == '4');
}

// ---- Conversions -----------------------------------------------------------------------------

bool TradeSystemPostsTerminalLayouts(const char* shortName) {
  return shortName != nullptr &&
         (std::strcmp(shortName, "FORLINK") == 0 || std::strcmp(shortName, "RADIZ") == 0);
}

void ConvertApiOrder(const orvo::TradeApiOrder& s, CKorlanOrderField* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  CopyField(out->exchange, s.exchange);
  CopyField(out->code, s.code);
  CopyField(out->auxText1, s.auxText1);
  CopyField(out->auxText2, s.auxText2);
  CopyField(out->statusText, s.statusText);
  CopyField(out->orderNo, s.orderNo);
  out->direction = s.direction;
  out->offsetFlag = s.offsetFlag;
  out->hedgeFlag = s.hedgeFlag;
  CopyField(out->sysOrderNo, s.sysOrderNo);
  out->submitStatus = s.submitStatus;
  out->status = s.status;
  out->priceType = s.priceType;
  out->price = s.price;
  out->volume = s.volume;
  out->volumeTraded = s.volumeTraded;
  out->volumeLeft = s.volumeLeft;
  out->auxValue1 = s.auxValue1;
  out->auxValue2 = s.auxValue2;
  CopyField(out->insertTime, s.insertTime);
  CopyField(out->cancelTime, s.cancelTime);
  CopyField(out->tradeNo, s.tradeNo);
  CopyField(out->auxText3, s.auxText3);
}

void ConvertApiTrade(const orvo::TradeApiTrade& s, CKorlanTradeField* out) {
  // closeProfit has no source in the API record and stays at this zero.
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  CopyField(out->code, s.code);
  CopyField(out->orderNo, s.orderNo);
  CopyField(out->tradeNo, s.tradeNo);
  out->direction = s.direction;
  CopyField(out->sysOrderNo, s.sysOrderNo);
  out->offsetFlag = s.offsetFlag;
  out->hedgeFlag = s.hedgeFlag;
  out->price = s.price;
  out->volume = s.volume;
  CopyField(out->tradeTime, s.tradeTime);
}

void TradeFromFillNotice(const CKorlanOrderField& fill, CKorlanTradeField* out) {
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  CopyField(out->code, fill.code);
  CopyField(out->orderNo, fill.orderNo);
  CopyField(out->tradeNo, fill.tradeNo);
  out->direction = fill.direction;
  CopyField(out->sysOrderNo, fill.sysOrderNo);
  out->offsetFlag = fill.offsetFlag;
  out->hedgeFlag = fill.hedgeFlag;
  out->price = fill.price;
  // The notice's own volume is 0; the lots of this fill are in volumeTraded.
  out->volume = fill.volumeTraded;
  CopyText(out->tradeTime, sizeof out->tradeTime, fill.insertTime, 8);
}

// Widths match on both sides, so texts are copied whole and no terminator is added: the source's
// texts must already end in a zero. The offset code is taken as it is, without the mapping of
// ListedTradeOffset.
Trade_Lite* CopyTradeRecord(Trade_Lite* dest, const CKorlanTradeField* source) {
  std::memcpy(dest->code, source->code, 32);
  std::memcpy(dest->orderNo, source->orderNo, 32);
  dest->direction = source->direction;
  std::memcpy(dest->sysOrderNo, source->sysOrderNo, 32);
  std::memcpy(dest->tradeNo, source->tradeNo, 32);
  dest->offsetFlag = source->offsetFlag;
  dest->hedgeFlag = source->hedgeFlag;
  dest->price = source->price;
  dest->volume = source->volume;
  std::memcpy(dest->tradeTime, source->tradeTime, 9);
  return dest;
}

char ListedTradeOffset(char offsetFlag, bool inTable, bool closeTodayTold) {
  if (offsetFlag == '2' || offsetFlag == '4') return '1';
  if (offsetFlag == '3' && inTable && !closeTodayTold) return '1';
  return offsetFlag;
}

InvestorPosition_Lite::InvestorPosition_Lite(const orvo::TradeApiPosition& s) {
  // Must come first, as it wipes every member; margin, fillTouched and the lot counters keep this
  // zero. The handle is resolved last because the lookup needs the code with its terminator in
  // place.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  std::memcpy(code, s.code, 32);
  code[31] = 0;
  direction = s.direction;
  hedgeFlag = s.hedgeFlag;
  volume = s.volume;
  openAvgPrice = openAvgPrice2 = s.openAvgPrice;
  holdAvgPrice = holdAvgPrice2 = s.holdAvgPrice;
  stops = nullptr;
  CopyField(extraText1, s.extraText1);
  CopyField(extraText2, s.extraText2);
  plFactor = s.plFactor;
  stk = ResolveContractStk(code);
}

// Converts in place, so a second call would divide again; the "2" prices keep the reported values.
// With 4 lots, multiple 10 and a total of 8000, perLot gives 8000 / 4 / 10 = 200. Mode 1 stores
// that for both prices. Mode 2 changes only the hold price: with plFactor 250 a long position gets
// 50 and a short one 450.
void ApplyPositionPriceMode(InvestorPosition_Lite* p, uint8_t priceMode, const CContractInfo* contract) {
  if (priceMode != 1 && priceMode != 2) return;
  // A zero volume or multiple has no per-lot price to give.
  auto perLot = [&](double total) {
    if (contract == nullptr || p->volume == 0 || contract->volumeMultiple == 0) return 0.0;
    return total / p->volume / contract->volumeMultiple;
  };
  if (priceMode == 1) {
    p->openAvgPrice = perLot(p->openAvgPrice);
    p->holdAvgPrice = perLot(p->holdAvgPrice);
    return;
  }
  // Without this exit perLot would give 0 and the hold price would become plFactor instead of 0.
  if (contract == nullptr) {
    p->holdAvgPrice = 0;
    return;
  }
  double v = perLot(p->holdAvgPrice);
  p->holdAvgPrice = p->direction == '2' ? p->plFactor - v : p->plFactor + v;
}

// ---- Contract table ---------------------------------------------------------------------------

STKPTR ResolveContractStk(const char* code) {
  int n = GetMapPriorityCount();
  // The list's order decides when several markets know the same code.
  for (int i = 0; i < n; ++i) {
    if (const STKINFO* record = MapContractCode(code, GetMapPriorityMarket(i))) {
      STKPTR p;
      p.FromRecord(record);
      return p;
    }
  }
  return STKPTR(255, 255, 0xFFFF);
}

void ContractTable::SortByStk() {
  // Rows with equal handles keep their order. Rows move in memory, so a pointer obtained from
  // FindContractInfo before the sort may show another contract afterwards.
  std::stable_sort(rows_.begin(), rows_.end(), [](const CContractInfo& a, const CContractInfo& b) {
    STKPTR sa = a.stk, sb = b.stk;
    if (sa.market != sb.market) return sa.market < sb.market;
    if (sa.kind != sb.kind) return sa.kind < sb.kind;
    return sa.code < sb.code;
  });
}

ContractTable& GetContractTable() {
  static ContractTable table;
  return table;
}

// The comparison includes the terminator, so "cu26" does not find "cu2602"; its limit of 32 bytes
// keeps it inside the row's field. The result points into the table and does not survive an Assign
// or Clear.
CContractInfo* FindContractInfo(const char* code) {
  ContractTable& table = GetContractTable();
  for (int i = 0; i < table.GetCount(); ++i)
    if (strncasecmp(table[i].code, code, sizeof table[i].code) == 0) return &table[i];
  return nullptr;
}
