// The T-board's sorts (strike, code, local values, the server's ranking reply), the selected row
// and the paging list a chart opened from the board steps through.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "client/board/board_sort.h"
#include "client/board/report.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/options/option_board.h"
#include "client/market/options_data_center.h"
#include "client/pages/view_attr.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

using rank_record::At;
using rank_record::V;

const OptionsCalculator* Calc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

OptionsDataCenter* OptionsCentre() {
  DataCenter* centre = DataCenter::GetInstance();
  return centre ? dynamic_cast<OptionsDataCenter*>(centre->GetCenter(1)) : nullptr;
}

// Columns of either option side the board can be ordered by.
bool IsSortableSideColumn(int c) {
  return (c >= 0 && c <= 14) || c == 20 || c == 21 || (c >= 24 && c <= 30) || c == 45 || (c >= 59 && c <= 87);
}

// Bytes per record of the server's ranking reply for a column; 0 for a column it does not rank.
int RankRecordSize(int c) {
  switch (c) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
    case 59: case 61:
      return 8;
    case 7: case 8: case 24: case 28: case 29: case 84: case 85: case 86:
    case 10: case 11: case 14: case 21: case 30: case 75: case 82: case 83:
      return 12;
    case 12:
      return 16;
    case 13: case 20: case 87:
      return 20;
    default:
      return 0;
  }
}

bool ReadExactly(HANDLE file, BYTE* buffer, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

bool IsFuturesKind(uint8_t kind) { return kind == 1 || kind == 4 || kind == 5; }

uint32_t InstrumentKey(unsigned market, unsigned code) { return market << 16 | code; }

}  // namespace

