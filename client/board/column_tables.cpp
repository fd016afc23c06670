/*
 * Keeps one shared set of column tables in memory and moves it to and from the settings.
 * LoadColumnTables allocates and fills it once, SaveTableDefs writes it out, and FreeColumnTables
 * ends its life; ColumnTables is null outside that span. Lists travel as comma-separated text
 * through ParseIntList and JoinIntList. ColumnTableForBlock works out which table index serves a
 * block, using market data and not the tables themselves.
 */
#include "client/board/column_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_data.h"

ColumnTableSet* ColumnTables = nullptr;

namespace {

constexpr unsigned kSettingsKind = 0;  // Setting.ini
// Sixteen entries in each list, matching the default Count of 16 in LoadColumnTables.
constexpr char kDefaultIds[] = "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2";
constexpr char kDefaultWidths[] = "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8";

std::string Section(int table) { return "TableDef" + std::to_string(table + 1); }

// The joined list cut after the count-th value, when that point lies in the first 256
// characters; otherwise all 128 values stay.
std::string CutAfter(std::string text, int count) {
  if (count <= 0) return std::string();
  int commas = 0;
  const size_t limit = text.size() < 256 ? text.size() : 256;
  for (size_t i = 0; i < limit; ++i) {
    // With count 3, "0,1,12,-1,-1" is cut at the third comma and leaves "0,1,12".
    if (text[i] == ',' && ++commas == count) {
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

// Empty pieces are skipped without using a slot: "8,,10" fills two. Slots past the last value keep
// what they had, so callers preset them to -1.
void ParseIntList(int32_t* slots, int n, const char* text) {
  if (!slots || !text) return;
  const std::string copy(text);
  int filled = 0;
  size_t start = 0;
  while (filled < n && start <= copy.size()) {
    size_t end = copy.find(',', start);
    if (end == std::string::npos) end = copy.size();
    if (end > start) slots[filled++] = static_cast<int32_t>(std::strtol(copy.c_str() + start, nullptr, 10));
    start = end + 1;
  }
}

std::string JoinIntList(const int32_t* values, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i) text += ',';
    text += std::to_string(values[i]);
  }
  return text;
}

void LoadColumnTables(const MVCDATA_16& paneData) {
  if (ColumnTables) return;
  ColumnTables = new ColumnTableSet;
  // Bytes of 0xFF make each int32_t -1, which marks the slots ParseIntList does not reach.
  std::memset(ColumnTables, 0xFF, sizeof *ColumnTables);
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  ColumnTableSet& t = *ColumnTables;
  for (int i = 0; i < kColumnTableCount; ++i) {
    const std::string section = Section(i);
    // A missing key yields 16, so the branch for the pane's columns needs a stored count of zero
    // or less.
    int count = cfg->GetInt(kSettingsKind, section.c_str(), "Count", 16);
    t.ver[i] = 0;
    if (count <= 0) {
      // The pane's own columns stand in for a table the settings switched off.
      const int n = paneData.columnCount < kColumnTableSlots ? static_cast<int>(paneData.columnCount)
                                                             : kColumnTableSlots;
      t.count[i] = n;
      for (int c = 0; c < n; ++c) t.ids[i][c] = paneData.columns[c], t.widths[i][c] = 8;
      t.fixedCol[i] = static_cast<int32_t>(paneData.fixedColumns);
      continue;
    }
    t.count[i] = count > kColumnTableSlots ? kColumnTableSlots : count;
    t.fixedCol[i] = cfg->GetInt(kSettingsKind, section.c_str(), "FixedCol", 0);
    ParseIntList(t.ids[i], kColumnTableSlots,
                 cfg->GetString(kSettingsKind, section.c_str(), "Id", kDefaultIds).c_str());
    ParseIntList(t.widths[i], kColumnTableSlots,
                 cfg->GetString(kSettingsKind, section.c_str(), "ColWidth", kDefaultWidths).c_str());
    // Anyone may edit the file: a width is bounded, so that the pixel width worked out from it
    // cannot overflow. A negative one keeps meaning "no content", the title's width.
    for (int32_t& w : t.widths[i]) w = std::clamp(w, -kMaxColumnDigits, kMaxColumnDigits);
  }
}

void SaveTableDefs() {
  if (!ColumnTables) return;
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  const ColumnTableSet& t = *ColumnTables;
  for (int i = 0; i < kColumnTableCount; ++i) {
    const std::string section = Section(i);
    cfg->SetString(kSettingsKind, section.c_str(), "ver", "1");
    cfg->SetInt(kSettingsKind, section.c_str(), "Count", t.count[i]);
    cfg->SetInt(kSettingsKind, section.c_str(), "FixedCol", t.fixedCol[i]);
    cfg->SetString(kSettingsKind, section.c_str(), "Id",
                   CutAfter(JoinIntList(t.ids[i], kColumnTableSlots), t.count[i]).c_str());
    cfg->SetString(kSettingsKind, section.c_str(), "ColWidth",
                   CutAfter(JoinIntList(t.widths[i], kColumnTableSlots), t.count[i]).c_str());
  }
}

// Resetting the pointer lets LoadColumnTables load again. An open editor may hold the same pointer
// in its set, so it has to be gone before this.
void FreeColumnTables() {
  delete ColumnTables;
  ColumnTables = nullptr;
}

int ColumnTableForBlock(const BLOCKINFO* block) {
  if (!block || block->kind == kBlockSystemIni || block->kind == kBlockUser) return 6;
  const TMarketData* market = GetMarketData(block->marketIndex);
  if (!market) return 6;
  const int typeCode = block->typeIndex < kMaxTypeEntries ? market->Info.types[block->typeIndex].typeCode : 0;
  const int kind = market->Info.marketKind;
  const int id = market->MarketId;
  // Type codes are tested before the market's kind, so code 102 gives table 12 whatever kind of
  // market the block is in.
  if (typeCode == 110 || typeCode == 111 || typeCode == 112) return 14;
  if (typeCode == 102) return 12;
  const BLOCKGROUP* bondGroup = TBlockGroup::FindGroupOfType(4);
  if (typeCode == 202 || (bondGroup && block->groupId == bondGroup->groupId)) return 13;
  if (typeCode == 204) return 7;
  if (typeCode == 203 || typeCode == 205) return 8;
  if (kind == 6) return 4;
  // Codes 100 and 201 pass on to the tests below: in a kind 0 market 100 gives table 0 or 9, and
  // 201 gives table 2. In GBK "沪深300" takes 7 bytes, so comparing 8 takes in the terminator and
  // matches the whole name only.
  if (kind == 0 && typeCode != 100 && typeCode != 201)
    return std::memcmp(block->name, "沪深300", 8) == 0 ? 10 : 1;
  if (kind == 1 || typeCode == 100) return id == 2300 || id == 2310 || id == 21004 ? 9 : 0;
  if (typeCode == 201 || kind == 2) return 2;
  if (kind == 3) return 3;
  if (kind == 4) return typeCode == 130 ? 5 : 11;
  return 6;
}
