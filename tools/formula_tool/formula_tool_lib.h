// The core of the formula command: compiling a formula text, listing the compiled program,
// showing an error under its position, reading bars from CSV and evaluating over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/formula/indicator_def.h"
#include "client/market/kline_files.h"

namespace kformula_tool {

// CSV prices are stored as raw bar integers scaled by this divisor (three decimals kept).
constexpr uint32_t kCsvPriceDivisor = 1000;

// Compiles text (GBK, NUL-free) into indicator, quoted instruments unchecked; false on error.
bool CompileText(CQxIndex* indicator, const std::string& text);
// One line per output (name, kind, flags) followed by its RPN tokens, calls with their arguments.
std::string FormatProgram(const CQxIndex& indicator);
// "line L, column C: message", the source line and a caret (tildes for the rest of the length)
// under byte position of text; columns count bytes, which matches GBK display widths.
std::string FormatError(const std::string& text, const char* message, int32_t position,
                        int32_t length);
// Rows date,open,high,low,close,volume[,amount]; date YYYYMMDD or YYYY-MM-DD, optionally followed
// by a time HH:MM. A first row that does not start with a digit is a header. False with *error
// naming the line on a malformed row.
bool ParseBarsCsv(const std::string& csv, std::vector<KLINEREC>* bars, std::string* error);
// The bars are day bars: the chart data agents' series kind 7 with a period of 1 day (what
// DATAPERIOD reports as 6).
constexpr int kBarsSeriesKind = 7;
constexpr int kBarsPeriod = 1;

// Evaluates indicator over bars, then a header row of output names and one row per bar, values
// at full precision (17 significant digits, noise below 1e-10 around zero as 0). Without
// incremental one full pass; with it the bars arrive one by one as a chart sees them: each bar
// first as it opens (its open as every price, no volume), then whole, with an incremental pass
// after each, so that the printed values are those of the incremental path.
std::string EvaluateAndFormat(CQxIndex* indicator, const std::vector<KLINEREC>& bars,
                              bool incremental = false);
// Runs a full (incremental false) or incremental pass of indicator over bars at the CSV divisor.
void Calculate(CQxIndex* indicator, const KLINEREC* bars, uint32_t count, bool incremental);
// A value as printed: 17 significant digits; below 1e-10 in size, 0.
std::string FormatValue(double v);

}  // namespace kformula_tool
