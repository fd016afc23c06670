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
// A full pass over bars, then a header row of output names and one row per bar.
std::string EvaluateAndFormat(CQxIndex* indicator, const std::vector<KLINEREC>& bars);
// Runs a full (incremental false) or incremental pass of indicator over bars at the CSV divisor.
void Calculate(CQxIndex* indicator, const KLINEREC* bars, uint32_t count, bool incremental);

}  // namespace kformula_tool
