// The quote-field catalogue: for every column id (0-89) its title, the value derived from the
// instrument's records and the calculators, and how a cell writes it; the bond net basis behind
// ids 66-73; and the small routines the boards and charts share (stepping through a block, the
// rise/fall colour, text in a cell, the board's scroll-bar hook). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/foundation/emap.h"
#include "client/market/market_types.h"
#include "platform/win32/types.h"
#include "platform/win32/messages.h"

constexpr int kQuoteFieldCount = 90;

// Titles by column id, zero-terminated GBK in 16 bytes.
extern const char QuoteFieldTitles[kQuoteFieldCount][16];

// The catalogue value of the column for the instrument: false means no value (the cell shows
// "---", a local sort puts the row last); *out is then unspecified except for ids 11, 12 and 14
// with a zero reference (0.0) and id 31, which copies the update time's four bytes into the
// first four bytes of *out. The instrument must be in the market tables. Reads only.
bool GetQuoteFieldValue(const STKPTR& stk, int id, double* out);

// What the catalogue values of one instrument read, looked up once for all of its columns.
struct BondInfo;
struct QuoteFieldRow {
  // False, with nothing looked up, where GetQuoteFieldValue gives no value for any id.
  bool Look(const STKPTR& stk);
  STKPTR stk;
  const STKINFO* info = nullptr;
  TMarketData* market = nullptr;
  const REALDATA* real = nullptr;
  double divisor = 0;
  int32_t rawRef = 0, ref = 0, lastOrClose = 0, lastOrRef = 0;
  const FINANCEREC* fin = nullptr;
  const MKTTYPE* type = nullptr;
  uint8_t typeCode = 0;
  bool stockIndexType = false;
  const BondInfo* bond = nullptr;
  const BondInfo* yieldBond = nullptr;
};
// GetQuoteFieldValue of the looked-up instrument, while its records stay as they were looked up.
bool GetQuoteFieldValue(const QuoteFieldRow& row, int id, double* out);

// Net basis of a deliverable bond against the treasury future of that code in market 2300, with
// the conversion factor in millionths; 0 when there is none (no factor, no futures contract, no
// price on either side, no valid last trading day).
double CalcBondNetBasis(const STKINFO* bond, const REALDATA* bondReal, const BONDREC* bondTerms,
                        const char* futuresCode, int factorMillionths);
// The basis return (-net basis per day to delivery, a year of 365 days); 0 when there is none.
double CalcBondBasisReturn(const STKINFO* bond, const REALDATA* bondReal, const BONDREC* bondTerms,
                           const char* futuresCode, int factorMillionths);

// How a cell writes a column's value.
enum class QuoteFieldShow : uint8_t {
  kBoard,          // no catalogue value: the board fills the cell itself (0, 1, 9, 32, 33, 76-80)
  kDashes,         // always "---" (15-19, 41-44)
  kPrice,          // the instrument's decimals
  kSettle,         // as kPrice, "%.2f" for the fractional settlements of the index futures
  kVolume,         // divided by the volume unit, "%.0f"
  kAmount,         // scaled to 万 / 亿 / 万亿 in the stock markets (kinds 0 and 6), else kVolume
  kFixed2,         // "%.2f"
  kFixed3,         // 65-73: "%+.3f", "%.3f" for 0
  kFixed4,         // "%.4f"
  kSigned2,        // "%+.2f"
  kTime,           // "%02d:%02d:%02d" of the update time in the reference zone
  kPositivePrice,  // kPrice above 0, else "---" (74, 75, 81)
};
QuoteFieldShow GetQuoteFieldShow(int id);

// The text of a value that exists, as the cell writes it ("---" for ids without one).
std::string FormatQuoteField(const STKPTR& stk, int id, double value);

// The format FormatQuoteField writes a settlement price of stk in ("%.2f" for a fractional
// settlement of the 0401 contracts of markets 2300, 2310 and 21004, else the price decimals),
// into format (at least 16 bytes).
void SettleFormat(const STKPTR& stk, char* format);

// snprintf(text, size, format, figure) for a format of one double conversion, the characters
// snprintf writes; "%.Nf" and "%+.Nf" (N up to 17) with a plain tail go without it.
void FormatFigure(char* text, size_t size, const char* format, double figure);

// ..\cfg\CustomColumn.ini [TAXRATE] under the instrument's exchange code (its code when it has
// none); 1 when the key is absent. Ids 88 and 89 show the last price and the settlement times it.
double GetQuoteFieldTaxRate(const STKPTR& stk);

// The member after (before) the instrument in the block, wrapping around; the instrument itself
// when the block is unknown or empty or does not hold it.
STKPTR NextInBlock(int blockId, const STKPTR& stk);
STKPTR PrevInBlock(int blockId, const STKPTR& stk);

// Level colour (COLOR20) when the value is 0 or equals the reference, rise (COLOR21) above it,
// fall (COLOR19) below; both pass the no-value rule first.
COLORREF GetUpDownColor(int value, int reference);

// The text in the cell, aligned 0 centre, 2 right or end, else left or top with a margin of 3;
// "***" when it does not fit with 6 pixels to spare. The result of the text output.
BOOL DrawTextInRect(HWND view, HDC dc, const RECT& cell, const char* text, int hAlign, int vAlign);
// "text1 / text2" with the two texts in their colours and the slash in COLOR47.
BOOL DrawColoredTextInRect(HWND view, HDC dc, const RECT& cell, COLORREF color1, COLORREF color2,
                           const char* text1, const char* text2, int hAlign, int vAlign);
// The same with the extents already measured in the dc's font: the text's; the two texts' and
// the slash's.
BOOL DrawTextInRect(HDC dc, const RECT& cell, const char* text, SIZE extent, int hAlign, int vAlign);
BOOL DrawColoredTextInRect(HDC dc, const RECT& cell, COLORREF color1, COLORREF color2,
                           const char* text1, const char* text2, SIZE extent1, SIZE extent2,
                           SIZE slash, int hAlign, int vAlign);
// The separator DrawColoredTextInRect writes between the two texts.
extern const char kTwoValueSlash[];

// Installed on the board's vertical scroll bar: marks BoardScrollHeld while the mouse holds it
// and asks the main window to resubscribe when it lets go, then hands every message to the
// replaced procedure of BoardSubclassMap.
LRESULT CALLBACK BoardScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Scroll-bar window -> replaced procedure; made once by InitBoardUnit, freed by FinalizeBoardUnit.
extern EMap<HWND, WNDPROC>* BoardSubclassMap;
void InitBoardUnit();
void FinalizeBoardUnit();

// Set while the user holds the board's scroll bar or a scrolling key: no resubscription then.
extern uint8_t BoardScrollHeld;
