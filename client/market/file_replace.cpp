#include "client/market/file_replace.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"

namespace {

bool IsHex(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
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
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  int removed = kwin::RemoveScratchLeftoversOf(target.c_str());
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    // A leading dot is the platform's naming, cleaned above (a wildcard name can match it here).
    if (name[0] == '.') continue;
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
  if (opened) *opened = false;
  std::vector<std::string_view> views;
  for (size_t i = 0; i < partCount; ++i) {
    if (parts[i].size && !parts[i].data) {
      kwin::Log("%s: a part to write holds no bytes; not written", path.c_str());
      return false;
    }
    views.emplace_back(static_cast<const char*>(parts[i].data), parts[i].size);
  }
  std::string posix;
  bool made = false;
  const bool ok = kwin::MapPath(path.c_str(), posix, true) &&
                  kwin::ReplaceFileWhole(posix, views.data(), views.size(), nullptr, nullptr, &made);
  if (opened) *opened = made;
  if (!made)
    kwin::Log("%s: no scratch file could be made beside it; not written", path.c_str());
  else if (!ok)
    kwin::Log("%s could not be written; the old file is kept", path.c_str());
  return ok;
}
