// The pane data as page files keep it: the record of every file version that is still read
// (5 and 7 to 16), the steps that turn each older record into the current MVCDATA_16, and the
// two steps that turn block ids and overlaid instruments into names before writing and back
// after reading. Free of windows; GUI thread only (block and market tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "client/pages/pane_data.h"
#include "client/pages/stored_view_attr.h"

#pragma pack(push, 1)
struct MVCDATA_5 {
  // All zero but the "not set" markers: overlay 0 invalid, all bits in the value of reference
  // line 0 of each indicator and in the first value of each of the 14 parameter sets.
  MVCDATA_5();

  uint32_t tabCount;
  uint32_t blockId;
  int32_t tabs[16];
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[64];
  uint32_t trendPaneCount;
  uint32_t indicatorCount;
  char indicators[6][16];
  char overlayIndicators[8][16];
  StoredStk overlayStks[8];
  uint32_t klineSetting;
  PaneRefLine refLines[6][16];
  double indicatorParams[6][16];
  double overlayParams[8][16];
  uint8_t flags[4];
  uint8_t pad3748[4];
};

struct MVCDATA_7 {
  MVCDATA_7() = default;
  // The version-5 record with pane heights 0 (the view's own).
  explicit MVCDATA_7(const MVCDATA_5& from);

  MVCDATA_5 head;
  uint8_t paneHeights[20];
  uint8_t pad3772[4];
};

struct MVCDATA_8 {
  MVCDATA_7 head;
  uint8_t dropped[8];  // no later layout carries them
};

struct MVCDATA_10 {
  // The older records, then the overlay texts written from the instruments.
  void AssignFrom7(const MVCDATA_7& from);
  void AssignFrom8(const MVCDATA_8& from);
  // true: the texts from the instruments (up to the first invalid handle); false: the
  // instruments from the texts, the first text that names nothing ending the list.
  void SyncOverlayTexts(bool toTexts);

  MVCDATA_8 head;
  char overlayNames[8][32];
};

// Only a step of the chain: the first 4088 bytes of a MVCDATA_12.
struct MVCDATA_11 {
  MVCDATA_11() = default;
  // AssignFrom10: field by field into the wider fields; tabs cut to 16 bits, tabs 16 to 63 zero.
  explicit MVCDATA_11(const MVCDATA_10& from);

  uint32_t tabCount;
  uint32_t blockId;
  int16_t tabs[64];
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[64];
  uint32_t trendPaneCount;
  uint32_t indicatorCount;
  char indicators[6][16];
  char overlayIndicators[8][16];
  StoredStk overlayStks[8];
  uint32_t klineSetting;
  PaneRefLine refLines[6][16];
  double params[14][16];
  uint8_t flags[4];
  uint8_t paneHeights[20];
  char overlayNames[8][32];
};

struct MVCDATA_12 {
  MVCDATA_12() = default;
  // The 32 bytes at 4088 zero, the property bits from the settings.
  explicit MVCDATA_12(const MVCDATA_11& from);

  MVCDATA_11 head;
  uint8_t dropped[32];  // not carried over
  uint32_t property;
  uint8_t pad4124[4];
};

// The first 4160 bytes of a MVCDATA_16: no block names.
struct MVCDATA_15 {
  // Field by field; column ids 64 to 127 zero.
  void AssignFrom12(const MVCDATA_12& from);

  uint32_t tabCount;
  uint32_t blockId;
  int16_t tabs[64];
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[128];
  uint32_t trendPaneCount;
  uint32_t indicatorCount;
  char indicators[6][16];
  char overlayIndicators[8][16];
  StoredStk overlayStks[8];
  uint32_t klineSetting;
  PaneRefLine refLines[6][16];
  double params[14][16];
  uint8_t flags[4];
  uint8_t paneHeights[20];
  char overlayNames[8][32];
  uint32_t property;
  uint32_t pad4156;
};
#pragma pack(pop)

