#include "platform/win32/files.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/disk_sync.h"
#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace kwin::testing {

namespace {

struct FaultState {
  std::mutex lock;
  bool installed = false;
  FileFaults faults;
  int writeCalls = 0;
  int renameCalls = 0;
  int flushCalls = 0;
  int readCalls = 0;
  int64_t bytesWritten = 0;
};

FaultState& Faults() {
  static FaultState* state = new FaultState;  // never destroyed: writes may run during exit
  return *state;
}

// Lets WriteFile and the renames skip the lock while no test has installed faults.
std::atomic<bool> g_faultsInstalled{false};

void Install(FaultState& s, bool installed, const FileFaults& faults) {
  s.installed = installed;
  s.faults = faults;
  s.writeCalls = 0;
  s.renameCalls = 0;
  s.flushCalls = 0;
  s.readCalls = 0;
  s.bytesWritten = 0;
  g_faultsInstalled.store(installed, std::memory_order_release);
}

}  // namespace

FileFaultScope::FileFaultScope(const FileFaults& faults) {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  previous_ = s.faults;
  hadPrevious_ = s.installed;
  Install(s, true, faults);
}

FileFaultScope::~FileFaultScope() {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  Install(s, hadPrevious_, hadPrevious_ ? previous_ : FileFaults());
}

void FileFaultScope::Reset(const FileFaults& faults) {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  Install(s, true, faults);
}

int FileFaultScope::writeCalls() const {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.writeCalls;
}

int FileFaultScope::renameCalls() const {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.renameCalls;
}

int FileFaultScope::flushCalls() const {
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.flushCalls;
}

std::atomic<bool> g_skipDiskSyncs{false};

bool SkipDiskSyncs(bool skip) { return g_skipDiskSyncs.exchange(skip); }

}  // namespace kwin::testing

