/*
 * Keeps the program's INI settings in two layers: defaults under ..\cfg and the user's overrides
 * under UserPath. Reads prefer a non-empty user value and fall back to the default file, then to
 * the caller's default. Writes go to the user file only, and a value equal to the default removes
 * the override instead. IntListContains and GetCachedString remember their first result, and
 * SetInt and SetString do not refresh it. UpgradeUserFiles compares the defaults with a backup
 * copy to find the ones that changed and drops the overrides of those.
 */
#include "client/foundation/configure_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "client/foundation/dir_path.h"
#include "client/foundation/file_access.h"
#include "client/foundation/string_helpers.h"
#include "client/foundation/util_data.h"
#include "platform/win32/files.h"
#include "platform/win32/profile.h"

namespace {

// The profile calls read a null section or key as a request to list names or delete more than one
// entry, so null arguments become empty strings before they get there.
const char* Str(const char* s) { return s ? s : ""; }

// Beyond this a value or list is taken as it came; no INI file of the terminal comes near it.
constexpr size_t kMaxReadBytes = 64u << 20;

// Indexed by ConfigFileKind, so the order is fixed. Several kinds share a file; kinds 1, 2 and 5,
// for example, are all clrfont.ini.
const char* const kFileNames[] = {
    "Setting.ini", "clrfont.ini",     "clrfont.ini", "defui.ini",   "Setting.ini",    "clrfont.ini",
    "defui.ini",   "usersetting.ini", "Trading.ini", "F10Info.ini", "TraderSeat.ini",
};
constexpr ConfigFileKind kKindCount = sizeof kFileNames / sizeof kFileNames[0];

// Appends the names of a zero-separated list that ends with an empty name.
void AppendNames(const char* list, size_t length, std::vector<std::string>& names) {
  const char* p = list;
  const char* end = list + length;
  while (p < end && *p) {
    // Bounded by the bytes left, so a last name without its terminator does not run past the list.
    // The bytes a, 0, b, c, 0, 0 give "a" and "bc".
    size_t n = strnlen(p, static_cast<size_t>(end - p));
    names.emplace_back(p, n);
    p += n + 1;
  }
}

int32_t AtolSaturated(const std::string& item) {
  // Text that is not a number gives 0. Where long has 32 bits strtol itself stops at the limits;
  // where it has 64 the checks below do.
  long value = std::strtol(item.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

ConfigureMgr* ConfigureMgr::GetInstance() {
  // Created on first use, once even with several threads, and never deleted, so it stays usable
  // while other static objects are destroyed at exit.
  static ConfigureMgr* const store = new ConfigureMgr;
  return store;
}

std::string ConfigureMgr::GetFileName(ConfigFileKind kind) const {
  return kind < kKindCount ? kFileNames[kind] : "";
}

std::string ConfigureMgr::GetDefaultFilePath(ConfigFileKind kind) const {
  // An unknown kind gives an empty path, which the profile helpers refuse and UpgradeUserFiles
  // uses as its end mark. The path is relative, so it depends on the current folder.
  return kind < kKindCount ? std::string("..\\cfg\\") + kFileNames[kind] : "";
}

std::string ConfigureMgr::GetUserFilePath(ConfigFileKind kind) const {
  // The name is appended directly, so UserPath has to bring its own trailing separator.
  return kind < kKindCount ? std::string(UserPath) + kFileNames[kind] : "";
}

std::string ConfigureMgr::GetBackupFilePath(ConfigFileKind kind) const {
  return kind < kKindCount ? std::string("..\\cfg\\backup\\") + kFileNames[kind] : "";
}

// True only for a non-empty value: a key present without one counts as missing, and the reader
// falls back to the defaults. A value longer than the probe is cut but still counts.
bool ConfigureMgr::HoldsKey(const std::string& path, const char* section, const char* key) {
  if (path.empty()) return false;
  char probe[20];
  return GetPrivateProfileStringA(Str(section), Str(key), "", probe, sizeof probe, path.c_str()) >
         0;
}

int ConfigureMgr::GetInt(ConfigFileKind kind, const char* section, const char* key, int def,
                         bool defaultsOnly) {
  if (kind >= kKindCount) return def;
  std::string path = GetUserFilePath(kind);
  // The file is chosen before the read, because the integer call alone cannot tell a missing key
  // from one that holds the default.
  if (defaultsOnly || !HoldsKey(path, section, key)) path = GetDefaultFilePath(kind);
  return static_cast<int>(GetPrivateProfileIntA(Str(section), Str(key), def, path.c_str()));
}

std::string ConfigureMgr::GetString(ConfigFileKind kind, const char* section, const char* key,
                                    const char* def, bool defaultsOnly) {
  if (kind >= kKindCount) return Str(def);
  std::string path = GetUserFilePath(kind);
  if (defaultsOnly || !HoldsKey(path, section, key)) path = GetDefaultFilePath(kind);
  return ReadProfileString(section, key, def, path.c_str());
}

void ConfigureMgr::SetInt(ConfigFileKind kind, const char* section, const char* key, int value) {
  if (kind >= kKindCount) return;
  const std::string defaults = GetDefaultFilePath(kind);
  const std::string user = GetUserFilePath(kind);
  // The key must really exist in the defaults. A missing one would read as 0, and setting 0 would
  // then be dropped instead of stored. With a default of 5, setting 5 deletes the override and
  // setting 7 writes "7".
  if (HoldsKey(defaults, section, key) &&
      static_cast<int>(GetPrivateProfileIntA(Str(section), Str(key), 0, defaults.c_str())) ==
          value) {
    DeleteKey(section, key, user.c_str());
    return;
  }
  // The longest value, -2147483648, needs 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileStringA(Str(section), Str(key), text, user.c_str());
}

void ConfigureMgr::SetString(ConfigFileKind kind, const char* section, const char* key,
                             const char* value) {
  if (kind >= kKindCount) return;
  const std::string user = GetUserFilePath(kind);
  // A key missing from the defaults reads as empty here, so setting an empty string also removes
  // the override.
  if (ReadProfileString(section, key, "", GetDefaultFilePath(kind).c_str()) == Str(value)) {
    DeleteKey(section, key, user.c_str());
    return;
  }
  WritePrivateProfileStringA(Str(section), Str(key), Str(value), user.c_str());
}

void ConfigureMgr::DeleteKey(const char* section, const char* key, const char* path) {
  if (!path || !*path) return;
  // A null value deletes the key. Since Str turns a null key into an empty one, this call cannot
  // delete a whole section.
  WritePrivateProfileStringA(Str(section), Str(key), nullptr, path);
}

std::string ConfigureMgr::ReadProfileString(const char* section, const char* key, const char* def,
                                            const char* path) {
  if (!path || !*path) return Str(def);
  std::vector<char> buffer(1024);
  for (;;) {
    DWORD n = GetPrivateProfileStringA(Str(section), Str(key), Str(def), buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path);
    // A cut value returns the buffer size less one, the same as one that fits exactly. So 1023
    // characters in 1024 bytes are read again with 2048, and only a shorter result is taken as
    // complete.
    if (n + 1 < buffer.size() || buffer.size() >= kMaxReadBytes)
      return std::string(buffer.data(), std::min<size_t>(n, buffer.size() - 1));
    buffer.resize(buffer.size() * 2);
  }
}

void ConfigureMgr::ListSectionNames(const char* path, std::vector<std::string>& names) {
  names.clear();
  if (!path || !*path) return;
  std::vector<char> buffer(1024);
  for (;;) {
    DWORD n =
        GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), path);
    // For lists a cut result is reported as the size less two, leaving room for the two closing
    // zeros; that exact count means trying again with a larger buffer.
    if (n + 2 != buffer.size() || buffer.size() >= kMaxReadBytes) {
      AppendNames(buffer.data(), std::min<size_t>(n, buffer.size()), names);
      return;
    }
    buffer.resize(buffer.size() + 1024);
  }
}

void ConfigureMgr::ListKeys(const char* path, const char* section,
                            std::vector<std::string>& names) {
  names.clear();
  if (!path || !*path) return;
  std::vector<char> buffer(1024);
  for (;;) {
    // The null key is passed on purpose, without Str: it asks for the names of all keys in the
    // section. A cut list is recognised as in ListSectionNames.
    DWORD n = GetPrivateProfileStringA(Str(section), nullptr, "", buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path);
    if (n + 2 != buffer.size() || buffer.size() >= kMaxReadBytes) {
      AppendNames(buffer.data(), std::min<size_t>(n, buffer.size()), names);
      return;
    }
    buffer.resize(buffer.size() + 1024);
  }
}

std::vector<std::string> ConfigureMgr::GetStringList(ConfigFileKind kind, const char* section,
                                                     const char* key, const char* def,
                                                     const char* delimiters, bool defaultsOnly) {
  std::vector<std::string> items;
  std::string value = GetString(kind, section, key, def, defaultsOnly);
  SplitAtDelimiters(value.c_str(), Str(delimiters), items);
  return items;
}

std::vector<int32_t> ConfigureMgr::GetIntList(ConfigFileKind kind, const char* section,
                                              const char* key, const char* def,
                                              const char* delimiters, bool defaultsOnly) {
  std::vector<int32_t> values;
  // Items that are not numbers stay in the list as 0, so positions match those of GetStringList.
  for (const std::string& item : GetStringList(kind, section, key, def, delimiters, defaultsOnly))
    values.push_back(AtolSaturated(item));
  return values;
}

bool ConfigureMgr::IntListContains(ConfigFileKind kind, const char* section, const char* key,
                                   const char* def, int32_t value, const char* delimiters) {
  // The cache key holds neither def nor the delimiters, so those of the first call for a key
  // decide the list for later ones.
  const std::string cacheKey = MakeCacheKey(kind, section, key);
  std::vector<int32_t> list;
  bool cached = false;
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    auto found = IntListCache.find(cacheKey);
    if (found != IntListCache.end()) {
      // Copied, so the search below runs without the lock.
      list = found->second;
      cached = true;
    }
  }
  if (!cached) {
    // Read outside the lock; when two threads race, the first entry stored is the one kept.
    std::vector<int32_t> read = GetIntList(kind, section, key, def, delimiters, false);
    std::lock_guard<std::mutex> hold(cacheLock_);
    // emplace leaves an existing entry alone and returns it, so all threads go on with the same
    // list.
    list = IntListCache.emplace(cacheKey, std::move(read)).first->second;
  }
  for (int32_t element : list)
    if (element == value) return true;
  return false;
}

