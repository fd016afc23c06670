// MVCDATA_16: what a pane keeps while its view is replaced, and the pane record of the page
// files. It holds no pointers, so the record in memory is the stored image byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/market/market_types.h"

#pragma pack(push, 1)
struct PaneRefLine {
  uint32_t flag;
  uint32_t pad;
  double value;
};

struct MVCDATA_16 {
  // All zero, then the "not set" markers (invalid first overlay, all-bits reference line 0 and
  // first parameter of every set) and the property bits of defui.ini [UI] Property.
  MVCDATA_16();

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
  uint8_t overlayStks[8][4];  // STKPTR bytes: market, kind, code (little-endian)
  uint32_t klineSetting;
  PaneRefLine refLines[6][16];
  double params[14][16];
  uint8_t klineFlag1;
  uint8_t klineFlag2;
  uint8_t follow;
  uint8_t infoVisible;
  float paneHeights[5];
  char overlayNames[8][32];
  uint32_t property;
  uint32_t pad4156;
  char tabBlockNames[64][16];
};
#pragma pack(pop)
static_assert(sizeof(PaneRefLine) == 16);
static_assert(sizeof(MVCDATA_16) == 5184);
static_assert(offsetof(MVCDATA_16, columnCount) == 136 && offsetof(MVCDATA_16, columns) == 148);
static_assert(offsetof(MVCDATA_16, trendPaneCount) == 276 && offsetof(MVCDATA_16, overlayStks) == 508);
static_assert(offsetof(MVCDATA_16, klineSetting) == 540 && offsetof(MVCDATA_16, refLines) == 544);
static_assert(offsetof(MVCDATA_16, params) == 2080 && offsetof(MVCDATA_16, klineFlag1) == 3872);
static_assert(offsetof(MVCDATA_16, follow) == 3874 && offsetof(MVCDATA_16, paneHeights) == 3876);
static_assert(offsetof(MVCDATA_16, overlayNames) == 3896 && offsetof(MVCDATA_16, property) == 4152);
static_assert(offsetof(MVCDATA_16, tabBlockNames) == 4160);

// The pane data of a new pane: the board and K-line defaults of the settings, two trend panes,
// the side panel of [UI] InfoVisible and the main-chart overlays of [UI] MainGraph.
void FillNewPaneData(MVCDATA_16* data);
