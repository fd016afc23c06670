// Copies of VCL strings into C buffers and small text and number helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/ansi_string.h"

// Copies at most size - 1 bytes of s and a terminating zero into dst; the number of bytes
// copied. Size 0 or less (or a null dst) copies nothing and gives 0.
int AnsiStringToBuffer(const AnsiString& s, char* dst, int size);

// Copies at most 511 bytes of s and a zero into one static 512-byte buffer and returns it. The
// result is valid until the next call; GUI thread only.
char* AnsiStringToCStr(const AnsiString& s);

// b / a scaled by the power of ten that puts it between 0.5 c and 5 c (both included); c itself
// when a < 0.1, b < 0.1, c < 0.0001, b > 1e15, or nothing finite can be scaled.
double CalcDecadeStep(double a, double b, double c);

// Replaces every "&" of s by "&&", so that a caption shows the ampersand instead of marking an
// accelerator.
void DoubleAmpersands(AnsiString& s);

// Appends to parts (without clearing it) the pieces of text between any of the delimiter
// characters, dropping empty pieces. Text in double or single quotes is one piece with the
// quotes removed and delimiters kept; a backslash before a quote character adds that character
// (inside quotes only before the closing one). A GBK character is never split, so a trail byte
// cannot act as a delimiter, quote or backslash. False when text ends inside quotes (the last
// piece is appended all the same). A null text gives nothing and true.
bool SplitAtDelimiters(const char* text, const char* delimiters, std::vector<std::string>& parts);

// Quote records hold this in a 32-bit field that has no value.
constexpr int32_t kNoValueMarker = INT32_MIN;
// The value, or 0 when it is the no-value marker.
constexpr int32_t QuoteValueOrZero(int32_t value) { return value == kNoValueMarker ? 0 : value; }
