// The formula room: the indicator formula language compiled and evaluated over bar series, the
// indicator store and its dialogs, and the chart base the indicators draw on.
//
// Records of the indicator formula language: indicator definitions, compiled outputs, the RPN
// token and expression layouts, the calculation context and the built-in function record.
// Everything here runs on the GUI thread: the built-in functions keep per-call-site state in
// global lists, so compiling and calculating are single-threaded.
#pragma once

#include <cstdint>

#include "client/market/kline_files.h"
#include "client/market/market_types.h"
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

class CQxIndex;
class EDibBitmap;
class CQxIndexExpression;
class CQxIndexFunctionParam;
struct CQxIndexCalcContext;

constexpr int kIndexNameSize = 16;      // names of indicators, outputs, functions (15 + NUL)
constexpr int kIndexMaxParams = 16;
constexpr int kIndexMaxRefLines = 16;
constexpr int kIndexErrorSize = 64;
constexpr int kIndexTextBlockMin = 4096;  // smallest block for the formula and usage texts

// Indicator flags.
constexpr uint32_t kIndexPlacementMask = 0x03;  // 0 own pane, 1 overlay, 2 in the main chart
constexpr uint32_t kIndexPasswordProtected = 0x04;
constexpr uint32_t kIndexSystem = 0x08;
constexpr uint32_t kIndexOwnAxis = 0x10;
constexpr uint32_t kIndexFullRecalc = 0x400;

// Output flags.
constexpr uint32_t kVarDrawn = 0x01;
constexpr uint32_t kVarColorGiven = 0x02;
constexpr uint32_t kVarColorIsSlot = 0x04;  // colour holds a slot number of ColorTable
constexpr uint32_t kVarFullRecalc = 0x400;

// Plot kinds of an output.
enum IndexPlotKind : uint8_t {
  kPlotLine = 0,
  kPlotColorStick = 1,
  kPlotVolStick = 2,
  kPlotCircleDot = 3,
  kPlotKStick = 4,       // elements are KLINEREC copies
  kPlotBarStick = 5,     // elements are KLINEREC copies
  kPlotTowerStick = 6,   // elements are IndexTowerRecord
  kPlotPointFigure = 7,  // 16-byte elements, left unfilled
  kPlotStick = 8,
  kPlotPointDot = 9,
  kPlotCrossDot = 10,
  kPlotInternal = 11,
};

#pragma pack(push, 1)
// One parameter; this layout is also the one stored in the indicator files.
struct CQxIndexParam {
  char name[32];
  double minimum;
  double maximum;
  double defaultValue;
  double step;
  double value;  // what formulas read
};
#pragma pack(pop)
static_assert(sizeof(CQxIndexParam) == 72);

struct CQxIndexRefLine {
  int32_t decimals;  // digits after the point as written
  double value;
};
static_assert(sizeof(CQxIndexRefLine) == 16);

// One TOWERSTICK element: prices as raw bar integers.
struct IndexTowerRecord {
  int32_t state;
  int32_t upTop;
  int32_t upBottom;
  int32_t downBottom;
  int32_t downTop;
};
static_assert(sizeof(IndexTowerRecord) == 20);

// ---- Compiled expressions ------------------------------------------------------------------

enum IndexTokenType : uint8_t {
  kTokOperator = 0,  // payload byte 8: operator code
  kTokNumber = 1,    // payload: double
  kTokParam = 2,     // payload: i32 parameter index
  kTokCall = 3,      // payload: i32 index in the expression's call list
  kTokOutput = 4,    // payload: i32 output index, -1 the output being filled
  kTokRefother = 5,  // payload: i32 index in the expression's reference list
  kTokString = 6,    // payload: up to 7 bytes, NUL-padded to 8
};

// Operator codes; 0 is "(" on the compiler's operator stack.
enum IndexOperator : uint8_t {
  kOpParen = 0,
  kOpMul = 4,
  kOpDiv = 5,
  kOpAdd = 6,
  kOpSub = 7,
  kOpLess = 8,
  kOpGreater = 9,
  kOpLessEqual = 10,
  kOpGreaterEqual = 11,
  kOpEqual = 12,
  kOpNotEqual = 13,
  kOpAnd = 14,
  kOpOr = 15,
};

struct CQxIndexToken {
  uint8_t type;
  uint8_t reserved[7];
  union {
    uint8_t op;
    double number;
    int32_t index;
    char text[8];
  };
};
static_assert(sizeof(CQxIndexToken) == 16);
static_assert(__builtin_offsetof(CQxIndexToken, number) == 8);

class CQxIndexFunction;
class CQxIndexExpressionFunction;
class CQxIndexRefother;

// A built-in function: (context, first argument or null) -> value; further arguments follow
// through CQxIndexFunctionParam::next in source order.
using IndexFunctionProc = double (*)(CQxIndexCalcContext* context, CQxIndexFunctionParam* first);

// One compiled expression: count RPN tokens in a guarded block of 2 x (first-pass count) tokens,
// the second half being the evaluator's work area.
class CQxIndexExpression {
 public:
  CQxIndexExpression() = default;
  virtual ~CQxIndexExpression();
  CQxIndexExpression(const CQxIndexExpression&) = delete;
  CQxIndexExpression& operator=(const CQxIndexExpression&) = delete;

  CQxIndexToken* tokens = nullptr;
  int32_t count = 0;
  CQxIndexExpressionFunction* calls = nullptr;
  CQxIndexRefother* references = nullptr;
};

