// The view attributes as page files keep them: the record of every file version that is still
// read (5 and 7 to 16), and the steps that turn each older record into the current VIEW_ATTR_15.
//
// Block ids and instrument handles hold only while the market tables stay the same, so the
// stored records carry the names of a board's tab blocks and a "market code" text of the
// instrument beside the binary fields; reading looks both up again. Nothing here reports an
// error: names that no longer match are dropped, unknown instruments keep their stored handle.
// Free of windows; GUI thread only (block and market tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/market/market_types.h"
#include "client/pages/view_attr.h"

struct STKINFO;
struct VIEW_ATTR_FILE_VERSION_7;
struct VIEW_ATTR_FILE_VERSION_8;
struct VIEW_ATTR_FILE_VERSION_10;
struct VIEW_ATTR_FILE_VERSION_11;
struct VIEW_ATTR_FILE_VERSION_12;
struct VIEW_ATTR_FILE_VERSION_13;

#pragma pack(push, 1)
// An instrument handle as stored: plain bytes, so that a record copies as it was written.
struct StoredStk {
  uint8_t market;
  uint8_t kind;
  uint16_t code;
};

constexpr int kStoredNameSize = 16;
constexpr int kStoredTextSize = 32;

struct VIEW_ATTR_5 {
  VIEW_ATTR_5() = default;
  // The record part of a version-7 file, the tabs of a board looked up again by name.
  static VIEW_ATTR_5 FromFileVersion7(const VIEW_ATTR_FILE_VERSION_7& stored);

  int16_t viewType;
  StoredStk stk;
  uint8_t pad6[2];
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[64];
  int32_t tabCount;
  uint32_t blockId;
  int32_t tabs[16];
  uint32_t dropped156;  // no later layout carries it
  uint32_t indicatorCount;
  char indicators[6][16];
  uint8_t cycle;
  uint8_t pad261[3];
  uint32_t modeBits;
};

struct VIEW_ATTR_10 {
  VIEW_ATTR_10() = default;
  // Font step 1; the first-row word -1 for a quote board, else 1 (the N of the cycles).
  explicit VIEW_ATTR_10(const VIEW_ATTR_5& from);
  static VIEW_ATTR_10 FromFileVersion8(const VIEW_ATTR_FILE_VERSION_8& stored);
  static VIEW_ATTR_10 FromFileVersion10(const VIEW_ATTR_FILE_VERSION_10& stored);

  VIEW_ATTR_5 head;
  int32_t fontStep;
  int32_t cycleCountOrFirstRow;
};

struct VIEW_ATTR_11 {
  VIEW_ATTR_11() = default;
  // AssignFrom10: field by field, the instrument's kind derived again, tabs cut to 16 bits.
  explicit VIEW_ATTR_11(const VIEW_ATTR_10& from);
  static VIEW_ATTR_11 FromFileVersion11(const VIEW_ATTR_FILE_VERSION_11& stored);

  int16_t viewType;
  StoredStk stk;
  uint8_t pad6[2];
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[64];
  int32_t tabCount;
  uint32_t blockId;
  int16_t tabs[64];
  uint32_t dropped220;  // VIEW_ATTR_15 has no place for it
  uint32_t indicatorCount;
  char indicators[6][16];
  uint8_t cycle;
  uint8_t pad325[3];
  uint32_t modeBits;
  int32_t fontStep;
  int32_t cycleCountOrFirstRow;
};

struct VIEW_ATTR_12 {
  // A zero record with the property bits of the settings.
  VIEW_ATTR_12();
  // No detail items; the property bits from the settings.
  explicit VIEW_ATTR_12(const VIEW_ATTR_11& from);
  static VIEW_ATTR_12 FromFileVersion12(const VIEW_ATTR_FILE_VERSION_12& stored);

  VIEW_ATTR_11 head;
  uint8_t detailItems[32];
  uint32_t property;
};

struct VIEW_ATTR_13 {
  // A default VIEW_ATTR_12 with the web address of the settings.
  VIEW_ATTR_13();
  // The web address from the settings ([News] WebURL1).
  explicit VIEW_ATTR_13(const VIEW_ATTR_12& from);
  static VIEW_ATTR_13 FromFileVersion13(const VIEW_ATTR_FILE_VERSION_13& stored);

  VIEW_ATTR_12 head;
  char webUrl[128];
};

struct VIEW_ATTR_14 {
  VIEW_ATTR_14() = default;
  // There is no step from a VIEW_ATTR_13: the stored web address of versions 13 and 14 gives
  // way to the setting, as those versions always did.
  explicit VIEW_ATTR_14(const VIEW_ATTR_12& from);

  VIEW_ATTR_13 head;
  uint8_t detailItems[64];
};

struct VIEW_ATTR_FILE_VERSION_7 {
  VIEW_ATTR_5 attr;
  char tabNames[16][kStoredNameSize];
};

struct VIEW_ATTR_FILE_VERSION_8 {
  VIEW_ATTR_10 attr;
  char tabNames[16][kStoredNameSize];
};

struct VIEW_ATTR_FILE_VERSION_10 {
  VIEW_ATTR_FILE_VERSION_8 v8;
  char stkText[kStoredTextSize];
};

