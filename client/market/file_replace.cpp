#include "client/market/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace {

// A new file beside path under a name no other writer uses; INVALID_HANDLE_VALUE when none
// could be made.
HANDLE CreateScratch(const std::string& path, std::string& scratch) {
  static std::atomic<unsigned> counter{0};
  // The process id in the name lets a later start tell a dead writer's leftover from a live one.
  const unsigned pid = static_cast<unsigned>(getpid());
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x-%04x.tmp", pid,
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

bool IsHex(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Flushes the folder holding path, so that a rename into it is on disk; a folder that cannot be
// opened is left to the system (some file systems refuse it).
void FlushFolderOf(const std::string& path) {
  std::string posix;
  if (!kwin::MapPath(path.c_str(), posix)) return;
  const size_t slash = posix.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : posix.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) != 0 && errno != EINVAL) kwin::Log("%s: its folder could not be flushed", path.c_str());
  close(fd);
}

bool ProcessRuns(unsigned pid) {
  if (pid == 0 || pid > 0x3FFFFFFFu) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool ParseScratchSuffix(const std::string& suffix, unsigned* pid) {
  *pid = 0;
  if (suffix.size() == 18 && suffix[0] == '.' && IsHex(suffix, 1, 8) && suffix[9] == '-' && IsHex(suffix, 10, 4) &&
      suffix.compare(14, 4, ".tmp") == 0) {
    *pid = static_cast<unsigned>(std::strtoul(suffix.substr(1, 8).c_str(), nullptr, 16));
    return true;
  }
  return suffix.size() == 17 && suffix[0] == '.' && IsHex(suffix, 1, 12) && suffix.compare(13, 4, ".tmp") == 0;
}

int RemoveScratchLeftovers(const std::string& target) {
  if (target.empty()) return 0;
  const size_t cut = target.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? "" : target.substr(0, cut + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((target + ".*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  int removed = 0;
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    // The suffix is the last two dots' part: ".<id>.tmp".
    const size_t tmp = name.rfind('.');
    const size_t dot = tmp == std::string::npos || tmp == 0 ? std::string::npos : name.rfind('.', tmp - 1);
    unsigned pid = 0;
    if (dot == std::string::npos || !ParseScratchSuffix(name.substr(dot), &pid)) continue;
    const std::string path = folder + name;
    if (pid != 0) {
      // A live writer's save may be under way, this process's own included.
      if (pid == static_cast<unsigned>(getpid()) || ProcessRuns(pid)) continue;
    } else {
      // The older names say nothing of their writer: only files no save could still be writing.
      std::string posix;
      struct stat st;
      if (!kwin::MapPath(path.c_str(), posix) || stat(posix.c_str(), &st) != 0 || now - st.st_mtime < 300) continue;
    }
    if (DeleteFileA(path.c_str())) ++removed;
  }
  if (removed) kwin::Log("%s: %d scratch files of interrupted saves removed", target.c_str(), removed);
  return removed;
}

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
  if (ok) FlushFolderOf(path);
  if (!ok) {
    DeleteFileA(scratch.c_str());
    kwin::Log("%s could not be written; the old file is kept", path.c_str());
  }
  return ok;
}
