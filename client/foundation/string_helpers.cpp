#include "client/foundation/string_helpers.h"

#include <cmath>
#include <cstring>

int AnsiStringToBuffer(const AnsiString& s, char* dst, int size) {
  if (!dst || size <= 0) return 0;
  int n = s.Length() < size - 1 ? s.Length() : size - 1;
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
    f = g < 0.5 ? f * 10 : f * 0.1;
    g = f / c;
  }
  return f;
}

void DoubleAmpersands(AnsiString& s) {
  AnsiString doubled;
  for (int i = 1; i <= s.Length(); ++i) {
    if (s[i] == '&') doubled += '&';
    doubled += s[i];
  }
  s = doubled;
}
