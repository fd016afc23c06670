#include "platform/win32/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace kwin {

namespace {

enum class LineKind { Other, Comment, Section, Entry };

// One line of a file, without its line end. raw is what the file holds; the rest is derived.
struct Line {
  std::string raw;
  LineKind kind = LineKind::Other;
  // Starts with ';': an entry of it is found by lookups, as on Windows, but lists and section
  // reads leave it out.
  bool comment = false;
  std::string name;   // section name or key, blanks dropped
  std::string value;  // entry value, blanks dropped, quotes kept
};

using Lines = std::vector<Line>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);  // blanks are never trail bytes
  return s;
}

// The offset of the first c in s that is not the trail byte of a GBK character, or npos.
size_t FindGbk(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  }
  return std::string_view::npos;
}

Line Classify(std::string raw) {
  Line line;
  line.raw = std::move(raw);
  std::string_view t = Trim(line.raw);
  if (t.empty()) return line;
  line.comment = t.front() == ';';
  if (t.front() == '[') {
    std::string_view rest = t.substr(1);
    size_t close = FindGbk(rest, ']');
    line.kind = LineKind::Section;
    line.name = Trim(close == std::string_view::npos ? rest : rest.substr(0, close));
  } else if (size_t eq = FindGbk(t, '='); eq != std::string_view::npos) {
    line.kind = LineKind::Entry;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
  } else if (line.comment) {
    line.kind = LineKind::Comment;
  }
  return line;
}

Lines Parse(std::string_view bytes) {
  Lines lines;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view text = bytes.substr(0, nl);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back(Classify(std::string(text)));
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
  }
  return lines;
}

std::string Serialize(const Lines& lines) {
  std::string out;
  for (const Line& l : lines) {
    out += l.raw;
    out += "\r\n";
  }
  return out;
}

bool SameName(const std::string& a, std::string_view b) {
  return a.size() == b.size() && _strnicmp(a.c_str(), b.data(), b.size()) == 0;
}

// The header line of the first section called name, and the end of its lines (the next
// header or the end of the file). False when there is none.
bool IsListed(const Line& l) { return l.kind == LineKind::Entry && !l.comment; }

bool FindSection(const Lines& lines, std::string_view name, size_t& header, size_t& end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section || !SameName(lines[i].name, name)) continue;
    header = i;
    end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
    return true;
  }
  return false;
}

// --- the parse cache and the one lock ---

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  off_t size = 0;

  static FileId Of(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino,
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  st.st_size};
  }
  bool operator==(const FileId& o) const {
    return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && size == o.size;
  }
};

// A parsed file with the identity and bytes it was parsed from. A change that keeps size and
// inode can keep the modification time too when it lands in the same tick of the file system's
// clock, so a snapshot taken less than kRacyNs after the file's modification time is checked
// against the bytes on disk before it is trusted.
struct Cached {
  FileId id;
  int64_t takenNs = 0;
  std::string bytes;
  std::shared_ptr<const Lines> lines;
};

constexpr size_t kCacheFiles = 64;
constexpr int64_t kRacyNs = 2000000000;  // the coarsest modification-time step in use (2 s)

int64_t NowNs() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::mutex& ProfileLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: calls may run during exit
  return *lock;
}

std::map<std::string, Cached>& Cache() {
  static auto* cache = new std::map<std::string, Cached>;
  return *cache;
}

void Remember(const std::string& posix, Cached entry) {
  auto& cache = Cache();
  if (cache.size() >= kCacheFiles && !cache.count(posix)) cache.clear();
  cache[posix] = std::move(entry);
}

const std::shared_ptr<const Lines>& NoLines() {
  static auto* empty = new std::shared_ptr<const Lines>(std::make_shared<Lines>());
  return *empty;
}

// The parsed file at posix (empty when missing or not a regular file). readFailed is set when
// the file is there but could not be read whole; it reads as empty then. Lock held.
std::shared_ptr<const Lines> LoadPosix(const std::string& posix, bool& exists, FileId& id,
                                       bool& readFailed) {
  exists = false;
  readFailed = false;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return NoLines();
  auto& cache = Cache();
  auto it = cache.find(posix);
  if (it != cache.end() && it->second.id == FileId::Of(st) &&
      it->second.takenNs - it->second.id.mtimeNs >= kRacyNs) {
    exists = true;
    id = it->second.id;
    return it->second.lines;
  }
  const int64_t now = NowNs();
  readFailed = true;
  int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return NoLines();
  }
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && !ReadFaultDue();
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    ok = done == static_cast<size_t>(st.st_size);
  }
  close(fd);
  if (!ok) {  // a fault, or changed while read: taken as empty this once
    SetLastError(ERROR_READ_FAULT);
    return NoLines();
  }
  readFailed = false;
  exists = true;
  id = FileId::Of(st);
  if (it != cache.end() && it->second.id == id && it->second.bytes == bytes) {
    it->second.takenNs = now;
    return it->second.lines;
  }
  auto lines = std::make_shared<const Lines>(Parse(bytes));
  Remember(posix, Cached{id, now, std::move(bytes), lines});
  return lines;
}

