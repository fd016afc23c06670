#include "client/foundation/dir_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace {

constexpr size_t kMaxPathChars = 1020;

bool FolderExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Removes the entry when it is a symbolic link (true then, whether or not that worked), so that
// removing a tree never follows a link into a folder outside it.
bool RemoveIfSymbolicLink(const std::string& path) {
  std::string posix;
  if (!kwin::MapPath(path.c_str(), posix)) return false;
  struct stat st;
  if (lstat(posix.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  unlink(posix.c_str());
  return true;
}

}  // namespace

bool CreateDirPath(const char* path) {
  if (!path || !*path) return false;
  if (FolderExists(path)) return true;
  size_t length = std::strlen(path);
  if (length >= kMaxPathChars) return false;

  std::string buffer(path, length);
  const char* last = kwin::FindLastSeparator(buffer.c_str());
  if (!last || last != buffer.c_str() + length - 1) buffer += '\\';

  // Each separator ends a prefix naming one folder of the path; a leading separator (the root)
  // ends an empty prefix. The scan skips GBK trail bytes, which can equal '\\'.
  const char* base = buffer.c_str();
  for (const char* p = kwin::FindFirstSeparator(base); p; p = kwin::FindFirstSeparator(p + 1)) {
    if (p == base) continue;
    std::string prefix(base, static_cast<size_t>(p - base));
    if (!Exists(prefix.c_str())) CreateDirectoryA(prefix.c_str(), nullptr);
  }
  return FolderExists(path);
}

bool IsFolder(const char* path) {
  if (!path || !*path) return false;
  std::string pattern = std::string(path) + "\\*";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

int RemoveDirTree(const char* path) {
  if (!path || !*path) return 0;
  // A link given as the folder goes itself: the tree it points to is not ours to empty.
  std::string named = path;
  while (named.size() > 1 &&
         kwin::FindLastSeparator(named.c_str()) == named.c_str() + named.size() - 1)
    named.pop_back();
  if (RemoveIfSymbolicLink(named)) return Exists(named.c_str()) ? 0 : 1;
  std::string folder = path;
  std::string pattern = folder + "\\*.*";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
      std::string entry = folder + "\\" + data.cFileName;
      if (RemoveIfSymbolicLink(entry)) continue;
      if (IsFolder(entry.c_str())) {
        RemoveDirTree(entry.c_str());
      } else {
        DeleteFileA(entry.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  if (!Exists(path)) return 0;
  if (RemoveDirectoryA(path)) return 1;
  kwin::Log("删除%s目录失败！", path);
  return 0;
}
