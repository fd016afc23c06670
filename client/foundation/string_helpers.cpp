/*
 * Copies and rewrites byte strings, splits text at delimiters and scales a step by powers of ten.
 */
#include "client/foundation/string_helpers.h"

#include <cmath>
#include <cstring>

#include "platform/win32/text.h"

int AnsiStringToBuffer(const AnsiString& s, char* dst, int size) {
  if (!dst || size <= 0) return 0;
  int n = s.Length() < size - 1 ? s.Length() : size - 1;
  // Copies by length, so a zero byte inside s does not end the copy. With size 5, "abcdef" gives
  // "abcd" and 4.
  std::memcpy(dst, s.c_str(), static_cast<size_t>(n));
  dst[n] = '\0';
  return n;
}

char* AnsiStringToCStr(const AnsiString& s) {
  static char buffer[512];
  AnsiStringToBuffer(s, buffer, sizeof buffer);
  return buffer;
}

double CalcDecadeStep(double a, double b, double c) {
  if (a < 0.1 || b < 0.1 || c < 0.0001 || b > 1e15) return c;
  double f = b / a;
  // An infinite a or c would make the loop below scale 0 or infinity for ever.
  if (!std::isfinite(f) || !std::isfinite(c) || f <= 0) return c;
  double g = f / c;
  // Rounding of f x 0.1 near the bounds could in theory bounce between them; the cap is far
  // above the decades a double spans.
  for (int steps = 0; (g < 0.5 || g > 5) && steps < 1000; ++steps) {
    // For a = 100, b = 200, c = 50, f goes 2, 20, 200 while g goes 0.04, 0.4, 4, and 200 is
    // returned.
    f = g < 0.5 ? f * 10 : f * 0.1;
    g = f / c;
  }
  return f;
}

void DoubleAmpersands(AnsiString& s) {
  AnsiString doubled;
  // AnsiString counts from 1. The result is built apart from s, so added ampersands are not
  // doubled again.
  for (int i = 1; i <= s.Length(); ++i) {
    if (s[i] == '&') doubled += '&';
    doubled += s[i];
  }
  s = doubled;
}

bool SplitAtDelimiters(const char* text, const char* delimiters, std::vector<std::string>& parts) {
  if (!text) return true;
  if (!delimiters) delimiters = "";
  const size_t n = std::strlen(text);
  std::string token;
  // The open quote character, or 0 outside quotes; the other kind of quote is plain text
  // meanwhile.
  char quote = 0;
  auto isDelimiter = [delimiters](char c) { return std::strchr(delimiters, c) != nullptr; };
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // Comes before the other tests so that both bytes are taken together. A lead byte at the very
    // end has no partner and is handled as a single character.
    if (kwin::IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < n) {
      token.append(text + i, 2);
      i += 2;
      continue;
    }
    const char next = i + 1 < n ? text[i + 1] : '\0';
    if (!quote) {
      if (c == '"' || c == '\'') {
        quote = c;
        // Quotes do not end a piece: with a space as delimiter, ab"c d"e gives the one piece abc
        // de.
        ++i;
        continue;
      }
      if (c == '\\' && (next == '"' || next == '\'')) {
        token += next;
        i += 2;
        continue;
      }
      if (isDelimiter(c)) {
        if (!token.empty()) parts.push_back(std::move(token));
        token.clear();
        ++i;
        continue;
      }
    } else {
      if (c == '\\' && next == quote) {
        token += next;
        i += 2;
        continue;
      }
      if (c == quote) {
        quote = 0;
        ++i;
        continue;
      }
    }
    token += c;
    ++i;
  }
  if (!token.empty()) parts.push_back(std::move(token));
  return quote == 0;
}
