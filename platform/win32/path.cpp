#include "platform/win32/path.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/text.h"

namespace kwin {

namespace {

inline bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

inline unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// --- the folder listings ---
//
// A name that is not on disk as written is looked for in its folder's listing without regard to
// case. Listings are kept so that a folder of thousands of files is not read again for every
// missing name. A kept listing is trusted only while the folder is the same (device, inode,
// change time) and while an inotify watch on it reports every name made or removed, by this
// process or any other: the watch closes the gap of a change landing in the same tick of the
// file system's clock as the last one. The layer's own creates, renames and deletes refresh the
// change time that the listing was taken at (NoteFolderChange). A folder that cannot be watched
// is read for each lookup.

struct Listed {
  std::string name;
  unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  int watch = -1;
  uint64_t lastUse = 0;
  std::unordered_map<std::string, std::vector<Listed>> byFolded;  // ASCII-folded name
};

constexpr size_t kMaxListings = 64;

struct ListingCache {
  std::mutex lock;
  int inotify = -2;  // -2 not tried yet, -1 not available
  uint64_t uses = 0;
  std::unordered_map<std::string, Listing> byFolder;
  std::unordered_map<int, std::string> folderOfWatch;
  std::atomic<long> reads{0};
};

ListingCache& Cache() {
  static ListingCache* cache = new ListingCache;  // never destroyed: lookups may run during exit
  return *cache;
}

// Folded in UTF-8: every byte of a non-ASCII character is 0x80 or above there, so folding the
// bytes below 0x80 is exactly the GBK-aware folding of the same names in GBK.
std::string Folded(std::string_view name) {
  std::string f(name);
  for (char& c : f) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return f;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void AddName(Listing& l, std::string name, unsigned char type) {
  auto& entries = l.byFolded[Folded(name)];
  for (Listed& e : entries) {
    if (e.name == name) {
      e.type = type;
      return;
    }
  }
  entries.push_back({std::move(name), type});
}

void RemoveName(Listing& l, const std::string& name) {
  auto it = l.byFolded.find(Folded(name));
  if (it == l.byFolded.end()) return;
  auto& entries = it->second;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (entries.empty()) l.byFolded.erase(it);
}

// Forgets a listing and its watch. Lock held.
void Forget(ListingCache& c, std::unordered_map<std::string, Listing>::iterator it) {
  if (it->second.watch >= 0) {
    c.folderOfWatch.erase(it->second.watch);
    inotify_rm_watch(c.inotify, it->second.watch);
  }
  c.byFolder.erase(it);
}

void ForgetAll(ListingCache& c) {
  while (!c.byFolder.empty()) Forget(c, c.byFolder.begin());
}

// Applies every change the watches have reported so far. Lock held.
void Drain(ListingCache& c) {
  if (c.inotify < 0) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(c.inotify, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {  // changes were lost: trust nothing
        ForgetAll(c);
        continue;
      }
      auto folder = c.folderOfWatch.find(e->wd);
      if (folder == c.folderOfWatch.end()) continue;
      auto it = c.byFolder.find(folder->second);
      if (it == c.byFolder.end()) continue;
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Forget(c, it);
      } else if (e->len > 0 && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
        AddName(it->second, e->name, (e->mask & IN_ISDIR) ? DT_DIR : DT_UNKNOWN);
      } else if (e->len > 0 && (e->mask & (IN_DELETE | IN_MOVED_FROM))) {
        RemoveName(it->second, e->name);
      }
    }
  }
}

// Reads the folder's names into l; false (errno set) when it cannot be read.
bool ReadListing(const std::string& dir, Listing& l) {
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  Cache().reads.fetch_add(1, std::memory_order_relaxed);
  l.byFolded.clear();
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    AddName(l, e->d_name, e->d_type);
  }
  closedir(d);
  return true;
}

// The listing of dir, kept or read now; null (errno set) when the folder cannot be read. A
// listing that cannot be kept is returned in scratch. Lock held.
const Listing* ListingOf(ListingCache& c, const std::string& dir, Listing& scratch) {
  if (c.inotify == -2) c.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Drain(c);
  const std::string key = dir.empty() ? "/" : dir;
  struct stat st;
  if (stat(key.c_str(), &st) != 0) return nullptr;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  auto it = c.byFolder.find(key);
  if (it != c.byFolder.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      SameTime(it->second.mtime, st.st_mtim)) {
    it->second.lastUse = ++c.uses;
    return &it->second;
  }
  if (it != c.byFolder.end()) Forget(c, it);

  Listing fresh;
  fresh.dev = st.st_dev;
  fresh.ino = st.st_ino;
  fresh.mtime = st.st_mtim;
  // The watch goes on before the names are read, so no change falls between the two.
  if (c.inotify >= 0) {
    constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    fresh.watch = inotify_add_watch(c.inotify, key.c_str(), kEvents);
    // Another path to a folder already watched shares its watch: that one is not kept twice.
    if (fresh.watch >= 0 && c.folderOfWatch.count(fresh.watch)) fresh.watch = -1;
  }
  struct stat again;
  if (!ReadListing(key, fresh) || stat(key.c_str(), &again) != 0) {
    if (fresh.watch >= 0) inotify_rm_watch(c.inotify, fresh.watch);
    return nullptr;
  }
  if (fresh.watch < 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev) {
    if (fresh.watch >= 0) inotify_rm_watch(c.inotify, fresh.watch);
    fresh.watch = -1;
    scratch = std::move(fresh);
    return &scratch;
  }
  if (c.byFolder.size() >= kMaxListings) {
    auto oldest = c.byFolder.begin();
    for (auto i = c.byFolder.begin(); i != c.byFolder.end(); ++i)
      if (i->second.lastUse < oldest->second.lastUse) oldest = i;
    Forget(c, oldest);
  }
  fresh.lastUse = ++c.uses;
  c.folderOfWatch[fresh.watch] = key;
  return &(c.byFolder[key] = std::move(fresh));
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of folder dir that equals name without regard to case: 1 and match set when
// found, 0 when not, -1 (errno set) when the folder cannot be read.
int FindNoCase(const std::string& dir, const std::string& name, bool wantFolder,
               std::string& match) {
  ListingCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  Listing scratch;
  const Listing* listing = ListingOf(c, dir, scratch);
  if (!listing) return -1;
  auto it = listing->byFolded.find(Folded(name));
  if (it == listing->byFolded.end()) return 0;
  bool found = false;
  for (const Listed& e : it->second) {
    if (wantFolder && e.type != DT_DIR) {
      if (e.type != DT_LNK && e.type != DT_UNKNOWN) continue;
      if (!IsFolder(dir + "/" + e.name)) continue;
    }
    // Several names differing in case only: take the smallest, so the choice is stable.
    if (!found || e.name < match) match = e.name;
    found = true;
  }
  return found ? 1 : 0;
}

}  // namespace

void NoteFolderChange(const std::string& posixEntry) {
  std::string dir = posixEntry;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return;
  dir = slash == 0 ? "/" : dir.substr(0, slash);
  ListingCache& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.byFolder.find(dir);
  if (it == c.byFolder.end()) return;
  // The watch has reported the change by now (and any other change to the names), so the
  // listing is right: only the change time it stands for moves on.
  Drain(c);
  it = c.byFolder.find(dir);
  if (it == c.byFolder.end()) return;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && st.st_dev == it->second.dev && st.st_ino == it->second.ino)
    it->second.mtime = st.st_mtim;
  else
    Forget(c, it);
}

namespace testing {

long FolderListingsRead() { return Cache().reads.load(std::memory_order_relaxed); }

}  // namespace testing

namespace {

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