bool TStlRankValue(int c, const STKPTR& stk, const BYTE* rec, const double base[2], double& out) {
  const STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!market) return false;
  const double divisor = info->priceDivisor;
  const int32_t a = At<int32_t>(rec, 4), b = At<int32_t>(rec, 8);
  auto percent = [&](double& p) {
    if (V(a) == 0 || V(b) == 0) return false;
    p = (static_cast<double>(V(a)) - V(b)) * 100.0 / V(b);
    return true;
  };
  REALDATA* real = market->RealData ? &market->RealData[stk.code] : nullptr;
  const OptionsCalculator* calc = Calc();
  // The option figures of the reply reach the calculators through the real-time record.
  auto takePrices = [&] {
    if (a == 0 && b == 0) return false;
    if (real && a != 0) real->last = a;
    if (real && b != 0) real->prevSettle = b;
    return calc != nullptr;
  };
  switch (c) {
    case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
      if (divisor == 0 || V(a) == 0) return false;
      out = V(a) / divisor;
      return true;
    case 59: case 61:
      out = a;
      return true;
    case 7: case 8: case 24: case 28: case 29: case 84: case 85: case 86:
      out = At<double>(rec, 4);
      return true;
    case 10:
      if (divisor == 0 || a == 0) return false;
      out = (static_cast<double>(V(a)) - V(b)) / divisor;
      return true;
    case 11:
      return percent(out);
    case 14:
      if (!percent(out)) return false;
      if (market->MarketId == 1000) out -= base[0];
      if (market->MarketId == 1001) out -= base[1];
      return true;
    case 30:
      if (!IsFuturesKind(market->Info.marketKind)) return false;
      out = static_cast<double>(int64_t{a} - int64_t{b});
      return true;
    case 75:
      return takePrices() && calc->GetTimeValue(stk, out) && out > 0;
    case 82:
      return takePrices() && calc->GetLeverage(stk, out);
    case 83:
      return takePrices() && calc->GetPremiumRate(stk, out);
    case 87: {
      if (!takePrices()) return false;
      if (OptionsDataCenter* centre = OptionsCentre()) {
        const double delta = At<double>(rec, 12);
        centre->SetOptionsDataBytes(stk, &delta, offsetof(OptionsData, delta), sizeof delta);
      }
      return calc->GetRealLeverage(stk, out);
    }
    case 12: {
      const int32_t ref = At<int32_t>(rec, 12);
      if (V(a) == 0 || V(b) == 0 || V(ref) == 0) return false;
      out = (static_cast<double>(V(a)) - V(b)) * 100.0 / V(ref);
      return true;
    }
    case 13: {
      const double volume = At<double>(rec, 4), average = At<double>(rec, 12);
      const MKTTYPE* type = market->GetTypeEntry(info);
      if (!type || !(average > 0.01 && average < 1e8)) return false;
      out = volume * type->trendPointCount / average / (type->trendIndex + 1);
      return true;
    }
    case 20: {
      const double bids = At<double>(rec, 4), asks = At<double>(rec, 12);
      if (bids + asks == 0) return false;
      out = (bids - asks) * 100.0 / (bids + asks);
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The instrument a ranking record names, when its market is loaded and the row exists there.
bool RecordInstrument(const BYTE* rec, unsigned& marketIndex, unsigned& code) {
  int16_t id;
  std::memcpy(&id, rec, 2);
  code = At<uint16_t>(rec, 2);
  const int index = GetMarketIndex(id);
  if (index < 0 || index >= MarketCount || !MarketTable[index]) return false;
  marketIndex = static_cast<unsigned>(index);
  return code < MarketTable[index]->InstrumentCount;
}

// A local sort value of an option; false gives the row the missing marker.
bool LocalValue(int c, const BLKSTKPTR& item, double& out) {
  const STKPTR stk = OptionOf(item);
  const STKINFO* info = GetStkInfo(stk);
  if (!info) return false;
  const OptionsCalculator* calc = Calc();
  if ((c >= 46 && c <= 53) || c == 57 || c == 63) {
    const TMarketData* market = GetMarketData(stk.market);
    out = 0;
    return market && market->Finance;
  }
  if (c == 0) {
    out = item.seq;
    return true;
  }
  if (!calc) return false;
  switch (c) {
    case 74:
      return calc->GetIntrinsicValue(stk, out) && out > 0;
    case 76: case 77: case 78: {
      PackedTime t = 0;
      const bool got = c == 76 ? calc->GetExpiryDate(stk, t)
                       : c == 77 ? calc->GetExerciseStartDate(stk, t)
                                 : calc->GetExerciseEndDate(stk, t);
      if (!got || !IsPackedTimeValid(t)) return false;
      out = PackedYear(t) * 10000.0 + PackedMonth(t) * 100 + PackedDay(t);
      return true;
    }
    case 79: {
      int style = 0;
      if (!calc->GetExerciseStyle(stk, style)) return false;
      out = style;
      return true;
    }
    case 80: {
      int ratio = 0;
      if (!calc->GetExerciseRatio(stk, ratio) || ratio <= 0) return false;
      out = ratio;
      return true;
    }
    case 81: {
      const int strike = calc->GetStrikePrice(stk);
      if (strike <= 0) return false;
      out = strike;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---- Value and code sorts ---------------------------------------------------------------------

void TReportTStl::SortRowKeys(StrikeKey* keys, double* values, int n, bool descending) {
  ShellPassesByValue(keys, values, n, descending);
  ShakerSortRowKeys(keys, values, n, descending);
}

void TReportTStl::ShakerSortRowKeys(StrikeKey* keys, double* values, int n, bool descending) {
  CocktailSortRowsByValue(keys, values, n, descending);
}

void TReportTStl::SortByCode(StrikeKey* keys, BLKSTKPTR* records, int n, bool descending) {
  sort_detail::Cocktail(
      n,
      [&](int i, int j) {
        const STKINFO* a = GetStkInfo(OptionOf(records[i]));
        const STKINFO* b = GetStkInfo(OptionOf(records[j]));
        if (!a || !b) return -1;
        int order = a->market != b->market ? (a->market < b->market ? -1 : 1)
                    : a->typeIndex != b->typeIndex ? (a->typeIndex < b->typeIndex ? -1 : 1)
                                                   : std::strncmp(a->code, b->code, sizeof a->code);
        return descending ? (order < 0 ? 1 : 0) : (order > 0 ? 1 : 0);
      },
      [&](int i, int j) {
        std::swap(keys[i], keys[j]);
        std::swap(records[i], records[j]);
      });
}

void TReportTStl::SortByColumn() {
  const int c = PendingSortColumn, s = PendingSortSide;
  const bool d = PendingSortDescending != 0;
  if ((s == 0 || s == 1) && !IsSortableSideColumn(c)) return;
  ++RequestId;
  if (RowOrder.empty()) return;

  auto refill = [&] {
    RowOrder.clear();
    for (const auto& [key, row] : RowMap) RowOrder.push_back(key);
    SortKeys.assign(RowOrder.size(), MissingSortValue(d));
  };
  const int n = static_cast<int>(RowMap.size());
  if (s == 2) {
    refill();
    for (int i = 0; i < n; ++i) SortKeys[i] = RowOrder[i].strike;
    SortRowKeys(RowOrder.data(), SortKeys.data(), n, d);
    ApplySort();
    return;
  }
  if (s != 0 && s != 1) return;
  if (c == 1 || c == 9) {
    std::vector<StrikeKey> without;
    std::vector<BLKSTKPTR> records;
    RowOrder.clear();
    for (const auto& [key, row] : RowMap) {
      if (s == 0 ? row.hasCall : row.hasPut) {
        RowOrder.push_back(key);
        records.push_back(s == 0 ? row.call : row.put);
      } else {
        without.push_back(key);
      }
    }
    if (!records.empty()) SortByCode(RowOrder.data(), records.data(), static_cast<int>(records.size()), d);
    RowOrder.insert(RowOrder.end(), without.begin(), without.end());
    ApplySort();
    return;
  }
  if (IsLocalSortColumn(c)) {
    refill();
    for (int i = 0; i < n; ++i) {
      const TStlStk& row = RowMap[RowOrder[i]];
      double v = 0;
      if ((s == 0 ? row.hasCall : row.hasPut) && LocalValue(c, s == 0 ? row.call : row.put, v)) SortKeys[i] = v;
    }
    SortRowKeys(RowOrder.data(), SortKeys.data(), n, d);
    ApplySort();
    return;
  }
  // The server ranks the rest; the rows keep their order until its answer.
  TNormalClnt* client = GetNormalClnt();
  if (!client || RankRecordSize(c) == 0 || std::find(ColumnIds, ColumnIds + ColumnCount, c) == ColumnIds + ColumnCount)
    return;
  std::vector<STKMS> wanted;
  for (const auto& [key, row] : RowMap) {
    if (!(s == 0 ? row.hasCall : row.hasPut)) continue;
    const BLKSTKPTR& b = s == 0 ? row.call : row.put;
    wanted.push_back(STKMS(b.market, b.code));
  }
  if (wanted.empty()) return;
  auto* list = static_cast<BYTE*>(HeapAllocGuarded(static_cast<int>(sizeof(STKMS) * wanted.size())));
  if (!list) return;
  std::memcpy(list, wanted.data(), sizeof(STKMS) * wanted.size());
  client->RequestSortData(RequestId, c, static_cast<int>(wanted.size()), list, PaneSerial, 0);
}

// ---- Applying a sort --------------------------------------------------------------------------

void TReportTStl::ApplySort() {
  SortSide = PendingSortSide;
  SortDescending = PendingSortDescending;
  SortColumn = PendingSortColumn;
  if (OptionColumnTables && std::find(ColumnIds, ColumnIds + ColumnCount, SortColumn) != ColumnIds + ColumnCount)
    OptionColumnTables->ver[0] = PackOptionSortWord(*this);

  if (SortReason == 0) {
    // The left-most column that still lets the last columns fill the call grid.
    const int last = DrawGrid1->ColCount() - 1;
    int first = last, sum = 0;
    for (int col = last; col >= 0; --col) {
      sum += DrawGrid1->ColWidths(col);
      if (sum > DrawGrid1->ClientWidth()) {
        first = col + 1;
        break;
      }
      first = col;
    }
    first = std::max(std::min(first, last), FixedColumns);
    if (LeftColumn < FixedColumns) LeftColumn = FixedColumns;
    SetLeftColumn(std::min(LeftColumn, first));
    SyncHorzScrollBar();
  }

  if (!RowOrder.empty()) {
    if (SortReason == 1 || SortReason == 2) {
      const TStlStk* first = RowAt(1);
      TMsgDrawGrid* grid = DrawGrid1;
      if (PendingSortSide == 1) grid = first && first->hasPut ? DrawGrid2 : DrawGrid1;
      else grid = first && first->hasCall ? DrawGrid1 : DrawGrid2;
      SelectRow(grid, 1, true);
    } else {
      int found = -1;
      TMsgDrawGrid* grid = DrawGrid1;
      for (int r = 1; r <= static_cast<int>(RowOrder.size()) && found < 0; ++r) {
        const TStlStk* s = RowAt(r);
        if (!s) continue;
        if (s->hasCall && s->call.market == Attr.stk.market && s->call.code == Attr.stk.code) {
          found = r;
        } else if (s->hasPut && s->put.market == Attr.stk.market && s->put.code == Attr.stk.code) {
          found = r;
          grid = DrawGrid2;
        }
      }
      const bool scroll = SortReason == 0;
      if (found > 0) {
        // The user may be choosing in a selector: the focus stays there.
        const int mayTakeFocus = MayTakeFocus;
        MayTakeFocus = 0;
        Reselecting = true;
        SelectRow(grid, found, scroll);
        Reselecting = false;
        MayTakeFocus = mayTakeFocus;
      } else {
        SelectRow(DrawGrid1, 1, scroll);
      }
    }
  }
  RequestResubscribe();
  RefreshAll();
}

void TReportTStl::LoadRankFile(const char* path) {
  const int side = PendingSortSide;
  if (RowMap.empty() || (side != 0 && side != 1)) return;
  const int c = PendingSortColumn;
  const bool d = PendingSortDescending != 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;

  // Every row is placed whatever the file holds; rows without a value sort last.
  RowOrder.clear();
  std::unordered_map<uint32_t, int> rowOf;
  for (const auto& [key, row] : RowMap) {
    if (side == 0 ? row.hasCall : row.hasPut) {
      const BLKSTKPTR& b = side == 0 ? row.call : row.put;
      rowOf.emplace(InstrumentKey(b.market, b.code), static_cast<int>(RowOrder.size()));
    }
    RowOrder.push_back(key);
  }
  const int n = static_cast<int>(RowOrder.size());
  SortKeys.assign(RowOrder.size(), MissingSortValue(d));
  std::vector<uint8_t> valued(RowOrder.size(), 0);

  BYTE rec[32] = {};
  double base[2] = {0, 0};
  bool more = true;
  if (c == 14) {
    for (double& figure : base) {
      more = more && ReadExactly(file, rec, 12);
      if (!more) break;
      const int32_t price = At<int32_t>(rec, 4), reference = At<int32_t>(rec, 8);
      figure = price > 0 && reference > 0 ? (static_cast<double>(price) - reference) * 100.0 / reference : 0;
    }
  }
  const int size = RankRecordSize(c);
  // Records are matched to rows by the instrument they name, never by their place in the file.
  while (more && size > 0 && ReadExactly(file, rec, static_cast<DWORD>(size))) {
    unsigned market = 0, code = 0;
    const bool known = RecordInstrument(rec, market, code);
    if (c == 21 && known) {
      const int32_t a = At<int32_t>(rec, 4), b = At<int32_t>(rec, 8);
      const double pct = V(a) != 0 && V(b) != 0 ? (static_cast<double>(V(a)) - V(b)) * 100.0 / V(b) : 0;
      if (MarketTable[market]->RealData) MarketTable[market]->RealData[code].rapidChange = static_cast<float>(pct);
    }
    if (!known) continue;
    const auto it = rowOf.find(InstrumentKey(market, code));
    if (it == rowOf.end() || valued[it->second]) continue;
    valued[it->second] = 1;
    double v = 0;
    if (TStlRankValue(c, STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(code)), rec, base, v))
      SortKeys[it->second] = v;
  }
  CloseHandle(file);
  SortRowKeys(RowOrder.data(), SortKeys.data(), n, d);
  ApplySort();
}

// ---- Selection --------------------------------------------------------------------------------

void TReportTStl::SelectRow(TMsgDrawGrid* grid, int r, bool scroll) {
  if (r <= 0 || DrawGrid1->RowCount() <= 1 || r > DrawGrid1->RowCount() - 1) return;
  const int top = DrawGrid1->TopRow();
  const int previous = SelectedRow;
  SelectedRow = r;
  if (scroll) {
    if (r >= top) {
      int room = DrawGrid1->ClientHeight();
      for (int f = 0; f < DrawGrid1->FixedRows(); ++f) room -= DrawGrid1->RowHeights(f);
      int lowest = 1, sum = 0;
      for (int k = r; k >= 1; --k) {
        sum += DrawGrid1->RowHeights(k);
        if (sum > room) {
          lowest = k + 1;
          break;
        }
      }
      if (top < lowest) SetTopRow(lowest);
    } else {
      SetTopRow(r);
    }
  }
  TMsgDrawGrid* sideGrid = DrawGrid1;
  if (grid == DrawGrid2) {
    sideGrid = DrawGrid2;
  } else if (grid == DrawMidGrid1) {
    // The strike column keeps the side of the row selected before.
    const TStlStk* before = RowAt(previous);
    if (before && before->hasPut && before->put.market == Attr.stk.market && before->put.code == Attr.stk.code)
      sideGrid = DrawGrid2;
  }
  SetCurrentOption(sideGrid, r);
  if (DrawGrid1->TopRow() != top) RequestResubscribe();

  const int h = DrawGrid1->DefaultRowHeight();
  const int enlarged = static_cast<int>(h * BoardRowScale);
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1})
    if (r < g->RowCount()) g->SetRowHeights(r, enlarged);
  if (previous > 0 && previous != r) {
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1})
      if (previous < g->RowCount()) g->SetRowHeights(previous, h);
    RepaintRow(previous);
  }
  RepaintRow(r);
}

