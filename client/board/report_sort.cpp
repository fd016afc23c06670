// The board's sorting: local sorts, the server ranking request and its result file, the
// positioning after a sort and the fast-change column's repaint.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/board_sort.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/pages/pane_hooks.h"
#include "client/market/bonds.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/normal_clnt.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/profile.h"

namespace {

// The server takes at most this many members in a listed ranking request.
constexpr int kMaxRankedMembers = 320;

using rank_record::At;
using rank_record::V;

bool IsFuturesKind(uint8_t kind) { return kind == 1 || kind == 4 || kind == 5; }

const OptionsCalculator* Options() {
  return dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}
OptionsDataCenter* OptionsCentre() {
  return dynamic_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
}

// The conversion factor of a deliverable bond for one of the four contracts, in millionths.
int FactorOf(const TMarketData& market, int row, int contract) {
  if (!market.BondValues) return 0;
  uint32_t factor = 0;
  std::memcpy(&factor, market.BondValues[row].bytes + 43 + 4 * contract, sizeof factor);
  return static_cast<int>(factor);
}

// Change in percent of the index records of sort column 14, from the raw values.
double IndexFigure(const BYTE* record) {
  const int32_t price = At<int32_t>(record, 4), ref = At<int32_t>(record, 8);
  return price != 0 && ref != 0 ? (static_cast<double>(price) - ref) * 100.0 / ref : 0.0;
}

bool ReadExactly(HANDLE file, BYTE* buffer, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

}  // namespace

// ---- Local sorts and the ranking request ---------------------------------------------------------

void TReport::RequestSort(bool publish) {
  // Without its buffers the board has nothing to sort into.
  if (!Rows || !SortValues) return;
  const int c = static_cast<int>(Attr.sortColumn);
  if (!IsLocalSortColumn(c)) {
    TNormalClnt* client = GetNormalClnt();
    if (!client || !CurBlock || !CurBlock->members || CurBlock->memberCount == 0) return;
    const int kind = RankingKindOfColumn(c);
    if (CurBlock->kind <= kBlockType || CurBlock->kind > kBlockUser) {
      client->RequestSortData(RequestSeq, kind, CurBlock->blockId, nullptr, PaneSerial, 0);
      return;
    }
    const int n = CurBlock->memberCount < kMaxRankedMembers ? CurBlock->memberCount
                                                            : kMaxRankedMembers;
    auto* list = static_cast<BYTE*>(HeapAllocGuarded(4u * n));
    if (!list) return;
    for (int i = 0; i < n; ++i) {
      const BLOCKITEM& m = CurBlock->members[i];
      std::memcpy(list + 4 * i, &m.market, 2);
      std::memcpy(list + 4 * i + 2, &m.code, 2);
    }
    client->RequestSortData(RequestSeq, kind, n, list, PaneSerial, 0);
    return;
  }
  int n = DrawGrid1->RowCount() - 1;
  if (n > RowCount) n = RowCount;
  if (c == 0) {
    SortRowsByBlockOrder(Rows, n, SortDescending != 0);
  } else if (c == 1 || c == 9) {
    SortRowsByCode(Rows, n, SortDescending != 0);
  } else {
    SortRowsByLocalField(Rows, n, SortDescending != 0, c);
  }
  PositionAfterSort();
  if (RowCount > 0) Attr.stk = RowInstrument(Rows[DrawGrid1->Row() - 1]);
  if (IsActivePane() && publish) CallHook(PaneHooksOf().setOrderContract, STKPTR(255, 255, 65535), true);
  DrawGrid1->Invalidate();
  PostResubscribe();
}

void TReport::PositionAfterSort() {
  if (GoTopAfterSort) {
    SetCurrentRow(1);
    DrawGrid1->SetTopRow(1);
    GoTopAfterSort = 0;
    return;
  }
  const int k = FindRow(Rows, RowCount, Attr.stk);
  if (k < 0) {
    SetCurrentRow(1);
    DrawGrid1->SetTopRow(1);
    return;
  }
  const int v = DrawGrid1->VisibleRowCount();
  const int lo = k - v + 1 > 1 ? k - v + 1 : 1;
  int hi = 1;
  if (v < RowCount) {
    hi = k - v / 3 + 1;
    if (hi < 1) hi = 1;
    if (hi > RowCount - v + 1) hi = RowCount - v + 1;
  }
  // The grid's own top row stays while the instrument's row remains in view.
  const int top = DrawGrid1->TopRow();
  SetCurrentRow(k + 1);
  DrawGrid1->SetTopRow(top >= lo && top <= hi ? top : hi);
}

// ---- The ranking result file -------------------------------------------------------------------

double TReport::RankingValue(const BoardRow& row, int kind, const BYTE* rec,
                             const double indexFigures[2]) {
  const double missing = MissingSortValue(SortDescending != 0);
  const STKPTR stk = RowInstrument(row);
  const STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!market) return missing;
  const double divisor = info->priceDivisor;
  const int32_t a = At<int32_t>(rec, 4), b = At<int32_t>(rec, 8);
  auto p = [&](int32_t x) { return V(x) / divisor; };
  // Percent change from the second field, 0 where a zero reference would divide.
  auto change = [&](double& out) {
    if (a == 0 || b == 0 || V(b) == 0) return false;
    out = (static_cast<double>(V(a)) - V(b)) * 100.0 / V(b);
    return true;
  };
  REALDATA* real = market->RealData ? &market->RealData[stk.code] : nullptr;
  // The option rankings carry the option's price and settlement for the calculators.
  auto takeOptionPrices = [&] {
    if (!real) return false;
    if (a != 0) real->last = a;
    if (b != 0) real->prevSettle = b;
    return true;
  };
  const MKTTYPE* type = market->GetTypeEntry(info);
  const BondInfo* bond = GetBondInfo(market, stk.code);
  const bool notional = type && type->typeCode == 102;
  if (bond && !bond->code[0] && !notional) bond = nullptr;
  auto yieldAt = [&](double price) {
    return notional ? CalcNotionalBondYield(*bond, price) : CalcBondYield(*bond, price);
  };
  const bool bondPriced = divisor != 0 && bond && (a != 0 || b != 0);
  const double bondPrice = bondPriced ? p(a != 0 ? a : b) : 0;
  double out = 0;
  switch (kind) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
      return a != 0 && divisor != 0 ? p(a) : missing;
    case 59: case 61:
      return a;
    case 88: case 89:
      return a != 0 && divisor != 0 ? p(a) * GetQuoteFieldTaxRate(stk) : missing;
    case 7: case 24: case 28: case 29:
      return At<double>(rec, 4) / (info->volumeUnit ? info->volumeUnit : 1);
    case 8:
      return At<double>(rec, 4);
    case 10:
      return a != 0 && divisor != 0 ? (static_cast<double>(V(a)) - V(b)) / divisor : missing;
    case 11:
      return a != 0 && b != 0 ? (static_cast<double>(V(a)) - V(b)) * 100.0 / b : missing;
    case 14:
      if (!change(out)) return missing;
      if (market->MarketId == 1000) return out - indexFigures[0];
      if (market->MarketId == 1001) return out - indexFigures[1];
      return 0;
    case 21:
      if (!change(out)) out = 0;
      if (real) real->rapidChange = static_cast<float>(out);
      return out;
    case 30:
      if (!IsFuturesKind(market->Info.marketKind)) return missing;
      return static_cast<double>(int64_t{a} - int64_t{b});
    case 62:
      return bondPriced ? yieldAt(bondPrice) : missing;
    case 64:
      return bondPriced ? bondPrice + bond->accruedInterest : missing;
    case 65:
      return bondPriced ? (yieldAt(bondPrice) - yieldAt(p(b))) * 10000.0 : missing;
    case 66: case 67: case 68: case 69:
    case 70: case 71: case 72: case 73: {
      if (a == 0 && b == 0) return missing;
      const int contract = kind < 70 ? kind - 66 : kind - 70;
      const int factor = FactorOf(*market, stk.code, contract);
      const char* code = GetFlexibilityCode(contract);
      return kind < 70 ? RankNetBasis(this, info, rec, code, factor)
                       : RankBasisReturn(this, info, rec, code, factor);
    }
    case 75: case 82: case 83: {
      if (a == 0 && b == 0) return missing;
      const OptionsCalculator* calc = Options();
      if (!takeOptionPrices() || !calc) return missing;
      if (kind == 75) return calc->GetTimeValue(stk, out) && out > 0 ? out : missing;
      if (kind == 82) return calc->GetLeverage(stk, out) ? out : missing;
      return calc->GetPremiumRate(stk, out) ? out : missing;
    }
    case 84: case 85: case 86: {
      OptionsDataCenter* centre = OptionsCentre();
      return centre && centre->GetOptionsData(stk) ? At<double>(rec, 4) : missing;
    }
    case 87: {
      if (a == 0 && b == 0) return missing;
      const OptionsCalculator* calc = Options();
      if (!takeOptionPrices() || !calc) return missing;
      if (OptionsDataCenter* centre = OptionsCentre()) {
        const double delta = At<double>(rec, 12);
        centre->SetOptionsDataBytes(stk, &delta, offsetof(OptionsData, delta), sizeof delta);
      }
      return calc->GetRealLeverage(stk, out) ? out : missing;
    }
    case 12: {
      const int32_t ref = At<int32_t>(rec, 12);
      if (a == 0 || b == 0 || ref == 0 || V(ref) == 0) return missing;
      return (static_cast<double>(V(a)) - V(b)) * 100.0 / V(ref);
    }
    case 13: {
      const double volume = At<double>(rec, 4), average = At<double>(rec, 12);
      if (!type || !(average > 0.01 && average < 1e8)) return missing;
      return type->trendPointCount * volume / average / (type->trendIndex + 1);
    }
    case 20: {
      const double bids = At<double>(rec, 4), asks = At<double>(rec, 12);
      if (bids + asks == 0) return missing;
      return (bids - asks) * 100.0 / (bids + asks);
    }
    default:
      return missing;
  }
}