static_assert(sizeof(MVCDATA_5) == 3752 && offsetof(MVCDATA_5, columnCount) == 72);
static_assert(offsetof(MVCDATA_5, trendPaneCount) == 148 && offsetof(MVCDATA_5, overlayStks) == 380);
static_assert(offsetof(MVCDATA_5, refLines) == 416 && offsetof(MVCDATA_5, indicatorParams) == 1952);
static_assert(offsetof(MVCDATA_5, overlayParams) == 2720 && offsetof(MVCDATA_5, flags) == 3744);
static_assert(sizeof(MVCDATA_7) == 3776 && offsetof(MVCDATA_7, paneHeights) == 3752);
static_assert(sizeof(MVCDATA_8) == 3784);
static_assert(sizeof(MVCDATA_10) == 4040 && offsetof(MVCDATA_10, overlayNames) == 3784);
static_assert(sizeof(MVCDATA_11) == 4088 && offsetof(MVCDATA_11, columnCount) == 136);
static_assert(offsetof(MVCDATA_11, trendPaneCount) == 212 && offsetof(MVCDATA_11, overlayStks) == 444);
static_assert(offsetof(MVCDATA_11, refLines) == 480 && offsetof(MVCDATA_11, params) == 2016);
static_assert(offsetof(MVCDATA_11, flags) == 3808 && offsetof(MVCDATA_11, overlayNames) == 3832);
static_assert(sizeof(MVCDATA_12) == 4128 && offsetof(MVCDATA_12, property) == 4120);
static_assert(sizeof(MVCDATA_15) == 4160);
// MVCDATA_15 is copied onto the front of a MVCDATA_16 as it stands.
static_assert(offsetof(MVCDATA_15, trendPaneCount) == offsetof(MVCDATA_16, trendPaneCount));
static_assert(offsetof(MVCDATA_15, overlayStks) == offsetof(MVCDATA_16, overlayStks));
static_assert(offsetof(MVCDATA_15, params) == offsetof(MVCDATA_16, params));
static_assert(offsetof(MVCDATA_15, flags) == offsetof(MVCDATA_16, klineFlag1));
static_assert(offsetof(MVCDATA_15, paneHeights) == offsetof(MVCDATA_16, paneHeights));
static_assert(offsetof(MVCDATA_15, overlayNames) == offsetof(MVCDATA_16, overlayNames));
static_assert(offsetof(MVCDATA_15, property) == offsetof(MVCDATA_16, property));
static_assert(sizeof(MVCDATA_15) == offsetof(MVCDATA_16, tabBlockNames));

// The steps of MVCDATA_16 itself.
// Before writing: the names of the tabs' blocks (empty for blocks gone).
void FillBlockNames(MVCDATA_16* data);
// After reading a version-16 record: the tabs become the blocks their names still find, in
// order; none found gives one tab of block 0.
void ResolveBlockNames(MVCDATA_16* data);
// As MVCDATA_10::SyncOverlayTexts.
void SyncOverlayTexts(MVCDATA_16* data, bool toTexts);
// All 4160 bytes (each instrument's kind derived again), then the block names.
void AssignFrom15(MVCDATA_16* to, const MVCDATA_15& from);

// ---- what the page file reader and writer use ----

constexpr int kStoredPaneDataSize16 = static_cast<int>(sizeof(MVCDATA_16));

// Bytes of the stored pane data of a page-file version; 0 for a version that is not read.
int StoredPaneDataSize(int version);
// The stored pane data of the version at the start of span, converted along that version's
// chain to a MVCDATA_16: version 16 brings its tabs back by name, versions 10 to 16 their
// overlaid instruments by text; older ones keep the stored ids and handles and get the names
// and texts written from them. false, with *to untouched, for a version that is not read or a
// span shorter than the record.
bool ReadStoredPaneData(int version, std::span<const uint8_t> span, MVCDATA_16* to);
// The block names and overlay texts written into the pane's own data, then its image.
void StorePaneData(MVCDATA_16* data, uint8_t image[kStoredPaneDataSize16]);
