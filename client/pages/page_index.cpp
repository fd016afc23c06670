/*
 * Builds the global page list and stores it. LoadPageIndex takes the paths of the index in their
 * stored order, then scans the system and user folders for numbered pages not yet listed. Both
 * routes pass through ReadListablePage, which checks the file and fetches its name, before Append
 * adds the entry. SavePageIndex writes back the paths alone, so a reordered list survives the next
 * load.
 */
#include "client/pages/page_index.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/pages/page_file.h"
#include "platform/vcl/file_bytes.h"
#include "platform/win32/messagebox.h"

CPageData* PageList = nullptr;
int PageCount = 0;

namespace {

std::string IndexPath() { return std::string(UserPath) + "qxpage.idx"; }

// Ignores case as Windows file names do, so a page indexed in other capitals is not added twice.
bool Listed(const char* path) {
  for (int i = 0; i < PageCount; ++i)
    if (strcasecmp(PageList[i].path, path) == 0) return true;
  return false;
}

// The caller must have checked that PageCount is below kMaxPages. name must point to 64 readable
// bytes, since all of them are copied; a path over 259 bytes is cut.
void Append(const char* path, const char* name) {
  CPageData& e = PageList[PageCount++];
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.name, name, sizeof e.name);
  e.name[sizeof e.name - 1] = '\0';
  std::strncpy(e.path, path, sizeof e.path - 1);
}

// Pages numbered 0 to 63 of one folder that the list does not hold yet; whether any was added.
bool AddNumberedPages(std::string (*pathOf)(int)) {
  bool added = false;
  for (int n = 0; n < kMaxPageFiles && PageCount < kMaxPages; ++n) {
    const std::string path = pathOf(n);
    if (FileAccess(path.c_str(), 0) != 0 || Listed(path.c_str())) continue;
    char name[64];
    if (!ReadListablePage(path.c_str(), name)) continue;
    Append(path.c_str(), name);
    added = true;
  }
  return added;
}

}  // namespace

std::string UserPagePath(int n) {
  char path[kPagePathSize + 32];
  std::snprintf(path, sizeof path, "%sqxpage%d.ppg", UserPath, n);
  return path;
}

std::string SystemPagePath(int n) {
  char path[32];
  std::snprintf(path, sizeof path, "..\\cfg\\qxpage%d.ppg", n);
  return path;
}

bool IsSystemPagePath(const char* path) {
  static const char kSystem[] = "..\\cfg\\qxpage";
  const size_t n = sizeof kSystem - 1;
  // Looks for the prefix at each position, so a path with folders in front of it counts too.
  for (const char* p = path; std::strlen(p) >= n; ++p)
    if (strncasecmp(p, kSystem, n) == 0) return true;
  return false;
}

bool IsDefaultPagePath(const char* path) {
  return std::strcmp(path, "Default") == 0 || strcasecmp(path, kDefaultPagePath) == 0;
}

// name is written only on success.
bool ReadListablePage(const char* path, char* name) {
  const int f = FileOpen(path, "rb", 0);
  if (f <= 0) return false;
  const unsigned size = FileGetSize(f);
  uint8_t header[kPageHeaderSize] = {};
  bool ok = false;
  if (size > 4) {
    const int got = FileRead(f, header, 1, kPageHeaderSize);
    if (got >= 8 + kPageNameSize + 4 && PageFileVersion(reinterpret_cast<char*>(header))) {
      // The body length is little-endian: bytes 0A 00 00 00 mean 10, so the file must be 86 bytes
      // long. The sum is taken in 64 bits so that a huge length cannot wrap round to a match.
      const uint32_t length = uint32_t(header[72]) | uint32_t(header[73]) << 8 |
                              uint32_t(header[74]) << 16 | uint32_t(header[75]) << 24;
      ok = uint64_t(size) == uint64_t(length) + kPageHeaderSize;
      if (ok) {
        std::memcpy(name, header + 8, 64);
        name[63] = '\0';
      }
    }
  }
  FileClose(f);
  return ok;
}

void LoadPageIndex() {
  // Reset before the allocation, so a failure leaves an empty list.
  PageCount = 0;
  if (!PageList) {
    PageList = static_cast<CPageData*>(HeapAllocGuarded(kMaxPages * sizeof(CPageData)));
    if (!PageList) {
      MessageBoxA(nullptr, "内存不足，无法打开页面。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
      return;
    }
  }
  std::string index;
  if (kvcl::ReadFileBytes(IndexPath().c_str(), index) && index.size() >= 4 &&
      index[0] == 1 && index[1] == 0 && index[2] == 0 && index[3] == 0) {
    // Takes whole records only: an index of 364 bytes yields the one at 4, as the next would end
    // at 524.
    for (size_t at = 4; at + kPagePathSize <= index.size() && PageCount < kMaxPages;
         at += kPagePathSize) {
      char path[kPagePathSize];
      std::memcpy(path, index.data() + at, kPagePathSize);
      path[kPagePathSize - 1] = '\0';
      char name[64];
      if (*path && ReadListablePage(path, name)) Append(path, name);
    }
  }
  // Two separate calls, because joining them with || would skip the user folder whenever a system
  // page was added.
  const bool system = AddNumberedPages(SystemPagePath);
  const bool user = AddNumberedPages(UserPagePath);
  if (system || user) SavePageIndex();
}

bool SavePageIndex() {
  // The explicit length keeps the zero bytes, at which a plain literal would stop.
  std::string bytes("\x01\0\0\0", 4);
  for (int i = 0; PageList && i < PageCount; ++i) {
    char path[kPagePathSize] = {};
    std::memcpy(path, PageList[i].path, strnlen(PageList[i].path, kPagePathSize - 1));
    bytes.append(path, kPagePathSize);
  }
  return kvcl::WriteFileBytes(IndexPath().c_str(), bytes);
}

std::string ReadLastPagePath() {
  std::string bytes;
  if (!kvcl::ReadFileBytes((std::string(UserPath) + "LP3.DAT").c_str(), bytes) ||
      bytes.size() < kPagePathSize)
    return std::string();
  // Cutting to 259 bytes and going through c_str() ends the path at its first zero byte, or at 259
  // if there is none.
  bytes.resize(kPagePathSize - 1);
  return std::string(bytes.c_str());
}

bool WriteLastPagePath(const std::string& path) {
  std::string record(kPagePathSize, '\0');
  // At most 259 bytes are copied, so the record keeps a closing zero.
  std::memcpy(record.data(), path.data(), std::min<size_t>(path.size(), kPagePathSize - 1));
  return kvcl::WriteFileBytes((std::string(UserPath) + "LP3.DAT").c_str(), record);
}