bool TReport::ReadRankingFile(const char* path) {
  if (!Rows || !SortValues || !CurBlock || !CurBlock->members || CurBlock->memberCount == 0)
    return false;
  const int kind = RankingKindOfColumn(static_cast<int>(Attr.sortColumn));
  const int size = RankingRecordSize(kind);
  // A kind without a rule leaves the board as it was.
  if (size == 0) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;

  const STKPTR remembered = Attr.stk;
  BYTE record[32] = {};
  double indexFigures[2] = {0, 0};
  bool more = true;
  if (kind == 14) {
    for (double& figure : indexFigures) {
      more = more && ReadExactly(file, record, kRankingIndexRecordSize);
      if (more) figure = IndexFigure(record);
    }
  }
  RowCount = CopyMembers(CurBlock, Rows);
  const double missing = MissingSortValue(SortDescending != 0);
  for (int m = 0; m < RowCount; ++m) SortValues[m] = missing;
  // Members without a record (a short file) keep the marker and sort last.
  RankingPairs<BoardRow> pairs(Rows, RowCount);
  for (int j = 0; more && ReadExactly(file, record, static_cast<DWORD>(size)); ++j) {
    const int m = pairs.Take(j, record);
    if (m < 0) continue;
    SortValues[m] = RankingValue(Rows[m], kind, record, indexFigures);
  }
  CloseHandle(file);
  ShellSortByValue(Rows, SortValues, RowCount, SortDescending != 0);

  // Hidden codes as a tab change removes them.
  if (CurBlock->kind <= kBlockTreeList) {
    char list[4097] = {};
    const std::string hide = std::string(UserPath) + "HideCode.ini";
    GetPrivateProfileStringA("Hide", CurBlock->name, "", list, sizeof list, hide.c_str());
    RowCount = RemoveHiddenCodes(Rows, RowCount, list);
  }
  DrawGrid1->SetRowCount(RowCount + 1 > 2 ? RowCount + 1 : 2);
  PositionAfterSort();
  if (RowCount > 0) Attr.stk = RowInstrument(Rows[DrawGrid1->Row() - 1]);
  if (IsActivePane() && Attr.stk.AsInt() != remembered.AsInt())
    CallHook(PaneHooksOf().setOrderContract, STKPTR(255, 255, 65535), true);
  DrawGrid1->Invalidate();
  PostResubscribe();
  return true;
}

