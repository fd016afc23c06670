// Drawing calls (DRAWTEXT, STICKLINE, DRAWLINE, ...): the statement compiler hands a statement
// whose first word is a drawing-call name to CQxIndex::CompileDrawCall (defined here), which
// appends one CQxIndexDraw to the indicator. During calculation each call evaluates its
// condition into one flag bit per bar and its other arguments into up to four value arrays.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

enum IndexDrawKind : int32_t {
  kDrawText = 1,
  kDrawIcon = 2,
  kDrawBmp = 3,
  kDrawBkBmp = 4,
  kDrawGbk = 5,
  kDrawNumber = 7,
  kFillRgn = 8,
  kStickLine = 9,
  kDrawKLine = 10,
  kPartLine = 12,
  kPolyLine = 13,
  kDrawBarLine = 14,
  kDrawLine = 15,
  kDrawSl = 16,
  kVertLine = 17,
};

// PARTLINE markers.
constexpr uint8_t kDrawDotCircle = 3;
constexpr uint8_t kDrawDotPoint = 9;
constexpr uint8_t kDrawDotCross = 10;

// The kind of a drawing-call name (exact length), 0 for none.
int32_t DrawKindOfName(const char* name, int length);
// Whether the kind keeps a flag bit per bar, and which of its four value arrays it keeps.
bool DrawKindHasFlags(int32_t kind);
bool DrawKindHasValues(int32_t kind, int array);

// Grows the flag block and value arrays of every drawing call of the chain to barCount bars
// (blocks of capacity bars; an incremental pass keeps the old contents) and clears bars first
// .. barCount - 1 (first is 0 in a full pass). False when a block cannot be had; the arrays
// already grown stay.
bool PrepareDrawArrays(CQxIndexDraw* draws, uint32_t barCount, uint32_t capacity,
                       bool incremental, uint32_t first);

// Computes bars first .. first + n - 1 of the drawing call.
void CalculateDraw(CQxIndexDraw* draw, CQxIndex* indicator, const char* code, int seriesKind,
                   int period, const STKINFO* instrument, const KLINEREC* bars, uint32_t first,
                   uint32_t n, uint32_t priceDivisor);

// The bit of bar in a flag block.
inline bool DrawFlagAt(const CQxIndexDraw& draw, uint32_t bar) {
  return draw.flagBits != nullptr && ((draw.flagBits[bar / 8] >> (bar % 8)) & 1) != 0;
}
