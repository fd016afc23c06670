#include "client/market/file_replace.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"

namespace {

// A new file beside path under a name no other writer uses; INVALID_HANDLE_VALUE when none
// could be made.
HANDLE CreateScratch(const std::string& path, std::string& scratch) {
  static std::atomic<unsigned> counter{0};
  const unsigned base = static_cast<unsigned>(getpid()) * 2654435761u ^
                        static_cast<unsigned>(std::time(nullptr));
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", base,
                  counter.fetch_add(1, std::memory_order_relaxed) & 0xFFFFu);
    scratch = path + suffix;
    HANDLE h = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  scratch.clear();
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written != chunk) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const FilePart* parts, size_t partCount,
                         bool* opened) {
  std::string scratch;
  HANDLE h = CreateScratch(path, scratch);
  if (opened) *opened = h != INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    kwin::Log("%s: no scratch file could be made beside it; not written", path.c_str());
    return false;
  }
  bool ok = true;
  for (size_t i = 0; ok && i < partCount; ++i)
    if (parts[i].size) ok = parts[i].data && WriteAll(h, parts[i].data, parts[i].size);
  ok = ok && FlushFileBuffers(h);
  ok = CloseHandle(h) && ok;
  if (ok) ok = MoveFileExA(scratch.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) {
    DeleteFileA(scratch.c_str());
    kwin::Log("%s could not be written; the old file is kept", path.c_str());
  }
  return ok;
}
