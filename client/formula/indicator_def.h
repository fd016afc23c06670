// The indicator definition: name, texts, parameters and reference lines, with what compiling its
// formula produced (outputs, drawing calls, last error) and the state of its last calculation.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

class EDibBitmap;
struct ChartPositionMark;
struct ChartOrderMark;

class CQxIndex {
 public:
  CQxIndex();
  // Destroys the indicators chained behind, then the definition and its text blocks.
  ~CQxIndex();
  CQxIndex(const CQxIndex&) = delete;
  CQxIndex& operator=(const CQxIndex&) = delete;

  // Empties the definition and the calculation state; keeps the error and the text blocks.
  void Clear();
  // Copies the definition (not the reference lines), the usage and the raw formula text.
  void Assign(const CQxIndex& source);
  // As Assign, but compiles the source's formula (references unchecked) instead of copying it.
  void AssignAndCompile(const CQxIndex& source);
  // Stores a copy of text; null or empty changes nothing.
  void SetUsage(const char* text);
  void SetUsageFromWindow(HWND window);
  // Stores a copy of text (null empties it) in the formula block; false when no block.
  bool SetFormulaText(const char* text);

  void SetError(const char* text, int32_t position, int32_t length);
  void GetError(char* textOut, int32_t* positionOut, int32_t* lengthOut) const;

  // False when the name exists (case-insensitive) or the table is full.
  bool AddParam(const CQxIndexParam& record);
  CQxIndexParam* GetParam(uint32_t i);
  void SetParam(uint32_t i, const CQxIndexParam& record);
  int FindParam(const char* name) const;
  int FindParamSpan(const char* text, uint32_t length) const;

  // True when an equal value exists (unchanged) or it was appended; false when 16 exist.
  bool AddRefLine(double value, int32_t decimals);
  CQxIndexRefLine* GetRefLine(uint32_t i);
  bool AddRefLineRecord(const CQxIndexRefLine& record);

  int FindOutput(const char* name) const;
  int FindOutputSpan(const char* text, uint32_t length) const;
  // The i-th output, null beyond the end; -1 gives current.
  CQxIndexVariable* GetOutput(int i) const;
  void AppendOutput(CQxIndexVariable* output);
  void AppendDraw(CQxIndexDraw* draw);
  bool ReferencesStock(const STKPTR& instrument, bool wholeChain) const;

  // Gives default colours from ColorTable slot start on (3..10 cycling); returns the next slot.
  int AssignLineColors(int start);

  // ---- parameters per chart cycle (index_params.cpp) ----
  // Sets the parameter values of indicator, and first of the chain behind it, from the user's
  // iparam.dat for cycle slot (1-15); without the file, from the stored definition.
  static void LoadParamOverrides(CQxIndex* indicator, int slot);
  // Stores the indicator's current values into iparam.dat for slot, or all 16 slots for 0.
  static void SaveParamOverrides(CQxIndex* indicator, int slot);

  // ---- statement compiler ----
  // Compiles a NUL-terminated text into this indicator; on failure everything but the error
  // is emptied. noCheck skips the existence check of quoted instruments.
  bool Compile(const char* text, bool noCheck);
  bool CompileFromWindow(HWND window, bool noCheck);
  // One statement: bytes consumed including the ";", 0 on error (error relative to text).
  int CompileStatement(const char* text, bool noCheck);
  // REFLINE values up to and including ";": bytes consumed, 0 on error.
  int ParseRefLines(const char* text);
  int ParseRefLineValue(const char* text);
  // A drawing-call statement from its name on: bytes consumed, 0 on error.
  int CompileDrawCall(const char* text, bool noCheck);

  // ---- expression compiler ----
  // Bytes consumed (terminator excluded), 0 on error; a null expression only checks.
  int CompileExpression(const char* text, CQxIndexExpression* expression, bool noCheck,
                        bool* usesFullRecalc);
  int CompileCallArgs(const char* text, CQxIndexFunction* call, bool noCheck,
                      bool* usesFullRecalc);
  int ParseQuotedReference(const char* text, CQxIndexRefother* reference, bool noCheck);

