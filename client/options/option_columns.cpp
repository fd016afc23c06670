/*
 * Carries the option boards' column layout between three places: the settings section, the shared
 * block, and the state that each board works on. EnsureOptionColumnTables creates the block once
 * and fills its table 0; CopyTableToState then hands a board a clamped, unpacked copy. Changes
 * travel back in the opposite order: CopyStateToTable first, then SaveOptionColumnDefs, both
 * before FreeOptionColumnTables drops the block.
 */
#include "client/options/option_columns.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/foundation/configure_mgr.h"

OptionColumnTableSet* OptionColumnTables = nullptr;

namespace {

constexpr unsigned kSettingsKind = 0;  // Setting.ini
constexpr const char* kSection = "OpCTableDef";
constexpr const char* kDefaultIds = "6,10,11,7,59,30,24,25,28,26,29";
constexpr const char* kDefaultWidths = "8,8,8,8,8,6,6,6,6,7,8";

// Pieces between commas as decimal ints, at most kOptionMaxColumns; an empty piece is 0.
void ParseIntList(const std::string& text, int32_t* out) {
  // Slots without a piece keep what they held. The <= in the loop lets a trailing comma yield one
  // more entry: "6," gives 6 and then 0.
  size_t start = 0;
  for (int i = 0; i < kOptionMaxColumns && start <= text.size(); ++i) {
    const size_t comma = text.find(',', start);
    const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out[i] = static_cast<int32_t>(std::atol(piece.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// The joined list cut after the count-th entry, when that comma lies within 256 characters.
std::string CutAtCount(const std::string& joined, int count) {
  size_t pos = std::string::npos;
  size_t from = 0;
  // After the loop pos is the comma behind the count-th entry. For "6,10,11,7" and count 2 it
  // stops at 1, then at 4, and the result is "6,10". With too few commas the whole list is
  // returned.
  for (int seen = 0; seen < count; ++seen) {
    pos = joined.find(',', from);
    if (pos == std::string::npos) return joined;
    from = pos + 1;
  }
  if (count < 1 || pos >= 256) return joined;
  return joined.substr(0, pos);
}

}  // namespace

void ReadOptionColumnTable(OptionColumnTableSet& set) {
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  int count = cfg->GetInt(kSettingsKind, kSection, "Count", 11);
  if (count > kOptionMaxColumns) count = kOptionMaxColumns;
  // Stored before the early return, so a zero or negative count reaches the table too;
  // CopyTableToState raises a negative one to 0.
  set.count[0] = count;
  // A table without columns keeps no ids either.
  if (count < 1) return;
  set.fixedCol[0] = cfg->GetInt(kSettingsKind, kSection, "FixedCol", 0);
  set.ver[0] = cfg->GetInt(kSettingsKind, kSection, "ver", 0);
  ParseIntList(cfg->GetString(kSettingsKind, kSection, "Id", kDefaultIds), set.ids[0]);
  ParseIntList(cfg->GetString(kSettingsKind, kSection, "ColWidth", kDefaultWidths), set.widths[0]);
}

OptionColumnTableSet* EnsureOptionColumnTables() {
  if (OptionColumnTables) return OptionColumnTables;
  auto* set = new (std::nothrow) OptionColumnTableSet;
  if (!set) return nullptr;
  // Zeroed first because the read may return early or fill only some of the slots.
  std::memset(set, 0, sizeof *set);
  ReadOptionColumnTable(*set);
  OptionColumnTables = set;
  return set;
}

void SaveOptionColumnDefs() {
  const OptionColumnTableSet* set = OptionColumnTables;
  if (!set) return;
  ConfigureMgr* cfg = ConfigureMgr::GetInstance();
  cfg->SetInt(kSettingsKind, kSection, "Count", set->count[0]);
  cfg->SetInt(kSettingsKind, kSection, "FixedCol", set->fixedCol[0]);
  cfg->SetInt(kSettingsKind, kSection, "Ver", set->ver[0]);
  const int count = set->count[0];
  cfg->SetString(kSettingsKind, kSection, "Id",
                 CutAtCount(JoinIntList(set->ids[0], kOptionMaxColumns), count).c_str());
  cfg->SetString(kSettingsKind, kSection, "ColWidth",
                 CutAtCount(JoinIntList(set->widths[0], kOptionMaxColumns), count).c_str());
}

void FreeOptionColumnTables() {
  delete OptionColumnTables;
  OptionColumnTables = nullptr;
}

// Each field is cut to 8 bits. Column 6, descending, side 2 and left column 3 give 0x03020106. The
// unsigned arithmetic lets a left column of 128 or more reach the top bit.
int32_t PackOptionSortWord(const OptionColumnState& s) {
  return static_cast<int32_t>((static_cast<uint32_t>(s.SortColumn) & 0xFF) |
                              (s.SortDescending ? 0x100u : 0u) |
                              (static_cast<uint32_t>(s.SortSide) & 0xFF) << 16 |
                              (static_cast<uint32_t>(s.LeftColumn) & 0xFF) << 24);
}

void CopyTableToState(const OptionColumnTableSet& set, OptionColumnState& s) {
  int count = set.count[0];
  if (count < 0) count = 0;
  if (count > kOptionMaxColumns) count = kOptionMaxColumns;
  s.ColumnCount = count;
  // Fixed columns always leave one to scroll.
  int fixed = set.fixedCol[0];
  // The upper limit comes before the lower one: with no columns the first test gives -1 and the
  // second brings it back to 0.
  if (fixed > count - 1) fixed = count - 1;
  if (fixed < 0) fixed = 0;
  s.FixedColumns = fixed;
  const uint32_t ver = static_cast<uint32_t>(set.ver[0]);
  s.SortColumn = static_cast<int>(ver & 0xFF);
  s.SortDescending = static_cast<int8_t>((ver >> 8) & 0xFF) == 1 ? 1 : 0;
  s.SortSide = static_cast<int>((ver >> 16) & 0xFF);
  int left = static_cast<int>((ver >> 24) & 0xFF);
  // The first scrolled column must lie behind the fixed ones and within the count. With 11 columns
  // and 2 fixed, a stored 1 or 15 both become 2.
  if (left < fixed) left = fixed;
  if (left >= count) left = fixed;
  s.LeftColumn = left;
  for (int i = 0; i < count; ++i) {
    s.ColumnIds[i] = set.ids[0][i];
    s.ColumnWidths[i] = set.widths[0][i];
  }
  // A sort column that is not shown, or a side above 2, falls back to the strike column;
  // SortColumn itself keeps its value.
  bool among = false;
  for (int i = 0; i < count; ++i) among |= s.ColumnIds[i] == s.SortColumn;
  if (!among || s.SortSide > 2) s.SortSide = 2;
}

void CopyStateToTable(const OptionColumnState& s, OptionColumnTableSet& set) {
  set.count[0] = s.ColumnCount;
  set.fixedCol[0] = s.FixedColumns;
  for (int i = 0; i < s.ColumnCount && i < kOptionMaxColumns; ++i) {
    set.ids[0][i] = s.ColumnIds[i];
    set.widths[0][i] = s.ColumnWidths[i];
  }
  set.ver[0] = PackOptionSortWord(s);
}

void MoveOptionColumn(OptionColumnState& s, uint8_t* columnBytes, int from, int to) {
  if (from < 0 || to < 0 || from >= s.ColumnCount || to >= s.ColumnCount || from == to) return;
  const int id = s.ColumnIds[from], width = s.ColumnWidths[from];
  const uint8_t byte = columnBytes ? columnBytes[from] : 0;
  // The moved column is held aside while its neighbours shift by one. Moving position 0 to 2 in
  // 6,10,11,7 gives 10,11,6,7.
  const int step = from < to ? 1 : -1;
  for (int i = from; i != to; i += step) {
    s.ColumnIds[i] = s.ColumnIds[i + step];
    s.ColumnWidths[i] = s.ColumnWidths[i + step];
    if (columnBytes) columnBytes[i] = columnBytes[i + step];
  }
  s.ColumnIds[to] = id;
  s.ColumnWidths[to] = width;
  if (columnBytes) columnBytes[to] = byte;
}

int ResizedColumnChars(int w, int pixels, int natural) {
  if (natural <= 0) return w;
  // The wide product avoids int overflow. 8 characters, natural 64 pixels, dragged to 100: (800 +
  // 63) / 64 = 13.
  const long long product = static_cast<long long>(w) * pixels;
  return static_cast<int>((product + natural - 1) / natural);
}
