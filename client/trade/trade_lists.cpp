/*
 * Keeps the trade lists in one shared TradeLists object and moves two of them to and from the
 * investor's files. Contract codes are reduced to a variety key or a label, and
 * BuildContractNameList groups neighbouring table rows with equal labels into index ranges. Short
 * codes live in an ini section and quick-order keys in a file of fixed 8-byte records. Loading
 * clears the list first, and when the investor has no usable folder the list stays empty and
 * nothing is written.
 */
#include "client/trade/trade_lists.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "client/formula/index_image.h"
#include "client/market/market_lookup.h"
#include "client/trade/trade_account.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"

namespace {

// Read from the file at each call, so a changed setting takes effect at once; a missing entry
// counts as off.
bool SelectContractTwice() {
  return GetPrivateProfileIntA("Parameter", "SelectContractTwice", 0, "..\\cfg\\usersetting.ini") != 0;
}

// Length of the leading run of ASCII characters above '9' (the letters of "ab1234").
size_t LeadingLetters(const char* s, size_t n) {
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) > '9' && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Fields are slot, key, unused bytes and value. Keys repeat between the groups 0-1, 2-4 and 5-8
// and are unique only within one. Slots from 9 up have no default.
const OptionShortcut kDefaultShortcuts[] = {
    {0, '1', {}, 0}, {1, '3', {}, 1}, {2, '1', {}, 0}, {3, '3', {}, 1}, {4, '2', {}, 2},
    {5, '1', {}, 0}, {6, '2', {}, 0}, {7, '3', {}, 0}, {8, '4', {}, 0},
};

}  // namespace

TradeLists& GetTradeLists() {
  static TradeLists lists;
  return lists;
}

// With the setting on, "ag2606" gives "ag", while a code longer than six characters such as
// "m2605-C-3000" is kept whole. A code that starts with a digit gives an empty key.
const char* GetContractVariety(const CContractInfo& row) {
  static char key[33];
  size_t n = strnlen(row.code, sizeof row.code);
  if (n <= 6 && SelectContractTwice()) n = LeadingLetters(row.code, n);
  std::memcpy(key, row.code, n);
  key[n] = 0;
  return key;
}

void GetContractShortName(const CContractInfo& row, char* out) {
  std::memset(out, 0, 32);
  size_t n = strnlen(row.code, sizeof row.code);
  if (n > 12) {
    std::strcpy(out, "其它");
    return;
  }
  bool twice = SelectContractTwice();
  if (twice) n = LeadingLetters(row.code, n);
  std::string label(row.code, n);
  if (const STKINFO* record = GetStkInfo(row.stk)) {
    // A one-letter code is padded to two, so the names after "c" and "ag" both start in the fourth
    // column.
    if (label.size() == 1) label += ' ';
    label += ' ';
    size_t nameLength = strnlen(record->name, sizeof record->name);
    if (twice) {
      size_t k = 0;
      while (k < nameLength && record->name[k] != ' ' && !(record->name[k] >= '0' && record->name[k] <= '9')) {
        // A GBK character moves on by both of its bytes, so a trail byte is never taken for a digit.
        k += static_cast<unsigned char>(record->name[k]) >= 0x81 && k + 1 < nameLength ? 2 : 1;
      }
      nameLength = k;
    }
    label.append(record->name, nameLength);
  }
  // At most 31 bytes are copied, so the last byte of the cleared buffer remains the terminator.
  std::memcpy(out, label.data(), label.size() < 31 ? label.size() : 31);
}

// Only neighbouring rows are merged, so the table must be sorted or one label would appear in
// several entries.
void BuildContractNameList() {
  EArray<ContractNameList>& list = GetTradeLists().contractNames;
  list.Clear();
  ContractTable& table = GetContractTable();
  char previous[32] = {};
  for (int k = 0; k < table.GetCount(); ++k) {
    char label[32];
    GetContractShortName(table[k], label);
    // Comparing all 32 bytes works because GetContractShortName clears the whole buffer before
    // writing.
    if (k > 0 && std::memcmp(label, previous, sizeof label) == 0) continue;
    // A new label closes the run before it: if rows 0 and 1 are "ag" and row 2 differs, the "ag"
    // entry gets last = 1. The final run has no successor and is closed after the loop.
    if (!list.IsEmpty()) list.GetData()[list.GetCount() - 1].last = k - 1;
    ContractNameList entry = {};
    std::memcpy(entry.name, label, sizeof entry.name);
    entry.first = k;
    entry.last = k;
    if (list.Add(entry) < 0) break;
    std::memcpy(previous, label, sizeof previous);
  }
  if (!list.IsEmpty()) list.GetData()[list.GetCount() - 1].last = table.GetCount() - 1;
}