namespace kwin {

FileObject::~FileObject() {
  if (fd_ >= 0) close(fd_);
}

namespace {

using testing::Faults;
using testing::FaultState;
using testing::FileFaults;
using testing::g_faultsInstalled;

class FindSearch : public KernelObject {
 public:
  FindSearch() : KernelObject(HandleKind::FindSearch) {}
  std::mutex lock;
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

std::shared_ptr<FileObject> LookupFile(HANDLE file) {
  return LookupHandleAs<FileObject>(file, HandleKind::File);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailErrno() { return Fail(ErrorFromErrno(errno)); }

DWORD AttributesOf(const struct stat& st) {
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

FILETIME ToFileTime(const struct timespec& t) {
  // 100-nanosecond units since 1601-01-01.
  uint64_t v = static_cast<uint64_t>(t.tv_sec) * 10000000u +
               static_cast<uint64_t>(t.tv_nsec) / 100u + 116444736000000000ull;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// A folder nobody but its owner may enter (no group or other bits) keeps what is made in it
// to the owner too, as an inherited owner-only access list would: a file 0600, a folder 0700,
// whatever the umask. Elsewhere the umask decides.
bool InPrivateFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  struct stat st;
  return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & 077) == 0;
}

// Takes group and other access from every entry beneath folder (an open folder descriptor,
// consumed), links left alone.
void TightenBeneath(int folder) {
  DIR* d = fdopendir(folder);
  if (!d) {
    close(folder);
    return;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && (st.st_mode & 077)) {
      fchmodat(dirfd(d), e->d_name, st.st_mode & 07700, 0);
    } else if (S_ISDIR(st.st_mode)) {
      const int inner = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      fchmod(inner, 0700);
      TightenBeneath(inner);
    }
  }
  closedir(d);
}

int OpenFile(const std::string& path, int access, DWORD disposition, bool& existed) {
  existed = false;
  const int base = access | O_CLOEXEC;
  const mode_t createMode = InPrivateFolder(path) ? 0600 : 0666;
  switch (disposition) {
    case CREATE_NEW: return open(path.c_str(), base | O_CREAT | O_EXCL, createMode);
    case OPEN_EXISTING: return open(path.c_str(), base);
    case TRUNCATE_EXISTING: return open(path.c_str(), base | O_TRUNC);
    default: break;
  }
  // CREATE_ALWAYS, OPEN_ALWAYS: open it as existing or create it anew, to know which it was.
  const int whenExisting = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = open(path.c_str(), base | whenExisting);
    if (fd >= 0) {
      existed = true;
      return fd;
    }
    if (errno != ENOENT) return -1;
    fd = open(path.c_str(), base | O_CREAT | O_EXCL, createMode);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Created by someone else meanwhile (or a dangling link): try again as existing.
  }
  return -1;
}

// One Windows character of a GBK name for matching: ASCII folded to lower case, a double-byte
// character as lead << 8 | trail.
std::vector<uint16_t> MatchUnits(const char* s) {
  std::vector<uint16_t> units;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    if (IsGbkLeadByte(*p) && p[1]) {
      units.push_back(static_cast<uint16_t>(p[0] << 8 | p[1]));
      p += 2;
    } else {
      unsigned char c = *p++;
      units.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  }
  return units;
}

bool Glob(const uint16_t* name, size_t n, const uint16_t* pat, size_t m) {
  size_t i = 0, j = 0, starJ = SIZE_MAX, starI = 0;
  while (i < n) {
    if (j < m && (pat[j] == '?' || pat[j] == name[i])) {
      ++i;
      ++j;
    } else if (j < m && pat[j] == '*') {
      starJ = j++;
      starI = i;
    } else if (starJ != SIZE_MAX) {
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < m && pat[j] == '*') ++j;
  return j == m;
}

bool WildcardMatch(const std::vector<uint16_t>& name, const std::vector<uint16_t>& pat) {
  if (Glob(name.data(), name.size(), pat.data(), pat.size())) return true;
  // A pattern ending in ".*" also takes names without a dot: "*.*" is every name.
  size_t m = pat.size();
  if (m >= 2 && pat[m - 2] == '.' && pat[m - 1] == '*' &&
      std::find(name.begin(), name.end(), uint16_t{'.'}) == name.end())
    return Glob(name.data(), name.size(), pat.data(), m - 2);
  return false;
}

void FillFindData(WIN32_FIND_DATAA& d, const std::string& gbkName, const struct stat& st) {
  memset(&d, 0, sizeof d);
  d.dwFileAttributes = AttributesOf(st);
  d.ftCreationTime = ToFileTime(st.st_mtim);
  d.ftLastAccessTime = ToFileTime(st.st_atim);
  d.ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size);
  }
  memcpy(d.cFileName, gbkName.c_str(), gbkName.size() + 1);
}

// Counts one call against a fault: true when this call must fail.
bool CountedFault(int FaultState::*calls, int FileFaults::*failAt) {
  if (!g_faultsInstalled.load(std::memory_order_acquire)) return false;
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.installed) return false;
  ++(s.*calls);
  return s.faults.*failAt > 0 && s.*calls == s.faults.*failAt;
}

bool RenameFaults() { return CountedFault(&FaultState::renameCalls, &FileFaults::failRename); }

// The test's hook before a flush, copied out so that it runs without the lock.
std::function<void()> FlushHook() {
  if (!g_faultsInstalled.load(std::memory_order_acquire)) return {};
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.installed ? s.faults.beforeFlush : std::function<void()>();
}

// True when an installed fault forbids making a new entry at posix (its folder is read-only).
bool CreateDenied(const std::string& posix) {
  if (!g_faultsInstalled.load(std::memory_order_acquire)) return false;
  FaultState& s = Faults();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string folder = s.faults.createDeniedIn;
  if (!s.installed || folder.empty()) return false;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string path = posix;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  return (slash == 0 ? std::string("/") : path.substr(0, slash)) == folder;
}

bool Missing(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) != 0 && errno == ENOENT;
}

constexpr char kScratchSuffix[] = ".tmp";