std::string ConfigureMgr::GetCachedString(ConfigFileKind kind, const char* section, const char* key,
                                          const char* def) {
  const std::string cacheKey = MakeCacheKey(kind, section, key);
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    auto found = StringCache.find(cacheKey);
    if (found != StringCache.end()) return found->second;
  }
  // Read without holding the lock, as in IntListContains. A result that came from def is cached
  // too, so a later call with another def gets the first one.
  std::string read = GetString(kind, section, key, def, false);
  std::lock_guard<std::mutex> hold(cacheLock_);
  return StringCache.emplace(cacheKey, std::move(read)).first->second;
}

std::vector<std::string> ConfigureMgr::GetSectionKeys(ConfigFileKind kind, const char* section,
                                                      const char* defaultList, bool defaultsOnly) {
  // The set drops keys found in both files and returns them sorted rather than in file order.
  std::set<std::string> merged;
  std::vector<std::string> names;
  if (!defaultsOnly) {
    ListKeys(GetUserFilePath(kind).c_str(), section, names);
    merged.insert(names.begin(), names.end());
  }
  ListKeys(GetDefaultFilePath(kind).c_str(), section, names);
  merged.insert(names.begin(), names.end());

  std::vector<std::string> keys(merged.begin(), merged.end());
  // The built-in list counts only when neither file has a key in this section; an unknown kind
  // ends up here as well.
  if (keys.empty()) SplitAtDelimiters(Str(defaultList), ",", keys);
  return keys;
}

