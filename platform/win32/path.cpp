#include "platform/win32/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/text.h"

namespace kwin {

namespace {

inline bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

inline unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Compared in UTF-8: every byte of a non-ASCII character is 0x80 or above there, so folding
// the bytes below 0x80 is exactly the GBK-aware folding of the same names in GBK.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of folder dir that equals name without regard to case: 1 and match set when
// found, 0 when not, -1 (errno set) when the folder cannot be read.
int FindNoCase(const std::string& dir, const std::string& name, bool wantFolder,
               std::string& match) {
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return -1;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (!EqualNoCase(entry, name)) continue;
    if (wantFolder && e->d_type != DT_DIR) {
      if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      if (!IsFolder(dir + "/" + e->d_name)) continue;
    }
    // Several names differing in case only: take the smallest, so the choice is stable.
    if (!found || entry < match) match.assign(entry);
    found = true;
  }
  closedir(d);
  return found ? 1 : 0;
}

bool CurrentFolder(std::string& out) {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return false;
  out = cwd;
  free(cwd);
  return true;
}

struct Component {
  std::string name;  // UTF-8
  bool onDisk;       // taken from the current folder: already the name on disk
};

}  // namespace

bool MapPath(const char* windowsPath, std::string& posixOut, bool forCreate) {
  posixOut.clear();
  auto fail = [&posixOut](DWORD error) {
    posixOut.clear();
    SetLastError(error);
    return false;
  };
  if (!windowsPath || !*windowsPath) return fail(ERROR_PATH_NOT_FOUND);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(windowsPath);
  bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
  if (letter && p[1] == ':') return fail(ERROR_PATH_NOT_FOUND);
  bool rooted = IsSeparator(p[0]);
  if (rooted && IsSeparator(p[1])) return fail(ERROR_PATH_NOT_FOUND);

  std::vector<Component> parts;
  if (!rooted) {
    std::string cwd;
    if (!CurrentFolder(cwd)) return fail(ErrorFromErrno(errno));
    size_t start = 1;
    while (start < cwd.size()) {
      size_t end = cwd.find('/', start);
      if (end == std::string::npos) end = cwd.size();
      if (end > start) parts.push_back({cwd.substr(start, end - start), true});
      start = end + 1;
    }
  }

  // Split on separators that are not trail bytes and resolve "." and ".." on the text.
  std::string gbk, utf8;
  bool trailing = false, badName = false;
  auto flush = [&]() {
    if (gbk.empty() || gbk == ".") {
    } else if (gbk == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!GbkToUtf8Strict(gbk, utf8)) {
      badName = true;
    } else {
      parts.push_back({utf8, false});
    }
    gbk.clear();
  };
  for (size_t i = 0; p[i];) {
    if (IsSeparator(p[i])) {
      flush();
      trailing = true;
      ++i;
      continue;
    }
    size_t n = IsGbkLeadByte(p[i]) && p[i + 1] ? 2 : 1;
    gbk.append(reinterpret_cast<const char*>(p + i), n);
    trailing = false;
    i += n;
  }
  flush();
  if (badName) return fail(ERROR_INVALID_NAME);

  std::string exact;
  for (const Component& part : parts) exact += "/" + part.name;
  struct stat st;
  if (exact.empty() || lstat(exact.c_str(), &st) == 0) {
    posixOut = exact;
  } else {
    std::string cur, match;
    for (size_t i = 0; i < parts.size(); ++i) {
      const Component& part = parts[i];
      std::string candidate = cur + "/" + part.name;
      if (part.onDisk) {
        cur = std::move(candidate);
        continue;
      }
      bool last = i + 1 == parts.size();
      if (lstat(candidate.c_str(), &st) == 0) {
        cur = std::move(candidate);
        continue;
      }
      if (errno == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
      if (errno != ENOENT) return fail(ErrorFromErrno(errno));
      int found = FindNoCase(cur, part.name, !last, match);
      if (found < 0 && errno != ENOENT && errno != ENOTDIR) return fail(ErrorFromErrno(errno));
      if (found > 0) {
        cur += "/" + match;
      } else if (!last) {
        return fail(ERROR_PATH_NOT_FOUND);
      } else if (forCreate) {
        cur = std::move(candidate);
      } else {
        return fail(ERROR_FILE_NOT_FOUND);
      }
    }
    posixOut = std::move(cur);
  }
  if (posixOut.empty()) {
    posixOut = "/";
  } else if (trailing) {
    posixOut += '/';
  }
  return true;
}

std::string ToWindowsPath(std::string_view posixPath) {
  std::string s = Utf8ToGbk(posixPath);
  for (char& c : s)  // '/' is never a GBK trail byte (those start at 0x40)
    if (c == '/') c = '\\';
  return s;
}

std::string PrivateTempFolder() {
  const char* env = getenv("TMPDIR");
  std::string folder;  // separators collapsed: a leading "\\\\" would read as a UNC prefix
  for (const char* c = env && env[0] == '/' ? env : "/tmp"; *c; ++c)
    if (*c != '/' || folder.empty() || folder.back() != '/') folder += *c;
  if (folder.back() != '/') folder += '/';
  folder += "korlan-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  // The name may have been taken before us (a shared /tmp): use it only if it is our folder.
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  return ToWindowsPath(folder) + '\\';
}

}  // namespace kwin

namespace {

// Windows' rule for calls that fill a caller's buffer: the length when it fits with its
// terminator, else the size needed including the terminator.
DWORD CopyOut(const std::string& s, DWORD size, LPSTR buffer) {
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string cwd;
  if (!kwin::CurrentFolder(cwd)) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return 0;
  }
  return CopyOut(kwin::ToWindowsPath(cwd), size, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string posix;
  if (!kwin::MapPath(path, posix)) return FALSE;
  if (chdir(posix.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : kwin::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  std::string folder = kwin::PrivateTempFolder();
  if (folder.empty()) return 0;
  return CopyOut(folder, size, buffer);
}