void LoadShortContractNames() {
  EArray<ShortContractName>& list = GetTradeLists().shortNames;
  list.Clear();
  std::string file = InvestorFile("Consign.ini");
  if (file.empty()) return;
  for (int i = 1;; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "sc%i", i);
    char value[32] = {};
    GetPrivateProfileStringA("ShortCut", key, "", value, sizeof value, file.c_str());
    // The first missing or empty number ends the list, so entries after a gap are not read.
    if (value[0] == 0) break;
    const char* comma = std::strchr(value, ',');
    if (comma == nullptr || comma[1] == 0) continue;
    ShortContractName entry = {};
    size_t keyLength = static_cast<size_t>(comma - value);
    // A longer key is cut to seven characters; the zeroed entry supplies the terminator.
    std::memcpy(entry.key, value, keyLength < 7 ? keyLength : 7);
    std::strncpy(entry.code, comma + 1, sizeof entry.code - 1);
    if (list.Add(entry) < 0) {
      MessageBoxA(nullptr, "内存不足，部分快捷键设置未能读入。  ", "错误",
                  MB_ICONWARNING | MB_TOPMOST);
      return;
    }
  }
}

void SaveShortContractNames() {
  std::string file = InvestorFile("Consign.ini");
  if (file.empty()) return;
  // One section write, so the list on disk is never half old and half new.
  EArray<ShortContractName>& list = GetTradeLists().shortNames;
  std::string lines;
  for (int i = 0; i < list.GetCount(); ++i) {
    const ShortContractName& e = list.GetData()[i];
    char line[96];
    // Entries are renumbered from 1, which closes the gaps removals leave and keeps the loader
    // from stopping early.
    std::snprintf(line, sizeof line, "sc%i=%.8s,%.32s", i + 1, e.key, e.code);
    lines.append(line);
    lines.push_back('\0');
  }
  // A section block ends with an extra zero byte after the last line's own.
  lines.push_back('\0');
  WritePrivateProfileSectionA("ShortCut", lines.c_str(), file.c_str());
}

void RemoveShortContractName(int i, int n) { GetTradeLists().shortNames.RemoveAt(i, n); }

const ShortContractName* FindShortContractName(const char* key) {
  EArray<ShortContractName>& list = GetTradeLists().shortNames;
  for (int i = 0; i < list.GetCount(); ++i)
    if (strncasecmp(list.GetData()[i].key, key, sizeof list.GetData()[i].key) == 0) return &list.GetData()[i];
  return nullptr;
}

void LoadOptionShortcuts() {
  EArray<OptionShortcut>& list = GetTradeLists().optionShortcuts;
  list.Clear();
  std::string path = InvestorFile("OptionShortcut.dat");
  if (path.empty()) return;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The defaults are saved at once, so the next load finds a file and does not come here again.
    for (const OptionShortcut& s : kDefaultShortcuts) list.Add(s);
    SaveOptionShortcuts();
    return;
  }
  OptionShortcut record;
  DWORD got = 0;
  // A trailing piece shorter than one record ends the loop and is dropped.
  while (ReadFile(file, &record, sizeof record, &got, nullptr) && got == sizeof record) {
    std::memset(record.unused2, 0, sizeof record.unused2);
    if (list.Add(record) < 0) break;
  }
  CloseHandle(file);
}

int SaveOptionShortcuts() {
  std::string path = InvestorFile("OptionShortcut.dat");
  if (path.empty()) return 0;
  EArray<OptionShortcut>& list = GetTradeLists().optionShortcuts;
  // Written whole beside the file and renamed onto it, so a failed write keeps the old keys.
  std::string bytes(reinterpret_cast<const char*>(list.GetData()),
                    static_cast<size_t>(list.GetCount()) * sizeof(OptionShortcut));
  if (!kformula::ReplaceFileWith(path.c_str(), bytes)) {
    kwin::Log("trade: %s could not be written", path.c_str());
    return 0;
  }
  return 1;
}

// Either output pointer may be null. An unknown slot yields zeros, the same answer as a slot
// without a key.
void GetOptionShortcut(int slot, char* key, int* value) {
  EArray<OptionShortcut>& list = GetTradeLists().optionShortcuts;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetData()[i].slot == slot) {
      if (key) *key = list.GetData()[i].key;
      if (value) *value = list.GetData()[i].value;
      return;
    }
  }
  if (key) *key = 0;
  if (value) *value = 0;
}

// The slot must fit in one byte, as that is how the record stores it. The change stays in memory
// even when the save fails.
void SetOptionShortcut(int slot, char key, int value) {
  EArray<OptionShortcut>& list = GetTradeLists().optionShortcuts;
  bool found = false;
  for (int i = 0; i < list.GetCount() && !found; ++i) {
    if (list.GetData()[i].slot == slot) {
      list.GetData()[i].key = key;
      list.GetData()[i].value = value;
      found = true;
    }
  }
  if (!found) list.Add(OptionShortcut{static_cast<uint8_t>(slot), key, {}, value});
  SaveOptionShortcuts();
}