// A new scratch file beside posixTarget, created exclusively under a name of this process and
// write; its Windows path in scratch. INVALID_HANDLE_VALUE with the last error on failure.
HANDLE CreateScratch(const std::string& posixTarget, std::string* scratch) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = posixTarget.rfind('/');
  const std::string stem = posixTarget.substr(0, slash + 1) + "." +
                           posixTarget.substr(slash + 1) + "." + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    *scratch = ToWindowsPath(stem + std::to_string(counter.fetch_add(1)) + kScratchSuffix);
    HANDLE h = CreateFileA(scratch->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Puts the folder entry of a rename on disk. Best effort: by now the new content is in place,
// so a failure here must not be reported as the write failing.
void SyncFolderOf(const std::string& posixPath) {
  const size_t slash = posixPath.rfind('/');
  const std::string folder = slash == 0 ? "/" : posixPath.substr(0, slash);
  if (testing::g_skipDiskSyncs.load(std::memory_order_relaxed)) return;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The writer's process of a scratch name ".<name>.<pid>-<n>.tmp"; 0 for any other name.
pid_t ScratchOwner(const std::string& name) {
  const size_t suffix = sizeof kScratchSuffix - 1;
  if (name.size() <= suffix + 1 || name[0] != '.' ||
      name.compare(name.size() - suffix, suffix, kScratchSuffix) != 0)
    return 0;
  size_t i = name.size() - suffix;
  const size_t counterEnd = i;
  while (i > 0 && IsDigit(name[i - 1])) --i;
  if (i == counterEnd || i == 0 || name[i - 1] != '-') return 0;
  const size_t pidEnd = --i;
  while (i > 0 && IsDigit(name[i - 1])) --i;
  // The name before needs at least one character between the two dots.
  if (i == pidEnd || pidEnd - i > 9 || i < 3 || name[i - 1] != '.') return 0;
  return static_cast<pid_t>(std::stol(name.substr(i, pidEnd - i)));
}

// True for a scratch file's writer that is gone: a running process (this one too) may still be
// writing its scratch file.
bool WriterEnded(pid_t owner) {
  return owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH;
}

int RemoveLeftoversIn(const std::string& posixFolder, bool subfolders) {
  DIR* d = opendir(posixFolder.c_str());
  if (!d) return 0;
  std::vector<std::string> inner;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (subfolders) inner.push_back(posixFolder + "/" + name);
      continue;
    }
    if (!S_ISREG(st.st_mode) || !WriterEnded(ScratchOwner(name))) continue;
    if (unlinkat(dirfd(d), e->d_name, 0) == 0) {
      ++removed;
      NoteFolderChange(posixFolder + "/" + name);
    }
  }
  closedir(d);
  for (const std::string& folder : inner) removed += RemoveLeftoversIn(folder, false);
  return removed;
}

}  // namespace

bool MakeFolderPrivate(LPCSTR folder) {
  std::string posix;
  if (!folder || !MapPath(folder, posix, true)) return false;
  while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  if (mkdir(posix.c_str(), 0700) == 0) NoteFolderChange(posix);
  else if (errno != EEXIST) return FailErrno();
  const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  if (fchmod(fd, 0700) != 0) {
    const int error = errno;
    close(fd);
    return Fail(ErrorFromErrno(error));
  }
  TightenBeneath(fd);
  return true;
}

bool ReplaceFileWhole(const std::string& posixPath, std::string_view bytes, const unsigned* mode,
                      struct stat* written) {
  return ReplaceFileWhole(posixPath, &bytes, 1, mode, written);
}

bool ReplaceFileWhole(const std::string& posixPath, const std::string_view* parts,
                      size_t partCount, const unsigned* mode, struct stat* written,
                      bool* scratchMade) {
  std::string scratch;
  HANDLE h = CreateScratch(posixPath, &scratch);
  if (scratchMade) *scratchMade = h != INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (mode) {
    auto f = LookupFile(h);
    if (f && fchmod(f->fd(), *mode & 07777) != 0) ok = Fail(ErrorFromErrno(errno));
  }
  for (size_t part = 0; ok && part < partCount; ++part) {
    const std::string_view bytes = parts[part];
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
      DWORD n = 0;
      ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n == chunk;
      done += n;
    }
  }
  // On disk before the rename, so a power loss cannot leave the name on a short file.
  if (ok) ok = FlushFileBuffers(h);
  if (ok && written) {
    auto f = LookupFile(h);
    if (!f || fstat(f->fd(), written) != 0) ok = Fail(ErrorFromErrno(errno));
  }
  DWORD error = GetLastError();
  if (!CloseHandle(h) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (ok && !MoveFileExA(scratch.c_str(), ToWindowsPath(posixPath).c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileA(scratch.c_str());
    SetLastError(error);
    return false;
  }
  SyncFolderOf(posixPath);
  return true;
}

int RemoveScratchLeftovers(LPCSTR folder, bool subfolders) {
  std::string posix;
  if (!folder || !MapPath(folder, posix)) return 0;
  while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  return RemoveLeftoversIn(posix, subfolders);
}

int RemoveScratchLeftoversOf(LPCSTR target) {
  if (!target) return 0;
  const char* sep = FindLastSeparator(target);
  const std::string folder = sep ? std::string(target, sep + 1 - target) : std::string();
  const std::string name = sep ? sep + 1 : target;
  if (name.empty()) return 0;
  std::vector<std::string> ended;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "." + name + ".*" + kScratchSuffix).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && WriterEnded(ScratchOwner(found.cFileName)))
      ended.push_back(folder + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  int removed = 0;
  for (const std::string& path : ended) removed += DeleteFileA(path.c_str()) ? 1 : 0;
  return removed;
}

