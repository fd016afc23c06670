// Display preferences: the process-wide tables every drawing window reads (colours and fonts of
// the current scheme, the chart cycle order, the bar limit and its scratch buffer) and the
// detail-item lists of the chart side panel. Values live in the settings store; the tables are
// filled at start-up by LoadDisplayPreferences and used on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

constexpr int kColorTableSize = 68;
constexpr int kFontTableSize = 17;
constexpr int kCycleCount = 15;
constexpr int kDetailItemListSize = 128;
constexpr int kKLineRecordSize = 48;

// Bounds of MaxDataRecords: below the lower one minute charts lose their history, above the upper
// one the scratch buffer would not fit an int.
constexpr int kMinDataRecords = 4000;
constexpr int kMaxDataRecordsLimit = 1000000;

struct FontEntry {
  uint8_t flags;       // bit 0 bold, 1 italic, 2 underline, 3 strike-out
  char faceName[15];   // GBK, zero-terminated, at most 14 bytes
  int32_t height;      // character height in pixels; fonts are created with -height
};
static_assert(sizeof(FontEntry) == 20);

// Number of the current colour and font scheme (Setting.ini [Parameter] LastTheme).
extern int LastTheme;
// Colours of the current scheme; entry i is key COLOR<i+1>. Entries 18, 19, 20 (COLOR19 to
// COLOR21) are the fall, level and rise colours that ComparePriceColor chooses between.
extern COLORREF ColorTable[kColorTableSize];
// Fonts of the current scheme; entry i is key FONT<i+1>.
extern FontEntry FontTable[kFontTableSize];
// Chart cycle codes (0..14) in cycling order, each once, and whether each position takes part.
extern BYTE CycleOrderCodes[kCycleCount];
extern BYTE CycleOrderEnabled[kCycleCount];
// Largest number of bars a chart keeps (Setting.ini [Parameter] MaxDataRecords), read once.
extern int MaxDataRecords;

// Start-up load: LastTheme, MaxDataRecords, the colour and font schemes of LastTheme, the cycle
// order and the hotkey table.
void LoadDisplayPreferences();

// Reads MaxDataRecords (default 15000), bounded to kMinDataRecords..kMaxDataRecordsLimit.
void LoadMaxDataRecords();

// Replaces every ColorTable entry from [Color<n>] of clrfont.ini; a colour neither layer holds is
// 0.
void LoadColorScheme(int n);

// Replaces every FontTable entry from [Font<n>] of clrfont.ini ("flags,height,face", default
// "0,12,宋体").
void LoadFontScheme(int n);

// Parses one font value: flags (low 8 bits), height and the first word of the face name, cut to
// 14 bytes without splitting a GBK character. A value without the three fields gives the
// default font (false).
bool ParseFontEntry(const char* text, FontEntry* entry);

// Colour index of a value against its reference, both with the no-value marker taken as 0:
// 19 (COLOR20, level) when the value is 0 or equals the reference, 20 (COLOR21, rise) when it
// is above the reference, 18 (COLOR19, fall) when below.
int ComparePriceColor(int value, int reference);

// Fills the 128-byte list from [UI] DetailItem3<group> of defui.ini: the item numbers split at
// ',' (empty pieces skipped), the rest zero.
void LoadDetailItems(int group, BYTE list[kDetailItemListSize], bool defaultsOnly);

// Stores the list's items up to the first zero as "n,n,...", empty for an empty list.
void SaveDetailItems(int group, const BYTE list[kDetailItemListSize]);

// Parses a CycleOrder value ("<enable><token>" items joined by ','; enable '0' skips the cycle):
// unknown items and later duplicates are dropped, then the missing codes are appended in
// ascending order, disabled. Every code 0..14 ends up exactly once.
void ParseCycleOrder(const char* text, BYTE codes[kCycleCount], BYTE enabled[kCycleCount]);

// The CycleOrder value of the two lists; positions whose code is above 14 are left out.
std::string FormatCycleOrder(const BYTE codes[kCycleCount], const BYTE enabled[kCycleCount]);

// Fills CycleOrderCodes and CycleOrderEnabled from Setting.ini [Parameter] CycleOrder.
void LoadCycleOrder();

// Writes the two lists back as [Parameter] CycleOrder.
void SaveCycleOrder();

// The shared K-line scratch buffer of MaxDataRecords * 48 + 100 bytes, allocated on first call.
void* GetKLineBuffer();

// Frees the scratch buffer when GetKLineBuffer allocated it; the next call allocates anew.
void FreeKLineBuffer();
