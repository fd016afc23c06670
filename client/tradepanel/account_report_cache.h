// The settlement statement cache of the account report: one file per day asked for in the
// investor's "settle" folder, holding the statement's length (int32, little-endian) and the
// statement compressed as one zlib stream (level 1); an empty statement is an empty file.
// Written whole (scratch file, flushed, renamed), so a file is either complete or absent.
#pragma once

#include <string>

// "<user folder><investor>\settle"; the user folder ends with a backslash.
std::string SettleFolder(const char* userPath, const char* investor);
// The cache file of a day "yyyymmdd".
std::string StatementCachePath(const char* userPath, const char* investor, const char* day);

// Packs a statement file into the cache file. False (logged) when the statement cannot be read
// or the cache file cannot be written; no cache file is left then.
bool PackStatementFile(const char* statementPath, const char* cachePath);

enum class CachedStatement {
  kMissing,  // no cache file: the day is asked for
  kRead,     // the statement file holds the day's statement
  kBroken,   // the file did not expand to its length: removed, so the day is asked for again
};
// Expands a cache file into the statement file (replacing it whole).
CachedStatement UnpackStatementFile(const char* cachePath, const char* statementPath);