// The parsed file for a read; a file that cannot be named reads as empty. Lock held.
std::shared_ptr<const Lines> LoadForRead(LPCSTR file) {
  std::string posix;
  if (!file || !MapPath(file, posix)) return NoLines();
  bool exists, readFailed;
  FileId id;
  return LoadPosix(posix, exists, id, readFailed);
}

// Replaces posixTarget with bytes (see ReplaceFileWhole). The new file takes the permission
// bits of the old one. id and takenNs receive the new file's identity and when it was taken.
bool ReplaceFile(const std::string& posixTarget, const std::string& bytes, const mode_t* keepMode,
                 FileId& id, int64_t& takenNs) {
  const unsigned mode = keepMode ? static_cast<unsigned>(*keepMode) : 0u;
  struct stat st;
  if (!ReplaceFileWhole(posixTarget, bytes, keepMode ? &mode : nullptr, &st)) return false;
  id = FileId::Of(st);
  takenNs = NowNs();
  return true;
}

// One change to a file: loads it, lets edit change a copy of its lines (edit returns false
// when nothing is to be written), and replaces the file with the result.
template <typename Edit>
BOOL ChangeFile(LPCSTR file, Edit edit) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(ProfileLock());
  std::string posix;
  if (!MapPath(file, posix, true)) return FALSE;
  struct stat st;
  const bool exists = stat(posix.c_str(), &st) == 0;
  // A read-only file is refused as on Windows (also for root, who could replace it).
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 ||
                 access(posix.c_str(), W_OK) != 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool loaded, readFailed;
  FileId oldId;
  auto lines = std::make_shared<Lines>(*LoadPosix(posix, loaded, oldId, readFailed));
  // Never replace a file with one made from less than all of it.
  if (readFailed) return FALSE;
  if (!edit(*lines)) return TRUE;
  FileId newId;
  int64_t takenNs = 0;
  std::string bytes = Serialize(*lines);
  if (!ReplaceFile(posix, bytes, exists ? &st.st_mode : nullptr, newId, takenNs)) return FALSE;
  if (newId.ino != 0) Remember(posix, Cached{newId, takenNs, std::move(bytes), std::move(lines)});
  return TRUE;
}