  // ---- plotting on a chart pane (index_range.cpp, index_axis.cpp, index_plot.cpp) ----
  // Times are the chart's time axis (one per chart bar), series the bars the indicator was
  // calculated on; first and visible pick the chart bars shown.
  // The smallest and largest value the visible outputs and drawing calls plot; false (0, 0)
  // when there is none here nor, with includeChain, behind.
  static bool GetValueRange(CQxIndex* indicator, const RECT& pane, uint32_t first,
                            uint32_t visible, const uint32_t* times, uint32_t timeCount,
                            const KLINEREC* series, uint32_t seriesLength, double& minimum,
                            double& maximum, bool reversed, bool includeChain);
  // Whether the point lies on one of the plotted outputs (drawing calls are not tested).
  static bool HitTest(CQxIndex* indicator, POINT point, const RECT& pane, uint32_t first,
                      uint32_t visible, const uint32_t* times, uint32_t timeCount,
                      const KLINEREC* series, uint32_t seriesLength, double width, double gap,
                      double minimum, double maximum, bool reversed);
  // The pane's grid and value labels: reference lines, even steps, or percent of base (mode 1).
  static void DrawValueAxis(CQxIndex* indicator, EDibBitmap& bitmap, const RECT& pane,
                            const RECT& axis, double minimum, double maximum, double base,
                            int mode, bool labelsLeft, bool reversed, double factor);
  // The background drawing calls (DRAWBKBMP, DRAWGBK) straight onto dc.
  static void DrawBackgrounds(CQxIndex* indicator, HDC dc, const char* code, int seriesKind,
                              int period, const STKINFO* instrument, const RECT& pane,
                              uint32_t first, uint32_t visible, const uint32_t* times,
                              uint32_t timeCount, const KLINEREC* series, uint32_t seriesLength,
                              bool drawChain);
  // Outputs, the other drawing calls, the chain behind (drawChain) and the trade marks.
  static void Draw(CQxIndex* indicator, EDibBitmap& bitmap, const RECT& pane, uint32_t first,
                   uint32_t visible, const uint32_t* times, uint32_t timeCount,
                   const KLINEREC* series, uint32_t seriesLength, double width, double gap,
                   double minimum, double maximum, bool reversed, double factor, bool drawChain,
                   bool antialiasAllowed, const ChartPositionMark* positions, int positionCount,
                   const ChartOrderMark* orders, int orderCount, double lastPrice);

  // While above the window's first slot, Draw plots the bars of line, stick, candle and dot
  // outputs only from this slot on, for a redraw confined to the newest columns (GUI thread).
  static uint32_t PlotFromSlot;

  char name[kIndexNameSize];
  char password[32];
  char description[512];
  char* formula;  // guarded block, null until first set
  char* usage;    // guarded block, null until first set
  uint32_t flags;
  CQxIndexParam params[kIndexMaxParams];
  uint32_t paramCount;
  CQxIndexRefLine refLines[kIndexMaxRefLines];
  uint32_t refLineCount;
  CQxIndexVariable* outputs;
  CQxIndexVariable* current;
  CQxIndexDraw* draws;
  char errorText[kIndexErrorSize];
  int32_t errorPos;
  int32_t errorLen;
  const STKINFO* instrument;
  uint32_t computedCount;
  uint8_t selected;
  IndexRect titleRect;
  CQxIndex* next;

 private:
  void DestroyCompiled();
};

namespace kformula {
// Stores text (n bytes with its NUL) in *block, reusing it when its usable size is at least
// max(n, 4096); false when no block could be had.
bool StoreText(char** block, const char* text);
// Case-insensitive ASCII compare of a NUL-terminated name with a span.
bool NameEqualsSpan(const char* name, const char* text, uint32_t length);
}  // namespace kformula