void ConfigureMgr::CopyToBuffer(char* dst, int size, const std::string& s) {
  if (!dst || size < 1) return;
  // One byte is kept for the terminator. With size 4, "abcdef" becomes "abc": the buffer is zeroed
  // first, so the cut copy is terminated.
  const size_t room = static_cast<size_t>(size) - 1;
  if (s.size() <= room) {
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return;
  }
  std::memset(dst, 0, static_cast<size_t>(size));
  std::memcpy(dst, s.data(), room);
}

std::string ConfigureMgr::MakeCacheKey(ConfigFileKind kind, const char* section,
                                       const char* key) const {
  // Built from the file path rather than the kind, so kinds that share a file also share their
  // cached values.
  return GetDefaultFilePath(kind) + "\\" + Str(section) + "\\" + Str(key);
}

bool ConfigureMgr::EnsureFolders() {
  CreateDirPath("..\\cfg");
  CreateDirPath("..\\cfg\\backup");
  CreateDirPath(UserPath);
  return true;
}

void ConfigureMgr::UpgradeUserFiles() {
  std::vector<std::string> sections, keys;
  // Kinds that share a file repeat the comparison; once the first pass has refreshed the backup,
  // the later ones find no changed default.
  for (ConfigFileKind kind = 0;; ++kind) {
    const std::string defaults = GetDefaultFilePath(kind);
    if (defaults.empty()) break;
    const std::string backup = GetBackupFilePath(kind);
    const std::string user = GetUserFilePath(kind);

    bool changed = false;
    if (FileAccess(backup.c_str(), 0) != 0) {
      // Without a backup there is nothing to compare with, so the user's overrides stay and only
      // the backup is made.
      changed = true;
    } else {
      ListSectionNames(defaults.c_str(), sections);
      for (const std::string& section : sections) {
        const char* s = section.c_str();
        ListKeys(defaults.c_str(), s, keys);
        for (const std::string& key : keys) {
          const char* k = key.c_str();
          std::string current = ReadProfileString(s, k, "", defaults.c_str());
          std::string previous = ReadProfileString(s, k, "", backup.c_str());
          std::string mine = ReadProfileString(s, k, "", user.c_str());
          // A changed default wins over the user's value: if the default goes from 1 to 2 and the
          // user had 3, the 3 is deleted and 2 applies. Keys that exist only in the user file are
          // not visited and stay.
          if (current != previous) {
            DeleteKey(s, k, user.c_str());
            changed = true;
          } else if (current == mine) {
            DeleteKey(s, k, user.c_str());
          }
        }
      }
    }
    // Must follow the comparison, since copying first would make every default look unchanged.
    // FALSE lets the copy replace an existing backup.
    if (changed) CopyFileA(defaults.c_str(), backup.c_str(), FALSE);
  }
}

void ConfigureMgr::Shutdown() {}

void ConfigureMgr::ClearCachesForTesting() {
  // Both caches go under one lock, so the next cached read of either kind returns to the files.
  std::lock_guard<std::mutex> guard(cacheLock_);
  StringCache.clear();
  IntListCache.clear();
}
