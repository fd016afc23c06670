// Character classes and scanning helpers shared by every level of the formula compiler. The
// text is GBK and upper-cased before compiling; NUL ends it.
#pragma once

#include <cstdint>

// Any byte 1-32, 127 or 255 (NUL is no blank).
bool IsFormulaBlank(unsigned char c);
// Steps over blanks only.
const char* SkipBlanks(const char* p);
// Steps over blanks and "{...}" comments (an unterminated comment runs to the end).
const char* SkipBlanksAndComments(const char* p);
// Steps back from p over blanks and comments; the last non-blank position, or lowerBound - 1.
const char* SkipBlanksBackward(const char* p, const char* lowerBound);
// Skips blanks and comments; the position of c when it comes next, else null.
const char* ExpectChar(const char* p, char c);
// 1-31 bytes of digits with at most one "." (also true for length 0).
bool IsNumberText(const char* p, int length);
// The value of a number text; 0 when IsNumberText fails.
double NumberTextValue(const char* p, int length);
// Copies into out (at least 64 bytes) the word ending at end: back over A-Z, 0-9, "_", "." and
// double-byte characters, at most 62 bytes and never before start (the text's first byte);
// when *end is none of these, that one byte.
void WordBefore(const char* start, const char* end, char* out);
// One of the 15 drawing-call names, exactly.
bool IsDrawFunctionName(const char* p, int length);

namespace kformula {
inline bool IsLeadByte(unsigned char c) { return c >= 129 && c <= 254; }
inline bool IsTrailByte(unsigned char c) { return c >= 64 && c <= 254 && c != 127; }
inline bool IsDoubleByteAt(const char* p) {
  return IsLeadByte(static_cast<unsigned char>(p[0])) &&
         IsTrailByte(static_cast<unsigned char>(p[1]));
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// "A"-"Z", "_" or a double-byte character at p.
bool IsNameStartAt(const char* p);
// Scans a name from p (which must start one): its length in bytes. When a lead byte above 128
// has a bad trail byte, *badByte receives its position (else null) and the scan stops there.
int ScanName(const char* p, const char** badByte);
// Upper-cases ASCII letters in place, leaving double-byte characters alone.
void UpperCaseText(char* p);
}  // namespace kformula