// Where a new key of the section goes: after its last key or other line, so that blank lines
// and comments before the next header stay there.
size_t InsertPoint(const Lines& lines, size_t header, size_t end) {
  size_t at = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (IsListed(lines[i]) || (lines[i].kind == LineKind::Other && !Trim(lines[i].raw).empty()))
      at = i + 1;
  return at;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

DWORD CopyValue(LPSTR buffer, DWORD size, std::string_view s) {
  if (s.size() < size) {
    memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = '\0';
    return static_cast<DWORD>(s.size());
  }
  memcpy(buffer, s.data(), size - 1);
  buffer[size - 1] = '\0';
  return size - 1;
}

DWORD CopyList(LPSTR buffer, DWORD size, const std::vector<std::string_view>& names) {
  std::string joined;
  for (std::string_view n : names) {
    joined.append(n);
    joined.push_back('\0');
  }
  if (joined.size() + 1 <= size) {
    memcpy(buffer, joined.data(), joined.size());
    buffer[joined.size()] = '\0';
    if (joined.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<DWORD>(joined.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  memcpy(buffer, joined.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// The value of key in the first section called section, quotes removed; false when missing.
bool FindValue(const Lines& lines, std::string_view section, std::string_view key,
               std::string_view& value) {
  size_t header, end;
  if (!FindSection(lines, section, header, end)) return false;
  for (size_t i = header + 1; i < end; ++i) {
    if (lines[i].kind != LineKind::Entry || !SameName(lines[i].name, key)) continue;
    value = lines[i].value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return true;
  }
  return false;
}

}  // namespace

}  // namespace kwin

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size,
                               LPCSTR file) {
  using namespace kwin;
  if (!buffer || size == 0) return 0;
  std::lock_guard<std::mutex> guard(ProfileLock());
  auto lines = LoadForRead(file);
  std::vector<std::string_view> names;
  if (!section) {
    for (const Line& l : *lines)
      if (l.kind == LineKind::Section) names.push_back(l.name);
    return CopyList(buffer, size, names);
  }
  std::string_view d = def ? def : "";
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
  if (!key) {
    size_t header, end;
    if (FindSection(*lines, Trim(section), header, end))
      for (size_t i = header + 1; i < end; ++i)
        if (IsListed((*lines)[i])) names.push_back((*lines)[i].name);
    if (!names.empty()) return CopyList(buffer, size, names);
    // No keys: the default, as for a missing key, ended as a list when there is room.
    DWORD n = CopyValue(buffer, size, d);
    if (n + 1 < size) buffer[n + 1] = '\0';
    return n;
  }
  std::string_view value;
  if (FindValue(*lines, Trim(section), Trim(key), value)) return CopyValue(buffer, size, value);
  return CopyValue(buffer, size, d);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  using namespace kwin;
  if (!section || !key) return static_cast<UINT>(def);
  std::lock_guard<std::mutex> guard(ProfileLock());
  auto lines = LoadForRead(file);
  std::string_view value;
  if (!FindValue(*lines, Trim(section), Trim(key), value) || value.empty())
    return static_cast<UINT>(def);
  // As Windows converts: an optional sign, "0x" for hexadecimal, digits up to the first other
  // character, all in 32 unsigned bits (larger numbers wrap), the sign applied last.
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t n = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      digit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    n = n * base + digit;
  }
  return negative ? 0u - n : n;
}

namespace kwin {

namespace {

// The arguments of a write that would make another file than asked for.
bool BadWrite(LPCSTR section, LPCSTR key, LPCSTR value) {
  std::string_view sec = section ? Trim(section) : std::string_view();
  std::string_view k = key ? Trim(key) : std::string_view();
  return !section || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
         FindGbk(sec, ']') != std::string_view::npos ||
         (key && (FindGbk(k, '=') != std::string_view::npos ||
                  (!k.empty() && (k.front() == ';' || k.front() == '['))));
}

// key=value in the first section sec, as WritePrivateProfileStringA sets it. The value is
// stored without its leading blanks, as Windows stores it.
void SetKey(Lines& lines, std::string_view sec, std::string_view k, std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  size_t header, end;
  if (!FindSection(lines, sec, header, end)) {
    lines.push_back(Classify("[" + std::string(sec) + "]"));
    lines.push_back(Classify(std::string(k) + "=" + std::string(value)));
    return;
  }
  for (size_t i = header + 1; i < end; ++i) {
    if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, k)) {
      lines[i] = Classify(lines[i].name + "=" + std::string(value));
      return;
    }
  }
  lines.insert(lines.begin() + InsertPoint(lines, header, end),
               Classify(std::string(k) + "=" + std::string(value)));
}

}  // namespace

BOOL WriteProfileKeys(LPCSTR section,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      LPCSTR file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const auto& [key, value] : entries) {
    if (BadWrite(section, key.c_str(), value.c_str())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  std::string_view sec = Trim(section);
  return ChangeFile(file, [&](Lines& lines) {
    for (const auto& [key, value] : entries) SetKey(lines, sec, Trim(key), value);
    return !entries.empty();
  });
}

}  // namespace kwin

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  using namespace kwin;
  if (!section && !key && !value) return TRUE;  // Windows' "flush": nothing is buffered here
  if (BadWrite(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string_view sec = Trim(section);
  std::string_view k = key ? Trim(key) : std::string_view();
  return ChangeFile(file, [&](Lines& lines) {
    size_t header, end;
    const bool found = FindSection(lines, sec, header, end);
    if (!key) {  // delete the section
      if (!found) return false;
      lines.erase(lines.begin() + header, lines.begin() + end);
      return true;
    }
    if (!value) {  // delete the key
      if (!found) return false;
      bool removed = false;
      for (size_t i = end; i-- > header + 1;) {
        if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, k)) {
          lines.erase(lines.begin() + i);
          removed = true;
        }
      }
      return removed;
    }
    SetKey(lines, sec, k, value);
    return true;
  });
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, file);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
  using namespace kwin;
  if (!buffer || size == 0) return 0;
  std::lock_guard<std::mutex> guard(ProfileLock());
  auto lines = LoadForRead(file);
  std::vector<std::string> texts;
  size_t header, end;
  if (section && FindSection(*lines, Trim(section), header, end)) {
    for (size_t i = header + 1; i < end; ++i) {
      const Line& l = (*lines)[i];
      if (IsListed(l)) {
        texts.push_back(l.name + "=" + l.value);
      } else if (l.kind == LineKind::Other && !Trim(l.raw).empty()) {
        texts.emplace_back(Trim(l.raw));
      }
    }
  }
  return CopyList(buffer, size, std::vector<std::string_view>(texts.begin(), texts.end()));
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR lines, LPCSTR file) {
  using namespace kwin;
  std::string_view sec = section ? Trim(section) : std::string_view();
  Lines body;
  for (const char* p = lines; p && *p; p += strlen(p) + 1) {
    if (HasLineBreak(p)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    body.push_back(Classify(p));
  }
  if (!section || HasLineBreak(section) || FindGbk(sec, ']') != std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ChangeFile(file, [&](Lines& fileLines) {
    size_t header, end;
    const bool found = FindSection(fileLines, sec, header, end);
    if (!lines) {
      if (!found) return false;
      fileLines.erase(fileLines.begin() + header, fileLines.begin() + end);
      return true;
    }
    if (!found) {
      header = fileLines.size();
      fileLines.push_back(Classify("[" + std::string(sec) + "]"));
      end = fileLines.size();
    }
    fileLines.erase(fileLines.begin() + header + 1, fileLines.begin() + end);
    fileLines.insert(fileLines.begin() + header + 1, body.begin(), body.end());
    return true;
  });
}
