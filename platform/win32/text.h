// GBK (code page 936) text at the edges of the layer, and the byte-string helpers the system
// uses on GBK text. Inside the system every string is GBK; a GBK character is either one byte
// below 0x80 or a lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE. A trail byte can
// look like an ASCII letter or like '\\' (0x5C), so every scan here steps over whole characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace kwin {

// GBK to UTF-8; every byte that does not convert becomes '?'. For display and logs.
KWIN_API std::string GbkToUtf8(std::string_view gbk);

// GBK to UTF-8; false (out unspecified) when any byte does not convert. File names use this so
// that a name that cannot be represented fails the call instead of naming another file.
KWIN_API bool GbkToUtf8Strict(std::string_view gbk, std::string& out);

// UTF-8 to GBK; a character GBK lacks becomes one '?', as does each byte of a malformed
// UTF-8 sequence.
KWIN_API std::string Utf8ToGbk(std::string_view utf8);

// UTF-8 to GBK; false when anything does not convert (a file name the system cannot name).
KWIN_API bool Utf8ToGbkStrict(std::string_view utf8, std::string& out);

// True for a GBK lead byte (0x81..0xFE).
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The last / first '\\' or '/' of a zero-terminated GBK string that is not a trail byte; null
// when there is none.
KWIN_API const char* FindLastSeparator(const char* s);
KWIN_API const char* FindFirstSeparator(const char* s);
inline char* FindLastSeparator(char* s) {
  return const_cast<char*>(FindLastSeparator(static_cast<const char*>(s)));
}
inline char* FindFirstSeparator(char* s) {
  return const_cast<char*>(FindFirstSeparator(static_cast<const char*>(s)));
}

// strchr / strrchr for a single-byte character c of a GBK string: trail bytes never match.
// As with strchr, c == '\0' finds the terminator.
KWIN_API const char* StrChrGbk(const char* s, char c);
KWIN_API const char* StrRChrGbk(const char* s, char c);
inline char* StrChrGbk(char* s, char c) {
  return const_cast<char*>(StrChrGbk(static_cast<const char*>(s), c));
}
inline char* StrRChrGbk(char* s, char c) {
  return const_cast<char*>(StrRChrGbk(static_cast<const char*>(s), c));
}

}  // namespace kwin

// Windows' lead-byte test for the process code page (936).
KWIN_API BOOL IsDBCSLeadByte(BYTE c);

// Case-insensitive compares of GBK strings: ASCII letters are folded (to lower case, as the
// C run time does), double-byte characters are compared as they are. Result <0, 0 or >0 by
// unsigned byte order.
KWIN_API int _stricmp(const char* a, const char* b);
KWIN_API int _strnicmp(const char* a, const char* b, size_t count);
// As _stricmp; a null string sorts before any other, two nulls are equal.
KWIN_API int lstrcmpiA(LPCSTR a, LPCSTR b);

// In-place ASCII case conversion of a GBK string (trail bytes untouched); return s.
KWIN_API char* _strupr(char* s);
KWIN_API char* _strlwr(char* s);
// As _strupr; as on Windows, a "pointer" whose value is below 0x10000 is a single character in
// its low byte and the converted character is returned the same way.
KWIN_API LPSTR CharUpperA(LPSTR s);