// ---- Net basis from a ranking record -----------------------------------------------------------

namespace {

// The steps of the catalogue's net basis with the bond's last price taken from the record; 0
// where there is no value, as the catalogue gives it.
template <class Calc>
double FromRecord(const STKINFO* bond, const BYTE* record, const char* code, int factor, Calc calc) {
  if (!bond || !record || factor == 0 || bond->priceDivisor == 0) return 0;
  TMarketData* market = GetMarketData(bond->market);
  if (!market || !market->Bonds) return 0;
  const int32_t price = At<int32_t>(record, 4), ref = At<int32_t>(record, 8);
  REALDATA real{};
  real.last = price != 0 ? price : ref;
  if (real.last == 0) return 0;
  return calc(bond, &real, &market->Bonds[bond->codeIndex], code, factor);
}

}  // namespace

double TReport::RankNetBasis(const TReport* board, const STKINFO* bond, const BYTE* record,
                             const char* futuresCode, int factor) {
  const double v = FromRecord(bond, record, futuresCode, factor, &CalcBondNetBasis);
  return v != 0 ? v : MissingSortValue(!board || board->SortDescending != 0);
}

double TReport::RankBasisReturn(const TReport* board, const STKINFO* bond, const BYTE* record,
                                const char* futuresCode, int factor) {
  const double v = FromRecord(bond, record, futuresCode, factor, &CalcBondBasisReturn);
  return v != 0 ? v : MissingSortValue(!board || board->SortDescending != 0);
}

// ---- Column 21 ---------------------------------------------------------------------------------

void TReport::RepaintColumn21() {
  if (!DrawGrid1->HandleAllocated()) return;
  int i = -1;
  for (uint32_t c = 0; c < Attr.columnCount && i < 0; ++c)
    if (Attr.columns[c] == 21) i = static_cast<int>(c);
  if (i < 0 || i >= DrawGrid1->ColCount()) return;
  const int fixed = DrawGrid1->FixedCols();
  const int left = DrawGrid1->LeftCol();
  // A scrolled column left of the view has no cells to repaint.
  if (i >= fixed && i < left) return;
  int x = 0;
  for (int c = 0; c < fixed && c < i; ++c) x += DrawGrid1->ColWidths(c);
  for (int c = left; c < i; ++c) x += DrawGrid1->ColWidths(c);
  RECT client{};
  GetClientRect(DrawGrid1->Handle(), &client);
  if (x >= client.right) return;
  // Each shown row as a pushed quote paints it: the cells whose look changed, each stopping
  // where the cell beside it stays (the current row's frame would otherwise leave a mark there).
  const int top = DrawGrid1->TopRow();
  const int last = top + DrawGrid1->VisibleRowCount();
  for (int r = top; r <= RowCount && r <= last; ++r) PaintRowNow(r);
}