void TReportTStl::SetCurrentOption(TMsgDrawGrid* grid, int r) {
  if (r <= 0 || r > static_cast<int>(RowOrder.size())) return;
  const TStlStk* row = RowAt(r);
  if (!row) return;
  const bool put = grid == DrawGrid2 ? row->hasPut != 0 : row->hasCall == 0;
  TMsgDrawGrid* taken = put ? DrawGrid2 : DrawGrid1;
  if (GridMayTakeFocus() && taken->HandleAllocated() && taken->CanFocus()) taken->SetFocus();
  const STKPTR before = Attr.stk;
  Attr.stk = OptionOf(put ? row->put : row->call);
  // The order entry hears of every option selected, whichever pane is active; a sort that selects
  // the same one again leaves alone the contract the trader chose since.
  if (!Reselecting || Attr.stk.AsInt() != before.AsInt()) PublishInstrument();
}

void TReportTStl::RepaintRow(int r) {
  RepaintRowSide(r, 0);
  RepaintRowSide(r, 1);
  const int top = DrawGrid1->TopRow();
  if (r < top || !DrawMidGrid1->HandleAllocated() || r >= DrawMidGrid1->RowCount()) return;
  const int h = DrawGrid1->DefaultRowHeight();
  const int enlarged = static_cast<int>(h * BoardRowScale);
  int y = (r + DrawGrid1->FixedRows() - top) * h;
  if (SelectedRow >= top && SelectedRow < r) y += enlarged - h;
  const int height = r == SelectedRow ? enlarged : h;
  HDC dc = GetDC(DrawMidGrid1->Handle());
  HDC saved = DrawMidGrid1->Canvas()->Handle();
  DrawMidGrid1->Canvas()->SetHandle(dc);
  DrawMidGrid1DrawCell(DrawMidGrid1, 0, r, TRect(0, y, DrawMidGrid1->ColWidths(0), y + height), TGridDrawState{});
  DrawMidGrid1->Canvas()->SetHandle(saved);
  ReleaseDC(DrawMidGrid1->Handle(), dc);
}