class CarryHistory;

// One argument of a call; a call's arguments form a list in argument order. The first argument
// stands for the call site: a recurrence keeps the values it returned there (carry) from one
// calculation pass to the next.
class CQxIndexFunctionParam : public CQxIndexExpression {
 public:
  CQxIndexFunctionParam() = default;
  ~CQxIndexFunctionParam() override;

  CQxIndexFunctionParam* next = nullptr;
  CarryHistory* carry = nullptr;
};

class CQxIndexFunction {
 public:
  CQxIndexFunction() = default;
  virtual ~CQxIndexFunction();
  CQxIndexFunction(const CQxIndexFunction&) = delete;
  CQxIndexFunction& operator=(const CQxIndexFunction&) = delete;

  IndexFunctionProc function = nullptr;  // null when unbound: the call yields 0
  char name[32] = {};
  CQxIndexFunctionParam* args = nullptr;
};

class CQxIndexExpressionFunction : public CQxIndexFunction {
 public:
  CQxIndexExpressionFunction* next = nullptr;
};

// One quoted cross-instrument reference "CODE$TYPE".
class CQxIndexRefother {
 public:
  CQxIndexRefother() = default;
  virtual ~CQxIndexRefother();
  CQxIndexRefother(const CQxIndexRefother&) = delete;
  CQxIndexRefother& operator=(const CQxIndexRefother&) = delete;

  uint8_t market = 255;  // 255 = any market
  char code[32] = {};
  STKPTR instrument{255, 255, 0xFFFF};
  uint32_t priceDivisor = 0;
  int32_t agent = -1;
  HWND window = nullptr;
  IndexFunctionProc dataFunction = nullptr;
  CQxIndexRefother* next = nullptr;
};

// Passed to the evaluator and to every built-in function; built from all zero for each fill.
struct CQxIndexCalcContext {
  uint8_t seriesKind;
  int32_t period;
  char code[32];
  const STKINFO* instrument;
  const KLINEREC* bars;  // oldest first
  uint32_t barCount;
  uint32_t current;      // the bar being evaluated
  uint32_t priceDivisor;
  CQxIndex* indicator;
  uint32_t serial;       // per built context, from a global counter starting at 1 (wraps)
};

// ---- Indicator definition ------------------------------------------------------------------

// One statement's compiled output or variable.
class CQxIndexVariable {
 public:
  CQxIndexVariable();
  ~CQxIndexVariable();
  CQxIndexVariable(const CQxIndexVariable&) = delete;
  CQxIndexVariable& operator=(const CQxIndexVariable&) = delete;

  // Resets the style, deletes the expression and values and destroys the outputs behind.
  void Clear();
  // The double at bar; 0 for kinds whose elements are not doubles (4-7, above 11).
  double GetValue(uint32_t bar) const;
  // Stores a double at bar (within the calculated range); ignored for non-double kinds.
  void SetValue(uint32_t bar, double value);
  // The colour refers to slot 0 of the colour table.
  bool HasDefaultColor() const;
  // The colour to paint with: the slot's current colour for slot references.
  COLORREF ResolvedColor() const;
  static bool HoldsDoubles(uint8_t kind) { return kind <= 3 || (kind >= 8 && kind <= 11); }

  char name[kIndexNameSize];
  CQxIndexVariable* next;
  uint32_t flags;
  int32_t precision;
  uint8_t kind;
  uint32_t colour;  // COLORREF, or the slot number with kVarColorIsSlot
  int32_t thickness;
  CQxIndexExpression* expression;
  void* values;     // guarded block, one element per bar
};

// A drawing call: only what the definition needs to own and destroy it; the drawing-call
// compiler and painter fill the rest.
class CQxIndexDraw {
 public:
  CQxIndexDraw();
  ~CQxIndexDraw();
  CQxIndexDraw(const CQxIndexDraw&) = delete;
  CQxIndexDraw& operator=(const CQxIndexDraw&) = delete;

  // DRAWBKBMP and DRAWGBK by their condition at the last visible bar, onto dc (draw_paint.cpp).
  static void PaintBackground(CQxIndexDraw* draw, HDC dc, const RECT& pane, CQxIndex* indicator,
                              const char* code, int seriesKind, int period,
                              const STKINFO* instrument, uint32_t firstVisible,
                              uint32_t visibleCount, const uint32_t* viewTimes,
                              uint32_t viewTimeCount, const KLINEREC* bars, uint32_t barCount,
                              uint32_t priceDivisor);
  // Every other kind at one view position (series index bar) into the chart bitmap; previous
  // position and bar are -1 when there is none.
  static void Paint(CQxIndexDraw* draw, EDibBitmap& bitmap, double gap, double width,
                    int position, int previousPosition, uint32_t first, uint32_t visibleCount,
                    int bar, int previousBar, double scale, double bottomValue, double topValue,
                    const RECT& pane, bool reversed);

  CQxIndexDraw* next;
  int32_t kind;
  uint32_t flags;  // kVarFullRecalc
  CQxIndexExpression* condition;
  CQxIndexExpression* args[4];
  uint8_t* flagBits;
  double* values[4];
  uint16_t align;
  uint16_t valign;
  uint32_t colour;  // 0xFFFFFFFF = none given
  uint8_t dotStyle;
  uint8_t thickness;
  uint8_t fontSize;
  HBITMAP bitmap;
  char text[260];
  int32_t lastX;
  int32_t lastY;
};

struct IndexRect {
  int32_t left, top, right, bottom;
};
