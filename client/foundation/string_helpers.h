// Copies of VCL strings into C buffers and two small text and number helpers.
#pragma once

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
