// What one pane shows: the view attributes record (view type, instrument, blocks, board columns,
// indicators, cycle, web address, property bits), the defaults of each view type from the
// settings, and the shared paging list that charts and text views step through.
//
// In memory the record keeps a real pointer to its paging list; the stored image is the fixed
// 660-byte layout of the page files, written and read field by field. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/market/market_types.h"

// View type codes of the panes.
constexpr uint16_t kViewIntraday = 0x1001;
constexpr uint16_t kViewKLine = 0x1002;
constexpr uint16_t kViewRanking = 0x2000;
constexpr uint16_t kViewQuoteBoard = 0x2001;
constexpr uint16_t kViewNews = 0x2003;
constexpr uint16_t kViewText = 0x2004;
constexpr uint16_t kViewExchangeInfo = 0x2005;
constexpr uint16_t kViewOptionBoard = 0x2006;

constexpr int kViewAttrImageSize = 660;
constexpr int kViewMaxColumns = 128;
constexpr int kViewMaxTabs = 64;
constexpr int kViewMaxIndicators = 6;
constexpr int kViewNameSize = 16;
constexpr int kViewUrlSize = 128;
// Intraday chart mode bit: the tick chart instead of the minute trend.
constexpr uint32_t kViewModeTick = 8;

// A counted list of instruments, one guarded-heap block: this head, then count STKPTR entries.
// Its creator leaves holders at 0; every view that takes it over adds 1 and releases it when it
// goes, and the release that leaves fewer than 1 holder frees the block.
struct PagingList {
  STKPTR* entries;  // just past this head
  uint32_t count;
  int32_t holders;
};

// A list of count entries (all invalid handles until filled), holders 0; null when the heap
// refuses the block.
PagingList* NewPagingList(uint32_t count);
// One holder more; nothing for null.
void HoldPagingList(PagingList* list);
// One holder less; frees the block when fewer than 1 remain. Nothing for null.
void ReleasePagingList(PagingList* list);

// Whether a view of that type keeps a paging list and its position.
bool ViewKeepsPagingList(uint16_t viewType);

struct VIEW_ATTR_15 {
  // All zero, then the property bits and the default web address ([News] WebURL1) from the
  // settings; type code 0.
  VIEW_ATTR_15();

  // [UI] Property of defui.ini into / from the property bits.
  void LoadProperty();
  void SaveProperty() const;

  // Zero in every field, no paging list.
  void Clear();

  uint16_t viewType;
  STKPTR stk;
  // Quote board columns.
  uint32_t columnCount;
  uint32_t fixedColumns;
  uint32_t sortColumn;
  uint8_t columns[kViewMaxColumns];
  // Block tabs and the block the view pages through.
  int32_t tabCount;
  uint32_t blockId;
  int16_t tabs[kViewMaxTabs];
  // Charts and text views: the paging list (not owned by the record) and the current index.
  int32_t pagingPos;
  PagingList* pagingList;
  // K-line chart.
  uint32_t indicatorCount;
  char indicators[kViewMaxIndicators][kViewNameSize];
  uint8_t cycle;
  uint32_t modeBits;
  int32_t fontStep;
  // K-line chart: the N of N minutes and N days; quote board: the first visible row (-1 none).
  int32_t cycleCountOrFirstRow;
  uint8_t detailItems[128];
  uint32_t property;
  char webUrl[kViewUrlSize];
};

// The stored image: fixed offsets, little-endian. For the chart and text views the last 8 bytes
// of the tab region hold the paging position (at 276) and a zero where the list pointer was.
void StoreViewAttr(const VIEW_ATTR_15& attr, uint8_t image[kViewAttrImageSize]);
// The record from an image; the paging list is always null (a stored pointer means nothing).
void LoadViewAttr(const uint8_t image[kViewAttrImageSize], VIEW_ATTR_15& attr);

// Resets the record to the defaults of the view type (instrument and block from the system
// blocks, property bits, and what the type has of its own). 1 for the types it knows, 0 for any
// other code, which keeps the common part.
int InitDefaultViewAttr(int16_t viewType, VIEW_ATTR_15* attr);

// The block-name scan over a blank-separated text: calls found(block) for each name of 3 to 15
// bytes that names a block, where a word that names none is joined with the next (names may
// hold blanks). Stops early when found returns false.
template <class F>
void ScanBlockNames(const char* text, F&& found);
// The block of a name run; a plain function so that the template needs no block header.
struct BLOCKINFO;
BLOCKINFO* FindScannedBlock(const char* run, int length);

template <class F>
void ScanBlockNames(const char* text, F&& found) {
  int start = 0;
  for (int i = 0;; ++i) {
    const char c = text[i];
    if (c != ' ' && c != '\0') continue;
    const int length = i - start;
    if (length < 3 || length > 15) {
      start = i + 1;
    } else if (BLOCKINFO* block = FindScannedBlock(text + start, length)) {
      start = i + 1;
      if (!found(block)) return;
    }
    if (c == '\0') return;
  }
}