struct VIEW_ATTR_FILE_VERSION_11 {
  VIEW_ATTR_11 attr;
  char tabNames[64][kStoredNameSize];
  char stkText[kStoredTextSize];
};

struct VIEW_ATTR_FILE_VERSION_12 {
  VIEW_ATTR_12 attr;
  char tabNames[64][kStoredNameSize];
  char stkText[kStoredTextSize];
};

struct VIEW_ATTR_FILE_VERSION_13 {
  VIEW_ATTR_13 attr;
  char tabNames[64][kStoredNameSize];
  char stkText[kStoredTextSize];
};

struct VIEW_ATTR_FILE_VERSION_14 {
  VIEW_ATTR_14 unused;  // written, never read
  VIEW_ATTR_FILE_VERSION_13 v13;
};

// Versions 15 and 16.
struct VIEW_ATTR_FILE_VERSION_15 {
  // The record for writing: the attributes' image, a board's tab block names (empty slots for
  // blocks gone), the instrument's text. The length of that text, 0 when the instrument has no
  // record.
  int FromViewAttr(const VIEW_ATTR_15& attr);

  uint8_t attr[kViewAttrImageSize];
  char tabNames[64][kStoredNameSize];
  char stkText[kStoredTextSize];
};
#pragma pack(pop)

static_assert(sizeof(StoredStk) == 4);
static_assert(sizeof(VIEW_ATTR_5) == 268 && offsetof(VIEW_ATTR_5, tabCount) == 84);
static_assert(offsetof(VIEW_ATTR_5, tabs) == 92 && offsetof(VIEW_ATTR_5, indicatorCount) == 160);
static_assert(offsetof(VIEW_ATTR_5, cycle) == 260 && offsetof(VIEW_ATTR_5, modeBits) == 264);
static_assert(sizeof(VIEW_ATTR_10) == 276 && offsetof(VIEW_ATTR_10, cycleCountOrFirstRow) == 272);
static_assert(sizeof(VIEW_ATTR_11) == 340 && offsetof(VIEW_ATTR_11, dropped220) == 220);
static_assert(offsetof(VIEW_ATTR_11, indicators) == 228 && offsetof(VIEW_ATTR_11, modeBits) == 328);
static_assert(offsetof(VIEW_ATTR_11, fontStep) == 332);
static_assert(sizeof(VIEW_ATTR_12) == 376 && offsetof(VIEW_ATTR_12, property) == 372);
static_assert(sizeof(VIEW_ATTR_13) == 504 && offsetof(VIEW_ATTR_13, webUrl) == 376);
static_assert(sizeof(VIEW_ATTR_14) == 568 && offsetof(VIEW_ATTR_14, detailItems) == 504);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_7) == 524);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_8) == 532);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_10) == 564);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_10, stkText) == 532);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_11) == 1396);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_11, stkText) == 1364);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_12) == 1432);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_12, stkText) == 1400);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_13) == 1560);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_13, stkText) == 1528);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_14) == 2128 && offsetof(VIEW_ATTR_FILE_VERSION_14, v13) == 568);
static_assert(sizeof(VIEW_ATTR_FILE_VERSION_15) == 1716);
static_assert(offsetof(VIEW_ATTR_FILE_VERSION_15, stkText) == 1684);

// VIEW_ATTR_15::AssignFrom14: a default record, then the fields of a VIEW_ATTR_14 (kind derived
// again, the 64 column ids, the tab region, the long detail list, property bits, web address).
void AssignFrom14(VIEW_ATTR_15* to, const VIEW_ATTR_14& from);
// VIEW_ATTR_15::FromFileVersion15: the image, a board's tabs by name, the instrument by text.
void FromFileVersion15(VIEW_ATTR_15* to, const VIEW_ATTR_FILE_VERSION_15& stored);

// ---- helpers shared with the stored pane data ----

// "market code" of the instrument into a 32-byte field (cut to 31 characters); its length, or 0
// with an empty text when the instrument has no record.
int WriteStkText(const STKPTR& stk, char text[kStoredTextSize]);
// The instrument a stored text names: market short name, a blank, the code (both ignoring
// case); null when it has no blank or either part names nothing. Reads at most 32 bytes.
STKINFO* FindStkByText(const char* text);
// The name of a block in a 16-byte slot (empty when the block does not exist).
void WriteBlockName(int blockId, char slot[kStoredNameSize]);
// The block a stored name slot names, or null; reads at most the slot.
struct BLOCKINFO;
BLOCKINFO* FindBlockBySlot(const char slot[kStoredNameSize]);

// ---- what the page file reader and writer use ----

constexpr int kStoredViewAttrSize16 = static_cast<int>(sizeof(VIEW_ATTR_FILE_VERSION_15));

// Bytes of the stored attributes of a page-file version; 0 for a version that is not read
// (below 5, 6, above 16).
int StoredViewAttrSize(int version);
// The stored attributes of the version at the start of span, converted along that version's
// chain to the current record. false, with *to untouched, for a version that is not read or a
// span shorter than the record; never reads past the record.
bool ReadStoredViewAttr(int version, std::span<const uint8_t> span, VIEW_ATTR_15* to);
