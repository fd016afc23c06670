/*
 * Moves display settings between the configuration store and the global tables declared here.
 * Loaders read text or numbers through ConfigureMgr, parse them and overwrite the globals; the
 * detail items go to a list the caller supplies, and the two save functions write back the text
 * form the parsers accept. LoadDisplayPreferences runs the loaders in the order they depend on
 * each other. The K-line buffer is separate: it is allocated on first request from the record
 * limit, so that limit should be loaded earlier.
 */
#include "client/foundation/display_prefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/string_helpers.h"

int LastTheme = 0;
COLORREF ColorTable[kColorTableSize];
FontEntry FontTable[kFontTableSize];
// Parallel arrays: entry i of CycleOrderEnabled is the switch for the cycle code at entry i of
// CycleOrderCodes.
BYTE CycleOrderCodes[kCycleCount];
BYTE CycleOrderEnabled[kCycleCount];
int MaxDataRecords = 15000;

namespace {

constexpr ConfigFileKind kSettingKind = 4;   // Setting.ini, general options
constexpr ConfigFileKind kSchemeKind = 2;    // clrfont.ini, colour and font schemes
constexpr ConfigFileKind kDetailKind = 3;    // defui.ini, detail items

const char kDefaultFont[] = "0,12,宋体";
const char kDefaultDetailItems[] =
    "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14";
// Each item is a flag, 1 for enabled and 0 for disabled, followed by a token: "115" is token "15"
// enabled, and "0T" is token "T" disabled.
const char kDefaultCycleOrder[] = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";

// CycleOrder tokens by cycle code.
const char* const kCycleTokens[kCycleCount] = {"T", "1",  "3", "Y", "5", "15",  "30", "60",
                                               "D", "W",  "M", "S", "X", "120", "240"};

void* KLineBuffer = nullptr;

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

void LoadMaxDataRecords() {
  int n = ConfigureMgr::GetInstance()->GetInt(kSettingKind, "Parameter", "MaxDataRecords", 15000);
  if (n < kMinDataRecords) n = kMinDataRecords;
  if (n > kMaxDataRecordsLimit) n = kMaxDataRecordsLimit;
  MaxDataRecords = n;
}

// Keys count from 1 while the table counts from 0: entry 0 of scheme 2 comes from COLOR01 in
// section Color2.
void LoadColorScheme(int n) {
  char section[32];
  std::snprintf(section, sizeof section, "Color%d", n);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  for (int i = 0; i < kColorTableSize; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "COLOR%02d", i + 1);
    ColorTable[i] = static_cast<COLORREF>(store->GetInt(kSchemeKind, section, key, 0));
  }
}

// Fills the entry either way; the result only tells whether text held all three fields. A null or
// partial text gives the whole default, never a mixture of the two.
bool ParseFontEntry(const char* text, FontEntry* entry) {
  int flags = 0;
  int height = 0;
  char word[40] = {};
  bool complete = text && std::sscanf(text, "%d,%d,%39s", &flags, &height, word) == 3;
  if (!complete) {
    std::sscanf(kDefaultFont, "%d,%d,%39s", &flags, &height, word);
  }
  // Keep at most 14 bytes, never the lead byte of a GBK character alone.
  size_t len = 0;
  // Steps over whole characters: after 13 single bytes a two-byte character would reach 15, so the
  // name ends at 13.
  while (word[len]) {
    size_t step = IsGbkLead(static_cast<unsigned char>(word[len])) && word[len + 1] ? 2 : 1;
    if (len + step > sizeof entry->faceName - 1) break;
    len += step;
  }
  entry->flags = static_cast<uint8_t>(flags);
  // Clearing the whole field first supplies the terminating zero, since only len bytes are copied.
  std::memset(entry->faceName, 0, sizeof entry->faceName);
  std::memcpy(entry->faceName, word, len);
  entry->height = height;
  return complete;
}

void LoadFontScheme(int n) {
  char section[32];
  std::snprintf(section, sizeof section, "Font%d", n);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  for (int i = 0; i < kFontTableSize; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "FONT%02d", i + 1);
    char text[40];
    ConfigureMgr::CopyToBuffer(text, sizeof text,
                               store->GetString(kSchemeKind, section, key, kDefaultFont));
    ParseFontEntry(text, &FontTable[i]);
  }
}

// Gives 20 above the reference, 18 below it and 19 when equal. A value of zero also gives 19,
// whatever the reference is.
int ComparePriceColor(int value, int reference) {
  value = QuoteValueOrZero(value);
  reference = QuoteValueOrZero(reference);
  if (value == 0 || value == reference) return 19;
  return value > reference ? 20 : 18;
}

void LoadDetailItems(int group, BYTE list[kDetailItemListSize], bool defaultsOnly) {
  char key[32];
  std::snprintf(key, sizeof key, "DetailItem3%i", group);
  char text[1024];
  ConfigureMgr::CopyToBuffer(
      text, sizeof text,
      ConfigureMgr::GetInstance()->GetString(kDetailKind, "UI", key, kDefaultDetailItems,
                                             defaultsOnly));
  // The unused tail stays zero, which is how SaveDetailItems finds the end of a list that is not
  // full.
  std::memset(list, 0, kDetailItemListSize);
  int count = 0;
  const char* p = text;
  while (*p && count < kDetailItemListSize) {
    while (*p == ',') ++p;
    if (!*p) break;
    list[count++] = static_cast<BYTE>(std::atol(p));
    while (*p && *p != ',') ++p;
  }
}

