/*
 * Answers the Windows module calls on top of dlopen and dlsym. A requested name becomes a
 * lower-case key, which is looked up among the loaded modules, then the built-in system tables,
 * and last, for LoadLibraryA alone, as a shared object in the program folder. The shared table
 * pairs handles with counted modules; when the count reaches zero, FreeLibrary drops the entry and
 * then the handle. One recursive lock guards the table, the executable's handle and the program
 * folder override, while GetProcAddress works from the handle without taking it.
 */
#include "platform/win32/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"

namespace {

// An entry of a built-in system module.
struct BuiltinEntry {
  const char* name;
  FARPROC address;
};

// Owns the dlopen handle while the object lives. library_ is null for a built-in module, whose
// entries come from builtins_ instead.
class ModuleObject : public kwin::KernelObject {
 public:
  ModuleObject(void* library, std::string key, std::string path, bool executable,
               const std::vector<BuiltinEntry>* builtins = nullptr)
      : KernelObject(kwin::HandleKind::Module),
        library_(library),
        key_(std::move(key)),
        path_(std::move(path)),
        executable_(executable),
        builtins_(builtins) {}
  ~ModuleObject() override {
    if (library_ && !executable_) dlclose(library_);
  }

  void* library() const { return library_; }
  const std::string& key() const { return key_; }
  const std::string& path() const { return path_; }
  bool executable() const { return executable_; }
  // The entries of a built-in system module; null for a library or the executable.
  const std::vector<BuiltinEntry>* builtins() const { return builtins_; }
  // Loads not yet matched by FreeLibrary, separate from the shared_ptr count and changed under
  // ModuleTable::lock. It starts at 1 for the load that creates the object.
  int references = 1;

