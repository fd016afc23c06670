// The profile functions: our own INI reader and writer with the Windows rules the system relies
// on. Files are GBK text; every path goes through kwin::MapPath (a relative path is relative to
// the current folder; a bare file name is not looked for in a system folder). A missing file
// reads as empty.
//
// Reading rules: section and key names compare without regard to ASCII case (GBK characters
// compare as they are); a header is '[' name ']', where a ']' that is the trail byte of a GBK
// character does not end the name (a header without its ']' takes the rest of the line); lines
// are "key=value" split at the first '='; blanks (space, tab) around names, keys and values are
// dropped; a line whose first non-blank character is ';' is a key like any other for lookups,
// as on Windows, but key lists and section reads leave it out; the first of duplicate sections
// is the only one read, and the first of duplicate keys in it wins, while the lists name every
// occurrence. Lines without '=' are no keys: lookups and key lists skip them, section reads
// return them.
//
// Writing rules: each write reads the file, changes the lines concerned and replaces the whole
// file atomically (a temporary file created exclusively in the same folder, then one rename onto
// the name the case-insensitive lookup resolved). Every other line, comments included, is kept
// byte for byte; lines end in CR LF. The file is created on the first write, its folder is not.
// A failed write leaves the old file as it was; a read-only file (no owner write bit) is refused
// with ERROR_ACCESS_DENIED, and a file that is there but cannot be read whole is not written.
//
// All calls are safe from several threads at once (one process-wide lock). A parse cache keyed by
// the resolved path, device, inode, modification time (ns) and size makes repeated reads cheap
// and still sees a change made by another process.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

// Reads a value, or a list when section or key is null:
// - section null: the names of all sections (every occurrence, in file order);
// - key null: the keys of the section (every occurrence, in file order); a missing section or
//   one without keys copies def as a missing key does;
// - otherwise the value, with a surrounding pair of matching quotes ("..." or '...') removed; a
//   missing section or key copies def (null is "") without its trailing blanks.
// A list is each name followed by a NUL, and one more NUL at the end. Returns the characters
// copied, terminators not counted, except that a value cut to fit returns size - 1 and a list cut
// to fit returns size - 2 (its last name cut, the buffer ending in two NULs). 0 when buffer is
// null or size is 0.
KWIN_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer,
                                        DWORD size, LPCSTR file);

// The value as a number, as Windows reads it: leading blanks, an optional sign, "0x" or "0X"
// for hexadecimal, then digits up to the first other character (no digits gives 0), taken in
// 32 unsigned bits, so larger numbers wrap and negative ones come back as their two's
// complement. A missing or empty value gives def.
KWIN_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file);

// Sets key=value in the first section of that name, creating the file and the section (appended
// at the end) when missing; an existing key keeps its place and its spelling; the value is
// stored without its leading blanks. value null deletes the key (every line of it in that
// section); key null deletes the section (its header and all its lines). Deleting what is not
// there succeeds and creates no file. section, key and value null together is a no-op that
// succeeds. Refused with ERROR_INVALID_PARAMETER: a null section otherwise, a CR or LF in any
// argument, a '=' in the key or a ']' in the section name (these would make another file than
// asked).
KWIN_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// GetPrivateProfileStringA with a null section.
KWIN_API DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file);

// Every line of the first section of that name except comments and blank lines, in file order:
// "key=value" (blanks around key and value dropped, quotes kept, duplicates kept) and lines
// without '=' trimmed. Same list format and returns as the lists of GetPrivateProfileStringA.
KWIN_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);

// Replaces all lines of the first section of that name (created at the end when missing) with
// the lines of lines: NUL-separated strings ended by an empty one, written as given. lines null
// deletes the section. Refused with ERROR_INVALID_PARAMETER as WritePrivateProfileStringA for a
// CR or LF in a line or the section.
KWIN_API BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file);

namespace kwin {

// Sets every key=value of entries in the first section of that name, as that many
// WritePrivateProfileStringA calls would, in one replacement of the file: all are written or
// none. Refused with ERROR_INVALID_PARAMETER as WritePrivateProfileStringA would refuse any one.
KWIN_API BOOL WriteProfileKeys(LPCSTR section,
                               const std::vector<std::pair<std::string, std::string>>& entries,
                               LPCSTR file);

}  // namespace kwin
