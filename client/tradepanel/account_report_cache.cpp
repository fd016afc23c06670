#include "client/tradepanel/account_report_cache.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "client/foundation/file_access.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace {

bool ReadWhole(const char* path, std::string& out) {
  const int f = FileOpen(path, "rb", 0);
  if (f <= 0) return false;
  char chunk[16384];
  for (int n; (n = FileRead(f, chunk, 1, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
  FileClose(f);
  return true;
}

bool WriteWhole(const char* path, std::string_view bytes) {
  std::string posix;
  return kwin::MapPath(path, posix, true) && kwin::ReplaceFileWhole(posix, bytes);
}

}  // namespace

std::string SettleFolder(const char* userPath, const char* investor) {
  return std::string(userPath) + investor + "\\settle";
}

std::string StatementCachePath(const char* userPath, const char* investor, const char* day) {
  return SettleFolder(userPath, investor) + "\\" + day;
}

bool PackStatementFile(const char* statementPath, const char* cachePath) {
  std::string text;
  if (!ReadWhole(statementPath, text)) {
    kwin::Log("report: statement %s cannot be read; not cached", statementPath);
    return false;
  }
  std::string bytes;
  if (!text.empty()) {
    uLongf packed = compressBound(static_cast<uLong>(text.size()));
    bytes.resize(4 + packed);
    const uint32_t length = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
    if (compress2(reinterpret_cast<Bytef*>(&bytes[4]), &packed, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 1) != Z_OK) {
      kwin::Log("report: statement %s cannot be compressed; not cached", statementPath);
      return false;
    }
    bytes.resize(4 + packed);
  }
  if (!WriteWhole(cachePath, bytes)) {
    kwin::Log("report: cache file %s cannot be written", cachePath);
    return false;
  }
  return true;
}

CachedStatement UnpackStatementFile(const char* cachePath, const char* statementPath) {
  std::string bytes;
  if (!ReadWhole(cachePath, bytes)) return CachedStatement::kMissing;
  std::string text;
  bool whole = bytes.empty();
  if (bytes.size() >= 4) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(i)])) << (8 * i);
    // A statement is a few kilobytes; a length beyond any statement is a broken file.
    if (length > 0 && length <= 64u * 1024 * 1024) {
      text.resize(length);
      uLongf produced = length;
      whole = uncompress(reinterpret_cast<Bytef*>(text.data()), &produced,
                         reinterpret_cast<const Bytef*>(bytes.data() + 4), static_cast<uLong>(bytes.size() - 4)) == Z_OK &&
              produced == length;
    }
  }
  if (!whole) {
    kwin::Log("report: cache file %s is broken; the day is asked for again", cachePath);
    DeleteFileA(cachePath);
    return CachedStatement::kBroken;
  }
  if (!WriteWhole(statementPath, text)) {
    kwin::Log("report: statement file %s cannot be written", statementPath);
    return CachedStatement::kMissing;
  }
  return CachedStatement::kRead;
}