 private:
  void* library_;
  std::string key_;   // the name, without ".dll", lower case
  std::string path_;  // POSIX
  bool executable_;
  const std::vector<BuiltinEntry>* builtins_;
};

// The Windows system libraries the system asks for by name, answered by the layer's own
// functions. Any other system library is absent, so the system's "not available" path runs.
const std::vector<BuiltinEntry>* BuiltinEntriesOf(const std::string& key) {
  static const std::vector<BuiltinEntry> kernel32 = {
      {"GetDiskFreeSpaceExA", reinterpret_cast<FARPROC>(&GetDiskFreeSpaceExA)},
  };
  static const std::vector<BuiltinEntry> msimg32 = {
      {"GradientFill", reinterpret_cast<FARPROC>(&GradientFill)},
      {"AlphaBlend", reinterpret_cast<FARPROC>(&AlphaBlend)},
      {"TransparentBlt", reinterpret_cast<FARPROC>(&TransparentBlt)},
  };
  // Empty differs from null: user32 gets a module handle but every name looked up in it fails with
  // ERROR_PROC_NOT_FOUND, while null means there is no such system library.
  static const std::vector<BuiltinEntry> none;
  if (key == "kernel32") return &kernel32;
  if (key == "msimg32") return &msimg32;
  if (key == "user32") return &none;
  return nullptr;
}

// lock covers the other members. LoadLibraryA and GetModuleFileNameA also depend on it being
// recursive, because they call ProgramFolder(), which locks again, while holding it.
struct ModuleTable {
  // Recursive: a library's constructors may load further libraries while one is being loaded.
  std::recursive_mutex lock;
  std::vector<std::pair<HANDLE, std::shared_ptr<ModuleObject>>> loaded;
  HANDLE executable = nullptr;
  std::string folderOverride;
};

ModuleTable& TheTable() {
  static ModuleTable* table = new ModuleTable;  // never destroyed: modules outlive exit code
  return *table;
}

const std::string& ExecutablePath() {
  static const std::string path = [] {
    std::string p(4096, '\0');
    // readlink writes no terminating zero and returns the byte count, so the string is cut to that
    // length; a failure leaves it empty.
    ssize_t n = readlink("/proc/self/exe", p.data(), p.size());
    p.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return p;
  }();
  return path;
}

// The base name without a ".dll" suffix, in the case given; false for a name with a separator.
bool BaseName(const char* name, std::string& base) {
  if (!name || !*name || kwin::FindFirstSeparator(name)) return false;
  base = name;
  // One suffix goes at most, and only from a longer name: "a.DLL" gives "a", "a.dll.dll" gives
  // "a.dll", and ".dll" stays whole, so the base is never empty.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
    base.resize(base.size() - 4);
  return true;
}

// ASCII lower case that leaves GBK characters whole.
std::string KeyOf(const std::string& base) {
  std::string key = base;
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    // The second byte of a GBK character can lie between 'A' and 'Z'. The pair 0xC4 0x41 is one
    // character; lowering its 0x41 to 0x61 would make it a different one.
    if (kwin::IsGbkLeadByte(c) && i + 1 < key.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      key[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The library file for a base name in the folder, or "".
std::string FindLibrary(const std::string& folder, const std::string& baseUtf8) {
  // The folder must end in '/', since names are appended directly. Both exact names are tried
  // before the directory is read, so an exact X.so wins over a libx.so that differs in case.
  const std::string names[] = {"lib" + baseUtf8 + ".so", baseUtf8 + ".so"};
  for (const auto& n : names)
    if (Exists(folder + n)) return folder + n;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return "";
  std::string found[2];
  while (dirent* e = readdir(dir)) {
    for (int i = 0; i < 2; ++i)
      if (found[i].empty() && strcasecmp(e->d_name, names[i].c_str()) == 0) found[i] = e->d_name;
  }
  closedir(dir);
  for (const auto& f : found)
    if (!f.empty()) return folder + f;
  return "";
}

std::shared_ptr<ModuleObject> FindLoaded(ModuleTable& t, const std::string& key, HANDLE* handle) {
  for (auto& [h, m] : t.loaded) {
    if (m->key() == key) {
      *handle = h;
      return m;
    }
  }
  return nullptr;
}

// The built-in module of a system library name, registered on first use; null for other names.
HANDLE BuiltinHandle(ModuleTable& t, const std::string& key) {
  const std::vector<BuiltinEntry>* entries = BuiltinEntriesOf(key);
  if (!entries) return nullptr;
  HANDLE handle = nullptr;
  if (FindLoaded(t, key, &handle)) return handle;
  auto module = std::make_shared<ModuleObject>(nullptr, key, "", false, entries);
  module->references = 1 << 30;  // system libraries are never unloaded
  handle = kwin::RegisterHandle(module);
  t.loaded.emplace_back(handle, module);
  return handle;
}

HANDLE ExecutableHandle(ModuleTable& t) {
  if (!t.executable) {
    t.executable = kwin::RegisterHandle(
        std::make_shared<ModuleObject>(dlopen(nullptr, RTLD_NOW), "", ExecutablePath(), true));
  }
  return t.executable;
}

// True when the address lies in the library itself rather than in one of its dependencies.
bool InLibrary(void* library, void* address) {
  // dlsym on a library also searches its dependencies, so a hit is traced back: dladdr gives the
  // base of the object holding the address, which must equal the load address in the library's
  // link map. A hit inside libc reports libc's base and fails.
  link_map* map = nullptr;
  Dl_info info;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
  if (!dladdr(address, &info)) return false;
  return reinterpret_cast<uintptr_t>(info.dli_fbase) == map->l_addr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
  std::string base, baseUtf8;
  // base stays in GBK for the key, while baseUtf8 names the file on disk. A name that fails the
  // conversion is reported like a missing module.
  if (!BaseName(fileName, base) || !kwin::GbkToUtf8Strict(base, baseUtf8)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string key = KeyOf(base);
  ModuleTable& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  HANDLE handle = nullptr;
  if (auto m = FindLoaded(t, key, &handle)) {
    ++m->references;
    return static_cast<HMODULE>(handle);
  }
  if (HANDLE builtin = BuiltinHandle(t, key)) return static_cast<HMODULE>(builtin);
  std::string path = FindLibrary(kwin::ProgramFolder(), baseUtf8);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // With "kwintest" loaded, "libkwintest" has a new key, but its second pattern finds the same
  // libkwintest.so. Counting on the existing module keeps one handle per file.
  for (auto& [h, m] : t.loaded) {
    if (m->path() == path) {  // the same file under another name (with and without "lib")
      ++m->references;
      return static_cast<HMODULE>(h);
    }
  }
  // Library constructors run here and may re-enter LoadLibraryA and append to t.loaded, so no
  // iterator into it may be held across this call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    kwin::Log("cannot load %s: %s", kwin::Utf8ToGbk(path).c_str(), why ? why : "");
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto module = std::make_shared<ModuleObject>(library, key, path, false);
  handle = kwin::RegisterHandle(module);
  if (!handle) return nullptr;  // the module dies with its last reference: dlclose
  t.loaded.emplace_back(handle, std::move(module));
  return static_cast<HMODULE>(handle);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  ModuleTable& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  if (!moduleName) return static_cast<HMODULE>(ExecutableHandle(t));
  std::string base;
  HANDLE handle = nullptr;
  if (!BaseName(moduleName, base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The count is left alone, so a FreeLibrary on this result would drop a reference that belongs
  // to an earlier load.
  if (FindLoaded(t, KeyOf(base), &handle)) return static_cast<HMODULE>(handle);
  // System libraries are always there, as on Windows.
  if (HANDLE builtin = BuiltinHandle(t, KeyOf(base))) return static_cast<HMODULE>(builtin);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  auto m = kwin::LookupHandleAs<ModuleObject>(module, kwin::HandleKind::Module);
  if (!m) return nullptr;
  // By Windows convention a pointer below 0x10000 is an ordinal, not a string. It must not reach
  // strcmp, and the next check refuses it along with a null name.
  if (m->builtins() && reinterpret_cast<uintptr_t>(procName) >= 0x10000) {
    for (const BuiltinEntry& e : *m->builtins())
      if (std::strcmp(e.name, procName) == 0) return e.address;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000 || !m->library()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* address = dlsym(m->library(), procName);
  if (!address || (!m->executable() && !InLibrary(m->library(), address))) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
  ModuleTable& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  // module is tested first because t.executable is null until it is asked for; a null argument
  // would otherwise match it and return TRUE.
  if (module && static_cast<HANDLE>(module) == t.executable) return TRUE;
  for (auto it = t.loaded.begin(); it != t.loaded.end(); ++it) {
    if (it->first != static_cast<HANDLE>(module)) continue;
    if (--it->second->references == 0) {
      // The handle is copied out because erase invalidates the iterator. dlclose runs in the
      // module's destructor, once no shared_ptr to it is left.
      HANDLE h = it->first;
      t.loaded.erase(it);
      kwin::ReleaseHandle(h);
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string posix;
  {
    ModuleTable& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (!module || static_cast<HANDLE>(module) == t.executable) {
      const std::string& exe = ExecutablePath();
      // If the executable's path could not be read, rfind gives npos, npos + 1 wraps to 0, and the
      // name is simply empty.
      posix = kwin::ProgramFolder() + exe.substr(exe.rfind('/') + 1);
    } else {
      auto m = kwin::LookupHandleAs<ModuleObject>(module, kwin::HandleKind::Module);
      if (!m) return 0;
      posix = m->path();
    }
  }
  std::string windows = kwin::ToWindowsPath(posix);
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less leaves room for the terminating zero. A 10-character path with size 11 is copied
  // whole and returns 10; with size 10 it is cut to 9 characters and returns 10, so a result equal
  // to size marks a cut path.
  if (windows.size() < size) {
    std::memcpy(fileName, windows.c_str(), windows.size() + 1);
    return static_cast<DWORD>(windows.size());
  }
  std::memcpy(fileName, windows.data(), size - 1);
  fileName[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

namespace kwin {

std::string ProgramFolder() {
  {
    ModuleTable& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (!t.folderOverride.empty()) return t.folderOverride;
  }
  const std::string& exe = ExecutablePath();
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace kwin

namespace kwin::testing {

void SetProgramFolder(const std::string& folder) {
  ModuleTable& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  // Modules already loaded are untouched; later searches use the new folder. "/tmp/x" is stored as
  // "/tmp/x/", while an empty string stays empty and means no override.
  t.folderOverride = folder;
  if (!folder.empty() && folder.back() != '/') t.folderOverride += '/';
}

void ResetProgramFolder() { SetProgramFolder(""); }

std::string ProgramFolderOverride() {
  ModuleTable& t = TheTable();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  return t.folderOverride;
}

}  // namespace kwin::testing