void TReportTStl::RequestResubscribe() {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// ---- Charts from the board --------------------------------------------------------------------

PagingList* TReportTStl::BuildStockList(int& index) {
  index = 0;
  PagingList* list = NewPagingList(static_cast<uint32_t>(2 * RowMap.size()));
  if (!list) return nullptr;
  uint32_t count = 0;
  for (const StrikeKey& key : RowOrder) {
    const auto it = RowMap.find(key);
    if (it == RowMap.end()) continue;
    if (it->second.hasCall) list->entries[count++] = OptionOf(it->second.call);
    if (it->second.hasPut) list->entries[count++] = OptionOf(it->second.put);
  }
  list->count = count;
  list->holders = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (list->entries[i].market == Attr.stk.market && list->entries[i].code == Attr.stk.code) {
      index = static_cast<int>(i);
      break;
    }
  }
  return list;
}

VIEW_ATTR_15& TReportTStl::NextChartRecord() {
  // The main window reads a record after the post: quick opens each keep their own.
  static std::array<VIEW_ATTR_15, 16> records;
  static size_t next = 0;
  VIEW_ATTR_15& record = records[next];
  next = (next + 1) % records.size();
  return record;
}

void TReportTStl::OpenChart(const STKPTR& stk) {
  if (SelectedRow <= 0 || !MainFormWindow()) return;
  int ignored = 0;
  PagingList* list = BuildStockList(ignored);
  if (!list) return;
  VIEW_ATTR_15& record = NextChartRecord();
  const bool intraday = MainForm()->TrendChartFirst();
  InitDefaultViewAttr(static_cast<int16_t>(intraday ? kViewIntraday : kViewKLine), &record);
  record.stk = stk;
  record.pagingPos = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].market == stk.market && list->entries[i].code == stk.code) {
      record.pagingPos = static_cast<int32_t>(i);
      break;
    }
  }
  record.pagingList = list;
  PostMessageA(MainFormWindow(), UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
}
