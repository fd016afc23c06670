// The settings store: every setting read through it lives in an INI file with two layers, the
// shipped default in ..\cfg\ and the user's own changes in the file of the same name in the user
// folder (UserPath). Reads prefer a non-empty user value; writes keep the user layer free of
// values equal to the default. It sits on the profile functions and keeps nothing in memory but
// two read-once caches.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Chooses the file of a call. Kinds that name the same file are treated alike:
// 0, 4 Setting.ini; 1, 2, 5 clrfont.ini; 3, 6 defui.ini; 7 usersetting.ini; 8 Trading.ini;
// 9 F10Info.ini; 10 TraderSeat.ini. A kind above 10 names no file.
using ConfigFileKind = unsigned;

// One instance per process, created on first use and never destroyed. Null section, key,
// default or value arguments are taken as empty strings. A kind above 10 reads the caller's
// default and writes nothing. Plain reads and writes keep no state, so the GUI thread and the
// login thread may call them at once; the caches are guarded.
class ConfigureMgr {
 public:
  static ConfigureMgr* GetInstance();

  ConfigureMgr(const ConfigureMgr&) = delete;
  ConfigureMgr& operator=(const ConfigureMgr&) = delete;

  // The kind's file name; "" above 10.
  std::string GetFileName(ConfigFileKind kind) const;
  // ..\cfg\<file>, UserPath<file> and ..\cfg\backup\<file>; "" above 10.
  std::string GetDefaultFilePath(ConfigFileKind kind) const;
  std::string GetUserFilePath(ConfigFileKind kind) const;
  std::string GetBackupFilePath(ConfigFileKind kind) const;

  // The user layer's value when it holds a non-empty one (unless defaultsOnly), else the
  // default layer's, else def. Integers are read as the profile functions read them.
  int GetInt(ConfigFileKind kind, const char* section, const char* key, int def,
             bool defaultsOnly = false);
  std::string GetString(ConfigFileKind kind, const char* section, const char* key, const char* def,
                        bool defaultsOnly = false);

  // Deletes the user key when the default layer holds the same value (SetInt: a non-empty
  // default equal as an integer; SetString: the default text, missing reading as "", equal byte
  // for byte); writes the value ("%d" for SetInt) into the user layer otherwise. Results are
  // ignored: an unwritable user file loses the change. The caches are not refreshed.
  void SetInt(ConfigFileKind kind, const char* section, const char* key, int value);
  void SetString(ConfigFileKind kind, const char* section, const char* key, const char* value);

  // Removes the key from that file.
  void DeleteKey(const char* section, const char* key, const char* path);
  // The whole value of a key of that file, any length; def when it is missing.
  std::string ReadProfileString(const char* section, const char* key, const char* def,
                                const char* path);
  // Clear names, then append every section name of the file / key name of the section, in file
  // order.
  void ListSectionNames(const char* path, std::vector<std::string>& names);
  void ListKeys(const char* path, const char* section, std::vector<std::string>& names);

  // GetString split at any of the delimiter characters by SplitAtDelimiters, the split of
  // CommonCalculator::Split (quotes and escapes as it has them, empty items dropped).
  std::vector<std::string> GetStringList(ConfigFileKind kind, const char* section, const char* key,
                                         const char* def, const char* delimiters,
                                         bool defaultsOnly = false);
  // GetStringList with each item read as a decimal integer like atol (leading blanks, optional
  // sign; no digits give 0), saturated to the 32-bit range.
  std::vector<int32_t> GetIntList(ConfigFileKind kind, const char* section, const char* key,
                                  const char* def, const char* delimiters,
                                  bool defaultsOnly = false);

  // Whether value is in the int list of (kind, section, key). The list is read once per cache
  // key and kept for the whole run: later defaults, delimiters and file changes do not count.
  bool IntListContains(ConfigFileKind kind, const char* section, const char* key, const char* def,
                       int32_t value, const char* delimiters);
  // GetString of (kind, section, key), read once per cache key and kept for the whole run.
  std::string GetCachedString(ConfigFileKind kind, const char* section, const char* key,
                              const char* def);

  // The key names of the section in both layers (the default layer only with defaultsOnly),
  // each once, in ascending byte order; when there are none, defaultList split at ",".
  std::vector<std::string> GetSectionKeys(ConfigFileKind kind, const char* section,
                                          const char* defaultList, bool defaultsOnly = false);

  // Copies s into dst of size bytes when it fits (length <= size - 1); otherwise zero-fills dst
  // and copies the first size - 1 bytes. Always zero-terminated; nothing for size < 1 or null.
  static void CopyToBuffer(char* dst, int size, const std::string& s);

  // The kind's default-layer path, '\\', section, '\\', key, exactly as given.
  std::string MakeCacheKey(ConfigFileKind kind, const char* section, const char* key) const;

  // Creates ..\cfg, ..\cfg\backup and UserPath, in that order; true.
  bool EnsureFolders();

  // The start-up pass, for every kind in order: when the backup copy is missing, copy the
  // default file over it. Otherwise, for every key of the default file, drop the user's value
  // when the default changed since the backup (and refresh the backup afterwards), or when the
  // user's value equals the default. Keys the default file lacks are never touched.
  void UpgradeUserFiles();

  // Releases nothing; the store lives to the end of the process.
  void Shutdown();

  // Test hook: forgets both caches, so a test can change the files behind cached keys.
  void ClearCachesForTesting();

 private:
  ConfigureMgr() = default;

  // Whether the file holds a non-empty value for the key.
  bool HoldsKey(const std::string& path, const char* section, const char* key);

  std::mutex cacheLock_;
  std::map<std::string, std::string> StringCache;
  std::map<std::string, std::vector<int32_t>> IntListCache;
};
