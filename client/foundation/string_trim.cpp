/*
 * Trims C strings within their own buffer, by moving the text forward or writing an earlier
 * terminator.
 */
#include "client/foundation/string_trim.h"

#include <string.h>

// Zero is not a blank, so the leading scan stops at the terminator.
static int IsTrimBlank(unsigned char c) { return (c >= 1 && c <= 32) || c == 127; }

void TrimLeadingSpaces(char* s) {
  if (!s) return;
  char* p = s;
  while (IsTrimBlank(static_cast<unsigned char>(*p))) ++p;
  // The ranges may overlap, hence memmove; the extra byte carries the terminator.
  if (p != s) memmove(s, p, strlen(p) + 1);
}

void TrimTrailingSpaces(char* s) {
  if (!s) return;
  size_t n = strlen(s);
  while (n > 0 && IsTrimBlank(static_cast<unsigned char>(s[n - 1]))) --n;
  s[n] = '\0';
}

void TrimSpaces(char* s) {
  TrimTrailingSpaces(s);
  TrimLeadingSpaces(s);
}
