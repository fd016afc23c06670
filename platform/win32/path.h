// The one path mapper: the system's Windows paths (GBK, '\\' or '/', any case) in, POSIX paths
// (UTF-8, the names as they are on disk) out. Every file and profile call goes through it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace kwin {

// Maps a Windows path to an absolute POSIX path.
// - '\\' and '/' both separate (skipping GBK trail bytes); doubled separators collapse; "." and
//   ".." are resolved on the text, as Windows does, before anything is looked up.
// - A leading separator is the root (so an absolute POSIX path maps to itself); any other path
//   is relative to the process's current folder. A drive letter ("C:...") or a UNC prefix
//   ("\\\\server") fails with ERROR_PATH_NOT_FOUND.
// - Each component is taken as written when it exists, else the folder's entry that equals it
//   without regard to ASCII case (folders preferred for inner components; the smallest name
//   when several match). A component that is not valid GBK fails with ERROR_INVALID_NAME.
//   Folder listings are kept between calls and watched, so a folder of many files is not read
//   again for each missing name, and a name made or removed by anyone is seen at once.
// - A missing inner folder fails with ERROR_PATH_NOT_FOUND. A missing last component fails with
//   ERROR_FILE_NOT_FOUND, unless forCreate: then it is kept as written.
// - A trailing separator stays in the result, so that calls on files refuse it.
// On failure posixOut is empty and the last error is set; on success the last error is untouched.
KWIN_API bool MapPath(const char* windowsPath, std::string& posixOut, bool forCreate = false);

// Tells the mapper that the layer has just made, renamed or removed the entry at this POSIX
// path, so that the folder listing it keeps for case-insensitive lookups stays trusted (it keeps
// them right by itself, but would otherwise read the folder again after each such change).
KWIN_API void NoteFolderChange(const std::string& posixEntry);

// A POSIX path in the system's form: GBK, every '/' turned into '\\' ("/home/u" gives
// "\\home\\u", which MapPath takes back as rooted). Characters GBK lacks become '?'.
KWIN_API std::string ToWindowsPath(std::string_view posixPath);

// The user's private temporary folder in Windows form with a trailing '\\': "korlan-<uid>" in
// $TMPDIR (or /tmp), created 0700 on first use. Refused (empty result, ERROR_ACCESS_DENIED) when
// the name is taken by something that is not a folder of this user; an existing folder of the
// user that others can enter is made private again. Files in it are created with CREATE_NEW.
KWIN_API std::string PrivateTempFolder();

}  // namespace kwin

// The current folder in the form of ToWindowsPath, without a trailing '\\' (the root is "\\").
// Returns its length when it fits with its terminator in size bytes, else the size needed
// including the terminator (buffer untouched); 0 on failure.
KWIN_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Changes the process's current folder to a path of the mapper's rules.
KWIN_API BOOL SetCurrentDirectoryA(LPCSTR path);

// PrivateTempFolder, copied with the size rules of GetCurrentDirectoryA.
KWIN_API DWORD GetTempPathA(DWORD size, LPSTR buffer);

namespace kwin::testing {

// How many folder listings the mapper has read in this process.
KWIN_API long FolderListingsRead();

}  // namespace kwin::testing
