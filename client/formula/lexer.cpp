/*
 * Provides the low-level scanning on which formula parsing rests: skipping blanks and comments in
 * both directions, recognising numbers and names, and upper-casing. Forward scans rely on the
 * terminating NUL, while backward scans need an explicit lower bound. Name scanning and
 * upper-casing step over double-byte characters as units, because a trail byte can look like an
 * ASCII letter.
 */
#include "client/formula/lexer.h"

#include <cstdlib>
#include <cstring>

bool IsFormulaBlank(unsigned char c) { return (c >= 1 && c <= 32) || c == 127 || c == 255; }

// NUL is not a blank, so the loop stops at the end of the text.
const char* SkipBlanks(const char* p) {
  while (IsFormulaBlank(static_cast<unsigned char>(*p))) ++p;
  return p;
}

const char* SkipBlanksAndComments(const char* p) {
  for (;;) {
    p = SkipBlanks(p);
    if (*p != '{') return p;
    while (*p && *p != '}') ++p;
    // An unterminated comment leaves p on the NUL, which the next round returns.
    if (*p == '}') ++p;
  }
}

// May return lowerBound - 1, so the caller must compare the result with lowerBound before reading
// through it.
const char* SkipBlanksBackward(const char* p, const char* lowerBound) {
  while (p >= lowerBound) {
    if (IsFormulaBlank(static_cast<unsigned char>(*p))) {
      --p;
    } else if (*p == '}') {
      // Back to the comment's opening brace; an unmatched "}" is text.
      const char* q = p - 1;
      while (q >= lowerBound && *q != '{') --q;
      if (q < lowerBound) return p;
      p = q - 1;
    } else {
      return p;
    }
  }
  return lowerBound - 1;
}

const char* ExpectChar(const char* p, char c) {
  p = SkipBlanksAndComments(p);
  return *p == c ? p : nullptr;
}

// A lone "." also passes, and NumberTextValue gives 0 for it.
bool IsNumberText(const char* p, int length) {
  if (length == 0) return true;
  if (length < 0 || length > 31) return false;
  int dots = 0;
  for (int i = 0; i < length; ++i) {
    if (p[i] == '.') {
      if (++dots > 1) return false;
    } else if (!kformula::IsDigit(p[i])) {
      return false;
    }
  }
  return true;
}

double NumberTextValue(const char* p, int length) {
  if (length == 0 || !IsNumberText(p, length)) return 0;
  // IsNumberText admits at most 31 bytes, so the text and its NUL fit.
  char buffer[33];
  std::memcpy(buffer, p, length);
  buffer[length] = 0;
  return std::strtod(buffer, nullptr);
}

void WordBefore(const char* text, const char* end, char* out) {
  // Bytes 128 and up are taken as parts of double-byte characters: a trail byte may be ASCII
  // (64-127) only right after a lead byte, which the backward scan cannot tell apart cheaply.
  auto wordByte = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c >= 128;
  };
  if (!wordByte(static_cast<unsigned char>(*end))) {
    out[0] = *end;
    out[1] = 0;
    return;
  }
  const char* start = end;
  // start stops at most 61 bytes before end, giving a word of 62 bytes; with the NUL that is 63,
  // within the 64 the caller provides.
  while (start > text && end - start < 61 && wordByte(static_cast<unsigned char>(start[-1])))
    --start;
  const int n = static_cast<int>(end - start) + 1;
  std::memcpy(out, start, n);
  out[n] = 0;
}

bool IsDrawFunctionName(const char* p, int length) {
  static const char* const kNames[] = {
      "DRAWTEXT", "DRAWICON", "DRAWBMP",  "DRAWBKBMP", "DRAWGBK",     "DRAWNUMBER",
      "FILLRGN",  "STICKLINE", "DRAWKLINE", "PARTLINE", "POLYLINE", "DRAWBARLINE",
      "DRAWLINE", "DRAWSL",   "VERTLINE"};
  for (const char* name : kNames) {
    // The lengths are compared first, so a prefix such as "DRAW" fails and p needs no terminator.
    if (static_cast<int>(std::strlen(name)) == length && std::memcmp(name, p, length) == 0)
      return true;
  }
  return false;
}

namespace kformula {

bool IsNameStartAt(const char* p) {
  return (*p >= 'A' && *p <= 'Z') || *p == '_' || IsDoubleByteAt(p);
}

// Digits are accepted at every position, so callers check the first character with IsNameStartAt
// beforehand. On a bad pair the length covers only the bytes before the lead byte.
int ScanName(const char* p, const char** badByte) {
  *badByte = nullptr;
  const char* q = p;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if ((c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9')) {
      ++q;
    } else if (IsLeadByte(c)) {
      // 255 is a blank, not a lead byte: it ends the name.
      if (!IsDoubleByteAt(q)) {
        *badByte = q;
        break;
      }
      q += 2;
    } else {
      break;
    }
  }
  return static_cast<int>(q - p);
}

void UpperCaseText(char* p) {
  while (*p) {
    // Trail bytes include the range of "a" to "z"; converting one would turn the character into a
    // different one. A lead byte without a valid trail is stepped over singly, so the NUL is never
    // jumped.
    if (IsDoubleByteAt(p)) {
      p += 2;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    ++p;
  }
}

}  // namespace kformula