bool ReadFaultDue() { return CountedFault(&FaultState::readCalls, &FileFaults::failRead); }

}  // namespace kwin

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool creates =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  std::string posix;
  if (!kwin::MapPath(path, posix, creates)) return INVALID_HANDLE_VALUE;
  if (creates && kwin::CreateDenied(posix) && kwin::Missing(posix)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  int mode = O_RDONLY;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    mode = O_RDWR;
  } else if (access & GENERIC_WRITE) {
    mode = O_WRONLY;
  }
  bool existed = false;
  int fd = kwin::OpenFile(posix, mode, disposition, existed);
  if (fd < 0) {
    SetLastError(errno == EEXIST && disposition == CREATE_NEW ? ERROR_FILE_EXISTS
                                                               : kwin::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<kwin::FileObject>(fd);  // owns fd from here
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = kwin::RegisterHandle(std::move(object));
  if (!handle) return INVALID_HANDLE_VALUE;
  if (!existed && creates) kwin::NoteFolderChange(posix);
  bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  if (overlapped) return kwin::Fail(ERROR_INVALID_PARAMETER);
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;
  if (kwin::ReadFaultDue()) return kwin::Fail(ERROR_READ_FAULT);
  char* dst = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = ::read(f->fd(), dst + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      if (errno == EFAULT) return kwin::Fail(ERROR_NOACCESS);
      if (errno == EBADF) return kwin::Fail(ERROR_ACCESS_DENIED);  // not opened for reading
      return kwin::FailErrno();
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (overlapped) return kwin::Fail(ERROR_INVALID_PARAMETER);
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;

  DWORD allowed = size;
  bool diskFull = false;
  if (kwin::g_faultsInstalled.load(std::memory_order_acquire)) {
    kwin::FaultState& s = kwin::Faults();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.installed) {
      ++s.writeCalls;
      if (s.faults.failWrite > 0 && s.writeCalls == s.faults.failWrite)
        return kwin::Fail(ERROR_WRITE_FAULT);
      if (s.faults.diskFullAfter >= 0) {
        int64_t room = std::max<int64_t>(0, s.faults.diskFullAfter - s.bytesWritten);
        if (static_cast<int64_t>(size) > room) {
          allowed = static_cast<DWORD>(room);
          diskFull = true;
        }
        s.bytesWritten += allowed;
      }
    }
  }

  const char* src = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < allowed) {
    ssize_t n = ::write(f->fd(), src + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      if (errno == EFAULT) return kwin::Fail(ERROR_NOACCESS);
      if (errno == EBADF) return kwin::Fail(ERROR_ACCESS_DENIED);  // not opened for writing
      return kwin::FailErrno();
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (diskFull) return kwin::Fail(ERROR_DISK_FULL);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG low, PLONG high, DWORD method) {
  auto f = kwin::LookupFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  int64_t distance = low;  // sign-extended when there is no high part
  if (high) {
    uint64_t both = static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32 |
                    static_cast<uint32_t>(low);
    distance = static_cast<int64_t>(both);
  }
  int64_t origin;
  if (method == FILE_BEGIN) {
    origin = 0;
  } else if (method == FILE_CURRENT) {
    origin = lseek(f->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    origin = fstat(f->fd(), &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (origin < 0) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  if (__builtin_add_overflow(origin, distance, &target) || (!high && target > 0xFFFFFFFFll)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd(), target, SEEK_SET) < 0) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = kwin::LookupFile(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;
  off_t pos = lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0) return kwin::FailErrno();
  if (ftruncate(f->fd(), pos) != 0) {
    // EINVAL/EBADF: the handle was not opened for writing.
    return errno == EINVAL || errno == EBADF ? kwin::Fail(ERROR_ACCESS_DENIED) : kwin::FailErrno();
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) return kwin::FailErrno();
  if (creation) *creation = kwin::ToFileTime(st.st_mtim);
  if (lastAccess) *lastAccess = kwin::ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = kwin::ToFileTime(st.st_mtim);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;
  const auto toSpec = [](const FILETIME* t) {
    struct timespec s;
    if (!t) {
      s.tv_sec = 0;
      s.tv_nsec = UTIME_OMIT;
      return s;
    }
    const uint64_t v = (static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    // Times before 1970 are not representable on every file system; clamp to the epoch.
    const uint64_t since1970 = v > 116444736000000000ull ? v - 116444736000000000ull : 0;
    s.tv_sec = static_cast<time_t>(since1970 / 10000000u);
    s.tv_nsec = static_cast<long>((since1970 % 10000000u) * 100u);
    return s;
  };
  const struct timespec times[2] = {toSpec(lastAccess), toSpec(lastWrite)};
  return futimens(f->fd(), times) == 0 ? TRUE : kwin::FailErrno();
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = kwin::LookupFile(file);
  if (!f) return FALSE;
  if (kwin::CountedFault(&kwin::FaultState::flushCalls, &kwin::testing::FileFaults::failFlush))
    return kwin::Fail(ERROR_WRITE_FAULT);
  if (const std::function<void()> hook = kwin::FlushHook()) hook();
  if (kwin::testing::g_skipDiskSyncs.load(std::memory_order_relaxed)) return TRUE;
  return fsync(f->fd()) == 0 ? TRUE : kwin::FailErrno();
}

BOOL DeleteFileA(LPCSTR path) {
  std::string posix;
  if (!kwin::MapPath(path, posix)) return FALSE;
  if (unlink(posix.c_str()) != 0) return kwin::FailErrno();
  kwin::NoteFolderChange(posix);
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (kwin::RenameFaults()) return kwin::Fail(ERROR_ACCESS_DENIED);
  std::string src, dst;
  if (!kwin::MapPath(from, src) || !kwin::MapPath(to, dst, true)) return FALSE;
  if (kwin::CreateDenied(dst)) return kwin::Fail(ERROR_ACCESS_DENIED);
  auto moved = [&src, &dst]() {
    kwin::NoteFolderChange(src);
    kwin::NoteFolderChange(dst);
    return TRUE;
  };
  if (flags & MOVEFILE_REPLACE_EXISTING)
    return rename(src.c_str(), dst.c_str()) == 0 ? moved() : kwin::FailErrno();
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
    return moved();
  if (errno != EINVAL && errno != ENOSYS) return kwin::FailErrno();
  // The file system cannot refuse to replace by itself.
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0) return kwin::Fail(ERROR_ALREADY_EXISTS);
  return rename(src.c_str(), dst.c_str()) == 0 ? moved() : kwin::FailErrno();
}

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
  if (!existingName || !newName) return kwin::Fail(ERROR_INVALID_PARAMETER);
  std::string src, dst;
  if (!kwin::MapPath(existingName, src) || !kwin::MapPath(newName, dst, true)) return FALSE;
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return kwin::FailErrno();
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    DWORD error = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : kwin::ErrorFromErrno(errno);
    close(in);
    return kwin::Fail(error);
  }
  struct stat existing;
  if (failIfExists && lstat(dst.c_str(), &existing) == 0) {
    close(in);
    return kwin::Fail(ERROR_FILE_EXISTS);
  }

  // The copy is written under a scratch name in the target's folder, created exclusively.
  std::string tempWin;
  HANDLE h = kwin::CreateScratch(dst, &tempWin);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    close(in);
    return kwin::Fail(error);
  }

  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  std::vector<char> chunk(1 << 16);
  while (ok) {
    ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      error = kwin::ErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    DWORD written = 0;
    if (!WriteFile(h, chunk.data(), static_cast<DWORD>(n), &written, nullptr)) {
      ok = false;
      error = GetLastError();
    }
  }
  close(in);
  if (ok && !FlushFileBuffers(h)) {
    ok = false;
    error = GetLastError();
  }
  if (ok) {
    auto f = kwin::LookupFile(h);
    const mode_t keep = kwin::InPrivateFolder(dst) ? 07700 : 07777;
    if (f && fchmod(f->fd(), st.st_mode & keep) != 0) {
      ok = false;
      error = kwin::ErrorFromErrno(errno);
    }
  }
  CloseHandle(h);
  if (ok && !MoveFileExA(tempWin.c_str(), kwin::ToWindowsPath(dst).c_str(),
                         failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    error = GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
  }
  if (!ok) {
    DeleteFileA(tempWin.c_str());
    return kwin::Fail(error);
  }
  kwin::SyncFolderOf(dst);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  std::string posix;
  if (!kwin::MapPath(path, posix, true)) return FALSE;
  if (kwin::CreateDenied(posix) && kwin::Missing(posix)) return kwin::Fail(ERROR_ACCESS_DENIED);
  if (mkdir(posix.c_str(), kwin::InPrivateFolder(posix) ? 0700 : 0777) != 0) return kwin::FailErrno();
  kwin::NoteFolderChange(posix);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::string posix;
  if (!kwin::MapPath(path, posix)) return FALSE;
  if (rmdir(posix.c_str()) == 0) {
    kwin::NoteFolderChange(posix);
    return TRUE;
  }
  return errno == ENOTDIR ? kwin::Fail(ERROR_DIRECTORY) : kwin::FailErrno();
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string posix;
  if (!kwin::MapPath(path, posix)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return kwin::AttributesOf(st);
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const char* sep = kwin::FindLastSeparator(pattern);
  std::string folder = sep ? std::string(pattern, sep + 1 - pattern) : std::string(".");
  const char* namePattern = sep ? sep + 1 : pattern;
  std::string posix;
  if (!kwin::MapPath(folder.c_str(), posix)) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!*namePattern) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir(posix.c_str());
  if (!d) {
    SetLastError(kwin::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  const std::vector<uint16_t> pat = kwin::MatchUnits(namePattern);
  auto search = std::make_shared<kwin::FindSearch>();
  std::vector<WIN32_FIND_DATAA>& entries = search->entries;
  std::string gbk;
  struct stat st;
  for (const char* dots : {".", ".."}) {
    if (kwin::WildcardMatch(kwin::MatchUnits(dots), pat) && fstatat(dirfd(d), dots, &st, 0) == 0) {
      entries.emplace_back();
      kwin::FillFindData(entries.back(), dots, st);
    }
  }
  const size_t named = entries.size();
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (!kwin::Utf8ToGbkStrict(e->d_name, gbk) || gbk.size() >= MAX_PATH) continue;
    if (!kwin::WildcardMatch(kwin::MatchUnits(gbk.c_str()), pat)) continue;
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 &&
        fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone meanwhile
    entries.emplace_back();
    kwin::FillFindData(entries.back(), gbk, st);
  }
  closedir(d);
  std::sort(entries.begin() + named, entries.end(),
            [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
              int c = _stricmp(a.cFileName, b.cFileName);
              return c != 0 ? c < 0 : strcmp(a.cFileName, b.cFileName) < 0;
            });
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = entries[0];
  search->next = 1;
  HANDLE handle = kwin::RegisterHandle(std::move(search));
  if (!handle) return INVALID_HANDLE_VALUE;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
  auto s = kwin::LookupHandleAs<kwin::FindSearch>(search, kwin::HandleKind::FindSearch);
  if (!s) return FALSE;
  if (!data) return kwin::Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(s->lock);
  if (s->next >= s->entries.size()) return kwin::Fail(ERROR_NO_MORE_FILES);
  *data = s->entries[s->next++];
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  return kwin::ReleaseHandle(search, static_cast<int>(kwin::HandleKind::FindSearch)) ? TRUE : FALSE;
}

int _access(const char* path, int mode) {
  if (mode != 0 && mode != 2 && mode != 4 && mode != 6) {
    errno = EINVAL;
    return -1;
  }
  std::string posix;
  if (!kwin::MapPath(path, posix)) {
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return -1;
  }
  // The Windows modes are the POSIX bits: 2 is W_OK, 4 is R_OK.
  return access(posix.c_str(), mode == 0 ? F_OK : mode);
}