// Stops at the first zero, so entries after a gap are not written.
void SaveDetailItems(int group, const BYTE list[kDetailItemListSize]) {
  std::string text;
  for (int i = 0; i < kDetailItemListSize && list[i]; ++i) {
    if (!text.empty()) text += ',';
    text += std::to_string(static_cast<unsigned>(list[i]));
  }
  char key[32];
  std::snprintf(key, sizeof key, "DetailItem3%i", group);
  ConfigureMgr::GetInstance()->SetString(kDetailKind, "UI", key, text.c_str());
}

// Leaves codes holding each cycle code exactly once: first those recognised in text, in their
// order, then the rest. Null or empty text therefore gives all codes in numeric order, disabled.
void ParseCycleOrder(const char* text, BYTE codes[kCycleCount], BYTE enabled[kCycleCount]) {
  // At most 63 characters, then two zero bytes: a token at the very end steps past the first.
  char buf[65] = {};
  if (text) std::strncpy(buf, text, 63);

  int count = 0;
  size_t pos = 0;
  while (buf[pos] && count < kCycleCount) {
    // Written before the token is known; if no token matches, count does not move and the next
    // pass overwrites it.
    enabled[count] = buf[pos] != '0' ? 1 : 0;
    ++pos;
    bool matched = false;
    for (int code = 0; code < kCycleCount && !matched; ++code) {
      size_t len = std::strlen(kCycleTokens[code]);
      if (std::strncmp(buf + pos, kCycleTokens[code], len) != 0) continue;
      char next = buf[pos + len];
      if (next != ',' && next != 0) continue;  // "1" is not the start of "15"
      codes[count++] = static_cast<BYTE>(code);
      // Skips the token and its comma.
      pos += len + 1;
      matched = true;
    }
    if (!matched) ++pos;
    // A repeated code is dropped again, so its first position and flag win.
    if (count >= 2 && std::memchr(codes, codes[count - 1], count - 1)) --count;
  }
  // Codes the text did not name, such as ones missing from an older setting, are appended disabled
  // so that they can still be listed.
  for (int code = 0; code < kCycleCount && count < kCycleCount; ++code) {
    if (std::memchr(codes, code, count)) continue;
    codes[count] = static_cast<BYTE>(code);
    enabled[count] = 0;
    ++count;
  }
}

// The inverse of ParseCycleOrder: code 13 enabled is written as "1120". Codes outside the token
// table are skipped, as they would index past it.
std::string FormatCycleOrder(const BYTE codes[kCycleCount], const BYTE enabled[kCycleCount]) {
  std::string text;
  for (int i = 0; i < kCycleCount; ++i) {
    if (codes[i] >= kCycleCount) continue;
    if (!text.empty()) text += ',';
    text += enabled[i] ? '1' : '0';
    text += kCycleTokens[codes[i]];
  }
  return text;
}

void LoadCycleOrder() {
  std::string text = ConfigureMgr::GetInstance()->GetString(kSettingKind, "Parameter",
                                                            "CycleOrder", kDefaultCycleOrder);
  ParseCycleOrder(text.c_str(), CycleOrderCodes, CycleOrderEnabled);
}

void SaveCycleOrder() {
  std::string text = FormatCycleOrder(CycleOrderCodes, CycleOrderEnabled);
  ConfigureMgr::GetInstance()->SetString(kSettingKind, "Parameter", "CycleOrder", text.c_str());
}

// Later changes to MaxDataRecords do not resize an existing buffer; it takes the new limit only
// after FreeKLineBuffer. The buffer stays owned here, so callers must not free it themselves.
void* GetKLineBuffer() {
  if (!KLineBuffer) {
    int records = MaxDataRecords;
    // Limited again because MaxDataRecords is a writable global that may have changed since it was
    // loaded.
    if (records < kMinDataRecords) records = kMinDataRecords;
    if (records > kMaxDataRecordsLimit) records = kMaxDataRecordsLimit;
    KLineBuffer = HeapAllocGuarded(records * kKLineRecordSize + 100);
  }
  return KLineBuffer;
}

// Clearing the pointer makes a second call harmless and lets GetKLineBuffer allocate afresh.
// Pointers obtained earlier are invalid from here on.
void FreeKLineBuffer() {
  if (KLineBuffer) {
    HeapFreeGuarded(KLineBuffer);
    KLineBuffer = nullptr;
  }
}

// LastTheme must be read first, because it selects the sections for both the colours and the
// fonts.
void LoadDisplayPreferences() {
  LastTheme = ConfigureMgr::GetInstance()->GetInt(kSettingKind, "Parameter", "LastTheme", 0);
  LoadMaxDataRecords();
  LoadColorScheme(LastTheme);
  LoadFontScheme(LastTheme);
  LoadCycleOrder();
  LoadHotKeys();
}
